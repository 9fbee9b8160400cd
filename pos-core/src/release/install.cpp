/*
 * Decides whether a staged release may be installed now and, if so, records it as pending for the
 * next start and ends the process. quiet_moment supplies the test for an unasked install;
 * install_staged_release checks presence, then timing, then marks, logs and exits in that order,
 * so nothing is marked pending when the moment is wrong.
 */
#include "release/install.hpp"

#include "controller/day_cutoff.hpp"
#include "log.hpp"
#include "release/boot.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace pos_core::release {

void exit_for_install(int status) {
  std::cout.flush();
  std::cerr.flush();
  // A null argument flushes every C output stream, which _Exit itself would leave unflushed.
  std::fflush(nullptr);
  std::_Exit(status);
}

bool quiet_moment(const Snapshot& shown, std::chrono::system_clock::time_point now) {
  if (!shown.open_bills.empty() || !shown.active_orders.empty()) return false;
  const auto local = shown.time_zone().local_time_of_day(std::chrono::time_point_cast<std::chrono::nanoseconds>(now));
  return controller::near_day_cutoff(shown.settings.day_cutoff, local);
}

InstallOutcome install_staged_release(const std::optional<std::filesystem::path>& releases_dir,
                                      const std::optional<std::string>& staged, bool manual,
                                      const std::function<bool()>& quiet_now, const ExitFn& exit) {
  if (!releases_dir || !staged) return InstallOutcome::NothingStaged;
  // A missing quiet_now counts as not quiet, so an unasked install never proceeds without one.
  if (!manual && !(quiet_now && quiet_now())) return InstallOutcome::NotNow;
  if (auto marked = mark_pending(*releases_dir, *staged); !marked) {
    log::error(log_target, "update could not be staged", {{"error", marked.error().text}});
    return InstallOutcome::NotMarked;
  }
  log::info(log_target, "restarting into the new release", {{"version", *staged}});
  if (exit) {
    exit(0);
  } else {
    exit_for_install(0);
  }
  return InstallOutcome::Exited;
}

}  // namespace pos_core::release
