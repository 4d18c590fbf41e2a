// The contact sync commands' use cases: the status, the settings update and
// the automatic sync after a change of the company's contacts.

#include <map>
#include <mutex>
#include <string>

#include "application/contact_sync/contact_sync.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/files/companion_apps.hpp"

namespace tallowen::contact_sync {

namespace {

constexpr std::string_view assigned_elsewhere_message =
    "Contact Sync is already assigned to another Tallowen company. Disable its connections before changing its "
    "settings.";

bool is_contact_sync_peer(std::string_view app_id) {
  for (auto peer : contact_sync_peers())
    if (peer == app_id) return true;
  return false;
}

std::string display_name_of(std::string_view app_id) {
  const files::CompanionApp* app = files::find_companion_app(app_id);
  return app ? std::string(app->display_name) : std::string(app_id);
}

// One automatic pass after a change, by the rules of the hook.
void pass_after_change(db::Pool& pool, const std::string& company_id, const PassEnvironment& environment) {
  if (!contact_connections_folder_exists()) return;
  if (list_enabled_contact_peers().empty()) return;
  auto preferences = read_contact_sync_preferences();
  if (!preferences) return;
  if (preferences->bound_company_id && *preferences->bound_company_id != company_id) return;
  auto pass = run_contact_sync(pool, company_id, true, environment);
  if (pass) return;
  const std::string failure = pass.error().text();
  auto record = [&](Preferences& p) { p.last_error = failure; };
  if (!change_contact_sync_preferences(record)) {
    Preferences fallback;
    record(fallback);
    (void)write_contact_sync_preferences(fallback);
  }
}

// The after-change passes under way, by database and company: true when
// another call asked for one more pass meanwhile.
struct PassesUnderWay {
  std::mutex mutex;
  std::map<std::string, bool> again;
};

PassesUnderWay& passes_under_way() {
  static PassesUnderWay passes;
  return passes;
}

}  // namespace

Result<ContactSyncStatus> load_contact_sync_status(const std::optional<std::string>& company_id) {
  const Preferences preferences = TRY(read_contact_sync_preferences());
  ContactSyncStatus status;
  status.mode = preferences.mode;
  for (auto peer : contact_sync_peers())
    status.peers.push_back({std::string(peer), display_name_of(peer), files::companion_app_installed(peer),
                            is_contact_connection_enabled(peer)});
  status.last_sync_at = preferences.last_sync_at;
  status.bound_company_id = preferences.bound_company_id;
  status.available_for_company =
      !company_id || !preferences.bound_company_id || *preferences.bound_company_id == *company_id;
  status.last_error = preferences.last_error;
  return status;
}

Result<ContactSyncStatus> update_contact_sync(UpdateContactSyncInput input) {
  const std::string company_id(validation::trim_white_space(input.company_id));
  if (company_id.empty()) return fail(AppError::validation("companyId", "Choose a company."));
  const Preferences before = TRY(read_contact_sync_preferences());
  if (before.bound_company_id && *before.bound_company_id != company_id && input.enabled != false)
    return fail(AppError::validation("companyId", assigned_elsewhere_message));
  if (input.app_id && input.enabled) {
    if (!is_contact_sync_peer(*input.app_id))
      return fail(AppError::validation("appId", "Choose a supported companion application."));
    if (*input.enabled && !files::companion_app_installed(*input.app_id))
      return fail(AppError::validation("appId", display_name_of(*input.app_id) + " is not installed on this device."));
    TRY(write_contact_connection(*input.app_id, *input.enabled));
  }
  const bool none_enabled = list_enabled_contact_peers().empty();
  // Applied to the settings as they stand when written, so that what a pass
  // stored meanwhile (its time) stays.
  TRY(change_contact_sync_preferences([&](Preferences& p) {
    if (!p.bound_company_id && input.enabled == true) p.bound_company_id = company_id;
    p.mode = input.mode;
    p.last_error.reset();
    if (none_enabled) p.bound_company_id.reset();
  }));
  return load_contact_sync_status(company_id);
}

void sync_contacts_after_change(db::Pool& pool, std::string_view company_id_arg, const PassEnvironment& environment) {
  const std::string company_id(validation::trim_white_space(company_id_arg));
  if (company_id.empty()) return;
  const std::string key = pool.path() + '\n' + company_id;
  auto& passes = passes_under_way();
  {
    std::lock_guard lock(passes.mutex);
    auto [entry, first] = passes.again.try_emplace(key, false);
    if (!first) {
      entry->second = true;  // the pass under way runs once more, after this change
      return;
    }
  }
  for (;;) {
    try {
      pass_after_change(pool, company_id, environment);
    } catch (...) {
      // Never passed to the caller; the next change or tick tries again.
    }
    std::lock_guard lock(passes.mutex);
    auto entry = passes.again.find(key);
    if (!entry->second) {
      passes.again.erase(entry);
      return;
    }
    entry->second = false;
  }
}

}  // namespace tallowen::contact_sync
