// The root handler wired to an engine's key machinery: what reaches the bridge as an action,
// read from the state at the moment of the key.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlEngine>

#include <vector>

#include "interaction/interaction.hpp"
#include "ui/qml_module.hpp"
#include "ui/root_keys.hpp"

namespace {

using namespace pos_app;
using interaction::KeyEvent;
using interaction::Modifiers;
using interaction::NamedKey;

QGuiApplication& app() {
  static int argc = 1;
  static char name[] = "pos_app_tests";
  static char* argv[] = {name, nullptr};
  static QGuiApplication instance(argc, argv);
  return instance;
}

struct Root {
  Root() {
    ui::prepare_engine(engine);
    interaction = interaction::Interaction::of(&engine);
    keys = ui::RootKeys::of(&engine);
    QObject::connect(keys, &ui::RootKeys::actionRequested,
                     [this](const ui::RootAction& action) { sent.push_back(action); });
    keys->set_state_source([this] {
      ++reads;
      return state;
    });
  }
  QGuiApplication& application = app();  // before the engine
  QQmlEngine engine;
  interaction::Interaction* interaction = nullptr;
  ui::RootKeys* keys = nullptr;
  ui::ShortcutState state;
  std::vector<ui::RootAction> sent;
  int reads = 0;
};

const Modifiers ctrl{.control = true};

TEST(RootKeys, ShortcutsReachTheBridgeOnlyOnABareScreen) {
  Root root;
  ASSERT_NE(root.interaction, nullptr);
  ASSERT_NE(root.keys, nullptr);
  root.interaction->set_platform(platform::PlatformKind::Linux);
  root.state = ui::ShortcutState{ui::SessionPhaseKind::Loaded, false, {"a", "b"}};

  root.interaction->dispatch(KeyEvent::character("l", ctrl));
  ASSERT_EQ(root.sent.size(), 1u);
  EXPECT_EQ(root.sent[0], ui::RootAction::set_tables_view(true));

  // The state is read when the key comes, not when the handler was set up.
  root.state.list_view = true;
  root.interaction->dispatch(KeyEvent::character("l", ctrl));
  ASSERT_EQ(root.sent.size(), 2u);
  EXPECT_EQ(root.sent[1], ui::RootAction::set_tables_view(false));

  // A screen with a layer silences the shortcuts; F1 still opens the list.
  const auto id = interaction::next_layer_id();
  root.interaction->register_layer(nullptr, id);
  root.interaction->dispatch(KeyEvent::character("g", ctrl));
  EXPECT_EQ(root.sent.size(), 2u);
  root.interaction->dispatch(KeyEvent::key(NamedKey::F1));
  EXPECT_TRUE(root.keys->shortcuts_open());
  root.interaction->unregister_layer(id);

  // The open list silences them too.
  const int reads = root.reads;
  root.interaction->dispatch(KeyEvent::character("g", ctrl));
  EXPECT_EQ(root.sent.size(), 2u);
  EXPECT_EQ(root.reads, reads);
  root.interaction->dispatch(KeyEvent::key(NamedKey::F1));
  EXPECT_FALSE(root.keys->shortcuts_open());
  root.interaction->dispatch(KeyEvent::character("g", ctrl));
  ASSERT_EQ(root.sent.size(), 3u);
  EXPECT_EQ(root.sent[2], ui::RootAction::open_day_close());
}

TEST(RootKeys, NothingOnTheKioskOrWithoutPlatformFacts) {
  Root root;
  root.state = ui::ShortcutState{ui::SessionPhaseKind::Loaded, false, {"a"}};
  root.interaction->dispatch(KeyEvent::character("g", ctrl));
  root.interaction->dispatch(KeyEvent::key(NamedKey::F1));
  root.interaction->set_platform(platform::PlatformKind::Kiosk);
  root.interaction->dispatch(KeyEvent::character("g", ctrl));
  root.interaction->dispatch(KeyEvent::key(NamedKey::F1));
  EXPECT_TRUE(root.sent.empty());
  EXPECT_FALSE(root.keys->shortcuts_open());
  EXPECT_EQ(root.reads, 0);
}

}  // namespace
