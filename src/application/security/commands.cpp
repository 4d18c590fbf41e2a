/*
 * Exposes the application lock to the command table through thin wrappers that supply the system
 * clock and pass results and errors on unchanged.
 */
#include "application/security/security.hpp"
#include "commands/dispatcher.hpp"

namespace tallowen::security {

namespace {

// Held as one WallClock object, so calls pass a reference instead of building a std::function each
// time.
const WallClock system_clock = [] { return std::chrono::system_clock::now(); };

Result<SecurityStatus> security_status(db::Pool& pool) { return load_security_status(pool); }

Result<SecurityStatus> security_configure(db::Pool& pool, const ConfigureLockInput& input) {
  // Takes no clock, because configuring clears the lock-out without comparing its end with the
  // present.
  return configure_app_lock(pool, input);
}

Result<SecurityStatus> security_update(db::Pool& pool, const UpdateLockInput& input) {
  return update_app_lock(pool, input, system_clock);
}

Result<SecurityStatus> security_disable(db::Pool& pool, std::string_view secret) {
  return disable_app_lock(pool, secret, system_clock);
}

Status security_unlock(db::Pool& pool, std::string_view secret) { return unlock_app(pool, secret, system_clock); }

Result<BiometricStatus> biometric_status() { return biometric_availability(); }

Status biometric_authenticate() { return fail(AppError::unsupported_platform()); }

}  // namespace

// The name lists cover the arguments after the pool, in parameter order. Handlers that use the
// pool are Async; the two biometric ones do not and are Sync.
void register_commands(cmd::CommandTable& table) {
  using cmd::Mode;
  table.add<&security_status>("security_status", Mode::Async);
  table.add<&security_configure>("security_configure", Mode::Async, {"input"});
  table.add<&security_update>("security_update", Mode::Async, {"input"});
  table.add<&security_disable>("security_disable", Mode::Async, {"secret"});
  table.add<&security_unlock>("security_unlock", Mode::Async, {"secret"});
  table.add<&biometric_status>("biometric_status", Mode::Sync);
  table.add<&biometric_authenticate>("biometric_authenticate", Mode::Sync);
}

}  // namespace tallowen::security
