#include "application/financial_common/contact_change_hooks.hpp"

#include <mutex>
#include <vector>

namespace tallowen::financial_common {

namespace {

struct HookList {
  std::mutex mutex;
  std::vector<ContactChangeHook> hooks;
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

void run_contact_change_hooks(db::Pool& pool, std::string_view company_id) {
  std::vector<ContactChangeHook> hooks;
  {
    auto& list = hook_list();
    std::lock_guard lock(list.mutex);
    hooks = list.hooks;
  }
  for (const auto& hook : hooks) hook(pool, company_id);
}

}  // namespace tallowen::financial_common
