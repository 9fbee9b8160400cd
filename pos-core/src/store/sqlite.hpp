#pragma once
// A small RAII wrapper over the SQLite C API for the store: one connection, statements prepared
// per use, values only ever bound as parameters. Not thread-safe: the store's lock serialises use.

#include "store/store.hpp"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace pos_core::store::sqlite {

class Connection {
 public:
  // sqlite3_open_v2 with `flags`; the engine's error when it fails.
  static Result<Connection> open(const std::string& filename, int flags);

  // Runs a batch of statements without parameters (schema, pragmas).
  Result<void> execute_batch(const char* sql);
  Result<void> busy_timeout(int milliseconds);
  // PRAGMA user_version, read only.
  Result<std::int64_t> user_version();

  // The error the engine reports for the last call that failed with `rc`.
  StoreError error(int rc) const;

  sqlite3* handle() const noexcept { return db_.get(); }

 private:
  struct Close {
    void operator()(sqlite3* db) const noexcept;
  };
  explicit Connection(sqlite3* db) : db_(db) {}
  std::unique_ptr<sqlite3, Close> db_;
};

class Statement {
 public:
  // One statement; text after it is refused.
  static Result<Statement> prepare(Connection& connection, std::string_view sql);

  // Binds ?1, ?2, ... in order; the count must match the statement's parameters.
  Result<void> bind_texts(std::initializer_list<std::string_view> values);
  // true: a row is ready; false: the statement is done.
  Result<bool> step();
  // Column `index` of the current row, which must hold text.
  Result<std::string> column_text(int index);
  // Column `index` of the current row, which must hold an integer.
  Result<std::int64_t> column_int(int index);

 private:
  struct Finalize {
    void operator()(sqlite3_stmt* stmt) const noexcept;
  };
  Statement(Connection& connection, sqlite3_stmt* stmt) : connection_(&connection), stmt_(stmt) {}
  Connection* connection_;
  std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
};

// Prepares, binds and steps a statement that returns no rows.
Result<void> execute(Connection& connection, std::string_view sql,
                     std::initializer_list<std::string_view> values = {});

}  // namespace pos_core::store::sqlite
