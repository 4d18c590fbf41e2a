// Every connection keeps SQLite's temporary files (temporary tables and
// indexes, statement journals) in memory.

#include <gtest/gtest.h>

#include "infrastructure/database/pool.hpp"
#include "infrastructure/database/records.hpp"
#include "support/temp_dir.hpp"

namespace tallowen::db {
namespace {

TEST(Connection, KeepsTemporaryFilesInMemory) {
  testing::TempDir dir;
  auto pool = Pool::open(dir.file("temp.sqlite"), {});
  ASSERT_TRUE(pool) << pool.error().diagnostic();
  auto conn = (*pool)->acquire();
  ASSERT_TRUE(conn) << conn.error().diagnostic();
  const auto store = query_value<std::int64_t>(**conn, "PRAGMA temp_store");
  ASSERT_TRUE(store && *store);
  EXPECT_EQ(**store, 2);  // MEMORY
}

}  // namespace
}  // namespace tallowen::db
