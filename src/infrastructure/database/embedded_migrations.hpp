#pragma once
// The schema step files compiled into the program (generated at build time
// from migrations/*.sql).

#include <cstdint>
#include <string_view>
#include <vector>

namespace tallowen::db {

struct EmbeddedMigrationFile {
  std::int64_t version;
  std::string_view file_stem;  // "0001_foundation"
  std::string_view sql;
};

const std::vector<EmbeddedMigrationFile>& embedded_migration_files();

}  // namespace tallowen::db
