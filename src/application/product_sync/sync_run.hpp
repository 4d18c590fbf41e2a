#pragma once
// One synchronisation of a company's products with the peer applications
// through the product exchange folder (exchange.hpp), run by the workspace's
// sync action under the workspace lock.
//
// A. Binding. A manual run binds the exchange to the company on first use:
//    each switched-on connection gets tallowen's business (refused with
//    productSync.otherCompany when it, the settings, a peer's snapshot
//    business or the own snapshot name another company), then the settings
//    get the company. Unbound (or bound elsewhere) afterwards: a manual run
//    fails with otherCompany, an automatic one answers {"idle": true}.
// B. The change token (local_entries.hpp) and clock revision 0. An automatic
//    run whose token equals the one remembered by the last automatic or
//    complete run answers again what that run answered without reading or
//    writing anything more: {"idle": true}, or the failure it remembered.
// C. Peers, in order: a switched-on connection must carry this company for
//    tallowen (else manual: otherCompany, automatic: idle); a missing
//    snapshot counts as not ready; a present one is read and checked, its
//    business recorded in the connection on first sight (a different one:
//    otherCompany), and its entries taken in when the run is manual or the
//    mode is "live". A peer snapshot that cannot be read or fails its check
//    does not stop the exchange with the other peer: that peer's entries are
//    left out, the run goes through, and then answers that failure (the
//    first in peer order). An automatic run without a switched-on
//    connection answers {"idle": true}. The own snapshot, when present, must
//    pass the check and belong to the company.
// D. The local list (exchange form) checked as a snapshot, the revision
//    compared (moved: productSync.revisionConflict), stored in transaction 1
//    (revision compared again), and the own snapshot file written (not
//    rewritten when its content would stay the same).
// E. Merge: each incoming entry meets the merged entry of the same product
//    (none: appended; two: productSync.conflict); the newer one
//    (is_newer_entry) takes the place, with the stock events of both.
//    Over 10000: productSync.limit.
// F. Transaction 2 (revision compared): each merged entry newer than its
//    local one, or without one, is applied to the catalogue (a deletion
//    without a local product is only kept as an entry); otherwise only its
//    stock events are applied. Counted: applied, archived, deleted (plus
//    local products whose stock events changed). Every entry stored.
// G. Stock read back into the entries, stored again (transaction 3), the own
//    snapshot written again when it changed, lastSyncAt written.
// H. The change token taken again is remembered when nothing but this run
//    changed what it read meanwhile (the revision as committed, every file
//    the run did not write as it was).
// Entries are matched through maps (ProductEntryIndex), never by a search of
// the whole list per entry.
//
// Nothing unchanged is read twice: a snapshot file whose bytes have the
// digest of those a run read or wrote is not parsed or checked again (it is
// read, so that a rewrite is seen whatever its status); the local list is built
// from what the last build and the last complete run left (the stored
// entries as written, the catalogue listing as projected, each product's
// SKU keys) while the product sync clock stands where they found it
// (LocalBuildMemo, local_entries.hpp), a run that changed the catalogue
// leaving the listing as it then stands; a merge that would change nothing
// does not copy the local list; entries whose text is known are neither
// written again nor measured; and stock applied again that the ledger
// already holds writes nothing, so a run that takes nothing from the peers
// leaves the clock where it was.
//
// An automatic run that fails, or answers idle, remembers its answer under
// the same condition, so a persistent failure (a broken peer file) costs one
// clock read and six file looks every three seconds until something it reads
// changes. Revision conflicts are never remembered. The settings action
// forgets what was remembered.
//
// Answers {"applied","archived","deleted","notReady","published","skipped"}
// (keys in byte order), {"idle": true}, or the first failure. What earlier
// steps wrote stays written (transactions roll back on failure).

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "application/product_sync/exchange.hpp"
#include "application/product_sync/local_entries.hpp"
#include "application/product_sync/workspace_answers.hpp"
#include "domain/app_error.hpp"
#include "domain/products/model.hpp"
#include "infrastructure/database/pool.hpp"
#include "infrastructure/json/self_reading.hpp"

namespace tallowen::product_sync {

// A snapshot file as an earlier reading found it, by the SHA-256 digest of
// its bytes: a peer's snapshot after its check (and the latest updatedAt of
// its entries, for the clock-skew rule, which the passing of time can only
// loosen), or for the own file the text last published. Runs read a file
// whose bytes have that digest as that reading did, without parsing or
// checking it again (a file is always read: its status alone cannot tell a
// rewrite of the same size within the file system's time step). Keyed by
// the file's path.
struct KnownSnapshot {
  std::string digest;
  std::shared_ptr<const products::Snapshot> snapshot;  // null for the own file
  std::int64_t latest_update = 0;
  std::string business_id;                     // the own file's
  std::shared_ptr<const std::string> text;     // the own file's
};

// What the last automatic or complete run answered, under the change token it
// answered it for: a failure, or nothing for a report or an idle answer.
// Also the snapshot files as runs last read or wrote them, and what the
// runs' builds of the local list keep for the next one.
struct ProductChangeToken {
  std::mutex lock;
  std::optional<std::string> token;
  std::optional<AppError> failure;
  std::map<std::string, KnownSnapshot> snapshots;  // under `lock`
  // What the runs' builds of the local list keep for the next one (used and
  // changed only by runs, which the workspace lock keeps one at a time).
  LocalBuildMemo local;
  // Forgets both (the next automatic run then does its work).
  void forget() {
    std::lock_guard guard(lock);
    token.reset();
    failure.reset();
  }
};

// a is newer than b: a later updatedAt; equal ones: the greater sourceApp,
// then the greater syncId (byte order). Equal in all three: neither.
bool is_newer_entry(const products::Entry& a, const products::Entry& b);

struct ProductSyncRun {
  db::Pool& pool;
  const std::filesystem::path& data_dir;
  const ExchangeFolder& folder;
  const std::string& company_id;
  bool automatic = false;
  // Called once the local list is built (tests change the catalogue there).
  std::function<void()> after_build = {};
};

Result<ProductSyncAnswer> run_product_sync(const ProductSyncRun& run, ProductChangeToken& remembered);

}  // namespace tallowen::product_sync
