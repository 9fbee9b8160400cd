// Rooms, tables and open-bill summaries: both forms, both sources, every integer width.

#include "floor.hpp"

#include "two_sources.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pos_core {
namespace {

using testing::doc_error;
using testing::read_both;
using testing::text_error;
using testing::with_value;
using testing::without_key;

// created_at carries a +03:00 offset: 09:00 there is 06:00 UTC, which is what the expected Room
// holds.
const std::string kRoom =
    R"({"id":"r1","name":"Bahçe","display_order":2,"plan_width":12,"plan_height":8,"is_archived":false,)"
    R"("created_at":"2025-03-01T09:00:00+03:00","updated_at":"2025-03-02T10:00:00Z"})";

// The bill total is a string of digits on the wire, read as the integer 1250.
const std::string kSummary = R"({"id":"b1","number":12,"total_minor":"1250","pending_orders":1,"ready_orders":0})";

// The table in object form, with the summary nested as its open_bill.
const std::string kTable =
    R"({"id":"t1","room_id":"r1","label":"Bahçe 1","capacity":4,"shape":"RECT","x_half":6,"y_half":-2,)"
    R"("width":2,"height":1,"rotation":90,"ordering_locked":false,"is_archived":true,"state":"OCCUPIED",)"
    R"("open_bill":)" + kSummary + "}";

// The same table in array form: 14 places in declared order, the open bill last and itself in
// array form with 5 places.
const std::string kTableArray =
    R"(["t1","r1","Bahçe 1",4,"RECT",6,-2,2,1,90,false,true,"OCCUPIED",["b1",12,"1250",1,0]])";

Table expected_table() {
  Table t;
  t.id = "t1";
  t.room_id = "r1";
  t.label = "Bahçe 1";
  t.capacity = 4;
  t.shape = TableShape::Rect;
  t.x_half = 6;
  t.y_half = -2;
  t.width = 2;
  t.height = 1;
  t.rotation = 90;
  t.is_archived = true;
  t.state = TableState::Occupied;
  // Positionally: id "b1", number 12, total 1250 read from "1250", then 1 pending and 0 ready
  // orders.
  t.open_bill = OpenBillSummary{"b1", 12, 1250, 1, 0};
  return t;
}

TEST(Room, BothFormsUnknownKeysSkipped) {
  Room want{"r1", "Bahçe", 2, 12, 8, false, *json::parse_instant("2025-03-01T06:00:00Z"),
            *json::parse_instant("2025-03-02T10:00:00Z")};
  EXPECT_EQ(read_both<Room>(kRoom), want);
  // kRoom.substr(1) drops the opening brace, so two undeclared keys with nested values come first
  // and must be skipped.
  EXPECT_EQ(read_both<Room>(R"({"colour":"#fff","layout":[[1,2],{"a":null}],)" + kRoom.substr(1)), want);
  EXPECT_EQ(read_both<Room>(R"(["r1","Bahçe",2,12,8,false,"2025-03-01T06:00:00Z","2025-03-02T10:00:00Z"])"), want);
  // Seven of the eight places are given, and the message names both counts.
  EXPECT_EQ(doc_error<Room>(R"(["r1","Bahçe",2,12,8,false,"2025-03-01T06:00:00Z"])"),
            "invalid length 7, expected struct Room with 8 elements");
  // A date without a time is refused as "premature end of input".
  EXPECT_EQ(doc_error<Room>(with_value(kRoom, "created_at", R"("2025-03-01")")), "premature end of input");
  // is_archived is a plain boolean, so null is refused.
  EXPECT_EQ(doc_error<Room>(with_value(kRoom, "is_archived", "null")), "invalid type: null, expected a boolean");
}

TEST(Table, BothFormsAndTheOptionalOpenBill) {
  EXPECT_EQ(read_both<Table>(kTable), expected_table());
  EXPECT_EQ(read_both<Table>(kTableArray), expected_table());

  Table no_bill = expected_table();
  no_bill.open_bill.reset();
  // Cuts kTable just before ,"open_bill" and closes the object, so the key is absent.
  std::string absent = kTable.substr(0, kTable.find(R"(,"open_bill")")) + "}";
  EXPECT_EQ(read_both<Table>(absent), no_bill);
  // An explicit null reads the same as the absent bill.
  EXPECT_EQ(read_both<Table>(absent.substr(0, absent.size() - 1) + R"(,"open_bill":null})"), no_bill);
  // The array form with null in the open bill's place.
  std::string array_null = kTableArray.substr(0, kTableArray.find(R"(,["b1")")) + ",null]";
  EXPECT_EQ(read_both<Table>(array_null), no_bill);

  // Each case is checked against both sources: the document's message whole, the text's only by
  // its start.
  const struct {
    std::string input;
    std::string_view text;  // the start of the failure from text; a position follows
    std::string_view document;
  } cases[] = {
      {without_key(kTable, "rotation"), "missing field `rotation`", "missing field `rotation`"},
      {absent.substr(0, absent.size() - 1) + R"(,"open_bill":{}})", "missing field `id`", "missing field `id`"},
      {absent.substr(0, absent.size() - 1) + R"(,"open_bill":"b1"})",
       "invalid type: string \"b1\", expected struct OpenBillSummary",
       "invalid type: string \"b1\", expected struct OpenBillSummary"},
      // The array form keeps the optional last place: 13 and 15 elements fail.
      {kTableArray.substr(0, kTableArray.find(R"(,["b1")")) + "]",
       "invalid length 13, expected struct Table with 14 elements",
       "invalid length 13, expected struct Table with 14 elements"},
      {kTableArray.substr(0, kTableArray.size() - 1) + ",null]", "trailing characters",
       "invalid length 15, expected fewer elements in array"},
      {R"([])", "invalid length 0, expected struct Table with 14 elements",
       "invalid length 0, expected struct Table with 14 elements"},
      {R"(true)", "invalid type: boolean `true`, expected struct Table",
       "invalid type: boolean `true`, expected struct Table"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(doc_error<Table>(c.input), c.document) << c.input;
    std::string t = text_error<Table>(c.input);
    EXPECT_EQ(t.substr(0, c.text.size()), c.text) << c.input;
    EXPECT_NE(t.find(" at line 1 column "), std::string::npos) << t;
  }
}

TEST(Table, RepeatedKeyCountsOnceInDocumentFailsInText) {
  // Even when both values are null.
  std::string twice = kTable.substr(0, kTable.find(R"(,"open_bill")")) + R"(,"open_bill":null,"open_bill":null})";
  // From a document the repeated key is not an error; the document keeps one value per key.
  EXPECT_EQ(doc_error<Table>(twice), "<ok>");
  // 28 characters are the message up to its position: 16 for "duplicate field ", 11 for the quoted
  // key, and a space.
  EXPECT_EQ(text_error<Table>(twice).substr(0, 28), "duplicate field `open_bill` ");
  // The prepended "Eski" label comes before kTable's own "Bahçe 1", so the key repeats with
  // different values.
  std::string label_twice = R"({"label":"Eski",)" + kTable.substr(1);
  auto doc = json::parse_document(label_twice);
  ASSERT_TRUE(doc.has_value());
  // The document keeps the later of the two values.
  EXPECT_EQ(json::from_value<Table>(*doc)->label, "Bahçe 1");
  // 24 characters: 16 for "duplicate field ", 7 for the quoted key, one space.
  EXPECT_EQ(text_error<Table>(label_twice).substr(0, 24), "duplicate field `label` ");
}

TEST(Table, IntegerWidths) {
  struct Row {
    std::string_view key;
    std::string_view value;
    std::string_view error;  // empty: reads
  };
  // The rows walk the edges of each field's width: capacity, width, height and rotation are i16,
  // x_half, y_half and number i32, pending_orders and ready_orders u32, and total_minor a signed
  // amount held as a string.
  const Row rows[] = {
      {"capacity", "32767", ""},
      {"capacity", "32768", "invalid value: integer `32768`, expected i16"},
      {"capacity", "-32768", ""},
      {"capacity", "-32769", "invalid value: integer `-32769`, expected i16"},
      {"x_half", "-2147483648", ""},
      {"x_half", "2147483647", ""},
      {"x_half", "2147483648", "invalid value: integer `2147483648`, expected i32"},
      {"y_half", "-2147483649", "invalid value: integer `-2147483649`, expected i32"},
      {"width", "2.0", "invalid type: floating point `2.0`, expected i16"},
      {"height", "1e2", "invalid type: floating point `100.0`, expected i16"},
      {"rotation", "\"90\"", "invalid type: string \"90\", expected i16"},
      {"rotation", "-1", ""},
      {"number", "2147483647", ""},
      {"number", "2147483648", "invalid value: integer `2147483648`, expected i32"},
      {"pending_orders", "-1", "invalid value: integer `-1`, expected u32"},
      {"pending_orders", "4294967295", ""},
      {"ready_orders", "4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"total_minor", "1250", "invalid type: integer `1250`, expected a string"},
      {"total_minor", "\"-50\"", ""},
      {"total_minor", "\"12,50\"", "invalid digit found in string"},
  };
  // A float spelling is refused even when it is whole: 1e2 fails as floating point `100.0`, so an
  // exponent alone makes a value a float.
  for (const auto& r : rows) {
    std::string input = with_value(kTable, r.key, r.value);
    if (r.error.empty()) {
      // Rows that must read are only read here; the values they give are checked after the loop.
      read_both<Table>(input);
    } else {
      EXPECT_EQ(doc_error<Table>(input), r.error) << r.key << " " << r.value;
      std::string t = text_error<Table>(input);
      EXPECT_EQ(t.substr(0, r.error.size()), r.error) << r.key << " " << r.value;
      EXPECT_NE(t.find(" at line 1 column "), std::string::npos) << t;
    }
  }
  // The edge values arrive intact, including INT32_MIN and the largest u32.
  EXPECT_EQ(read_both<Table>(with_value(kTable, "capacity", "32767")).capacity, 32767);
  EXPECT_EQ(read_both<Table>(with_value(kTable, "x_half", "-2147483648")).x_half, INT32_MIN);
  EXPECT_EQ(read_both<Table>(with_value(kTable, "pending_orders", "4294967295")).open_bill->pending_orders,
            4294967295u);
  // Room's plan_width takes a negative value, display_order is bounded as i32 and plan_height as
  // i16.
  EXPECT_EQ(read_both<Room>(with_value(kRoom, "plan_width", "-4")).plan_width, -4);
  EXPECT_EQ(doc_error<Room>(with_value(kRoom, "display_order", "2147483648")),
            "invalid value: integer `2147483648`, expected i32");
  EXPECT_EQ(doc_error<Room>(with_value(kRoom, "plan_height", "32768")),
            "invalid value: integer `32768`, expected i16");
}

TEST(TableState, ShapesStatesLabelsAndFills) {
  const struct {
    std::string_view wire;
    TableShape shape;
  } shapes[] = {{"ROUND", TableShape::Round}, {"SQUARE", TableShape::Square}, {"RECT", TableShape::Rect}};
  // Each shape's wire name reads into that shape and is what wire_name gives back.
  for (const auto& s : shapes) {
    EXPECT_EQ(read_both<Table>(with_value(kTable, "shape", "\"" + std::string(s.wire) + "\"")).shape, s.shape);
    EXPECT_EQ(wire_name(s.shape), s.wire);
  }
  // RECT is third in the list and has the underlying value 2.
  EXPECT_EQ(static_cast<int>(TableShape::Rect), 2);
  // Names match case exactly: "rect" is refused like the unknown "OVAL", and the message lists the
  // accepted names.
  EXPECT_EQ(doc_error<Table>(with_value(kTable, "shape", R"("rect")")),
            "unknown variant `rect`, expected one of `ROUND`, `SQUARE`, `RECT`");
  EXPECT_EQ(doc_error<Table>(with_value(kTable, "shape", R"("OVAL")")),
            "unknown variant `OVAL`, expected one of `ROUND`, `SQUARE`, `RECT`");

  const struct {
    std::string_view wire;
    TableState state;
    std::string_view label;
    std::string_view fill;
  } states[] = {
      {"FREE", TableState::Free, "Boş", "#E7E5E4"},
      {"OCCUPIED", TableState::Occupied, "Dolu", "#BFDBFE"},
      {"AWAITING_CONFIRMATION", TableState::AwaitingConfirmation, "Onay bekliyor", "#FDE68A"},
      {"READY", TableState::Ready, "Hazır", "#BBF7D0"},
      {"BILL_REQUESTED", TableState::BillRequested, "Hesap istendi", "#E9D5FF"},
      {"LOCKED", TableState::Locked, "Kilitli", "#D6D3D1"},
  };
  // index counts the rows, so the states' underlying values must run 0 to 5 in this order.
  int index = 0;
  for (const auto& s : states) {
    EXPECT_EQ(static_cast<int>(s.state), index++);
    EXPECT_EQ(read_both<Table>(with_value(kTable, "state", "\"" + std::string(s.wire) + "\"")).state, s.state);
    // A state may also come as a map with its name as the single key and null as the value.
    EXPECT_EQ(read_both<Table>(with_value(kTable, "state", "{\"" + std::string(s.wire) + "\":null}")).state, s.state);
    EXPECT_EQ(wire_name(s.state), s.wire);
    // label and fill_colour give each state's display text and colour exactly as listed in the
    // table.
    EXPECT_EQ(label(s.state), s.label);
    EXPECT_EQ(fill_colour(s.state), s.fill);
  }
  // An unlisted name is refused, with all six accepted names in order.
  EXPECT_EQ(doc_error<Table>(with_value(kTable, "state", R"("CLOSED")")),
            "unknown variant `CLOSED`, expected one of `FREE`, `OCCUPIED`, `AWAITING_CONFIRMATION`, `READY`, "
            "`BILL_REQUESTED`, `LOCKED`");
  // A free table may still carry an open bill: nothing is derived from the state.
  Table free = read_both<Table>(with_value(kTable, "state", R"("FREE")"));
  ASSERT_TRUE(free.open_bill.has_value());
  // The bill's total still reads as 1250 under a free state.
  EXPECT_EQ(free.open_bill->total_minor, 1250);
}

}  // namespace
}  // namespace pos_core
