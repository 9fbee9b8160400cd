#pragma once
// Base of a screen's view model: a QML element that takes its props from the published state
// and sends its commands through `Commands`.
//
// Declared inside the screen's QML, it finds the engine's `Pos` bridge and `Commands` once the
// component is complete, takes its props on every copy of the state (`take`), and signals only
// what differs from the props it held. C++ tests attach it to a bridge of their own.
//
//   TablesModel { id: model }          // in TablesScreen.qml
//   Repeater { model: model.tiles … }

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>

#include "controller/command.hpp"
#include "controller/state.hpp"
#include "platform/platform_kind.hpp"

namespace pos_app::ui {
class Commands;
}

namespace pos_app::app {

class StateBridge;

class ScreenModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)

 public:
  explicit ScreenModel(QObject* parent = nullptr);
  ~ScreenModel() override;

  // Follows `bridge` (takes its state at once) and sends through `commands`; either may be null.
  void attach(StateBridge* bridge, ui::Commands* commands);

  // Puts one command on the controller's queue; dropped without a `Commands`.
  void send(pos_core::controller::Command command);

  // The platform kind of the bridge; the kiosk without one.
  platform::PlatformKind kind() const;

  void classBegin() override {}
  void componentComplete() override;

 protected:
  // Called with every copy of the state, on the GUI thread.
  virtual void take(const pos_core::controller::PosState& state) = 0;

 private:
  QPointer<StateBridge> bridge_;
  QPointer<ui::Commands> commands_;
  QMetaObject::Connection connection_;
};

}  // namespace pos_app::app
