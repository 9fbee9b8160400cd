// fake-cloud: the fake cloud panel as a program, for running the till against it locally.
// Listens on 127.0.0.1, prints each request, and answers every route it does not know
// with a 404 error envelope until stopped with SIGINT or SIGTERM.

#include "fake_cloud.hpp"

#include <fmt/format.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  fake_cloud::ServerOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      options.port = static_cast<std::uint16_t>(std::strtoul(argv[++i], nullptr, 10));
    } else {
      fmt::print(stderr, "usage: fake-cloud [--port N]\n");
      return 2;
    }
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before the server's thread starts

  try {
    fake_cloud::Server server(options);
    server.otherwise([](const fake_cloud::RecordedRequest& r) {
      fmt::print("{} {}\n", r.method, r.target);
      std::fflush(stdout);
      return fake_cloud::Reply::envelope(404, "NOT_FOUND", "no such route");
    });
    fmt::print("fake-cloud listening on {}\n", server.base_url());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&signals, &sig);
  } catch (const std::exception& e) {
    fmt::print(stderr, "fake-cloud: {}\n", e.what());
    return 1;
  }
  return 0;
}
