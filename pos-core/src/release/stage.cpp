/*
 * Writes a release executable durably into its version directory and maps stored executables
 * read-only for verification. StagingFile owns the .tmp descriptor through create, write, finish
 * and commit, in that order: commit refuses while the descriptor is open, so the data is synced
 * before the rename makes it visible. stage runs that sequence for bytes in memory; MappedFile
 * owns a private mapping released with munmap.
 */
#include "release/stage.hpp"

#include "store/files.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace pos_core::release {

namespace fs = std::filesystem;

namespace {

IoError last_os_error() { return IoError::from(std::error_code(errno, std::system_category())); }

// Retries only on EINTR; any other failure returns -1 with errno left for last_os_error.
int open_retrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

// ---- StagingFile ----

StagingFile::StagingFile(int fd, fs::path tmp, fs::path final_path)
    : fd_(fd), tmp_(std::move(tmp)), final_(std::move(final_path)) {}

// The moved-from object gets fd -1, so its destructor closes nothing.
StagingFile::StagingFile(StagingFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      size_(other.size_),
      tmp_(std::move(other.tmp_)),
      final_(std::move(other.final_)) {}

StagingFile& StagingFile::operator=(StagingFile&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed before taking over the other's, so none leaks.
    close_quietly();
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
    tmp_ = std::move(other.tmp_);
    final_ = std::move(other.final_);
  }
  return *this;
}

StagingFile::~StagingFile() { close_quietly(); }

void StagingFile::close_quietly() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

IoResult<StagingFile> StagingFile::create(const fs::path& releases_dir, std::string_view version) {
  const fs::path final_path = binary_path(releases_dir, version);
  std::error_code ec;
  fs::create_directories(final_path.parent_path(), ec);
  if (ec) return IoError::from(ec);
  fs::path tmp = final_path;
  tmp += ".tmp";
  // O_TRUNC drops an earlier partial .tmp; O_CLOEXEC keeps the descriptor out of processes started
  // later.
  const int fd = open_retrying(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
  if (fd < 0) return last_os_error();
  // Wrapped before fchmod, so a failing fchmod still closes fd through the destructor.
  StagingFile file(fd, std::move(tmp), final_path);
  // An older .tmp keeps its mode through O_CREAT, and the umask may have narrowed a new one;
  // the launcher must be able to start it once renamed.
  if (::fchmod(fd, 0755) != 0) return last_os_error();
  return file;
}

IoResult<> StagingFile::write(Bytes bytes) {
  if (fd_ < 0) return IoError::from(std::make_error_code(std::errc::bad_file_descriptor));
  std::size_t done = 0;
  // write may store fewer bytes than asked; the loop resumes from done until all are written.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_os_error();
    }
    done += static_cast<std::size_t>(n);
  }
  // Grows only after a complete write, so a failed write leaves the earlier total.
  size_ += bytes.size();
  return {};
}

IoResult<> StagingFile::finish() {
  if (fd_ < 0) return IoError::from(std::make_error_code(std::errc::bad_file_descriptor));
  if (::fsync(fd_) != 0) return last_os_error();
  // Linux releases the descriptor even when close reports an error: never retry it.
  if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) return last_os_error();
  return {};
}

IoResult<> StagingFile::commit() {
  // An open descriptor means finish has not completed, so the bytes may be unsynced and the rename
  // is refused.
  if (fd_ >= 0) return IoError::from(std::make_error_code(std::errc::operation_not_permitted));
  if (::rename(tmp_.c_str(), final_.c_str()) != 0) return last_os_error();
  // The directory sync makes the rename itself durable; a store error that is not Io becomes a
  // generic io_error.
  if (auto synced = store::sync_directory(final_.parent_path()); !synced) {
    const auto& e = synced.error();
    if (const auto* io = std::get_if<store::StoreError::Io>(&e.kind)) return IoError{io->code, io->text};
    return IoError::from(std::make_error_code(std::errc::io_error));
  }
  return {};
}

void StagingFile::remove() {
  close_quietly();
  std::error_code ec;
  // Errors are ignored, so a missing .tmp is not a failure.
  fs::remove(tmp_, ec);
}

IoResult<> stage(const fs::path& releases_dir, std::string_view version, Bytes executable) {
  auto file = StagingFile::create(releases_dir, version);
  if (!file) return file.error();
  if (auto w = file->write(executable); !w) return w.error();
  if (auto f = file->finish(); !f) return f.error();
  // An early return leaves the .tmp on disk, closed by the StagingFile destructor.
  return file->commit();
}

// ---- MappedFile ----

IoResult<MappedFile> MappedFile::open(const fs::path& path) {
  const int fd = open_retrying(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return last_os_error();
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    IoError e = last_os_error();
    ::close(fd);
    return e;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return IoError::from(std::make_error_code(std::errc::invalid_argument));
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  // mmap refuses a zero length, so an empty file gets a null mapping and bytes() yields an empty
  // span.
  if (size == 0) {
    ::close(fd);
    return MappedFile(nullptr, 0);
  }
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  // errno is read before close can overwrite it; e is returned only when mmap failed.
  IoError e = last_os_error();
  ::close(fd);  // the mapping keeps the file
  if (data == MAP_FAILED) return e;
  return MappedFile(data, size);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    // The current mapping is released before taking over the other's.
    if (data_) ::munmap(data_, size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

MappedFile::~MappedFile() {
  if (data_) ::munmap(data_, size_);
}

}  // namespace pos_core::release
