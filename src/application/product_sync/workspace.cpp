/*
 * Takes a product workspace request from JSON to the text of its answer. After the request is
 * read, product_workspace works out the exchange folder and the dispatcher takes the lock, checks
 * the company and builds the context. run_action then visits the operation, run_one chooses the
 * use case at compile time and written_answer turns the result into text. Answer types are found
 * by position, so the declared actions and the operation variant must keep the same order; static
 * assertions stop the build if they drift apart.
 */
#include "application/product_sync/workspace.hpp"

#include <mutex>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "application/contact_sync/contact_sync.hpp"
#include "application/product_sync/peers.hpp"
#include "domain/products/writer.hpp"
#include "domain/text/unicode.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::product_sync {

namespace fs = std::filesystem;

// One token for the process, built on the first call. The sync action is handed it, and the
// settings action passes on a callback that forgets it.
ProductChangeToken& product_change_token() {
  static ProductChangeToken token;
  return token;
}

std::expected<WorkspaceInput, std::string> WorkspaceInput::read_json(const json::Json& value) {
  auto request = products::deserialize_request(value);
  if (!request) return std::unexpected(request.error().message());
  return WorkspaceInput{std::move(*request)};
}

// For "/data/App/ContactSync/v1" the first parent is "/data/App/ContactSync" and the second
// "/data/App", giving "/data/App/ProductSync/v2". For "ContactSync/v1" the second parent is empty,
// so the result is "./ProductSync/v2".
fs::path product_exchange_folder(const fs::path& contact_root) {
  fs::path base = contact_root.parent_path();
  // Two levels up exist only when the path has that many parents.
  const bool two_parents = !base.empty() && base != contact_root && !base.parent_path().empty() &&
                           base.parent_path() != base;
  // The root directory is its own parent, which is why the test above also compares each path with
  // its parent: "/v1" falls back to "." too.
  base = two_parents ? base.parent_path() : fs::path(".");
  return base / "ProductSync" / "v2";
}

Result<WorkspaceAnswer> product_workspace(cmd::AppState& state, WorkspaceInput input) {
  const fs::path folder = product_exchange_folder(contact_sync::contact_sync_root());
  return WorkspaceAnswer{TRY(dispatch_product_workspace(state, folder, input.request.company_id, input.request.operation))};
}

namespace {

// The connection is local to this check, so it is given up before the action acquires its own.
Status company_exists(db::Pool& pool, const std::string& company_id) {
  auto conn = TRY(pool.acquire());
  const auto live = TRY(db::query_value<bool>(
      *conn, "SELECT EXISTS(SELECT 1 FROM companies WHERE id=? AND deleted_at IS NULL)", company_id));
  if (!live.value_or(false)) return fail(AppError::not_found());
  return {};
}

// Depends on a type so that the assertion in run_one fires only when that template is instantiated
// for an action without a branch.
template <class>
inline constexpr bool unhandled_action = false;

// The actions' declarations follow the order of the request's alternatives.
template <std::size_t... I>
constexpr bool declared_in_operation_order(std::index_sequence<I...>) {
  return (std::is_same_v<typename std::tuple_element_t<I, WorkspaceInput::actions>::arguments,
                         std::variant_alternative_t<I, products::Operation>> &&
          ...);
}
// Needed beside the order check, which walks only the variant's positions and would not notice
// surplus actions at the end of the tuple.
static_assert(std::tuple_size_v<WorkspaceInput::actions> == std::variant_size_v<products::Operation>);
static_assert(declared_in_operation_order(std::make_index_sequence<std::variant_size_v<products::Operation>>{}));

// Counts up from 0 until the alternative matches: with GetAction first and SaveAction second,
// SaveAction fails at 0 and gives 1. A type that is not an alternative runs past the end and does
// not compile.
template <class A, std::size_t I = 0>
constexpr std::size_t action_index() {
  if constexpr (std::is_same_v<std::variant_alternative_t<I, products::Operation>, A>) return I;
  else return action_index<A, I + 1>();
}

// The action's answer written, once checked to be the one declared for it
// (the export writes its declared record itself).
template <class A, class T>
Result<std::string> written_answer(Result<T> answer) {
  using Declared = workspace_answer_t<action_index<A>()>;
  if constexpr (std::is_same_v<T, WrittenExport>) {
    static_assert(std::is_same_v<Declared, ExportedProducts>, "the export answers its declared record");
    if (!answer) return fail(std::move(answer.error()));
    return std::move(answer->text);
  } else {
    // T comes from the use case's return type, so changing that type without changing the action's
    // declaration stops the build here.
    static_assert(std::is_same_v<T, Declared>, "the action answers its declared record");
    if (!answer) return fail(std::move(answer.error()));
    return json::to_json_value(*answer).dump();
  }
}

// The branches return different Result types, which `auto` allows only because `if constexpr`
// discards all but one for each A; ordinary ifs would not compile.
template <class A>
auto run_one(const WorkspaceContext& ctx, const A& action) {
  if constexpr (std::is_same_v<A, products::StatusAction>)
    return detect_product_sync_peers(exchange_folder_at(ctx.exchange_folder), ctx.company_id);
  else if constexpr (std::is_same_v<A, products::SettingsAction>)
    return change_product_sync_settings(exchange_folder_at(ctx.exchange_folder), ctx.company_id,
                                        SettingsChange{action.mode, action.peer, action.enabled},
                                        [] { product_change_token().forget(); });
  else if constexpr (std::is_same_v<A, products::SyncAction>) {
    const ExchangeFolder folder = exchange_folder_at(ctx.exchange_folder);
    return run_product_sync(ProductSyncRun{ctx.pool(), ctx.state.data_dir, folder, ctx.company_id, action.automatic},
                            product_change_token());
  }
  else if constexpr (std::is_same_v<A, products::GetAction>) return get_product(ctx, action);
  else if constexpr (std::is_same_v<A, products::SaveAction>) return save_product(ctx, action);
  else if constexpr (std::is_same_v<A, products::PricesAction>) return price_offers(ctx, action);
  else if constexpr (std::is_same_v<A, products::SkuSettingsAction>) return sku_settings(ctx);
  else if constexpr (std::is_same_v<A, products::SkuAction>) return propose_sku(ctx, action);
  else if constexpr (std::is_same_v<A, products::VariablesAction>) return list_variables(ctx);
  else if constexpr (std::is_same_v<A, products::VariableAction>) return save_variable(ctx, action);
  else if constexpr (std::is_same_v<A, products::MastersAction>) return master_lists(ctx);
  else if constexpr (std::is_same_v<A, products::TemplateAction>) return product_template(ctx, action);
  else if constexpr (std::is_same_v<A, products::PreviewAction>) return preview_products(ctx, action);
  else if constexpr (std::is_same_v<A, products::ExportAction>) return export_products(ctx, action);
  else if constexpr (std::is_same_v<A, products::ImportAction>) return import_products(ctx, action);
  else static_assert(unhandled_action<A>, "every workspace action has its use case");
}

// std::visit needs one return type for all alternatives, hence the lambda's explicit
// Result<std::string>. The decay strips const and the reference, without which no is_same test in
// run_one would match.
Result<std::string> run_action(const WorkspaceContext& ctx, const products::Operation& operation) {
  return std::visit(
      [&](const auto& action) -> Result<std::string> {
        using A = std::decay_t<decltype(action)>;
        return written_answer<A>(run_one(ctx, action));
      },
      operation);
}

}  // namespace

Result<std::string> dispatch_product_workspace(cmd::AppState& state, const fs::path& exchange_folder,
                                         std::string_view company_id, const products::Operation& operation) {
  // Taken before the company check and held until the return, so no other dispatched action can
  // run between the check and this one.
  std::lock_guard serialised(state.locks.product_workspace);
  // Must remain a named local: the context keeps only a reference to it, and the action reads it
  // until run_action returns.
  const std::string company(text::trim_white_space(company_id));
  TRY(company_exists(*state.pool, company));
  const WorkspaceContext ctx{state, exchange_folder, company};
  return run_action(ctx, operation);
}

}  // namespace tallowen::product_sync
