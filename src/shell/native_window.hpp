#pragma once
// The native window: GTK 3 with a WebKitGTK web view on the page. Built only
// when WebKitGTK is there (TALLOWEN_HAS_WEBKIT).

#include <memory>
#include <string>

#include "shell/app_config.hpp"
#include "shell/plugins.hpp"

namespace tallowen::shell {

class NativeWindow final : public DialogService {
 public:
  // Whether this build has the window and a display can be opened (which
  // also sets GTK up); false otherwise.
  static bool open_display(int& argc, char**& argv);

  // Creates the window (visible at once, before the page loads).
  explicit NativeWindow(const WindowConfig& config);
  ~NativeWindow() override;

  // Loads the address (the sign-in address) and runs the event loop until
  // the window is closed, quit() is called or SIGINT/SIGTERM arrives.
  // Navigation is confined to `origin`.
  void run(const std::string& address, const std::string& origin);
  // May be called from any thread.
  void quit();

  // File choosers, run on the window's thread; callable from any other
  // thread (the caller waits for the user's answer).
  std::vector<std::string> open(const OpenDialogOptions& options) override;
  std::optional<std::string> save(const SaveDialogOptions& options) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tallowen::shell
