// Our cloud client's transport beside libcurl: sequential QUERY /pos/snapshot calls answered by
// the fake cloud on loopback with one snapshot of about 200 KB, sent in one write, over kept-alive
// connections.
//
// Three runs of 1 000 requests each: our client up to the body text, and libcurl with one reused
// easy handle, once with a new string per body (as our client hands one over) and once with one
// buffer kept between requests. After a warm-up of 20 requests each they take turns in rounds of
// 20, so that other work on the machine slows all three alike. Then 1 000 whole snapshot calls of
// our client, with parsing into the record and the cache text.
//
// Prints each run's total, time per request and throughput; our client's time over each libcurl
// run's, in total and for the median round (the target is at most 1.00 against the new-string
// run); the whole calls' time; and the connections opened in all and after the warm-up.

#include "api/client.hpp"
#include "json/read.hpp"
#include "snapshot.hpp"

#include "fake_cloud.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <vector>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

namespace asio = boost::asio;
using namespace pos_core;
using Clock = std::chrono::steady_clock;

constexpr int kRequests = 1000;
constexpr int kWarmUp = 20;

// A snapshot answer of about 200 KB: a busy evening's active orders.
std::string snapshot_body() {
  Snapshot s;
  s.server_time = json::Instant{1741976100, 0};
  s.device = SnapshotDevice{"dev-1", "Kasa 1", std::nullopt};
  s.business.id = "biz-1";
  s.business.name = "Kıyı Lokantası";
  s.business.slug = "kiyi";
  s.business.timezone = "Europe/Istanbul";
  s.business_day = json::Date{2025, 3, 14};
  s.last_event_id = "evt-000981";
  for (int i = 0; s.active_orders.size() < 10000; ++i) {
    Order o;
    o.id = fmt::format("ord-{}", i);
    o.number = static_cast<std::uint32_t>(i);
    o.number_label = fmt::format("#{}", i);
    o.bill_id = fmt::format("bill-{}", i / 3);
    o.table = TableRef{fmt::format("t-{}", i % 40), fmt::format("{}", i % 40), "r-bahce", "Bahçe"};
    o.business_day = s.business_day;
    o.status = OrderStatus::Accepted;
    o.locale = "tr";
    o.note = "Acele lütfen";
    for (int k = 0; k < 3; ++k) {
      o.items.push_back(OrderItem{fmt::format("li-{}-{}", i, k), "p-kofte", "Meatballs", "Izgara köfte", 2, 32000,
                                  {ModifierCopy{"m-aci", "Acılı", 0}}, 64000, std::nullopt, false});
    }
    o.total_minor = 192000;
    o.version = 3;
    o.created_at = s.server_time;
    o.updated_at = s.server_time;
    s.active_orders.push_back(std::move(o));
    if (json::to_text(s).size() >= 200'000) break;
  }
  return json::to_text(s);
}

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Our client on one io_context kept for the whole run, so that its pooled connection lives on
// between batches.
class Ours {
 public:
  Ours(const std::string& base_url, std::size_t expected) : client_(make(base_url)), expected_(expected) {}

  // n reads up to the body text, or n whole snapshot calls; the time taken.
  double batch(int n, bool whole_snapshot) {
    std::string failure;
    double ms = 0;
    asio::co_spawn(
        ioc_,
        [&]() -> asio::awaitable<void> {
          auto t0 = Clock::now();
          for (int i = 0; i < n; ++i) {
            if (whole_snapshot) {
              auto s = co_await client_.snapshot("tok");
              if (!s) {
                failure = s.error().text();
                co_return;
              }
            } else {
              auto r = co_await client_.send_text(client_.request(api::Method::Query, "/pos/snapshot", "tok", "{}"));
              if (!r || r->size() != expected_) {
                failure = r ? "short body" : r.error().text();
                co_return;
              }
            }
          }
          ms = ms_since(t0);
        },
        asio::detached);
    ioc_.restart();
    ioc_.run();
    if (!failure.empty()) throw std::runtime_error("our client: " + failure);
    return ms;
  }

 private:
  static api::ApiClient make(const std::string& base_url) {
    auto created = api::ApiClient::create(base_url);
    if (!created) throw std::runtime_error(created.error());
    return *created;
  }
  asio::io_context ioc_;
  api::ApiClient client_;
  std::size_t expected_;
};

std::size_t append_body(char* data, std::size_t size, std::size_t n, void* user) {
  static_cast<std::string*>(user)->append(data, size * n);
  return size * n;
}

// libcurl with one easy handle for the whole run.
class Curl {
 public:
  Curl(const std::string& base_url, std::size_t expected) : url_(base_url + "/api/v1/pos/snapshot"), expected_(expected) {
    h_ = curl_easy_init();
    if (!h_) throw std::runtime_error("curl_easy_init failed");
    headers_ = curl_slist_append(headers_, "Accept: application/json");
    headers_ = curl_slist_append(headers_, "Content-Type: application/json");
    headers_ = curl_slist_append(headers_, "Authorization: Bearer tok");
    curl_easy_setopt(h_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(h_, CURLOPT_CUSTOMREQUEST, "QUERY");
    curl_easy_setopt(h_, CURLOPT_POSTFIELDS, "{}");
    curl_easy_setopt(h_, CURLOPT_POSTFIELDSIZE, 2L);
    curl_easy_setopt(h_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(h_, CURLOPT_USERAGENT, "tarnwick-qr-pos/0.1.0");
    curl_easy_setopt(h_, CURLOPT_TIMEOUT_MS, 15000L);
    curl_easy_setopt(h_, CURLOPT_WRITEFUNCTION, append_body);
  }
  ~Curl() {
    curl_slist_free_all(headers_);
    curl_easy_cleanup(h_);
  }

  // n requests; each body into a new string handed to the caller (as our client does), or
  // all into one buffer kept between requests.
  double batch(int n, bool reuse_buffer) {
    auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) {
      std::string fresh;
      std::string& body = reuse_buffer ? kept_ : fresh;
      body.clear();
      curl_easy_setopt(h_, CURLOPT_WRITEDATA, &body);
      CURLcode rc = curl_easy_perform(h_);
      long status = 0;
      curl_easy_getinfo(h_, CURLINFO_RESPONSE_CODE, &status);
      if (rc != CURLE_OK || status != 200 || body.size() != expected_) {
        throw std::runtime_error(
            fmt::format("libcurl: {} status {} size {}", curl_easy_strerror(rc), status, body.size()));
      }
      sink_ += body.size();
    }
    return ms_since(t0);
  }

 private:
  CURL* h_ = nullptr;
  curl_slist* headers_ = nullptr;
  std::string url_;
  std::size_t expected_;
  std::string kept_;
  std::size_t sink_ = 0;
};

}  // namespace

int main() {
  try {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::string body = snapshot_body();
    if (!read_snapshot_answer(body)) throw std::runtime_error("the generated body is no snapshot");

    fake_cloud::Server server;
    // The whole answer in one write: a formed reply goes out as head and body in two writes on
    // a socket with Nagle's algorithm on, and the body then waits for the client's delayed
    // ACK of the head (about 40 ms) whatever the client is.
    fake_cloud::Reply reply;
    reply.raw = fmt::format("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: {}\r\n\r\n{}",
                            body.size(), body);
    server.on("QUERY", "/api/v1/pos/snapshot", reply);

    // Short rounds taking turns, so that a busy machine slows all alike; the median round
    // tells more than the sum when other work comes and goes.
    Ours ours(server.base_url(), body.size());
    Curl curl(server.base_url(), body.size());
    ours.batch(kWarmUp, false);
    curl.batch(kWarmUp, false);
    curl.batch(kWarmUp, true);
    const std::size_t warm_connections = server.connections();
    constexpr int kPerRound = 20;
    constexpr int kRounds = kRequests / kPerRound;
    std::vector<double> ours_round, curl_round, kept_round;
    for (int round = 0; round < kRounds; ++round) {
      ours_round.push_back(ours.batch(kPerRound, false));
      curl_round.push_back(curl.batch(kPerRound, false));
      kept_round.push_back(curl.batch(kPerRound, true));
    }
    double whole_ms = 0;
    for (int round = 0; round < kRounds; ++round) whole_ms += ours.batch(kPerRound, true);
    auto sum = [](const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); };
    auto median = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v[v.size() / 2];
    };
    const double ours_ms = sum(ours_round), curl_ms = sum(curl_round), curl_kept_ms = sum(kept_round);
    const double median_ratio = median(ours_round) / median(curl_round);
    const double median_ratio_kept = median(ours_round) / median(kept_round);
    const double mb = static_cast<double>(body.size()) * kRequests / 1e6;
    std::printf("api_bench: %d sequential QUERY /pos/snapshot per client, body %zu bytes, keep-alive on loopback\n",
                kRequests, body.size());
    std::printf("  ours, up to the body text:             %8.1f ms  %6.1f us/request  %7.1f MB/s\n", ours_ms,
                ours_ms * 1000.0 / kRequests, mb / ours_ms * 1000.0);
    std::printf("  libcurl, reused handle, new string:    %8.1f ms  %6.1f us/request  %7.1f MB/s\n", curl_ms,
                curl_ms * 1000.0 / kRequests, mb / curl_ms * 1000.0);
    std::printf("  libcurl, reused handle, kept buffer:   %8.1f ms  %6.1f us/request  %7.1f MB/s\n", curl_kept_ms,
                curl_kept_ms * 1000.0 / kRequests, mb / curl_kept_ms * 1000.0);
    std::printf("  ratio ours / libcurl (new string):     %8.2f  median round %.2f  (target: at most 1.00)\n",
                ours_ms / curl_ms, median_ratio);
    std::printf("  ratio ours / libcurl (kept buffer):    %8.2f  median round %.2f\n", ours_ms / curl_kept_ms,
                median_ratio_kept);
    std::printf("  ours, whole snapshot call (parse, cache text, record): %8.1f ms  %6.1f us/request\n", whole_ms,
                whole_ms * 1000.0 / kRequests);
    std::printf("  connections opened: %zu in all, %zu after the warm-up\n", server.connections(),
                server.connections() - warm_connections);
    curl_global_cleanup();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "api_bench: %s\n", e.what());
    return 1;
  }
}
