/*
 * Fills an engine's singletons before App.qml loads: the platform facts, the interaction kind, the
 * on-screen keyboard's first state, the command sender and the state bridge; then routes the
 * window-wide keys to the commands.
 */
#include "app/root_component.hpp"

#include <QPointer>
#include <QQmlEngine>

#include "app/bridge.hpp"
#include "interaction/interaction.hpp"
#include "platform/config.hpp"
#include "platform/platform_facts.hpp"
#include "ui/commands.hpp"
#include "ui/on_screen_keyboard.hpp"
#include "ui/qml_module.hpp"
#include "ui/root.hpp"
#include "ui/root_keys.hpp"

namespace pos_app::app {

void prepare_root(QQmlEngine& engine, const platform::Platform& platform,
                  pos_core::controller::StateReceiver state, pos_core::controller::CommandSender commands) {
  ui::prepare_engine(engine);

  platform::PlatformFacts::of(&engine)->set(platform);
  interaction::Interaction::of(&engine)->set_platform(platform.kind);
  ui::OnScreenKeyboard::of(&engine)->set_shown(
      ui::initial_on_screen_keyboard(platform, &platform::config::load_desktop_config));

  ui::Commands* sender = ui::Commands::of(&engine);
  sender->set_sender(std::move(commands));

  StateBridge* bridge = StateBridge::of(&engine);
  bridge->attach(std::move(state), platform.kind);

  ui::RootKeys* keys = ui::RootKeys::of(&engine);
  // Qt::UniqueConnection keeps a second call on the same engine from sending each action twice.
  QObject::connect(keys, &ui::RootKeys::actionRequested, sender, &ui::Commands::send_action, Qt::UniqueConnection);
  // The key handler can outlive the bridge, so it holds a QPointer and answers with an empty
  // ShortcutState once the bridge is gone.
  QPointer<StateBridge> guard(bridge);
  keys->set_state_source([guard]() -> ui::ShortcutState { return guard ? guard->shortcut_state() : ui::ShortcutState{}; });
}

}  // namespace pos_app::app
