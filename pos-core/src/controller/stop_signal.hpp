#pragma once
// Stopping a task that runs beside the main task (the network monitor, the release
// confirmation). The task waits on the receiver beside its timers; anything it takes from it,
// the end of the queue included, means stop. So the task stops when StopTask is called and also
// when StopTask is dropped uncalled. A backend call under way is not interrupted: the task
// stops at its next wait.

#include "async/mailbox.hpp"
#include "controller/context.hpp"

#include <memory>
#include <utility>
#include <variant>

namespace pos_core::controller {

using StopReceiver = async::Receiver<std::monostate>;

inline std::pair<StopTask, StopReceiver> stop_signal() {
  auto [sender, receiver] = async::unbounded_channel<std::monostate>();
  auto held = std::make_shared<async::UnboundedSender<std::monostate>>(std::move(sender));
  StopTask stop = [held] { held->push(std::monostate{}); };
  return {std::move(stop), std::move(receiver)};
}

// After a wait that woke for another source: whether the stop came meanwhile too, so that it
// wins over a timer that fell due at the same moment.
inline bool stop_given(StopReceiver& stop) { return stop.try_pop().has_value() || stop.senders_gone(); }

}  // namespace pos_core::controller
