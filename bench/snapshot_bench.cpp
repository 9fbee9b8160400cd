// Reading a generated large snapshot (2 000 products with modifier groups, 200 tables, 300
// active orders, about 2 MB): the cached text straight into records, and the live path (answer
// text to its compact sorted cache text, then the records read from that text); beside them
// RapidJSON's validating DOM parse of the same bytes, and the path through a parsed document
// tree that the live path replaces. Prints the median and best time of each, and the ratios.
//
// How the figures are made comparable:
//  * Memory. On this machine a page taken afresh from the kernel costs tens of microseconds,
//    and glibc hands the top of its heap back whenever a large block there is freed. A
//    RapidJSON document of this answer then takes some 470 fresh pages on every run (15-25 ms)
//    or none (3-4 ms), depending only on what else happens to lie on the heap: in the order
//    the cases used to run, the answer found freed room below a parsed document tree and the
//    cache text, measured earlier, did not, hence 2-3 times between two texts of one size.
//    Here freed memory stays with the process (no trimming, large blocks from the heap too),
//    as in a till that reads the snapshot again and again: RapidJSON's pool gets its blocks
//    back as the live path's kept notes and every result's records do, no case pays for fresh
//    pages in its steady state, and the page faults per run are printed to show it.
//  * Order and noise. Every case is run a few times first, then the cases take turns, one run
//    each per round, the order reversed every other round, over many rounds; the median and
//    the best of each case are printed, and the ratios of both.

#include "json/value.hpp"
#include "snapshot.hpp"

#include <rapidjson/document.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>

namespace bench {

const char* const kStates[] = {"FREE", "OCCUPIED", "AWAITING_CONFIRMATION", "READY", "BILL_REQUESTED", "LOCKED"};
const char* const kStatuses[] = {"PENDING_CONFIRMATION", "NEW", "ACCEPTED", "PREPARING", "READY"};
const char* const kNames[] = {"Çay", "Türk kahvesi", "Sütlaç", "Izgara köfte", "Şiş kebap", "Gözleme", "Ayran", "Künefe"};

std::string table_ref(int t) {
  return fmt::format(R"({{"id":"t-{}","label":"{}","room_id":"r-{}","room_name":"Salon {}"}})", t, t + 1, t % 8, t % 8);
}

std::string generate() {
  std::string s;
  s.reserve(2'500'000);
  s += R"({"server_time":"2025-03-14T21:15:00.125+03:00",)";
  s += R"("device":{"id":"dev-1","name":"Kasa 1","pin_hash":"$argon2id$v=19$m=19456,t=2,p=1$c2FsdHNhbHQ$aGFzaGhhc2g"},)";
  s += R"("business":{"id":"biz-1","name":"Kıyı Lokantası","slug":"kiyi","timezone":"Europe/Istanbul"},)";
  s += R"("settings":{"confirmation_mode":"FIRST_ORDER","auto_accept":false,"paused":false,"day_cutoff":"04:00",)"
       R"("day_close_mode":"NOTIFY","kitchen_ticket":true},"business_day":"2025-03-14","rooms":[)";
  for (int r = 0; r < 8; ++r) {
    if (r) s += ',';
    s += fmt::format(R"({{"id":"r-{}","name":"Salon {}","display_order":{},"plan_width":24,"plan_height":16,)"
                     R"("is_archived":false,"created_at":"2025-01-10T09:00:00Z","updated_at":"2025-03-01T09:00:00Z"}})",
                     r, r, r);
  }
  s += R"(],"tables":[)";
  for (int t = 0; t < 200; ++t) {
    if (t) s += ',';
    s += fmt::format(R"({{"id":"t-{}","room_id":"r-{}","label":"{}","capacity":4,"shape":"RECT","x_half":{},)"
                     R"("y_half":{},"width":2,"height":2,"rotation":0,"ordering_locked":false,"is_archived":false,)"
                     R"("state":"{}","open_bill":)",
                     t, t % 8, t + 1, (t % 10) * 4, (t / 10) * 4, kStates[t % 6]);
    if (t % 2) {
      s += fmt::format(R"({{"id":"bill-{}","number":{},"total_minor":"{}","pending_orders":1,"ready_orders":0}}}})", t,
                       t, 1000 + t * 137);
    } else {
      s += "null}";
    }
  }
  s += R"(],"open_bills":[)";
  for (int b = 0; b < 100; ++b) {
    if (b) s += ',';
    int t = b * 2 + 1;
    s += fmt::format(R"({{"id":"bill-{}","number":{},"number_label":"A-{}","status":"OPEN","business_day":"2025-03-14",)"
                     R"("table":{},"opened_at":"2025-03-14T19:{:02}:00+03:00","closed_at":null,"subtotal_minor":"{}",)"
                     R"("discount_minor":"0","total_minor":"{}","pending_minor":"0","paid_minor":"0","tip_minor":"0",)"
                     R"("remaining_minor":"{}","change_minor":"0","pending_orders":1,"merged_into_bill_id":null,"version":3}})",
                     t, t, t, table_ref(t), b % 60, 1000 + t * 137, 1000 + t * 137, 1000 + t * 137);
  }
  s += R"(],"active_orders":[)";
  for (int o = 0; o < 300; ++o) {
    if (o) s += ',';
    int t = (o * 7) % 200;
    s += fmt::format(R"({{"id":"ord-{:06}","number":{},"number_label":"#{}","bill_id":"bill-{}","table":{},)"
                     R"("business_day":"2025-03-14","status":"{}","source":"GUEST","locale":"tr","note":{},"items":[)",
                     o, o + 1, o + 1, t, table_ref(t), kStatuses[o % 5], o % 4 == 0 ? "\"Acele lütfen\"" : "null");
    for (int i = 0; i < 3; ++i) {
      if (i) s += ',';
      s += fmt::format(R"({{"id":"li-{}-{}","product_id":"p-{}","name":"{}","name_tr":"{}","quantity":{},)"
                       R"("unit_price_minor":"{}","modifiers":[{{"id":"m-{}-0","name":"Şekersiz","price_delta_minor":"0"}},)"
                       R"({{"id":"m-{}-1","name":"Büyük boy","price_delta_minor":"750"}}],"line_total_minor":"{}",)"
                       R"("note":{},"voided":false}})",
                       o, i, (o + i) % 2000, kNames[(o + i) % 8], kNames[(o + i) % 8], 1 + i, 2500 + i, i, i,
                       (2500 + i) * (1 + i), i == 2 ? "\"az şekerli, sıcak\"" : "null");
    }
    s += fmt::format(R"(],"total_minor":"{}","version":{},"created_at":"2025-03-14T18:{:02}:09Z",)"
                     R"("updated_at":"2025-03-14T18:{:02}:30.250Z"}})",
                     7500 + o, 1 + o % 5, o % 60, o % 60);
  }
  s += R"(],"guest_requests":[)";
  for (int g = 0; g < 20; ++g) {
    if (g) s += ',';
    s += fmt::format(R"({{"id":"gr-{}","kind":"{}","table":{},"created_at":"2025-03-14T18:{:02}:00Z"}})", g,
                     g % 2 ? "REQUEST_BILL" : "CALL_WAITER", table_ref(g * 3), g);
  }
  s += R"(],"menu":{"locale":"tr","updated_at":"2025-03-10T08:00:00Z","categories":[)";
  for (int c = 0; c < 40; ++c) {
    if (c) s += ',';
    s += fmt::format(R"({{"id":"c-{}","name":"Kategori {}","products":[)", c, c);
    for (int p = 0; p < 50; ++p) {
      if (p) s += ',';
      int id = c * 50 + p;
      s += fmt::format(R"({{"id":"p-{}","name":"{} {}","price_minor":{},"sold_out":{},"modifier_groups":[)", id,
                       kNames[id % 8], id, id % 17 ? fmt::format("\"{}\"", 1500 + id * 10) : std::string("null"),
                       id % 13 == 0 ? "true" : "false");
      for (int g = 0; g < 2; ++g) {
        if (g) s += ',';
        s += fmt::format(R"({{"id":"g-{}-{}","name":"{}","is_required":{},"min_selection":{},"max_selection":{},)"
                         R"("modifiers":[)",
                         id, g, g ? "Ekstralar" : "Boy", g ? "false" : "true", g ? 0 : 1, g ? 3 : 1);
        for (int m = 0; m < 3; ++m) {
          if (m) s += ',';
          s += fmt::format(R"({{"id":"m-{}-{}-{}","name":"{}","price_delta_minor":"{}"}})", id, g, m,
                           g ? "Ek peynir" : "Büyük boy", m * 250 - 250);
        }
        s += "]}";
      }
      s += "]}";
    }
    s += "]}";
  }
  s += R"(]},"last_event_id":"evt-000981"})";
  return s;
}

long page_faults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt + u.ru_majflt;
}

struct Case {
  Case(const char* n, std::function<void()> f, double size_mb = 0) : name(n), run(std::move(f)), mb(size_mb) {}

  const char* name;
  std::function<void()> run;
  double mb;  // for MB/s; 0: not printed
  std::vector<double> seconds;
  long faults = 0;

  void once() {
    const long f0 = page_faults();
    const auto t0 = std::chrono::steady_clock::now();
    run();
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    faults += page_faults() - f0;
  }
  double median() const {
    std::vector<double> s = seconds;
    std::nth_element(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(s.size() / 2), s.end());
    return s[s.size() / 2];
  }
  double best() const { return *std::min_element(seconds.begin(), seconds.end()); }
};

// Warm-up, then interleaved rounds; the order of the cases is reversed every other round.
void measure(std::vector<Case>& cases, int warmup, int rounds) {
  for (int w = 0; w < warmup; ++w) {
    for (Case& c : cases) c.run();
  }
  for (int r = 0; r < rounds; ++r) {
    if (r % 2 == 0) {
      for (Case& c : cases) c.once();
    } else {
      for (auto it = cases.rbegin(); it != cases.rend(); ++it) it->once();
    }
  }
}

}  // namespace bench

int main() {
  using namespace pos_core;
  // Freed memory stays with the process: see the top comment.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);

  const std::string body = bench::generate();
  auto answer = read_snapshot_answer(body);
  if (!answer) {
    std::fprintf(stderr, "generated snapshot does not read: %s\n", answer.error().text().c_str());
    return 1;
  }
  const std::string cache = answer->cache_text;
  const json::Value parsed = *json::parse_document(body);
  if (cache != snapshot_cache_text(parsed) || answer->snapshot != *Snapshot::deserialize(parsed)) {
    std::fprintf(stderr, "the live path reads other than the document\n");
    return 1;
  }
  const double body_mb = static_cast<double>(body.size()) / 1e6;
  const double cache_mb = static_cast<double>(cache.size()) / 1e6;
  std::size_t sink = 0;

  auto rapid = [&sink](const std::string& text) {
    rapidjson::Document d;
    d.Parse<rapidjson::kParseValidateEncodingFlag>(text.data(), text.size());
    if (d.HasParseError()) std::abort();
    sink += d.MemberCount();
  };
  enum { kCached, kRapidCache, kToCache, kLive, kRapidBody, kDocument, kCompact, kFromDocument, kTree };
  std::vector<bench::Case> cases;
  cases.push_back({"cache text -> Snapshot",
                   [&] {
                     auto r = Snapshot::deserialize(cache);
                     if (!r) std::abort();
                     sink += r->active_orders.size();
                   },
                   cache_mb});
  cases.push_back({"RapidJSON validating DOM, cache text", [&] { rapid(cache); }, cache_mb});
  cases.push_back({"live: answer -> cache text",
                   [&] {
                     auto r = json::compact_document(body);
                     if (!r) std::abort();
                     sink += r->size();
                   },
                   body_mb});
  cases.push_back({"live: answer -> Snapshot and cache text",
                   [&] {
                     auto r = read_snapshot_answer(body);
                     if (!r) std::abort();
                     sink += r->cache_text.size();
                   },
                   body_mb});
  cases.push_back({"RapidJSON validating DOM, answer", [&] { rapid(body); }, body_mb});
  // The same through a document tree: parsed, written, read.
  cases.push_back({"tree: answer -> document", [&] {
                     auto r = json::parse_document(body);
                     if (!r) std::abort();
                     sink += r->as_object().size();
                   }});
  cases.push_back({"tree: document -> cache text", [&] { sink += snapshot_cache_text(parsed).size(); }});
  cases.push_back({"tree: document -> Snapshot", [&] {
                     auto r = Snapshot::deserialize(parsed);
                     if (!r) std::abort();
                     sink += r->tables.size();
                   }});
  cases.push_back({"tree: answer -> Snapshot and cache text", [&] {
                     auto d = json::parse_document(body);
                     std::string text = snapshot_cache_text(*d);
                     auto r = Snapshot::deserialize(*d);
                     if (!r) std::abort();
                     sink += text.size();
                   }});
  constexpr int kWarmup = 3;
  constexpr int kRounds = 41;
  bench::measure(cases, kWarmup, kRounds);

  std::printf("snapshot: %zu products, %zu tables, %zu active orders; answer %.2f MB, cache text %.2f MB (%zu)\n",
              static_cast<std::size_t>(2000), answer->snapshot.tables.size(), answer->snapshot.active_orders.size(),
              body_mb, cache_mb, sink % 2);
  std::printf("%d rounds after %d warm-up runs; median and best per run\n", kRounds, kWarmup);
  for (const bench::Case& c : cases) {
    std::printf("%-44s %8.2f ms %8.2f ms", c.name, c.median() * 1e3, c.best() * 1e3);
    if (c.mb > 0) std::printf(" %8.1f MB/s", c.mb / c.median());
    std::printf("%s  %5.1f page faults\n", c.mb > 0 ? "" : "             ", static_cast<double>(c.faults) / kRounds);
  }
  auto ratio = [&](const char* what, int a, int b, const char* target) {
    std::printf("ratio %-38s median %.2f, best %.2f%s\n", what, cases[a].median() / cases[b].median(),
                cases[a].best() / cases[b].best(), target);
  };
  ratio("cached Snapshot / RapidJSON (time):", kCached, kRapidCache, " (target <= 2)");
  ratio("live Snapshot / RapidJSON (time):", kLive, kRapidBody, " (target <= 2)");
  ratio("tree path / RapidJSON (time):", kTree, kRapidBody, "");
  return 0;
}
