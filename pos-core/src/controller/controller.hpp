#pragma once
// The controller as start-up builds it: Controller, owned by its main task, and UiHandle, the
// window's end (the state to draw and the command sender).
//
//   auto built = Controller::create(config, std::move(store), backend, runtime);
//   if (!built) { log the error; end }
//   auto [controller, ui] = std::move(*built);
//   // spawn the main task with the controller; the root component keeps `ui`.

#include "api/client.hpp"
#include "async/mailbox.hpp"
#include "controller/command.hpp"
#include "controller/context.hpp"
#include "controller/state.hpp"
#include "network/network.hpp"
#include "store/store.hpp"

#include <boost/system/result.hpp>

#include <memory>
#include <string>
#include <utility>

namespace pos_core::controller {

// A sender of commands for a screen. Copies are cheap and never keep the queue open: once the
// UiHandle is gone, send() drops the command and answers false. Never blocks; any thread.
class CommandSender {
 public:
  CommandSender() = default;
  bool send(Command command) const;

 private:
  friend class UiHandle;
  explicit CommandSender(std::weak_ptr<async::UnboundedSender<Command>> queue) : queue_(std::move(queue)) {}
  std::weak_ptr<async::UnboundedSender<Command>> queue_;
};

// Kept by the window's root component. Destroying it closes the command queue, which ends the
// controller's main task.
class UiHandle {
 public:
  UiHandle(UiHandle&&) noexcept = default;
  UiHandle& operator=(UiHandle&&) noexcept = default;

  // The published state: read it, wait on it, or subscribe to it.
  StateReceiver& state() noexcept { return state_; }
  const StateReceiver& state() const noexcept { return state_; }

  // For a screen (the Commands context holds one).
  CommandSender sender() const { return CommandSender(queue_); }
  bool send(Command command) const { return sender().send(std::move(command)); }

 private:
  friend class Controller;
  UiHandle(StateReceiver state, async::UnboundedSender<Command> queue)
      : state_(std::move(state)), queue_(std::make_shared<async::UnboundedSender<Command>>(std::move(queue))) {}

  StateReceiver state_;
  std::shared_ptr<async::UnboundedSender<Command>> queue_;
};

class Controller {
 public:
  // Builds the API client for the config's server address (its failure text is the only error),
  // the state cell, the command queue and the context. Reads the stored printer setting, and
  // the PIN hash from the snapshot cache when a device token is stored; store failures and
  // values that do not parse count as absent. No network I/O; spawns nothing.
  static boost::system::result<std::pair<Controller, UiHandle>, std::string> create(
      ControllerConfig config, store::Store store, std::shared_ptr<NetworkBackend> network,
      ControllerRuntime runtime, TaskHooks hooks = TaskHooks::defaults());

  Controller(Controller&&) noexcept = default;
  Controller& operator=(Controller&&) noexcept = default;

  // The main task, spawned and detached by start-up: starts the network monitor (and, on the
  // kiosk, the release confirmation), pairs the till when it holds no device token, runs
  // sessions, and forgets the device and pairs again when the cloud refuses it or staff unpair
  // it. Ends when the UI's command queue is closed.
  //
  //   asio::co_spawn(executor, Controller::run(std::move(controller)), asio::detached);
  static boost::asio::awaitable<void> run(Controller controller);

  const ControllerConfig& config() const noexcept { return context->config; }

  api::ApiClient api;
  // Shared with the snapshot-cache writes that run on the blocking pool.
  std::shared_ptr<store::Store> store;
  std::shared_ptr<ControllerContext> context;
  // The UI's commands; nullopt once the UiHandle is gone.
  async::Receiver<Command> commands;
  // Set when staff asked to unpair while the session could not act on it yet.
  bool unpair_requested = false;

 private:
  Controller(api::ApiClient api, std::shared_ptr<store::Store> store, std::shared_ptr<ControllerContext> context,
             async::Receiver<Command> commands)
      : api(std::move(api)), store(std::move(store)), context(std::move(context)), commands(std::move(commands)) {}
};

}  // namespace pos_core::controller
