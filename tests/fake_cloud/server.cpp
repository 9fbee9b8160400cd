#include "fake_cloud.hpp"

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
#include <boost/beast/http.hpp>

#include <fmt/format.h>

#include <deque>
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

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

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

// Matches a route path against a request path, collecting the segments under "{}".
bool match(std::string_view route, std::string_view path, std::vector<std::string>& params) {
  auto r = segments(route);
  auto p = segments(path);
  if (r.size() != p.size()) return false;
  std::vector<std::string> found;
  for (std::size_t i = 0; i < r.size(); ++i) {
    if (r[i] == "{}") {
      if (p[i].empty()) return false;
      found.emplace_back(p[i]);
    } else if (r[i] != p[i]) {
      return false;
    }
  }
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

Reply Reply::envelope(unsigned status, std::string_view code, std::string_view message) {
  return json(status, fmt::format(R"({{"error":{{"code":"{}","message":"{}"}}}})", code, message));
}

Reply Reply::html(unsigned status, std::string body) {
  Reply r;
  r.status = status;
  r.headers = {{"Content-Type", "text/html; charset=utf-8"}};
  r.body = std::move(body);
  return r;
}

Reply Reply::event_stream(std::vector<Piece> pieces, bool end) {
  Reply r;
  r.headers = {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}};
  r.pieces = std::move(pieces);
  r.framing = Framing::Chunked;
  r.end_body = end;
  return r;
}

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

struct Server::Impl {
  ServerOptions options;
  std::optional<ssl::context> tls;  // before ioc: the sessions' streams go first
  asio::io_context ioc{1};
  tcp::acceptor acceptor{ioc};
  std::thread thread;

  mutable std::mutex mutex;
  std::vector<Route> routes;
  Handler fallback;
  std::vector<RecordedRequest> recorded;
  std::size_t accepted = 0;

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
    if (!h) return Reply::envelope(404, "NOT_FOUND", "no such route");
    return h(req);
  }

  asio::awaitable<void> pause(Ms d) {
    if (d.count() <= 0) co_return;
    asio::steady_timer t(co_await asio::this_coro::executor, d);
    co_await t.async_wait(use_tuple);
  }

  template <class Stream>
  asio::awaitable<bool> put(Stream& s, std::string_view bytes) {
    auto [ec, n] = co_await asio::async_write(s, asio::buffer(bytes.data(), bytes.size()), use_tuple);
    co_return !ec;
  }

  // Writes one scripted answer; false when the connection is to be closed.
  template <class Stream>
  asio::awaitable<bool> answer(Stream& s, const Reply& r) {
    co_await pause(r.head_delay);
    if (r.no_answer) co_return false;
    if (r.silent) {
      // Hold the connection until the client goes away or the server stops.
      char byte;
      for (;;) {
        auto [ec, n] = co_await s.async_read_some(asio::buffer(&byte, 1), use_tuple);
        if (ec) co_return false;
      }
    }
    if (r.raw) {
      if (!co_await put(s, *r.raw)) co_return false;
      co_return r.after == Reply::After::KeepAlive;
    }
    for (unsigned code : r.interim) {
      if (!co_await put(s, fmt::format("HTTP/1.1 {} {}\r\n\r\n", code, phrase(code)))) co_return false;
    }
    std::vector<Piece> pieces = r.pieces;
    if (pieces.empty() && !r.body.empty()) pieces.push_back({Ms{0}, r.body});
    std::size_t total = 0;
    for (const auto& p : pieces) total += p.data.size();

    std::string head = fmt::format("HTTP/1.1 {} {}\r\n", r.status, r.reason.empty() ? phrase(r.status) : r.reason);
    for (const auto& [n, v] : r.headers) head += fmt::format("{}: {}\r\n", n, v);
    switch (r.framing) {
      case Reply::Framing::Length: head += fmt::format("Content-Length: {}\r\n", total); break;
      case Reply::Framing::Chunked: head += "Transfer-Encoding: chunked\r\n"; break;
      case Reply::Framing::UntilClose: break;
    }
    if (r.after == Reply::After::Close || r.framing == Reply::Framing::UntilClose) head += "Connection: close\r\n";
    head += "\r\n";
    if (!co_await put(s, head)) co_return false;

    std::size_t sent = 0;
    for (const auto& p : pieces) {
      co_await pause(p.delay);
      while (p.gate && !p.gate->is_open()) co_await pause(Ms{1});
      std::string_view data = p.data;
      bool cut = false;
      if (r.cut_after && sent + data.size() > *r.cut_after) {
        data = data.substr(0, *r.cut_after - sent);
        cut = true;
      }
      std::string out;
      if (r.framing == Reply::Framing::Chunked && !data.empty()) {
        out = fmt::format("{:x}\r\n{}", data.size(), data);
        if (!cut) out += "\r\n";
      } else {
        out = std::string(data);
      }
      if (!co_await put(s, out)) co_return false;
      sent += data.size();
      if (cut) co_return false;
    }
    if (r.framing == Reply::Framing::Chunked) {
      if (r.hang_up) co_return false;
      if (!r.end_body) {
        // Hold the stream open until the client goes away or the server stops.
        char byte;
        for (;;) {
          auto [ec, n] = co_await s.async_read_some(asio::buffer(&byte, 1), use_tuple);
          if (ec) co_return false;
        }
      }
      if (!co_await put(s, "0\r\n\r\n")) co_return false;
    }
    if (!r.trailing.empty() && !co_await put(s, r.trailing)) co_return false;
    co_return r.after == Reply::After::KeepAlive && r.framing != Reply::Framing::UntilClose;
  }

  template <class Stream>
  asio::awaitable<void> serve(Stream& s, std::size_t number, std::optional<std::string> sni,
                              std::uint16_t client_port) {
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
      rec.path = rec.target.substr(0, rec.target.find('?'));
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

  static std::uint16_t peer_port(const tcp::socket& socket) {
    error_code ec;
    auto ep = socket.remote_endpoint(ec);
    return ec ? 0 : ep.port();
  }

  asio::awaitable<void> session(tcp::socket socket) {
    if (!tls) {
      std::size_t number;
      {
        std::lock_guard lock(mutex);
        number = ++accepted;
      }
      co_await serve(socket, number, std::nullopt, peer_port(socket));
      error_code ignored;
      socket.shutdown(tcp::socket::shutdown_both, ignored);
      co_return;
    }
    ssl::stream<tcp::socket> stream(std::move(socket), *tls);
    auto [ec] = co_await stream.async_handshake(ssl::stream_base::server, use_tuple);
    if (ec) co_return;
    std::optional<std::string> sni;
    if (const char* name = SSL_get_servername(stream.native_handle(), TLSEXT_NAMETYPE_host_name)) sni = name;
    std::size_t number;
    {
      std::lock_guard lock(mutex);
      number = ++accepted;
    }
    co_await serve(stream, number, sni, peer_port(stream.next_layer()));
    error_code ignored;
    stream.next_layer().shutdown(tcp::socket::shutdown_both, ignored);
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(use_tuple);
      if (ec) co_return;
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
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(ep);
  impl_->acceptor.listen();
  asio::co_spawn(impl_->ioc, impl_->accept_loop(), asio::detached);
  impl_->thread = std::thread([this] { impl_->ioc.run(); });
}

Server::~Server() {
  impl_->ioc.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::uint16_t Server::port() const { return impl_->acceptor.local_endpoint().port(); }

std::string Server::base_url(std::string_view host) const {
  return fmt::format("{}://{}:{}", impl_->tls ? "https" : "http", host, port());
}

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

void Server::on(std::string method, std::string path, Reply reply) {
  on(std::move(method), std::move(path), [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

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

}  // namespace fake_cloud
