// Files between the page and the program: uploads written straight to a
// file of the working folder, downloads sent from their file, and the file
// plug-in writing a download where the user chose.

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "shell/bridge_server.hpp"
#include "shell/raw_connection.hpp"
#include "shell/secrets.hpp"
#include "support/temp_dir.hpp"

namespace tallowen::shell {
namespace {

namespace fs = std::filesystem;
using testing::RawConnection;
using testing::TempDir;

// The caps are far apart on purpose of the tests: a body between 1 KiB and 1 MiB passes only if
// uploads are exempt from the command cap.
constexpr std::size_t transfer_body_cap = 1024;
constexpr std::uint64_t transfer_upload_cap = 1 << 20;

std::string file_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The fixed seed gives the same bytes on each run. They take in zeros and line-break values, so
// any handling of the content as text would change it.
std::string noise_bytes(std::size_t n) {
  std::mt19937 random(11);
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(random() & 0xFF);
  return out;
}

// A folder not made yet counts as empty, where a directory iterator would throw.
std::size_t count_entries(const fs::path& dir) {
  if (!fs::exists(dir)) return 0;
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// Static, so the table outlives the dispatchers built on it. It is empty because the transfer
// routes are not commands of the table.
const cmd::CommandTable& no_transfer_commands() {
  static const cmd::CommandTable table;
  return table;
}

// Runs a real BridgeServer on a loopback port and signs in once, so that each test starts with a
// valid session cookie. Tests reach the same TransferFiles object as the server, to offer
// downloads and to collect uploads without a command in between.
class TransferRoutes : public ::testing::Test {
 protected:
  // services() is called while the members are still being built. It uses cache_root and
  // transfers, which are declared before plugins and so already exist.
  explicit TransferRoutes(bool locked = false)
      : dispatcher(no_transfer_commands(), nullptr, 2), gate([] { return Result<bool>(true); }), plugins(capability, services()) {
    BridgeOptions options;
    options.max_body = transfer_body_cap;
    options.limits.work_threads = 2;
    options.transfers = &transfers;
    options.upload_folder = data.path() / "tmp";
    options.max_upload = transfer_upload_cap;
    if (locked) options.app_lock = &gate;
    server = std::make_unique<BridgeServer>(fixture_page_assets(), dispatcher, plugins, "token", options);
    // An ASSERT cannot be used in a constructor, because it returns. The port is known only after
    // the start, so host and the sign-in have to follow it.
    EXPECT_TRUE(server->start());
    host = "127.0.0.1:" + std::to_string(server->port());
    cookie = sign_in();
  }
  // Stops the server while the dispatcher, plug-ins and transfers it refers to still exist.
  ~TransferRoutes() override { server->stop(); }

  PluginHost::Services services() {
    PluginHost::Services s;
    s.app_cache = cache_root.path() / "com.tallowen.app";
    s.transfers = &transfers;
    return s;
  }
  httplib::Client client() {
    httplib::Client c("127.0.0.1", server->port());
    c.set_read_timeout(30, 0);
    return c;
  }
  // Spends the token for a session. The client does not follow redirects by default, so the 303
  // and its cookie stay visible.
  std::string sign_in() {
    auto res = client().Get("/?token=token");
    EXPECT_TRUE(res && res->status == 303);
    if (!res) return {};
    const auto set = res->get_header_value("Set-Cookie");
    // Keeps only the name=value pair: "a=b; Path=/" becomes "a=b", the form a Cookie request
    // header takes.
    return set.substr(0, set.find(';'));
  }
  // What a command request from the page carries; the refusal test below leaves these out or
  // alters them one at a time.
  httplib::Headers credentials() {
    return {{"Cookie", cookie}, {"X-Tallowen-Invoke", "1"}, {"Origin", "http://" + host}};
  }
  // Waits until the server has let go of every upload it was writing.
  void await_upload_folder_empty() {
    while (count_entries(data.path() / "tmp") != 0) std::this_thread::yield();
  }
  // Writes a file and registers it as a download, whose ownership passes to transfers. The id
  // comes back through the parameter and the path as the result, so a test can watch the file
  // disappear. The counter keeps the names of several offers apart.
  fs::path offer(const std::string& name, const std::string& bytes, std::string& id) {
    const fs::path file = data.path() / ("made-" + std::to_string(++offered) + ".bin");
    std::ofstream(file, std::ios::binary) << bytes;
    id = transfers.add_download(
        {std::make_unique<files::RemovedOnExit>(file), name, "application/vnd.tallowen.backup", bytes.size()});
    return file;
  }

  // Members are destroyed in reverse order, so the folders, declared first, outlast the transfers
  // and the server that keep files in them.
  TempDir data;
  TempDir cache_root;
  files::TransferFiles transfers;
  cmd::Dispatcher dispatcher;
  AppLockGate gate;
  Capability capability = Capability::main_window();
  PluginHost plugins;
  std::unique_ptr<BridgeServer> server;
  std::string host;
  std::string cookie;
  int offered = 0;
};

TEST_F(TransferRoutes, AnUploadGoesToAFileOfItsOwnPastTheCommandBodyCap) {
  // 262144 bytes is 256 times the command cap and a quarter of the upload cap.
  const std::string bytes = noise_bytes(256 * 1024);
  ASSERT_GT(bytes.size(), transfer_body_cap);
  struct Case {
    std::string name;
    bool chunked;
  };
  for (const Case& c : {Case{"with its length", false}, Case{"in chunks", true}}) {
    SCOPED_TRACE(c.name);
    auto http = client();
    auto res = c.chunked ? http.Post(
                               "/ipc/shell%3Aupload", credentials(),
                               [&](std::size_t, httplib::DataSink& sink) {
                                 // Without a length given, httplib sends the body in chunks. This
                                 // makes 26 pieces of 10000 bytes and a last one of 2144, so the
                                 // server cannot learn the size beforehand.
                                 for (std::size_t at = 0; at < bytes.size(); at += 10000)
                                   sink.write(bytes.data() + at, std::min<std::size_t>(10000, bytes.size() - at));
                                 sink.done();
                                 return true;
                               },
                               "application/octet-stream")
                         : http.Post("/ipc/shell%3Aupload", credentials(), bytes, "application/octet-stream");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
    const auto id = nlohmann::json::parse(res->body)["uploadId"].get<std::string>();
    EXPECT_TRUE(files::TransferFiles::is_id(id));
    auto file = transfers.take_upload(id);
    ASSERT_TRUE(file);
    // The id in the answer also names the file, which carries the same "upload-" prefix that the
    // clean-up at the start looks for.
    EXPECT_EQ(file->path(), data.path() / "tmp" / ("upload-" + id));
    EXPECT_EQ(file_text(file->path()), bytes);
    struct stat st {};
    ASSERT_EQ(::stat(file->path().c_str(), &st), 0);
    // The mask drops the file type bits; what remains must let the owner read and write and nobody
    // else do anything.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  // An empty body is an empty file for the command to refuse.
  auto res = client().Post("/ipc/shell%3Aupload", credentials(), "", "application/octet-stream");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  auto empty = transfers.take_upload(nlohmann::json::parse(res->body)["uploadId"].get<std::string>());
  ASSERT_TRUE(empty);
  EXPECT_EQ(fs::file_size(empty->path()), 0u);
}

TEST_F(TransferRoutes, UploadsWithoutACommandsCredentialsOrOverTheCapAreRefusedFromTheHeaderAlone) {
  const std::string origin = "http://" + host;
  struct Case {
    std::string name, headers, status;
    // 100000 lies under the 1048576-byte cap, so the first four cases are refused for their
    // headers. Only the last sets a length of its own, one byte over.
    std::uint64_t length = 100000;
  };
  // Each case breaks one rule and meets the others. The last two send no Origin and still get as
  // far as 415 and 413, so a missing Origin is accepted while a foreign one is not.
  const std::vector<Case> cases{
      {"no session", "X-Tallowen-Invoke: 1\r\nContent-Type: application/octet-stream\r\n", "401"},
      {"no invoke header", "Cookie: " + cookie + "\r\nContent-Type: application/octet-stream\r\n", "403"},
      {"foreign origin",
       "Cookie: " + cookie + "\r\nX-Tallowen-Invoke: 1\r\nOrigin: http://evil.example\r\n"
       "Content-Type: application/octet-stream\r\n",
       "403"},
      {"not bytes", "Cookie: " + cookie + "\r\nX-Tallowen-Invoke: 1\r\nContent-Type: application/json\r\n", "415"},
      {"over the upload cap",
       "Cookie: " + cookie + "\r\nX-Tallowen-Invoke: 1\r\nContent-Type: application/octet-stream\r\n", "413",
       transfer_upload_cap + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection raw(server->port());
    // The body is announced and never sent: the answer comes from the header.
    ASSERT_TRUE(raw.send("POST /ipc/shell%3Aupload HTTP/1.1\r\nHost: " + host + "\r\n" + c.headers +
                         "Content-Length: " + std::to_string(c.length) + "\r\n\r\n"));
    // Returns only when the server closes. Keeping the connection open would be wrong here, since
    // the announced body never came and later bytes could not be told from it.
    const std::string answer = raw.read_to_end();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 " + c.status)) << answer.substr(0, 60);
    EXPECT_TRUE(raw.closed_by_server());
    // Waits without a time limit, so a file left behind shows as a test that does not end.
    await_upload_folder_empty();
  }

  // Sent in chunks past the cap, or cut off before its announced end, an
  // upload leaves no file behind.
  auto over = client().Post(
      "/ipc/shell%3Aupload", credentials(),
      [&](std::size_t, httplib::DataSink& sink) {
        const std::string block(64 * 1024, 'x');
        // The bound is inclusive: 17 blocks of 65536 bytes make 1114112, one block over the cap.
        for (std::uint64_t sent = 0; sent <= transfer_upload_cap; sent += block.size())
          if (!sink.write(block.data(), block.size())) return false;
        sink.done();
        return true;
      },
      "application/octet-stream");
  // The server may close while the client is still sending, and then there is no response to read.
  // The 413 is checked only if it arrived; the empty folder is checked either way.
  if (over) {
    EXPECT_EQ(over->status, 413);
  }
  {
    // The inner scope ends the connection after 16 of the announced 100000 bytes.
    RawConnection cut(server->port());
    ASSERT_TRUE(cut.send("POST /ipc/shell%3Aupload HTTP/1.1\r\nHost: " + host + "\r\nCookie: " + cookie +
                         "\r\nX-Tallowen-Invoke: 1\r\nContent-Type: application/octet-stream\r\n"
                         "Content-Length: 100000\r\n\r\nonly a few bytes"));
  }
  await_upload_folder_empty();
}

TEST_F(TransferRoutes, ADownloadIsSentOnceFromItsFileAsAnAttachmentAndTheFileGoes) {
  const std::string bytes = noise_bytes(3 * 256 * 1024 + 17);  // several pieces and a part
  std::string id;
  // Each of the two Chinese characters takes three UTF-8 bytes, so the plain filename shows six
  // underscores, and each quote becomes one more. The filename* form keeps the full name,
  // percent-encoded.
  const fs::path file = offer("备份 \"2026\".tallowen", bytes, id);
  auto http = client();

  // Without the session nothing is sent, and the download still waits.
  auto refused = http.Get("/download/" + id);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
  // A wrong method with a valid session must not use up the download either.
  EXPECT_EQ(http.Post("/download/" + id, {{"Cookie", cookie}}, "", "text/plain")->status, 405);

  // Read as sent (the HTTP client would decode the header's escapes).
  RawConnection raw(server->port());
  ASSERT_TRUE(raw.send("GET /download/" + id + " HTTP/1.1\r\nHost: " + host + "\r\nCookie: " + cookie +
                       "\r\nConnection: close\r\n\r\n"));
  const std::string answer = raw.read_to_end();
  const auto end = answer.find("\r\n\r\n");
  ASSERT_NE(end, std::string::npos);
  // Keeps the line break after the last header, so that the search for a line between two breaks
  // can match that header too.
  const std::string head = answer.substr(0, end + 2);
  EXPECT_TRUE(head.starts_with("HTTP/1.1 200")) << head;
  EXPECT_EQ(answer.substr(end + 4), bytes);
  for (const std::string& line : std::vector<std::string>{
           "Content-Type: application/vnd.tallowen.backup",
        "Content-Disposition: attachment; filename=\"______ _2026_.tallowen\"; "
        "filename*=UTF-8''%E5%A4%87%E4%BB%BD%20%222026%22.tallowen",
        "Cache-Control: no-store", "Content-Length: " + std::to_string(bytes.size())})
    EXPECT_NE(head.find("\r\n" + line + "\r\n"), std::string::npos) << line << "\n" << head;
  while (fs::exists(file)) std::this_thread::yield();  // once the answer is sent

  // A spent id, a well-formed id that was never issued and a path all get the same 404. The cookie
  // is sent so that the refusal is not about the session.
  for (const std::string& again : {id, std::string(32, '0'), std::string("../tallowen.sqlite")}) {
    auto gone = http.Get("/download/" + again, {{"Cookie", cookie}});
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->status, 404) << again;
  }
}

TEST_F(TransferRoutes, TheFilePluginWritesADownloadWhereTheUserChoseAndTakesItOnce) {
  const std::string bytes = noise_bytes(1 << 20);
  std::string id;
  const fs::path file = offer("backup.tallowen", bytes, id);
  const fs::path target = cache_root.path() / "com.tallowen.app" / "backup.tallowen";
  fs::create_directories(target.parent_path());
  // The request carries only the path and the download id, so a 1 MiB file gets through under the
  // 1024-byte command cap.
  const std::string args = nlohmann::json{{"path", target.string()}, {"download", id}}.dump();
  auto http = client();
  auto res = http.Post("/ipc/plugin:fs%7Cwrite_file", credentials(), args, "application/json");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(file_text(target), bytes);
  EXPECT_FALSE(fs::exists(file));
  auto again = http.Post("/ipc/plugin:fs%7Cwrite_file", credentials(), args, "application/json");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 400);
  EXPECT_NE(again->body.find("not available any more"), std::string::npos) << again->body;
  // The refused second call must not have emptied or shortened the file already written.
  EXPECT_EQ(file_text(target), bytes);
}

class LockedTransferRoutes : public TransferRoutes {
 protected:
  // Makes the base pass its gate to the server as app_lock. The sign-in in the base constructor
  // still succeeds, so the tests meet 423 with a valid session, not 401.
  LockedTransferRoutes() : TransferRoutes(true) {}
};

TEST_F(LockedTransferRoutes, ALockedProgramTakesNoUploadAndSendsNoDownload) {
  std::string id;
  const fs::path file = offer("backup.tallowen", "kept", id);
  RawConnection raw(server->port());
  ASSERT_TRUE(raw.send("POST /ipc/shell%3Aupload HTTP/1.1\r\nHost: " + host + "\r\nCookie: " + cookie +
                       "\r\nX-Tallowen-Invoke: 1\r\nContent-Type: application/octet-stream\r\n"
                       "Content-Length: 100000\r\n\r\n"));
  // The announced body is never sent, so the lock has to be checked on the header alone.
  const std::string answer = raw.read_to_end();
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 423")) << answer.substr(0, 60);
  EXPECT_NE(answer.find(R"("code":"locked")"), std::string::npos);
  auto res = client().Get("/download/" + id, {{"Cookie", cookie}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 423);
  // A refusal while locked must not spend the download; its file is still there to be sent later.
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(count_entries(data.path() / "tmp"), 0u);
}

}  // namespace
}  // namespace tallowen::shell
