/*
 * Bridges the controller's published state to QML for the tables screen. take reduces each state
 * to TablesProps, compares it with the previous props and refreshes only the header, rooms, tables
 * or pending lists that depend on what changed. Each list is written into a KeyedListModel through
 * sync, with columns named in the constructor. Reject-picker state lives only here and is pruned
 * whenever the pending entries are rebuilt. QML invokables turn presses into controller commands
 * through send.
 */
#include "tables/tables_model.hpp"

#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "app/qml_text.hpp"
#include "money.hpp"
#include "platform/platform.hpp"

namespace pos_app::tables {

using app::KeyedListModel;
using pos_core::controller::PosState;

namespace {

using app::qs;
using app::qs_name;

QColor hex(std::string_view text) { return QColor(qs(text)); }

double instant_ms(const pos_core::json::Instant& at) {
  // Nanoseconds are truncated to whole milliseconds: 10 s and 2,500,000 ns give 10002 ms.
  return static_cast<double>(at.seconds) * 1000.0 + static_cast<double>(at.nanos / 1'000'000);
}

QStringList string_list(const std::vector<std::string>& texts) {
  QStringList out;
  out.reserve(static_cast<qsizetype>(texts.size()));
  for (const std::string& t : texts) out.append(qs(t));
  return out;
}

}  // namespace

// Outside the loaded phase the snapshot, room and view fields stay at their defaults; the
// in-flight, release, link and network fields are copied in every phase.
TablesProps tables_props(const PosState& state) {
  TablesProps props;
  if (const auto* loaded = state.phase.loaded()) {
    props.snapshot = loaded->snapshot;
    props.selected_room_id = loaded->selected_room_id;
    props.list_view = loaded->list_view;
  }
  props.in_flight = state.in_flight;
  props.available_release = state.available_release;
  props.available_link = state.available_link;
  props.network = state.network;
  return props;
}

// The order of each column list is the order of the values in the rows built in take_tables and
// sync_pending_rows. The pending rows depend on heading and hint being columns 18 and 19.
TablesModel::TablesModel(QObject* parent)
    : app::ScreenModel(parent),
      rooms_(new KeyedListModel({"name", "selected", "tabName"}, this)),
      tables_(new KeyedListModel({"tableLabel", "stateFill", "stateName", "amount", "tileName", "cardName", "tileX",
                                  "tileY", "tileWidth", "tileHeight", "tileRadius"},
                                 this)),
      pending_(new KeyedListModel({"rowType", "cardName", "kind", "kindLabel", "kindColour", "title", "roomName",
                                   "createdAt", "isOrder", "numberLabel", "total", "lines", "note", "sending",
                                   "pickerOpen", "actions", "rejectNoOneName", "rejectWrongName", "heading", "hint"},
                                  this)) {}

bool TablesModel::kiosk() const { return !platform::is_desktop(kind()); }

QString TablesModel::toggle_label() const { return qs(tables::toggle_label(props_.list_view)); }

void TablesModel::set_screen_width(qreal width) {
  // The comparison is done in float, the type stored in screen_. A size change only redoes the
  // tables, which holds the plan geometry.
  if (static_cast<float>(width) == screen_.width) return;
  screen_.width = static_cast<float>(width);
  emit screenChanged();
  take_tables();
}

void TablesModel::set_screen_height(qreal height) {
  if (static_cast<float>(height) == screen_.height) return;
  screen_.height = static_cast<float>(height);
  emit screenChanged();
  take_tables();
}

void TablesModel::take(const PosState& state) {
  TablesProps next = tables_props(state);
  const bool first = !taken_;
  taken_ = true;
  // The first call always goes through, even when the props equal their defaults, so every list
  // gets filled once.
  if (!first && next == props_) return;
  const TablesProps before = std::exchange(props_, std::move(next));
  const bool snapshot_changed = first || before.snapshot != props_.snapshot;
  // A new snapshot also counts as a room change, because the tabs and tables come from it.
  const bool room_changed = snapshot_changed || before.selected_room_id != props_.selected_room_id;

  if (first || snapshot_changed || before.available_release != props_.available_release ||
      before.available_link != props_.available_link || before.network != props_.network) {
    take_header();
  }
  if (room_changed) {
    take_rooms();
    take_tables();
  }
  // viewChanged is also emitted by take_tables when a room's emptiness flips.
  if (before.list_view != props_.list_view) emit viewChanged();
  if (snapshot_changed || before.in_flight != props_.in_flight) take_pending();
}

void TablesModel::take_header() {
  const pos_core::Snapshot* snapshot = props_.snapshot.get();
  QString name = snapshot ? qs_name(snapshot->business.name) : QString();
  QString device = snapshot ? qs_name(tables::device_text(snapshot->device.name)) : QString();
  QString day = snapshot ? qs(business_day_text(snapshot->business_day)) : QString();
  // update_banner_shown requires a release, so the dereference below only happens when one is
  // present.
  const bool shown = update_banner_shown(kind(), props_.available_release);
  QString text = shown ? qs(tables::update_text(*props_.available_release)) : QString();
  QString link = shown ? qs(tables::update_link(kind(), props_.available_link)) : QString();
  QString network = qs(platform::network_label(props_.network));
  // The zone is refreshed before the unchanged check, so clockText uses the current snapshot's
  // zone even when no header text changed.
  zone_ = snapshot ? snapshot->time_zone() : pos_core::TimeZone();
  // headerChanged is emitted the first time and afterwards only when a shown value differs.
  if (!first_header_ && name == business_name_ && device == device_text_ && day == business_day_ &&
      shown == update_shown_ && text == update_text_ && link == update_link_ && network == network_label_) {
    return;
  }
  first_header_ = false;
  business_name_ = std::move(name);
  device_text_ = std::move(device);
  business_day_ = std::move(day);
  update_shown_ = shown;
  update_text_ = std::move(text);
  update_link_ = std::move(link);
  network_label_ = std::move(network);
  emit headerChanged();
}

void TablesModel::take_rooms() {
  // A LoadedState is rebuilt from the props so the pure room and table functions can be reused.
  LoadedState loaded;
  loaded.snapshot = props_.snapshot;
  loaded.selected_room_id = props_.selected_room_id;
  std::vector<KeyedListModel::Row> rows;
  for (const RoomTab& tab : room_tabs(loaded)) {
    rows.push_back({qs(tab.id), {qs_name(tab.name), tab.selected, qs_name(tab.accessible_name)}});
  }
  rooms_->sync(std::move(rows));
}

void TablesModel::take_tables() {
  LoadedState loaded;
  loaded.snapshot = props_.snapshot;
  loaded.selected_room_id = props_.selected_room_id;
  const std::vector<const pos_core::Table*> tables = room_tables(loaded);
  // With no matching room, selected_room gives null and the plan falls back to the default grid.
  const Plan plan = floor_plan(selected_room(loaded), tables, available_area(screen_));

  // One row serves both views: the tile's place on the plan and the card's texts.
  const std::vector<TableCard> cards = table_cards(tables);
  std::vector<KeyedListModel::Row> rows;
  rows.reserve(tables.size());
  // cards and plan.tiles each hold one entry per table in the same order, so index i refers to the
  // same table in all three.
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const TableCard& card = cards[i];
    const Tile& tile = plan.tiles[i];
    rows.push_back({qs(card.id),
                    {qs_name(card.label), hex(pos_core::fill_colour(card.state)), qs(pos_core::label(card.state)),
                     qs(card.amount), qs_name(tile_name(*tables[i])), qs_name(card.name), double(tile.x),
                     double(tile.y), double(tile.shown_width()), double(tile.shown_height()), double(tile.radius())}});
  }
  tables_->sync(std::move(rows));

  if (tables.empty() != empty_) {
    empty_ = tables.empty();
    emit viewChanged();
  }
  // QML is told of a new box only when its size actually changed.
  if (!(plan.box == plan_)) {
    plan_ = plan.box;
    emit planChanged();
  }
}

void TablesModel::take_pending() {
  items_ = props_.snapshot ? pending_items(*props_.snapshot) : std::vector<PendingItem>();
  // A picker lives as long as its card, and only while its order can still be rejected.
  std::set<std::string> keep;
  for (const PendingItem& item : items_) {
    if (!picker_open_.contains(item.key) || !item.order) continue;
    for (const OrderAction& action : order_actions(item.order->status)) {
      if (action.needs_reason) keep.insert(item.key);
    }
  }
  picker_open_ = std::move(keep);
  sync_pending_rows();
}

void TablesModel::sync_pending_rows() {
  const PendingSplit split = split_pending(items_);
  const bool is_quiet = !props_.snapshot || quiet(*props_.snapshot);

  std::unordered_map<std::string, CardRow> made;
  made.reserve(items_.size());
  // A cached row is reused when the entry, its sending flag and its picker flag are all unchanged.
  // It is moved into made, which replaces the cache afterwards.
  const auto card = [&](const PendingItem& item) {
    const bool is_sending = sending(item, props_.in_flight);
    const bool picker_open = picker_open_.contains(item.key);
    if (auto kept = card_rows_.find(item.key); kept != card_rows_.end() && kept->second.sending == is_sending &&
                                               kept->second.picker_open == picker_open && kept->second.item == item) {
      return made.try_emplace(item.key, std::move(kept->second)).first->second.row;
    }
    const pos_core::Order* order = item.order ? &*item.order : nullptr;
    QVariantList actions;
    if (order) {
      for (const ActionButton& button : order_action_buttons(*order)) {
        actions.append(QVariantMap{{"label", qs(button.label)}, {"name", qs_name(button.name)}, {"primary", button.primary}});
      }
    }
    KeyedListModel::Row row{
        qs(item.key),
        {static_cast<int>(PendingRow::Card), qs(pending_card_name(item)), static_cast<int>(item.kind),
         qs(label(item.kind)), hex(colour(item.kind)), qs_name("Masa " + item.table_label), qs_name(item.room_name),
         instant_ms(item.created_at), order != nullptr, order ? qs(order->number_label) : QString(),
         order ? qs(pos_core::money::format_minor(order->total_minor)) : QString(),
         order ? string_list(order_lines(*order)) : QStringList(), order ? qs(note_text(*order)) : QString(),
         is_sending, picker_open, actions,
         order ? qs(reject_name(RejectChoice::NoOneAtTable, *order)) : QString(),
         order ? qs(reject_name(RejectChoice::WrongTable, *order)) : QString(), QString(), QString()}};
    made.try_emplace(item.key, CardRow{item, is_sending, picker_open, row});
    return row;
  };
  // Heading and empty rows fill only the type, the text at 18 and the hint at 19; every other
  // column stays null.
  const auto plain = [](PendingRow type, QString key, QString text, QString hint) {
    QVariantList values(20);
    values[0] = static_cast<int>(type);
    values[18] = std::move(text);
    values[19] = std::move(hint);
    return KeyedListModel::Row{std::move(key), std::move(values)};
  };

  std::vector<KeyedListModel::Row> rows;
  rows.reserve(items_.size() + 2);
  for (const PendingItem* item : split.waiting) rows.push_back(card(*item));
  // The empty row appears whenever nothing is waiting, even if the kitchen list has entries.
  if (split.waiting.empty()) {
    rows.push_back(plain(PendingRow::Empty, QStringLiteral("#empty"), qs(pending_empty_title),
                         qs(pending_empty_hint(is_quiet))));
  }
  if (!split.kitchen.empty()) {
    rows.push_back(plain(PendingRow::KitchenHeading, QStringLiteral("#kitchen"),
                         qs(kitchen_heading(split.kitchen.size())), QString()));
    for (const PendingItem* item : split.kitchen) rows.push_back(card(*item));
  }
  pending_->sync(std::move(rows));
  // Replacing the cache drops rows for cards that are no longer shown.
  card_rows_ = std::move(made);

  const int waiting = static_cast<int>(split.waiting.size());
  if (waiting != waiting_count_) {
    waiting_count_ = waiting;
    emit pendingChanged();
  }
}

// This is a linear search over the current entries. It returns null once the key has left the
// panel.
const PendingItem* TablesModel::item(const QString& key) const {
  const std::string wanted = key.toStdString();
  for (const PendingItem& item : items_) {
    if (item.key == wanted) return &item;
  }
  return nullptr;
}

void TablesModel::selectRoom(const QString& id) { send(Command::SelectRoom{id.toStdString()}); }

void TablesModel::toggleView() { send(toggle_command(props_.list_view)); }

void TablesModel::openTable(const QString& id) { send(Command::OpenTable{id.toStdString()}); }

void TablesModel::openDayClose() { send(Command::OpenDayClose{}); }

void TablesModel::openSettings() { send(Command::OpenSettings{}); }

void TablesModel::openNetwork() { send(Command::OpenNetwork{}); }

void TablesModel::pressAction(const QString& key, int index) {
  const PendingItem* found = item(key);
  // Stale keys, request entries and out-of-range indexes are ignored, because the status may have
  // moved since the buttons were drawn.
  if (found == nullptr || !found->order || index < 0) return;
  const auto actions = order_actions(found->order->status);
  if (static_cast<std::size_t>(index) >= actions.size()) return;
  const OrderAction& action = actions[static_cast<std::size_t>(index)];
  if (action.needs_reason) {
    // An action that needs a reason opens the picker instead of sending. The rows are re-synced
    // only when the picker was not already open.
    if (picker_open_.insert(found->key).second) sync_pending_rows();
    return;
  }
  send(transition_command(*found->order, action.to));
}

void TablesModel::reject(const QString& key, int choice) {
  const PendingItem* found = item(key);
  // Only 0 and 1 map to a RejectChoice; any other value is ignored.
  if (found == nullptr || !found->order || (choice != 0 && choice != 1)) return;
  send(reject_command(*found->order, static_cast<RejectChoice>(choice)));
}

void TablesModel::closePicker(const QString& key) {
  if (picker_open_.erase(key.toStdString()) > 0) sync_pending_rows();
}

// The int argument is unused; only createdAtMs and the current clock shape the text.
QString TablesModel::ageText(double createdAtMs, int) const {
  if (!std::isfinite(createdAtMs)) return QString();
  // floor keeps the milliseconds non-negative for times before the epoch: −1500 ms splits into −2
  // s and 500 ms. The clamp keeps rounding within 0–999.
  const auto whole = static_cast<std::int64_t>(std::floor(createdAtMs / 1000.0));
  const auto ms = static_cast<std::int64_t>(createdAtMs - static_cast<double>(whole) * 1000.0);
  const pos_core::json::Instant created{whole, static_cast<std::uint32_t>(std::clamp<std::int64_t>(ms, 0, 999) * 1'000'000)};
  return qs(age_text(created, std::chrono::system_clock::now()));
}

// The current time is formatted in the zone that take_header last stored.
QString TablesModel::clockText(int) const { return qs(clock_text(std::chrono::system_clock::now(), zone_)); }

QString TablesModel::clockName(const QString& text) const { return qs(clock_name(text.toStdString())); }

}  // namespace pos_app::tables
