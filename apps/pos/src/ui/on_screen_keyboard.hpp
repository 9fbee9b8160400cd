#pragma once
// `OnScreenKeyboard` in QML: whether the on-screen keyboards and keypads are shown. Set once by
// the root at start (initial_on_screen_keyboard); the settings switch writes it.

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;

namespace pos_app::ui {

class OnScreenKeyboard : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool shown READ shown WRITE set_shown NOTIFY shownChanged)

 public:
  explicit OnScreenKeyboard(QObject* parent = nullptr) : QObject(parent) {}

  static OnScreenKeyboard* of(QQmlEngine* engine);

  // Screens that find no value treat the keyboards as shown.
  bool shown() const { return shown_; }
  void set_shown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    emit shownChanged();
  }

 signals:
  void shownChanged();

 private:
  bool shown_ = true;
};

}  // namespace pos_app::ui
