// The catalogue's lookup lists through their commands: catalog_get,
// unit_save, category_save, tax_save, tax_clear_default and catalog_delete.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "application/catalog/catalog_test_support.hpp"

namespace tallowen::testing::catalog {
namespace {

// The whole answer for a company with nothing saved. Tests compare it with the raw response text,
// not with parsed JSON, so the key order, the lack of spaces and the use of [] for an empty list
// are all part of what is checked.
const std::string empty_lookups = R"({"units":[],"categories":[],"taxes":[]})";

// ---------------------------------------------------------------- catalog_get

TEST(CatalogGet, AnswersTheThreeListsInTheirOrderWithEveryKey) {
  CommandHarness h;
  const auto company = create_company(h);
  EXPECT_EQ(h.call("catalog_get", {{"companyId", company}}).text, empty_lookups);

  // Saved out of name order on purpose. The sorted lists expected below, such as Apple, banana,
  // cherry from banana, Apple, cherry, then cannot come from insertion order.
  for (const char* name : {"banana", "Apple", "cherry"}) ASSERT_TRUE(save_unit(h, company, name, "u").ok());
  for (const char* name : {"tools", "Books"}) ASSERT_TRUE(save_category(h, company, name).ok());
  ASSERT_TRUE(save_tax(h, tax_input(company, "Alpha", 0)).ok());
  ASSERT_TRUE(save_tax(h, tax_input(company, "Zulu", 600, true)).ok());
  ASSERT_TRUE(save_tax(h, tax_input(company, "mid", 800)).ok());
  // Two taxes that have to stay out of the answer for different reasons: "Old" is switched off in
  // the database by SQL, and "Gone" goes through catalog_delete. Both have live neighbours, so a
  // list that ignored either state would show an extra name.
  const auto inactive = id_named(ok(save_tax(h, tax_input(company, "Old", 500)))["taxes"], "Old");
  sql_run(h, "UPDATE taxes SET is_active = 0 WHERE id = ?", inactive);
  const auto gone = id_named(ok(save_tax(h, tax_input(company, "Gone", 500)))["taxes"], "Gone");
  ASSERT_TRUE(h.call("catalog_delete", {{"companyId", company}, {"kind", "tax"}, {"id", gone}}).ok());

  // The id is padded with spaces, and the command has to trim it before looking up the company.
  // Without trimming, the padded id would match no rows and give empty lists.
  const auto lookups = ok(h.call("catalog_get", {{"companyId", " " + company + " "}}));
  EXPECT_EQ(keys_of(lookups), (std::vector<std::string>{"units", "categories", "taxes"}));
  EXPECT_EQ(names_of(lookups["units"]), (std::vector<std::string>{"Apple", "banana", "cherry"}));
  EXPECT_EQ(names_of(lookups["categories"]), (std::vector<std::string>{"Books", "tools"}));
  // The default tax comes before the name order: Zulu is flagged as default and so leads Alpha and
  // mid, which follow by name.
  EXPECT_EQ(names_of(lookups["taxes"]), (std::vector<std::string>{"Zulu", "Alpha", "mid"}));
  EXPECT_EQ(keys_of(lookups["units"][0]), (std::vector<std::string>{"id", "name", "symbol", "isSystem", "isArchived"}));
  EXPECT_EQ(keys_of(lookups["categories"][0]), (std::vector<std::string>{"id", "name", "isArchived"}));
  // Comparing one complete object catches an extra or missing key as well as a wrong value. The
  // rate is in hundredths of a percent, so 600 means 6%.
  OJson zulu = OJson::object();
  zulu["id"] = id_named(lookups["taxes"], "Zulu");
  zulu["name"] = "Zulu";
  zulu["rateBasisPoints"] = 600;
  zulu["calculationType"] = "exclusive";
  zulu["taxCategory"] = "standard";
  zulu["isDefault"] = true;
  zulu["isArchived"] = false;
  EXPECT_EQ(lookups["taxes"][0], zulu);
  for (const char* list : {"units", "categories", "taxes"})
    for (const auto& e : lookups[list]) EXPECT_EQ(e["isArchived"], false) << list;
}

TEST(CatalogGet, ChecksOnlyTheCompanyIdText) {
  CommandHarness h;
  // Spaces alone count as a missing value, so the required check looks at the trimmed text. The 65
  // characters in the next check are one over the limit of 64.
  EXPECT_EQ(h.call("catalog_get", {{"companyId", "   "}}).json, validation_error("companyId", required_sentence));
  EXPECT_EQ(h.call("catalog_get", {{"companyId", std::string(65, 'c')}}).json,
            validation_error("companyId", length_sentence(64)));
  // No company check: an unknown company has empty lists.
  EXPECT_EQ(h.call("catalog_get", {{"companyId", "nobody"}}).text, empty_lookups);
  // A call without the argument is rejected, which is a different result from the validation
  // errors above: those come from a command that received an id and refused its content.
  EXPECT_TRUE(h.call("catalog_get").rejected());
}

// Company A has a unit, so an answer for B that was not filtered by company would differ from the
// empty text.
TEST(CatalogGet, ListsOnlyTheCompanysOwnEntries) {
  CommandHarness h;
  const auto a = create_company(h, company_input("A"));
  const auto b = create_company(h, company_input("B"));
  ASSERT_TRUE(save_unit(h, a, "Box", "bx").ok());
  EXPECT_EQ(h.call("catalog_get", {{"companyId", b}}).text, empty_lookups);
}

// ---------------------------------------------------------------- unit_save, category_save

TEST(UnitSave, StoresTrimmedValuesAndAnswersTheLookups) {
  CommandHarness h;
  const auto company = create_company(h);
  const auto lookups = ok(save_unit(h, company, "  Box  ", " bx "));
  ASSERT_EQ(lookups["units"].size(), 1u);
  EXPECT_EQ(lookups["units"][0]["name"], "Box");
  EXPECT_EQ(lookups["units"][0]["symbol"], "bx");
  EXPECT_EQ(lookups["units"][0]["isSystem"], false);
  const std::string id = lookups["units"][0]["id"];
  // Reads the row back directly, so that trimming is proved for the stored values and not just for
  // the answer. Joined with bars, the expected text says name Box, symbol bx, not a system unit,
  // and revision 1 after the first save.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT name || '|' || symbol || '|' || is_system || '|' || revision FROM units "
                                      "WHERE id = ? AND company_id = ?",
                                   id, company),
            "Box|bx|0|1");
}

// One refused save. The keys in change are laid over a valid input for the command. An empty field
// means that the expected error is a plain not_found rather than a validation error tied to a
// field.
struct FieldCase {
  const char* name;
  const char* command;
  Json change;  // keys set on a valid input
  const char* field;
  std::string message;
};

// Refused saves write nothing, so the cases share one database.
class LookupFieldChecks : public ::testing::TestWithParam<FieldCase> {
 protected:
  // GoogleTest runs this once before the first case of the suite, so the cases share one harness
  // and one company. That holds only while each case is refused: a case that saved something would
  // leave rows behind for the cases after it.
  static void SetUpTestSuite() {
    h_ = std::make_unique<CommandHarness>();
    company_ = create_company(*h_);
  }
  // Destroys the harness when the suite ends instead of leaving it to static destruction at
  // program exit.
  static void TearDownTestSuite() { h_.reset(); }
  static inline std::unique_ptr<CommandHarness> h_;
  static inline std::string company_;
};

// Each case starts from an input that would be accepted, breaks it as the table says, and expects
// exactly the error named there. Unchanged audit rows stand as the sign that nothing was written.
TEST_P(LookupFieldChecks, RefuseTheFirstFailingFieldAndWriteNothing) {
  auto& h = *h_;
  const auto& company = company_;
  const auto& c = GetParam();
  // The starting input depends on the command. Anything other than unit_save and category_save
  // falls through to a tax, so a case for a further command needs its own branch here.
  Json input = std::string(c.command) == "unit_save"     ? Json{{"companyId", company}, {"name", "Box"}, {"symbol", "bx"}}
               : std::string(c.command) == "category_save" ? Json{{"companyId", company}, {"name", "Tools"}}
                                                          : tax_input(company, "GST");
  // Copies key by key, so a key in change replaces the valid value and the other keys stay as they
  // were.
  for (auto it = c.change.begin(); it != c.change.end(); ++it) input[it.key()] = it.value();
  // Counted afresh in each case, just before the call, because the shared database already holds
  // whatever its setup recorded.
  const auto before = count_rows(h, "audit_logs");
  auto r = h.call(c.command, {{"input", input}});
  ASSERT_TRUE(r.failed()) << r.text;
  // An empty C string has the terminating zero as its first character, so c.field[0] is false for
  // it and the not_found form is chosen.
  EXPECT_EQ(r.json, c.field[0] ? validation_error(c.field, c.message) : plain_error("not_found", c.message));
  EXPECT_EQ(count_rows(h, "audit_logs"), before);
}

const std::string not_found = "The requested record was not found.";
// In basis points the range is 0 to 100000, since 100 make one percent. The table tries -1 and
// 100001, one step outside each end.
const std::string rate_sentence = "Use a rate between 0% and 1000%.";

// Length cases are one character over: 65 for 64, 81 for 80, 21 for 20. UnitUnknownCompany also
// has a blank name, and its not_found answer shows that the company is looked up before the name
// is checked. A name of only spaces and a tab is blank, while a tab or line break inside a value
// gets the control character message. Calculation types are matched exactly: " inclusive" is
// refused rather than trimmed, and "Exclusive" is not folded to lower case.
INSTANTIATE_TEST_SUITE_P(
    Table, LookupFieldChecks,
    ::testing::Values(
        FieldCase{"UnitBlankCompany", "unit_save", {{"companyId", " "}}, "companyId", required_sentence},
        FieldCase{"UnitLongCompany", "unit_save", {{"companyId", std::string(65, 'x')}}, "companyId", length_sentence(64)},
        FieldCase{"UnitUnknownCompany", "unit_save", {{"companyId", "nobody"}, {"name", " "}}, "", not_found},
        FieldCase{"UnitBlankName", "unit_save", {{"name", " \t "}}, "name", required_sentence},
        FieldCase{"UnitLongName", "unit_save", {{"name", std::string(81, 'n')}}, "name", length_sentence(80)},
        FieldCase{"UnitBlankSymbol", "unit_save", {{"symbol", "   "}}, "symbol", required_sentence},
        FieldCase{"UnitLongSymbol", "unit_save", {{"symbol", std::string(21, 's')}}, "symbol", length_sentence(20)},
        FieldCase{"CategoryBlankName", "category_save", {{"name", ""}}, "name", required_sentence},
        FieldCase{"UnitSymbolWithTab", "unit_save", {{"symbol", "b\tx"}}, "symbol", control_sentence},
        FieldCase{"CategoryLongName", "category_save", {{"name", std::string(81, 'n')}}, "name", length_sentence(80)},
        FieldCase{"CategoryNameWithLineBreak", "category_save", {{"name", "Tools\nHand"}}, "name", control_sentence},
        FieldCase{"TaxUnknownCompany", "tax_save", {{"companyId", "nobody"}}, "", not_found},
        FieldCase{"TaxBlankName", "tax_save", {{"name", " "}}, "name", required_sentence},
        FieldCase{"TaxRateAboveRange", "tax_save", {{"rateBasisPoints", 100001}}, "rateBasisPoints", rate_sentence},
        FieldCase{"TaxRateNegative", "tax_save", {{"rateBasisPoints", -1}}, "rateBasisPoints", rate_sentence},
        FieldCase{"TaxTypeCapital", "tax_save", {{"calculationType", "Exclusive"}}, "calculationType",
                  "Choose exclusive or inclusive tax."},
        FieldCase{"TaxTypeSpaced", "tax_save", {{"calculationType", " inclusive"}}, "calculationType",
                  "Choose exclusive or inclusive tax."},
        FieldCase{"TaxCategoryHyphen", "tax_save", {{"taxCategory", "zero-rated"}}, "taxCategory",
                  "Choose a supported tax category."},
        FieldCase{"TaxCategoryEmpty", "tax_save", {{"taxCategory", ""}}, "taxCategory",
                  "Choose a supported tax category."}),
    [](const auto& info) { return std::string(info.param.name); });

// The accepting counterpart of the tax rows in the table above: both ends of the rate range, both
// calculation types and three tax categories, spread over three saves.
TEST(TaxSave, AcceptsTheRangeEndsAndEveryTypeAndCategory) {
  CommandHarness h;
  const auto company = create_company(h);
  struct Case {
    std::int64_t rate;
    const char* type;
    const char* category;
  };
  int n = 0;
  for (const Case& c : {Case{0, "exclusive", "standard"}, Case{100000, "inclusive", "zero_rated"},
                        Case{600, "exclusive", "exempt"}}) {
    // The names become Tax 1, Tax 2 and Tax 3 and none is the default, so the list sorted by name
    // has the newest at index n - 1. With ten or more cases this would stop working, as "Tax 10"
    // sorts before "Tax 2" in text order.
    Json input = tax_input(company, "Tax " + std::to_string(++n), c.rate);
    input["calculationType"] = c.type;
    input["taxCategory"] = c.category;
    auto lookups = ok(save_tax(h, input));
    const auto& taxes = lookups["taxes"];
    ASSERT_EQ(taxes.size(), static_cast<std::size_t>(n));
    const auto& saved = taxes[n - 1];
    EXPECT_EQ(saved["rateBasisPoints"], c.rate);
    EXPECT_EQ(saved["calculationType"], c.type);
    EXPECT_EQ(saved["taxCategory"], c.category);
  }
}

TEST(LookupSave, InputsTheReaderRefusesNeverRunTheCommand) {
  CommandHarness h;
  const auto company = create_company(h);
  // Leaving out the flag is not the same as sending false: the key has to be present, or the input
  // is rejected as a whole.
  Json no_default = tax_input(company, "GST");
  no_default.erase("isDefault");
  Json fractional_rate = tax_input(company, "GST");
  // The rate has to be a whole number of basis points. 6.5 is rejected outright, not rounded and
  // not reported as a validation error on the field.
  fractional_rate["rateBasisPoints"] = 6.5;
  EXPECT_TRUE(save_tax(h, no_default).rejected());
  EXPECT_TRUE(save_tax(h, fractional_rate).rejected());
  EXPECT_TRUE(h.call("unit_save", {{"input", {{"companyId", company}, {"name", "Box"}}}}).rejected());
  // This array has three entries and is rejected. The accepted one below has four, beginning with
  // null in the place of the id, which makes it a new entry.
  EXPECT_TRUE(h.call("unit_save", {{"input", Json::array({company, "Box", "bx"})}}).rejected());
  // The array form holds every key in declared order.
  EXPECT_TRUE(h.call("unit_save", {{"input", Json::array({nullptr, company, "Box", "bx"})}}).ok());
  // Neither rejected tax reached the table. The unit accepted just above does not disturb this
  // count, since units are kept in another table.
  EXPECT_EQ(count_rows(h, "taxes"), 0);
}

// Name clashes: names are unique per company among live entries, ignoring
// the case of ASCII letters only.
struct ClashCase {
  // The existing name is saved first and brought into the given state, then the saved name is
  // tried in the company under test. The outcome is the kind of result expected from that second
  // save.
  const char* name;
  const char* existing;
  const char* state;  // "live", "deleted", "other company"
  const char* saved;
  const char* outcome;  // "saved", "conflict", "database"
};

// Unlike the field checks, these cases do write, so the fixture shares nothing and each case
// builds its own harness.
class NameClashes : public ::testing::TestWithParam<ClashCase> {};

TEST_P(NameClashes, DecideBySameCompanyLiveEntriesAndAsciiCase) {
  const auto& c = GetParam();
  CommandHarness h;
  const auto company = create_company(h, company_input("Mine"));
  const auto other = create_company(h, company_input("Other"));
  // Only the first entry can belong to the other company. The second save goes to the company
  // under test in each case.
  const std::string owner = std::string(c.state) == "other company" ? other : company;
  // The three lists are separate tables, so they share the companies.
  for (const std::string kind : {"unit", "category", "tax"}) {
    SCOPED_TRACE(kind);
    // Gives the three save helpers one shape, so the same steps run for each kind. Both units get
    // the symbol "s", yet DifferentName is still saved, which shows that an equal symbol alone is
    // no clash.
    auto save = [&](const std::string& in, const std::string& name) {
      if (kind == "unit") return save_unit(h, in, name, "s");
      if (kind == "category") return save_category(h, in, name);
      return save_tax(h, tax_input(in, name));
    };
    const auto first = ok(save(owner, c.existing));
    if (std::string(c.state) == "deleted") {
      // The key of the list in the answer is not the kind plus an s, because category becomes
      // categories, so it is spelled out for each kind.
      const char* list = kind == "unit" ? "units" : kind == "category" ? "categories" : "taxes";
      // The id is found by the existing name as written in the table. Names are stored trimmed, so
      // a deleted case needs an existing name without outer spaces.
      ASSERT_TRUE(
          h.call("catalog_delete", {{"companyId", owner}, {"kind", kind}, {"id", id_named(first[list], c.existing)}})
              .ok());
    }
    auto r = save(company, c.saved);
    expect_outcome(r, c.outcome);
  }
}

// A live KG refuses kg as a conflict, and "  Box " clashes with Box because trimming comes first.
// Deleted entries no longer take part in that check, so kg is saved after KG was deleted. The
// identical name still fails, but as a database error, because the deleted row keeps its name. The
// two escapes are the capital and small u with umlaut, which count as different names.
INSTANTIATE_TEST_SUITE_P(
    Table, NameClashes,
    ::testing::Values(ClashCase{"SameNameOtherCase", "KG", "live", "kg", "conflict"},
                      ClashCase{"SameNameWithSpaces", "Box", "live", "  Box ", "conflict"},
                      ClashCase{"CaseVariantOfDeleted", "KG", "deleted", "kg", "saved"},
                      ClashCase{"IdenticalToDeleted", "Box", "deleted", "Box", "database"},
                      ClashCase{"OtherCompany", "KG", "other company", "kg", "saved"},
                      ClashCase{"NonAsciiCaseIsNotFolded", "\u00DCber", "live", "\u00FCber", "saved"},
                      ClashCase{"DifferentName", "Box", "live", "Boxes", "saved"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LookupSave, ReSavingAnEntryUnderACaseVariantOfItsOwnNamePasses) {
  CommandHarness h;
  const auto company = create_company(h);
  const auto tax = id_named(ok(save_tax(h, tax_input(company, "gst")))["taxes"], "gst");
  Json renamed = tax_input(company, "GST");
  // With its id set, the save is an update. The entry's own row has to be left out of the clash
  // check, or "GST" would conflict with the "gst" that it replaces.
  renamed["id"] = tax;
  EXPECT_EQ(ok(save_tax(h, renamed))["taxes"][0]["name"], "GST");
  const auto category = id_named(ok(save_category(h, company, "Tools"))["categories"], "Tools");
  // The same rule for a name that does not change at all: saving Tools over itself is accepted.
  EXPECT_TRUE(save_category(h, company, "Tools", category).ok());
}

// The audit action follows whether a row had the id, not whether the input
// carried one.
TEST(LookupSave, AuditSaysCreatedForANewRowAndUpdatedForAnExistingOne) {
  CommandHarness h;
  const auto company = create_company(h);
  const auto unit = id_named(ok(save_unit(h, company, "Box", "bx"))["units"], "Box");
  ASSERT_TRUE(save_unit(h, company, "Crate", "cr", unit).ok());
  // audit_of gives the entries recorded for one id in order, joined by " / ", each as type, action
  // and summary. Here the first save made the id and the second one sent it back.
  EXPECT_EQ(audit_of(h, unit), "unit:created|Unit created / unit:updated|Unit updated");

  // An id that names no row creates the entry under that id.
  ASSERT_TRUE(save_unit(h, company, "Pallet", "pl", "unit-given-id").ok());
  ASSERT_TRUE(save_category(h, company, "Tools", "category-given-id").ok());
  Json tax = tax_input(company, "GST");
  tax["id"] = "tax-given-id";
  ASSERT_TRUE(save_tax(h, tax).ok());
  EXPECT_EQ(audit_of(h, "unit-given-id"), "unit:created|Unit created");
  EXPECT_EQ(audit_of(h, "category-given-id"), "item_category:created|Category created");
  EXPECT_EQ(audit_of(h, "tax-given-id"), "tax:created|Tax created");
  // A row created under a supplied id starts at revision 1, just like one whose id was generated.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT revision FROM taxes WHERE id = 'tax-given-id'"), 1);

  // The same ids again, now naming rows that exist, so both saves are recorded as updates. The tax
  // input has not changed since its first save, and it still gets an "updated" entry.
  ASSERT_TRUE(save_category(h, company, "Hardware", "category-given-id").ok());
  ASSERT_TRUE(save_tax(h, tax).ok());
  EXPECT_EQ(audit_of(h, "category-given-id"), "item_category:created|Category created / item_category:updated|Category updated");
  EXPECT_EQ(audit_of(h, "tax-given-id"), "tax:created|Tax created / tax:updated|Tax updated");
}

TEST(LookupSave, AnIdOfADeletedOrForeignEntryIsNotFoundAndChangesNothing) {
  CommandHarness h;
  const auto company = create_company(h, company_input("Mine"));
  const auto other = create_company(h, company_input("Other"));
  const auto foreign = id_named(ok(save_unit(h, other, "Box", "bx"))["units"], "Box");
  // The deletion comes before the audit count below, so its own audit entry is already part of the
  // baseline.
  const auto gone = id_named(ok(save_unit(h, company, "Crate", "cr"))["units"], "Crate");
  ASSERT_TRUE(h.call("catalog_delete", {{"companyId", company}, {"kind", "unit"}, {"id", gone}}).ok());
  const auto audits = count_rows(h, "audit_logs");
  // Both ids get the same not_found answer, so the caller cannot tell another company's entry from
  // a deleted one. "Tray" is used by no other unit, which rules out a name clash as the cause. An
  // id unknown everywhere would instead create the entry.
  for (const auto& id : {foreign, gone}) {
    auto r = save_unit(h, company, "Tray", "tr", id);
    ASSERT_TRUE(r.failed()) << r.text;
    EXPECT_EQ(r.json, not_found_error());
  }
  EXPECT_EQ(count_rows(h, "audit_logs"), audits);
  // The foreign unit has kept both its name and its owner, so the save did not move it to the
  // calling company.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT name || '|' || company_id FROM units WHERE id = ?", foreign), "Box|" + other);
}

TEST(UnitSave, UpdatingASystemUnitKeepsItsFlag) {
  CommandHarness h;
  const auto company = create_company(h);
  // Inserted by SQL because unit_save creates units with the system flag off, as the test of
  // stored values shows.
  sql_run(h,
          "INSERT INTO units (id, company_id, name, symbol, is_system, created_at, updated_at) "
          "VALUES ('pcs', ?, 'Pieces', 'pcs', 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)",
          company);
  const auto lookups = ok(save_unit(h, company, "Pieces (each)", "ea", "pcs"));
  EXPECT_EQ(lookups["units"][0]["name"], "Pieces (each)");
  // The flag comes from the stored row: the save changes name and symbol, raises the revision to 2
  // and leaves is_system as it was.
  EXPECT_EQ(lookups["units"][0]["isSystem"], true);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT revision FROM units WHERE id = 'pcs'"), 2);
}

TEST(CategorySave, RenamingRaisesTheRevisionOfItsItemsAndKeepingTheNameDoesNot) {
  CommandHarness h;
  const auto company = create_company(h);
  const auto category = id_named(ok(save_category(h, company, "Tools"))["categories"], "Tools");
  Json input = item_input(company, "T-1");
  input["categoryId"] = category;
  const auto item = add_item(h, input);
  // A lambda, so that each call reads the item's current revision from the database again.
  const auto revision = [&] { return sql_value<std::int64_t>(h, "SELECT revision FROM items WHERE id = ?", item); };
  // Saving the same name still counts as an update of the category, which goes to revision 2, but
  // the item stays at 1. Only the real rename further down takes the item to 2.
  ASSERT_TRUE(save_category(h, company, "Tools", category).ok());
  EXPECT_EQ(revision(), 1);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT revision FROM item_categories WHERE id = ?", category), 2);
  ASSERT_TRUE(save_category(h, company, "Hand tools", category).ok());
  EXPECT_EQ(revision(), 2);
}

// ---------------------------------------------------------------- taxes and the default

TEST(TaxSave, MakingATaxTheDefaultTakesTheFlagFromThePreviousOne) {
  CommandHarness h;
  const auto company = create_company(h);
  const auto a = id_named(ok(save_tax(h, tax_input(company, "A", 600, true)))["taxes"], "A");
  // Saving Z as the default has to clear A in the same step. A's revision goes from 1 to 2
  // although A was not the tax being saved, and Z now leads the list despite its name.
  const auto lookups = ok(save_tax(h, tax_input(company, "Z", 800, true)));
  EXPECT_EQ(names_of(lookups["taxes"]), (std::vector<std::string>{"Z", "A"}));
  EXPECT_EQ(lookups["taxes"][0]["isDefault"], true);
  EXPECT_EQ(lookups["taxes"][1]["isDefault"], false);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT revision FROM taxes WHERE id = ?", a), 2);
  // The rule behind the test: a company has at most one default tax. It is counted in the table
  // because the answer lists only live, active taxes.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT count(*) FROM taxes WHERE company_id = ? AND is_default = 1", company), 1);
}

TEST(TaxSave, SavingTheDefaultWithoutTheFlagLeavesNoDefault) {
  CommandHarness h;
  const auto company = create_company(h);
  const auto z = id_named(ok(save_tax(h, tax_input(company, "Z", 600, true)))["taxes"], "Z");
  ASSERT_TRUE(save_tax(h, tax_input(company, "A", 600)).ok());
  // The update carries Z's id but not the default flag. The flag follows the input and is not kept
  // from the stored row, and it does not pass to A either, so the list falls back to plain name
  // order.
  Json input = tax_input(company, "Z", 700);
  input["id"] = z;
  const auto lookups = ok(save_tax(h, input));
  EXPECT_EQ(names_of(lookups["taxes"]), (std::vector<std::string>{"A", "Z"}));
  for (const auto& t : lookups["taxes"]) EXPECT_EQ(t["isDefault"], false);
}

TEST(TaxSave, AFailedSaveKeepsThePreviousDefault) {
  CommandHarness h;
  const auto company = create_company(h);
  const auto a = id_named(ok(save_tax(h, tax_input(company, "A", 600, true)))["taxes"], "A");
  const auto gone = id_named(ok(save_tax(h, tax_input(company, "B")))["taxes"], "B");
  ASSERT_TRUE(h.call("catalog_delete", {{"companyId", company}, {"kind", "tax"}, {"id", gone}}).ok());
  // The input asks to become the default but names a deleted tax. Clearing the old default must
  // not outlast the failure, so A has to read "1|1": still the default and still at revision 1.
  Json input = tax_input(company, "B again", 600, true);
  input["id"] = gone;
  EXPECT_EQ(save_tax(h, input).json, not_found_error());
  EXPECT_EQ(sql_value<std::string>(h, "SELECT is_default || '|' || revision FROM taxes WHERE id = ?", a), "1|1");
}

TEST(TaxSave, SavingAnInactiveTaxMakesItActiveAgain) {
  CommandHarness h;
  const auto company = create_company(h);
  const auto id = id_named(ok(save_tax(h, tax_input(company, "GST")))["taxes"], "GST");
  sql_run(h, "UPDATE taxes SET is_active = 0 WHERE id = ?", id);
  EXPECT_EQ(ok(h.call("catalog_get", {{"companyId", company}}))["taxes"].size(), 0u);
  Json input = tax_input(company, "GST", 800);
  // An inactive tax is missing from the list but can still be found by its id, so saving it
  // succeeds and brings it back. A deleted tax answers not_found instead.
  input["id"] = id;
  EXPECT_EQ(ok(save_tax(h, input))["taxes"][0]["rateBasisPoints"], 800);
}

TEST(TaxClearDefault, ClearsTheDefaultAndRecordsItOnlyWhenOneWasCleared) {
  CommandHarness h;
  const auto company = create_company(h);
  ASSERT_TRUE(save_tax(h, tax_input(company, "GST", 600, true)).ok());
  const auto lookups = ok(h.call("tax_clear_default", {{"companyId", company}}));
  EXPECT_EQ(lookups["taxes"][0]["isDefault"], false);
  // The entry is recorded under the company's id, not under that of the tax. The test searches
  // within the text because the same id may have other entries, such as those from its creation.
  EXPECT_EQ(audit_of(h, company).find("tax:default_cleared|Default tax changed to No Tax") != std::string::npos, true);
  const auto audits = count_rows(h, "audit_logs");
  // With no default left, the call succeeds, answers the same text as catalog_get and adds no
  // audit entry. Neither call changes anything at this point, so it does not matter which argument
  // the compiler evaluates first.
  EXPECT_EQ(h.call("tax_clear_default", {{"companyId", company}}).text, h.call("catalog_get", {{"companyId", company}}).text);
  EXPECT_EQ(count_rows(h, "audit_logs"), audits);
  // Unlike catalog_get, which answers empty lists, this command checks that the company exists.
  EXPECT_EQ(h.call("tax_clear_default", {{"companyId", "nobody"}}).json, not_found_error());
  EXPECT_EQ(h.call("tax_clear_default", {{"companyId", ""}}).json, validation_error("companyId", required_sentence));
}

TEST(TaxSave, TheDefaultTaxOfANewCompanyIsListedAsItsDefault) {
  CommandHarness h;
  Json input = company_input();
  // The tax is created along with the company, without a tax_save call, and has to come out of
  // catalog_get as an ordinary entry with the default flag set.
  input["defaultTax"] = {{"name", "SST"}, {"rateBasisPoints", 800}, {"calculationType", "inclusive"}};
  const auto company = create_company(h, input);
  const auto taxes = ok(h.call("catalog_get", {{"companyId", company}}))["taxes"];
  ASSERT_EQ(taxes.size(), 1u);
  EXPECT_EQ(taxes[0]["name"], "SST");
  EXPECT_EQ(taxes[0]["isDefault"], true);
}

// ---------------------------------------------------------------- catalog_delete

TEST(CatalogDelete, DeletesTheEntryAndAnswersTheListsWithoutIt) {
  CommandHarness h;
  const auto company = create_company(h);
  const auto unit = id_named(ok(save_unit(h, company, "Box", "bx"))["units"], "Box");
  // An item uses the unit before it is deleted, which shows that being in use does not block the
  // deletion. The id is then passed with spaces around it and has to be trimmed.
  Json input = item_input(company, "B-1");
  input["unitId"] = unit;
  const auto item = add_item(h, input);
  const auto lookups = ok(h.call("catalog_delete", {{"companyId", company}, {"kind", "unit"}, {"id", "  " + unit + " "}}));
  EXPECT_EQ(lookups["units"].size(), 0u);
  EXPECT_EQ(audit_of(h, unit), "unit:created|Unit created / unit:deleted|Catalog entry deleted");
  // The item keeps its reference and still lends the deleted unit's name.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT unit_id FROM items WHERE id = ?", item), unit);
  EXPECT_EQ(ok(h.call("item_list", {{"input", {{"companyId", company}}}}))["items"][0]["unitName"], "Box");
  // A case variant of the deleted name is free; the identical name is not.
  EXPECT_EQ(save_unit(h, company, "Box", "bx").json, database_error());
  EXPECT_TRUE(save_unit(h, company, "box", "bx").ok());
}

TEST(CatalogDelete, DeletingTheDefaultTaxLeavesNoDefault) {
  CommandHarness h;
  const auto company = create_company(h);
  const auto gst = id_named(ok(save_tax(h, tax_input(company, "GST", 600, true)))["taxes"], "GST");
  // A second tax without the flag, to show that deleting the default does not promote another one.
  ASSERT_TRUE(save_tax(h, tax_input(company, "SST", 800)).ok());
  const auto lookups = ok(h.call("catalog_delete", {{"companyId", company}, {"kind", "tax"}, {"id", gst}}));
  EXPECT_EQ(names_of(lookups["taxes"]), (std::vector<std::string>{"SST"}));
  EXPECT_EQ(lookups["taxes"][0]["isDefault"], false);
  // The brackets matter: || binds tighter than IS, so without them the null test would apply to
  // the whole joined text and give a single 1. "001" reads as not active, not default, and
  // deletion time set.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT is_active || is_default || (deleted_at IS NOT NULL) FROM taxes WHERE id = ?", gst),
            "001");
  EXPECT_EQ(audit_of(h, gst), "tax:created|Tax created / tax:deleted|Catalog entry deleted");
}

TEST(CatalogDelete, RefusalsChangeNothing) {
  CommandHarness h;
  const auto company = create_company(h, company_input("Mine"));
  const auto other = create_company(h, company_input("Other"));
  // A system unit to be refused below. It can be renamed through unit_save, but catalog_delete
  // answers not_found for it.
  sql_run(h,
          "INSERT INTO units (id, company_id, name, symbol, is_system, created_at, updated_at) "
          "VALUES ('pcs', ?, 'Pieces', 'pcs', 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)",
          company);
  const auto category = id_named(ok(save_category(h, company, "Tools"))["categories"], "Tools");
  const auto foreign = id_named(ok(save_category(h, other, "Toys"))["categories"], "Toys");
  ASSERT_TRUE(h.call("catalog_delete", {{"companyId", company}, {"kind", "category"}, {"id", category}}).ok());
  // Taken after the setup, which itself includes a successful deletion, so any later rise would
  // come from one of the refused calls.
  const auto audits = count_rows(h, "audit_logs");

  struct Case {
    const char* name;
    std::string kind;
    std::string id;
    std::string company;
    OJson error;
  };
  // Each row has one reason to be refused. The kind is compared exactly, so " tax " fails although
  // ids are trimmed, and the capital, the plural and the empty text fail in the same way.
  const std::vector<Case> cases = {
      {"system unit", "unit", "pcs", company, not_found_error()},
      {"deleted twice", "category", category, company, not_found_error()},
      {"other company's entry", "category", foreign, company, not_found_error()},
      {"no such entry", "tax", "nothing", company, not_found_error()},
      {"kind with a capital", "Unit", "pcs", company, validation_error("kind", "Choose unit, category, or tax.")},
      {"kind plural", "units", "pcs", company, validation_error("kind", "Choose unit, category, or tax.")},
      {"kind with spaces", " tax ", "pcs", company, validation_error("kind", "Choose unit, category, or tax.")},
      {"empty kind", "", "pcs", company, validation_error("kind", "Choose unit, category, or tax.")},
      {"blank id", "unit", "  ", company, validation_error("id", required_sentence)},
      {"long id", "unit", std::string(65, 'i'), company, validation_error("id", length_sentence(64))},
      {"blank company", "unit", "pcs", "", validation_error("companyId", required_sentence)},
  };
  for (const auto& c : cases) {
    // Adds the case name to any failure message, since the cases share one loop and are not
    // separate tests.
    SCOPED_TRACE(c.name);
    auto r = h.call("catalog_delete", {{"companyId", c.company}, {"kind", c.kind}, {"id", c.id}});
    ASSERT_TRUE(r.failed()) << r.text;
    EXPECT_EQ(r.json, c.error);
  }
  EXPECT_EQ(count_rows(h, "audit_logs"), audits);
  // Looks at the entries themselves as well as the audit count: the system unit and the other
  // company's category are both still listed.
  EXPECT_EQ(ok(h.call("catalog_get", {{"companyId", company}}))["units"][0]["id"], "pcs");
  EXPECT_EQ(ok(h.call("catalog_get", {{"companyId", other}}))["categories"].size(), 1u);
}

}  // namespace
}  // namespace tallowen::testing::catalog
