// The device, business and settings records, the business's time zone and the release
// cut-off window.

#include "business.hpp"
#include "controller/day_cutoff.hpp"

#include "two_sources.hpp"

#include <date/tz.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace pos_core {
namespace {

using testing::doc_error;
using testing::read_both;
using testing::text_error;
using testing::with_value;
using testing::without_key;

// One malformed input with the two messages expected for it. The text reader adds a line and
// column to its message, and the document reader gives none; on the same input the two can also
// name different kinds of failure.
struct Case {
  std::string input;
  std::string_view text;      // from JSON text
  std::string_view document;  // from a parsed document
};

// A device can be read from an object, with its keys in any order, or from a three-element array
// in field order id, name, pin_hash. An absent pin_hash and an explicit null both give
// std::nullopt.
TEST(SnapshotDevice, PinHashAbsentNullOrPresentInBothForms) {
  const SnapshotDevice none{"d1", "Kasa 1", std::nullopt};
  EXPECT_EQ(read_both<SnapshotDevice>(R"({"id":"d1","name":"Kasa 1"})"), none);
  EXPECT_EQ(read_both<SnapshotDevice>(R"({"name":"Kasa 1","pin_hash":null,"id":"d1"})"), none);
  EXPECT_EQ(read_both<SnapshotDevice>(R"(["d1","Kasa 1",null])"), none);
  const SnapshotDevice with_pin{"d1", "Kasa 1", "$argon2id$v=19$m=19456,t=2,p=1$c2FsdA$aGFzaA"};
  // The array form has no optional tail: the third slot must be present, even when it is a string.
  EXPECT_EQ(read_both<SnapshotDevice>(R"(["d1","Kasa 1","$argon2id$v=19$m=19456,t=2,p=1$c2FsdA$aGFzaA"])"), with_pin);

  // A four-element array shows how the readers differ. The text reader reads exactly three
  // elements and then reports trailing characters at column 21, where "x" begins. The document
  // reader holds the whole array and reports its length, 4. In the two-element case, column 15 is
  // the closing bracket.
  const Case cases[] = {
      {R"(["d1","Kasa 1"])", "invalid length 2, expected struct SnapshotDevice with 3 elements at line 1 column 15",
       "invalid length 2, expected struct SnapshotDevice with 3 elements"},
      {R"(["d1","Kasa 1",null,"x"])", "trailing characters at line 1 column 21",
       "invalid length 4, expected fewer elements in array"},
      {R"({"id":"d1","name":"Kasa 1","pin_hash":5})",
       "invalid type: integer `5`, expected a string at line 1 column 39",
       "invalid type: integer `5`, expected a string"},
      {R"({"id":"d1"})", "missing field `name` at line 1 column 11", "missing field `name`"},
      {R"("d1")", "invalid type: string \"d1\", expected struct SnapshotDevice at line 1 column 4",
       "invalid type: string \"d1\", expected struct SnapshotDevice"},
      {R"(null)", "invalid type: null, expected struct SnapshotDevice at line 1 column 4",
       "invalid type: null, expected struct SnapshotDevice"},
  };
  // Streaming c.input into each expectation makes a failure message name the row it came from.
  for (const auto& c : cases) {
    EXPECT_EQ(text_error<SnapshotDevice>(c.input), c.text) << c.input;
    EXPECT_EQ(doc_error<SnapshotDevice>(c.input), c.document) << c.input;
  }
}

// A complete business object. Tests edit it with with_value and without_key instead of writing
// each variant in full.
const std::string kBusiness = R"({"id":"b1","name":"Kıyı Lokantası","slug":"kiyi","timezone":"Europe/Istanbul"})";

// timezone is taken as an ordinary string. An unknown zone name and an empty string both read
// without error, because the fallback to Istanbul happens only in business_time_zone, tested
// further down.
TEST(SnapshotBusiness, EveryKeyRequiredTimezoneNotChecked) {
  EXPECT_EQ(read_both<SnapshotBusiness>(kBusiness),
            (SnapshotBusiness{"b1", "Kıyı Lokantası", "kiyi", "Europe/Istanbul"}));
  EXPECT_EQ(read_both<SnapshotBusiness>(with_value(kBusiness, "timezone", R"("Mars/Olympus")")).timezone,
            "Mars/Olympus");
  // The array form is in declaration order id, name, slug, timezone.
  EXPECT_EQ(read_both<SnapshotBusiness>(R"(["b1","Kıyı","kiyi",""])").timezone, "");
  EXPECT_EQ(doc_error<SnapshotBusiness>(without_key(kBusiness, "slug")), "missing field `slug`");
  // The text error goes on with its position, so only 22 characters are compared: "missing field
  // `slug`", one space and the "a" of "at".
  EXPECT_EQ(text_error<SnapshotBusiness>(without_key(kBusiness, "slug")).substr(0, 22), "missing field `slug` a");
  // Several missing: the first in declaration order is named.
  EXPECT_EQ(doc_error<SnapshotBusiness>(R"({"timezone":"x"})"), "missing field `id`");
  // With id present, name is reported because it comes before slug and timezone in declaration
  // order.
  EXPECT_EQ(doc_error<SnapshotBusiness>(R"({"id":"b1","timezone":"x"})"), "missing field `name`");
}

const std::string kSettings =
    R"({"confirmation_mode":"FIRST_ORDER","auto_accept":true,"paused":false,"day_cutoff":"04:00",)"
    R"("day_close_mode":"NOTIFY","kitchen_ticket":true})";

TEST(Settings, ReadsBothFormsAndSkipsUnknownKeys) {
  const Settings want{ConfirmationMode::FirstOrder, true, false, "04:00", DayCloseMode::Notify, true};
  EXPECT_EQ(read_both<Settings>(kSettings), want);
  // substr(1) drops kSettings' opening brace, so the unknown key with a nested object and array
  // comes first. Its whole value is skipped before the known keys are read.
  EXPECT_EQ(read_both<Settings>(R"({"future":{"a":[1,null]},)" + kSettings.substr(1)), want);
  EXPECT_EQ(read_both<Settings>(R"(["FIRST_ORDER",true,false,"04:00","NOTIFY",true])"), want);
  // A day cut-off that is no time is still read.
  for (std::string_view cutoff : {R"("24:00")", R"("7.30")", R"("")"}) {
    // Each cutoff is JSON text with its quotes. Stripping the first and last character gives the
    // raw string the reader must keep, for example "7.30" read as 7.30. The empty case leaves an
    // empty string.
    EXPECT_EQ(read_both<Settings>(with_value(kSettings, "day_cutoff", cutoff)).day_cutoff,
              cutoff.substr(1, cutoff.size() - 2));
  }
}

// An enumeration is accepted as a plain string or as a one-key map whose value is null. Both
// spellings give the same value.
TEST(Settings, EnumerationFormsAndWrongTypes) {
  auto mode = [](std::string_view v) { return with_value(kSettings, "day_close_mode", v); };
  EXPECT_EQ(read_both<Settings>(mode(R"({"AUTO":null})")).day_close_mode, DayCloseMode::Auto);
  EXPECT_EQ(read_both<Settings>(mode(R"("OFF")")).day_close_mode, DayCloseMode::Off);
  EXPECT_EQ(read_both<Settings>(with_value(kSettings, "confirmation_mode", R"({"EVERY_ORDER":null})"))
                .confirmation_mode,
            ConfirmationMode::EveryOrder);

  // Variant names are case-sensitive. The map form must have exactly one key with a null value.
  // Boolean fields accept neither the string "true" nor the integer 1. day_cutoff rejects null
  // even though it is not checked as a time.
  const std::pair<std::string, std::string_view> bad[] = {
      {with_value(kSettings, "confirmation_mode", R"("first_order")"),
       "unknown variant `first_order`, expected one of `OFF`, `FIRST_ORDER`, `EVERY_ORDER`"},
      {mode(R"("MANUAL")"), "unknown variant `MANUAL`, expected one of `OFF`, `NOTIFY`, `AUTO`"},
      {mode(R"({"AUTO":true})"), "invalid type: boolean `true`, expected unit"},
      {mode(R"({"AUTO":null,"OFF":null})"), "invalid value: map, expected map with a single key"},
      {mode(R"({})"), "invalid value: map, expected map with a single key"},
      {mode("null"), "invalid type: null, expected string or map"},
      {mode("2"), "invalid type: integer `2`, expected string or map"},
      {with_value(kSettings, "kitchen_ticket", R"("true")"), "invalid type: string \"true\", expected a boolean"},
      {with_value(kSettings, "kitchen_ticket", "1"), "invalid type: integer `1`, expected a boolean"},
      {with_value(kSettings, "day_cutoff", "null"), "invalid type: null, expected a string"},
  };
  // Only the document reader's message is compared exactly. From text, the test asks only that the
  // read fails ("<ok>" marks success) and that the message carries a position.
  for (const auto& [input, want] : bad) {
    EXPECT_EQ(doc_error<Settings>(input), want) << input;
    // From text the same input fails too, at a position.
    std::string t = text_error<Settings>(input);
    EXPECT_NE(t, "<ok>") << input;
    EXPECT_NE(t.find(" at line 1 column "), std::string::npos) << t;
  }
}

TEST(Settings, RepeatedKeyCountsOnceInDocumentFailsInText) {
  std::string twice = kSettings;
  // Inserting right after the opening brace puts a false kitchen_ticket ahead of the true one
  // already in kSettings.
  twice.insert(1, R"("kitchen_ticket":false,)");
  // The document keeps the last occurrence.
  auto doc = json::parse_document(twice);
  ASSERT_TRUE(doc.has_value());
  // The parsed document keeps the later value, true, so from_value sees no repeat.
  EXPECT_TRUE(json::from_value<Settings>(*doc)->kitchen_ticket);
  // 33 characters cover "duplicate field `kitchen_ticket`" and its trailing space, leaving out the
  // position that follows.
  EXPECT_EQ(text_error<Settings>(twice).substr(0, 33), "duplicate field `kitchen_ticket` ");
}

// wire_name gives the upper-case spelling that the readers accept. explanation gives the screen
// line for each day-close mode, compared character for character, curly quotes included.
TEST(Settings, WireNamesAndDayCloseLines) {
  EXPECT_EQ(wire_name(ConfirmationMode::Off), "OFF");
  EXPECT_EQ(wire_name(ConfirmationMode::FirstOrder), "FIRST_ORDER");
  EXPECT_EQ(wire_name(ConfirmationMode::EveryOrder), "EVERY_ORDER");
  EXPECT_EQ(wire_name(DayCloseMode::Off), "OFF");
  EXPECT_EQ(wire_name(DayCloseMode::Notify), "NOTIFY");
  EXPECT_EQ(wire_name(DayCloseMode::Auto), "AUTO");
  EXPECT_EQ(explanation(DayCloseMode::Off), "Elle: gün yalnız elle kapatılır.");
  EXPECT_EQ(explanation(DayCloseMode::Notify),
            "Bildirim: gün dönümünden 1 saat sonra yöneticilere “Gün kapanışa hazır” iletisi gider.");
  EXPECT_EQ(explanation(DayCloseMode::Auto),
            "Otomatik: açık adisyon yoksa gün dönümünden 1 saat sonra kendiliğinden kapanır.");
}

// ---- time zone -----------------------------------------------------------------------------

std::chrono::sys_seconds utc(int y, unsigned mo, unsigned d, int h, int mi, int s = 0) {
  using namespace std::chrono;
  // Midnight UTC of the given date plus the hours, minutes and seconds. For example, utc(2025, 7,
  // 1, 12, 0) is 2025-07-01 12:00:00 UTC.
  return sys_days(year(y) / month(mo) / day(d)) + hours(h) + minutes(mi) + seconds(s);
}

// Only an exact zone database name is taken. Anything else falls back to Europe/Istanbul, as the
// loop below checks.
TEST(BusinessTimeZone, ExactDatabaseNamesOtherwiseIstanbul) {
  using namespace std::chrono_literals;
  EXPECT_EQ(business_time_zone("Europe/Berlin").name(), "Europe/Berlin");
  // Berlin is two hours ahead in July on summer time and one hour ahead in January, so the offset
  // depends on the instant asked about.
  EXPECT_EQ(business_time_zone("Europe/Berlin").utc_offset(utc(2025, 7, 1, 12, 0)), 2h);
  EXPECT_EQ(business_time_zone("Europe/Berlin").utc_offset(utc(2025, 1, 1, 12, 0)), 1h);
  EXPECT_EQ(business_time_zone("Etc/UTC").utc_offset(utc(2025, 7, 1, 12, 0)), 0s);

  // Not a name of the database: the right name in other letters, empty, unknown, path-like,
  // the machine's own "localtime".
  const std::string_view names[] = {"europe/berlin", "EUROPE/BERLIN", "", "Mars/Olympus", " Europe/Berlin",
                                "Europe/Berlin ", "../Europe/Berlin", "Europe/../Europe/Berlin",
                                "/usr/share/zoneinfo/Europe/Berlin", "posix/Europe/Berlin", "localtime",
                                std::string_view("Europe/Berlin\0x", 15)};
  // Each rejected name gives a zone that reports itself as Istanbul, holds a database zone and
  // equals a direct Istanbul lookup. The last name is a string_view of explicit length 15, so it
  // keeps an embedded NUL and a trailing x. A reader that stopped at the NUL would see an exact
  // name.
  for (std::string_view name : names) {
    TimeZone z = business_time_zone(name);
    EXPECT_EQ(z.name(), "Europe/Istanbul") << name;
    EXPECT_NE(z.zone(), nullptr) << name;
    EXPECT_EQ(z, business_time_zone("Europe/Istanbul")) << name;
  }
}

TEST(BusinessTimeZone, LinkNamesResolve) {
  using namespace std::chrono_literals;
  // "Turkey" is a link name of the database; so is "US/Pacific" (America/Los_Angeles).
  TimeZone turkey = business_time_zone("Turkey");
  ASSERT_NE(turkey.zone(), nullptr);
  // A link name may report either itself or its target as its name, so both are accepted. The
  // offset, three hours, is what proves the link resolved.
  EXPECT_TRUE(turkey.name() == "Turkey" || turkey.name() == "Europe/Istanbul") << turkey.name();
  EXPECT_EQ(turkey.utc_offset(utc(2025, 1, 1, 0, 0)), 3h);
  TimeZone pacific = business_time_zone("US/Pacific");
  // A fallback to Istanbul is how a missing name shows. The test is then skipped instead of
  // failing on the Pacific offsets.
  if (pacific.name() == "Europe/Istanbul") GTEST_SKIP() << "this edition of the database has no US/Pacific";
  EXPECT_EQ(pacific.utc_offset(utc(2025, 1, 15, 12, 0)), -8h);
  EXPECT_EQ(pacific.utc_offset(utc(2025, 7, 15, 12, 0)), -7h);
}

TEST(BusinessTimeZone, LocalTimeOfDayAndFixedFallback) {
  using namespace std::chrono;
  using namespace std::chrono_literals;
  TimeZone ist = business_time_zone("Europe/Istanbul");
  // 21:30 UTC plus Istanbul's three hours is 00:30 the next day, so the time of day wraps past
  // midnight to 30 minutes.
  EXPECT_EQ(ist.local_time_of_day(utc(2024, 3, 31, 21, 30)), 30min);
  // 20:59:59.250 UTC is 23:59:59.250 local: the time of day keeps its fraction of a second.
  EXPECT_EQ(ist.local_time_of_day(utc(2024, 3, 31, 20, 59, 59) + 250ms), 23h + 59min + 59s + 250ms);
  // Before 1970 too.
  EXPECT_EQ(business_time_zone("Etc/UTC").local_time_of_day(utc(1969, 12, 31, 23, 0) + 1ns), 23h + 1ns);
  // Daylight saving: Berlin's clock at 01:30 UTC on the last Sunday of March is 03:30.
  EXPECT_EQ(business_time_zone("Europe/Berlin").local_time_of_day(utc(2025, 3, 30, 1, 30)), 3h + 30min);

  // A default-constructed TimeZone has no database zone but still names itself Istanbul and uses a
  // fixed three-hour offset: 22:15 UTC gives 01:15. It compares unequal to the database-backed
  // Istanbul zone, so equality takes more than the name into account.
  TimeZone fixed;
  EXPECT_EQ(fixed.zone(), nullptr);
  EXPECT_EQ(fixed.name(), "Europe/Istanbul");
  EXPECT_EQ(fixed.utc_offset(utc(2025, 7, 1, 0, 0)), 3h);
  EXPECT_EQ(fixed.local_time_of_day(utc(2025, 7, 1, 22, 15)), 1h + 15min);
  EXPECT_NE(fixed, ist);
}

// ---- cut-off window ------------------------------------------------------------------------

TEST(DayCutoff, TwoHoursEitherSideAcrossMidnight) {
  using namespace std::chrono;
  using namespace std::chrono_literals;
  // cutoff is the stored setting text, local the time of day since local midnight, and near the
  // expected answer.
  struct Row {
    std::string_view cutoff;
    nanoseconds local;
    bool near;
  };
  // The window runs 120 minutes either side of the cut-off, counted in whole minutes truncated
  // toward zero, and it wraps around midnight. With cut-off 23:30: 01:30 is +120 and inside, 01:31
  // is +121 and outside, 21:29:01 is -120 min 59 s, which truncates to -120 and is inside, and
  // 21:29 is -121 and outside. A cut-off text that is not a strict H:MM or HH:MM time within the
  // day closes the window.
  const Row rows[] = {
      {"23:30", 1h + 30min, true},
      // Across midnight too: 120 min 59 s after the cut-off count as 120.
      {"23:30", 1h + 30min + 59s, true},
      {"23:30", 1h + 31min, false},
      {"23:30", 21h + 30min, true},
      {"23:30", 21h + 29min, false},
      {"23:30", 21h + 29min + 1s, true},  // -120 min -59 s: whole minutes toward zero
      {"23:30", 21h + 29min + 500ms, true},
      {"23:30", 23h + 30min, true},
      {"23:30", 12h, false},
      {"00:00", 22h, true},
      {"00:00", 21h + 59min, false},
      {"00:00", 2h, true},
      {"04:00", 2h, true},
      {"04:00", 6h, true},
      {"04:00", 6h + 59s, true},  // 120 minutes 59 seconds count as 120
      {"04:00", 6h + 1min, false},
      {"04:00", 1h + 59min + 59s, true},
      {"04:00", 1h + 59min, false},
      {"7:05", 7h + 5min, true},  // one-digit hour
      // Not a time of day: the window stays shut.
      {"24:00", 0h, false},
      {"7.30", 7h + 30min, false},
      {"", 0h, false},
      {"23:60", 23h, false},
      {"23:30:00", 23h + 30min, false},
      {" 23:30", 23h + 30min, false},
      {"23:30 ", 23h + 30min, false},
      {"123:30", 23h + 30min, false},
      {"23:", 23h, false},
      {":30", 0h, false},
      {"-1:30", 0h, false},
  };
  // The failure message prints the local time in whole seconds so the row can be found.
  for (const auto& r : rows) {
    EXPECT_EQ(controller::near_day_cutoff(r.cutoff, r.local), r.near)
        << r.cutoff << " at " << duration_cast<seconds>(r.local).count() << " s";
  }
}

}  // namespace
}  // namespace pos_core
