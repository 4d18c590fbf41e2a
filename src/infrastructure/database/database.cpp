#include "infrastructure/database/database.hpp"

#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::db {

Result<std::shared_ptr<Pool>> initialize_database(const std::string& path, PoolOptions options) {
  return initialize_database(path, schema_migrations(), options);
}

Result<std::shared_ptr<Pool>> initialize_database(const std::string& path, const std::vector<Migration>& migrations,
                                                  PoolOptions options) {
  if (sqlite3_libversion_number() < minimum_sqlite_version)
    return fail(AppError::database("SQLite library too old"));
  auto pool = TRY(Pool::open(path, options));
  {
    auto conn = TRY(pool->acquire());
    // Write-ahead logging: readers never wait for a writer nor a writer for
    // readers, so writers only queue for each other (within the busy wait)
    // instead of failing as "database is locked"; with synchronous FULL on
    // every connection each commit is on disk before it is answered. The
    // mode stays with the file; its -wal and -shm files belong to it.
    TRY(conn->exec_script("PRAGMA journal_mode = WAL"));
    TRY(run_migrations(*conn, migrations));
  }
  TRY(register_installation(*pool));
  pool->keep_statistics();
  return pool;
}

Status register_installation(Pool& pool) {
  auto conn = TRY(pool.acquire());
  auto existing = query_value<std::string>(*conn, "SELECT value FROM app_settings WHERE key = 'installation_id'");
  if (!existing) return fail(AppError::database(existing.error().message));
  if (*existing) return {};

  const std::string id = crypto::uuid_v4();
  auto tx = TRY(Transaction::begin(*conn));
  TRY(execute(*conn,
              "INSERT INTO devices (id, display_name, platform, created_at, updated_at) "
              "VALUES (?, 'This device', 'linux', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)",
              id));
  TRY(execute(*conn,
              "INSERT INTO app_settings (key, value, updated_at) VALUES ('installation_id', ?, CURRENT_TIMESTAMP)",
              id));
  return tx.commit();
}

}  // namespace tallowen::db
