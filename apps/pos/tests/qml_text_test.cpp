// Texts handed to QML: whole up to their bound, cut with an ellipsis beyond it, counted in code
// points, and a huge text costs no more than its bound.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/qml_text.hpp"
#include "app/qml_time.hpp"

namespace {

using namespace pos_app::app;

std::string repeat(const std::string& unit, std::size_t n) {
  std::string out;
  out.reserve(unit.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

TEST(QmlText, CutAtTheBoundInCodePoints) {
  struct Case {
    std::string text;
    std::size_t bound;
    QString shown;
  };
  const std::vector<Case> cases = {
      {"", 3, ""},
      {"abc", 3, "abc"},
      {"abcd", 3, QString::fromUtf8("ab…")},
      {"şçğ", 3, QString::fromUtf8("şçğ")},    // 6 bytes, 3 code points: whole
      {"şçğı", 3, QString::fromUtf8("şç…")},
      {"a😀b", 3, QString::fromUtf8("a😀b")},  // a code point outside the BMP counts once
      {"a😀bc", 3, QString::fromUtf8("a😀…")},
      {"ab\xff" "cd", 3, QString::fromUtf8("ab…")},  // an ill-formed byte counts as one
      {"ab\xff", 3, QString::fromUtf8("ab\xff")},
  };
  for (const Case& c : cases) EXPECT_EQ(bounded(c.text, c.bound), c.shown) << c.text;
}

TEST(QmlText, NamesAndOtherTextsHaveTheirBounds) {
  EXPECT_EQ(qs_name(repeat("ı", name_bound)), QString::fromStdString(repeat("ı", name_bound)));
  const QString name = qs_name(repeat("ı", name_bound + 1));
  EXPECT_EQ(name.size(), static_cast<qsizetype>(name_bound));
  EXPECT_TRUE(name.endsWith(QChar(0x2026)));
  const std::string note = repeat("Acısız olsun. ", 1000);
  const QString shown = qs(note);
  EXPECT_EQ(shown.size(), static_cast<qsizetype>(text_bound));
  EXPECT_TRUE(shown.startsWith(QString::fromUtf8("Acısız olsun. Acısız")));
  EXPECT_EQ(qs(std::optional<std::string>()), QString());
  EXPECT_EQ(qs(std::optional<std::string>("Not")), "Not");
}

TEST(QmlText, AFiftyMegabyteNameBecomesAFewHundredCharacters) {
  const std::string huge(50u << 20, 'x');
  EXPECT_EQ(qs_name(huge).size(), static_cast<qsizetype>(name_bound));
  EXPECT_EQ(qs(huge).size(), static_cast<qsizetype>(text_bound));
}

TEST(QmlTime, MillisecondsBothWays) {
  const UtcTime at{std::chrono::milliseconds(1'765'000'000'123)};
  EXPECT_EQ(to_ms(at), 1'765'000'000'123.0);
  EXPECT_EQ(from_ms(to_ms(at)), at);
  EXPECT_TRUE(std::isnan(to_ms(std::optional<UtcTime>())));
  EXPECT_EQ(from_ms(no_time), std::nullopt);
  EXPECT_EQ(from_ms(1e300), std::nullopt);
}

}  // namespace
