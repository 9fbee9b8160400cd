#pragma once
// Beside the record test support: one input read from both sources, and fixture edits.

#include "json/read.hpp"
#include "json/value.hpp"
#include "record_test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace pos_core::testing {

// Read from both sources; both must succeed and agree.
template <class T>
T read_both(std::string_view text) {
  auto t = json::from_text<T>(text);
  EXPECT_TRUE(t.has_value()) << (t ? "" : t.error().text()) << "\n  in: " << text;
  auto doc = json::parse_document(text);
  EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().text());
  if (!t || !doc) return T{};
  auto d = json::from_value<T>(*doc);
  EXPECT_TRUE(d.has_value()) << (d ? "" : d.error().text()) << "\n  in: " << text;
  if (!d) return T{};
  EXPECT_TRUE(*t == *d) << "the two sources differ on: " << text;
  return *t;
}

// "key": as it stands in compact text. Built by appending: GCC 12 warns falsely on "\"" + s.
inline std::string member_key(std::string_view key) {
  std::string k;
  k += '"';
  k += key;
  k += "\":";
  return k;
}

// `base` with the value of the first "key": replaced (a scalar value: up to the next , or }).
inline std::string with_value(std::string base, std::string_view key, std::string_view value) {
  const std::string k = member_key(key);
  auto at = base.find(k);
  EXPECT_NE(at, std::string::npos) << key;
  if (at == std::string::npos) return base;
  auto from = at + k.size();
  auto end = base.find_first_of(",}", from);
  base.replace(from, end - from, value);
  return base;
}

// `base` without the member "key": (a scalar value), with its comma.
inline std::string without_key(std::string base, std::string_view key) {
  const std::string k = member_key(key);
  auto at = base.find(k);
  EXPECT_NE(at, std::string::npos) << key;
  if (at == std::string::npos) return base;
  auto end = base.find_first_of(",}", at);
  if (base[end] == ',') {
    base.erase(at, end + 1 - at);
  } else {
    // The last member: take the comma before it.
    base.erase(at - 1, end - at + 1);
  }
  return base;
}

}  // namespace pos_core::testing
