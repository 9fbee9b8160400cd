/*
 * Implements the order panel's rules as plain functions that change a PanelState or Basket passed
 * by reference, with no signals or I/O. tap_product either adds a product straight through
 * add_to_basket or opens a ModifierChoice. toggle_option edits that choice, and add_with_modifiers
 * checks it through the core's money check before adding. The note editor copies a note into
 * note_text on open and writes it back trimmed in save_note. send_order builds the
 * CreateOrderRequest from the basket, and on_key routes a key to the note editor first, then the
 * modifier dialog, then leaving.
 */
#include "order_entry/order_entry.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <limits>

#include "money.hpp"
#include "release/release_version.hpp"
#include "utf8.hpp"

namespace pos_app::order_entry {

namespace money = pos_core::money;

namespace {

// Linear membership test shared by the modifier helpers.
bool contains(std::span<const std::string> ids, std::string_view id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

// ---- the basket ----

std::vector<std::string> chosen_modifiers(const MenuProduct& product, std::span<const std::string> chosen) {
  // The names follow menu order, not choice order, because the loops walk the menu; an id that
  // matches no modifier adds no name.
  std::vector<std::string> names;
  for (const MenuModifierGroup& group : product.modifier_groups) {
    for (const MenuModifier& modifier : group.modifiers) {
      if (contains(chosen, modifier.id)) names.push_back(modifier.name);
    }
  }
  return names;
}

void add_to_basket(Basket& basket, const MenuProduct& product, std::vector<std::string> chosen) {
  // A line with a note is the staff's own: a tap never grows it.
  const auto same = std::find_if(basket.begin(), basket.end(), [&](const BasketLine& line) {
    // Ids compare as ordered vectors, so choosing [a,b] and [b,a] makes two separate lines.
    return line.product_id == product.id && line.modifier_ids == chosen && line.note.empty();
  });
  if (same != basket.end()) {
    // The sum is formed in int before the cast, so a line at 99 gives 100 and is then held at 99.
    same->quantity = std::min<std::uint8_t>(static_cast<std::uint8_t>(same->quantity + 1), max_quantity);
    return;
  }
  BasketLine line;
  line.product_id = product.id;
  line.name = product.name;
  line.unit_price_minor = money::price_with_modifiers(product, chosen);
  // The names are read from `chosen` before the next line moves it into modifier_ids, which leaves
  // `chosen` unusable.
  line.modifier_names = chosen_modifiers(product, chosen);
  line.modifier_ids = std::move(chosen);
  basket.push_back(std::move(line));
}

void increase_quantity(Basket& basket, std::size_t position) {
  if (position >= basket.size()) return;
  BasketLine& line = basket[position];
  // At max_quantity the tap is ignored rather than reported.
  if (line.quantity < max_quantity) ++line.quantity;
}

void decrease_quantity(Basket& basket, std::size_t position) {
  if (position >= basket.size()) return;
  BasketLine& line = basket[position];
  if (line.quantity > 1) {
    --line.quantity;
    return;
  }
  // At quantity 1 the line is erased, and each later line's position drops by one;
  // BasketRowsModel::sync shows this as a single removal.
  basket.erase(basket.begin() + static_cast<std::ptrdiff_t>(position));
}

std::int64_t line_total(const BasketLine& line) {
  std::int64_t total = 0;
  // On overflow the result saturates toward the sign of the unit price, since quantity is never
  // negative; e.g. a price of INT64_MAX/2 × 3 gives INT64_MAX.
  if (__builtin_mul_overflow(line.unit_price_minor, std::int64_t{line.quantity}, &total)) {
    return line.unit_price_minor < 0 ? std::numeric_limits<std::int64_t>::min()
                                     : std::numeric_limits<std::int64_t>::max();
  }
  return total;
}

std::int64_t basket_total(const Basket& basket) {
  std::int64_t total = 0;
  // Each line total may already be saturated; saturating_add keeps the running sum clamped as
  // well.
  for (const BasketLine& line : basket) total = money::saturating_add(total, line_total(line));
  return total;
}

std::string line_title(const BasketLine& line) {
  if (line.modifier_names.empty()) return line.name;
  return fmt::format("{} ({})", line.name, fmt::join(line.modifier_names, ", "));
}

// ---- the product grid and the modifier dialog ----

bool unavailable(const MenuProduct& product) { return product.sold_out || !product.price_minor; }

ProductTileView product_tile(const MenuProduct& product) {
  ProductTileView tile;
  tile.name = product.name;
  tile.unavailable = unavailable(product);
  // Sold out wins over a missing price, and only sold out uses the alert tone.
  if (product.sold_out) {
    tile.second_line = "Tükendi";
    tile.second_tone = TileTone::Alert;
  } else if (product.price_minor) {
    tile.second_line = money::format_minor(*product.price_minor);
  } else {
    tile.second_line = "Fiyatsız";
  }
  return tile;
}

std::string group_rule_text(const MenuModifierGroup& group) {
  std::string first = "isteğe bağlı";
  if (group.is_required || group.min_selection > 0) {
    // A required group shows at least 1: required with min_selection 0 gives "en az 1", and
    // min_selection 3 gives "en az 3".
    first = fmt::format("zorunlu · en az {}", group.min_selection >= 2 ? group.min_selection : 1);
  }
  // A max_selection of 0 means no upper bound, so that part is left out.
  if (group.max_selection > 0) return fmt::format("{} · en çok {}", first, group.max_selection);
  return first;
}

std::string option_label(const MenuModifier& modifier) {
  if (modifier.price_delta_minor == 0) return modifier.name;
  // A negative delta carries its own sign: "Tereyağsız -10,00 ₺", not "+-10,00 ₺".
  if (modifier.price_delta_minor < 0) {
    return fmt::format("{} {}", modifier.name, money::format_minor(modifier.price_delta_minor));
  }
  return fmt::format("{} +{}", modifier.name, money::format_minor(modifier.price_delta_minor));
}

void deselect_options(std::vector<std::string>& chosen, std::span<const std::string> group_ids) {
  std::erase_if(chosen, [&](const std::string& id) { return contains(group_ids, id); });
}

// ---- the note editor ----

std::optional<std::string> trimmed_note(std::string_view text) {
  const std::string_view trimmed = pos_core::utf8::trim_white_space(text);
  // A note that is only white space becomes no note, so nothing empty is sent.
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// ---- the panel ----

std::optional<std::string> effective_category(std::span<const MenuCategory> categories,
                                              const std::optional<std::string>& chosen) {
  // A chosen id is returned even if the menu no longer has it; shown_products then gives an empty
  // span.
  if (chosen) return chosen;
  if (categories.empty()) return std::nullopt;
  return categories.front().id;
}

std::span<const MenuProduct> shown_products(std::span<const MenuCategory> categories,
                                            const std::optional<std::string>& category) {
  if (!category) return {};
  const auto found = std::find_if(categories.begin(), categories.end(),
                                  [&](const MenuCategory& c) { return c.id == *category; });
  if (found == categories.end()) return {};
  // The span points into `categories`, so it is valid only while that storage lives.
  return found->products;
}

void select_category(PanelState& state, std::string category_id) { state.chosen_category = std::move(category_id); }

void tap_product(PanelState& state, const MenuProduct& product) {
  if (unavailable(product)) return;
  if (!product.modifier_groups.empty()) {
    // Clears any error left by an earlier dialog before the new one opens.
    state.modifier_error.reset();
    // The product is held by value in the choice, and nothing starts chosen.
    state.modifier_choice = ModifierChoice{product, {}};
    return;
  }
  add_to_basket(state.basket, product, {});
}

void toggle_option(PanelState& state, const std::string& modifier_id, std::span<const std::string> group_ids,
                   bool single) {
  // Any press clears the error, even when no dialog is open.
  state.modifier_error.reset();
  if (!state.modifier_choice) return;
  std::vector<std::string>& chosen = state.modifier_choice->chosen;
  // Pressing a chosen option unchooses it, even in a single group, so such a group can go back to
  // nothing chosen.
  if (contains(chosen, modifier_id)) {
    std::erase(chosen, modifier_id);
    return;
  }
  if (single) deselect_options(chosen, group_ids);
  chosen.push_back(modifier_id);
}

void close_modifier_dialog(PanelState& state) { state.modifier_choice.reset(); }

void add_with_modifiers(PanelState& state) {
  if (!state.modifier_choice) return;
  const ModifierChoice& choice = *state.modifier_choice;
  // On failure the dialog stays open and the chosen ids are kept, so the user can correct them.
  if (auto error = money::modifier_selection_error(choice.product, choice.chosen)) {
    state.modifier_error = std::move(error);
    return;
  }
  add_to_basket(state.basket, choice.product, choice.chosen);
  // The reset comes last because `choice` refers into state.modifier_choice; add_to_basket gets
  // its own copy of the ids.
  state.modifier_choice.reset();
}

void edit_line_note(PanelState& state, std::size_t position) {
  if (position >= state.basket.size()) return;
  // The editor starts from the line's current note; typing changes only note_text until save_note.
  state.note_text = state.basket[position].note;
  state.note_target = NoteTarget::line(position);
}

void edit_order_note(PanelState& state) {
  state.note_text = state.order_note;
  state.note_target = NoteTarget::order();
}

void close_note_editor(PanelState& state) { state.note_target.reset(); }

void save_note(PanelState& state) {
  if (!state.note_target) return;
  // Text that is only white space clears the note to an empty string.
  std::string text = trimmed_note(state.note_text).value_or(std::string());
  // The target is copied before the reset destroys it.
  const NoteTarget target = *state.note_target;
  state.note_target.reset();
  if (target.kind == NoteTarget::Kind::Order) {
    state.order_note = std::move(text);
  } else if (target.position < state.basket.size()) {
    state.basket[target.position].note = std::move(text);
  }
}

pos_core::api::OrderItemRequest to_order_item(const BasketLine& line) {
  pos_core::api::OrderItemRequest item;
  item.product_id = line.product_id;
  item.quantity = line.quantity;
  item.modifier_ids = line.modifier_ids;
  item.note = trimmed_note(line.note);
  return item;
}

std::optional<pos_core::api::CreateOrderRequest> send_order(PanelState& state, const std::string& table_id) {
  if (state.basket.empty()) {
    // The error is set and nothing is built; a non-empty basket clears any earlier error.
    state.form_error = "Sepet boş.";
    return std::nullopt;
  }
  state.form_error.reset();
  pos_core::api::CreateOrderRequest request;
  request.table_id = table_id;
  // The locale is always "tr".
  request.locale = "tr";
  request.note = trimmed_note(state.order_note);
  request.items.reserve(state.basket.size());
  for (const BasketLine& line : state.basket) request.items.push_back(to_order_item(line));
  return request;
}

KeyResult on_key(PanelState& state, const interaction::KeyEvent& event, bool layer_is_top, bool control_has_focus) {
  if (!layer_is_top) return KeyResult::None;
  if (state.note_target) {
    // text_field_key edits note_text in place and holds it to note_max_chars.
    switch (interaction::text_field_key(state.note_text, event, note_max_chars, control_has_focus)) {
      case interaction::KeyOutcome::Submit: save_note(state); break;
      case interaction::KeyOutcome::Cancel: close_note_editor(state); break;
      case interaction::KeyOutcome::Changed:
      // The edited text already sits in state.note_text, so nothing more is needed.
      case interaction::KeyOutcome::Ignored: break;
    }
    return KeyResult::None;
  }
  // With the note editor closed, every key but Escape is ignored.
  if (event.named != interaction::NamedKey::Escape) return KeyResult::None;
  if (state.modifier_choice) {
    close_modifier_dialog(state);
    return KeyResult::None;
  }
  // Leave is only reported; the caller decides what leaving means.
  return KeyResult::Leave;
}

bool saves_note(const PanelState& state, const interaction::KeyEvent& event, bool layer_is_top,
                bool control_has_focus) {
  if (!layer_is_top || !state.note_target) return false;
  std::string text = state.note_text;  // a copy: asking edits nothing
  return interaction::text_field_key(text, event, note_max_chars, control_has_focus) ==
         interaction::KeyOutcome::Submit;
}

}  // namespace pos_app::order_entry
