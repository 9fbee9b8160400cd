// The till executable's runs that never open a window: release selection, which ends with
// status 0, and a store that cannot be opened, which ends with status 1.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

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

}  // namespace
