#pragma once
// Reading a record from JSON text and from a parsed document, for the record tests.

#include "json/read.hpp"
#include "json/value.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace pos_core::testing {

// The error text of reading T from JSON text, or "<ok>".
template <class T>
std::string text_error(std::string_view text) {
  auto r = json::from_text<T>(text);
  return r ? std::string("<ok>") : r.error().text();
}

// The same from the parsed document; "<parse> ..." when the text does not even parse.
template <class T>
std::string doc_error(std::string_view text) {
  auto doc = json::parse_document(text);
  if (!doc) return "<parse> " + doc.error().text();
  auto r = json::from_value<T>(*doc);
  return r ? std::string("<ok>") : r.error().text();
}

template <class T>
T text_ok(std::string_view text) {
  auto r = json::from_text<T>(text);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text()) << "\n  in: " << text;
  return r ? *r : T{};
}

template <class T>
T doc_ok(std::string_view text) {
  auto doc = json::parse_document(text);
  EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().text());
  if (!doc) return T{};
  auto r = json::from_value<T>(*doc);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text()) << "\n  in: " << text;
  return r ? *r : T{};
}

// One input and what each source makes of it.
struct SourceCase {
  std::string input;
  std::string text;      // from JSON text (answers, the snapshot cache)
  std::string document;  // from the parsed live snapshot
};

// Replaces the first occurrence of from in s; the fixture must hold it.
inline std::string replaced(std::string s, std::string_view from, std::string_view to) {
  auto at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

}  // namespace pos_core::testing
