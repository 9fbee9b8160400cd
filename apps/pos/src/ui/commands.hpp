#pragma once
// `Commands` in QML: the one way the screens reach the controller. Each call puts one command
// on the controller's unbounded queue and returns at once; once the controller is gone the
// command is dropped silently.
//
//   Button { label: "Şimdi dene"; onPressed: Commands.retryNow() }

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "controller/command.hpp"
#include "controller/controller.hpp"
#include "ui/shortcuts.hpp"

class QQmlEngine;
class QJSEngine;

namespace pos_app::ui {

class Commands : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit Commands(QObject* parent = nullptr) : QObject(parent) {}

  // The engine's instance, created when first asked for.
  static Commands* of(QQmlEngine* engine);

  void set_sender(pos_core::controller::CommandSender sender) { sender_ = std::move(sender); }

  // Never blocks. Announces the command's name (never its content: commands carry PINs).
  void send(pos_core::controller::Command command);
  void send_action(const RootAction& action);

  Q_INVOKABLE void retryNow();
  Q_INVOKABLE void openNetwork();
  Q_INVOKABLE void openSettings();
  Q_INVOKABLE void dismissNotice();
  Q_INVOKABLE void retryPrintQueue();
  Q_INVOKABLE void clearPrintQueue();
  Q_INVOKABLE void closeSettings();
  Q_INVOKABLE void closeBillView();
  Q_INVOKABLE void closeDayClose();
  Q_INVOKABLE void closeNetwork();

 signals:
  // After every command handed over or dropped; tests and nothing else listen.
  void sent(const QString& name);

 private:
  pos_core::controller::CommandSender sender_;
};

}  // namespace pos_app::ui
