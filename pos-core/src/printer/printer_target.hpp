#pragma once
#include <cstdint>

namespace pos_core {

// The printer's character set.
enum class CodePage : std::uint8_t {
  PC857,  // code table 13 is selected and text is encoded in code page 857
  ASCII,  // no code-table command; Turkish letters are transliterated
};

}  // namespace pos_core
