/*
 * Binds a screen's view model to its engine's bridge and command sender once QML has built it, and
 * hands it each copied state through take.
 */
#include "app/screen_model.hpp"

#include <QtQml/qqml.h>
#include <QQmlEngine>

#include "app/bridge.hpp"
#include "ui/commands.hpp"

namespace pos_app::app {

ScreenModel::ScreenModel(QObject* parent) : QObject(parent) {}

ScreenModel::~ScreenModel() { QObject::disconnect(connection_); }

void ScreenModel::attach(StateBridge* bridge, ui::Commands* commands) {
  // Dropping the previous connection first means re-attaching never leaves two handlers calling
  // take.
  QObject::disconnect(connection_);
  bridge_ = bridge;
  commands_ = commands;
  if (bridge == nullptr) return;
  connection_ = connect(bridge, &StateBridge::stateCopied, this, [this] {
    if (bridge_) take(*bridge_->state());
  });
  take(*bridge->state());
}

void ScreenModel::send(pos_core::controller::Command command) {
  if (commands_) commands_->send(std::move(command));
}

platform::PlatformKind ScreenModel::kind() const {
  return bridge_ ? bridge_->kind() : platform::PlatformKind::Kiosk;
}

void ScreenModel::componentComplete() {
  QQmlEngine* engine = qmlEngine(this);
  // Outside a QML engine, as in C++ tests, nothing is attached here; attach is then called
  // directly.
  if (engine == nullptr) return;
  attach(StateBridge::of(engine), ui::Commands::of(engine));
}

}  // namespace pos_app::app
