// Writing received contacts into the customers: finding the customer, the
// cleaning rules, the address, the variables and the audit row.

#include "application/contact_sync/contact_sync_test_support.hpp"

namespace tallowen::testing::contact_sync {
namespace {

class ApplyContactsTest : public ContactSyncTest {
 protected:
  std::string apply(const SyncContact& contact, SnapshotEntryState state = SnapshotEntryState::active,
                    std::optional<std::string> mapped = std::nullopt) {
    SnapshotEntry entry{"p-1", "sync-1", "crateholm", 5, state, contact};
    auto r = apply_incoming_contacts(h.pool(), company, entry, mapped, environment);
    EXPECT_TRUE(r) << (r ? "" : error_text(r.error()));
    return r ? *r : std::string();
  }
  std::string field(const std::string& id, const std::string& column) {
    return sql_value<std::string>(h, "SELECT COALESCE(CAST(" + column + " AS TEXT), '<null>') FROM customers WHERE id = ?", id);
  }
};

TEST_F(ApplyContactsTest, CleaningRules) {
  struct Case {
    std::string name;
    std::function<void(SyncContact&)> change;
    std::string column;
    std::string stored;
  };
  const std::vector<Case> cases = {
      {"display name from the first name", [](SyncContact& c) { c.display_name = " "; c.last_name = ""; }, "display_name", "Ann"},
      {"unnamed", [](SyncContact& c) { c = SyncContact{}; }, "display_name", "Unnamed contact"},
      {"unnamed is incomplete", [](SyncContact& c) { c = SyncContact{}; }, "is_incomplete", "1"},
      {"display name from the e-mail", [](SyncContact& c) { c.first_name = c.last_name = c.display_name = ""; c.email = " x@y "; }, "display_name", "x@y"},
      {"currency trimmed and upper-cased", [](SyncContact& c) { c.currency_code = "usd "; }, "currency_code", "USD"},
      {"language code lower-cased", [](SyncContact& c) { c.language_code = "EN"; }, "language_code", "en"},
      {"three-letter language code dropped", [](SyncContact& c) { c.language_code = "eng"; }, "language_code", "<null>"},
      {"consent words", [](SyncContact& c) { c.consent = " Consented"; }, "consent_status", "opt_in"},
      {"unsubscribed", [](SyncContact& c) { c.consent = "UNSUBSCRIBED"; }, "consent_status", "opt_out"},
      {"other consent", [](SyncContact& c) { c.consent = "opt-in"; }, "consent_status", "unknown"},
      {"birthday today", [](SyncContact& c) { c.birthday = "2026-12-16"; }, "birthday", "2026-12-16"},
      {"birthday in the future", [](SyncContact& c) { c.birthday = "2026-12-17"; }, "birthday", "<null>"},
      {"no such date", [](SyncContact& c) { c.birthday = "2024-02-30"; }, "birthday", "<null>"},
      {"a word", [](SyncContact& c) { c.birthday = "soon"; }, "birthday", "<null>"},
      {"payment terms out of range", [](SyncContact& c) { c.payment_terms_days = 4000; }, "payment_terms_days", "30"},
      {"company type", [](SyncContact& c) { c.contact_type = "company"; }, "customer_type", "company"},
      {"other type", [](SyncContact& c) { c.contact_type = "Company"; }, "customer_type", "individual"},
      {"long first name cut by characters", [](SyncContact& c) { c.first_name = std::string(30, 'a') + std::string(60, 'e'); }, "length(first_name)", "80"},
  };
  for (const auto& c : cases) {
    SyncContact contact = person("Ann", "Lee");
    c.change(contact);
    const std::string id = apply(contact);
    EXPECT_EQ(field(id, c.column), c.stored) << c.name;
  }
}

TEST_F(ApplyContactsTest, FindsTheMappedCustomerElseOneWithTheSameEmailOrPhone) {
  const std::string ann = add_customer("Ann", "Lee", "Ann@Example.com");
  const std::string bob = add_customer("Bob", "Tan", "", "+60 (12) 345-678");
  EXPECT_EQ(apply(person("B", "T", "", "+6012345678")), bob);
  EXPECT_EQ(apply(person("A", "L", " ann@example.COM ")), ann);
  const std::string blank = apply(person("A", "L", "   ", "  "));
  EXPECT_NE(blank, ann);
  EXPECT_NE(blank, bob);
  sql_run(h, "UPDATE customers SET deleted_at = CURRENT_TIMESTAMP WHERE id = ?", ann);
  EXPECT_NE(apply(person("A", "L", "ann@example.com")), ann);
  // The mapped customer, even soft-deleted, is taken back.
  EXPECT_EQ(apply(person("A", "L"), SnapshotEntryState::archived, ann), ann);
  EXPECT_EQ(field(ann, "deleted_at"), "<null>");
  EXPECT_EQ(field(ann, "is_archived"), "1");
  EXPECT_EQ(sql_value<std::string>(h, "SELECT metadata_json FROM audit_logs WHERE entity_id = ? AND action = 'synchronized' ORDER BY rowid DESC LIMIT 1", ann),
            R"({"sourceApp":"crateholm","state":"archived","syncId":"sync-1"})");
}

TEST_F(ApplyContactsTest, ADeletedContactThatMatchesNothingWritesNothing) {
  const auto audits = sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM audit_logs");
  const std::string id = apply(person("No", "One", "none@example.com"), SnapshotEntryState::deleted);
  EXPECT_FALSE(id.empty());
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM customers WHERE id = ?", id), 0);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM audit_logs"), audits);
}

TEST_F(ApplyContactsTest, BillingAddressAndVariables) {
  SyncContact c = person("Ann", "Lee");
  c.address = " 1 Jalan ";
  c.country_code = "my";
  c.variables[" Birth Date!"] = SyncVariable{"", "date", {}, "2000-01-01"};
  c.variables["!!!"] = SyncVariable{"x", "text", {}, "skipped"};
  c.variables["tier"] = SyncVariable{"Tier", "odd", {"a", "b"}, "a"};
  const std::string id = apply(c);
  EXPECT_EQ(sql_value<std::string>(h, "SELECT line_1 || '|' || COALESCE(postal_code, '-') || '|' || country_code FROM customer_addresses WHERE customer_id = ? AND deleted_at IS NULL", id),
            "1 Jalan|-|MY");
  EXPECT_EQ(sql_value<std::string>(h, "SELECT group_concat(variable_key || ':' || label || ':' || variable_type || ':' || options_json, ',') FROM (SELECT * FROM contact_variable_definitions WHERE company_id = ? ORDER BY variable_key)", company),
            "birth_date:birth_date:date:[],tier:Tier:text:[\"a\",\"b\"]");
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM contact_variable_values WHERE customer_id = ?", id), 2);
  // Only a country code left: the billing address goes; no variables: the values go.
  SyncContact bare = person("Ann", "Lee");
  bare.country_code = "MY";
  apply(bare, SnapshotEntryState::active, id);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM customer_addresses WHERE customer_id = ? AND deleted_at IS NULL", id), 0);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM contact_variable_values WHERE customer_id = ?", id), 0);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM contact_variable_definitions WHERE company_id = ?", company), 2);
}

TEST(ContactCleaningTest, VariableKeysAndTypes) {
  EXPECT_EQ(normalize_variable_key(" Birth Date!"), "birth_date");
  EXPECT_EQ(normalize_variable_key("__a--b__"), "a_b");
  EXPECT_EQ(normalize_variable_key("!!!"), "");
  EXPECT_EQ(normalize_variable_key("é1"), "1");
  EXPECT_EQ(normalize_variable_key(std::string(70, 'k')).size(), 64u);
  EXPECT_EQ(normalize_variable_type("multi_select"), "multi_select");
  EXPECT_EQ(normalize_variable_type("Date"), "text");
}

TEST(ContactCleaningTest, VariableTypesAndConsentsAreTheirListsTexts) {
  const struct {
    const char* received;
    const char* type;
  } types[] = {
      {"text", "text"},       {"number", "number"},           {"boolean", "boolean"},
      {"date", "date"},       {"single_select", "single_select"}, {"multi_select", "multi_select"},
      {"select", "text"},     {"", "text"},                   {" date", "text"},
  };
  for (const auto& c : types) EXPECT_EQ(normalize_variable_type(c.received), c.type) << c.received;
  const struct {
    const char* received;
    const char* consent;
  } consents[] = {
      {"opt_in", "opt_in"},   {"Opted_In", "opt_in"},     {" consented ", "opt_in"},
      {"opt_out", "opt_out"}, {"opted_out", "opt_out"},   {"Unsubscribed", "opt_out"},
      {"unknown", "unknown"}, {"", "unknown"},            {"yes", "unknown"},
  };
  for (const auto& c : consents) EXPECT_EQ(normalize_consent_status(c.received), c.consent) << c.received;
}

}  // namespace
}  // namespace tallowen::testing::contact_sync
