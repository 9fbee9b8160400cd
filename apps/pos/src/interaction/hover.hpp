#pragma once
// The fill a pressable element shows while the pointer is over it.

#include <cstdint>

namespace pos_app::interaction {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;
};

// A transparent fill shows ink at alpha 14; dark fills (r + g + b ≤ 450) move about 16 %
// towards white, light ones darken to about 92 %. Alpha is kept. Integer arithmetic, so the
// result is the same on every machine.
constexpr Rgba hover_colour(Rgba c) noexcept {
  if (c.a == 0) return Rgba{0x1C, 0x19, 0x17, 14};
  auto lighten = [](std::uint8_t v) {
    const unsigned out = v + ((255u - v) * 20976u) / 131072u;
    return static_cast<std::uint8_t>(out > 255u ? 255u : out);
  };
  auto darken = [](std::uint8_t v) { return static_cast<std::uint8_t>((v * 482356u) / 524288u); };
  if (unsigned{c.r} + c.g + c.b <= 450u) return Rgba{lighten(c.r), lighten(c.g), lighten(c.b), c.a};
  return Rgba{darken(c.r), darken(c.g), darken(c.b), c.a};
}

}  // namespace pos_app::interaction
