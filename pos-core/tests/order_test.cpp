// Orders with their lines and modifier copies, from every source; the two order enumerations.

#include "order.hpp"

#include "json/value.hpp"
#include "record_test_support.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pos_core {
namespace {

using testing::doc_error;
using testing::doc_ok;
using testing::replaced;
using testing::SourceCase;
using testing::text_error;
using testing::text_ok;

// An order as the cloud answers a transition: one line with modifiers, one voided line.
const std::string kOrder = R"({
  "id": "ord-7f3a",
  "number": 42,
  "number_label": "#42",
  "bill_id": "bill-19",
  "table": {"id": "t-12", "label": "12", "room_id": "r-bahce", "room_name": "Bahçe"},
  "business_day": "2025-03-14",
  "status": "ACCEPTED",
  "source": "GUEST",
  "locale": "tr",
  "note": "Acele lütfen",
  "items": [
    {
      "id": "li-1",
      "product_id": "p-kofte",
      "name": "Meatballs",
      "name_tr": "Izgara köfte",
      "quantity": 2,
      "unit_price_minor": "32000",
      "modifiers": [
        {"id": "m-aci", "name": "Acılı", "price_delta_minor": "0"},
        {"id": "m-pilav", "name": "Pilav yerine patates", "price_delta_minor": "-1500"}
      ],
      "line_total_minor": "61000",
      "note": "",
      "voided": false
    },
    ["li-2", "p-ayran", "Ayran", "Ayran", 1, "4500", [], "4500", null, true]
  ],
  "total_minor": "61000",
  "version": 3,
  "created_at": "2025-03-14T21:05:09+03:00",
  "updated_at": "2025-03-14T18:07:30.250Z",
  "future_key": {"from": "a later cloud", "list": [1, 2, {"x": null}]}
})";

// The one value that both kOrder and kOrderArray must decode to, whichever reader parses them.
Order expected_order() {
  Order o;
  o.id = "ord-7f3a";
  o.number = 42;
  o.number_label = "#42";
  o.bill_id = "bill-19";
  o.table = {"t-12", "12", "r-bahce", "Bahçe"};
  o.business_day = {2025, 3, 14};
  o.status = OrderStatus::Accepted;
  o.source = OrderSource::Guest;
  o.locale = "tr";
  o.note = "Acele lütfen";
  // The first line's note "" stays an empty string while the second line's null becomes nullopt,
  // so absent and empty stay distinct at line level.
  o.items = {
      {"li-1", "p-kofte", "Meatballs", "Izgara köfte", 2, 32000,
       {{"m-aci", "Acılı", 0}, {"m-pilav", "Pilav yerine patates", -1500}}, 61000, std::string(), false},
      {"li-2", "p-ayran", "Ayran", "Ayran", 1, 4500, {}, 4500, std::nullopt, true},
  };
  o.total_minor = 61000;
  o.version = 3;
  // The cloud sends 21:05:09+03:00; subtracting three hours gives 18:05:09Z, so equality proves
  // the offset is folded into the instant rather than kept.
  o.created_at = *json::parse_instant("2025-03-14T18:05:09Z");
  // .250Z in kOrder and .250000000Z in kOrderArray both name this instant, so trailing zeros in
  // the fraction carry no meaning.
  o.updated_at = *json::parse_instant("2025-03-14T18:07:30.25Z");
  return o;
}

// The same order in the array form, its table and first line in object form.
const std::string kOrderArray =
    R"(["ord-7f3a",42,"#42","bill-19",{"id":"t-12","label":"12","room_id":"r-bahce","room_name":"Bahçe"},)"
    R"("2025-03-14","ACCEPTED","GUEST","tr","Acele lütfen",)"
    R"([{"id":"li-1","product_id":"p-kofte","name":"Meatballs","name_tr":"Izgara köfte","quantity":2,)"
    R"("unit_price_minor":"32000","modifiers":[["m-aci","Acılı","0"],{"id":"m-pilav","name":"Pilav yerine patates",)"
    R"("price_delta_minor":"-1500"}],"line_total_minor":"61000","note":"","voided":false},)"
    R"(["li-2","p-ayran","Ayran","Ayran",1,"4500",[],"4500",null,true]],)"
    R"("61000",3,"2025-03-14T18:05:09Z","2025-03-14T18:07:30.250000000Z"])";

// Four paths must agree: the text reader and the parsed-document reader, each given the object
// form and the array form. The unknown future_key in kOrder must be skipped without error.
TEST(Order, ReadsFromAnswerSnapshotAndCache) {
  const Order want = expected_order();
  EXPECT_EQ(text_ok<Order>(kOrder), want);
  EXPECT_EQ(doc_ok<Order>(kOrder), want);
  EXPECT_EQ(text_ok<Order>(kOrderArray), want);
  EXPECT_EQ(doc_ok<Order>(kOrderArray), want);
  // The snapshot cache holds the parsed snapshot written back compactly, keys sorted.
  auto doc = json::parse_document(kOrder);
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(text_ok<Order>(json::write_compact(*doc)), want);
}

// At order level a missing or null note reads as nullopt, but a note of two spaces is kept as
// sent, not trimmed to absent.
TEST(Order, NoteAbsentNullOrEmpty) {
  EXPECT_EQ(text_ok<Order>(replaced(kOrder, R"("note": "Acele lütfen",)", "")).note, std::nullopt);
  EXPECT_EQ(text_ok<Order>(replaced(kOrder, R"("Acele lütfen")", "null")).note, std::nullopt);
  EXPECT_EQ(doc_ok<Order>(replaced(kOrder, R"("Acele lütfen")", "null")).note, std::nullopt);
  EXPECT_EQ(text_ok<Order>(replaced(kOrder, R"("Acele lütfen")", R"("  ")")).note, "  ");
  // A line's note is kept as sent: "" is present and empty.
  EXPECT_EQ(text_ok<Order>(kOrder).items[0].note, "");
  // A minimal array-form order, with its table also as an array, reads with an empty items list.
  EXPECT_EQ(text_ok<Order>(R"(["o",1,"#1","b",["t","1","r","S"],"2025-03-14","NEW","STAFF","tr",null,[],"0",0,)"
                           R"("2025-03-14T18:05:09Z","2025-03-14T18:05:09Z"])")
                .items.size(),
            0u);
}

// short_form drops updated_at, leaving 14 elements; long_form appends a trailing 1, giving 16;
// repeated sends version twice. The text reader reports the extra element as trailing characters
// and rejects the duplicate key, while the document reader reports a length and keeps the later
// value, 4.
TEST(Order, LengthsAndRepeatedKeysDifferBySource) {
  const std::string short_form = replaced(kOrderArray, R"(,"2025-03-14T18:07:30.250000000Z"])", "]");
  const std::string long_form = replaced(kOrderArray, R"(250000000Z"])", R"(250000000Z",1])");
  const std::string repeated = replaced(kOrder, R"("version": 3,)", R"("version": 3, "version": 4,)");
  EXPECT_EQ(text_error<Order>(short_form), "invalid length 14, expected struct Order with 15 elements at line 1 column 538");
  EXPECT_EQ(doc_error<Order>(short_form), "invalid length 14, expected struct Order with 15 elements");
  EXPECT_EQ(text_error<Order>(long_form), "trailing characters at line 1 column 572");
  EXPECT_EQ(doc_error<Order>(long_form), "invalid length 16, expected fewer elements in array");
  EXPECT_EQ(text_error<Order>(repeated), "duplicate field `version` at line 31 column 25");
  EXPECT_EQ(doc_ok<Order>(repeated).version, 4);
}

// Each case changes one value of the order; the failure from text carries a position, the
// failure from the parsed snapshot none.
struct ValueCase {
  // Text to find in kOrder.
  std::string_view from;
  // Replacement for that text.
  std::string_view to;
  // Expected error without a position; the text reader's message must start with it.
  std::string_view error;
};

// Integers are strict: a float with a zero fraction such as 5.0 is refused, u32 takes 0 to
// 4294967295 and i32 its full range. Minor amounts must be digit strings, and enum names must
// match case and spacing exactly. Replacing an opening bracket with null plus an unknown key keeps
// the JSON well formed while the field itself becomes null.
TEST(Order, ValueFailures) {
  const ValueCase cases[] = {
      {R"("number": 42)", R"("number": 5.0)", "invalid type: floating point `5.0`, expected u32"},
      {R"("number": 42)", R"("number": 12.0)", "invalid type: floating point `12.0`, expected u32"},
      {R"("number": 42)", R"("number": -1)", "invalid value: integer `-1`, expected u32"},
      {R"("number": 42)", R"("number": 4294967296)", "invalid value: integer `4294967296`, expected u32"},
      {R"("number": 42)", R"("number": "5")", "invalid type: string \"5\", expected u32"},
      {R"("number": 42)", R"("number": null)", "invalid type: null, expected u32"},
      {R"("version": 3)", R"("version": 2147483648)", "invalid value: integer `2147483648`, expected i32"},
      {R"("version": 3)", R"("version": -2147483649)", "invalid value: integer `-2147483649`, expected i32"},
      {R"("version": 3)", R"("version": 3.0)", "invalid type: floating point `3.0`, expected i32"},
      {R"("version": 3)", R"("version": true)", "invalid type: boolean `true`, expected i32"},
      {R"("id": "ord-7f3a")", R"("id": null)", "invalid type: null, expected a string"},
      {R"("locale": "tr")", R"("locale": 7)", "invalid type: integer `7`, expected a string"},
      {R"("note": "Acele lütfen")", R"("note": 7)", "invalid type: integer `7`, expected a string"},
      {R"("table": {"id": "t-12", "label": "12", "room_id": "r-bahce", "room_name": "Bahçe"})", R"("table": null)",
       "invalid type: null, expected struct TableRef"},
      {R"(, "room_name": "Bahçe"})", "}", "missing field `room_name`"},
      {R"("business_day": "2025-03-14")", R"("business_day": "2025-02-30")", "input is out of range"},
      {R"("created_at": "2025-03-14T21:05:09+03:00")", R"("created_at": "2025-03-14T21:05:09")",
       "premature end of input"},
      {R"("total_minor": "61000")", R"("total_minor": 61000)", "invalid type: integer `61000`, expected a string"},
      {R"("total_minor": "61000")", R"("total_minor": "610,00")", "invalid digit found in string"},
      {R"("status": "ACCEPTED")", R"("status": "accepted")",
       "unknown variant `accepted`, expected one of `PENDING_CONFIRMATION`, `NEW`, `ACCEPTED`, `PREPARING`, `READY`, "
       "`DELIVERED`, `CANCELLED`, `REJECTED`"},
      {R"("status": "ACCEPTED")", R"("status": " ACCEPTED")",
       "unknown variant ` ACCEPTED`, expected one of `PENDING_CONFIRMATION`, `NEW`, `ACCEPTED`, `PREPARING`, `READY`, "
       "`DELIVERED`, `CANCELLED`, `REJECTED`"},
      {R"("source": "GUEST")", R"("source": "WAITER")", "unknown variant `WAITER`, expected `GUEST` or `STAFF`"},
      {R"("status": "ACCEPTED")", R"("status": {"READY": true})", "invalid type: boolean `true`, expected unit"},
      {R"("items": [)", R"("items": null, "x": [)", "invalid type: null, expected a sequence"},
      // Lines and their modifiers.
      {R"("quantity": 2)", R"("quantity": 32768)", "invalid value: integer `32768`, expected i16"},
      {R"("quantity": 2)", R"("quantity": -32769)", "invalid value: integer `-32769`, expected i16"},
      {R"("quantity": 2)", R"("quantity": 2.5)", "invalid type: floating point `2.5`, expected i16"},
      {R"("voided": false)", R"("voided": 1)", "invalid type: integer `1`, expected a boolean"},
      {R"("modifiers": [)", R"("modifiers": null, "m": [)", "invalid type: null, expected a sequence"},
      {R"("modifiers": [)", R"("x": [)", "missing field `modifiers`"},
      {R"({"id": "m-aci", "name": "Acılı", "price_delta_minor": "0"})", "5",
       "invalid type: integer `5`, expected struct ModifierCopy"},
      {R"({"id": "m-aci", "name": "Acılı", "price_delta_minor": "0"})", R"(["m-aci", "Acılı"])",
       "invalid length 2, expected struct ModifierCopy with 3 elements"},
      {R"({"id": "m-aci", "name": "Acılı", "price_delta_minor": "0"})", R"({"id": "m-aci", "name": "Acılı"})",
       "missing field `price_delta_minor`"},
      {R"(["li-2", "p-ayran", "Ayran", "Ayran", 1, "4500", [], "4500", null, true])",
       R"(["li-2", "p-ayran", "Ayran", "Ayran", 1, "4500", [], "4500", null])",
       "invalid length 9, expected struct OrderItem with 10 elements"},
      {R"(["li-2", "p-ayran", "Ayran", "Ayran", 1, "4500", [], "4500", null, true])", "5",
       "invalid type: integer `5`, expected struct OrderItem"},
  };
  for (const auto& c : cases) {
    // Each case makes exactly one substitution in the object form.
    const std::string input = replaced(kOrder, c.from, c.to);
    const std::string from_text = text_error<Order>(input);
    // Only a prefix is compared, because the text reader appends a position.
    EXPECT_EQ(from_text.substr(0, c.error.size()), c.error) << c.to;
    // The position must be present on every text failure.
    EXPECT_NE(from_text.find(" at line "), std::string::npos) << from_text;
    // The document reader must give the bare message, with no position.
    EXPECT_EQ(doc_error<Order>(input), c.error) << c.to;
  }
}

// Values exactly on each range edge read back unchanged; one step past each edge fails in
// ValueFailures.
TEST(Order, RangeEdgesRead) {
  EXPECT_EQ(text_ok<Order>(replaced(kOrder, R"("number": 42)", R"("number": 4294967295)")).number, 4294967295u);
  EXPECT_EQ(text_ok<Order>(replaced(kOrder, R"("number": 42)", R"("number": 0)")).number, 0u);
  EXPECT_EQ(text_ok<Order>(replaced(kOrder, R"("version": 3)", R"("version": -2147483648)")).version, INT32_MIN);
  EXPECT_EQ(text_ok<Order>(replaced(kOrder, R"("version": 3)", R"("version": 2147483647)")).version, INT32_MAX);
  EXPECT_EQ(doc_ok<Order>(replaced(kOrder, R"("quantity": 2)", R"("quantity": -32768)")).items[0].quantity, -32768);
  EXPECT_EQ(doc_ok<Order>(replaced(kOrder, R"("quantity": 2)", R"("quantity": 0)")).items[0].quantity, 0);
}

// Only the first missing field in declaration order is reported. With locale and version both
// removed, locale is named because it comes earlier; renaming updated_at, the last field, still
// fails.
TEST(Order, MissingKeysInDeclarationOrder) {
  EXPECT_EQ(text_error<Order>("{}"), "missing field `id` at line 1 column 2");
  EXPECT_EQ(doc_error<Order>(R"({"note":null})"), "missing field `id`");
  EXPECT_EQ(doc_error<Order>(replaced(kOrder, R"("items": [)", R"("x": [)")), "missing field `items`");
  EXPECT_EQ(doc_error<Order>(replaced(replaced(kOrder, R"("locale": "tr",)", ""), R"("version": 3,)", "")),
            "missing field `locale`");
  EXPECT_EQ(doc_error<Order>(replaced(kOrder, R"("updated_at")", R"("updated")")), "missing field `updated_at`");
  // Even a non-object top-level value reports a position, and empty input fails at column 0.
  EXPECT_EQ(text_error<Order>("5"), "invalid type: integer `5`, expected struct Order at line 1 column 1");
  EXPECT_EQ(text_error<Order>("null"), "invalid type: null, expected struct Order at line 1 column 4");
  EXPECT_EQ(text_error<Order>(""), "EOF while parsing a value at line 1 column 0");
  // Extra input after a complete order is refused rather than ignored.
  EXPECT_EQ(text_error<Order>(kOrder + " {}"), "trailing characters at line 35 column 3");
}

// Status is read either as a string or as a single-key map whose key names the variant. On a
// malformed status the text reader gives only expected value with a position, while the document
// reader describes what it found.
TEST(Order, StatusForms) {
  const SourceCase cases[] = {
      {replaced(kOrder, R"("ACCEPTED")", R"({"READY": null})"), "<ok>", "<ok>"},
      {replaced(kOrder, R"("ACCEPTED")", "null"), "expected value at line 8 column 13",
       "invalid type: null, expected string or map"},
      {replaced(kOrder, R"("ACCEPTED")", "2"), "expected value at line 8 column 13",
       "invalid type: integer `2`, expected string or map"},
      {replaced(kOrder, R"("ACCEPTED")", R"({"NEW": null, "READY": null})"), "expected value at line 8 column 24",
       "invalid value: map, expected map with a single key"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_error<Order>(c.input), c.text) << c.input;
    EXPECT_EQ(doc_error<Order>(c.input), c.document) << c.input;
  }
  // The map form with a null value selects the variant its key names, here Ready.
  EXPECT_EQ(text_ok<Order>(cases[0].input).status, OrderStatus::Ready);
}

// Each change touches one field at a different depth, the timestamp nanos, a nested modifier id,
// the optional note and a nested table id, and each alone must break equality.
TEST(Order, EqualityCoversEveryField) {
  const Order a = expected_order();
  Order b = a;
  EXPECT_EQ(a, b);
  b.updated_at.nanos += 1;
  EXPECT_NE(a, b);
  b = a;
  b.items[0].modifiers[1].id = "m-other";
  EXPECT_NE(a, b);
  b = a;
  b.note = std::nullopt;
  EXPECT_NE(a, b);
  b = a;
  b.table.room_id = "r-salon";
  EXPECT_NE(a, b);
}

// For each status the underlying value must match its row, starting at zero, and the wire name,
// the Turkish label and a JSON round trip must agree.
TEST(OrderEnumerations, WireNamesLabelsAndOrder) {
  struct Row {
    OrderStatus status;
    std::string_view wire;
    std::string_view label;
  };
  const Row rows[] = {
      {OrderStatus::PendingConfirmation, "PENDING_CONFIRMATION", "Onay bekliyor"},
      {OrderStatus::New, "NEW", "Yeni"},
      {OrderStatus::Accepted, "ACCEPTED", "Kabul edildi"},
      {OrderStatus::Preparing, "PREPARING", "Hazırlanıyor"},
      {OrderStatus::Ready, "READY", "Hazır"},
      {OrderStatus::Delivered, "DELIVERED", "Teslim edildi"},
      {OrderStatus::Cancelled, "CANCELLED", "İptal"},
      {OrderStatus::Rejected, "REJECTED", "Reddedildi"},
  };
  // Counts up from zero so every status is checked to sit at its row's position.
  int index = 0;
  for (const auto& r : rows) {
    EXPECT_EQ(static_cast<int>(r.status), index++);
    EXPECT_EQ(wire_name(r.status), r.wire);
    EXPECT_EQ(label(r.status), r.label);
    // The writer for the transition body, and it reads back.
    EXPECT_EQ(json::to_text(r.status), "\"" + std::string(r.wire) + "\"");
    // Reading the written text must give back the same status.
    EXPECT_EQ(*json::from_text<OrderStatus>(json::to_text(r.status)), r.status);
  }
  // Comparisons by declaration order stay meaningful.
  EXPECT_LT(OrderStatus::New, OrderStatus::Accepted);
  EXPECT_LE(OrderStatus::Ready, OrderStatus::Ready);
  // OrderSource has its own wire names and labels, checked here for both values.
  EXPECT_EQ(wire_name(OrderSource::Guest), "GUEST");
  EXPECT_EQ(wire_name(OrderSource::Staff), "STAFF");
  EXPECT_EQ(label(OrderSource::Guest), "Misafir");
  EXPECT_EQ(label(OrderSource::Staff), "Duvo / garson");
}

}  // namespace
}  // namespace pos_core
