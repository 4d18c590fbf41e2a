#include "infrastructure/database/migrations.hpp"

#include <algorithm>
#include <chrono>
#include <map>

#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/embedded_migrations.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::db {

namespace {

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

}  // namespace

const std::vector<Migration>& schema_migrations() {
  static const std::vector<Migration> steps = [] {
    std::vector<Migration> out;
    for (const auto& file : embedded_migration_files()) {
      std::string description(file.file_stem.substr(file.file_stem.find('_') + 1));
      std::replace(description.begin(), description.end(), '_', ' ');
      out.push_back({file.version, std::move(description), file.sql, crypto::sha384(file.sql)});
    }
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
  if (std::any_of(applied.begin(), applied.end(), [](const auto& a) { return !a.success; }))
    return RecordedSteps::Failed;
  std::map<std::int64_t, const Migration*> known;
  for (const auto& m : migrations) known[m.version] = &m;
  const std::int64_t last = known.empty() ? 0 : known.rbegin()->first;
  bool newer = false;
  for (const auto& a : applied) {
    const auto it = known.find(a.version);
    if (it == known.end()) {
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
    auto tx = Transaction::begin(conn);
    if (!tx) return stop();
    if (!conn.exec_script(m.sql)) return stop();
    {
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
    if (!execute(conn, "UPDATE _schema_migrations SET execution_time = ? WHERE version = ?",
                 static_cast<std::int64_t>(nanos), m.version))
      return stop();
  }
  return {};
}

}  // namespace tallowen::db
