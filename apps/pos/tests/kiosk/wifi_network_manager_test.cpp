// The kiosk's Wi-Fi screen end to end: the page's view model on the bridge of a real controller,
// whose network monitor and Wi-Fi commands run the kiosk backend against a mock network manager
// (python3-dbusmock's template) on a private bus the test starts for itself, never the
// machine's own. The controller is paired and cannot reach its cloud, as a kiosk that lost its
// network is; its PIN hash is set as the cached snapshot would set it.

#include <argon2.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../shell/temp_dir.hpp"
#include "app/bridge.hpp"
#include "async/clock.hpp"
#include "controller/controller.hpp"
#include "log.hpp"
#include "mock_network_manager.hpp"
#include "network/kiosk/dbus.hpp"
#include "network/kiosk/network_manager.hpp"
#include "store/store.hpp"
#include "ui/commands.hpp"
#include "wifi/wifi_model.hpp"

namespace {

namespace asio = boost::asio;
namespace controller = pos_core::controller;
namespace dbus = pos_core::network::dbus;
namespace nwt = pos_core::network::testing;
using dbus::Arg;
using dbus::Value;
using nwt::str;

// Generous: the mock is a Python process on a machine that may be loaded.
constexpr int wait_ms = 60'000;

const std::string pin = "2468";

std::string argon2_hash(std::string_view text) {
  static constexpr char salt[] = "duvo-kiosk-wifi-salt";
  char encoded[256];
  EXPECT_EQ(argon2id_hash_encoded(1, 64, 1, text.data(), text.size(), salt, sizeof salt - 1, 32, encoded,
                                  sizeof encoded),
            ARGON2_OK);
  return encoded;
}

// A value of one row of the page's list, by the role's name.
QVariant cell(const pos_app::app::KeyedListModel& rows, int row, const QByteArray& role) {
  const auto names = rows.roleNames();
  for (auto it = names.begin(); it != names.end(); ++it)
    if (it.value() == role) return rows.data(rows.index(row), it.key());
  ADD_FAILURE() << "no role " << role.toStdString();
  return {};
}

int row_of(const pos_app::app::KeyedListModel& rows, const QString& ssid) {
  for (int i = 0; i < rows.count(); ++i)
    if (cell(rows, i, "ssid").toString() == ssid) return i;
  return -1;
}

class KioskWifi : public ::testing::Test {
 protected:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "pos_app_kiosk_tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QGuiApplication(argc, argv);

    if (!mock_.start()) return;
    wlan_ = mock_.add_wifi_device("wlan0", nwt::disconnected);
    mock_.add_access_point(wlan_, "ap1", "Kafe", 80, nwt::psk);
    mock_.add_access_point(wlan_, "ap2", "Bahçe", 55, nwt::sae);
    mock_.add_access_point(wlan_, "ap3", "Misafir", 30, 0);
    start_till();
  }

  void TearDown() override { stop_till(); }

  std::vector<std::string> saved_profiles() { return mock_.saved_profiles(); }
  std::vector<std::string> active_connections() { return mock_.active_connections(); }
  std::vector<Value> joins() { return mock_.joins(); }

  // ---- the till ----

  void start_till() {
    auto store = pos_core::store::Store::open(till_dir_.path());
    ASSERT_TRUE(store) << store.error().text();
    // Paired: the controller runs its session, which cannot reach the cloud and waits offline.
    ASSERT_TRUE(store->save_device_token("kiosk-device-token"));
    controller::ControllerConfig config;
    config.server_url = "http://127.0.0.1:9";
    config.device_label = "Kiosk";
    config.app_version = "0.1.0";
    config.desktop = false;
    controller::ControllerRuntime runtime;
    runtime.executor = io_.get_executor();
    runtime.blocking = blocking_.get_executor();
    runtime.clock = std::make_shared<pos_core::async::SteadyClock>(io_.get_executor());
    pos_core::network::NetworkManagerOptions options;
    options.bus_address = mock_.address();
    auto built = controller::Controller::create(config, std::move(*store),
                                                std::make_shared<pos_core::network::NetworkManagerBackend>(options),
                                                std::move(runtime));
    ASSERT_TRUE(built) << built.error();
    context_ = built->first.context;
    context_->pin_hash.set(argon2_hash(pin));
    ui_.emplace(std::move(built->second));
    commands_.set_sender(ui_->sender());
    bridge_.attach(ui_->state(), pos_app::platform::PlatformKind::Kiosk);
    model_.attach(&bridge_, &commands_);
    asio::co_spawn(io_, controller::Controller::run(std::move(built->first)),
                   [done = done_](std::exception_ptr) { done->store(true); });
    for (int i = 0; i < 2; ++i) workers_.emplace_back([this] { io_.run(); });
  }

  void stop_till() {
    if (ui_) {
      ui_.reset();  // closes the command queue: the main task ends, and with it the monitor
      EXPECT_TRUE(QTest::qWaitFor([&] { return done_->load(); }, wait_ms)) << "the main task did not end";
      // The backend goes while the runtime still runs: calls it ends find their executor.
      EXPECT_TRUE(QTest::qWaitFor([&] { return context_.use_count() == 1; }, wait_ms))
          << "network tasks are still running";
      context_.reset();
    }
    work_.reset();
    for (auto& t : workers_) t.join();
    workers_.clear();
    blocking_.stop();
    blocking_.join();
  }

  // ---- the screen ----

  const pos_app::app::KeyedListModel& rows() const { return *model_.rows(); }
  int row(const QString& ssid) const { return row_of(rows(), ssid); }
  QString row_text(const QString& ssid, const QByteArray& role) const {
    const int i = row(ssid);
    return i < 0 ? QString("<no row>") : cell(rows(), i, role).toString();
  }
  QString panel_label() const { return model_.panel_map().value("label").toString(); }
  // What the page shows, for a failure's message.
  std::string screen() const {
    std::string out = "panel \"" + panel_label().toStdString() + "\", dialog " + std::to_string(model_.dialog_kind()) +
                      " \"" + model_.dialog_map().value("error").toString().toStdString() + "\", banner \"" +
                      model_.body_map().value("bannerText").toString().toStdString() + "\", rows:";
    for (int i = 0; i < rows().count(); ++i)
      out += " [" + cell(rows(), i, "ssid").toString().toStdString() + " " +
             cell(rows(), i, "statusLabel").toString().toStdString() + " " +
             cell(rows(), i, "forgetName").toString().toStdString() + "]";
    return out;
  }

  template <class F>
  bool eventually(F condition) {
    return QTest::qWaitFor(condition, wait_ms);
  }

  nwt::MockNetworkManager mock_;
  std::string wlan_;

  pos_core::log::Capture log_;
  TempDir till_dir_;
  asio::io_context io_{2};
  asio::executor_work_guard<asio::io_context::executor_type> work_{io_.get_executor()};
  asio::thread_pool blocking_{1};
  std::vector<std::thread> workers_;
  std::shared_ptr<std::atomic<bool>> done_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<controller::ControllerContext> context_;
  std::optional<controller::UiHandle> ui_;
  pos_app::ui::Commands commands_;
  pos_app::app::StateBridge bridge_;
  pos_app::wifi::WifiModel model_;
};

TEST_F(KioskWifi, ListsJoinsWithPasswordAndPinAndForgets) {
  // The page's own entry: the screen opens and the monitor lists what the radio sees.
  model_.send(controller::Command{controller::Command::OpenNetwork{}});
  ASSERT_TRUE(eventually([&] { return rows().count() == 3; })) << screen();
  struct Listed {
    const char* ssid;
    const char* bars;
    const char* security_line;
  };
  const Listed listed[] = {
      {"Kafe", "Sinyal 4 / 4", "WPA2 · %80"},
      {"Bahçe", "Sinyal 3 / 4", "WPA3 · %55"},
      {"Misafir", "Sinyal 2 / 4", "Açık · %30"},
  };
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(cell(rows(), i, "ssid").toString(), QString::fromUtf8(listed[i].ssid)) << i;
    EXPECT_EQ(cell(rows(), i, "barsName").toString(), listed[i].bars) << listed[i].ssid;
    EXPECT_EQ(cell(rows(), i, "securityLine").toString(), QString::fromUtf8(listed[i].security_line))
        << listed[i].ssid;
    EXPECT_EQ(cell(rows(), i, "statusLabel").toString(), "") << listed[i].ssid;
  }
  EXPECT_EQ(panel_label(), QString::fromUtf8("Bağlı değil"));

  // A wrong PIN reaches nothing: the manager is never asked.
  const QString kafe = rows().keyAt(row("Kafe"));
  const std::string password = "kafe-parola-1";
  model_.tapNetwork(kafe);
  ASSERT_EQ(model_.dialog_kind(), 1);
  ASSERT_TRUE(model_.dialog_map().value("pinShown").toBool());
  model_.password()->set_value(QString::fromStdString(password));
  model_.pin()->set_value("1357");
  model_.submitConnect();
  ASSERT_TRUE(eventually([&] { return model_.dialog_map().value("hasError").toBool(); }))
      << screen() << "; joins asked of the manager: " << joins().size();
  EXPECT_TRUE(model_.dialog_map().value("error").toString().startsWith(QString::fromUtf8("PIN yanlış.")))
      << model_.dialog_map().value("error").toString().toStdString();
  EXPECT_TRUE(joins().empty());
  EXPECT_TRUE(saved_profiles().empty());

  // The right PIN: the manager holds the connection with the typed password, and the page
  // closes its dialog and shows the network connected. A monitor round may show the list before
  // the command's answer: wait for both.
  ASSERT_EQ(model_.dialog_kind(), 1);
  model_.pin()->set_value(QString::fromStdString(pin));
  model_.submitConnect();
  ASSERT_TRUE(eventually([&] {
    return model_.dialog_kind() == 0 && row_text("Kafe", "statusLabel") == QString::fromUtf8("Bağlı") &&
           panel_label() == QString::fromUtf8("Wi-Fi · Kafe · %80");
  })) << screen();
  EXPECT_EQ(row_text("Kafe", "forgetName"), "Unut Kafe");
  EXPECT_EQ(model_.password()->value(), "");
  EXPECT_EQ(model_.pin()->value(), "");
  const auto sent = joins();
  ASSERT_EQ(sent.size(), 1u);
  const Value* security = sent[0].find("802-11-wireless-security");
  ASSERT_TRUE(security);
  EXPECT_EQ(str(security->find("key-mgmt")), "wpa-psk");
  EXPECT_EQ(str(security->find("psk")), password);
  EXPECT_EQ(saved_profiles().size(), 1u);
  EXPECT_EQ(active_connections().size(), 1u);

  // Forgetting asks for the PIN too; the manager drops the profile and the connection.
  model_.forgetNetwork(rows().keyAt(row("Kafe")));
  ASSERT_EQ(model_.dialog_kind(), 2);
  ASSERT_TRUE(model_.dialog_map().value("pinShown").toBool());
  model_.pin()->set_value(QString::fromStdString(pin));
  model_.confirmForget();
  ASSERT_TRUE(eventually([&] {
    return model_.dialog_kind() == 0 && row_text("Kafe", "forgetName").isEmpty() &&
           row_text("Kafe", "statusLabel").isEmpty() && panel_label() == QString::fromUtf8("Bağlı değil");
  })) << screen();
  EXPECT_FALSE(model_.body_map().value("bannerShown").toBool()) << screen();
  EXPECT_TRUE(saved_profiles().empty());
  EXPECT_TRUE(active_connections().empty());

  // Neither secret reached the log on the way.
  for (const auto& line : log_.lines()) {
    EXPECT_EQ(line.find(password), std::string::npos) << line;
    EXPECT_EQ(line.find(pin), std::string::npos) << line;
  }
}

// Names that are not UTF-8 go through the screen and the controller as their bytes: "Caf\xE9"
// and "Caf\xE8" show alike but stay two networks, and forgetting one deletes its own profile;
// "Çay" in ISO-8859-9 reaches the manager as c7 61 79.
TEST_F(KioskWifi, NetworksAreForgottenAndJoinedByTheirBytes) {
  const std::string e9 = "Caf\xE9";
  const std::string e8 = "Caf\xE8";
  const std::string cay = "\xC7" "ay";
  const std::string e9_ap = mock_.add_access_point_bytes(wlan_, "ap4", e9, 70, nwt::psk);
  const std::string e8_ap = mock_.add_access_point_bytes(wlan_, "ap5", e8, 60, nwt::psk);
  const std::string cay_ap = mock_.add_access_point_bytes(wlan_, "ap6", cay, 50, nwt::psk);
  const std::string e9_profile = mock_.add_saved_bytes("cafe-e9", e9, 100);
  const std::string e8_profile = mock_.add_saved_bytes("cafe-e8", e8, 100);
  mock_.override_manager("AddAndActivateConnection", "a{sa{sv}}oo", "oo", nwt::add_and_activate_any_ssid);

  model_.send(controller::Command{controller::Command::OpenNetwork{}});
  ASSERT_TRUE(eventually([&] { return rows().count() == 6; })) << screen();
  const auto at = [&](const std::string& ap) {
    for (int i = 0; i < rows().count(); ++i)
      if (rows().keyAt(i) == QString::fromStdString(ap)) return i;
    return -1;
  };
  for (const std::string& ap : {e9_ap, e8_ap}) {
    ASSERT_GE(at(ap), 0) << screen();
    EXPECT_EQ(cell(rows(), at(ap), "ssid").toString(), QString::fromUtf8("Caf\uFFFD"));
    EXPECT_EQ(cell(rows(), at(ap), "forgetName").toString(), QString::fromUtf8("Unut Caf\uFFFD"));
  }

  // The weaker one is forgotten: its own profile goes, the other network's stays.
  model_.forgetNetwork(QString::fromStdString(e8_ap));
  ASSERT_EQ(model_.dialog_kind(), 2);
  model_.pin()->set_value(QString::fromStdString(pin));
  model_.confirmForget();
  ASSERT_TRUE(eventually([&] { return model_.dialog_kind() == 0; })) << screen();
  const auto profiles = saved_profiles();
  EXPECT_EQ(std::count(profiles.begin(), profiles.end(), e8_profile), 0) << "the network asked for stays saved";
  EXPECT_EQ(std::count(profiles.begin(), profiles.end(), e9_profile), 1) << "the other network was forgotten";

  model_.tapNetwork(QString::fromStdString(cay_ap));
  ASSERT_EQ(model_.dialog_kind(), 1);
  model_.password()->set_value("cay-parola-1");
  model_.pin()->set_value(QString::fromStdString(pin));
  model_.submitConnect();
  ASSERT_TRUE(eventually([&] { return model_.dialog_kind() == 0; })) << screen();
  const auto sent = joins();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(nwt::bytes_of(sent[0].find("802-11-wireless")->find("ssid")), cay);
}

}  // namespace
