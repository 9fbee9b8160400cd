#pragma once
// A controller built on a store in a temporary directory and never run: what a screen sends
// waits in its queue for the test to take, and its state sender drives the screen.

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "async/clock.hpp"
#include "controller/controller.hpp"
#include "network/network.hpp"
#include "store/store.hpp"
#include "temp_dir.hpp"

class IdleController {
 public:
  IdleController() {
    auto store = pos_core::store::Store::open(dir_.path());
    if (!store) throw std::runtime_error("store: " + store.error().text());
    pos_core::controller::ControllerConfig config;
    config.server_url = "http://127.0.0.1:9";
    pos_core::controller::ControllerRuntime runtime;
    runtime.executor = io_.get_executor();
    runtime.blocking = io_.get_executor();
    runtime.clock = std::make_shared<pos_core::async::SteadyClock>(io_.get_executor());
    auto built = pos_core::controller::Controller::create(config, std::move(*store),
                                                          std::make_shared<pos_core::Unmanaged>(), std::move(runtime));
    if (!built) throw std::runtime_error("controller: " + built.error());
    controller_.emplace(std::move(built->first));
    ui_.emplace(std::move(built->second));
  }

  pos_core::controller::UiHandle& ui() { return *ui_; }
  // Drops the screens' end: the command queue closes.
  void close_queue() { ui_.reset(); }
  pos_core::controller::StateSender& state() { return controller_->context->state; }
  std::optional<pos_core::controller::Command> take() { return controller_->commands.try_pop(); }
  std::vector<pos_core::controller::Command> take_all() {
    std::vector<pos_core::controller::Command> out;
    while (auto c = take()) out.push_back(std::move(*c));
    return out;
  }

 private:
  TempDir dir_;
  boost::asio::io_context io_;
  std::optional<pos_core::controller::Controller> controller_;
  std::optional<pos_core::controller::UiHandle> ui_;
};
