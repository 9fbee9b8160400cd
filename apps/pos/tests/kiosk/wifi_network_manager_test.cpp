// The kiosk's Wi-Fi screen end to end: the page's view model on the bridge of a real controller,
// whose network monitor and Wi-Fi commands run the kiosk backend against a mock network manager
// (python3-dbusmock's template) on a private bus the test starts for itself, never the
// machine's own. The controller is paired and cannot reach its cloud, as a kiosk that lost its
// network is; its PIN hash is set as the cached snapshot would set it.

#include <argon2.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTest>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <cstdlib>
#include <fstream>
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
#include "network/kiosk/dbus.hpp"
#include "network/kiosk/network_manager.hpp"
#include "store/store.hpp"
#include "ui/commands.hpp"
#include "wifi/wifi_model.hpp"

namespace {

namespace asio = boost::asio;
namespace controller = pos_core::controller;
namespace dbus = pos_core::network::dbus;
using dbus::Arg;
using dbus::Value;

constexpr const char* nm = "org.freedesktop.NetworkManager";
constexpr const char* nm_path = "/org/freedesktop/NetworkManager";
constexpr const char* mock_iface = "org.freedesktop.DBus.Mock";
constexpr const char* template_path = "/org/freedesktop";
constexpr std::uint64_t call_timeout_us = 20'000'000;
// Generous: the mock is a Python process on a machine that may be loaded.
constexpr int wait_ms = 60'000;

constexpr std::int32_t disconnected = 30;
constexpr std::uint32_t psk = 0x100;
constexpr std::uint32_t sae = 0x400;

const std::string pin = "2468";

std::string argon2_hash(std::string_view text) {
  static constexpr char salt[] = "duvo-kiosk-wifi-salt";
  char encoded[256];
  EXPECT_EQ(argon2id_hash_encoded(1, 64, 1, text.data(), text.size(), salt, sizeof salt - 1, 32, encoded,
                                  sizeof encoded),
            ARGON2_OK);
  return encoded;
}

std::string str(const Value* v) { return v && v->as_string() ? *v->as_string() : "<none>"; }

std::string program(const char* name, std::initializer_list<const char*> preferred) {
  for (const char* p : preferred)
    if (QFileInfo(p).isExecutable()) return p;
  return QStandardPaths::findExecutable(name).toStdString();
}

// The distribution's interpreter first: a python3 earlier on PATH may lack the package.
std::string python_with_dbusmock() {
  for (const char* candidate : {"/usr/bin/python3", "python3"}) {
    QProcess probe;
    probe.start(candidate, {"-c", "import dbusmock"});
    if (probe.waitForFinished(60'000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
      return candidate;
  }
  return {};
}

void end(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.terminate();
  if (!process.waitForFinished(30'000)) {
    process.kill();
    process.waitForFinished();
  }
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

    const std::string daemon = program("dbus-daemon", {"/usr/bin/dbus-daemon"});
    const std::string python = python_with_dbusmock();
    if (daemon.empty() || python.empty()) {
      const std::string why = daemon.empty() ? "dbus-daemon is not installed" : "python3-dbusmock is not installed";
      const char* ci = std::getenv("CI");
      if (ci && *ci) GTEST_FAIL() << why << "; CI installs dbus and python3-dbusmock (scripts/install-deps)";
      GTEST_SKIP() << why;
    }
    start_bus(daemon);
    if (HasFatalFailure()) return;
    start_mock(python);
    if (HasFatalFailure()) return;

    wlan_ = text_of(template_call("AddWiFiDevice", {Arg::str("wlan0"), Arg::str("wlan0"), Arg::i32(disconnected)}));
    add_access_point("ap1", "Kafe", 80, psk);
    add_access_point("ap2", "Bahçe", 55, sae);
    add_access_point("ap3", "Misafir", 30, 0);
    start_till();
  }

  void TearDown() override {
    stop_till();
    control_.reset();
    end(mock_);
    end(daemon_);
  }

  // ---- the bus and the mock ----

  void start_bus(const std::string& daemon) {
    const auto config = dir_.path() / "bus.conf";
    // No service activation: only what the test starts is on this bus.
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>session</type>\n"
                             "  <listen>unix:dir="
                          << dir_.path().string()
                          << "</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n";
    daemon_.setProcessEnvironment(environment({}));
    daemon_.start(QString::fromStdString(daemon), {"--config-file=" + QString::fromStdString(config.string()),
                                                   "--nofork", "--nopidfile", "--print-address=1"});
    ASSERT_TRUE(daemon_.waitForStarted(wait_ms)) << "dbus-daemon did not start";
    while (!daemon_.canReadLine()) {
      ASSERT_TRUE(daemon_.waitForReadyRead(wait_ms))
          << "dbus-daemon printed no address: " << daemon_.readAllStandardError().toStdString();
    }
    address_ = daemon_.readLine().trimmed().toStdString();
    ASSERT_FALSE(address_.empty());
  }

  void start_mock(const std::string& python) {
    mock_.setProcessEnvironment(environment(QString::fromStdString(address_)));
    mock_.setProcessChannelMode(QProcess::MergedChannels);
    mock_.start(QString::fromStdString(python), {"-m", "dbusmock", "--session", "--template", "networkmanager"});
    ASSERT_TRUE(mock_.waitForStarted(wait_ms)) << "the mock did not start";
    auto bus = dbus::Bus::open(address_);
    ASSERT_TRUE(bus) << bus.error().message;
    control_.emplace(std::move(*bus));
    // Ready once the manager's name is owned.
    const bool ready = QTest::qWaitFor([&] { return mock_.state() != QProcess::Running || name_owned(); }, wait_ms);
    ASSERT_EQ(mock_.state(), QProcess::Running) << "the mock ended: " << mock_.readAll().toStdString();
    ASSERT_TRUE(ready && name_owned()) << "the mock never took its name";
  }

  // The test's environment without any bus of the machine's, and with the test's bus if given.
  static QProcessEnvironment environment(const QString& address) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& key : env.keys())
      if (key.startsWith("DBUS_")) env.remove(key);
    if (!address.isEmpty()) env.insert("DBUS_SESSION_BUS_ADDRESS", address);
    return env;
  }

  bool name_owned() {
    auto r = control_->call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                            {Arg::str(nm)}, call_timeout_us);
    return r && !r->empty() && r->front().as_bool().value_or(false);
  }

  std::vector<Value> call(const std::string& path, const std::string& iface, const std::string& method,
                          const std::vector<Arg>& args) {
    auto r = control_->call(nm, path, iface, method, args, call_timeout_us);
    EXPECT_TRUE(r) << method << ": " << (r ? "" : r.error().name + " " + r.error().message);
    return r ? std::move(*r) : std::vector<Value>{};
  }
  std::vector<Value> template_call(const std::string& method, const std::vector<Arg>& args) {
    return call(template_path, mock_iface, method, args);
  }
  static std::string text_of(const std::vector<Value>& out) { return out.empty() ? "" : str(&out.front()); }

  void add_access_point(const std::string& name, const std::string& ssid, std::uint8_t strength,
                        std::uint32_t security) {
    template_call("AddAccessPoint", {Arg::str(wlan_), Arg::str(name), Arg::str(ssid),
                                     Arg::str("AA:BB:CC:00:00:0" + name.substr(name.size() - 1)), Arg::u32(2),
                                     Arg::u32(2412), Arg::u32(54000), Arg::byte(strength), Arg::u32(security)});
  }

  std::vector<std::string> paths(const std::vector<Value>& out) {
    std::vector<std::string> listed;
    if (!out.empty() && out.front().as_list())
      for (const auto& p : *out.front().as_list()) listed.push_back(str(&p));
    return listed;
  }
  std::vector<std::string> saved_profiles() {
    return paths(call(nm_path + std::string("/Settings"), "org.freedesktop.NetworkManager.Settings",
                      "ListConnections", {}));
  }
  std::vector<std::string> active_connections() {
    return paths(call(nm_path, "org.freedesktop.DBus.Properties", "Get", {Arg::str(nm), Arg::str("ActiveConnections")}));
  }
  // The settings sent with each AddAndActivateConnection so far.
  std::vector<Value> joins() {
    std::vector<Value> out;
    auto r = call(nm_path, mock_iface, "GetMethodCalls", {Arg::str("AddAndActivateConnection")});
    if (r.empty() || !r.front().as_list()) return out;
    for (const auto& row : *r.front().as_list()) {
      const auto* fields = row.as_list();
      if (fields && fields->size() == 2 && (*fields)[1].as_list() && !(*fields)[1].as_list()->empty())
        out.push_back((*fields)[1].as_list()->front());
    }
    return out;
  }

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
    options.bus_address = address_;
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

  TempDir dir_;
  QProcess daemon_;
  QProcess mock_;
  std::string address_;
  std::optional<dbus::Bus> control_;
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

}  // namespace
