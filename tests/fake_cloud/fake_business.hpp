#pragma once
// A fake business on the fake cloud: a restaurant loaded from a scenario file, served on
// 127.0.0.1 with the cloud panel's API (pairing, snapshot, bills, business days, the twelve
// commands, heartbeat, releases, the live event stream), and a control surface for tests
// (this class) and for a person (HTTP routes under /_control/, see README.md).
//
// Its answers are plain JSON written by the fake cloud's own writer from its own model, and
// the till's bodies are read with its own reader, strictly: a key or a form the till gets
// wrong fails a test instead of being written and read back the same wrong way.
//
// Every method may be called from any thread; the state is behind one lock.

#include "fake_cloud.hpp"
#include "json.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fake_cloud {

using SystemClock = std::function<std::chrono::system_clock::time_point()>;

struct BusinessOptions {
  std::uint16_t port = 0;  // 0: an ephemeral port
  std::optional<TlsIdentity> tls;
  SystemClock clock;                     // the system clock when empty
  std::uint32_t pairing_interval = 5;    // seconds between polls, as told to the till
  std::uint32_t pairing_expires_in = 600;
  std::size_t event_history = 1000;      // events kept for a stream resumed with Last-Event-ID
  // One line per API request ("QUERY /api/v1/pos/snapshot 200"); never a token.
  std::function<void(std::string_view)> log;
};

struct GuestItem {
  std::string product_id;
  int quantity = 1;
  std::vector<std::string> modifier_ids;
  std::optional<std::string> note;
};

struct GuestOrder {
  std::string table_id;
  std::vector<GuestItem> items;
  std::optional<std::string> note;
  std::string locale = "tr";
};

struct PairingInfo {
  std::string device_code;
  std::string user_code;
  std::string status;  // "PENDING", "APPROVED", "DENIED", "EXPIRED", "ISSUED"
  unsigned polls = 0;
};

struct Heartbeat {
  std::chrono::system_clock::time_point at;
  std::string body;   // as received
  json::Value fields; // the parsed body
};

// One remote command as the business saw it.
struct CommandRecord {
  std::string key;  // Idempotency-Key
  std::string method;
  std::string path;
  unsigned status = 0;  // of the first answer
  unsigned replays = 0; // later requests with the same key, answered with the first answer
};

struct ReleaseInfo {
  std::string id;
  std::string version;
  std::int64_t size = 0;
  std::string sha256;
  std::string signature;
  std::optional<std::string> notes;
};

class Business {
 public:
  // Serves the scenario (the parsed scenario file); throws std::runtime_error naming the
  // fault when the scenario does not hold together.
  explicit Business(const json::Value& scenario, BusinessOptions options = {});
  ~Business();
  Business(const Business&) = delete;
  Business& operator=(const Business&) = delete;

  // The scenario file of a name ("demo") in tests/fake_cloud/scenarios/, or a path as given.
  static std::filesystem::path scenario_file(std::string_view name_or_path);
  static json::Value load_scenario(const std::filesystem::path& file);
  // The demo scenario.
  static json::Value demo();

  Server& server();
  std::string base_url() const;

  // ---- pairing and the device ----
  // The newest pairing code the till asked for.
  std::optional<PairingInfo> pairing() const;
  // Act on the code with this user code, or on the newest when empty; false when there is
  // no such code still pending.
  bool approve_pairing(std::string_view user_code = {});
  bool deny_pairing(std::string_view user_code = {});
  bool expire_pairing(std::string_view user_code = {});
  // The next `count` polls are answered PAIRING_SLOW_DOWN.
  void slow_down_polls(unsigned count);
  // A token as if a pairing had just been approved and polled.
  std::string issue_token();
  // Every token is refused from now on with DEVICE_REVOKED; open streams are closed with
  // the reason "REVOKED".
  void revoke_device();

  // ---- the guests ----
  // Each returns the new id; std::invalid_argument when the table, a product or a modifier
  // choice is not valid.
  std::string add_guest_order(const GuestOrder& order);
  // A guest order of one to three random priced products of the menu, on the table or, when
  // none is named, on a random one.
  std::string add_random_guest_order(std::string_view table_id = {});
  std::string add_waiter_call(std::string_view table_id);
  std::string add_bill_request(std::string_view table_id);
  bool resolve_guest_request(std::string_view id);

  // ---- faults ----
  // The next `count` API requests are answered with `status` and an error envelope.
  void fail_next(unsigned count, unsigned status = 503);
  // The next `count` API requests take effect, then their connection is closed unanswered.
  void lose_next_answers(unsigned count);
  // While stalled, API requests are read and never answered.
  void stall(bool on);
  // Closes every open connection, streams included.
  void drop_connections();
  // While offline, open connections are dropped and every API request is closed unanswered
  // (the control routes still answer).
  void set_offline(bool on);

  // ---- the event stream ----
  // An event that changes nothing, as the panel sends for changes the till does not see.
  std::string emit_event(std::string_view type = "business.touched");
  // Every open stream is told "resync".
  void resync_streams();
  // While muted, open streams stay open and are written nothing (no event, no resync, no
  // keep-alive), as behind a proxy that holds the stream; events are still kept for a resume.
  // Streams opened meanwhile are silent too.
  void mute_streams(bool on);
  // While withheld, open streams (and those opened meanwhile) get keep-alive comments and
  // nothing else (no event, no resync), as when the event source behind the server broke and
  // its HTTP layer keeps the stream alive; events are still kept for a resume.
  void withhold_events(bool on);
  // A comment line on every open stream, as a server sends to show the stream is alive.
  void keep_alive();
  // Forgets the events kept so far: a stream resumed from one of them gets "resync".
  void forget_events();
  std::string last_event_id() const;
  std::size_t open_streams() const;

  // ---- releases ----
  void set_latest_release(std::optional<ReleaseInfo> release);
  void set_release_binary(std::string id, std::string bytes);
  void set_catalog(json::Value catalog);

  // ---- reads, as the business would answer them ----
  json::Value state() const;  // everything: bills with their orders, requests, heartbeats…
  json::Value snapshot() const;
  std::optional<json::Value> bill(std::string_view id) const;   // a bill detail
  std::optional<json::Value> order(std::string_view id) const;
  std::optional<json::Value> business_day(std::string_view date) const;  // "%Y-%m-%d"
  std::string current_business_day() const;
  // The open bill of a table.
  std::optional<std::string> open_bill_of(std::string_view table_id) const;
  std::vector<Heartbeat> heartbeats() const;
  std::vector<CommandRecord> commands() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace fake_cloud
