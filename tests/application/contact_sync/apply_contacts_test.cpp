// Writing received contacts into the customers: finding the customer, the
// cleaning rules, the address, the variables and the audit row.

#include "application/contact_sync/apply.hpp"
#include "application/contact_sync/contact_sync_test_support.hpp"

namespace tallowen::testing::contact_sync {
namespace {

// Applies received contacts to a company's customers and checks what was stored by querying the
// database directly. In most tests, apply wraps one contact in a snapshot entry and returns the
// customer's id, and field then reads one column of that customer as text. The list tests load a
// CustomerMatcher on an acquired connection and hand it over together with the whole list, once to
// compare the outcome with contacts applied singly and once with a write that is made to fail. The
// two cleaning tests at the end call the normalizing functions directly and need no database.
class ApplyContactsTest : public ContactSyncTest {
 protected:
  // Returns the id the contact was applied to, or an empty string after recording a test failure,
  // so a caller can go on to compare ids without checking for an error. Passing `mapped` names the
  // customer to write; leaving it out makes the e-mail and phone decide.
  std::string apply(const SyncContact& contact, SnapshotEntryState state = SnapshotEntryState::active,
                    std::optional<std::string> mapped = std::nullopt) {
    // Every call uses the same local id, sync id, source and time, so two calls in one test differ
    // only by contact, state and mapping. The audit check further down relies on this fixed
    // "sync-1" and "crateholm".
    SnapshotEntry entry{"p-1", "sync-1", "crateholm", 5, state, contact};
    auto r = apply_incoming_contacts(h.pool(), company, entry, mapped, environment);
    EXPECT_TRUE(r) << (r ? "" : error_text(r.error()));
    return r ? *r : std::string();
  }
  // Casting to text lets numbers, flags and dates be compared as strings, and '<null>' keeps a
  // missing value apart from an empty one. The column is joined into the statement because a
  // placeholder can bind only a value, which also lets a caller pass an expression such as
  // length(first_name).
  std::string field(const std::string& id, const std::string& column) {
    return sql_value<std::string>(h, "SELECT COALESCE(CAST(" + column + " AS TEXT), '<null>') FROM customers WHERE id = ?", id);
  }
};

// Each case starts from a fresh Ann Lee, applies one change and checks one column. That person has
// no e-mail or phone, so a case doesn't find the customer of an earlier one and is written as a
// new customer.
TEST_F(ApplyContactsTest, CleaningRules) {
  struct Case {
    std::string name;
    std::function<void(SyncContact&)> change;
    std::string column;
    std::string stored;
  };
  // Consent is trimmed and case-folded before it is compared, but the contact type is matched
  // exactly: "Company" falls back to individual. The fixture's today is 2026-12-16, so a birthday
  // on that day is kept and one on the 17th is dropped. Out-of-range terms of 4000 days become 30,
  // and a first name of 30 + 60 = 90 characters is stored with 80.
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
  // The case name is attached to the expectation because all cases share one line, which alone
  // wouldn't tell which rule failed.
  for (const auto& c : cases) {
    SyncContact contact = person("Ann", "Lee");
    c.change(contact);
    const std::string id = apply(contact);
    EXPECT_EQ(field(id, c.column), c.stored) << c.name;
  }
}

// The steps build on each other: Ann is found by e-mail, then soft-deleted, then no longer found,
// and finally taken back through the mapping. Reordering them changes what each lookup can see.
TEST_F(ApplyContactsTest, FindsTheMappedCustomerElseOneWithTheSameEmailOrPhone) {
  const std::string ann = add_customer("Ann", "Lee", "Ann@Example.com");
  const std::string bob = add_customer("Bob", "Tan", "", "+60 (12) 345-678");
  // Both phones reduce to +6012345678 once spaces, brackets and dashes are dropped, so Bob is
  // found although the names differ.
  EXPECT_EQ(apply(person("B", "T", "", "+6012345678")), bob);
  EXPECT_EQ(apply(person("A", "L", " ann@example.COM ")), ann);
  // Keys made only of spaces must count as absent. Bob has no e-mail and Ann has no phone, so a
  // blank key compared as a value could wrongly pick one of them.
  const std::string blank = apply(person("A", "L", "   ", "  "));
  EXPECT_NE(blank, ann);
  EXPECT_NE(blank, bob);
  sql_run(h, "UPDATE customers SET deleted_at = CURRENT_TIMESTAMP WHERE id = ?", ann);
  // A soft-deleted customer is not a candidate for the e-mail lookup, so the same address now
  // leads to a different id.
  EXPECT_NE(apply(person("A", "L", "ann@example.com")), ann);
  // The mapped customer, even soft-deleted, is taken back.
  EXPECT_EQ(apply(person("A", "L"), SnapshotEntryState::archived, ann), ann);
  // Writing through the mapping clears the deletion mark, and the archived state of the entry sets
  // the archive flag in the same write.
  EXPECT_EQ(field(ann, "deleted_at"), "<null>");
  EXPECT_EQ(field(ann, "is_archived"), "1");
  // Ann already has a synchronized row from the e-mail match above, so the newest by rowid is the
  // one for the archived entry. The metadata is compared as exact text, including the order of its
  // keys.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT metadata_json FROM audit_logs WHERE entity_id = ? AND action = 'synchronized' ORDER BY rowid DESC LIMIT 1", ann),
            R"({"sourceApp":"crateholm","state":"archived","syncId":"sync-1"})");
}

TEST_F(ApplyContactsTest, ADeletedContactThatMatchesNothingWritesNothing) {
  // The count is taken beforehand and compared later, so any audit rows left by the fixture's own
  // setup don't affect the result.
  const auto audits = sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM audit_logs");
  const std::string id = apply(person("No", "One", "none@example.com"), SnapshotEntryState::deleted);
  // An id comes back even though nothing is stored under it, so a caller can't take a non-empty id
  // as proof that the customer exists.
  EXPECT_FALSE(id.empty());
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM customers WHERE id = ?", id), 0);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM audit_logs"), audits);
}

TEST_F(ApplyContactsTest, BillingAddressAndVariables) {
  SyncContact c = person("Ann", "Lee");
  c.address = " 1 Jalan ";
  c.country_code = "my";
  // The key becomes birth_date, and as the label is empty the key serves as the label too.
  c.variables[" Birth Date!"] = SyncVariable{"", "date", {}, "2000-01-01"};
  // Nothing of this key survives normalizing, so the variable gets neither a definition nor a
  // value. That is why two, not three, are expected below.
  c.variables["!!!"] = SyncVariable{"x", "text", {}, "skipped"};
  // An unknown type is stored as text, while the options are kept as they came.
  c.variables["tier"] = SyncVariable{"Tier", "odd", {"a", "b"}, "a"};
  const std::string id = apply(c);
  // The street is trimmed, the country upper-cased, and the postal code that wasn't given is
  // stored as NULL, shown here as '-'.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT line_1 || '|' || COALESCE(postal_code, '-') || '|' || country_code FROM customer_addresses WHERE customer_id = ? AND deleted_at IS NULL", id),
            "1 Jalan|-|MY");
  // The inner query sorts by key so that the joined text comes out in a fixed order.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT group_concat(variable_key || ':' || label || ':' || variable_type || ':' || options_json, ',') FROM (SELECT * FROM contact_variable_definitions WHERE company_id = ? ORDER BY variable_key)", company),
            "birth_date:birth_date:date:[],tier:Tier:text:[\"a\",\"b\"]");
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM contact_variable_values WHERE customer_id = ?", id), 2);
  // Only a country code left: the billing address goes; no variables: the values go.
  SyncContact bare = person("Ann", "Lee");
  bare.country_code = "MY";
  // The id has to be passed as the mapping: this contact has no e-mail or phone, so without it a
  // new customer would be written and the first would keep its address and values.
  apply(bare, SnapshotEntryState::active, id);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM customer_addresses WHERE customer_id = ? AND deleted_at IS NULL", id), 0);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM contact_variable_values WHERE customer_id = ?", id), 0);
  // Definitions belong to the company, not to the customer, so they outlive the last value that
  // used them.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM contact_variable_definitions WHERE company_id = ?", company), 2);
}

// What a list of received contacts leaves in the customers: every customer
// column that a contact writes, its billing address, its variables and its
// audit rows, in the order the customers came, with the ids left out.
std::string customers_of(CommandHarness& h, const std::string& company) {
  // Joining with || gives NULL as soon as one part is NULL, and group_concat skips NULL rows, so
  // nullable columns are wrapped in COALESCE to keep their customer in the text. Ordering by rowid
  // lines up customers of two companies by creation, since their ids differ.
  return sql_value<std::string>(
      h,
      "SELECT group_concat(row, char(10)) FROM (SELECT customer_type || '|' || first_name || '|' || last_name || '|' || "
      "display_name || '|' || COALESCE(email, '-') || '|' || COALESCE(phone, '-') || '|' || consent_status || '|' || "
      "currency_code || '|' || payment_terms_days || '|' || COALESCE(notes, '-') || '|' || is_incomplete || '|' || "
      "is_archived || '|' || (deleted_at IS NOT NULL) || '|' || revision || '|' || "
      "COALESCE((SELECT group_concat(line_1 || '/' || COALESCE(postal_code, '-') || '/' || COALESCE(country_code, '-') || "
      "'/' || (a.deleted_at IS NOT NULL), ';') FROM customer_addresses a WHERE a.customer_id = c.id), '') || '|' || "
      "COALESCE((SELECT group_concat(d.variable_key || '=' || v.value_json, ';') FROM contact_variable_values v JOIN "
      "contact_variable_definitions d ON d.id = v.variable_id WHERE v.customer_id = c.id), '') || '|' || "
      "(SELECT group_concat(json_extract(metadata_json, '$.syncId') || ':' || json_extract(metadata_json, '$.state'), ';') "
      "FROM audit_logs l WHERE l.entity_id = c.id AND l.action = 'synchronized') AS row "
      "FROM customers c WHERE c.company_id = ? ORDER BY c.rowid) "
      "UNION ALL SELECT group_concat(variable_key || ':' || label || ':' || revision, ';') FROM "
      "(SELECT * FROM contact_variable_definitions WHERE company_id = ? ORDER BY variable_key)",
      company, company);
}

// Contacts applied as a list leave what they leave applied one after the
// other: a later contact finds the customer an earlier one created or
// changed (by e-mail, by a phone that an earlier one gave it), a mapped
// customer is written twice, a deletion takes effect between the writes, and
// an e-mail a customer no longer has finds nothing.
TEST_F(ApplyContactsTest, AListLeavesWhatContactsAppliedOneByOneLeave) {
  const std::string other = create_company(h, companies::company_input("Second Sdn Bhd"));
  const std::string kept = add_customer("Kept", "One", "kept@example.com", "+60311112222");
  // This entry is mapped to the existing customer and replaces both of its keys, which sets up the
  // phone match of the second entry and the missed e-mail of the seventh.
  SyncContact moved = person("Kept", "Moved", "moved@example.com", "+60 3 222");
  moved.address = "2 Jalan";
  SyncContact again = person("Again", "Two", "", "+60 3 222");
  again.variables["tier"] = SyncVariable{"Tier", "text", {}, "gold"};
  SyncContact fresh = person("Fresh", "Three", "fresh@example.com");
  fresh.address = "3 Jalan";
  // The key tier is used a second time in the same list, with another label and value.
  fresh.variables["tier"] = SyncVariable{"Level", "text", {}, "silver"};
  // Found by e-mail after trimming and folding, although the customer was created by the entry
  // just before it and is archived.
  SyncContact fresh_again = person("Fresh", "Again", " FRESH@example.com");
  SyncContact gone = person("Gone", "Four", "gone@example.com");
  const std::vector<SnapshotEntry> received = {
      {"p-1", "s-1", "crateholm", 5, SnapshotEntryState::active, moved},
      {"p-2", "s-2", "crateholm", 5, SnapshotEntryState::active, again},
      {"p-3", "s-3", "crateholm", 5, SnapshotEntryState::archived, fresh},
      {"p-4", "s-4", "crateholm", 5, SnapshotEntryState::active, fresh_again},
      {"p-5", "s-5", "crateholm", 5, SnapshotEntryState::active, gone},
      {"p-6", "s-6", "crateholm", 5, SnapshotEntryState::deleted, gone},
      {"p-7", "s-7", "crateholm", 5, SnapshotEntryState::active, person("Kept", "Back", "kept@example.com")},
  };
  // One by one in the second company (its own copy of the customer that was
  // there), as a list in the first.
  const std::string kept_there = [&] {
    // add_customer writes only to the fixture's company, so the same customer is created here by
    // hand. Its values must stay equal to those of `kept`, or the final comparison differs for
    // reasons unrelated to the sync.
    Json input = {{"companyId", other}, {"customerType", "individual"}, {"firstName", "Kept"}, {"lastName", "One"},
                  {"displayName", ""}, {"displayNameCustom", false}, {"consentStatus", "unknown"},
                  {"currencyCode", "MYR"}, {"paymentTermsDays", 30}, {"email", "kept@example.com"}, {"phone", "+60311112222"}};
    auto r = h.call("customer_create", {{"input", input}});
    EXPECT_TRUE(r.ok()) << r.text;
    return r.ok() ? r.json["id"].get<std::string>() : std::string();
  }();
  for (const SnapshotEntry& entry : received) {
    // Only the first entry has a mapping; the others must find their customer by key or create
    // one.
    const auto mapped = entry.sync_id == "s-1" ? std::optional(kept_there) : std::nullopt;
    ASSERT_TRUE(apply_incoming_contacts(h.pool(), other, entry, mapped, environment));
  }
  std::vector<IncomingContact> list;
  // The list holds pointers into `received`, so that vector must outlive the list and must not
  // grow while it is in use.
  for (const SnapshotEntry& entry : received)
    list.push_back({&entry, entry.sync_id == "s-1" ? std::optional(kept) : std::nullopt});
  {
    auto conn = h.pool().acquire();
    ASSERT_TRUE(conn);
    // Loaded once, before any contact is written. The later entries can only find the customers
    // expected below if the matcher follows the changes made while the list is applied.
    auto matcher = CustomerMatcher::load(**conn, company);
    ASSERT_TRUE(matcher);
    // The date is the same as the fixture's today, so both ways of applying judge dates against
    // the same day.
    auto ids = apply_incoming_contact_list(**conn, *matcher, company, list, "2026-12-16");
    ASSERT_TRUE(ids) << error_text(ids.error());
    // One id per received entry, in the order received, so positions can be compared directly.
    ASSERT_EQ(ids->size(), received.size());
    EXPECT_EQ((*ids)[0], kept);
    EXPECT_EQ((*ids)[1], kept);  // found by the phone the first one gave it
    EXPECT_EQ((*ids)[3], (*ids)[2]);
    // The deletion finds the customer created by the entry before it, so it acts on that one
    // rather than writing nothing.
    EXPECT_EQ((*ids)[5], (*ids)[4]);
    EXPECT_NE((*ids)[6], (*ids)[0]);  // that e-mail was the first customer's before the first contact
  }
  EXPECT_EQ(customers_of(h, company), customers_of(h, other));
  // Two empty texts would also be equal, so this makes sure that the comparison above had
  // something to compare.
  EXPECT_NE(customers_of(h, company), "");
}

// A contact that cannot be written ends the list with its failure: the ones
// before it are committed, nothing of it or after it is written.
TEST_F(ApplyContactsTest, AListStopsAtTheFirstContactThatCannotBeWritten) {
  // The trigger makes SQLite reject the insert of one last name only, which gives a database
  // failure at a known place in the list.
  sql_run(h, "CREATE TRIGGER refuse_boom BEFORE INSERT ON customers WHEN NEW.last_name = 'Boom' "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const std::vector<SnapshotEntry> received = {
      {"p-1", "s-1", "crateholm", 5, SnapshotEntryState::active, person("Ann", "Lee", "ann@example.com")},
      {"p-2", "s-2", "crateholm", 5, SnapshotEntryState::active, person("Bob", "Tan", "bob@example.com")},
      {"p-3", "s-3", "crateholm", 5, SnapshotEntryState::active, person("Cat", "Boom", "cat@example.com")},
      {"p-4", "s-4", "crateholm", 5, SnapshotEntryState::active, person("Dan", "Ong", "dan@example.com")},
  };
  std::vector<IncomingContact> list;
  // No entry is mapped and all e-mails differ, so each one would be an insert and the third
  // reaches the trigger.
  for (const SnapshotEntry& entry : received) list.push_back({&entry, std::nullopt});
  auto conn = h.pool().acquire();
  ASSERT_TRUE(conn);
  auto matcher = CustomerMatcher::load(**conn, company);
  ASSERT_TRUE(matcher);
  auto ids = apply_incoming_contact_list(**conn, *matcher, company, list, "2026-12-16");
  ASSERT_FALSE(ids);
  EXPECT_EQ(ids.error().kind, AppError::Kind::Database);
  // Autocommit is on again only when no transaction is open, so the failed contact's transaction
  // was ended and the connection can be used further.
  EXPECT_TRUE((*conn)->autocommit());
  // Dan could have been written, so his absence shows that the list stopped at Cat instead of
  // skipping her.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT group_concat(first_name, ',') FROM (SELECT first_name FROM customers "
                                      "WHERE company_id = ? ORDER BY rowid)", company),
            "Ann,Bob");
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM audit_logs WHERE action = 'synchronized'"), 2);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM customer_addresses"), 0);
}

// Runs of other characters become a single underscore and those at either end are dropped:
// "__a--b__" gives a_b, and "é1" gives just 1. A key of 70 characters is cut to 64.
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
  // Types are compared exactly, with no trimming or folding, so " date" with a leading space falls
  // back to text just as an unknown word does.
  const struct {
    const char* received;
    const char* type;
  } types[] = {
      {"text", "text"},       {"number", "number"},           {"boolean", "boolean"},
      {"date", "date"},       {"single_select", "single_select"}, {"multi_select", "multi_select"},
      {"select", "text"},     {"", "text"},                   {" date", "text"},
  };
  for (const auto& c : types) EXPECT_EQ(normalize_variable_type(c.received), c.type) << c.received;
  // Unlike types, consents are trimmed and folded first, so "Opted_In" and " consented " both
  // count. Whatever is not on either list, the empty text included, becomes unknown.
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
