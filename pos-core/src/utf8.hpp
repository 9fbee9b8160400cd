#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 decoding and encoding shared by the modules that count or convert characters.
namespace pos_core::utf8 {

inline constexpr char32_t replacement = U'\uFFFD';

// One step of decoding: the code point at the front of `text` and how many bytes it took.
// An ill-formed sequence gives U+FFFD and the length of its maximal well-formed prefix (at least 1),
// so decoding never stalls and never swallows the byte that broke the sequence.
struct Step {
  char32_t code_point;
  std::size_t length;
  bool valid;
};
Step next(std::string_view text) noexcept;

// The whole text as code points; ill-formed sequences become U+FFFD.
std::u32string decode(std::string_view text);

// Appends the UTF-8 form of one code point; surrogates and values above U+10FFFF become U+FFFD.
void append(std::string& out, char32_t code_point);

std::string encode(std::u32string_view code_points);

// Strict UTF-8, as `next` reads it: no overlong forms, no surrogates, nothing above U+10FFFF.
// Runs of ASCII are passed over eight bytes at a time: the JSON reader checks every string
// with it.
bool valid(std::string_view text) noexcept;

// Number of code points `decode` would give.
std::size_t count(std::string_view text) noexcept;

// Unicode white space trimmed from both ends; ill-formed bytes are kept and end the trim.
std::string_view trim_white_space(std::string_view text) noexcept;

}  // namespace pos_core::utf8
