/*
 * Describes the answers as plain structs, each pairing its members with a static `fields` tuple
 * that gives every member its key. The code that builds an answer fills the members, and the tuple
 * tells the writer which keys to write and in what order. Where an action can end in two ways, a
 * std::variant holds one of two records, and the reader tells them apart by their keys, since no
 * record carries a type name. A tuple stands below the members it names, because a static member's
 * initializer inside a class sees just the names declared above it.
 */
#pragma once
// The answers of the product workspace's actions, one record each (the
// contract writes them for the page; see workspace.hpp for what each holds).
// Every record is written with every key, in the order listed.
// Plain values; no state, no threads.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "domain/products/model.hpp"
#include "domain/record_fields.hpp"

namespace tallowen::product_sync {

using fields::field;

// status, settings: the exchange's peers as this company sees them.
struct ProductSyncPeer {
  // None still has its key written, so a peer without a name keeps the same shape as one with a
  // name.
  std::optional<std::string> business_name;
  bool detected = false;
  bool enabled = false;
  std::string id;
  bool ready = false;
  // Starts true, unlike the other flags: whoever fills the record has to clear it when the scopes
  // differ.
  bool scope_matches = true;
  // A member added above also needs an entry here, for the tuple is what gives it a key and a
  // place in the order.
  static constexpr auto fields =
      std::make_tuple(field("business_name", &ProductSyncPeer::business_name),
                      field("detected", &ProductSyncPeer::detected), field("enabled", &ProductSyncPeer::enabled),
                      field("id", &ProductSyncPeer::id), field("ready", &ProductSyncPeer::ready),
                      field("scope_matches", &ProductSyncPeer::scope_matches));
};

// business_id may be none while current_business_id is a plain string, so the answer can name the
// current business even when the other has no value.
struct ProductSyncStatus {
  std::optional<std::string> business_id;
  std::string current_business_id;
  // None keeps "no time to give" apart from a time of 0.
  std::optional<std::int64_t> last_sync_at;
  std::string mode;
  std::vector<ProductSyncPeer> peers;
  bool supported = true;
  // texts_of ties `mode`, a plain string in this record, to the texts of
  // products::ProductSyncMode, so a new mode belongs in that enum.
  static constexpr auto fields =
      std::make_tuple(field("business_id", &ProductSyncStatus::business_id),
                      field("current_business_id", &ProductSyncStatus::current_business_id),
                      field("last_sync_at", &ProductSyncStatus::last_sync_at), field("mode", &ProductSyncStatus::mode).texts_of<products::ProductSyncMode>(),
                      field("peers", &ProductSyncStatus::peers), field("supported", &ProductSyncStatus::supported));
};

// sync: what a run did, or that an automatic run found nothing changed.
struct ProductSyncReport {
  // The six counts start at 0, so the code that fills a report has to set just the ones its run
  // touched.
  std::int64_t applied = 0;
  std::int64_t archived = 0;
  std::int64_t deleted = 0;
  std::int64_t not_ready = 0;
  std::int64_t published = 0;
  std::int64_t skipped = 0;
  static constexpr auto fields = std::make_tuple(
      field("applied", &ProductSyncReport::applied), field("archived", &ProductSyncReport::archived),
      field("deleted", &ProductSyncReport::deleted), field("not_ready", &ProductSyncReport::not_ready),
      field("published", &ProductSyncReport::published), field("skipped", &ProductSyncReport::skipped));
};

// Shares no key with ProductSyncReport, so `idle` alone tells the two answers of a sync apart; a
// report of six zeros still means that a run took place.
struct ProductSyncIdle {
  bool idle = true;
  static constexpr auto fields = std::make_tuple(field("idle", &ProductSyncIdle::idle));
};

using ProductSyncAnswer = std::variant<ProductSyncReport, ProductSyncIdle>;

// get, save.
struct LoadedProduct {
  products::Product product;
  std::int64_t revision = 0;
  static constexpr auto fields =
      std::make_tuple(field("product", &LoadedProduct::product), field("revision", &LoadedProduct::revision));
};

// Holds the id and no revision, so a caller that needs the saved revision has to get it elsewhere,
// as from LoadedProduct.
struct SavedProduct {
  std::string item_id;
  static constexpr auto fields = std::make_tuple(field("item_id", &SavedProduct::item_id));
};

// prices: an offer of a product without a standard part (a variant's price in
// a price list), or of one with it, which carries its description.
struct ProductPriceOffer {
  std::string item_id;
  std::string name;
  std::string variant;
  std::string sku;
  std::string list;
  std::string unit;
  // An amount is required here, while DescribedPriceOffer can leave it out. In a currency with two
  // decimals 1250 stands for 12.50.
  std::int64_t amount_minor_units = 0;
  std::optional<std::string> tax_id;
  std::string currency_code;
  static constexpr auto fields = std::make_tuple(
      field("item_id", &ProductPriceOffer::item_id), field("name", &ProductPriceOffer::name),
      field("variant", &ProductPriceOffer::variant), field("sku", &ProductPriceOffer::sku),
      field("list", &ProductPriceOffer::list), field("unit", &ProductPriceOffer::unit),
      field("amount_minor_units", &ProductPriceOffer::amount_minor_units),
      field("tax_id", &ProductPriceOffer::tax_id), field("currency_code", &ProductPriceOffer::currency_code));
};

// Stands mixed with ProductPriceOffer in one PriceOffers list. Its tuple has the same keys in the
// same order plus `description` after `variant`, so that key tells a reader which record it has; a
// key renamed in one record has to be renamed in the other.
struct DescribedPriceOffer {
  std::string item_id;
  std::string name;
  std::string variant;
  std::string description;
  std::string sku;
  std::string list;
  std::string unit;
  std::optional<std::int64_t> amount_minor_units;  // none: priced by hand on the line
  std::optional<std::string> tax_id;
  std::string currency_code;
  static constexpr auto fields = std::make_tuple(
      field("item_id", &DescribedPriceOffer::item_id), field("name", &DescribedPriceOffer::name),
      field("variant", &DescribedPriceOffer::variant), field("description", &DescribedPriceOffer::description),
      field("sku", &DescribedPriceOffer::sku), field("list", &DescribedPriceOffer::list),
      field("unit", &DescribedPriceOffer::unit), field("amount_minor_units", &DescribedPriceOffer::amount_minor_units),
      field("tax_id", &DescribedPriceOffer::tax_id), field("currency_code", &DescribedPriceOffer::currency_code));
};

using PriceOffers = std::vector<std::variant<ProductPriceOffer, DescribedPriceOffer>>;

// export, template, preview, import.
struct ExportedProducts {
  std::string contents;
  std::int64_t count = 0;
  std::int64_t skipped = 0;
  static constexpr auto fields =
      std::make_tuple(field("contents", &ExportedProducts::contents), field("count", &ExportedProducts::count),
                      field("skipped", &ExportedProducts::skipped));
};

struct ProductTemplateFile {
  std::string contents;
  static constexpr auto fields = std::make_tuple(field("contents", &ProductTemplateFile::contents));
};

// A row of a product file left out of the preview: its line (the header is
// line 1) and the message key of why.
struct ProductRowError {
  std::int64_t row = 0;
  std::string message_key;
  static constexpr auto fields =
      std::make_tuple(field("row", &ProductRowError::row), field("message_key", &ProductRowError::message_key));
};

// Errors and products stand side by side, so a file with some bad rows can still answer with its
// good ones.
struct ProductFilePreview {
  std::vector<ProductRowError> errors;
  std::vector<products::Product> products;
  static constexpr auto fields =
      std::make_tuple(field("errors", &ProductFilePreview::errors), field("products", &ProductFilePreview::products));
};

struct ImportedProducts {
  std::int64_t count = 0;
  static constexpr auto fields = std::make_tuple(field("count", &ImportedProducts::count));
};

// An operation imported before with the same products: its count then.
struct ReplayedImport {
  std::int64_t count = 0;
  // The key that ImportedProducts lacks: an import of 12 products answers count 12, and its repeat
  // answers count 12 with replayed true.
  bool replayed = true;
  static constexpr auto fields =
      std::make_tuple(field("count", &ReplayedImport::count), field("replayed", &ReplayedImport::replayed));
};

using ImportAnswer = std::variant<ImportedProducts, ReplayedImport>;

// variables, variable, sku, skuSettings, masters.
struct ProductVariableEntry {
  std::string key;
  products::Variable variable;
  std::int64_t revision = 0;
  static constexpr auto fields =
      std::make_tuple(field("key", &ProductVariableEntry::key), field("variable", &ProductVariableEntry::variable),
                      field("revision", &ProductVariableEntry::revision));
};

// Has nothing to tell but success, so the flag starts true and the record is complete as soon as
// it is made.
struct SavedVariable {
  bool saved = true;
  static constexpr auto fields = std::make_tuple(field("saved", &SavedVariable::saved));
};

// Shares its two sequence keys with SkuSettings, so their names and 64-bit type should stay alike
// in both records.
struct ProposedSku {
  std::string sku;
  std::int64_t next_sequence = 0;
  std::int64_t variant_sequence = 0;
  static constexpr auto fields =
      std::make_tuple(field("sku", &ProposedSku::sku), field("next_sequence", &ProposedSku::next_sequence),
                      field("variant_sequence", &ProposedSku::variant_sequence));
};

struct SkuSettings {
  std::string prefix;
  std::int64_t next_sequence = 0;
  std::string variant_prefix;
  std::int64_t variant_sequence = 0;
  static constexpr auto fields =
      std::make_tuple(field("prefix", &SkuSettings::prefix), field("next_sequence", &SkuSettings::next_sequence),
                      field("variant_prefix", &SkuSettings::variant_prefix),
                      field("variant_sequence", &SkuSettings::variant_sequence));
};

// A tax the product editor offers: its name, rate and calculation.
struct MasterTax {
  std::string name;
  // One unit is a hundredth of a percent, which keeps the rate a whole number: 2100 is 21 % and
  // 550 is 5.5 %.
  std::int64_t rate_basis_points = 0;
  std::string calculation_mode;
  // texts_of ties `calculation_mode` to the texts of invoice::TaxCalculationType, the enum that
  // invoice lines are calculated with.
  static constexpr auto fields =
      std::make_tuple(field("name", &MasterTax::name), field("rate_basis_points", &MasterTax::rate_basis_points),
                      field("calculation_mode", &MasterTax::calculation_mode)
                          .texts_of<invoice::TaxCalculationType>());
};

// Categories and brands are bare names, taxes whole records. An empty vector is a full answer too,
// as its key is written all the same.
struct ProductMasters {
  std::vector<std::string> categories;
  std::vector<std::string> brands;
  std::vector<MasterTax> taxes;
  static constexpr auto fields =
      std::make_tuple(field("categories", &ProductMasters::categories), field("brands", &ProductMasters::brands),
                      field("taxes", &ProductMasters::taxes));
};

}  // namespace tallowen::product_sync
