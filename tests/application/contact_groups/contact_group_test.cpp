// Contact groups: saving with its rules and their order, the member limit,
// members that are not available, updates and deletion under the revision,
// the list with its active members, and the member lookup that group
// batches and group payments call.

#include <gtest/gtest.h>

#include "application/contact_groups/contact_group_test_support.hpp"
#include "application/contact_groups/contact_groups.hpp"

namespace tallowen::testing::contact_groups {
namespace {

using tallowen::contact_groups::load_contact_group_member_ids;

// Drives the contact-group commands against a database of its own and checks both the answers and
// the rows left behind. A test makes customers, saves a group of them through save(), then changes
// the customers or the group and reads the result through list(), member_lookup() or SQL. The
// revision ties the calls together: a new group has 1, a successful update or deletion raises it,
// and the next change has to name the current one. Archiving a customer hides it from a group
// without removing its member row.
class ContactGroups : public ::testing::Test {
 protected:
  CommandHarness h;
  // Has to stay below h: members are initialised in the order they are declared, and creating the
  // company needs a working harness.
  std::string company = create_company(h);

  Reply save(const Json& input) { return h.call("contact_group_save", {{"input", input}}); }
  Reply remove(const std::string& group_id, std::int64_t revision, const std::string& company_id) {
    return h.call("contact_group_delete",
                  {{"input", {{"companyId", company_id}, {"groupId", group_id}, {"revision", revision}}}});
  }
  Reply remove(const std::string& group_id, std::int64_t revision) { return remove(group_id, revision, company); }
  OJson list() {
    auto r = h.call("contact_group_list", {{"companyId", company}});
    return must_succeed(r);
  }
  // Folds the outcomes into one text that tests can compare: "not found", a refusal as field and
  // message, or the ids joined by commas in the order they came. Ids are passed on untrimmed.
  std::string member_lookup(const std::string& group_id, const std::string& company_id) {
    auto ids = load_contact_group_member_ids(h.pool(), company_id, group_id);
    if (!ids && ids.error().kind == AppError::Kind::NotFound) return "not found";
    if (!ids) return ids.error().field() + ": " + ids.error().message;
    std::string joined;
    for (const auto& id : *ids) joined += (joined.empty() ? "" : ",") + id;
    return joined;
  }
  std::string member_lookup(const std::string& group_id) { return member_lookup(group_id, company); }
  // Writes the flag straight into the row, so a test can archive a customer that is already in a
  // group and bring it back later.
  void set_archived(const std::string& customer_id, bool archived) {
    sql_run(h, "UPDATE customers SET is_archived = ? WHERE id = ?", archived, customer_id);
  }
};

TEST_F(ContactGroups, CreationStoresTheCleanedGroupAndAnswersItsActiveMembersByName) {
  const auto b = create_customer_id(h, company, "b", "");
  const auto a = create_customer_id(h, company, "A", "");
  const auto c = create_customer_id(h, company, "C", "");
  // Five entries name three customers: b comes three times, once with spaces around it, so ids are
  // trimmed before repeats are dropped. The answer is sorted by name without regard to case,
  // giving A, b, C; plain byte order would put b last.
  Json in = group_input(company, {b, a, " " + b + " ", c, b}, "  Friends ");
  in["description"] = "   ";
  auto r = save(in);
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(keys_of(r.json), (std::vector<std::string>{"id", "companyId", "name", "description", "memberCount",
                                                        "revision", "updatedAt", "customerIds"}));
  const auto id = r.json["id"].get<std::string>();
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(r.json["name"], "Friends");
  EXPECT_TRUE(r.json["description"].is_null());
  EXPECT_EQ(r.json["revision"], 1);
  EXPECT_EQ(r.json["memberCount"], 3);
  EXPECT_EQ(r.json["customerIds"], (Json{a, b, c}));
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM contact_group_members WHERE group_id = ?", id), 3);
  EXPECT_EQ(sql_value<std::string>(h, "SELECT summary FROM audit_logs WHERE entity_id = ? AND action = 'created' "
                                      "AND entity_type = 'contact_group'",
                                   id),
            "Contact group created");
  // The list has to give the same object as the save, so a caller can use either one.
  EXPECT_EQ(list(), OJson::array({r.json}));
}

TEST_F(ContactGroups, TheArrayFormOfTheInputIsAccepted) {
  const auto a = create_customer_id(h, company);
  // Values stand by position here. The two leading nulls leave out the id and the revision, which
  // makes this a new group.
  auto r = save(Json::array({nullptr, nullptr, company, "Team", "Core people", {a}}));
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["description"], "Core people");
  EXPECT_EQ(r.json["customerIds"], (Json{a}));
}

// Each case changes a valid input and names the first refusal.
struct SaveRuleCase {
  const char* name;
  std::function<void(Json&)> change;
  std::string expected;
};

TEST_F(ContactGroups, SaveRulesRefuseInTheirOrderAndWriteNothing) {
  const auto a = create_customer_id(h, company);
  // The refusals show the order of the checks: a blank company wins over a blank name, and a blank
  // name over an empty member list. The limit looks at the entries as sent, so 501 copies of one
  // id are refused although they name a single contact. A bad entry is reported under customerId,
  // a fault of the whole list under customerIds.
  const std::vector<SaveRuleCase> cases = {
      {"blank company", [](Json& in) { in["companyId"] = " "; }, "companyId: This field is required."},
      {"company before name",
       [](Json& in) {
         in["companyId"] = "";
         in["name"] = "";
       },
       "companyId: This field is required."},
      {"blank name", [](Json& in) { in["name"] = "\t"; }, "name: This field is required."},
      {"long name", [](Json& in) { in["name"] = std::string(121, 'n'); }, "name: Use 120 characters or fewer."},
      {"long description", [](Json& in) { in["description"] = std::string(501, 'd'); },
       "description: Use 500 characters or fewer."},
      {"no members", [](Json& in) { in["customerIds"] = Json::array(); },
       "customerIds: Choose at least one contact."},
      {"name before members",
       [](Json& in) {
         in["name"] = "";
         in["customerIds"] = Json::array();
       },
       "name: This field is required."},
      {"501 entries as sent, repeats counted",
       [&](Json& in) { in["customerIds"] = Json(std::vector<std::string>(501, a)); },
       "customerIds: A contact group can contain up to 500 contacts."},
      {"blank member", [&](Json& in) { in["customerIds"] = Json{a, "  "}; }, "customerId: This field is required."},
      {"long member", [&](Json& in) { in["customerIds"] = Json{std::string(65, 'x')}; },
       "customerId: Use 64 characters or fewer."},
      {"new group with a revision", [](Json& in) { in["revision"] = 1; },
       "revision: A new contact group cannot have an existing revision."},
      {"update without a revision", [](Json& in) { in["id"] = "g"; },
       "revision: An existing contact group requires its current revision."},
      {"blank id on update",
       [](Json& in) {
         // A blank id still counts as an id, so this is refused as a faulty update and not taken
         // as a new group.
         in["id"] = " ";
         in["revision"] = 1;
       },
       "id: This field is required."},
      {"unknown member", [&](Json& in) { in["customerIds"] = Json{a, "missing"}; },
       "customerIds: One or more contacts are unavailable."},
  };
  for (const auto& c : cases) {
    // Built afresh for each case, so one change cannot carry over into the next.
    Json in = group_input(company, {a});
    c.change(in);
    EXPECT_EQ(failure_of(save(in)), c.expected) << c.name;
  }
  EXPECT_EQ(count_rows(h, "contact_groups"), 0);
  EXPECT_EQ(count_rows(h, "contact_group_members"), 0);
}

TEST_F(ContactGroups, FiveHundredMembersAreTheLimit) {
  const auto ids = insert_customers(h, company, 500);
  auto r = save(group_input(company, ids));
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["memberCount"], 500);
  // The ids come back in the order insert_customers() gave them, so its customers sort by name in
  // that same order. Later tests rely on this when they compare ids by place.
  EXPECT_EQ(r.json["customerIds"], Json(ids));
  EXPECT_EQ(load_contact_group_member_ids(h.pool(), company, r.json["id"].get<std::string>()), ids);

  auto with_repeat = ids;
  // Makes 501 entries for 500 different customers. Dropping the repeat first would bring it back
  // within the limit, so the refusal shows that counting comes before that.
  with_repeat.push_back(ids.front());
  EXPECT_EQ(failure_of(save(group_input(company, with_repeat))),
            "customerIds: A contact group can contain up to 500 contacts.");
  EXPECT_EQ(count_rows(h, "contact_groups"), 1);
}

TEST_F(ContactGroups, MembersMustBeLiveUnarchivedCustomersOfTheCompany) {
  const auto a = create_customer_id(h, company);
  const auto archived = create_customer_id(h, company, "Arch", "Ived");
  const auto deleted = create_customer_id(h, company, "Gone", "Away");
  const auto other_company = create_company(h, companies::company_input("Other"));
  const auto foreign = create_customer_id(h, other_company);
  ASSERT_TRUE(h.call("customer_archive", {{"companyId", company}, {"customerId", archived}}).ok());
  ASSERT_TRUE(h.call("customer_delete", {{"companyId", company}, {"customerId", deleted}}).ok());
  // Each attempt pairs the good customer with one that is archived, deleted or of another company.
  // One such member refuses the whole save, and the message is the same in all three cases and
  // does not say which contact it was.
  for (const auto& unavailable : {archived, deleted, foreign})
    EXPECT_EQ(failure_of(save(group_input(company, {a, unavailable}))),
              "customerIds: One or more contacts are unavailable.")
        << unavailable;
  EXPECT_EQ(count_rows(h, "contact_groups"), 0);
  EXPECT_EQ(count_rows(h, "audit_logs WHERE entity_type = 'contact_group'"), 0);
}

TEST_F(ContactGroups, UpdateReplacesTheGroupUnderItsRevision) {
  const auto ids = insert_customers(h, company, 3);
  auto created = save(group_input(company, {ids[0], ids[1]}));
  ASSERT_TRUE(created.ok()) << created.text;
  const auto id = created.json["id"].get<std::string>();
  set_archived(ids[1], true);  // an archived member's row goes with the update too

  // Sent with spaces around the id, which are trimmed, and with the members out of order. The
  // answer lists them by name again, and the list replaces the old members: ids[1] is gone and
  // ids[2] is new.
  Json in = group_input(company, {ids[2], ids[0]}, "Renamed");
  in["id"] = " " + id + " ";
  in["revision"] = 1;
  in["description"] = " About ";
  auto r = save(in);
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["id"], id);
  EXPECT_EQ(r.json["name"], "Renamed");
  EXPECT_EQ(r.json["description"], "About");
  EXPECT_EQ(r.json["revision"], 2);
  EXPECT_EQ(r.json["customerIds"], (Json{ids[0], ids[2]}));
  set_archived(ids[1], false);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM contact_group_members WHERE group_id = ?", id), 2);
  EXPECT_EQ(audit_rows(h, id, "updated"), 1);

  // Stale revision, another company's view of it, unknown id: conflicts.
  const auto other_company = create_company(h, companies::company_input("Other"));
  const auto foreign = insert_customers(h, other_company, 1, "o");
  // The copy still carries revision 1 while the row is now at 2. The foreign attempt names the
  // current revision but the wrong company, and the unknown one an id that does not exist. All
  // three get the same conflict, so the answer does not tell whether a group exists elsewhere.
  Json stale = in;
  stale["id"] = id;
  Json foreign_update = group_input(other_company, foreign);
  foreign_update["id"] = id;
  foreign_update["revision"] = 2;
  Json unknown = in;
  unknown["id"] = "missing";
  unknown["revision"] = 1;
  for (const auto& attempt : {stale, foreign_update, unknown}) EXPECT_EQ(save(attempt).json, conflict_error());
  EXPECT_EQ(sql_value<std::string>(h, "SELECT name FROM contact_groups WHERE id = ?", id), "Renamed");
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT revision FROM contact_groups WHERE id = ?", id), 2);
  EXPECT_EQ(audit_rows(h, id, "updated"), 1);
}

TEST_F(ContactGroups, DeletionIsSoftAndNeedsTheCurrentRevision) {
  const auto ids = insert_customers(h, company, 2);
  const auto id = save_group_id(h, company, ids);
  const auto other_company = create_company(h, companies::company_input("Other"));
  // The group is still at revision 1 here, so 2 is as wrong as an old number. The right revision
  // does not help under another company either.
  EXPECT_EQ(remove(id, 2).json, conflict_error());
  EXPECT_EQ(remove(id, 1, other_company).json, conflict_error());
  EXPECT_EQ(failure_of(remove(" ", 1)), "groupId: This field is required.");
  EXPECT_EQ(failure_of(remove(id, 1, "")), "companyId: This field is required.");

  auto r = remove(" " + id, 1);
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.text, "null");
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT revision FROM contact_groups WHERE id = ? AND deleted_at IS NOT NULL",
                                    id),
            2);
  // Deletion marks the group row and raises its revision but leaves the member rows in place.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM contact_group_members WHERE group_id = ?", id), 2);
  EXPECT_EQ(sql_value<std::string>(h, "SELECT summary FROM audit_logs WHERE entity_id = ? AND action = 'deleted'",
                                   id),
            "Contact group deleted");
  EXPECT_EQ(list(), OJson::array());
  // Revision 2 is the one now stored, yet both deletion and update are refused: a deleted group
  // cannot be changed or brought back by naming its current revision.
  EXPECT_EQ(remove(id, 2).json, conflict_error());
  Json update = group_input(company, ids);
  update["id"] = id;
  update["revision"] = 2;
  EXPECT_EQ(save(update).json, conflict_error());
  EXPECT_EQ(member_lookup(id), "not found");
}

TEST_F(ContactGroups, ListOrdersGroupsByNameAndCountsOnlyActiveMembers) {
  const auto ids = insert_customers(h, company, 3);
  const auto beta = save_group_id(h, company, {ids[0], ids[1]}, "Beta");
  // The lower-case name sorts before Beta, so groups are ordered without regard to case; byte
  // order would put it after Gamma.
  const auto alpha = save_group_id(h, company, {ids[2]}, "alpha");
  const auto empty_later = save_group_id(h, company, {ids[1]}, "Gamma");
  // A member row naming another company's customer is never counted.
  const auto other_company = create_company(h, companies::company_input("Other"));
  const auto foreign = insert_customers(h, other_company, 1, "o");
  // Beta now has three member rows: ids[0], ids[1] and a customer of another company. With ids[1]
  // archived on the next line, one counts. Gamma loses its sole active member but stays in the
  // list with a count of 0.
  sql_run(h, "INSERT INTO contact_group_members (group_id, customer_id) VALUES (?, ?)", beta, foreign[0]);
  set_archived(ids[1], true);

  auto groups = list();
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0]["id"], alpha);
  EXPECT_EQ(groups[1]["id"], beta);
  EXPECT_EQ(groups[1]["customerIds"], (Json{ids[0]}));
  EXPECT_EQ(groups[1]["memberCount"], 1);
  EXPECT_EQ(groups[2]["id"], empty_later);
  EXPECT_EQ(groups[2]["memberCount"], 0);
  EXPECT_EQ(groups[2]["customerIds"], Json::array());
  // The list shows an empty group, while the lookup refuses it, so a batch or payment that asks
  // for members gets an error and not an empty list.
  EXPECT_EQ(member_lookup(empty_later), "groupId: The contact group has no active contacts.");

  set_archived(ids[1], false);  // restored: counted again
  EXPECT_EQ(list()[2]["customerIds"], (Json{ids[1]}));
  EXPECT_EQ(failure_of(h.call("contact_group_list", {{"companyId", " "}})), "companyId: This field is required.");
  EXPECT_EQ(h.call("contact_group_list", {{"companyId", other_company}}).json, OJson::array());
}

TEST_F(ContactGroups, MemberLookupAnswersActiveMembersInNameOrderAndRefusesWhatItCannotServe) {
  const auto ids = insert_customers(h, company, 3);
  // The names are set so that neither the order of creation nor byte order gives the right answer:
  // ids[1] is A, ids[0] is b and ids[2] is C.
  sql_run(h, "UPDATE customers SET display_name = 'b' WHERE id = ?", ids[0]);
  sql_run(h, "UPDATE customers SET display_name = 'A' WHERE id = ?", ids[1]);
  sql_run(h, "UPDATE customers SET display_name = 'C' WHERE id = ?", ids[2]);
  const auto id = save_group_id(h, company, ids);
  EXPECT_EQ(member_lookup(id), ids[1] + "," + ids[0] + "," + ids[2]);
  const auto other_company = create_company(h, companies::company_input("Other"));
  EXPECT_EQ(member_lookup(id, other_company), "not found");
  EXPECT_EQ(member_lookup("missing"), "not found");
  EXPECT_EQ(member_lookup(" " + id), "not found");  // used exactly as passed

  // More than 500 active members (rows written around the save's limit).
  insert_customers(h, company, 501, "m");
  // Adds 501 rows to the three the group already has, 504 active members in all. The lookup
  // answers with a refusal and does not cut the list to the first 500.
  sql_run(h, "INSERT INTO contact_group_members (group_id, customer_id) SELECT ?, id FROM customers WHERE id LIKE 'm-%'",
          id);
  EXPECT_EQ(member_lookup(id), "groupId: A contact group can contain up to 500 contacts.");
}

}  // namespace
}  // namespace tallowen::testing::contact_groups
