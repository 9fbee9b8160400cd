#pragma once
// The reader of the cloud's change notifications: one stream request per session, its
// server-sent events turned into messages for the session over a bounded queue.
//
//   auto [tx, rx] = async::bounded_channel<events::StreamMessage>(events::queue_capacity);
//   co_spawn(ex, events::run_stream(client, token, snapshot.last_event_id, std::move(tx),
//                                   {.abort = reader_abort}), on_done);
//
// The reader never reconnects and never sends an error as a message: when it ends, its
// sender is dropped and the session sees the queue closed, then collects the result.

#include "api/client.hpp"
#include "async/mailbox.hpp"
#include "json/read.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace pos_core::events {

// The JSON carried in an event's data. Only `id` is used by the till (the session's last
// event id) and `data` for the reason of a "closed" event.
struct EventEnvelope {
  std::string id;
  std::string type;
  std::uint32_t version = 0;
  std::optional<std::string> room_id;
  json::Value data;  // any JSON value, null included
  bool operator==(const EventEnvelope&) const = default;
};
POS_JSON_RECORD(EventEnvelope);

struct Opened {
  bool operator==(const Opened&) const = default;
};
struct Event {
  EventEnvelope envelope;
  bool operator==(const Event&) const = default;
};
struct Resync {
  bool operator==(const Resync&) const = default;
};
struct Closed {
  std::string reason;  // empty when the server gave none
  bool operator==(const Closed&) const = default;
};
struct Idle {
  bool operator==(const Idle&) const = default;
};

// The reader's messages to the session.
using StreamMessage = std::variant<Opened, Event, Resync, Closed, Idle>;

inline constexpr std::size_t queue_capacity = 64;

struct StreamOptions {
  // Aborting ends the reader at once with ApiError::Network "aborted", also while it waits for
  // room in the queue. Cancelling the awaiting task does the same.
  api::AbortHandle abort;
  // The stream has no total time-out, but its answer must begin.
  std::chrono::milliseconds head_timeout{15'000};
  // The body of a refused stream request is read within these.
  std::chrono::milliseconds refusal_timeout{15'000};
  std::uint64_t refusal_body_limit = 64u << 10;
  // Probes that end a connection whose peer vanished without closing it.
  api::KeepAlive keep_alive{};
};

// Follows the event stream until it fails, ends or is closed by the server. Success after a
// "closed" event or when the receiving end is gone; otherwise the error that ended it.
//
// Pass the arguments as named values or std::move them: g++ 12 destroys a temporary that is
// passed by value inside a co_await expression twice (also a defaulted argument, which is why
// the options come by overload).
boost::asio::awaitable<api::Result<void>> run_stream(api::ApiClient client, std::string device_token,
                                                     std::optional<std::string> last_event_id,
                                                     async::Sender<StreamMessage> sender, StreamOptions options);
boost::asio::awaitable<api::Result<void>> run_stream(api::ApiClient client, std::string device_token,
                                                     std::optional<std::string> last_event_id,
                                                     async::Sender<StreamMessage> sender);

// The "reason" member of the envelope's data when data is an object and the member a string.
std::optional<std::string> close_reason(const std::optional<EventEnvelope>& envelope);

}  // namespace pos_core::events
