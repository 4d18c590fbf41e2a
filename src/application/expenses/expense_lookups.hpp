#pragma once
// Vendors (who supplied an expense) and expense categories (how an expense
// is classified): two per-company lists of names that expenses link to.
//
// An entry, once made, can only be renamed: there is no delete or archive,
// no revision check (the last writer wins) and no audit row. Two vendors may
// bear the same name; expense category names are unique per company, byte by
// byte (letter case counts), which the table's unique key enforces. Each
// save is one statement on a pooled connection; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "domain/app_error.hpp"
#include "domain/record_fields.hpp"
#include "domain/shared_field_rules.hpp"
#include "infrastructure/database/pool.hpp"

namespace tallowen::expenses {

using fields::field;

struct SaveLookupInput {
  std::string company_id;
  std::optional<std::string> id;  // absent: create; present: rename
  std::string name;

  using I = SaveLookupInput;
  static constexpr std::string_view record_name = "SaveLookupInput";
  static constexpr auto fields =
      std::make_tuple(field("company_id", &I::company_id).as(fields::id()), field("id", &I::id),
                      field("name", &I::name).as(fields::single_line(120)));
};

// One vendor or expense category.
struct LookupRecord {
  std::string id;
  std::string name;

  static constexpr auto fields =
      std::make_tuple(field("id", &LookupRecord::id), field("name", &LookupRecord::name));
};

struct ExpenseLookups {
  std::vector<LookupRecord> vendors;
  std::vector<LookupRecord> categories;

  static constexpr auto fields = std::make_tuple(field("vendors", &ExpenseLookups::vendors),
                                                 field("categories", &ExpenseLookups::categories));
};

// Commands expense_vendor_save and expense_category_save: the rules declared
// beside companyId and name, both used trimmed; the
// company must exist and not be deleted (else not found). Without an id a
// new entry (version 7 id) is made; with one, the live entry of that id and
// company is renamed (its revision raised), the id used exactly as sent;
// no such entry is the conflict error. A category name the company already
// uses (archived entries included) is the database error. Answers the entry
// as written.
Result<LookupRecord> expense_vendor_save(db::Pool& pool, SaveLookupInput input);
Result<LookupRecord> expense_category_save(db::Pool& pool, SaveLookupInput input);

// Command expense_lookups: the live vendors and categories of a live company
// (companyId as given; else not found), each list ordered by name byte by
// byte (upper-case before lower-case letters).
Result<ExpenseLookups> expense_lookups(db::Pool& pool, std::string_view company_id);

}  // namespace tallowen::expenses
