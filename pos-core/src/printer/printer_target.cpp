/*
 * Gives PrinterTarget, CodePage and PrinterConfig their JSON form through the project's json
 * macros, plus the text labels for a target. A target is read and written through a helper variant
 * whose tagged description maps the "kind" values NONE, NETWORK and USB to the three alternatives
 * and names their fields. The target's own hooks wrap or unwrap that variant and reuse its reader,
 * writer, expected text and key list. serialize and deserialize are thin calls to json::to_text
 * and json::from_text.
 */
#include "printer/printer_target.hpp"

#include <fmt/format.h>

#include "json/record.hpp"
#include "overloaded.hpp"

namespace pos_core {

namespace {

// The wire form is read and written as a plain variant of the three kinds.
using TargetKinds = std::variant<PrinterTarget::None, PrinterTarget::Network, PrinterTarget::Usb>;

}  // namespace

POS_JSON_RECORD(TargetKinds);
POS_JSON_DEFINE_TAGGED(
    TargetKinds,
    json::tagged<TargetKinds>(
        "internally tagged enum PrinterTarget", "kind", json::unit_kind<PrinterTarget::None>("NONE"),
        json::kind("NETWORK", json::record<PrinterTarget::Network>(
                                  "struct variant PrinterTarget::Network",
                                  json::field("host", &PrinterTarget::Network::host),
                                  json::field("port", &PrinterTarget::Network::port))),
        json::kind("USB", json::record<PrinterTarget::Usb>("struct variant PrinterTarget::Usb",
                                                           json::field("path", &PrinterTarget::Usb::path)))))

PrinterTarget pos_json_read_text(json::detail::TextReader& r, const PrinterTarget*) {
  // The typed null pointer only selects the TargetKinds overload; the variant that is read becomes
  // the target's kind.
  return PrinterTarget{pos_json_read_text(r, static_cast<const TargetKinds*>(nullptr))};
}
PrinterTarget pos_json_read_value(const json::Value& v, json::Source s, const PrinterTarget*) {
  return PrinterTarget{pos_json_read_value(v, s, static_cast<const TargetKinds*>(nullptr))};
}
// The bare variant is written, so the output holds the "kind" tag and the fields directly, with no
// extra wrapper object.
void pos_json_write(json::Writer& w, const PrinterTarget& v) { pos_json_write(w, v.kind); }
std::string_view pos_json_expected(const PrinterTarget*) {
  return pos_json_expected(static_cast<const TargetKinds*>(nullptr));
}
std::span<const std::string_view> pos_json_keys(const PrinterTarget*) {
  return pos_json_keys(static_cast<const TargetKinds*>(nullptr));
}

// These strings, listed in the order of the enumerators, are the wire form of the code page.
POS_JSON_DEFINE_ENUM(CodePage, "PC857", "ASCII")

POS_JSON_DEFINE_RECORD(PrinterConfig,
                       json::record<PrinterConfig>("struct PrinterConfig",
                                                   json::field("target", &PrinterConfig::target),
                                                   json::field("code_page", &PrinterConfig::code_page)))

json::Result<PrinterTarget> PrinterTarget::deserialize(std::string_view text) {
  return json::from_text<PrinterTarget>(text);
}

std::string PrinterTarget::serialize() const { return json::to_text(*this); }

json::Result<PrinterConfig> PrinterConfig::deserialize(std::string_view text) {
  return json::from_text<PrinterConfig>(text);
}

std::string PrinterConfig::serialize() const { return json::to_text(*this); }

// The port prints as a number: host "printer.local" with port 9100 gives "Ağ yazıcısı
// printer.local:9100".
std::string PrinterTarget::describe() const {
  return std::visit(
      Overloaded{
          [](const None&) { return std::string("Yazıcı yok"); },
          [](const Usb& u) { return fmt::format("USB yazıcı {}", u.path); },
          [](const Network& n) { return fmt::format("Ağ yazıcısı {}:{}", n.host, n.port); },
      },
      kind);
}

}  // namespace pos_core
