// The release check against the fake cloud on 127.0.0.1 (the kiosk's download, verification and
// staging with a key pair made here; the desktop's catalogue), when a check is due, and when a
// staged release may install itself.

#include "release/check.hpp"
#include "release/install.hpp"
#include "release/boot.hpp"
#include "release/stage.hpp"
#include "api_test_support.hpp"
#include "release_test_support.hpp"

#include "log.hpp"
#include "process.hpp"

#include "fake_cloud.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>

namespace pos_core::release {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using api::testing::make_client;
using api::testing::Runner;
using fake_cloud::Reply;
using testing::as_bytes;
using testing::KeyPair;
using testing::read_file;
using testing::ScratchDir;
using testing::write_file;
using ::testing::HasSubstr;

// Tests the release check against a fake cloud. A kiosk queries the latest release, downloads its
// binary, checks its size, SHA-256 and signature against a key pair made here, and stages it as an
// executable file. A desktop fetches a catalogue and offers a newer build of its target with a
// download link. The KioskCheck fixture publishes the cloud's answers, runs check_and_download
// through a Runner, and inspects requests, stored files and controller log lines; DesktopCheck
// reuses it with desktop settings. Free tests cover download-page addresses, when a check is due,
// the quiet-moment rule, and marking a staged release pending before the process ends.
CheckOutcome staged(std::string v) { return CheckOutcome{CheckOutcome::Staged{std::move(v)}}; }
CheckOutcome offer(std::optional<Available> a) { return CheckOutcome{CheckOutcome::Offer{std::move(a)}}; }
const CheckOutcome unchanged{};

}  // namespace

// GoogleTest finds this overload by argument-dependent lookup in the outcome's namespace, so a
// failed EXPECT_EQ prints the variant's alternative and its version rather than raw bytes; an
// offer without a link prints <no link>.
void PrintTo(const CheckOutcome& o, std::ostream* os) {
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, CheckOutcome::Unchanged>) {
          *os << "Unchanged";
        } else if constexpr (std::is_same_v<V, CheckOutcome::Staged>) {
          *os << "Staged " << v.version;
        } else {
          *os << "Offer ";
          if (v.release) {
            *os << v.release->version << " " << v.release->link.value_or("<no link>");
          } else {
            *os << "<none>";
          }
        }
      },
      o.value);
}

namespace {

// Keeps only the lines logged under the controller target and drops their leading time, so tests
// can compare whole messages exactly.
std::vector<std::string> controller_lines(const log::Capture& capture) {
  std::vector<std::string> out;
  for (const auto& l : capture.lines()) {
    if (l.find("pos_core::controller: ") == std::string::npos) continue;
    // Without the time: "LEVEL target: message fields".
    const auto level = l.find_first_not_of(' ', l.find(' '));
    out.push_back(l.substr(level));
  }
  return out;
}

// ---- kiosk ----

class KioskCheck : public ::testing::Test {
 public:
  // One published release. Publish fills each optional field left empty with the true value for
  // the bytes, so a row overrides only the field it means to falsify.
  struct Published {
    std::string version = "0.2.0";
    std::string bytes;
    std::optional<std::int64_t> size;  // none: the true size
    std::optional<std::string> sha256;
    std::optional<std::string> signature;

    Published& with_version(std::string v) { version = std::move(v); return *this; }
    Published& with_bytes(std::string b) { bytes = std::move(b); return *this; }
    Published& with_size(std::int64_t n) { size = n; return *this; }
    Published& with_sha256(std::string d) { sha256 = std::move(d); return *this; }
    Published& with_signature(std::string sig) { signature = std::move(sig); return *this; }
  };

  // Every test starts with a correct 0.2.0 release published, which is newer than the 0.1.0 that
  // settings() reports as running.
  KioskCheck() { publish(Published()); }

  std::string executable(std::string_view tag = "0.2.0") const {
    // The ELF magic, then the tag, then 200000 'q' bytes, which makes 200009 bytes for "0.2.0";
    // different tags give different bytes and digests.
    return std::string("\x7f" "ELF", 4) + std::string(tag) + std::string(200000, 'q');
  }

  // What the cloud answers for the latest release and its binary.
  void publish(Published p, std::optional<Reply> binary = std::nullopt) {
    // Empty bytes mean the default executable, so Published() describes the correct 0.2.0 binary.
    if (p.bytes.empty()) p.bytes = executable();
    // The release id rel-7 becomes part of the binary's path. Size, digest and signature default
    // to the length, the SHA-256 hex and the keys' signature of the bytes.
    const std::string answer = fmt::format(
        R"({{"release":{{"id":"rel-7","version":"{}","size":{},"sha256":"{}","signature":"{}","notes":null}}}})",
        p.version, p.size.value_or(static_cast<std::int64_t>(p.bytes.size())),
        p.sha256.value_or(sha256_hex(as_bytes(p.bytes))), p.signature.value_or(keys.sign(p.bytes)));
    server.on("QUERY", "/api/v1/pos/releases/latest", Reply::json(200, answer));
    // A given Reply replaces the binary's answer, so download tests can serve wrong framing or
    // errors while the metadata stays consistent.
    server.on("GET", "/api/v1/pos/releases/{}/binary", binary.value_or(Reply::json(200, p.bytes)));
  }

  // Kiosk settings: releases go under the scratch directory, the key is this fixture's public key,
  // and 0.1.0 is the running version.
  CheckSettings settings() const {
    CheckSettings s;
    s.releases_dir = releases();
    s.public_key = key;
    s.desktop = false;
    s.app_version = "0.1.0";
    return s;
  }

  CheckOutcome check(CheckSettings s) {
    std::string token = "tok";
    return runner.run(check_and_download(client, std::move(token), std::move(s)));
  }
  CheckOutcome check() { return check(settings()); }

  fs::path releases() const { return scratch.path() / "releases"; }
  // The path where staging leaves a version's executable; tmp is the same path with .tmp appended,
  // where a partial download would sit.
  fs::path stored(std::string_view v = "0.2.0") const { return binary_path(releases(), v); }
  fs::path tmp(std::string_view v = "0.2.0") const { return stored(v).string() + ".tmp"; }
  // Counts GET requests, which for a kiosk are the binary downloads; the release query uses the
  // QUERY method.
  std::size_t downloads() const {
    std::size_t n = 0;
    for (const auto& r : server.requests()) n += r.method == "GET";
    return n;
  }

  Runner runner;
  fake_cloud::Server server;
  // Members are built in declaration order, so the server exists before the client takes its base
  // URL, and keys exists before key takes its public half.
  api::ApiClient client = make_client(server.base_url());
  ScratchDir scratch;
  KeyPair keys;
  std::string key = keys.public_base64();
};

TEST_F(KioskCheck, DownloadsVerifiesAndStagesANewerRelease) {
  log::Capture capture;
  EXPECT_EQ(check(), staged("0.2.0"));
  EXPECT_TRUE(read_file(stored()) == executable());
  EXPECT_FALSE(fs::exists(tmp()));
  struct stat st {};
  ASSERT_EQ(::stat(stored().c_str(), &st), 0);
  // The 07777 mask keeps the setuid, setgid and sticky bits in the comparison, so the mode must be
  // exactly 0755.
  EXPECT_EQ(st.st_mode & 07777, 0755u);  // the launcher can start it
  EXPECT_EQ(controller_lines(capture), std::vector<std::string>{"INFO pos_core::controller: update downloaded version=0.2.0"});

  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method, "QUERY");
  EXPECT_EQ(reqs[0].path, "/api/v1/pos/releases/latest");
  // The query body names the STABLE channel and the running version.
  EXPECT_EQ(reqs[0].body, R"({"channel":"STABLE","current_version":"0.1.0"})");
  EXPECT_EQ(reqs[1].method, "GET");
  EXPECT_EQ(reqs[1].path, "/api/v1/pos/releases/rel-7/binary");
  for (const auto& r : reqs) EXPECT_EQ(r.header("Authorization"), "Bearer tok");
  // Staging touches no release state: the release is installed later.
  EXPECT_FALSE(fs::exists(releases() / "state.json"));
}

TEST_F(KioskCheck, AStoredExecutableIsTakenOnlyWhenItStillVerifies) {
  ASSERT_EQ(check(), staged("0.2.0"));
  server.clear_requests();
  // After a restart: found, verified, no download; staged so that it can run, whatever mode
  // it was left with.
  ASSERT_EQ(::chmod(stored().c_str(), 0644), 0);
  EXPECT_EQ(check(), staged("0.2.0"));
  EXPECT_EQ(downloads(), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(stored().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);

  // A stored file that no longer verifies is replaced by exactly one new download.
  write_file(stored(), "not the release");
  server.clear_requests();
  EXPECT_EQ(check(), staged("0.2.0"));
  EXPECT_EQ(downloads(), 1u);
  EXPECT_TRUE(read_file(stored()) == executable());

  // The cloud now publishes other bytes under the same version: the old file goes.
  const std::string rebuilt = executable("rebuilt");
  // Same version, different bytes: the new digest does not match the stored file, so it is
  // downloaded again.
  publish(Published().with_bytes(rebuilt));
  server.clear_requests();
  EXPECT_EQ(check(), staged("0.2.0"));
  EXPECT_EQ(downloads(), 1u);
  EXPECT_TRUE(read_file(stored()) == rebuilt);
}

TEST_F(KioskCheck, VersionTextsAreCanonical) {
  // The raw string puts a JSON backslash-n escape into the version, so the cloud sends a leading
  // space, a zero-padded minor and a newline; the release is still staged and stored under 0.2.0.
  publish(Published().with_version(" 0.02.0\\n"));
  EXPECT_EQ(check(), staged("0.2.0"));
  EXPECT_TRUE(read_file(stored("0.2.0")) == executable());
}

TEST_F(KioskCheck, EndsWithoutDownloadingWhatIsNotWanted) {
  struct Row {
    std::string name;
    std::function<void(KioskCheck&)> arrange;
    // The running version given to the check; only one row overrides it.
    std::string running = "0.1.0";
  };
  const Row rows[] = {
      {"same version as running", [](KioskCheck& t) { t.publish(Published().with_version("0.1.0")); }},
      {"older", [](KioskCheck& t) { t.publish(Published().with_version("0.0.9")); }},
      {"running spelled differently", [](KioskCheck& t) { t.publish(Published().with_version("0.1.0")); }, "0.01.0"},
      {"version that does not parse", [](KioskCheck& t) { t.publish(Published().with_version("0.2")); }},
      {"no release", [](KioskCheck& t) { t.server.on("QUERY", "/api/v1/pos/releases/latest", Reply::json(200, R"({"release":null})")); }},
      {"refused query", [](KioskCheck& t) {
         t.server.on("QUERY", "/api/v1/pos/releases/latest", Reply::envelope(401, "DEVICE_UNAUTHORIZED", "x"));
       }},
      {"answer that does not read", [](KioskCheck& t) {
         // A release object without version, size, digest or signature does not decode, and the
         // check ends without a word.
         t.server.on("QUERY", "/api/v1/pos/releases/latest", Reply::json(200, R"({"release":{"id":"r"}})"));
       }},
      {"given up here before", [](KioskCheck& t) {
         // The fourth field of ReleaseState is the list of failed versions; a version listed there
         // is not downloaded again.
         ASSERT_TRUE(save_state(t.releases(), ReleaseState{{}, {}, {}, {"0.2.0"}, {}}));
       }},
      {"given up under another spelling", [](KioskCheck& t) {
         t.publish(Published().with_version("0.2.0"));
         // The failed list is compared in canonical form, so 0.02.0 blocks 0.2.0.
         ASSERT_TRUE(save_state(t.releases(), ReleaseState{{}, {}, {}, {"0.02.0"}, {}}));
       }},
      {"announced larger than the cap", [](KioskCheck& t) {
         // One byte over max_release_size is refused from the announcement alone, before any GET.
         t.publish(Published().with_size(static_cast<std::int64_t>(max_release_size) + 1));
       }},
      {"negative size", [](KioskCheck& t) { t.publish(Published().with_size(-1)); }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row starts from an empty releases directory and a fresh correct release, so one row's
    // changes do not carry into the next.
    fs::remove_all(releases());
    publish(Published());
    server.clear_requests();
    r.arrange(*this);
    log::Capture capture;
    CheckSettings s = settings();
    s.app_version = r.running;
    EXPECT_EQ(check(s), unchanged);
    EXPECT_EQ(downloads(), 0u);
    EXPECT_FALSE(fs::exists(stored()));
    // None of these cases logs a controller line.
    EXPECT_TRUE(controller_lines(capture).empty());
  }
  // A running version that does not parse is older than any release.
  fs::remove_all(releases());
  publish(Published());
  CheckSettings dev = settings();
  dev.app_version = "dev";
  // dev does not parse, so 0.2.0 counts as newer and is staged.
  EXPECT_EQ(check(dev), staged("0.2.0"));
}

TEST_F(KioskCheck, RefusedReleasesAreLoggedAndLeaveNothing) {
  // Rows carry the key given to the check; std::nullopt means the image holds no public key.
  const struct {
    std::string name;
    Published published;
    std::optional<std::string> key;
    std::string error;
  } rows[] = {
      {"wrong digest", Published().with_sha256(sha256_hex(as_bytes("x"))), key, "\"sha256 uyuşmuyor\""},
      {"wrong digest without a key", Published().with_sha256(sha256_hex(as_bytes("x"))), std::nullopt, "\"sha256 uyuşmuyor\""},
      {"another key's signature", Published().with_signature(KeyPair().sign(executable())), key, "\"imza doğrulanamadı\""},
      {"no key in the image", Published(), std::nullopt, "\"imzanın açık anahtarı imajda yok\""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    publish(r.published);
    CheckSettings s = settings();
    s.public_key = r.key;
    log::Capture capture;
    EXPECT_EQ(check(s), unchanged);
    EXPECT_FALSE(fs::exists(stored()));
    EXPECT_FALSE(fs::exists(tmp()));
    // A refusal logs one WARN line with the error text and the version, and leaves neither the
    // stored file nor its .tmp.
    EXPECT_EQ(controller_lines(capture),
              std::vector<std::string>{"WARN pos_core::controller: release rejected error=" + r.error + " version=0.2.0"});
    // Not given up: a later check tries again.
    EXPECT_TRUE(load_state(releases()).failed.empty());
  }
}

TEST_F(KioskCheck, TheDownloadIsBoundedAndMayFail) {
  const std::string bytes = executable();
  // One byte less than the 200009-byte body, so any framing that delivers the whole body goes past
  // the announced size.
  const auto short_size = static_cast<std::int64_t>(bytes.size()) - 1;
  Reply chunked = Reply::json(200, "");
  chunked.framing = Reply::Framing::Chunked;
  // Five chunks, four of 50000 bytes and one of 9, sent without delay.
  for (std::size_t at = 0; at < bytes.size(); at += 50000) chunked.pieces.push_back({0ms, bytes.substr(at, 50000)});
  Reply until_close = Reply::json(200, bytes);
  // No length header: the body ends when the server closes the connection.
  until_close.framing = Reply::Framing::UntilClose;
  until_close.after = Reply::After::Close;
  Reply cut = Reply::json(200, bytes);
  // The body stops after 100000 of its 200009 bytes while the full size is announced.
  cut.cut_after = 100000;
  const struct {
    std::string name;
    std::int64_t size;
    Reply binary;
  } rows[] = {
      {"Content-Length above the announced size", short_size, Reply::json(200, bytes)},
      {"chunks beyond the announced size", short_size, chunked},
      {"a body without length beyond the announced size", short_size, until_close},
      {"body cut short", static_cast<std::int64_t>(bytes.size()), cut},
      {"refused", static_cast<std::int64_t>(bytes.size()), Reply::envelope(503, "DOWN", "bakım")},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    publish(Published().with_size(r.size), r.binary);
    server.clear_requests();
    log::Capture capture;
    EXPECT_EQ(check(), unchanged);
    // Each failure comes after the one download request was made, and none logs a controller line.
    EXPECT_EQ(downloads(), 1u);
    EXPECT_FALSE(fs::exists(stored()));
    EXPECT_FALSE(fs::exists(tmp()));
    EXPECT_TRUE(controller_lines(capture).empty());
  }
  // Within its size the same chunked body is taken.
  publish({}, chunked);
  EXPECT_EQ(check(), staged("0.2.0"));
  EXPECT_TRUE(read_file(stored()) == bytes);
}

TEST_F(KioskCheck, AReleaseThatCannotBeStoredEndsTheCheck) {
  // A plain file at the version's name takes the place of the directory staging needs, so the
  // check ends before any download.
  write_file(releases() / "0.2.0", "a file where the release's directory goes");
  EXPECT_EQ(check(), unchanged);
  EXPECT_EQ(downloads(), 0u);
}

// Stores a release of 64 KiB under a file-size limit of 4 KiB, as a till started with a small
// ulimit -f would: 0 when staging fails with EFBIG.
[[noreturn]] void stage_past_the_file_size_limit(const fs::path& releases) {
  // Runs in the death-test child. Exit code 3 means the limit could not be set, and 1 means
  // staging did not fail with EFBIG; _Exit reports this without running destructors or atexit
  // handlers.
  process::start_up();
  const rlimit limit{4096, 4096};
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(3);
  const std::string executable(64 * 1024, 'x');
  auto stored = stage(releases, "0.2.0", as_bytes(executable));
  std::_Exit(!stored && stored.error().code == std::errc::file_too_large ? 0 : 1);
}

// A file-size limit below the release's size fails the write; the till goes on.
TEST(ReleaseStage, AFileSizeLimitFailsTheWriteAndEndsNothing) {
  ScratchDir scratch;
  // The threadsafe style re-runs the test binary for the child instead of forking a process that
  // may hold threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(stage_past_the_file_size_limit(scratch.path() / "releases"), ::testing::ExitedWithCode(0), "");
}

// ---- desktop ----

class DesktopCheck : public KioskCheck {
 protected:
  // Desktop settings carry no releases directory or key. The target picks the catalogue entry, and
  // with no target the check ends at once.
  CheckSettings desktop(std::optional<std::string> target = "linux-x86_64") const {
    CheckSettings s;
    s.release_target = std::move(target);
    s.desktop = true;
    s.app_version = "0.1.0";
    return s;
  }
  void catalogue(std::string page, std::string platforms) {
    // The catalogue is a plain GET of latest.json, holding a download page and a list of platform
    // builds.
    server.on("GET", "/duvo/latest.json",
              Reply::json(200, fmt::format(R"({{"download_page":"{}","platforms":{}}})", page, platforms)));
  }
};

TEST_F(DesktopCheck, OffersANewerBuildOfItsTarget) {
  const std::string base = server.base_url();
  // The Windows entry is ignored. Of the two Linux entries, the first, 0.2.0, is offered rather
  // than the higher 0.3.0.
  const std::string linux_020 = R"([{"platform":"windows-x86_64","version":"9.9.9"},{"platform":"linux-x86_64","version":"0.2.0"},{"platform":"linux-x86_64","version":"0.3.0"}])";
  const struct {
    std::string name;
    std::string page;
    std::string platforms;
    CheckOutcome want;
  } rows[] = {
      {"page below the server", "/duvo/indir", linux_020, offer(Available{"0.2.0", base + "/duvo/indir"})},
      {"page elsewhere", "https://indir.example/duvo", linux_020, offer(Available{"0.2.0", "https://indir.example/duvo"})},
      {"empty page", "", linux_020, offer(Available{"0.2.0", std::nullopt})},
      {"relative page", "duvo/indir", linux_020, offer(Available{"0.2.0", std::nullopt})},
      {"page of another scheme", "javascript:alert(1)", linux_020, offer(Available{"0.2.0", std::nullopt})},
      {"no build for the target", "/duvo/indir", R"([{"platform":"macos-x86_64","version":"0.2.0"}])", offer({})},
      {"not newer", "/duvo/indir", R"([{"platform":"linux-x86_64","version":"0.1.0"}])", offer({})},
      {"version that does not parse", "/duvo/indir", R"([{"platform":"linux-x86_64","version":"latest"}])", offer({})},
      {"canonical text", "/duvo/indir", R"([{"platform":"linux-x86_64","version":"+0.02.0"}])",
       offer(Available{"0.2.0", base + "/duvo/indir"})},
  };
  // A path-absolute page is joined to the server address and an http or https URL is kept; any
  // other page still gives the offer, but without a link.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    catalogue(r.page, r.platforms);
    log::Capture capture;
    EXPECT_EQ(check(desktop()), r.want);
    const auto* o = std::get_if<CheckOutcome::Offer>(&r.want.value);
    // Only an actual offer logs a line, naming the offered version.
    if (o && o->release) {
      EXPECT_EQ(controller_lines(capture),
                std::vector<std::string>{"INFO pos_core::controller: newer release published version=" + o->release->version});
    } else {
      EXPECT_TRUE(controller_lines(capture).empty());
    }
  }
  // A failed fetch clears an earlier offer.
  server.on("GET", "/duvo/latest.json", Reply::envelope(404, "NOT_FOUND", "yok"));
  EXPECT_EQ(check(desktop()), offer({}));
  server.on("GET", "/duvo/latest.json", Reply::json(200, "{"));
  EXPECT_EQ(check(desktop()), offer({}));
  // The catalogue is fetched without the device token: no request here carries an Authorization
  // header.
  for (const auto& req : server.requests()) EXPECT_EQ(req.header_count("Authorization"), 0u);
}

TEST_F(DesktopCheck, WithoutATargetEndsAtOnce) {
  server.clear_requests();
  // Without a target the outcome is Unchanged and not one request is made.
  EXPECT_EQ(check(desktop(std::nullopt)), unchanged);
  EXPECT_TRUE(server.requests().empty());
}

TEST(ReleaseCheck, DownloadPageAddresses) {
  // A page with one leading slash is appended to the server address, even //other.example/x, which
  // stays on that server. An http or https URL is taken as it is when it has a host and no space.
  // Empty, relative, file and ftp pages, and a server that is no URL, give none.
  const struct {
    std::string_view server;
    std::string_view page;
    std::optional<std::string> want;
  } rows[] = {
      {"https://panel.example", "/duvo/indir", "https://panel.example/duvo/indir"},
      {"http://127.0.0.1:8080", "/duvo/indir?x=1", "http://127.0.0.1:8080/duvo/indir?x=1"},
      {"https://panel.example", "//other.example/x", "https://panel.example//other.example/x"},
      {"https://panel.example", "https://cdn.example/duvo", "https://cdn.example/duvo"},
      {"https://panel.example", "http://cdn.example", "http://cdn.example"},
      {"https://panel.example", "", std::nullopt},
      {"https://panel.example", "duvo/indir", std::nullopt},
      {"https://panel.example", "file:///etc/passwd", std::nullopt},
      {"https://panel.example", "ftp://cdn.example/duvo", std::nullopt},
      {"https://panel.example", "http:///duvo", std::nullopt},
      {"https://panel.example", "https://cdn.example/a b", std::nullopt},
      {"panel", "/duvo/indir", std::nullopt},  // a server address that is no URL
  };
  for (const auto& r : rows) EXPECT_EQ(resolve_download_page(r.server, r.page), r.want) << r.server << " " << r.page;
}

TEST(ReleaseCheck, DueOncePerDayFromTheLastStart) {
  // t0 lies 1000 hours after the clock's epoch, which leaves room to add a day.
  const async::Clock::time_point t0{std::chrono::hours(1000)};
  CheckSettings kiosk;
  kiosk.releases_dir = "/r";
  CheckSettings desktop;
  desktop.desktop = true;
  // Neither a releases directory nor a desktop: there is nowhere to install, so no check is due.
  CheckSettings neither;  // a kiosk started without --releases
  const struct {
    std::string name;
    const CheckSettings& settings;
    bool checking;
    std::optional<async::Clock::time_point> last;
    async::Clock::time_point now;
    bool want;
  } rows[] = {
      {"first check", kiosk, false, std::nullopt, t0, true},
      {"desktop", desktop, false, std::nullopt, t0, true},
      {"nowhere to install", neither, false, std::nullopt, t0, false},
      {"one running", kiosk, true, std::nullopt, t0, false},
      {"within a day", kiosk, false, t0, t0 + 86'399s, false},
      {"a day later", kiosk, false, t0, t0 + 86'400s, true},
  };
  // A check already running blocks another; a last check 86399 s ago is not yet due, and one 86400
  // s ago is.
  for (const auto& r : rows) EXPECT_EQ(check_due(r.settings, r.checking, r.last, r.now), r.want) << r.name;
}

// ---- installing ----

std::chrono::system_clock::time_point utc(int hour, int minute = 0) {
  using namespace std::chrono;
  // A fixed day at the given UTC hour and minute, so the local times below follow from the UTC+3
  // zone.
  return sys_days{year{2025} / March / 14} + hours(hour) + minutes(minute);
}

Snapshot quiet_snapshot() {
  Snapshot s;
  s.business.timezone = "Europe/Istanbul";  // UTC+3
  // The 04:00 local cut-off is 01:00 UTC.
  s.settings.day_cutoff = "04:00";
  return s;
}

TEST(ReleaseInstall, QuietMomentRule) {
  Snapshot with_bill = quiet_snapshot();
  with_bill.open_bills.push_back(Bill{});
  Snapshot with_order = quiet_snapshot();
  with_order.active_orders.push_back(Order{});
  Snapshot no_cutoff = quiet_snapshot();
  // 4.00 does not read as a time, so no moment counts as quiet.
  no_cutoff.settings.day_cutoff = "4.00";
  const struct {
    std::string name;
    Snapshot shown;
    std::chrono::system_clock::time_point now;
    bool want;
  } rows[] = {
      {"at the cut-off, local time", quiet_snapshot(), utc(1), true},
      {"two hours after", quiet_snapshot(), utc(3), true},
      {"three hours after", quiet_snapshot(), utc(4), false},
      {"one open bill", with_bill, utc(1), false},
      {"one active order", with_order, utc(1), false},
      {"a cut-off that is no time", no_cutoff, utc(1), false},
  };
  // utc(1) is 04:00 local, utc(3) 06:00 and utc(4) 07:00. Two hours past the cut-off is quiet and
  // three is not, and any open bill or active order rules the moment out.
  for (const auto& r : rows) EXPECT_EQ(quiet_moment(r.shown, r.now), r.want) << r.name;
}

TEST(ReleaseInstall, MarksPendingAndEndsTheProcess) {
  ScratchDir scratch;
  const fs::path dir = scratch.path();
  std::vector<int> exits;
  // Records exit statuses instead of ending the test process.
  const ExitFn exit = [&](int status) { exits.push_back(status); };
  int asked = 0;
  // Both lambdas count how often install asks whether the moment is quiet.
  auto busy = [&] {
    ++asked;
    return false;
  };
  auto quiet = [&] {
    ++asked;
    return true;
  };

  // Without a directory or a staged version nothing happens, and the moment is not even asked
  // about.
  EXPECT_EQ(install_staged_release(std::nullopt, "0.2.0", true, quiet, exit), InstallOutcome::NothingStaged);
  EXPECT_EQ(install_staged_release(dir, std::nullopt, true, quiet, exit), InstallOutcome::NothingStaged);
  EXPECT_EQ(asked, 0);
  // Not forced and busy: NotNow after one question, with no exit and no state file written.
  EXPECT_EQ(install_staged_release(dir, "0.2.0", false, busy, exit), InstallOutcome::NotNow);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(exits.empty());
  EXPECT_FALSE(fs::exists(dir / "state.json"));

  {
    log::Capture capture;
    // Staff's flag installs whatever the moment: the test is not even asked.
    EXPECT_EQ(install_staged_release(dir, "0.2.0", true, busy, exit), InstallOutcome::Exited);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(exits, std::vector<int>{0});
    // Before exiting with status 0, the release is recorded as pending with zero attempts.
    EXPECT_EQ(load_state(dir).pending, (Pending{"0.2.0", 0}));
    EXPECT_EQ(controller_lines(capture),
              std::vector<std::string>{"INFO pos_core::controller: restarting into the new release version=0.2.0"});
  }
  // A quiet moment installs without the flag; the new pending entry replaces 0.2.0 and starts
  // again at zero attempts.
  EXPECT_EQ(install_staged_release(dir, "0.3.0", false, quiet, exit), InstallOutcome::Exited);
  EXPECT_EQ(load_state(dir).pending, (Pending{"0.3.0", 0}));

  // A directory occupying state.json.tmp makes recording the pending release fail, so install logs
  // an ERROR, returns NotMarked and does not exit.
  fs::create_directories(dir / "state.json.tmp");
  exits.clear();
  log::Capture capture;
  EXPECT_EQ(install_staged_release(dir, "0.4.0", true, quiet, exit), InstallOutcome::NotMarked);
  EXPECT_TRUE(exits.empty());
  const auto lines = controller_lines(capture);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], HasSubstr("ERROR pos_core::controller: update could not be staged error="));
}

}  // namespace
}  // namespace pos_core::release
