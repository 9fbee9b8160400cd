#include "release/boot.hpp"

#include "log.hpp"
#include "release/release_version.hpp"
#include "store/files.hpp"
#include "utf8.hpp"

#include <boost/system/system_error.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <ostream>

namespace pos_core::release {

namespace fs = std::filesystem;

namespace {

IoError from_store(const store::StoreError& e) {
  if (const auto* io = std::get_if<store::StoreError::Io>(&e.kind)) return {io->code, io->text};
  return {std::make_error_code(std::errc::io_error), e.text()};
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const IoError& e) { return os << e.text; }

ReleaseState load_state(const fs::path& releases_dir) {
  auto content = store::read_whole_file(releases_dir / state_file_name);
  if (!content || !*content || !utf8::valid(**content)) return {};
  auto state = ReleaseState::deserialize(**content);
  if (!state) return {};
  return std::move(*state);
}

IoResult<> save_state(const fs::path& releases_dir, const ReleaseState& state) {
  std::error_code ec;
  fs::create_directories(releases_dir, ec);
  if (ec) return IoError::from(ec);
  // Not secret; the launcher and the operator may read it.
  auto saved = store::replace_file(releases_dir / state_file_name, state.serialize(), 0644);
  if (!saved) return from_store(saved.error());
  return {};
}

IoResult<> mark_pending(const fs::path& releases_dir, std::string_view version) {
  ReleaseState state = load_state(releases_dir);
  state.pending = Pending{std::string(version), 0};
  return save_state(releases_dir, state);
}

fs::path binary_path(const fs::path& releases_dir, std::string_view version) {
  return releases_dir / fs::path(std::string(version)) / executable_name;
}

BootChoice select_boot(ReleaseState state) {
  std::optional<Pending> pending = std::exchange(state.pending, std::nullopt);
  if (pending && pending->attempts < boot_attempts) {
    pending->attempts += 1;
    std::string version = pending->version;
    state.pending = std::move(pending);
    return {std::move(version), std::move(state)};
  }
  if (pending) {
    const std::string target = state.current ? fmt::format("{}'e", *state.current) : std::string("fabrika sürümüne");
    state.last_result = fmt::format("{} açılmadı; {} dönüldü", pending->version, target);
    if (std::find(state.failed.begin(), state.failed.end(), pending->version) == state.failed.end()) {
      state.failed.push_back(pending->version);
    }
  }
  std::optional<std::string> current = state.current;
  return {std::move(current), std::move(state)};
}

fs::path select_at_startup(const fs::path& releases_dir, const fs::path& fallback) {
  BootChoice choice = select_boot(load_state(releases_dir));
  if (!save_state(releases_dir, choice.state)) {
    // The trial would go uncounted: start what was confirmed instead.
    if (choice.state.pending) choice.version = choice.state.current;
  }
  // Only a release's own directory name: a text of state.json such as "/usr/bin/x" or "../x"
  // would name an executable outside the releases directory.
  if (choice.version && canonical_version(*choice.version) == *choice.version) {
    fs::path chosen = binary_path(releases_dir, *choice.version);
    if (store::names_regular_file(chosen)) return chosen;
  }
  return fallback;
}

ReleaseState confirm(ReleaseState state, std::string_view running_version) {
  if (!state.pending || !same_version(state.pending->version, running_version)) return state;
  const std::string running = canonical_version(running_version).value_or(std::string(running_version));
  state.pending.reset();
  if (!state.current || !same_version(*state.current, running)) {
    state.previous = std::exchange(state.current, running);
  }
  state.last_result.reset();
  return state;
}

boost::asio::awaitable<void> confirm_release(std::shared_ptr<async::Clock> clock, async::Clock::time_point started,
                                             fs::path releases_dir, std::string running_version) {
  try {
    co_await clock->wait_until(started + confirm_after);
  } catch (const boost::system::system_error&) {
    co_return;  // cancelled with the controller: nothing confirmed
  }
  ReleaseState state = confirm(load_state(releases_dir), running_version);
  if (auto saved = save_state(releases_dir, state); !saved) {
    log::warn(log_target, "release state not saved", {{"error", saved.error().text}});
  }
}

}  // namespace pos_core::release
