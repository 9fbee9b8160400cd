// The till executable's runs: release selection, which ends with status 0; a store that cannot
// be opened, which ends with status 1; and a start on a data directory whose modes cannot be
// narrowed, which goes on to the cloud.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mode_changes_refused.hpp"
#include "store/store.hpp"
#include "temp_dir.hpp"

namespace {

struct TillRun {
  int status = -1;
  std::string out;
};

// Runs the till with a clean environment rooted in `home`; standard error is dropped unless
// `with_stderr`.
TillRun run_till(const TempDir& home, const std::string& args, bool with_stderr = false) {
  const std::string command = "env -i PATH=/usr/bin:/bin NO_COLOR=1 QT_QPA_PLATFORM=offscreen HOME=" +
                              home.path().string() + " " + POS_TILL_EXECUTABLE + " " + args +
                              (with_stderr ? " 2>&1" : " 2>/dev/null");
  TillRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(TillProcess, ReleaseSelectionPrintsOnlyThePath) {
  TempDir home;
  const auto releases = home.path() / "releases";
  const TillRun run = run_till(home, "--select-release " + releases.string() + " --data-dir " +
                                     (home.path() / "data").string() + " --server http://x");
  EXPECT_EQ(run.status, 0);
  const std::string exe = std::filesystem::canonical(POS_TILL_EXECUTABLE).string();
  EXPECT_EQ(run.out, exe + "\n");
  // Nothing else ran: no data directory, no per-user directory.
  EXPECT_FALSE(std::filesystem::exists(home.path() / "data"));
  EXPECT_FALSE(std::filesystem::exists(home.path() / ".local"));
}

// A supervisor must see the failure: one ERROR line and a status that is not success.
TEST(TillProcess, StoreThatCannotBeOpenedEndsWithStatusOne) {
  struct Case {
    const char* name;
    void (*prepare)(const std::filesystem::path& data);  // the data directory exists
  };
  const Case cases[] = {
      {"below a file", nullptr},
      {"garbage", [](const std::filesystem::path& data) {
         std::ofstream(data / "pos.db") << std::string(4096, 'g');
       }},
      {"truncated", [](const std::filesystem::path& data) {
         std::ofstream(data / "pos.db") << std::string("SQLite format 3\0", 16);
       }},
      {"a directory", [](const std::filesystem::path& data) { std::filesystem::create_directory(data / "pos.db"); }},
  };
  for (const Case& c : cases) {
    TempDir home;
    std::filesystem::path dir;
    if (c.prepare == nullptr) {
      std::ofstream(home.path() / "file") << "x";
      dir = home.path() / "file" / "data";
    } else {
      dir = home.path() / "data";
      std::filesystem::create_directory(dir);
      c.prepare(dir);
    }
    const TillRun run = run_till(home, "--data-dir " + dir.string(), true);
    EXPECT_EQ(run.status, 1) << c.name << ": " << run.out;
    EXPECT_NE(run.out.find("ERROR tarnwick_qr_pos: local store error="), std::string::npos) << c.name << ": " << run.out;
    EXPECT_NE(run.out.find("dir=" + dir.string()), std::string::npos) << c.name << ": " << run.out;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "NO_COLOR turns the colours off";
  }
}

// A loopback listener standing in for the cloud: a connection to it shows that the till got
// past its store and runs its controller.
class CloudStandIn {
 public:
  CloudStandIn() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      throw std::runtime_error("no loopback listener");
    }
    port_ = ntohs(address.sin_port);
  }
  ~CloudStandIn() { ::close(fd_); }
  CloudStandIn(const CloudStandIn&) = delete;
  CloudStandIn& operator=(const CloudStandIn&) = delete;

  int fd() const { return fd_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_;
  int port_ = 0;
};

// The data directory and pos.db of an earlier start, made wider since (by hand, or an older
// build), on a file system that refuses every change of mode: the till runs with the kernel
// refusing it each chmod. It logs what it could not narrow and starts as it would on a 0700
// directory, up to its first call to the cloud.
TEST(TillProcess, ModesThatCannotBeNarrowedDoNotStopTheStart) {
  TempDir home;
  const std::filesystem::path data = home.path() / "data";
  ASSERT_TRUE(pos_core::store::create_data_dir(data));
  ASSERT_TRUE(pos_core::store::Store::open(data));
  ASSERT_EQ(::chmod(data.c_str(), 0755), 0);
  ASSERT_EQ(::chmod((data / "pos.db").c_str(), 0644), 0);
  CloudStandIn cloud;

  // Everything the child needs is made before the fork: between fork and exec it only makes
  // system calls.
  std::vector<std::string> args = {POS_TILL_EXECUTABLE, "--data-dir", data.string(), "--server", cloud.url()};
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "NO_COLOR=1", "QT_QPA_PLATFORM=offscreen",
                                  "HOME=" + home.path().string()};
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  for (std::string& e : env) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  constexpr int no_filter = 125;
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(out[1], STDERR_FILENO);
    if (!pos_test::refuse_mode_changes()) ::_exit(no_filter);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out[1]);

  // Until the till calls the cloud, or its output ends because it has ended. The deadline only
  // bounds a till that hangs.
  std::string log;
  bool called = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (bool open = true; open && !called;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd fds[2] = {{cloud.fd(), POLLIN, 0}, {out[0], POLLIN, 0}};
    if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    called = (fds[0].revents & POLLIN) != 0;
    if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
      char buffer[4096];
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n > 0) log.append(buffer, static_cast<std::size_t>(n));
      open = n > 0 || (n < 0 && errno == EINTR);
    }
  }
  ::kill(pid, SIGKILL);
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
    if (n > 0) log.append(buffer, static_cast<std::size_t>(n));
    else if (errno != EINTR) break;
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!called && WIFEXITED(status) && WEXITSTATUS(status) == no_filter) {
    GTEST_SKIP() << "this kernel takes no seccomp filter";
  }

  EXPECT_TRUE(called) << "the till did not start: " << log;
  for (const std::filesystem::path& path : {data, data / "pos.db"}) {
    EXPECT_NE(log.find(" WARN tarnwick_qr_pos: mode not narrowed error=\"Read-only file system\" path=" +
                       path.string() + "\n"),
              std::string::npos)
        << path << ": " << log;
  }
  EXPECT_EQ(log.find("local store"), std::string::npos) << log;
  struct stat st {};
  ASSERT_EQ(::stat(data.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u) << "the filter refused the till's chmod";
}

}  // namespace
