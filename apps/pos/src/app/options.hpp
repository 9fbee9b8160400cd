#pragma once
// The command-line options, read by hand from the arguments as the operating system gave them
// (before any Qt object exists: Qt takes some arguments for itself).
//
// An argument equal to an option's name is that option; a value option takes the next
// argument whatever it holds (an option name included) and, as the last argument, is set to
// none. A later occurrence wins, also when it sets none. Everything else is ignored without a
// message, the joined form "--server=X" included.

#include <optional>
#include <span>
#include <string>

namespace pos_app::app {

struct Options {
  std::optional<std::string> server;          // the panel's address for this run, stored
  std::optional<std::string> default_server;  // used when neither --server nor a stored one
  std::optional<std::string> data_dir;
  std::optional<std::string> releases;        // the kiosk's releases directory
  std::optional<std::string> select_release;  // release-selection mode: the releases directory
  bool windowed = false;                      // the kiosk's window gets its decorations
  bool operator==(const Options&) const = default;
};

// The arguments after the program's name.
Options parse_options(std::span<const std::string> args);

}  // namespace pos_app::app
