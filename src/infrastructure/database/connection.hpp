#pragma once
// One SQLite connection and its statements. A connection is used by one
// thread at a time (the pool hands it out exclusively). Every statement is a
// constant SQL text with ? parameters; values are only ever bound.

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "domain/app_error.hpp"
#include "domain/record_fields.hpp"

namespace tallowen::db {

// A value to bind to a parameter.
struct Null {};

class Statement;

// Whether a connection may write: ReadOnly opens an existing file only and
// never changes it.
enum class OpenMode { ReadWrite, ReadOnly };

struct WriteTurns;

class Connection {
 public:
  // Opens (creating when missing, unless read-only) the database file by its
  // path, then sends the connection pragmas: foreign keys on, synchronous
  // FULL, busy timeout, then the page cache (16 MiB), no memory mapping, the
  // process-wide soft limit on SQLite's memory (40 MiB) and the bound of a
  // statistics pass. A failing pragma is the database error.
  static Result<std::unique_ptr<Connection>> open(const std::string& path, OpenMode mode = OpenMode::ReadWrite);
  // Finalizes the cached statements; a connection that keeps statistics
  // brings them up to date first for the tables it used (outside a
  // transaction only).
  ~Connection();

  // From now on keeps the query planner's statistics up to date: a bounded
  // PRAGMA optimize now and when the connection closes, on databases of
  // 4 MiB or more. Never waits for a lock; a pass that cannot run is skipped.
  void keep_statistics();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs one or more statements with no parameters and no rows to read.
  Status exec_script(std::string_view sql);

  // A prepared statement for the SQL text, reused from the connection's
  // cache. The statement is reset and its bindings cleared.
  Result<Statement> prepare(std::string_view sql);

  // True while no transaction is open.
  bool autocommit() const;
  std::int64_t changes() const;
  sqlite3* handle() const { return db_; }

  std::chrono::steady_clock::time_point opened_at() const { return opened_at_; }

  // The connection's last error as text, for diagnostics only.
  std::string last_error() const;

 private:
  friend class Transaction;
  // Runs an optimize pragma without waiting for locks; failures are ignored.
  void optimize(const char* pragma);
  // After a commit to the write-ahead log: the lock is free again, so the
  // writers' turn held by the transaction goes to the next one, before the
  // log is checkpointed as SQLite's own hook would (past 1,000 pages).
  static int after_commit(void* connection, sqlite3* db, const char* name, int pages);
  bool keeps_statistics_ = false;
  WriteTurns* held_turn_ = nullptr;  // the turn of the transaction open on it
  explicit Connection(sqlite3* db) : db_(db), opened_at_(std::chrono::steady_clock::now()) {}
  sqlite3* db_;
  std::chrono::steady_clock::time_point opened_at_;
  // Looked up by the SQL text as given, without copying it.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> cache_;
};

// A cursor over one statement of a connection's cache. Resets the statement
// when it goes away.
class Statement {
 public:
  Statement(Statement&& other) noexcept : conn_(other.conn_), stmt_(other.stmt_) { other.stmt_ = nullptr; }
  Statement& operator=(Statement&&) = delete;
  ~Statement();

  Status bind(int index, std::int64_t value);
  Status bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Status bind(int index, bool value) { return bind(index, static_cast<std::int64_t>(value ? 1 : 0)); }
  Status bind(int index, std::string_view value);
  Status bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Status bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Status bind(int index, Null);
  Status bind_blob(int index, std::string_view bytes);
  // An enumeration binds as its text.
  template <class E>
    requires fields::TextEnum<E>
  Status bind(int index, E value) {
    return bind(index, fields::enum_text(value));
  }
  template <class T>
  Status bind(int index, const std::optional<T>& value) {
    if (!value) return bind(index, Null{});
    return bind(index, *value);
  }

  template <class... Args>
  Status bind_all(const Args&... args) {
    int index = 0;
    Status status;
    ((status = status ? bind(++index, args) : status), ...);
    return status;
  }

  // Steps once: true when a row is ready, false when done.
  Result<bool> step();
  // Steps to the end, ignoring rows.
  Status run();

  int column_count() const;
  std::string_view column_name(int index) const;
  // The index of the result column of that exact name, or -1.
  int column_index(std::string_view name) const;
  int column_type(int index) const;  // SQLITE_INTEGER, SQLITE_TEXT, ...
  std::int64_t column_int(int index) const;
  std::string_view column_text(int index) const;
  std::string_view column_blob(int index) const;

  sqlite3_stmt* handle() const { return stmt_; }

 private:
  friend class Connection;
  Statement(Connection* conn, sqlite3_stmt* stmt) : conn_(conn), stmt_(stmt) {}
  AppError error(std::string_view what) const;
  Connection* conn_;
  sqlite3_stmt* stmt_;
};

// A write transaction: BEGIN IMMEDIATE on construction through begin(),
// ROLLBACK on destruction unless committed. The process's write
// transactions on one database file begin in the order they were asked
// for: each waits for those asked before it to end (to give the lock back:
// a commit's checkpoint of the log follows without holding anyone up), then
// for the lock, all within the busy wait (5 s), after which it is the
// database error "database is locked". So a writer is never passed over by
// writers that came after it, whose transactions each hold the lock for a
// moment only.
class Transaction {
 public:
  static Result<Transaction> begin(Connection& conn);
  Transaction(Transaction&& other) noexcept : conn_(other.conn_) { other.conn_ = nullptr; }
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();
  Status commit();
  Connection& connection() { return *conn_; }

 private:
  explicit Transaction(Connection* conn) : conn_(conn) {}
  Connection* conn_;
};

}  // namespace tallowen::db
