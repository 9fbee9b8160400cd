/*
 * Gives each Command alternative its log name, looked up by the variant's index.
 */
#include "controller/command.hpp"

#include <array>

namespace pos_core::controller {

namespace {

// The names must follow Command::Value's alternatives in order, because name() indexes by
// value.index(). An extra name here fails to compile.
constexpr std::array<std::string_view, command_count> names = {
    "TransitionOrder",
    "SelectRoom",
    "SetTablesView",
    "RetryNow",
    "DismissNotice",
    "OpenNetwork",
    "CloseNetwork",
    "RescanNetworks",
    "ConnectSavedNetwork",
    "ConnectNetwork",
    "ForgetNetwork",
    "SetWifiEnabled",
    "OpenTable",
    "OpenBill",
    "CloseBillView",
    "OpenDayClose",
    "CloseDayClose",
    "Remote",
    "OpenSettings",
    "UnlockSettings",
    "CloseSettings",
    "SaveServerUrl",
    "SetRotation",
    "Unpair",
    "InstallUpdate",
    "PrintInformationTicket",
    "PrintDaySummary",
    "PrintTestPage",
    "RetryPrintQueue",
    "ClearPrintQueue",
    "SavePrinter",
};

}  // namespace

std::string_view command_name(std::size_t index) noexcept {
  // Past the table, including a valueless variant's variant_npos, the result is empty.
  return index < names.size() ? names[index] : std::string_view{};
}

std::string_view Command::name() const noexcept { return command_name(value.index()); }

}  // namespace pos_core::controller
