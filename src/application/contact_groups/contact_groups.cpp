/*
 * Stores contact groups, which are named sets of a company's customers, and reads them back. Lists
 * and single groups come from the same joined query, whose rows are folded into one record per
 * group. Saving creates or updates a group and replaces its member list in one transaction, then
 * rereads the group before committing. Deleting only marks the group, so each reader filters on
 * deleted_at, and members count only while their customer is neither deleted nor archived.
 */
#include "application/contact_groups/contact_groups.hpp"

#include "application/financial_common/audit_log.hpp"
#include "application/financial_common/record_identity.hpp"
#include "domain/validation/field_rules.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::contact_groups {

namespace {

using validation::required_text;

// One row per active member of each group (member_id NULL for a group
// without any), in list order: the groups by name, then each group's members
// by display name. Inactive member rows join no customer and are skipped.
struct GroupMemberRow {
  std::string id;
  std::string company_id;
  std::string name;
  std::optional<std::string> description;
  std::int64_t revision = 0;
  std::string updated_at;
  std::optional<std::string> member_id;

  using R = GroupMemberRow;
  static constexpr auto fields =
      std::make_tuple(db::field("id", &R::id), db::field("company_id", &R::company_id), db::field("name", &R::name),
                      db::field("description", &R::description), db::field("revision", &R::revision),
                      db::field("updated_at", &R::updated_at), db::field("member_id", &R::member_id));
};

// A macro, so that the pieces join as string literals into constexpr text. The customer conditions
// sit in the ON clause on purpose: in the WHERE clause they would drop groups that have no active
// member. A group whose two members are both archived gives two rows with a NULL member_id.
#define TALLOWEN_GROUP_ROWS                                                                                     \
  "SELECT g.id, g.company_id, g.name, g.description, g.revision, g.updated_at, c.id AS member_id "             \
  "FROM contact_groups g LEFT JOIN contact_group_members m ON m.group_id = g.id "                               \
  "LEFT JOIN customers c ON c.id = m.customer_id AND c.company_id = g.company_id AND c.deleted_at IS NULL AND " \
  "c.is_archived = FALSE WHERE g.company_id = ? AND g.deleted_at IS NULL "
// The group id follows the name because two groups can share a name. Without it their rows could
// interleave by member, and records_of would start the same group more than once.
#define TALLOWEN_GROUP_ORDER " ORDER BY g.name COLLATE NOCASE, g.id, c.display_name COLLATE NOCASE, c.id"

constexpr std::string_view all_groups_sql = TALLOWEN_GROUP_ROWS TALLOWEN_GROUP_ORDER;
// The parameters bind in text order: the company id first, then the group id.
constexpr std::string_view one_group_sql = TALLOWEN_GROUP_ROWS "AND g.id = ?" TALLOWEN_GROUP_ORDER;

#undef TALLOWEN_GROUP_ROWS
#undef TALLOWEN_GROUP_ORDER

// Folds the ordered rows into groups in one pass and depends on the rows of a group being
// adjacent. Rows (A, c1), (A, c2), (B, NULL) become A with two customer ids and B with none. No
// rows give an empty list.
std::vector<ContactGroupRecord> records_of(std::vector<GroupMemberRow> rows) {
  std::vector<ContactGroupRecord> groups;
  for (auto& row : rows) {
    // Comparing with the last group is enough given the ordering. The test must come before the
    // moves below, which empty row.id.
    if (groups.empty() || groups.back().id != row.id) {
      ContactGroupRecord group;
      group.id = std::move(row.id);
      group.company_id = std::move(row.company_id);
      group.name = std::move(row.name);
      group.description = std::move(row.description);
      group.revision = row.revision;
      group.updated_at = std::move(row.updated_at);
      groups.push_back(std::move(group));
    }
    if (row.member_id) groups.back().customer_ids.push_back(std::move(*row.member_id));
  }
  // Counted from the collected ids once the rows are used up, so member_count covers active
  // members only and matches customer_ids.
  for (auto& group : groups) group.member_count = static_cast<std::int64_t>(group.customer_ids.size());
  return groups;
}

// The stored group, read on the caller's connection (inside the writer's
// transaction); not found when the company has no live group of that id.
Result<ContactGroupRecord> load_group(db::Connection& conn, std::string_view company_id, std::string_view group_id) {
  auto groups = records_of(TRY(db::query_all<GroupMemberRow>(conn, one_group_sql, company_id, group_id)));
  if (groups.empty()) return fail(AppError::not_found());
  return std::move(groups.front());
}

struct MemberRow {
  std::string id;
  static constexpr auto fields = std::make_tuple(db::field("id", &MemberRow::id));
};

// Checks the customers one at a time and stops at the first that is missing, deleted, archived or
// owned by another company. An empty list passes. The caller runs it inside the transaction that
// then inserts the members.
Status check_members_available(db::Connection& conn, std::string_view company_id,
                               const std::vector<std::string>& customer_ids) {
  for (const auto& id : customer_ids) {
    const auto available = TRY(db::query_value<bool>(
        conn,
        "SELECT EXISTS(SELECT 1 FROM customers WHERE id = ? AND company_id = ? AND deleted_at IS NULL AND "
        "is_archived = FALSE)",
        id, company_id));
    if (!available.value_or(false))
      return fail(AppError::validation("customerIds", customers::group_members_unavailable_message));
  }
  return {};
}

}  // namespace

Result<std::vector<ContactGroupRecord>> list_contact_groups(db::Pool& pool, std::string_view company_id_arg) {
  const std::string company_id = TRY(validation::required_id("companyId", company_id_arg));
  auto conn = TRY(pool.acquire());
  return records_of(TRY(db::query_all<GroupMemberRow>(*conn, all_groups_sql, company_id)));
}

Result<ContactGroupRecord> save_contact_group(db::Pool& pool, SaveContactGroupInput input) {
  auto save = TRY(customers::check_contact_group_save(std::move(input)));
  // The id is settled before the transaction, so the member inserts, the audit entry and the
  // reread are the same for a new group and an existing one. A missing save.id is what marks a
  // creation from here on.
  const std::string group_id = save.id ? *save.id : crypto::uuid_v7();

  auto conn = TRY(pool.acquire());
  auto tx = TRY(db::Transaction::begin(*conn));
  TRY(check_members_available(*conn, save.company_id, save.customer_ids));
  if (!save.id) {
    const auto device_id = TRY(financial_common::load_device_id(*conn));
    TRY(db::execute(*conn,
                    "INSERT INTO contact_groups (id, company_id, name, description, revision, origin_device_id, "
                    "created_at, updated_at) VALUES (?, ?, ?, ?, 1, ?, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)",
                    group_id, save.company_id, save.name, save.description, device_id));
  } else {
    // An update must carry the revision it was based on, since save.revision is dereferenced here.
    // Only an exact match on a live group of this company changes a row.
    const auto changed = TRY(db::execute(*conn,
                                         "UPDATE contact_groups SET name = ?, description = ?, revision = revision + 1, "
                                         "updated_at = CURRENT_TIMESTAMP WHERE id = ? AND company_id = ? AND "
                                         "revision = ? AND deleted_at IS NULL",
                                         save.name, save.description, group_id, save.company_id, *save.revision));
    if (changed != 1) return fail(AppError::conflict());
    // The member list is replaced as a whole, so a customer left out of the input leaves the
    // group. This comes after the revision check, so a stale save ends before it removes anyone.
    TRY(db::execute(*conn, "DELETE FROM contact_group_members WHERE group_id = ?", group_id));
  }
  for (const auto& customer_id : save.customer_ids)
    TRY(db::execute(*conn,
                    "INSERT INTO contact_group_members (group_id, customer_id, created_at) "
                    "VALUES (?, ?, CURRENT_TIMESTAMP)",
                    group_id, customer_id));
  if (!save.id)
    TRY(financial_common::insert_audit_log(*conn, save.company_id, "contact_group", group_id, "created",
                                           "Contact group created"));
  else
    TRY(financial_common::insert_audit_log(*conn, save.company_id, "contact_group", group_id, "updated",
                                           "Contact group updated"));
  // Rereading returns the new revision and timestamp. The customer ids come back ordered by
  // display name, not in the order they were sent.
  auto saved = TRY(load_group(*conn, save.company_id, group_id));
  TRY(tx.commit());
  return saved;
}

Status delete_contact_group(db::Pool& pool, DeleteContactGroupInput input) {
  TRY(validation::apply_field_rules(input));
  const std::string& company_id = input.company_id;
  const std::string& group_id = input.group_id;
  auto conn = TRY(pool.acquire());
  auto tx = TRY(db::Transaction::begin(*conn));
  // The group's member rows are left in the table; the group disappears from reads because those
  // require deleted_at to be NULL. A repeated delete matches no row and answers conflict, not
  // success.
  const auto changed = TRY(db::execute(*conn,
                                       "UPDATE contact_groups SET deleted_at = CURRENT_TIMESTAMP, "
                                       "revision = revision + 1, updated_at = CURRENT_TIMESTAMP WHERE id = ? AND "
                                       "company_id = ? AND revision = ? AND deleted_at IS NULL",
                                       group_id, company_id, input.revision));
  if (changed != 1) return fail(AppError::conflict());
  TRY(financial_common::insert_audit_log(*conn, company_id, "contact_group", group_id, "deleted",
                                         "Contact group deleted"));
  return tx.commit();
}

// Returns the active members' customer ids in display name order, or an error when there are none.
// The ids are used as passed, without the id rule the other functions apply.
Result<std::vector<std::string>> load_contact_group_member_ids(db::Pool& pool, std::string_view company_id,
                                                                std::string_view group_id) {
  auto conn = TRY(pool.acquire());
  // Checked separately because the member query below does not look at the group's deleted_at, and
  // so that an unknown group is told apart from one without active members.
  const auto exists = TRY(db::query_value<bool>(
      *conn, "SELECT EXISTS(SELECT 1 FROM contact_groups WHERE id = ? AND company_id = ? AND deleted_at IS NULL)",
      group_id, company_id));
  if (!exists.value_or(false)) return fail(AppError::not_found());
  auto rows = TRY(db::query_all<MemberRow>(
      *conn,
      "SELECT c.id FROM contact_group_members m JOIN customers c ON c.id = m.customer_id WHERE m.group_id = ? AND "
      "c.company_id = ? AND c.deleted_at IS NULL AND c.is_archived = FALSE "
      "ORDER BY c.display_name COLLATE NOCASE, c.id LIMIT 501",
      group_id, company_id));
  if (rows.empty()) return fail(AppError::validation("groupId", customers::group_no_active_members_message));
  // The query returns at most 501 rows, enough to notice an oversized group without reading all of
  // it. The test can only succeed while the limit is below 501, so raising the limit means raising
  // the LIMIT too.
  if (rows.size() > customers::contact_group_member_limit)
    return fail(AppError::validation("groupId", customers::group_member_limit_message));
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  for (auto& row : rows) ids.push_back(std::move(row.id));
  return ids;
}

}  // namespace tallowen::contact_groups
