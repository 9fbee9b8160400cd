#pragma once
// Parser of a server-sent-event body ("text/event-stream"), fed chunk by chunk.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pos_core::sse {

// One dispatched event. `data` holds the event's data lines joined by LF.
struct SseEvent {
  std::optional<std::uint64_t> retry;
  std::string data;
  std::optional<std::string> id;
  std::optional<std::string> event;

  bool operator==(const SseEvent&) const = default;
};

// What one chunk completed. `overflow` is set once the event under way (its unfinished line plus
// the fields collected so far) outgrew the parser's bound; the parser is then spent and every later
// call reports overflow again with no events. The reader ends the stream as a network failure.
struct FeedResult {
  std::vector<SseEvent> events;
  bool overflow = false;
};

// Bound on what an unfinished event may hold, so that a body without line ends cannot grow the
// buffer without limit.
inline constexpr std::size_t max_event_bytes = std::size_t{4} * 1024 * 1024;

// Log text for an overflow.
inline constexpr std::string_view overflow_text = "event stream: event larger than 4 MiB";

// One parser per connection, fed by one task at a time.
class SseParser {
 public:
  SseParser() = default;
  // `max_bytes` replaces `max_event_bytes`; for tests.
  explicit SseParser(std::size_t max_bytes) : max_bytes_(max_bytes) {}

  // Takes the next raw bytes of the body and returns the events they complete, in stream order.
  // Bytes are decoded as UTF-8 across calls: a character split between chunks arrives whole, and
  // each maximal ill-formed subpart becomes one U+FFFD.
  FeedResult feed(std::string_view chunk);

 private:
  // Incremental UTF-8 decoder; its state carries an unfinished sequence to the next chunk.
  struct Utf8Decoder {
    void decode(std::string_view in, std::string& out);

    std::uint32_t code_point = 0;
    std::uint8_t need = 0;  // continuation bytes still expected
    std::uint8_t lo = 0x80;
    std::uint8_t hi = 0xBF;
  };

  void process_line(std::string_view line, std::vector<SseEvent>& out);
  void dispatch(std::vector<SseEvent>& out);
  void clear_event();
  std::size_t collected_bytes() const;
  void spend();

  std::size_t max_bytes_ = max_event_bytes;
  Utf8Decoder decoder_;

  std::optional<std::uint64_t> retry_;
  std::string data_;
  std::optional<std::string> id_;
  std::optional<std::string> event_;
  std::string buffer_;  // decoded text not yet ended by LF
  bool pending_ = false;
  bool overflowed_ = false;
};

}  // namespace pos_core::sse
