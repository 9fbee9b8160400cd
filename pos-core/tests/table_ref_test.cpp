// Table references and guest requests, from JSON text and from the parsed snapshot.

#include "table_ref.hpp"

#include "record_test_support.hpp"

#include <gtest/gtest.h>

namespace pos_core {
namespace {

using testing::doc_error;
using testing::doc_ok;
using testing::SourceCase;
using testing::text_error;
using testing::text_ok;

// Expected value shared by the table tests and by the GuestRequest test further down, in field
// order id, label, room_id, room_name.
const TableRef kTable{"t-12", "12", "r-bahce", "Bahçe"};

TEST(TableRef, ObjectAndArrayFormsFromBothSources) {
  // The four forms cover keyed fields in declared order, keyed fields shuffled with an extra
  // nested key, the positional array, and the array padded with spaces, newline and tab inside and
  // around it.
  const std::string forms[] = {
      R"({"id":"t-12","label":"12","room_id":"r-bahce","room_name":"Bahçe"})",
      // Any order; an undeclared key is skipped with its value.
      R"({"room_name":"Bahçe","capacity":{"seats":[4,6]},"room_id":"r-bahce","label":"12","id":"t-12"})",
      R"(["t-12","12","r-bahce","Bahçe"])",
      " \n[ \"t-12\" , \"12\", \"r-bahce\", \"Bahçe\" ]\t",
  };
  // Each form must read to the same TableRef through both readers, the JSON text and the parsed
  // snapshot; streaming the input names the failing form.
  for (const auto& f : forms) {
    EXPECT_EQ(text_ok<TableRef>(f), kTable) << f;
    EXPECT_EQ(doc_ok<TableRef>(f), kTable) << f;
  }
  // No content is examined: an empty label is a label.
  EXPECT_EQ(text_ok<TableRef>(R"(["t","","r","Salon"])").label, "");
}

// Each case holds the input, the error expected from text, which ends with its line and column,
// and the error expected from the snapshot, which has no position.
TEST(TableRef, Failures) {
  // Missing fields are reported in declared order: {"id":"t","room_name":"S"} lacks both label and
  // room_id but names label. The five-element array fails at column 23 from text, where the fifth
  // element begins, but as length 5 from the snapshot.
  const SourceCase cases[] = {
      {R"(["t","12","r"])", "invalid length 3, expected struct TableRef with 4 elements at line 1 column 14",
       "invalid length 3, expected struct TableRef with 4 elements"},
      {R"(["t","12","r","Salon","x"])", "trailing characters at line 1 column 23",
       "invalid length 5, expected fewer elements in array"},
      {R"(5)", "invalid type: integer `5`, expected struct TableRef at line 1 column 1",
       "invalid type: integer `5`, expected struct TableRef"},
      {R"(null)", "invalid type: null, expected struct TableRef at line 1 column 4",
       "invalid type: null, expected struct TableRef"},
      {R"({"id":"t","label":null,"room_id":"r","room_name":"S"})",
       "invalid type: null, expected a string at line 1 column 22", "invalid type: null, expected a string"},
      {R"({"id":"t","label":"1","room_id":5,"room_name":"S"})",
       "invalid type: integer `5`, expected a string at line 1 column 33",
       "invalid type: integer `5`, expected a string"},
      {R"({"id":"t","label":"1","room_id":"r"})", "missing field `room_name` at line 1 column 36",
       "missing field `room_name`"},
      {R"({"id":"t","room_name":"S"})", "missing field `label` at line 1 column 26", "missing field `label`"},
      {R"({})", "missing field `id` at line 1 column 2", "missing field `id`"},
      // A repeated key fails from text; the parsed snapshot kept only the last one.
      {R"({"id":"t","label":"1","room_id":"r","label":"2","room_name":"S"})",
       "duplicate field `label` at line 1 column 43", "<ok>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_error<TableRef>(c.input), c.text) << c.input;
    EXPECT_EQ(doc_error<TableRef>(c.input), c.document) << c.input;
  }
  // The snapshot keeps the later of two label values, so "2" wins over "1".
  EXPECT_EQ(doc_ok<TableRef>(R"({"id":"t","label":"1","room_id":"r","label":"2","room_name":"S"})").label, "2");
}

// created_at carries a +03:00 offset, so it names the same instant as 09:00:00Z.
const std::string kRequest =
    R"({"id":"gr-1","kind":"REQUEST_BILL","table":{"id":"t-12","label":"12","room_id":"r-bahce","room_name":"Bahçe"},)"
    R"("created_at":"2025-03-14T12:00:00+03:00"})";

TEST(GuestRequest, ReadsWithTableAndUtcInstant) {
  // 12:00 at +03:00 minus three hours gives 09:00 UTC, so an offset timestamp and a Z timestamp
  // compare equal once read.
  const GuestRequest want{"gr-1", GuestRequestKind::RequestBill, kTable, *json::parse_instant("2025-03-14T09:00:00Z")};
  EXPECT_EQ(text_ok<GuestRequest>(kRequest), want);
  EXPECT_EQ(doc_ok<GuestRequest>(kRequest), want);
  // The array form, with the table in its array form and the kind as a one-member object.
  const std::string array = R"(["gr-1",{"REQUEST_BILL":null},["t-12","12","r-bahce","Bahçe"],"2025-03-14T09:00:00Z"])";
  // The positional form uses the order id, kind, table, created_at. Its kind is an object whose
  // only key is the wire name.
  EXPECT_EQ(text_ok<GuestRequest>(array), want);
  EXPECT_EQ(doc_ok<GuestRequest>(array), want);
  // Swapping the kind's wire name in the keyed text is enough to select the other variant.
  EXPECT_EQ(text_ok<GuestRequest>(testing::replaced(kRequest, "REQUEST_BILL", "CALL_WAITER")).kind,
            GuestRequestKind::CallWaiter);
}

TEST(GuestRequest, Failures) {
  using testing::replaced;
  // The first case shows that variant names must match exactly, since lower case is rejected. The
  // last three cases again report the first missing field in the order id, kind, table,
  // created_at. A bare string is not accepted for table.
  const SourceCase cases[] = {
      {replaced(kRequest, "REQUEST_BILL", "request_bill"),
       "unknown variant `request_bill`, expected `CALL_WAITER` or `REQUEST_BILL` at line 1 column 34",
       "unknown variant `request_bill`, expected `CALL_WAITER` or `REQUEST_BILL`"},
      {replaced(kRequest, R"("2025-03-14T12:00:00+03:00")", "1741942800"),
       "invalid type: integer `1741942800`, expected an RFC 3339 formatted date and time string at line 1 column 134",
       "invalid type: integer `1741942800`, expected an RFC 3339 formatted date and time string"},
      {replaced(kRequest, "+03:00", ""), "premature end of input at line 1 column 145", "premature end of input"},
      {R"({"id":"g","kind":"CALL_WAITER","table":"T1","created_at":"2025-03-14T09:00:00Z"})",
       "invalid type: string \"T1\", expected struct TableRef at line 1 column 43",
       "invalid type: string \"T1\", expected struct TableRef"},
      {R"({"id":"g","kind":"CALL_WAITER","table":{"id":"t","label":"1","room_id":"r"},"created_at":"2025-03-14T09:00:00Z"})",
       "missing field `room_name` at line 1 column 75", "missing field `room_name`"},
      {R"({"table":["t","1","r","S"]})", "missing field `id` at line 1 column 27", "missing field `id`"},
      {R"({"id":"g","created_at":"2025-03-14T09:00:00Z"})", "missing field `kind` at line 1 column 46",
       "missing field `kind`"},
      {R"(["g","CALL_WAITER",["t","1","r","S"]])",
       "invalid length 3, expected struct GuestRequest with 4 elements at line 1 column 37",
       "invalid length 3, expected struct GuestRequest with 4 elements"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_error<GuestRequest>(c.input), c.text) << c.input;
    EXPECT_EQ(doc_error<GuestRequest>(c.input), c.document) << c.input;
  }
}

// The wire names are the exact strings that the failure cases list as the expected variants.
TEST(GuestRequestKind, WireNamesAndLabelsInDeclarationOrder) {
  EXPECT_EQ(wire_name(GuestRequestKind::CallWaiter), "CALL_WAITER");
  EXPECT_EQ(wire_name(GuestRequestKind::RequestBill), "REQUEST_BILL");
  EXPECT_EQ(label(GuestRequestKind::CallWaiter), "Garson çağırıyor");
  EXPECT_EQ(label(GuestRequestKind::RequestBill), "Hesap istiyor");
  // RequestBill's underlying value of 1 places it second in declaration order, after CallWaiter at
  // 0.
  EXPECT_EQ(static_cast<int>(GuestRequestKind::RequestBill), 1);
}

// The ranks run opposite to declaration order: RequestBill gets 1 and CallWaiter gets 2.
TEST(GuestRequestKind, PendingRanksAndColours) {
  EXPECT_EQ(pending_rank(GuestRequestKind::CallWaiter), 2);
  EXPECT_EQ(pending_rank(GuestRequestKind::RequestBill), 1);
  EXPECT_EQ(colour(GuestRequestKind::CallWaiter), "#1D4ED8");
  EXPECT_EQ(colour(GuestRequestKind::RequestBill), "#7E22CE");
}

}  // namespace
}  // namespace pos_core
