#include "fake_cloud.hpp"

#include "json.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/http.hpp>

#include <fmt/format.h>

#include <cstdio>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace fake_cloud {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// Makes each awaited operation return its error_code in a tuple instead of throwing, so every
// coroutine checks its failures itself.
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// ASCII case-insensitive comparison for header names; strings of different length never match.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The reason phrase for a status line; any code not listed gets the placeholder "Status".
std::string_view phrase(unsigned status) {
  switch (status) {
    case 100: return "Continue";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
  }
}

// Splits on every '/' and keeps empty segments: "/a/b" gives "", "a", "b", and "/a/" gives "",
// "a", "". The <= lets the text after a trailing slash yield its own empty segment, and an empty
// path gives one empty segment.
std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    out.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX sequences decoded; a "%" not followed by two hexadecimal digits stays as it is.
std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The check i + 2 < s.size() requires both hex digits to be present. For example, "%2F"
    // becomes '/', while a "%4" at the very end is copied unchanged.
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = hex_digit(s[i + 1]);
      const int lo = hex_digit(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// Matches a route path against a request path, segment by segment after percent-decoding,
// collecting the segments under "{}".
bool match(std::string_view route, std::string_view path, std::vector<std::string>& params) {
  // Both paths are split the same way, so their segment counts must be equal. "/orders/{}" matches
  // "/orders/42" with params {"42"}, but does not match "/orders/42/items". Decoding happens after
  // splitting, so a "%2F" stays inside its segment as '/'.
  auto r = segments(route);
  auto p = segments(path);
  if (r.size() != p.size()) return false;
  std::vector<std::string> found;
  for (std::size_t i = 0; i < r.size(); ++i) {
    std::string segment = percent_decode(p[i]);
    if (r[i] == "{}") {
      // A placeholder never matches an empty segment, so "/orders/" does not match "/orders/{}".
      if (segment.empty()) return false;
      found.push_back(std::move(segment));
    } else if (r[i] != segment) {
      return false;
    }
  }
  // params is written only on a match, so a failed attempt in dispatch's loop leaves the previous
  // contents alone.
  params = std::move(found);
  return true;
}

struct Route {
  std::string method;
  std::string path;
  Handler handler;
};

}  // namespace

Reply Reply::json(unsigned status, std::string body) {
  Reply r;
  r.status = status;
  r.headers = {{"Content-Type", "application/json"}};
  r.body = std::move(body);
  return r;
}

// The error envelope {"error":{"code":...,"message":...}}. Doubled braces are literal braces in
// fmt, and both strings pass through json::quote, which escapes them.
Reply Reply::envelope(unsigned status, std::string_view code, std::string_view message) {
  return json(status, fmt::format(R"({{"error":{{"code":{},"message":{}}}}})", json::quote(code), json::quote(message)));
}

Reply Reply::html(unsigned status, std::string body) {
  Reply r;
  r.status = status;
  r.headers = {{"Content-Type", "text/html; charset=utf-8"}};
  r.body = std::move(body);
  return r;
}

// An event stream: chunked, with the pieces written in order. With end false, answer() does not
// write the last chunk and holds the connection open instead.
Reply Reply::event_stream(std::vector<Piece> pieces, bool end) {
  Reply r;
  r.headers = {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}};
  r.pieces = std::move(pieces);
  r.framing = Framing::Chunked;
  r.end_body = end;
  return r;
}

// An event stream with no fixed pieces; its body comes from the feed, and answer() hands the
// connection to follow_feed.
Reply Reply::live_stream(std::shared_ptr<Feed> feed) {
  Reply r = event_stream({}, false);
  r.feed = std::move(feed);
  return r;
}

// closed and hang_up are set by close(). gone is set when follow_feed's connection ends, and wake
// exists only while follow_feed is attached.
struct Feed::Impl {
  mutable std::mutex mutex;
  std::deque<std::string> queued;
  bool closed = false;
  bool hang_up = false;
  bool gone = false;      // the connection that wrote it has ended
  bool attached = false;  // a connection is writing it
  std::function<void()> wake;
};

Feed::Feed() : impl_(std::make_shared<Impl>()) {}

// Returns false once the feed is closed or its connection has gone, which tells the caller the
// bytes will never be sent. An empty push queues nothing, because an empty chunk would end the
// chunked body. wake is copied under the lock and called after the lock is released.
bool Feed::push(std::string bytes) {
  std::function<void()> wake;
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->closed || impl_->gone) return false;
    if (bytes.empty()) return true;
    impl_->queued.push_back(std::move(bytes));
    wake = impl_->wake;
  }
  if (wake) wake();
  return true;
}

// A second close, or a close after the connection has gone, does nothing, so the first hang_up
// choice stands.
void Feed::close(bool hang_up) {
  std::function<void()> wake;
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->closed || impl_->gone) return;
    impl_->closed = true;
    impl_->hang_up = hang_up;
    wake = impl_->wake;
  }
  if (wake) wake();
}

bool Feed::ended() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->closed || impl_->gone;
}

// True only while a connection is writing the feed and neither side has ended it.
bool Feed::attached() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->attached && !impl_->gone && !impl_->closed;
}

// Returns the first header with that name, compared without case, with its value as received.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (iequals(n, name)) return v;
  }
  return std::nullopt;
}

std::size_t RecordedRequest::header_count(std::string_view name) const {
  std::size_t n = 0;
  for (const auto& h : headers) n += iequals(h.first, name) ? 1 : 0;
  return n;
}

// Wakes a coroutine waiting on a stream's feed or on its client's read.
struct Waker {
  explicit Waker(asio::any_io_executor ex) : timer(ex) {}
  asio::steady_timer timer;
  // Set by the read handler; follow_feed does not return until it is true.
  bool read_done = false;
  char byte = 0;
};

struct Server::Impl {
  // Declared before the io_context so that they outlive the coroutine frames it destroys.
  ServerOptions options;
  // Guards routes, fallback, recorded, accepted, open and next_open, which both test threads and
  // the server thread touch.
  mutable std::mutex mutex;
  std::vector<Route> routes;
  Handler fallback;
  std::vector<RecordedRequest> recorded;
  std::size_t accepted = 0;
  std::map<std::size_t, std::function<void()>> open;  // closers of the open connections
  std::size_t next_open = 0;
  // Checked by accept_loop for each new connection; because it is atomic, refuse_connections needs
  // no lock.
  std::atomic<bool> refusing{false};

  std::optional<ssl::context> tls;  // before ioc: the sessions' streams go first
  // The 1 is a concurrency hint: everything runs on the single thread started in the constructor,
  // which follow_feed's wake-up ordering relies on.
  asio::io_context ioc{1};
  tcp::acceptor acceptor{ioc};
  std::thread thread;

  // The first registered route whose method and pattern match wins, else the fallback. The request
  // and its params are recorded even when no handler exists. The handler runs outside the lock, so
  // it can call requests() or on() without deadlocking on the non-recursive mutex.
  Reply dispatch(RecordedRequest& req) {
    Handler h;
    {
      std::lock_guard lock(mutex);
      for (const auto& r : routes) {
        if (r.method == req.method && match(r.path, req.path, req.params)) {
          h = r.handler;
          break;
        }
      }
      if (!h) h = fallback;
      recorded.push_back(req);
    }
    // With no route and no fallback, the answer is a 404 in the error envelope.
    if (!h) return Reply::envelope(404, "NOT_FOUND", "no such route");
    // A throwing handler becomes a 500 envelope plus a line on stderr, so the client still gets an
    // answer.
    try {
      return h(req);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "fake_cloud: the handler of %s %s threw: %s\n", req.method.c_str(), req.target.c_str(),
                   e.what());
      return Reply::envelope(500, "HANDLER_THREW", fmt::format("the handler threw: {}", e.what()));
    } catch (...) {
      std::fprintf(stderr, "fake_cloud: the handler of %s %s threw\n", req.method.c_str(), req.target.c_str());
      return Reply::envelope(500, "HANDLER_THREW", "the handler threw");
    }
  }

  // Registers a connection's closer for as long as the guard lives (on the server's thread).
  struct OpenGuard {
    Impl* impl;
    std::size_t id;
    // Runs when the session coroutine ends or its frame is destroyed, removing the closer that
    // refers to that session's socket.
    ~OpenGuard() {
      std::lock_guard lock(impl->mutex);
      impl->open.erase(id);
    }
  };
  // Ids start at 1 and are never reused, so each guard erases only its own entry.
  std::size_t add_open(std::function<void()> closer) {
    std::lock_guard lock(mutex);
    const std::size_t id = ++next_open;
    open.emplace(id, std::move(closer));
    return id;
  }

  // On the server's thread.
  void close_all() {
    // Copies the closers under the lock and calls them outside it. This must run on the server's
    // thread, where the sockets are used without other locking.
    std::vector<std::function<void()>> closers;
    {
      std::lock_guard lock(mutex);
      for (const auto& [id, c] : open) closers.push_back(c);
    }
    for (auto& c : closers) c();
  }

  // Zero or negative delays return at once without a timer; the timer's error is ignored.
  asio::awaitable<void> pause(Ms d) {
    if (d.count() <= 0) co_return;
    asio::steady_timer t(co_await asio::this_coro::executor, d);
    co_await t.async_wait(use_tuple);
  }

  template <class Stream>
  asio::awaitable<bool> put(Stream& s, std::string_view bytes) {
    // async_write sends all the bytes or fails, so true means everything was written.
    auto [ec, n] = co_await asio::async_write(s, asio::buffer(bytes.data(), bytes.size()), use_tuple);
    co_return !ec;
  }

  // Writes what is gathered in `out` as one write and empties it.
  template <class Stream>
  asio::awaitable<bool> flush(Stream& s, std::string& out) {
    if (out.empty()) co_return true;
    std::string bytes;
    // Swapping first leaves out empty and keeps the bytes alive in this frame for the whole write.
    bytes.swap(out);
    co_return co_await put(s, bytes);
  }

  // Holds the connection until the client goes away or the server stops.
  template <class Stream>
  asio::awaitable<void> hold(Stream& s) {
    // Reads and discards one byte at a time until an error. The error comes when the client
    // closes, a closer closes the socket, or the server stops.
    char byte;
    for (;;) {
      auto [ec, n] = co_await s.async_read_some(asio::buffer(&byte, 1), use_tuple);
      if (ec) co_return;
    }
  }

  // One unit of chunked encoding: size in hex, CRLF, data, CRLF. For example, "hello" becomes
  // "5\r\nhello\r\n".
  static std::string chunk(std::string_view data) { return fmt::format("{:x}\r\n{}\r\n", data.size(), data); }

  // Writes what the feed is given until it ends or the client goes away; the connection is
  // closed afterwards in every case.
  template <class Stream>
  asio::awaitable<void> follow_feed(Stream& s, Feed::Impl& feed) {
    // The waker is shared with the read handler, and wake reaches it only through a weak pointer,
    // so a push after this coroutine has ended finds nothing to cancel.
    auto waker = std::make_shared<Waker>(co_await asio::this_coro::executor);
    std::weak_ptr<Waker> weak = waker;
    auto ex = ioc.get_executor();
    {
      std::lock_guard lock(feed.mutex);
      feed.attached = true;
      // wake may be called from any thread; it only posts the cancel to the server's thread, where
      // the timer lives.
      feed.wake = [ex, weak] {
        asio::post(ex, [weak] {
          if (auto w = weak.lock()) w->timer.cancel();
        });
      };
    }
    // On every exit, including when the frame is destroyed on stop, marks the feed gone so that
    // later push and close calls return at once.
    struct Detach {
      Feed::Impl& feed;
      ~Detach() {
        std::lock_guard lock(feed.mutex);
        feed.gone = true;
        feed.wake = nullptr;
      }
    } detach{feed};

    // A client of a stream sends nothing more: a byte or an error means it has gone.
    s.async_read_some(asio::buffer(&waker->byte, 1), [waker](error_code, std::size_t) {
      waker->read_done = true;
      waker->timer.cancel();
    });

    for (;;) {
      std::deque<std::string> queued;
      bool closed, hang_up;
      {
        std::lock_guard lock(feed.mutex);
        // Takes the whole queue at once, so everything pushed so far goes out in one write.
        queued.swap(feed.queued);
        closed = feed.closed;
        hang_up = feed.hang_up;
      }
      if (!queued.empty() || closed) {
        std::string out;
        for (const auto& q : queued) out += chunk(q);
        // A plain close ends the body with the zero chunk. With hang_up the body is left
        // unterminated, so the client sees the connection drop mid-body.
        if (closed && !hang_up) out += "0\r\n\r\n";
        if (!co_await flush(s, out) || closed) break;
        // A push during the write woke nobody: look at the queue again before waiting.
        continue;
      }
      if (waker->read_done) break;
      // Nothing runs on this thread between the look at the queue and the wait, so a wake-up
      // posted by a push cannot fall in between.
      waker->timer.expires_at(asio::steady_timer::time_point::max());
      co_await waker->timer.async_wait(use_tuple);
    }

    // Closing the socket makes the pending read complete. The loop then polls every 100 ms until
    // its handler has run, so the stream is not destroyed while that read still uses it.
    error_code ignored;
    beast::get_lowest_layer(s).close(ignored);
    while (!waker->read_done) {
      waker->timer.expires_after(Ms{100});
      co_await waker->timer.async_wait(use_tuple);
    }
  }

  // Writes one scripted answer; false when the connection is to be closed.
  template <class Stream>
  asio::awaitable<bool> answer(Stream& s, const Reply& r) {
    // Order of work: head delay, interim responses, status line and headers, pieces, then whatever
    // end the framing needs. no_answer closes without writing anything, and silent holds the
    // connection without writing. Bytes gather in out and are flushed early only before a delay or
    // a closed gate.
    co_await pause(r.head_delay);
    if (r.no_answer) co_return false;
    if (r.silent) {
      co_await hold(s);
      co_return false;
    }
    std::string out;
    // A raw reply is sent exactly as given, with no framing added; then runs after a successful
    // write, and only KeepAlive keeps the connection open.
    if (r.raw) {
      out = *r.raw;
      if (!co_await flush(s, out)) co_return false;
      if (r.then) r.then();
      co_return r.after == Reply::After::KeepAlive;
    }
    // Each interim status is a bare status line followed by a blank line, e.g. "HTTP/1.1 103 Early
    // Hints\r\n\r\n", all sent before the final head.
    for (unsigned code : r.interim) out += fmt::format("HTTP/1.1 {} {}\r\n\r\n", code, phrase(code));
    std::vector<Piece> pieces = r.pieces;
    // A plain body is treated as a single piece with no delay.
    if (pieces.empty() && !r.body.empty()) pieces.push_back({Ms{0}, r.body});
    std::size_t total = 0;
    // Content-Length counts every piece in full, so with cut_after the client receives fewer bytes
    // than announced.
    for (const auto& p : pieces) total += p.data.size();

    out += fmt::format("HTTP/1.1 {} {}\r\n", r.status, r.reason.empty() ? phrase(r.status) : r.reason);
    for (const auto& [n, v] : r.headers) out += fmt::format("{}: {}\r\n", n, v);
    switch (r.framing) {
      case Reply::Framing::Length: out += fmt::format("Content-Length: {}\r\n", total); break;
      case Reply::Framing::Chunked: out += "Transfer-Encoding: chunked\r\n"; break;
      case Reply::Framing::UntilClose: break;
    }
    // UntilClose has no length, and the body ends when the connection closes; so Connection: close
    // is sent and keep() returns false.
    if (r.after == Reply::After::Close || r.framing == Reply::Framing::UntilClose) out += "Connection: close\r\n";
    out += "\r\n";

    std::size_t sent = 0;
    for (const auto& p : pieces) {
      // Flushes before waiting so that bytes already gathered reach the client before the pause; a
      // gate is polled every millisecond until it opens.
      if (p.delay.count() > 0 || (p.gate && !p.gate->is_open())) {
        if (!co_await flush(s, out)) co_return false;
        co_await pause(p.delay);
        while (p.gate && !p.gate->is_open()) co_await pause(Ms{1});
      }
      std::string_view data = p.data;
      bool cut = false;
      // cut_after counts body bytes across pieces. With two 10-byte pieces and cut_after 15, sent
      // is 10 when the second piece starts, so that piece is cut to 5 bytes and the connection
      // closed. In chunked framing the cut chunk is announced at its cut size and lacks its
      // closing CRLF.
      if (r.cut_after && sent + data.size() > *r.cut_after) {
        data = data.substr(0, *r.cut_after - sent);
        cut = true;
      }
      // Empty pieces add nothing in chunked framing, because an empty chunk would end the body.
      if (r.framing == Reply::Framing::Chunked && !data.empty()) {
        out += fmt::format("{:x}\r\n{}", data.size(), data);
        if (!cut) out += "\r\n";
      } else {
        out += data;
      }
      sent += data.size();
      if (cut) {
        co_await flush(s, out);
        co_return false;
      }
    }
    if (r.framing == Reply::Framing::Chunked) {
      // A live feed takes over after the fixed pieces, and the connection is closed once it
      // returns.
      if (r.feed) {
        if (!co_await flush(s, out)) co_return false;
        co_await follow_feed(s, *r.feed->impl_);
        co_return false;
      }
      // hang_up: the fixed pieces go out and the connection closes without the final zero chunk.
      if (r.hang_up) {
        co_await flush(s, out);
        co_return false;
      }
      // An open stream: the connection is held until the client leaves or the server stops.
      if (!r.end_body) {
        if (!co_await flush(s, out)) co_return false;
        co_await hold(s);
        co_return false;
      }
      out += "0\r\n\r\n";
    }
    // trailing is appended after the end of the body in every framing, within the same write.
    out += r.trailing;
    if (!co_await flush(s, out)) co_return false;
    // then runs only after the final write has succeeded.
    if (r.then) r.then();
    co_return keep(r);
  }

  static bool keep(const Reply& r) {
    return r.after == Reply::After::KeepAlive && r.framing != Reply::Framing::UntilClose;
  }

  template <class Stream>
  asio::awaitable<void> serve(Stream& s, std::size_t number, std::optional<std::string> sni,
                              std::uint16_t client_port) {
    // The buffer lives across requests, so bytes a client sent after one request are parsed as the
    // next one. Each request gets a fresh parser limited to a 256 MiB body and 1 MiB of headers; a
    // read error or the client closing ends the connection.
    beast::flat_buffer buffer;
    for (std::size_t index = 0;; ++index) {
      http::request_parser<http::string_body> parser;
      parser.body_limit(256u << 20);
      parser.header_limit(1u << 20);
      auto [ec, n] = co_await http::async_read(s, buffer, parser, use_tuple);
      if (ec) co_return;
      const auto& msg = parser.get();
      RecordedRequest rec;
      rec.method = std::string(msg.method_string());
      rec.target = std::string(msg.target());
      // The path drops the query but stays percent-encoded: "/orders?x=1" gives "/orders", and
      // match() decodes it.
      rec.path = rec.target.substr(0, rec.target.find('?'));
      // Header names are kept as sent and in order, duplicates included, for header() and
      // header_count().
      for (const auto& f : msg) rec.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
      rec.body = msg.body();
      rec.connection = number;
      rec.index_on_connection = index;
      rec.sni = sni;
      rec.client_port = client_port;
      Reply reply = dispatch(rec);
      if (!co_await answer(s, reply)) co_return;
    }
  }

  // Returns 0 when the remote endpoint cannot be read, for instance when the client has already
  // gone.
  static std::uint16_t peer_port(const tcp::socket& socket) {
    error_code ec;
    auto ep = socket.remote_endpoint(ec);
    return ec ? 0 : ep.port();
  }

  asio::awaitable<void> session(tcp::socket socket) {
    error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    if (!tls) {
      // The closer holds the socket by reference. The guard is declared after the socket, so it is
      // destroyed first and removes the closer before the socket goes.
      OpenGuard guard{this, add_open([&socket] {
                        error_code e;
                        socket.close(e);
                      })};
      std::size_t number;
      {
        std::lock_guard lock(mutex);
        // Plain connections are numbered from 1 as their session starts.
        number = ++accepted;
      }
      co_await serve(socket, number, std::nullopt, peer_port(socket));
      socket.shutdown(tcp::socket::shutdown_both, ignored);
      co_return;
    }
    ssl::stream<tcp::socket> stream(std::move(socket), *tls);
    OpenGuard guard{this, add_open([&stream] {
                      error_code e;
                      stream.next_layer().close(e);
                    })};
    auto [ec] = co_await stream.async_handshake(ssl::stream_base::server, use_tuple);
    if (ec) co_return;
    std::optional<std::string> sni;
    // The host name the client sent in SNI, if any, is recorded with each request on this
    // connection.
    if (const char* name = SSL_get_servername(stream.native_handle(), TLSEXT_NAMETYPE_host_name)) sni = name;
    // Counted only after a successful handshake, so a failed handshake leaves connections()
    // unchanged.
    std::size_t number;
    {
      std::lock_guard lock(mutex);
      number = ++accepted;
    }
    co_await serve(stream, number, sni, peer_port(stream.next_layer()));
    stream.next_layer().shutdown(tcp::socket::shutdown_both, ignored);
  }

  // Ends when accept fails, which happens once the io_context stops. A refused connection is
  // accepted and closed at once, so the client sees a connection that ends with nothing sent.
  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(use_tuple);
      if (ec) co_return;
      if (refusing.load()) {
        error_code ignored;
        socket.close(ignored);
        continue;
      }
      // Each session is its own detached coroutine; a frame still pending when the server stops is
      // destroyed with the io_context.
      asio::co_spawn(ioc, session(std::move(socket)), asio::detached);
    }
  }
};

Server::Server(ServerOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  if (impl_->options.tls) {
    impl_->tls.emplace(ssl::context::tls_server);
    const auto& id = *impl_->options.tls;
    impl_->tls->use_certificate_chain(asio::buffer(id.certificate_chain_pem));
    impl_->tls->use_private_key(asio::buffer(id.private_key_pem), ssl::context::pem);
  }
  tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), impl_->options.port);
  impl_->acceptor.open(ep.protocol());
  // reuse_address lets a fixed port be bound again soon after a previous server on it has closed.
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(ep);
  impl_->acceptor.listen();
  // The accept loop is queued before the thread starts run(), so the io_context has work and run()
  // does not return at once.
  asio::co_spawn(impl_->ioc, impl_->accept_loop(), asio::detached);
  impl_->thread = std::thread([this] { impl_->ioc.run(); });
}

// stop() makes run() return. Pending coroutine frames are destroyed later, with Impl's io_context,
// after the thread has been joined.
Server::~Server() {
  impl_->ioc.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

// Read back from the acceptor, so port 0 in the options gives the port actually bound.
std::uint16_t Server::port() const { return impl_->acceptor.local_endpoint().port(); }

std::string Server::base_url(std::string_view host) const {
  return fmt::format("{}://{}:{}", impl_->tls ? "https" : "http", host, port());
}

// Registering the same method and path again replaces the handler in place, keeping its position
// in match order.
void Server::on(std::string method, std::string path, Handler handler) {
  std::lock_guard lock(impl_->mutex);
  for (auto& r : impl_->routes) {
    if (r.method == method && r.path == path) {
      r.handler = std::move(handler);
      return;
    }
  }
  impl_->routes.push_back(Route{std::move(method), std::move(path), std::move(handler)});
}

// Every request gets its own copy of the same reply.
void Server::on(std::string method, std::string path, Reply reply) {
  on(std::move(method), std::move(path), [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

// Replies are given out in order, and the last one repeats for every later request: with {A, B},
// requests get A, B, B, and so on. The separate mutex protects the queue because handlers run
// outside Impl's lock.
void Server::script(std::string method, std::string path, std::vector<Reply> replies) {
  if (replies.empty()) throw std::invalid_argument("script without replies");
  auto queue = std::make_shared<std::deque<Reply>>(replies.begin(), replies.end());
  auto m = std::make_shared<std::mutex>();
  on(std::move(method), std::move(path), [queue, m](const RecordedRequest&) {
    std::lock_guard lock(*m);
    Reply r = queue->front();
    if (queue->size() > 1) queue->pop_front();
    return r;
  });
}

void Server::otherwise(Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->fallback = std::move(handler);
}

std::vector<RecordedRequest> Server::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->recorded;
}

std::size_t Server::connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->accepted;
}

void Server::clear_requests() {
  std::lock_guard lock(impl_->mutex);
  impl_->recorded.clear();
}

void Server::drop_connections() {
  // When called on the server's thread (from a handler or then), close_all runs directly; waiting
  // there for a posted task would never finish.
  if (impl_->ioc.get_executor().running_in_this_thread()) {
    impl_->close_all();
    return;
  }
  // From any other thread, posts close_all and waits until it has run, so every closer has been
  // called when this returns.
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  asio::post(impl_->ioc, [this, done] {
    impl_->close_all();
    done->set_value();
  });
  finished.wait();
}

// Applies only to connections accepted from now on; open ones are left as they are.
void Server::refuse_connections(bool refuse) { impl_->refusing.store(refuse); }

// Counts sessions whose guard is alive, including a TLS session still in its handshake.
std::size_t Server::open_connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->open.size();
}

}  // namespace fake_cloud
