#pragma once
// What the till remembers across restarts: the SQLite database pos.db (settings and the last
// snapshot) and the device token in a file of its own, both in the data directory.
//
// The store keeps nothing in memory besides the open connection, never logs, and returns every
// failure to its caller. pos.db (it caches the PIN hash) and the token file are created 0600; a
// data directory made by create_data_dir is 0700. Existing ones with wider modes are narrowed
// to those at start where that can be done; a symbolic link is never followed to narrow its
// target.

#include <boost/assert/source_location.hpp>
#include <boost/system/result.hpp>

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

namespace pos_core::store {

// The error of every store operation. Its text is the text of the error it carries.
struct StoreError {
  // The database engine or its wrapper: open, prepare, bind, step, a column of the wrong type.
  struct Sqlite {
    int code;  // SQLite's extended result code; the wrapper's own checks use the nearest one
    std::string text;
    bool operator==(const Sqlite&) const = default;
  };
  // An operating-system error on a file (also a token file that is not UTF-8).
  struct Io {
    std::error_code code;
    std::string text;
    bool operator==(const Io&) const = default;
  };

  std::variant<Sqlite, Io> kind;

  static StoreError sqlite(int code, std::string text) { return {Sqlite{code, std::move(text)}}; }
  static StoreError io(std::error_code code);
  static StoreError io(std::error_code code, std::string text) {
    return {Io{code, std::move(text)}};
  }

  bool is_io() const noexcept { return std::holds_alternative<Io>(kind); }
  bool is_sqlite() const noexcept { return std::holds_alternative<Sqlite>(kind); }
  const std::string& text() const noexcept;

  bool operator==(const StoreError&) const = default;
};

std::ostream& operator<<(std::ostream& os, const StoreError& e);
// Lets result<..., StoreError>::value() report a failure.
[[noreturn]] void throw_exception_from_error(const StoreError& e, const boost::source_location&);

template <class T>
using Result = boost::system::result<T, StoreError>;

// ---- data directory ----

// The name of the till's directory below a base directory.
inline constexpr std::string_view app_dir_name = "tarnwick-qr-pos";

// Where the fallback directory choice looks. The default reads the process environment.
struct DataDirEnvironment {
  // Used whole when it exists and is a directory (the kiosk image creates it).
  std::filesystem::path system_dir = "/var/lib/tarnwick-qr-pos";
  // An environment variable's value; none when unset.
  std::function<std::optional<std::string>(const char* name)> variable;
  // The operating system's temporary directory.
  std::function<std::filesystem::path()> temp_dir;

  static DataDirEnvironment process();
};

// The data directory used when no --data-dir is given and the operating system names no per-user
// directories: system_dir when it is a directory; else XDG_DATA_HOME (as it is, also when empty),
// else $HOME/.local/share, else the temporary directory; joined with app_dir_name. Not created.
std::filesystem::path data_dir();
std::filesystem::path data_dir(const DataDirEnvironment& env);

// A wider mode found at start that could not be narrowed (on a read-only file system, say). The
// till goes on without the narrowing; the caller reports it.
struct ModeFault {
  std::filesystem::path path;
  StoreError error;
  bool operator==(const ModeFault&) const = default;
};
using ModeFaults = std::vector<ModeFault>;

// Creates the directory and every missing parent, each with mode 0700 whatever the umask; a
// component that exists is followed through links. The directory itself, when it exists already
// with group or other bits and is ours, becomes 0700 (a data directory that is a link is left as
// it is); existing parents are left as they are. Fails when a component is not a directory or
// cannot be made; a narrowing that fails goes to `faults` (when given) and fails nothing.
Result<void> create_data_dir(const std::filesystem::path& dir, ModeFaults* faults = nullptr);

// Replaces `path` atomically: writes path.tmp (created with `mode`, truncated when it exists),
// syncs it, renames it over `path`, syncs the directory. On failure `path` keeps its previous
// content; a partial .tmp may remain.
Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes,
                          mode_t mode = 0600);

// A device token is a few hundred bytes at most; a larger file is not read whole.
inline constexpr std::size_t max_token_file_size = 8 * 1024;

// ---- database ----

// The snapshot cache's one row.
struct CachedSnapshot {
  std::string body;
  std::string saved_at;  // as stored, not parsed
  bool operator==(const CachedSnapshot&) const = default;
};

// The form of saved_at: RFC 3339 in UTC with a fraction of 0, 3, 6 or 9 digits as needed and
// the offset +00:00 ("2026-03-01T21:14:05.123+00:00").
std::string format_saved_at(std::chrono::system_clock::time_point at);

// One open store for the whole run. Safe to use from several threads: each database operation
// holds the connection lock for its one statement; the token-file operations take no lock.
class Store {
 public:
  // Opens (creating when missing, mode 0600; an existing one of ours is narrowed to 0600, a link
  // is left as it is) pos.db in `data_dir`, which must exist; busy time-out 5000 ms; runs the
  // schema batch; sets user_version to 1 when it is not 1 already, so that opening an up-to-date
  // store writes nothing (a full disk does not stop a paired till). The first error, or the
  // store. A narrowing that fails goes to `faults` (when given) and fails nothing: a read-only
  // file system does not keep a paired till from starting.
  static Result<Store> open(std::filesystem::path data_dir, ModeFaults* faults = nullptr);

  Store(Store&&) noexcept;
  Store& operator=(Store&&) noexcept;
  ~Store();

  const std::filesystem::path& data_dir() const noexcept;

  // A new key is inserted, an existing key's value replaced.
  Result<void> set_setting(std::string_view key, std::string_view value) const;
  // None when the key was never written.
  Result<std::optional<std::string>> get_setting(std::string_view key) const;

  // Replaces the cache's one row (id 1). While another program holds pos.db it waits about
  // 100 ms, not the 5000 ms of every other statement, and fails with SQLite's busy error: the
  // next snapshot replaces the row anyway, and no command waits behind it.
  Result<void> save_snapshot(std::string_view body,
                             std::chrono::system_clock::time_point saved_at) const;
  // None when there is no row.
  Result<std::optional<CachedSnapshot>> load_snapshot() const;

  // Writes device_token through device_token.tmp (mode 0600), exactly the bytes given.
  Result<void> save_device_token(std::string_view token) const;
  // The token with Unicode white space trimmed from both ends; none when the file is missing or
  // holds only white space. A file that is not UTF-8, or longer than max_token_file_size, is
  // StoreError::Io.
  Result<std::optional<std::string>> load_device_token() const;
  // Removes device_token (a missing file counts as removed), then empties the snapshot cache.
  // A removal failure is returned before the cache is touched. Settings stay.
  Result<void> forget_device() const;

 private:
  struct Impl;
  explicit Store(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace pos_core::store

namespace pos_core {
using store::StoreError;
}
