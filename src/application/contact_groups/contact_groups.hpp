#pragma once
// Contact groups: named lists of a company's customers that the user acts on
// all at once (one document per member, one payment per member). A group's
// members that count are its active members: member rows whose customer
// belongs to the group's company and is neither deleted nor archived. Rows
// of customers archived or deleted later stay and are simply not counted,
// listed or returned; a restored customer counts again.
//
// Groups are changed under a revision check and deleted softly; every change
// writes an audit row in its own transaction (BEGIN IMMEDIATE) and the
// answer is read inside it, so a committed change is never answered as a
// failure. Every function takes its own pool connection and may run on any
// thread; the readers never write.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "domain/customers/contact_groups.hpp"
#include "domain/record_fields.hpp"
#include "domain/shared_field_rules.hpp"
#include "infrastructure/database/pool.hpp"

namespace tallowen::contact_groups {

using fields::field;

// One group as every group command answers it. `customer_ids` are the active
// members ordered by display name without regard to case, then by id;
// `member_count` is their number.
struct ContactGroupRecord {
  std::string id;
  std::string company_id;
  std::string name;
  std::optional<std::string> description;
  std::int64_t member_count = 0;
  std::int64_t revision = 0;
  std::string updated_at;
  std::vector<std::string> customer_ids;

  using R = ContactGroupRecord;
  static constexpr auto fields = std::make_tuple(
      field("id", &R::id), field("company_id", &R::company_id), field("name", &R::name),
      field("description", &R::description), field("member_count", &R::member_count),
      field("revision", &R::revision), field("updated_at", &R::updated_at), field("customer_ids", &R::customer_ids));
};

struct SaveContactGroupInput : customers::ContactGroupSaveFields {
  using I = SaveContactGroupInput;
  static constexpr std::string_view record_name = "SaveContactGroupInput";
  static constexpr auto fields = customers::ContactGroupSaveFields::fields;
};

struct DeleteContactGroupInput {
  std::string company_id;
  std::string group_id;
  std::int64_t revision = 0;

  using I = DeleteContactGroupInput;
  static constexpr std::string_view record_name = "DeleteContactGroupInput";
  static constexpr auto fields = std::make_tuple(field("company_id", &I::company_id).as(fields::id()),
                                                 field("group_id", &I::group_id).as(fields::id()),
                                                 field("revision", &I::revision));
};

// The company's live groups, by name without regard to case, then by id,
// each with its active members, read in one query. Refusal: companyId
// (required_id). Failure: the database error.
Result<std::vector<ContactGroupRecord>> list_contact_groups(db::Pool& pool, std::string_view company_id);

// Creates (no id) or updates (id and its current revision) a group,
// replacing its name, description and every member row. Refusals, before
// anything is read: the rules of customers::check_contact_group_save. Then,
// in one transaction: a member that is not a live, unarchived customer of
// the company ("One or more contacts are unavailable." on customerIds, not
// naming which); an update whose revision is stale, or of a deleted,
// unknown or other company's group (AppError::Conflict). Answers the saved
// group as stored.
Result<ContactGroupRecord> save_contact_group(db::Pool& pool, SaveContactGroupInput input);

// Soft-deletes a group (its member rows stay). Refusals: companyId, groupId
// (required_id); a stale revision or a deleted, unknown or other company's
// group (AppError::Conflict).
Status delete_contact_group(db::Pool& pool, DeleteContactGroupInput input);

// The active member customer ids of one live group of the company, ordered by
// display name without regard to case, then by id: the members a group
// batch or a group payment acts on, one each, in this order.
//
// Inputs: the company id and the group id exactly as the caller passes them
// (the caller has already checked and trimmed them with required_text).
// Failures:
//   AppError::NotFound when the company has no live (undeleted) group of
//     that id;
//   validation on groupId "The contact group has no active contacts." when
//     no member is active;
//   validation on groupId "A contact group can contain up to 500 contacts."
//     when more than 500 are (at most 501 rows are read);
//   the database error.
// Only reads, on its own pool connection, outside any transaction of the
// caller: a caller that writes afterwards must expect a member to have been
// archived meanwhile and check it again where it matters. Any thread.
Result<std::vector<std::string>> load_contact_group_member_ids(db::Pool& pool, std::string_view company_id,
                                                                std::string_view group_id);

}  // namespace tallowen::contact_groups
