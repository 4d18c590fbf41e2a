// Tallowen: local-first invoicing and small-business billing.

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "shell/asset_store.hpp"
#include "shell/program.hpp"

// The locals below are bound to the parser, which writes into them during the parse, so each keeps
// its initial value when its option is not given.
int main(int argc, char** argv) {
  using namespace tallowen;
  CLI::App app{"Tallowen: local-first invoicing and small-business billing", "tallowen"};
  app.set_version_flag("--version", std::string(TALLOWEN_VERSION));
  bool headless = false;
  bool browser = false;
  // Stays empty unless the option is given, so that run_program can tell "not given" from a named
  // folder.
  std::optional<std::string> data_dir;
  int port = 0;
  auto* headless_flag =
      app.add_flag("--headless", headless, "Serve the page only, without opening a window or a browser");
  // Giving both flags is a parse error, so the choice of mode further down never meets the two
  // together.
  app.add_flag("--browser", browser, "Open the page in the default browser instead of a window")
      ->excludes(headless_flag);
  app.add_option("--data-dir", data_dir,
                 "Folder that holds the database and attachments (default: TALLOWEN_DATA_DIR, else "
                 "$XDG_DATA_HOME/com.tallowen.app)");
  app.add_option("--port", port, "Loopback port to serve on (default: chosen by the system)")
      ->check(CLI::Range(0, 65535));
  // Returns from main on --help, --version or a bad argument, so nothing below runs in those
  // cases.
  CLI11_PARSE(app, argc, argv);

  shell::ProgramOptions options;
  options.mode = headless ? shell::ShowMode::Headless : browser ? shell::ShowMode::Browser : shell::ShowMode::Default;
  options.data_dir = data_dir;
  options.port = port;
#ifdef TALLOWEN_SERVE_FIXTURE_PAGE
  const auto& assets = shell::fixture_page_assets();  // the test build's small page
#else
  const auto& assets = shell::embedded_page_assets();
#endif
  return shell::run_program(std::move(options), assets, argc, argv);
}
