#pragma once
// What runs after a committed change of a company's contacts (a customer
// saved, archived or deleted, a draft that named a new customer): the
// contact exchange registers its follow-up here. The list is empty until a
// subsystem registers one.
//
// Hooks are registered at start-up, before commands run; running them is
// safe from any thread. A hook reports nothing back: its own failures are
// its own to record, and they never change the answer of the command that
// ran it.

#include <functional>
#include <string_view>

#include "infrastructure/database/pool.hpp"

namespace tallowen::financial_common {

using ContactChangeHook = std::function<void(db::Pool& pool, std::string_view company_id)>;

void register_contact_change_hook(ContactChangeHook hook);

// Runs every registered hook in registration order, each to its end, with
// the company id as the command received it.
void run_contact_change_hooks(db::Pool& pool, std::string_view company_id);

}  // namespace tallowen::financial_common
