// Fifty clients writing at once, and the program killed among their writes
// (SIGKILL: no shutdown of any kind): every write it answered is in the
// database at the next start.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "infrastructure/database/database.hpp"
#include "infrastructure/database/records.hpp"
#include "shell/child_process.hpp"
#include "support/temp_dir.hpp"

namespace tallowen::shell {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::TempDir;

struct Program {
  std::unique_ptr<ChildProcess> process;
  int port = 0;
  std::string cookie;
};

Program start(const fs::path& data_dir) {
  Program p;
  p.process = std::make_unique<ChildProcess>(std::vector<std::string>{"--headless", "--data-dir", data_dir.string()});
  auto line = p.process->read_line();
  EXPECT_TRUE(line) << p.process->stderr_text();
  if (!line) return p;
  auto ready = testing::parse_ready_line(*line);
  EXPECT_TRUE(ready) << *line;
  if (!ready) return p;
  p.port = ready->port;
  httplib::Client c("127.0.0.1", p.port);
  auto res = c.Get(ready->path_and_query);
  EXPECT_TRUE(res && res->status == 303);
  if (res) p.cookie = res->get_header_value("Set-Cookie").substr(0, res->get_header_value("Set-Cookie").find(';'));
  return p;
}

httplib::Result invoke(const Program& p, const std::string& command, const nlohmann::json& args) {
  httplib::Client c("127.0.0.1", p.port);
  c.set_read_timeout(120, 0);
  return c.Post("/ipc/" + command, {{"Cookie", p.cookie}, {"X-Tallowen-Invoke", "1"}}, args.dump(),
                "application/json");
}

TEST(KilledWriters, EveryAnsweredWriteOfFiftyClientsSurvivesAKill) {
  constexpr int clients = 50;
  constexpr int answered_before_kill = 400;
  TempDir tmp;
  const fs::path data = tmp.path() / "data";
  auto program = start(data);
  ASSERT_GT(program.port, 0);
  auto company = invoke(program, "company_create",
                        {{"input", {{"name", "Busy Trading"}, {"currencyCode", "MYR"}, {"locale", "en-MY"}}}});
  ASSERT_TRUE(company && company->status == 200) << (company ? company->body : "no answer");
  const std::string company_id = nlohmann::json::parse(company->body)["activeCompanyId"];

  std::mutex mutex;
  std::condition_variable enough;
  std::set<std::string> answered;  // ids of the vendors whose creation was answered
  std::vector<std::string> refusals;  // answers other than success while the program ran
  std::atomic<bool> killed{false};
  std::vector<std::thread> writers;
  for (int t = 0; t < clients; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; !killed; ++i) {
        const nlohmann::json args{
            {"input", {{"companyId", company_id}, {"name", "Vendor " + std::to_string(t) + "-" + std::to_string(i)}}}};
        auto res = invoke(program, "expense_vendor_save", args);
        std::lock_guard guard(mutex);
        if (res && res->status == 200) {
          answered.insert(nlohmann::json::parse(res->body)["id"].get<std::string>());
          if (answered.size() >= answered_before_kill) enough.notify_all();
        } else if (res && !killed) {
          refusals.push_back(res->body);
        }
      }
    });
  }
  {
    std::unique_lock lock(mutex);
    enough.wait(lock, [&] { return answered.size() >= answered_before_kill; });
    // Killed while the writers go on.
    killed = true;
    program.process->stop(SIGKILL);
  }
  for (auto& w : writers) w.join();
  // Writers wait for each other rather than fail; how long they may wait
  // depends on the machine, so refusals are shown, not counted as faults
  // here (the busy-writers benchmark measures them).
  for (const auto& refusal : refusals) std::printf("refused while running: %s\n", refusal.c_str());

  // The next start finds every answered write.
  auto again = start(data);
  ASSERT_GT(again.port, 0);
  again.process->stop();
  auto pool = db::initialize_database((data / "tallowen.sqlite").string());
  ASSERT_TRUE(pool) << pool.error().diagnostic();
  auto conn = (*pool)->acquire();
  ASSERT_TRUE(conn);
  std::set<std::string> kept;
  {
    auto stmt = (*conn)->prepare("SELECT id FROM vendors");
    ASSERT_TRUE(stmt);
    while (*stmt->step()) kept.insert(std::string(stmt->column_text(0)));
  }
  std::vector<std::string> lost;
  for (const auto& id : answered)
    if (!kept.contains(id)) lost.push_back(id);
  EXPECT_EQ(lost, std::vector<std::string>{});
  EXPECT_GE(answered.size(), static_cast<std::size_t>(answered_before_kill));
}

}  // namespace
}  // namespace tallowen::shell
