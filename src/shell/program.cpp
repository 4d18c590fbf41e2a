#include "shell/program.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "application/security/security.hpp"
#include "commands/command_list.hpp"
#include "infrastructure/files/private_files.hpp"
#include "infrastructure/system_opener.hpp"
#include "shell/app_config.hpp"
#include "shell/bridge_server.hpp"
#include "shell/notifications.hpp"
#include "shell/plugins.hpp"
#include "shell/process.hpp"
#include "shell/secrets.hpp"
#include "shell/setup.hpp"
#include "shell/window_loader.hpp"

namespace tallowen::shell {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? std::string() : std::string(v);
}

// Builds the context on a thread of its own with an 8 MiB stack.
AppContext build_context_on_large_stack(const AssetStore& assets) {
  struct Job {
    const AssetStore* assets;
    std::optional<Result<AppContext>> result;
  } job{&assets, std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_t thread;
  if (pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u) != 0 ||
      pthread_create(
          &thread, &attr,
          [](void* data) -> void* {
            auto* j = static_cast<Job*>(data);
            j->result = generated_context(*j->assets);
            return nullptr;
          },
          &job) != 0) {
    fatal("unable to create thread with 8MiB stack");
  }
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  if (!job.result || !*job.result) fatal("the application context could not be built");
  return std::move(**job.result);
}

std::string html_escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// A private file that sends the browser to the sign-in address, so that the
// address never appears on a command line.
std::optional<fs::path> write_redirect_file(const std::string& address) {
  fs::path dir;
  const std::string runtime = env("XDG_RUNTIME_DIR");
  std::error_code ec;
  if (!runtime.empty() && fs::path(runtime).is_absolute() && fs::is_directory(runtime, ec)) {
    dir = runtime;
  } else {
    dir = app_cache_folder();
    if (!create_private_folder(dir)) return std::nullopt;
  }
  auto suffix = random_bytes(8);
  if (!suffix) return std::nullopt;
  const fs::path file = dir / ("tallowen-open-" + hex_encode(*suffix) + ".html");
  const std::string escaped = html_escape(address);
  const std::string html = "<!doctype html>\n<html><head><meta charset=\"utf-8\">"
                           "<meta name=\"referrer\" content=\"no-referrer\">"
                           "<meta http-equiv=\"refresh\" content=\"0;url=" + escaped + "\">"
                           "<title>Tallowen</title></head><body><a href=\"" + escaped +
                           "\">Open Tallowen</a></body></html>\n";
  if (!files::write_file_atomically(file, html)) return std::nullopt;
  return file;
}

// The window module, opened and set up on a display, when the window is to
// be shown; nothing otherwise (the page is then shown in the browser). A
// build with the window whose module cannot be opened ends here.
#ifdef TALLOWEN_HAS_WEBKIT
// Whether the environment names a display to open a window on.
bool display_named() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') return true;
  }
  return false;
}
#endif

const WindowModule* window_module_on_display(ShowMode mode, int& argc, char**& argv) {
#ifdef TALLOWEN_HAS_WEBKIT
  if (mode != ShowMode::Default || !display_named()) return nullptr;
  auto module = load_window_module();
  if (!module) fatal("Tallowen could not open its window: " + module.error());
  return (*module)->open_display(argc, argv) ? *module : nullptr;
#else
  (void)mode;
  (void)argc;
  (void)argv;
  return nullptr;
#endif
}

sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

std::string app_cache_folder() {
  const std::string xdg = env("XDG_CACHE_HOME");
  if (!xdg.empty() && fs::path(xdg).is_absolute()) return (fs::path(xdg) / bundle_identifier).string();
  const std::string home = env("HOME");
  if (!home.empty()) return (fs::path(home) / ".cache" / bundle_identifier).string();
  return (fs::temp_directory_path() / bundle_identifier).string();
}

int run_program(ProgramOptions options, const AssetStore& assets, int& argc, char**& argv) {
  // Every file (the database and its journals included) and every folder
  // made from here on is private: 0600 and 0700.
  platform::keep_created_files_private();

  // The one-time sign-in token: 16 bytes from the entropy source, in Z85.
  auto key = random_bytes(16);
  if (!key) fatal(key.error());
  const std::string token = z85_encode(*key);

  const AppContext context = build_context_on_large_stack(assets);

  const WindowModule* window_module = window_module_on_display(options.mode, argc, argv);
  const bool native = window_module != nullptr;
  if (options.mode == ShowMode::Default && !native) options.mode = ShowMode::Browser;

  // Without a window, the stop signals are taken by sigwait below; they are
  // blocked before any other thread starts, so that every thread inherits it.
  const sigset_t signals = stop_signals();
  if (!native) pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  std::unique_ptr<NativeWindow> window;
  if (native) {
    const std::string icon = packaging_assets().lookup("/tallowen-512.png").value_or(std::string());
    window = window_module->create(WindowSpec{.config = context.window,
                                              .program_name = bundle_identifier,
                                              .application_name = product_name,
                                              .icon_png = icon});
  }

  auto state = setup_application(options.data_dir);
  if (!state) fatal(setup_failure_message(state.error()));
  (*state)->notifier = &desktop_notifier();

  cmd::Dispatcher dispatcher(cmd::command_table(), state->get(), std::max(4u, std::thread::hardware_concurrency()));
  PluginHost::Services services;
  services.app_cache = app_cache_folder();
  services.notifier = &desktop_notifier();
  services.open_path = [](const std::string& path) { return open_with_default_application(path); };
  if (window) services.dialogs = window.get();
  PluginHost plugins(context.capability, std::move(services));

  // The program starts locked when a PIN or password is set.
  AppLockGate app_lock([pool = state->get()->pool]() -> Result<bool> {
    return TRY(security::load_security_status(*pool)).enabled;
  });
  BridgeOptions bridge_options;
  bridge_options.port = options.port;
  bridge_options.app_lock = &app_lock;
  BridgeServer server(*context.assets, dispatcher, plugins, token, bridge_options);
  if (auto started = server.start(); !started) fatal("failed to run Tallowen: " + started.error());

  const std::string address = server.sign_in_address();
  std::printf("Tallowen is ready at %s\n", address.c_str());
  std::fflush(stdout);

  if (window) {
    window->run(address, server.origin());
    server.stop();
    return 0;
  }

  std::optional<fs::path> redirect;
  if (options.mode == ShowMode::Browser) {
    redirect = write_redirect_file(address);
    if (!redirect) {
      std::fprintf(stderr, "Tallowen could not prepare the browser: open the address above.\n");
    } else {
      server.on_signed_in([file = *redirect] {
        std::error_code ec;
        fs::remove(file, ec);
      });
      if (auto opened = open_with_default_application(redirect->string()); !opened)
        std::fprintf(stderr, "Tallowen could not open the browser (%s): open the address above.\n",
                     opened.error().c_str());
    }
  }

  int received = 0;
  while (sigwait(&signals, &received) != 0) {
  }
  server.stop();
  if (redirect) {
    std::error_code ec;
    fs::remove(*redirect, ec);
  }
  return 0;
}

}  // namespace tallowen::shell
