// The latest-release answer and the public release catalogue.

#include "release/catalog.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pos_core {
namespace {

// Returns "<ok>" for a successful read and the error text otherwise, so tables can list successes
// and failures side by side.
template <class T>
std::string read_error(std::string_view text) {
  auto r = T::deserialize(text);
  // The returned text carries the reader's position suffix, so callers compare either the whole
  // string or a prefix.
  return r ? std::string("<ok>") : r.error().text();
}

// A failed read is recorded through EXPECT_TRUE without stopping the test. It returns a
// default-constructed T, so the caller's own comparisons still run and fail.
template <class T>
T read_ok(std::string_view text) {
  auto r = T::deserialize(text);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text()) << "\n  in: " << text;
  return r ? *r : T{};
}

// sha256 has surrounding spaces and mixed case. The expected value is identical, so reading
// neither trims nor folds case.
const std::string kRelease =
    R"({"id":"rel-7","version":"0.2.0","size":1048576,"sha256":" AB12cd ","signature":"c2ln==","notes":"Düzeltmeler"})";

TEST(LatestRelease, PresentAbsentOrNull) {
  const PosRelease want{"rel-7", "0.2.0", 1048576, " AB12cd ", "c2ln==", "Düzeltmeler"};
  EXPECT_EQ(read_ok<LatestRelease>(R"({"release":)" + kRelease + "}").release, want);
  // In the array form the answer is a one-element array. The release inside is a six-element array
  // in the order id, version, size, sha256, signature, notes.
  EXPECT_EQ(read_ok<LatestRelease>(R"([["rel-7","0.2.0",1048576," AB12cd ","c2ln==","Düzeltmeler"]])").release, want);
  EXPECT_EQ(read_ok<LatestRelease>("{}").release, std::nullopt);
  // An explicit null release reads like an absent one, and the unknown channel key is skipped.
  EXPECT_EQ(read_ok<LatestRelease>(R"({"release":null,"channel":"STABLE"})").release, std::nullopt);
  EXPECT_EQ(read_ok<LatestRelease>("[null]").release, std::nullopt);
  // Column 2 is the closing bracket, where the one required element should have been.
  EXPECT_EQ(read_error<LatestRelease>("[]"),
            "invalid length 0, expected struct LatestRelease with 1 element at line 1 column 2");
  // Column 7 is where the second null starts: reading stops after the first element.
  EXPECT_EQ(read_error<LatestRelease>("[null,null]"), "trailing characters at line 1 column 7");

  // Notes may be missing or null; the other keys may not.
  auto release = [](std::string body) { return read_ok<LatestRelease>(R"({"release":)" + body + "}").release; };
  // notes is the only optional key of a release.
  EXPECT_EQ(release(R"({"id":"r","version":"v","size":1,"sha256":"h","signature":"s"})")->notes, std::nullopt);
  EXPECT_EQ(release(R"({"id":"r","version":"v","size":1,"sha256":"h","signature":"s","notes":null})")->notes,
            std::nullopt);
  // size is signed, so -1 is read as it stands.
  EXPECT_EQ(release(R"(["r","v",-1,"h","s",null])")->size, -1);
}

TEST(LatestRelease, FailuresFailTheWholeAnswer) {
  auto wrapped = [](std::string body) { return read_error<LatestRelease>(R"({"release":)" + body + "}"); };
  // size is read as a signed 64-bit integer. 9223372036854775808 (2^63) is out of range, but its
  // negative fits and reads as "<ok>". Fractions and quoted numbers are refused. A repeated key is
  // refused here too, and a release array needs all six elements.
  const std::pair<std::string, std::string_view> rows[] = {
      {R"({"id":"r","version":"v","size":1,"sha256":"h"})", "missing field `signature`"},
      {R"({"id":"r","version":"v","sha256":"h","signature":"s"})", "missing field `size`"},
      {R"({"id":"r","version":"v","size":9223372036854775808,"sha256":"h","signature":"s"})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"id":"r","version":"v","size":-9223372036854775808,"sha256":"h","signature":"s"})", "<ok>"},
      {R"({"id":"r","version":"v","size":1.5,"sha256":"h","signature":"s"})",
       "invalid type: floating point `1.5`, expected i64"},
      {R"({"id":"r","version":"v","size":"1024","sha256":"h","signature":"s"})",
       "invalid type: string \"1024\", expected i64"},
      {R"({"id":"r","id":"q","version":"v","size":1,"sha256":"h","signature":"s"})", "duplicate field `id`"},
      {R"(["r","v",1,"h","s"])", "invalid length 5, expected struct PosRelease with 6 elements"},
      {R"("rel-7")", "invalid type: string \"rel-7\", expected struct PosRelease"},
  };
  for (const auto& [body, want] : rows) {
    std::string got = wrapped(body);
    // Only the expected prefix is compared because each message ends with its position. For "<ok>"
    // rows the prefix is the whole answer.
    EXPECT_EQ(got.substr(0, want.size()), want) << body;
    if (want != "<ok>") {
      // An error inside the nested release still reports its position in the outer text.
      EXPECT_NE(got.find(" at line 1 column "), std::string::npos) << got;
    }
  }
}

TEST(Catalog, PlatformsInOrder) {
  // Platform entries may mix the object and the two-element array form. Order is kept, a second
  // linux-x86_64 entry stays a separate entry, and the unknown arch key is ignored.
  Catalog c = read_ok<Catalog>(
      R"({"download_page":"/duvo/indir","platforms":[{"platform":"linux-x86_64","version":"0.3.0"},)"
      R"(["windows-x86_64","0.2.9"],{"version":"0.3.1","platform":"linux-x86_64","arch":"x"}]})");
  EXPECT_EQ(c.download_page, "/duvo/indir");
  ASSERT_EQ(c.platforms.size(), 3u);
  EXPECT_EQ(c.platforms[0], (CatalogPlatform{"linux-x86_64", "0.3.0"}));
  EXPECT_EQ(c.platforms[1], (CatalogPlatform{"windows-x86_64", "0.2.9"}));
  EXPECT_EQ(c.platforms[2], (CatalogPlatform{"linux-x86_64", "0.3.1"}));
  // In the array form the download page comes first, then the platform list, which may be empty.
  EXPECT_EQ(read_ok<Catalog>(R"(["https://indir.example/duvo",[]])"),
            (Catalog{"https://indir.example/duvo", {}}));

  // platforms is required and may not be null. A platform object needs version. A platform array
  // takes exactly two elements: reading stops at the third, at column 60. download_page may not be
  // null.
  const std::pair<std::string_view, std::string_view> bad[] = {
      {R"({"download_page":"/d"})", "missing field `platforms` at line 1 column 22"},
      {R"({"download_page":"/d","platforms":null})", "invalid type: null, expected a sequence at line 1 column 38"},
      {R"({"download_page":"/d","platforms":[{"platform":"linux-x86_64"}]})",
       "missing field `version` at line 1 column 62"},
      {R"({"download_page":"/d","platforms":[["linux-x86_64","0.3.0",""]]})",
       "trailing characters at line 1 column 60"},
      {R"({"download_page":null,"platforms":[]})", "invalid type: null, expected a string at line 1 column 21"},
      {R"(["/d"])", "invalid length 1, expected struct Catalog with 2 elements at line 1 column 6"},
  };
  for (auto [input, want] : bad) EXPECT_EQ(read_error<Catalog>(input), want) << input;
}

}  // namespace
}  // namespace pos_core
