/*
 * Turns a group save as received into a checked one: field rules clean the input in place, the
 * cleaned texts are moved out, and then members, id and revision are checked in turn, with the
 * first refusal returned.
 */
#include "domain/customers/contact_groups.hpp"

#include <unordered_set>

#include "domain/validation/field_rules.hpp"

namespace tallowen::customers {

using validation::required_text;

Result<CheckedContactGroupSave> check_contact_group_save(ContactGroupSaveFields input) {
  TRY(validation::apply_field_rules(input));
  CheckedContactGroupSave out;
  out.company_id = std::move(input.company_id);
  out.name = std::move(input.name);
  out.description = std::move(input.description);
  if (input.customer_ids.empty())
    return fail(AppError::validation("customerIds", group_members_required_message));
  if (input.customer_ids.size() > contact_group_member_limit)
    return fail(AppError::validation("customerIds", group_member_limit_message));
  std::unordered_set<std::string> taken;
  for (const auto& entry : input.customer_ids) {
    std::string id = TRY(validation::required_id("customerId", entry));
    // The set takes its own copy of the id, which leaves this one free to be moved. "a" and " a "
    // count as one member once trimmed.
    if (taken.insert(id).second) out.customer_ids.push_back(std::move(id));
  }
  if (!input.id) {
    if (input.revision) return fail(AppError::validation("revision", group_new_with_revision_message));
  } else {
    if (!input.revision) return fail(AppError::validation("revision", group_revision_required_message));
    out.id = TRY(validation::required_id("id", *input.id));
    out.revision = input.revision;
  }
  return out;
}

}  // namespace tallowen::customers
