#pragma once
// Storing a release's executable in the releases directory so that it survives a power cut
// and can run: written to tarnwick-qr-pos.tmp, synced, made 0755, renamed over
// tarnwick-qr-pos, and the directory synced.

#include "release/boot.hpp"
#include "release/verify.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace pos_core::release {

// The .tmp file of a release being stored. Dropping it before commit() closes the file and
// leaves the .tmp behind; remove() takes it away.
class StagingFile {
 public:
  // Creates releases_dir / version with its parents and the .tmp in it (created or truncated,
  // mode 0755).
  static IoResult<StagingFile> create(const std::filesystem::path& releases_dir, std::string_view version);

  StagingFile(StagingFile&& other) noexcept;
  StagingFile& operator=(StagingFile&& other) noexcept;
  StagingFile(const StagingFile&) = delete;
  StagingFile& operator=(const StagingFile&) = delete;
  ~StagingFile();

  IoResult<> write(Bytes bytes);
  std::uint64_t size() const { return size_; }
  const std::filesystem::path& tmp_path() const { return tmp_; }
  const std::filesystem::path& final_path() const { return final_; }

  // Syncs and closes the .tmp; nothing more can be written.
  IoResult<> finish();
  // After finish(): renames the .tmp over the executable and syncs the directory.
  IoResult<> commit();
  // Closes and deletes the .tmp (best effort).
  void remove();

 private:
  StagingFile(int fd, std::filesystem::path tmp, std::filesystem::path final_path);
  void close_quietly();

  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::filesystem::path tmp_;
  std::filesystem::path final_;
};

// Stores a whole executable held in memory.
IoResult<> stage(const std::filesystem::path& releases_dir, std::string_view version, Bytes executable);

// A file's bytes mapped read-only, for verifying an executable without copying it to the heap.
class MappedFile {
 public:
  static IoResult<MappedFile> open(const std::filesystem::path& path);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  Bytes bytes() const { return {static_cast<const std::uint8_t*>(data_), size_}; }

 private:
  MappedFile(void* data, std::size_t size) : data_(data), size_(size) {}
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace pos_core::release
