// The application lock's commands: status, configure, update, disable,
// unlock, the secret rules, counting wrong secrets and the lock-out (with an
// injected clock), tries at the same time, and the biometric commands.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "application/security/security.hpp"
#include "domain/rfc3339.hpp"
#include "domain/text/unicode.hpp"
#include "infrastructure/database/records.hpp"
#include "support/command_harness.hpp"

namespace tallowen::testing {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// Exercises the application lock through its commands, and through security::unlock_app where the
// clock must be controlled. The commands share one app_security row holding the hash, the minutes,
// the count of wrong tries and the end of a lock-out, and the fixture reads or plants that row by
// SQL. Most cases first configure a secret, then try right and wrong ones and read the status back
// to see what was counted. Failures are reduced to short strings so that one comparison covers
// both the field and its message.
std::vector<std::string> keys_of(const nlohmann::ordered_json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Reduces a reply to one string: "ok", the raw text when the call was rejected, "field: message"
// for a field error, or the bare code otherwise. A short secret gives "secret: Use a PIN...",
// while a lock-out has no field and gives "conflict".
std::string failure_of(const Reply& r) {
  if (!r.failed()) return r.ok() ? "ok" : r.text;
  if (r.json.contains("field")) return r.json["field"].get<std::string>() + ": " + r.json["message"].get<std::string>();
  return r.json["code"].get<std::string>();
}

// The exact text failure_of makes of a wrong secret, so a match proves the field and the message
// together.
const std::string wrong = "secret: The PIN or password is incorrect.";

// GoogleTest builds a new fixture object for each test, so each one gets its own harness.
class AppLockTest : public ::testing::Test {
 protected:
  CommandHarness h;

  // No current secret is asked for, so a later call simply replaces the lock; the table of secrets
  // below depends on this.
  Reply configure(const std::string& secret, std::int64_t minutes = 5, bool biometric = false) {
    return h.call("security_configure",
                  {{"input", {{"secret", secret}, {"autoLockMinutes", minutes}, {"biometricEnabled", biometric}}}});
  }
  Reply unlock(const std::string& secret) { return h.call("security_unlock", {{"secret", secret}}); }
  nlohmann::ordered_json status() {
    auto r = h.call("security_status");
    return must_succeed(r);
  }
  std::string stored_hash() {
    auto conn = h.pool().acquire();
    // The value is wrapped three times: the query may fail, the row may be absent and the column
    // may be NULL. Each layer is checked before the next is opened, and all three cases come out
    // as an empty string.
    auto v = db::query_value<std::optional<std::string>>(**conn, "SELECT pin_hash FROM app_security WHERE id=1");
    return v && *v && **v ? ***v : std::string();
  }
  void store_hash(const std::string& text) {
    auto conn = h.pool().acquire();
    // ASSERT_TRUE needs a function returning void, and a failure leaves only this helper; the
    // calling test goes on.
    ASSERT_TRUE(db::execute(**conn, "UPDATE app_security SET pin_hash=? WHERE id=1", text));
  }
};

TEST_F(AppLockTest, WithoutALockTheStatusIsDisabledAndUnlockPassesWritingNothing) {
  auto s = status();
  // The keys are compared as a list because their order in the reply is part of what is checked.
  EXPECT_EQ(keys_of(s), (std::vector<std::string>{"enabled", "autoLockMinutes", "biometricEnabled", "failedAttempts",
                                                   "lockedUntil"}));
  EXPECT_EQ(s, nlohmann::ordered_json::parse(
                   R"({"enabled":false,"autoLockMinutes":5,"biometricEnabled":false,"failedAttempts":0,"lockedUntil":null})"));
  auto r = unlock("anything");
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_TRUE(r.json.is_null());
  // The status is the same as before, so the attempt was not counted.
  EXPECT_EQ(status(), s);
}

TEST_F(AppLockTest, ConfigureStoresAnArgon2idHashNeverTheSecretAndAnswersTheStatus) {
  auto r = configure("correct horse", 15, true);
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json, nlohmann::ordered_json::parse(
                        R"({"enabled":true,"autoLockMinutes":15,"biometricEnabled":true,"failedAttempts":0,"lockedUntil":null})"));
  const std::string hash = stored_hash();
  // The stored text names its own settings: Argon2id version 19 with 19456 KiB of memory, 2 passes
  // and 1 lane. Changing the cost of new hashes means changing this prefix too.
  EXPECT_TRUE(hash.starts_with("$argon2id$v=19$m=19456,t=2,p=1$")) << hash;
  EXPECT_EQ(hash.find("correct horse"), std::string::npos);
  EXPECT_TRUE(unlock("correct horse").ok());
  // Only the first letter differs, so secrets are compared with case.
  EXPECT_EQ(failure_of(unlock("Correct horse")), wrong);
}

TEST_F(AppLockTest, SecretsAreFourTo128CharactersCountedNotTrimmedAnyText) {
  struct Case {
    std::string secret;
    bool accepted;
  };
  // The limits are tried from both sides: 3 against 4 characters and 128 against 129. The
  // non-Latin rows separate characters from bytes, since a count of bytes would let the 9-byte and
  // 8-byte ones through.
  const std::vector<Case> cases = {
      {"123", false},
      {"1234", true},
      {"abcd", true},
      {std::string(128, 'x'), true},
      {std::string(129, 'x'), false},
      {"密码锁定", true},          // 4 characters, 12 bytes
      {"密码锁", false},           // 3 characters, 9 bytes
      {"🔒🔑", false},             // 2 characters, 8 bytes
      {"🔒🔑🔒🔑", true},
      {"   a", true},              // spaces count, nothing is trimmed
      {"  a ", true},
      {"", false},
  };
  for (const auto& c : cases) {
    auto r = configure(c.secret);
    if (!c.accepted) {
      EXPECT_EQ(failure_of(r), "secret: Use a PIN or password between 4 and 128 characters.") << c.secret;
      continue;
    }
    ASSERT_TRUE(r.ok()) << c.secret << " " << r.text;
    // Storing is not enough: the secret must also open the lock, which fails if the two commands
    // prepare the text differently.
    EXPECT_TRUE(unlock(c.secret).ok()) << c.secret;
    // front and back need a non-empty string; the empty secret was refused and skipped above.
    if (c.secret.front() == ' ' || c.secret.back() == ' ') {
      // "   a" trimmed is "a", which is too short to be set, yet unlocking reports it as
      // incorrect: the length rule applies when a secret is set, not when one is tried.
      EXPECT_EQ(failure_of(unlock(std::string(text::trim_white_space(c.secret)))), wrong) << c.secret;
    }
  }
}

TEST_F(AppLockTest, AutoLockMinutesAreOneTo1440) {
  // The upper limit is 24 * 60 = 1440 minutes, so 1441 is the first value above it and 0 the first
  // below the range.
  for (std::int64_t minutes : {0, -5, 1441}) {
    EXPECT_EQ(failure_of(configure("1234", minutes)), "autoLockMinutes: Auto-lock must be between 1 minute and 24 hours.")
        << minutes;
  }
  // The secret was valid in these calls, so a still disabled lock shows that a bad number of
  // minutes stops the whole change.
  EXPECT_FALSE(status()["enabled"].get<bool>());
  for (std::int64_t minutes : {1, 1440}) {
    auto r = configure("1234", minutes);
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(r.json["autoLockMinutes"], minutes);
  }
}

TEST_F(AppLockTest, InputRecordsAreReadStrictly) {
  // The text "5" is not converted to a number: a wrong type is rejected outright and produces no
  // field error.
  auto r = h.call("security_configure", {{"input", {{"secret", "1234"}, {"autoLockMinutes", "5"}, {"biometricEnabled", false}}}});
  EXPECT_TRUE(r.rejected()) << r.text;
  r = h.call("security_update", {{"input", {{"autoLockMinutes", 5}, {"biometricEnabled", false}}}});
  EXPECT_TRUE(r.rejected()) << r.text;
  // With no lock set, the current secret has to be present but may be anything.
  r = h.call("security_update", {{"input", {{"currentSecret", "x"}, {"autoLockMinutes", 5}, {"biometricEnabled", false}}}});
  EXPECT_TRUE(r.ok()) << r.text;
  EXPECT_TRUE(h.call("security_unlock").rejected());
}

TEST_F(AppLockTest, UpdateChecksTheCurrentSecretFirstThenChangesMinutesAndSecret) {
  ASSERT_TRUE(configure("1234", 5).ok());
  // A wrong current secret is counted even when the minutes are out of range.
  auto r = h.call("security_update",
                  {{"input", {{"currentSecret", "9999"}, {"autoLockMinutes", 0}, {"biometricEnabled", false}}}});
  EXPECT_EQ(failure_of(r), wrong);
  EXPECT_EQ(status()["failedAttempts"], 1);

  // The same minutes with the right secret now reach the range check, which shows that the secret
  // is examined first.
  r = h.call("security_update",
             {{"input", {{"currentSecret", "1234"}, {"autoLockMinutes", 0}, {"biometricEnabled", false}}}});
  EXPECT_EQ(failure_of(r), "autoLockMinutes: Auto-lock must be between 1 minute and 24 hours.");

  // No new secret: only the minutes and the flag change.
  r = h.call("security_update", {{"input",
                                  {{"currentSecret", "1234"},
                                   {"newSecret", nullptr},
                                   {"autoLockMinutes", 60},
                                   {"biometricEnabled", true}}}});
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["autoLockMinutes"], 60);
  EXPECT_EQ(r.json["biometricEnabled"], true);
  // The wrong try counted earlier is gone: giving the right secret to an update clears the count
  // as unlocking does.
  EXPECT_EQ(r.json["failedAttempts"], 0);
  EXPECT_TRUE(unlock("1234").ok());

  r = h.call("security_update", {{"input",
                                  {{"currentSecret", "1234"},
                                   {"newSecret", "abc"},
                                   {"autoLockMinutes", 60},
                                   {"biometricEnabled", true}}}});
  // A bad new secret is reported under "secret", not under the newSecret key it was sent in.
  EXPECT_EQ(failure_of(r), "secret: Use a PIN or password between 4 and 128 characters.");
  // "1234" is still accepted as the current secret, so the refused change above did not replace
  // it.
  r = h.call("security_update", {{"input",
                                  {{"currentSecret", "1234"},
                                   {"newSecret", "新的密码"},
                                   {"autoLockMinutes", 30},
                                   {"biometricEnabled", false}}}});
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(failure_of(unlock("1234")), wrong);
  EXPECT_TRUE(unlock("新的密码").ok());
}

// There is nothing to compare "whatever" with, so the call acts as a first setup and turns the
// lock on.
TEST_F(AppLockTest, UpdateWithoutALockSetsOneWithTheNewSecret) {
  auto r = h.call("security_update", {{"input",
                                       {{"currentSecret", "whatever"},
                                        {"newSecret", "5678"},
                                        {"autoLockMinutes", 10},
                                        {"biometricEnabled", false}}}});
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["enabled"], true);
  EXPECT_TRUE(unlock("5678").ok());
}

TEST_F(AppLockTest, DisableNeedsTheSecretAndKeepsTheMinutes) {
  ASSERT_TRUE(configure("1234", 42, true).ok());
  EXPECT_EQ(failure_of(h.call("security_disable", {{"secret", "0000"}})), wrong);
  EXPECT_TRUE(status()["enabled"].get<bool>());
  auto r = h.call("security_disable", {{"secret", "1234"}});
  ASSERT_TRUE(r.ok()) << r.text;
  // The minutes survive at 42, but the biometric flag is switched off together with the lock.
  EXPECT_EQ(r.json, nlohmann::ordered_json::parse(
                        R"({"enabled":false,"autoLockMinutes":42,"biometricEnabled":false,"failedAttempts":0,"lockedUntil":null})"));
  EXPECT_EQ(stored_hash(), "");
}

TEST_F(AppLockTest, FiveWrongSecretsLockOutForThirtySecondsOnTheInjectedClock) {
  ASSERT_TRUE(configure("1234").ok());
  auto now = std::chrono::system_clock::time_point{std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + 8h};
  // The clock captures now by reference, so adding to now below moves the time the lock sees
  // without any waiting.
  const security::WallClock clock = [&] { return now; };
  auto at = [](std::chrono::system_clock::time_point t) {
    return rfc3339::format_utc(std::chrono::time_point_cast<std::chrono::nanoseconds>(t));
  };
  // Calls the function directly because it takes a clock. Failures become "code: message", a form
  // that differs from failure_of and so needs its own expected texts.
  auto unlock_at = [&](const std::string& secret) {
    auto r = security::unlock_app(h.pool(), secret, clock);
    if (r) return std::string("ok");
    return r.error().code() + ": " + r.error().text();
  };
  const std::string incorrect = "validation: The PIN or password is incorrect.";
  auto locked_out = [](const std::string& left) {
    return "conflict: The app lock is held after too many incorrect attempts. Try again in " + left + ".";
  };

  // Four wrong tries only raise the count. Each moves the clock one second, so the fifth falls at
  // 08:00:04.
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(unlock_at("0000"), incorrect);
    auto s = status();
    EXPECT_EQ(s["failedAttempts"], i);
    EXPECT_TRUE(s["lockedUntil"].is_null());
    now += 1s;
  }
  EXPECT_EQ(unlock_at("0000"), incorrect);
  EXPECT_EQ(status()["failedAttempts"], 5);
  EXPECT_EQ(status()["lockedUntil"], at(now + 30s));
  // The literal guards against an error shared by the code and the helper: 08:00:04 plus 30
  // seconds is 08:00:34.
  EXPECT_EQ(status()["lockedUntil"], "2026-03-01T08:00:34+00:00");

  // Within the lock-out even the right secret is refused with the whole
  // seconds left, rounded up, and nothing is counted.
  EXPECT_EQ(unlock_at("1234"), locked_out("30 seconds"));
  now += 10s + 500ms;
  // 10.5 of the 30 seconds have gone, so 19.5 are left and are shown as 20.
  EXPECT_EQ(unlock_at("0000"), locked_out("20 seconds"));
  now += 19s + 499ms;
  // 29.999 seconds have gone. The last millisecond still counts as a full second, and the unit
  // turns singular.
  EXPECT_EQ(unlock_at("1234"), locked_out("1 second"));
  EXPECT_EQ(unlock_at("0000"), locked_out("1 second"));
  EXPECT_EQ(status()["failedAttempts"], 5);

  // Once it has passed, one more wrong secret starts a fresh lock-out.
  now += 1ms;
  // Exactly 30 seconds after the fifth failure the hold is over, so the end time itself is no
  // longer locked.
  EXPECT_EQ(unlock_at("0000"), incorrect);
  // The count carries on to 6 and does not restart, which is why a single further mistake locks
  // again for 30 seconds.
  EXPECT_EQ(status()["failedAttempts"], 6);
  EXPECT_EQ(status()["lockedUntil"], at(now + 30s));

  now += 30s + 250ms;
  // The right secret after the hold clears both the count and the stored end time.
  EXPECT_EQ(unlock_at("1234"), "ok");
  EXPECT_EQ(status()["failedAttempts"], 0);
  EXPECT_TRUE(status()["lockedUntil"].is_null());
}

TEST_F(AppLockTest, AnUnreadableLockOutEndCountsAsNone) {
  ASSERT_TRUE(configure("1234").ok());
  {
    // The block hands the connection back to the pool before the commands run.
    auto conn = h.pool().acquire();
    ASSERT_TRUE(db::execute(**conn, "UPDATE app_security SET failed_attempts=2,locked_until='soon' WHERE id=1"));
  }
  EXPECT_EQ(failure_of(unlock("0000")), wrong);
  // The count goes on from the planted 2, and the unreadable end is replaced by null because three
  // tries are too few for a lock-out.
  EXPECT_EQ(status()["failedAttempts"], 3);
  EXPECT_TRUE(status()["lockedUntil"].is_null());
}

TEST_F(AppLockTest, WrongTriesAtTheSameTimeCannotGetPastFive) {
  ASSERT_TRUE(configure("1234").ok());
  // More tries than the limit: 5 must be judged incorrect and the other 12 - 5 = 7 refused.
  constexpr int tries = 12;
  std::atomic<int> incorrect{0}, refused{0}, other{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < tries; ++i) {
    // The index is captured by value, since the loop goes on changing it while the threads run.
    threads.emplace_back([&, i] {
      const auto r = unlock("wrong-" + std::to_string(i));
      const std::string f = failure_of(r);
      if (f == wrong) ++incorrect;
      else if (f == "conflict") ++refused;
      else ++other;
    });
  }
  for (auto& t : threads) t.join();
  // Checking the count and raising it have to be one step. If two threads could both read 4 before
  // either wrote, more than five guesses would be judged. This runs on the real clock, so the
  // tries must also end within the 30 seconds.
  EXPECT_EQ(incorrect.load(), 5);
  EXPECT_EQ(refused.load(), tries - 5);
  EXPECT_EQ(other.load(), 0);
  EXPECT_EQ(status()["failedAttempts"], 5);
  EXPECT_FALSE(status()["lockedUntil"].is_null());
}

TEST_F(AppLockTest, AnUnreadableOrTooCostlyStoredHashIsTheInternalErrorAndCountsNothing) {
  // The first text cannot be parsed as a hash. The second is well formed but asks for 4194304 KiB,
  // which is 4 GiB of memory.
  for (const std::string planted : {"not a hash", "$argon2id$v=19$m=4194304,t=2,p=1$c2FsdHNhbHRzYWx0c2FsdA$"
                                                  "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8"}) {
    store_hash(planted);
    const auto r = unlock("1234");
    EXPECT_EQ(failure_of(r), "internal") << planted;
    EXPECT_EQ(r.json["message"], "Tallowen could not complete the operation.");
    // Nothing was actually compared, so the user must not be charged with a wrong try.
    EXPECT_EQ(status()["failedAttempts"], 0);
  }
}

TEST_F(AppLockTest, ErrorsNeverCarryTheOfferedSecret) {
  ASSERT_TRUE(configure("1234").ok());
  const std::string secret = "my-very-own-secret-text";
  // The three calls reach different errors: two report an incorrect secret, and the last is 223
  // characters long and fails the length rule.
  for (const auto& r : {unlock(secret), h.call("security_disable", {{"secret", secret}}), configure(secret + std::string(200, 'z'))})
    EXPECT_EQ(r.text.find(secret), std::string::npos) << r.text;
}

TEST_F(AppLockTest, BiometricsAreNotAvailableOnThisPlatform) {
  auto r = h.call("biometric_status");
  ASSERT_TRUE(r.ok()) << r.text;
  // Asking for the status succeeds and explains the absence in its error field; only the attempt
  // to authenticate fails.
  EXPECT_EQ(r.text, R"({"isAvailable":false,"strongBiometric":false,"error":"Biometric app lock is available on Android and iOS."})");
  r = h.call("biometric_authenticate");
  EXPECT_EQ(failure_of(r), "unsupported_platform");
  EXPECT_EQ(r.json["message"], "This operation is not supported on the current platform.");
}

}  // namespace
}  // namespace tallowen::testing
