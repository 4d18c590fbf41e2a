#pragma once
// The application lock: one PIN or password for the whole installation,
// kept as an Argon2id PHC string in the single row of app_security, with the
// idle minutes after which the page locks itself, the biometric flag, and
// the count of wrong secrets with the lock-out that follows them.
//
// Secrets: 4 to 128 characters (Unicode scalar values), not trimmed, any
// text. A secret is never stored, logged or put into an error.
//
// Checking an offered secret (`verify_app_secret`; unlock, update and
// disable start with it):
// - no secret set: passes, nothing written;
// - a lock-out whose end lies after the clock's now: the conflict error
//   saying that the lock is held and for how many more seconds, nothing
//   counted, the secret not looked at;
// - a stored hash that cannot be read, or whose costs lie above the caps of
//   crypto/argon2_phc.hpp: the internal error, nothing counted;
// - otherwise the attempt is counted before the secret is hashed, in one
//   BEGIN IMMEDIATE transaction with the lock-out check (count + 1, and from
//   the fifth a lock-out until now + 30 s), so that tries running at the same
//   time are counted one after the other and none gets past a lock-out that
//   an earlier one started;
// - right secret: count and lock-out cleared; wrong secret: the count stays
//   and the validation error "The PIN or password is incorrect." (field
//   `secret`) is answered.
//
// Failures: validation (secret length, auto-lock minutes, wrong secret),
// conflict (lock-out), internal (unreadable stored hash, hashing failed),
// database (a failing statement or the row missing). Configure, update and
// disable write in one BEGIN IMMEDIATE transaction and answer the status read
// inside it; no audit row is written. Any thread; the clock is passed in.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "domain/app_error.hpp"
#include "domain/record_fields.hpp"
#include "infrastructure/database/pool.hpp"

namespace tallowen::security {

using fields::field;

// The program's UTC clock (the system clock in the commands; tests pass
// their own).
using WallClock = std::function<std::chrono::system_clock::time_point()>;

inline constexpr std::int64_t max_failed_attempts_before_lockout = 4;
inline constexpr std::chrono::seconds lockout_duration{30};

inline constexpr std::string_view secret_length_message = "Use a PIN or password between 4 and 128 characters.";
inline constexpr std::string_view auto_lock_message = "Auto-lock must be between 1 minute and 24 hours.";
inline constexpr std::string_view wrong_secret_message = "The PIN or password is incorrect.";
inline constexpr std::string_view biometric_unavailable_message = "Biometric app lock is available on Android and iOS.";

// The lock-out's sentence for the whole seconds left (at least 1): "The app
// lock is held after too many incorrect attempts. Try again in 30 seconds."
std::string lockout_message(std::int64_t seconds_left);

struct SecurityStatus {
  bool enabled = false;
  std::int64_t auto_lock_minutes = 0;
  bool biometric_enabled = false;
  std::int64_t failed_attempts = 0;
  std::optional<std::string> locked_until;

  using R = SecurityStatus;
  static constexpr auto fields =
      std::make_tuple(field("enabled", &R::enabled), field("auto_lock_minutes", &R::auto_lock_minutes),
                      field("biometric_enabled", &R::biometric_enabled),
                      field("failed_attempts", &R::failed_attempts), field("locked_until", &R::locked_until));
};

struct BiometricStatus {
  bool is_available = false;
  bool strong_biometric = false;
  std::optional<std::string> error;

  using R = BiometricStatus;
  static constexpr auto fields = std::make_tuple(field("is_available", &R::is_available),
                                                 field("strong_biometric", &R::strong_biometric),
                                                 field("error", &R::error));
};

struct ConfigureLockInput {
  std::string secret;
  std::int64_t auto_lock_minutes = 0;
  bool biometric_enabled = false;

  using I = ConfigureLockInput;
  static constexpr std::string_view record_name = "ConfigureLockInput";
  static constexpr auto fields = std::make_tuple(field("secret", &I::secret),
                                                 field("auto_lock_minutes", &I::auto_lock_minutes),
                                                 field("biometric_enabled", &I::biometric_enabled));
};

struct UpdateLockInput {
  std::string current_secret;
  std::optional<std::string> new_secret;  // none keeps the secret
  std::int64_t auto_lock_minutes = 0;
  bool biometric_enabled = false;

  using I = UpdateLockInput;
  static constexpr std::string_view record_name = "UpdateLockInput";
  static constexpr auto fields = std::make_tuple(
      field("current_secret", &I::current_secret), field("new_secret", &I::new_secret),
      field("auto_lock_minutes", &I::auto_lock_minutes), field("biometric_enabled", &I::biometric_enabled));
};

// The lock row as the status; the database error when the row is missing.
Result<SecurityStatus> load_security_status(db::Pool& pool);

// Checks an offered secret as described above.
Status verify_app_secret(db::Pool& pool, std::string_view secret, const WallClock& now);

// Sets a lock, or replaces the secret without asking for the current one;
// clears the count and the lock-out.
Result<SecurityStatus> configure_app_lock(db::Pool& pool, const ConfigureLockInput& input);

// Checks `current_secret` first (its refusal is the answer, counted), then
// the minutes, then the new secret when one is given.
Result<SecurityStatus> update_app_lock(db::Pool& pool, const UpdateLockInput& input, const WallClock& now);

// Checks the secret, then removes it (the auto-lock minutes stay).
Result<SecurityStatus> disable_app_lock(db::Pool& pool, std::string_view secret, const WallClock& now);

// Checks the secret; nothing else.
Status unlock_app(db::Pool& pool, std::string_view secret, const WallClock& now);

// There is no biometric unlock on this platform: never available.
BiometricStatus biometric_availability();

}  // namespace tallowen::security
