#pragma once
// What runs after a committed change of a company's contacts (a customer
// saved, archived or deleted, a contact variable changed, customers
// imported, a draft saved): the contact exchange registers its follow-up
// here. The list is empty until a subsystem registers one.
//
// Hooks are registered at start-up, before commands run; running them is
// safe from any thread. A hook reports nothing back: its own failures are
// its own to record, and they never change the answer of the command that
// ran it. Inside a command, the hooks run after the command's answer has
// been sent (commands/after_answer.hpp), so they never delay it either.

#include <functional>
#include <string>
#include <string_view>

#include "domain/app_error.hpp"
#include "infrastructure/database/pool.hpp"

namespace tallowen::financial_common {

using ContactChangeHook = std::function<void(db::Pool& pool, std::string_view company_id)>;

void register_contact_change_hook(ContactChangeHook hook);

// Runs every registered hook in registration order, each to its end, with
// the company id as the command received it: once the answer of the
// command that calls it has been sent, or at once when called outside a
// command. The pool is kept alive until the hooks have ended.
void run_contact_change_hooks(db::Pool& pool, std::string_view company_id);

// Holds the hooks back while it lives: run_contact_change_hooks then runs
// none (tests that drive the contact exchange themselves).
class ScopedContactChangeHooksOff {
 public:
  ScopedContactChangeHooksOff();
  ~ScopedContactChangeHooksOff();
  ScopedContactChangeHooksOff(const ScopedContactChangeHooksOff&) = delete;
  ScopedContactChangeHooksOff& operator=(const ScopedContactChangeHooksOff&) = delete;
};

// A use case that changes contacts, as a command: runs it and, when it
// succeeded, the hooks for its company (its input's company_id, or its
// first text argument). Registered as &AfterContactChange<&use_case>::run.
template <auto UseCase>
struct AfterContactChange;

namespace detail {
inline std::string_view company_of(std::string_view company_id) { return company_id; }
template <class Input>
  requires requires(const Input& input) { input.company_id; }
std::string_view company_of(const Input& input) {
  return input.company_id;
}
}  // namespace detail

template <class R, class First, class... Rest, R (*UseCase)(db::Pool&, First, Rest...)>
struct AfterContactChange<UseCase> {
  static R run(db::Pool& pool, First first, Rest... rest) {
    const std::string company_id(detail::company_of(first));
    R result = UseCase(pool, std::move(first), std::move(rest)...);
    if (result) run_contact_change_hooks(pool, company_id);
    return result;
  }
};

}  // namespace tallowen::financial_common
