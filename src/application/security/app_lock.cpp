/*
 * Guards the application with one secret whose hash, failure count and lock-out end live in the
 * app_security row with id=1. An offered secret first goes through count_attempt, which commits
 * the attempt in a transaction of its own; the hash comparison follows, and a match resets the
 * count. Update and disable run that check first and then write in a second transaction, while
 * configure writes without it. The writers read their answer back through read_status before they
 * commit.
 */
#include <openssl/crypto.h>

#include <algorithm>
#include <chrono>

#include "application/security/security.hpp"
#include "domain/rfc3339.hpp"
#include "domain/text/unicode.hpp"
#include "infrastructure/crypto/argon2_phc.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::security {

namespace {

// A lock counts as enabled when pin_hash is not NULL; the expression yields 0 or 1, so the hash
// itself stays out of the status.
constexpr const char* status_sql =
    "SELECT pin_hash IS NOT NULL enabled,auto_lock_minutes,biometric_enabled,failed_attempts,locked_until "
    "FROM app_security WHERE id=1";

struct StoredLock {
  // Not optional, because count_attempt selects the row only where pin_hash IS NOT NULL.
  std::string pin_hash;
  std::int64_t failed_attempts = 0;
  std::optional<std::string> locked_until;

  using R = StoredLock;
  static constexpr auto fields = std::make_tuple(field("pin_hash", &R::pin_hash),
                                                 field("failed_attempts", &R::failed_attempts),
                                                 field("locked_until", &R::locked_until));
};

Result<SecurityStatus> read_status(db::Connection& conn) {
  auto status = TRY(db::query_optional<SecurityStatus>(conn, status_sql));
  if (!status) return fail(AppError::database("the app_security row is missing"));
  return std::move(*status);
}

Status check_secret_length(std::string_view secret) {
  // Characters are counted, not bytes: four emoji of one 4-byte code point each take 16 bytes but
  // give length 4 and pass.
  const std::size_t length = text::count_characters(secret);
  if (length < 4 || length > 128) return fail(AppError::validation("secret", secret_length_message));
  return {};
}

Status check_auto_lock_minutes(std::int64_t minutes) {
  if (minutes < 1 || minutes > 1440) return fail(AppError::validation("autoLockMinutes", auto_lock_message));
  return {};
}

Result<std::string> hash_secret(std::string_view secret) {
  auto hashed = crypto::argon2id_hash_secret(secret);
  if (!hashed) return fail(AppError::internal());
  return std::move(*hashed);
}

rfc3339::UtcTime utc_now(const WallClock& now) {
  // An empty WallClock falls back to the system clock, since calling an empty std::function
  // throws. The cast converts the clock's own tick to nanoseconds.
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(now ? now() : std::chrono::system_clock::now());
}

// Counts the attempt before the secret is hashed. Nothing when no lock is
// set; the stored hash to check against otherwise.
Result<std::optional<crypto::PhcHash>> count_attempt(db::Connection& conn, const WallClock& clock) {
  auto tx = TRY(db::Transaction::begin(conn));
  auto stored = TRY(db::query_optional<StoredLock>(
      conn, "SELECT pin_hash,failed_attempts,locked_until FROM app_security WHERE id=1 AND pin_hash IS NOT NULL"));
  // This return and the refusals below leave before the commit, so none of them counts an attempt.
  if (!stored) return std::optional<crypto::PhcHash>();
  const auto now = utc_now(clock);
  if (stored->locked_until) {
    const auto until = rfc3339::parse(*stored->locked_until);
    if (until && *until > now) {
      // Rounds up, so 0.2 s left is reported as 1 second rather than 0.
      const auto left = std::chrono::ceil<std::chrono::seconds>(*until - now);
      return fail(AppError{AppError::Kind::Conflict, lockout_message(left.count()), {}});
    }
  }
  auto hash = crypto::parse_phc_hash(stored->pin_hash);
  if (!hash) return fail(AppError::internal());
  const std::int64_t attempts = stored->failed_attempts + 1;
  std::optional<std::string> lockout;
  // With the limit at 4, the first four attempts store no lock-out; the fifth gives 5 > 4 and
  // stores now + 30 s, though its own secret is still compared. Expiry does not reset the count,
  // so after the wait a sixth attempt starts another lock-out.
  if (attempts > max_failed_attempts_before_lockout) lockout = rfc3339::format_utc(now + lockout_duration);
  TRY(db::execute(conn, "UPDATE app_security SET failed_attempts=?,locked_until=? WHERE id=1", attempts, lockout));
  // Committed before the caller runs Argon2, so the slow hashing happens outside the transaction
  // and the count stands even if the comparison never finishes.
  TRY(tx.commit());
  return std::optional<crypto::PhcHash>(std::move(*hash));
}

}  // namespace

std::string lockout_message(std::int64_t seconds_left) {
  // Zero or a negative value is worded as 1 second, which also selects the singular.
  const std::int64_t seconds = std::max<std::int64_t>(seconds_left, 1);
  return "The app lock is held after too many incorrect attempts. Try again in " + std::to_string(seconds) +
         (seconds == 1 ? " second." : " seconds.");
}

Result<SecurityStatus> load_security_status(db::Pool& pool) {
  auto conn = TRY(pool.acquire());
  return read_status(*conn);
}

Status verify_app_secret(db::Pool& pool, std::string_view secret, const WallClock& now) {
  auto conn = TRY(pool.acquire());
  // The length rule is not applied to an offered secret, so a two-character guess is counted like
  // other wrong ones.
  auto stored = TRY(count_attempt(*conn, now));
  if (!stored) return {};
  if (!crypto::phc_hash_matches(*stored, secret)) return fail(AppError::validation("secret", wrong_secret_message));
  TRY(db::execute(*conn, "UPDATE app_security SET failed_attempts=0,locked_until=NULL WHERE id=1"));
  return {};
}

Result<SecurityStatus> configure_app_lock(db::Pool& pool, const ConfigureLockInput& input) {
  TRY(check_secret_length(input.secret));
  TRY(check_auto_lock_minutes(input.auto_lock_minutes));
  // Hashed before a connection is acquired, so neither the pool nor the transaction waits on
  // Argon2.
  const std::string hashed = TRY(hash_secret(input.secret));
  auto conn = TRY(pool.acquire());
  auto tx = TRY(db::Transaction::begin(*conn));
  TRY(db::execute(*conn,
                  "UPDATE app_security SET pin_hash=?,auto_lock_minutes=?,biometric_enabled=?,failed_attempts=0,"
                  "locked_until=NULL,updated_at=CURRENT_TIMESTAMP WHERE id=1",
                  hashed, input.auto_lock_minutes, input.biometric_enabled));
  // If this read fails, TRY returns before the commit and the new values are not committed.
  auto status = TRY(read_status(*conn));
  TRY(tx.commit());
  return status;
}

Result<SecurityStatus> update_app_lock(db::Pool& pool, const UpdateLockInput& input, const WallClock& now) {
  TRY(verify_app_secret(pool, input.current_secret, now));
  // The check above has committed on its own: a right secret with 0 minutes is refused here, yet
  // the failure count is already cleared.
  TRY(check_auto_lock_minutes(input.auto_lock_minutes));
  std::optional<std::string> hashed;
  if (input.new_secret) {
    TRY(check_secret_length(*input.new_secret));
    hashed = TRY(hash_secret(*input.new_secret));
  }
  auto conn = TRY(pool.acquire());
  auto tx = TRY(db::Transaction::begin(*conn));
  // Neither statement touches failed_attempts or locked_until, because a successful check has
  // already cleared them where a lock was set.
  if (hashed) {
    TRY(db::execute(*conn,
                    "UPDATE app_security SET pin_hash=?,auto_lock_minutes=?,biometric_enabled=?,"
                    "updated_at=CURRENT_TIMESTAMP WHERE id=1",
                    *hashed, input.auto_lock_minutes, input.biometric_enabled));
  } else {
    TRY(db::execute(*conn,
                    "UPDATE app_security SET auto_lock_minutes=?,biometric_enabled=?,updated_at=CURRENT_TIMESTAMP "
                    "WHERE id=1",
                    input.auto_lock_minutes, input.biometric_enabled));
  }
  auto status = TRY(read_status(*conn));
  TRY(tx.commit());
  return status;
}

Result<SecurityStatus> disable_app_lock(db::Pool& pool, std::string_view secret, const WallClock& now) {
  TRY(verify_app_secret(pool, secret, now));
  auto conn = TRY(pool.acquire());
  auto tx = TRY(db::Transaction::begin(*conn));
  // Setting pin_hash to NULL is what switches the lock off; the biometric flag is cleared in the
  // same statement.
  TRY(db::execute(*conn,
                  "UPDATE app_security SET pin_hash=NULL,biometric_enabled=0,failed_attempts=0,locked_until=NULL,"
                  "updated_at=CURRENT_TIMESTAMP WHERE id=1"));
  auto status = TRY(read_status(*conn));
  TRY(tx.commit());
  return status;
}

Status unlock_app(db::Pool& pool, std::string_view secret, const WallClock& now) {
  return verify_app_secret(pool, secret, now);
}

BiometricStatus biometric_availability() {
  return BiometricStatus{false, false, std::string(biometric_unavailable_message)};
}

}  // namespace tallowen::security
