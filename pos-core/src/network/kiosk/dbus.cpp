/*
 * Wraps sd-bus for blocking method calls and signal matches. It converts between the typed Arg
 * values appended to outgoing messages and the flattened Value tree read back from replies.
 * Bus::open makes the connection. call appends each Arg recursively, waits for the reply and reads
 * it with read_all, which walks each argument through read_value and read_container. The property
 * helpers are calls onto org.freedesktop.DBus.Properties, and on_signal decodes a matched signal
 * with read_all for a caller-owned handler while process drives the bus. Negative errno codes from
 * sd-bus become Error values, and their names keep local time-outs and lost connections apart from
 * the peer's error names.
 */
#include "network/kiosk/dbus.hpp"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <systemd/sd-bus.h>

namespace pos_core::network::dbus {

namespace {

// Maps a negative errno to an Error. -ETIMEDOUT gives the local time-out name and the four
// connection-loss codes give the local disconnected name, both with `what` as the message. Any
// other code is a local failure whose message is `what`, a colon and the system's text for the
// positive code.
Error from_errno(int r, std::string_view what) {
  if (r == -ETIMEDOUT) return {std::string(local_timeout), std::string(what)};
  if (r == -ECONNRESET || r == -ENOTCONN || r == -EPIPE || r == -ESHUTDOWN)
    return {std::string(local_disconnected), std::string(what)};
  return {std::string(local_failure), std::string(what) + ": " + std::strerror(-r)};
}

// sd-bus wants NUL-terminated texts.
struct Z {
  std::string s;
  explicit Z(std::string_view v) : s(v) {}
  // A temporary Z lives until the end of the full expression, so the pointer from c() stays valid
  // for the whole sd-bus call it is passed into.
  const char* c() const { return s.c_str(); }
};

// Owns one message reference and releases it when the scope ends, so call frees its messages on
// every early return.
struct MessagePtr {
  sd_bus_message* m = nullptr;
  ~MessagePtr() { sd_bus_message_unref(m); }
};

// Starts as SD_BUS_ERROR_NULL so sd_bus_call can fill it in, and frees whatever name and message
// it received when the scope ends.
struct BusError {
  sd_bus_error e = SD_BUS_ERROR_NULL;
  ~BusError() { sd_bus_error_free(&e); }
};

// Appends one Arg under its D-Bus type code, recursing into containers. Returns the first negative
// sd-bus code. Returns -EINVAL for a variant without exactly one item, for a dictionary with an
// odd item count, or for a type value outside the enumerators.
int append(sd_bus_message* m, const Arg& a) {
  switch (a.type) {
    case Arg::Type::String:
      return sd_bus_message_append_basic(m, 's', a.text.c_str());
    case Arg::Type::ObjectPath:
      return sd_bus_message_append_basic(m, 'o', a.text.c_str());
    case Arg::Type::Bool: {
      // Any nonzero number becomes true, written as the int that sd-bus expects for 'b'.
      int b = a.number != 0;
      return sd_bus_message_append_basic(m, 'b', &b);
    }
    case Arg::Type::Byte: {
      // Only the low eight bits are kept, e.g. 0x1FF becomes 0xFF.
      auto y = static_cast<std::uint8_t>(a.number);
      return sd_bus_message_append_basic(m, 'y', &y);
    }
    case Arg::Type::U32: {
      auto u = static_cast<std::uint32_t>(a.number);
      return sd_bus_message_append_basic(m, 'u', &u);
    }
    case Arg::Type::I32: {
      // Arg::i32 stores the value's 32-bit two's-complement pattern in `number`. Narrowing to
      // uint32_t and then to int32_t restores the sign, e.g. 0xFFFFFFFF gives -1.
      auto i = static_cast<std::int32_t>(static_cast<std::uint32_t>(a.number));
      return sd_bus_message_append_basic(m, 'i', &i);
    }
    case Arg::Type::Bytes:
      // The whole vector goes as one 'ay' array, and an empty vector gives an empty array.
      return sd_bus_message_append_array(m, 'y', a.bytes.data(), a.bytes.size());
    case Arg::Type::Variant: {
      if (a.items.size() != 1) return -EINVAL;
      // The variant's signature is the inner item's full signature, so a nested dictionary
      // announces itself as "a{sv}" rather than a single letter.
      const std::string sig = a.items[0].type_signature();
      int r = sd_bus_message_open_container(m, 'v', sig.c_str());
      if (r < 0) return r;
      r = append(m, a.items[0]);
      if (r < 0) return r;
      return sd_bus_message_close_container(m);
    }
    case Arg::Type::Dict: {
      if (a.items.size() % 2 != 0) return -EINVAL;
      // `signature` holds the entry's types without braces, e.g. "sv" opens an "a{sv}" array whose
      // elements are 'e' containers of "sv".
      const std::string entry = "{" + a.signature + "}";
      int r = sd_bus_message_open_container(m, 'a', entry.c_str());
      if (r < 0) return r;
      // Items are taken in pairs, key at i and value at i + 1; the odd-count check above keeps i +
      // 1 in range.
      for (std::size_t i = 0; i < a.items.size(); i += 2) {
        r = sd_bus_message_open_container(m, 'e', a.signature.c_str());
        if (r < 0) return r;
        r = append(m, a.items[i]);
        if (r < 0) return r;
        r = append(m, a.items[i + 1]);
        if (r < 0) return r;
        r = sd_bus_message_close_container(m);
        if (r < 0) return r;
      }
      return sd_bus_message_close_container(m);
    }
    case Arg::Type::Array: {
      // `signature` is the element type, e.g. "s" opens "as"; every item has to match it, or
      // sd-bus refuses the append and its code is returned.
      int r = sd_bus_message_open_container(m, 'a', a.signature.c_str());
      if (r < 0) return r;
      for (const auto& item : a.items) {
        r = append(m, item);
        if (r < 0) return r;
      }
      return sd_bus_message_close_container(m);
    }
  }
  return -EINVAL;
}

// Declared ahead because read_value and read_container call each other for nested containers.
int read_value(sd_bus_message* m, Value& out);

// Enters a container that read_value has already peeked and fills `out`. A variant's inner value
// replaces `out` directly, so variants vanish from the tree. An array of dict entries becomes
// Entries in message order, and any other array or struct becomes a List.
int read_container(sd_bus_message* m, char type, const char* contents, Value& out) {
  int r = sd_bus_message_enter_container(m, type, contents);
  if (r < 0) return r;
  if (type == 'v') {
    r = read_value(m, out);
    if (r < 0) return r;
  } else if (type == SD_BUS_TYPE_ARRAY && contents[0] == SD_BUS_TYPE_DICT_ENTRY_BEGIN) {
    Entries entries;
    for (;;) {
      r = sd_bus_message_at_end(m, 0);
      if (r < 0) return r;
      if (r > 0) break;
      char t = 0;
      const char* c = nullptr;
      r = sd_bus_message_peek_type(m, &t, &c);
      if (r < 0) return r;
      // Each element is a dict entry whose contents signature comes from the peek; key and value
      // are then read in that order.
      r = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, c);
      if (r < 0) return r;
      Value key;
      Value value;
      r = read_value(m, key);
      if (r < 0) return r;
      r = read_value(m, value);
      if (r < 0) return r;
      r = sd_bus_message_exit_container(m);
      if (r < 0) return r;
      // Keys that are neither text nor a non-negative integer, such as booleans, doubles or -1,
      // become the empty string. Duplicate keys are all kept, and find returns the first.
      std::string k;
      if (const auto* s = key.as_string()) {
        k = *s;
      } else if (auto u = key.as_uint()) {
        k = std::to_string(*u);
      }
      entries.emplace_back(std::move(k), std::move(value));
    }
    out.data = std::move(entries);
  } else {
    Value::List items;
    for (;;) {
      r = sd_bus_message_at_end(m, 0);
      if (r < 0) return r;
      if (r > 0) break;
      Value v;
      r = read_value(m, v);
      if (r < 0) return r;
      items.push_back(std::move(v));
    }
    out.data = std::move(items);
  }
  return sd_bus_message_exit_container(m);
}

// Reads the next complete argument at the cursor into `out`. A zero peek result means nothing is
// left in the current container, which is reported as -EBADMSG.
int read_value(sd_bus_message* m, Value& out) {
  char type = 0;
  const char* contents = nullptr;
  int r = sd_bus_message_peek_type(m, &type, &contents);
  if (r < 0) return r;
  if (r == 0) return -EBADMSG;
  switch (type) {
    case SD_BUS_TYPE_BOOLEAN: {
      int b = 0;
      r = sd_bus_message_read_basic(m, type, &b);
      // For basic types `out` is set even when the read failed; callers see the negative code and
      // stop.
      out.data = b != 0;
      return r;
    }
    case SD_BUS_TYPE_BYTE: {
      std::uint8_t v = 0;
      r = sd_bus_message_read_basic(m, type, &v);
      // Unsigned widths all widen to uint64_t and signed ones to int64_t, so consumers only need
      // as_uint or the int64 alternative.
      out.data = std::uint64_t{v};
      return r;
    }
    case SD_BUS_TYPE_UINT16: {
      std::uint16_t v = 0;
      r = sd_bus_message_read_basic(m, type, &v);
      out.data = std::uint64_t{v};
      return r;
    }
    case SD_BUS_TYPE_UINT32: {
      std::uint32_t v = 0;
      r = sd_bus_message_read_basic(m, type, &v);
      out.data = std::uint64_t{v};
      return r;
    }
    case SD_BUS_TYPE_UINT64: {
      std::uint64_t v = 0;
      r = sd_bus_message_read_basic(m, type, &v);
      out.data = v;
      return r;
    }
    case SD_BUS_TYPE_INT16: {
      std::int16_t v = 0;
      r = sd_bus_message_read_basic(m, type, &v);
      out.data = std::int64_t{v};
      return r;
    }
    case SD_BUS_TYPE_INT32: {
      std::int32_t v = 0;
      r = sd_bus_message_read_basic(m, type, &v);
      out.data = std::int64_t{v};
      return r;
    }
    case SD_BUS_TYPE_INT64: {
      std::int64_t v = 0;
      r = sd_bus_message_read_basic(m, type, &v);
      out.data = v;
      return r;
    }
    case SD_BUS_TYPE_DOUBLE: {
      double v = 0;
      r = sd_bus_message_read_basic(m, type, &v);
      out.data = v;
      return r;
    }
    case SD_BUS_TYPE_STRING:
    case SD_BUS_TYPE_OBJECT_PATH:
    case SD_BUS_TYPE_SIGNATURE: {
      const char* s = nullptr;
      r = sd_bus_message_read_basic(m, type, &s);
      // Strings, object paths and signatures all become std::string, and a null pointer becomes
      // empty text.
      out.data = std::string(s ? s : "");
      return r;
    }
    case SD_BUS_TYPE_UNIX_FD: {
      int fd = -1;
      r = sd_bus_message_read_basic(m, type, &fd);
      // The descriptor is read only to move the cursor past it; the Value stays empty.
      out.data = std::monostate{};
      return r;
    }
    case SD_BUS_TYPE_ARRAY:
      // 'ay' is read in one step as Bytes rather than as a List of one-byte Values.
      if (std::strcmp(contents, "y") == 0) {
        const void* p = nullptr;
        std::size_t n = 0;
        r = sd_bus_message_read_array(m, 'y', &p, &n);
        if (r < 0) return r;
        const auto* b = static_cast<const std::uint8_t*>(p);
        out.data = Value::Bytes(b, b + n);
        return r;
      }
      return read_container(m, type, contents, out);
    case SD_BUS_TYPE_VARIANT:
    case SD_BUS_TYPE_STRUCT:
      return read_container(m, type, contents, out);
    // Any other type code, such as a dict entry outside an array, is refused.
    default:
      return -EBADMSG;
  }
}

}  // namespace

std::optional<bool> Value::as_bool() const {
  if (const auto* b = std::get_if<bool>(&data)) return *b;
  return std::nullopt;
}

// Also accepts a non-negative int64, so a signed 5 reads as 5 while -1 gives none.
std::optional<std::uint64_t> Value::as_uint() const {
  if (const auto* u = std::get_if<std::uint64_t>(&data)) return *u;
  if (const auto* i = std::get_if<std::int64_t>(&data); i && *i >= 0) return static_cast<std::uint64_t>(*i);
  return std::nullopt;
}

const std::string* Value::as_string() const { return std::get_if<std::string>(&data); }
const Value::Bytes* Value::as_bytes() const { return std::get_if<Bytes>(&data); }
const Value::List* Value::as_list() const { return std::get_if<List>(&data); }
const Entries* Value::as_entries() const { return std::get_if<Entries>(&data); }

// Linear search in message order, so the first entry with the key wins.
const Value* Value::find(std::string_view key) const {
  const auto* entries = as_entries();
  if (!entries) return nullptr;
  for (const auto& [k, v] : *entries)
    if (k == key) return &v;
  return nullptr;
}

// The full signature used when this Arg is wrapped in a variant, e.g. a Dict with "sv" yields
// "a{sv}" and an Array with "s" yields "as".
std::string Arg::type_signature() const {
  switch (type) {
    case Type::String:
      return "s";
    case Type::ObjectPath:
      return "o";
    case Type::Bool:
      return "b";
    case Type::Byte:
      return "y";
    case Type::U32:
      return "u";
    case Type::I32:
      return "i";
    case Type::Bytes:
      return "ay";
    case Type::Variant:
      return "v";
    case Type::Dict:
      return "a{" + signature + "}";
    case Type::Array:
      return "a" + signature;
  }
  // Reached only for a type value outside the enumerators.
  return "";
}

// Called by boost::system::result when value() is taken from a result holding an Error. The
// exception text joins the name and the message, e.g. "pos.Local.Timeout: no reply".
void throw_exception_from_error(const Error& e, const boost::source_location&) {
  throw std::runtime_error(e.name + ": " + e.message);
}

// Releasing the held slot ends the match it stands for. The self check keeps a slot moved onto
// itself from being released.
Slot& Slot::operator=(Slot&& o) noexcept {
  if (this != &o) {
    sd_bus_slot_unref(slot_);
    slot_ = std::exchange(o.slot_, nullptr);
  }
  return *this;
}

Slot::~Slot() { sd_bus_slot_unref(slot_); }

// Without an address this opens the system bus. With one, a fresh bus is pointed at the address,
// set up as a bus client and started. Each step runs only if the previous one succeeded, and on
// any failure the partly built bus is released before the error returns.
Result<Bus> Bus::open(const std::optional<std::string>& address) {
  sd_bus* bus = nullptr;
  int r = 0;
  if (!address) {
    r = sd_bus_open_system(&bus);
  } else {
    r = sd_bus_new(&bus);
    if (r >= 0) r = sd_bus_set_address(bus, address->c_str());
    if (r >= 0) r = sd_bus_set_bus_client(bus, 1);
    if (r >= 0) r = sd_bus_start(bus);
  }
  if (r < 0) {
    sd_bus_flush_close_unref(bus);
    return from_errno(r, "bus not reachable");
  }
  return Bus(bus);
}

// The old connection is flushed and closed before this one takes over the other's pointer.
Bus& Bus::operator=(Bus&& o) noexcept {
  if (this != &o) {
    sd_bus_flush_close_unref(bus_);
    bus_ = std::exchange(o.bus_, nullptr);
  }
  return *this;
}

Bus::~Bus() { sd_bus_flush_close_unref(bus_); }

// False for a default or moved-from Bus as well as for one whose connection has closed.
bool Bus::is_open() const { return bus_ && sd_bus_is_open(bus_) > 0; }

// Checks the path, builds the method call, appends `args` in order, blocks for at most
// `timeout_us` and returns the reply's arguments through read_all. The path check answers an
// invalid object path with an InvalidArgs error before anything is built.
Result<std::vector<Value>> Bus::call(std::string_view destination, std::string_view path,
                                     std::string_view interface, std::string_view member,
                                     const std::vector<Arg>& args, std::uint64_t timeout_us) {
  if (!bus_) return Error{std::string(local_disconnected), "no bus"};
  if (!valid_object_path(path)) return Error{"org.freedesktop.DBus.Error.InvalidArgs", "not an object path"};
  MessagePtr msg;
  int r = sd_bus_message_new_method_call(bus_, &msg.m, Z(destination).c(), Z(path).c(),
                                         Z(interface).c(), Z(member).c());
  if (r < 0) return from_errno(r, "message not built");
  for (const auto& a : args) {
    r = append(msg.m, a);
    if (r < 0) return from_errno(r, "argument not appended");
  }
  BusError error;
  MessagePtr reply;
  r = sd_bus_call(bus_, msg.m, timeout_us, &error.e, &reply.m);
  if (r < 0) {
    // sd-bus gives its own time-out and a lost connection error names too; keep them apart from
    // the peer's answers.
    if (r == -ETIMEDOUT || r == -ECONNRESET || r == -ENOTCONN || r == -EPIPE || r == -ESHUTDOWN)
      return from_errno(r, "no reply");
    // A peer's error reply fills `error.e`; its name and message pass through unchanged so callers
    // can match D-Bus error names.
    if (sd_bus_error_is_set(&error.e))
      return Error{error.e.name ? error.e.name : "", error.e.message ? error.e.message : ""};
    return from_errno(r, "call failed");
  }
  // `reply` still owns the message here; read_all copies every argument into Values before the
  // message is released.
  return read_all(reply.m);
}

// Properties.Get answers one variant, which read_value has already unwrapped, so the first reply
// value is the property itself. An empty reply gives an empty Value.
Result<Value> Bus::get_property(std::string_view destination, std::string_view path,
                                std::string_view interface, std::string_view name,
                                std::uint64_t timeout_us) {
  auto r = call(destination, path, "org.freedesktop.DBus.Properties", "Get",
                {Arg::str(std::string(interface)), Arg::str(std::string(name))}, timeout_us);
  if (!r) return r.error();
  if (r->empty()) return Value{};
  return std::move(r->front());
}

// GetAll answers a{sv}, read as Entries with their variants unwrapped, so callers use find on the
// result.
Result<Value> Bus::get_all(std::string_view destination, std::string_view path,
                           std::string_view interface, std::uint64_t timeout_us) {
  auto r = call(destination, path, "org.freedesktop.DBus.Properties", "GetAll",
                {Arg::str(std::string(interface))}, timeout_us);
  if (!r) return r.error();
  if (r->empty()) return Value{};
  return std::move(r->front());
}

// The new value is wrapped in a variant, as Properties.Set takes it, and any reply contents are
// ignored.
Result<void> Bus::set_property(std::string_view destination, std::string_view path,
                               std::string_view interface, std::string_view name, Arg value,
                               std::uint64_t timeout_us) {
  auto r = call(destination, path, "org.freedesktop.DBus.Properties", "Set",
                {Arg::str(std::string(interface)), Arg::str(std::string(name)), Arg::variant(std::move(value))},
                timeout_us);
  if (!r) return r.error();
  return {};
}

namespace {

// Registered with sd-bus for every match; `userdata` is the caller's SignalHandler. A signal whose
// arguments cannot be read is dropped, and so is one that arrives with a null or empty handler.
int on_signal(sd_bus_message* m, void* userdata, sd_bus_error*) {
  auto* handler = static_cast<Bus::SignalHandler*>(userdata);
  const char* path = sd_bus_message_get_path(m);
  auto args = read_all(m);
  if (args && handler && *handler) (*handler)(path ? path : "", *args);
  return 0;
}

}  // namespace

// The handler is kept as a raw pointer inside the match, so it has to outlive the returned Slot;
// releasing the Slot ends the match. A missing sender or path leaves that field unfiltered.
Result<Slot> Bus::match_signal(const std::optional<std::string>& sender,
                               const std::optional<std::string>& path, std::string_view interface,
                               std::string_view member, SignalHandler* handler) {
  if (!bus_) return Error{std::string(local_disconnected), "no bus"};
  sd_bus_slot* slot = nullptr;
  int r = sd_bus_match_signal(bus_, &slot, sender ? sender->c_str() : nullptr, path ? path->c_str() : nullptr,
                              Z(interface).c(), Z(member).c(), on_signal, handler);
  if (r < 0) return from_errno(r, "match not added");
  return Slot(slot);
}

// Dispatches until sd_bus_process reports nothing more to do, then reports whether the connection
// is still open. A negative result gives false at once.
bool Bus::process() {
  if (!bus_) return false;
  for (;;) {
    int r = sd_bus_process(bus_, nullptr);
    if (r < 0) return false;
    if (r == 0) return is_open();
  }
}

// Reads from the current position to the end of the message. With complete set to 1, at_end looks
// at the whole message rather than only the innermost container. Each read error becomes an Error
// through from_errno.
Result<std::vector<Value>> read_all(sd_bus_message* m) {
  std::vector<Value> out;
  for (;;) {
    int r = sd_bus_message_at_end(m, 1);
    if (r < 0) return from_errno(r, "reply unreadable");
    if (r > 0) break;
    Value v;
    r = read_value(m, v);
    if (r < 0) return from_errno(r, "reply unreadable");
    out.push_back(std::move(v));
  }
  return out;
}

// The copy into std::string gives sd-bus the NUL-terminated text it needs.
bool valid_object_path(std::string_view path) { return sd_bus_object_path_is_valid(std::string(path).c_str()) > 0; }

}  // namespace pos_core::network::dbus
