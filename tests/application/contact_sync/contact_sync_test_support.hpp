#pragma once
// Shared fixture of the contact sync tests: a temporary home that holds the
// companion applications' folders and the exchange folder, reads that never
// wait, a clock the test moves, a company, and scripted peers that write
// their snapshot files the way a companion application would.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "application/companies/company_test_support.hpp"
#include "application/contact_sync/contact_sync.hpp"
#include "application/financial_common/contact_change_hooks.hpp"
#include "infrastructure/files/companion_apps.hpp"
#include "infrastructure/json/records.hpp"
#include "support/temp_dir.hpp"

namespace tallowen::testing::contact_sync {

using namespace tallowen::contact_sync;
using companies::create_company;
using companies::Json;
using companies::OJson;
using companies::sql_run;
using companies::sql_value;
namespace fs = std::filesystem;

inline std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void spill(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The file's identity: a write by replacement always changes it.
inline std::uint64_t inode_of(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

inline SyncContact person(const std::string& first, const std::string& last, const std::string& email = {},
                          const std::string& phone = {}) {
  SyncContact c;
  c.first_name = first;
  c.last_name = last;
  c.display_name = first + " " + last;
  c.email = email;
  c.phone = phone;
  c.currency_code = "MYR";
  c.consent = "unknown";
  c.contact_type = "individual";
  c.payment_terms_days = 30;
  return c;
}

// A companion application as the tests script it: it keeps its entries and
// writes them as its snapshot (compact, as any peer may), and reads
// Tallowen's snapshot back.
class ScriptedPeer {
 public:
  explicit ScriptedPeer(std::string id) : id_(std::move(id)) {}
  const std::string& id() const { return id_; }
  std::vector<SnapshotEntry> entries;

  SnapshotEntry& add(const std::string& local_id, const std::string& sync_id, std::int64_t updated_at,
                     SyncContact contact, SnapshotEntryState state = SnapshotEntryState::active) {
    entries.push_back({local_id, sync_id, id_, updated_at, state, std::move(contact)});
    return entries.back();
  }
  SnapshotEntry* find(const std::string& sync_id) {
    for (auto& e : entries)
      if (e.sync_id == sync_id) return &e;
    return nullptr;
  }
  void publish() const {
    Snapshot s{1, id_, entries};
    const fs::path path = contact_snapshot_file(id_).path();
    spill(path.string() + ".tmp", json::to_json_value(s).dump());
    fs::rename(path.string() + ".tmp", path);
  }
  void connect() const { ASSERT_TRUE(write_contact_connection(id_, true)); }
  // Takes over Tallowen's entries that are newer than its own copies, as a
  // peer following the same rules does.
  void take_over_from_tallowen() {
    for (const auto& theirs : read_tallowen().entries) {
      SnapshotEntry* mine = find(theirs.sync_id);
      if (mine && (mine->updated_at > theirs.updated_at ||
                   (mine->updated_at == theirs.updated_at && mine->source_app >= theirs.source_app)))
        continue;
      SnapshotEntry copy = theirs;
      copy.local_id = mine ? mine->local_id : "p-" + theirs.sync_id;
      if (mine) *mine = copy;
      else entries.push_back(copy);
    }
    publish();
  }
  static Snapshot read_tallowen() {
    auto text = slurp(contact_snapshot_file("tallowen").path());
    auto snapshot = json::read_text<Snapshot>(text);
    EXPECT_TRUE(snapshot) << (snapshot ? "" : snapshot.error());
    return snapshot ? *snapshot : Snapshot{};
  }

 private:
  std::string id_;
};

class ContactSyncTest : public ::testing::Test {
 protected:
  CommandHarness h;
  TempDir home;
  files::ScopedPlatformRoots roots{files::PlatformRoots{{home.path() / "Applications"}, home.path() / "share"}};
  int pauses = 0;
  std::function<void()> on_pause;
  files::ScopedExchangePause no_waiting{[this](std::chrono::milliseconds) {
    ++pauses;
    if (on_pause) on_pause();
  }};
  std::int64_t clock = 1'750'000'000'000;
  PassEnvironment environment{[this] { return clock; }, [] { return std::string("2026-12-16"); }};
  std::string company = create_company(h);
  // The automatic sync after a change is held back, so that a test sees
  // only the passes it runs itself; tests of that sync reset it.
  std::optional<financial_common::ScopedContactChangeHooksOff> after_change{std::in_place};

  Result<ContactSyncRunResult> pass(bool automatic = false, const std::string& company_id = {}) {
    return run_contact_sync(h.pool(), company_id.empty() ? company : company_id, automatic, environment);
  }
  ContactSyncRunResult passed(bool automatic = false) {
    auto r = pass(automatic);
    EXPECT_TRUE(r) << (r ? "" : r.error().diagnostic());
    return r ? *r : ContactSyncRunResult{};
  }
  void install(const std::string& bundle, const std::string& executable) {
    const fs::path dir = home.path() / "Applications" / (bundle + ".app") / "Contents" / "MacOS";
    fs::create_directories(dir);
    std::ofstream(dir / executable) << "#!";
  }
  std::string own_snapshot_text() { return slurp(contact_snapshot_file("tallowen").path()); }
  std::string add_customer(const std::string& first, const std::string& last, const std::string& email = {},
                           const std::string& phone = {}) {
    Json input = {{"companyId", company}, {"customerType", "individual"}, {"firstName", first},
                  {"lastName", last},     {"displayName", ""},            {"displayNameCustom", false},
                  {"consentStatus", "unknown"}, {"currencyCode", "MYR"},  {"paymentTermsDays", 30}};
    if (!email.empty()) input["email"] = email;
    if (!phone.empty()) input["phone"] = phone;
    auto r = h.call("customer_create", {{"input", input}});
    EXPECT_TRUE(r.ok()) << r.text;
    return r.ok() ? r.json["id"].get<std::string>() : std::string();
  }
};

inline std::string error_text(const AppError& e) {
  return e.code() + (e.field().empty() ? "" : " " + e.field()) + ": " + e.text();
}

}  // namespace tallowen::testing::contact_sync
