#pragma once
// One table per enumeration: each row gives a value's wire name and the label staff see, in
// declaration order. For .cpp files, after json/record.hpp:
//
//   #define ORDER_SOURCE_ROWS(ROW) ROW("GUEST", "Misafir") ROW("STAFF", "Duvo / garson")
//   POS_DEFINE_ENUM_ROWS(OrderSource, ORDER_SOURCE_ROWS, OrderSource::Staff)
//
// defines the JSON hooks that POS_JSON_ENUM declared, and wire_name(E) and label(E).

#include "json/record.hpp"

#include <cstddef>
#include <string_view>

#define POS_ENUM_ROW_WIRE(wire, label) wire,
#define POS_ENUM_ROW_LABEL(wire, label) label,

#define POS_DEFINE_ENUM_ROWS(E, ROWS, LAST)                                                         \
  POS_JSON_DEFINE_ENUM(E, ROWS(POS_ENUM_ROW_WIRE))                                                  \
  namespace {                                                                                       \
  constexpr ::std::string_view pos_enum_labels_##E[] = {ROWS(POS_ENUM_ROW_LABEL)};                  \
  static_assert(::std::size(pos_enum_labels_##E) == static_cast<::std::size_t>(LAST) + 1,           \
                "one row per value of " #E);                                                        \
  }                                                                                                 \
  ::std::string_view wire_name(E v) {                                                               \
    return pos_json_keys(static_cast<const E*>(nullptr))[static_cast<::std::size_t>(v)];            \
  }                                                                                                 \
  ::std::string_view label(E v) { return pos_enum_labels_##E[static_cast<::std::size_t>(v)]; }
