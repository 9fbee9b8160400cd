// The build's own platform kind, read here and nowhere else: the rest of the application takes
// the kind as a value, so its code is the same in every kind and the kind-bound start-up files
// are the only ones compiled once per kind.
#include "platform/platform.hpp"

#ifndef POS_PLATFORM_KIND
#error "the kind-bound start-up files are compiled with POS_PLATFORM_KIND"
#endif

namespace pos_app::platform {

namespace {
constexpr PlatformKind build_kind = static_cast<PlatformKind>(POS_PLATFORM_KIND);
static_assert(platform_kind_from_int(POS_PLATFORM_KIND).has_value(), "POS_PLATFORM_KIND names no kind");
}  // namespace

Platform current() {
  std::optional<UserDirs> dirs = user_dirs(build_kind, process_environment());
  Platform platform;
  if (dirs) platform.config_dir = dirs->config;
  platform.keyboard_kind = keyboard_kind_of(build_kind);
  platform.open_url = &platform::open_url;
  platform.kind = build_kind;
  return platform;
}

std::filesystem::path default_data_dir() { return default_data_dir(build_kind, process_environment()); }

}  // namespace pos_app::platform
