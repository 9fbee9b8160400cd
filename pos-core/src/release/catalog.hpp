#pragma once
// The releases the cloud publishes: the answer of the latest-release call and the public
// release catalogue.

#include "json/read.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pos_core {

struct PosRelease {
  std::string id;         // names the download path
  std::string version;
  std::int64_t size = 0;  // published size of the executable
  std::string sha256;     // hexadecimal digest of the executable
  std::string signature;  // Base64 Ed25519 signature of the executable
  std::optional<std::string> notes;
  bool operator==(const PosRelease&) const = default;
};
POS_JSON_RECORD(PosRelease);

struct LatestRelease {
  std::optional<PosRelease> release;  // none: nothing published for this till
  bool operator==(const LatestRelease&) const = default;

  static json::Result<LatestRelease> deserialize(std::string_view text);
};
POS_JSON_RECORD(LatestRelease);

struct CatalogPlatform {
  std::string platform;  // release target name, "linux-x86_64"
  std::string version;
  bool operator==(const CatalogPlatform&) const = default;
};
POS_JSON_RECORD(CatalogPlatform);

struct Catalog {
  std::string download_page;  // "/..." is relative to the server address
  std::vector<CatalogPlatform> platforms;
  bool operator==(const Catalog&) const = default;

  static json::Result<Catalog> deserialize(std::string_view text);
};
POS_JSON_RECORD(Catalog);

}  // namespace pos_core
