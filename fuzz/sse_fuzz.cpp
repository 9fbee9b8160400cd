// Any body through the event-stream parser: fed whole, a byte at a time and in random chunks it
// gives the same events, and those of a plain line-by-line reading written here. Under a small
// bound, where the chunks split does not change which events come out or whether it overflows.

#include "fuzz_check.hpp"
#include "sse.hpp"
#include "utf8.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using pos_core::sse::FeedResult;
using pos_core::sse::SseEvent;
using pos_core::sse::SseParser;

std::optional<std::uint64_t> reference_retry(std::string_view v) {
  if (v.starts_with('+')) v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  using u128 = unsigned __int128;
  constexpr u128 above = u128{UINT64_MAX} + 1;  // held there once passed, as every larger value is refused
  u128 n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
    n = std::min(n * 10 + static_cast<unsigned>(c - '0'), above);
  }
  if (n > UINT64_MAX) return std::nullopt;
  return static_cast<std::uint64_t>(n);
}

// The body read as one text: decoded, cut at every LF, each line taken as a field.
std::vector<SseEvent> reference(std::string_view body) {
  const std::string text = pos_core::utf8::encode(pos_core::utf8::decode(body));
  std::vector<SseEvent> out;
  SseEvent ev;
  bool pending = false;
  std::size_t start = 0;
  for (std::size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) {
    std::string_view line(text.data() + start, lf - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) {
      if (pending) {
        if (ev.data.ends_with('\n')) ev.data.pop_back();
        out.push_back(std::move(ev));
        ev = SseEvent{};
        pending = false;
      }
      continue;
    }
    if (line.front() == ':') continue;
    const auto colon = line.find(':');
    const std::string_view name = line.substr(0, colon);
    std::string_view value = colon == std::string_view::npos ? std::string_view{} : line.substr(colon + 1);
    if (value.starts_with(' ')) value.remove_prefix(1);
    if (name == "event") {
      ev.event = std::string(value);
    } else if (name == "data") {
      ev.data.append(value).push_back('\n');
    } else if (name == "id") {
      ev.id = std::string(value);
    } else if (name == "retry") {
      ev.retry = reference_retry(value);
    } else {
      continue;
    }
    pending = true;
  }
  return out;
}

// Feeds the body in the given chunk sizes (the last chunk takes the rest); stops at overflow.
FeedResult feed_in(SseParser& parser, std::string_view body, const std::vector<std::size_t>& sizes) {
  FeedResult all;
  std::size_t i = 0;
  auto take = [&](std::string_view chunk) {
    FeedResult r = parser.feed(chunk);
    all.events.insert(all.events.end(), r.events.begin(), r.events.end());
    if (r.overflow) {
      all.overflow = true;
      // A spent parser reports overflow again and nothing else.
      FeedResult again = parser.feed("data: x\n\n");
      FUZZ_CHECK(again.overflow && again.events.empty());
    }
  };
  for (std::size_t n : sizes) {
    if (all.overflow || i > body.size()) break;
    n = std::min(n, body.size() - i);
    take(body.substr(i, n));
    i += n;
  }
  if (!all.overflow && i < body.size()) take(body.substr(i));
  return all;
}

std::vector<std::size_t> random_sizes(fuzz::Rng& rng, std::size_t total) {
  std::vector<std::size_t> sizes;
  for (std::size_t sum = 0; sum < total;) {
    // Mostly short chunks, some empty, now and then a long one.
    std::size_t n = rng.below(8) == 0 ? rng.below(total + 1) : rng.below(6);
    sizes.push_back(n);
    sum += n;
  }
  return sizes;
}

bool is_prefix(const std::vector<SseEvent>& a, const std::vector<SseEvent>& b) {
  return a.size() <= b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  fuzz::Rng rng(body);
  const std::vector<SseEvent> expected = reference(body);

  {
    SseParser parser;
    FeedResult whole = parser.feed(body);
    FUZZ_CHECK(!whole.overflow);
    FUZZ_CHECK(whole.events == expected);
  }
  {
    SseParser parser;
    FeedResult bytes = feed_in(parser, body, std::vector<std::size_t>(size, 1));
    FUZZ_CHECK(!bytes.overflow);
    FUZZ_CHECK(bytes.events == expected);
  }
  for (int round = 0; round < 2; ++round) {
    SseParser parser;
    FeedResult chunks = feed_in(parser, body, random_sizes(rng, size));
    FUZZ_CHECK(!chunks.overflow);
    FUZZ_CHECK(chunks.events == expected);
  }

  // A bound of a few bytes: the events before the overflow, and the overflow itself, are the
  // same however the body is cut.
  const std::size_t bound = 1 + rng.below(64);
  SseParser whole_parser(bound);
  FeedResult whole = feed_in(whole_parser, body, {size});
  FUZZ_CHECK(is_prefix(whole.events, expected));
  FUZZ_CHECK(whole.overflow || whole.events == expected);
  for (int round = 0; round < 2; ++round) {
    SseParser parser(bound);
    FeedResult chunks = feed_in(parser, body, round == 0 ? std::vector<std::size_t>(size, 1) : random_sizes(rng, size));
    FUZZ_CHECK(chunks.overflow == whole.overflow);
    FUZZ_CHECK(chunks.events == whole.events);
  }
  return 0;
}
