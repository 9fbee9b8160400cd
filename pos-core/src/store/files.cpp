// The store's files: the data directory, atomic replacement, and reading a whole small file.

#include "store/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ostream>
#include <stdexcept>
#include <utility>

namespace pos_core::store {

namespace fs = std::filesystem;

namespace {

std::error_code os_error(int e) { return {e, std::system_category()}; }
StoreError last_os_error() { return StoreError::io(os_error(errno)); }

// A NUL would silently name another file.
bool has_nul(const fs::path& p) { return p.native().find('\0') != std::string::npos; }

int open_retrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Closes on scope exit unless released; close errors of a released descriptor are the caller's.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

Result<void> close_checked(Fd& fd) {
  // Linux releases the descriptor even when close reports an error: never retry it.
  if (::close(fd.release()) != 0 && errno != EINTR) return last_os_error();
  return {};
}

// Takes the group and other bits off a regular file or directory of ours that has any. One owned
// by another user is left to its owner; a symbolic link, and anything else, as it is found: its
// target may be any file of ours, and is not the till's to change. Opened with O_NOFOLLOW and
// narrowed through the descriptor, so that a link put in the file's place between the look and
// the change is not followed either.
Result<void> narrow_store_entry(const fs::path& path, mode_t mode, bool directory) {
  if (has_nul(path)) return StoreError::io(os_error(EINVAL));
  const auto leave = [&](const struct stat& st) {
    if (directory ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return true;
    return st.st_uid != ::geteuid() || (st.st_mode & 077) == 0;
  };
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? Result<void>{} : last_os_error();
  if (leave(st)) return {};  // most starts end here: nothing to narrow, nothing written

  const int kind = directory ? O_DIRECTORY : O_NONBLOCK | O_NOCTTY;  // a FIFO never blocks the open
  Fd fd(open_retrying(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | kind));
  if (fd.get() < 0) {
    if (errno == ELOOP) return {};  // a link stands there now: left as above
    if (errno != EACCES) return last_os_error();
    // An owner may change the mode of a file it cannot read. The C library changes the entry
    // itself, never a link's target (EOPNOTSUPP: a link stands there now, or the entry cannot
    // be changed without following one; left as it is either way).
    if (::fchmodat(AT_FDCWD, path.c_str(), mode, AT_SYMLINK_NOFOLLOW) != 0 && errno != EOPNOTSUPP) {
      return last_os_error();
    }
    return {};
  }
  if (::fstat(fd.get(), &st) != 0) return last_os_error();
  if (leave(st)) return {};
  if (::fchmod(fd.get(), mode) != 0) return last_os_error();
  return close_checked(fd);
}

}  // namespace

StoreError StoreError::io(std::error_code code) { return {Io{code, code.message()}}; }

const std::string& StoreError::text() const noexcept {
  return std::visit([](const auto& e) -> const std::string& { return e.text; }, kind);
}

std::ostream& operator<<(std::ostream& os, const StoreError& e) { return os << e.text(); }

void throw_exception_from_error(const StoreError& e, const boost::source_location&) {
  throw std::runtime_error(e.text());
}

DataDirEnvironment DataDirEnvironment::process() {
  DataDirEnvironment env;
  env.variable = [](const char* name) -> std::optional<std::string> {
    if (const char* value = std::getenv(name)) return std::string(value);
    return std::nullopt;
  };
  env.temp_dir = [] {
    std::error_code ec;
    fs::path dir = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : dir;
  };
  return env;
}

fs::path data_dir() { return data_dir(DataDirEnvironment::process()); }

fs::path data_dir(const DataDirEnvironment& env) {
  std::error_code ec;
  if (!env.system_dir.empty() && fs::is_directory(env.system_dir, ec)) return env.system_dir;

  auto variable = [&](const char* name) -> std::optional<std::string> {
    return env.variable ? env.variable(name) : std::nullopt;
  };
  fs::path base;
  if (auto xdg = variable("XDG_DATA_HOME")) {
    base = *xdg;
  } else if (auto home = variable("HOME")) {
    base = fs::path(*home) / ".local/share";
  } else {
    base = env.temp_dir ? env.temp_dir() : fs::path("/tmp");
  }
  return base / app_dir_name;
}

Result<void> create_data_dir(const fs::path& dir, ModeFaults* faults) {
  if (dir.empty()) return StoreError::io(os_error(ENOENT));
  if (has_nul(dir)) return StoreError::io(os_error(EINVAL));
  fs::path current;
  for (const fs::path& part : dir) {
    current /= part;
    if (part.empty() || part == current.root_path() || part == "/") continue;
    if (::mkdir(current.c_str(), 0700) == 0) {
      // The umask may have taken bits away; the till's directory is exactly 0700.
      if (::chmod(current.c_str(), 0700) != 0) return last_os_error();
      continue;
    }
    if (errno != EEXIST) return last_os_error();
    // Through links: a data directory may be reached through linked parents, or be a link.
    struct stat st {};
    if (::stat(current.c_str(), &st) != 0) return last_os_error();
    if (!S_ISDIR(st.st_mode)) return StoreError::io(os_error(ENOTDIR));
  }
  // The data directory itself may have been made wider before (by hand, or an older build):
  // it holds the token and the PIN hash, so it is narrowed. Its parents are not the till's, nor
  // is the target of a data directory that is a link (so a trailing "/", which would follow the
  // link, is dropped first).
  std::string own = dir.native();
  while (own.size() > 1 && own.back() == '/') own.pop_back();
  if (auto narrowed = narrow_store_entry(own, 0700, true); !narrowed && faults) {
    faults->push_back({fs::path(own), narrowed.error()});
  }
  return {};
}

Result<void> sync_directory(const fs::path& dir) {
  const fs::path name = dir.empty() ? fs::path(".") : dir;
  Fd fd(open_retrying(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return last_os_error();
  // Some file systems cannot sync a directory; the rename itself has happened.
  if (::fsync(fd.get()) != 0 && errno != EINVAL) return last_os_error();
  return close_checked(fd);
}

Result<void> replace_file(const fs::path& path, std::string_view bytes, mode_t mode) {
  if (path.empty() || has_nul(path)) return StoreError::io(os_error(EINVAL));
  fs::path tmp = path;
  tmp += ".tmp";

  Fd fd(open_retrying(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (fd.get() < 0) return last_os_error();
  // An older .tmp keeps its mode through O_CREAT, and the umask may have narrowed a new one.
  if (::fchmod(fd.get(), mode) != 0) return last_os_error();

  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_os_error();
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd.get()) != 0) return last_os_error();
  if (auto closed = close_checked(fd); !closed) return closed;

  if (::rename(tmp.c_str(), path.c_str()) != 0) return last_os_error();
  return sync_directory(path.parent_path());
}

Result<std::optional<std::string>> read_whole_file(const fs::path& path, std::size_t limit) {
  if (has_nul(path)) return StoreError::io(os_error(EINVAL));
  Fd fd(open_retrying(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::optional<std::string>{};
    return last_os_error();
  }
  std::string content;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_os_error();
    }
    if (n == 0) break;
    if (static_cast<std::size_t>(n) > limit - content.size()) return StoreError::io(os_error(EFBIG));
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return std::optional<std::string>(std::move(content));
}

bool names_regular_file(const fs::path& path) noexcept {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

Result<void> remove_file(const fs::path& path) {
  if (has_nul(path)) return StoreError::io(os_error(EINVAL));
  if (::unlink(path.c_str()) != 0) {
    if (errno == ENOENT) return {};
    return last_os_error();
  }
  // Best effort: the entry is gone for every reader already; the sync only makes it last.
  (void)sync_directory(path.parent_path());
  return {};
}

Result<void> create_private_file(const fs::path& path) {
  if (has_nul(path)) return StoreError::io(os_error(EINVAL));
  Fd fd(open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (fd.get() < 0) {
    // Anything that stands there already (a link too: O_EXCL does not follow one) is left to
    // narrow_private_file and to the caller's own open.
    if (errno == EEXIST) return {};
    return last_os_error();
  }
  if (::fchmod(fd.get(), 0600) != 0) return last_os_error();
  return close_checked(fd);
}

Result<void> narrow_private_file(const fs::path& path) { return narrow_store_entry(path, 0600, false); }

}  // namespace pos_core::store
