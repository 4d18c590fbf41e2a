#pragma once
// The native window (GTK 3 with a WebKitGTK web view on the page) is a module
// of its own, "tallowen-window.so" beside the program, opened only when a
// window is to be shown: a program that only serves (--headless, --browser,
// no display) never maps the window's libraries. This header is all that the
// program and the module share. The module calls nothing of the program:
// what it needs comes in a WindowSpec.

#include <memory>
#include <string>
#include <string_view>

#include "shell/app_config.hpp"
#include "shell/dialogs.hpp"

namespace tallowen::shell {

inline constexpr std::string_view window_module_file = "tallowen-window.so";
inline constexpr const char* window_module_entry = "tallowen_window_module";
// Raised whenever the types below change, so that a module built from other
// sources is refused rather than called.
inline constexpr int window_module_interface = 1;

struct WindowSpec {
  WindowConfig config;
  std::string_view program_name;      // the desktop's name for the program
  std::string_view application_name;  // shown to the user
  std::string_view icon_png;          // the window icon; may be empty
};

class NativeWindow : public DialogService {
 public:
  // Loads the address (the sign-in address) and runs the event loop until
  // the window is closed, quit() is called or SIGINT/SIGTERM arrives.
  // Navigation is confined to `origin`.
  virtual void run(const std::string& address, const std::string& origin) = 0;
  // May be called from any thread.
  virtual void quit() = 0;
  // The file choosers (open, save) run on the window's thread and are
  // callable from any other thread; the caller waits for the user's answer.
};

struct WindowModule {
  std::string_view version;  // the program version it was built with
  int interface = 0;         // window_module_interface when it was built
  // Whether a display can be opened (which also sets GTK up). Called once,
  // before any other thread starts.
  bool (*open_display)(int& argc, char**& argv) = nullptr;
  // Creates the window (visible at once, before the page loads).
  std::unique_ptr<NativeWindow> (*create)(const WindowSpec& spec) = nullptr;
};

// The module's one exported symbol (named by window_module_entry).
using WindowModuleEntry = const WindowModule* (*)();

}  // namespace tallowen::shell
