/*
 * Brings a database's schema up to date step by step and tells whether an existing schema is what
 * its recorded steps would make. The runner creates the record table, stops unless the recorded
 * steps compare as known, then runs each missing step and records it in the same transaction. The
 * schema check replays the recorded steps through that runner in an in-memory database and
 * compares both schemas as sorted lists of tokenized objects. Checksums tie the two paths
 * together: they prove that a recorded step is the listed one, and they key the process-wide cache
 * of replayed schemas.
 */
#include "infrastructure/database/migrations.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/embedded_migrations.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::db {

namespace {

// Run at every start, so IF NOT EXISTS keeps existing records. On an empty database it leaves a
// table without rows, which compares as Known and lets every step run.
constexpr std::string_view create_bookkeeping = R"(CREATE TABLE IF NOT EXISTS _schema_migrations (
  version INTEGER PRIMARY KEY,
  description TEXT NOT NULL,
  installed_on TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  success INTEGER NOT NULL,
  checksum BLOB NOT NULL,
  execution_time INTEGER NOT NULL
))";

struct AppliedStep {
  std::int64_t version = 0;
  bool success = false;
  std::string checksum;  // raw bytes
};

// The tokens of an SQL text: spacing and comments dropped, unquoted words
// in lower case, quoted strings and names as written.
std::vector<std::string> sql_tokens(std::string_view sql) {
  std::vector<std::string> out;
  std::size_t at = 0;
  // Bytes from 0x80 up count as word characters, so a UTF-8 name stays one token.
  const auto word_char = [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; };
  while (at < sql.size()) {
    const unsigned char c = static_cast<unsigned char>(sql[at]);
    if (std::isspace(c)) {
      ++at;
    } else if (sql.substr(at, 2) == "--") {
      // A comment left open at the end of the text ends the scan instead of looping.
      const std::size_t end = sql.find('\n', at);
      at = end == std::string_view::npos ? sql.size() : end + 1;
    } else if (sql.substr(at, 2) == "/*") {
      const std::size_t end = sql.find("*/", at + 2);
      at = end == std::string_view::npos ? sql.size() : end + 2;
    } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
      // A quoted string or name runs to its closing quote; a doubled quote
      // stands for one inside it.
      const char close = c == '[' ? ']' : static_cast<char>(c);
      std::size_t end = at + 1;
      for (;;) {
        end = sql.find(close, end);
        if (end == std::string_view::npos) {
          end = sql.size();
          break;
        }
        // Brackets have no doubled form, so the first ] closes them. For the seven characters
        // 'it''s' the search finds index 3, sees a quote at 4 and resumes at 5, finds 6 and ends
        // at 7: one token, quotes included.
        if (close != ']' && end + 1 < sql.size() && sql[end + 1] == close) {
          end += 2;
          continue;
        }
        ++end;
        break;
      }
      out.emplace_back(sql.substr(at, end - at));
      at = end;
    } else if (word_char(c)) {
      std::size_t end = at;
      while (end < sql.size() && word_char(static_cast<unsigned char>(sql[end]))) ++end;
      std::string word(sql.substr(at, end - at));
      for (char& ch : word) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      out.push_back(std::move(word));
      at = end;
    } else {
      // Any other character is a token by itself, so <= gives two tokens, < and =.
      out.emplace_back(1, static_cast<char>(c));
      ++at;
    }
  }
  return out;
}

// One row of sqlite_schema, its SQL as tokens (none for the indexes that
// constraints make).
struct SchemaObject {
  std::string type;
  std::string name;
  std::string table;
  std::optional<std::vector<std::string>> sql;
  // Compares the members in order, the SQL tokens last; both the sorting and the equality of whole
  // schemas rest on it.
  auto operator<=>(const SchemaObject&) const = default;
};

Result<std::vector<SchemaObject>> read_schema_objects(Connection& conn) {
  std::vector<SchemaObject> out;
  auto stmt = TRY(conn.prepare("SELECT type, name, tbl_name, sql FROM sqlite_schema"));
  while (TRY(stmt.step())) {
    SchemaObject o{std::string(stmt.column_text(0)), std::string(stmt.column_text(1)),
                   std::string(stmt.column_text(2)), std::nullopt};
    // A NULL must stay distinct from an empty token list, so it is left as no value.
    if (stmt.column_type(3) != SQLITE_NULL) o.sql = sql_tokens(stmt.column_text(3));
    out.push_back(std::move(o));
  }
  // Sorted so that two databases compare equal whatever order their rows come in.
  std::sort(out.begin(), out.end());
  return out;
}

// A statistics table as SQLite's ANALYZE makes it.
bool statistics_table(const SchemaObject& o) {
  static const std::vector<SchemaObject> made{
      {"table", "sqlite_stat1", "sqlite_stat1", sql_tokens("CREATE TABLE sqlite_stat1(tbl,idx,stat)")},
      {"table", "sqlite_stat4", "sqlite_stat4", sql_tokens("CREATE TABLE sqlite_stat4(tbl,idx,neq,nlt,ndlt,sample)")}};
  return std::find(made.begin(), made.end(), o) != made.end();
}

// The schema objects that the steps make in an empty database of its own;
// none when they cannot be run there. Made once per list of steps (known by
// their checksums) and kept for the process.
Result<std::optional<std::vector<SchemaObject>>> schema_made_by(const std::vector<Migration>& steps) {
  static std::mutex lock;
  static std::map<std::string, std::optional<std::vector<SchemaObject>>> made_before;
  std::string key;
  // Each checksum is 48 bytes, so the joined key is unambiguous: two steps give 96 bytes, in list
  // order.
  for (const auto& m : steps) key.append(reinterpret_cast<const char*>(m.checksum.data()), m.checksum.size());
  // Held while the schema is being made, so a second thread asking for the same steps waits and
  // then finds the result. The runner called below must therefore never come back into this
  // function, as the mutex is not recursive.
  const std::lock_guard guard(lock);
  if (const auto it = made_before.find(key); it != made_before.end()) return it->second;
  auto conn = TRY(Connection::open(":memory:"));
  std::optional<std::vector<SchemaObject>> objects;
  // Steps that fail to run leave no value, and that outcome is cached too; an error from opening
  // or reading returns early and is not cached. The runner also creates the record table here, so
  // it appears on both sides of the comparison.
  if (run_migrations(*conn, steps)) objects = TRY(read_schema_objects(*conn));
  made_before.emplace(std::move(key), objects);
  return objects;
}

}  // namespace

const std::vector<Migration>& schema_migrations() {
  static const std::vector<Migration> steps = [] {
    std::vector<Migration> out;
    for (const auto& file : embedded_migration_files()) {
      // "0001_foundation" gives "foundation". Without an underscore, npos + 1 wraps to 0 and the
      // whole stem is kept.
      std::string description(file.file_stem.substr(file.file_stem.find('_') + 1));
      std::replace(description.begin(), description.end(), '_', ' ');
      out.push_back({file.version, std::move(description), file.sql, crypto::sha384(file.sql)});
    }
    // The runner applies steps in list order, and the schema check matches them by position
    // against records read by version, so the list must ascend.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.version < b.version; });
    return out;
  }();
  return steps;
}

Result<RecordedSteps> compare_recorded_steps(Connection& conn, const std::vector<Migration>& migrations) {
  std::vector<AppliedStep> applied;
  {
    auto stmt = TRY(conn.prepare("SELECT version, success, checksum FROM _schema_migrations ORDER BY version"));
    while (TRY(stmt.step()))
      applied.push_back({stmt.column_int(0), stmt.column_int(1) != 0, std::string(stmt.column_blob(2))});
  }
  // Checked before anything else, so a failed step wins even over an unknown one.
  if (std::any_of(applied.begin(), applied.end(), [](const auto& a) { return !a.success; }))
    return RecordedSteps::Failed;
  std::map<std::int64_t, const Migration*> known;
  for (const auto& m : migrations) known[m.version] = &m;
  const std::int64_t last = known.empty() ? 0 : known.rbegin()->first;
  bool newer = false;
  for (const auto& a : applied) {
    const auto it = known.find(a.version);
    if (it == known.end()) {
      // With steps 1, 2 and 4 listed, a recorded 3 is Unknown, while a recorded 5 is only Newer.
      if (a.version <= last) return RecordedSteps::Unknown;
      newer = true;
      continue;
    }
    const auto& sum = it->second->checksum;
    if (a.checksum != std::string_view(reinterpret_cast<const char*>(sum.data()), sum.size()))
      return RecordedSteps::Unknown;
  }
  return newer ? RecordedSteps::Newer : RecordedSteps::Known;
}

Result<bool> schema_made_by_recorded_steps(Connection& conn, const std::vector<Migration>& migrations) {
  std::vector<Migration> recorded;
  {
    auto stmt = TRY(conn.prepare("SELECT version, success, checksum FROM _schema_migrations ORDER BY version"));
    while (TRY(stmt.step())) {
      const std::size_t i = recorded.size();
      // The records must be a gapless prefix of the list: with 1, 2, 3 listed, records 1 and 3
      // differ at position 1 and give false.
      if (i >= migrations.size() || stmt.column_int(0) != migrations[i].version || stmt.column_int(1) != 1)
        return false;
      const auto& sum = migrations[i].checksum;
      if (stmt.column_blob(2) != std::string_view(reinterpret_cast<const char*>(sum.data()), sum.size())) return false;
      recorded.push_back(migrations[i]);
    }
  }
  if (recorded.empty()) return false;
  auto objects = TRY(read_schema_objects(conn));
  // Dropped before comparing, since ANALYZE may have added them to a database in use.
  std::erase_if(objects, statistics_table);

  // Only the recorded steps are replayed, so a database holding three of five steps is measured
  // against the schema of those three.
  const auto made = TRY(schema_made_by(recorded));
  return made && *made == objects;
}

Status run_migrations(Connection& conn, const std::vector<Migration>& migrations) {
  // Every stop is the internal error; the underlying message is not kept.
  auto stop = [] { return fail(AppError::internal()); };

  if (!conn.exec_script(create_bookkeeping)) return stop();
  const auto recorded_steps = compare_recorded_steps(conn, migrations);
  if (!recorded_steps || *recorded_steps != RecordedSteps::Known) return stop();

  std::map<std::int64_t, std::string> recorded;
  {
    auto stmt = conn.prepare("SELECT version, checksum FROM _schema_migrations");
    if (!stmt) return stop();
    for (;;) {
      auto row = stmt->step();
      if (!row) return stop();
      if (!*row) break;
      recorded[stmt->column_int(0)] = std::string(stmt->column_blob(1));
    }
  }

  for (const auto& m : migrations) {
    const std::string checksum(reinterpret_cast<const char*>(m.checksum.data()), m.checksum.size());
    if (auto it = recorded.find(m.version); it != recorded.end()) {
      if (it->second != checksum) return stop();
      continue;
    }
    const auto started = std::chrono::steady_clock::now();
    // Returning early from here on destroys the transaction uncommitted, which rolls back the
    // step's changes together with its record.
    auto tx = Transaction::begin(conn);
    if (!tx) return stop();
    if (!conn.exec_script(m.sql)) return stop();
    {
      // The time is stored as -1 at first because the measured span includes the commit.
      auto stmt = conn.prepare(
          "INSERT INTO _schema_migrations (version, description, success, checksum, execution_time) "
          "VALUES (?, ?, 1, ?, -1)");
      if (!stmt || !stmt->bind(1, m.version) || !stmt->bind(2, m.description) || !stmt->bind_blob(3, checksum) ||
          !stmt->run())
        return stop();
    }
    if (!tx->commit()) return stop();
    const auto nanos =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count();
    // Runs after the commit, in nanoseconds. If it fails the runner stops, but the step stays
    // recorded with -1 and the next run skips it.
    if (!execute(conn, "UPDATE _schema_migrations SET execution_time = ? WHERE version = ?",
                 static_cast<std::int64_t>(nanos), m.version))
      return stop();
  }
  return {};
}

}  // namespace tallowen::db
