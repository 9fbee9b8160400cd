#pragma once
// The business's menu as the snapshot carries it: categories, products, modifier groups and
// their modifiers, each list in the order of the document.

#include "json/datetime.hpp"
#include "json/read.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pos_core {

struct MenuModifier {
  std::string id;
  std::string name;
  std::int64_t price_delta_minor = 0;  // may be 0 or negative
  bool operator==(const MenuModifier&) const = default;
};
POS_JSON_RECORD(MenuModifier);

struct MenuModifierGroup {
  std::string id;
  std::string name;
  bool is_required = false;
  std::int32_t min_selection = 0;  // 0 or less: no minimum of its own
  std::int32_t max_selection = 0;  // 0 or less: no maximum
  std::vector<MenuModifier> modifiers;
  bool operator==(const MenuModifierGroup&) const = default;
};
POS_JSON_RECORD(MenuModifierGroup);

struct MenuProduct {
  std::string id;
  std::string name;
  std::optional<std::int64_t> price_minor;  // none: unpriced, cannot be ordered at the till
  bool sold_out = false;
  std::vector<MenuModifierGroup> modifier_groups;
  bool operator==(const MenuProduct&) const = default;
};
POS_JSON_RECORD(MenuProduct);

struct MenuCategory {
  std::string id;
  std::string name;
  std::vector<MenuProduct> products;
  bool operator==(const MenuCategory&) const = default;
};
POS_JSON_RECORD(MenuCategory);

struct Menu {
  std::string locale;
  json::Instant updated_at;
  std::vector<MenuCategory> categories;
  bool operator==(const Menu&) const = default;
};
POS_JSON_RECORD(Menu);

}  // namespace pos_core
