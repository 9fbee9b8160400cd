// fake-cloud: a fake business on the fake cloud panel, for running the till against it by
// hand or from another process. Serves a scenario on 127.0.0.1 (plain HTTP) until SIGINT or
// SIGTERM; prints one line per API request; takes control commands on standard input and
// under /_control/ (README.md).

#include "console.hpp"
#include "fake_business.hpp"

#include <fmt/format.h>

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <thread>

namespace {

constexpr const char* usage =
    "usage: fake-cloud [--scenario NAME|FILE] [--port N] [--guest-orders SECONDS] [--pairing-interval SECONDS]\n"
    "  --scenario          a scenario of tests/fake_cloud/scenarios (default: demo) or a JSON file\n"
    "  --port              port on 127.0.0.1 (default: 8080; 0 picks a free one)\n"
    "  --guest-orders      add a random guest order every SECONDS\n"
    "  --pairing-interval  seconds between the till's pairing polls (default: 5)\n";

}  // namespace

int main(int argc, char** argv) {
  std::string scenario = "demo";
  fake_cloud::BusinessOptions options;
  options.port = 8080;
  unsigned guest_every = 0;
  for (int i = 1; i < argc; ++i) {
    const bool has_value = i + 1 < argc;
    if (std::strcmp(argv[i], "--scenario") == 0 && has_value) {
      scenario = argv[++i];
    } else if (std::strcmp(argv[i], "--port") == 0 && has_value) {
      options.port = static_cast<std::uint16_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (std::strcmp(argv[i], "--guest-orders") == 0 && has_value) {
      guest_every = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (std::strcmp(argv[i], "--pairing-interval") == 0 && has_value) {
      options.pairing_interval = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else {
      fmt::print(stderr, "{}", usage);
      return 2;
    }
  }
  options.log = [](std::string_view line) {
    fmt::print("{}\n", line);
    std::fflush(stdout);
  };

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before any thread starts

  try {
    fake_cloud::Business business(fake_cloud::Business::load_scenario(fake_cloud::Business::scenario_file(scenario)),
                                  options);
    fmt::print("fake-cloud: {} ({}) on {}\n", business.snapshot().find("business")->find("name")->as_string(), scenario,
               business.base_url());
    fmt::print("{}", fake_cloud::console_help);
    std::fflush(stdout);

    std::mutex m;
    std::condition_variable cv;
    bool stopping = false;
    std::thread guests;
    if (guest_every > 0) {
      guests = std::thread([&] {
        std::unique_lock lock(m);
        while (!cv.wait_for(lock, std::chrono::seconds(guest_every), [&] { return stopping; })) {
          lock.unlock();
          try {
            fmt::print("guest order {}\n", business.add_random_guest_order());
          } catch (const std::exception& e) {
            fmt::print("guest order failed: {}\n", e.what());
          }
          std::fflush(stdout);
          lock.lock();
        }
      });
    }
    // A comment on every open stream now and then, as the panel keeps its streams alive.
    std::thread keeper([&] {
      std::unique_lock lock(m);
      while (!cv.wait_for(lock, std::chrono::seconds(15), [&] { return stopping; })) {
        lock.unlock();
        business.keep_alive();
        lock.lock();
      }
    });
    // Standard input may stay open forever: this thread is left behind at the end.
    std::thread([&business] {
      std::string line;
      while (std::getline(std::cin, line)) {
        fmt::print("{}", fake_cloud::console_command(business, line));
        std::fflush(stdout);
      }
    }).detach();

    int sig = 0;
    sigwait(&signals, &sig);
    {
      std::lock_guard lock(m);
      stopping = true;
    }
    cv.notify_all();
    if (guests.joinable()) guests.join();
    keeper.join();
    std::fflush(stdout);
    std::_Exit(0);  // the input thread may still be reading
  } catch (const std::exception& e) {
    fmt::print(stderr, "fake-cloud: {}\n", e.what());
    return 1;
  }
}
