/*
 * Wraps SQLite's C API in owning Connection and Statement handles whose failures come back as
 * StoreError results. Connection::open turns on extended result codes, so error() reports the
 * handle's extended code when it holds one and the given code otherwise. Statement::prepare
 * accepts exactly one statement. bind_texts binds only text, step reports a row as true and the
 * end as false, and the column readers refuse a value of another storage type rather than
 * converting it. execute runs one statement that must return no rows.
 */
#include "store/sqlite.hpp"

#include <sqlite3.h>

#include <climits>

#include <fmt/format.h>

namespace pos_core::store::sqlite {

namespace {

// Names the storage class for mismatch messages; any code other than the four listed, SQLITE_NULL
// included, reads as "NULL".
std::string_view type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "INTEGER";
    case SQLITE_FLOAT: return "REAL";
    case SQLITE_TEXT: return "TEXT";
    case SQLITE_BLOB: return "BLOB";
    default: return "NULL";
  }
}

}  // namespace

void Connection::Close::operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }

Result<Connection> Connection::open(const std::string& filename, int flags) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(filename.c_str(), &db, flags, nullptr);
  // Wrapped before the check, so that a handle SQLite allocated even on failure is closed by the
  // deleter on every return path.
  Connection connection(db);
  if (rc != SQLITE_OK) {
    // With no handle there is no message to read, so the generic text for the code is used.
    if (db == nullptr) return StoreError::sqlite(rc, sqlite3_errstr(rc));
    return connection.error(rc);
  }
  sqlite3_extended_result_codes(db, 1);
  return connection;
}

Result<void> Connection::execute_batch(const char* sql) {
  char* message = nullptr;
  // Runs every statement in sql in order; the message is allocated by SQLite, copied into text,
  // then freed.
  const int rc = sqlite3_exec(db_.get(), sql, nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return {};
  std::string text = message ? message : sqlite3_errstr(rc);
  sqlite3_free(message);
  return StoreError::sqlite(sqlite3_extended_errcode(db_.get()), std::move(text));
}

Result<void> Connection::busy_timeout(int milliseconds) {
  const int rc = sqlite3_busy_timeout(db_.get(), milliseconds);
  if (rc != SQLITE_OK) return error(rc);
  return {};
}

Result<std::int64_t> Connection::user_version() {
  auto statement = Statement::prepare(*this, "PRAGMA user_version");
  if (!statement) return statement.error();
  auto row = statement->step();
  if (!row) return row.error();
  if (!*row) return StoreError::sqlite(SQLITE_MISMATCH, "user_version gave no row");
  return statement->column_int(0);
}

StoreError Connection::error(int rc) const {
  if (db_ == nullptr) return StoreError::sqlite(rc, sqlite3_errstr(rc));
  const int code = sqlite3_extended_errcode(db_.get());
  // The extended code can be SQLITE_OK when the failure did not set it on the handle, and then rc
  // is kept.
  return StoreError::sqlite(code != SQLITE_OK ? code : rc, sqlite3_errmsg(db_.get()));
}

void Statement::Finalize::operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }

Result<std::int64_t> Statement::column_int(int index) {
  const int type = sqlite3_column_type(stmt_.get(), index);
  // The storage type is checked first because sqlite3_column_int64 would quietly convert text, a
  // real or NULL.
  if (type != SQLITE_INTEGER) {
    return StoreError::sqlite(SQLITE_MISMATCH, fmt::format("column {} holds {}, not INTEGER", index, type_name(type)));
  }
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt_.get(), index));
}

Result<Statement> Statement::prepare(Connection& connection, std::string_view sql) {
  // sqlite3_prepare_v2 takes the length as an int.
  if (sql.size() > static_cast<std::size_t>(INT_MAX)) {
    return StoreError::sqlite(SQLITE_TOOBIG, "statement text too long");
  }
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(connection.handle(), sql.data(), static_cast<int>(sql.size()),
                                    &stmt, &tail);
  // Wrapped before rc is checked, so that a statement SQLite allocated is finalized on every
  // return path.
  Statement statement(connection, stmt);
  if (rc != SQLITE_OK) return connection.error(rc);
  // SQLite gives a null statement for text holding only whitespace or comments.
  if (stmt == nullptr) return StoreError::sqlite(SQLITE_MISUSE, "empty statement");
  const std::string_view rest(tail, sql.data() + sql.size() - tail);
  // Anything after the first statement other than whitespace and semicolons is refused rather than
  // ignored: "SELECT 1;" passes, "SELECT 1; SELECT 2" fails.
  if (rest.find_first_not_of(" \t\r\n;") != std::string_view::npos) {
    return StoreError::sqlite(SQLITE_MISUSE, "more than one statement");
  }
  return statement;
}

Result<void> Statement::bind_texts(std::initializer_list<std::string_view> values) {
  const int expected = sqlite3_bind_parameter_count(stmt_.get());
  // For example, a statement with two placeholders given three values fails here, before anything
  // is bound.
  if (values.size() != static_cast<std::size_t>(expected)) {
    return StoreError::sqlite(SQLITE_RANGE, fmt::format("wrong number of parameters: {} given, {} expected",
                                                        values.size(), expected));
  }
  // SQLite numbers parameters from 1.
  int index = 1;
  for (std::string_view value : values) {
    // SQLite copies the text; an empty view may have no data pointer, which would bind NULL.
    const char* data = value.data() != nullptr ? value.data() : "";
    const int rc = sqlite3_bind_text64(stmt_.get(), index, data, value.size(), SQLITE_TRANSIENT,
                                       SQLITE_UTF8);
    if (rc != SQLITE_OK) return connection_->error(rc);
    ++index;
  }
  return {};
}

Result<bool> Statement::step() {
  const int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return connection_->error(rc);
}

Result<std::string> Statement::column_text(int index) {
  const int type = sqlite3_column_type(stmt_.get(), index);
  if (type != SQLITE_TEXT) {
    const char* name = sqlite3_column_name(stmt_.get(), index);
    return StoreError::sqlite(SQLITE_MISMATCH, fmt::format("column {} ({}) holds {}, not TEXT", index,
                                                           name ? name : "?", type_name(type)));
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), index));
  // The type was TEXT, so a null here means the conversion could not allocate.
  if (text == nullptr) return connection_->error(SQLITE_NOMEM);
  const int size = sqlite3_column_bytes(stmt_.get(), index);
  return std::string(text, static_cast<std::size_t>(size));
}

Result<void> execute(Connection& connection, std::string_view sql,
                     std::initializer_list<std::string_view> values) {
  auto statement = Statement::prepare(connection, sql);
  if (!statement) return statement.error();
  if (auto bound = statement->bind_texts(values); !bound) return bound.error();
  auto row = statement->step();
  if (!row) return row.error();
  // A row means the statement yields results, which execute would never read.
  if (*row) return StoreError::sqlite(SQLITE_MISUSE, "statement returned rows");
  return {};
}

}  // namespace pos_core::store::sqlite
