#pragma once
// Installing a staged release: it is marked pending and the process ends, so that the
// launcher starts it through the boot selection. Unasked, only at a quiet moment.

#include "snapshot.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace pos_core::release {

// Ends the process with the given status. Never returns in the till; tests put a recorder in.
using ExitFn = std::function<void(int status)>;

// Flushes standard output and standard error (the log), then ends the process at once: no
// static destructors and no atexit handlers run while the other threads are still working.
[[noreturn]] void exit_for_install(int status);

// The quiet moment for an install nobody asked for: the shown snapshot lists no open bill and
// no active order, and the local time in the business's zone is near its day cut-off.
bool quiet_moment(const Snapshot& shown, std::chrono::system_clock::time_point now);

enum class InstallOutcome {
  NothingStaged,  // no releases directory, or nothing staged
  NotNow,         // unasked, and no quiet moment
  NotMarked,      // the state could not be saved; logged, the release stays staged
  Exited,         // marked pending and `exit` was called (returns only from a test's exit)
};

// `staged` is a copy of the staged version, taken under the release lock; `quiet_now` is asked
// only when `manual` is false and tests the published state under its read lock (false when no
// snapshot is shown). Marks the release pending, logs "restarting into the new release" and
// calls `exit` with status 0; a failed mark is logged at ERROR "update could not be staged".
InstallOutcome install_staged_release(const std::optional<std::filesystem::path>& releases_dir,
                                      const std::optional<std::string>& staged, bool manual,
                                      const std::function<bool()>& quiet_now, const ExitFn& exit);

}  // namespace pos_core::release
