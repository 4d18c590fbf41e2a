/*
 * Checks what a page may do through the plugin host: which command keys are granted, which paths
 * they reach and what a refusal answers. The first three tests call the capability and the
 * matching helpers directly. The rest share a fixture that sends requests through a real
 * PluginHost over a temporary folder, with fake dialogs, notifier and opener, and they judge the
 * answer together with what is on disk afterwards. A path picked in a dialog widens what later
 * writes may reach, so the order of calls within a test matters; gtest builds a new fixture for
 * each test, so no grant carries over.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "shell/permissions.hpp"
#include "shell/plugins.hpp"
#include "support/temp_dir.hpp"

namespace tallowen::shell {
namespace {

namespace fs = std::filesystem;
using cmd::CommandAnswer;
using testing::TempDir;

// The count is exact on purpose: granting or dropping a single key fails here, so a change to the
// grant has to be made in both places.
TEST(ShellPermission, TheGrantHoldsExactly102KeysWithOneEntryEach) {
  const auto capability = Capability::main_window();
  EXPECT_EQ(capability.allowed().size(), 102u);
  std::size_t with_scope = 0;
  for (const auto& [key, entries] : capability.allowed()) {
    // This must be an ASSERT, because the lines below index entries[0], which an empty list does
    // not have.
    ASSERT_EQ(entries.size(), 1u) << key;
    EXPECT_TRUE(entries[0].local_pages_only);
    EXPECT_EQ(entries[0].window_patterns, std::vector<std::string>{"main"});
    // The check inside names the one key that may carry a scope, and the count after the loop
    // proves it was met; without that count a grant with no scope at all would pass.
    if (entries[0].command_scope) {
      ++with_scope;
      EXPECT_EQ(key, "plugin:opener|open_path");
    }
  }
  EXPECT_EQ(with_scope, 1u);
}

TEST(ShellPermission, AccessDecisionTable) {
  const auto capability = Capability::main_window();
  struct Case {
    std::string key;
    bool local;
    std::string window;
    bool allowed;
  };
  // The last rows change one condition at a time. plugin:fs|write_file passes for a local page in
  // "main" but fails for a page that is not local and for the window "other"; "plugin:fs" without
  // a command is no key. Keys without a plugin prefix, such as bootstrap_get, go through the same
  // check.
  const std::vector<Case> cases{
      {"plugin:dialog|save", true, "main", true},
      {"plugin:dialog|open", true, "main", true},
      {"plugin:fs|write_file", true, "main", true},
      {"plugin:fs|mkdir", true, "main", true},
      {"plugin:path|join", true, "main", true},
      {"plugin:path|resolve_directory", true, "main", true},
      {"plugin:opener|open_path", true, "main", true},
      {"plugin:notification|notify", true, "main", true},
      {"plugin:window|title", true, "main", true},
      {"plugin:opener|open_url", true, "main", false},
      {"plugin:opener|reveal_item_in_dir", true, "main", false},
      {"plugin:dialog|confirm", true, "main", false},
      {"plugin:dialog|message", true, "main", false},
      {"plugin:fs|read_file", true, "main", false},
      {"plugin:fs|exists", true, "main", false},
      {"plugin:fs|remove", true, "main", false},
      {"plugin:fs|write_text_file", true, "main", false},
      {"plugin:window|set_title", true, "main", false},
      {"plugin:window|close", true, "main", false},
      {"plugin:fs|write_file", false, "main", false},
      {"plugin:fs|write_file", true, "other", false},
      {"plugin:fs", true, "main", false},
      {"bootstrap_get", true, "main", true},
      {"bootstrap_get", false, "main", false},
  };
  for (const auto& c : cases) {
    const auto refusal = capability.check(c.key, c.local, c.window);
    EXPECT_EQ(!refusal.has_value(), c.allowed) << c.key;
    // The text is the same whether the key, the page's origin or the window was at fault, so the
    // page cannot tell which of them refused it.
    if (refusal) { EXPECT_EQ(*refusal, "Command " + c.key + " not allowed by ACL"); }
  }
}

TEST(ShellPermission, PathPatterns) {
  const fs::path base = "/home/u/.cache/com.tallowen.app";
  struct Case {
    std::string rest;
    std::string path;
    bool match;
  };
  const std::vector<Case> cases{
      {"", "/home/u/.cache/com.tallowen.app", true},
      {"", "/home/u/.cache/com.tallowen.app/x", false},
      {"/**", "/home/u/.cache/com.tallowen.app/x", true},
      {"/**", "/home/u/.cache/com.tallowen.app/x/y/z.pdf", true},
      {"/**", "/home/u/.cache/com.tallowen.appx/y", false},
      {"/**", "/home/u/.cache", false},
      {"/generated/**", "/home/u/.cache/com.tallowen.app/generated/a.pdf", true},
      {"/generated/**", "/home/u/.cache/com.tallowen.app/a.pdf", false},
      {"/*", "/home/u/.cache/com.tallowen.app/a.pdf", true},
      {"/*", "/home/u/.cache/com.tallowen.app/d/a.pdf", false},
      {"/*.pdf", "/home/u/.cache/com.tallowen.app/a.pdf", true},
      {"/*.pdf", "/home/u/.cache/com.tallowen.app/a.txt", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(path_pattern_matches(base, c.rest, c.path), c.match) << c.rest << " " << c.path;
  // Without a star the whole label has to match, so "main" does not admit "main2"; "ma*" admits
  // it.
  EXPECT_TRUE(label_matches("main", "main"));
  EXPECT_FALSE(label_matches("main", "main2"));
  EXPECT_TRUE(label_matches("ma*", "main2"));
}

// Answers with whatever the test has set and ignores the options, so no window is needed. An unset
// next_save stands for a dialog closed without a choice.
class FakeDialogs : public DialogService {
 public:
  std::vector<std::string> next_open;
  std::optional<std::string> next_save;
  std::vector<std::string> open(const OpenDialogOptions&) override { return next_open; }
  std::optional<std::string> save(const SaveDialogOptions&) override { return next_save; }
};

// Keeps posted titles and bodies as received. The test can change `up` after the host is built,
// because available() reads it at the time of the call.
class FakeNotifier : public Notifier {
 public:
  bool up = true;
  std::vector<std::pair<std::string, std::string>> posted;
  bool available() override { return up; }
  void post(const std::string& t, const std::string& b) override { posted.emplace_back(t, b); }
};

class ShellPermissionHost : public ::testing::Test {
 protected:
  // The cache folder is only named here, not created. Tests that need it on disk create it
  // themselves, and one relies on mkdir having to make it.
  ShellPermissionHost() : cache(root.path() / "cache" / "com.tallowen.app") {
    PluginHost::Services services;
    services.app_cache = cache;
    services.dialogs = &dialogs;
    services.notifier = &notifier;
    // Records the path and reports success instead of starting a viewer, so `opened` shows exactly
    // which paths got past the host's checks.
    services.open_path = [this](const std::string& p) -> std::expected<void, std::string> {
      opened.push_back(p);
      return {};
    };
    host = std::make_unique<PluginHost>(capability, std::move(services));
  }

  // Sends a command with JSON arguments. The text is held in a local so that it outlives the
  // invoke call.
  CommandAnswer call(const std::string& key, const nlohmann::json& args = nlohmann::json::object()) {
    const std::string body = args.dump();
    PluginRequest r;
    r.key = key;
    r.body = body;
    return host->invoke(r);
  }
  // File bytes travel as the raw body, which leaves no room for JSON arguments: the path goes
  // percent-encoded in the "path" header and the options in "options". Other header names answer
  // nothing.
  CommandAnswer write(const std::string& path, std::string_view bytes) {
    PluginRequest r;
    r.key = "plugin:fs|write_file";
    r.body = bytes;
    r.raw_body = true;
    const std::string encoded = percent(path);
    r.header = [encoded](std::string_view name) -> std::optional<std::string> {
      if (name == "path") return encoded;
      if (name == "options") return std::string("{}");
      return std::nullopt;
    };
    return host->invoke(r);
  }
  // Encodes byte by byte and leaves slashes alone, so "invoice 1.pdf" becomes "invoice%201.pdf".
  // The unsigned char keeps bytes above 127 valid for isalnum and two digits wide in the output.
  static std::string percent(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
      if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') out += static_cast<char>(c);
      else {
        // Room for the percent sign, two hex digits and the closing null.
        char buf[4];
        std::snprintf(buf, sizeof buf, "%%%02X", c);
        out += buf;
      }
    }
    return out;
  }
  // A file that cannot be opened reads as an empty string, so compare with non-empty text to prove
  // that a file exists.
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  TempDir root;
  fs::path cache;
  Capability capability = Capability::main_window();
  FakeDialogs dialogs;
  FakeNotifier notifier;
  std::vector<std::string> opened;
  // Declared last so that it is destroyed first: the host holds pointers to dialogs and notifier,
  // and its open_path callback writes to `opened`.
  std::unique_ptr<PluginHost> host;
};

TEST_F(ShellPermissionHost, RefusedKeysRunNothingAndAnswerTheAclText) {
  fs::create_directories(cache);
  // A real file, so that a remove which ran despite the refusal would show.
  std::ofstream(cache / "keep.txt") << "keep";
  for (const std::string key : {"plugin:fs|remove", "plugin:fs|read_file", "plugin:opener|open_url"}) {
    // One argument object serves all three keys: the fs commands would take the path, the opener
    // the url.
    const auto a = call(key, {{"path", (cache / "keep.txt").string()}, {"url", "https://example.com"}});
    EXPECT_EQ(a.kind, CommandAnswer::Kind::Rejected);
    EXPECT_EQ(a.body, "Command " + key + " not allowed by ACL");
  }
  EXPECT_TRUE(fs::exists(cache / "keep.txt"));
  EXPECT_TRUE(opened.empty());
}

// These keys pass the access check and fail at the lookup after it, which is why the answers
// differ from the ACL text: one names a missing plugin, the other a missing command in a plugin
// that exists.
TEST_F(ShellPermissionHost, GrantedButUnbuiltModulesAndCommandsAreNotFound) {
  EXPECT_EQ(call("plugin:window|title").body, "plugin window not found");
  EXPECT_EQ(call("plugin:fs|open").body, "Command open not found");
  // With no dialog service set, the dialog plugin counts as absent even though its key is granted.
  PluginHost::Services none;
  none.app_cache = cache;
  PluginHost without_dialogs(capability, none);
  PluginRequest r;
  r.key = "plugin:dialog|save";
  r.body = "{}";
  EXPECT_EQ(without_dialogs.invoke(r).body, "plugin dialog not found");
}

TEST_F(ShellPermissionHost, CacheFolderIsWritableAndNothingElseIs) {
  const auto generated = cache / "generated";
  auto a = call("plugin:path|resolve_directory", {{"directory", app_cache_directory}});
  ASSERT_EQ(a.kind, CommandAnswer::Kind::Success);
  EXPECT_EQ(nlohmann::json::parse(a.body), cache.string());
  a = call("plugin:path|join", {{"paths", {cache.string(), "generated", "invoice 1.pdf"}}});
  EXPECT_EQ(nlohmann::json::parse(a.body), (generated / "invoice 1.pdf").string());

  // Neither the cache folder nor its parent exists yet, so this passes only if the recursive
  // option creates the whole chain.
  a = call("plugin:fs|mkdir", {{"path", generated.string()}, {"options", {{"recursive", true}}}});
  ASSERT_EQ(a.kind, CommandAnswer::Kind::Success) << a.body;
  struct stat st {};
  ASSERT_EQ(::stat(generated.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: access for the owner alone, here
  // and for the file below.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  a = write((generated / "invoice 1.pdf").string(), "%PDF-1.7 body");
  ASSERT_EQ(a.kind, CommandAnswer::Kind::Success) << a.body;
  EXPECT_EQ(read(generated / "invoice 1.pdf"), "%PDF-1.7 body");
  ASSERT_EQ(::stat((generated / "invoice 1.pdf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const auto data_db = root.path() / "data" / "tallowen.sqlite";
  const auto documents = root.path() / "Documents" / "x.pdf";
  // The list covers a folder elsewhere, a neighbour of the cache folder, a path that starts with
  // the cache folder but leaves it through "..", and a relative path. The refusal repeats the path
  // as it was sent, with the ".." still in it.
  for (const auto& forbidden : {data_db, documents, cache.parent_path() / "other.txt",
                                fs::path(cache.string() + "/../escape.txt"), fs::path("relative/x.pdf")}) {
    a = write(forbidden.string(), "x");
    EXPECT_EQ(a.kind, CommandAnswer::Kind::Rejected);
    EXPECT_EQ(a.body, "forbidden path: " + forbidden.string());
  }
  // The refusal has to come before any parent folder is made, or "data" would be left behind.
  EXPECT_FALSE(fs::exists(root.path() / "data"));
  EXPECT_FALSE(fs::exists(root.path() / "cache" / "escape.txt"));
}

TEST_F(ShellPermissionHost, SymbolicLinksDoNotLeadOutOfTheScope) {
  fs::create_directories(cache);
  fs::create_directories(root.path() / "outside");
  fs::create_directory_symlink(root.path() / "outside", cache / "link");
  // By its text this path lies below the cache folder, so a pattern match alone would admit it;
  // the refusal depends on what "link" is on disk.
  const auto a = write((cache / "link" / "x.txt").string(), "x");
  EXPECT_EQ(a.kind, CommandAnswer::Kind::Rejected);
  EXPECT_FALSE(fs::exists(root.path() / "outside" / "x.txt"));
}

TEST_F(ShellPermissionHost, AScopesOwnFolderIsNeverWrittenAsAFile) {
  fs::create_directories(cache / "generated");
  // Covers the scope's root and an ordinary folder below it. Both must still be folders
  // afterwards, not replaced by a file.
  for (const auto& target : {cache, cache / "generated"}) {
    const auto a = write(target.string(), "x");
    EXPECT_EQ(a.kind, CommandAnswer::Kind::Rejected) << target;
    EXPECT_TRUE(fs::is_directory(target)) << target;
  }
  EXPECT_EQ(write(cache.string(), "x").body, "forbidden path: " + cache.string());
  // Later writes still work.
  EXPECT_EQ(write((cache / "generated" / "a.pdf").string(), "%PDF-").kind, CommandAnswer::Kind::Success);
}

TEST_F(ShellPermissionHost, LinksInsideTheScopeAreNeverFollowed) {
  const auto outside = root.path() / "outside";
  fs::create_directories(cache);
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, cache / "link");
  // Both ways mkdir can meet a link: as a parent on the way, and as the final name. The second is
  // refused although the link leads to an existing folder.
  const std::vector<std::pair<std::string, nlohmann::json>> mkdirs{
      {"into a link", {{"path", (cache / "link" / "sub").string()}, {"options", {{"recursive", true}}}}},
      {"onto a link", {{"path", (cache / "link").string()}, {"options", {{"recursive", false}}}}},
  };
  for (const auto& [name, args] : mkdirs)
    EXPECT_EQ(call("plugin:fs|mkdir", args).kind, CommandAnswer::Kind::Rejected) << name;
  // A link as the file's own name is replaced, not followed.
  std::ofstream(outside / "target.txt") << "outside";
  fs::create_symlink(outside / "target.txt", cache / "named.txt");
  EXPECT_EQ(write((cache / "named.txt").string(), "inside").kind, CommandAnswer::Kind::Success);
  EXPECT_EQ(read(outside / "target.txt"), "outside");
  EXPECT_FALSE(fs::is_symlink(cache / "named.txt"));
  // Exactly one entry, target.txt: no "sub" folder was made through the link and no stray file was
  // left.
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
}

TEST_F(ShellPermissionHost, ALinkSwappedInDuringWritesLeadsNowhereOutside) {
  // A folder inside the scope and a link to a folder outside swap places
  // as fast as they can while the page writes into the folder's path.
  const auto outside = root.path() / "outside";
  fs::create_directories(cache / "flip");
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, cache / "flip.other");
  std::atomic<bool> done{false};
  std::atomic<int> swaps{0};
  // RENAME_EXCHANGE swaps the two names in one atomic step, so "flip" exists at every moment,
  // either as the folder or as the link. A check of the path made before the write can therefore
  // be out of date by the time the file is created.
  std::thread flipper([&] {
    const auto a = (cache / "flip").string(), b = (cache / "flip.other").string();
    while (!done) {
      if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
    }
  });
  // Writes that meet the link may fail, so no success count is demanded; the successes are counted
  // to be matched against the files found at the end.
  int written = 0;
  for (int i = 0; i < 500; ++i)
    if (write((cache / "flip" / ("f" + std::to_string(i) + ".txt")).string(), "x").kind ==
        CommandAnswer::Kind::Success)
      ++written;
  // The swapping must have ended before the folders are examined, or the names could change places
  // during the count.
  done = true;
  flipper.join();
  // Guards against an empty proof: on a file system that cannot exchange names, no swap would
  // happen and the other checks would pass without testing anything.
  EXPECT_GT(swaps.load(), 0);
  EXPECT_TRUE(fs::is_empty(outside)) << "a write landed outside the scope";
  // The writes that went through are all inside.
  std::size_t inside = 0;
  // The real folder may have ended under either name. symlink_status does not follow the link, so
  // the outside folder is not counted. File names differ for every i, so the entries must equal
  // the successes, with nothing left over from failed writes.
  for (const auto* name : {"flip", "flip.other"})
    if (fs::is_directory(fs::symlink_status(cache / name)))
      inside += static_cast<std::size_t>(std::distance(fs::directory_iterator(cache / name), fs::directory_iterator()));
  EXPECT_EQ(inside, static_cast<std::size_t>(written));
}

TEST_F(ShellPermissionHost, SaveDialogAdmitsExactlyThePickedFile) {
  fs::create_directories(root.path() / "Documents");
  const auto picked = root.path() / "Documents" / "export.csv";
  dialogs.next_save = picked.string();
  auto a = call("plugin:dialog|save", {{"options", {{"title", "Export"}, {"defaultPath", "export.csv"},
                                                    {"filters", {{{"name", "CSV"}, {"extensions", {"csv"}}}}}}}});
  ASSERT_EQ(a.kind, CommandAnswer::Kind::Success) << a.body;
  EXPECT_EQ(nlohmann::json::parse(a.body), picked.string());
  EXPECT_EQ(write(picked.string(), "a,b").kind, CommandAnswer::Kind::Success);
  EXPECT_EQ(read(picked), "a,b");
  // The grant covers the picked file, not the folder it lies in.
  EXPECT_EQ(write((root.path() / "Documents" / "sibling.csv").string(), "x").kind, CommandAnswer::Kind::Rejected);

  dialogs.next_save.reset();
  a = call("plugin:dialog|save", {{"options", nlohmann::json::object()}});
  EXPECT_EQ(a.body, "null");
}

TEST_F(ShellPermissionHost, PickedFolderAdmitsItsEntriesAndTheBatchFolderMadeInIt) {
  const auto picked = root.path() / "Exports";
  fs::create_directories(picked / "existing" / "deeper");
  // One preset folder; with "multiple" false the answer is a single string rather than an array.
  dialogs.next_open = {picked.string()};
  auto a = call("plugin:dialog|open", {{"options", {{"directory", true}, {"multiple", false}}}});
  ASSERT_EQ(a.kind, CommandAnswer::Kind::Success) << a.body;
  EXPECT_EQ(nlohmann::json::parse(a.body), picked.string());

  EXPECT_EQ(write((picked / "direct.pdf").string(), "1").kind, CommandAnswer::Kind::Success);
  // Two levels down is not admitted, nor is an existing sub-folder's content.
  EXPECT_EQ(write((picked / "existing" / "deeper" / "x.pdf").string(), "1").kind, CommandAnswer::Kind::Rejected);
  // mkdir succeeds on a folder that is already there, but grants nothing: the write into it below
  // is still refused. Otherwise a page could open up any existing sub-folder by asking to create
  // it.
  EXPECT_EQ(call("plugin:fs|mkdir", {{"path", (picked / "existing").string()}, {"options", {{"recursive", true}}}})
                .kind,
            CommandAnswer::Kind::Success);
  EXPECT_EQ(write((picked / "existing" / "x.pdf").string(), "1").kind, CommandAnswer::Kind::Rejected);

  // The batch export: a new folder inside the picked one, then its files.
  const auto batch = picked / "Invoices 2025-01";
  // Here mkdir really creates the folder, and that is what admits the files written into it next.
  a = call("plugin:fs|mkdir", {{"path", batch.string()}, {"options", {{"recursive", true}}}});
  ASSERT_EQ(a.kind, CommandAnswer::Kind::Success) << a.body;
  for (const auto* name : {"INV-1.pdf", "INV-2.pdf"})
    EXPECT_EQ(write((batch / name).string(), name).kind, CommandAnswer::Kind::Success) << name;
  EXPECT_EQ(read(batch / "INV-2.pdf"), "INV-2.pdf");
  // The new grant reaches one level, as the picked folder's does.
  EXPECT_EQ(write((batch / "sub" / "x.pdf").string(), "1").kind, CommandAnswer::Kind::Rejected);
}

TEST_F(ShellPermissionHost, OpenPathOnlyForRegularPdfsBelowGenerated) {
  const auto generated = cache / "generated";
  fs::create_directories(generated / "nested");
  // Each file fails or passes for one reason: b.PDF shows that the ending may be in capitals,
  // script.pdf has the right name but the wrong first bytes, and short.pdf stops one byte before
  // the full "%PDF-".
  std::ofstream(generated / "a.pdf") << "%PDF-1.7\n";
  std::ofstream(generated / "nested" / "b.PDF") << "%PDF-1.4\n";
  std::ofstream(generated / "script.sh") << "#!/bin/sh";
  std::ofstream(generated / "script.pdf") << "#!/bin/sh\n";
  std::ofstream(generated / "short.pdf") << "%PDF";
  // A valid PDF outside "generated", reached below through a file link; d.pdf is the same through
  // a linked folder. Only the location can be the reason for refusing them.
  std::ofstream(cache / "c.pdf") << "%PDF-1.7\n";
  fs::create_symlink(cache / "c.pdf", generated / "link.pdf");
  fs::create_directories(cache / "elsewhere");
  std::ofstream(cache / "elsewhere" / "d.pdf") << "%PDF-1.7\n";
  fs::create_directory_symlink(cache / "elsewhere", generated / "linked");

  const std::vector<std::pair<fs::path, bool>> cases{
      {generated / "a.pdf", true},          {generated / "nested" / "b.PDF", true},
      {generated / "script.sh", false},     {generated / "script.pdf", false},
      {generated / "short.pdf", false},     {cache / "c.pdf", false},
      {generated / "link.pdf", false},      {generated / "linked" / "d.pdf", false},
      {generated / "missing.pdf", false},   {generated, false},
      {fs::path("/etc/passwd"), false},
  };
  for (const auto& [path, allowed] : cases) {
    const auto a = call("plugin:opener|open_path", {{"path", path.string()}});
    EXPECT_EQ(a.kind == CommandAnswer::Kind::Success, allowed) << path;
    if (!allowed) { EXPECT_EQ(a.body, "Not allowed to open path " + path.string()); }
  }
  // The exact list shows that refused paths never reached the opener, and that the two allowed
  // ones arrived unchanged and in order.
  EXPECT_EQ(opened, (std::vector<std::string>{(generated / "a.pdf").string(),
                                              (generated / "nested" / "b.PDF").string()}));
  // Naming a program to open with is refused even for a.pdf, which was opened a moment ago, and
  // the count stays at two.
  const auto with = call("plugin:opener|open_path", {{"path", (generated / "a.pdf").string()}, {"with", "sh"}});
  EXPECT_EQ(with.kind, CommandAnswer::Kind::Rejected);
  EXPECT_EQ(opened.size(), 2u);
}

TEST_F(ShellPermissionHost, NotificationsFollowTheService) {
  EXPECT_EQ(call("plugin:notification|is_permission_granted").body, "true");
  EXPECT_EQ(call("plugin:notification|request_permission").body, "\"granted\"");
  EXPECT_EQ(call("plugin:notification|notify", {{"options", {{"title", "Paid"}, {"body", "<b>INV-1</b>"}}}}).body,
            "null");
  ASSERT_EQ(notifier.posted.size(), 1u);
  EXPECT_EQ(notifier.posted[0].second, "<b>INV-1</b>");  // escaping is the notifier's job
  // Switched off on the same host: the permission answers must follow the service's present state,
  // not one remembered from the calls above.
  notifier.up = false;
  EXPECT_EQ(call("plugin:notification|is_permission_granted").body, "false");
  EXPECT_EQ(call("plugin:notification|request_permission").body, "\"denied\"");
}

TEST_F(ShellPermissionHost, MalformedArgumentsAreRefusedWithPlainText) {
  auto a = call("plugin:fs|mkdir", {{"options", {{"recursive", true}}}});
  EXPECT_EQ(a.kind, CommandAnswer::Kind::Rejected);
  EXPECT_NE(a.body.find("missing required key path"), std::string::npos) << a.body;
  // Built by hand because the body is raw text with 200 nested arrays. It must come back as an
  // ordinary rejection that mentions 128, not as a crash or an escaped exception.
  PluginRequest deep;
  deep.key = "plugin:path|join";
  const std::string body = std::string(200, '[') + std::string(200, ']');
  deep.body = body;
  a = host->invoke(deep);
  EXPECT_EQ(a.kind, CommandAnswer::Kind::Rejected);
  EXPECT_NE(a.body.find("128"), std::string::npos) << a.body;
}

}  // namespace
}  // namespace tallowen::shell
