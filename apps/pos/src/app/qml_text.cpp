#include "app/qml_text.hpp"

#include "utf8.hpp"

namespace pos_app::app {

QString bounded(std::string_view utf8, std::size_t bound) {
  const auto whole = [](std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  };
  // A text of no more bytes than the bound has no more code points either.
  if (utf8.size() <= bound || bound == 0) return whole(utf8);
  // Walk only as far as the bound: the rest of a huge text is never read.
  std::size_t at = 0;
  std::size_t kept_end = 0;
  for (std::size_t n = 0; n < bound; ++n) {
    if (at == utf8.size()) return whole(utf8);
    if (n == bound - 1) kept_end = at;
    at += pos_core::utf8::next(utf8.substr(at)).length;
  }
  if (at == utf8.size()) return whole(utf8);
  return whole(utf8.substr(0, kept_end)) + QChar(0x2026);
}

}  // namespace pos_app::app
