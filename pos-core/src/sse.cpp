#include "sse.hpp"

#include "utf8.hpp"

#include <limits>
#include <utility>

namespace pos_core::sse {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// An unsigned decimal with one optional leading "+"; nothing else, no bound beyond 2^64 - 1.
std::optional<std::uint64_t> parse_retry(std::string_view v) {
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  std::uint64_t n = 0;
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  for (char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
    auto d = static_cast<std::uint64_t>(c - '0');
    if (n > (max - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

}  // namespace

// Well-formed sequences (Unicode Table 3-7) decoded byte by byte; when a byte cannot continue the
// sequence under way, that sequence's bytes so far are one maximal subpart and give one U+FFFD, and
// the byte is read again as the start of a new sequence.
void SseParser::Utf8Decoder::decode(std::string_view in, std::string& out) {
  out.reserve(out.size() + in.size());
  for (std::size_t i = 0; i < in.size();) {
    auto b = static_cast<std::uint8_t>(in[i]);
    if (need > 0) {
      if (b >= lo && b <= hi) {
        code_point = (code_point << 6) | (b & 0x3Fu);
        lo = 0x80;
        hi = 0xBF;
        if (--need == 0) utf8::append(out, code_point);
        ++i;
      } else {
        out.append(replacement);
        need = 0;  // read b again as a lead byte
      }
      continue;
    }
    ++i;
    lo = 0x80;
    hi = 0xBF;
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      code_point = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      code_point = b & 0x0Fu;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      code_point = b & 0x07u;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      out.append(replacement);
    }
  }
}

FeedResult SseParser::feed(std::string_view chunk) {
  FeedResult result;
  if (overflowed_) {
    result.overflow = true;
    return result;
  }
  // Between calls the buffer holds no LF, so only the new text needs searching.
  std::size_t pos = buffer_.size();
  decoder_.decode(chunk, buffer_);
  std::size_t start = 0;
  for (;;) {
    auto lf = buffer_.find('\n', pos);
    if (lf == std::string::npos) break;
    std::string_view line(buffer_.data() + start, lf - start);
    // Checked before the line is used, so the outcome does not depend on where chunks split.
    if (collected_bytes() + line.size() > max_bytes_) {
      spend();
      result.overflow = true;
      return result;
    }
    process_line(line, result.events);
    start = pos = lf + 1;
  }
  buffer_.erase(0, start);
  if (collected_bytes() + buffer_.size() > max_bytes_) {
    spend();
    result.overflow = true;
  }
  return result;
}

void SseParser::process_line(std::string_view line, std::vector<SseEvent>& out) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty()) {
    if (pending_) dispatch(out);
    return;
  }
  if (line.front() == ':') return;

  std::string_view name = line;
  std::string_view value;
  if (auto colon = line.find(':'); colon != std::string_view::npos) {
    name = line.substr(0, colon);
    value = line.substr(colon + 1);
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  }

  if (name == "event") {
    event_.emplace(value);
  } else if (name == "data") {
    data_.append(value);
    data_.push_back('\n');
  } else if (name == "id") {
    id_.emplace(value);
  } else if (name == "retry") {
    retry_ = parse_retry(value);
  } else {
    return;
  }
  pending_ = true;
}

void SseParser::dispatch(std::vector<SseEvent>& out) {
  SseEvent ev{retry_, std::move(data_), std::move(id_), std::move(event_)};
  if (!ev.data.empty() && ev.data.back() == '\n') ev.data.pop_back();
  out.push_back(std::move(ev));
  clear_event();
}

void SseParser::clear_event() {
  retry_.reset();
  data_.clear();
  id_.reset();
  event_.reset();
  pending_ = false;
}

std::size_t SseParser::collected_bytes() const {
  return data_.size() + (id_ ? id_->size() : 0) + (event_ ? event_->size() : 0);
}

void SseParser::spend() {
  overflowed_ = true;
  clear_event();
  std::string().swap(data_);
  std::string().swap(buffer_);
}

}  // namespace pos_core::sse
