#include "qr/qr.hpp"

#include <qrencode.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace pos_app::qr {

std::optional<Matrix> encode(std::string_view utf8) {
  struct Free {
    void operator()(QRcode* code) const { QRcode_free(code); }
  };
  std::unique_ptr<QRcode, Free> code;
  if (utf8.find('\0') == std::string_view::npos) {
    const std::string text(utf8);
    // Version 0: the smallest that fits; QR_MODE_8 lets the encoder split the text into the
    // numeric, alphanumeric and byte segments that make it shortest.
    code.reset(QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1));
  } else {
    // Text with NUL bytes cannot go through the string interface: all of it as bytes.
    if (utf8.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;
    code.reset(QRcode_encodeData(static_cast<int>(utf8.size()),
                                 reinterpret_cast<const unsigned char*>(utf8.data()), 0, QR_ECLEVEL_M));
  }
  if (!code || code->width <= 0) return std::nullopt;

  Matrix matrix;
  matrix.size = code->width;
  const std::size_t cells = static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width);
  matrix.dark.resize(cells);
  for (std::size_t i = 0; i < cells; ++i) matrix.dark[i] = code->data[i] & 1u;
  return matrix;
}

PanelLayout panel_layout(int modules, float size) noexcept {
  if (modules <= 0 || !(size > 0) || !std::isfinite(size)) return {};
  const double span = static_cast<double>(modules) + 8.0;
  const double module = std::floor(static_cast<double>(size) / span);
  if (module < 1 || module * span > static_cast<double>(std::numeric_limits<int>::max())) return {};
  const int m = static_cast<int>(module);
  return PanelLayout{m, m * (modules + 8), 4 * m};
}

}  // namespace pos_app::qr
