// The command line read by hand: exact names, values from the next argument, later wins.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/options.hpp"

namespace {

using pos_app::app::Options;
using pos_app::app::parse_options;

// Each case holds a label printed on failure, the arguments after the program name, and the
// Options expected.
struct Case {
  const char* name;
  std::vector<std::string> args;
  Options expected;
};

// Builds Options with only server and windowed set, the two fields most cases touch.
Options with(std::optional<std::string> server, bool windowed = false) {
  Options o;
  o.server = std::move(server);
  o.windowed = windowed;
  return o;
}

// A value is taken from the next argument verbatim, even if it looks like an option. A name with
// no following argument leaves the field empty, and clears any earlier value.
TEST(Options, ReadAsTheArgumentsSay) {
  Options all;
  all.server = "https://a";
  all.default_server = "https://b";
  all.data_dir = "/tmp/d";
  all.releases = "/opt/r";
  all.windowed = true;
  Options select;
  select.select_release = "/opt/r";
  select.server = "x";
  Options default_only;
  // "--default-server --data-dir /x" takes "--data-dir" as its value, so "/x" is then an unknown
  // argument and data_dir stays unset.
  default_only.default_server = "--data-dir";

  const std::vector<Case> cases = {
      {"nothing", {}, Options{}},
      {"joined form is not an option", {"--server=X"}, Options{}},
      {"value from the next argument", {"--server", "X"}, with("X")},
      {"last argument sets none", {"--server"}, Options{}},
      {"a later bare occurrence clears", {"--server", "A", "--server"}, Options{}},
      {"later occurrence wins", {"--server", "A", "--server", "B"}, with("B")},
      {"an option name as a value", {"--server", "--windowed"}, with("--windowed", false)},
      {"names are case-sensitive", {"--SERVER", "X", "--Windowed"}, Options{}},
      {"unknown arguments are skipped", {"-platform", "offscreen", "--server", "X", "extra"}, with("X")},
      {"every option",
       {"--windowed", "--server", "https://a", "--default-server", "https://b", "--data-dir", "/tmp/d",
        "--releases", "/opt/r"},
       all},
      {"the value consumed is not read again", {"--default-server", "--data-dir", "/x"}, default_only},
      {"select-release with others", {"--select-release", "/opt/r", "--server", "x"}, select},
  };
  for (const Case& c : cases) {
    // The whole Options is compared by equality, so any unexpected field that gets set fails the
    // case, and the label names it.
    EXPECT_EQ(parse_options(c.args), c.expected) << c.name;
  }
}

}  // namespace
