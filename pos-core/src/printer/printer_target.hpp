#pragma once
// The till's printer setting: where tickets go and how their text is encoded.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "json/read.hpp"

namespace pos_core {

// The printer's character set.
enum class CodePage : std::uint8_t {
  PC857,  // code table 13 is selected and text is encoded in code page 857
  ASCII,  // no code-table command; Turkish letters are transliterated
};
POS_JSON_ENUM(CodePage);

struct PrinterTarget {
  static constexpr std::uint16_t default_port = 9100;

  // No printer: printing is refused as not configured.
  struct None {
    bool operator==(const None&) const = default;
  };
  // A TCP printer; the host is a name or an address.
  struct Network {
    std::string host;
    std::uint16_t port = default_port;
    bool operator==(const Network&) const = default;
  };
  // A printer device file, e.g. /dev/usb/lp0.
  struct Usb {
    std::string path;
    bool operator==(const Usb&) const = default;
  };

  std::variant<None, Network, Usb> kind;

  bool is_none() const noexcept { return std::holds_alternative<None>(kind); }

  // "Yazıcı yok", "USB yazıcı {path}", "Ağ yazıcısı {host}:{port}".
  std::string describe() const;

  // Tagged by "kind" ("NONE", "NETWORK", "USB"), in object or array form.
  static json::Result<PrinterTarget> deserialize(std::string_view text);
  std::string serialize() const;

  bool operator==(const PrinterTarget&) const = default;
};
POS_JSON_RECORD(PrinterTarget);

// Stored as compact JSON under the setting "printer". The default (no printer, code page 857) is
// what the till uses when nothing valid is stored.
struct PrinterConfig {
  PrinterTarget target;
  CodePage code_page = CodePage::PC857;

  static json::Result<PrinterConfig> deserialize(std::string_view text);
  // {"target":{"kind":...},"code_page":"PC857"}
  std::string serialize() const;

  bool operator==(const PrinterConfig&) const = default;
};
POS_JSON_RECORD(PrinterConfig);

namespace printer {
using pos_core::CodePage;
using pos_core::PrinterConfig;
using pos_core::PrinterTarget;
}  // namespace printer

}  // namespace pos_core
