/*
 * Builds the controller's shared context and the pair of objects start-up receives.
 * TaskHooks::defaults points each hook at a network-monitor or release task function, and the
 * ControllerContext constructor moves the runtime's pieces into place and builds the printer.
 * Controller::create makes the API client before anything else, reads the cached PIN hash and the
 * printer setting from the store, and publishes the printer setting. It then splits what it built:
 * the Controller keeps the context, the store and the command receiver, and the UiHandle keeps the
 * state receiver and the queue's sender.
 */
#include "controller/controller.hpp"

#include "controller/network_monitor.hpp"
#include "controller/release_tasks.hpp"
#include "snapshot.hpp"

namespace pos_core::controller {

// ---- context ----

TaskHooks TaskHooks::defaults() {
  // stream_message is left empty, so with the defaults no one is told of stream messages.
  TaskHooks hooks;
  hooks.refresh_network = spawn_network_refresh;
  hooks.run_network_command = spawn_network_command;
  hooks.install_staged_release = &controller::install_staged_release;
  hooks.watch_network = start_network_monitor;
  hooks.confirm_release = start_release_confirmation;
  hooks.check_release = maybe_check_release;
  return hooks;
}

// pin and release are default-constructed, so a new context starts with a default PIN state and
// with no staged release, no last check and no check running.
ControllerContext::ControllerContext(ControllerConfig config_, StateSender state_,
                                     std::shared_ptr<NetworkBackend> network_,
                                     std::optional<std::string> pin_hash_, PrinterConfig printer_config,
                                     ControllerRuntime runtime, TaskHooks hooks_)
    : config(std::move(config_)),
      state(std::move(state_)),
      network(std::move(network_)),
      pin_hash(std::move(pin_hash_)),
      printer(std::make_shared<printer::Printer>(std::move(printer_config), std::move(runtime.printer_sender))),
      executor(std::move(runtime.executor)),
      blocking(std::move(runtime.blocking)),
      clock(std::move(runtime.clock)),
      hooks(std::move(hooks_)),
      exit_process(std::move(runtime.exit_process)),
      utc_now_(std::move(runtime.utc_now)) {}

// An empty utc_now_ falls back to the system clock; tests pass a function to fix the time.
UtcTime ControllerContext::utc_now() const { return utc_now_ ? utc_now_() : std::chrono::system_clock::now(); }

bool ControllerContext::has_pin_hash() const {
  // Only presence is read, under pin_hash's own mutex, so the hash text is never copied out here.
  return pin_hash.with([](const std::optional<std::string>& h) { return h.has_value(); });
}

// ---- the UI's end ----

bool CommandSender::send(Command command) const {
  // The queue is held only weakly, so a send after the UiHandle is gone finds nothing and returns
  // false; a push that is not reported as sent also returns false.
  auto queue = queue_.lock();
  return queue && queue->push(std::move(command)) == async::PushResult::sent;
}

// ---- construction ----

namespace {

// The PIN hash of the cached snapshot; only a paired till's cache counts.
std::optional<std::string> cached_pin_hash(const store::Store& store) {
  // The outer check catches a store failure and the inner one an absent token; either way a cached
  // snapshot's hash is ignored, so an unpaired till starts with no PIN.
  auto token = store.load_device_token();
  if (!token || !*token) return std::nullopt;
  auto cached = store.load_snapshot();
  if (!cached || !*cached) return std::nullopt;
  // A cached body that fails to deserialize counts as no hash, as do store failures.
  auto snapshot = Snapshot::deserialize(std::string_view((*cached)->body));
  if (!snapshot) return std::nullopt;
  return std::move(snapshot->device.pin_hash);
}

PrinterConfig stored_printer_config(const store::Store& store) {
  // A store failure, an absent setting or text that fails to parse all yield the default
  // PrinterConfig.
  auto text = store.get_setting("printer");
  if (!text || !*text) return PrinterConfig{};
  auto config = PrinterConfig::deserialize(**text);
  return config ? std::move(*config) : PrinterConfig{};
}

}  // namespace

boost::system::result<std::pair<Controller, UiHandle>, std::string> Controller::create(
    ControllerConfig config, store::Store store, std::shared_ptr<NetworkBackend> network,
    ControllerRuntime runtime, TaskHooks hooks) {
  // The client is built first, so a bad server address returns its text before any channel, state
  // or context exists.
  auto api = api::ApiClient::create(config.server_url, runtime.api_options);
  if (!api) return api.error();

  auto [state, receiver] = StateSender::create();
  // The sender end goes to the UiHandle and the receiver to the Controller, so closing the UI's
  // end is what the main task sees.
  auto [queue, commands] = async::unbounded_channel<Command>();

  std::optional<std::string> pin_hash = cached_pin_hash(store);
  PrinterConfig printer_config = stored_printer_config(store);
  // The screens see the printer's configuration from the first frame.
  state.publish_printer_config(printer_config);

  auto context = std::make_shared<ControllerContext>(std::move(config), std::move(state), std::move(network),
                                                     std::move(pin_hash), std::move(printer_config),
                                                     std::move(runtime), std::move(hooks));
  // The store moves into a shared pointer so that work on the blocking pool can share it with the
  // controller.
  return std::pair<Controller, UiHandle>(
      Controller(std::move(*api), std::make_shared<store::Store>(std::move(store)), std::move(context),
                 std::move(commands)),
      UiHandle(std::move(receiver), std::move(queue)));
}

}  // namespace pos_core::controller
