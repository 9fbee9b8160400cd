/*
 * Connects the window's key events to the pure root-key rule and carries out its decisions in Qt.
 * create() makes the engine's singleton and installs it as the interaction's root handler.
 * handle() asks root_key_handler for a step, then flips the shortcuts list, switches full screen,
 * or emits actionRequested. The shortcuts-open flag is both an input to that rule and the state
 * its first step flips.
 */
#include "ui/root_keys.hpp"

#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QVariantMap>

#include "app/qml_text.hpp"
#include "interaction/interaction.hpp"

namespace pos_app::ui {

RootKeys* RootKeys::create(QQmlEngine* engine, QJSEngine*) {
  auto* keys = new RootKeys(nullptr);
  // The handler can outlive the singleton, so the lambda holds a QPointer and does nothing once
  // the object is gone, instead of calling into a deleted one.
  QPointer<RootKeys> guard(keys);
  QPointer<interaction::Interaction> interaction = interaction::Interaction::of(engine);
  if (interaction) {
    interaction->set_root_handler(
        [guard](const interaction::KeyEvent& event, const interaction::Interaction::KeyContext& context) {
          if (guard) guard->handle(event, context);
        });
  }
  return keys;
}

RootKeys* RootKeys::of(QQmlEngine* engine) {
  if (engine == nullptr) return nullptr;
  const int id = qmlTypeId("Duvo", 1, 0, "RootKeys");
  // A negative id means the type is not registered with QML, and the result is then null rather
  // than a lookup with a bad id.
  return id < 0 ? nullptr : engine->singletonInstance<RootKeys*>(id);
}

void RootKeys::set_shortcuts_open(bool open) {
  if (open == shortcuts_open_) return;
  shortcuts_open_ = open;
  emit shortcutsOpenChanged();
}

QVariantList RootKeys::shortcutRows(int kind) const {
  QVariantList rows;
  // A kind that does not convert falls back to the Linux rows, so an unknown value from QML still
  // gets the "Ctrl" captions.
  const auto platform_kind = platform::platform_kind_from_int(kind).value_or(platform::PlatformKind::Linux);
  for (const auto& row : shortcut_rows(platform_kind)) {
    rows.append(QVariantMap{{"caption", app::qs(row.key_caption)},
                            {"description", app::qs(row.description)}});
  }
  return rows;
}

void RootKeys::handle(const interaction::KeyEvent& event,
                      const interaction::Interaction::KeyContext& context) {
  const RootDecision decision = root_key_handler(context.kind, event, context.stack_was_empty,
                                                  shortcuts_open_, state_source_);
  switch (decision.step) {
    case RootStep::ToggleShortcuts: set_shortcuts_open(!shortcuts_open_); break;
    case RootStep::ToggleFullScreen:
      if (QQuickWindow* window = context.window) {
        // The window's own state flag is read each time instead of being tracked here, so a full
        // screen left by other means still toggles the right way.
        if (window->windowStates().testFlag(Qt::WindowFullScreen)) {
          window->showNormal();
        } else {
          window->showFullScreen();
        }
      }
      break;
    case RootStep::Send:
      if (decision.action) emit actionRequested(*decision.action);
      break;
    case RootStep::Nothing: break;
  }
}

}  // namespace pos_app::ui
