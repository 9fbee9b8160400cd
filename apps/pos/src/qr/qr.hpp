#pragma once
// QR codes for the pairing screen: the matrix of a text (ISO/IEC 18004 through libqrencode,
// error correction M, the smallest version that holds it, modes chosen by the encoder) and
// the panel's arithmetic. Pure; the QML item that draws it is in qr_item.hpp.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pos_app::qr {

struct Matrix {
  int size = 0;                      // modules per side
  std::vector<std::uint8_t> dark;    // size × size, row by row from the top; 1 = dark
  bool at(int row, int column) const { return dark[static_cast<std::size_t>(row * size + column)] != 0; }
};

// None when the text does not fit any version.
std::optional<Matrix> encode(std::string_view utf8);

// The panel for n modules a side in a box of `size` pixels: whole-pixel modules and a
// four-module quiet zone on every side.
struct PanelLayout {
  int module = 0;  // floor(size ÷ (n + 8)) pixels
  int panel = 0;   // module × (n + 8) pixels square
  int quiet = 0;   // 4 × module pixels
  bool operator==(const PanelLayout&) const = default;
};
PanelLayout panel_layout(int modules, float size) noexcept;

}  // namespace pos_app::qr
