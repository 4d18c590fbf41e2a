/*
 * Decides from one mutex-guarded flag whether a command may run. admits() reads the flag and may
 * clear it, lock() sets it, and observe() clears it after a command that succeeded.
 */
#include "shell/app_lock_gate.hpp"

#include <array>

namespace tallowen::shell {

bool AppLockGate::open_while_locked(std::string_view command) {
  static constexpr std::array<std::string_view, 4> open = {"security_status", "security_unlock", "biometric_status",
                                                           "biometric_authenticate"};
  for (auto name : open)
    if (name == command) return true;
  return false;
}

bool AppLockGate::admits(std::string_view command) {
  if (open_while_locked(command)) return true;
  {
    std::lock_guard guard(mutex_);
    if (!locked_) return true;
  }
  const auto set = lock_is_set_();
  // A failed read and a set secret both refuse; only a successful "not set" goes on to open the
  // gate.
  if (!set || *set) return false;
  std::lock_guard guard(mutex_);
  locked_ = false;
  return true;
}

void AppLockGate::lock() {
  std::lock_guard guard(mutex_);
  locked_ = true;
}

void AppLockGate::observe(std::string_view command, const cmd::CommandAnswer& answer) {
  // A failed unlock leaves the flag as it was.
  if (answer.kind != cmd::CommandAnswer::Kind::Success) return;
  if (command != "security_unlock" && command != "security_disable") return;
  std::lock_guard guard(mutex_);
  locked_ = false;
}

bool AppLockGate::locked() const {
  std::lock_guard guard(mutex_);
  return locked_;
}

}  // namespace tallowen::shell
