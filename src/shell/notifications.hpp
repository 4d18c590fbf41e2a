#pragma once
// Desktop notifications through the session's notification service.

#include <string>

namespace tallowen::shell {

class Notifier {
 public:
  virtual ~Notifier() = default;
  // Whether a notification service answers.
  virtual bool available() = 0;
  // Posts a notification; does nothing when no service answers.
  virtual void post(const std::string& title, const std::string& body) = 0;
};

// The desktop's service (libnotify over D-Bus). Bodies are escaped, since the
// service reads a subset of markup in them.
Notifier& desktop_notifier();

}  // namespace tallowen::shell
