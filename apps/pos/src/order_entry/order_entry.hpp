#pragma once
// Taking a new order for a table: the basket, the product taps and the modifier dialog, the
// note editor, the keys and the order that is sent. Pure: the panel's state is a plain value
// that these functions change; the view model shows it and sends what `send_order` gives.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "api/commands.hpp"
#include "interaction/keys.hpp"
#include "menu.hpp"

namespace pos_app::order_entry {

using pos_core::MenuCategory;
using pos_core::MenuModifier;
using pos_core::MenuModifierGroup;
using pos_core::MenuProduct;

// Longest note, in characters, that either keyboard types.
inline constexpr unsigned note_max_chars = 200;
inline constexpr std::uint8_t max_quantity = 99;

// ---- the basket ----

struct BasketLine {
  std::string product_id;
  std::string name;                         // as it was when the line was made
  std::vector<std::string> modifier_ids;    // in the order they were chosen; sent as they are
  std::vector<std::string> modifier_names;  // in menu order; shown only
  std::string note;
  std::int64_t unit_price_minor = 0;        // with the modifiers, fixed when the line was made
  std::uint8_t quantity = 1;                // 1 to 99
  bool operator==(const BasketLine&) const = default;
};

using Basket = std::vector<BasketLine>;

// The names of the product's modifiers whose id is chosen, groups and modifiers in menu order.
std::vector<std::string> chosen_modifiers(const MenuProduct& product, std::span<const std::string> chosen);

// One more of the first line with the same product, the same ids in the same order and no
// note (never above 99); otherwise a new line of one.
void add_to_basket(Basket& basket, const MenuProduct& product, std::vector<std::string> chosen);

// Positions past the end change nothing.
void increase_quantity(Basket& basket, std::size_t position);
// At 1 the line goes and the lines after it move up.
void decrease_quantity(Basket& basket, std::size_t position);

// unit price × quantity; held at the int64 limits.
std::int64_t line_total(const BasketLine& line);
std::int64_t basket_total(const Basket& basket);

// "Adana kebap (Tam, Pilav)"; the name alone without modifier names.
std::string line_title(const BasketLine& line);

// ---- the product grid and the modifier dialog ----

// Sold out, or without a price: a tap does nothing.
bool unavailable(const MenuProduct& product);

enum class TileTone : std::uint8_t { Alert = 0, Quiet = 1 };

struct ProductTileView {
  std::string name;
  std::string second_line;  // "Tükendi", the price, or "Fiyatsız"
  TileTone second_tone = TileTone::Quiet;
  bool unavailable = false;
  bool operator==(const ProductTileView&) const = default;
};

ProductTileView product_tile(const MenuProduct& product);

// "zorunlu · en az 1 · en çok 2", "isteğe bağlı", …
std::string group_rule_text(const MenuModifierGroup& group);

// "Pilav", "Patates kızartması +25,00 ₺".
std::string option_label(const MenuModifier& modifier);

// The product whose options are being chosen, and the ids chosen so far in the order chosen.
struct ModifierChoice {
  MenuProduct product;
  std::vector<std::string> chosen;
  bool operator==(const ModifierChoice&) const = default;
};

// Removes every id of the group from the chosen list; the rest keep their order.
void deselect_options(std::vector<std::string>& chosen, std::span<const std::string> group_ids);

// ---- the note editor ----

struct NoteTarget {
  enum class Kind : std::uint8_t { Line, Order };
  Kind kind = Kind::Order;
  std::size_t position = 0;  // Line
  bool operator==(const NoteTarget&) const = default;

  static NoteTarget line(std::size_t position) { return NoteTarget{Kind::Line, position}; }
  static NoteTarget order() { return NoteTarget{Kind::Order, 0}; }
};

// Unicode white space removed from both ends; none when nothing is left.
std::optional<std::string> trimmed_note(std::string_view text);

// ---- the panel ----

struct PanelState {
  std::optional<std::string> chosen_category;
  Basket basket;
  std::optional<ModifierChoice> modifier_choice;
  std::optional<std::string> modifier_error;
  std::optional<NoteTarget> note_target;
  std::string note_text;
  std::string order_note;
  std::optional<std::string> form_error;
  bool operator==(const PanelState&) const = default;
};

// The chosen category, else the menu's first; none for a menu without categories.
std::optional<std::string> effective_category(std::span<const MenuCategory> categories,
                                              const std::optional<std::string>& chosen);
// The products of the first category with that id; empty when there is none.
std::span<const MenuProduct> shown_products(std::span<const MenuCategory> categories,
                                            const std::optional<std::string>& category);

void select_category(PanelState& state, std::string category_id);

// Sold out or priceless: nothing. With modifier groups: opens the dialog with nothing chosen.
// Otherwise straight into the basket.
void tap_product(PanelState& state, const MenuProduct& product);

// One option of the open dialog pressed. `single`: its group allows exactly one choice, so
// choosing it replaces the group's other choice.
void toggle_option(PanelState& state, const std::string& modifier_id, std::span<const std::string> group_ids,
                   bool single);
void close_modifier_dialog(PanelState& state);
// Through the core's modifier check: its message for the first failing group, or the product
// into the basket with the ids in their chosen order and the dialog closed.
void add_with_modifiers(PanelState& state);

void edit_line_note(PanelState& state, std::size_t position);
void edit_order_note(PanelState& state);
void close_note_editor(PanelState& state);
// The trimmed text to what the editor was opened on; a line that is gone drops it.
void save_note(PanelState& state);

// The basket as the order to send, or none (and "Sepet boş.") when the basket is empty.
std::optional<pos_core::api::CreateOrderRequest> send_order(PanelState& state, const std::string& table_id);
pos_core::api::OrderItemRequest to_order_item(const BasketLine& line);

// What a key asks of the bill screen.
enum class KeyResult : std::uint8_t { None, Leave };

// One physical key. Acts only while the panel's layer is on top and takes physical keys
// (`layer_is_top`). With the note editor open the key edits the note (Enter saves, Escape
// closes the editor); otherwise only Escape acts: it closes the modifier dialog, or leaves.
// `control_has_focus` leaves Enter and a lone space to a focused control.
KeyResult on_key(PanelState& state, const interaction::KeyEvent& event, bool layer_is_top, bool control_has_focus);
// Whether on_key would save the note with this key (Enter in the note editor): the panel then
// presses the editor's "Tamam" instead, so that the key counts as that button's press.
bool saves_note(const PanelState& state, const interaction::KeyEvent& event, bool layer_is_top,
                bool control_has_focus);

}  // namespace pos_app::order_entry
