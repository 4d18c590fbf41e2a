// The start-up maintenance pass around the payload: step order, what each
// step is given, failures that are recorded without stopping the pass, and
// one pass at a time.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "application/bootstrap/maintenance.hpp"
#include "application/companies/company_test_support.hpp"
#include "commands/dispatcher.hpp"

namespace tallowen::testing::companies {
namespace {

using bootstrap::MaintenanceContext;
using bootstrap::MaintenanceStep;
using bootstrap::MaintenanceSteps;

// Checks that a maintenance pass runs one group of steps, loads the payload, then runs a second
// group for the active company, and that two passes do not overlap. Fixture steps note their calls
// so that order and arguments can be compared afterwards, with the local date worked out here as
// the expected day. Other tests hold a step open with promises to look at the pass while it runs.
// The failure record is read through a free function and outlives a pass, until the next one
// replaces it.
std::string local_date_text() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Ten characters such as 2025-01-06 and the closing NUL; strftime writes no usable text into a
  // shorter buffer.
  char text[11];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

class BootstrapMaintenance : public ::testing::Test {
 protected:
  // A step that notes its name and what it was given, then answers `result`.
  MaintenanceStep step(const char* name, Status result = {}) {
    // The step keeps the name as a pointer and the fixture through this, so both have to outlive
    // the pass; the tests pass string literals. The result is copied, so the step gives the same
    // answer on each run.
    return {name, [this, name, result](const MaintenanceContext& c) -> Status {
              std::lock_guard guard(lock_);
              // A dash marks a step that was given no company, so "recurring@-" and
              // "notifications@" with an id tell the two groups apart.
              calls_.push_back(std::string(name) + "@" + c.active_company_id.value_or("-"));
              contexts_.push_back({c.data_dir, c.today});
              return result;
            }};
  }

  Result<bootstrap::BootstrapPayload> run(const MaintenanceSteps& steps) {
    return bootstrap::run_maintenance_pass(h_.pool(), h_.data_dir(), steps);
  }

  CommandHarness h_;
  std::mutex lock_;
  std::vector<std::string> calls_;
  std::vector<std::pair<std::filesystem::path, std::string>> contexts_;
};

TEST_F(BootstrapMaintenance, StepsRunInOrderAroundThePayload) {
  const auto id = create_company(h_);
  ASSERT_FALSE(id.empty());
  const MaintenanceSteps steps{{step("recurring"), step("reminders")}, {step("notifications")}};
  auto payload = run(steps);
  ASSERT_TRUE(payload) << payload.error().diagnostic();
  EXPECT_EQ(payload->active_company_id, id);
  EXPECT_TRUE(payload->dashboard);
  // The first group gets no company id even though an active company exists, because those steps
  // run before the payload is loaded.
  EXPECT_EQ(calls_, (std::vector<std::string>{"recurring@-", "reminders@-", "notifications@" + id}));
  for (const auto& [dir, today] : contexts_) {
    EXPECT_EQ(dir, h_.data_dir());
    EXPECT_EQ(today, local_date_text());
  }
  EXPECT_TRUE(bootstrap::last_maintenance_failures().empty());
}

TEST_F(BootstrapMaintenance, StepsAfterThePayloadNeedAnActiveCompany) {
  const MaintenanceSteps steps{{step("before")}, {step("after")}};
  auto payload = run(steps);
  ASSERT_TRUE(payload) << payload.error().diagnostic();
  EXPECT_FALSE(payload->active_company_id);
  EXPECT_FALSE(payload->dashboard);
  // Having no company is not an error: the payload loads without a dashboard, and the second group
  // is skipped.
  EXPECT_EQ(calls_, (std::vector<std::string>{"before@-"}));
}

TEST_F(BootstrapMaintenance, AFailingStepIsRecordedAndThePassGoesOn) {
  const auto id = create_company(h_);
  const MaintenanceSteps failing{{step("recurring", fail(AppError::database("disk I/O"))), step("reminders")},
                                 {step("notifications", fail(AppError::file("no bus"))), step("last")}};
  auto payload = run(failing);
  ASSERT_TRUE(payload) << payload.error().diagnostic();
  EXPECT_EQ(payload->active_company_id, id);
  EXPECT_EQ(calls_, (std::vector<std::string>{"recurring@-", "reminders@-", "notifications@" + id, "last@" + id}));
  // An entry is the step's name and the kind of its error; the message, such as "disk I/O", is
  // left out. Steps that succeeded leave no entry, and the steps after a failed one still ran.
  EXPECT_EQ(bootstrap::last_maintenance_failures(),
            (std::vector<std::string>{"recurring: database", "notifications: file"}));

  // The record is of the last pass only.
  auto clean = run(MaintenanceSteps{{step("recurring")}, {}});
  ASSERT_TRUE(clean);
  EXPECT_TRUE(bootstrap::last_maintenance_failures().empty());
}

TEST_F(BootstrapMaintenance, APayloadThatCannotBeLoadedIsTheAnswer) {
  // Points the setting at a company that does not exist, so loading the payload fails after the
  // first group has already run. The second group is then not reached.
  sql_run(h_, "INSERT INTO app_settings (key, value) VALUES ('active_company_id', 'vanished')");
  auto payload = run(MaintenanceSteps{{step("before")}, {step("after")}});
  ASSERT_FALSE(payload);
  EXPECT_EQ(payload.error().kind, AppError::Kind::NotFound);
  EXPECT_EQ(calls_, (std::vector<std::string>{"before@-"}));
}

TEST_F(BootstrapMaintenance, ACallerThatFindsAPassRunningGetsThePayloadWithoutASecondPass) {
  const auto id = create_company(h_);
  std::promise<void> entered;
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<int> runs = 0;
  const MaintenanceSteps slow{{{"slow",
                                [&](const MaintenanceContext&) -> Status {
                                  // Only the first run signals and waits. A promise can be set
                                  // once, so a second set_value would throw when the last call of
                                  // this test runs the step again.
                                  if (++runs == 1) {
                                    entered.set_value();
                                    released.wait();
                                  }
                                  return {};
                                }}},
                              {}};
  auto entered_future = entered.get_future();
  auto first = std::async(std::launch::async, [&] { return run(slow); });
  const bool running = entered_future.wait_for(std::chrono::seconds(30)) == std::future_status::ready;

  // The second caller must not wait for the running pass.
  auto second = std::async(std::launch::async, [&] { return run(slow); });
  const bool answered_at_once = second.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  // The count is taken before the release, while the first pass is still held. The release has to
  // come before first.get(), which would otherwise wait for ever, and the assertions come after
  // both calls have ended, because a future from std::async blocks in its destructor.
  const int runs_meanwhile = runs;
  if (running) release.set_value();
  auto meanwhile = second.get();
  auto answered = first.get();

  ASSERT_TRUE(running);
  EXPECT_TRUE(answered_at_once);
  ASSERT_TRUE(meanwhile) << meanwhile.error().diagnostic();
  EXPECT_EQ(meanwhile->active_company_id, id);
  EXPECT_EQ(runs_meanwhile, 1);
  ASSERT_TRUE(answered) << answered.error().diagnostic();
  EXPECT_EQ(answered->active_company_id, id);

  // Once the pass is over, the next caller runs one again.
  ASSERT_TRUE(run(slow));
  EXPECT_EQ(runs, 2);
}

// Every command, and one that runs the pass with the steps a test sets.
const MaintenanceSteps* command_steps = nullptr;
// Reads command_steps without a null check, so a test has to set it before calling test_pass and
// keep the steps alive until the pass has ended.
Result<bootstrap::BootstrapPayload> run_command_pass(cmd::AppState& state) {
  return bootstrap::run_maintenance_pass(*state.pool, state.data_dir, *command_steps);
}
// Built once, on first use, as a copy of the full command table with test_pass added, so the
// ordinary commands such as company creation work in the same harness.
const cmd::CommandTable& pass_table() {
  static const cmd::CommandTable table = [] {
    cmd::CommandTable t = cmd::command_table();
    t.add<&run_command_pass>("test_pass", cmd::Mode::Async);
    return t;
  }();
  return table;
}

TEST(BootstrapMaintenanceCommand, TheStepsAfterThePayloadFollowItsAnswerAndHoldThePass) {
  CommandHarness h(pass_table());
  const auto id = create_company(h);
  std::promise<void> entered;
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<int> runs = 0;
  const MaintenanceSteps steps{{},
                               {{"evaluate",
                                 [&](const MaintenanceContext& c) -> Status {
                                   EXPECT_EQ(c.active_company_id, id);
                                   if (++runs == 1) {
                                     entered.set_value();
                                     released.wait();
                                   }
                                   return fail(AppError::file("no bus"));
                                 }}}};
  command_steps = &steps;

  std::promise<cmd::CommandAnswer> answer;
  std::promise<void> finished;
  auto answered = answer.get_future();
  auto ended = finished.get_future();
  // The first callback takes the answer and the second marks the end of the whole command. The
  // step is held open between them, which is what lets the test see that the answer does not wait
  // for it.
  h.dispatcher().invoke_text(
      "test_pass", "{}", [&](cmd::CommandAnswer a) { answer.set_value(std::move(a)); },
      [&] { finished.set_value(); });
  // The answer comes while the step after it still runs.
  const bool answered_first = answered.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  const bool step_running = entered.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  // A caller meanwhile finds the pass running: the payload, no second run.
  auto meanwhile = h.call("test_pass");
  const int runs_meanwhile = runs;
  release.set_value();
  // The failure is recorded after the step returns, so the record can be read only once the
  // command has ended. The step also uses locals of this test by reference.
  ended.wait();

  ASSERT_TRUE(answered_first);
  const auto first = answered.get();
  ASSERT_EQ(first.kind, cmd::CommandAnswer::Kind::Success) << first.body;
  EXPECT_EQ(nlohmann::json::parse(first.body)["activeCompanyId"], id);
  EXPECT_TRUE(step_running);
  ASSERT_TRUE(meanwhile.ok()) << meanwhile.text;
  EXPECT_EQ(meanwhile.json["activeCompanyId"], id);
  EXPECT_EQ(runs_meanwhile, 1);
  EXPECT_EQ(bootstrap::last_maintenance_failures(), (std::vector<std::string>{"evaluate: file"}))
      << "recorded once it has run";

  // Once the step has ended, the next call runs a pass again.
  ASSERT_TRUE(h.call("test_pass").ok());
  EXPECT_EQ(runs, 2);
  // The steps are a local of this test, so the pointer is cleared before they go out of scope.
  command_steps = nullptr;
}

TEST_F(BootstrapMaintenance, TheCommandAnswersThePayloadAfterThePass) {
  const auto id = create_company(h_);
  auto r = h_.call("bootstrap_get");
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["activeCompanyId"], id);
  EXPECT_TRUE(bootstrap::last_maintenance_failures().empty());
}

}  // namespace
}  // namespace tallowen::testing::companies
