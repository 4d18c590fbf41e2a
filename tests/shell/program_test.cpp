#include <gtest/gtest.h>
#include <httplib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "shell/child_process.hpp"
#include "support/build_paths.hpp"
#include "shell/raw_connection.hpp"
#include "support/command_harness.hpp"
#include "support/temp_dir.hpp"

namespace tallowen::shell {
namespace {

namespace fs = std::filesystem;

// Waits for a file that a program started by the test writes last, by
// renaming it into place; the bound only keeps a broken run from hanging.
bool wait_for_file(const fs::path& path) {
  for (int i = 0; i < 1200 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return fs::exists(path);
}
using testing::ChildProcess;
using testing::RawConnection;
using testing::TempDir;

std::string fixture_program() { return (tallowen::testing::binary_dir() / "tallowen_fixture_program").string(); }

// A data folder holding a migrated database, so that a start skips the
// schema steps.
fs::path seeded(const fs::path& data_dir) {
  fs::create_directories(data_dir);
  fs::copy_file(testing::migrated_template(), data_dir / "tallowen.sqlite");
  return data_dir;
}

// A field of /proc/PID/status ("VmHWM" -> "123456 kB").
std::string proc_status(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with(field + ":")) continue;
    const auto value = line.find_first_not_of(" \t", field.size() + 1);
    return value == std::string::npos ? std::string() : line.substr(value);
  }
  return {};
}

std::size_t proc_status_kib(pid_t pid, const std::string& field) { return std::stoul(proc_status(pid, field)); }

struct Running {
  std::unique_ptr<ChildProcess> process;
  testing::ReadyLine ready;
};

Running start_headless(const fs::path& data_dir, std::map<std::string, std::string> env = {},
                       std::vector<std::string> extra = {}) {
  std::vector<std::string> args{"--headless", "--data-dir", data_dir.string()};
  args.insert(args.end(), extra.begin(), extra.end());
  Running r{std::make_unique<ChildProcess>(args, std::move(env)), {}};
  auto line = r.process->read_line();
  EXPECT_TRUE(line) << r.process->stderr_text();
  if (line) {
    auto parsed = testing::parse_ready_line(*line);
    EXPECT_TRUE(parsed) << *line;
    if (parsed) r.ready = *parsed;
  }
  return r;
}

std::string sign_in(int port, const std::string& path_and_query) {
  httplib::Client c("127.0.0.1", port);
  auto res = c.Get(path_and_query);
  EXPECT_TRUE(res);
  if (!res) return {};
  EXPECT_EQ(res->status, 303);
  const auto cookie = res->get_header_value("Set-Cookie");
  return cookie.substr(0, cookie.find(';'));
}

httplib::Result invoke(int port, const std::string& cookie, const std::string& command) {
  httplib::Client c("127.0.0.1", port);
  c.set_read_timeout(60, 0);
  return c.Post("/ipc/" + command, {{"Cookie", cookie}, {"X-Tallowen-Invoke", "1"}}, "{}", "application/json");
}

TEST(ShellProgram, HeadlessServesCommandsAfterSignInOnly) {
  TempDir tmp;
  const auto data = tmp.path() / "nested" / "data";
  auto run = start_headless(data, {{"XDG_CACHE_HOME", (tmp.path() / "cache").string()}});
  ASSERT_GT(run.ready.port, 0);
  // The ready line is the very first output.
  EXPECT_TRUE(run.process->stdout_text().starts_with("Tallowen is ready at http://127.0.0.1:"));
  struct stat st {};
  ASSERT_EQ(::stat(data.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(fs::exists(data / "tallowen.sqlite"));

  const int port = run.ready.port;
  httplib::Client c("127.0.0.1", port);
  // Refusals before and without the session.
  auto refused = c.Post("/ipc/system_info_get", {{"X-Tallowen-Invoke", "1"}}, "{}", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);

  const auto cookie = sign_in(port, run.ready.path_and_query);
  ASSERT_FALSE(cookie.empty());
  auto info = invoke(port, cookie, "system_info_get");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->status, 200);
  const auto json = nlohmann::json::parse(info->body);
  EXPECT_EQ(json["platform"], "linux");
  EXPECT_EQ(json["appVersion"], "1.0.5");

  // The token is spent; foreign Host, foreign Origin and a missing header are refused.
  EXPECT_EQ(c.Get(run.ready.path_and_query)->status, 403);
  const std::vector<httplib::Headers> bad{
      {{"Cookie", cookie}},
      {{"Cookie", cookie}, {"X-Tallowen-Invoke", "1"}, {"Origin", "https://evil.example"}},
      {{"Cookie", cookie}, {"X-Tallowen-Invoke", "1"}, {"Host", "evil.example:" + std::to_string(port)}},
  };
  for (const auto& headers : bad) {
    auto res = c.Post("/ipc/system_info_get", headers, "{}", "application/json");
    ASSERT_TRUE(res);
    EXPECT_TRUE(res->status == 401 || res->status == 403) << res->status;
    EXPECT_TRUE(res->get_header_value("Content-Type").starts_with("text/plain"));
  }
  EXPECT_EQ(invoke(port, cookie, "no_such_command")->body, "Command no_such_command not found");

  // Nothing secret is written to the data folder or the logs.
  const std::string token = run.ready.path_and_query.substr(std::string("/?token=").size());
  run.process->stop();
  EXPECT_EQ(run.process->stderr_text().find(token), std::string::npos);
  EXPECT_EQ(run.process->stderr_text().find(cookie.substr(cookie.find('=') + 1)), std::string::npos);
}

TEST(ShellProgram, TwoProgramsOnTwoFoldersRunSideBySide) {
  TempDir a, b;
  auto first = start_headless(a.path());
  auto second = start_headless(b.path());
  ASSERT_GT(first.ready.port, 0);
  ASSERT_GT(second.ready.port, 0);
  EXPECT_NE(first.ready.port, second.ready.port);
  EXPECT_NE(first.ready.path_and_query, second.ready.path_and_query);
  const auto cookie_a = sign_in(first.ready.port, first.ready.path_and_query);
  const auto cookie_b = sign_in(second.ready.port, second.ready.path_and_query);
  EXPECT_EQ(invoke(first.ready.port, cookie_a, "system_info_get")->status, 200);
  EXPECT_EQ(invoke(second.ready.port, cookie_b, "system_info_get")->status, 200);
  // One program's session opens nothing in the other.
  EXPECT_EQ(invoke(second.ready.port, cookie_a, "system_info_get")->status, 401);
}

TEST(ShellProgram, PortOptionAndPageFromTheAssetStore) {
  int port = 0;
  {  // a port that is free now
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    ::close(sock);
  }
  TempDir tmp;
  // The test build of the program: the same start, with the test page embedded.
  ChildProcess child({"--headless", "--data-dir", tmp.path().string(), "--port", std::to_string(port)}, {},
                     fixture_program());
  auto line = child.read_line();
  ASSERT_TRUE(line) << child.stderr_text();
  auto ready = testing::parse_ready_line(*line);
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->port, port);
  httplib::Client c("127.0.0.1", port);
  auto page = c.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("Tallowen test page"), std::string::npos);
  EXPECT_NE(page->get_header_value("Content-Security-Policy").find("script-src 'self' 'sha256-"), std::string::npos);

  // A second program cannot take the same port, and says so.
  TempDir other;
  ChildProcess clash({"--headless", "--data-dir", other.path().string(), "--port", std::to_string(port)});
  ASSERT_EQ(clash.wait_exit(), std::optional<int>(1));
  EXPECT_EQ(clash.stdout_text(), "");
  EXPECT_TRUE(clash.stderr_text().starts_with("failed to run Tallowen: cannot bind 127.0.0.1:")) << clash.stderr_text();
}

TEST(ShellProgram, SetUpFailureEndsWithItsMessageAndNothingOnStandardOutput) {
  TempDir tmp;
  std::ofstream(tmp.path() / "file") << "x";
  ChildProcess child({"--headless", "--data-dir", (tmp.path() / "file" / "data").string()});
  const auto code = child.wait_exit();
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 1);
  EXPECT_EQ(child.stdout_text(), "");
  EXPECT_EQ(child.stderr_text(),
            "Failed to setup app: error encountered during setup hook: Not a directory (os error 20)\n");
}

TEST(ShellProgram, AStagedRestoreIsSwappedInAtTheNextStart) {
  TempDir tmp;
  seeded(tmp.path());
  fs::copy_file(testing::migrated_template(), tmp.path() / "restore.pending.sqlite");
  fs::create_directories(tmp.path() / "attachments");
  std::ofstream(tmp.path() / "attachments" / "old.txt") << "old";
  fs::create_directories(tmp.path() / "restore.pending.attachments");
  std::ofstream(tmp.path() / "restore.pending.attachments" / "restored.txt") << "restored";

  auto run = start_headless(tmp.path());
  ASSERT_GT(run.ready.port, 0);
  EXPECT_FALSE(fs::exists(tmp.path() / "restore.pending.sqlite"));
  EXPECT_FALSE(fs::exists(tmp.path() / "restore.pending.attachments"));
  EXPECT_TRUE(fs::exists(tmp.path() / "tallowen.pre-restore.sqlite"));
  EXPECT_TRUE(fs::exists(tmp.path() / "attachments" / "restored.txt"));
  EXPECT_TRUE(fs::exists(tmp.path() / "attachments.pre-restore" / "old.txt"));
  const auto cookie = sign_in(run.ready.port, run.ready.path_and_query);
  EXPECT_EQ(invoke(run.ready.port, cookie, "system_info_get")->status, 200);
}

TEST(ShellProgram, EndsWhenTerminatedRightAfterTheReadyLine) {
  // Twenty starts, ten at a time; each gets SIGTERM as soon as its ready
  // line is read (the server must accept at once). Every one ends, with
  // success. (The bridge's own start and stop are tried fifty times in its
  // tests; bench/server_limits.py measures how soon the program ends.)
  constexpr int starts = 20, together = 10;
  std::vector<std::chrono::milliseconds> took(starts);
  std::vector<std::optional<int>> codes(starts);
  for (int first = 0; first < starts; first += together) {
    std::vector<std::thread> threads;
    for (int i = first; i < first + together; ++i) {
      threads.emplace_back([&, i] {
        TempDir tmp;
        ChildProcess child({"--headless", "--data-dir", seeded(tmp.path() / "data").string()},
                           {{"ASAN_OPTIONS", "detect_leaks=0"}});
        auto line = child.read_line();
        const auto ready = line ? testing::parse_ready_line(*line) : std::nullopt;
        if (!ready) return;
        RawConnection probe(ready->port);
        if (!probe.connected()) return;
        const auto sent = std::chrono::steady_clock::now();
        child.signal(SIGTERM);
        codes[i] = child.wait_exit(std::chrono::seconds(10));
        took[i] = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
      });
    }
    for (auto& t : threads) t.join();
  }
  for (int i = 0; i < starts; ++i) EXPECT_EQ(codes[i], std::optional<int>(0)) << "start " << i;
  std::sort(took.begin(), took.end());
  std::printf("ended after SIGTERM: median %lld ms, slowest %lld ms\n", static_cast<long long>(took[starts / 2].count()),
              static_cast<long long>(took.back().count()));
}

TEST(ShellProgram, AStreamedRequestIsRefusedWithinASmallBound) {
  TempDir tmp;
  auto run = start_headless(seeded(tmp.path()));
  ASSERT_GT(run.ready.port, 0);
  const pid_t pid = run.process->pid();
  std::ofstream(("/proc/" + std::to_string(pid) + "/clear_refs").c_str()) << "5";  // restart the peak
  const std::size_t before = proc_status_kib(pid, "VmHWM");
  constexpr std::size_t offered = std::size_t{256} << 20;
  for (const std::string& head : {std::string("GET /"),
                                 "POST /ipc/system_info_get HTTP/1.1\r\nHost: 127.0.0.1:" +
                                     std::to_string(run.ready.port) +
                                     "\r\nX-Tallowen-Invoke: 1\r\nContent-Length: 268435456\r\n\r\n"}) {
    RawConnection c(run.ready.port);
    EXPECT_LT(c.stream(head, offered), offered) << head.substr(0, 20);
  }
  // The program grew by a small part of what was offered (the kernel's
  // counts may read a few pages lower a moment later: that is no growth).
  const std::size_t peak = proc_status_kib(pid, "VmHWM");
  EXPECT_LT(peak > before ? peak - before : 0, std::size_t{32} << 10);
}

TEST(ShellProgram, BrowserModeOpensAPrivateRedirectFileAndRemovesItAfterSignIn) {
  TempDir tmp;
  const auto bin = tmp.path() / "bin";
  const auto runtime = tmp.path() / "runtime";
  fs::create_directories(bin);
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  // A stand-in for the desktop's opener: records what it was given.
  const auto log = tmp.path() / "opened";
  {
    std::ofstream script(bin / "xdg-open");
    script << "#!/bin/sh\n"
           << "printf '%s\\n' \"$@\" > '" << log.string() << ".args'\n"
           << "stat -c %a \"$1\" > '" << log.string() << ".mode'\n"
           << "cat \"$1\" > '" << log.string() << ".tmp'\n"
           << "mv '" << log.string() << ".tmp' '" << log.string() << ".html'\n";
  }
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  ChildProcess child({"--browser", "--data-dir", (tmp.path() / "data").string()},
                     {{"PATH", bin.string() + ":/usr/bin:/bin"}, {"XDG_RUNTIME_DIR", runtime.string()}});
  auto line = child.read_line();
  ASSERT_TRUE(line) << child.stderr_text();
  auto ready = testing::parse_ready_line(*line);
  ASSERT_TRUE(ready);
  ASSERT_TRUE(wait_for_file(log.string() + ".html"));

  auto read = [](const std::string& p) {
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  };
  const std::string token = ready->path_and_query.substr(std::string("/?token=").size());
  const std::string args = read(log.string() + ".args");
  EXPECT_TRUE(args.starts_with(runtime.string() + "/tallowen-open-")) << args;
  EXPECT_EQ(args.find(token), std::string::npos);  // never on a command line
  EXPECT_EQ(read(log.string() + ".mode"), "600\n");
  EXPECT_NE(read(log.string() + ".html").find(token), std::string::npos);

  const std::string opened = args.substr(0, args.find('\n'));
  EXPECT_TRUE(fs::exists(opened));
  EXPECT_FALSE(sign_in(ready->port, ready->path_and_query).empty());
  EXPECT_FALSE(fs::exists(opened));
}

std::string octal_mode(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return "missing";
  char text[8];
  std::snprintf(text, sizeof text, "%04o", st.st_mode & 07777);
  return text;
}

// A stand-in for the desktop's opener (xdg-open first on PATH) that writes
// what a shell command prints to a file, and a generated PDF for the page to
// open with it.
struct OpenerStandIn {
  OpenerStandIn(const fs::path& root, const std::string& command) : root(root), log(root / "opener.log") {
    fs::create_directories(root / "bin");
    fs::create_directories(generated());
    std::ofstream(generated() / "invoice.pdf") << "%PDF-1.4\n";
    {
      std::ofstream script(root / "bin" / "xdg-open");
      script << "#!/bin/sh\n"
             << command << " > '" << log.string() << ".tmp'\n"
             << "mv '" << log.string() << ".tmp' '" << log.string() << "'\n";
    }
    fs::permissions(root / "bin" / "xdg-open", fs::perms::owner_all);
  }
  fs::path generated() const { return root / "cache" / "com.tallowen.app" / "generated"; }
  std::map<std::string, std::string> env() const {
    return {{"PATH", (root / "bin").string() + ":/usr/bin:/bin"}, {"XDG_CACHE_HOME", (root / "cache").string()}};
  }
  // Opens the PDF through the page's opener command; what the stand-in wrote.
  std::string open_pdf(const Running& run) {
    fs::remove(log);
    const auto cookie = sign_in(run.ready.port, run.ready.path_and_query);
    httplib::Client c("127.0.0.1", run.ready.port);
    auto res = c.Post("/ipc/plugin:opener%7Copen_path", {{"Cookie", cookie}, {"X-Tallowen-Invoke", "1"}},
                      nlohmann::json{{"path", (generated() / "invoice.pdf").string()}}.dump(), "application/json");
    EXPECT_TRUE(res && res->status == 200) << (res ? res->body : "no answer");
    EXPECT_TRUE(wait_for_file(log));
    std::ifstream in(log);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path root;
  fs::path log;
};

TEST(ShellProgram, FilesAndFoldersItCreatesAreForItsUserAlone) {
  TempDir tmp;
  // A data folder that exists already and that others may read, with a
  // database that an earlier version left readable by them.
  const auto shared = tmp.path() / "shared";
  fs::create_directories(shared);
  fs::permissions(shared, fs::perms(0755));
  fs::copy_file(testing::migrated_template(), shared / "tallowen.sqlite");
  fs::permissions(shared / "tallowen.sqlite", fs::perms(0644));
  std::ofstream(shared / "tallowen.sqlite-journal");  // a journal of zero bytes is no hot journal
  fs::permissions(shared / "tallowen.sqlite-journal", fs::perms(0644));
  OpenerStandIn opener(tmp.path(), "umask");
  const mode_t own = ::umask(0);
  ::umask(own);

  for (const auto& data : {shared, tmp.path() / "new" / "data"}) {
    SCOPED_TRACE(data.string());
    auto run = start_headless(data, opener.env());
    ASSERT_GT(run.ready.port, 0);
    EXPECT_EQ(proc_status(run.process->pid(), "Umask"), "0077");
    EXPECT_EQ(octal_mode(data / "tallowen.sqlite"), "0600");
    if (data != shared) { EXPECT_EQ(octal_mode(data), "0700"); }
    if (fs::exists(data / "tallowen.sqlite-journal")) { EXPECT_EQ(octal_mode(data / "tallowen.sqlite-journal"), "0600"); }
    // A program it starts keeps the file-creation mask of its user.
    const std::string recorded = opener.open_pdf(run);
    ASSERT_FALSE(recorded.empty());
    EXPECT_EQ(std::stoul(recorded, nullptr, 8), own);
  }
}

TEST(ShellProgram, AProgramOpenedDuringACommandInheritsNoConnection) {
  TempDir tmp;
  OpenerStandIn opener(tmp.path(), "ls -l /proc/$$/fd");  // the descriptors it was given
  auto run = start_headless(tmp.path() / "data", opener.env());
  ASSERT_GT(run.ready.port, 0);
  const std::string listing = opener.open_pdf(run);
  ASSERT_FALSE(listing.empty());
  // An inherited connection stays open for as long as the opened program
  // (a PDF viewer, a mail application) lives, whatever the server does.
  EXPECT_EQ(listing.find("socket:"), std::string::npos) << listing;
}

TEST(ShellProgram, ServingWithoutAWindowMapsNoWindowLibraries) {
  // The window's libraries are opened only for a window: not when serving
  // alone, not for the browser, and not when no display is named (the page
  // then goes to the browser), even where the build has the window.
  struct Case {
    std::vector<std::string> args;
    std::string display;
  };
  const std::vector<Case> cases{
      {{"--headless"}, ":7"},
      {{"--browser"}, ":7"},
      {{}, ""},
  };
  for (const auto& [args, display] : cases) {
    SCOPED_TRACE((args.empty() ? std::string("no option") : args.front()) + ", DISPLAY=" + display);
    TempDir tmp;
    // A stand-in for the desktop's opener, so that no browser opens.
    fs::create_directories(tmp.path() / "bin");
    std::ofstream(tmp.path() / "bin" / "xdg-open") << "#!/bin/sh\nexit 0\n";
    fs::permissions(tmp.path() / "bin" / "xdg-open", fs::perms::owner_all);
    fs::create_directories(tmp.path() / "runtime");
    fs::permissions(tmp.path() / "runtime", fs::perms::owner_all);
    std::vector<std::string> argv = args;
    argv.insert(argv.end(), {"--data-dir", seeded(tmp.path() / "data").string()});
    ChildProcess child(argv, {{"DISPLAY", display},
                              {"WAYLAND_DISPLAY", ""},
                              {"PATH", (tmp.path() / "bin").string() + ":/usr/bin:/bin"},
                              {"XDG_RUNTIME_DIR", (tmp.path() / "runtime").string()},
                              {"XDG_CACHE_HOME", (tmp.path() / "cache").string()}});
    auto line = child.read_line();
    ASSERT_TRUE(line && testing::parse_ready_line(*line)) << child.stderr_text();
    EXPECT_FALSE(testing::mapped_files(child.pid()).empty());  // the process is there to look at
    EXPECT_EQ(testing::mapped_window_libraries(child.pid()), std::vector<std::string>{});
    child.stop();
    EXPECT_EQ(child.wait_exit(), std::optional<int>(0)) << child.stderr_text();
  }
}

TEST(ShellProgram, StoredAttachmentsAreNeverServedAsPages) {
  TempDir tmp;
  const auto data = tmp.path() / "data";
  auto run = start_headless(data);
  ASSERT_GT(run.ready.port, 0);
  // Receipts of any type lie in the data folder's attachments folder; the
  // server answers only from the program's own assets.
  fs::create_directories(data / "attachments");
  const std::string marker = "stored-receipt-marker";
  std::ofstream(data / "attachments" / "receipt.svg") << "<svg xmlns='http://www.w3.org/2000/svg'><script>" << marker
                                                      << "</script></svg>";
  std::ofstream(data / "attachments" / "receipt.html") << "<script>" << marker << "</script>";
  httplib::Client c("127.0.0.1", run.ready.port);
  auto page = c.Get("/");
  ASSERT_TRUE(page);
  for (const std::string path : {"/attachments/receipt.svg", "/attachments/receipt.html", "/../attachments/receipt.svg",
                                 "/%2e%2e/attachments/receipt.html", "/assets/../attachments/receipt.svg",
                                 "/data/attachments/receipt.svg"}) {
    SCOPED_TRACE(path);
    auto res = c.Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body.find(marker), std::string::npos);
    EXPECT_EQ(res->body, page->body);  // the page's own document, as for any other unknown path
  }
}

}  // namespace
}  // namespace tallowen::shell
