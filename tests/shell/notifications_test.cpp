// The desktop notifier (libnotify over D-Bus) where no notification service
// answers: it says so, and posting returns without doing anything.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "application/notifications/notifications.hpp"
#include "shell/notifications.hpp"

namespace tallowen::shell {
namespace {

TEST(DesktopNotifier, WithoutANotificationServiceNothingIsPosted) {
  // A session bus address where nothing listens: no service can answer.
  const char* before = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tallowen-test-bus", 1);

  Notifier& notifier = desktop_notifier();
  EXPECT_FALSE(notifier.available());
  notifier.post("Invoice <INV-1>", "<b>Pay</b> & thanks");  // returns at once, posts nothing
  EXPECT_FALSE(notifier.available());
  EXPECT_EQ(notifications::permission_state(&notifier), "unsupported");
  const auto test = notifications::notification_test(&notifier);
  ASSERT_FALSE(test);
  EXPECT_EQ(test.error().code(), "unsupported_platform");

  if (saved) setenv("DBUS_SESSION_BUS_ADDRESS", saved->c_str(), 1);
  else unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace tallowen::shell
