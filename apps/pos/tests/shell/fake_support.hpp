#pragma once
// What the screens' QML fakes share: the fake business's records as the till reads them, a
// receipt printer on loopback, a controller that only catches commands, and a whole till (the
// real controller against a fake business on loopback).

#include <QString>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bill.hpp"
#include "controller/controller.hpp"
#include "fake_business.hpp"
#include "printer_listener.hpp"
#include "platform/platform.hpp"
#include "snapshot.hpp"

class QQmlEngine;

namespace fake_support {

// The business's snapshot as the till reads it; a snapshot that does not read ends the run.
std::shared_ptr<pos_core::Snapshot> read_snapshot(const fake_cloud::Business& business);
// A bill of the business as the till reads it; nullopt when there is no such bill.
std::optional<pos_core::BillDetail> read_bill(const fake_cloud::Business& business, const std::string& id);
// The JSON of the table's open bill at the business; "" when the table has none.
QString open_bill_json(const fake_cloud::Business& business, const QString& table_id);

// A platform kind from QML's number (0, 1, 2, 255); anything else is the kiosk.
pos_app::platform::PlatformKind kind_of(int kind);
// The platform facts of a kind, with a browser that goes nowhere.
pos_app::platform::Platform platform_of(pos_app::platform::PlatformKind kind);

// The tests' receipt printer on loopback, with the printer setting that sends tickets to it.
class PrinterListener : public fake_cloud::PrinterListener {
 public:
  pos_core::PrinterConfig config() const;
};

// A controller built but never run, with the engine's `Commands` pointed at its queue: the
// screen's commands land there.
class CommandCatcher {
 public:
  explicit CommandCatcher(QQmlEngine& engine);
  ~CommandCatcher();

  // The oldest command not taken yet.
  std::optional<pos_core::controller::Command> take();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

struct TillSetup {
  pos_app::platform::PlatformKind kind = pos_app::platform::PlatformKind::Linux;
  // Stored before the start, as the settings screen stores it.
  std::optional<pos_core::PrinterConfig> printer;
  pos_core::controller::TaskHooks hooks = pos_core::controller::TaskHooks::defaults();
  // Empty: the real printer path.
  pos_core::printer::Sender printer_sender;
};

// A paired till: the business served on loopback, a printer listening beside it, and the real
// controller running on two workers against it once started.
class DemoTill {
 public:
  explicit DemoTill(const fake_cloud::json::Value& scenario = fake_cloud::Business::demo());
  // Closes the command queue and waits for the main task before the runtime goes.
  ~DemoTill();

  // Pairs, builds and runs the controller, and points the engine's root at its state and
  // command queue. "" when it runs; what failed otherwise.
  std::string start(QQmlEngine& engine, TillSetup setup);

  fake_cloud::Business& business();
  const fake_cloud::Business& business() const;
  const PrinterListener& printer() const;
  // The till's own directory (its store).
  const std::filesystem::path& dir() const;
  // nullptr until it runs.
  pos_core::controller::UiHandle* ui();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace fake_support
