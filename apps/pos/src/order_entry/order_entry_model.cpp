/*
 * Qt view model that holds a PanelState and shows it to QML through list models, properties and
 * signals. Invokables run the pure order_entry functions on state_ through change. publish, given
 * the state before an edit, syncs only the models and emits only the signals whose part differs.
 * take_props follows the bill context: it rebuilds the category and product lists when the
 * snapshot pointer changes and refreshes the "Masa …" header. shown_ is a span into the current
 * snapshot's menu, and tapProduct maps a row key back to a product through the same position.
 */
#include "order_entry/order_entry_model.hpp"

#include <QHash>
#include <QVariantMap>

#include <fmt/format.h>

#include "app/qml_text.hpp"
#include "money.hpp"
#include "snapshot.hpp"

namespace pos_app::order_entry {

namespace money = pos_core::money;

namespace {

using app::qs;
using app::qs_name;

QStringList qs_list(const std::vector<std::string>& texts) {
  QStringList out;
  out.reserve(static_cast<qsizetype>(texts.size()));
  for (const auto& text : texts) out.append(qs(text));
  return out;
}

// Keys unique within one list: a repeated id gets "#2", "#3", … so no row is lost.
std::vector<QString> unique_keys(std::span<const std::string* const> ids) {
  std::vector<QString> keys;
  keys.reserve(ids.size());
  QHash<QString, int> seen;
  for (const std::string* id : ids) {
    QString key = qs(*id);
    // Example: ids ["a","a","b"] give the keys "a", "a#2" and "b".
    const int n = ++seen[key];
    if (n > 1) key += QStringLiteral("#%1").arg(n);
    keys.push_back(std::move(key));
  }
  return keys;
}

}  // namespace

// note_text_ is shared with the on-screen keyboard: typing into it is copied into
// state_.note_text, and publish writes the state back only when note_text itself changed.
OrderEntryModel::OrderEntryModel(QObject* parent)
    : BillPanelModel(parent),
      categories_(new app::KeyedListModel({"categoryId", "name", "selected"}, this)),
      products_(new app::KeyedListModel({"name", "secondLine", "alert", "unavailable"}, this)),
      basket_rows_(new BasketRowsModel(this)),
      note_text_(new interaction::TextCell(this)),
      keyboard_shift_(new interaction::BoolCell(this)),
      keyboard_symbols_(new interaction::BoolCell(this)) {
  // The on-screen keyboard types into the cell directly.
  connect(note_text_, &interaction::TextCell::valueChanged, this,
          [this] { state_.note_text = note_text_->value().toStdString(); });
}

void OrderEntryModel::follow(bill::BillContext& bill) {
  // A props change can bring a new snapshot and header; a cells change only announces the error
  // again, since error_text reads bill()->error().
  connect(&bill, &bill::BillContext::propsChanged, this, &OrderEntryModel::take_props);
  connect(&bill, &bill::BillContext::cellsChanged, this, &OrderEntryModel::errorChanged);
}

// A new bill is taken at once, without waiting for its signals.
void OrderEntryModel::bill_replaced() {
  take_props();
  emit errorChanged();
}

std::span<const MenuCategory> OrderEntryModel::menu_categories() const {
  if (!snapshot_) return {};
  return snapshot_->menu.categories;
}

void OrderEntryModel::take_props() {
  std::shared_ptr<const pos_core::Snapshot> snapshot = bill() ? bill()->props().snapshot : nullptr;
  // Compared by pointer: shown_ points into the old snapshot, so any new snapshot object must
  // rebuild the grid, even one with an equal menu.
  if (snapshot != snapshot_) {
    // The grid points into the snapshot it shows; an unchanged menu changes no row.
    snapshot_ = std::move(snapshot);
    show_menu();
  }

  // The header's table: the bill's own, else the snapshot's table of the view.
  std::string label;
  // With no bill, or no matching table, the label stays empty and the header reads "Masa  · yeni
  // sipariş".
  if (bill()) {
    if (const pos_core::BillDetail* detail = bill()->detail()) {
      label = detail->bill.table.label;
    } else if (snapshot_) {
      // The first table with the view's id gives the label.
      const std::string& id = bill()->view().table_id;
      for (const pos_core::Table& table : snapshot_->tables) {
        if (table.id == id) {
          label = table.label;
          break;
        }
      }
    }
  }
  QString header = qs(fmt::format("Masa {} · yeni sipariş", label));
  // The signal fires only when the text actually differs.
  if (header != header_) {
    header_ = std::move(header);
    emit headerChanged();
  }
}

void OrderEntryModel::show_menu() {
  const auto categories = menu_categories();
  const auto effective = effective_category(categories, state_.chosen_category);

  std::vector<const std::string*> ids;
  for (const MenuCategory& c : categories) ids.push_back(&c.id);
  // The keys make rows distinct even when the menu repeats a category id.
  std::vector<QString> keys = unique_keys(ids);
  std::vector<app::KeyedListModel::Row> rows;
  rows.reserve(categories.size());
  for (std::size_t i = 0; i < categories.size(); ++i) {
    const MenuCategory& c = categories[i];
    rows.push_back({std::move(keys[i]), {qs(c.id), qs_name(c.name), effective && c.id == *effective}});
  }
  categories_->sync(std::move(rows));

  // shown_ must be refreshed whenever the snapshot or the chosen category changes; take_props and
  // publish both call show_menu for that.
  shown_ = shown_products(categories, effective);
  ids.clear();
  for (const MenuProduct& p : shown_) ids.push_back(&p.id);
  keys = unique_keys(ids);
  rows.clear();
  rows.reserve(shown_.size());
  for (std::size_t i = 0; i < shown_.size(); ++i) {
    const ProductTileView tile = product_tile(shown_[i]);
    rows.push_back({std::move(keys[i]),
                    {qs_name(tile.name), qs(tile.second_line), tile.second_tone == TileTone::Alert, tile.unavailable}});
  }
  products_->sync(std::move(rows));
}

void OrderEntryModel::build_dialog() {
  // Cleared first, so a closed dialog leaves no groups behind.
  dialog_groups_.clear();
  if (!state_.modifier_choice) return;
  for (const MenuModifierGroup& group : state_.modifier_choice->product.modifier_groups) {
    QStringList ids;
    QVariantList options;
    for (const MenuModifier& modifier : group.modifiers) {
      ids.append(qs(modifier.id));
      options.append(QVariantMap{{"id", qs(modifier.id)},
                                 {"label", qs_name(option_label(modifier))},
                                 {"accessibleName", qs_name("Seçenek " + modifier.name)}});
    }
    // "single" is true only for max_selection exactly 1, and "ids" lets QML hand the group's ids
    // back to toggleOption.
    dialog_groups_.append(QVariantMap{{"name", qs_name(group.name)},
                                      {"rule", qs(group_rule_text(group))},
                                      {"single", group.max_selection == 1},
                                      {"ids", ids},
                                      {"options", options}});
  }
}

void OrderEntryModel::publish(const PanelState& before) {
  if (state_.chosen_category != before.chosen_category) show_menu();
  // The rows are rebuilt in full, and sync turns the difference into the fewest model signals.
  if (state_.basket != before.basket) {
    std::vector<BasketRow> rows;
    rows.reserve(state_.basket.size());
    for (const BasketLine& line : state_.basket) rows.push_back(basket_row(line));
    basket_rows_->sync(std::move(rows));
    emit basketChanged();
  }
  // True when the dialog opens, closes or switches product; before.modifier_choice is read only
  // when both sides hold a value, because equal has_value and a present state value imply it.
  const bool opened = state_.modifier_choice.has_value() != before.modifier_choice.has_value() ||
                      (state_.modifier_choice && state_.modifier_choice->product != before.modifier_choice->product);
  if (opened) {
    build_dialog();
    emit dialogChanged();
  }
  // A selection or error change alone also refreshes the selection, without rebuilding the dialog.
  if (opened || state_.modifier_choice != before.modifier_choice || state_.modifier_error != before.modifier_error) {
    emit selectionChanged();
  }
  if (state_.note_target != before.note_target) emit noteEditorChanged();
  // The cell is written only when the state's text changed, so typing is not overwritten by a
  // re-publish.
  if (state_.note_text != before.note_text) note_text_->set_value(qs(state_.note_text));
  if (state_.order_note != before.order_note) emit orderNoteChanged();
  if (state_.form_error != before.form_error) emit errorChanged();
}

QString OrderEntryModel::total_text() const { return qs(money::format_minor(basket_total(state_.basket))); }

QString OrderEntryModel::order_note_text() const {
  if (state_.order_note.empty()) return QStringLiteral("+ Sipariş notu");
  return qs("Not: " + state_.order_note);
}

// A form error and a bill error both count; error_text gives the form error first.
bool OrderEntryModel::has_error() const { return state_.form_error || (bill() && bill()->error()); }

QString OrderEntryModel::error_text() const {
  if (state_.form_error) return qs(*state_.form_error);
  if (bill() && bill()->error()) return qs(*bill()->error());
  return {};
}

QString OrderEntryModel::dialog_title() const {
  return state_.modifier_choice ? qs_name(state_.modifier_choice->product.name) : QString();
}

QStringList OrderEntryModel::chosen() const {
  return state_.modifier_choice ? qs_list(state_.modifier_choice->chosen) : QStringList();
}

QString OrderEntryModel::add_label() const {
  if (!state_.modifier_choice) return {};
  const auto& choice = *state_.modifier_choice;
  // The label's price follows the ids chosen so far.
  return qs("Sepete ekle · " + money::format_minor(money::price_with_modifiers(choice.product, choice.chosen)));
}

QString OrderEntryModel::modifier_error() const {
  return state_.modifier_error ? qs(*state_.modifier_error) : QString();
}

QString OrderEntryModel::note_title() const {
  if (!state_.note_target) return {};
  return state_.note_target->kind == NoteTarget::Kind::Line ? QStringLiteral("Kalem notu")
                                                            : QStringLiteral("Sipariş notu");
}

std::string OrderEntryModel::order_table_id() const {
  if (!bill()) return {};
  // A view opened for a bill alone has no table id of its own; the bill names its table.
  if (!bill()->view().table_id.empty()) return bill()->view().table_id;
  // With neither a view table id nor a loaded detail, no table id is given.
  if (const pos_core::BillDetail* detail = bill()->detail()) return detail->bill.table.id;
  return {};
}

void OrderEntryModel::selectCategory(const QString& id) {
  change([&](PanelState& s) { select_category(s, id.toStdString()); });
}

// The key is matched to a row, and the row's position is the product's position in shown_; this
// holds because show_menu builds both in the same order. An unknown key does nothing.
void OrderEntryModel::tapProduct(const QString& key) {
  const auto& rows = products_->rows();
  for (std::size_t i = 0; i < rows.size() && i < shown_.size(); ++i) {
    if (rows[i].key != key) continue;
    const MenuProduct& product = shown_[i];
    change([&](PanelState& s) { tap_product(s, product); });
    return;
  }
}

void OrderEntryModel::toggleOption(const QString& id, const QStringList& groupIds, bool single) {
  std::vector<std::string> ids;
  ids.reserve(static_cast<std::size_t>(groupIds.size()));
  for (const QString& group_id : groupIds) ids.push_back(group_id.toStdString());
  change([&](PanelState& s) { toggle_option(s, id.toStdString(), ids, single); });
}

void OrderEntryModel::closeModifierDialog() { change(close_modifier_dialog); }

void OrderEntryModel::addWithModifiers() { change(add_with_modifiers); }

void OrderEntryModel::increaseQuantity(int position) {
  // Negative positions are rejected before the size_t cast, where -1 would become a huge index.
  if (position < 0) return;
  change([&](PanelState& s) { increase_quantity(s.basket, static_cast<std::size_t>(position)); });
}

void OrderEntryModel::decreaseQuantity(int position) {
  if (position < 0) return;
  change([&](PanelState& s) { decrease_quantity(s.basket, static_cast<std::size_t>(position)); });
}

void OrderEntryModel::editLineNote(int position) {
  if (position < 0) return;
  change([&](PanelState& s) { edit_line_note(s, static_cast<std::size_t>(position)); });
}

void OrderEntryModel::editOrderNote() { change(edit_order_note); }

void OrderEntryModel::closeNoteEditor() { change(close_note_editor); }

void OrderEntryModel::saveNote() { change(save_note); }

void OrderEntryModel::cancelOrder() {
  // Also used by key() when Escape asks to leave.
  if (bill()) bill()->set_mode({});
}

void OrderEntryModel::sendOrder() {
  std::optional<pos_core::api::CreateOrderRequest> request;
  const std::string table = order_table_id();
  // The request is taken out of the lambda and sent only after change returns; an empty basket
  // gives no request, only the form error.
  change([&](PanelState& s) { request = send_order(s, table); });
  if (request && bill()) bill()->send_awaited(pos_core::api::RemoteCommand::CreateOrder{std::move(*request)});
}

void OrderEntryModel::key(const interaction::KeyEventValue& event, bool layerIsTop, bool controlHasFocus) {
  KeyResult result = KeyResult::None;
  change([&](PanelState& s) { result = on_key(s, event.event(), layerIsTop, controlHasFocus); });
  // Leaving is acted on here, after the key's state change has gone through change.
  if (result == KeyResult::Leave) cancelOrder();
}

bool OrderEntryModel::isSaveNoteKey(const interaction::KeyEventValue& event, bool layerIsTop,
                                    bool controlHasFocus) const {
  // Only reads state_ and changes nothing.
  return saves_note(state_, event.event(), layerIsTop, controlHasFocus);
}

}  // namespace pos_app::order_entry
