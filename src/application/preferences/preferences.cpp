#include "application/preferences/preferences.hpp"

#include <algorithm>
#include <array>

#include "infrastructure/database/records.hpp"

namespace tallowen::preferences {

Status upsert_app_setting(db::Connection& conn, std::string_view key, std::string_view value) {
  auto r = db::execute(conn,
                       "INSERT INTO app_settings (key, value, updated_at) VALUES (?, ?, CURRENT_TIMESTAMP) "
                       "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = CURRENT_TIMESTAMP",
                       key, value);
  if (!r) return fail(r.error());
  return {};
}

Result<bootstrap::BootstrapPayload> update_preferences(db::Pool& pool, const UpdatePreferencesInput& input) {
  if (!input.locale && !input.theme && !input.app_theme)
    return fail(AppError::validation("preferences", "Choose at least one preference to update."));

  struct Choice {
    const std::optional<std::string>& value;
    const char* field;
    const char* key;
    std::array<std::string_view, 3> allowed;
    const char* message;
  };
  const Choice choices[] = {
      {input.locale, "locale", "locale", {"en", "zh-CN", "ms-MY"},
       "Choose English, Simplified Chinese, or Malay (Malaysia)."},
      {input.theme, "theme", "theme", {"light", "dark", ""}, "Choose light or dark mode."},
      {input.app_theme, "appTheme", "app_theme", {"classic", "office", ""}, "Choose the Classic or Office app theme."},
  };
  for (const auto& c : choices) {
    if (!c.value) continue;
    const bool ok = !c.value->empty() && std::find(c.allowed.begin(), c.allowed.end(), *c.value) != c.allowed.end();
    if (!ok) return fail(AppError::validation(c.field, c.message));
  }

  {
    auto conn = pool.acquire();
    if (!conn) return fail(conn.error());
    auto tx = db::Transaction::begin(**conn);
    if (!tx) return fail(tx.error());
    for (const auto& c : choices)
      if (c.value)
        if (auto s = upsert_app_setting(**conn, c.key, *c.value); !s) return fail(s.error());
    if (auto s = tx->commit(); !s) return fail(s.error());
  }
  return bootstrap::load_bootstrap_payload(pool);
}

}  // namespace tallowen::preferences
