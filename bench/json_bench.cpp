// Reading a generated snapshot-like document of about 2 MB (Turkish text, many small objects,
// money strings): straight from text into records, as a generic document, and, on the same
// bytes, RapidJSON's validating DOM parse. Prints MB/s of each and the ratios.

#include "json/read.hpp"
#include "json/record.hpp"
#include "json/value.hpp"

#include <rapidjson/document.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace bench {
using namespace pos_core;

// Order states as the generated text spells them; the strings in the define line follow the
// enumerators' order: open, accepted, ready.
enum class State { open, accepted, ready };
POS_JSON_ENUM(State);
POS_JSON_DEFINE_ENUM(State, "OPEN", "ACCEPTED", "READY")

struct Mod {
  std::string id, name;
  // The generated text writes every money value as a quoted string such as "750", and the money
  // fields here are declared through json::Money rather than as plain integers.
  std::int64_t price_delta_minor = 0;
};
POS_JSON_RECORD(Mod);
POS_JSON_DEFINE_RECORD(Mod, json::record<Mod>("struct Mod", json::field("id", &Mod::id), json::field("name", &Mod::name),
                                              json::field<json::Money>("price_delta_minor", &Mod::price_delta_minor)))

struct Item {
  std::string id, product_id, name;
  std::uint32_t quantity = 0;
  std::int64_t unit_price_minor = 0, line_total_minor = 0;
  std::vector<Mod> modifiers;
  // Null for three of every four items; generate writes a string only for the item at index 2.
  std::optional<std::string> note;
  bool voided = false;
};
POS_JSON_RECORD(Item);
POS_JSON_DEFINE_RECORD(Item, json::record<Item>("struct Item", json::field("id", &Item::id),
                                                json::field("product_id", &Item::product_id),
                                                json::field("name", &Item::name), json::field("quantity", &Item::quantity),
                                                json::field<json::Money>("unit_price_minor", &Item::unit_price_minor),
                                                json::field<json::Money>("line_total_minor", &Item::line_total_minor),
                                                json::field("modifiers", &Item::modifiers), json::field("note", &Item::note),
                                                json::field("voided", &Item::voided)))

struct Order {
  std::string id;
  std::uint32_t number = 0;
  State status = State::open;
  // Generated as 2025-03-14T1h:0h:09+03:00 with h = o % 10, so order 3 reads
  // 2025-03-14T13:03:09+03:00, a time with an offset rather than UTC.
  json::Instant created_at;
  std::int64_t total_minor = 0;
  std::vector<Item> items;
};
POS_JSON_RECORD(Order);
POS_JSON_DEFINE_RECORD(Order, json::record<Order>("struct Order", json::field("id", &Order::id),
                                                  json::field("number", &Order::number),
                                                  json::field("status", &Order::status),
                                                  json::field("created_at", &Order::created_at),
                                                  json::field<json::Money>("total_minor", &Order::total_minor),
                                                  json::field("items", &Order::items)))

struct Doc {
  std::vector<Order> orders;
};
POS_JSON_RECORD(Doc);
POS_JSON_DEFINE_RECORD(Doc, json::record<Doc>("struct Doc", json::field("orders", &Doc::orders)))

std::string generate() {
  const char* names[] = {"Çay", "Türk kahvesi", "Sütlaç", "Izgara köfte", "Şiş kebap", "Gözleme", "Ayran", "Künefe"};
  std::string s = "{\"orders\":[";
  // Whole orders are appended until the text reaches 2 000 000 bytes, so it ends a little above
  // that. Order o gets status o % 3 (0 OPEN, 1 ACCEPTED, 2 READY), a six-digit id and total 1000 +
  // 37·o; order 2 is ord-000002, READY, "1074".
  for (int o = 0; s.size() < 2'000'000; ++o) {
    if (o) s += ',';
    s += fmt::format(R"({{"id":"ord-{:06}","number":{},"status":"{}","created_at":"2025-03-14T1{}:0{}:09+03:00",)"
                     R"("total_minor":"{}","items":[)",
                     o, o + 1, o % 3 == 0 ? "OPEN" : o % 3 == 1 ? "ACCEPTED" : "READY", o % 10, o % 10, 1000 + o * 37);
    // Four items per order; item i has quantity 1 + i, unit price 2500 + i and line total 2500·(1
    // + i), each with the same two modifiers.
    for (int i = 0; i < 4; ++i) {
      if (i) s += ',';
      s += fmt::format(R"({{"id":"it-{}-{}","product_id":"p-{}","name":"{}","quantity":{},"unit_price_minor":"{}",)"
                       R"("line_total_minor":"{}","modifiers":[{{"id":"m1","name":"Şekersiz","price_delta_minor":"0"}},)"
                       R"({{"id":"m2","name":"Büyük boy","price_delta_minor":"750"}}],"note":{},"voided":false}})",
                       o, i, i * 7, names[(o + i) % 8], 1 + i, 2500 + i, 2500 * (1 + i),
                       i == 2 ? "\"az şekerli, sıcak\"" : "null");
    }
    s += "]}";
  }
  s += "]}";
  return s;
}

template <class F>
double best_seconds(F&& f, int reps) {
  // Starts far above any real run, so the first measurement replaces it; keeping the fastest of
  // reps runs leaves out runs slowed by other work.
  double best = 1e9;
  for (int r = 0; r < reps; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    best = std::min(best, s);
  }
  return best;
}

}  // namespace bench

int main() {
  using namespace pos_core;
  const std::string text = bench::generate();
  const double mb = static_cast<double>(text.size()) / 1e6;
  constexpr int kReps = 15;

  // Each run adds to sink and main prints sink % 2, so the result of every parse is used.
  std::size_t sink = 0;
  double records = bench::best_seconds(
      [&] {
        auto r = json::from_text<bench::Doc>(text);
        // A failed read aborts instead of being timed as a fast run.
        if (!r) std::abort();
        sink += r->orders.size();
      },
      kReps);
  double document = bench::best_seconds(
      [&] {
        auto r = json::parse_document(text);
        if (!r) std::abort();
        // The number of top-level members, which is 1 here: the document's only key is orders.
        sink += r->as_object().size();
      },
      kReps);
  double document_records = bench::best_seconds(
      [&] {
        // Both the document parse and its conversion to records fall inside the timed run.
        auto d = json::parse_document(text);
        auto r = json::from_value<bench::Doc>(*d);
        if (!r) std::abort();
        sink += r->orders.size();
      },
      kReps);
  double rapid = bench::best_seconds(
      [&] {
        rapidjson::Document d;
        // The flag makes RapidJSON check that strings are valid UTF-8, which the Turkish names in
        // the text exercise.
        d.Parse<rapidjson::kParseValidateEncodingFlag>(text.data(), text.size());
        if (d.HasParseError()) std::abort();
        sink += d.MemberCount();
      },
      kReps);

  std::printf("document size: %.2f MB (%zu)\n", mb, sink % 2);
  std::printf("%-36s %8.1f MB/s\n", "records from text", mb / records);
  std::printf("%-36s %8.1f MB/s\n", "generic document", mb / document);
  std::printf("%-36s %8.1f MB/s\n", "generic document, then records", mb / document_records);
  std::printf("%-36s %8.1f MB/s\n", "RapidJSON validating DOM", mb / rapid);
  // Time ratios turned into speed ratios: RapidJSON at 10 ms against records at 8 ms prints 1.25.
  std::printf("ratio records-from-text / RapidJSON: %.2f (>= 1 means at least as fast)\n", rapid / records);
  std::printf("ratio generic document / RapidJSON:  %.2f\n", rapid / document);
  return 0;
}
