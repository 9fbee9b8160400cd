#pragma once
// What the fuzz targets share: a check that names the broken property before it aborts (so the
// fuzzer keeps the input), and a small generator for choices derived from the input itself.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzz {

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::abort();
}

// splitmix64, seeded from the input, so a crash replays from its input file alone.
class Rng {
 public:
  explicit Rng(std::string_view seed) {
    for (unsigned char c : seed) state_ = (state_ ^ c) * 0x100000001B3ull;
  }
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform enough in [0, n); n > 0.
  std::uint64_t below(std::uint64_t n) { return next() % n; }

 private:
  std::uint64_t state_ = 0xCBF29CE484222325ull;
};

}  // namespace fuzz

#define FUZZ_CHECK(cond) ((cond) ? void(0) : ::fuzz::fail(#cond, __FILE__, __LINE__))
