// QR codes: level M at the smallest version, the matrix as the encoder gave it, and the
// panel's whole-pixel arithmetic.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gui_app.hpp"
#include "qr/qr.hpp"
#include "qr/qr_item.hpp"

namespace {

using namespace pos_app::qr;

TEST(Qr, PanelArithmetic) {
  struct Case {
    int modules;
    float size;
    PanelLayout expected;
  };
  const std::vector<Case> cases = {
      {25, 360, {10, 330, 40}},
      {33, 360, {8, 328, 32}},
      {21, 360, {12, 348, 48}},
      {177, 360, {1, 185, 4}},
      {400, 360, {}},  // less than a pixel a module
      {0, 360, {}},
      {25, 0, {}},
      {25, -10, {}},
      {25, std::nanf(""), {}},
      {25, INFINITY, {}},
      {25, 3e38f, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(panel_layout(c.modules, c.size), c.expected) << c.modules << " modules at " << c.size;
  }
}

// Lower-case letters go in byte mode, where level M holds 14, 26, 42 and 62 bytes in versions
// 1 to 4 (L and Q hold other amounts, so a wrong level shows at these edges).
TEST(Qr, LevelMAtTheSmallestVersion) {
  struct Case {
    std::size_t bytes;
    int modules;
  };
  const std::vector<Case> cases = {{14, 21}, {15, 25}, {26, 25}, {27, 29}, {42, 29}, {43, 33}, {62, 33}, {63, 37}};
  for (const Case& c : cases) {
    const auto matrix = encode(std::string(c.bytes, 'q'));
    ASSERT_TRUE(matrix) << c.bytes;
    EXPECT_EQ(matrix->size, c.modules) << c.bytes << " bytes";
  }
}

TEST(Qr, MatrixKeepsTheEncodersOrder) {
  const auto matrix = encode("https://duvo.tarnwick.example/pair?code=ABCD-EFGH");
  ASSERT_TRUE(matrix);
  const int n = matrix->size;
  ASSERT_EQ(matrix->dark.size(), static_cast<std::size_t>(n * n));
  // The three finder patterns: dark ring, light ring, dark 3×3 core, at the top left, top right
  // and bottom left, and light separators beside them.
  const auto finder_at = [&](int top, int left) {
    for (int r = 0; r < 7; ++r) {
      for (int c = 0; c < 7; ++c) {
        const bool ring = r == 0 || r == 6 || c == 0 || c == 6;
        const bool core = r >= 2 && r <= 4 && c >= 2 && c <= 4;
        EXPECT_EQ(matrix->at(top + r, left + c), ring || core) << top << "," << left << " +" << r << "," << c;
      }
    }
  };
  finder_at(0, 0);
  finder_at(0, n - 7);
  finder_at(n - 7, 0);
  EXPECT_FALSE(matrix->at(7, 7));
  EXPECT_FALSE(matrix->at(n - 8, 7));
  // The dark module beside the bottom-left finder, and the timing pattern along row 6.
  EXPECT_TRUE(matrix->at(n - 8, 8));
  for (int c = 8; c < n - 8; ++c) EXPECT_EQ(matrix->at(6, c), c % 2 == 0) << c;
}

TEST(Qr, TooLongOrOddInput) {
  EXPECT_FALSE(encode(std::string(3000, 'q')));  // beyond version 40 at M
  EXPECT_TRUE(encode(std::string("a\0b", 3)));
  EXPECT_TRUE(encode("ğüşiöç İ"));
}

TEST(Qr, ItemDrawsThePanelOrAnEmptyBox) {
  gui_app();
  QrItem item;
  item.set_box_size(360);
  EXPECT_FALSE(item.valid());
  EXPECT_EQ(item.implicitWidth(), 360);
  item.set_text(QString::fromStdString(std::string(15, 'q')));
  EXPECT_TRUE(item.valid());
  EXPECT_EQ(item.modules(), 25);
  EXPECT_EQ(item.module_size(), 10);
  EXPECT_EQ(item.implicitWidth(), 330);
  EXPECT_EQ(item.implicitHeight(), 330);
  item.set_text(QString(3000, 'q'));
  EXPECT_FALSE(item.valid());
  EXPECT_EQ(item.implicitWidth(), 360);
}

}  // namespace
