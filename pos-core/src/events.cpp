#include "events.hpp"

#include "api/error.hpp"
#include "json/record.hpp"
#include "sse.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include <fmt/format.h>

#include <exception>
#include <memory>
#include <utility>

namespace pos_core::events {

namespace {

namespace asio = boost::asio;
using api::ApiError;
using async::PushResult;

// A field that takes any JSON value, null included, kept as parsed.
struct AnyValue {
  using type = json::Value;
  static constexpr std::string_view expected() { return "any valid JSON value"; }
  static type read_text(json::TextReader& r) { return r.parse_value(true); }
  static type read_value(const json::Value& v, json::Source) { return v; }
  static void write(json::Writer& w, const type& v) { json::write_value(w, v); }
};

}  // namespace

POS_JSON_DEFINE_RECORD(EventEnvelope,
                       json::record<EventEnvelope>("struct EventEnvelope", json::field("id", &EventEnvelope::id),
                                                   json::field("type", &EventEnvelope::type),
                                                   json::field("version", &EventEnvelope::version),
                                                   json::field("room_id", &EventEnvelope::room_id),
                                                   json::field<AnyValue>("data", &EventEnvelope::data)))

std::optional<std::string> close_reason(const std::optional<EventEnvelope>& envelope) {
  if (!envelope || !envelope->data.is_object()) return std::nullopt;
  // Linear, and the last one wins: data held in document order may repeat a key.
  const json::Value* reason = nullptr;
  for (const auto& [key, value] : envelope->data.as_object()) {
    if (key == "reason") reason = &value;
  }
  if (reason == nullptr || !reason->is_string()) return std::nullopt;
  return reason->as_string();
}

namespace {

std::optional<EventEnvelope> read_envelope(const std::string& data) {
  auto env = json::from_text<EventEnvelope>(data);
  if (!env) return std::nullopt;
  return std::move(*env);
}

// How an abort reaches the reader wherever it waits: the reader runs on its own strand bound
// to `signal`, and an abort posts the emission onto that strand. Emitting only there, and only
// while the reader runs, keeps the signal away from a finished coroutine.
struct CancelLink {
  explicit CancelLink(asio::strand<asio::any_io_executor> s) : strand(std::move(s)) {}
  asio::strand<asio::any_io_executor> strand;
  asio::cancellation_signal signal;  // touched on the strand only
  bool running = false;              // likewise
};

api::AbortHook link_abort(const api::AbortHandle& abort, const std::shared_ptr<CancelLink>& link) {
  return abort.on_abort([link] {
    asio::post(link->strand, [link] {
      if (link->running) link->signal.emit(asio::cancellation_type::terminal);
    });
  });
}

// The stream itself, from the request to the message that ends it.
asio::awaitable<api::Result<void>> follow(api::ApiClient& client, const std::string& token,
                                          const std::optional<std::string>& last_event_id,
                                          async::Sender<StreamMessage>& sender, const StreamOptions& options) {
  auto req = client.request(api::Method::Query, "/pos/events", token, "{}");
  req.set_header("Accept", "text/event-stream");
  if (last_event_id) req.set_header("Last-Event-ID", *last_event_id);
  req.set_abort(options.abort);
  req.set_head_timeout(options.head_timeout);
  req.set_keep_alive(options.keep_alive);

  auto head = co_await client.open(std::move(req));
  if (!head) co_return head.error();
  const unsigned status = head->status();
  if (status < 200 || status > 299) {
    // Bounded in time and size: the stream request itself has no total time-out.
    auto body = co_await head->read_all(options.refusal_timeout, options.refusal_body_limit);
    if (body) {
      if (auto env = api::read_error_envelope(*body)) {
        co_return ApiError::api(static_cast<std::uint16_t>(status), std::move(env->error.code),
                                std::move(env->error.message));
      }
    }
    co_return ApiError::network(fmt::format("status {}", status));
  }

  // A receiver that is gone ends the reader quietly. Messages are named before being pushed:
  // g++ 12 destroys a temporary passed by value inside a co_await twice.
  StreamMessage opened = Opened{};
  if (co_await sender.push(std::move(opened)) != PushResult::sent) co_return api::Result<void>{};
  sse::SseParser parser;
  for (;;) {
    auto chunk = co_await head->next_chunk();
    if (!chunk) co_return chunk.error();
    if (!*chunk) co_return ApiError::network("stream ended");
    auto fed = parser.feed(**chunk);
    if (fed.events.empty() && !fed.overflow) {
      StreamMessage idle = Idle{};
      if (co_await sender.push(std::move(idle)) != PushResult::sent) co_return api::Result<void>{};
      continue;
    }
    for (auto& ev : fed.events) {
      StreamMessage msg = Idle{};
      if (ev.data.empty()) {
        msg = Idle{};
      } else if (ev.event == "resync") {
        msg = Resync{};
      } else if (ev.event == "closed") {
        StreamMessage closed = Closed{close_reason(read_envelope(ev.data)).value_or(std::string())};
        co_await sender.push(std::move(closed));
        co_return api::Result<void>{};
      } else if (auto env = read_envelope(ev.data)) {
        msg = Event{std::move(*env)};
      }
      if (co_await sender.push(std::move(msg)) != PushResult::sent) co_return api::Result<void>{};
    }
    // Events completed before the bound was met have been delivered; the stream cannot go on.
    if (fed.overflow) co_return ApiError::network(std::string(sse::overflow_text));
  }
}

std::string exception_text(const std::exception& e) {
  if (auto* se = dynamic_cast<const boost::system::system_error*>(&e)) {
    if (se->code() == asio::error::operation_aborted) return "aborted";
  }
  return e.what();
}

// On the link's strand. The arguments live in this frame, so the sender is dropped, and the
// session sees the queue closed, as soon as the stream ends.
asio::awaitable<api::Result<void>> run_linked(std::shared_ptr<CancelLink> link, api::ApiClient client,
                                              std::string token, std::optional<std::string> last_event_id,
                                              async::Sender<StreamMessage> sender, StreamOptions options) {
  link->running = true;
  struct Stopped {
    CancelLink& link;
    ~Stopped() { link.running = false; }
  } stopped{*link};
  std::optional<api::Result<void>> out;
  std::string thrown;
  if (!options.abort.aborted()) {
    try {
      out = co_await follow(client, token, last_event_id, sender, options);
    } catch (const std::exception& e) {
      thrown = exception_text(e);
    }
  }
  if (!out) out = ApiError::network(thrown.empty() ? std::string("aborted") : std::move(thrown));
  // Whatever failed once the reader was aborted failed because of the abort.
  if (!*out && options.abort.aborted()) out = ApiError::network("aborted");
  co_return std::move(*out);
}

}  // namespace

asio::awaitable<api::Result<void>> run_stream(api::ApiClient client, std::string device_token,
                                              std::optional<std::string> last_event_id,
                                              async::Sender<StreamMessage> sender, StreamOptions options) {
  auto link = std::make_shared<CancelLink>(asio::make_strand(co_await asio::this_coro::executor));
  const api::AbortHandle abort = options.abort;
  auto hook = link_abort(abort, link);
  // The caller's cancellation aborts the reader; it is not handed to co_spawn itself (see
  // CancelLink).
  auto cs = co_await asio::this_coro::cancellation_state;
  auto slot = cs.slot();
  if (slot.is_connected()) slot.assign([abort](asio::cancellation_type) { abort.abort(); });
  std::optional<api::Result<void>> out;
  try {
    out = co_await asio::co_spawn(
        link->strand,
        run_linked(link, std::move(client), std::move(device_token), std::move(last_event_id), std::move(sender),
                   std::move(options)),
        asio::bind_cancellation_slot(link->signal.slot(), asio::use_awaitable));
  } catch (const std::exception& e) {
    out = ApiError::network(exception_text(e));
  }
  if (slot.is_connected()) slot.clear();
  co_return std::move(*out);
}

asio::awaitable<api::Result<void>> run_stream(api::ApiClient client, std::string device_token,
                                              std::optional<std::string> last_event_id,
                                              async::Sender<StreamMessage> sender) {
  // Not a coroutine: the options are made here, outside the caller's co_await.
  StreamOptions options;
  return run_stream(std::move(client), std::move(device_token), std::move(last_event_id), std::move(sender),
                    std::move(options));
}

}  // namespace pos_core::events
