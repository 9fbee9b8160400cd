// The HTTP/1.1 transport of the cloud client: connections, TLS, the pool, request writing
// and answer reading. This is the only file of the client that includes Beast and asio ssl.
//
// Every operation on a connection runs on that connection's strand, and so do its
// watchdog (connect and total time-outs) and aborts from other tasks: a time-out or an
// abort closes the socket, which ends the pending operation, and the connection's stop
// reason then words the error.

#include "api/transport.hpp"

#include "version.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/optional.hpp>

#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <utility>

namespace pos_core::api {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

namespace detail {

extern const unsigned char root_certificates_pem[];
extern const std::size_t root_certificates_pem_size;

namespace {

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
constexpr std::size_t max_idle_connections = 8;
constexpr auto idle_lifetime = std::chrono::seconds(90);
constexpr std::size_t read_piece_size = 64 * 1024;

enum class Stop { None, ConnectTimeout, HeadTimeout, TotalTimeout, Aborted };

// A coroutine whose task was cancelled throws when it starts its next operation; the
// call then ends like any other failure.
std::string exception_text(const std::exception& e) {
  if (auto* se = dynamic_cast<const boost::system::system_error*>(&e)) {
    if (se->code() == asio::error::operation_aborted) return "cancelled";
  }
  return e.what();
}

}  // namespace

class Connection;

struct AbortState {
  std::mutex mutex;
  bool aborted = false;
  std::weak_ptr<Connection> current;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> hooks;
  std::uint64_t next_hook = 1;
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  using Strand = asio::strand<asio::any_io_executor>;

  Connection(Strand strand, ssl::context* tls)
      : strand(strand), resolver(strand), plain(strand), watchdog(strand) {
    if (tls) this->tls.emplace(strand, *tls);
  }

  asio::execution_context& context() { return asio::query(strand.get_inner_executor(), asio::execution::context); }

  tcp::socket& socket() { return tls ? tls->next_layer() : plain; }

  // Runs f with the stream that carries HTTP: the TLS stream or the plain socket.
  template <class F>
  auto with_stream(F&& f) {
    if (tls) return f(*tls);
    return f(plain);
  }

  bool stopped() const { return stop_reason != Stop::None; }

  // Ends whatever is pending on the connection; it is never used again.
  void stop(Stop why) {
    if (stop_reason == Stop::None) stop_reason = why;
    close();
  }

  void close() {
    error_code ignored;
    resolver.cancel();
    socket().close(ignored);
    connected = false;
  }

  // Arms the watchdog for a deadline; none disarms it.
  void arm(std::optional<Clock::time_point> deadline, Stop why) {
    ++watchdog_generation;
    if (!deadline) {
      watchdog.cancel();
      return;
    }
    watchdog.expires_at(*deadline);
    watchdog.async_wait([self = shared_from_this(), g = watchdog_generation, why](error_code ec) {
      if (ec || g != self->watchdog_generation) return;
      self->stop(why);
    });
  }
  void disarm() { arm(std::nullopt, Stop::None); }

  // Best effort, like no_delay: a socket that refuses an option keeps the system's default.
  void keep_alive(const KeepAlive& k) {
    const int fd = socket().native_handle();
    const int on = 1;
    const int idle = static_cast<int>(k.idle.count());
    const int interval = static_cast<int>(k.interval.count());
    const int count = k.count;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
#if defined(TCP_KEEPIDLE)
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
#elif defined(TCP_KEEPALIVE)
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPALIVE, &idle, sizeof idle);
#endif
#if defined(TCP_KEEPINTVL)
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
#endif
#if defined(TCP_KEEPCNT)
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
#endif
  }

  // An idle connection that has anything to read (data, end of stream, an error) was
  // closed or spoken to by the server while it waited in the pool.
  bool looks_closed() {
    if (!socket().is_open()) return true;
    pollfd p{};
    p.fd = socket().native_handle();
    p.events = POLLIN | POLLRDHUP;
    return ::poll(&p, 1, 0) != 0;
  }

  // The error text of a failed operation, worded by the reason the connection was stopped.
  std::string failure(std::string_view what, const error_code& ec) const {
    switch (stop_reason) {
      case Stop::ConnectTimeout: return "connection set-up timed out";
      case Stop::HeadTimeout: return "timed out waiting for the answer head";
      case Stop::TotalTimeout: return "request timed out";
      case Stop::Aborted: return "aborted";
      case Stop::None: break;
    }
    return fmt::format("{}: {}", what, ec.message());
  }

  asio::awaitable<std::optional<std::string>> connect(const Endpoint& ep) {
    auto [rec, results] = co_await resolver.async_resolve(ep.host, ep.port, tcp::resolver::numeric_service, use_tuple);
    if (stopped() || rec) co_return failure(fmt::format("resolving {}", ep.host), rec);
    error_code last = asio::error::host_not_found;
    bool up = false;
    for (const auto& entry : results) {
      if (stopped()) break;
      error_code ignored;
      socket().close(ignored);
      auto [cec] = co_await socket().async_connect(entry.endpoint(), use_tuple);
      if (!cec) {
        up = true;
        break;
      }
      last = cec;
    }
    if (stopped() || !up) co_return failure(fmt::format("connecting to {}:{}", ep.host, ep.port), last);
    error_code ignored;
    socket().set_option(tcp::no_delay(true), ignored);
    if (tls) {
      if (auto err = prepare_tls(ep.host)) co_return err;
      auto [hec] = co_await tls->async_handshake(ssl::stream_base::client, use_tuple);
      if (stopped()) co_return failure("", hec);
      if (hec) {
        std::string text = fmt::format("TLS handshake with {}: {}", ep.host, hec.message());
        long verify = SSL_get_verify_result(tls->native_handle());
        if (verify != X509_V_OK) text += fmt::format(" ({})", X509_verify_cert_error_string(verify));
        co_return text;
      }
    }
    connected = true;
    co_return std::nullopt;
  }

  Strand strand;
  tcp::resolver resolver;
  tcp::socket plain;
  std::optional<ssl::stream<tcp::socket>> tls;
  asio::steady_timer watchdog;
  std::uint64_t watchdog_generation = 0;
  beast::flat_buffer buffer;
  Stop stop_reason = Stop::None;
  bool connected = false;
  bool reused = false;  // has answered a request before and waited in the pool
  Clock::time_point idle_since{};
  std::shared_ptr<AbortState> owner;  // the abort state of the call using the connection

 private:
  // SNI (for names only: an address is not sent as a server name) and the check of the
  // certificate's name or address, which OpenSSL makes part of the chain verification.
  std::optional<std::string> prepare_tls(const std::string& host) {
    SSL* s = tls->native_handle();
    X509_VERIFY_PARAM* param = SSL_get0_param(s);
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    error_code aec;
    asio::ip::make_address(host, aec);
    bool ok = true;
    if (!aec) {
      ok = X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1;
    } else {
      ok = SSL_set_tlsext_host_name(s, host.c_str()) == 1 &&
           X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size()) == 1;
    }
    if (!ok) {
      ERR_clear_error();
      return fmt::format("TLS set-up for {} failed", host);
    }
    return std::nullopt;
  }
};

class ClientCore;

// Empties the pools of every client on an execution context when that context shuts
// down, so that an ApiClient may outlive the io_context its connections belong to.
class PoolService : public asio::execution_context::service {
 public:
  static asio::execution_context::id id;
  explicit PoolService(asio::execution_context& ctx) : service(ctx) {}
  void add(std::weak_ptr<ClientCore> core) {
    std::lock_guard lock(mutex_);
    cores_.push_back(std::move(core));
  }
  void shutdown() override;

 private:
  std::mutex mutex_;
  std::vector<std::weak_ptr<ClientCore>> cores_;
};

asio::execution_context::id PoolService::id;

class ClientCore : public std::enable_shared_from_this<ClientCore> {
 public:
  ClientOptions options;
  EndpointResult endpoint;
  std::optional<ssl::context> tls;

  std::shared_ptr<Connection> fresh(Connection::Strand strand) {
    return std::make_shared<Connection>(strand, endpoint->tls ? &*tls : nullptr);
  }

  // An idle connection on the caller's execution context, or a new one.
  std::shared_ptr<Connection> acquire(const asio::any_io_executor& ex) {
    auto* ctx = &asio::query(ex, asio::execution::context);
    const auto now = Clock::now();
    std::shared_ptr<Connection> found;
    std::vector<std::shared_ptr<Connection>> expired;
    bool known = false;
    {
      std::lock_guard lock(pool_mutex);
      known = std::find(contexts.begin(), contexts.end(), ctx) != contexts.end();
      if (!known) contexts.push_back(ctx);
      for (auto it = idle.begin(); it != idle.end();) {
        if (now - (*it)->idle_since > idle_lifetime) {
          expired.push_back(*it);
          it = idle.erase(it);
        } else {
          ++it;
        }
      }
      for (auto it = idle.rbegin(); it != idle.rend(); ++it) {
        if (&(*it)->context() == ctx) {
          found = *it;
          idle.erase(std::next(it).base());
          break;
        }
      }
    }
    if (!known) asio::use_service<PoolService>(*ctx).add(weak_from_this());
    for (auto& c : expired) asio::post(c->strand, [c] { c->close(); });
    if (found) return found;
    return fresh(asio::make_strand(ex));
  }

  // On the connection's strand, after a whole answer was read from it.
  void release(std::shared_ptr<Connection> c) {
    c->reused = true;
    c->idle_since = Clock::now();
    c->owner.reset();
    std::shared_ptr<Connection> evicted;
    {
      std::lock_guard lock(pool_mutex);
      if (idle.size() >= max_idle_connections) {
        evicted = idle.front();
        idle.erase(idle.begin());
      }
      idle.push_back(std::move(c));
    }
    if (evicted) asio::post(evicted->strand, [evicted] { evicted->close(); });
  }

  // The context is shutting down: its connections go now, while it can still close them.
  void forget(asio::execution_context* ctx) {
    std::vector<std::shared_ptr<Connection>> gone;
    {
      std::lock_guard lock(pool_mutex);
      std::erase(contexts, ctx);
      for (auto it = idle.begin(); it != idle.end();) {
        if (&(*it)->context() == ctx) {
          gone.push_back(*it);
          it = idle.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto& c : gone) c->close();
  }

  asio::awaitable<std::optional<Result<Response>>> run_call(std::shared_ptr<Connection> conn, Request req);

 private:
  asio::awaitable<std::optional<Result<Response>>> exchange(std::shared_ptr<Exchange> x,
                                                            std::shared_ptr<Connection> conn, Request req);

  std::mutex pool_mutex;
  std::vector<std::shared_ptr<Connection>> idle;
  std::vector<asio::execution_context*> contexts;  // those whose PoolService knows this client
};

void PoolService::shutdown() {
  std::vector<std::weak_ptr<ClientCore>> cores;
  {
    std::lock_guard lock(mutex_);
    cores.swap(cores_);
  }
  for (auto& w : cores) {
    if (auto core = w.lock()) core->forget(&context());
  }
}

// One call from the moment its connection is chosen until its body is read or dropped.
class Exchange : public std::enable_shared_from_this<Exchange> {
 public:
  Exchange(std::shared_ptr<ClientCore> core, AbortHandle abort) : core(std::move(core)), abort(std::move(abort)) {}

  ~Exchange() {
    if (conn) {
      auto c = std::move(conn);
      asio::post(c->strand, [c] {
        c->disarm();
        c->owner.reset();
        c->close();
      });
    }
  }

  // Ties the call to a connection so that an abort reaches it. False when already aborted.
  bool bind(std::shared_ptr<Connection> c) {
    conn = std::move(c);
    auto& st = abort.state_;
    std::lock_guard lock(st->mutex);
    if (st->aborted) return false;
    st->current = conn;
    conn->owner = st;
    return true;
  }

  // Gives the connection back to the pool when it can carry another request.
  void finish() {
    done = true;
    if (!conn) return;
    auto c = std::move(conn);
    c->disarm();
    const bool keep = parser && parser->keep_alive() && c->buffer.size() == 0 && !c->stopped() && c->connected;
    if (keep) {
      core->release(std::move(c));
    } else {
      c->owner.reset();
      c->close();
    }
  }

  // Drops a connection whose answer will not be read to its end.
  void drop() {
    if (!conn) return;
    auto c = std::move(conn);
    c->disarm();
    c->owner.reset();
    c->close();
  }

  // On the strand: the next piece of the body into dst (room for `room` bytes); 0 at the end
  // of the body.
  asio::awaitable<Result<std::size_t>> read_piece(char* dst, std::size_t room) {
    for (;;) {
      if (done) co_return std::size_t{0};
      if (!conn) co_return ApiError::network("the body of this answer was dropped");
      auto& body = parser->get().body();
      body.data = dst;
      body.size = room;
      auto [ec, n] = co_await conn->with_stream(
          [&](auto& s) { return http::async_read_some(s, conn->buffer, *parser, use_tuple); });
      if (ec == http::error::need_buffer) ec = {};
      const std::size_t got = room - body.size;
      if (ec) {
        auto text = conn->failure("reading the answer body", ec);
        drop();
        co_return ApiError::network(std::move(text));
      }
      if (parser->is_done()) finish();
      if (got > 0) co_return got;
    }
  }

  // Runs a body read; a throw (a cancelled task, no memory) drops the connection.
  template <class T>
  asio::awaitable<Result<T>> guarded(asio::awaitable<Result<T>> inner) {
    try {
      co_return co_await std::move(inner);
    } catch (const std::exception& e) {
      drop();
      co_return ApiError::network(exception_text(e));
    }
  }

  std::vector<char>& piece_buffer() {
    if (piece.empty()) piece.resize(read_piece_size);
    return piece;
  }

  asio::awaitable<Result<std::optional<std::string>>> read_chunk() {
    auto& buf = piece_buffer();
    auto n = co_await read_piece(buf.data(), buf.size());
    if (!n) co_return n.error();
    if (*n == 0) co_return std::optional<std::string>{};
    co_return std::optional<std::string>(std::string(buf.data(), *n));
  }

  // The body is read straight into the string it is returned in, sized from Content-Length
  // when the answer has one: a large answer then costs one allocation and no extra copy.
  asio::awaitable<Result<std::string>> read_rest() {
    std::string out;
    if (auto length = parser->content_length()) {
      // The parser has already held the length against the body limit. A length beyond this
      // is not trusted up front (a download has no limit): the string grows as bytes arrive.
      constexpr std::uint64_t most_reserved = 8u << 20;
      out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*length, most_reserved)));
    }
    out.resize(out.capacity());
    std::size_t used = 0;
    for (;;) {
      if (out.size() - used < read_piece_size / 4) out.resize(std::max(out.size() * 2, used + read_piece_size));
      auto n = co_await read_piece(out.data() + used, out.size() - used);
      if (!n) co_return n.error();
      if (*n == 0) {
        out.resize(used);
        co_return out;
      }
      used += *n;
    }
  }

  // The rest of the body under a watchdog and a size of its own.
  asio::awaitable<Result<std::string>> read_rest_within(std::chrono::milliseconds timeout, std::uint64_t limit) {
    if (conn) conn->arm(Clock::now() + timeout, Stop::TotalTimeout);
    std::string out;
    auto& buf = piece_buffer();
    for (;;) {
      auto n = co_await read_piece(buf.data(), buf.size());
      if (!n) co_return n.error();
      if (*n == 0) co_return out;
      if (out.size() + *n > limit) {
        drop();
        co_return ApiError::network(fmt::format("answer body larger than {} bytes", limit));
      }
      out.append(buf.data(), *n);
    }
  }

  asio::awaitable<Result<std::uint64_t>> write_rest(std::filesystem::path path) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
      drop();
      co_return ApiError::network(fmt::format("cannot create {}", path.string()));
    }
    std::uint64_t total = 0;
    auto& buf = piece_buffer();
    for (;;) {
      auto n = co_await read_piece(buf.data(), buf.size());
      if (!n) co_return n.error();
      if (*n == 0) break;
      file.write(buf.data(), static_cast<std::streamsize>(*n));
      if (!file) {
        drop();
        co_return ApiError::network(fmt::format("cannot write {}", path.string()));
      }
      total += *n;
    }
    file.close();
    if (!file) co_return ApiError::network(fmt::format("cannot write {}", path.string()));
    co_return total;
  }

  std::shared_ptr<ClientCore> core;
  AbortHandle abort;
  std::shared_ptr<Connection> conn;
  std::optional<http::response_parser<http::buffer_body>> parser;
  std::vector<char> piece;  // for chunk reads and file writes, made on first use
  std::uint16_t status = 0;
  bool done = false;
};

namespace {

http::request<http::string_body> build_message(const Request& req, const Endpoint& ep,
                                                std::string_view target) {
  http::request<http::string_body> msg;
  msg.version(11);
  msg.method_string(method_token(req.method()));
  msg.target(target);
  msg.set(http::field::host, ep.host_header);
  if (!req.header("User-Agent")) msg.set(http::field::user_agent, user_agent);
  if (!req.header("Accept")) msg.set(http::field::accept, "*/*");
  for (const auto& h : req.headers()) msg.insert(h.name, h.value);
  if (req.body()) {
    msg.body() = *req.body();
    msg.content_length(msg.body().size());
  } else if (req.method() == Method::Post || req.method() == Method::Put) {
    msg.content_length(0);
  }
  return msg;
}

}  // namespace

asio::awaitable<std::optional<Result<Response>>> ClientCore::run_call(std::shared_ptr<Connection> conn,
                                                                     Request req) {
  auto x = std::make_shared<Exchange>(shared_from_this(), req.abort_handle());
  try {
    co_return co_await exchange(x, std::move(conn), std::move(req));
  } catch (const std::exception& e) {
    x->drop();
    co_return Result<Response>(ApiError::network(exception_text(e)));
  }
}

asio::awaitable<std::optional<Result<Response>>> ClientCore::exchange(std::shared_ptr<Exchange> x,
                                                                     std::shared_ptr<Connection> conn,
                                                                     Request req) {
  const Endpoint& ep = *endpoint;
  const auto start = Clock::now();
  std::optional<Clock::time_point> deadline;
  if (req.timeout()) deadline = start + *req.timeout();
  // Until the head has arrived the earlier of the head and total time-outs holds.
  std::optional<Clock::time_point> head_deadline = deadline;
  Stop head_why = Stop::TotalTimeout;
  if (req.head_timeout() && (!deadline || start + *req.head_timeout() < *deadline)) {
    head_deadline = start + *req.head_timeout();
    head_why = Stop::HeadTimeout;
  }
  const auto msg = build_message(req, ep, req.target_);

  for (int attempt = 0;; ++attempt) {
    if (conn->reused && conn->looks_closed()) {
      conn->close();
      conn = fresh(conn->strand);
    }
    if (!x->bind(conn)) {
      x->drop();
      co_return Result<Response>(ApiError::network("aborted"));
    }
    const bool reused = conn->reused;
    if (!conn->connected) {
      auto connect_deadline = Clock::now() + options.timeouts.connect;
      Stop why = Stop::ConnectTimeout;
      if (head_deadline && *head_deadline <= connect_deadline) {
        connect_deadline = *head_deadline;
        why = head_why;
      }
      conn->arm(connect_deadline, why);
      if (auto err = co_await conn->connect(ep)) {
        x->drop();
        co_return Result<Response>(ApiError::network(std::move(*err)));
      }
    }
    if (req.keep_alive()) conn->keep_alive(*req.keep_alive());
    conn->arm(head_deadline, head_why);

    auto [wec, wn] = co_await conn->with_stream([&](auto& s) { return http::async_write(s, msg, use_tuple); });
    std::size_t got = 0;
    error_code rec;
    if (!wec) {
      conn->buffer.clear();
      auto [ec, n] = co_await conn->with_stream(
          [&](auto& s) { return s.async_read_some(conn->buffer.prepare(read_piece_size), use_tuple); });
      conn->buffer.commit(n);
      got = n;
      rec = ec;
    }
    if (!wec && got > 0) break;
    // A pooled connection that the server had closed: nothing of the answer arrived, so
    // the request is sent once more on a new connection.
    if (reused && attempt == 0 && !conn->stopped()) {
      x->drop();
      conn = fresh(conn->strand);
      continue;
    }
    auto text = wec ? conn->failure("sending the request", wec) : conn->failure("reading the answer", rec);
    x->drop();
    co_return Result<Response>(ApiError::network(std::move(text)));
  }

  // The head; interim 1xx answers carry no body and are followed by the real one.
  for (;;) {
    x->parser.emplace();
    x->parser->header_limit(options.header_limit);
    if (req.body_limit()) {
      x->parser->body_limit(*req.body_limit());
    } else {
      x->parser->body_limit(boost::none);
    }
    auto [ec, n] = co_await conn->with_stream(
        [&](auto& s) { return http::async_read_header(s, conn->buffer, *x->parser, use_tuple); });
    if (ec) {
      auto text = conn->failure("reading the answer", ec);
      x->drop();
      co_return Result<Response>(ApiError::network(std::move(text)));
    }
    const unsigned status = x->parser->get().result_int();
    if (status / 100 != 1) {
      x->status = static_cast<std::uint16_t>(status);
      break;
    }
    if (status == 101) {
      x->drop();
      co_return Result<Response>(ApiError::network("unexpected 101 Switching Protocols"));
    }
  }
  // The head is in: from here only the total time-out, if any, bounds the call.
  if (head_why == Stop::HeadTimeout) conn->arm(deadline, Stop::TotalTimeout);
  if (x->parser->is_done()) x->finish();
  co_return Result<Response>(Response(std::move(x)));
}

boost::system::result<std::shared_ptr<ClientCore>, std::string> make_core(ClientOptions options,
                                                                          EndpointResult endpoint) {
  try {
    auto core = std::make_shared<ClientCore>();
    core->options = std::move(options);
    core->endpoint = std::move(endpoint);
    core->tls.emplace(ssl::context::tls_client);
    SSL_CTX* ctx = core->tls->native_handle();
    if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1) return std::string("TLS set-up failed");
    core->tls->set_verify_mode(ssl::verify_peer);
    X509_STORE* store = SSL_CTX_get_cert_store(ctx);
    auto add = [&](std::string_view pem) -> int {
      BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
      if (!bio) return 0;
      int count = 0;
      while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        if (X509_STORE_add_cert(store, cert) == 1) ++count;
        X509_free(cert);
      }
      BIO_free(bio);
      ERR_clear_error();
      return count;
    };
    if (add({reinterpret_cast<const char*>(root_certificates_pem), root_certificates_pem_size}) == 0) {
      return std::string("no built-in root certificates");
    }
    for (const auto& pem : core->options.extra_root_certificates) {
      if (add(pem) == 0) return std::string("an extra root certificate does not read as PEM");
    }
    return core;
  } catch (const std::exception& e) {
    return fmt::format("TLS set-up failed: {}", e.what());
  }
}

const ClientOptions& core_options(const ClientCore& core) { return core.options; }
const EndpointResult& core_endpoint(const ClientCore& core) { return core.endpoint; }

namespace {

std::optional<Result<Response>> failure_of(std::optional<Result<Response>>*, std::string text) {
  return Result<Response>(ApiError::network(std::move(text)));
}
template <class X>
Result<X> failure_of(Result<X>*, std::string text) {
  return ApiError::network(std::move(text));
}

}  // namespace

// Runs part of a call on its connection's strand. The caller's cancellation is not handed
// to co_spawn: Boost 1.81 may deliver it after the spawned coroutine has finished, into
// freed memory. It aborts the call instead, which ends the pending operation on the strand.
// A coroutine whose task is already cancelled throws when it starts an operation; that
// ends the call as a network error too, so nothing is thrown at the caller.
template <class T>
asio::awaitable<T> run_on(Connection::Strand strand, asio::awaitable<T> inner, AbortHandle abort) {
  auto cs = co_await asio::this_coro::cancellation_state;
  auto slot = cs.slot();
  if (slot.is_connected()) slot.assign([abort](asio::cancellation_type) { abort.abort(); });
  std::optional<T> out;
  std::string thrown;
  try {
    out = co_await asio::co_spawn(strand, std::move(inner),
                                  asio::bind_cancellation_slot(asio::cancellation_slot(), asio::use_awaitable));
  } catch (const std::exception& e) {
    thrown = exception_text(e);
  }
  if (slot.is_connected()) slot.clear();
  if (!out) co_return failure_of(static_cast<T*>(nullptr), std::move(thrown));
  co_return std::move(*out);
}

asio::awaitable<Result<Response>> core_open(std::shared_ptr<ClientCore> core, Request request) {
  if (request.error()) co_return ApiError::network(*request.error());
  if (!core->endpoint) co_return ApiError::network(core->endpoint.error());
  auto ex = co_await asio::this_coro::executor;
  auto conn = core->acquire(ex);
  auto strand = conn->strand;
  auto abort = request.abort_handle();
  auto out = co_await run_on(strand, core->run_call(std::move(conn), std::move(request)), std::move(abort));
  co_return std::move(*out);
}

}  // namespace detail

// ---- AbortHandle ----

AbortHandle::AbortHandle() : state_(std::make_shared<detail::AbortState>()) {}

void AbortHandle::abort() const {
  std::shared_ptr<detail::Connection> c;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->aborted) {
      state_->aborted = true;
      auto hooks = std::move(state_->hooks);
      state_->hooks.clear();
      for (auto& h : hooks) h.second();
    }
    c = state_->current.lock();
  }
  if (c) {
    asio::post(c->strand, [c, st = state_] {
      if (c->owner == st) c->stop(detail::Stop::Aborted);
    });
  }
}

AbortHook AbortHandle::on_abort(std::function<void()> fn) const {
  std::lock_guard lock(state_->mutex);
  if (state_->aborted) {
    fn();
    return AbortHook();
  }
  const auto id = state_->next_hook++;
  state_->hooks.emplace_back(id, std::move(fn));
  return AbortHook(state_, id);
}

AbortHook::AbortHook(AbortHook&& other) noexcept
    : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}

AbortHook& AbortHook::operator=(AbortHook&& other) noexcept {
  if (this != &other) {
    release();
    state_ = std::move(other.state_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

AbortHook::~AbortHook() { release(); }

void AbortHook::release() {
  auto st = std::move(state_);
  if (!st) return;
  std::lock_guard lock(st->mutex);
  std::erase_if(st->hooks, [id = id_](const auto& h) { return h.first == id; });
}

bool AbortHandle::aborted() const {
  std::lock_guard lock(state_->mutex);
  return state_->aborted;
}

// ---- Response ----

Response::Response(std::shared_ptr<detail::Exchange> x) : x_(std::move(x)) {}
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;
Response::~Response() = default;

std::uint16_t Response::status() const { return x_ ? x_->status : 0; }

std::optional<std::string> Response::header(std::string_view name) const {
  if (!x_ || !x_->parser) return std::nullopt;
  const auto& fields = x_->parser->get();
  auto it = fields.find(name);
  if (it == fields.end()) return std::nullopt;
  return std::string(it->value());
}

asio::awaitable<Result<std::optional<std::string>>> Response::next_chunk() {
  auto x = x_;
  if (!x) co_return ApiError::network("no answer");
  if (x->done) co_return std::optional<std::string>{};
  if (!x->conn) co_return ApiError::network("the body of this answer was dropped");
  co_return co_await detail::run_on(x->conn->strand, x->guarded(x->read_chunk()), x->abort);
}

asio::awaitable<Result<std::string>> Response::read_all() {
  auto x = x_;
  if (!x) co_return ApiError::network("no answer");
  if (x->done) co_return std::string{};
  if (!x->conn) co_return ApiError::network("the body of this answer was dropped");
  co_return co_await detail::run_on(x->conn->strand, x->guarded(x->read_rest()), x->abort);
}

asio::awaitable<Result<std::uint64_t>> Response::write_to(std::filesystem::path file) {
  auto x = x_;
  if (!x) co_return ApiError::network("no answer");
  if (!x->conn && !x->done) co_return ApiError::network("the body of this answer was dropped");
  if (x->done) {
    // An empty body still makes the file.
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    if (!f) co_return ApiError::network(fmt::format("cannot create {}", file.string()));
    co_return std::uint64_t{0};
  }
  co_return co_await detail::run_on(x->conn->strand, x->guarded(x->write_rest(std::move(file))), x->abort);
}

asio::awaitable<Result<std::string>> Response::read_all(std::chrono::milliseconds timeout, std::uint64_t limit) {
  auto x = x_;
  if (!x) co_return ApiError::network("no answer");
  if (x->done) co_return std::string{};
  if (!x->conn) co_return ApiError::network("the body of this answer was dropped");
  co_return co_await detail::run_on(x->conn->strand, x->guarded(x->read_rest_within(timeout, limit)), x->abort);
}

void Response::discard() { x_.reset(); }

AbortHandle Response::abort_handle() const { return x_ ? x_->abort : AbortHandle(); }

}  // namespace pos_core::api
