// The contact sync pass against scripted peers: publishing, taking over,
// conflicts, deletes, and the faults the pass settles.

#include "application/contact_sync/contact_sync_test_support.hpp"

namespace tallowen::testing::contact_sync {
namespace {

// Runs contact sync passes over one company's customer tables and the snapshot files of two
// scripted peers, then checks the returned counts, the rows, the settings and the snapshot
// Tallowen wrote. A typical test connects a peer, adds customers and peer entries, publishes the
// peer's file, runs a pass and reads the results back from disk or SQL. `passed()` yields the
// report directly, while `pass()` yields a result that may hold an error, for tests that inspect
// failures. Time is the shared `clock`, moved by hand so that later edits and rewritten stamps can
// be told apart.
class SyncPassTest : public ContactSyncTest {
 protected:
  ScriptedPeer crateholm{"crateholm"};
  ScriptedPeer scoutfen{"scoutfen"};

  void SetUp() override {
    // Every peer's connection file exists, so a pass never waits on a missing one.
    for (auto peer : contact_sync_peers()) ASSERT_TRUE(write_contact_connection(peer, false));
  }
  // A failed read marks the test as failed but still returns default settings, so callers can use
  // the value without a check.
  Preferences settings() {
    auto p = read_contact_sync_preferences();
    EXPECT_TRUE(p);
    return p ? *p : Preferences{};
  }
  // Changes just the mode inside the callback, leaving the other settings as the callback received
  // them.
  void set_mode(ContactSyncMode mode) {
    ASSERT_TRUE(change_contact_sync_preferences([&](Preferences& p) { p.mode = mode; }));
  }
  // Reads the snapshot file again on every call, so the answer reflects the latest pass. Many
  // callers dereference the result directly, which needs the customer to have been published
  // already.
  std::optional<SnapshotEntry> own_entry(const std::string& local_id) {
    // Ranging over the member itself keeps a temporary snapshot alive for the whole loop.
    for (auto& e : ScriptedPeer::read_tallowen().entries)
      if (e.local_id == local_id) return e;
    return std::nullopt;
  }
  // The column is spliced into the SQL, so a caller may pass an expression such as
  // `COALESCE(job_title, '')`; only the id is bound. The cast lets integer columns compare as text
  // ("1"), and '<null>' keeps NULL distinct from an empty string.
  std::string customer_field(const std::string& id, const std::string& column) {
    return sql_value<std::string>(h, "SELECT COALESCE(CAST(" + column + " AS TEXT), '<null>') FROM customers WHERE id = ?", id);
  }
};

TEST_F(SyncPassTest, WithoutAnEnabledPeerNothingIsReadOrWritten) {
  add_customer("Ann", "Lee");
  auto r = passed();
  EXPECT_EQ(r.published + r.applied + r.archived + r.deleted + r.skipped, 0);
  // The pass still counts as completed, with a time, although it did no work.
  EXPECT_EQ(r.completed_at, clock);
  // No settings file means the pass did not even bind the company.
  EXPECT_FALSE(fs::exists(contact_settings_file().path()));
  EXPECT_FALSE(fs::exists(contact_snapshot_file("tallowen").path()));
}

TEST_F(SyncPassTest, FirstPassBindsAndPublishesEveryCustomerInSyncIdOrder) {
  crateholm.connect();
  const std::string ann = add_customer("Ann", "Lee", "ann@example.com");
  const std::string bob = add_customer("Bob", "Tan");
  const std::string gone = add_customer("Cy", "Ng");
  // Archive and delete go through the application's own commands, so the pass meets the states a
  // user would produce.
  ASSERT_TRUE(h.call("customer_archive", {{"companyId", company}, {"customerId", bob}}).ok());
  ASSERT_TRUE(h.call("customer_delete", {{"companyId", company}, {"customerId", gone}}).ok());

  auto r = passed();
  EXPECT_EQ(r.published, 3);
  // There are three customers and no peer entries, so the two counts overlap: a customer published
  // in this pass is also counted as skipped.
  EXPECT_EQ(r.skipped, 3);
  const Preferences p = settings();
  EXPECT_EQ(p.bound_company_id, company);
  EXPECT_EQ(p.last_sync_at, clock);
  const Snapshot own = ScriptedPeer::read_tallowen();
  ASSERT_EQ(own.entries.size(), 3u);
  EXPECT_TRUE(std::is_sorted(own.entries.begin(), own.entries.end(),
                             [](const auto& a, const auto& b) { return a.sync_id < b.sync_id; }));
  EXPECT_EQ(own_entry(ann)->state, SnapshotEntryState::active);
  EXPECT_EQ(own_entry(ann)->contact.email, "ann@example.com");
  EXPECT_EQ(own_entry(ann)->source_app, "tallowen");
  EXPECT_EQ(own_entry(ann)->updated_at, clock);
  EXPECT_EQ(own_entry(ann)->sync_id.size(), 36u);
  EXPECT_EQ(own_entry(bob)->state, SnapshotEntryState::archived);
  EXPECT_EQ(own_entry(gone)->state, SnapshotEntryState::deleted);
  // The deleted customer keeps a mapping too, which is why the count is three and not two.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM contact_sync_mappings WHERE company_id = ?", company), 3);
}

TEST_F(SyncPassTest, APassThatFindsNothingChangedWritesNothing) {
  crateholm.connect();
  add_customer("Ann", "Lee");
  crateholm.add("c-1", "peer-sync-1", 100, person("Pat", "Lim", "pat@example.com"));
  crateholm.publish();
  set_mode(ContactSyncMode::live);
  passed();
  passed();  // publishes what the first took over, as the tables hold it
  // A file replaced by a new one gets another inode, so an equal inode shows there was no
  // replacement even where the bytes would have been identical.
  const auto snapshot_inode = inode_of(contact_snapshot_file("tallowen").path());
  const auto settings_inode = inode_of(contact_settings_file().path());
  const auto settings_before = settings();
  // Turns any removal of a mapping into an SQL error, so a pass that rewrites the mappings by
  // deleting them first cannot go unnoticed.
  sql_run(h, "CREATE TRIGGER no_mapping_writes BEFORE DELETE ON contact_sync_mappings BEGIN SELECT RAISE(FAIL, 'written'); END");
  // With the clock moved on, a settings write that refreshed the last sync time would show up in
  // the comparison below.
  clock += 2000;
  for (bool automatic : {true, true}) {
    auto r = pass(automatic);
    ASSERT_TRUE(r) << error_text(r.error());
    EXPECT_EQ(r->published + r->applied + r->archived + r->deleted, 0);
    // The two skipped contacts are Ann and Pat, the latter taken over from the peer by the first
    // pass.
    EXPECT_EQ(r->skipped, 2);
  }
  EXPECT_EQ(inode_of(contact_snapshot_file("tallowen").path()), snapshot_inode);
  EXPECT_EQ(inode_of(contact_settings_file().path()), settings_inode);
  EXPECT_EQ(settings(), settings_before);
}

TEST_F(SyncPassTest, AnIdlePassStillSeesTheNextChangeOnEitherSide) {
  crateholm.connect();
  set_mode(ContactSyncMode::live);
  const std::string ann = add_customer("Ann", "Lee");
  passed(true);
  passed(true);  // idle
  // The statement sets no timestamp, so the pass has to notice the edit without relying on the
  // writer to have stamped the row.
  sql_run(h, "UPDATE customers SET job_title = 'Chef' WHERE id = ?", ann);
  clock += 1000;
  EXPECT_EQ(passed(true).published, 1);
  passed(true);  // idle
  // The peer first adopts Ann's entry, so the edit below is made to the same contact. Ann is the
  // only customer, hence index 0.
  crateholm.take_over_from_tallowen();
  clock += 1000;
  crateholm.entries[0].contact.job_title = "Cook";
  crateholm.entries[0].updated_at = clock;
  // Together with the later time, this makes the entry look like the peer's own edit and not an
  // echo of Tallowen's version.
  crateholm.entries[0].source_app = "crateholm";
  crateholm.publish();
  EXPECT_EQ(passed(true).applied, 1);
  EXPECT_EQ(customer_field(ann, "job_title"), "Cook");
}

TEST_F(SyncPassTest, ContactsConvergeInBothDirections) {
  crateholm.connect();
  set_mode(ContactSyncMode::live);
  const std::string ann = add_customer("Ann", "Lee", "ann@example.com");
  // No local customer has this email, so taking the entry over must create one.
  crateholm.add("c-7", "peer-sync-7", 100, person("Pat", "Lim", "pat@example.com", "+60 12-345"));
  crateholm.publish();

  auto first = passed();
  EXPECT_EQ(first.published, 1);
  EXPECT_EQ(first.applied, 1);
  const std::string pat = sql_value<std::string>(h, "SELECT id FROM customers WHERE email = 'pat@example.com'");
  EXPECT_EQ(customer_field(pat, "display_name"), "Pat Lim");
  EXPECT_EQ(customer_field(pat, "phone"), "+60 12-345");
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM audit_logs WHERE entity_id = ? AND action = 'synchronized'", pat), 1);
  ASSERT_TRUE(own_entry(pat));
  // A contact taken over keeps the peer's sync id and source, so publishing it again does not
  // present it as a new contact or as Tallowen's edit.
  EXPECT_EQ(own_entry(pat)->sync_id, "peer-sync-7");
  EXPECT_EQ(own_entry(pat)->source_app, "crateholm");

  // The peer takes over Tallowen's contact.
  crateholm.take_over_from_tallowen();
  ASSERT_NE(crateholm.find(own_entry(ann)->sync_id), nullptr);

  // The peer edits Pat later; Tallowen edits Ann later: each side takes the other's change.
  clock += 10'000;
  crateholm.find("peer-sync-7")->contact.job_title = "Buyer";
  crateholm.find("peer-sync-7")->updated_at = clock;
  crateholm.publish();
  auto updated = h.call("customer_update", {{"input", {{"companyId", company}, {"customerId", ann}, {"customerType", "individual"},
                                                   {"firstName", "Ann"}, {"lastName", "Lee"}, {"displayName", ""},
                                                   {"displayNameCustom", false}, {"email", "ann@example.com"},
                                                   {"phone", "+60123456789"}, {"consentStatus", "unknown"},
                                                   {"currencyCode", "MYR"}, {"paymentTermsDays", 30}}}});
  ASSERT_TRUE(updated.ok()) << updated.text;
  // Separates the time of the pass from the time of the edit; the check on Ann's updated_at below
  // shows that the entry carries the time of the pass that noticed the change.
  clock += 10;
  auto second = passed();
  EXPECT_EQ(customer_field(pat, "job_title"), "Buyer");
  EXPECT_EQ(own_entry(ann)->contact.phone, "+60123456789");
  EXPECT_EQ(own_entry(ann)->updated_at, clock);
  crateholm.take_over_from_tallowen();
  EXPECT_EQ(crateholm.find(own_entry(ann)->sync_id)->contact.phone, "+60123456789");
  EXPECT_GE(second.published, 1);
  EXPECT_EQ(second.applied, 1);
}

TEST_F(SyncPassTest, NewerWinsThenTheSourceThatSortsLastThenTheVersionHeld) {
  crateholm.connect();
  scoutfen.connect();
  set_mode(ContactSyncMode::live);
  const std::string ann = add_customer("Ann", "Lee", "ann@example.com");
  passed();
  const SnapshotEntry held = *own_entry(ann);
  struct Case {
    std::string name;
    std::int64_t crateholm_at;
    std::int64_t scoutfen_at;
    std::string source;      // crateholm's sourceApp
    std::string expect_job;  // after the pass
  };
  // crateholm carries the job "C", scoutfen "S".
  const std::vector<Case> cases = {
      {"older peers lose", held.updated_at - 1, held.updated_at - 1, "crateholm", ""},
      {"newer wins", held.updated_at + 5, held.updated_at + 1, "crateholm", "C"},
      {"a tie goes to the source that sorts last", held.updated_at + 10, held.updated_at + 10, "crateholm", "S"},
      {"whichever peer carries it", held.updated_at + 20, held.updated_at + 20, "zz-peer", "C"},
  };
  for (const auto& c : cases) {
    // Dropping the previous entries leaves each peer offering exactly one version of Ann.
    crateholm.entries.clear();
    scoutfen.entries.clear();
    SyncContact cc = held.contact;
    cc.job_title = "C";
    SyncContact sc = held.contact;
    sc.job_title = "S";
    auto& ce = crateholm.add("c", held.sync_id, c.crateholm_at, cc);
    ce.source_app = c.source;
    scoutfen.add("s", held.sync_id, c.scoutfen_at, sc);
    crateholm.publish();
    scoutfen.publish();
    passed();
    EXPECT_EQ(customer_field(ann, "COALESCE(job_title, '')"), c.expect_job) << c.name;
  }
  // A full tie with the held version keeps it.
  const SnapshotEntry now_held = *own_entry(ann);
  crateholm.entries.clear();
  scoutfen.entries.clear();
  SyncContact other = now_held.contact;
  other.job_title = "tie";
  auto& tie = crateholm.add("c", now_held.sync_id, now_held.updated_at, other);
  // Time and source now both equal the held version and just the job differs. With another source
  // name, the sort order would decide instead.
  tie.source_app = now_held.source_app;
  crateholm.publish();
  scoutfen.publish();
  auto r = passed();
  EXPECT_EQ(r.applied, 0);
  EXPECT_NE(customer_field(ann, "COALESCE(job_title, '')"), "tie");
}

TEST_F(SyncPassTest, PeerDeletesSoftDeleteOrArchiveACustomerWithBusinessHistory) {
  crateholm.connect();
  set_mode(ContactSyncMode::live);
  const std::string plain = add_customer("Ann", "Lee", "ann@example.com");
  const std::string billed = add_customer("Bob", "Tan", "bob@example.com");
  // A project that refers to Bob gives him business history; Ann has none.
  sql_run(h, "INSERT INTO projects (id, company_id, customer_id, name, status, created_at, updated_at) VALUES ('p1', ?, ?, 'Fit-out', 'active', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)", company, billed);
  passed();
  crateholm.take_over_from_tallowen();
  clock += 1000;
  for (auto& e : crateholm.entries) {
    e.state = SnapshotEntryState::deleted;
    e.updated_at = clock;
    e.source_app = "crateholm";
  }
  crateholm.publish();
  auto r = passed();
  // Both contacts count as deleted, although Bob's row ends up archived.
  EXPECT_EQ(r.deleted, 2);
  EXPECT_NE(customer_field(plain, "deleted_at"), "<null>");
  // Bob's row stays undeleted, so the project still points to a live customer.
  EXPECT_EQ(customer_field(billed, "deleted_at"), "<null>");
  EXPECT_EQ(customer_field(billed, "is_archived"), "1");
}

TEST_F(SyncPassTest, AnAutomaticPassInManualModeOnlyPublishes) {
  crateholm.connect();
  add_customer("Ann", "Lee");
  crateholm.add("c-1", "s-1", 100, person("Pat", "Lim", "pat@example.com"));
  crateholm.publish();
  // The mode was never set here, so the default, manual, applies. Ann goes out, but Pat's entry is
  // neither taken over nor counted as skipped.
  auto r = passed(true);
  EXPECT_EQ(r.published, 1);
  EXPECT_EQ(r.applied + r.skipped, 0);
  // A pass that only publishes does not count as a sync, so no time is recorded.
  EXPECT_FALSE(settings().last_sync_at);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM customers WHERE email = 'pat@example.com'"), 0);
  // The same mode lets a pass that is not automatic take Pat over.
  EXPECT_EQ(passed(false).applied, 1);
}

TEST_F(SyncPassTest, AnotherCompanysPassIsRefusedWhileBound) {
  crateholm.connect();
  // This first pass binds Contact Sync to the fixture's company, which is what the second company
  // runs into.
  passed();
  const std::string other = create_company(h, companies::company_input("Other Co"));
  auto r = pass(false, other);
  ASSERT_FALSE(r);
  EXPECT_EQ(error_text(r.error()), "validation companyId: Contact Sync is assigned to another Tallowen company.");
}

TEST_F(SyncPassTest, ASettingsChangeDuringAPassIsKept) {
  crateholm.connect();
  scoutfen.connect();  // no snapshot file: its reads pause
  add_customer("Ann", "Lee");
  passed();
  clock += 1000;
  add_customer("Bob", "Tan");
  // The hook runs while the pass waits for scoutfen's absent file, so the mode changes between the
  // start of the pass and its last settings write. It may run more than once, with the same
  // outcome.
  on_pause = [&] {
    // The settings card switches the method while the pass runs.
    ASSERT_TRUE(change_contact_sync_preferences([](Preferences& p) { p.mode = ContactSyncMode::live; }));
  };
  passed();
  on_pause = nullptr;
  const Preferences p = settings();
  // Mode and last sync time must both hold: the pass may add its own fields to the settings, but
  // must not write back the copy it read at the start.
  EXPECT_EQ(p.mode, ContactSyncMode::live);
  EXPECT_EQ(p.last_sync_at, clock);
  EXPECT_EQ(p.bound_company_id, company);
}

TEST_F(SyncPassTest, TwoCustomersSharingAnEmailNeverShareASyncId) {
  crateholm.connect();
  crateholm.add("c-1", "shared", 100, person("Ann", "Lee", "ann@example.com"));
  crateholm.publish();
  const std::string a = add_customer("Ann", "Lee", "ann@example.com");
  // Differs from the first email only in case, and emails match regardless of case, so both
  // customers are candidates for the peer's one contact.
  const std::string b = add_customer("Annie", "Lee", "ANN@example.com");
  passed();
  EXPECT_NE(own_entry(a)->sync_id, own_entry(b)->sync_id);
  // One of the two takes the peer's identity; which one is left open.
  EXPECT_TRUE(own_entry(a)->sync_id == "shared" || own_entry(b)->sync_id == "shared");
  // The split must also hold up in a second pass, with the mappings and snapshot of the first in
  // place.
  auto again = pass();
  EXPECT_TRUE(again) << error_text(again.error());
}

TEST_F(SyncPassTest, CurrencyOfAPeerOnlyReplacesAValidOne) {
  crateholm.connect();
  set_mode(ContactSyncMode::live);
  const std::string sgd_company = company;
  // The company's SGD and Ann's EUR differ, so each result below shows which one the pass fell
  // back to.
  sql_run(h, "UPDATE companies SET currency_code = 'SGD' WHERE id = ?", sgd_company);
  const std::string ann = add_customer("Ann", "Lee", "ann@example.com");
  sql_run(h, "UPDATE customers SET currency_code = 'EUR' WHERE id = ?", ann);
  SyncContact known = person("Ann", "Lee", "ann@example.com");
  // An empty code must leave the existing customer's EUR alone.
  known.currency_code = "";
  SyncContact fresh = person("Pat", "Lim", "pat@example.com");
  // Not a currency code, and Pat has no earlier value to keep, so the new customer gets the
  // company's SGD.
  fresh.currency_code = "12";
  SyncContact valid = person("Cy", "Ng", "cy@example.com");
  // Usable after trimming and upper-casing, so it is stored as "USD".
  valid.currency_code = " usd";
  // One tick ahead of the clock, so the entry for Ann, matched by email, is not older than her
  // own.
  crateholm.add("c-1", "s-1", clock + 1, known);
  crateholm.add("c-2", "s-2", clock + 1, fresh);
  crateholm.add("c-3", "s-3", clock + 1, valid);
  crateholm.publish();
  passed();
  EXPECT_EQ(customer_field(ann, "currency_code"), "EUR");
  EXPECT_EQ(sql_value<std::string>(h, "SELECT currency_code FROM customers WHERE email = 'pat@example.com'"), "SGD");
  EXPECT_EQ(sql_value<std::string>(h, "SELECT currency_code FROM customers WHERE email = 'cy@example.com'"), "USD");
}

TEST_F(SyncPassTest, VariableValuesArePublishedAsStored) {
  crateholm.connect();
  auto r = h.call("contact_variable_save", {{"input", {{"companyId", company}, {"label", "Rate"}, {"variableKey", "rate"},
                                                      {"variableType", "text"}, {"options", Json::array()}}}});
  ASSERT_TRUE(r.ok()) << r.text;
  const std::string ann = add_customer("Ann", "Lee");
  // The stored text is a JSON number with a trailing zero. Parsing and printing it as a number
  // would give 1.5, so the check below catches any such round trip.
  sql_run(h, "INSERT INTO contact_variable_values (customer_id, variable_id, value_json) VALUES (?, ?, '1.50')", ann,
          r.json["id"].get<std::string>());
  passed();
  EXPECT_EQ(own_entry(ann)->contact.variables.at("rate").value, "1.50");
}

TEST_F(SyncPassTest, ADamagedOwnSnapshotIsReportedThenRebuiltWithItsIdentities) {
  crateholm.connect();
  const std::string ann = add_customer("Ann", "Lee");
  passed();
  const std::string sync_id = own_entry(ann)->sync_id;
  spill(contact_snapshot_file("tallowen").path(), "{broken");
  // This pass reports the damage and the next one succeeds over the same path. The sync id must
  // survive although the file that held it is unreadable.
  auto failed = pass();
  ASSERT_FALSE(failed);
  EXPECT_EQ(error_text(failed.error()), "validation contactSync: Contact Sync data is invalid or corrupted.");
  auto repaired = pass();
  ASSERT_TRUE(repaired) << error_text(repaired.error());
  ASSERT_TRUE(own_entry(ann));
  EXPECT_EQ(own_entry(ann)->sync_id, sync_id);
}

// A link, or a FIFO, in place of the own snapshot is reported like a damaged
// file and replaced, never followed: the next pass runs again.
TEST_F(SyncPassTest, ALinkInPlaceOfTheOwnSnapshotIsReplacedNeverFollowed) {
  crateholm.connect();
  const std::string ann = add_customer("Ann", "Lee");
  passed();
  const std::string sync_id = own_entry(ann)->sync_id;
  const fs::path own = contact_snapshot_file("tallowen").path();
  const fs::path secret = home.path() / "secret.json";
  struct Case {
    const char* name;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"link", [&] { fs::create_symlink(secret, own); }},
      {"dangling link", [&] { fs::create_symlink(home.path() / "nowhere", own); }},
      {"fifo", [&] { ASSERT_EQ(::mkfifo(own.c_str(), 0600), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The target is itself a valid, empty Tallowen snapshot, so a pass that followed the link
    // would read it without error and the expected failure would not come. It is written anew for
    // each case.
    spill(secret, "{\"version\":1,\"appId\":\"tallowen\",\"entries\":[]}");
    // Creating a link or a FIFO fails if the path exists, and each round ends with a regular file
    // there.
    fs::remove(own);
    c.plant();
    auto failed = pass();
    ASSERT_FALSE(failed);
    EXPECT_EQ(error_text(failed.error()), "validation contactSync: Contact Sync data is invalid or corrupted.");
    // `symlink_status` looks at the path itself; `status` would follow a link and report its
    // target. The failing pass has already put a regular file back.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(own)));
    EXPECT_EQ(slurp(secret), "{\"version\":1,\"appId\":\"tallowen\",\"entries\":[]}");
    // Writing through the dangling link would have created this file.
    EXPECT_FALSE(fs::exists(home.path() / "nowhere"));
    auto repaired = pass();
    ASSERT_TRUE(repaired) << error_text(repaired.error());
    ASSERT_TRUE(own_entry(ann));
    EXPECT_EQ(own_entry(ann)->sync_id, sync_id);
  }
}

// A peer's file is read again only when it changed: an unchanged one (or
// one that stays damaged) answers what its last reading gave.
TEST_F(SyncPassTest, AnUnchangedPeerFileIsReadOnce) {
  crateholm.add("c1", "s-1", 100, person("Bo", "Tan", "bo@example.com"));
  crateholm.publish();
  auto first = read_peer_contact_snapshot("crateholm");
  ASSERT_TRUE(first);
  auto again = read_peer_contact_snapshot("crateholm");
  ASSERT_TRUE(again);
  // Equal addresses mean the second call handed back the snapshot parsed by the first, not an
  // equal copy.
  EXPECT_EQ(again->get(), first->get());

  crateholm.add("c2", "s-2", 100, person("Cy", "Ong", "cy@example.com"));
  crateholm.publish();
  auto changed = read_peer_contact_snapshot("crateholm");
  ASSERT_TRUE(changed);
  EXPECT_NE(changed->get(), first->get());
  EXPECT_EQ((*changed)->entries.size(), 2u);

  // A pass reads a damaged file four times before it counts as damaged;
  // the next pass over the same file does not read it again.
  crateholm.connect();
  passed();
  spill(contact_snapshot_file("crateholm").path(), "{broken");
  pauses = 0;
  auto failed = pass();
  ASSERT_FALSE(failed);
  EXPECT_EQ(error_text(failed.error()), "validation contactSync: Contact Sync data is invalid or corrupted.");
  // Four readings have three waits between them.
  EXPECT_EQ(pauses, 3);
  pauses = 0;
  EXPECT_FALSE(pass());
  // No waits, yet still a failure: the damaged outcome itself is remembered until the file
  // changes.
  EXPECT_EQ(pauses, 0);
  // Publishing replaces the damaged file, and that change is enough for the next pass to read it
  // again.
  crateholm.publish();
  EXPECT_TRUE(pass());
}

TEST_F(SyncPassTest, DamagedSettingsAreReportedThenRepairedByTheNextPass) {
  crateholm.connect();
  add_customer("Ann", "Lee");
  passed();
  // Well-formed JSON with a wrong type for the mode, so the damage shows in the content and not in
  // the syntax.
  spill(contact_settings_file().path(), "{\"mode\": 5}");
  auto failed = pass();
  ASSERT_FALSE(failed);
  EXPECT_EQ(error_text(failed.error()), "validation contactSync: Contact Sync data is invalid or corrupted.");
  // The error is read from the settings file, so the failing pass must already have replaced the
  // damaged one with a readable one.
  EXPECT_EQ(settings().last_error, "Contact Sync data is invalid or corrupted.");
  auto repaired = pass();
  ASSERT_TRUE(repaired) << error_text(repaired.error());
  // The binding comes back with the next successful pass, which also clears the stored error.
  EXPECT_EQ(settings().bound_company_id, company);
  EXPECT_FALSE(settings().last_error);
}

TEST_F(SyncPassTest, SettingsThatCannotBeReadAreNeverReset) {
  crateholm.connect();
  passed();
  const fs::path path = contact_settings_file().path();
  fs::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  auto r = pass();
  ASSERT_FALSE(r);
  // A path that cannot be read gives a File error, unlike damaged content, which gives a
  // validation error and a reset. Resetting here could discard settings that are merely out of
  // reach.
  EXPECT_EQ(r.error().kind, AppError::Kind::File);
  EXPECT_TRUE(fs::is_fifo(path));
}

// A received contact that cannot be written ends the pass with its error:
// the ones before it stay written, nothing of it does, the mappings and the
// time of the last pass stay as they were, and the next pass, once the
// contact can be written, applies the rest without a second copy of any.
TEST_F(SyncPassTest, AContactThatCannotBeWrittenStopsThePassAfterTheOnesBeforeIt) {
  crateholm.connect();
  set_mode(ContactSyncMode::live);
  add_customer("Own", "Customer", "own@example.com");
  passed();
  // Flattens the mappings into one string to compare as a whole. The inner query sorts them, so
  // equal sets give equal text.
  const auto mappings = [&] {
    return sql_value<std::string>(h, "SELECT COALESCE(group_concat(sync_id || '=' || customer_id, ','), '') FROM "
                                     "(SELECT * FROM contact_sync_mappings WHERE company_id = ? ORDER BY sync_id)",
                                  company);
  };
  const std::string mapped = mappings();
  const std::optional<std::int64_t> last_pass = settings().last_sync_at;
  const std::string own_before = own_snapshot_text();
  const auto names = [&] {
    return sql_value<std::string>(h, "SELECT group_concat(first_name, ',') FROM (SELECT first_name FROM customers "
                                     "WHERE company_id = ? ORDER BY first_name)",
                                  company);
  };
  // Refuses just the insert of Cat, whose entry stands between ones that can be written.
  sql_run(h, "CREATE TRIGGER refuse_boom BEFORE INSERT ON customers WHEN NEW.last_name = 'Boom' "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  crateholm.add("c-1", "s-1", 100, person("Ann", "Lee", "ann@example.com"));
  crateholm.add("c-2", "s-2", 100, person("Ann", "Again", "ANN@example.com"));  // the same customer as s-1
  crateholm.add("c-3", "s-3", 100, person("Cat", "Boom", "cat@example.com"));
  crateholm.add("c-4", "s-4", 100, person("Dan", "Ong", "dan@example.com"));
  crateholm.publish();
  // Moves time on, so a last sync time written by the failing pass would differ from the saved
  // one.
  ++clock;
  auto failed = pass();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, AppError::Kind::Database);
  // Dan is absent because the pass stops at Cat and does not go on to later entries.
  EXPECT_EQ(names(), "Ann,Own");
  // The second entry matched the row the first had just created, by email regardless of case, and
  // updated it instead of adding another Ann.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT last_name FROM customers WHERE first_name = 'Ann'"), "Again");
  EXPECT_EQ(mappings(), mapped);
  EXPECT_EQ(settings().last_sync_at, last_pass);
  EXPECT_EQ(own_snapshot_text(), own_before) << "nothing was taken over that needed publishing first";

  sql_run(h, "DROP TRIGGER refuse_boom");
  ++clock;
  passed();
  // Ann's row was written without a mapping, so this pass has to find her by her contact data; a
  // second "Ann" in the list would mean it inserted her again.
  EXPECT_EQ(names(), "Ann,Cat,Dan,Own");
  // Checks the two entries the failed pass did not finish. The first two are left out because both
  // describe one customer.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM contact_sync_mappings WHERE company_id = ? AND sync_id "
                                       "IN ('s-3', 's-4')", company),
            2);
}

TEST_F(SyncPassTest, AHostilePeerFileFailsThePassWithoutHanging) {
  crateholm.connect();
  fs::create_directories(contact_snapshot_file("crateholm").path().parent_path());
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here, so
  // a plain open would hang the pass.
  ASSERT_EQ(::mkfifo(contact_snapshot_file("crateholm").path().c_str(), 0600), 0);
  auto r = pass();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, AppError::Kind::File);
}

TEST_F(SyncPassTest, ALostOwnSnapshotComesBackFromTheMappings) {
  crateholm.connect();
  const std::string ann = add_customer("Ann", "Lee");
  passed();
  const SnapshotEntry before = *own_entry(ann);
  fs::remove(contact_snapshot_file("tallowen").path());
  // If the rebuilt entry were stamped with the current time, it would now differ from the saved
  // one.
  clock += 5000;
  passed();
  EXPECT_EQ(own_entry(ann)->sync_id, before.sync_id);
  // The old time has to return along with the sync id; a newer one would let an unchanged contact
  // win over edits peers made in between.
  EXPECT_EQ(own_entry(ann)->updated_at, before.updated_at);
}

}  // namespace
}  // namespace tallowen::testing::contact_sync
