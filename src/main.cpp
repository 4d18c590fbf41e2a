// Tallowen: local-first invoicing and small-business billing.

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <cstdio>
#include <optional>
#include <string>

#include "infrastructure/database/database.hpp"
#include "infrastructure/files/app_paths.hpp"

int main(int argc, char** argv) {
  using namespace tallowen;
  CLI::App app{"Tallowen: local-first invoicing and small-business billing", "tallowen"};
  app.set_version_flag("--version", std::string(TALLOWEN_VERSION));
  bool headless = false;
  bool browser = false;
  std::optional<std::string> data_dir;
  int port = 0;
  app.add_flag("--headless", headless, "Serve the page only, without opening a window or a browser");
  app.add_flag("--browser", browser, "Open the page in the default browser instead of a window");
  app.add_option("--data-dir", data_dir, "Folder that holds the database and attachments");
  app.add_option("--port", port, "Loopback port to serve on (default: chosen by the system)")->check(CLI::Range(0, 65535));
  CLI11_PARSE(app, argc, argv);

  auto dir = files::resolve_data_dir(data_dir);
  if (!dir) {
    std::fprintf(stderr, "Tallowen could not start: %s\n", dir.error().text().c_str());
    return 1;
  }
  if (auto s = files::ensure_private_dir(*dir); !s) {
    std::fprintf(stderr, "Tallowen could not start: %s\n", s.error().text().c_str());
    return 1;
  }
  const auto db_path = (*dir / files::database_file_name).string();
  auto pool = db::initialize_database(db_path);
  if (!pool) {
    std::fprintf(stderr, "Tallowen could not start: %s\n", pool.error().text().c_str());
    return 1;
  }
  std::printf("Tallowen %s: data folder %s, database %s ready (%zu schema steps).\n", TALLOWEN_VERSION,
              dir->c_str(), db_path.c_str(), db::schema_migrations().size());
  return 0;
}
