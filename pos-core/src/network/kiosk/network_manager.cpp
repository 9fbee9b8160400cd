/*
 * Backs the kiosk's network screen with NetworkManager over D-Bus. Each coroutine method of
 * NetworkManagerBackend packs its work into a job. A Loop thread owning one Session runs the jobs,
 * and each result returns through a Done completion posted to the awaiting task's executor.
 * Session reads devices, access points, saved profiles and IPv4 settings with blocking calls. It
 * starts Wi-Fi joins as Attempt records that hear state signals and are polled until they succeed,
 * fail, lose the manager or time out. Between jobs the loop calls pump, then sleeps in poll on the
 * bus descriptor and an eventfd that push writes.
 */
#include "network/kiosk/network_manager.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <systemd/sd-bus.h>

#include "log.hpp"
#include "network/kiosk/dbus.hpp"
#include "utf8.hpp"

namespace pos_core::network {

namespace asio = boost::asio;
using dbus::Arg;
using dbus::Value;
using Bytes = Value::Bytes;
using steady = std::chrono::steady_clock;

namespace {

constexpr std::string_view log_target = "pos_core::network";

constexpr const char* bus_name = "org.freedesktop.DBus";
constexpr const char* bus_path = "/org/freedesktop/DBus";
constexpr const char* nm_name = "org.freedesktop.NetworkManager";
constexpr const char* nm_path = "/org/freedesktop/NetworkManager";
constexpr const char* nm_iface = "org.freedesktop.NetworkManager";
constexpr const char* settings_path = "/org/freedesktop/NetworkManager/Settings";
constexpr const char* settings_iface = "org.freedesktop.NetworkManager.Settings";
constexpr const char* connection_iface = "org.freedesktop.NetworkManager.Settings.Connection";
constexpr const char* device_iface = "org.freedesktop.NetworkManager.Device";
constexpr const char* wired_iface = "org.freedesktop.NetworkManager.Device.Wired";
constexpr const char* wireless_iface = "org.freedesktop.NetworkManager.Device.Wireless";
constexpr const char* ap_iface = "org.freedesktop.NetworkManager.AccessPoint";
constexpr const char* active_iface = "org.freedesktop.NetworkManager.Connection.Active";
constexpr const char* ip4_iface = "org.freedesktop.NetworkManager.IP4Config";

constexpr std::string_view ap_prefix = "/org/freedesktop/NetworkManager/AccessPoint/";
constexpr std::string_view settings_prefix = "/org/freedesktop/NetworkManager/Settings/";

// Reads are answered at once by a healthy network manager; changes may wait for its checks.
constexpr std::uint64_t read_timeout_us = 5'000'000;
// Bounds each change call; start also uses it as the ceiling for the activation call.
constexpr std::uint64_t change_timeout_us = 20'000'000;
// How often check polls the State property of an unsettled attempt's active connection, besides
// listening for its signals.
constexpr auto recheck_every = std::chrono::milliseconds(500);

// Compared against the DeviceType and State properties of devices and the State of active
// connections.
constexpr std::uint64_t device_ethernet = 1;
constexpr std::uint64_t device_wifi = 2;
constexpr std::uint64_t device_activated = 100;
constexpr std::uint64_t device_failed = 120;
constexpr std::uint64_t active_activated = 2;
constexpr std::uint64_t active_deactivated = 4;

// Access-point flags.
constexpr std::uint64_t ap_privacy = 0x1;
// Bits of an access point's WpaFlags and RsnFlags, tested in security_of.
constexpr std::uint64_t key_psk = 0x100;
constexpr std::uint64_t key_8021x = 0x200;
constexpr std::uint64_t key_sae = 0x400;
constexpr std::uint64_t key_owe = 0x800;
constexpr std::uint64_t key_owe_tm = 0x1000;
constexpr std::uint64_t key_suite_b = 0x2000;

// Texts shown to staff, each wrapped by NetworkError::other.
const std::string no_manager_text = "NetworkManager yok";
const std::string no_reply_text = "NetworkManager yanıt vermedi.";
const std::string denied_text = "Ağ ayarlarını değiştirme izni yok.";
const std::string no_wifi_device_text = "Wi-Fi aygıtı bulunamadı.";
const std::string wifi_off_text = "Wi-Fi kapalı.";
const std::string connect_failed_text = "Bağlantı kurulamadı.";
const std::string scan_failed_text = "Tarama başlatılamadı.";
const std::string forget_failed_text = "Ağ silinemedi.";
const std::string switch_failed_text = "Wi-Fi açılıp kapatılamadı.";

NetworkError no_manager() { return NetworkError::other(no_manager_text); }

// What a Done completes with when it is dropped without being called. For a status this is one
// marked managed with nothing else filled in. For the result types it is the missing-manager
// error.
template <class T>
T fallback();
template <>
NetworkStatus fallback<NetworkStatus>() {
  NetworkStatus s;
  s.managed = true;
  return s;
}
template <>
Result fallback<Result>() {
  return no_manager();
}
template <>
NetworksResult fallback<NetworksResult>() {
  return no_manager();
}

// The awaiting task's completion, handed to the bus thread. Called once; when dropped without
// being called (the backend is going away) it completes with the fallback, so no task waits
// forever.
template <class T>
class Done {
 public:
  Done() = default;
  template <class Handler>
  explicit Done(Handler handler) : impl_(std::make_unique<Impl<Handler>>(std::move(handler))) {}
  Done(Done&&) noexcept = default;
  // Assigning over a Done that still holds a completion first completes that one with the
  // fallback, so the replaced waiter does not hang.
  Done& operator=(Done&& other) noexcept {
    if (this != &other) {
      if (impl_) impl_->complete(fallback<T>());
      impl_ = std::move(other.impl_);
    }
    return *this;
  }
  Done(const Done&) = delete;
  Done& operator=(const Done&) = delete;
  ~Done() {
    if (impl_) impl_->complete(fallback<T>());
  }

  // Moving impl_ out first means a second call, and the destructor afterwards, find nothing to
  // complete.
  void operator()(T value) {
    if (auto impl = std::move(impl_)) impl->complete(std::move(value));
  }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual void complete(T value) = 0;
  };
  template <class Handler>
  struct Impl final : Base {
    Handler handler;
    // Holds work on the handler's executor while the bus thread keeps the completion, so that
    // executor does not run out of work meanwhile.
    asio::executor_work_guard<asio::associated_executor_t<Handler>> home;
    explicit Impl(Handler h)
        : handler(std::move(h)), home(asio::make_work_guard(asio::get_associated_executor(handler))) {}
    void complete(T value) override {
      auto ex = home.get_executor();
      // The handler runs on its own executor, not on the bus thread. The guard moves into the
      // posted function and is released only when that function is destroyed.
      asio::post(ex, [h = std::move(handler), v = std::move(value), g = std::move(home)]() mutable {
        std::move(h)(std::move(v));
      });
    }
  };
  std::unique_ptr<Base> impl_;
};

// An SSID is bytes, kept as they are in WifiNetwork::ssid: a name in another encoding is joined
// and forgotten by its own bytes. Only what staff see is text.
std::string ssid_of(const Bytes& ssid) { return std::string(ssid.begin(), ssid.end()); }
std::string ssid_text(const Bytes& ssid) { return network::ssid_text(ssid_of(ssid)); }

Bytes ssid_bytes(std::string_view ssid) { return Bytes(ssid.begin(), ssid.end()); }

// The string has to be strictly longer than the prefix: the bare AccessPoint prefix is refused,
// while the prefix followed by "3" passes.
bool has_prefix(std::string_view s, std::string_view prefix) {
  return s.size() > prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// "/" is how the manager names no object, so it and non-text values both give empty text.
std::string path_or_empty(const Value* v) {
  if (!v) return {};
  const std::string* s = v->as_string();
  if (!s || *s == "/") return {};
  return *s;
}

std::uint64_t uint_or(const Value* v, std::uint64_t otherwise) {
  if (!v) return otherwise;
  return v->as_uint().value_or(otherwise);
}

// WPA and RSN key-management bits are read together, except SAE, which counts only from RSN. For
// example, rsn 0x500 (psk and sae) gives Wpa2Wpa3, rsn 0x400 gives Wpa3 and wpa 0x100 gives Wpa2.
// The 802.1X and suite-B bits outrank all of these.
WifiSecurity security_of(std::uint64_t flags, std::uint64_t wpa, std::uint64_t rsn) {
  const std::uint64_t keys = wpa | rsn;
  if (keys & (key_8021x | key_suite_b)) return WifiSecurity::Enterprise;
  const bool psk = keys & key_psk;
  const bool sae = rsn & key_sae;
  if (psk && sae) return WifiSecurity::Wpa2Wpa3;
  if (sae) return WifiSecurity::Wpa3;
  if (psk) return WifiSecurity::Wpa2;
  // Enhanced open and WEP cannot be joined from the till: shown as not supported.
  if (keys & (key_owe | key_owe_tm)) return WifiSecurity::Enterprise;
  if (flags & ap_privacy) return WifiSecurity::Enterprise;
  return WifiSecurity::Open;
}

// What a failed activation tells, the device's reason first: it is the more precise one.
NetworkError activation_failure(std::optional<std::uint64_t> device_reason,
                                std::optional<std::uint64_t> active_reason) {
  if (device_reason) {
    switch (*device_reason) {
      case 7:   // no secrets
      case 8:   // supplicant disconnected
      case 11:  // supplicant timed out: the handshake failed
        return NetworkError{NetworkError::WrongPassword{}};
      case 5:   // IP configuration unavailable
      case 6:   // IP configuration expired
      case 15:  // DHCP start failed
      case 16:  // DHCP error
      case 17:  // DHCP failed
        return NetworkError{NetworkError::NoIpAddress{}};
      case 53:  // SSID not found
        return NetworkError{NetworkError::NotFound{}};
      default:
        break;
    }
  }
  // Consulted only when the device gave no reason, or one not matched above.
  if (active_reason) {
    switch (*active_reason) {
      case 9:   // no secrets
      case 10:  // login failed
        return NetworkError{NetworkError::WrongPassword{}};
      case 5:  // IP configuration invalid
        return NetworkError{NetworkError::NoIpAddress{}};
      case 6:  // the manager's own connect timeout
        return NetworkError{NetworkError::Timeout{}};
      default:
        break;
    }
  }
  return NetworkError::other(connect_failed_text);
}

// Sorts a D-Bus error into what staff see: manager absent or bus dropped, no reply in time,
// permission refused, object or profile not found, and otherwise `failed_text`. The suffix tests
// catch such error names under any interface prefix.
NetworkError error_of(const dbus::Error& e, const std::string& failed_text) {
  if (e.is(dbus::local_disconnected) || e.is(SD_BUS_ERROR_SERVICE_UNKNOWN) ||
      e.is(SD_BUS_ERROR_NAME_HAS_NO_OWNER) || e.is("org.freedesktop.DBus.Error.Disconnected"))
    return no_manager();
  if (e.is(dbus::local_timeout) || e.is(SD_BUS_ERROR_NO_REPLY) || e.is(SD_BUS_ERROR_TIMEOUT))
    return NetworkError::other(no_reply_text);
  if (e.is(SD_BUS_ERROR_ACCESS_DENIED) || e.ends_with(".PermissionDenied") ||
      e.is("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"))
    return NetworkError::other(denied_text);
  if (e.is(SD_BUS_ERROR_UNKNOWN_OBJECT) || e.is(SD_BUS_ERROR_UNKNOWN_METHOD) ||
      e.is("org.freedesktop.DBus.Error.UnknownInterface") || e.ends_with(".UnknownConnection") ||
      e.ends_with(".UnknownDevice") || e.ends_with(".InvalidConnection"))
    return NetworkError{NetworkError::NotFound{}};
  return NetworkError::other(failed_text);
}

// The peer's message is left out when the call carried a password: it might echo it.
void log_failure(std::string_view method, const dbus::Error& e, bool carried_secret) {
  if (carried_secret) {
    log::warn(log_target, "network manager call failed", {{"method", method}, {"error", e.name}});
  } else {
    log::warn(log_target, "network manager call failed",
              {{"method", method}, {"error", e.name}, {"detail", e.message}});
  }
}

// One device from GetDevices, with type and state taken from its Device properties. `props` keeps
// the rest for the HwAddress, ActiveConnection and Ip4Config lookups.
struct Device {
  std::string path;
  std::uint64_t type = 0;
  std::uint64_t state = 0;
  Value props;  // the Device interface's properties
};

// A saved Wi-Fi profile: its settings path, SSID bytes and connection timestamp, used to pick the
// newest when several share an SSID.
struct SavedWifi {
  std::string path;
  Bytes ssid;
  std::uint64_t timestamp = 0;
};

std::string ipv4_text(std::uint64_t network_order) {
  const auto v = static_cast<std::uint32_t>(network_order);
  unsigned char b[4];
  std::memcpy(b, &v, 4);
  return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
}

// Lives on the bus thread only: the connection and the activations it is waiting for.
class Session {
 public:
  explicit Session(const NetworkManagerOptions& options) : options_(options) {}

  NetworkStatus status();
  NetworksResult networks();
  Result scan();
  Result forget(const std::string& saved_id);
  Result set_wifi_enabled(bool enabled);
  void connect(const std::string& ssid, WifiSecurity security, const std::optional<std::string>& password,
               const std::optional<std::string>& id, Done<Result> done);
  void activate(const WifiNetwork& network, Done<Result> done);

  // Dispatches what arrived on the bus and settles the activations; the poll timeout in ms.
  int pump();
  // -1 while no bus is open; run then polls only the wake-up descriptor.
  int fd() const { return bus_ ? sd_bus_get_fd(bus_->get()) : -1; }
  // A failed query gives no events, so poll does not wait on the bus descriptor for anything.
  short events() const {
    if (!bus_) return 0;
    const int e = sd_bus_get_events(bus_->get());
    return static_cast<short>(e < 0 ? 0 : e);
  }

 private:
  // One activation being followed. The signal handlers capture a raw pointer to their Attempt, so
  // attempts stay in unique_ptrs that never move the object, and their slots are released before
  // finish runs.
  struct Attempt {
    std::string device;
    std::string active;                 // the active connection, once the call answered
    std::optional<std::string> created; // the profile this attempt added: removed if it fails
    std::optional<Bytes> network;       // after success, older profiles of this network go
    steady::time_point deadline;
    steady::time_point next_check;
    std::optional<std::uint64_t> device_reason;
    std::optional<std::uint64_t> active_reason;
    // `ended` means the active connection went away or was never given; finish then reports a
    // failure unless `succeeded` is also set.
    bool ended = false;
    bool succeeded = false;
    bool manager_gone = false;  // the manager left the bus: nobody will finish the attempt
    // Active-connection state changes (path, state, reason) heard since the last check.
    std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>> heard;
    Done<Result> done;
    dbus::Bus::SignalHandler on_device;
    dbus::Bus::SignalHandler on_active;
    dbus::Bus::SignalHandler on_owner;
    dbus::Slot device_slot;  // after the handlers: the slots go first
    dbus::Slot active_slot;
    dbus::Slot owner_slot;
  };

  dbus::Bus* bus();
  void drop_bus();
  dbus::Result<std::vector<Device>> devices();
  std::optional<Device> wifi_device(const std::vector<Device>& list) const;
  std::vector<SavedWifi> saved_wifi();
  std::optional<std::string> owner();
  void read_ip4(const std::string& config, NetworkStatus& out);
  void start(std::unique_ptr<Attempt> attempt, const char* method, std::vector<Arg> args, bool carries_secret);
  void check(Attempt& a);
  void finish(Attempt& a);
  void remove_profile(const std::string& path);

  NetworkManagerOptions options_;
  std::optional<dbus::Bus> bus_;
  // Keeps a long outage from logging on every call: only the first failed reconnect after a
  // working connection is logged.
  bool unreachable_logged_ = false;
  // Attempts whose activation call answered, waiting in pump for an outcome.
  std::vector<std::unique_ptr<Attempt>> attempts_;
};

}  // namespace

// Reconnects lazily. A closed connection is dropped, and each call retries the open until one
// succeeds, so every operation picks the bus back up by itself.
dbus::Bus* Session::bus() {
  if (bus_ && bus_->is_open()) return &*bus_;
  bus_.reset();
  auto opened = dbus::Bus::open(options_.bus_address);
  if (!opened) {
    if (!unreachable_logged_) {
      log::warn(log_target, "bus not reachable", {{"error", opened.error().message}});
      unreachable_logged_ = true;
    }
    return nullptr;
  }
  unreachable_logged_ = false;
  bus_.emplace(std::move(*opened));
  return &*bus_;
}

// Resetting the bus also frees the slots' bus, so the attempts are failed and cleared right after.
void Session::drop_bus() {
  bus_.reset();
  // The activations cannot be followed any more; each ends with the missing manager's text.
  for (auto& a : attempts_) a->done(no_manager());
  attempts_.clear();
}

// Lists the manager's devices and reads each one's Device properties. A device whose properties
// cannot be read is skipped, so the result may be shorter than the listing. Only an error from
// GetDevices itself is returned.
dbus::Result<std::vector<Device>> Session::devices() {
  auto* b = bus();
  if (!b) return dbus::Error{std::string(dbus::local_disconnected), "no bus"};
  auto listed = b->call(nm_name, nm_path, nm_iface, "GetDevices", {}, read_timeout_us);
  if (!listed) return listed.error();
  std::vector<Device> out;
  if (listed->empty() || !listed->front().as_list()) return out;
  for (const auto& p : *listed->front().as_list()) {
    const std::string* path = p.as_string();
    if (!path) continue;
    auto props = b->get_all(nm_name, *path, device_iface, read_timeout_us);
    if (!props) continue;  // gone since it was listed
    Device d;
    d.path = *path;
    d.type = uint_or(props->find("DeviceType"), 0);
    d.state = uint_or(props->find("State"), 0);
    d.props = std::move(*props);
    out.push_back(std::move(d));
  }
  return out;
}

// The first Wi-Fi device in listing order; any others are ignored.
std::optional<Device> Session::wifi_device(const std::vector<Device>& list) const {
  for (const auto& d : list)
    if (d.type == device_wifi) return d;
  return std::nullopt;
}

// The manager's unique bus name, used so that only signals it sent are heard. It is none when the
// bus is down or the lookup fails.
std::optional<std::string> Session::owner() {
  auto* b = bus();
  if (!b) return std::nullopt;
  auto r = b->call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                   {Arg::str(nm_name)}, read_timeout_us);
  if (!r || r->empty() || !r->front().as_string()) return std::nullopt;
  return *r->front().as_string();
}

// Reads every saved profile's settings and keeps Wi-Fi profiles with a non-empty SSID. Unreadable
// profiles are skipped, and a failed listing gives an empty list rather than an error.
std::vector<SavedWifi> Session::saved_wifi() {
  std::vector<SavedWifi> out;
  auto* b = bus();
  if (!b) return out;
  auto listed = b->call(nm_name, settings_path, settings_iface, "ListConnections", {}, read_timeout_us);
  if (!listed || listed->empty() || !listed->front().as_list()) return out;
  for (const auto& p : *listed->front().as_list()) {
    const std::string* path = p.as_string();
    if (!path) continue;
    auto settings = b->call(nm_name, *path, connection_iface, "GetSettings", {}, read_timeout_us);
    if (!settings || settings->empty()) continue;
    const Value& all = settings->front();
    const Value* connection = all.find("connection");
    const Value* wireless = all.find("802-11-wireless");
    if (!connection || !wireless) continue;
    const Value* type = connection->find("type");
    if (!type || !type->as_string() || *type->as_string() != "802-11-wireless") continue;
    const Value* ssid = wireless->find("ssid");
    if (!ssid || !ssid->as_bytes() || ssid->as_bytes()->empty()) continue;
    out.push_back({*path, *ssid->as_bytes(), uint_or(connection->find("timestamp"), 0)});
  }
  return out;
}

// Sets the first non-empty address, the gateway and every DNS server from the IP4Config object.
// Any field it cannot read keeps its earlier value.
void Session::read_ip4(const std::string& config, NetworkStatus& out) {
  auto* b = bus();
  if (!b || config.empty()) return;
  auto props = b->get_all(nm_name, config, ip4_iface, read_timeout_us);
  if (!props) return;
  if (const Value* data = props->find("AddressData"); data && data->as_list()) {
    for (const auto& entry : *data->as_list()) {
      const Value* address = entry.find("address");
      if (address && address->as_string() && !address->as_string()->empty()) {
        out.ipv4 = *address->as_string();
        break;
      }
    }
  }
  if (const Value* gw = props->find("Gateway"); gw && gw->as_string() && !gw->as_string()->empty())
    out.gateway = *gw->as_string();
  // NameserverData is preferred. Nameservers is read only when NameserverData is absent or not a
  // list.
  if (const Value* data = props->find("NameserverData"); data && data->as_list()) {
    for (const auto& entry : *data->as_list()) {
      const Value* address = entry.find("address");
      if (address && address->as_string() && !address->as_string()->empty()) out.dns.push_back(*address->as_string());
    }
  } else if (const Value* old = props->find("Nameservers"); old && old->as_list()) {
    // Older managers give each server as a u32 in network byte order.
    for (const auto& n : *old->as_list())
      if (auto u = n.as_uint()) out.dns.push_back(ipv4_text(*u));
  }
}

// Builds a snapshot of the network state. It holds the radio switch, whether any Ethernet port has
// a carrier, and details of the device in use, with an activated Ethernet device chosen over an
// activated Wi-Fi one. Each failed read leaves its part at the fallback, so even with no manager
// the status stays marked managed.
NetworkStatus Session::status() {
  NetworkStatus out = fallback<NetworkStatus>();
  auto* b = bus();
  if (!b) return out;
  if (auto enabled = b->get_property(nm_name, nm_path, nm_iface, "WirelessEnabled", read_timeout_us))
    out.wifi_enabled = enabled->as_bool().value_or(false);
  auto list = devices();
  if (!list) return out;

  const Device* in_use = nullptr;
  Value in_use_typed;  // the Wired or Wireless properties of the device in use
  for (const auto& d : *list) {
    // Carrier is looked at on every Ethernet device, activated or not.
    if (d.type != device_ethernet) continue;
    auto wired = b->get_all(nm_name, d.path, wired_iface, read_timeout_us);
    if (wired && wired->find("Carrier") && wired->find("Carrier")->as_bool().value_or(false))
      out.ethernet_carrier = true;
    // The manager prefers a cable to the radio, and so does the report.
    if (!in_use && d.state == device_activated) {
      in_use = &d;
      if (wired) in_use_typed = std::move(*wired);
    }
  }
  if (!in_use) {
    for (const auto& d : *list) {
      if (d.type == device_wifi && d.state == device_activated) {
        in_use = &d;
        if (auto w = b->get_all(nm_name, d.path, wireless_iface, read_timeout_us)) in_use_typed = std::move(*w);
        break;
      }
    }
  }
  if (!in_use) return out;

  out.kind = in_use->type == device_ethernet ? ConnectionKind::Ethernet : ConnectionKind::Wifi;
  // The MAC comes from the Device properties, or else from the Wired or Wireless interface of the
  // device in use.
  if (const Value* mac = in_use->props.find("HwAddress"); mac && mac->as_string() && !mac->as_string()->empty())
    out.mac = *mac->as_string();
  else if (const Value* typed = in_use_typed.find("HwAddress"); typed && typed->as_string() && !typed->as_string()->empty())
    out.mac = *typed->as_string();

  if (out.kind == ConnectionKind::Wifi) {
    // The access point comes from the Wireless interface, or else from the active connection's
    // SpecificObject; SSID and signal are then read from that access point.
    std::string ap = path_or_empty(in_use_typed.find("ActiveAccessPoint"));
    if (ap.empty()) {
      const std::string active = path_or_empty(in_use->props.find("ActiveConnection"));
      if (!active.empty())
        if (auto so = b->get_property(nm_name, active, active_iface, "SpecificObject", read_timeout_us))
          ap = path_or_empty(&*so);
    }
    if (!ap.empty()) {
      if (auto props = b->get_all(nm_name, ap, ap_iface, read_timeout_us)) {
        if (const Value* ssid = props->find("Ssid"); ssid && ssid->as_bytes() && !ssid->as_bytes()->empty())
          out.ssid = ssid_text(*ssid->as_bytes());
        if (const Value* strength = props->find("Strength"); strength && strength->as_uint())
          out.signal = static_cast<std::uint8_t>(std::min<std::uint64_t>(*strength->as_uint(), 100));
      }
    }
  }
  // An empty Ip4Config path makes read_ip4 return without touching the status.
  read_ip4(path_or_empty(in_use->props.find("Ip4Config")), out);
  return out;
}

// Lists the networks visible to the first Wi-Fi device. Access points are merged by SSID bytes,
// keeping the strongest, and each network is matched with a saved profile. The list is ordered
// active first, then by signal, then by name.
NetworksResult Session::networks() {
  auto* b = bus();
  if (!b) return no_manager();
  auto list = devices();
  if (!list) return error_of(list.error(), connect_failed_text);
  auto wifi = wifi_device(*list);
  if (!wifi) return std::vector<WifiNetwork>{};

  auto wireless = b->get_all(nm_name, wifi->path, wireless_iface, read_timeout_us);
  if (!wireless) return error_of(wireless.error(), connect_failed_text);

  // A device that is not activated has no active connection to report, whatever the property says.
  const std::string active = wifi->state == device_activated ? path_or_empty(wifi->props.find("ActiveConnection")) : "";
  std::string active_ap = path_or_empty(wireless->find("ActiveAccessPoint"));
  std::string active_profile;
  if (!active.empty()) {
    if (auto props = b->get_all(nm_name, active, active_iface, read_timeout_us)) {
      if (active_ap.empty()) active_ap = path_or_empty(props->find("SpecificObject"));
      active_profile = path_or_empty(props->find("Connection"));
    }
  }
  // Without an active connection, a leftover ActiveAccessPoint marks nothing as active.
  if (active.empty()) active_ap.clear();

  struct Seen {
    Bytes ssid;
    WifiNetwork network;
  };
  std::vector<Seen> seen;
  std::optional<Bytes> active_ssid;
  if (const Value* aps = wireless->find("AccessPoints"); aps && aps->as_list()) {
    for (const auto& p : *aps->as_list()) {
      const std::string* path = p.as_string();
      if (!path) continue;
      auto props = b->get_all(nm_name, *path, ap_iface, read_timeout_us);
      if (!props) continue;  // gone since the list was read
      const Value* ssid = props->find("Ssid");
      if (!ssid || !ssid->as_bytes() || ssid->as_bytes()->empty()) continue;  // hidden
      const Bytes& raw = *ssid->as_bytes();
      const auto strength = static_cast<std::uint8_t>(std::min<std::uint64_t>(uint_or(props->find("Strength"), 0), 100));
      const WifiSecurity security = security_of(uint_or(props->find("Flags"), 0), uint_or(props->find("WpaFlags"), 0),
                                                uint_or(props->find("RsnFlags"), 0));
      // The active SSID is taken from the active access point even when a stronger one of the same
      // name stands for the entry.
      if (*path == active_ap) active_ssid = raw;
      // One entry per network name: the strongest access point stands for it.
      auto it = std::find_if(seen.begin(), seen.end(), [&](const Seen& s) { return s.ssid == raw; });
      if (it == seen.end()) {
        WifiNetwork n;
        n.ssid = ssid_of(raw);
        n.id = *path;
        n.security = security;
        n.signal = strength;
        seen.push_back({raw, std::move(n)});
      } else if (strength > it->network.signal) {
        it->network.id = *path;
        it->network.security = security;
        it->network.signal = strength;
      }
    }
  }

  const std::vector<SavedWifi> saved = saved_wifi();
  std::vector<WifiNetwork> out;
  for (auto& s : seen) {
    s.network.active = active_ssid && *active_ssid == s.ssid;
    const SavedWifi* best = nullptr;
    // The active network's own profile wins outright. Otherwise the newest timestamp wins, and on
    // a tie the first profile listed.
    for (const auto& profile : saved) {
      if (profile.ssid != s.ssid) continue;
      if (s.network.active && profile.path == active_profile) {
        best = &profile;
        break;
      }
      if (!best || profile.timestamp > best->timestamp) best = &profile;
    }
    if (best) s.network.saved_id = best->path;
    out.push_back(std::move(s.network));
  }
  // Being stable, the sort keeps listing order for entries equal on all three keys.
  std::stable_sort(out.begin(), out.end(), [](const WifiNetwork& a, const WifiNetwork& b) {
    if (a.active != b.active) return a.active;
    if (a.signal != b.signal) return a.signal > b.signal;
    return a.ssid < b.ssid;
  });
  return out;
}

// Asks the Wi-Fi device to scan with an empty options dictionary. It returns once the manager
// accepts, without waiting for the scan to finish.
Result Session::scan() {
  auto* b = bus();
  if (!b) return no_manager();
  auto list = devices();
  if (!list) return error_of(list.error(), scan_failed_text);
  auto wifi = wifi_device(*list);
  if (!wifi) return NetworkError::other(no_wifi_device_text);
  auto r = b->call(nm_name, wifi->path, wireless_iface, "RequestScan", {Arg::dict("sv", {})}, change_timeout_us);
  if (!r) {
    log::debug(log_target, "scan refused", {{"error", r.error().name}, {"detail", r.error().message}});
    return error_of(r.error(), scan_failed_text);
  }
  return {};
}

Result Session::forget(const std::string& saved_id) {
  // Only a profile of ours: an outside text never names another object to delete.
  if (!has_prefix(saved_id, settings_prefix) || !dbus::valid_object_path(saved_id)) return NetworkError{NetworkError::NotFound{}};
  auto* b = bus();
  if (!b) return no_manager();
  auto r = b->call(nm_name, saved_id, connection_iface, "Delete", {}, change_timeout_us);
  if (!r) {
    // No secret was sent, so the peer's detail is logged too.
    log_failure("Delete", r.error(), false);
    return error_of(r.error(), forget_failed_text);
  }
  return {};
}

Result Session::set_wifi_enabled(bool enabled) {
  auto* b = bus();
  if (!b) return no_manager();
  auto r = b->set_property(nm_name, nm_path, nm_iface, "WirelessEnabled", Arg::boolean(enabled), change_timeout_us);
  if (!r) {
    log_failure("WirelessEnabled", r.error(), false);
    return error_of(r.error(), switch_failed_text);
  }
  return {};
}

// Builds a new profile as an a{sa{sv}} of settings groups and hands it to AddAndActivateConnection
// through start. A missing Wi-Fi device or a radio reported off ends the join at once. If
// WirelessEnabled cannot be read, the join goes ahead.
void Session::connect(const std::string& ssid, WifiSecurity security, const std::optional<std::string>& password,
                      const std::optional<std::string>& id, Done<Result> done) {
  auto* b = bus();
  if (!b) return done(no_manager());
  auto list = devices();
  if (!list) return done(error_of(list.error(), connect_failed_text));
  auto wifi = wifi_device(*list);
  if (!wifi) return done(NetworkError::other(no_wifi_device_text));
  if (auto enabled = b->get_property(nm_name, nm_path, nm_iface, "WirelessEnabled", read_timeout_us);
      enabled && !enabled->as_bool().value_or(true))
    return done(NetworkError::other(wifi_off_text));

  // A network seen in a scan is joined through its access point; anything else is looked for
  // by name, as a hidden network.
  const bool seen = id && has_prefix(*id, ap_prefix) && dbus::valid_object_path(*id);
  // "/" leaves the choice of access point to the manager.
  const std::string specific = seen ? *id : "/";

  std::vector<Arg> connection = {
      Arg::str("type"), Arg::variant(Arg::str("802-11-wireless")),
      // The profile's name is a D-Bus string, which must be UTF-8; the SSID itself goes as bytes.
      Arg::str("id"), Arg::variant(Arg::str(network::ssid_text(ssid))),
      Arg::str("autoconnect"), Arg::variant(Arg::boolean(true)),
  };
  std::vector<Arg> wireless = {
      Arg::str("ssid"), Arg::variant(Arg::byte_array(ssid_bytes(ssid))),
      Arg::str("mode"), Arg::variant(Arg::str("infrastructure")),
  };
  // With no scanned access point given, `hidden` makes the manager look for the SSID directly.
  if (!seen) {
    wireless.push_back(Arg::str("hidden"));
    wireless.push_back(Arg::variant(Arg::boolean(true)));
  }
  std::vector<Arg> settings = {
      Arg::str("connection"), Arg::dict("sv", std::move(connection)),
      Arg::str("802-11-wireless"), Arg::dict("sv", std::move(wireless)),
  };
  if (security != WifiSecurity::Open) {
    // Mixed networks are joined as WPA2, which every radio speaks.
    const char* key_mgmt = security == WifiSecurity::Wpa3 ? "sae" : "wpa-psk";
    settings.push_back(Arg::str("802-11-wireless-security"));
    // The password is sent in the psk setting, which is why start is told this call carries a
    // secret.
    settings.push_back(Arg::dict("sv", {Arg::str("key-mgmt"), Arg::variant(Arg::str(key_mgmt)),
                                        Arg::str("psk"), Arg::variant(Arg::str(password.value_or("")))}));
  }

  auto attempt = std::make_unique<Attempt>();
  attempt->device = wifi->path;
  // Kept so finish can drop older profiles with the same SSID once this one works.
  attempt->network = ssid_bytes(ssid);
  attempt->done = std::move(done);
  start(std::move(attempt), "AddAndActivateConnection",
        {Arg::dict("sa{sv}", std::move(settings)), Arg::path(wifi->path), Arg::path(specific)}, true);
}

// Activates an existing saved profile on the Wi-Fi device, through the scanned access point when
// `network.id` names one. Nothing is created, so a failure removes no profile.
void Session::activate(const WifiNetwork& network, Done<Result> done) {
  if (!network.saved_id || !has_prefix(*network.saved_id, settings_prefix) ||
      !dbus::valid_object_path(*network.saved_id))
    return done(NetworkError{NetworkError::NotFound{}});
  auto* b = bus();
  if (!b) return done(no_manager());
  auto list = devices();
  if (!list) return done(error_of(list.error(), connect_failed_text));
  auto wifi = wifi_device(*list);
  if (!wifi) return done(NetworkError::other(no_wifi_device_text));
  if (auto enabled = b->get_property(nm_name, nm_path, nm_iface, "WirelessEnabled", read_timeout_us);
      enabled && !enabled->as_bool().value_or(true))
    return done(NetworkError::other(wifi_off_text));
  const bool seen = has_prefix(network.id, ap_prefix) && dbus::valid_object_path(network.id);

  auto attempt = std::make_unique<Attempt>();
  attempt->device = wifi->path;
  attempt->done = std::move(done);
  start(std::move(attempt), "ActivateConnection",
        {Arg::path(*network.saved_id), Arg::path(wifi->path), Arg::path(seen ? network.id : "/")}, false);
}

// Sets the deadline, subscribes to device, active-connection and bus-owner signals, then makes the
// blocking activation call. An attempt whose call fails ends here, and so does one whose reply
// names no active connection. Otherwise it is queued for pump.
void Session::start(std::unique_ptr<Attempt> attempt, const char* method, std::vector<Arg> args,
                    bool carries_secret) {
  auto* b = bus();
  if (!b) return attempt->done(no_manager());
  attempt->deadline = steady::now() + options_.connect_timeout;

  // Listen before asking: a failure may be signalled before the call is answered. Only the
  // manager's own signals count.
  const auto sender = owner();
  if (!sender) return attempt->done(no_manager());
  Attempt* a = attempt.get();
  // The device's StateChanged carries new state, old state and reason; only a change into the
  // failed state records the reason.
  a->on_device = [a](const std::string&, const std::vector<Value>& args) {
    if (args.size() >= 3 && args[0].as_uint() == device_failed) a->device_reason = args[2].as_uint();
  };
  // Changes of every active connection are buffered, since this attempt's path is known only after
  // the call answers; check filters them by path.
  a->on_active = [a](const std::string& path, const std::vector<Value>& args) {
    if (args.size() >= 2 && args[0].as_uint() && args[1].as_uint())
      a->heard.emplace_back(path, *args[0].as_uint(), *args[1].as_uint());
  };
  // A failed subscription is ignored: polling in check still sees the outcome, only later.
  if (auto slot = b->match_signal(sender, a->device, device_iface, "StateChanged", &a->on_device))
    a->device_slot = std::move(*slot);
  if (auto slot = b->match_signal(sender, std::nullopt, active_iface, "StateChanged", &a->on_active))
    a->active_slot = std::move(*slot);
  // The manager leaving ends the attempt at once, not at its deadline.
  a->on_owner = [a](const std::string&, const std::vector<Value>& args) {
    // NameOwnerChanged carries name, old owner and new owner; an empty new owner for the manager's
    // name means it left the bus.
    if (args.size() >= 3 && args[0].as_string() && *args[0].as_string() == nm_name && args[2].as_string() &&
        args[2].as_string()->empty())
      a->manager_gone = true;
  };
  if (auto slot = b->match_signal(std::string(bus_name), std::string(bus_path), bus_name, "NameOwnerChanged",
                                  &a->on_owner))
    a->owner_slot = std::move(*slot);

  // The call waits no longer than the time left before the deadline, kept between 1 µs and
  // change_timeout_us. A 30 s connect_timeout still caps the call at 20 s and leaves the rest to
  // pump.
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(a->deadline - steady::now()).count();
  const std::uint64_t timeout = std::clamp<std::int64_t>(left, 1, static_cast<std::int64_t>(change_timeout_us));
  auto r = b->call(nm_name, nm_path, nm_iface, method, args, timeout);
  if (!r) {
    log_failure(method, r.error(), carries_secret);
    // A time-out counts as the join timing out only once the deadline itself has passed; otherwise
    // it goes on to the owner check and the error mapping.
    if (r.error().is(dbus::local_timeout) && steady::now() >= a->deadline)
      return a->done(NetworkError{NetworkError::Timeout{}});
    // A manager that left without answering is missing, not slow.
    if (a->manager_gone || !owner()) return a->done(no_manager());
    return a->done(error_of(r.error(), connect_failed_text));
  }
  // ActivateConnection answers the active connection; AddAndActivateConnection the new profile too.
  if (r->size() >= 2) {
    // The first value of an AddAndActivateConnection reply is the created profile's path, which
    // finish deletes again if the join fails.
    if (const std::string* p = (*r)[0].as_string()) attempt->created = *p;
    if (const std::string* p = (*r)[1].as_string()) attempt->active = *p;
  } else if (r->size() == 1) {
    if (const std::string* p = (*r)[0].as_string()) attempt->active = *p;
  }
  // With nothing to follow, finish runs at once with `ended` set and deletes any created profile.
  if (attempt->active.empty() || attempt->active == "/") {
    attempt->ended = true;  // nothing to follow
    finish(*attempt);
    return;
  }
  // Set to now so the first check polls State right away.
  attempt->next_check = steady::now();
  attempts_.push_back(std::move(attempt));
}

// Applies the buffered signals for this attempt's path first. Then, if nothing is settled and
// next_check has come, it polls the State property. A read failing as not found counts as ended,
// and one meaning no manager sets manager_gone. Other failures wait for the next round.
void Session::check(Attempt& a) {
  for (const auto& [path, state, reason] : a.heard) {
    if (path != a.active) continue;
    // A batch holding both activated and deactivated sets both flags, and finish then reports
    // success.
    if (state == active_activated) a.succeeded = true;
    if (state == active_deactivated) {
      a.ended = true;
      a.active_reason = reason;
    }
  }
  a.heard.clear();
  if (a.succeeded || a.ended || a.manager_gone) return;

  const auto now = steady::now();
  if (now >= a.next_check) {
    a.next_check = now + recheck_every;
    auto* b = bus();
    if (!b) return;
    auto state = b->get_property(nm_name, a.active, active_iface, "State", read_timeout_us);
    if (state) {
      const auto s = state->as_uint().value_or(0);
      if (s == active_activated) a.succeeded = true;
      if (s == active_deactivated) a.ended = true;
    } else {
      // The text is left empty because only the error's category is compared.
      const NetworkError e = error_of(state.error(), "");
      if (e == NetworkError{NetworkError::NotFound{}}) a.ended = true;  // the manager drops an attempt that failed
      if (e == no_manager()) a.manager_gone = true;
    }
  }
}

// A failed delete is only logged; the outcome already reported stays as it was.
void Session::remove_profile(const std::string& path) {
  auto* b = bus();
  if (!b) return;
  if (auto r = b->call(nm_name, path, connection_iface, "Delete", {}, change_timeout_us); !r)
    log_failure("Delete", r.error(), false);
}

// Reports the attempt's outcome once. After a success, older profiles of the same SSID are
// deleted. After a failure, a timed-out activation is deactivated and a created profile deleted.
// Nothing is tried on a manager that has left.
void Session::finish(Attempt& a) {
  // Nothing to stop or clean up on a manager that is not there.
  if (a.manager_gone && !a.succeeded) return a.done(no_manager());
  if (a.succeeded) {
    // The network is saved once: profiles of the same name made before this one are dropped.
    if (a.created && a.network) {
      // The fresh listing includes the profile just created, which is spared by its path.
      for (const auto& profile : saved_wifi())
        if (profile.ssid == *a.network && profile.path != *a.created) remove_profile(profile.path);
    }
    return a.done({});
  }
  // Reasons come from the device and active-connection signals; with none heard, the generic
  // connect-failed text is used.
  NetworkError error = activation_failure(a.device_reason, a.active_reason);
  if (!a.ended) {
    // Out of time: stop the attempt so that it does not go on in the background.
    error = NetworkError{NetworkError::Timeout{}};
    if (auto* b = bus()) {
      if (auto r = b->call(nm_name, nm_path, nm_iface, "DeactivateConnection", {Arg::path(a.active)}, read_timeout_us); !r)
        log_failure("DeactivateConnection", r.error(), false);
    }
  }
  // A profile that never worked (a wrong password, most often) is not kept as saved.
  if (a.created) remove_profile(*a.created);
  a.done(std::move(error));
}

// Dispatches bus traffic, which runs the attempts' signal handlers, then checks each attempt and
// finishes those that settled or passed their deadline. It returns how long run may sleep in
// milliseconds: -1 for no limit, otherwise at most 60000.
int Session::pump() {
  // A failed dispatch means the connection broke: every attempt ends with the missing-manager
  // error, and the next operation reconnects.
  if (bus_ && !bus_->process()) {
    log::warn(log_target, "bus connection lost");
    drop_bus();
  }
  const auto now = steady::now();
  for (auto it = attempts_.begin(); it != attempts_.end();) {
    Attempt& a = **it;
    check(a);
    if (a.succeeded || a.ended || a.manager_gone || steady::now() >= a.deadline) {
      // The attempt leaves the list and its slots are released before finish, so no signal handler
      // still points at an Attempt being finished.
      auto done = std::move(*it);
      it = attempts_.erase(it);
      done->device_slot = {};
      done->active_slot = {};
      done->owner_slot = {};
      finish(*done);
    } else {
      ++it;
    }
  }
  // How long the loop may sleep: until the next check, the nearest deadline, or the bus's own
  // timer, whichever comes first.
  std::int64_t wait_ms = -1;
  auto consider = [&](steady::time_point t) {
    // Rounding up means a check 0.2 ms away waits 1 ms rather than spinning with 0; times already
    // past give 0.
    const auto ms = std::max<std::int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(t - now).count());
    if (wait_ms < 0 || ms < wait_ms) wait_ms = ms;
  };
  for (const auto& a : attempts_) {
    consider(a->next_check);
    consider(a->deadline);
  }
  if (bus_) {
    std::uint64_t until = 0;
    // sd_bus_get_timeout gives an absolute CLOCK_MONOTONIC time in microseconds, or UINT64_MAX for
    // none. It is turned into milliseconds from now, rounded up, so 1500 µs ahead gives 2 ms.
    if (sd_bus_get_timeout(bus_->get(), &until) > 0 && until != UINT64_MAX) {
      timespec ts{};
      clock_gettime(CLOCK_MONOTONIC, &ts);
      const std::uint64_t mono = static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1000;
      const std::int64_t ms = until > mono ? static_cast<std::int64_t>((until - mono + 999) / 1000) : 0;
      if (wait_ms < 0 || ms < wait_ms) wait_ms = ms;
    }
  }
  return static_cast<int>(std::min<std::int64_t>(wait_ms, 60'000));
}

// The bus thread and the queue of work handed to it.
class NetworkManagerBackend::Loop {
 public:
  // Starts the bus thread at once. If eventfd fails, wake_ stays -1 and run polls the queue on a
  // short timer instead.
  explicit Loop(NetworkManagerOptions options) : options_(std::move(options)) {
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { run(); });
  }

  // Sets stop_ under the lock, wakes the thread and joins it. run clears the queue on the way out,
  // so every job that never started completes its Done with the fallback.
  ~Loop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake();
    thread_.join();
    if (wake_ >= 0) close(wake_);
  }

  // The wake-up is written under the lock, so releasing the lock is the last this call does with
  // the loop: from then on the bus thread may run the job.
  template <class F>
  void push(F work) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::make_unique<Job<F>>(std::move(work)));
    wake();
  }

  // Runs `work(session, done)` on the bus thread; the awaiting task resumes with what `done` is
  // given, on its own executor.
  template <class T, class F>
  asio::awaitable<T> submit(F work) {
    // Once the job is queued the bus thread may complete it and the awaiting task resume on
    // another thread, destroying this initiation while the call may still be running here. So
    // the lambda captures nothing and works on its arguments, copies on this thread's stack,
    // and queuing the job is the last thing it does.
    return asio::async_initiate<const asio::use_awaitable_t<>&, void(T)>(
        [](auto handler, Loop* loop, F work) {
          // Done<T> wraps the asio handler, so the task resumes even if the job is dropped without
          // calling it.
          loop->push([work = std::move(work), done = Done<T>(std::move(handler))](Session& s) mutable {
            work(s, std::move(done));
          });
        },
        asio::use_awaitable, this, std::move(work));
  }

 private:
  struct JobBase {
    virtual ~JobBase() = default;
    virtual void run(Session& s) = 0;
  };
  template <class F>
  struct Job final : JobBase {
    F f;
    explicit Job(F fn) : f(std::move(fn)) {}
    void run(Session& s) override { f(s); }
  };

  // Adds one to the eventfd counter. A failed write is ignored, since any nonzero counter already
  // wakes the poll.
  void wake() {
    if (wake_ < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = write(wake_, &one, sizeof one);
  }

  // Each round takes the whole queue under the lock, runs the jobs without holding it, pumps the
  // session, and sleeps in poll on the wake-up and bus descriptors for as long as pump allows.
  void run() {
    Session session(options_);
    for (;;) {
      std::deque<std::unique_ptr<JobBase>> jobs;
      {
        std::lock_guard lock(mutex_);
        if (stop_) break;
        // Swapping takes every queued job in one step, so push only waits for this swap, never for
        // a job to run.
        jobs.swap(queue_);
      }
      for (auto& job : jobs) job->run(session);
      // Destroying the jobs destroys any Done that a job did not call, which completes it with the
      // fallback.
      jobs.clear();
      const int timeout = session.pump();

      // The bus descriptor is left out of the poll set when no bus is open.
      pollfd fds[2] = {{wake_, POLLIN, 0}, {session.fd(), session.events(), 0}};
      const nfds_t n = fds[1].fd >= 0 ? 2 : 1;
      if (wake_ < 0) {
        // No wake-up descriptor: look at the queue often instead.
        poll(fds + 1, n - 1, timeout < 0 || timeout > 50 ? 50 : timeout);
        continue;
      }
      // Reading resets the eventfd counter, so the next poll blocks again until another push.
      if (poll(fds, n, timeout) > 0 && (fds[0].revents & POLLIN)) {
        std::uint64_t count = 0;
        [[maybe_unused]] auto r = read(wake_, &count, sizeof count);
      }
    }
    // Work never started ends here too: each completion reports the missing manager.
    std::lock_guard lock(mutex_);
    queue_.clear();
  }

  NetworkManagerOptions options_;
  std::mutex mutex_;
  std::deque<std::unique_ptr<JobBase>> queue_;
  // Read and written only under mutex_.
  bool stop_ = false;
  int wake_ = -1;
  std::thread thread_;
};

NetworkManagerBackend::NetworkManagerBackend(NetworkManagerOptions options)
    : loop_(std::make_unique<Loop>(std::move(options))) {}

NetworkManagerBackend::~NetworkManagerBackend() = default;

// Each public method wraps one Session call in a job and awaits it; the result arrives on the
// caller's executor.
asio::awaitable<NetworkStatus> NetworkManagerBackend::status() {
  auto work = [](Session& s, Done<NetworkStatus> done) { done(s.status()); };
  co_return co_await loop_->submit<NetworkStatus>(std::move(work));
}

asio::awaitable<Result> NetworkManagerBackend::scan() {
  auto work = [](Session& s, Done<Result> done) { done(s.scan()); };
  co_return co_await loop_->submit<Result>(std::move(work));
}

asio::awaitable<NetworksResult> NetworkManagerBackend::networks() {
  auto work = [](Session& s, Done<NetworksResult> done) { done(s.networks()); };
  co_return co_await loop_->submit<NetworksResult>(std::move(work));
}

asio::awaitable<Result> NetworkManagerBackend::activate(WifiNetwork network) {
  auto work = [network = std::move(network)](Session& s, Done<Result> done) { s.activate(network, std::move(done)); };
  co_return co_await loop_->submit<Result>(std::move(work));
}

// Checks the request before it reaches the bus thread. Enterprise networks are refused, a secured
// network needs a password that valid_password accepts, and an SSID must be 1 to 32 bytes. An open
// network drops any password given, so none is sent.
asio::awaitable<Result> NetworkManagerBackend::connect(std::string ssid, WifiSecurity security,
                                                       std::optional<std::string> password,
                                                       std::optional<std::string> id) {
  if (security == WifiSecurity::Enterprise) co_return NetworkError{NetworkError::Unsupported{}};
  if (security != WifiSecurity::Open && (!password || !valid_password(*password)))
    co_return NetworkError{NetworkError::InvalidPassword{}};
  if (ssid.empty() || ssid.size() > 32) co_return NetworkError{NetworkError::NotFound{}};
  if (security == WifiSecurity::Open) password.reset();
  auto work = [ssid = std::move(ssid), security, password = std::move(password), id = std::move(id)](
                  Session& s, Done<Result> done) { s.connect(ssid, security, password, id, std::move(done)); };
  co_return co_await loop_->submit<Result>(std::move(work));
}

asio::awaitable<Result> NetworkManagerBackend::forget(std::string saved_id) {
  auto work = [saved_id = std::move(saved_id)](Session& s, Done<Result> done) { done(s.forget(saved_id)); };
  co_return co_await loop_->submit<Result>(std::move(work));
}

asio::awaitable<Result> NetworkManagerBackend::set_wifi_enabled(bool enabled) {
  auto work = [enabled](Session& s, Done<Result> done) { done(s.set_wifi_enabled(enabled)); };
  co_return co_await loop_->submit<Result>(std::move(work));
}

}  // namespace pos_core::network
