// The whole till against the fake business on loopback, with the large business of the snapshot
// benchmark (2 000 products with modifier groups, 200 tables, 300 active orders).
//
// Event to state (default): the business gets a waiter call and emits its event; the session takes
// it; the 250 ms debounce is skipped by moving the till's manual clock at once; then the snapshot
// is fetched, applied, published (and cached). Each event comes while the till is idle, and after
// each the snapshot exchange alone (HTTP, body read; the fake business writes its answer in it) is
// measured on a client of its own against the same state. Printed: the median of each leg over N
// events, event to state without the debounce and without that exchange, and, measured apart,
// the answer's reading into records and the cache write.
//
// Idle (--idle SECONDS): a connected till on the real clock with no events; prints the process's
// CPU time over the interval (the fake business runs in the process too and counts with it).
//
// Memory (--memory CASE|all): the till on the large business, in service (its snapshot fetched
// a few times), receives one outsized snapshot (CASE: a business name of 50 MB "name", an order
// note of 50 MB "note", "tables-5000", "tables-20000"), then the business's own again a few
// times; prints the till's resident memory in service before, after the outsized one (shown or
// refused) and in service after it. Each case runs in a process of its own (`all` runs them one
// after the other), and the fake business in another, so that only the till's memory counts.
//
//   session_bench [--events N] [--idle SECONDS] [--memory CASE|all]

#include "api/client.hpp"
#include "async/clock.hpp"
#include "controller/controller.hpp"
#include "store/store.hpp"

#include "fake_business.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
namespace fj = fake_cloud::json;
using namespace pos_core;
using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

fj::Value large_scenario() {
  fj::Array rooms;
  for (int r = 0; r < 8; ++r) {
    fj::Array tables;
    for (int t = r * 25; t < (r + 1) * 25; ++t) {
      tables.push_back(fj::object({{"id", fmt::format("t-{}", t)},
                                   {"label", fmt::format("{}", t + 1)},
                                   {"capacity", 4},
                                   {"shape", "RECT"},
                                   {"x_half", (t % 5) * 4},
                                   {"y_half", ((t / 5) % 5) * 4},
                                   {"width", 2},
                                   {"height", 2}}));
    }
    rooms.push_back(fj::object({{"id", fmt::format("r-{}", r)},
                                {"name", fmt::format("Salon {}", r + 1)},
                                {"plan_width", 24},
                                {"plan_height", 16},
                                {"tables", std::move(tables)}}));
  }
  fj::Array groups;
  for (int g = 0; g < 10; ++g) {
    fj::Array modifiers;
    for (int m = 0; m < 3; ++m)
      modifiers.push_back(fj::object({{"id", fmt::format("m-{}-{}", g, m)},
                                      {"name", fmt::format("Seçenek {} {}", g, m)},
                                      {"price_delta_minor", m * 250}}));
    groups.push_back(fj::object({{"id", fmt::format("g-{}", g)},
                                 {"name", fmt::format("Grup {}", g)},
                                 {"is_required", false},
                                 {"min_selection", 0},
                                 {"max_selection", 2},
                                 {"modifiers", std::move(modifiers)}}));
  }
  static const char* const names[] = {"Çay", "Türk kahvesi", "Sütlaç", "Izgara köfte", "Şiş kebap", "Gözleme",
                                      "Ayran", "Künefe"};
  fj::Array categories;
  for (int c = 0; c < 20; ++c) {
    fj::Array products;
    for (int p = c * 100; p < (c + 1) * 100; ++p) {
      products.push_back(fj::object({{"id", fmt::format("p-{}", p)},
                                     {"name", fmt::format("{} {}", names[p % 8], p)},
                                     {"name_en", fmt::format("Dish {}", p)},
                                     {"price_minor", 1500 + (p % 40) * 250},
                                     {"modifier_groups", fj::Array{fmt::format("g-{}", p % 10),
                                                                   fmt::format("g-{}", (p + 3) % 10)}}}));
    }
    categories.push_back(fj::object(
        {{"id", fmt::format("c-{}", c)}, {"name", fmt::format("Kategori {}", c + 1)}, {"products", std::move(products)}}));
  }
  static const char* const statuses[] = {"NEW", "ACCEPTED", "PREPARING", "READY"};
  fj::Array orders;
  for (int o = 0; o < 300; ++o) {
    fj::Array items;
    for (int i = 0; i < 3; ++i)
      items.push_back(fj::object({{"product_id", fmt::format("p-{}", (o * 7 + i) % 2000)}, {"quantity", 1 + i}}));
    orders.push_back(fj::object({{"table_id", fmt::format("t-{}", (o * 7) % 200)},
                                 {"source", "GUEST"},
                                 {"status", statuses[o % 4]},
                                 {"minutes_ago", o % 90},
                                 {"note", o % 4 == 0 ? fj::Value("Acele lütfen") : fj::Value(nullptr)},
                                 {"items", std::move(items)}}));
  }
  return fj::object(
      {{"business", fj::object({{"id", "biz-1"}, {"name", "Kıyı Lokantası"}, {"slug", "kiyi"}, {"timezone", "Europe/Istanbul"}})},
       {"settings", fj::object({{"confirmation_mode", "FIRST_ORDER"}, {"day_cutoff", "04:00"}, {"kitchen_ticket", true}})},
       {"device", fj::object({{"id", "dev-1"}, {"name", "Kasa 1"}})},
       {"rooms", std::move(rooms)},
       {"menu", fj::object({{"modifier_groups", std::move(groups)}, {"categories", std::move(categories)}})},
       {"orders", std::move(orders)}});
}

double ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double cpu_seconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The till on a runtime of two workers, paired with the business.
class Till {
 public:
  Till(fake_cloud::Business& business, std::shared_ptr<async::Clock> clock)
      : Till(business.base_url(), business.issue_token(), std::move(clock)) {}
  // Against a business served elsewhere, with a token it issued.
  Till(const std::string& base_url, const std::string& token, std::shared_ptr<async::Clock> clock) {
    std::string tmpl = (fs::temp_directory_path() / "duvo-session-bench-XXXXXX").string();
    dir_ = ::mkdtemp(tmpl.data());
    auto store = store::Store::open(dir_);
    if (!store || !store->save_device_token(token)) throw std::runtime_error("store");

    controller::ControllerRuntime runtime;
    runtime.executor = io_.get_executor();
    runtime.blocking = pool_.get_executor();
    runtime.clock = clock ? clock : std::make_shared<async::SteadyClock>(io_.get_executor());
    controller::TaskHooks hooks;
    hooks.stream_message = [this](const events::StreamMessage& m) {
      if (!std::holds_alternative<events::Event>(m)) return;
      std::lock_guard lock(mutex_);
      ++events_taken_;
      event_taken_at_ = Steady::now();
      changed_.notify_all();
    };
    controller::ControllerConfig config{base_url, "Bench", "0.1.0", std::nullopt, std::nullopt,
                                        std::nullopt, std::nullopt, true};
    auto built = controller::Controller::create(config, std::move(*store), std::make_shared<network::Unmanaged>(),
                                                std::move(runtime), std::move(hooks));
    if (!built) throw std::runtime_error(built.error());
    ui_.emplace(std::move(built->second));
    subscription_ = ui_->state().subscribe([this] { on_update(); });
    asio::co_spawn(io_, controller::Controller::run(std::move(built->first)), asio::detached);
    for (auto& t : threads_) t = std::thread([this] { io_.run(); });
  }

  ~Till() {
    subscription_.reset();
    ui_.reset();
    std::this_thread::sleep_for(100ms);
    work_.reset();
    io_.stop();
    for (auto& t : threads_) t.join();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  bool wait_online(std::chrono::seconds limit = 60s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return online_; });
  }

  std::size_t events_taken() {
    std::lock_guard lock(mutex_);
    return events_taken_;
  }
  // When the session took its `n`th event.
  std::optional<Steady::time_point> wait_event(std::size_t n, std::chrono::seconds limit = 30s) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, limit, [&] { return events_taken_ >= n; })) return std::nullopt;
    return event_taken_at_;
  }
  // Waits until the published snapshot satisfies `done`.
  bool wait_snapshot(const std::function<bool(const Snapshot&)>& done, std::chrono::seconds limit = 60s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return last_snapshot_ && done(*last_snapshot_); });
  }
  // When a published snapshot first listed the guest request.
  std::optional<Steady::time_point> wait_request_shown(const std::string& id, std::chrono::seconds limit = 30s) {
    std::unique_lock lock(mutex_);
    awaited_ = id;
    shown_at_.reset();
    const bool ok = changed_.wait_for(lock, limit, [&] { return shown_at_.has_value(); });
    awaited_.clear();
    if (!ok) return std::nullopt;
    return shown_at_;
  }

 private:
  void on_update() {
    const auto now = Steady::now();
    std::shared_ptr<const Snapshot> snapshot;
    bool online = false;
    ui_->state().read([&](const controller::PosState& s) {
      if (const auto* loaded = s.phase.loaded()) snapshot = loaded->snapshot;
      online = s.link.tag() == 1;
    });
    std::lock_guard lock(mutex_);
    online_ = online && snapshot;
    if (snapshot && snapshot != last_snapshot_) {
      last_snapshot_ = snapshot;
      if (!awaited_.empty() && !shown_at_) {
        for (const auto& r : snapshot->guest_requests)
          if (r.id == awaited_) shown_at_ = now;
      }
    }
    changed_.notify_all();
  }

  fs::path dir_;
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
  asio::thread_pool pool_{1};
  std::thread threads_[2];
  std::optional<controller::UiHandle> ui_;
  controller::Subscription subscription_;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool online_ = false;
  std::size_t events_taken_ = 0;
  Steady::time_point event_taken_at_{};
  std::shared_ptr<const Snapshot> last_snapshot_;
  std::string awaited_;
  std::optional<Steady::time_point> shown_at_;
};

// The snapshot exchange on a client of its own: the request sent and the whole body read, and, with
// `records`, the answer also read into records.
class Fetcher {
 public:
  Fetcher(const std::string& base_url, std::string token) : token_(std::move(token)) {
    auto created = api::ApiClient::create(base_url);
    if (!created) throw std::runtime_error(created.error());
    client_.emplace(std::move(*created));
  }

  double exchange(bool records) {
    double took = 0;
    auto run = [&]() -> asio::awaitable<void> {
      const auto t0 = Steady::now();
      if (records) {
        auto answer = co_await client_->snapshot(token_);
        if (!answer) throw std::runtime_error(answer.error().text());
      } else {
        auto text = co_await client_->send_text(client_->request(api::Method::Query, "/pos/snapshot", token_, "{}"));
        if (!text) throw std::runtime_error(text.error().text());
      }
      took = ms(Steady::now() - t0);
    };
    asio::co_spawn(io_, run(), [](std::exception_ptr e) {
      if (e) std::rethrow_exception(e);
    });
    io_.restart();
    io_.run();
    return took;
  }

 private:
  std::string token_;
  asio::io_context io_;
  std::optional<api::ApiClient> client_;
};

int event_to_state(int count) {
  fake_cloud::Business business(large_scenario());
  auto clock = std::make_shared<async::ManualClock>();
  Till till(business, clock);
  if (!till.wait_online()) {
    std::fprintf(stderr, "the till did not come online\n");
    return 1;
  }
  const std::size_t snapshot_bytes = fj::write(business.snapshot()).size();

  // Each event comes when the till is idle; after it, the exchange alone is measured against the
  // same business state.
  Fetcher fetcher(business.base_url(), business.issue_token());
  std::vector<double> delivery, refresh, exchanges, without_fetch;
  for (int i = 0; i < count; ++i) {
    const std::size_t taken = till.events_taken();
    const auto emitted = Steady::now();
    const std::string request = business.add_waiter_call(fmt::format("t-{}", (i * 13) % 200));
    const auto took = till.wait_event(taken + 1);
    if (!took) {
      std::fprintf(stderr, "event %d was not taken\n", i);
      return 1;
    }
    const auto fired = Steady::now();
    clock->advance(250ms);
    const auto shown = till.wait_request_shown(request);
    if (!shown) {
      std::fprintf(stderr, "event %d did not reach the state\n", i);
      return 1;
    }
    std::this_thread::sleep_for(50ms);  // the till writes its cache and goes back to waiting
    const double exchange = fetcher.exchange(false);
    delivery.push_back(ms(*took - emitted));
    refresh.push_back(ms(*shown - fired));
    exchanges.push_back(exchange);
    without_fetch.push_back(ms(*took - emitted) + ms(*shown - fired) - exchange);
  }
  std::vector<double> with_records_all;
  for (int i = 0; i < 20; ++i) with_records_all.push_back(fetcher.exchange(true));
  const double exchange = median(exchanges);
  const double with_records = median(with_records_all);

  // Two legs of the road on their own: reading the answer into records, and the cache write.
  const std::string answer_text = fj::write(business.snapshot());
  std::vector<double> reading, caching;
  std::string tmpl = (fs::temp_directory_path() / "duvo-session-bench-XXXXXX").string();
  const fs::path cache_dir = ::mkdtemp(tmpl.data());
  {
    auto cache = store::Store::open(cache_dir);
    if (!cache) throw std::runtime_error(cache.error().text());
    for (int i = 0; i < 50; ++i) {
      auto t0 = Steady::now();
      auto read = read_snapshot_answer(answer_text);
      auto t1 = Steady::now();
      if (!read) throw std::runtime_error("the answer does not read");
      reading.push_back(ms(t1 - t0));
      t0 = Steady::now();
      if (!cache->save_snapshot(read->cache_text, std::chrono::system_clock::now())) throw std::runtime_error("cache");
      caching.push_back(ms(Steady::now() - t0));
    }
  }
  std::error_code ec;
  fs::remove_all(cache_dir, ec);

  std::printf("snapshot answer: %.2f MB, %d events\n", static_cast<double>(snapshot_bytes) / 1e6, count);
  std::printf("event delivery (emitted -> taken by the session): median %8.3f ms\n", median(delivery));
  std::printf("deadline -> state published (fetch included):     median %8.3f ms\n", median(refresh));
  std::printf("snapshot exchange alone (HTTP, body read):        median %8.3f ms\n", exchange);
  std::printf("snapshot exchange and reading into records:       median %8.3f ms\n", with_records);
  std::printf("event to state, without debounce and exchange:    median %8.3f ms (target 10 ms)\n",
              median(without_fetch));
  std::printf("apart: answer read into records (text, document, cache text, records): median %8.3f ms\n",
              median(reading));
  std::printf("apart: snapshot cache write (SQLite, after publishing):                 median %8.3f ms\n",
              median(caching));
  return 0;
}

int idle(int seconds) {
  fake_cloud::Business business(large_scenario());
  Till till(business, nullptr);
  if (!till.wait_online()) {
    std::fprintf(stderr, "the till did not come online\n");
    return 1;
  }
  std::this_thread::sleep_for(2s);  // the connection's own start-up settles
  const double cpu0 = cpu_seconds();
  const auto t0 = Steady::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpu = cpu_seconds() - cpu0;
  const double wall = std::chrono::duration<double>(Steady::now() - t0).count();
  std::printf("idle connected till, %.0f s: CPU %.1f ms (%.4f %% of one core), fake business included\n", wall,
              cpu * 1e3, 100 * cpu / wall);
  return 0;
}


// ---- memory after an outsized snapshot ----

double resident_mb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024;
  }
  return 0;
}

constexpr const char* memory_cases[] = {"name", "note", "tables-5000", "tables-20000"};

// The business's snapshot with the device named `mark` (so that the till's copy can be told
// apart) and made outsized by `which` (none: as it is).
std::string marked_snapshot(fj::Value snapshot, std::string_view which, const std::string& mark) {
  fj::Value device = *snapshot.find("device");
  device.set("name", mark);
  snapshot.set("device", std::move(device));
  if (which.empty()) return fj::write(snapshot);
  const std::string huge(50u << 20, 'x');
  if (which == "name") {
    fj::Value business = *snapshot.find("business");
    business.set("name", huge);
    snapshot.set("business", std::move(business));
  } else if (which == "note") {
    fj::Value orders = *snapshot.find("active_orders");
    if (orders.array().empty()) throw std::runtime_error("the business has no active order");
    orders.array().front().set("note", huge);
    snapshot.set("active_orders", std::move(orders));
  } else if (which.rfind("tables-", 0) == 0) {
    const auto count = static_cast<std::size_t>(std::atoi(std::string(which.substr(7)).c_str()));
    const fj::Array& existing = snapshot.find("tables")->as_array();
    fj::Array tables;
    tables.reserve(count);
    for (std::size_t t = 0; t < count; ++t) {
      fj::Value table = existing[t % existing.size()];
      table.set("id", fmt::format("tx-{}", t));
      table.set("label", fmt::format("{}", t + 1));
      tables.push_back(std::move(table));
    }
    snapshot.set("tables", std::move(tables));
  } else {
    throw std::runtime_error(fmt::format("no memory case {}", which));
  }
  return fj::write(snapshot);
}

std::string read_line(int fd) {
  std::string line;
  char c = 0;
  while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}
void write_line(int fd, const std::string& line) {
  const std::string out = line + "\n";
  if (::write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size())) std::_Exit(2);
}

// The business, in a process of its own so that its memory does not count in the till's. It
// says where it serves and a token, then takes lines: "serve CASE MARK" (the snapshot to
// answer from now on, then an event), "fetched N" (answers once the snapshot has been fetched
// N times in all).
[[noreturn]] void serve_business(int in, int out) {
  fake_cloud::Business business(large_scenario());
  auto served = std::make_shared<std::string>();
  auto served_mutex = std::make_shared<std::mutex>();
  business.server().on("QUERY", "/api/v1/pos/snapshot", [served, served_mutex](const fake_cloud::RecordedRequest&) {
    std::lock_guard lock(*served_mutex);
    return fake_cloud::Reply::json(200, *served);
  });
  const fj::Value normal = business.snapshot();
  const auto serve = [&](std::string_view which, const std::string& mark) {
    std::string text = marked_snapshot(normal, which, mark);
    std::lock_guard lock(*served_mutex);
    *served = std::move(text);
  };
  serve("", "first");
  write_line(out, business.base_url());
  write_line(out, business.issue_token());
  for (;;) {
    const std::string line = read_line(in);
    if (line.empty()) std::_Exit(0);
    std::istringstream words(line);
    std::string verb, a, b;
    words >> verb >> a >> b;
    if (verb == "serve") {
      serve(a == "-" ? "" : a, b);
      business.emit_event();
    } else if (verb == "fetched") {
      const std::size_t wanted = std::stoul(a);
      for (;;) {
        std::size_t n = 0;
        for (const auto& r : business.server().requests()) n += r.path == "/api/v1/pos/snapshot" ? 1 : 0;
        if (n >= wanted) break;
        std::this_thread::sleep_for(1ms);
      }
    }
    write_line(out, "ok");
  }
}

int memory_case(std::string_view which) {
  int to_business[2], from_business[2];
  if (::pipe(to_business) != 0 || ::pipe(from_business) != 0) throw std::runtime_error("pipe");
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    ::close(to_business[1]);
    ::close(from_business[0]);
    serve_business(to_business[0], from_business[1]);
  }
  ::close(to_business[0]);
  ::close(from_business[1]);
  const int to = to_business[1], from = from_business[0];
  const auto ask = [&](const std::string& line) {
    write_line(to, line);
    if (read_line(from) != "ok") throw std::runtime_error("the business did not answer " + line);
  };
  const std::string base_url = read_line(from);
  const std::string token = read_line(from);

  const auto marked = [](std::string mark) {
    return [mark = std::move(mark)](const Snapshot& s) { return s.device.name == mark; };
  };
  int status = 0;
  {
    auto clock = std::make_shared<async::ManualClock>();
    Till till(base_url, token, clock);
    if (!till.wait_online() || !till.wait_snapshot(marked("first"))) throw std::runtime_error("not online");
    std::size_t fetches = 1;

    // One refresh: an event, the debounce skipped, the fetch; the session is done with it once it
    // takes the next event. Then the business's own snapshot a few times, as a till in service
    // fetches it, and the resident memory once the cache write is done.
    const auto refresh = [&](std::string_view served, const std::string& mark) {
      const std::size_t taken = till.events_taken();
      ask(fmt::format("serve {} {}", served.empty() ? "-" : served, mark));
      if (!till.wait_event(taken + 1)) throw std::runtime_error("the event was not taken");
      clock->advance(250ms);
      ask(fmt::format("fetched {}", ++fetches));
    };
    const auto in_service = [&](const std::string& mark) {
      for (int i = 0; i < 3; ++i) {
        const std::string m = fmt::format("{}-{}", mark, i);
        refresh("", m);
        if (!till.wait_snapshot(marked(m))) throw std::runtime_error("the business's snapshot was not shown");
      }
      std::this_thread::sleep_for(1s);
      return resident_mb();
    };

    const double before = in_service("before");
    refresh(which, "large");
    const bool shown = till.wait_snapshot(marked("large"), 20s);
    std::this_thread::sleep_for(1s);
    const double after_large = resident_mb();
    const double after_small = in_service("after");

    std::printf("memory, %-12s (%s): resident %6.1f MB before, %6.1f MB after it, %6.1f MB after the business's own\n",
                std::string(which).c_str(), shown ? "shown  " : "refused", before, after_large, after_small);
  }
  ::close(to);
  if (::waitpid(child, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  return 0;
}

// Each case in a process of its own, so that one case's heap does not count in the next.
int memory(std::string_view which, const char* self) {
  if (which != "all") return memory_case(which);
  int failed = 0;
  for (const char* c : memory_cases) {
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
      ::execl(self, self, "--memory", c, static_cast<char*>(nullptr));
      std::_Exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = 1;
  }
  return failed;
}

}  // namespace

int main(int argc, char** argv) {
  int events = 200;
  int idle_seconds = 0;
  std::string memory_which;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--events") == 0) events = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--idle") == 0) idle_seconds = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--memory") == 0) memory_which = argv[i + 1];
  }
  try {
    if (!memory_which.empty()) return memory(memory_which, "/proc/self/exe");
    if (idle_seconds > 0) return idle(idle_seconds);
    return event_to_state(events);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "session_bench: %s\n", e.what());
    return 1;
  }
}
