/*
 * Connects the controller's published PosState to QML. StateBridge subscribes to a receiver and
 * folds update callbacks from other threads into one queued refresh on the GUI thread. refresh
 * copies the state once, then hands each slice to its part object or keyed list, and each of those
 * compares with what it holds and signals only on a change. assign_screens then recomputes the
 * screen-level flags, and stateCopied is emitted last, once state_ and every part are current.
 */
#include "app/bridge.hpp"

#include <QMetaObject>
#include <QQmlEngine>

#include <chrono>

#include "controller/handle.hpp"
#include "platform/platform.hpp"
#include "ui/pairing.hpp"
#include "ui/root.hpp"
#include "ui/theme.hpp"

namespace pos_app::app {

using pos_core::controller::LinkStatus;
using pos_core::controller::PosState;

// ---- parts ----

bool PairingPart::assign(const pos_core::controller::PairingView* view) {
  // Compared by value with the held copy, so an unchanged pairing view emits nothing. A null view
  // means outside pairing: every text clears and the expiry returns to no_time.
  std::optional<pos_core::controller::PairingView> next;
  if (view) next = *view;
  if (next == held_) return false;
  held_ = std::move(next);
  if (held_) {
    code_ = qs(ui::pairing_code_text(held_->user_code));
    link_ = held_->verification_link ? qs(*held_->verification_link) : QString();
    address_ = qs(ui::pairing_address_text(held_->verification_link));
    note_text_ = qs(ui::pairing_note_text(held_->note));
    note_colour_ = ui::to_qcolor(ui::pairing_note_colour(held_->note));
    expires_at_ = to_ms(held_->expires_at);
  } else {
    code_ = link_ = address_ = note_text_ = QString();
    note_colour_ = QColor();
    expires_at_ = no_time;
  }
  emit changed();
  return true;
}

bool LinkPart::assign(const LinkStatus& link) {
  if (link == held_) return false;
  held_ = link;
  emit changed();
  return true;
}

const LinkStatus::Offline* LinkPart::offline() const { return std::get_if<LinkStatus::Offline>(&held_.value); }

double LinkPart::retry_in_secs() const {
  const auto* off = offline();
  return off ? static_cast<double>(off->retry_in_secs) : 0.0;
}

int LinkPart::reason() const {
  const auto* off = offline();
  return off ? static_cast<int>(off->reason) : 0;
}

double LinkPart::next_retry_at() const {
  const auto* off = offline();
  return off ? to_ms(off->next_retry_at) : no_time;
}

double LinkPart::last_online() const {
  const auto* off = offline();
  return off ? to_ms(off->last_online) : no_time;
}

bool NetworkPart::assign(const pos_core::NetworkStatus& status) {
  // Unlike the other parts, an equal status is still taken while status_ is empty, so the first
  // assign of a default status fills the map and label instead of leaving QML an empty map.
  if (status == held_ && !status_.isEmpty()) return false;
  held_ = status;
  QVariantMap map;
  // Absent optionals become an invalid QVariant, which QML reads as undefined; kind uses -1
  // instead.
  map.insert("kind", status.kind ? static_cast<int>(*status.kind) : -1);  // Ethernet 0, Wifi 1
  map.insert("ssid", status.ssid ? qs(*status.ssid) : QVariant());
  map.insert("signal", status.signal ? QVariant(static_cast<int>(*status.signal)) : QVariant());
  map.insert("managed", status.managed);
  map.insert("wifiEnabled", status.wifi_enabled);
  map.insert("ethernetCarrier", status.ethernet_carrier);
  status_ = std::move(map);
  label_ = qs(platform::network_label(status));
  emit changed();
  return true;
}

bool NoticePart::assign(const std::optional<pos_core::controller::Notice>& notice) {
  if (notice == held_) return false;
  held_ = notice;
  emit changed();
  return true;
}

bool PrinterPart::assign(const pos_core::PrinterStatus& status) {
  const int queued = static_cast<int>(status.queued.size());
  // Only the queue length and the printing flag are compared, as those are all the banner reads; a
  // queue whose contents change at the same length emits nothing.
  if (queued == queued_ && status.printing == printing_) return false;
  queued_ = queued;
  printing_ = status.printing;
  emit changed();
  return true;
}

bool PrinterPart::banner_shown() const { return ui::printer_banner_shown(static_cast<std::size_t>(queued_)); }

QString PrinterPart::banner_text() const {
  return qs(ui::printer_banner_text(static_cast<std::size_t>(queued_), printing_));
}

// ---- the bridge ----

namespace {
// Process-wide tally of queued refreshes that found their bridge gone; relaxed ordering fits
// because it is only counted and read.
std::atomic<std::uint64_t> bridge_late_calls{0};
}  // namespace

std::uint64_t StateBridge::late_calls() { return bridge_late_calls.load(std::memory_order_relaxed); }

StateBridge::StateBridge(QObject* parent)
    : QObject(parent),
      pairing_(new PairingPart(this)),
      link_(new LinkPart(this)),
      network_(new NetworkPart(this)),
      notice_(new NoticePart(this)),
      printer_(new PrinterPart(this)),
      in_flight_(new KeyedListModel({}, this)),
      rooms_(new KeyedListModel({"name"}, this)) {
  // Starts as the zone ticket_zone gives without a snapshot, the same value assign_screens
  // computes outside the loaded phase.
  const std::string_view zone = pos_core::controller::ticket_zone(nullptr).name();
  time_zone_ = qs(zone);
}

StateBridge::~StateBridge() { detach(); }

StateBridge* StateBridge::of(QQmlEngine* engine) {
  if (engine == nullptr) return nullptr;
  const int id = qmlTypeId("Duvo", 1, 0, "Pos");
  // A negative type id means Pos is not registered with QML, and then there is no singleton to
  // return.
  return id < 0 ? nullptr : engine->singletonInstance<StateBridge*>(id);
}

void StateBridge::attach(pos_core::controller::StateReceiver receiver, platform::PlatformKind kind) {
  // Any earlier subscription ends first, so only one receiver feeds the bridge.
  detach();
  kind_ = kind;
  receiver_.emplace(std::move(receiver));
  // Fresh for this subscription: a call still queued for an earlier one must not block it.
  pending_ = std::make_shared<std::atomic<bool>>(false);
  // self is a QPointer so a queued call that outlives the bridge sees null; target only names the
  // receiving object for invokeMethod.
  QPointer<StateBridge> self(this);
  subscription_ = receiver_->subscribe([pending = pending_, self, target = this] {
    // Runs on the updating thread, with no lock of the cell held. While one call is on its way
    // another adds nothing: that call reads whatever is newest when it runs.
    if (pending->exchange(true)) return;
    QMetaObject::invokeMethod(
        target,
        [pending, self] {
          // Cleared before refresh reads, so an update arriving during the read queues a new call
          // instead of being missed.
          pending->store(false);
          if (self) {
            self->refresh();
          } else {
            bridge_late_calls.fetch_add(1, std::memory_order_relaxed);
          }
        },
        Qt::QueuedConnection);
  });
  // Copies at once so the screens need not wait for the first update.
  refresh();
}

void StateBridge::detach() {
  // Once reset returns no callback runs or will run, so `this` is not used from another thread.
  subscription_.reset();
  receiver_.reset();
}

ui::ShortcutState StateBridge::shortcut_state() const {
  // With no receiver attached the shortcuts get a default state.
  if (!receiver_) return {};
  return receiver_->read([](const PosState& state) { return ui::shortcut_state(state); });
}

void StateBridge::refresh() {
  if (!receiver_) return;
  ++refreshes_;
  // One read lock for the whole copy; nothing below holds it.
  auto copy = std::make_shared<PosState>(receiver_->read_and_mark([](const PosState& s) { return s; }));
  version_ = receiver_->seen();
  const PosState& state = *copy;
  // Stored before any part signals: a screen that a signal below brings up reads this state.
  state_ = copy;

  pairing_->assign(state.phase.pairing());
  link_->assign(state.link);
  network_->assign(state.network);
  notice_->assign(state.notice);
  printer_->assign(state.printer);

  std::vector<KeyedListModel::Row> keys;
  keys.reserve(state.in_flight.size());
  // Rows carry only the key; sync receives the whole current list each time.
  for (const std::string& key : state.in_flight) keys.push_back({qs(key), {}});
  in_flight_->sync(std::move(keys));

  const pos_core::controller::LoadedState* loaded = state.phase.loaded();
  std::shared_ptr<const pos_core::Snapshot> snapshot = loaded ? loaded->snapshot : nullptr;
  // Rebuilt only when the snapshot pointer changes, so other updates leave the room rows alone;
  // outside the loaded phase the pointer is null and the list empties.
  if (snapshot != rooms_of_) {
    std::vector<KeyedListModel::Row> rooms;
    if (snapshot) {
      for (const auto& room : snapshot->rooms) rooms.push_back({qs(room.id), {qs(room.name)}});
    }
    rooms_->sync(std::move(rooms));
    rooms_of_ = std::move(snapshot);
  }

  assign_screens(state);
  emit stateCopied();
}

void StateBridge::assign_screens(const PosState& state) {
  // The index of the phase variant, matching the numbers listed for the phase property.
  const int phase = static_cast<int>(state.phase.value.index());
  const int main_screen = static_cast<int>(ui::main_screen(state.phase, kind_, ui::open_parts(state)));
  const bool offline = ui::offline_shown(state.phase, state.link);
  const bool wifi = ui::wifi_page_shown(kind_, state.network_screen.has_value());
  const bool busy = state.bill_view && ui::bill_busy(state.in_flight, *state.bill_view);
  const bool closing = ui::day_closing(state.in_flight);
  const std::string_view zone = pos_core::controller::ticket_zone(state.phase.snapshot()).name();
  const QString time_zone = qs(zone);
  const pos_core::Snapshot* snapshot = state.phase.snapshot();
  const QString business_name = snapshot ? qs_name(snapshot->business.name) : QString();
  // All eight values share one notify signal, so screensChanged fires once when any of them
  // differs and not at all otherwise.
  if (phase == phase_ && main_screen == main_screen_ && offline == offline_shown_ && wifi == wifi_shown_ &&
      busy == bill_busy_ && closing == day_closing_ && time_zone == time_zone_ &&
      business_name == business_name_) {
    return;
  }
  phase_ = phase;
  main_screen_ = main_screen;
  offline_shown_ = offline;
  wifi_shown_ = wifi;
  bill_busy_ = busy;
  day_closing_ = closing;
  time_zone_ = time_zone;
  business_name_ = business_name;
  emit screensChanged();
}

}  // namespace pos_app::app
