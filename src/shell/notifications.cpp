/*
 * Shows desktop notifications through libnotify, which is set up on first use and entered by one
 * thread at a time.
 */
#include "shell/notifications.hpp"

#include <glib.h>
#include <libnotify/notify.h>

#include <mutex>

namespace tallowen::shell {

namespace {

class DesktopNotifier final : public Notifier {
 public:
  bool available() override {
    std::lock_guard guard(mutex_);
    if (!init()) return false;
    // Only the call's success matters; the strings are freed unread, and stay null, which g_free
    // accepts, if it fails.
    char *name = nullptr, *vendor = nullptr, *version = nullptr, *spec = nullptr;
    const bool ok = notify_get_server_info(&name, &vendor, &version, &spec);
    g_free(name);
    g_free(vendor);
    g_free(version);
    g_free(spec);
    return ok;
  }

  void post(const std::string& title, const std::string& body) override {
    std::lock_guard guard(mutex_);
    if (!init()) return;
    // With -1 the length runs to the first NUL, so a body holding one is cut there.
    gchar* escaped = g_markup_escape_text(body.c_str(), -1);
    NotifyNotification* n = notify_notification_new(title.c_str(), escaped, "com.tallowen.app");
    g_free(escaped);
    GError* error = nullptr;
    if (!notify_notification_show(n, &error)) g_clear_error(&error);  // no service: nothing to do
    g_object_unref(n);
  }

 private:
  // Call with mutex_ held; a failed set-up is tried again on the next call.
  bool init() {
    if (!initialised_) initialised_ = notify_init("Tallowen");
    return initialised_;
  }
  std::mutex mutex_;
  bool initialised_ = false;
};

}  // namespace

Notifier& desktop_notifier() {
  static DesktopNotifier notifier;
  return notifier;
}

}  // namespace tallowen::shell
