/*
 * Turns the raw arguments into Options in one pass: "--windowed" sets a flag, and each of the five
 * value options is found in a table of names paired with member pointers.
 */
#include "app/options.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace pos_app::app {

Options parse_options(std::span<const std::string> args) {
  Options options;
  const std::array<std::pair<std::string_view, std::optional<std::string> Options::*>, 5> valued{{
      {"--server", &Options::server},
      {"--default-server", &Options::default_server},
      {"--data-dir", &Options::data_dir},
      {"--releases", &Options::releases},
      {"--select-release", &Options::select_release},
  }};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--windowed") {
      options.windowed = true;
      continue;
    }
    for (const auto& [name, member] : valued) {
      if (arg != name) continue;
      if (i + 1 < args.size()) {
        // The ++i uses up the value so it is never read as an option: "--server --windowed" sets
        // server to "--windowed" and leaves windowed false.
        options.*member = args[++i];
      } else {
        options.*member = std::nullopt;
      }
      break;
    }
  }
  return options;
}

}  // namespace pos_app::app
