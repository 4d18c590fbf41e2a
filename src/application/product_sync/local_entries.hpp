#pragma once
// The local side of the product exchange: the entries this application keeps
// for its products (product_sync_entries), the list of entries it publishes
// (the local snapshot), the rule by which two entries denote one product, and
// the change token that tells an automatic synchronisation whether anything
// it reads may have changed.
//
// Stored entries: one row per entry this application published or received,
// keyed by (company, syncId); product_id is the entry's localId (null for an
// entry no local item carries), at most one row per local product; entry_json
// is the entry's compact text. store_product_sync_entry writes one on the
// caller's transaction (another row of the same local product is removed
// first).
//
// build_local_product_entries (reads only, on one pooled connection inside
// one read transaction, so that it sees the catalogue and the stored
// entries as of one moment; the first failure is answered and nothing is
// left behind):
//   - the stored entries, in syncId order (a text that does not read:
//     productSync.failed); in the exchange form those without a standard
//     part keep only their first picture without a variant SKU;
//   - every item of the company that is not another product's variant item,
//     deleted ones included, in id order (over 10000: productSync.limit
//     before any is looked at), projected in one pass over the catalogue
//     (project_catalog_listing, catalog_projection.hpp; its error); a
//     product with a variant whose SKU key is empty is skipped
//     (counted; its stored entry, if any, is carried unchanged); the others
//     are validated (their error) and become entries: the stored entry's
//     syncId (else a new version-4 UUID), the item's state, and, when the
//     product and state equal the stored entry's, its sourceApp and
//     updatedAt; otherwise "tallowen" and the later of now and the stored
//     updatedAt + 1;
//   - then the stored entries that no local item carries (empty localId), in
//     syncId order, unless one already listed denotes the same product;
//   - over 10000 entries, or 4096 bytes plus the compact size of the built
//     entries over 104857600: productSync.limit.
// Stored entries are found through maps (by localId, and by syncId and SKU
// keys for the identity rule), so the build is linear in the catalogue.
//
// Identity: same_sync_entry holds for equal syncIds, else same_product_by_sku:
// without standard parts on both sides, some variant SKU key in common; with
// one standard part, its SKU key equal to the other's first variant's; with
// two, equal standard SKU keys (keys compared as texts, empty ones too).
// ProductEntryIndex answers the same rule for a whole list at once.
//
// The change token: the exchange folder, the data folder, the company, the
// product_sync_clock revision (raised by the schema's triggers on every
// change a product document is built from), and the status (or absence) of
// the own settings, own snapshot, both connection files and both peer
// snapshots. Equal tokens within one process mean nothing the
// synchronisation reads has changed. A file that cannot be looked at other
// than by being missing: AppError::File; the clock row missing or a failed
// statement: AppError::Database.
//
// Callers hold the workspace lock. Any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "application/product_sync/exchange.hpp"
#include "domain/app_error.hpp"
#include "domain/products/model.hpp"
#include "infrastructure/database/connection.hpp"
#include "infrastructure/database/pool.hpp"

namespace tallowen::product_sync {

inline constexpr std::size_t max_listed_products = 10'000;
inline constexpr std::size_t local_list_base_bytes = 4096;

// The stored entries' texts as a reader last saw them, so that a writer can
// leave alone a row whose text would not change. A write through
// store_product_sync_entry_text is recorded with `stored` (the row it removed
// for the same local product is forgotten).
// Texts are shared, not copied, with whoever else holds them.
struct StoredEntryTexts {
  std::unordered_map<std::string, std::shared_ptr<const std::string>> text_by_sync_id;
  std::unordered_map<std::string, std::string> sync_id_by_local_id;

  void read(const products::Entry& entry, std::shared_ptr<const std::string> text);
  bool unchanged(const products::Entry& entry, std::string_view text) const;
  void stored(const products::Entry& entry, std::shared_ptr<const std::string> text);
};

struct LocalProductEntries {
  std::vector<products::Entry> entries;
  std::size_t skipped = 0;
  StoredEntryTexts stored_texts;  // as read by the build
  // With a memo: the compact text of each entry (by position) that is the
  // one stored for it; null for the others.
  std::vector<std::shared_ptr<const std::string>> texts;
  // With LocalListUse::product_file: each entry's product as compact text, by
  // position.
  std::vector<std::string> product_texts;
};

// What the list is built for. The product file needs each product's text and
// nothing of an entry's identity: its build writes each product once (its
// entry's compact size, for the budget, counted from the product's text) and
// leaves the syncId of an entry that has none stored empty (made only when
// stored entries without a local item have to be matched against the list).
enum class LocalListUse { exchange, catalogue, product_file };

// What a build in the exchange form keeps for the next one (the sync runs
// keep one), so that nothing unchanged is read into its records or projected
// twice: the stored entries by syncId with their texts as read (a text read
// again equal to the one kept is taken as it was read), and the catalogue
// listing as projected at one product sync clock revision, on one UTC date
// (prices in force depend on it), of one company and data folder (taken as
// it was while the revision read in the build's read transaction is the
// same: every change a product document is built from raises it). A listed
// product carries the SKU keys of its standardised variants once they are
// known, so that its check as part of a snapshot is not made again.
struct LocalBuildMemo {
  struct Stored {
    std::shared_ptr<const std::string> text;
    std::shared_ptr<const products::Entry> entry;
    std::optional<bool> compact;  // whether the text is the entry's compact text, once known
    std::uint64_t seen = 0;       // the build that last found it
  };
  struct Listed {
    std::string item_id;
    bool is_active = false;
    bool deleted = false;
    std::shared_ptr<const products::Product> product;
    std::optional<std::vector<std::string>> sku_keys;
  };
  struct ListingKey {
    std::string company_id;
    std::filesystem::path data_dir;
    std::string utc_date;
    std::int64_t revision = 0;
    bool operator==(const ListingKey&) const = default;
  };
  std::map<std::string, Stored, std::less<>> stored;
  // The table as the runs' own writes left it at this clock revision, for
  // this company and data folder (set by a run that completed with nothing
  // else changing meanwhile): while the revision is the same, the stored
  // entries are taken from the memo without reading the table (only runs
  // write it, and the one other writer, the re-link of a saved product,
  // raises the revision in the same transaction).
  std::optional<ListingKey> stored_key;
  // The stored texts as a writer compares them (what a build answers as its
  // stored_texts without a memo), kept up to date by the run's writes.
  StoredEntryTexts texts;
  std::uint64_t builds = 0;
  std::optional<ListingKey> listing_key;
  std::vector<Listed> listing;
  std::size_t listed_items = 0;
};

// With the memo: a build in the exchange form that takes what the memo holds
// where it still holds and leaves in it what it read; the stored texts are
// then the memo's (the answer's stored_texts stay empty). `listed` (when
// given) gets, for each entry of the answer by position, the memo's listed
// product it was made from (null for the others).
Result<LocalProductEntries> build_local_product_entries(db::Pool& pool, const std::filesystem::path& data_dir,
                                                        const std::string& company_id, LocalBuildMemo& memo,
                                                        std::vector<LocalBuildMemo::Listed*>* listed = nullptr);

// The memo's listing made anew (in one read transaction) when it does not
// hold for the catalogue as it is now, every listed product with its SKU
// keys; nothing is kept when a product cannot be projected or checked (the
// next build then answers that).
Status refresh_local_listing(db::Pool& pool, const std::filesystem::path& data_dir, const std::string& company_id,
                             LocalBuildMemo& memo);

// The SKU keys of the standardised variants of a product that passes
// validate_product and standardize_product (their error otherwise), as a
// snapshot's check compares them.
Result<std::vector<std::string>> standard_sku_keys(const products::Product& product);

Result<LocalProductEntries> build_local_product_entries(db::Pool& pool, const std::filesystem::path& data_dir,
                                                        const std::string& company_id, bool exchange_form);
Result<LocalProductEntries> build_local_product_entries(db::Pool& pool, const std::filesystem::path& data_dir,
                                                        const std::string& company_id, LocalListUse use);

// The product file's list handed to `sink` entry by entry, in the list's
// order, with each product's text, instead of kept: an entry goes to it as
// soon as it is made (and is then let go), or, when stored entries without
// a local item are to be matched against the list, all of them once the
// list is complete. The answer's entries and texts stay empty; the first
// failure (the build's or the sink's) ends the build. `listed`, when given,
// gets the number of listed items before the first entry is made.
using ProductFileSink = std::function<Status(const products::Entry& entry, std::string_view product_text)>;
Result<LocalProductEntries> build_local_product_entries(db::Pool& pool, const std::filesystem::path& data_dir,
                                                        const std::string& company_id, const ProductFileSink& sink,
                                                        const std::function<void(std::size_t)>& listed = {});

// "deleted" when deleted, else "active" or "archived" by is_active.
std::string_view catalog_item_state(bool is_active, bool deleted);

bool same_product_by_sku(const products::Entry& a, const products::Entry& b);
bool same_sync_entry(const products::Entry& a, const products::Entry& b);

// A stored entry text read back (productSync.failed when it does not read).
Result<products::Entry> parse_stored_entry(std::string_view text);

Status store_product_sync_entry(db::Connection& conn, const std::string& company_id, const products::Entry& entry);
// The same with the entry's compact text already written.
Status store_product_sync_entry_text(db::Connection& conn, const std::string& company_id,
                                     const products::Entry& entry, const std::string& text);

// SELECT revision FROM product_sync_clock (the row missing: the database
// error).
Result<std::int64_t> read_product_sync_revision(db::Connection& conn);

Result<std::string> read_product_sync_clock(db::Pool& pool, const ExchangeFolder& folder,
                                            const std::filesystem::path& data_dir, const std::string& company_id);

// What the change token is made of: the clock revision and the status of the
// six files (nothing for a missing one) in the token's order: own settings,
// own snapshot, the connections with the peers, the peers' snapshots (peers
// in their order).
struct ProductSyncInputs {
  std::int64_t revision = 0;
  std::array<std::optional<files::ExchangeFileStamp>, 6> files;
  std::string token;
};
Result<ProductSyncInputs> read_product_sync_inputs(db::Pool& pool, const ExchangeFolder& folder,
                                                   const std::filesystem::path& data_dir,
                                                   const std::string& company_id);

// The identity rule over a list of entries, by position: every position whose
// entry denotes the same product as a given one (same_sync_entry), in
// ascending order. Positions are added, and removed with the entry they were
// added with, as the list changes.
class ProductEntryIndex {
 public:
  void add(std::size_t position, const products::Entry& entry);
  void remove(std::size_t position, const products::Entry& entry);
  std::vector<std::size_t> matches(const products::Entry& entry) const;
  // The positions whose entry denotes the same product as one with this
  // product by the SKU part of the rule alone (same_product_by_sku).
  std::vector<std::size_t> sku_matches(const products::Product& product) const;

 private:
  using Positions = std::unordered_map<std::string, std::vector<std::size_t>>;
  Positions by_sync_id_;
  Positions standard_by_key_;      // standard part's SKU key
  Positions plain_by_key_;         // every variant SKU key of products without one
  Positions plain_by_first_key_;   // the first variant's SKU key of products without one

  void collect_by_sku(const products::Product& product, std::vector<std::size_t>& out) const;
};

}  // namespace tallowen::product_sync
