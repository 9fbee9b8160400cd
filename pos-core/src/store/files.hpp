#pragma once
// File helpers of the store (replace_file and the data directory are in store.hpp).

#include "store/store.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace pos_core::store {

// The whole file; none when it does not exist.
Result<std::optional<std::string>> read_whole_file(const std::filesystem::path& path);

// Removes the file and syncs its directory; a missing file counts as removed.
Result<void> remove_file(const std::filesystem::path& path);

// Creates an empty file with mode 0600 when none exists; an existing one is left as it is.
Result<void> create_private_file(const std::filesystem::path& path);

// fsync of a directory ("" is the current one).
Result<void> sync_directory(const std::filesystem::path& dir);

}  // namespace pos_core::store
