// The product transfer actions: the export of the company's products, the
// import template, the preview of a chosen file (product_files.hpp) and the
// import of the previewed products.

#include <unordered_set>

#include "application/product_sync/apply_product.hpp"
#include "application/product_sync/local_entries.hpp"
#include "application/product_sync/product_files.hpp"
#include "application/product_sync/stock_ledger.hpp"
#include "application/product_sync/workspace.hpp"
#include "domain/products/standardise.hpp"
#include "domain/products/validate.hpp"
#include "domain/products/writer.hpp"
#include "domain/text/text_keys.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::product_sync {

namespace {

// One finished import of an operation id. The fingerprint tells a repeated request from a
// different one under the same id, and the count is what a repeat is answered with.
struct ImportRecord {
  std::string fingerprint;
  std::int64_t count = 0;
  static constexpr auto fields = std::make_tuple(db::field("fingerprint", &ImportRecord::fingerprint),
                                                 db::field("count", &ImportRecord::count));
};

// The products as one compact JSON array.
std::string products_text(const std::vector<products::Product>& list) {
  // Order matters here: the same products in another order give another text, and so another
  // fingerprint in import_products.
  std::string text = "[";
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) text.push_back(',');
    products::serialize_product(list[i], text);
  }
  text.push_back(']');
  return text;
}

// The connection is held for this one read only, so none is kept while the local entries are built
// from the same pool.
Result<std::int64_t> clock_revision(db::Pool& pool) {
  auto conn = TRY(pool.acquire());
  return read_product_sync_revision(*conn);
}

}  // namespace

Result<WrittenExport> export_products(const WorkspaceContext& ctx, const products::ExportAction& action) {
  // ExportedProducts' members in their order. Each product goes into the
  // file as the list is built; an unknown format or a product that cannot
  // be written is answered after the build, whose own failures come first.
  WrittenExport written;
  // The answer's JSON is written by hand around the file: the file writer appends the value of
  // "contents" to this same string, and the object is closed at the end.
  written.text = "{\"contents\":";
  auto file = ProductFileJsonWriter::begin(action.format, written.text);
  std::optional<AppError> unwritten;
  std::size_t count = 0;
  const LocalProductEntries local = TRY(build_local_product_entries(
      ctx.pool(), ctx.state.data_dir, ctx.company_id,
      [&](const products::Entry& entry, std::string_view product_text) -> Status {
        // Answers success even after a failure, so the build runs to its end and its own error
        // wins. Deleted entries are left out before the count is raised, so they are in neither
        // the file nor "count".
        if (!file || unwritten || products::entry_state_is(entry.state, products::EntryState::Deleted)) return {};
        ++count;
        // Only the first failure is kept, as later entries are passed over once it is set.
        if (auto added = file->add(ProductFileRecord{entry.product, product_text}); !added) unwritten = added.error();
        return {};
      },
      [&](std::size_t listed) {
        if (file) file->expect(listed);
      }));
  if (!file) return fail(file.error());
  if (unwritten) return fail(*unwritten);
  file->finish();
  // Three live entries and one deleted, with two skipped by the build, end the text with
  // ,"count":3,"skipped":2}.
  written.text += ",\"count\":" + std::to_string(count) + ",\"skipped\":" + std::to_string(local.skipped) + "}";
  return written;
}

Result<ProductTemplateFile> product_template(const WorkspaceContext&, const products::TemplateAction& action) {
  return ProductTemplateFile{TRY(write_product_template(action.format))};
}

Result<ProductFilePreview> preview_products(const WorkspaceContext&, const products::PreviewAction& action) {
  return preview_product_file(action.format, action.contents);
}

// Works in two phases: the local entries are read outside the transaction, then everything is
// written in one. Any error return after the transaction begins leaves it uncommitted, so an
// import is stored whole or not at all.
Result<ImportAnswer> import_products(const WorkspaceContext& ctx, const products::ImportAction& action) {
  TRY(products::check_uuid(action.operation_id));
  if (action.products.size() > max_imported_products) return fail(AppError::product_sync("limit"));
  std::string fingerprint;
  {
    const std::string text = products_text(action.products);
    // The limit applies to the products as serialised here, not to the file they were previewed
    // from.
    if (text.size() > max_imported_bytes) return fail(AppError::product_sync("limit"));
    // Taken from the products as given, before standardising, so a repeated request gives the same
    // value.
    fingerprint = crypto::sha256_hex(text);
  }

  {
    auto conn = TRY(ctx.pool().acquire());
    const auto done = TRY(db::query_optional<ImportRecord>(
        *conn, "SELECT fingerprint,count FROM product_import_operations WHERE company_id=? AND operation_id=?",
        ctx.company_id, action.operation_id));
    if (done) {
      // An id already used for other products is refused; the same products get the stored count
      // and nothing is applied again.
      if (done->fingerprint != fingerprint) return fail(AppError::product_sync("conflict"));
      return ReplayedImport{done->count, true};
    }
  }
  // Must be read before the entries are built. If it reads 41 and a change during the build raises
  // it to 42, the check inside the transaction sees the difference and the matches, by then out of
  // date, are not used.
  const std::int64_t revision = TRY(clock_revision(ctx.pool()));
  const LocalProductEntries local =
      TRY(build_local_product_entries(ctx.pool(), ctx.state.data_dir, ctx.company_id, false));
  ProductEntryIndex index;
  // The index answers with positions in local.entries, so that list must keep its order while the
  // index is in use.
  for (std::size_t i = 0; i < local.entries.size(); ++i) index.add(i, local.entries[i]);

  auto conn = TRY(ctx.pool().acquire());
  auto tx = TRY(db::Transaction::begin(*conn));
  if (TRY(read_product_sync_revision(*conn)) != revision) return fail(AppError::product_sync("revisionConflict"));

  // SKU keys of the whole import. A key met twice, in one product or in two, ends the import even
  // with continue_valid; products skipped as invalid add no keys.
  std::unordered_set<std::string> sku_keys;
  std::int64_t imported = 0;
  for (const products::Product& given : action.products) {
    auto standardised = products::standardize_product(given, "");
    if (!standardised) {
      // continue_valid forgives only a product that fails standardising or validation. Every later
      // failure ends the whole import.
      if (action.continue_valid) continue;
      return fail(standardised.error());
    }
    products::Product& product = *standardised;
    if (auto valid = products::validate_product(product); !valid) {
      if (action.continue_valid) continue;
      return fail(valid.error());
    }
    for (const products::Variant& variant : product.variants)
      if (!sku_keys.insert(text::normalize_sku_key(variant.sku)).second)
        return fail(AppError::product_sync("conflict"));

    const std::vector<std::size_t> matches = index.sku_matches(product);
    // SKUs that lead to two local products leave no single one to update.
    if (matches.size() > 1) return fail(AppError::product_sync("conflict"));
    const products::Entry* matched = matches.empty() ? nullptr : &local.entries[matches.front()];
    if (matched && matched->local_id.empty()) return fail(AppError::product_sync("conflict"));

    // Events received with the product are applied as they come; a local
    // product's own ledger is kept by joining it in.
    const bool carries_events = product.standard && !product.standard->stock_events.empty();
    // The joined list holds both histories; events already in the local ledger are then recognised
    // by id and move no stock again. Ledgers that cannot be joined end the import.
    if (carries_events && matched) TRY(merge_stock_events(product, matched->product));
    const std::string state(product.standard ? product.standard->values.status : products::status_text(true));
    std::optional<std::string> item_id;
    if (matched) item_id = matched->local_id;
    // Must come before the stock step, which finds each holder's item through the variant rows of
    // the product id answered here.
    const std::string applied = TRY(apply_standard_product(
        *conn, ctx.state.data_dir, ctx.company_id, ApplyProduct{product, state, item_id, std::nullopt, false}));
    // Without events the figures are targets: a figure of 5000 over a local level of 3000 adds a
    // movement of 2000. With events the figures move nothing.
    TRY(apply_product_stock(*conn, ctx.company_id, applied, product, !carries_events));
    ++imported;
  }

  // Written in the same transaction as the products, so a repeat finds this row exactly when the
  // products were stored, also when the count is 0.
  TRY(db::execute(*conn,
                  "INSERT INTO product_import_operations(company_id,operation_id,fingerprint,count) VALUES(?,?,?,?)",
                  ctx.company_id, action.operation_id, fingerprint, imported));
  TRY(tx.commit());
  return ImportedProducts{imported};
}

}  // namespace tallowen::product_sync
