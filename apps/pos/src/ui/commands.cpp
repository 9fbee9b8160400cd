/*
 * Routes the screens' calls to the controller. Each invokable builds one command without content
 * and passes it to send, which hands it to the stored sender and then emits the command's name.
 * send_action first maps a root key's action through command_for.
 */
#include "ui/commands.hpp"

#include <QQmlEngine>

#include "ui/root.hpp"

namespace pos_app::ui {

using pos_core::controller::Command;

Commands* Commands::of(QQmlEngine* engine) {
  if (engine == nullptr) return nullptr;
  // Finds the singleton through its registration in module "Duvo" 1.0. A negative id means the
  // type is not registered, so the engine is never asked.
  const int id = qmlTypeId("Duvo", 1, 0, "Commands");
  return id < 0 ? nullptr : engine->singletonInstance<Commands*>(id);
}

void Commands::send(Command command) {
  // The name is read first, because the command must not be used after it is moved.
  const std::string_view name = command.name();
  sender_.send(std::move(command));
  emit sent(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

void Commands::send_action(const RootAction& action) { send(command_for(action)); }

void Commands::retryNow() { send(Command::RetryNow{}); }
void Commands::openNetwork() { send(Command::OpenNetwork{}); }
void Commands::openSettings() { send(Command::OpenSettings{}); }
void Commands::dismissNotice() { send(Command::DismissNotice{}); }
void Commands::retryPrintQueue() { send(Command::RetryPrintQueue{}); }
void Commands::clearPrintQueue() { send(Command::ClearPrintQueue{}); }
void Commands::closeSettings() { send(Command::CloseSettings{}); }
void Commands::closeBillView() { send(Command::CloseBillView{}); }
void Commands::closeDayClose() { send(Command::CloseDayClose{}); }
void Commands::closeNetwork() { send(Command::CloseNetwork{}); }

}  // namespace pos_app::ui
