/*
 * Keeps the till's state across restarts in two places: a SQLite database in the data directory
 * holding a settings table and a one-row snapshot cache, and a separate device-token file.
 * Store::open prepares pos.db with a private mode, opens one connection with SQLite's own locking
 * off, sets the busy time-out, runs the schema batch and brings user_version to 1. Every database
 * method then takes Impl's mutex for its one statement and goes through the prepare, bind, step
 * and column helpers. The token methods work only on files through the file helpers and take no
 * lock. forget_device uses both: it removes the token file and then empties the snapshot cache.
 */
#include "store/store.hpp"

#include "json/datetime.hpp"
#include "store/files.hpp"
#include "store/sqlite.hpp"
#include "utf8.hpp"

#include <sqlite3.h>

#include <mutex>

#include <fmt/format.h>

namespace pos_core::store {

namespace fs = std::filesystem;

namespace {

// Each statement uses IF NOT EXISTS, so the batch can run on every open against an existing
// database. CHECK (id = 1) keeps snapshot_cache to at most one row.
constexpr const char* schema_batch =
    "\n"
    "CREATE TABLE IF NOT EXISTS settings (\n"
    "    key TEXT PRIMARY KEY NOT NULL,\n"
    "    value TEXT NOT NULL\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS snapshot_cache (\n"
    "    id INTEGER PRIMARY KEY CHECK (id = 1),\n"
    "    body TEXT NOT NULL,\n"
    "    saved_at TEXT NOT NULL\n"
    ");\n";

// An upsert: excluded.value is the value the failed insert tried to write, so writing a key a
// second time replaces its value instead of failing on the primary key.
constexpr std::string_view set_setting_sql =
    "INSERT INTO settings (key, value) VALUES (?1, ?2) "
    "ON CONFLICT (key) DO UPDATE SET value = excluded.value";
constexpr std::string_view get_setting_sql = "SELECT value FROM settings WHERE key = ?1";
// The id is fixed at 1 in the SQL and the conflict clause updates that row, so every save
// overwrites the single cached snapshot.
constexpr std::string_view save_snapshot_sql =
    "INSERT INTO snapshot_cache (id, body, saved_at) VALUES (1, ?1, ?2) "
    "ON CONFLICT (id) DO UPDATE SET body = excluded.body, saved_at = excluded.saved_at";
// The single row is looked up by its fixed id; no parameters are bound.
constexpr std::string_view load_snapshot_sql =
    "SELECT body, saved_at FROM snapshot_cache WHERE id = 1";
// No WHERE clause is needed because the table can hold only the row with id 1.
constexpr std::string_view clear_snapshot_sql = "DELETE FROM snapshot_cache";

constexpr const char* database_name = "pos.db";
constexpr const char* token_name = "device_token";

// How long a statement waits for another program's lock on pos.db.
constexpr int store_busy_timeout_ms = 5000;
// The snapshot cache's write waits only briefly: the next snapshot replaces it anyway, and for
// as long as it waits it holds the connection lock that every command and refresh needs.
constexpr int cache_write_busy_timeout_ms = 100;

}  // namespace

// Splits the instant into whole seconds and nanoseconds, then days and second of day, with both
// remainders kept non-negative. For 1.5 s before the epoch: since_epoch is -1'500'000'000, so
// seconds is -1 and nanos -500'000'000, which becomes seconds -2 and nanos 500'000'000. Then days
// is 0 and second_of_day -2, which becomes day -1 at second 86398, written as 23:59:58.500.
std::string format_saved_at(std::chrono::system_clock::time_point at) {
  using namespace std::chrono;
  // Integer division truncates toward zero, so the quotients and remainders below can come out
  // negative before an instant at the epoch; the two fix-ups borrow one unit from the larger part.
  const auto since_epoch = duration_cast<nanoseconds>(at.time_since_epoch()).count();
  std::int64_t seconds = since_epoch / 1'000'000'000;
  std::int64_t nanos = since_epoch % 1'000'000'000;
  if (nanos < 0) {
    nanos += 1'000'000'000;
    --seconds;
  }
  std::int64_t days = seconds / 86400;
  std::int64_t second_of_day = seconds % 86400;
  if (second_of_day < 0) {
    second_of_day += 86400;
    --days;
  }
  std::string out = fmt::format("{}T{:02}:{:02}:{:02}", json::format_date(json::civil_from_days(days)),
                                second_of_day / 3600, second_of_day / 60 % 60, second_of_day % 60);
  // Picks the shortest of 0, 3, 6 or 9 fraction digits that loses nothing. 123'000'000 ns gives
  // ".123", 1'500'000 ns gives ".001500", 7 ns gives ".000000007", and 0 gives no fraction.
  if (nanos % 1'000'000 == 0) {
    if (nanos != 0) out += fmt::format(".{:03}", nanos / 1'000'000);
  } else if (nanos % 1000 == 0) {
    out += fmt::format(".{:06}", nanos / 1000);
  } else {
    out += fmt::format(".{:09}", nanos);
  }
  out += "+00:00";
  return out;
}

// Sits behind a unique_ptr, so Store can be moved without moving the mutex. The connection is
// opened with SQLITE_OPEN_NOMUTEX, so this mutex is what serialises statements on it.
struct Store::Impl {
  fs::path data_dir;
  // One statement at a time: SQLite's own mutex is off for this connection.
  std::mutex mutex;
  sqlite::Connection connection;
};

Store::Store(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Store::Store(Store&&) noexcept = default;
Store& Store::operator=(Store&&) noexcept = default;
Store::~Store() = default;

// The file is created and narrowed before SQLite opens it, so the engine never creates it with its
// own default mode. Each later step returns the first error it meets, and no Store exists until
// every step has passed.
Result<Store> Store::open(fs::path data_dir, ModeFaults* faults) {
  const fs::path database = data_dir / database_name;
  // SQLite would create the file 0644; it caches the PIN hash, so it is made 0600 first (and an
  // older one narrowed to that). The engine gives its journal and WAL files the database's mode.
  if (auto created = create_private_file(database); !created) return created.error();
  // A failed narrowing does not fail the open. It is recorded only when the caller passed
  // `faults`; with a null pointer it is dropped.
  if (auto narrowed = narrow_private_file(database); !narrowed && faults) {
    faults->push_back({database, narrowed.error()});
  }

  // SQLITE_OPEN_URI lets the filename be read as a URI. SQLITE_OPEN_NOMUTEX relies on Impl's mutex
  // for serialisation.
  auto connection = sqlite::Connection::open(
      database.string(),
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
  if (!connection) return connection.error();
  if (auto r = connection->busy_timeout(store_busy_timeout_ms); !r) return r.error();
  if (auto r = connection->execute_batch(schema_batch); !r) return r.error();
  // Read first: every start writing it would keep a till whose disk is full from starting.
  auto version = connection->user_version();
  if (!version) return version.error();
  if (*version != 1) {
    if (auto r = connection->execute_batch("PRAGMA user_version = 1"); !r) return r.error();
  }

  // The middle initialiser is the mutex, which is default-constructed.
  std::unique_ptr<Impl> impl(new Impl{std::move(data_dir), {}, std::move(*connection)});
  return Store(std::move(impl));
}

const fs::path& Store::data_dir() const noexcept { return impl_->data_dir; }

// One upsert, holding the lock for that statement.
Result<void> Store::set_setting(std::string_view key, std::string_view value) const {
  std::lock_guard lock(impl_->mutex);
  return sqlite::execute(impl_->connection, set_setting_sql, {key, value});
}

// A step that returns false means no row matched the key, which gives an empty optional rather
// than an error.
Result<std::optional<std::string>> Store::get_setting(std::string_view key) const {
  std::lock_guard lock(impl_->mutex);
  auto statement = sqlite::Statement::prepare(impl_->connection, get_setting_sql);
  if (!statement) return statement.error();
  if (auto bound = statement->bind_texts({key}); !bound) return bound.error();
  auto row = statement->step();
  if (!row) return row.error();
  if (!*row) return std::optional<std::string>{};
  auto value = statement->column_text(0);
  if (!value) return value.error();
  return std::optional<std::string>(std::move(*value));
}

// The timestamp is formatted before the lock is taken, so the formatting does not lengthen the
// time the lock is held.
Result<void> Store::save_snapshot(std::string_view body,
                                  std::chrono::system_clock::time_point saved_at) const {
  const std::string at = format_saved_at(saved_at);
  std::lock_guard lock(impl_->mutex);
  // The short time-out applies only to the one upsert and is put back to 5000 ms right after, even
  // when the upsert failed. An error from the upsert takes precedence; otherwise the result of
  // restoring the time-out is returned.
  if (auto r = impl_->connection.busy_timeout(cache_write_busy_timeout_ms); !r) return r.error();
  auto saved = sqlite::execute(impl_->connection, save_snapshot_sql, {body, at});
  auto restored = impl_->connection.busy_timeout(store_busy_timeout_ms);
  if (!saved) return saved;
  return restored;
}

Result<std::optional<CachedSnapshot>> Store::load_snapshot() const {
  std::lock_guard lock(impl_->mutex);
  auto statement = sqlite::Statement::prepare(impl_->connection, load_snapshot_sql);
  if (!statement) return statement.error();
  // An empty list matches the statement's zero parameters.
  if (auto bound = statement->bind_texts({}); !bound) return bound.error();
  auto row = statement->step();
  if (!row) return row.error();
  if (!*row) return std::optional<CachedSnapshot>{};
  auto body = statement->column_text(0);
  if (!body) return body.error();
  auto saved_at = statement->column_text(1);
  if (!saved_at) return saved_at.error();
  return std::optional<CachedSnapshot>(CachedSnapshot{std::move(*body), std::move(*saved_at)});
}

// Works only on the file, so it does not take the connection lock.
Result<void> Store::save_device_token(std::string_view token) const {
  return replace_file(impl_->data_dir / token_name, token, 0600);
}

Result<std::optional<std::string>> Store::load_device_token() const {
  // The outer result carries read errors; an empty optional inside it means the file does not
  // exist.
  auto content = read_whole_file(impl_->data_dir / token_name, max_token_file_size);
  if (!content) return content.error();
  if (!*content) return std::optional<std::string>{};
  // A token that is not UTF-8 is reported as an Io error with illegal_byte_sequence instead of
  // being trimmed.
  if (!utf8::valid(**content)) {
    return StoreError::io(std::make_error_code(std::errc::illegal_byte_sequence),
                          "stream did not contain valid UTF-8");
  }
  const std::string_view token = utf8::trim_white_space(**content);
  // A file that holds only white space counts as no token.
  if (token.empty()) return std::optional<std::string>{};
  return std::optional<std::string>(std::string(token));
}

// The file comes first: if removing it fails, the error returns before the lock is taken, so the
// cache is still there. Only the cache statement holds the lock.
Result<void> Store::forget_device() const {
  if (auto removed = remove_file(impl_->data_dir / token_name); !removed) return removed.error();
  std::lock_guard lock(impl_->mutex);
  return sqlite::execute(impl_->connection, clear_snapshot_sql);
}

}  // namespace pos_core::store
