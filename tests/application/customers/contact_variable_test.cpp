// The contact-variable commands: list, save, archive and restore, delete.

#include <gtest/gtest.h>

#include "application/customers/customer_test_support.hpp"

namespace tallowen::testing::customers {
namespace {

// Each test gets its own harness and company. h is declared first because the company is created
// through it.
class ContactVariables : public ::testing::Test {
 protected:
  CommandHarness h;
  std::string company = create_company(h);

  // Gives a complete, acceptable definition, so a test changes only the part it is about. Without
  // an "id" the save creates a new variable.
  Json input(const std::string& key, const std::string& label, const std::string& type = "text",
             Json options = Json::array()) {
    return {{"companyId", company}, {"label", label}, {"variableKey", key}, {"variableType", type},
            {"options", std::move(options)}};
  }
  Reply save(const Json& in) { return h.call("contact_variable_save", {{"input", in}}); }
  // Keeps the order of the answer, which the listing test relies on. EXPECT is used since ASSERT
  // cannot return from a function with a value.
  std::vector<std::string> labels(bool include_archived) {
    auto r = h.call("contact_variable_list", {{"companyId", company}, {"includeArchived", include_archived}});
    EXPECT_TRUE(r.ok()) << r.text;
    std::vector<std::string> out;
    for (const auto& v : r.json) out.push_back(v["label"]);
    return out;
  }
};

TEST_F(ContactVariables, SaveAnswersTheStoredDefinition) {
  // The key is trimmed and lowered, the label only trimmed. Options are trimmed, blanks are
  // dropped, and repeats are found without regard to case with the first spelling kept, so five
  // entries become Gold and Silver.
  auto r = save(input(" Customer_Tier ", " Tier ", "single_select", {" Gold ", "gold", "", "Silver", "GOLD "}));
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(keys_of(r.json), (std::vector<std::string>{"id", "companyId", "label", "variableKey", "variableType",
                                                        "options", "isArchived", "revision"}));
  EXPECT_EQ(r.json["label"], "Tier");
  EXPECT_EQ(r.json["variableKey"], "customer_tier");
  EXPECT_EQ(r.json["options"], OJson({"Gold", "Silver"}));
  EXPECT_EQ(r.json["isArchived"], false);
  EXPECT_EQ(r.json["revision"], 1);
  EXPECT_EQ(sql_value<std::string>(h, "SELECT options_json FROM contact_variable_definitions"), R"(["Gold","Silver"])");
}

TEST_F(ContactVariables, UpdatesKeepTheKeyAndArchiveState) {
  const std::string id = save(input("tier", "Tier", "single_select", {"A"})).json["id"];
  ASSERT_TRUE(h.call("contact_variable_set_archived", {{"companyId", company}, {"variableId", id}, {"archived", true}})
                  .ok());
  // "TIER" is lowered to the stored key and so counts as unchanged. The new type "text" takes no
  // options, and the "A" sent along is dropped.
  Json change = input("TIER", "Level", "text", {"A"});
  change["id"] = id;
  auto r = save(change);
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["label"], "Level");
  EXPECT_EQ(r.json["options"], OJson::array());
  EXPECT_EQ(r.json["isArchived"], true);
  // The creation gives 1, archiving 2 and this save 3, so the archive call counts as a revision
  // too.
  EXPECT_EQ(r.json["revision"], 3);
  change["variableKey"] = "level";
  EXPECT_EQ(failure_of(save(change)), "variableKey: Variable keys cannot be changed after creation.");
}

TEST_F(ContactVariables, SaveRefusals) {
  // Each change is laid over a valid definition, which leaves the changed fields as the sole cause
  // of the refusal. The last case keeps the type "text", showing that option lengths are checked
  // even where options would not be kept.
  struct Case {
    Json change;
    std::string expected;
  } cases[] = {
      {{{"companyId", ""}}, "companyId: This field is required."},
      {{{"label", std::string(81, 'a')}}, "label: Use 80 characters or fewer."},
      {{{"variableKey", "2tier"}}, "variableKey: Use lowercase letters, numbers, and underscores, starting with a letter."},
      {{{"variableType", "Text"}}, "variableType: Choose a supported Variable type."},
      {{{"variableType", "multi_select"}, {"options", {" "}}}, "options: Add at least one option."},
      {{{"options", {std::string(121, 'a')}}}, "options: Use up to 100 options of 120 characters each."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change.dump());
    Json in = input("tier", "Tier");
    in.update(c.change);
    EXPECT_EQ(failure_of(save(in)), c.expected);
  }
  // Leaving options out altogether is not the same as sending an empty list: the call is rejected
  // as a whole, without a message for a field.
  Json no_options = input("tier", "Tier");
  no_options.erase("options");
  EXPECT_TRUE(save(no_options).rejected());
  EXPECT_EQ(count_rows(h, "contact_variable_definitions"), 0);
}

TEST_F(ContactVariables, AKeyIsUniqueWithinTheCompanyArchivedOnesIncluded) {
  const std::string id = save(input("tier", "Tier")).json["id"];
  ASSERT_TRUE(h.call("contact_variable_set_archived", {{"companyId", company}, {"variableId", id}, {"archived", true}})
                  .ok());
  // The first "tier" is archived by now, yet it still occupies the key.
  EXPECT_EQ(save(input("tier", "Again")).json["code"], "conflict");
  Json given = input("region", "Region");
  // An id that does not exist yet is taken as the id of the new variable, not refused as unknown.
  given["id"] = "chosen-id";
  EXPECT_EQ(save(given).json["id"], "chosen-id");
}

TEST_F(ContactVariables, ListShowsActiveFirstThenArchivedEachByLabel) {
  // Saved out of order and in mixed case, so neither creation order nor plain byte order would
  // give the expected lists. Each label also serves as the key.
  for (const char* label : {"beta", "Alpha", "delta", "Gamma"}) save(input(label, label));
  const std::string gamma =
      sql_value<std::string>(h, "SELECT id FROM contact_variable_definitions WHERE label = 'Gamma'");
  const std::string alpha =
      sql_value<std::string>(h, "SELECT id FROM contact_variable_definitions WHERE label = 'Alpha'");
  for (const auto& id : {gamma, alpha})
    ASSERT_TRUE(
        h.call("contact_variable_set_archived", {{"companyId", company}, {"variableId", id}, {"archived", true}}).ok());
  EXPECT_EQ(labels(false), (std::vector<std::string>{"beta", "delta"}));
  // By label alone Alpha would come first. It follows delta because archived variables form the
  // second group, and it precedes Gamma although Gamma was archived earlier.
  EXPECT_EQ(labels(true), (std::vector<std::string>{"beta", "delta", "Alpha", "Gamma"}));
  // Options that are not valid JSON read as an empty list, and one damaged row does not make the
  // whole listing fail. Alpha is at index 2 of the full list.
  sql_run(h, "UPDATE contact_variable_definitions SET options_json = 'oops' WHERE id = ?", alpha);
  auto r = h.call("contact_variable_list", {{"companyId", company}, {"includeArchived", true}});
  EXPECT_EQ(r.json[2]["options"], OJson::array());
}

TEST_F(ContactVariables, ArchivingTwiceCountsTwiceAndAnUnknownVariableIsNotFound) {
  const std::string id = save(input("tier", "Tier")).json["id"];
  for (int i = 0; i < 2; ++i)
    ASSERT_TRUE(
        h.call("contact_variable_set_archived", {{"companyId", company}, {"variableId", id}, {"archived", true}}).ok());
  // The second call changes nothing visible but still adds a revision: 1 from the save and 2 from
  // archiving.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT revision FROM contact_variable_definitions"), 3);
  EXPECT_EQ(
      h.call("contact_variable_set_archived", {{"companyId", company}, {"variableId", "nope"}, {"archived", false}}).json,
      not_found_error());
  // Both ids are blank, and the variable's is the one reported.
  EXPECT_EQ(failure_of(h.call("contact_variable_set_archived",
                              {{"companyId", ""}, {"variableId", " "}, {"archived", false}})),
            "variableId: This field is required.");
}

TEST_F(ContactVariables, DeleteRemovesTheDefinitionWithItsValuesAndFreesTheKey) {
  const std::string id = create_variable(h, company, "tier");
  Json in = customer_input(company);
  // Giving the customer a value for the variable puts a row in contact_variable_values, so the
  // deletion has something to remove.
  in["customFields"] = {{"tier", "Gold"}};
  create_customer(h, in);
  auto r = h.call("contact_variable_delete", {{"companyId", company}, {"variableId", id}});
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.text, "null");
  EXPECT_EQ(count_rows(h, "contact_variable_values"), 0);
  EXPECT_EQ(count_rows(h, "contact_variable_definitions"), 0);
  // Unlike an archived variable, a deleted one no longer blocks its key.
  EXPECT_TRUE(save(input("tier", "Tier")).ok());
}

TEST_F(ContactVariables, DeleteTouchesOnlyTheNamedCompanysValues) {
  // Another company's definition reached under its id: nothing of it goes,
  // its values included, whatever the outcome of the statement order.
  const std::string other = create_company(h, companies::company_input("Other"));
  const std::string id = create_variable(h, other, "tier");
  Json in = customer_input(other);
  in["customFields"] = {{"tier", "Gold"}};
  create_customer(h, in);
  // The id is real but belongs to the other company, and the answer is the same as for an id that
  // does not exist.
  EXPECT_EQ(h.call("contact_variable_delete", {{"companyId", company}, {"variableId", id}}).json, not_found_error());
  EXPECT_EQ(count_rows(h, "contact_variable_values"), 1);
  EXPECT_EQ(count_rows(h, "contact_variable_definitions"), 1);
}

}  // namespace
}  // namespace tallowen::testing::customers
