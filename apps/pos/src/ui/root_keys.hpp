#pragma once
// The root handler of the window's keys, one per QML engine: F1 opens and closes the shortcuts
// list, F11 switches full screen, and on a bare screen the shortcuts become actions that the
// bridge sends to the controller as its commands of the same names.

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include "interaction/interaction.hpp"
#include "ui/shortcuts.hpp"

class QQmlEngine;
class QJSEngine;
class QQuickWindow;

namespace pos_app::ui {

class RootKeys : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool shortcutsOpen READ shortcuts_open WRITE set_shortcuts_open NOTIFY shortcutsOpenChanged)

 public:
  // Made by create(), which hooks it to the engine's window keys.
  explicit RootKeys(QObject* parent) : QObject(parent) {}

  static RootKeys* create(QQmlEngine* engine, QJSEngine*);
  // The engine's instance, created (and hooked to the window's keys) when first asked for.
  static RootKeys* of(QQmlEngine* engine);

  bool shortcuts_open() const { return shortcuts_open_; }
  void set_shortcuts_open(bool open);

  // What the shortcuts read of the published state, taken when a shortcut is looked up (the
  // bridge copies it under the state's read lock). Without one the till counts as starting.
  void set_state_source(std::function<ShortcutState()> source) { state_source_ = std::move(source); }

  // The rows of the shortcuts list for a PlatformKind value: [{caption, description}].
  Q_INVOKABLE QVariantList shortcutRows(int kind) const;

  void handle(const interaction::KeyEvent& event, const interaction::Interaction::KeyContext& context);

 signals:
  void shortcutsOpenChanged();
  void actionRequested(const pos_app::ui::RootAction& action);

 private:
  bool shortcuts_open_ = false;
  std::function<ShortcutState()> state_source_;
};

}  // namespace pos_app::ui
