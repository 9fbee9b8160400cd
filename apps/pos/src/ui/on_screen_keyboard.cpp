/*
 * Returns the engine's singleton, or null without an engine or without a registered type.
 */
#include "ui/on_screen_keyboard.hpp"

#include <QQmlEngine>

namespace pos_app::ui {

OnScreenKeyboard* OnScreenKeyboard::of(QQmlEngine* engine) {
  if (engine == nullptr) return nullptr;
  const int id = qmlTypeId("Duvo", 1, 0, "OnScreenKeyboard");
  return id < 0 ? nullptr : engine->singletonInstance<OnScreenKeyboard*>(id);
}

}  // namespace pos_app::ui
