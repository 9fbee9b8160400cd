#include "redact.hpp"

namespace pos_core {

std::string without_user_info(std::string_view address) {
  const std::size_t at = address.rfind('@');
  if (at == std::string_view::npos) return std::string(address);
  const std::size_t scheme_end = address.substr(0, at).find("://");
  const std::size_t start = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
  std::string out(address.substr(0, start));
  out += "***";
  out += address.substr(at);
  return out;
}

std::string with_address_redacted(std::string_view text, std::string_view address) {
  if (address.empty() || address.find('@') == std::string_view::npos) return std::string(text);
  const std::string redacted = without_user_info(address);
  std::string out;
  std::size_t from = 0;
  for (std::size_t found; (found = text.find(address, from)) != std::string_view::npos; from = found + address.size()) {
    out += text.substr(from, found - from);
    out += redacted;
  }
  out += text.substr(from);
  return out;
}

}  // namespace pos_core
