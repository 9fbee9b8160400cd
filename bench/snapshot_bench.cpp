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
#include "large_business.hpp"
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

  const std::string body = bench::large_business_text();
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
