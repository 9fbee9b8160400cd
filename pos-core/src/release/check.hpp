#pragma once
// The release check, run at most once a day when a session starts.
//
// Kiosk (a releases directory is set): asks the cloud for the latest release; a newer one that
// never failed here is downloaded into its directory's .tmp (bounded by its announced size and
// max_release_size), verified against its digest and signature, and stored. A stored
// executable from an earlier check is taken only when it verifies against what the cloud says
// now; otherwise it is removed and downloaded again.
// Desktop (no releases directory): reads the public catalogue and offers a newer build of the
// till's release target with the download page.
//
// The check itself touches no controller state: it returns what is to be published, and the
// caller clears its "checking" flag and publishes.

#include "api/client.hpp"
#include "async/clock.hpp"
#include "release/catalog.hpp"
#include "release/release_version.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace pos_core::release {

// A check starts at most once in this long, counted from the start of the last one.
inline constexpr std::chrono::seconds check_interval{86'400};
// The largest executable downloaded, whatever size the cloud announces.
inline constexpr std::uint64_t max_release_size = std::uint64_t{512} << 20;

// The release settings of the controller.
struct CheckSettings {
  std::optional<std::filesystem::path> releases_dir;  // the kiosk with --releases
  std::optional<std::string> release_target;          // desktop builds: "linux-x86_64", …
  std::optional<std::string> public_key;              // trimmed text of the image's key file
  bool desktop = false;                               // every build but the kiosk
  std::string app_version;                            // the running version
  bool operator==(const CheckSettings&) const = default;
};

// Whether a check starts now: only with a releases directory or on a desktop build, not while
// one runs, and not within check_interval of the start of the last one (failed or not).
bool check_due(const CheckSettings& settings, bool checking, std::optional<async::Clock::time_point> last_check,
               async::Clock::time_point now);

// A newer published version for a desktop build, and its download page when usable.
struct Available {
  std::string version;
  std::optional<std::string> link;  // an absolute http:// or https:// address
  bool operator==(const Available&) const = default;
};

// What a finished check asks its caller to publish.
struct CheckOutcome {
  // Nothing: the state stays as it is.
  struct Unchanged {
    bool operator==(const Unchanged&) const = default;
  };
  // Kiosk: this version is stored and verified; it becomes the staged release.
  struct Staged {
    std::string version;  // canonical text
    bool operator==(const Staged&) const = default;
  };
  // Desktop: the offer to publish, none clearing an earlier one.
  struct Offer {
    std::optional<Available> release;
    bool operator==(const Offer&) const = default;
  };

  std::variant<Unchanged, Staged, Offer> value;
  bool operator==(const CheckOutcome&) const = default;
};

// The check task. Logs "update downloaded", "release rejected" and "newer release published"
// itself; never throws.
boost::asio::awaitable<CheckOutcome> check_and_download(api::ApiClient client, std::string device_token,
                                                        CheckSettings settings);

// True when `offered` is newer than the running version; a running version that does not
// parse is older than any release.
bool newer_than(const Version& offered, std::string_view running_version);

// The catalogue's download page as published: "/…" is appended to the server address. Only
// an absolute http:// or https:// address with a host is kept; anything else is none, and the
// screens use their built-in page.
std::optional<std::string> resolve_download_page(std::string_view server_address, std::string_view page);

// The desktop decision on a catalogue: the first entry for `target`, when its version parses
// and is newer than the running one, with the resolved page.
std::optional<Available> desktop_offer(const Catalog& catalog, std::string_view server_address,
                                       std::string_view target, std::string_view running_version);

}  // namespace pos_core::release
