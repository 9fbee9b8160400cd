/*
 * Binds each menu struct to the JSON record reader: each record gets a type name string and, per
 * field, a JSON key and the member it fills. The keys match the member names. A nested list
 * (modifiers, modifier_groups, products, categories) is read through the record of its element
 * type, so a Menu is read down to its modifiers in one pass. Money fields are not read as plain
 * integers: they go through json::Money, which the money header ties to money::deserialize_minor.
 */
#include "menu.hpp"

#include "json/record.hpp"

namespace pos_core {

// price_delta_minor is read as json::Money, so it must be a JSON string of digits with an optional
// sign; a bare JSON number fails with a type error. price_minor below uses
// json::Optional<json::Money>, so an absent key or null leaves the product unpriced.
POS_JSON_DEFINE_RECORD(MenuModifier,
                       json::record<MenuModifier>("struct MenuModifier", json::field("id", &MenuModifier::id),
                                                  json::field("name", &MenuModifier::name),
                                                  json::field<json::Money>("price_delta_minor",
                                                                           &MenuModifier::price_delta_minor)))

POS_JSON_DEFINE_RECORD(MenuModifierGroup,
                       json::record<MenuModifierGroup>("struct MenuModifierGroup",
                                                       json::field("id", &MenuModifierGroup::id),
                                                       json::field("name", &MenuModifierGroup::name),
                                                       json::field("is_required", &MenuModifierGroup::is_required),
                                                       json::field("min_selection", &MenuModifierGroup::min_selection),
                                                       json::field("max_selection", &MenuModifierGroup::max_selection),
                                                       json::field("modifiers", &MenuModifierGroup::modifiers)))

POS_JSON_DEFINE_RECORD(MenuProduct,
                       json::record<MenuProduct>("struct MenuProduct", json::field("id", &MenuProduct::id),
                                                 json::field("name", &MenuProduct::name),
                                                 json::field<json::Optional<json::Money>>("price_minor",
                                                                                          &MenuProduct::price_minor),
                                                 json::field("sold_out", &MenuProduct::sold_out),
                                                 json::field("modifier_groups", &MenuProduct::modifier_groups)))

POS_JSON_DEFINE_RECORD(MenuCategory,
                       json::record<MenuCategory>("struct MenuCategory", json::field("id", &MenuCategory::id),
                                                  json::field("name", &MenuCategory::name),
                                                  json::field("products", &MenuCategory::products)))

POS_JSON_DEFINE_RECORD(Menu, json::record<Menu>("struct Menu", json::field("locale", &Menu::locale),
                                                json::field("updated_at", &Menu::updated_at),
                                                json::field("categories", &Menu::categories)))

}  // namespace pos_core
