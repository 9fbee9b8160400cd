#include "store/store.hpp"

#include "mode_changes_refused.hpp"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
namespace st = pos_core::store;
using namespace std::chrono;
using namespace std::string_literals;

namespace {

// A fresh directory per test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::path(testing::TempDir()) / "store-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Sets the umask for one test so that the store's own modes are what is seen.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

mode_t mode_of(const fs::path& p) {
  struct stat s {};
  if (::stat(p.c_str(), &s) != 0) return static_cast<mode_t>(-1);
  return s.st_mode & 07777;
}

void write_file(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A second connection to pos.db, as another program would open it.
class RawDb {
 public:
  explicit RawDb(const fs::path& file) {
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("open failed");
  }
  ~RawDb() { sqlite3_close(db_); }
  // The extended result code of running `sql`.
  int exec(const char* sql) {
    sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    return sqlite3_extended_errcode(db_);
  }
  std::int64_t integer(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
    std::int64_t v = -1;
    if (sqlite3_step(stmt) == SQLITE_ROW) v = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return v;
  }

 private:
  sqlite3* db_ = nullptr;
};

st::Store open_store(const fs::path& dir) {
  auto store = st::Store::open(dir);
  if (!store) throw std::runtime_error("open: " + store.error().text());
  return std::move(*store);
}

system_clock::time_point utc(std::int64_t seconds, std::int64_t nanos = 0) {
  return system_clock::time_point(
      duration_cast<system_clock::duration>(std::chrono::seconds(seconds) + nanoseconds(nanos)));
}

}  // namespace

TEST(Store, SettingsRoundTrip) {
  TempDir dir;
  auto store = open_store(dir.path());

  auto missing = store.get_setting("printer");
  ASSERT_TRUE(missing) << missing.error();
  EXPECT_EQ(*missing, std::nullopt);

  // Values are bound, never spliced into the statement: quotes, semicolons, NULs and Turkish
  // letters come back byte for byte.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"printer", R"({"target":{"kind":"NONE"},"code_page":"PC857"})"},
      {"server_url", "https://panel.example"},
      {"rotation", "90"},
      {"k'; DROP TABLE settings; --", "v'); DELETE FROM settings; --"},
      {"empty", ""},
      {"ğüşiöç İı", "a\0b"s},
  };
  for (const auto& [key, value] : rows) ASSERT_TRUE(store.set_setting(key, value));
  for (const auto& [key, value] : rows) {
    auto got = store.get_setting(key);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, value) << key;
  }

  ASSERT_TRUE(store.set_setting("rotation", "270"));
  EXPECT_EQ(*store.get_setting("rotation").value(), "270");
  EXPECT_EQ(*store.get_setting("server_url").value(), "https://panel.example");
}

TEST(Store, ReopeningKeepsRowsAndSetsUserVersionAgain) {
  TempDir dir;
  {
    auto store = open_store(dir.path());
    ASSERT_TRUE(store.set_setting("server_url", "https://a.example"));
    ASSERT_TRUE(store.save_snapshot("{\"a\":1}", utc(1'772'399'645)));
  }
  {
    RawDb raw(dir.path() / "pos.db");
    EXPECT_EQ(raw.integer("PRAGMA user_version"), 1);
    ASSERT_EQ(raw.exec("PRAGMA user_version = 7"), SQLITE_OK);
  }
  auto store = open_store(dir.path());
  EXPECT_EQ(*store.get_setting("server_url").value(), "https://a.example");
  EXPECT_EQ(store.load_snapshot().value()->body, "{\"a\":1}");
  RawDb raw(dir.path() / "pos.db");
  EXPECT_EQ(raw.integer("PRAGMA user_version"), 1);
}

TEST(Store, SnapshotCacheHoldsOneRow) {
  TempDir dir;
  auto store = open_store(dir.path());
  auto none = store.load_snapshot();
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(*none, std::nullopt);

  ASSERT_TRUE(store.save_snapshot("{\"first\":true}", utc(1'772'399'645, 123'000'000)));
  ASSERT_TRUE(store.save_snapshot("{\"second\":true}", utc(1'772'399'700)));
  auto cached = store.load_snapshot();
  ASSERT_TRUE(cached) << cached.error();
  ASSERT_TRUE(cached->has_value());
  EXPECT_EQ(**cached, (st::CachedSnapshot{"{\"second\":true}", "2026-03-01T21:15:00+00:00"}));

  RawDb raw(dir.path() / "pos.db");
  EXPECT_EQ(raw.integer("SELECT count(*) FROM snapshot_cache"), 1);
  EXPECT_EQ(raw.integer("SELECT id FROM snapshot_cache"), 1);
  EXPECT_EQ(raw.exec("INSERT INTO snapshot_cache (id, body, saved_at) VALUES (2, 'x', 'y')"),
            SQLITE_CONSTRAINT_CHECK);
  EXPECT_EQ(raw.integer("SELECT count(*) FROM snapshot_cache"), 1);
}

TEST(Store, SavedAtIsUtcWithThreeSixOrNineDigits) {
  const struct {
    system_clock::time_point at;
    const char* text;
  } cases[] = {
      {utc(1'772'399'645), "2026-03-01T21:14:05+00:00"},
      {utc(1'772'399'645, 123'000'000), "2026-03-01T21:14:05.123+00:00"},
      {utc(1'772'399'645, 120'000'000), "2026-03-01T21:14:05.120+00:00"},
      {utc(1'772'399'645, 123'456'000), "2026-03-01T21:14:05.123456+00:00"},
      {utc(1'772'399'645, 100'000), "2026-03-01T21:14:05.000100+00:00"},
      {utc(1'772'399'645, 1), "2026-03-01T21:14:05.000000001+00:00"},
      {utc(0), "1970-01-01T00:00:00+00:00"},
      {utc(0, -1), "1969-12-31T23:59:59.999999999+00:00"},
      {utc(951'782'400), "2000-02-29T00:00:00+00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(st::format_saved_at(c.at), c.text);
}

TEST(Store, OpenFailuresAreReturned) {
  TempDir dir;
  // Not a database: the engine's own text.
  write_file(dir.path() / "pos.db", "this is not a database file, only text that fills a page....");
  auto bad = st::Store::open(dir.path());
  ASSERT_FALSE(bad);
  ASSERT_TRUE(bad.error().is_sqlite());
  EXPECT_EQ(std::get<st::StoreError::Sqlite>(bad.error().kind).code, SQLITE_NOTADB);
  EXPECT_EQ(bad.error().text(), "file is not a database");

  // A data directory that does not exist is not created here.
  auto missing = st::Store::open(dir.path() / "absent");
  ASSERT_FALSE(missing);
  EXPECT_FALSE(fs::exists(dir.path() / "absent"));
}

TEST(Store, DeviceTokenRoundTrip) {
  TempDir dir;
  auto store = open_store(dir.path());
  EXPECT_EQ(store.load_device_token().value(), std::nullopt);

  ASSERT_TRUE(store.save_device_token("dev_tok_1"));
  EXPECT_EQ(read_file(dir.path() / "device_token"), "dev_tok_1");  // no line feed added
  EXPECT_FALSE(fs::exists(dir.path() / "device_token.tmp"));
  EXPECT_EQ(store.load_device_token().value(), "dev_tok_1");

  // A stale, longer .tmp from an interrupted save is truncated, then replaces the token.
  write_file(dir.path() / "device_token.tmp", "leftover-from-a-crash-much-longer");
  ASSERT_TRUE(store.save_device_token("dev_tok_2"));
  EXPECT_EQ(read_file(dir.path() / "device_token"), "dev_tok_2");
}

TEST(Store, DeviceTokenFileIsTrimmed) {
  TempDir dir;
  auto store = open_store(dir.path());
  const struct {
    std::string content;
    std::optional<std::string> token;
  } cases[] = {
      {"tok\n", "tok"},
      {"  tok  ", "tok"},
      {"\t tok\r\n", "tok"},
      {"\u00A0tok\u2003\u3000", "tok"},  // Unicode white space, not only ASCII
      {"to k\n", "to k"},                // inside the token it stays
      {"tokğ\n", "tokğ"},
      {"", std::nullopt},
      {" \n\t\u2028 ", std::nullopt},
  };
  for (const auto& c : cases) {
    write_file(dir.path() / "device_token", c.content);
    auto token = store.load_device_token();
    ASSERT_TRUE(token) << token.error();
    EXPECT_EQ(*token, c.token) << '"' << c.content << '"';
  }
}

TEST(Store, DeviceTokenReadFailuresAreIoErrors) {
  TempDir dir;
  auto store = open_store(dir.path());
  for (std::string content : {"tok\xff"s, "\xc3"s, "tok\xed\xa0\x80"s, "\xc0\xaftok"s}) {
    write_file(dir.path() / "device_token", content);
    auto token = store.load_device_token();
    ASSERT_FALSE(token) << "accepted " << content;
    EXPECT_TRUE(token.error().is_io());
  }
  // A token is short: a file of the limit loads, one byte more is refused unread.
  write_file(dir.path() / "device_token", std::string(st::max_token_file_size, 'a'));
  ASSERT_TRUE(store.load_device_token());
  EXPECT_EQ(store.load_device_token().value()->size(), st::max_token_file_size);
  write_file(dir.path() / "device_token", std::string(st::max_token_file_size + 1, 'a'));
  auto large = store.load_device_token();
  ASSERT_FALSE(large);
  ASSERT_TRUE(large.error().is_io());
  EXPECT_EQ(std::get<st::StoreError::Io>(large.error().kind).code.value(), EFBIG);

  fs::remove(dir.path() / "device_token");
  fs::create_directory(dir.path() / "device_token");
  auto token = store.load_device_token();
  ASSERT_FALSE(token);
  EXPECT_TRUE(token.error().is_io());
  EXPECT_EQ(std::get<st::StoreError::Io>(token.error().kind).code.value(), EISDIR);
}

TEST(Store, FailedTokenSaveKeepsThePreviousToken) {
  TempDir dir;
  auto store = open_store(dir.path());
  ASSERT_TRUE(store.save_device_token("old"));
  fs::create_directory(dir.path() / "device_token.tmp");
  auto saved = store.save_device_token("new");
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().is_io());
  EXPECT_EQ(store.load_device_token().value(), "old");
}

TEST(Store, ForgetDevice) {
  TempDir dir;
  auto store = open_store(dir.path());
  ASSERT_TRUE(store.set_setting("server_url", "https://a.example"));

  // Without a token file the cache is still emptied.
  ASSERT_TRUE(store.save_snapshot("{}", utc(0)));
  auto forgotten = store.forget_device();
  ASSERT_TRUE(forgotten) << forgotten.error();
  EXPECT_EQ(store.load_snapshot().value(), std::nullopt);

  ASSERT_TRUE(store.save_device_token("tok"));
  ASSERT_TRUE(store.save_snapshot("{}", utc(0)));
  ASSERT_TRUE(store.forget_device());
  EXPECT_FALSE(fs::exists(dir.path() / "device_token"));
  EXPECT_EQ(store.load_device_token().value(), std::nullopt);
  EXPECT_EQ(store.load_snapshot().value(), std::nullopt);
  EXPECT_EQ(*store.get_setting("server_url").value(), "https://a.example");

  // A token that cannot be removed is reported, and the cache is left as it is.
  fs::create_directories(dir.path() / "device_token" / "inside");
  ASSERT_TRUE(store.save_snapshot("{\"kept\":1}", utc(0)));
  auto failed = store.forget_device();
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().is_io());
  EXPECT_EQ(store.load_snapshot().value()->body, "{\"kept\":1}");
}

TEST(Store, FilesArePrivate) {
  ScopedUmask open_umask(0);  // without explicit modes everything would be world-readable
  TempDir dir;
  const fs::path data = dir.path() / "a" / "b" / "tarnwick-qr-pos";
  ASSERT_TRUE(st::create_data_dir(data));
  EXPECT_EQ(mode_of(dir.path() / "a"), 0700u);
  EXPECT_EQ(mode_of(dir.path() / "a" / "b"), 0700u);
  EXPECT_EQ(mode_of(data), 0700u);

  auto store = open_store(data);
  EXPECT_EQ(mode_of(data / "pos.db"), 0600u);

  ASSERT_TRUE(store.save_device_token("tok"));
  EXPECT_EQ(mode_of(data / "device_token"), 0600u);

  // A leftover .tmp of another mode is narrowed before the token goes in; a failed rename
  // (device_token is a directory here) leaves the .tmp behind, still private.
  ASSERT_TRUE(store.forget_device());
  write_file(data / "device_token.tmp", "");
  fs::permissions(data / "device_token.tmp", fs::perms::all);
  fs::create_directories(data / "device_token" / "inside");
  ASSERT_FALSE(store.save_device_token("tok2"));
  EXPECT_EQ(mode_of(data / "device_token.tmp"), 0600u);
  EXPECT_EQ(read_file(data / "device_token.tmp"), "tok2");
  fs::remove_all(data / "device_token");

  // The engine's rollback journal and WAL files take the database file's mode.
  RawDb raw(data / "pos.db");
  ASSERT_EQ(raw.exec("BEGIN IMMEDIATE; INSERT INTO settings VALUES ('x', 'y');"), SQLITE_OK);
  ASSERT_TRUE(fs::exists(data / "pos.db-journal"));
  EXPECT_EQ(mode_of(data / "pos.db-journal"), 0600u);
  ASSERT_EQ(raw.exec("COMMIT"), SQLITE_OK);
  ASSERT_EQ(raw.exec("PRAGMA journal_mode = WAL; INSERT INTO settings VALUES ('w', 'v');"),
            SQLITE_OK);
  ASSERT_TRUE(fs::exists(data / "pos.db-wal"));
  EXPECT_EQ(mode_of(data / "pos.db-wal"), 0600u);
  EXPECT_EQ(mode_of(data / "pos.db-shm"), 0600u);
  EXPECT_EQ(*store.get_setting("w").value(), "v");
}

// A data directory and pos.db left wider by an earlier run (or by hand) are narrowed at start,
// as new ones are made; their rows stay. The token file is covered by the directory.
TEST(Store, WiderModesAreNarrowedAtStart) {
  ScopedUmask open_umask(0);
  TempDir dir;
  const fs::path data = dir.path() / "tarnwick-qr-pos";
  ASSERT_TRUE(st::create_data_dir(data));
  {
    auto store = open_store(data);
    ASSERT_TRUE(store.set_setting("printer", "{}"));
  }
  struct Case {
    mode_t dir_mode;
    mode_t db_mode;
  };
  for (const Case c : {Case{0777, 0644}, Case{0755, 0666}, Case{0750, 0640}, Case{0711, 0604}}) {
    ASSERT_EQ(::chmod(data.c_str(), c.dir_mode), 0);
    ASSERT_EQ(::chmod((data / "pos.db").c_str(), c.db_mode), 0);
    ASSERT_TRUE(st::create_data_dir(data));
    EXPECT_EQ(mode_of(data), 0700u) << std::oct << c.dir_mode;
    auto store = open_store(data);
    EXPECT_EQ(mode_of(data / "pos.db"), 0600u) << std::oct << c.db_mode;
    EXPECT_EQ(*store.get_setting("printer").value(), "{}");
  }
}

// Opening a store whose schema and user_version are current writes nothing: another
// connection holding the write lock (as a full disk refuses every write) does not stop it, and
// reads go on.
TEST(Store, OpeningAnUpToDateStoreWritesNothing) {
  TempDir dir;
  {
    auto store = open_store(dir.path());
    ASSERT_TRUE(store.set_setting("server_url", "https://a.example"));
  }
  RawDb writer(dir.path() / "pos.db");
  ASSERT_EQ(writer.exec("BEGIN IMMEDIATE"), SQLITE_OK);
  auto store = st::Store::open(dir.path());
  ASSERT_TRUE(store) << store.error().text();
  EXPECT_EQ(*store->get_setting("server_url").value(), "https://a.example");
  ASSERT_EQ(writer.exec("ROLLBACK"), SQLITE_OK);
}

// The start narrows what it finds in the data directory, never through a symbolic link: the
// link's target may be any file of the same user. The store works through the link as before.
TEST(Store, LinksAreLeftAsFound) {
  ScopedUmask open_umask(0);
  TempDir dir;
  {
    auto elsewhere = st::Store::open(dir.path());  // a database of the same user, elsewhere
    ASSERT_TRUE(elsewhere);
    ASSERT_TRUE(elsewhere->set_setting("server_url", "https://elsewhere.example"));
  }
  write_file(dir.path() / "notes.txt", "not a database, only a user's notes........");
  const struct {
    const char* target;
    bool opens;
  } files[] = {{"notes.txt", false}, {"pos.db", true}};
  for (const auto& c : files) {
    const fs::path target = dir.path() / c.target;
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    const fs::path data = dir.path() / (std::string("data-") + c.target);
    ASSERT_TRUE(st::create_data_dir(data));
    fs::create_symlink(target, data / "pos.db");
    st::ModeFaults faults;
    auto store = st::Store::open(data, &faults);
    EXPECT_EQ(bool(store), c.opens) << c.target;
    EXPECT_EQ(mode_of(target), 0644u) << c.target;
    EXPECT_TRUE(fs::is_symlink(data / "pos.db")) << c.target;
    EXPECT_TRUE(faults.empty()) << c.target;
    if (store) {
      EXPECT_EQ(*store->get_setting("server_url").value(), "https://elsewhere.example");
    }
  }
  EXPECT_EQ(read_file(dir.path() / "notes.txt"), "not a database, only a user's notes........");

  // A data directory that is itself a link is used as it is, with or without a trailing "/".
  fs::create_directory(dir.path() / "shared");
  ASSERT_EQ(::chmod((dir.path() / "shared").c_str(), 0755), 0);
  fs::create_directory_symlink(dir.path() / "shared", dir.path() / "linked");
  for (const fs::path& data : {dir.path() / "linked", dir.path() / "linked" / ""}) {
    st::ModeFaults faults;
    ASSERT_TRUE(st::create_data_dir(data, &faults)) << data;
    EXPECT_EQ(mode_of(dir.path() / "shared"), 0755u) << data;
    EXPECT_TRUE(faults.empty()) << data;
  }
  auto store = st::Store::open(dir.path() / "linked");
  ASSERT_TRUE(store) << store.error();
  EXPECT_EQ(mode_of(dir.path() / "shared" / "pos.db"), 0600u);

  // A data directory reached through a linked parent is the till's own, and is narrowed.
  fs::create_directory_symlink(dir.path(), dir.path() / "parent");
  fs::create_directory(dir.path() / "wide");
  ASSERT_EQ(::chmod((dir.path() / "wide").c_str(), 0755), 0);
  ASSERT_TRUE(st::create_data_dir(dir.path() / "parent" / "wide"));
  EXPECT_EQ(mode_of(dir.path() / "wide"), 0700u);
}

// A wider mode that cannot be narrowed (a read-only file system) does not keep the till from
// starting: the store opens, and the caller learns what is still wide.
TEST(Store, NarrowingThatFailsIsReportedNotFatal) {
  TempDir dir;
  const fs::path data = dir.path() / "tarnwick-qr-pos";
  ASSERT_TRUE(st::create_data_dir(data));
  {
    auto store = open_store(data);
    ASSERT_TRUE(store.set_setting("printer", "{}"));
  }
  ASSERT_EQ(::chmod(data.c_str(), 0755), 0);
  ASSERT_EQ(::chmod((data / "pos.db").c_str(), 0644), 0);

  bool refused = false;
  std::optional<st::Result<void>> created;
  std::optional<st::Result<st::Store>> opened;
  st::ModeFaults dir_faults, db_faults;
  std::thread read_only([&] {
    refused = pos_test::refuse_mode_changes();
    if (!refused) return;
    created = st::create_data_dir(data, &dir_faults);
    opened = st::Store::open(data, &db_faults);
  });
  read_only.join();
  if (!refused) GTEST_SKIP() << "this kernel takes no seccomp filter";

  ASSERT_TRUE(*created) << created->error();
  ASSERT_TRUE(*opened) << opened->error();
  EXPECT_EQ(*(*opened)->get_setting("printer").value(), "{}");
  const st::StoreError erofs = st::StoreError::io(std::error_code(EROFS, std::system_category()));
  EXPECT_EQ(dir_faults, (st::ModeFaults{{data, erofs}}));
  EXPECT_EQ(db_faults, (st::ModeFaults{{data / "pos.db", erofs}}));
  EXPECT_EQ(mode_of(data), 0755u);
  EXPECT_EQ(mode_of(data / "pos.db"), 0644u);

  // Without the filter both are narrowed at the next start, and nothing is reported.
  st::ModeFaults faults;
  ASSERT_TRUE(st::create_data_dir(data, &faults));
  ASSERT_TRUE(st::Store::open(data, &faults));
  EXPECT_TRUE(faults.empty());
  EXPECT_EQ(mode_of(data), 0700u);
  EXPECT_EQ(mode_of(data / "pos.db"), 0600u);
}

// Another program holds pos.db's write lock. The snapshot cache's write gives up with SQLite's
// busy error long before the lock goes, so that it does not hold the store's connection (which
// every command needs) for the whole busy time-out; every other statement still waits for the
// lock as long as before.
TEST(Store, CacheWriteDoesNotWaitOutAForeignLock) {
  TempDir dir;
  auto store = open_store(dir.path());
  ASSERT_TRUE(store.set_setting("rotation", "90"));
  ASSERT_TRUE(store.save_snapshot("{\"old\":1}", utc(0)));

  RawDb writer(dir.path() / "pos.db");
  std::mutex mutex;
  std::condition_variable wake;
  bool done = false;
  // Takes the lock, and lets it go once the caller is done or at the latest after `hold`: a
  // statement that waits longer than that sees the lock go and succeeds.
  const auto holder = [&](std::chrono::milliseconds hold) {
    EXPECT_EQ(writer.exec("BEGIN IMMEDIATE"), SQLITE_OK);
    return std::thread([&, hold] {
      std::unique_lock lock(mutex);
      wake.wait_for(lock, hold, [&] { return done; });
      EXPECT_EQ(writer.exec("ROLLBACK"), SQLITE_OK);
    });
  };
  const auto finish = [&](std::thread& thread) {
    {
      std::lock_guard lock(mutex);
      done = true;
    }
    wake.notify_all();
    thread.join();
    done = false;
  };

  // Far below the 5 s every other statement waits, far above the cache write's own wait.
  std::thread held = holder(2500ms);
  auto saved = store.save_snapshot("{\"new\":1}", utc(1));
  // The connection is free again at once: reads go on beside the foreign write lock.
  EXPECT_EQ(*store.get_setting("rotation").value(), "90");
  finish(held);
  ASSERT_FALSE(saved) << "the cache write waited until the lock went";
  ASSERT_TRUE(saved.error().is_sqlite());
  EXPECT_EQ(std::get<st::StoreError::Sqlite>(saved.error().kind).code & 0xff, SQLITE_BUSY);
  EXPECT_EQ(store.load_snapshot().value()->body, "{\"old\":1}");

  // A settings write still waits for the lock to go (here after half a second: the only way to
  // see a statement wait is to let the lock go while it does), and the cache is written again
  // once nobody holds pos.db.
  held = holder(500ms);
  auto written = store.set_setting("rotation", "180");
  finish(held);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*store.get_setting("rotation").value(), "180");
  ASSERT_TRUE(store.save_snapshot("{\"new\":1}", utc(1)));
  EXPECT_EQ(store.load_snapshot().value()->body, "{\"new\":1}");
}

TEST(Store, CreateDataDir) {
  ScopedUmask open_umask(0);
  TempDir dir;
  // An existing parent keeps its mode; only the till's own directory is made private.
  fs::create_directory(dir.path() / "shared");
  fs::permissions(dir.path() / "shared", fs::perms(0755));
  ASSERT_TRUE(st::create_data_dir(dir.path() / "shared" / "x" / ""));
  EXPECT_TRUE(fs::is_directory(dir.path() / "shared" / "x"));
  EXPECT_EQ(mode_of(dir.path() / "shared"), 0755u);
  EXPECT_EQ(mode_of(dir.path() / "shared" / "x"), 0700u);

  // Below a regular file it fails.
  write_file(dir.path() / "file", "x");
  for (const fs::path& p : {dir.path() / "file", dir.path() / "file" / "sub"}) {
    auto created = st::create_data_dir(p);
    ASSERT_FALSE(created) << p;
    EXPECT_TRUE(created.error().is_io());
  }
}

TEST(Store, DataDirFallbacks) {
  TempDir dir;
  const fs::path existing = dir.path() / "var-lib";
  fs::create_directory(existing);
  write_file(dir.path() / "a-file", "x");
  using Vars = std::map<std::string, std::string>;

  const struct {
    fs::path system_dir;
    Vars vars;
    fs::path expected;
  } cases[] = {
      {existing, {{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/kasa"}}, existing},
      {existing, {}, existing},
      {dir.path() / "absent", {{"XDG_DATA_HOME", "/data"}}, "/data/tarnwick-qr-pos"},
      {dir.path() / "a-file", {{"XDG_DATA_HOME", "/data"}}, "/data/tarnwick-qr-pos"},
      {dir.path() / "absent", {{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/kasa"}},
       "/data/tarnwick-qr-pos"},
      {dir.path() / "absent", {{"XDG_DATA_HOME", ""}, {"HOME", "/home/kasa"}}, "tarnwick-qr-pos"},
      {dir.path() / "absent", {{"HOME", "/home/kasa"}}, "/home/kasa/.local/share/tarnwick-qr-pos"},
      {dir.path() / "absent", {}, "/scratch/tarnwick-qr-pos"},
  };
  for (const auto& c : cases) {
    st::DataDirEnvironment env;
    env.system_dir = c.system_dir;
    env.variable = [&vars = c.vars](const char* name) -> std::optional<std::string> {
      auto it = vars.find(name);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
    env.temp_dir = [] { return fs::path("/scratch"); };
    EXPECT_EQ(st::data_dir(env), c.expected) << c.system_dir;
  }

  // The process environment's default looks at the kiosk's directory first.
  EXPECT_EQ(st::DataDirEnvironment::process().system_dir, "/var/lib/tarnwick-qr-pos");
}

TEST(Store, UsedFromSeveralThreads) {
  TempDir dir;
  auto store = open_store(dir.path());
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        const std::string key = "k" + std::to_string(t);
        const std::string value = std::to_string(i);
        if (!store.set_setting(key, value)) ++failures;
        auto got = store.get_setting(key);
        if (!got || *got != value) ++failures;
        if (!store.save_snapshot(value, utc(i))) ++failures;
        if (!store.load_snapshot()) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}
