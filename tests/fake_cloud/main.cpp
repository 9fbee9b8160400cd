// fake-cloud: a fake business on the fake cloud panel, for running the till against it by
// hand or from another process. Serves a scenario on 127.0.0.1 (plain HTTP) until SIGINT or
// SIGTERM; prints one line per API request; takes control commands on standard input and
// under /_control/ (README.md).

#include "fake_business.hpp"

#include <fmt/format.h>

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

constexpr const char* usage =
    "usage: fake-cloud [--scenario NAME|FILE] [--port N] [--guest-orders SECONDS] [--pairing-interval SECONDS]\n"
    "  --scenario          a scenario of tests/fake_cloud/scenarios (default: demo) or a JSON file\n"
    "  --port              port on 127.0.0.1 (default: 8080; 0 picks a free one)\n"
    "  --guest-orders      add a random guest order every SECONDS\n"
    "  --pairing-interval  seconds between the till's pairing polls (default: 5)\n";

constexpr const char* commands =
    "commands: approve | deny | expire | order [TABLE] | call [TABLE] | bill [TABLE] | revoke | drop |\n"
    "          offline | online | fail [N] | lose [N] | stall | unstall | resync | state | help\n";

// One line of standard input.
void run_command(fake_cloud::Business& business, const std::string& line) {
  std::istringstream in(line);
  std::string word, arg;
  in >> word >> arg;
  if (word.empty()) return;
  const unsigned n = arg.empty() ? 1u : static_cast<unsigned>(std::strtoul(arg.c_str(), nullptr, 10));
  try {
    if (word == "approve") {
      fmt::print("{}\n", business.approve_pairing(arg) ? "approved" : "no pending code");
    } else if (word == "deny") {
      fmt::print("{}\n", business.deny_pairing(arg) ? "denied" : "no pending code");
    } else if (word == "expire") {
      fmt::print("{}\n", business.expire_pairing(arg) ? "expired" : "no pending code");
    } else if (word == "order") {
      fmt::print("guest order {}\n", business.add_random_guest_order(arg));
    } else if (word == "call" || word == "bill") {
      std::string table = arg;
      if (table.empty()) {
        const auto& tables = business.snapshot().find("tables")->as_array();
        table = tables.at(static_cast<std::size_t>(std::rand()) % tables.size()).find("id")->as_string();
      }
      fmt::print("guest request {}\n", word == "call" ? business.add_waiter_call(table) : business.add_bill_request(table));
    } else if (word == "revoke") {
      business.revoke_device();
      fmt::print("revoked\n");
    } else if (word == "drop") {
      business.drop_connections();
      fmt::print("dropped\n");
    } else if (word == "offline" || word == "online") {
      business.set_offline(word == "offline");
      fmt::print("{}\n", word);
    } else if (word == "fail") {
      business.fail_next(n);
      fmt::print("the next {} requests fail with 503\n", n);
    } else if (word == "lose") {
      business.lose_next_answers(n);
      fmt::print("the next {} answers are lost\n", n);
    } else if (word == "stall" || word == "unstall") {
      business.stall(word == "stall");
      fmt::print("{}\n", word == "stall" ? "stalled" : "answering again");
    } else if (word == "resync") {
      business.resync_streams();
      fmt::print("resync sent\n");
    } else if (word == "state") {
      fmt::print("{}\n", fake_cloud::json::write(business.state()));
    } else {
      fmt::print("{}", commands);
    }
  } catch (const std::exception& e) {
    fmt::print("error: {}\n", e.what());
  }
  std::fflush(stdout);
}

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
    fmt::print("{}", commands);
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
    // Standard input may stay open forever: this thread is left behind at the end.
    std::thread([&business] {
      std::string line;
      while (std::getline(std::cin, line)) run_command(business, line);
    }).detach();

    int sig = 0;
    sigwait(&signals, &sig);
    {
      std::lock_guard lock(m);
      stopping = true;
    }
    cv.notify_all();
    if (guests.joinable()) guests.join();
    std::fflush(stdout);
    std::_Exit(0);  // the input thread may still be reading
  } catch (const std::exception& e) {
    fmt::print(stderr, "fake-cloud: {}\n", e.what());
    return 1;
  }
}
