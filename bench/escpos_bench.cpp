// Word-wrapping of ticket text: a long note typed without spaces (one word of n characters,
// plain letters and lira signs) and a typical kitchen note. Prints the best time of several runs
// and, for the long words, the ratio to the word half as long: about 2 when the work grows with
// the length of the word.

#include "printer/escpos.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Best of `runs`, in seconds.
template <class F>
double best(int runs, F&& f) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main() {
  namespace ep = pos_core::escpos;
  std::size_t lines = 0;
  for (const char* unit : {"a", "a₺"}) {
    double previous = 0;
    for (std::size_t n = 25'000; n <= 200'000; n *= 2) {
      const std::string word = repeat(unit, std::string_view(unit) == "a" ? n : n / 2);
      const double s = best(5, [&] { lines += ep::word_wrap(word, 48).size(); });
      std::printf("word_wrap one word of %7zu characters (%-4s) %9.3f ms", n, unit, s * 1e3);
      if (previous > 0) std::printf("   x%.2f for twice the length", s / previous);
      std::printf("\n");
      previous = s;
    }
  }
  const std::string note = "2 x Adana kebap acılı, soğansız; yanında közlenmiş biber ve bol limon. "
                           "Masa 12 acele ediyor — ₺ fark yok.";
  const int reps = 20'000;
  const double s = best(5, [&] {
    for (int i = 0; i < reps; ++i) lines += ep::word_wrap(note, 24).size();
  });
  std::printf("word_wrap a kitchen note of %zu bytes at 24 columns %9.3f us\n", note.size(),
              s / reps * 1e6);
  std::printf("(%zu lines)\n", lines);
}
