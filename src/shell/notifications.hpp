#pragma once
// Desktop notifications through the session's notification service.

#include <string>

#include "application/notifications/notifier.hpp"

namespace tallowen::shell {

// The application's view of the service, which this layer implements.
using Notifier = notifications::Notifier;

// The desktop's service (libnotify over D-Bus). Bodies are escaped, since the
// service reads a subset of markup in them.
Notifier& desktop_notifier();

}  // namespace tallowen::shell
