#pragma once
// The platform kinds. Functions whose behaviour or texts differ per kind take the kind as an
// argument, so that every kind is tested on one machine; the build's own kind is known only to
// the few start-up functions of platform/kind/ (see platform.hpp).

#include <cstdint>
#include <optional>

namespace pos_app::platform {

enum class PlatformKind : std::uint8_t { Windows = 0, MacOs = 1, Linux = 2, Kiosk = 255 };

// The kind for a wire or QML integer; none for a value that names no kind.
constexpr std::optional<PlatformKind> platform_kind_from_int(int value) noexcept {
  switch (value) {
    case 0: return PlatformKind::Windows;
    case 1: return PlatformKind::MacOs;
    case 2: return PlatformKind::Linux;
    case 255: return PlatformKind::Kiosk;
    default: return std::nullopt;
  }
}

// Physical keys, hover and keyboard focus count only on the desktop kinds. Without platform
// facts the till behaves as the kiosk.
constexpr bool takes_physical_keys(std::optional<PlatformKind> kind) noexcept {
  return kind.has_value() && *kind != PlatformKind::Kiosk;
}

}  // namespace pos_app::platform
