/*
 * Backs the QML tests' FakeTill, which owns the sending end of the real controller state cell.
 * reset() creates a fresh cell and hands its receiving end to the engine's root through
 * prepare_root. After that, each invokable turns its QML arguments into a controller state value
 * and pushes it through the sender. reset must therefore come before any other state call, since
 * state_ is empty until then. The most recently constructed FakeTill is reachable through
 * current(), which the screen-specific fakes use. The names of commands sent through Commands are
 * collected in sent for comparison.
 */
#include "fake_till.hpp"

#include <QQmlEngine>

#include <chrono>

#include "app/bridge.hpp"
#include "fake_business.hpp"
#include "fake_support.hpp"
#include "snapshot.hpp"
#include "app/root_component.hpp"
#include "interaction/interaction.hpp"
#include "platform/platform.hpp"
#include "tap_pace.hpp"
#include "ui/commands.hpp"
#include "ui/theme.hpp"

using namespace std::chrono_literals;
namespace controller = pos_core::controller;

namespace {
// The FakeTill constructed last; cleared only when that same object is destroyed.
FakeTill* current_till = nullptr;
}

FakeTill::FakeTill(QQmlEngine* engine, QObject* parent) : QObject(parent), engine_(engine) { current_till = this; }

FakeTill::~FakeTill() {
  if (current_till == this) current_till = nullptr;
}

FakeTill* FakeTill::current() { return current_till; }

void FakeTill::loadDemo() {
  // A temporary demo business exists only long enough to read its snapshot.
  state_->set_snapshot_state(fake_support::read_snapshot(fake_cloud::Business(fake_cloud::Business::demo())));
}

void FakeTill::reset(int kind) {
  auto [sender, receiver] = controller::StateSender::create();
  // Replaces any earlier sender with the one of the new cell.
  state_.emplace(std::move(sender));
  // The root gets a default CommandSender rather than a controller's.
  pos_app::app::prepare_root(*engine_, fake_support::platform_of(fake_support::kind_of(kind)), std::move(receiver),
                             controller::CommandSender{});
  // Connected on the first reset only, because connecting again would add a second handler and
  // every name would be appended twice.
  if (!connected_) {
    connected_ = true;
    connect(pos_app::ui::Commands::of(engine_), &pos_app::ui::Commands::sent, this, [this](const QString& name) {
      sent_.append(name);
      emit sentChanged();
    });
  }
  // Names sent before the reset are dropped, and QML is notified through sentChanged.
  clearSent();
  // Any clock held by holdTapClock is replaced by the paced one.
  tap_now_ = pos_app::testing::pace_taps(*pos_app::interaction::Interaction::of(engine_));
}

void FakeTill::holdTapClock() {
  auto* interaction = pos_app::interaction::Interaction::of(engine_);
  // Freezes the clock at its current reading. The lambda shares this pointer, so advanceTapClock
  // moves the clock the tap guard reads.
  tap_now_ = std::make_shared<std::chrono::milliseconds>(interaction->tap_now());
  interaction->set_tap_clock([now = tap_now_] { return *now; });
}

void FakeTill::advanceTapClock(double ms) {
  // Fractional milliseconds are truncated: 2.9 advances by 2.
  if (tap_now_) *tap_now_ += std::chrono::milliseconds(static_cast<long long>(ms));
}

void FakeTill::clearSent() {
  sent_.clear();
  emit sentChanged();
}

void FakeTill::showPairing(const QString& code, const QString& link, double expiresInSecs, const QString& note) {
  controller::PairingView view;
  if (!code.isEmpty()) view.user_code = code.toStdString();
  if (!link.isEmpty()) view.verification_link = link.toStdString();
  // Any other note, including an empty one, becomes an error with that text.
  if (note == "requesting") view.note = controller::PairingNote::Requesting{};
  else if (note == "waiting") view.note = controller::PairingNote::Waiting{};
  else if (note == "denied") view.note = controller::PairingNote::Denied{};
  else if (note == "expired") view.note = controller::PairingNote::Expired{};
  else if (note == "revoked") view.note = controller::PairingNote::Revoked{};
  else view.note = controller::PairingNote::Error{note.toStdString()};
  // NaN is the only value unequal to itself, so passing NaN leaves the view without an expiry.
  // Passing 90 gives now plus 90 seconds.
  if (expiresInSecs == expiresInSecs) {
    view.expires_at = std::chrono::system_clock::now() +
                      std::chrono::duration_cast<std::chrono::system_clock::duration>(
                          std::chrono::duration<double>(expiresInSecs));
  }
  state_->show_pairing_code(std::move(view));
}

void FakeTill::startPairing() { state_->start_pairing("http://127.0.0.1:9", controller::PairingNote::Requesting{}); }

void FakeTill::load(const QString& business, const QStringList& rooms, const QString& device) {
  auto snapshot = std::make_shared<pos_core::Snapshot>();
  snapshot->business.name = business.toStdString();
  snapshot->device.name = device.toStdString();
  snapshot->business.timezone = "Europe/Istanbul";
  int i = 0;
  for (const QString& name : rooms) {
    pos_core::Room room;
    // Room ids follow list order: "room-1", "room-2", and so on.
    room.id = "room-" + std::to_string(++i);
    room.name = name.toStdString();
    snapshot->rooms.push_back(std::move(room));
  }
  state_->set_snapshot_state(std::move(snapshot));
}

void FakeTill::setOffline(int reason, double retryInSecs, double lastOnlineAgoSecs) {
  controller::LinkStatus::Offline offline;
  offline.reason = static_cast<controller::OfflineReason>(reason);
  const auto now = std::chrono::system_clock::now();
  const auto secs = [](double s) {
    return std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(s));
  };
  offline.next_retry_at = now + secs(retryInSecs);
  // The deadline keeps fractions but the count is truncated: 4.7 gives next_retry_at now plus 4.7
  // s and retry_in_secs 4.
  offline.retry_in_secs = static_cast<std::uint64_t>(retryInSecs);
  // A negative value leaves last_online unset.
  if (lastOnlineAgoSecs >= 0) offline.last_online = now - secs(lastOnlineAgoSecs);
  state_->set_offline(std::move(offline));
}

void FakeTill::setOnline() { state_->set_online(); }

void FakeTill::setNetwork(bool managed, int kind, const QString& ssid, int signal, bool wifiEnabled, bool carrier) {
  pos_core::NetworkStatus status;
  status.managed = managed;
  // Any kind other than 0 or 1 leaves the connection kind unset.
  if (kind == 0) status.kind = pos_core::network::ConnectionKind::Ethernet;
  if (kind == 1) status.kind = pos_core::network::ConnectionKind::Wifi;
  if (!ssid.isEmpty()) status.ssid = ssid.toStdString();
  // A negative signal leaves it unset.
  if (signal >= 0) status.signal = static_cast<std::uint8_t>(signal);
  status.wifi_enabled = wifiEnabled;
  status.ethernet_carrier = carrier;
  state_->set_network_status(std::move(status));
}

void FakeTill::failCommand(const QString& text) {
  // The failure is always attributed to a TransitionOrder command.
  state_->command_failed(text.toStdString(), pos_core::api::RemoteCommand::TransitionOrder{});
}

void FakeTill::clearNotice() { state_->clear_notice(); }

void FakeTill::queuePrints(int count, bool printing) {
  pos_core::PrinterStatus status;
  // Every queued ticket carries the same label; a count of zero or less leaves the queue empty.
  for (int i = 0; i < count; ++i) status.queued.push_back("Mutfak fişi");
  status.printing = printing;
  state_->set_printer_status(std::move(status));
}

void FakeTill::openSettings() { state_->show_settings(controller::SettingsScreen{}); }

void FakeTill::openNetworkScreen() { state_->open_network_screen(false); }

void FakeTill::addInFlight(const QString& key) { state_->add_in_flight(key.toStdString()); }

int FakeTill::refreshes() const {
  return static_cast<int>(pos_app::app::StateBridge::of(engine_)->refreshes());
}
