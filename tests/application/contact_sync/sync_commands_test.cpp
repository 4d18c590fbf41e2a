// The contact sync commands by name (status, update, run) and the automatic
// sync that follows every command changing a company's contacts.

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "application/contact_sync/contact_sync_test_support.hpp"
#include "commands/after_answer.hpp"

namespace tallowen::testing::contact_sync {
namespace {

using namespace std::chrono_literals;

const std::string assigned_elsewhere =
    "Contact Sync is already assigned to another Tallowen company. Disable its connections before changing its "
    "settings.";

// The members are in the order of the answer, which matters where the status is compared as text.
OJson peer(const std::string& id, const std::string& name, bool detected, bool enabled) {
  return {{"appId", id}, {"name", name}, {"detected", detected}, {"enabled", enabled}};
}

// The customer and item columns of the CSV files, and one row of each.
const std::string customer_csv =
    "customer_type,first_name,last_name,display_name,email,phone,address,postal_code,country_name,country_code,"
    "company,job_title,birthday,preferred_language,language_code,tax_number,currency_code,lead_source,"
    "consent_status,payment_terms_days,notes\n"
    "individual,Eve,Ong,,eve@example.com,,,,,,,,,,,,MYR,,unknown,30,\n";
const std::string item_csv =
    "item_type,sku,name,description,unit,category,selling_price_minor,cost_minor,currency_code,tax\n"
    "product,,Tea,,,,100,,MYR,\n";

// A gate that the exchange readers' pauses wait at until it opens.
struct PauseGate {
  // One mutex guards both fields below, and one condition variable serves both sides: those
  // waiting for the gate to open and the test waiting for someone to arrive. That is why each
  // change wakes all waiters and not just one.
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  // Counts arrivals and is not lowered when a waiter leaves, so a test that looks late still
  // learns that someone came.
  int waiting = 0;
  void wait() {
    std::unique_lock lock(mutex);
    // The arrival is counted and announced before blocking. Otherwise the test would not learn of
    // the waiter, and it opens the gate only after that.
    ++waiting;
    changed.notify_all();
    changed.wait(lock, [&] { return open; });
  }
  // Answers false when nobody has arrived within the given time, so a missing pause fails the test
  // instead of hanging it.
  bool someone_waits(std::chrono::milliseconds within) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, within, [&] { return waiting > 0; });
  }
  void release() {
    std::lock_guard lock(mutex);
    // The gate stays open from here on, so later pauses of the same reading pass straight through.
    open = true;
    changed.notify_all();
  }
};

class ContactSyncCommandsTest : public ContactSyncTest {
 protected:
  ScriptedPeer crateholm{"crateholm"};

  Reply status(const Json& args = Json::object()) { return h.call("contact_sync_status", args); }
  Reply update(Json input) { return h.call("contact_sync_update", {{"input", std::move(input)}}); }
  // An application or switch that is not given is sent as an explicit null and not left out of the
  // input.
  Json input(const std::string& company_id, const std::string& mode = "manual", Json app = nullptr,
             Json enabled = nullptr) {
    return {{"companyId", company_id}, {"mode", mode}, {"appId", app}, {"enabled", enabled}};
  }
  Preferences settings() {
    auto p = read_contact_sync_preferences();
    // A fatal assertion cannot be used in a function that returns a value. The failure is recorded
    // and the defaults are returned, so the caller goes on without touching a missing result.
    EXPECT_TRUE(p);
    return p ? *p : Preferences{};
  }
  void uninstall_all() { fs::remove_all(home.path() / "Applications"); }
  // Crateholm is installed first because a connection to an application that is not installed
  // cannot be switched on. Switching on the first connection is what assigns the company. The
  // assertion ends only this helper on failure, not the test that called it.
  void bind_to(const std::string& company_id) {
    install("Crateholm", "crateholm");
    ASSERT_TRUE(update(input(company_id, "manual", "crateholm", true)).ok());
  }
};

// ---------------------------------------------------------------- status

TEST_F(ContactSyncCommandsTest, StatusWithoutAnyExchangeFileAnswersTheDefaults) {
  install("Crateholm", "crateholm");
  auto r = status({{"companyId", company}});
  ASSERT_TRUE(r.ok()) << r.text;
  // The comparison is of the text, so the order of members counts as well as the values. Peers
  // that are not installed are listed too, marked as not detected, in the order of the peer list.
  EXPECT_EQ(r.text,
            OJson({{"supported", true},
                  {"mode", "manual"},
                  {"peers", OJson::array({peer("scoutfen", "Scoutfen", false, false),
                                         peer("crateholm", "Crateholm", true, false),
                                         peer("postlark", "Postlark", false, false),
                                         peer("chirpwell", "Chirpwell", false, false),
                                         peer("relaykite", "Relaykite", false, false)})},
                  {"lastSyncAt", nullptr},
                  {"boundCompanyId", nullptr},
                  {"availableForCompany", true},
                  {"lastError", nullptr}})
                .dump());
  EXPECT_FALSE(fs::exists(contact_settings_file().path()));  // reading writes nothing
}

TEST_F(ContactSyncCommandsTest, StatusTellsWhetherTheAskingCompanyMayUseContactSync) {
  bind_to(company);
  const struct {
    Json args;
    // A question without a company, or with null, is answered as available even though a company
    // is assigned. Only a named company is compared with the assigned one, character by character.
    bool available;
  } cases[] = {
      {Json::object(), true},
      {{{"companyId", nullptr}}, true},
      {{{"companyId", company}}, true},
      {{{"companyId", "another"}}, false},
      {{{"companyId", " " + company}}, false},  // not trimmed
  };
  for (const auto& c : cases) {
    auto r = status(c.args);
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(r.json["availableForCompany"], c.available) << c.args.dump();
    EXPECT_EQ(r.json["boundCompanyId"], company);
  }
  // A number is refused as a malformed argument before the command runs, which is a rejection and
  // not the failure that a validation error gives.
  EXPECT_TRUE(status({{"companyId", 5}}).rejected());
}

// ---------------------------------------------------------------- update

TEST_F(ContactSyncCommandsTest, UpdateRefusals) {
  install("Crateholm", "crateholm");
  const std::string other = create_company(h, companies::company_input("Other Trading"));
  // With the connection assigned to the other company, requests from the first one are refused
  // whether they name a peer or not, as long as they do not say that the switch is off.
  bind_to(other);
  const struct {
    Json input;
    std::string field;
    std::string message;
  } cases[] = {
      {input(" "), "companyId", "Choose a company."},
      {input(company, "live", "crateholm", true), "companyId", assigned_elsewhere},
      {input(company, "live", "crateholm", nullptr), "companyId", assigned_elsewhere},
      {input(company, "live"), "companyId", assigned_elsewhere},
      {input(other, "manual", "Crateholm", true), "appId", "Choose a supported companion application."},
      {input(other, "manual", "tallowen", false), "appId", "Choose a supported companion application."},
      {input(other, "manual", "relaykite", true), "appId", "Relaykite is not installed on this device."},
  };
  const std::string before = slurp(contact_settings_file().path());
  for (const auto& c : cases) {
    auto r = update(c.input);
    ASSERT_TRUE(r.failed()) << c.input.dump() << " " << r.text;
    EXPECT_EQ(r.json, companies::validation_error(c.field, c.message)) << c.input.dump();
  }
  EXPECT_EQ(slurp(contact_settings_file().path()), before);  // a refusal changes nothing
  // The refused switch for Relaykite must not leave a connection file behind, not even one that
  // says off.
  EXPECT_FALSE(fs::exists(contact_connection_file("relaykite").path()));
}

TEST_F(ContactSyncCommandsTest, MalformedArgumentsAreRefusedByTheShell) {
  // In turn: no mode, an unknown mode, no company, and a switch given as text. Leaving out the
  // application and the switch is no fault, as the first two cases would otherwise not test the
  // mode.
  const Json cases[] = {
      {{"input", {{"companyId", company}}}},
      {{"input", {{"companyId", company}, {"mode", "auto"}}}},
      {{"input", {{"mode", "manual"}}}},
      {{"input", {{"companyId", company}, {"mode", "manual"}, {"enabled", "yes"}}}},
  };
  for (const auto& args : cases) {
    auto r = h.call("contact_sync_update", args);
    EXPECT_TRUE(r.rejected()) << args.dump() << " " << r.text;
    EXPECT_NE(r.text.find("contact_sync_update"), std::string::npos) << r.text;
  }
  // The run needs both the company and the automatic flag, and the flag must be a real boolean.
  for (const Json& args : {Json{{"companyId", company}}, Json{{"companyId", company}, {"automatic", "true"}},
                           Json{{"automatic", false}}}) {
    auto r = h.call("contact_sync_run", args);
    EXPECT_TRUE(r.rejected()) << args.dump() << " " << r.text;
  }
}

TEST_F(ContactSyncCommandsTest, SwitchingTheFirstConnectionOnAssignsTheCompanyAndTheLastOffReleasesIt) {
  install("Crateholm", "crateholm");
  auto on = update(input(" " + company + " ", "live", "crateholm", true));
  ASSERT_TRUE(on.ok()) << on.text;
  EXPECT_EQ(on.json["boundCompanyId"], company);  // trimmed
  EXPECT_EQ(on.json["availableForCompany"], true);
  EXPECT_EQ(on.json["mode"], "live");
  // Crateholm is the second in the peer list, hence index 1.
  EXPECT_EQ(on.json["peers"][1], peer("crateholm", "Crateholm", true, true));
  EXPECT_TRUE(is_contact_connection_enabled("crateholm"));

  // Another company may only switch off; the assignment stays while a connection is on.
  const std::string other = create_company(h, companies::company_input("Other Trading"));
  // The switch says off but names no peer, so no connection changes and only the mode goes from
  // live to manual. The mode is shared: a company that is not the assigned one can change it this
  // way.
  auto method_only = update(input(other, "manual", nullptr, false));
  ASSERT_TRUE(method_only.ok()) << method_only.text;
  EXPECT_EQ(method_only.json["boundCompanyId"], company);
  EXPECT_EQ(method_only.json["availableForCompany"], false);
  EXPECT_EQ(method_only.json["mode"], "manual");

  // Switching the last connection off (even a peer that is not installed) releases it.
  uninstall_all();
  // Switching off does not ask whether the application is installed. Without that, a connection to
  // a removed application would hold the assignment for good.
  auto off = update(input(other, "manual", "crateholm", false));
  ASSERT_TRUE(off.ok()) << off.text;
  EXPECT_EQ(off.json["boundCompanyId"], nullptr);
  EXPECT_FALSE(is_contact_connection_enabled("crateholm"));
  EXPECT_TRUE(fs::exists(contact_connection_file("crateholm").path()));  // written as off

  install("Crateholm", "crateholm");
  // The application must be back before its connection can be switched on. The other company can
  // now take the assignment, which it could not do while the first one held it.
  auto taken = update(input(other, "manual", "crateholm", true));
  ASSERT_TRUE(taken.ok()) << taken.text;
  EXPECT_EQ(taken.json["boundCompanyId"], other);
}

TEST_F(ContactSyncCommandsTest, EnabledWithoutAPeerAssignsNothingWhileNoConnectionIsOn) {
  auto r = update(input(company, "live", "Crateholm", nullptr));  // appId without enabled: not looked at
  ASSERT_TRUE(r.ok()) << r.text;
  // Without a named peer there is nothing to switch on. The mode is still stored, but with no
  // connection on, no company is assigned.
  r = update(input(company, "live", nullptr, true));
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["mode"], "live");
  EXPECT_EQ(r.json["boundCompanyId"], nullptr);
  EXPECT_EQ(settings().mode, ContactSyncMode::live);
}

TEST_F(ContactSyncCommandsTest, EveryUpdateClearsTheLastErrorAndKeepsTheTimeOfTheLastPass) {
  // The record is written directly, with a time and an error but no assigned company, so the
  // update that follows is not refused on that account.
  ASSERT_TRUE(write_contact_sync_preferences({ContactSyncMode::manual, 1234, std::nullopt, "It failed."}));
  auto r = update(input(company, "manual"));
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["lastError"], nullptr);
  EXPECT_EQ(r.json["lastSyncAt"], 1234);
  EXPECT_EQ(settings().last_error, std::nullopt);
}

TEST_F(ContactSyncCommandsTest, UnreadableSettingsFailEveryCommand) {
  spill(contact_settings_file().path(), "{broken");
  crateholm.connect();
  // A missing settings file reads as the defaults, but a broken one must not, or an update could
  // overwrite an assignment it was unable to read. The reader's error reaches the caller of each
  // command unchanged.
  const Reply replies[] = {status({{"companyId", company}}), update(input(company)),
                           h.call("contact_sync_run", {{"companyId", company}, {"automatic", true}})};
  for (const auto& r : replies) {
    ASSERT_TRUE(r.failed()) << r.text;
    EXPECT_EQ(r.json, companies::validation_error("contactSync", corrupted_message));
  }
}

// ---------------------------------------------------------------- run

TEST_F(ContactSyncCommandsTest, RunAnswersThePassCounts) {
  bind_to(company);
  add_customer("Ann", "Lee", "ann@example.com");
  // Bo is known only to the peer and Ann only to the own company. One pass should therefore send
  // one contact out and take one in.
  crateholm.add("c-1", "s-1", 1'700'000'000'000, person("Bo", "Tan", "bo@example.com"));
  crateholm.publish();
  auto r = h.call("contact_sync_run", {{"companyId", company}, {"automatic", false}});  // full pass in manual mode
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(companies::keys_of(r.json), (std::vector<std::string>{"published", "applied", "archived", "deleted", "skipped",
                                                        "completedAt"}));
  EXPECT_EQ(r.json["published"], 1);
  EXPECT_EQ(r.json["applied"], 1);
  // The count of applied contacts is checked against the database: the peer's contact must really
  // have become one customer.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM customers WHERE email = 'bo@example.com'"), 1);
}

// ---------------------------------------------------------------- threads

TEST_F(ContactSyncCommandsTest, SlowExchangeFilesNeverHoldTheCallersThread) {
  PauseGate gate;
  // The replacement pause is declared after the gate it refers to, so it is taken back before the
  // gate is destroyed.
  files::ScopedExchangePause slow{[&](std::chrono::milliseconds) { gate.wait(); }};
  for (const std::string name : {"contact_sync_status", "contact_sync_update"}) {
    const Json args = name == "contact_sync_status" ? Json{{"companyId", company}}
                                                     : Json{{"input", input(company)}};
    // A promise can be fulfilled only once, so each command gets a new one.
    std::promise<cmd::CommandAnswer> answered;
    auto answer = answered.get_future();
    // The call runs on a thread of its own so that the test can open the gate while the reading
    // waits. Were the call to block its thread, the wait below would run out and report it, where
    // a direct call would hang.
    auto invoked = std::async(std::launch::async, [&] {
      h.dispatcher().invoke_text(name, args.dump(), [&](cmd::CommandAnswer a) { answered.set_value(std::move(a)); });
    });
    ASSERT_TRUE(gate.someone_waits(5s)) << name;
    // The settings file is missing, so the reading pauses; the caller's thread is already free.
    EXPECT_EQ(invoked.wait_for(2s), std::future_status::ready) << name;
    gate.release();
    ASSERT_EQ(answer.wait_for(10s), std::future_status::ready) << name;
    EXPECT_EQ(answer.get().kind, cmd::CommandAnswer::Kind::Success) << name;
    invoked.wait();
    // The gate is shut again for the second command. If it stayed open, that command would pass
    // without waiting and prove nothing, and the old count of arrivals would report a waiter too
    // early.
    std::lock_guard lock(gate.mutex);
    gate.open = false;
    gate.waiting = 0;
  }
}

// ---------------------------------------------------------------- the automatic sync after a change

class AfterChangeTest : public ContactSyncCommandsTest {
 protected:
  void SetUp() override {
    after_change.reset();
    // Each peer starts with a connection written as off, and a test then switches on the one it
    // needs. A failed assertion in the set-up keeps the test body from running.
    for (auto p : contact_sync_peers()) ASSERT_TRUE(write_contact_connection(p, false));
  }
  bool published(const std::string& email) {
    // With no own snapshot nothing has been published, so the answer is false without reading. An
    // entry that is archived or deleted does not count as published either.
    if (!fs::exists(contact_snapshot_file("tallowen").path())) return false;
    for (const auto& e : ScriptedPeer::read_tallowen().entries)
      if (e.contact.email == email && e.state == SnapshotEntryState::active) return true;
    return false;
  }
};

// Counts the contact-change hooks as they run, by company.
struct HookCounter {
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  // The map is not guarded here; whoever uses it must hold the mutex above.
  static std::map<std::string, int>& counts() {
    static std::map<std::string, int> c;
    return c;
  }
  static int of(const std::string& company_id) {
    std::lock_guard lock(mutex());
    // A company that has not been counted yet is entered with zero by this lookup.
    return counts()[company_id];
  }
  // The hook stays registered beyond the test that asked for it. A second registration would count
  // each change twice, and for the same reason the hook captures nothing that belongs to a single
  // test. The counts also carry on, so tests compare them before and after a command.
  static void ensure_registered() {
    static std::once_flag once;
    std::call_once(once, [] {
      financial_common::register_contact_change_hook([](db::Pool&, std::string_view company_id) {
        std::lock_guard lock(mutex());
        ++counts()[std::string(company_id)];
      });
    });
  }
};

TEST_F(AfterChangeTest, EveryCommandThatChangesContactsRunsTheHooksOnceAfterItsCommit) {
  HookCounter::ensure_registered();
  // Three customers are needed because some commands use theirs up: Cy is deleted alone, Bob is
  // archived, restored and then deleted with the bulk command, and Ann stays for the updates and
  // the draft.
  const std::string ann = add_customer("Ann", "Lee", "ann@example.com");
  const std::string bob = add_customer("Bob", "Tan", "bob@example.com");
  const std::string cy = add_customer("Cy", "Ng", "cy@example.com");
  auto variable = h.call("contact_variable_save", {{"input", {{"companyId", company}, {"label", "Rate"},
                                                              {"variableKey", "rate"}, {"variableType", "text"},
                                                              {"options", Json::array()}}}});
  ASSERT_TRUE(variable.ok()) << variable.text;
  const std::string variable_id = variable.json["id"];
  Json customer = {{"companyId", company}, {"customerId", ann}, {"customerType", "individual"},
                   {"firstName", "Ann"},   {"lastName", "Lim"},  {"displayName", ""},
                   {"displayNameCustom", false}, {"email", "ann@example.com"}, {"consentStatus", "unknown"},
                   {"currencyCode", "MYR"}, {"paymentTermsDays", 30}};
  // The new customer has no id and an email of its own, so it does not collide with Ann's.
  Json create = customer;
  create.erase("customerId");
  create["email"] = "dee@example.com";
  const Json draft = {{"companyId", company},
                      {"kind", "invoice"},
                      {"customerId", ann},
                      {"issueDate", "2025-03-01"},
                      {"dueDate", "2025-03-31"},
                      {"currencyCode", "MYR"},
                      {"documentDiscountType", "none"},
                      {"documentDiscountValue", 0},
                      {"shippingMinor", 0},
                      {"roundingMinor", 0},
                      {"presentation", Json::object()},
                      {"lines", Json::array({{{"description", "Consulting"},
                                              {"quantityScaled", 1000},
                                              {"quantityScale", 1000},
                                              {"unitPriceMinor", 15000},
                                              {"discountBasisPoints", 0}}})}};
  const struct {
    std::string command;
    Json args;
  } cases[] = {
      {"customer_create", {{"input", create}}},
      {"customer_update", {{"input", customer}}},
      {"customer_archive", {{"companyId", company}, {"customerId", bob}}},
      {"customer_restore", {{"companyId", company}, {"customerId", bob}}},
      {"customer_delete", {{"companyId", company}, {"customerId", cy}}},
      {"customer_delete_many", {{"input", {{"companyId", company}, {"customerIds", Json::array({bob})}}}}},
      {"customer_bulk_update",
       {{"input", {{"companyId", company}, {"customerIds", Json::array({ann})}, {"currencyCode", "MYR"}}}}},
      {"contact_variable_save",
       {{"input", {{"id", variable_id}, {"companyId", company}, {"label", "Day rate"}, {"variableKey", "rate"},
                   {"variableType", "text"}, {"options", Json::array()}}}}},
      {"contact_variable_set_archived", {{"companyId", company}, {"variableId", variable_id}, {"archived", true}}},
      {"contact_variable_delete", {{"companyId", company}, {"variableId", variable_id}}},
      {"document_save_draft", {{"input", draft}}},
      {"csv_import", {{"input", {{"companyId", company}, {"entity", "customers"}, {"csvText", customer_csv},
                                 {"skipInvalid", true}, {"duplicateStrategy", "skip"}}}}},
  };
  for (const auto& c : cases) {
    const int before = HookCounter::of(company);
    auto r = h.call(c.command, c.args);
    ASSERT_TRUE(r.ok()) << c.command << ": " << r.text;
    // An exact step of one catches both a command that forgets the hooks and one that runs them
    // twice, for example once for each row of an import. The count is read straight after the
    // call, so the hooks must have ended by then.
    EXPECT_EQ(HookCounter::of(company), before + 1) << c.command;
  }
  // A refused change and an import of items run none.
  const int before = HookCounter::of(company);
  // A refusal commits nothing, so there is no change to tell the hooks about. The import below
  // succeeds, but it touches items and not customers.
  EXPECT_TRUE(h.call("customer_archive", {{"companyId", company}, {"customerId", "missing"}}).failed());
  auto items = h.call("csv_import", {{"input", {{"companyId", company}, {"entity", "items"},
                                               {"csvText", item_csv}, {"skipInvalid", true},
                                               {"duplicateStrategy", "skip"}}}});
  EXPECT_TRUE(items.ok()) << items.text;
  EXPECT_EQ(HookCounter::of(company), before);
}

TEST_F(AfterChangeTest, ACustomerCreatedWhileSyncIsOnIsPublishedBeforeTheNextTick) {
  bind_to(company);
  add_customer("Ann", "Lee", "ann@example.com");
  EXPECT_TRUE(published("ann@example.com"));
  crateholm.take_over_from_tallowen();
  // The list must not be empty before its first entry is looked at, so this check ends the test if
  // the peer found nothing.
  ASSERT_NE(crateholm.entries.size(), 0u);
  EXPECT_EQ(crateholm.entries[0].contact.email, "ann@example.com");
}

TEST_F(AfterChangeTest, NothingRunsWhileSyncIsOffOrAssignedToAnotherCompany) {
  add_customer("Ann", "Lee", "ann@example.com");  // no connection on
  EXPECT_FALSE(fs::exists(contact_snapshot_file("tallowen").path()));
  const std::string other = create_company(h, companies::company_input("Other Trading"));
  // The connection is now on but belongs to the other company, while the customers are still added
  // to the first one. A change in a company that is not the assigned one must neither publish nor
  // leave an error.
  bind_to(other);
  add_customer("Bob", "Tan", "bob@example.com");
  EXPECT_FALSE(fs::exists(contact_snapshot_file("tallowen").path()));
  EXPECT_EQ(settings().last_error, std::nullopt);
}

TEST_F(AfterChangeTest, AFailedPassIsRecordedAndTheCommandStillAnswersItsSuccess) {
  bind_to(company);
  // The peer's snapshot is there but cannot be read, so the pass that follows the new customer
  // fails. A missing one would count as empty and let the pass succeed.
  spill(contact_snapshot_file("crateholm").path(), "{broken");
  const std::string ann = add_customer("Ann", "Lee", "ann@example.com");
  EXPECT_FALSE(ann.empty());
  auto r = status({{"companyId", company}});
  ASSERT_TRUE(r.ok()) << r.text;
  // The customer's own command does not report the failed pass. The stored error is how the user
  // gets to see it, by way of the status.
  EXPECT_EQ(r.json["lastError"], corrupted_message);
  // The next update clears it.
  EXPECT_EQ(update(input(company)).json["lastError"], nullptr);
}

TEST_F(AfterChangeTest, TheAnswerIsSentBeforeTheSyncRuns) {
  bind_to(company);
  PauseGate gate;
  // Crateholm's snapshot is missing, so the pass's reading pauses at the gate.
  files::ScopedExchangePause slow{[&](std::chrono::milliseconds) { gate.wait(); }};
  Json args = {{"input", {{"companyId", company}, {"customerType", "individual"}, {"firstName", "Ann"},
                          {"lastName", "Lee"}, {"displayName", ""}, {"displayNameCustom", false},
                          {"email", "ann@example.com"}, {"consentStatus", "unknown"}, {"currencyCode", "MYR"},
                          {"paymentTermsDays", 30}}}};
  std::promise<cmd::CommandAnswer> answered;
  std::promise<void> ended;
  auto answer = answered.get_future();
  auto finished = ended.get_future();
  // The dispatcher is called directly because the test needs its two callbacks apart: one brings
  // the answer, the other tells that the work after it has ended.
  h.dispatcher().invoke_text(
      "customer_create", args.dump(), [&](cmd::CommandAnswer a) { answered.set_value(std::move(a)); },
      [&] { ended.set_value(); });
  // Both findings are only noted here, and the gate is opened before anything is asserted. An
  // assertion that failed earlier would leave the test with the sync still waiting on a gate that
  // is about to be destroyed.
  const bool paused = gate.someone_waits(10s);
  // If nothing paused, the test has already failed, so the answer is not waited for any longer.
  const bool answered_first = answer.wait_for(paused ? 5s : 0s) == std::future_status::ready;
  gate.release();
  ASSERT_TRUE(paused);
  ASSERT_TRUE(answered_first) << "the answer waited for the sync";
  EXPECT_EQ(answer.get().kind, cmd::CommandAnswer::Kind::Success);
  // The snapshot may be looked at only once the work after the answer has ended. The wait also
  // keeps the promises alive until the second callback has used its own.
  ASSERT_EQ(finished.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(published("ann@example.com"));
}

TEST_F(AfterChangeTest, ChangesDuringAPassAreFoldedIntoOneMorePass) {
  bind_to(company);
  PauseGate gate;
  std::atomic<int> pauses_seen{0};
  files::ScopedExchangePause slow{[&](std::chrono::milliseconds) {
    ++pauses_seen;
    gate.wait();
  }};
  // The first pass runs on another thread and stops at the gate, which leaves this thread free to
  // make changes in the meantime.
  auto first = std::async(std::launch::async, [&] { sync_contacts_after_change(h.pool(), company); });
  ASSERT_TRUE(gate.someone_waits(10s));
  // Two more calls while the first pass waits: both return at once.
  add_customer("Ann", "Lee", "ann@example.com");
  // Were these calls to start a pass of their own or wait for the running one, they would hang
  // here, as the gate opens only further down.
  add_customer("Bob", "Tan", "bob@example.com");
  EXPECT_FALSE(published("ann@example.com"));
  gate.release();
  // The end of the first call is enough to wait for, since it also carries out the pass that takes
  // in the two later changes. Both customers must therefore be in the snapshot as soon as it
  // returns.
  ASSERT_EQ(first.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(published("ann@example.com"));
  EXPECT_TRUE(published("bob@example.com"));
}

}  // namespace
}  // namespace tallowen::testing::contact_sync
