#pragma once
// The `input` of the product workspace command: the company under
// "companyId", the action under "action" (its name, or its index in the
// table below given as an unsigned integer), and the action's own fields as
// further members of the same object.
//
//   index  action        fields (declaration order)
//   0      get           itemId
//   1      save          itemId?, expectedRevision?, product
//   2      status        -
//   3      settings      mode, peer?, enabled?
//   4      sync          automatic
//   5      export        format
//   6      template      format
//   7      preview       format, contents
//   8      import        products, continueValid, operationId
//   9      variables     -
//   10     variable      key, variable, delete, expectedRevision?
//   11     sku           prefix, nextSequence, variantPrefix, variantSequence, parentSku?
//   12     skuSettings   -
//   13     masters       -
//   14     prices        itemId, currencyCode, issueDate
//   (? optional: null or left out means not given; every other field is
//   required and null is refused for it)
//
// Reading walks the object's members in the byte order of their keys (the
// order the parsed value keeps): "companyId" is read as text at once, every
// other member is set aside; then "companyId" missing is refused, then the
// action is told, then the action's fields are read from the members set
// aside: a member that is not one of the action's fields is skipped without
// its value being looked at; the first value that does not fit ends the
// reading; then the first required field not given, in declaration order, is
// refused. Products and the variable are read by the strict rules of the
// exchange records (reader.hpp). Texts are taken exactly as sent; what the
// values mean is for the action that runs (the rules declared beside the
// actions' texts, as beside the products', are the limits the actions take).
//
// Refusals, one message each:
//   the input not an object      invalid type: sequence, expected struct Request
//   a member missing             missing field `companyId` (`action`, `itemId`, ...)
//   a text of another type       invalid type: integer `7`, expected a string
//   a boolean of another type    invalid type: string "true", expected a boolean
//   an integer of another type   invalid type: floating point `1.0`, expected i64
//   an integer beyond i64        invalid value: integer `9223372036854775808`, expected i64
//   "products" not an array      invalid type: map, expected a sequence
//   an unknown action name       unknown variant `Sync`, expected one of `get`, `save`, ..., `prices`
//   an action index above 14     invalid value: integer `15`, expected variant index 0 <= i < 15
//   any other action value       invalid type: integer `-1`, expected variant identifier
//   a product or variable refused   the record reader's message
// Pure; reads nothing but its input; any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "domain/products/model.hpp"
#include "domain/products/reader.hpp"

namespace tallowen::products {

struct GetAction {
  std::string item_id;
  static constexpr std::string_view action_name = "get";
  static constexpr auto fields = std::make_tuple(field("item_id", &GetAction::item_id));
};

struct SaveAction {
  std::optional<std::string> item_id;
  std::optional<std::int64_t> expected_revision;
  Product product;
  static constexpr std::string_view action_name = "save";
  static constexpr auto fields =
      std::make_tuple(field("item_id", &SaveAction::item_id),
                      field("expected_revision", &SaveAction::expected_revision), field("product", &SaveAction::product));
};

struct StatusAction {
  static constexpr std::string_view action_name = "status";
  static constexpr auto fields = std::make_tuple();
};

struct SettingsAction {
  std::string mode;
  std::optional<std::string> peer;
  std::optional<bool> enabled;
  static constexpr std::string_view action_name = "settings";
  static constexpr auto fields =
      std::make_tuple(field("mode", &SettingsAction::mode).texts_of<ProductSyncMode>(), field("peer", &SettingsAction::peer),
                      field("enabled", &SettingsAction::enabled));
};

struct SyncAction {
  bool automatic = false;
  static constexpr std::string_view action_name = "sync";
  static constexpr auto fields = std::make_tuple(field("automatic", &SyncAction::automatic));
};

struct ExportAction {
  std::string format;
  static constexpr std::string_view action_name = "export";
  static constexpr auto fields = std::make_tuple(field("format", &ExportAction::format).texts_of<ProductFileFormat>());
};

struct TemplateAction {
  std::string format;
  static constexpr std::string_view action_name = "template";
  static constexpr auto fields = std::make_tuple(field("format", &TemplateAction::format).texts_of<ProductFileFormat>());
};

struct PreviewAction {
  std::string format;
  std::string contents;
  static constexpr std::string_view action_name = "preview";
  static constexpr auto fields =
      std::make_tuple(field("format", &PreviewAction::format).texts_of<ProductFileFormat>(), field("contents", &PreviewAction::contents));
};

struct ImportAction {
  std::vector<Product> products;
  bool continue_valid = false;
  std::string operation_id;
  static constexpr std::string_view action_name = "import";
  static constexpr auto fields =
      std::make_tuple(field("products", &ImportAction::products),
                      field("continue_valid", &ImportAction::continue_valid),
                      field("operation_id", &ImportAction::operation_id));
};

struct VariablesAction {
  static constexpr std::string_view action_name = "variables";
  static constexpr auto fields = std::make_tuple();
};

struct VariableAction {
  std::string key;
  Variable variable;
  bool remove = false;  // true: delete the key; false: save it
  std::optional<std::int64_t> expected_revision;
  static constexpr std::string_view action_name = "variable";
  static constexpr auto fields =
      std::make_tuple(field("key", &VariableAction::key).as(variable_key_rule),
                      field("variable", &VariableAction::variable),
                      field("delete", &VariableAction::remove),
                      field("expected_revision", &VariableAction::expected_revision));
};

// A SKU's text in front of its number (the product's or, after the parent's
// SKU, a variant's).
inline constexpr fields::FieldRule sku_prefix_rule = fields::single_line(40);

struct SkuAction {
  std::string prefix;
  std::int64_t next_sequence = 0;
  std::string variant_prefix;
  std::int64_t variant_sequence = 0;
  std::optional<std::string> parent_sku;
  static constexpr std::string_view action_name = "sku";
  static constexpr auto fields =
      std::make_tuple(field("prefix", &SkuAction::prefix).as(sku_prefix_rule),
                      field("next_sequence", &SkuAction::next_sequence),
                      field("variant_prefix", &SkuAction::variant_prefix).as(sku_prefix_rule),
                      field("variant_sequence", &SkuAction::variant_sequence),
                      field("parent_sku", &SkuAction::parent_sku).as(sku_rule));
};

struct SkuSettingsAction {
  static constexpr std::string_view action_name = "skuSettings";
  static constexpr auto fields = std::make_tuple();
};

struct MastersAction {
  static constexpr std::string_view action_name = "masters";
  static constexpr auto fields = std::make_tuple();
};

struct PricesAction {
  std::string item_id;
  std::string currency_code;
  std::string issue_date;
  static constexpr std::string_view action_name = "prices";
  static constexpr auto fields =
      std::make_tuple(field("item_id", &PricesAction::item_id), field("currency_code", &PricesAction::currency_code),
                      field("issue_date", &PricesAction::issue_date));
};

// The action and its fields; the alternative's index is the action's index.
using Operation =
    std::variant<GetAction, SaveAction, StatusAction, SettingsAction, SyncAction, ExportAction, TemplateAction,
                 PreviewAction, ImportAction, VariablesAction, VariableAction, SkuAction, SkuSettingsAction,
                 MastersAction, PricesAction>;

struct WorkspaceRequest {
  std::string company_id;
  Operation operation;
};

// The index of an action name (exact bytes, case-sensitive); none for any
// other name.
std::optional<std::size_t> match_operation_name(std::string_view name);

// Reads the command's `input` value; the refusal's message on failure.
ReadResult<WorkspaceRequest> deserialize_request(const Json& input);

}  // namespace tallowen::products
