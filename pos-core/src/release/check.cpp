#include "release/check.hpp"

#include "log.hpp"
#include "release/boot.hpp"
#include "release/stage.hpp"
#include "release/verify.hpp"
#include "store/files.hpp"

#include <boost/url/parse.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <exception>

// g++ 12 follows asio's recycling allocator of coroutine frames through inlining and takes its
// matched allocate/deallocate pair for a mismatched new and delete.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace pos_core::release {

namespace asio = boost::asio;
namespace fs = std::filesystem;

bool check_due(const CheckSettings& settings, bool checking, std::optional<async::Clock::time_point> last_check,
               async::Clock::time_point now) {
  if (!settings.releases_dir && !settings.desktop) return false;
  if (checking) return false;
  return !last_check || now - *last_check >= check_interval;
}

bool newer_than(const Version& offered, std::string_view running_version) {
  auto running = parse_version(running_version);
  return !running || offered > *running;
}

std::optional<std::string> resolve_download_page(std::string_view server_address, std::string_view page) {
  std::string address = page.starts_with('/') ? std::string(server_address) + std::string(page) : std::string(page);
  auto url = boost::urls::parse_absolute_uri(address);
  if (!url) return std::nullopt;
  const auto scheme = url->scheme_id();
  if (scheme != boost::urls::scheme::http && scheme != boost::urls::scheme::https) return std::nullopt;
  if (!url->has_authority() || url->encoded_host().empty()) return std::nullopt;
  return address;
}

std::optional<Available> desktop_offer(const Catalog& catalog, std::string_view server_address,
                                       std::string_view target, std::string_view running_version) {
  auto entry = std::find_if(catalog.platforms.begin(), catalog.platforms.end(),
                            [&](const CatalogPlatform& p) { return p.platform == target; });
  if (entry == catalog.platforms.end()) return std::nullopt;
  auto version = parse_version(entry->version);
  if (!version || !newer_than(*version, running_version)) return std::nullopt;
  return Available{version->text(), resolve_download_page(server_address, catalog.download_page)};
}

namespace {

// Given up here before; entries compare by their triples, so another spelling counts too.
bool listed_as_failed(const ReleaseState& state, std::string_view published, const Version& version) {
  return std::any_of(state.failed.begin(), state.failed.end(), [&](const std::string& f) {
    auto v = parse_version(f);
    return f == published || (v && *v == version);
  });
}

boost::system::result<void, VerifyError> verify_file(const CheckSettings& settings, const fs::path& file,
                                                     const PosRelease& release) {
  auto mapped = MappedFile::open(file);
  // An executable that cannot be read back is as good as a wrong one.
  if (!mapped) return VerifyError::HashMismatch;
  return verify(settings.public_key, mapped->bytes(), release.sha256, release.signature);
}

// The body into the .tmp as it arrives, refused once it passes `limit`.
asio::awaitable<bool> download_into(api::ApiClient client, std::string device_token, std::string release_id,
                                    std::uint64_t limit, StagingFile& file) {
  auto head = co_await client.open_release_download(device_token, release_id, limit);
  if (!head) co_return false;
  for (;;) {
    auto chunk = co_await head->next_chunk();
    if (!chunk) co_return false;
    if (!*chunk) co_return true;
    const std::string& piece = **chunk;
    if (piece.size() > limit - file.size()) {
      head->discard();
      co_return false;
    }
    auto written = file.write(Bytes(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()));
    if (!written) {
      head->discard();
      co_return false;
    }
  }
}

asio::awaitable<CheckOutcome> check_kiosk(api::ApiClient client, std::string device_token, CheckSettings settings) {
  const fs::path dir = *settings.releases_dir;
  auto latest = co_await client.latest_release(device_token, settings.app_version);
  if (!latest || !latest->release) co_return CheckOutcome{};
  const PosRelease release = std::move(*latest->release);

  auto offered = parse_version(release.version);
  if (!offered || !newer_than(*offered, settings.app_version)) co_return CheckOutcome{};
  const std::string version = offered->text();
  if (listed_as_failed(load_state(dir), release.version, *offered)) co_return CheckOutcome{};

  // Stored by an earlier run: taken only when it matches what the cloud publishes now.
  const fs::path stored = binary_path(dir, version);
  if (store::names_regular_file(stored)) {
    if (verify_file(settings, stored, release)) {
      // Whatever mode it was left with, the launcher must be able to start it.
      if (::chmod(stored.c_str(), 0755) != 0) co_return CheckOutcome{};
      log::info(log_target, "update downloaded", {{"version", version}});
      co_return CheckOutcome{CheckOutcome::Staged{version}};
    }
    std::error_code ec;
    fs::remove(stored, ec);
    if (ec) co_return CheckOutcome{};
  }

  if (release.size < 0 || static_cast<std::uint64_t>(release.size) > max_release_size) co_return CheckOutcome{};
  auto file = StagingFile::create(dir, version);
  if (!file) co_return CheckOutcome{};
  const bool downloaded =
      co_await download_into(client, device_token, release.id, static_cast<std::uint64_t>(release.size), *file);
  if (!downloaded || !file->finish()) {
    file->remove();
    co_return CheckOutcome{};
  }

  if (auto verdict = verify_file(settings, file->tmp_path(), release); !verdict) {
    file->remove();
    log::warn(log_target, "release rejected", {{"error", text(verdict.error())}, {"version", version}});
    co_return CheckOutcome{};
  }
  if (!file->commit()) {
    file->remove();
    co_return CheckOutcome{};
  }
  log::info(log_target, "update downloaded", {{"version", version}});
  co_return CheckOutcome{CheckOutcome::Staged{version}};
}

asio::awaitable<CheckOutcome> check_desktop(api::ApiClient client, CheckSettings settings) {
  // A build that names no target has no entry to look for in the catalogue.
  if (!settings.release_target) co_return CheckOutcome{};
  auto catalog = co_await client.catalog();
  std::optional<Available> offer;
  if (catalog) offer = desktop_offer(*catalog, client.base_url(), *settings.release_target, settings.app_version);
  if (offer) log::info(log_target, "newer release published", {{"version", offer->version}});
  co_return CheckOutcome{CheckOutcome::Offer{std::move(offer)}};
}

}  // namespace

asio::awaitable<CheckOutcome> check_and_download(api::ApiClient client, std::string device_token,
                                                 CheckSettings settings) {
  CheckOutcome outcome;
  try {
    if (settings.releases_dir) {
      outcome = co_await check_kiosk(std::move(client), std::move(device_token), std::move(settings));
    } else {
      outcome = co_await check_desktop(std::move(client), std::move(settings));
    }
  } catch (const std::exception&) {
    // The caller must still clear its flag; an unexpected failure is a check that found nothing.
    outcome = CheckOutcome{};
  }
  co_return outcome;
}

}  // namespace pos_core::release
