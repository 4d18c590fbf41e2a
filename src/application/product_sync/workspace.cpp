#include "application/product_sync/workspace.hpp"

#include <mutex>
#include <type_traits>
#include <variant>

#include "application/contact_sync/contact_sync.hpp"
#include "application/product_sync/peers.hpp"
#include "domain/text/unicode.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::product_sync {

namespace fs = std::filesystem;

ProductChangeToken& product_change_token() {
  static ProductChangeToken token;
  return token;
}

std::expected<WorkspaceInput, std::string> WorkspaceInput::read_json(const json::Json& value) {
  auto request = products::deserialize_request(value);
  if (!request) return std::unexpected(request.error().message());
  return WorkspaceInput{std::move(*request)};
}

fs::path product_exchange_folder(const fs::path& contact_root) {
  fs::path base = contact_root.parent_path();
  // Two levels up exist only when the path has that many parents.
  const bool two_parents = !base.empty() && base != contact_root && !base.parent_path().empty() &&
                           base.parent_path() != base;
  base = two_parents ? base.parent_path() : fs::path(".");
  return base / "ProductSync" / "v2";
}

Result<OJson> product_workspace(cmd::AppState& state, WorkspaceInput input) {
  const fs::path folder = product_exchange_folder(contact_sync::contact_sync_root());
  return dispatch_product_workspace(state, folder, input.request.company_id, input.request.operation);
}

namespace {

Status company_exists(db::Pool& pool, const std::string& company_id) {
  auto conn = TRY(pool.acquire());
  const auto live = TRY(db::query_value<bool>(
      *conn, "SELECT EXISTS(SELECT 1 FROM companies WHERE id=? AND deleted_at IS NULL)", company_id));
  if (!live.value_or(false)) return fail(AppError::not_found());
  return {};
}

template <class>
inline constexpr bool unhandled_action = false;

Result<OJson> run_action(const WorkspaceContext& ctx, const products::Operation& operation) {
  return std::visit(
      [&](const auto& action) -> Result<OJson> {
        using A = std::decay_t<decltype(action)>;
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
      },
      operation);
}

}  // namespace

Result<OJson> dispatch_product_workspace(cmd::AppState& state, const fs::path& exchange_folder,
                                         std::string_view company_id, const products::Operation& operation) {
  std::lock_guard serialised(state.locks.product_workspace);
  const std::string company(text::trim_white_space(company_id));
  TRY(company_exists(*state.pool, company));
  const WorkspaceContext ctx{state, exchange_folder, company};
  return run_action(ctx, operation);
}

}  // namespace tallowen::product_sync
