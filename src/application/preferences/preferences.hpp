#pragma once
// The user's preferences (language, colour mode, application theme) and the
// other installation-wide settings of app_settings.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "application/bootstrap/payload.hpp"
#include "domain/record_fields.hpp"
#include "infrastructure/database/connection.hpp"
#include "infrastructure/database/pool.hpp"

namespace tallowen::preferences {

struct UpdatePreferencesInput {
  std::optional<std::string> locale;
  std::optional<std::string> theme;
  std::optional<std::string> app_theme;
  using I = UpdatePreferencesInput;
  static constexpr std::string_view record_name = "UpdatePreferencesInput";
  static constexpr auto fields =
      std::make_tuple(fields::field("locale", &I::locale).texts_of<bootstrap::Locale>(),
                      fields::field("theme", &I::theme).texts_of<bootstrap::ColorTheme>(),
                      fields::field("app_theme", &I::app_theme).texts_of<bootstrap::AppTheme>());
};

// Inserts or replaces one app_settings value.
Status upsert_app_setting(db::Connection& conn, std::string_view key, std::string_view value);

// The checks of preferences_update: at least one preference, each one of its
// accepted values (language en, zh-CN or ms-MY; theme light or dark;
// application theme classic or office).
Status validate_preferences(const UpdatePreferencesInput& input);

Result<bootstrap::BootstrapPayload> update_preferences(db::Pool& pool, const UpdatePreferencesInput& input);

}  // namespace tallowen::preferences
