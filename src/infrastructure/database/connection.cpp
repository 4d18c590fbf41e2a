#include "infrastructure/database/connection.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "infrastructure/database/checked_sum.hpp"
#include "infrastructure/database/write_transaction.hpp"

namespace tallowen::db {

namespace {
constexpr int busy_timeout_ms = 5000;

// Memory, chosen by measurement on generated data (a 100,000-invoice
// company reads about 15 MB of index pages for the start-up payload, which
// the page re-reads on every focus of the window):
// - a 16 MiB page cache per connection: with SQLite's 2 MB default, or any
//   cache smaller than those pages, every read of the payload fetched them
//   from the file again and took more than twice as long;
// - no memory mapping: measured slower here, and every mapped page that a
//   query passes over counts as resident;
// - a process-wide soft limit of 40 MiB on SQLite's memory, so that five
//   warm connections cannot take the program past its memory goal: near the
//   limit a connection reuses its own cache pages instead of adding more;
// - a bound on the rows that a statistics pass reads per index (SQLite
//   3.46 and later bound it themselves);
// - temporary tables, indexes and statement journals in memory instead of
//   files: a 5,000-customer import wrote about 320,000 times to temporary
//   files, and imports took 30-38% less time without them.
constexpr const char* memory_pragmas =
    "PRAGMA cache_size = -16384; PRAGMA mmap_size = 0; PRAGMA soft_heap_limit = 41943040; "
    "PRAGMA analysis_limit = 400; PRAGMA temp_store = MEMORY;";
// The planner's statistics, kept up to date as SQLite recommends for
// long-lived connections: when a connection starts keeping them (SQLite 3.46
// and later then look at every table) and when it closes (the tables it
// used). A database of less than 4 MiB is left without them: every query is
// fast there anyway, and a statistics pass is a write that waits for the
// disk.
constexpr const char* optimize_on_open = "PRAGMA optimize = 0x10002";
constexpr const char* optimize_on_close = "PRAGMA optimize";
constexpr std::int64_t statistics_minimum_bytes = 4 * 1024 * 1024;

AppError sqlite_error(sqlite3* db, std::string_view what) {
  return AppError::database(fmt::format("{}: {}", what, db ? sqlite3_errmsg(db) : "out of memory"));
}
}  // namespace

Result<std::unique_ptr<Connection>> Connection::open(const std::string& path, OpenMode mode) {
  sqlite3* raw = nullptr;
  const int access = mode == OpenMode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  const int flags = access | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  if (rc != SQLITE_OK) {
    auto err = sqlite_error(raw, "open");
    sqlite3_close_v2(raw);
    return fail(err);
  }
  std::unique_ptr<Connection> conn(new Connection(raw));
  sqlite3_busy_timeout(raw, busy_timeout_ms);
  sqlite3_wal_hook(raw, &Connection::after_commit, conn.get());
  if (register_checked_sum(raw) != SQLITE_OK) return fail(sqlite_error(raw, "checked_sum"));
  TRY(conn->exec_script("PRAGMA foreign_keys = ON; PRAGMA synchronous = FULL;"));
  // The pragma silently does nothing inside a transaction or when the
  // library lacks foreign keys; make sure it took.
  auto check = TRY(conn->prepare("PRAGMA foreign_keys"));
  if (!TRY(check.step()) || check.column_int(0) != 1) return fail(AppError::database("foreign keys could not be enabled"));
  TRY(conn->exec_script(memory_pragmas));
  return conn;
}

void Connection::keep_statistics() {
  if (keeps_statistics_) return;
  keeps_statistics_ = true;
  optimize(optimize_on_open);
}

void Connection::optimize(const char* pragma) {
  // Statistics are an optimisation: a database that cannot take them now
  // (read-only, or locked by a writer) is used without them, and nothing
  // waits for another connection's lock for them.
  sqlite3_stmt* size = nullptr;
  std::int64_t bytes = 0;
  if (sqlite3_prepare_v2(db_, "SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()", -1,
                         &size, nullptr) == SQLITE_OK &&
      sqlite3_step(size) == SQLITE_ROW)
    bytes = sqlite3_column_int64(size, 0);
  sqlite3_finalize(size);
  if (bytes < statistics_minimum_bytes) return;
  sqlite3_busy_timeout(db_, 0);
  (void)sqlite3_exec(db_, pragma, nullptr, nullptr, nullptr);
  sqlite3_busy_timeout(db_, busy_timeout_ms);
}

Connection::~Connection() {
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  if (keeps_statistics_ && autocommit()) optimize(optimize_on_close);
  sqlite3_close_v2(db_);
}

Status Connection::exec_script(std::string_view sql) {
  std::string text(sql);
  char* message = nullptr;
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string detail = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    return fail(AppError::database(detail));
  }
  return {};
}

Result<Statement> Connection::prepare(std::string_view sql) {
  auto it = cache_.find(sql);
  if (it == cache_.end()) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
    if (rc != SQLITE_OK || stmt == nullptr) {
      sqlite3_finalize(stmt);
      return fail(sqlite_error(db_, "prepare"));
    }
    it = cache_.emplace(std::string(sql), stmt).first;
  }
  sqlite3_reset(it->second);
  sqlite3_clear_bindings(it->second);
  return Statement(this, it->second);
}

bool Connection::autocommit() const { return sqlite3_get_autocommit(db_) != 0; }
std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }
std::string Connection::last_error() const { return sqlite3_errmsg(db_); }

Statement::~Statement() {
  if (stmt_) sqlite3_reset(stmt_);
}

AppError Statement::error(std::string_view what) const { return sqlite_error(conn_->handle(), what); }

Status Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) return fail(error("bind"));
  return {};
}

Status Statement::bind(int index, std::string_view value) {
  if (sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
    return fail(error("bind"));
  return {};
}

Status Statement::bind_blob(int index, std::string_view bytes) {
  if (sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT) != SQLITE_OK)
    return fail(error("bind"));
  return {};
}

Status Statement::bind(int index, Null) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) return fail(error("bind"));
  return {};
}

Result<bool> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return fail(error("step"));
}

Status Statement::run() {
  for (;;) {
    if (!TRY(step())) return {};
  }
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

std::string_view Statement::column_name(int index) const {
  const char* name = sqlite3_column_name(stmt_, index);
  return name ? std::string_view(name) : std::string_view();
}

int Statement::column_index(std::string_view name) const {
  const int count = column_count();
  for (int i = 0; i < count; ++i)
    if (column_name(i) == name) return i;
  return -1;
}

int Statement::column_type(int index) const { return sqlite3_column_type(stmt_, index); }
std::int64_t Statement::column_int(int index) const { return sqlite3_column_int64(stmt_, index); }

std::string_view Statement::column_text(int index) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  const int size = sqlite3_column_bytes(stmt_, index);
  return text ? std::string_view(text, static_cast<std::size_t>(size)) : std::string_view();
}

std::string_view Statement::column_blob(int index) const {
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt_, index));
  const int size = sqlite3_column_bytes(stmt_, index);
  return bytes ? std::string_view(bytes, static_cast<std::size_t>(size)) : std::string_view();
}

namespace {

// The writers of the process that are trying to begin a write transaction:
// how many have come and how many of them have begun or given up.
struct WriterLine {
  std::mutex mutex;
  std::condition_variable moved;
  std::uint64_t arrived = 0;
  std::uint64_t left = 0;
};

WriterLine& writer_line() {
  static WriterLine line;
  return line;
}

}  // namespace

// The turns of the process's writers at the write lock of one database
// file, given in the order they asked. SQLite's busy wait polls, sleeping
// longer between tries the longer it has waited (up to 100 ms): a writer
// that has waited a while finds the lock taken again at each try by writers
// that asked after it, and can give up after the whole busy wait while each
// of them held the lock for a moment. Only the writer whose turn it is asks
// SQLite for the lock, so it waits for the holder alone (or for another
// process), and the busy wait bounds the whole wait, turn included.
struct WriteTurns {
  std::mutex mutex;
  std::condition_variable moved;
  std::deque<std::uint64_t> waiting;  // tickets, in the order they were drawn
  std::uint64_t next_ticket = 0;
  bool taken = false;
};

namespace {

// The turns of the file the connection has open; none for a private
// database (in memory or temporary), which no other connection can lock.
WriteTurns* turns_of(sqlite3* db) {
  const char* file = sqlite3_db_filename(db, "main");
  if (file == nullptr || *file == '\0') return nullptr;
  static std::mutex lock;
  static std::map<std::string, std::unique_ptr<WriteTurns>, std::less<>> by_file;
  std::lock_guard guard(lock);
  auto it = by_file.find(std::string_view(file));
  if (it == by_file.end()) it = by_file.emplace(file, std::make_unique<WriteTurns>()).first;
  return it->second.get();
}

// A place in the line of the file's writers.
std::uint64_t draw_ticket(WriteTurns& turns) {
  std::lock_guard guard(turns.mutex);
  turns.waiting.push_back(turns.next_ticket);
  return turns.next_ticket++;
}

// Waits for the ticket's turn until the deadline; false (out of the line)
// when it has not come by then.
bool take_turn(WriteTurns& turns, std::uint64_t ticket, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock guard(turns.mutex);
  if (!turns.moved.wait_until(guard, deadline, [&] { return !turns.taken && turns.waiting.front() == ticket; })) {
    turns.waiting.erase(std::find(turns.waiting.begin(), turns.waiting.end(), ticket));
    turns.moved.notify_all();  // the next may now be first
    return false;
  }
  turns.waiting.pop_front();
  turns.taken = true;
  return true;
}

void give_turn_back(WriteTurns* turns) {
  if (turns == nullptr) return;
  {
    std::lock_guard guard(turns->mutex);
    turns->taken = false;
  }
  turns->moved.notify_all();
}

// BEGIN IMMEDIATE in the ticket's turn (with no turns, at once), within the
// busy wait.
Result<WriteTurns*> begin_in_turn(Connection& conn, WriteTurns* turns, std::uint64_t ticket,
                                  std::chrono::steady_clock::time_point deadline) {
  if (turns == nullptr) {
    TRY(conn.exec_script("BEGIN IMMEDIATE"));
    return turns;
  }
  if (!take_turn(*turns, ticket, deadline)) return fail(AppError::database("database is locked"));
  // SQLite waits for a holder outside the turns for what is left of the
  // busy wait.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  sqlite3_busy_timeout(conn.handle(), static_cast<int>(std::max<std::int64_t>(left.count(), 1)));
  auto begun = conn.exec_script("BEGIN IMMEDIATE");
  sqlite3_busy_timeout(conn.handle(), busy_timeout_ms);
  if (!begun) {
    give_turn_back(turns);
    return fail(begun.error());
  }
  return turns;
}

}  // namespace

Result<Transaction> Transaction::begin(Connection& conn) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(busy_timeout_ms);
  WriteTurns* turns = turns_of(conn.handle());
  const std::uint64_t ticket = turns != nullptr ? draw_ticket(*turns) : 0;
  WriterLine& line = writer_line();
  {
    std::lock_guard guard(line.mutex);
    ++line.arrived;
  }
  auto begun = begin_in_turn(conn, turns, ticket, deadline);
  {
    std::lock_guard guard(line.mutex);
    ++line.left;
  }
  line.moved.notify_all();
  conn.held_turn_ = TRY(begun);
  return Transaction(&conn);
}

int Connection::after_commit(void* connection, sqlite3* db, const char* name, int pages) {
  give_turn_back(std::exchange(static_cast<Connection*>(connection)->held_turn_, nullptr));
  if (pages >= 1000) (void)sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  return SQLITE_OK;
}

void let_waiting_writers_in() {
  WriterLine& line = writer_line();
  std::unique_lock guard(line.mutex);
  const std::uint64_t ahead = line.arrived;
  line.moved.wait(guard, [&] { return line.left >= ahead; });
}

std::uint64_t writers_beginning() {
  WriterLine& line = writer_line();
  std::lock_guard guard(line.mutex);
  return line.arrived - line.left;
}

Status Transaction::commit() {
  if (!conn_) return fail(AppError::database("transaction already finished"));
  auto s = conn_->exec_script("COMMIT");
  if (!s) return s;  // the destructor rolls back
  // Given back after the commit already when it wrote to the log.
  give_turn_back(std::exchange(conn_->held_turn_, nullptr));
  conn_ = nullptr;
  return {};
}

Transaction::~Transaction() {
  if (!conn_) return;
  if (!conn_->autocommit()) conn_->exec_script("ROLLBACK");
  give_turn_back(std::exchange(conn_->held_turn_, nullptr));
}

}  // namespace tallowen::db
