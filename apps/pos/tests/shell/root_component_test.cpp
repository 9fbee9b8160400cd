// The root as start-up builds it, with a real controller: the platform facts, the keyboards'
// first value, and the window-wide keys and the screens' buttons reaching the controller's
// command queue as its commands.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQmlEngine>

#include <boost/asio/io_context.hpp>

#include <fstream>

#include "app/bridge.hpp"
#include "app/root_component.hpp"
#include "async/clock.hpp"
#include "controller/controller.hpp"
#include "gui_app.hpp"
#include "idle_controller.hpp"
#include "interaction/interaction.hpp"
#include "platform/platform_facts.hpp"
#include "ui/commands.hpp"
#include "ui/on_screen_keyboard.hpp"

namespace {

using namespace pos_app;
namespace controller = pos_core::controller;
using interaction::KeyEvent;
using interaction::Modifiers;

struct Till {
  explicit Till(platform::Platform platform) {
    app::prepare_root(engine, platform, controller.ui().state(), controller.ui().sender());
  }

  std::vector<std::string> received() {
    std::vector<std::string> names;
    for (const auto& command : controller.take_all()) names.emplace_back(command.name());
    return names;
  }

  struct GuiFirst {
    GuiFirst() { gui_app(); }
  } gui_first;  // the engine needs the application
  IdleController controller;
  QQmlEngine engine;
};

platform::Platform desktop(std::optional<std::filesystem::path> config_dir = std::nullopt) {
  platform::Platform p;
  p.kind = platform::PlatformKind::Linux;
  p.keyboard_kind = 0;
  p.config_dir = std::move(config_dir);
  p.open_url = [](const std::string&) {};
  return p;
}

TEST(RootComponent, KeysAndButtonsReachTheController) {
  Till till(desktop());
  auto* keys = interaction::Interaction::of(&till.engine);
  // Starting: the shortcuts have nothing to do.
  keys->dispatch(KeyEvent::character(",", Modifiers{false, true, false, false}));
  EXPECT_TRUE(till.received().empty());

  till.controller.state().start_pairing("http://127.0.0.1:9", controller::PairingNote::Requesting{});
  keys->dispatch(KeyEvent::character(",", Modifiers{false, true, false, false}));
  ui::Commands::of(&till.engine)->retryNow();
  EXPECT_EQ(till.received(), (std::vector<std::string>{"OpenSettings", "RetryNow"}));

  // The platform facts are what the screens read.
  EXPECT_EQ(platform::PlatformFacts::of(&till.engine)->kind(), 2);
  EXPECT_TRUE(keys->physical_keyboard());
  EXPECT_FALSE(ui::OnScreenKeyboard::of(&till.engine)->shown()) << "no configuration directory";
}

TEST(RootComponent, KeyboardsFollowDesktopJson) {
  TempDir config;
  std::ofstream(config.path() / "desktop.json") << R"({"on_screen_keyboard": true})";
  Till till(desktop(config.path()));
  EXPECT_TRUE(ui::OnScreenKeyboard::of(&till.engine)->shown());
}

TEST(RootComponent, CommandsAfterTheControllerIsGoneAreDropped) {
  Till till(desktop());
  till.controller.close_queue();
  ui::Commands::of(&till.engine)->dismissNotice();  // must neither block nor fail
  EXPECT_TRUE(till.received().empty());
}

}  // namespace
