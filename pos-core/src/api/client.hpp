#pragma once
// The client of the cloud panel's HTTP API.
//
// Plain interface over one HTTP/1.1 client with a connection pool; all Beast and TLS code
// lives in transport.cpp. Every call is a coroutine on the caller's executor; copies of
// an ApiClient share one pool and may be used from several tasks and threads at once.
// Servers are checked against the root certificates built into the till (plus any test
// CA in ClientOptions), with SNI and the check of the certificate's name always on.
//
// Pooled connections belong to the io_context of the call that opened them and are
// dropped when it shuts down, so a client may outlive it; a Response may not.

#include "api/commands.hpp"
#include "api/error.hpp"
#include "api/pairing.hpp"
#include "bill.hpp"
#include "business_day.hpp"
#include "json/datetime.hpp"
#include "json/read.hpp"
#include "release/catalog.hpp"
#include "snapshot.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/system/result.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pos_core::api {

template <class T>
using Result = boost::system::result<T, ApiError>;

enum class Method { Get, Post, Put, Query };

// The method token on the wire: "GET", "POST", "PUT", "QUERY".
std::string_view method_token(Method m);

struct Header {
  std::string name;
  std::string value;
  bool sensitive = false;  // kept out of every description of the request
  bool operator==(const Header&) const = default;
};

struct Timeouts {
  std::chrono::milliseconds connect{10'000};   // TCP connect and TLS handshake, per connection
  std::chrono::milliseconds json{15'000};      // every JSON call, set by send
  std::chrono::milliseconds catalog{30'000};   // the public release catalogue
  std::chrono::milliseconds download{600'000};  // a release download
};

struct ClientOptions {
  Timeouts timeouts;
  // Bodies read whole into memory (the JSON answers) stop at this size.
  std::uint64_t json_body_limit = 64ull << 20;
  // Status line and headers of an answer together.
  std::uint32_t header_limit = 64u << 10;
  // PEM certificates trusted besides the built-in roots: for tests with a CA of their own.
  std::vector<std::string> extra_root_certificates;
};

// TCP keep-alive probes on the connection of a request that may stay silent for long (the
// event stream): the first after `idle` without traffic, then one every `interval`; after
// `count` unanswered probes the connection fails, so a peer that vanished without closing
// is noticed.
struct KeepAlive {
  std::chrono::seconds idle{20};
  std::chrono::seconds interval{5};
  int count = 3;
  bool operator==(const KeepAlive&) const = default;
};

namespace detail {
class ClientCore;
class Exchange;
struct AbortState;
}  // namespace detail

class AbortHandle;

// Keeps a function registered with AbortHandle::on_abort; dropping it unregisters it.
class AbortHook {
 public:
  AbortHook() = default;
  AbortHook(AbortHook&& other) noexcept;
  AbortHook& operator=(AbortHook&& other) noexcept;
  AbortHook(const AbortHook&) = delete;
  AbortHook& operator=(const AbortHook&) = delete;
  ~AbortHook();

 private:
  friend class AbortHandle;
  AbortHook(std::shared_ptr<detail::AbortState> state, std::uint64_t id) : state_(std::move(state)), id_(id) {}
  void release();
  std::shared_ptr<detail::AbortState> state_;
  std::uint64_t id_ = 0;
};

// Stops a call from another task or thread: a pending connect, send or body read fails
// with ApiError::Network "aborted". Copies share one state; abort() is idempotent.
class AbortHandle {
 public:
  AbortHandle();
  void abort() const;
  bool aborted() const;

  // Calls `fn` once, when the handle is first aborted (at once if it already is), unless the
  // hook was dropped before. `fn` runs on the aborting thread under the handle's lock: it must
  // not block nor touch this handle.
  [[nodiscard]] AbortHook on_abort(std::function<void()> fn) const;

 private:
  friend class detail::ClientCore;
  friend class detail::Exchange;
  std::shared_ptr<detail::AbortState> state_;
};

// A request ready to be sent by the ApiClient that built it. A fault met while building
// it (a malformed address, a header value with a control character) is kept and fails
// the call before anything is sent.
class Request {
 public:
  Method method() const { return method_; }
  const std::string& url() const { return url_; }
  const std::vector<Header>& headers() const { return headers_; }
  std::optional<std::string_view> header(std::string_view name) const;
  const std::optional<std::string>& body() const { return body_; }
  std::optional<std::chrono::milliseconds> timeout() const { return timeout_; }
  std::optional<std::chrono::milliseconds> head_timeout() const { return head_timeout_; }
  const std::optional<KeepAlive>& keep_alive() const { return keep_alive_; }
  std::optional<std::uint64_t> body_limit() const { return body_limit_; }
  const std::optional<std::string>& error() const { return error_; }
  const AbortHandle& abort_handle() const { return abort_; }

  // Sets a header, replacing one of the same name (names compare case-insensitively).
  Request& set_header(std::string_view name, std::string_view value, bool sensitive = false);
  // Authorization "Bearer {token}", sensitive.
  Request& set_bearer(std::string_view token);
  Request& set_body(std::string body, std::string_view content_type);
  // Total time-out from the start of sending until the whole body is read; none by default.
  Request& set_timeout(std::optional<std::chrono::milliseconds> t);
  // Time-out from the start of the call until the head of the answer has arrived; none by
  // default. For a request without a total time-out whose answer must still begin.
  Request& set_head_timeout(std::optional<std::chrono::milliseconds> t);
  // TCP keep-alive on the connection that carries the request; off by default.
  Request& set_keep_alive(std::optional<KeepAlive> k);
  // Largest body accepted; none by default (streams and downloads).
  Request& set_body_limit(std::optional<std::uint64_t> limit);
  Request& set_abort(AbortHandle handle);

 private:
  friend class ApiClient;
  friend class detail::ClientCore;
  void fail(std::string text);

  Method method_ = Method::Get;
  std::string url_;
  std::string target_;  // origin form sent on the request line
  std::vector<Header> headers_;
  std::optional<std::string> body_;
  std::optional<std::chrono::milliseconds> timeout_;
  std::optional<std::chrono::milliseconds> head_timeout_;
  std::optional<KeepAlive> keep_alive_;
  std::optional<std::uint64_t> body_limit_;
  std::optional<std::string> error_;
  AbortHandle abort_;
};

// The head of an answer with its body still to be read. Reading the whole body of a
// keep-alive answer gives its connection back to the pool; dropping or discarding the
// answer before that closes the connection.
class Response {
 public:
  Response(Response&&) noexcept;
  Response& operator=(Response&&) noexcept;
  ~Response();

  std::uint16_t status() const;
  // The first value of a header of the answer.
  std::optional<std::string> header(std::string_view name) const;

  // The next piece of the body as it arrives; none at the end of the body.
  boost::asio::awaitable<Result<std::optional<std::string>>> next_chunk();
  // The rest of the body, within the request's body limit.
  boost::asio::awaitable<Result<std::string>> read_all();
  // The rest of the body within a time-out and a size of its own, for an answer whose
  // request has none (the refusal of a stream): a longer body fails as Network.
  boost::asio::awaitable<Result<std::string>> read_all(std::chrono::milliseconds timeout, std::uint64_t limit);
  // The rest of the body written to a new file (replaced if it exists); its size.
  boost::asio::awaitable<Result<std::uint64_t>> write_to(std::filesystem::path file);
  // Drops the body unread and closes the connection.
  void discard();
  AbortHandle abort_handle() const;

 private:
  friend class detail::ClientCore;
  explicit Response(std::shared_ptr<detail::Exchange> x);
  std::shared_ptr<detail::Exchange> x_;
};

// Why the client could never reach a server at `address` (trailing "/" removed first), or none:
// it must parse as an absolute http or https URL with a host, a port from 1 to 65535 when it
// names one, and nothing but scheme, host, port and path. The text is the one every call made
// with such an address would fail with.
std::optional<std::string> server_address_fault(std::string_view address);

class ApiClient {
 public:
  // Builds the client for a server address; trailing "/" are removed. The address is not
  // checked here: a malformed one makes every call fail with ApiError::Network. Fails only
  // when the TLS set-up cannot be built, with its error text.
  static boost::system::result<ApiClient, std::string> create(std::string_view server_address,
                                                               ClientOptions options = {});

  const std::string& base_url() const { return base_url_; }
  const ClientOptions& options() const;
  const Timeouts& timeouts() const { return options().timeouts; }

  // "{base_url}/api/v1{path}".
  std::string url(std::string_view path) const;

  // A bare request to base_url followed by `below_base` (starting with "/"), with only
  // the client's default headers (User-Agent, Accept "*/*").
  Request start(Method method, std::string_view below_base) const;

  // A JSON call under /api/v1: Accept and Content-Type "application/json", the compact
  // JSON body, and Authorization "Bearer {}" when a device token is given.
  Request request(Method method, std::string_view path, std::optional<std::string_view> device_token,
                  std::string body_json) const;

  // Sends a request and returns the head of its answer. 1xx answers are skipped and
  // redirects are not followed. A request sent on a reused connection that turns out to be
  // closed before any byte of the answer arrives is sent once more on a new connection.
  boost::asio::awaitable<Result<Response>> open(Request request) const;

  // A JSON call up to its body: sets the JSON time-out and body limit, maps transport
  // failures, gateway statuses (502-504) and refusals to ApiError, and returns the text of
  // a 2xx body for the caller to read.
  boost::asio::awaitable<Result<std::string>> send_text(Request request) const;

  // A JSON call whose 2xx body is read as the JSON text of T; a body that does not read
  // is ApiError::Decode with the reader's error text.
  template <class T>
  boost::asio::awaitable<Result<T>> send(Request request) const {
    auto text = co_await send_text(std::move(request));
    if (!text) co_return text.error();
    auto record = json::from_text<T>(*text);
    if (!record) co_return ApiError::decode(record.error().text());
    co_return std::move(*record);
  }

  // ---- the calls ----
  // Each builds its request at once from its arguments, which need not outlive the call.

  // QUERY /pos/snapshot: the Snapshot read from the parsed answer, and the answer written
  // back compactly with sorted keys (the snapshot cache text).
  boost::asio::awaitable<Result<SnapshotAnswer>> snapshot(std::string_view device_token) const;
  // QUERY /pos/bills/{bill id}.
  boost::asio::awaitable<Result<BillDetail>> bill(std::string_view device_token, std::string_view bill_id) const;
  // QUERY /pos/business-days/{date "%Y-%m-%d"}.
  boost::asio::awaitable<Result<BusinessDay>> business_day(std::string_view device_token, json::Date date) const;
  // QUERY /pos/releases/latest with {"channel":"STABLE","current_version":…}.
  boost::asio::awaitable<Result<LatestRelease>> latest_release(std::string_view device_token,
                                                               std::string_view current_version) const;
  // GET {base_url}/duvo/latest.json, without a token. A status outside 2xx is ApiError::Api
  // "DESKTOP_CATALOG" with the status text as its message; the body is not read.
  boost::asio::awaitable<Result<Catalog>> catalog() const;
  // GET /pos/releases/{release id}/binary: the executable's bytes, unchecked. A status
  // outside 2xx is ApiError::Api "RELEASE_DOWNLOAD"; a body cut short is ApiError::Network.
  boost::asio::awaitable<Result<std::vector<std::uint8_t>>> download_release(std::string_view device_token,
                                                                             std::string_view release_id) const;
  // The same download written to a new file (replaced if it exists) instead of memory; its
  // size. A failed download may leave a partial file behind.
  boost::asio::awaitable<Result<std::uint64_t>> download_release_to(std::string_view device_token,
                                                                    std::string_view release_id,
                                                                    std::filesystem::path file) const;
  // The head of the same download, for a caller that reads the body itself piece by piece:
  // a status outside 2xx is ApiError::Api "RELEASE_DOWNLOAD" with the body unread, and a body
  // longer than `body_limit` (by its Content-Length or as it arrives) fails as
  // ApiError::Network.
  boost::asio::awaitable<Result<Response>> open_release_download(std::string_view device_token,
                                                                 std::string_view release_id,
                                                                 std::uint64_t body_limit) const;

  // A remote command with its idempotency key: the same key for every resend of one command,
  // a new one (new_idempotency_key) for every new command. The reply must be the command's
  // kind of record; another record is ApiError::Decode.
  boost::asio::awaitable<Result<RemoteReply>> execute(std::string_view device_token, const RemoteCommand& command,
                                                      std::string_view idempotency_key) const;

  // POST /pos/pairing, without Authorization.
  boost::asio::awaitable<Result<PairingStarted>> start_pairing(std::string_view device_model,
                                                               std::string_view app_version) const;
  // POST /pos/pairing/token, without Authorization; refusals while pairing carry the codes
  // that pairing_code() tells apart.
  boost::asio::awaitable<Result<PairingToken>> poll_pairing(std::string_view device_code) const;
  // POST /pos/heartbeat.
  boost::asio::awaitable<Result<HeartbeatAck>> heartbeat(std::string_view device_token,
                                                         const HeartbeatRequest& body) const;

 private:
  ApiClient(std::shared_ptr<detail::ClientCore> core, std::string base_url);
  std::shared_ptr<detail::ClientCore> core_;
  std::string base_url_;
};

// An id put into a path as one segment: every byte but the unreserved ones
// (letters, digits, "-", ".", "_", "~") percent-encoded with upper-case digits.
std::string path_segment(std::string_view id);

// A fresh random UUID version 4, lower-case with hyphens.
std::string new_idempotency_key();

}  // namespace pos_core::api
