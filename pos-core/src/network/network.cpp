/*
 * Implements the texts of NetworkError and the desktop backend Unmanaged, which changes nothing.
 * Its status reports an empty, unmanaged state and its list of networks is empty. Every operation
 * that would change the network fails with the same Other error. The password-length check and the
 * SSID display text used by the backends and screens are defined here too.
 */
#include "network/network.hpp"

#include <ostream>
#include <stdexcept>

#include "overloaded.hpp"
#include "utf8.hpp"

namespace pos_core::network {

namespace asio = boost::asio;

namespace {

// Every changing operation of Unmanaged returns this one Other error, so callers get a fixed text
// rather than a kind they could act on.
NetworkError no_manager() { return NetworkError::other("NetworkManager yok"); }

}  // namespace

// Every kind but Other maps to a fixed Turkish text; Other carries its own text, which is returned
// as it is.
std::string NetworkError::text() const {
  return std::visit(Overloaded{
                        [](const WrongPassword&) { return std::string("Parola yanlış."); },
                        [](const NotFound&) { return std::string("Ağ bulunamadı."); },
                        [](const NoIpAddress&) { return std::string("IP adresi alınamadı."); },
                        [](const Timeout&) { return std::string("Bağlantı 30 saniyede kurulamadı."); },
                        [](const InvalidPassword&) { return std::string("Parola 8–63 karakter olmalı."); },
                        [](const Unsupported&) { return std::string("Bu ağ türü desteklenmiyor."); },
                        [](const Other& o) { return o.text; },
                    },
                    kind);
}

// boost::system::result::value() calls this on an error, so the exception's message is the same
// text staff would see.
void throw_exception_from_error(const NetworkError& e, const boost::source_location&) {
  throw std::runtime_error(e.text());
}

std::ostream& operator<<(std::ostream& os, const NetworkError& e) { return os << e.text(); }

// A default NetworkStatus has managed false and every optional empty, the state of a till with
// nothing to change.
asio::awaitable<NetworkStatus> Unmanaged::status() { co_return NetworkStatus{}; }

asio::awaitable<Result> Unmanaged::scan() { co_return no_manager(); }

// An empty list rather than an error, so a list of networks simply shows nothing.
asio::awaitable<NetworksResult> Unmanaged::networks() { co_return std::vector<WifiNetwork>{}; }

asio::awaitable<Result> Unmanaged::activate(WifiNetwork) { co_return no_manager(); }

asio::awaitable<Result> Unmanaged::connect(std::string, WifiSecurity, std::optional<std::string>,
                                           std::optional<std::string>) {
  co_return no_manager();
}

asio::awaitable<Result> Unmanaged::forget(std::string) { co_return no_manager(); }

asio::awaitable<Result> Unmanaged::set_wifi_enabled(bool) { co_return no_manager(); }

// Counts characters, not bytes: "şifre123" is 9 bytes but 8 characters and passes, while 64 ASCII
// characters fail.
bool valid_password(std::string_view password) noexcept {
  const std::size_t n = utf8::count(password);
  return n >= 8 && n <= 63;
}

// Decoding and encoding again leaves valid UTF-8 as it is and replaces each ill-formed sequence,
// so the result can be shown as text.
std::string ssid_text(std::string_view ssid) { return utf8::encode(utf8::decode(ssid)); }

}  // namespace pos_core::network
