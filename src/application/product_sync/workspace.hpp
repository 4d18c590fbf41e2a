#pragma once
// The product workspace: one command, `product_workspace`, whose `input`
// names a company and one of fifteen actions (domain/products/request.hpp).
//
// Entry: the command reads `input` (a request that does not read is refused
// with the command layer's invalid-argument text before anything runs),
// computes the product exchange folder and hands the operation to the
// dispatcher. The dispatcher, for every action:
//   1. waits, without a time limit, for the workspace lock (the application
//      state's; one action at a time in the process, served in the order the
//      calls arrived);
//   2. trims the company id (Unicode white space); the trimmed id is the one
//      every statement of the action uses;
//   3. checks that the company exists and is not deleted (on the pool,
//      outside any transaction): the not-found error otherwise, the database
//      error when the statement fails;
//   4. runs the action and answers its JSON value or its error unchanged;
//   5. releases the lock on every path (value, error, task dropped).
//
// Answers by action (each a record of workspace_answers.hpp, declared
// beside its action in WorkspaceInput::actions):
//   skuSettings  {"prefix","nextSequence","variantPrefix","variantSequence"}
//   sku          {"sku","nextSequence","variantSequence"}
//   variables    [{"key","variable","revision"}...]
//   variable     {"saved":true}: the definition checked (productSync.invalid),
//                its revision as loaded (a new key: none; otherwise
//                productSync.revisionConflict), carried into the stored
//                products that use the key (variable_definitions.hpp; a
//                delete of a used key: productSync.variableUsed), then
//                deleted or stored (a 251st key: productSync.limit); the
//                items of the rewritten products get a new revision and one
//                audit row is written; all in one transaction
//   masters      {"categories":[...],"brands":[...],"taxes":[{"name",
//                "rateBasisPoints","calculationMode"}...]}
//   get          {"product","revision"}: the item projected
//                (catalog_projection.hpp); a product without a standard part
//                gets one derived from its variants, the statuses of the
//                product and its children following their items' is_active
//   save         {"itemId"}: in one transaction: an item id needs an
//                expected revision (productSync.revisionConflict); the item
//                must be live (not found); a stored product without a
//                standard part and with two or more variants saved with
//                variants is re-linked (a new product item takes its record,
//                links, pictures and sync entry; the old item stays the
//                first variant's item); a variable the product carries
//                whose definition is not the company's stored one (loaded
//                before it changed): productSync.revisionConflict; then
//                applied (apply_product.hpp) and
//                its stock recorded (stock_ledger.hpp, figures as targets);
//                the answer is read inside the transaction
//   prices       [{"itemId","name","variant",("description",)"sku","list",
//                "unit","amountMinorUnits","taxId","currencyCode"}...]: the
//                offers of the item's product (its parent when the item is a
//                variant) in the currency on the issue date (a date or
//                currency that does not read: productSync.invalid); none for
//                an archived, deleted or unsellable product. Without a
//                standard part: each active variant's prices in its sale
//                unit, in a list in force that day, with the local tax of the
//                product's rate and mode (none: productSync.masterConflict;
//                more than 10000 offers: productSync.limit). With one: the
//                active candidates (children, or the product), priced in the
//                currency or unpriced
//   export       {"contents","count","skipped"}: the products of the local
//                entries (local_entries.hpp) that are not deleted, archived
//                ones included, written in "format" (product_files.hpp);
//                skipped counts the products left out for a variant without
//                SKU
//   template     {"contents"}: the import template (product_files.hpp) in
//                "format"
//   preview      the preview of "contents" read in "format"
//                (product_files.hpp); nothing is stored
//   import       {"count"}, or {"count","replayed":true} for an operation id
//                already imported with the same products: the operation id
//                must read as a UUID (productSync.invalid); at most 10000
//                products and 104857600 bytes of their compact JSON
//                (productSync.limit), whose SHA-256 is the operation's
//                fingerprint (the same id with another fingerprint:
//                productSync.conflict). The local entries are built, then in
//                one transaction (the clock revision unchanged since before
//                the build, else productSync.revisionConflict) each product
//                is standardised and validated (a refusal skips it with
//                continueValid, else fails the import), its SKU keys must be
//                new to the import, it is matched with the local entries by
//                SKU (more than one, or a peer's product not applied here:
//                productSync.conflict), applied over the matched item or as
//                a new one with its stock (events it carries joined with the
//                matched product's ledger and applied as received; figures
//                otherwise), and the operation is recorded with its count
//   sync         {"applied","archived","deleted","notReady","published",
//                "skipped"} or {"idle":true}: one synchronisation with the
//                peer applications (sync_run.hpp), automatic or not as asked
//
// Errors: AppError::Product ("productSync." + code, serialised with code
// "product_sync"), NotFound (the company), Database (a statement, begin or
// commit), File (a file operation of an action).
//
// Threads: the command runs on a worker of the command runtime and blocks it
// while waiting for the lock. Each action uses pool connections of its own.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "application/product_sync/sync_run.hpp"
#include "application/product_sync/workspace_answers.hpp"
#include "commands/app_state.hpp"
#include "domain/app_error.hpp"
#include "domain/products/request.hpp"
#include "infrastructure/json/self_reading.hpp"

namespace tallowen::product_sync {

using json::OJson;

// What the last automatic or complete synchronisation answered, under its
// change token (none at start; sync_run.hpp). Its lock is taken only while
// holding the workspace lock, and briefly.
ProductChangeToken& product_change_token();

// The members every action's `input` carries.
struct WorkspaceCompany {
  std::string company_id;
  static constexpr auto fields = std::make_tuple(fields::field("company_id", &WorkspaceCompany::company_id));
};

// The command's `input`, read by the workspace request reader: a request
// keyed by its action, each action with its arguments and its answer (in the
// order of products::Operation). The contract writes them as a union for the
// page, with the rules declared beside the product's texts and the variable
// and SKU actions' (Product, ProductValues, ProductVariableAction, ...) for
// the page's product forms.
struct WorkspaceInput {
  products::WorkspaceRequest request;
  static std::expected<WorkspaceInput, std::string> read_json(const json::Json& value);
  static constexpr std::string_view carried_rules_name = "Product";
  static constexpr std::string_view action_key = "action";
  using common_record = WorkspaceCompany;
  template <class Arguments, class Answer>
  using Action = fields::Action<Arguments, Answer>;
  using actions = std::tuple<
      Action<products::GetAction, LoadedProduct>, Action<products::SaveAction, SavedProduct>,
      Action<products::StatusAction, ProductSyncStatus>, Action<products::SettingsAction, ProductSyncStatus>,
      Action<products::SyncAction, ProductSyncAnswer>, Action<products::ExportAction, ExportedProducts>,
      Action<products::TemplateAction, ProductTemplateFile>, Action<products::PreviewAction, ProductFilePreview>,
      Action<products::ImportAction, ImportAnswer>, Action<products::VariablesAction, std::vector<ProductVariableEntry>>,
      Action<products::VariableAction, SavedVariable>, Action<products::SkuAction, ProposedSku>,
      Action<products::SkuSettingsAction, SkuSettings>, Action<products::MastersAction, ProductMasters>,
      Action<products::PricesAction, PriceOffers>>;
};

// The answer of action I, as declared above.
template <std::size_t I>
using workspace_answer_t = typename std::tuple_element_t<I, WorkspaceInput::actions>::answer;

// The command's answer: that of the action its input named, written.
struct WorkspaceAnswer {
  std::string text;  // its JSON text, written once (an export's file is not copied into a JSON value)
  using answer_of = WorkspaceInput;
};


// What every action is handed.
struct WorkspaceContext {
  cmd::AppState& state;
  const std::filesystem::path& exchange_folder;
  const std::string& company_id;  // trimmed
  db::Pool& pool() const { return *state.pool; }
};

// The product exchange folder: two levels above the contact exchange folder
// ("." when that path has fewer than two parents), joined with
// "ProductSync/v2". Computed only; nothing is created.
std::filesystem::path product_exchange_folder(const std::filesystem::path& contact_root);

// The command.
Result<WorkspaceAnswer> product_workspace(cmd::AppState& state, WorkspaceInput input);

// The dispatcher (steps 1 to 5 above); the answer written.
Result<std::string> dispatch_product_workspace(cmd::AppState& state, const std::filesystem::path& exchange_folder,
                                         std::string_view company_id, const products::Operation& operation);

// --- actions (run by the dispatcher under the lock, company checked) -----

// SKU numbering: sku_numbering.cpp.
Result<SkuSettings> sku_settings(const WorkspaceContext& ctx);
Result<ProposedSku> propose_sku(const WorkspaceContext& ctx, const products::SkuAction& action);

// The product editor: product_editor.cpp.
Result<LoadedProduct> get_product(const WorkspaceContext& ctx, const products::GetAction& action);
Result<SavedProduct> save_product(const WorkspaceContext& ctx, const products::SaveAction& action);

// Price offers for a document line: price_choice.cpp.
Result<PriceOffers> price_offers(const WorkspaceContext& ctx, const products::PricesAction& action);

// Variables and pick lists: variables.cpp.
Result<std::vector<ProductVariableEntry>> list_variables(const WorkspaceContext& ctx);
Result<SavedVariable> save_variable(const WorkspaceContext& ctx, const products::VariableAction& action);
Result<ProductMasters> master_lists(const WorkspaceContext& ctx);

// Product files: product_transfer.cpp.
inline constexpr std::size_t max_imported_products = 10000;
inline constexpr std::size_t max_imported_bytes = 104857600;
// The export answers its record (ExportedProducts) already written as JSON
// text, {"contents":...,"count":...,"skipped":...}: its file is escaped as it
// is written, never held as a text of its own.
struct WrittenExport {
  std::string text;
};
Result<WrittenExport> export_products(const WorkspaceContext& ctx, const products::ExportAction& action);
Result<ProductTemplateFile> product_template(const WorkspaceContext& ctx, const products::TemplateAction& action);
Result<ProductFilePreview> preview_products(const WorkspaceContext& ctx, const products::PreviewAction& action);
Result<ImportAnswer> import_products(const WorkspaceContext& ctx, const products::ImportAction& action);

}  // namespace tallowen::product_sync

// The command's answer is its text as written.
template <>
inline std::string tallowen::json::write_text<tallowen::product_sync::WorkspaceAnswer>(
    const tallowen::product_sync::WorkspaceAnswer& answer) {
  return answer.text;
}

