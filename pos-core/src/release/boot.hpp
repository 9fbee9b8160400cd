#pragma once
// The release state file of the releases directory, the choice of the executable to start,
// the trial of a new release (at most three boots, then the roll-back) and its confirmation.
//
// The releases directory holds state.json and one directory per release, named by the
// release's canonical version text, holding the executable tarnwick-qr-pos.

#include "async/clock.hpp"
#include "release/release_state.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/system/result.hpp>

#include <chrono>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace pos_core::release {

// Events of the release pipeline go to the controller's log target.
inline constexpr std::string_view log_target = "pos_core::controller";

inline constexpr std::string_view state_file_name = "state.json";
inline constexpr std::string_view executable_name = "tarnwick-qr-pos";

// How many boots a pending release gets before it is rolled back.
inline constexpr std::uint32_t boot_attempts = 3;
// How long a release runs before it confirms itself.
inline constexpr std::chrono::seconds confirm_after{60};

// An operating-system error on a release file.
struct IoError {
  std::error_code code;
  std::string text;
  bool operator==(const IoError&) const = default;

  static IoError from(std::error_code code) { return {code, code.message()}; }
};

std::ostream& operator<<(std::ostream& os, const IoError& e);

template <class T = void>
using IoResult = boost::system::result<T, IoError>;

// state.json of the directory; the default state when it is missing, unreadable, not UTF-8 or
// does not read. Never fails, logs nothing.
ReleaseState load_state(const std::filesystem::path& releases_dir);

// Creates the directory with its parents, then replaces state.json atomically: the text is
// written to state.json.tmp, synced, renamed over state.json, and the directory synced.
IoResult<> save_state(const std::filesystem::path& releases_dir, const ReleaseState& state);

// Loads the state, makes `version` pending with no attempts (replacing any pending release)
// and saves it. `version` is the canonical text the release is staged under.
IoResult<> mark_pending(const std::filesystem::path& releases_dir, std::string_view version);

// releases_dir / version / tarnwick-qr-pos.
std::filesystem::path binary_path(const std::filesystem::path& releases_dir, std::string_view version);

struct BootChoice {
  std::optional<std::string> version;  // none: the built-in executable
  ReleaseState state;                  // to be saved before the chosen release starts
  bool operator==(const BootChoice&) const = default;
};

// A pending release below three attempts is chosen and its count raised; one at three or more
// is rolled back: dropped from pending, listed in `failed` once, and last_result set to
// "{} açılmadı; {} dönüldü". Otherwise `current`, which may be absent.
BootChoice select_boot(ReleaseState state);

// The --select-release mode: the executable to start. Loads the state, chooses, saves; the
// chosen release's executable when its version text is canonical ("1.2.3", the name it is
// staged under) and it is a regular file, else `fallback`. When the new state
// cannot be saved a pending release is not started (its attempt would not count, and one that
// crashes would be chosen at every boot): `current` is, or the fallback.
std::filesystem::path select_at_startup(const std::filesystem::path& releases_dir,
                                        const std::filesystem::path& fallback);

// The running release confirms itself: when it is the pending one, pending is cleared, it
// becomes `current` (the old `current` becoming `previous` when they differ) and last_result
// is cleared. Otherwise the state is returned unchanged. Versions compare by their triples.
ReleaseState confirm(ReleaseState state, std::string_view running_version);

// The confirmation task, spawned once by the controller when a releases directory is set:
// waits until `confirm_after` past `started` (when the controller's main task started), then
// loads, confirms and saves the state, changed or not; a failed save is logged at WARN
// "release state not saved". A cancelled wait ends it without touching the file. The clock must
// outlive the task.
boost::asio::awaitable<void> confirm_release(std::shared_ptr<async::Clock> clock, async::Clock::time_point started,
                                             std::filesystem::path releases_dir, std::string running_version);

}  // namespace pos_core::release
