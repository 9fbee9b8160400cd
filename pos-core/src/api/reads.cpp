// The reads of the cloud: snapshot, bill, business day and latest release under /api/v1 with
// QUERY, and the two plain GET downloads (the public catalogue and a release).

#include "api/client.hpp"

#include <fmt/format.h>

#include <new>

namespace pos_core::api {

namespace {

namespace asio = boost::asio;

// Takes the raw text instead of send<T>, because the answer is read by read_snapshot_answer.
// Transport and refusal errors from send_text pass through unchanged. A reading failure becomes
// Decode with that reader's text.
asio::awaitable<Result<SnapshotAnswer>> read_snapshot(ApiClient self, Request request) {
  auto text = co_await self.send_text(std::move(request));
  if (!text) co_return text.error();
  auto answer = read_snapshot_answer(*text);
  if (!answer) co_return ApiError::decode(answer.error().text());
  co_return std::move(*answer);
}

// The head of a download, or the refusal it ends in: any status outside 2xx is
// ApiError::Api with the download's own code and the status text; the body is not read.
asio::awaitable<Result<Response>> open_download(ApiClient self, Request request, std::string_view code) {
  auto head = co_await self.open(std::move(request));
  if (!head) co_return head.error();
  const unsigned status = head->status();
  if (status < 200 || status > 299) {
    // The body is dropped unread before the refusal is returned. For example, a 404 gives Api{404,
    // code, "404 Not Found"}.
    head->discard();
    co_return ApiError::api(static_cast<std::uint16_t>(status), std::string(code), status_text(status));
  }
  co_return std::move(*head);
}

asio::awaitable<Result<Catalog>> fetch_catalog(ApiClient self, Request request) {
  auto head = co_await open_download(self, std::move(request), "DESKTOP_CATALOG");
  if (!head) co_return head.error();
  auto body = co_await head->read_all();
  if (!body) co_return body.error();
  // The whole body is read before parsing. Any parse failure becomes Decode with the parser's
  // text.
  auto catalog = json::from_text<Catalog>(*body);
  if (!catalog) co_return ApiError::decode(catalog.error().text());
  co_return std::move(*catalog);
}

asio::awaitable<Result<std::vector<std::uint8_t>>> fetch_release(ApiClient self, Request request) {
  auto head = co_await open_download(self, std::move(request), "RELEASE_DOWNLOAD");
  if (!head) co_return head.error();
  // Grown as bytes arrive, never sized from the server's Content-Length: a length of a
  // gigabyte would otherwise be reserved before a byte came.
  std::vector<std::uint8_t> bytes;
  for (;;) {
    auto chunk = co_await head->next_chunk();
    if (!chunk) co_return chunk.error();
    // An empty chunk result marks the end of the body. An error result ends the download with that
    // error.
    if (!*chunk) break;
    try {
      bytes.insert(bytes.end(), (*chunk)->begin(), (*chunk)->end());
    } catch (const std::bad_alloc&) {
      // The rest of the body is dropped, and the failure is reported as a Network error with the
      // count of bytes already kept.
      head->discard();
      co_return ApiError::network(fmt::format("out of memory after {} bytes of the release", bytes.size()));
    }
  }
  co_return bytes;
}

asio::awaitable<Result<std::uint64_t>> fetch_release_to(ApiClient self, Request request, std::filesystem::path file) {
  auto head = co_await open_download(self, std::move(request), "RELEASE_DOWNLOAD");
  if (!head) co_return head.error();
  // After a 2xx head, the result is whatever write_to yields for the file.
  co_return co_await head->write_to(std::move(file));
}

Request download_request(const ApiClient& c, std::string_view device_token, std::string_view release_id) {
  // Built with start(), so the path carries the /api/v1 prefix itself, and the bearer and the
  // download timeout are set here by hand. The release id is percent-encoded as one segment.
  Request r = c.start(Method::Get, fmt::format("/api/v1/pos/releases/{}/binary", path_segment(release_id)));
  r.set_bearer(device_token);
  r.set_timeout(c.timeouts().download);
  return r;
}

}  // namespace

asio::awaitable<Result<SnapshotAnswer>> ApiClient::snapshot(std::string_view device_token) const {
  // QUERY calls carry a body, here the empty object "{}".
  return read_snapshot(*this, request(Method::Query, "/pos/snapshot", device_token, "{}"));
}

asio::awaitable<Result<BillDetail>> ApiClient::bill(std::string_view device_token, std::string_view bill_id) const {
  return send<BillDetail>(
      request(Method::Query, fmt::format("/pos/bills/{}", path_segment(bill_id)), device_token, "{}"));
}

asio::awaitable<Result<BusinessDay>> ApiClient::business_day(std::string_view device_token, json::Date date) const {
  // The date is formatted first and then encoded as one path segment.
  return send<BusinessDay>(request(
      Method::Query, fmt::format("/pos/business-days/{}", path_segment(json::format_date(date))), device_token, "{}"));
}

asio::awaitable<Result<LatestRelease>> ApiClient::latest_release(std::string_view device_token,
                                                                 std::string_view current_version) const {
  // The channel is always "STABLE". The till's current version goes with it so the server can
  // compare.
  auto body = json::Value::object({{"channel", json::Value("STABLE")}, {"current_version", json::Value(current_version)}});
  return send<LatestRelease>(request(Method::Query, "/pos/releases/latest", device_token, json::write_compact(body)));
}

asio::awaitable<Result<Catalog>> ApiClient::catalog() const {
  // No token, a path outside /api/v1, and the catalogue's own timeout and the JSON body limit.
  Request r = start(Method::Get, "/duvo/latest.json");
  r.set_timeout(timeouts().catalog);
  r.set_body_limit(options().json_body_limit);
  return fetch_catalog(*this, std::move(r));
}

asio::awaitable<Result<std::vector<std::uint8_t>>> ApiClient::download_release(std::string_view device_token,
                                                                               std::string_view release_id) const {
  return fetch_release(*this, download_request(*this, device_token, release_id));
}

asio::awaitable<Result<std::uint64_t>> ApiClient::download_release_to(std::string_view device_token,
                                                                      std::string_view release_id,
                                                                      std::filesystem::path file) const {
  return fetch_release_to(*this, download_request(*this, device_token, release_id), std::move(file));
}

asio::awaitable<Result<Response>> ApiClient::open_release_download(std::string_view device_token,
                                                                   std::string_view release_id,
                                                                   std::uint64_t body_limit) const {
  Request r = download_request(*this, device_token, release_id);
  // The caller's limit replaces any other. The caller reads the body from the returned Response.
  r.set_body_limit(body_limit);
  return open_download(*this, std::move(r), "RELEASE_DOWNLOAD");
}

}  // namespace pos_core::api
