// Start-up decisions: the server address over several starts, the controller's facts, the
// window's parameters, the release key file.

#include <gtest/gtest.h>

#include <fstream>

#include "app/options.hpp"
#include "app/startup.hpp"
#include "log.hpp"
#include "store/store.hpp"
#include "temp_dir.hpp"

namespace {

using namespace pos_app::app;
using pos_app::platform::PlatformKind;
using pos_core::store::Store;

std::string built_in() { return std::string(*pos_app::platform::default_server_url(PlatformKind::Linux)); }

TEST(ServerUrl, ChosenByPrecedence) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::optional<std::string> stored;
    PlatformKind kind;
    std::string expected;
  };
  const std::string x = "https://x.example", s = "https://s.example", z = "http://z.example:8080";
  const std::vector<Case> cases = {
      {"--server over everything", {"--server", x, "--default-server", z}, s, PlatformKind::Linux, x},
      {"stored over --default-server", {"--default-server", z}, s, PlatformKind::Linux, s},
      {"--default-server without a stored one", {"--default-server", z}, std::nullopt, PlatformKind::Kiosk, z},
      {"the build's panel on a desktop", {}, std::nullopt, PlatformKind::Linux, built_in()},
      {"the local address on the kiosk", {}, std::nullopt, PlatformKind::Kiosk, "http://127.0.0.1:23387"},
      {"the joined form counts for nothing", {"--server=X"}, std::nullopt, PlatformKind::Kiosk,
       "http://127.0.0.1:23387"},
      // Trimmed as the settings screen trims a typed address.
      {"--server trimmed", {"--server", " \thttp://127.0.0.1:8080// \n"}, s, PlatformKind::Linux,
       "http://127.0.0.1:8080"},
      {"--default-server trimmed", {"--default-server", " " + z + "/"}, std::nullopt, PlatformKind::Linux, z},
      // An address the client could never reach is passed over, as given or as stored.
      {"--server with a space in its host", {"--server", "https://panel example.com"}, s, PlatformKind::Linux, s},
      {"--server with its port out of range", {"--server", "https://panel.example.com:99999"}, std::nullopt,
       PlatformKind::Kiosk, "http://127.0.0.1:23387"},
      {"--server without a scheme", {"--server", "panel.example.com", "--default-server", z}, std::nullopt,
       PlatformKind::Linux, z},
      {"a stored address that cannot work", {"--default-server", z}, "https://panel example.com",
       PlatformKind::Linux, z},
      {"--default-server that cannot work", {"--default-server", "HTTP://z"}, std::nullopt, PlatformKind::Linux,
       built_in()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_server_url(parse_options(c.args), c.stored, c.kind), c.expected) << c.name;
  }
}

TEST(ServerUrl, StaysInForceAcrossStarts) {
  TempDir dir;
  // One start: open the store, settle the address, close.
  const auto start = [&](std::vector<std::string> args, PlatformKind kind = PlatformKind::Linux) {
    auto store = Store::open(dir.path());
    EXPECT_TRUE(store);
    const std::string chosen = settle_server_url(*store, parse_options(args), kind);
    auto stored = store->get_setting("server_url");
    EXPECT_TRUE(stored && *stored);
    EXPECT_EQ(**stored, chosen) << "the choice is written back";
    return chosen;
  };
  EXPECT_EQ(start({"--default-server", "http://x"}), "http://x");
  EXPECT_EQ(start({}), "http://x");
  EXPECT_EQ(start({"--server", "http://y"}), "http://y");
  EXPECT_EQ(start({"--default-server", "http://z"}), "http://y");
  EXPECT_EQ(start({}, PlatformKind::Kiosk), "http://y");
  // A --server that could never work is neither used nor stored; the stored address stays.
  EXPECT_EQ(start({"--server", " http://127.0.0.1:99999"}), "http://y");
  EXPECT_EQ(start({"--server", " http://127.0.0.1:8080 "}), "http://127.0.0.1:8080");
}

// An address given at start that is refused is named in the log, and why, but without the user
// name and password it carries: the log is read by whoever looks after the till.
TEST(ServerUrl, RefusedAddressIsLoggedWithoutItsPassword) {
  TempDir dir;
  auto store = Store::open(dir.path());
  ASSERT_TRUE(store);
  const struct {
    const char* option;
    const char* address;
    const char* shown;  // in the line, where the address stood
  } cases[] = {
      {"--server", "http://user:secret@127.0.0.1:8080", "http://***@127.0.0.1:8080"},
      {"--default-server", " https://user:secret@panel.example/duvo/ ", "https://***@panel.example/duvo"},
      {"--server", "http://user:secret@panel.example:99999", "http://***@panel.example:99999"},
      {"--server", "http://user:secret@panel example", "http://***@panel example"},
      {"--default-server", "user:secret@panel.example", "***@panel.example"},
  };
  for (const auto& c : cases) {
    pos_core::log::Capture capture;
    EXPECT_EQ(settle_server_url(*store, parse_options(std::vector<std::string>{c.option, c.address}),
                                PlatformKind::Kiosk),
              "http://127.0.0.1:23387")
        << c.address;
    const std::vector<std::string> lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u) << c.address;
    const std::string& line = lines[0];
    EXPECT_NE(line.find("WARN tarnwick_qr_pos: server_url ignored error="), std::string::npos) << line;
    EXPECT_NE(line.find(c.shown), std::string::npos) << line;
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    EXPECT_EQ(line.find("user:"), std::string::npos) << line;
  }
}

TEST(ServerUrl, EmptyStoreTakesTheBuiltInAddress) {
  TempDir linux_dir;
  auto store = Store::open(linux_dir.path());
  ASSERT_TRUE(store);
  EXPECT_EQ(settle_server_url(*store, Options{}, PlatformKind::Linux), built_in());
  TempDir kiosk_dir;
  auto kiosk = Store::open(kiosk_dir.path());
  ASSERT_TRUE(kiosk);
  EXPECT_EQ(settle_server_url(*kiosk, Options{}, PlatformKind::Kiosk), "http://127.0.0.1:23387");
  EXPECT_EQ(**kiosk->get_setting("server_url"), "http://127.0.0.1:23387");
}

TEST(ControllerFacts, PerKind) {
  Options options = parse_options(std::vector<std::string>{"--releases", "/opt/releases"});
  const auto linux_config = controller_config(options, "https://a", PlatformKind::Linux);
  EXPECT_EQ(linux_config.server_url, "https://a");
  EXPECT_EQ(linux_config.device_label, "Masaüstü (Linux)");
  EXPECT_EQ(linux_config.app_version, "0.1.0");
  EXPECT_EQ(linux_config.image_version, std::nullopt);
  EXPECT_EQ(linux_config.releases_dir, std::nullopt) << "--releases counts on the kiosk only";
  EXPECT_EQ(linux_config.release_target, "linux-x86_64");
  EXPECT_TRUE(linux_config.desktop);

  const auto kiosk_config = controller_config(options, "http://127.0.0.1:23387", PlatformKind::Kiosk);
  EXPECT_EQ(kiosk_config.releases_dir, std::filesystem::path("/opt/releases"));
  EXPECT_EQ(kiosk_config.release_target, std::nullopt);
  EXPECT_FALSE(kiosk_config.desktop);
  EXPECT_EQ(controller_config(Options{}, "x", PlatformKind::Kiosk).releases_dir, std::nullopt);

  EXPECT_EQ(release_target(PlatformKind::Windows), "windows-x86_64");
  EXPECT_EQ(release_target(PlatformKind::MacOs), "macos-x86_64");
}

TEST(ControllerFacts, ReleasePublicKeyFile) {
  TempDir dir;
  const auto write = [&](const std::string& text) {
    std::ofstream(dir.path() / "key", std::ios::binary) << text;
    return read_release_public_key(dir.path() / "key");
  };
  EXPECT_EQ(write("  MCowBQYDK2VwAyEA\n"), "MCowBQYDK2VwAyEA");
  EXPECT_EQ(write(" \n\t\u00a0"), std::nullopt);
  EXPECT_EQ(write(""), std::nullopt);
  EXPECT_EQ(write("key\xff"), std::nullopt) << "not UTF-8";
  EXPECT_EQ(read_release_public_key(dir.path() / "missing"), std::nullopt);
}

TEST(Window, ParametersPerKind) {
  const WindowParams desktop = window_params(PlatformKind::Linux, false);
  EXPECT_EQ(desktop.title, "Tarnwick Duvo");
  EXPECT_EQ(std::pair(desktop.width, desktop.height), std::pair(1280, 800));
  EXPECT_EQ(std::pair(desktop.min_width, desktop.min_height), std::pair(1180, 680));
  EXPECT_TRUE(desktop.decorations);
  EXPECT_EQ(desktop.app_id, "com.tarnwick.duvo");
  EXPECT_TRUE(desktop.icon);
  EXPECT_EQ(window_params(PlatformKind::MacOs, true), desktop);

  const WindowParams kiosk = window_params(PlatformKind::Kiosk, false);
  EXPECT_EQ(std::pair(kiosk.width, kiosk.height), std::pair(1280, 800));
  EXPECT_EQ(std::pair(kiosk.min_width, kiosk.min_height), std::pair(1280, 720));
  EXPECT_FALSE(kiosk.decorations);
  EXPECT_EQ(kiosk.app_id, std::nullopt);
  EXPECT_FALSE(kiosk.icon);
  EXPECT_TRUE(window_params(PlatformKind::Kiosk, true).decorations);
}

}  // namespace
