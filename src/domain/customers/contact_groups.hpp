#pragma once
// Contact groups: a named list of a company's customers kept to act on all
// of them at once. These are the rules a group save must keep before the
// database is read: the name, the description, the member list (1 to 500
// entries as sent, each a trimmed id, repeats dropped in order of first
// appearance) and the id/revision pair that tells a new group from an
// update.
//
// Every refusal is AppError::Validation with one fixed sentence; the first
// refusal in the order listed on check_contact_group_save ends the check.
// Pure and thread-safe.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "domain/app_error.hpp"
#include "domain/record_fields.hpp"
#include "domain/shared_field_rules.hpp"

namespace tallowen::customers {

// The most active members a group holds (and a save may send).
inline constexpr std::size_t contact_group_member_limit = 500;

inline constexpr std::string_view group_members_required_message = "Choose at least one contact.";
inline constexpr std::string_view group_member_limit_message = "A contact group can contain up to 500 contacts.";
inline constexpr std::string_view group_new_with_revision_message =
    "A new contact group cannot have an existing revision.";
inline constexpr std::string_view group_revision_required_message =
    "An existing contact group requires its current revision.";
inline constexpr std::string_view group_members_unavailable_message = "One or more contacts are unavailable.";
inline constexpr std::string_view group_no_active_members_message = "The contact group has no active contacts.";

// A group save as the page sends it.
struct ContactGroupSaveFields {
  std::optional<std::string> id;
  std::optional<std::int64_t> revision;
  std::string company_id;
  std::string name;
  std::optional<std::string> description;
  std::vector<std::string> customer_ids;

  // The fields as the save command reads them, with the rules of the
  // company, the name and the description.
  using F = ContactGroupSaveFields;
  static constexpr auto fields = std::make_tuple(
      fields::field("id", &F::id), fields::field("revision", &F::revision),
      fields::field("company_id", &F::company_id).as(fields::id()),
      fields::field("name", &F::name).as(fields::single_line(120)),
      // Written in a box of several lines.
      fields::field("description", &F::description).as(fields::multi_line(500)),
      fields::field("customer_ids", &F::customer_ids));
};

// The checked save. `id` is absent for a new group; `revision` is then
// absent too, and present for an update.
struct CheckedContactGroupSave {
  std::optional<std::string> id;
  std::optional<std::int64_t> revision;
  std::string company_id;
  std::string name;
  std::optional<std::string> description;
  std::vector<std::string> customer_ids;
};

// In this order: the rules declared beside the fields (companyId, name,
// description; blank is none), customerIds (none sent:
// "Choose at least one contact."; more than 500 as sent, repeats counted:
// the limit sentence), each member id (required, 64, on field customerId),
// then the id and revision: a new group with a revision, an update without
// one (on revision), the id itself (required_id).
Result<CheckedContactGroupSave> check_contact_group_save(ContactGroupSaveFields input);

}  // namespace tallowen::customers
