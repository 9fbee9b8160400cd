#pragma once
// The window's root: makes the platform facts, the published state and the command sender
// available to every screen of an engine (the `Platform`, `Pos` and `Commands` singletons),
// sets the on-screen keyboards' first value and wires the window-wide keys to the commands.
// Call before loading App.qml; GUI thread.

#include "controller/controller.hpp"
#include "controller/state.hpp"
#include "platform/platform.hpp"

class QQmlEngine;

namespace pos_app::app {

void prepare_root(QQmlEngine& engine, const platform::Platform& platform,
                  pos_core::controller::StateReceiver state, pos_core::controller::CommandSender commands);

// The module's root component.
inline constexpr const char* app_qml_url = "qrc:/qt/qml/Duvo/App.qml";

}  // namespace pos_app::app
