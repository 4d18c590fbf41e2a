// A backup through the running program as the page moves it: made, fetched
// from the download route, sent back on the upload route, restored from the
// upload and applied at the next start, the program growing by a small part
// of the file while it comes and goes.

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/connection.hpp"
#include "infrastructure/database/records.hpp"
#include "shell/child_process.hpp"
#include "support/command_harness.hpp"
#include "support/temp_dir.hpp"

namespace tallowen::shell {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using testing::ChildProcess;
using testing::TempDir;

std::size_t resident_peak_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6));
  return 0;
}

void restart_resident_peak(pid_t pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

// How far the resident peak rose above `before` (the kernel's counts may
// read a few pages lower a moment later: that is no rise).
std::size_t peak_growth_kib(pid_t pid, std::size_t before) {
  const std::size_t peak = resident_peak_kib(pid);
  return peak > before ? peak - before : 0;
}

// The program on the folder, signed in.
struct SignedIn {
  std::unique_ptr<ChildProcess> process;
  int port = 0;
  std::string cookie;

  explicit SignedIn(const fs::path& data) {
    process = std::make_unique<ChildProcess>(std::vector<std::string>{"--headless", "--data-dir", data.string()});
    const auto line = process->read_line();
    const auto ready = line ? testing::parse_ready_line(*line) : std::nullopt;
    EXPECT_TRUE(ready) << process->stderr_text();
    if (!ready) return;
    port = ready->port;
    auto res = client().Get(ready->path_and_query);
    EXPECT_TRUE(res && res->status == 303);
    if (res) cookie = res->get_header_value("Set-Cookie").substr(0, res->get_header_value("Set-Cookie").find(';'));
  }
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(300, 0);
    c.set_write_timeout(300, 0);
    return c;
  }
  httplib::Headers headers() const { return {{"Cookie", cookie}, {"X-Tallowen-Invoke", "1"}}; }
  Json call(const std::string& command, const Json& args) const {
    auto res = client().Post("/ipc/" + command, headers(), args.dump(), "application/json");
    EXPECT_TRUE(res && res->status == 200) << command << ": " << (res ? res->body : std::string("no answer"));
    return res && res->status == 200 ? Json::parse(res->body) : Json();
  }
};

TEST(ShellProgramTransfer, ABackupLeavesAndComesBackAsAFileAndIsAppliedAtTheNextStart) {
  TempDir tmp;
  const fs::path data = tmp.path();
  fs::copy_file(testing::migrated_template(), data / "tallowen.sqlite");
  {
    // Settings rows that do not compress, so that the backup file is tens of
    // megabytes (in a table of the schema: a restore refuses tables of its own).
    auto conn = db::Connection::open((data / "tallowen.sqlite").string());
    ASSERT_TRUE(conn);
    ASSERT_TRUE((*conn)->exec_script(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<512) "
        "INSERT INTO app_settings(key, value) SELECT 'ballast.' || i, randomblob(65536) FROM n;"));
  }
  std::string file;
  {
    SignedIn run(data);
    ASSERT_FALSE(run.cookie.empty());
    const Json company =
        run.call("company_create", {{"input", {{"name", "Harbour Trading"}, {"currencyCode", "MYR"}, {"locale", "en-MY"}}}});
    const Json made = run.call("backup_create", {{"input", {{"companyId", company["activeCompanyId"]}}}});
    ASSERT_TRUE(made.contains("downloadId")) << made.dump();
    const pid_t pid = run.process->pid();

    restart_resident_peak(pid);
    std::size_t before = resident_peak_kib(pid);
    auto fetched = run.client().Get("/download/" + made["downloadId"].get<std::string>(), {{"Cookie", run.cookie}});
    ASSERT_TRUE(fetched);
    ASSERT_EQ(fetched->status, 200);
    file = std::move(fetched->body);
    ASSERT_GT(file.size(), std::size_t{40} << 20);
    EXPECT_EQ(made["sizeBytes"], file.size());
    EXPECT_EQ(made["sha256"], crypto::sha256_hex(file));
    EXPECT_LT(peak_growth_kib(pid, before), std::size_t{16} << 10) << "the download was held in memory";

    restart_resident_peak(pid);
    before = resident_peak_kib(pid);
    auto sent = run.client().Post("/ipc/shell%3Aupload", run.headers(), file, "application/octet-stream");
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->status, 200) << sent->body;
    EXPECT_LT(peak_growth_kib(pid, before), std::size_t{16} << 10) << "the upload was held in memory";
    const Json restored =
        run.call("backup_restore", {{"input", {{"uploadId", Json::parse(sent->body)["uploadId"]}}}});
    EXPECT_EQ(restored["restartRequired"], true);
    EXPECT_TRUE(fs::exists(data / "restore.pending.sqlite"));
    EXPECT_EQ(run.call("backup_restore_status", Json::object())["atStart"], "none");
  }
  // Nothing of the transfer is left in the working folder.
  EXPECT_TRUE(fs::is_empty(data / "tmp"));
  SignedIn next(data);
  EXPECT_EQ(next.call("backup_restore_status", Json::object())["atStart"], "applied");
  EXPECT_EQ(next.call("bootstrap_get", Json::object())["companies"][0]["name"], "Harbour Trading");
}

}  // namespace
}  // namespace tallowen::shell
