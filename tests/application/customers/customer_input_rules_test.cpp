// The rules declared beside the fields of the customer and contact-variable
// inputs, as validation::apply_field_rules applies them.
#include <gtest/gtest.h>

#include <string>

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

UpdateCustomerInput good_update() {
  UpdateCustomerInput input;
  input.company_id = "company";
  input.customer_id = " customer ";
  input.customer_type = "individual";
  input.currency_code = "MYR";
  return input;
}

SaveContactVariableInput good_variable() { return {std::nullopt, " company ", " Tier ", "tier", "text", {}}; }

TEST(CustomerInputRules, CleanEveryField) {
  auto customer = good_customer();
  ASSERT_TRUE(validation::apply_field_rules(customer).has_value());
  EXPECT_EQ(customer.company_id, "company");
  EXPECT_EQ(customer.customer_type, "company");
  EXPECT_EQ(customer.email, "ann@example.com");
  EXPECT_EQ(customer.address, "1 Jalan Ampang\n50450");
  EXPECT_EQ(customer.postal_code, std::nullopt);
  EXPECT_EQ(customer.country_name, "Malaysia");
  EXPECT_EQ(customer.currency_code, "myr");  // its letters are read by the customer's own rule
  EXPECT_EQ(customer.notes, "Two\nlines");
  auto update = good_update();
  ASSERT_TRUE(validation::apply_field_rules(update, UpdateCustomerInput::id_fields).has_value());
  EXPECT_EQ(update.customer_id, "customer");
}

TEST(CustomerInputRules, RefuseEachFieldByItsKey) {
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
  expect_refusals<UpdateCustomerInput>(
      good_update, {{"long customer", [](auto& i) { i.customer_id = text(65); }, "customerId", longer(64)}});
}

TEST(ContactVariableInputRules, CleanEveryField) {
  auto variable = good_variable();
  ASSERT_TRUE(validation::apply_field_rules(variable).has_value());
  EXPECT_EQ(variable.company_id, "company");
  EXPECT_EQ(variable.label, "Tier");
}

TEST(ContactVariableInputRules, RefuseEachFieldByItsKey) {
  expect_refusals<SaveContactVariableInput>(
      good_variable, {
                         {"blank company", [](auto& i) { i.company_id = " "; }, "companyId", required},
                         {"blank label", [](auto& i) { i.label = ""; }, "label", required},
                         {"long label", [](auto& i) { i.label = text(81); }, "label", longer(80)},
                         {"label on two lines", [](auto& i) { i.label = "a\nb"; }, "label", control},
                     });
}

}  // namespace
}  // namespace tallowen::customers
