/*
 * Checks and stores the app-wide choices of locale, colour theme and app theme, then answers the
 * whole bootstrap payload. One table, built by choices_of, drives both the check and the writes,
 * so a preference added there is covered by both. The input is validated before a connection is
 * taken, and the writes and the read back share one transaction.
 */
#include "application/preferences/preferences.hpp"

#include <algorithm>
#include <array>

#include "infrastructure/database/records.hpp"

namespace tallowen::preferences {

Status upsert_app_setting(db::Connection& conn, std::string_view key, std::string_view value) {
  TRY(db::execute(conn,
                  "INSERT INTO app_settings (key, value, updated_at) VALUES (?, ?, CURRENT_TIMESTAMP) "
                  "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = CURRENT_TIMESTAMP",
                  key, value));
  return {};
}

namespace {

template <class E>
bool is_text_of(std::string_view text) {
  return fields::enum_from_text<E>(text).has_value();
}

// Each preference: its input, its app_settings key and its accepted values.
struct Choice {
  // Refers into the caller's input, so a Choice must not outlive it.
  const std::optional<std::string>& value;
  const char* field;
  const char* key;
  bool (*known)(std::string_view);
  const char* message;
};

std::array<Choice, 3> choices_of(const UpdatePreferencesInput& input) {
  return {{
      {input.locale, "locale", "locale", is_text_of<bootstrap::Locale>,
       "Choose English, Simplified Chinese, or Malay (Malaysia)."},
      {input.theme, "theme", "theme", is_text_of<bootstrap::ColorTheme>, "Choose light or dark mode."},
      {input.app_theme, "appTheme", "app_theme", is_text_of<bootstrap::AppTheme>,
       "Choose the Classic or Office app theme."},
  }};
}

}  // namespace

Status validate_preferences(const UpdatePreferencesInput& input) {
  if (!input.locale && !input.theme && !input.app_theme)
    return fail(AppError::validation("preferences", "Choose at least one preference to update."));
  for (const auto& c : choices_of(input)) {
    // An absent preference is skipped here and in the write loop, so its stored value stays.
    if (!c.value) continue;
    if (!c.known(*c.value)) return fail(AppError::validation(c.field, c.message));
  }
  return {};
}

Result<bootstrap::BootstrapPayload> update_preferences(db::Pool& pool, const UpdatePreferencesInput& input) {
  TRY(validate_preferences(input));
  auto conn = TRY(pool.acquire());
  auto tx = TRY(db::Transaction::begin(*conn));
  for (const auto& c : choices_of(input))
    if (c.value) TRY(upsert_app_setting(*conn, c.key, *c.value));
  // Read on the same connection before the commit: the answer holds the new values, and a failed
  // read returns without committing them.
  auto payload = TRY(bootstrap::load_bootstrap_payload(*conn));
  TRY(tx.commit());
  return payload;
}

}  // namespace tallowen::preferences
