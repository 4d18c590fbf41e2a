#pragma once
// The desktop's notification service as the application reaches it. The
// shell supplies the implementation (libnotify over D-Bus) through the
// application state; tests supply their own. Implementations are called from
// any thread and must be safe to share.

#include <string>
#include <string_view>

namespace tallowen::notifications {

class Notifier {
 public:
  virtual ~Notifier() = default;
  // Whether a notification service answers now.
  virtual bool available() = 0;
  // Posts a notification with a title and a plain-text body and returns at
  // once; nothing reports whether it was shown. Does nothing when no service
  // answers.
  virtual void post(const std::string& title, const std::string& body) = 0;
};

// The permission state the settings answer: "granted" when a service
// answers, "unsupported" when there is none (or no notifier at all). This
// platform asks the user nothing, so "denied" and "prompt" never occur.
inline constexpr std::string_view permission_granted = "granted";
inline constexpr std::string_view permission_unsupported = "unsupported";
std::string permission_state(Notifier* notifier);

}  // namespace tallowen::notifications
