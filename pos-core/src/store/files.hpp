#pragma once
// File helpers of the store (replace_file and the data directory are in store.hpp).

#include "store/store.hpp"

#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

namespace pos_core::store {

// The whole file; none when it does not exist. A file longer than `limit` bytes is an error
// (EFBIG), read no further.
Result<std::optional<std::string>> read_whole_file(
    const std::filesystem::path& path, std::size_t limit = std::numeric_limits<std::size_t>::max());

// Whether the path names a regular file (through links); false when that cannot be told.
bool names_regular_file(const std::filesystem::path& path) noexcept;

// Removes the file and syncs its directory; a missing file counts as removed.
Result<void> remove_file(const std::filesystem::path& path);

// Creates an empty file with mode 0600 when nothing stands at `path`; whatever stands there
// (a link too) is left as it is.
Result<void> create_private_file(const std::filesystem::path& path);

// A regular file of ours (not a link to one) loses any group and other bits: it becomes 0600.
// Anything else, and a missing file, is left as it is.
Result<void> narrow_private_file(const std::filesystem::path& path);

// fsync of a directory ("" is the current one).
Result<void> sync_directory(const std::filesystem::path& dir);

}  // namespace pos_core::store
