// What the start did with a staged restore, as the page asks for it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "commands/command_list.hpp"
#include "infrastructure/database/database.hpp"
#include "infrastructure/database/records.hpp"
#include "shell/setup.hpp"
#include "support/temp_dir.hpp"

namespace tallowen::shell {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

void stage_text_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// The dispatcher answers through a callback, so a promise carries the body back and get() blocks
// until it is set. That wait also keeps the captured promise alive for the callback, which may set
// it only once.
std::string answer_of(cmd::AppState& state, const std::string& command) {
  cmd::Dispatcher dispatcher(cmd::command_table(), &state, 1);
  std::promise<cmd::CommandAnswer> answer;
  auto future = answer.get_future();
  dispatcher.invoke_text(command, "{}", [&](cmd::CommandAnswer a) { answer.set_value(std::move(a)); });
  return future.get().body;
}

TEST(ShellSetupRestoreStatus, TheStartSaysWhetherItAppliedAStagedRestoreOrPutTheDataBack) {
  struct Case {
    std::string name;
    std::string staged;  // "database", "not a database", or nothing staged
    std::string answer;
  };
  const std::vector<Case> cases{
      {"nothing staged", "", R"({"atStart":"none"})"},
      {"a staged database", "database", R"({"atStart":"applied"})"},
      {"a staged file that is no database", "not a database", R"({"atStart":"reverted"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path d = dir.path();
    // Live data exists in each case, so a staged file that cannot be used has something to give
    // way to.
    ASSERT_TRUE(db::initialize_database((d / "tallowen.sqlite").string()));
    if (c.staged == "database") {
      ASSERT_TRUE(db::initialize_database((d / "restore.pending.sqlite").string()));
    }
    if (c.staged == "not a database") stage_text_file(d / "restore.pending.sqlite", "not a database at all");
    // Staging has to be finished by now, because the swap or its undo happens inside this call.
    auto state = setup_application(d.string());
    ASSERT_TRUE(state) << state.error();
    // The question goes to the very state this start returned. A file that is no database still
    // lets the start succeed, so only this answer tells "reverted" from "applied".
    EXPECT_EQ(answer_of(**state, "backup_restore_status"), c.answer);
  }
}

}  // namespace
}  // namespace tallowen::shell
