#pragma once
// Everything the screens ask of the controller. Screens send Command values on the UI's
// queue and never wait; the controller's main task takes them one at a time.
//
// Commands carry secrets (the PIN of an unlock or a Wi-Fi change, a Wi-Fi password), so a
// Command has no printing and no log form: the log may name a command only by name().

#include "api/commands.hpp"
#include "network/network.hpp"
#include "order.hpp"
#include "printer/printer_target.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace pos_core::controller {

struct Command {
  // Accept, reject or advance an order; the session turns it into the remote transition.
  struct TransitionOrder {
    std::string order_id;
    std::optional<api::RejectReason> reason;
    std::int32_t version = 0;
    OrderStatus to = OrderStatus::Accepted;
    bool operator==(const TransitionOrder&) const = default;
  };
  struct SelectRoom {
    std::string room_id;
    bool operator==(const SelectRoom&) const = default;
  };
  struct SetTablesView {
    bool list_view = false;  // true: list, false: floor plan
    bool operator==(const SetTablesView&) const = default;
  };
  // Ends an offline wait at once.
  struct RetryNow {
    bool operator==(const RetryNow&) const = default;
  };
  struct DismissNotice {
    bool operator==(const DismissNotice&) const = default;
  };
  struct OpenNetwork {
    bool operator==(const OpenNetwork&) const = default;
  };
  struct CloseNetwork {
    bool operator==(const CloseNetwork&) const = default;
  };
  struct RescanNetworks {
    bool operator==(const RescanNetworks&) const = default;
  };
  struct ConnectSavedNetwork {
    std::string ssid;
    bool operator==(const ConnectSavedNetwork&) const = default;
  };
  struct ConnectNetwork {
    std::string ssid;
    std::optional<std::string> password;  // secret
    std::optional<std::string> id;        // the listed network's id; none for a hidden network
    std::optional<std::string> pin;       // secret
    WifiSecurity security = WifiSecurity::Open;
    bool operator==(const ConnectNetwork&) const = default;
  };
  struct ForgetNetwork {
    std::string ssid;
    std::optional<std::string> pin;  // secret
    bool operator==(const ForgetNetwork&) const = default;
  };
  struct SetWifiEnabled {
    bool enabled = false;
    std::optional<std::string> pin;  // secret; switching off needs it when a PIN is set
    bool operator==(const SetWifiEnabled&) const = default;
  };
  struct OpenTable {
    std::string table_id;
    bool operator==(const OpenTable&) const = default;
  };
  struct OpenBill {
    std::string bill_id;
    bool operator==(const OpenBill&) const = default;
  };
  struct CloseBillView {
    bool operator==(const CloseBillView&) const = default;
  };
  struct OpenDayClose {
    bool operator==(const OpenDayClose&) const = default;
  };
  struct CloseDayClose {
    bool operator==(const CloseDayClose&) const = default;
  };
  struct Remote {
    api::RemoteCommand command;
    bool operator==(const Remote&) const = default;
  };
  struct OpenSettings {
    bool operator==(const OpenSettings&) const = default;
  };
  struct UnlockSettings {
    std::string pin;  // secret; exactly as typed, possibly empty
    bool operator==(const UnlockSettings&) const = default;
  };
  struct CloseSettings {
    bool operator==(const CloseSettings&) const = default;
  };
  struct SaveServerUrl {
    std::string url;  // as typed
    bool operator==(const SaveServerUrl&) const = default;
  };
  struct SetRotation {
    std::uint16_t degrees = 0;
    bool operator==(const SetRotation&) const = default;
  };
  struct Unpair {
    bool operator==(const Unpair&) const = default;
  };
  struct InstallUpdate {
    bool operator==(const InstallUpdate&) const = default;
  };
  struct PrintInformationTicket {
    bool operator==(const PrintInformationTicket&) const = default;
  };
  struct PrintDaySummary {
    bool operator==(const PrintDaySummary&) const = default;
  };
  struct PrintTestPage {
    bool operator==(const PrintTestPage&) const = default;
  };
  struct RetryPrintQueue {
    bool operator==(const RetryPrintQueue&) const = default;
  };
  struct ClearPrintQueue {
    bool operator==(const ClearPrintQueue&) const = default;
  };
  struct SavePrinter {
    PrinterConfig config;
    bool operator==(const SavePrinter&) const = default;
  };

  // In this order: the index is the command's number.
  using Value =
      std::variant<TransitionOrder, SelectRoom, SetTablesView, RetryNow, DismissNotice, OpenNetwork,
                   CloseNetwork, RescanNetworks, ConnectSavedNetwork, ConnectNetwork, ForgetNetwork,
                   SetWifiEnabled, OpenTable, OpenBill, CloseBillView, OpenDayClose, CloseDayClose, Remote,
                   OpenSettings, UnlockSettings, CloseSettings, SaveServerUrl, SetRotation, Unpair,
                   InstallUpdate, PrintInformationTicket, PrintDaySummary, PrintTestPage, RetryPrintQueue,
                   ClearPrintQueue, SavePrinter>;
  Value value;

  Command(Value v) : value(std::move(v)) {}
  template <class C>
    requires std::is_constructible_v<Value, C&&> && (!std::is_same_v<std::remove_cvref_t<C>, Command>)
  Command(C&& c) : value(std::forward<C>(c)) {}

  template <class C>
  bool is() const noexcept {
    return std::holds_alternative<C>(value);
  }
  template <class C>
  const C* get_if() const noexcept {
    return std::get_if<C>(&value);
  }
  template <class C>
  C* get_if() noexcept {
    return std::get_if<C>(&value);
  }

  // The variant's name ("UnlockSettings"): the only form of a command fit for the log.
  std::string_view name() const noexcept;

  bool operator==(const Command&) const = default;
};

inline constexpr std::size_t command_count = std::variant_size_v<Command::Value>;

// The name of the variant with this number; "" past the last.
std::string_view command_name(std::size_t index) noexcept;

}  // namespace pos_core::controller
