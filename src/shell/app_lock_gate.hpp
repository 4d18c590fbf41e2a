#pragma once
// The application lock as the command bridge holds it. While a PIN or
// password is set and the page is locked, the bridge runs only what the lock
// screen needs (`security_status`, `security_unlock`, `biometric_status`,
// `biometric_authenticate`); every other command and plug-in call is answered
// with the locked error (HTTP 423, code "locked") and nothing runs.
//
// - The program starts locked: a page that loads, or reloads, finds the
//   business commands shut until the right secret is given.
// - `lock()`: the page covered itself with the lock screen (after the idle
//   time, or when a lock was just set); it sends "shell:lock".
// - A successful `security_unlock` opens the gate; so does a successful
//   `security_disable`.
// - When no secret is set there is nothing to hold: the first refused call
//   finds that out (one read of the lock row) and opens the gate. When the
//   row cannot be read, the gate stays shut.
//
// Thread-safe; the read of the lock row runs on the caller's thread.

#include <functional>
#include <mutex>
#include <string_view>

#include "commands/dispatcher.hpp"
#include "domain/app_error.hpp"

namespace tallowen::shell {

// The name the page sends when it locks itself.
inline constexpr std::string_view lock_page_request = "shell:lock";
inline constexpr int locked_status = 423;
inline constexpr const char* locked_error_json =
    R"({"code":"locked","message":"Tallowen is locked. Unlock it to continue."})";

class AppLockGate {
 public:
  // `lock_is_set` answers whether a PIN or password is set.
  explicit AppLockGate(std::function<Result<bool>()> lock_is_set) : lock_is_set_(std::move(lock_is_set)) {}

  // Whether the command (or plug-in call) may run now.
  bool admits(std::string_view command);
  void lock();
  // Sees a command's answer (a right secret opens the gate).
  void observe(std::string_view command, const cmd::CommandAnswer& answer);
  bool locked() const;

  // The commands that run while locked.
  static bool open_while_locked(std::string_view command);

 private:
  std::function<Result<bool>()> lock_is_set_;
  mutable std::mutex mutex_;
  bool locked_ = true;
};

}  // namespace tallowen::shell
