/*
 * Keeps one process-wide hook list behind a mutex and runs a copy of it, so no hook runs while the
 * mutex is held.
 */
#include "application/financial_common/contact_change_hooks.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "commands/after_answer.hpp"

namespace tallowen::financial_common {

namespace {

struct HookList {
  std::mutex mutex;
  std::vector<ContactChangeHook> hooks;
  // A count, not a flag, so overlapping scopes hold the hooks back until the last one ends.
  int held_back = 0;
};

HookList& hook_list() {
  static HookList list;
  return list;
}

}  // namespace

void register_contact_change_hook(ContactChangeHook hook) {
  auto& list = hook_list();
  std::lock_guard lock(list.mutex);
  list.hooks.push_back(std::move(hook));
}

ScopedContactChangeHooksOff::ScopedContactChangeHooksOff() {
  auto& list = hook_list();
  std::lock_guard lock(list.mutex);
  ++list.held_back;
}

ScopedContactChangeHooksOff::~ScopedContactChangeHooksOff() {
  auto& list = hook_list();
  std::lock_guard lock(list.mutex);
  --list.held_back;
}

void run_contact_change_hooks(db::Pool& pool, std::string_view company_id) {
  std::vector<ContactChangeHook> hooks;
  {
    auto& list = hook_list();
    std::lock_guard lock(list.mutex);
    if (list.held_back > 0) return;
    hooks = list.hooks;
  }
  if (hooks.empty()) return;
  // The id is copied into a string because the caller's view may be gone when the hooks run;
  // `keep` only shares ownership, and the calls go through the plain pointer.
  cmd::after_answer([keep = pool.weak_from_this().lock(), pool = &pool, company = std::string(company_id),
                     hooks = std::move(hooks)] {
    for (const auto& hook : hooks) hook(*pool, company);
  });
}

}  // namespace tallowen::financial_common
