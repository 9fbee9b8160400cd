/*
 * Backs a QML singleton named FakeWifi, in module Fakes 1.0, for the network screen's tests. It
 * turns QML maps and lists into network status and Wi-Fi list updates, pushed through
 * FakeTill::current()'s sender. The last status given is kept in status_, so a later setNetworks
 * publishes the list together with it. catchCommands installs a command catcher. takeCommands then
 * drains it, giving each command as a map that holds its name plus the fields of four network
 * commands.
 */
#include "fake_wifi.hpp"

#include <QCoreApplication>
#include <QQmlEngine>

#include "fake_support.hpp"
#include "fake_till.hpp"

namespace controller = pos_core::controller;
using pos_core::WifiNetwork;
using pos_core::WifiSecurity;
using pos_core::network::ConnectionKind;

namespace {

std::optional<std::string> text_of(const QVariant& value) {
  // Invalid and null variants both become nullopt; an empty string stays an empty string.
  if (!value.isValid() || value.isNull()) return std::nullopt;
  return value.toString().toStdString();
}

QVariant optional_text(const std::optional<std::string>& text) {
  // nullopt becomes an invalid QVariant, so QML sees no value rather than "".
  return text ? QVariant(QString::fromStdString(*text)) : QVariant();
}

QVariantMap describe(const controller::Command& command) {
  // Every map has "name"; the branches below add fields for four command types only.
  QVariantMap map{{"name", QString::fromUtf8(command.name().data(), static_cast<qsizetype>(command.name().size()))}};
  if (const auto* c = command.get_if<controller::Command::ConnectNetwork>()) {
    map.insert({{"ssid", QString::fromStdString(c->ssid)},
                {"password", optional_text(c->password)},
                {"id", optional_text(c->id)},
                {"pin", optional_text(c->pin)},
                {"security", static_cast<int>(c->security)}});
  } else if (const auto* c = command.get_if<controller::Command::ConnectSavedNetwork>()) {
    map.insert("ssid", QString::fromStdString(c->ssid));
  } else if (const auto* c = command.get_if<controller::Command::ForgetNetwork>()) {
    map.insert({{"ssid", QString::fromStdString(c->ssid)}, {"pin", optional_text(c->pin)}});
  } else if (const auto* c = command.get_if<controller::Command::SetWifiEnabled>()) {
    map.insert({{"enabled", c->enabled}, {"pin", optional_text(c->pin)}});
  }
  return map;
}

// Requires a FakeTill that has been constructed and reset.
controller::StateSender& state() { return FakeTill::current()->sender(); }

}  // namespace

FakeWifi::FakeWifi(QObject* parent) : QObject(parent) {}

FakeWifi::~FakeWifi() = default;

void FakeWifi::catchCommands() {
  // The old catcher is destroyed before the new one is built, so at most one exists at a time.
  catcher_.reset();
  catcher_ = std::make_unique<fake_support::CommandCatcher>(*FakeTill::current()->engine());
}

QVariantList FakeWifi::takeCommands() {
  QVariantList out;
  // Without catchCommands, an empty list.
  if (!catcher_) return out;
  while (auto command = catcher_->take()) out.append(describe(*command));
  return out;
}

void FakeWifi::openScreen(bool pinRequired) { state().open_network_screen(pinRequired); }

void FakeWifi::loadDemo(bool withPin) {
  auto snapshot = fake_support::read_snapshot(fake_cloud::Business(fake_cloud::Business::demo()));
  // Without withPin, the device in the snapshot has no PIN hash.
  if (!withPin) snapshot->device.pin_hash.reset();
  state().set_snapshot_state(std::move(snapshot));
}

void FakeWifi::setStatus(const QVariantMap& map) {
  pos_core::NetworkStatus status;
  status.managed = map.value("managed").toBool();
  status.wifi_enabled = map.value("wifiEnabled").toBool();
  // A missing kind reads as -1; anything other than 0 or 1 leaves the kind unset.
  const int kind = map.value("kind", -1).toInt();
  if (kind == 0) status.kind = ConnectionKind::Ethernet;
  if (kind == 1) status.kind = ConnectionKind::Wifi;
  status.ssid = text_of(map.value("ssid"));
  // The signal is set only when the key is present, so 0 stays distinct from absent.
  if (map.contains("signal")) status.signal = static_cast<std::uint8_t>(map.value("signal").toInt());
  status.ipv4 = text_of(map.value("ipv4"));
  status.gateway = text_of(map.value("gateway"));
  for (const auto& dns : map.value("dns").toList()) status.dns.push_back(dns.toString().toStdString());
  status.mac = text_of(map.value("mac"));
  status.ethernet_carrier = map.value("carrier").toBool();
  // Copied before the move so that setNetworks can publish the same status.
  status_ = status;
  state().set_network_status(std::move(status));
}

void FakeWifi::setNetworks(const QVariantList& list) {
  std::vector<WifiNetwork> networks;
  for (const auto& item : list) {
    const QVariantMap map = item.toMap();
    WifiNetwork network;
    network.ssid = map.value("ssid").toString().toStdString();
    // The id defaults to the SSID under "/ap/": "Cafe" gives "/ap/Cafe", and a saved network also
    // gets saved_id "/saved/Cafe".
    network.id = map.value("id", "/ap/" + map.value("ssid").toString()).toString().toStdString();
    if (map.value("saved").toBool()) network.saved_id = "/saved/" + network.ssid;
    network.active = map.value("active").toBool();
    // Absent keys take security 1 and signal 60.
    network.security = static_cast<WifiSecurity>(map.value("security", 1).toInt());
    network.signal = static_cast<std::uint8_t>(map.value("signal", 60).toInt());
    networks.push_back(std::move(network));
  }
  // Publishes the last setStatus value, or a default status if none has been set.
  state().set_network_and_list(status_, std::move(networks));
}

void FakeWifi::markScanning() { state().mark_scanning(); }

void FakeWifi::startConnecting(const QString& ssid) { state().set_connecting(ssid.toStdString()); }

void FakeWifi::finishCommand(const QString& error) {
  // An empty error finishes the command without error; any other text is passed on as its error.
  state().finish_network_command(error.isEmpty() ? std::nullopt : std::optional<std::string>(error.toStdString()));
}

static void register_fake_wifi() {
  // Registered with a callback that creates the instance handed to the engine, under Fakes 1.0, at
  // core application startup.
  qmlRegisterSingletonType<FakeWifi>("Fakes", 1, 0, "FakeWifi",
                                     [](QQmlEngine*, QJSEngine*) -> QObject* { return new FakeWifi; });
}
Q_COREAPP_STARTUP_FUNCTION(register_fake_wifi)
