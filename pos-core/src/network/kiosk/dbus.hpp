#pragma once
// A thin layer over sd-bus for the network-manager backend: one connection, blocking method
// calls, and replies read into plain values. A Bus is used by one thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <boost/system/result.hpp>

struct sd_bus;
struct sd_bus_message;
struct sd_bus_slot;

namespace pos_core::network::dbus {

// A D-Bus value with its type flattened: every unsigned integer is a u64, every signed one an
// i64, strings, object paths and signatures are text, variants are unwrapped, `ay` is bytes,
// dictionaries keep their entries in order, other arrays and structs are lists.
struct Value;
using Entries = std::vector<std::pair<std::string, Value>>;

struct Value {
  using Bytes = std::vector<std::uint8_t>;
  using List = std::vector<Value>;
  std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Bytes, List,
               Entries>
      data;

  std::optional<bool> as_bool() const;
  std::optional<std::uint64_t> as_uint() const;
  const std::string* as_string() const;
  const Bytes* as_bytes() const;
  const List* as_list() const;
  const Entries* as_entries() const;
  // The value at `key` of a dictionary; none when this is no dictionary or has no such key.
  const Value* find(std::string_view key) const;

  static Value string(std::string s) { return {std::move(s)}; }
  static Value bytes(Bytes b) { return {std::move(b)}; }
  static Value boolean(bool b) { return {b}; }
};

// A typed value to append to a message, each with its D-Bus signature.
struct Arg {
  enum class Type : std::uint8_t { String, ObjectPath, Bool, Byte, U32, I32, Bytes, Variant, Dict, Array };
  Type type = Type::String;
  std::string text;                 // String, ObjectPath
  std::uint64_t number = 0;         // Bool, Byte, U32, I32 (two's complement)
  std::vector<std::uint8_t> bytes;  // Bytes
  std::vector<Arg> items;           // Variant: one item; Dict: keys and values; Array: elements
  std::string signature;            // Dict: the entry's without braces ("sv"); Array: the element's

  static Arg str(std::string s) { return of(Type::String, std::move(s)); }
  static Arg path(std::string s) { return of(Type::ObjectPath, std::move(s)); }
  static Arg boolean(bool b) { return of(Type::Bool, {}, b ? 1u : 0u); }
  static Arg byte(std::uint8_t b) { return of(Type::Byte, {}, b); }
  static Arg u32(std::uint32_t n) { return of(Type::U32, {}, n); }
  static Arg i32(std::int32_t n) { return of(Type::I32, {}, static_cast<std::uint32_t>(n)); }
  static Arg byte_array(std::vector<std::uint8_t> b) {
    Arg a = of(Type::Bytes);
    a.bytes = std::move(b);
    return a;
  }
  static Arg variant(Arg inner) {
    Arg a = of(Type::Variant);
    a.items.push_back(std::move(inner));
    return a;
  }
  // `entries` alternate keys and values; `signature` is the entry's, e.g. "sv".
  static Arg dict(std::string signature, std::vector<Arg> entries) {
    Arg a = of(Type::Dict);
    a.signature = std::move(signature);
    a.items = std::move(entries);
    return a;
  }
  static Arg array(std::string element_signature, std::vector<Arg> elements) {
    Arg a = of(Type::Array);
    a.signature = std::move(element_signature);
    a.items = std::move(elements);
    return a;
  }

  std::string type_signature() const;

 private:
  static Arg of(Type t, std::string text = {}, std::uint64_t number = 0) {
    Arg a;
    a.type = t;
    a.text = std::move(text);
    a.number = number;
    return a;
  }
};

struct Error {
  std::string name;     // the D-Bus error name, or a local one for transport failures
  std::string message;  // as the peer gave it

  bool is(std::string_view n) const { return name == n; }
  bool ends_with(std::string_view suffix) const {
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
  }
};

// Names given to failures that never reached the peer.
inline constexpr std::string_view local_failure = "pos.Local.Failed";
inline constexpr std::string_view local_timeout = "pos.Local.Timeout";
inline constexpr std::string_view local_disconnected = "pos.Local.Disconnected";

[[noreturn]] void throw_exception_from_error(const Error& e, const boost::source_location&);

template <class T>
using Result = boost::system::result<T, Error>;

class Slot {
 public:
  Slot() = default;
  explicit Slot(sd_bus_slot* s) : slot_(s) {}
  Slot(Slot&& o) noexcept : slot_(std::exchange(o.slot_, nullptr)) {}
  Slot& operator=(Slot&& o) noexcept;
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;
  ~Slot();

 private:
  sd_bus_slot* slot_ = nullptr;
};

class Bus {
 public:
  // None: the system bus.
  static Result<Bus> open(const std::optional<std::string>& address);

  Bus() = default;
  Bus(Bus&& o) noexcept : bus_(std::exchange(o.bus_, nullptr)) {}
  Bus& operator=(Bus&& o) noexcept;
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;
  ~Bus();

  bool is_open() const;
  sd_bus* get() const { return bus_; }

  // Calls a method and waits for its reply (at most `timeout_us`); the reply's arguments in order.
  Result<std::vector<Value>> call(std::string_view destination, std::string_view path,
                                  std::string_view interface, std::string_view member,
                                  const std::vector<Arg>& args, std::uint64_t timeout_us);

  Result<Value> get_property(std::string_view destination, std::string_view path,
                             std::string_view interface, std::string_view name,
                             std::uint64_t timeout_us);
  // All properties of one interface of an object, as a dictionary.
  Result<Value> get_all(std::string_view destination, std::string_view path,
                        std::string_view interface, std::uint64_t timeout_us);
  Result<void> set_property(std::string_view destination, std::string_view path,
                            std::string_view interface, std::string_view name, Arg value,
                            std::uint64_t timeout_us);

  // Signals matching sender (a unique name, or none for any), interface and member, on `path`
  // or on every path when none. The callback gets the path and the signal's arguments.
  using SignalHandler = std::function<void(const std::string& path, const std::vector<Value>& args)>;
  Result<Slot> match_signal(const std::optional<std::string>& sender,
                            const std::optional<std::string>& path, std::string_view interface,
                            std::string_view member, SignalHandler* handler);

  // Dispatches what has arrived; false when the connection broke.
  bool process();

 private:
  explicit Bus(sd_bus* b) : bus_(b) {}
  sd_bus* bus_ = nullptr;
};

// Reads every remaining argument of a message.
Result<std::vector<Value>> read_all(sd_bus_message* m);

// True when `path` is a syntactically valid object path.
bool valid_object_path(std::string_view path);

}  // namespace pos_core::network::dbus
