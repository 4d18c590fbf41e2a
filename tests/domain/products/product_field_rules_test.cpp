// The rules declared beside the product document's texts (model.hpp) and the
// variable and SKU actions' (request.hpp): each text's kind and limit, and
// validate_product taking a text of the declared limit and refusing one
// character more with its own key, on the shared table of refusal cases.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/products/request.hpp"
#include "domain/products/valid_products.hpp"
#include "domain/products/validate.hpp"
#include "support/field_rule_cases.hpp"

namespace tallowen::products {
namespace {

using fields::multi_line;
using fields::rule_of;
using fields::single_line;
using ::tallowen::testing::Case;
using ::tallowen::testing::expect_refusals_by;
using ::tallowen::testing::text;

// One row for each text under test. declared is read from the rule beside the member, while
// expected is written out by hand in the table, so changing a limit in the model fails here until
// the row is changed too. put is a plain function pointer, so the lambdas in the table cannot
// capture anything.
struct TextField {
  const char* name;
  fields::FieldRule declared;
  fields::FieldRule expected;
  // The product the text is put in, and where it goes; none for an action's
  // text, which the workspace action checks.
  Product (*good)();
  // Null together with good in the rows for an action's text; such rows have only their declared
  // rule compared.
  void (*put)(Product&, const std::string&);
};

// A plain text variable with a given label and otherwise default members, so that in a row about a
// variable only the text under test can be at fault.
Variable labelled(std::string label) {
  Variable v;
  v.label = std::move(label);
  v.variable_type = "text";
  return v;
}

// Each put changes one text in a product that is otherwise valid, so a refusal can be laid to that
// text. The setters depend on the shape of the samples: the standard product needs its standard
// details and at least two variants, as variants[1] is written to, and the full product needs at
// least one unit and one variant for front(). Where a text sits in a list, as with category, the
// long one goes after a short valid one, so checking only the first entry would not be enough.
const std::vector<TextField>& text_fields() {
  static const std::vector<TextField> table = {
      // The product editor's texts.
      {"name", rule_of<&Product::name>, single_line(180), testing::valid_standard_product,
       [](Product& p, const std::string& t) { p.name = t; }},
      {"category", rule_of<&Product::category>, single_line(120), testing::valid_standard_product,
       [](Product& p, const std::string& t) { p.category = {"Tea", t}; }},
      {"brand", rule_of<&Product::brand>, single_line(120), testing::valid_standard_product,
       [](Product& p, const std::string& t) { p.brand = t; }},
      {"notes", rule_of<&Product::notes>, multi_line(10000), testing::valid_standard_product,
       [](Product& p, const std::string& t) { p.notes = t; }},
      {"SKU", rule_of<&Details::sku>, single_line(120), testing::valid_standard_product,
       [](Product& p, const std::string& t) { p.standard->sku = t; }},
      {"description", rule_of<&Values::description>, multi_line(10000), testing::valid_standard_product,
       [](Product& p, const std::string& t) { p.standard->values.description = t; }},
      {"weight unit", rule_of<&Values::weight_unit>, single_line(24), testing::valid_standard_product,
       [](Product& p, const std::string& t) { p.standard->values.weight_unit = t; }},
      {"variant name", rule_of<&Child::name>, single_line(180), testing::valid_standard_product,
       [](Product& p, const std::string& t) { p.standard->variants[1].name = t; }},
      {"variant SKU", rule_of<&Child::sku>, single_line(120), testing::valid_standard_product,
       [](Product& p, const std::string& t) { p.standard->variants[1].sku = t; }},
      {"variant description", rule_of<&Values::description>, multi_line(10000), testing::valid_standard_product,
       [](Product& p, const std::string& t) { p.standard->variants[1].values.description = t; }},
      {"tax name", rule_of<&Tax::name>, single_line(80), testing::valid_standard_product,
       [](Product& p, const std::string& t) { p.tax = Tax{"SST", t, 600, "exclusive"}; }},
      // The variables dialog's texts.
      {"variable label", rule_of<&Variable::label>, single_line(120), testing::valid_standard_product,
       [](Product& p, const std::string& t) { p.variables["origin"] = labelled(t); }},
      {"variable key", rule_of<&VariableAction::key>, single_line(64), testing::valid_standard_product,
       [](Product& p, const std::string& t) { p.variables[t] = labelled("Origin"); }},
      // The rest of the document's texts.
      {"short description", rule_of<&Product::short_description>, multi_line(500), testing::valid_full_product,
       [](Product& p, const std::string& t) { p.short_description = t; }},
      {"long description", rule_of<&Product::long_description>, multi_line(10000), testing::valid_full_product,
       [](Product& p, const std::string& t) { p.long_description = t; }},
      {"tax code", rule_of<&Tax::code>, single_line(24), testing::valid_full_product,
       [](Product& p, const std::string& t) { p.tax = Tax{t, "Sales tax", 600, "exclusive"}; }},
      {"variable value", rule_of<&Variable::value>, single_line(4000), testing::valid_full_product,
       [](Product& p, const std::string& t) {
         // The variable has to be complete before its value is set: a fresh entry made by the key
         // alone would have no label or type. Any "origin" already in the sample is replaced.
         p.variables["origin"] = labelled("Origin");
         p.variables["origin"].value = t;
       }},
      {"variable option", rule_of<&Variable::options>, single_line(120), testing::valid_full_product,
       [](Product& p, const std::string& t) {
         p.variables["origin"] = labelled("Origin");
         // The helper makes a text variable, so the type is changed to one that goes with a list
         // of options. "Local" stays valid and only the second option reaches the limit.
         p.variables["origin"].variable_type = "single_select";
         p.variables["origin"].options = {"Local", t};
       }},
      {"unit code", rule_of<&Unit::code>, single_line(24), testing::valid_full_product,
       [](Product& p, const std::string& t) { p.units.push_back(Unit{t, "Box", "bx", 0}); }},
      {"unit name", rule_of<&Unit::name>, single_line(80), testing::valid_full_product,
       [](Product& p, const std::string& t) { p.units.front().name = t; }},
      {"unit symbol", rule_of<&Unit::symbol>, single_line(16), testing::valid_full_product,
       [](Product& p, const std::string& t) { p.units.front().symbol = t; }},
      {"price list name", rule_of<&PriceList::name>, single_line(120), testing::valid_full_product,
       [](Product& p, const std::string& t) { p.price_lists.push_back(PriceList{t, "MYR", 0, {}, {}, "active"}); }},
      {"full variant name", rule_of<&Variant::name>, single_line(180), testing::valid_full_product,
       [](Product& p, const std::string& t) { p.variants.front().name = t; }},
      {"full variant SKU", rule_of<&Variant::sku>, single_line(120), testing::valid_full_product,
       [](Product& p, const std::string& t) { p.variants.front().sku = t; }},
      {"code value", rule_of<&Code::value>, single_line(160), testing::valid_full_product,
       [](Product& p, const std::string& t) { p.variants.front().codes = {Code{"alias", "shop", t, false, "alias"}}; }},
      {"code namespace", rule_of<&Code::code_namespace>, single_line(32), testing::valid_full_product,
       [](Product& p, const std::string& t) { p.variants.front().codes = {Code{"alias", t, "X", false, "alias"}}; }},
      {"image name", rule_of<&Image::display_name>, single_line(160), testing::valid_full_product,
       [](Product& p, const std::string& t) { p.images = {testing::png_image(t)}; }},
      // The SKU action's texts.
      {"SKU prefix", rule_of<&SkuAction::prefix>, single_line(40), nullptr, nullptr},
      {"variant SKU prefix", rule_of<&SkuAction::variant_prefix>, single_line(40), nullptr, nullptr},
      {"parent SKU", rule_of<&SkuAction::parent_sku>, single_line(120), nullptr, nullptr},
  };
  return table;
}

// Pins the declared rules to the numbers in the table. Kind and limit are compared separately, so
// a failure shows which of the two moved.
TEST(ProductFieldRules, EachTextDeclaresItsKindAndLimit) {
  for (const TextField& field : text_fields()) {
    SCOPED_TRACE(field.name);
    EXPECT_EQ(field.declared.kind, field.expected.kind);
    EXPECT_EQ(field.declared.max, field.expected.max);
  }
  // A product's variables and the variable action take one key rule.
  EXPECT_EQ(variable_key_rule, rule_of<&VariableAction::key>);
}

// Takes its lengths from the declared rule, not from the expected one, so it fails when the
// validator enforces another limit than the model declares. A product name, for example, is
// declared with 180, so 180 characters must pass and 181 must be refused. Together with the test
// above, this ties the validator to the written numbers.
TEST(ProductFieldRules, TheValidatorTakesTheDeclaredLimitAndRefusesOneCharacterMore) {
  const auto validate = [](const Product& product) { return validate_product(product); };
  for (const TextField& field : text_fields()) {
    // The SKU action's rows have no product to put a text in, and calling their null pointers
    // would crash.
    if (field.good == nullptr) continue;
    SCOPED_TRACE(field.name);
    // A new product for each row, so a long text from one row cannot affect the next.
    Product at_limit = field.good();
    field.put(at_limit, text(field.declared.max));
    // The limit is inclusive: a text of exactly that length is accepted.
    EXPECT_TRUE(validate_product(at_limit).has_value());
    // The setter and the length are copied into locals so that the case's lambda can capture them
    // by value; the lambda itself receives only the product.
    const auto put = field.put;
    const std::size_t over = field.declared.max + 1;
    // field.good is passed as a function, not as the product changed above, so the refusal case
    // starts from an unchanged sample.
    expect_refusals_by(validate, AppError::Kind::Product, field.good,
                       {Case<Product>{field.name, [put, over](Product& p) { put(p, text(over)); }, "",
                                      "productSync.invalid"}});
  }
}

}  // namespace
}  // namespace tallowen::products
