/*
 * Builds and checks HTTP requests to the API server. parse_endpoint turns a server address, with
 * trailing slashes already removed, into the TLS flag, host, port, Host header and path prefix, or
 * into an error text; create and server_address_fault both call it the same way. Request setters
 * do not throw: they record the first fault and return the request, so calls can be chained. start
 * joins the endpoint's path prefix with the path into the target. send_text opens the request with
 * the JSON timeout and body limit, then maps gateway statuses, success and refusals onto results.
 */
#include "api/client.hpp"

#include "api/transport.hpp"
#include "process.hpp"
#include "version.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <fmt/format.h>

#include <cstdlib>

namespace pos_core::api {

namespace {

// Folds only ASCII letters, so bytes from 0x80 up must match exactly; "content-type" equals
// "Content-Type".
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; };
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// RFC 9110 token characters.
bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

// A header value may hold any byte but the control characters; the tab is allowed.
// CR and LF in particular would let a value end the header and forge others.
bool is_header_value(std::string_view s) {
  for (unsigned char c : s) {
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  }
  return true;
}

// Every error text quotes the whole address. The Endpoint or the text converts into the result
// implicitly.
detail::EndpointResult parse_endpoint(const std::string& address) {
  namespace urls = boost::urls;
  auto parsed = urls::parse_uri(address);
  if (!parsed) {
    return fmt::format("invalid server address \"{}\": {}", address, parsed.error().message());
  }
  const urls::url_view& u = *parsed;
  detail::Endpoint ep;
  if (u.scheme_id() == urls::scheme::https) {
    ep.tls = true;
  } else if (u.scheme_id() != urls::scheme::http) {
    return fmt::format("invalid server address \"{}\": scheme is neither http nor https", address);
  }
  if (u.has_userinfo() || u.has_query() || u.has_fragment()) {
    return fmt::format("invalid server address \"{}\": only scheme, host, port and path are allowed",
                       address);
  }
  // Any other host type leaves host empty, which the next line refuses.
  switch (u.host_type()) {
    case urls::host_type::name: ep.host = u.host(); break;
    case urls::host_type::ipv4: ep.host = u.host_ipv4_address().to_string(); break;
    case urls::host_type::ipv6: ep.host = u.host_ipv6_address().to_string(); break;
    default: break;
  }
  if (ep.host.empty()) return fmt::format("invalid server address \"{}\": no host", address);
  if (u.has_port()) {
    // Decimal digits within 1 to 65535; the parser's own number wraps a larger one.
    const std::string_view text = u.port();
    unsigned long number = 0;
    // Texts longer than five characters are refused before any digit is added, so number stays
    // below 100000 and cannot overflow. For example, "65536" is all digits but is above 65535 and
    // is refused, while "080" is stored as "80".
    bool digits = text.size() <= 5;
    for (char c : text) {
      digits = digits && c >= '0' && c <= '9';
      if (digits) number = number * 10 + static_cast<unsigned long>(c - '0');
    }
    if (text.empty()) {
      ep.port = ep.tls ? "443" : "80";
    } else if (!digits || number == 0 || number > 65535) {
      return fmt::format("invalid server address \"{}\": bad port", address);
    } else {
      ep.port = std::to_string(number);
    }
  } else {
    ep.port = ep.tls ? "443" : "80";
  }
  // Boost.URL 1.81 reads "host:8o" as port 8 and the path "o"; a path after an authority
  // begins with "/".
  if (!u.encoded_path().empty() && u.encoded_path().front() != '/') {
    return fmt::format("invalid server address \"{}\": bad port", address);
  }
  ep.host_header = std::string(u.encoded_host());  // brackets kept for IPv6
  if (u.has_port() && !u.port().empty()) ep.host_header += ":" + ep.port;
  ep.path_prefix = std::string(u.encoded_path());
  return ep;
}

}  // namespace

std::string_view method_token(Method m) {
  switch (m) {
    case Method::Get: return "GET";
    case Method::Post: return "POST";
    case Method::Put: return "PUT";
    case Method::Query: return "QUERY";
  }
  // Reached only for a value outside the four enumerators.
  return "GET";
}

// ---- Request ----

std::optional<std::string_view> Request::header(std::string_view name) const {
  for (const auto& h : headers_) {
    if (iequals(h.name, name)) return std::string_view(h.value);
  }
  return std::nullopt;
}

// Only the first fault is kept; later failing setters cannot overwrite it.
void Request::fail(std::string text) {
  if (!error_) error_ = std::move(text);
}

Request& Request::set_header(std::string_view name, std::string_view value, bool sensitive) {
  // The value itself stays out of the error text: it may be a secret.
  if (!is_token(name)) {
    fail(fmt::format("invalid header name \"{}\"", name));
    return *this;
  }
  if (!is_header_value(value)) {
    fail(fmt::format("invalid value for header {}: control character", name));
    return *this;
  }
  // A repeated name, in any case, replaces the value and the sensitive flag in place, keeping the
  // first spelling of the name and its position.
  for (auto& h : headers_) {
    if (iequals(h.name, name)) {
      h.value = std::string(value);
      h.sensitive = sensitive;
      return *this;
    }
  }
  headers_.push_back(Header{std::string(name), std::string(value), sensitive});
  return *this;
}

Request& Request::set_bearer(std::string_view token) {
  return set_header("Authorization", fmt::format("Bearer {}", token), true);
}

Request& Request::set_body(std::string body, std::string_view content_type) {
  body_ = std::move(body);
  // Content-Type is set even when the body is empty.
  return set_header("Content-Type", content_type);
}

Request& Request::set_timeout(std::optional<std::chrono::milliseconds> t) {
  timeout_ = t;
  return *this;
}

Request& Request::set_head_timeout(std::optional<std::chrono::milliseconds> t) {
  head_timeout_ = t;
  return *this;
}

Request& Request::set_keep_alive(std::optional<KeepAlive> k) {
  keep_alive_ = k;
  return *this;
}

Request& Request::set_body_limit(std::optional<std::uint64_t> limit) {
  body_limit_ = limit;
  return *this;
}

Request& Request::set_abort(AbortHandle handle) {
  abort_ = std::move(handle);
  return *this;
}

// ---- ApiClient ----

ApiClient::ApiClient(std::shared_ptr<detail::ClientCore> core, std::string base_url)
    : core_(std::move(core)), base_url_(std::move(base_url)) {}

std::optional<std::string> server_address_fault(std::string_view address) {
  std::string base(address);
  while (!base.empty() && base.back() == '/') base.pop_back();
  // Trims slashes the same way create does, so a fault reported here is the one create would meet.
  detail::EndpointResult endpoint = parse_endpoint(base);
  if (endpoint) return std::nullopt;
  return std::move(endpoint.error());
}

boost::system::result<ApiClient, std::string> ApiClient::create(std::string_view server_address,
                                                                 ClientOptions options) {
  process::start_up();  // a release stored past the file-size limit then fails with EFBIG
  std::string base(server_address);
  while (!base.empty() && base.back() == '/') base.pop_back();
  // The endpoint result is handed to the core whether it parsed or not; start reports an endpoint
  // error on each request it builds.
  auto core = detail::make_core(std::move(options), parse_endpoint(base));
  if (!core) return core.error();
  return ApiClient(std::move(*core), std::move(base));
}

const ClientOptions& ApiClient::options() const { return detail::core_options(*core_); }

std::string ApiClient::url(std::string_view path) const { return fmt::format("{}/api/v1{}", base_url_, path); }

Request ApiClient::start(Method method, std::string_view below_base) const {
  Request r;
  r.method_ = method;
  // url_ keeps the full address for error texts; the wire target is built from the endpoint's
  // prefix instead.
  r.url_ = base_url_ + std::string(below_base);
  const auto& ep = detail::core_endpoint(*core_);
  if (!ep) {
    r.fail(ep.error());
    return r;
  }
  r.target_ = ep->path_prefix + std::string(below_base);
  // A target that is not origin-form records a fault, but the request is still returned.
  if (auto t = boost::urls::parse_origin_form(r.target_); !t) {
    r.fail(fmt::format("invalid URL \"{}\": {}", r.url_, t.error().message()));
  }
  return r;
}

Request ApiClient::request(Method method, std::string_view path, std::optional<std::string_view> device_token,
                           std::string body_json) const {
  Request r = start(method, fmt::format("/api/v1{}", path));
  r.set_header("Accept", "application/json");
  r.set_body(std::move(body_json), "application/json");
  // The bearer value passes the same control-character check, and the header is marked sensitive.
  if (device_token) r.set_bearer(*device_token);
  return r;
}

boost::asio::awaitable<Result<Response>> ApiClient::open(Request request) const {
  return detail::core_open(core_, std::move(request));
}

boost::asio::awaitable<Result<std::string>> ApiClient::send_text(Request request) const {
  // These override any timeout or body limit the caller set on the request.
  request.set_timeout(timeouts().json);
  request.set_body_limit(options().json_body_limit);
  auto head = co_await open(std::move(request));
  if (!head) co_return head.error();
  const unsigned status = head->status();
  if (status == 502 || status == 503 || status == 504) {
    // A gateway answers for a server it could not reach: the call never got through.
    head->discard();
    co_return ApiError::network(fmt::format("gateway {}", status_text(status)));
  }
  auto body = co_await head->read_all();
  if (!body) co_return body.error();
  // Any other status, such as 404 or 500, becomes a refusal built from the body text.
  if (status >= 200 && status <= 299) co_return std::move(*body);
  co_return refusal(status, *body);
}

// ---- helpers ----

std::string path_segment(std::string_view id) {
  // Uppercase hex, one escape per byte: "a.b/c" becomes "a%2Eb%2Fc", and a two-byte UTF-8 letter
  // becomes two escapes.
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(id.size());
  for (unsigned char c : id) {
    // "." is encoded too, so that an id can never be read as a "." or ".." segment.
    bool unreserved = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      c == '-' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::string new_idempotency_key() {
  try {
    // Draws from the operating system's random source and sets version 4, variant 10.
    boost::uuids::random_generator gen;
    // to_string gives the 36-character lowercase form with hyphens.
    return boost::uuids::to_string(gen());
  } catch (...) {
    // Without a random source no key can be trusted to be unique; the till cannot go on.
    std::abort();
  }
}

}  // namespace pos_core::api
