// The rules declared beside the fields of the customer and contact-variable
// inputs, as validation::apply_field_rules applies them.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "application/customers/customers.hpp"
#include "domain/validation/field_rules.hpp"
#include "support/field_rule_cases.hpp"

namespace tallowen::customers {
namespace {

using testing::control;
using testing::expect_refusals;
using testing::longer;
using testing::required;
using testing::text;

// Tests how the declared field rules clean and refuse customer and contact-variable inputs. The
// good_ builders return records that pass, with padded values where trimming is to be seen. The
// cleaning tests run apply_field_rules and read the changed record, while the refusal tests hand a
// builder and a table of single-field changes to expect_refusals, with the key and message wanted.
// Names and options go through validate_customer_names and clean_variable_options instead, with
// cases built from the declared limits so that they sit at a limit or one past it.
CreateCustomerInput good_customer() {
  CreateCustomerInput input;
  input.company_id = " company ";
  input.customer_type = " company ";
  input.first_name = "Ann";
  input.email = " ann@example.com ";
  input.address = " 1 Jalan Ampang\n50450 ";
  input.postal_code = "  ";
  input.country_name = " Malaysia ";
  input.country_code = "my";
  input.consent_status = "unknown";
  input.currency_code = " myr ";
  input.notes = " Two\nlines ";
  return input;
}

// Only customer_id is padded, as that is the value CleanEveryField reads back. The record has to
// pass as it stands, because the refusal case for a long customer id starts from it.
UpdateCustomerInput good_update() {
  UpdateCustomerInput input;
  input.company_id = "company";
  input.customer_id = " customer ";
  input.customer_type = "individual";
  input.currency_code = "MYR";
  return input;
}

// The values are given by position, so a change in the order of the struct's members changes which
// one each value fills.
SaveContactVariableInput good_variable() { return {std::nullopt, " company ", " Tier ", "tier", "text", {}}; }

TEST(CustomerInputRules, CleanEveryField) {
  auto customer = good_customer();
  ASSERT_TRUE(validation::apply_field_rules(customer).has_value());
  EXPECT_EQ(customer.company_id, "company");
  EXPECT_EQ(customer.customer_type, "company");
  EXPECT_EQ(customer.email, "ann@example.com");
  // Only the ends are trimmed. The line break inside stays, as it does in the notes, whereas a
  // company name with a line break is refused further down.
  EXPECT_EQ(customer.address, "1 Jalan Ampang\n50450");
  // A postal code of two spaces becomes no value at all, not an empty string.
  EXPECT_EQ(customer.postal_code, std::nullopt);
  EXPECT_EQ(customer.country_name, "Malaysia");
  EXPECT_EQ(customer.currency_code, "myr");  // its letters are read by the customer's own rule
  EXPECT_EQ(customer.notes, "Two\nlines");
  auto update = good_update();
  // The rules of the update's ids are passed as a second argument, id_fields, and the padded
  // customer_id shows that this call trims it.
  ASSERT_TRUE(validation::apply_field_rules(update, UpdateCustomerInput::id_fields).has_value());
  EXPECT_EQ(update.customer_id, "customer");
}

TEST(CustomerInputRules, RefuseEachFieldByItsKey) {
  // The length cases go one character past the limit, such as text(21) against 20 or the three
  // letters of "MYS" against 2. A limit that is changed beside a field must be changed here too.
  expect_refusals<CreateCustomerInput>(
      good_customer,
      {
          {"blank company", [](auto& i) { i.company_id = " "; }, "companyId", required},
          {"long type", [](auto& i) { i.customer_type = text(21); }, "customerType", longer(20)},
          {"long email", [](auto& i) { i.email = text(255); }, "email", longer(254)},
          {"long phone", [](auto& i) { i.phone = text(51); }, "phone", longer(50)},
          {"long address", [](auto& i) { i.address = text(1001); }, "address", longer(1000)},
          {"long postal code", [](auto& i) { i.postal_code = text(31); }, "postalCode", longer(30)},
          {"long country", [](auto& i) { i.country_name = text(121); }, "countryName", longer(120)},
          {"long country code", [](auto& i) { i.country_code = "MYS"; }, "countryCode", longer(2)},
          {"company on two lines", [](auto& i) { i.company = "Acme\nTrading"; }, "company", control},
          {"long job title", [](auto& i) { i.job_title = text(121); }, "jobTitle", longer(120)},
          {"long birthday", [](auto& i) { i.birthday = text(11); }, "birthday", longer(10)},
          {"long language", [](auto& i) { i.preferred_language = text(121); }, "preferredLanguage", longer(120)},
          {"long tax number", [](auto& i) { i.tax_number = text(81); }, "taxNumber", longer(80)},
          {"long lead source", [](auto& i) { i.lead_source = text(121); }, "leadSource", longer(120)},
          {"long currency", [](auto& i) { i.currency_code = "MYRR"; }, "currencyCode", longer(3)},
          {"long notes", [](auto& i) { i.notes = text(4001); }, "notes", longer(4000)},
      });
  // An id of 65 characters is one more than the 64 allowed.
  expect_refusals<UpdateCustomerInput>(
      good_update, {{"long customer", [](auto& i) { i.customer_id = text(65); }, "customerId", longer(64)}});
}

// The rule CreateCustomerInput declares beside the field of `key`.
fields::FieldRule declared_customer_rule(std::string_view key) {
  // Stays a value-initialised rule when no field has the key, so a misspelt key shows up as a
  // failed comparison in the test and not as a compile error.
  fields::FieldRule found{};
  // The fold visits the fields in order and copies the rule of the one whose key matches. Both
  // arms are cast to void because the two sides of the conditional need one type.
  std::apply([&](const auto&... field) { ((field.key() == key ? (void)(found = field.rule) : (void)0), ...); },
             CreateCustomerInput::fields);
  return found;
}

// The names declare their rules beside their fields (so the page reads
// them), and validate_customer_names checks them together, each part by its
// declared limit and the joined name by the display name's; the rules of
// the whole record pass them by, as a part or the typed name may be blank.
TEST(CustomerInputRules, LeaveTheNamesToTheirJointCheck) {
  auto customer = good_customer();
  // 200 characters is far over the 80 a first name may have, and the display name is blank, yet
  // the record's own rules must let both through.
  customer.first_name = text(200);
  customer.display_name = "";
  ASSERT_TRUE(validation::apply_field_rules(customer).has_value());
  EXPECT_EQ(customer.first_name, text(200));
}

TEST(CustomerInputRules, CheckTheNamesTogetherByTheirDeclaredRules) {
  const auto part = declared_customer_rule("firstName");
  const auto display = declared_customer_rule("displayName");
  EXPECT_EQ(part, fields::single_line(80));
  EXPECT_EQ(declared_customer_rule("lastName"), part);
  EXPECT_EQ(display, fields::single_line(160));
  // The joined name and a typed display name share one limit of 160, so the constant used by the
  // joint check must stay equal to the declared rule.
  EXPECT_EQ(combined_name_rule, display);

  struct NameCase {
    const char* name;
    std::string first, last, display;
    bool custom;
    std::string field, message;  // none when taken
  };
  const std::string part_message(name_part_length_message);
  const std::string combined_message(combined_name_length_message);
  // Joining adds one space: 80 + 1 + 79 = 160 is the longest that passes, and 80 + 1 + 80 = 161 is
  // refused. A length fault in the last name or in the joined name is reported under firstName,
  // but a control character in the last name is reported under lastName.
  const std::vector<NameCase> cases = {
      {"longest first name", text(part.max), "", "", false, "", ""},
      {"first name one longer", text(part.max + 1), "", "", false, "firstName", part_message},
      {"last name one longer", "Ann", text(part.max + 1), "", false, "firstName", part_message},
      {"joined names one longer", text(part.max), text(display.max - part.max), "", false, "firstName",
       combined_message},
      {"longest joined names", text(part.max), text(display.max - part.max - 1), "", false, "", ""},
      {"longest typed name", "Ann", "", text(display.max), true, "", ""},
      {"typed name one longer", "Ann", "", text(display.max + 1), true, "displayName", longer(display.max)},
      {"blank typed name", "Ann", "", " ", true, "displayName", required},
      {"last name on two lines", "Ann", "Lee\nTan", "", false, "lastName", control},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The custom flag tells whether the display name was typed. Without it an empty display name
    // is accepted, and with it a blank one is refused as required.
    const auto names = validate_customer_names(c.first, c.last, c.display, c.custom);
    // An empty field marks a case that must be accepted. The loop moves on here because an
    // accepted result has no error to read.
    if (c.field.empty()) {
      EXPECT_TRUE(names.has_value());
      continue;
    }
    // Stops the test before error() is read from a result that holds a value.
    ASSERT_FALSE(names.has_value());
    EXPECT_EQ(names.error().field(), c.field);
    EXPECT_EQ(names.error().message, c.message);
  }
}

TEST(ContactVariableInputRules, CleanEveryField) {
  auto variable = good_variable();
  ASSERT_TRUE(validation::apply_field_rules(variable).has_value());
  EXPECT_EQ(variable.company_id, "company");
  EXPECT_EQ(variable.label, "Tier");
}

TEST(ContactVariableInputRules, RefuseEachFieldByItsKey) {
  // A blank key and a blank label are refused as required, so trimming has to come before the test
  // for emptiness: " " counts as empty.
  expect_refusals<SaveContactVariableInput>(
      good_variable, {
                         {"blank company", [](auto& i) { i.company_id = " "; }, "companyId", required},
                         {"blank label", [](auto& i) { i.label = ""; }, "label", required},
                         {"long label", [](auto& i) { i.label = text(81); }, "label", longer(80)},
                         {"label on two lines", [](auto& i) { i.label = "a\nb"; }, "label", control},
                         {"blank key", [](auto& i) { i.variable_key = " "; }, "variableKey", required},
                         {"long key", [](auto& i) { i.variable_key = text(65); }, "variableKey", longer(64)},
                     });
}

// The options declare their rule beside their field (so the contract carries it);
// blank ones are dropped, so clean_variable_options checks the rest together
// by the declared limit, with one sentence, and the rules of the whole
// record pass them by.
TEST(ContactVariableInputRules, CheckTheOptionsByTheirDeclaredRule) {
  auto variable = good_variable();
  // One option is blank and the other is 80 characters over the declared 120, and the record still
  // passes, which leaves both to clean_variable_options.
  variable.options = {" ", text(200)};
  ASSERT_TRUE(validation::apply_field_rules(variable).has_value());

  const auto option = fields::rule_of<&SaveContactVariableInput::options>;
  EXPECT_EQ(option, fields::single_line(120));
  EXPECT_EQ(fields::rule_of<&SaveContactVariableInput::variable_key>, fields::single_line(64));
  const std::string too_many(options_limit_message);
  // The number in each text makes the options differ, so a list of n holds n distinct options.
  const auto numbered = [](std::size_t count) {
    std::vector<std::string> options;
    for (std::size_t i = 0; i < count; ++i) options.push_back("option " + std::to_string(i));
    return options;
  };
  struct OptionCase {
    const char* name;
    std::vector<std::string> options;
    std::size_t kept;  // how many are kept, when taken
    bool taken;
  };
  // In the first case the blank option is dropped and one is kept. The counts are taken at
  // variable_options_limit and one above, so they follow the constant when it changes.
  const std::vector<OptionCase> cases = {
      {"longest option", {text(option.max), " "}, 1, true},
      {"option one longer", {"Gold", text(option.max + 1)}, 0, false},
      {"most options", numbered(variable_options_limit), variable_options_limit, true},
      {"one option more", numbered(variable_options_limit + 1), 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto kept = clean_variable_options("single_select", c.options);
    // Asserted, because the lines below read the value or the error according to c.taken.
    ASSERT_EQ(kept.has_value(), c.taken);
    if (c.taken) {
      EXPECT_EQ(kept->size(), c.kept);
      continue;
    }
    EXPECT_EQ(kept.error().field(), "options");
    // An option that is too long and a list that is too long get the same sentence, so the message
    // does not tell which of the two it was.
    EXPECT_EQ(kept.error().message, too_many);
  }
}

}  // namespace
}  // namespace tallowen::customers
