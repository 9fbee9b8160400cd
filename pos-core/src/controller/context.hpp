#pragma once
// What every controller task shares: the published state's sender, the network backend, the
// PIN state and hash, the printer, the release bookkeeping, and the runtime the tasks run on.
// Held through a shared pointer by the controller and by every task it spawns.
//
// Each mutable shared value has its own plain mutex, held only to copy or change the
// value and never across a wait (the PIN state alone is held for a whole verification, so PIN
// checks run one after another).

#include "api/client.hpp"
#include "async/clock.hpp"
#include "controller/command.hpp"
#include "controller/state.hpp"
#include "events.hpp"
#include "network/network.hpp"
#include "pin.hpp"
#include "printer/printer.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace pos_core::controller {

inline constexpr std::string_view log_target = "pos_core::controller";

// The facts start-up hands to the controller.
struct ControllerConfig {
  std::string server_url;                              // the cloud panel address this run uses
  std::string device_label;                            // sent as the device model when pairing
  std::string app_version;                             // "0.1.0"
  std::optional<std::string> image_version;            // kiosk only
  std::optional<std::filesystem::path> releases_dir;   // kiosk only
  std::optional<std::string> release_public_key;       // trimmed text of the key file
  std::optional<std::string> release_target;           // "linux-x86_64", …; none on the kiosk
  bool desktop = true;                                 // every platform kind but the kiosk
  bool operator==(const ControllerConfig&) const = default;
};

// Where the controller's work runs, and the seams that tests replace. executor, blocking and
// clock are required; the rest has defaults.
struct ControllerRuntime {
  // The runtime's workers: every controller task is spawned here.
  boost::asio::any_io_executor executor;
  // The blocking pool: the PIN check's Argon2 work.
  boost::asio::any_io_executor blocking;
  // Timers and the monotonic time (the PIN lock-out, the retry schedule).
  std::shared_ptr<async::Clock> clock;
  // Wall-clock time; the system clock when empty.
  std::function<UtcTime()> utc_now;
  // How tickets reach the printer; the real send when empty.
  printer::Sender printer_sender;
  api::ClientOptions api_options;
  // Ends the process to start a new release; when empty, the log is flushed and the process
  // ends without running static destructors while the other threads work.
  std::function<void(int status)> exit_process;
};

// A value behind its own mutex.
template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(T value) {
    T old;
    {
      std::lock_guard lock(mutex_);
      old = std::exchange(value_, std::move(value));
    }
  }
  // `f` runs with the value under the lock; it must not wait.
  template <class F>
  decltype(auto) with(F&& f) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(value_);
  }
  template <class F>
  decltype(auto) with(F&& f) const {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(std::as_const(value_));
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

// The release check and installation's bookkeeping.
struct ReleaseBookkeeping {
  std::optional<std::string> staged;                 // downloaded, verified, stored, waiting
  std::optional<async::Clock::time_point> last_check;  // when the last check started
  bool checking = false;                             // a check task is running
  bool operator==(const ReleaseBookkeeping&) const = default;
};

struct ControllerContext;

// Stops a task that runs beside the main task; called once, when the main task ends.
using StopTask = std::function<void()>;

// The tasks of the network monitor, the releases and the installation, which the main task, the
// session and the command handling start. Each call returns at once (the tasks run on their
// own); an empty hook does nothing. The defaults are what the controller runs; tests put
// recorders in.
struct TaskHooks {
  // The network refresh, with a scan first when `scan` is set.
  std::function<void(const std::shared_ptr<ControllerContext>&, bool scan)> refresh_network;
  // One of ConnectSavedNetwork, ConnectNetwork, ForgetNetwork, SetWifiEnabled.
  std::function<void(const std::shared_ptr<ControllerContext>&, Command command)> run_network_command;
  // Installs the staged release, if any, and ends the process; returns when nothing was
  // installed. `manual` is set when staff asked for it (no quiet-moment test).
  std::function<void(const std::shared_ptr<ControllerContext>&, bool manual)> install_staged_release;

  // The network monitor, started with the main task.
  std::function<StopTask(const std::shared_ptr<ControllerContext>&)> watch_network;
  // The kiosk's confirmation of the release it runs, started with the main task when there is a
  // releases directory.
  std::function<StopTask(const std::shared_ptr<ControllerContext>&, std::filesystem::path releases_dir,
                         std::string app_version)>
      confirm_release;
  // The release check of every connection, with the session's client and device token; it
  // decides itself whether a check is due.
  std::function<void(const std::shared_ptr<ControllerContext>&, const api::ApiClient&, const std::string& token)>
      check_release;
  // Told of every stream message once the session has acted on it (tests follow the session
  // with it). Runs on the session's task; must not block.
  std::function<void(const events::StreamMessage&)> stream_message;

  static TaskHooks defaults();
};

struct ControllerContext {
  ControllerContext(ControllerConfig config, StateSender state, std::shared_ptr<NetworkBackend> network,
                    std::optional<std::string> pin_hash, PrinterConfig printer_config, ControllerRuntime runtime,
                    TaskHooks hooks);
  ControllerContext(const ControllerContext&) = delete;
  ControllerContext& operator=(const ControllerContext&) = delete;

  const ControllerConfig config;
  StateSender state;
  const std::shared_ptr<NetworkBackend> network;
  // The PIN lock-out; held for the whole verification.
  Guarded<pin::PinState> pin;
  // The till PIN's hash (PHC string); none: no PIN. Replaced from every snapshot.
  Guarded<std::optional<std::string>> pin_hash;
  const std::shared_ptr<printer::Printer> printer;
  Guarded<ReleaseBookkeeping> release;

  const boost::asio::any_io_executor executor;
  const boost::asio::any_io_executor blocking;
  const std::shared_ptr<async::Clock> clock;
  const TaskHooks hooks;
  // Empty: the real end of the process (see ControllerRuntime).
  const std::function<void(int status)> exit_process;

  UtcTime utc_now() const;
  bool has_pin_hash() const;

 private:
  const std::function<UtcTime()> utc_now_;
};

}  // namespace pos_core::controller
