/*
 * Builds the list of a company's product entries as this application sees them, by merging the
 * catalogue with the entries stored by earlier runs, and keeps those stored entries up to date. A
 * build reads the catalogue and the table in one read transaction, pairs items by local id, gives
 * changed ones a new time, then adds stored entries that no local item carries unless one already
 * listed matches. An optional memo, keyed by the clock's revision, lets a later build skip parsing
 * and projecting again. The token made at the end tells callers whether the table's revision or
 * the exchange files have changed.
 */
#include "application/product_sync/local_entries.hpp"

#include <algorithm>
#include <utility>

#include "application/product_sync/catalog_projection.hpp"
#include "domain/products/prices.hpp"
#include "domain/products/reader.hpp"
#include "domain/products/standardise.hpp"
#include "domain/products/validate.hpp"
#include "domain/products/writer.hpp"
#include "domain/text/text_keys.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"
#include "infrastructure/files/private_files.hpp"

namespace tallowen::product_sync {

namespace fs = std::filesystem;
using products::Entry;
using products::Product;

namespace {

AppError limit() { return AppError::product_sync("limit"); }

// The product must have a standard part; the callers here test that before calling.
std::string standard_key(const Product& product) { return text::normalize_sku_key(product.standard->sku); }

// Needs at least one variant, since front() of an empty vector is undefined; the callers here test
// for that first.
std::string first_variant_key(const Product& product) { return text::normalize_sku_key(product.variants.front().sku); }

// The SKU keys of a product's variants, each once, in first-seen order.
std::vector<std::string> variant_keys(const Product& product) {
  std::vector<std::string> keys;
  keys.reserve(product.variants.size());
  for (const products::Variant& variant : product.variants) {
    std::string key = text::normalize_sku_key(variant.sku);
    // A linear search keeps the order of first appearance. SKUs that normalise to the same key
    // count once, so the index does not file one position twice under that key.
    if (std::ranges::find(keys, key) == keys.end()) keys.push_back(std::move(key));
  }
  return keys;
}

void add_position(std::unordered_map<std::string, std::vector<std::size_t>>& map, const std::string& key,
                  std::size_t position) {
  map[key].push_back(position);
}

// Drops the key once its last position is gone, so the map does not gather empty lists. A key that
// is not there is left alone, which makes removing an entry twice harmless.
void remove_position(std::unordered_map<std::string, std::vector<std::size_t>>& map, const std::string& key,
                     std::size_t position) {
  const auto found = map.find(key);
  if (found == map.end()) return;
  std::erase(found->second, position);
  if (found->second.empty()) map.erase(found);
}

void collect(const std::unordered_map<std::string, std::vector<std::size_t>>& map, const std::string& key,
             std::vector<std::size_t>& out) {
  const auto found = map.find(key);
  if (found != map.end()) out.insert(out.end(), found->second.begin(), found->second.end());
}

// The state of a file and its text in the change token.
Result<std::optional<files::ExchangeFileStamp>> append_file_state(std::string& token, const files::ExchangeFile& file) {
  // Adds ":missing", or the size, both times, device and inode. The inode matters because exchange
  // files are replaced by a rename: a new file of the same size and modification time still
  // differs from the one it replaced. A file that cannot be looked at is an error and not
  // "missing", so the token does not pass it off as absent.
  const auto stamp = files::look_at_exchange_file(file);
  if (!stamp) return fail(AppError::file("cannot look at " + file.path().string() + ": " + files::os_error_text(stamp.error())));
  if (!*stamp) {
    token += ":missing";
    return std::optional<files::ExchangeFileStamp>();
  }
  const files::ExchangeFileStamp& s = **stamp;
  token += ":" + std::to_string(s.size) + ":" + std::to_string(s.modified_ns) + ":" + std::to_string(s.changed_ns) +
           ":" + std::to_string(s.device) + ":" + std::to_string(s.inode);
  return *stamp;
}

}  // namespace

std::string_view catalog_item_state(bool is_active, bool deleted) {
  using products::EntryState;
  // Deleted wins over active: an item with both flags set is reported as deleted.
  return fields::enum_text(deleted ? EntryState::Deleted : is_active ? EntryState::Active : EntryState::Archived);
}

// Two standard products match on their own SKU keys. A standard one matches a plain one only
// through the plain one's first variant, so a plain product with keys A and B matches a standard
// product A but not a standard product B. Two plain ones match when they share one variant key.
// ProductEntryIndex follows the same three cases and must be changed together with this.
bool same_product_by_sku(const Entry& a, const Entry& b) {
  const Product& pa = a.product;
  const Product& pb = b.product;
  if (pa.standard && pb.standard) return standard_key(pa) == standard_key(pb);
  if (pa.standard || pb.standard) {
    const Product& with = pa.standard ? pa : pb;
    const Product& without = pa.standard ? pb : pa;
    // Without a variant there is no first key to compare, and first_variant_key may not be called.
    if (without.variants.empty()) return false;
    return standard_key(with) == first_variant_key(without);
  }
  const std::vector<std::string> keys = variant_keys(pa);
  return std::ranges::any_of(pb.variants, [&](const products::Variant& variant) {
    return std::ranges::find(keys, text::normalize_sku_key(variant.sku)) != keys.end();
  });
}

bool same_sync_entry(const Entry& a, const Entry& b) { return a.sync_id == b.sync_id || same_product_by_sku(a, b); }

Result<Entry> parse_stored_entry(std::string_view text) {
  auto entry = products::parse_entry_json(text);
  // The parser's own error is replaced by the general one: a stored text that cannot be read is a
  // failure of this application's data, not of a peer's file.
  if (!entry) return fail(AppError::product_sync("failed"));
  return std::move(*entry);
}

// A standard product is filed under its own key alone. A plain one is filed under each of its
// variant keys, for matching other plain products, and separately under its first key, for
// matching standard ones. In all cases the syncId is filed too.
void ProductEntryIndex::add(std::size_t position, const Entry& entry) {
  add_position(by_sync_id_, entry.sync_id, position);
  const Product& product = entry.product;
  if (product.standard) {
    add_position(standard_by_key_, standard_key(product), position);
    return;
  }
  for (const std::string& key : variant_keys(product)) add_position(plain_by_key_, key, position);
  if (!product.variants.empty()) add_position(plain_by_first_key_, first_variant_key(product), position);
}

// Takes the entry as it was when added, because its keys are worked out again from it. Passing an
// entry whose SKUs or syncId have since changed would leave the old keys pointing at the position.
void ProductEntryIndex::remove(std::size_t position, const Entry& entry) {
  remove_position(by_sync_id_, entry.sync_id, position);
  const Product& product = entry.product;
  if (product.standard) {
    remove_position(standard_by_key_, standard_key(product), position);
    return;
  }
  for (const std::string& key : variant_keys(product)) remove_position(plain_by_key_, key, position);
  if (!product.variants.empty()) remove_position(plain_by_first_key_, first_variant_key(product), position);
}

void ProductEntryIndex::collect_by_sku(const Product& product, std::vector<std::size_t>& out) const {
  if (product.standard) {
    const std::string key = standard_key(product);
    collect(standard_by_key_, key, out);
    collect(plain_by_first_key_, key, out);
  } else {
    for (const std::string& key : variant_keys(product)) collect(plain_by_key_, key, out);
    if (!product.variants.empty()) collect(standard_by_key_, first_variant_key(product), out);
  }
  // Sorts and thins the whole vector, including positions the caller had collected before. That is
  // how matches() returns a position once, in ascending order, when an entry fits by both syncId
  // and SKU.
  std::ranges::sort(out);
  const auto [first, last] = std::ranges::unique(out);
  out.erase(first, last);
}

std::vector<std::size_t> ProductEntryIndex::matches(const Entry& entry) const {
  std::vector<std::size_t> out;
  collect(by_sync_id_, entry.sync_id, out);
  collect_by_sku(entry.product, out);
  return out;
}

std::vector<std::size_t> ProductEntryIndex::sku_matches(const Product& product) const {
  std::vector<std::size_t> out;
  collect_by_sku(product, out);
  return out;
}

namespace {

// One read transaction: the catalogue and the stored entries as of one
// moment, whatever writers commit meanwhile.
class ReadTransaction {
 public:
  static Result<ReadTransaction> begin(db::Connection& conn) {
    TRY(conn.exec_script("BEGIN"));
    return ReadTransaction(conn);
  }
  // The source gives up its connection, so only the surviving object rolls back.
  ReadTransaction(ReadTransaction&& other) noexcept : conn_(std::exchange(other.conn_, nullptr)) {}
  ReadTransaction& operator=(ReadTransaction&&) = delete;
  ~ReadTransaction() {
    if (conn_) (void)conn_->exec_script("ROLLBACK");  // it wrote nothing
  }

 private:
  explicit ReadTransaction(db::Connection& conn) : conn_(&conn) {}
  db::Connection* conn_;
};

}  // namespace

Result<LocalProductEntries> build_local_product_entries(db::Pool& pool, const fs::path& data_dir,
                                                        const std::string& company_id, bool exchange_form) {
  return build_local_product_entries(pool, data_dir, company_id,
                                     exchange_form ? LocalListUse::exchange : LocalListUse::catalogue);
}

namespace {

Result<LocalProductEntries> build_local_entries(db::Pool& pool, const fs::path& data_dir, const std::string& company_id,
                                                LocalListUse use, const ProductFileSink* sink,
                                                const std::function<void(std::size_t)>* listed,
                                                LocalBuildMemo* memo = nullptr,
                                                std::vector<LocalBuildMemo::Listed*>* listed_from_memo = nullptr) {
  const bool exchange_form = use == LocalListUse::exchange;
  const bool product_file = use == LocalListUse::product_file;
  auto conn = TRY(pool.acquire());
  // Declared after the connection and so destroyed before it: the rollback runs while the
  // connection is still held, before it goes back to the pool.
  const auto reading = TRY(ReadTransaction::begin(*conn));
  LocalProductEntries out;
  // The memo's listing holds when the catalogue is as it was when it was made.
  std::optional<LocalBuildMemo::ListingKey> listing_key;
  if (memo) {
    // The revision is read inside the same transaction as the catalogue, so the key describes
    // exactly the data this build sees. The UTC day is part of it, so a listing made yesterday is
    // projected again today even at the same revision.
    listing_key = LocalBuildMemo::ListingKey{company_id, data_dir, products::utc_today(),
                                              TRY(read_product_sync_revision(*conn))};
  }
  const bool listing_known = memo && memo->listing_key == listing_key;

  // 1-2. The stored entries, in syncId order; the first of each local item
  // found by its localId. A text the memo holds as it is now is not read
  // into its record again.
  std::vector<std::shared_ptr<const Entry>> stored;
  std::vector<LocalBuildMemo::Stored*> stored_in_memo;  // by position, with a memo
  // The stored rows need not be queried at all when company, data folder and revision are those
  // the memo's rows were kept for. The day plays no part here, unlike for the listing.
  const bool stored_known = memo && listing_key && memo->stored_key &&
                            memo->stored_key->company_id == company_id && memo->stored_key->data_dir == data_dir &&
                            memo->stored_key->revision == listing_key->revision;
  if (stored_known) {
    for (auto& [sync_id, kept] : memo->stored) {
      stored.push_back(kept.entry);
      stored_in_memo.push_back(&kept);
    }
  } else {
    // Cleared before the kept rows are touched, so a failure halfway does not leave a key vouching
    // for a half-updated memo.
    if (memo) memo->stored_key.reset();
    // Each build that reads the rows has its own number. Rows met are stamped with it, and those
    // left with an older stamp are no longer in the table and are erased below.
    const std::uint64_t build = memo ? ++memo->builds : 0;
    bool texts_changed = false;
    auto rows = TRY(db::run_query(
        *conn, "SELECT sync_id,entry_json FROM product_sync_entries WHERE company_id=? ORDER BY sync_id", company_id));
    while (TRY(rows.step())) {
      const std::string_view sync_id = rows.column_text(0);
      const std::string_view stored_text = rows.column_text(1);
      // Even at a new revision a row whose text is byte for byte the kept one reuses the parsed
      // entry, so the cost of parsing falls on changed rows only.
      auto known = memo ? memo->stored.find(sync_id) : decltype(memo->stored)::iterator{};
      if (memo && known != memo->stored.end() && known->second.text && known->second.entry &&
          *known->second.text == stored_text) {
        known->second.seen = build;
        stored.push_back(known->second.entry);
        stored_in_memo.push_back(&known->second);
        continue;
      }
      Entry read = TRY(parse_stored_entry(stored_text));
      // Applies to the exchange form only; the other uses keep the pictures as stored.
      if (exchange_form && !read.product.standard) keep_first_product_image(read.product);
      // The compact flag starts unset: whether this text is the entry's compact form is found out
      // later, when an unchanged item first needs its size.
      LocalBuildMemo::Stored fresh{std::make_shared<const std::string>(stored_text),
                                   std::make_shared<const Entry>(std::move(read)), std::nullopt, build};
      stored.push_back(fresh.entry);
      if (!memo) {
        out.stored_texts.read(*fresh.entry, std::move(fresh.text));
        continue;
      }
      texts_changed = true;
      if (known == memo->stored.end()) known = memo->stored.emplace(std::string(sync_id), LocalBuildMemo::Stored{}).first;
      known->second = std::move(fresh);
      stored_in_memo.push_back(&known->second);
    }
    if (memo) {
      // The erase stands on the left of the "or" on purpose: with texts_changed first,
      // short-circuiting would skip it whenever a row had changed, and rows gone from the table
      // would stay in the memo.
      texts_changed = std::erase_if(memo->stored, [&](const auto& kept) { return kept.second.seen != build; }) > 0 ||
                      texts_changed;
      // The texts a writer compares, made again only when a stored row
      // changed or went (or a run's writes may have left them apart from the
      // table: they are checked here row by row).
      if (texts_changed || memo->texts.text_by_sync_id.size() != stored.size()) {
        memo->texts = StoredEntryTexts{};
        for (const LocalBuildMemo::Stored* kept : stored_in_memo) memo->texts.read(*kept->entry, kept->text);
      } else {
        for (const LocalBuildMemo::Stored* kept : stored_in_memo) {
          const auto text = memo->texts.text_by_sync_id.find(kept->entry->sync_id);
          // Compares the shared pointers, not the contents: the map must hold the very text object
          // the memo keeps. One mismatch rebuilds the whole map, since a run's writes can also
          // have altered the local id side.
          if (text == memo->texts.text_by_sync_id.end() || text->second != kept->text) {
            memo->texts = StoredEntryTexts{};
            for (const LocalBuildMemo::Stored* again : stored_in_memo) memo->texts.read(*again->entry, again->text);
            break;
          }
        }
      }
    }
  }
  // The keys are views into the entries that `stored` keeps alive, so `stored` must outlive this
  // map. try_emplace keeps the first entry when two carry the same local id.
  std::unordered_map<std::string_view, std::size_t> stored_by_local_id;
  for (std::size_t i = 0; i < stored.size(); ++i)
    if (!stored[i]->local_id.empty()) stored_by_local_id.try_emplace(stored[i]->local_id, i);
  const bool unclaimed_stored =
      std::ranges::any_of(stored, [](const auto& entry) { return entry->local_id.empty(); });
  // With a sink, the entries go to it as they are made, unless stored
  // entries without a local item are to be matched against the whole list:
  // then they are kept until it is complete.
  const bool handed_on = sink != nullptr && !unclaimed_stored;
  std::size_t entry_count = 0;
  std::string product_text;  // with a sink: the text of the entry being handed on
  // A product file's entry with its product's text (moved from when kept).
  const auto keep = [&](Entry&& entry, std::string& text) -> Status {
    // Counts entries handed to the sink as well, because out.entries stays empty in that case and
    // could not be measured against the limit.
    ++entry_count;
    if (handed_on) return (*sink)(entry, text);
    out.entries.push_back(std::move(entry));
    out.product_texts.push_back(std::move(text));
    return {};
  };

  // 3-5. The listed items.
  std::size_t budget = local_list_base_bytes;
  std::string text;
  LocalBuildMemo::Listed* from_memo = nullptr;  // the memo's product the entry being made comes from
  std::shared_ptr<const std::string> known_text;  // the stored compact text of the entry being made
  const auto append = [&](Entry entry) -> Status {
    if (product_file) {
      product_text.clear();
      products::serialize_product(entry.product, product_text);
      return keep(std::move(entry), product_text);
    }
    ++entry_count;
    out.entries.push_back(std::move(entry));
    // Both lists run parallel to out.entries, so each append adds one element to each that is in
    // use, a null one included. Taking known_text by exchange keeps one entry's text from being
    // credited to the next.
    if (listed_from_memo) listed_from_memo->push_back(from_memo);
    if (memo) out.texts.push_back(std::exchange(known_text, nullptr));
    return {};
  };
  // The compact size of an entry whose product has this text: its text
  // without the product (an empty one in its place), and the product's.
  Entry wrapper;  // an entry's fields around an empty product
  const std::size_t empty_product_size = products::product_text(wrapper.product).size();
  constexpr std::string_view unmade_sync_id = "00000000-0000-0000-0000-000000000000";  // a version-4 UUID's size
  std::vector<std::size_t> unmade;  // positions of listed entries whose syncId was not made
  // One listed item, its product already checked when `checked`.
  const auto each = [&](const std::string& item_id, bool is_active, bool deleted, Product product,
                        bool checked) -> Status {
    // Decides the entry of one catalogue item: which syncId it carries, whether it counts as
    // changed, and how many bytes it adds to the budget. Products from the memo's listing come
    // with `checked` set and are not validated again.
    const auto found = stored_by_local_id.find(item_id);
    const Entry* previous = found == stored_by_local_id.end() ? nullptr : stored[found->second].get();

    // 5.3. A variant without a SKU leaves the product out.
    const bool without_sku = std::ranges::any_of(product.variants, [](const products::Variant& variant) {
      return text::normalize_sku_key(variant.sku).empty();
    });
    if (without_sku) {
      ++out.skipped;
      if (previous) {
        from_memo = nullptr;
        // The item cannot be sent as it is now, so the last stored entry stands in for it, state
        // and time included. An item never stored is just left out, and both cases count as
        // skipped.
        TRY(append(*previous));
      }
      return {};
    }

    // 5.4-5.7.
    if (!checked) TRY(products::validate_product(product));
    const std::string state(catalog_item_state(is_active, deleted));
    // The state counts as well as the product: archiving an item without editing it still makes a
    // new entry time.
    const bool unchanged = previous && previous->state == state && previous->product == product;
    Entry entry;
    entry.local_id = item_id;
    // A known item keeps its syncId, and a new one gets a fresh UUID unless this is a product
    // file. There the id stays empty; when entries are kept, the position is noted so that an id
    // can be made later if the matching of unclaimed entries needs it.
    if (previous) entry.sync_id = previous->sync_id;
    else if (!product_file) entry.sync_id = crypto::uuid_v4();
    else if (!handed_on) unmade.push_back(out.entries.size());
    entry.state = state;
    if (unchanged) {
      entry.source_app = previous->source_app;
      entry.updated_at = previous->updated_at;
    } else {
      entry.source_app = std::string(own_app_id);
      const std::int64_t now = validation::current_time_millis();
      // A changed entry is always later than its stored one, even if the system clock went back:
      // stored at 5000 with the clock at 4000 gives 5001. At INT64_MAX adding one would overflow,
      // so the current time is taken instead.
      entry.updated_at =
          previous && previous->updated_at < INT64_MAX ? std::max(now, previous->updated_at + 1) : now;
    }
    entry.product = std::move(product);

    // 5.8. Its compact size counts against the budget.
    text.clear();
    if (!product_file) {
      // An entry equal to the stored one has the size of the text it was
      // stored with, when that is its compact text.
      LocalBuildMemo::Stored* kept = unchanged && memo ? stored_in_memo[found->second] : nullptr;
      // Found out once per stored text and remembered. When the text is compact its length is the
      // entry's size and later builds need not serialise it; when it is not, the serialised text
      // is measured.
      if (kept && !kept->compact) {
        products::serialize_entry(entry, text);
        kept->compact = text == *kept->text;
      }
      if (kept && *kept->compact) {
        budget += kept->text->size();
      } else {
        if (text.empty()) products::serialize_entry(entry, text);
        budget += text.size();
      }
      if (budget > max_exchange_file_bytes) return fail(limit());
      known_text = kept && *kept->compact ? kept->text : nullptr;
      return append(std::move(entry));
    }
    // Room for about the last product's size: grown from nothing, each
    // text was moved again and again.
    if (!handed_on) {
      product_text = std::string();
      if (!out.product_texts.empty()) product_text.reserve(out.product_texts.back().size() + 256);
    }
    product_text.clear();
    products::serialize_product(entry.product, product_text);
    // Serialises the entry around an empty product and adds the product's text, which spares
    // writing the product twice. With 300 bytes for the wrapped entry, 40 of them the empty
    // product, and a product of 1000, the budget grows by 1260. A missing syncId is counted at the
    // 36 bytes of a UUID.
    wrapper.local_id = entry.local_id;
    wrapper.sync_id = previous ? std::string_view(entry.sync_id) : unmade_sync_id;
    wrapper.source_app = entry.source_app;
    wrapper.updated_at = entry.updated_at;
    wrapper.state = entry.state;
    products::serialize_entry(wrapper, text);
    budget += text.size() - empty_product_size + product_text.size();
    if (budget > max_exchange_file_bytes) return fail(limit());
    return keep(std::move(entry), product_text);
  };
  const auto reserve = [&](std::size_t count) {
    if (listed != nullptr && *listed) (*listed)(count);
    if (handed_on) return;
    out.entries.reserve(count + static_cast<std::size_t>(std::ranges::count_if(
                                    stored, [](const auto& entry) { return entry->local_id.empty(); })));
  };
  std::size_t listed_items = 0;
  // A known listing is replayed without projecting the catalogue. When it was over the limit
  // nothing is replayed, and the check below fails as it did the first time.
  if (listing_known) {
    listed_items = memo->listed_items;
    if (listed_items <= max_listed_products) {
      reserve(memo->listing.size());
      for (LocalBuildMemo::Listed& item : memo->listing) {
        from_memo = &item;
        TRY(each(item.item_id, item.is_active, item.deleted, *item.product, true));
      }
    }
  } else {
    std::vector<LocalBuildMemo::Listed> listing;
    bool listing_kept = memo != nullptr;
    listed_items = TRY(project_catalog_listing(
        *conn, data_dir, company_id, exchange_form, max_listed_products,
        [&](const std::string& item_id, bool is_active, bool deleted, ProjectedProduct projected) -> Status {
          from_memo = nullptr;
          if (listing_kept) {
            // The product is copied because the original is moved into the entry next. The pointer
            // taken to the new element needs the vector not to reallocate, hence the reserve in
            // the count callback; moving the vector into the memo afterwards leaves its elements
            // where they are.
            listing.push_back({item_id, is_active, deleted, std::make_shared<const Product>(projected.product), {}});
            from_memo = &listing.back();
          }
          return each(item_id, is_active, deleted, std::move(projected.product), false);
        },
        [&](std::size_t count) {
          if (listing_kept) listing.reserve(count);
          reserve(count);
        }));
    if (listing_kept) {
      // Reached only when the whole listing was built, so a build that fails earlier leaves the
      // memo's previous key and listing as they were.
      memo->listing_key = listing_key;
      memo->listing = std::move(listing);
      memo->listed_items = listed_items;
    }
  }
  if (listed_items > max_listed_products) return fail(limit());

  // 6. Stored entries no local item carries, unless one listed matches (the
  // listed ones indexed only when there is such an entry).
  if (unclaimed_stored) {
    // Their identity is matched against the list's: every listed entry gets
    // its syncId.
    for (const std::size_t position : unmade) out.entries[position].sync_id = crypto::uuid_v4();
    ProductEntryIndex listed_index;
    for (std::size_t i = 0; i < out.entries.size(); ++i) listed_index.add(i, out.entries[i]);
    from_memo = nullptr;
    for (const auto& entry : stored) {
      if (!entry->local_id.empty()) continue;
      if (!listed_index.matches(*entry).empty()) continue;
      // Indexed under the position it is about to take, so later stored entries are matched
      // against it too: of two unclaimed entries sharing a SKU, the one with the lower syncId
      // stays.
      listed_index.add(out.entries.size(), *entry);
      TRY(append(*entry));
    }
  }

  // 7.
  if (entry_count > max_snapshot_entries) return fail(limit());
  // The entries held back for matching go to the sink here, in list order. Either way a build with
  // a sink returns no entries, only the rest of the result.
  if (sink != nullptr && !handed_on) {
    for (std::size_t i = 0; i < out.entries.size(); ++i) TRY((*sink)(out.entries[i], out.product_texts[i]));
    out.entries.clear();
    out.product_texts.clear();
  }
  return out;
}

}  // namespace

Result<LocalProductEntries> build_local_product_entries(db::Pool& pool, const fs::path& data_dir,
                                                        const std::string& company_id, LocalListUse use) {
  return build_local_entries(pool, data_dir, company_id, use, nullptr, nullptr);
}

Result<LocalProductEntries> build_local_product_entries(db::Pool& pool, const fs::path& data_dir,
                                                        const std::string& company_id, const ProductFileSink& sink,
                                                        const std::function<void(std::size_t)>& listed) {
  return build_local_entries(pool, data_dir, company_id, LocalListUse::product_file, &sink, &listed);
}

Result<LocalProductEntries> build_local_product_entries(db::Pool& pool, const fs::path& data_dir,
                                                        const std::string& company_id, LocalBuildMemo& memo,
                                                        std::vector<LocalBuildMemo::Listed*>* listed) {
  // The pointers given back lead into the memo's listing, so they hold only until that listing is
  // replaced or cleared.
  if (listed) listed->clear();
  return build_local_entries(pool, data_dir, company_id, LocalListUse::exchange, nullptr, nullptr, &memo, listed);
}

Result<std::vector<std::string>> standard_sku_keys(const Product& product) {
  // Validation comes first, so standardising is given only products that passed it. The keys
  // follow the standardised variants, one per variant and without removing repeats, so that a SKU
  // used twice can still be noticed.
  TRY(products::validate_product(product));
  const Product standard = TRY(products::standardize_product(product, "USD"));
  std::vector<std::string> keys;
  keys.reserve(standard.variants.size());
  for (const products::Variant& variant : standard.variants) keys.push_back(text::normalize_sku_key(variant.sku));
  return keys;
}

// Fills the memo's listing ahead of a build, with products already validated and their SKU keys
// made. It projects in the exchange form, as the build with a memo does; another form would give
// that build the wrong products.
Status refresh_local_listing(db::Pool& pool, const fs::path& data_dir, const std::string& company_id,
                             LocalBuildMemo& memo) {
  auto conn = TRY(pool.acquire());
  const auto reading = TRY(ReadTransaction::begin(*conn));
  const LocalBuildMemo::ListingKey key{company_id, data_dir, products::utc_today(),
                                       TRY(read_product_sync_revision(*conn))};
  if (memo.listing_key == key) return {};
  // The old listing is dropped first, which also ends the life of pointers into it. Until a
  // complete new one is in place the memo has no key, and a build projects the catalogue itself.
  memo.listing_key.reset();
  memo.listing.clear();
  std::vector<LocalBuildMemo::Listed> listing;
  bool checked = true;
  const std::size_t listed_items = TRY(project_catalog_listing(
      *conn, data_dir, company_id, true, max_listed_products,
      [&](const std::string& item_id, bool is_active, bool deleted, ProjectedProduct projected) -> Status {
        // An item with a SKU-less variant keeps no keys and is not validated. That is sound
        // because a build leaves such a product out before it would rely on the check.
        LocalBuildMemo::Listed item{item_id, is_active, deleted, nullptr, std::nullopt};
        const bool without_sku = std::ranges::any_of(projected.product.variants, [](const products::Variant& v) {
          return text::normalize_sku_key(v.sku).empty();
        });
        if (!without_sku) {
          auto keys = standard_sku_keys(projected.product);
          if (!keys) {
            checked = false;
            return fail(keys.error());
          }
          item.sku_keys = std::move(*keys);
        }
        item.product = std::make_shared<const Product>(std::move(projected.product));
        listing.push_back(std::move(item));
        return {};
      },
      [&](std::size_t count) { listing.reserve(count); }));
  if (!checked || listed_items > max_listed_products) return {};
  memo.listing_key = key;
  memo.listing = std::move(listing);
  memo.listed_items = listed_items;
  return {};
}

void StoredEntryTexts::read(const Entry& entry, std::shared_ptr<const std::string> text) {
  text_by_sync_id.insert_or_assign(entry.sync_id, std::move(text));
  if (!entry.local_id.empty()) sync_id_by_local_id.insert_or_assign(entry.local_id, entry.sync_id);
}

bool StoredEntryTexts::unchanged(const Entry& entry, std::string_view text) const {
  const auto found = text_by_sync_id.find(entry.sync_id);
  return found != text_by_sync_id.end() &&
         (found->second->data() == text.data() ? found->second->size() == text.size() : *found->second == text);
}

void StoredEntryTexts::stored(const Entry& entry, std::shared_ptr<const std::string> text) {
  if (!entry.local_id.empty()) {
    const auto previous = sync_id_by_local_id.find(entry.local_id);
    // Mirrors the delete in store_product_sync_entry_text: when a local item moves to another
    // syncId, the text under its old one is forgotten, as its row is.
    if (previous != sync_id_by_local_id.end() && previous->second != entry.sync_id)
      text_by_sync_id.erase(previous->second);
    sync_id_by_local_id.insert_or_assign(entry.local_id, entry.sync_id);
  }
  text_by_sync_id.insert_or_assign(entry.sync_id, std::move(text));
}

Status store_product_sync_entry(db::Connection& conn, const std::string& company_id, const Entry& entry) {
  std::string text;
  products::serialize_entry(entry, text);
  return store_product_sync_entry_text(conn, company_id, entry, text);
}

Status store_product_sync_entry_text(db::Connection& conn, const std::string& company_id, const Entry& entry,
                                     const std::string& text) {
  // Keeps one row per local item: if the item was stored under another syncId, that row goes
  // before the new one is written. The two statements open no transaction of their own, so a
  // caller that needs both or neither must hold one.
  if (!entry.local_id.empty())
    TRY(db::execute(conn, "DELETE FROM product_sync_entries WHERE company_id=? AND product_id=? AND sync_id<>?",
                    company_id, entry.local_id, entry.sync_id));
  // An entry without a local item is stored with a null product_id and not an empty text.
  const std::optional<std::string> product_id =
      entry.local_id.empty() ? std::nullopt : std::optional<std::string>(entry.local_id);
  TRY(db::execute(conn,
                  "INSERT INTO product_sync_entries(company_id,sync_id,product_id,entry_json) VALUES(?,?,?,?) ON "
                  "CONFLICT(company_id,sync_id) DO UPDATE SET product_id=excluded.product_id,entry_json=excluded."
                  "entry_json",
                  company_id, entry.sync_id, product_id, text));
  return {};
}

Result<std::int64_t> read_product_sync_revision(db::Connection& conn) {
  const auto revision = TRY(db::query_value<std::int64_t>(conn, "SELECT revision FROM product_sync_clock WHERE id=1"));
  // A missing row is an error rather than revision 0, which could pass for a real state and make
  // stale data look current.
  if (!revision) return fail(AppError::database("the product sync clock has no row"));
  return *revision;
}

Result<ProductSyncInputs> read_product_sync_inputs(db::Pool& pool, const ExchangeFolder& folder,
                                                   const fs::path& data_dir, const std::string& company_id) {
  ProductSyncInputs inputs;
  {
    // The inner scope gives the connection back before the files are looked at, so slow file
    // access does not hold one of the pool.
    auto conn = TRY(pool.acquire());
    inputs.revision = TRY(read_product_sync_revision(*conn));
  }
  std::string& token = inputs.token;
  // For folder /x, data folder /d, company c1 and revision 7 the token starts "/x:/d:c1:7", and a
  // missing settings file adds ":missing". The files follow in the fixed order below, which is
  // also the order of inputs.files.
  token = folder.path().string() + ":" + data_dir.string() + ":" + company_id + ":" + std::to_string(inputs.revision);
  const std::array<files::ExchangeFile, 6> looked_at = {
      own_settings_file(folder),
      product_snapshot_path(folder, own_app_id),
      connection_file_path(folder, product_sync_peers[0]),
      connection_file_path(folder, product_sync_peers[1]),
      product_snapshot_path(folder, product_sync_peers[0]),
      product_snapshot_path(folder, product_sync_peers[1]),
  };
  for (std::size_t i = 0; i < looked_at.size(); ++i) inputs.files[i] = TRY(append_file_state(token, looked_at[i]));
  return inputs;
}

Result<std::string> read_product_sync_clock(db::Pool& pool, const ExchangeFolder& folder, const fs::path& data_dir,
                                            const std::string& company_id) {
  return TRY(read_product_sync_inputs(pool, folder, data_dir, company_id)).token;
}

}  // namespace tallowen::product_sync
