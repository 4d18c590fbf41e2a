// The e-mail bridge against the Postlark stand-in: the private request
// folders, the request file, the lookup and start of the program, the wait
// and the strict reading of the response.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "application/integrations/postlark_test_support.hpp"
#include "infrastructure/crypto/base64.hpp"
#include "infrastructure/crypto/ids.hpp"

namespace tallowen::testing::integrations {
namespace {

using namespace tallowen::integrations;
using namespace std::chrono_literals;

// Joining field and message lets one comparison check both, as in "integration: Postlark could not
// be started."
std::string message_of(const AppError& e) { return e.field() + ": " + e.message; }

// Real time, polled briskly.
BridgeClock brisk_clock() {
  return {[] { return std::chrono::steady_clock::now(); }, [](std::chrono::milliseconds) { std::this_thread::sleep_for(2ms); }};
}

// Time that passes only when the bridge sleeps.
struct VirtualClock {
  // Shared because the functions made by clock() copy the pointer. They keep working after the
  // VirtualClock is gone, and a test can still read the total afterwards.
  std::shared_ptr<std::chrono::steady_clock::duration> elapsed = std::make_shared<std::chrono::steady_clock::duration>();
  // Copied when clock() is called, so it must be set before that.
  std::function<void()> on_sleep;
  BridgeClock clock() {
    return {[e = elapsed] { return std::chrono::steady_clock::time_point(*e); },
            [e = elapsed, hook = on_sleep](std::chrono::milliseconds pause) {
              *e += pause;
              // Runs after the time has moved on. The check matters because calling an empty
              // std::function throws.
              if (hook) hook();
            }};
  }
};

// Builds a message that passes the checks unless the PDF or the name given is bad. The spaces
// around the address and the subject are there to be trimmed by prepare_bridge_message.
SendPostlarkMessageInput message(const std::string& pdf = "%PDF-1.7 body", const std::string& name = "Invoice.pdf") {
  SendPostlarkMessageInput m;
  m.source_kind = "invoice";
  m.source_id = "inv-1";
  m.display_number = "INV-0001";
  m.to_email = "  ann@client.test ";
  m.subject = " Invoice INV-0001 ";
  m.text_body = "Hello";
  m.html_body = "<div>Hello</div>";
  m.attachment_base64 = crypto::base64_encode(pdf);
  m.attachment_file_name = name;
  return m;
}

// Gives each test its own PostlarkWorld and splits an exchange in two: status_exchange fills in
// the request, which a test may still change, and exchange runs it inside a request folder of its
// own.
class PostlarkBridge : public ::testing::Test {
 protected:
  PostlarkWorld world;

  // The action is left at its default, which is the status request. A new identifier is needed for
  // every exchange, since RequestFolder refuses one whose folder still exists.
  BridgeExchange status_exchange(const fs::path& program) {
    BridgeExchange e;
    e.executable = program;
    e.request_id = crypto::uuid_v7();
    e.timeout = 15s;
    return e;
  }
  // The folder object lives until the exchange has returned and its destructor then removes the
  // folder, so tests can expect an empty bridge folder whether the exchange succeeded or not. A
  // folder that cannot be created ends the call with its own error before any program is started.
  Result<BridgeResponse> exchange(const BridgeExchange& e, const BridgeClock& clock) {
    auto folder = RequestFolder::create(e.request_id);
    if (!folder) return fail(folder.error());
    return exchange_postlark_request(e, *folder, clock);
  }
};

TEST_F(PostlarkBridge, TheBridgeFolderIsPrivateToTheUser) {
  auto folder = RequestFolder::create("req-1");
  ASSERT_TRUE(folder) << message_of(folder.error());
  struct stat st {};
  // lstat looks at the entry itself, so a link in this place would not pass by way of its target's
  // mode. The mask 07777 also covers the setuid, setgid and sticky bits, which makes the
  // comparison with 0700 exact.
  ASSERT_EQ(::lstat(world.bridge().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(::lstat(folder->path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // A second request with the same identifier is refused, not shared.
  EXPECT_FALSE(RequestFolder::create("req-1"));
}

// An existing bridge folder with the wrong mode is refused rather than repaired. The link is tried
// separately, with a target whose mode is right, so that being a link is the only reason left for
// the refusal.
TEST_F(PostlarkBridge, ABridgeFolderOthersCanReachOrALinkIsRefused) {
  // The folder is made first and its mode set explicitly afterwards, so the result does not depend
  // on the umask of the test run.
  fs::create_directories(world.bridge());
  ::chmod(world.bridge().c_str(), 0755);
  auto opened = RequestFolder::create("req-1");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().kind, AppError::Kind::File);

  // The folder from the first half has to go before a link can take its name.
  fs::remove_all(world.bridge());
  fs::create_directories(world.root() / "elsewhere");
  ::chmod((world.root() / "elsewhere").c_str(), 0700);
  fs::create_directory_symlink(world.root() / "elsewhere", world.bridge());
  EXPECT_FALSE(RequestFolder::create("req-2"));
  // A refusal that came after writing through the link would leave something here.
  EXPECT_TRUE(fs::is_empty(world.root() / "elsewhere"));
}

TEST_F(PostlarkBridge, TheDefaultBridgeFolderFollowsTheRuntimeFolder) {
  ScopedBridgeDir none(fs::path{});  // no override: the default is computed
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // Copied at once, because the pointer from getenv may become invalid when setenv changes the
  // variable.
  const std::string before = saved ? saved : "";
  ::setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
  // The runtime folder already belongs to one user, so the name carries no user id; the fallback
  // below adds the effective user id to keep users apart.
  EXPECT_EQ(postlark_bridge_dir(), fs::path("/run/user/4242/tallowen-postlark"));
  ::unsetenv("XDG_RUNTIME_DIR");
  // Only the last part of the fallback is compared, which leaves its parent folder open.
  const fs::path fallback = postlark_bridge_dir();
  EXPECT_EQ(fallback.filename(), "tallowen-postlark-" + std::to_string(::geteuid()));
  // If the variable was unset before, the unsetenv above has already put that state back. The
  // checks in between are EXPECTs, so this line is reached even when one of them fails.
  if (saved) ::setenv("XDG_RUNTIME_DIR", before.c_str(), 1);
}

// Covers both ways of removal: the destructor of RequestFolder at the end of the inner block, and
// remove_bridge_request_folder called directly.
TEST_F(PostlarkBridge, RemovalStaysInsideTheBridgeFolderAndNeverFollowsLinks) {
  fs::create_directories(world.root() / "keep");
  write_file(world.root() / "keep" / "precious.txt", "x");
  {
    auto folder = RequestFolder::create("req-1");
    ASSERT_TRUE(folder);
    // The link points at a folder with a file in it. A removal that walked through the link would
    // delete precious.txt; one that removes just the link leaves it alone.
    fs::create_directory_symlink(world.root() / "keep", folder->path() / "link");
    fs::create_directories(folder->path() / "inner" / "deeper");
    write_file(folder->path() / "inner" / "deeper" / "f", "y");
  }
  EXPECT_FALSE(fs::exists(world.bridge() / "req-1"));
  EXPECT_TRUE(fs::exists(world.root() / "keep" / "precious.txt"));

  // Made by hand, so no RequestFolder object owns it and only the direct calls below can remove
  // it.
  fs::create_directories(world.bridge() / "req-2");
  // The function answers true for a path it leaves alone as well, so the result does not say that
  // something was removed; the existence checks below do. The three paths are one outside the
  // bridge folder, the bridge folder itself, and one that begins inside it but climbs out through
  // "..".
  EXPECT_TRUE(remove_bridge_request_folder(world.root() / "keep"));
  EXPECT_TRUE(remove_bridge_request_folder(world.bridge()));
  EXPECT_TRUE(remove_bridge_request_folder(world.bridge() / ".." / "keep"));
  EXPECT_TRUE(fs::exists(world.root() / "keep" / "precious.txt"));
  EXPECT_TRUE(fs::exists(world.bridge() / "req-2"));
  EXPECT_TRUE(remove_bridge_request_folder(world.bridge() / "req-2"));
  EXPECT_FALSE(fs::exists(world.bridge() / "req-2"));
  // A folder that is already gone counts as success, so removal may be repeated.
  EXPECT_TRUE(remove_bridge_request_folder(world.bridge() / "missing"));
}

TEST_F(PostlarkBridge, TheProgramIsFoundOnlyWherePostlarkIsInstalled) {
  EXPECT_EQ(locate_postlark_executable(std::nullopt), std::nullopt);
  // The second argument of install picks the place. Place 1 is used while it is the only one
  // filled.
  const fs::path user = world.install("postlark", 1);
  EXPECT_EQ(locate_postlark_executable(std::nullopt), user);
  // With both places filled, place 0 wins over place 1.
  const fs::path system = world.install("Postlark", 0);
  EXPECT_EQ(locate_postlark_executable(std::nullopt), system);
  // A stored path that is one of the known places overrides that order: the user's copy is chosen
  // although the system one exists.
  EXPECT_EQ(locate_postlark_executable(user.string()), user);
  // A stored path that is gone, or that is no place of Postlark's, falls back.
  EXPECT_EQ(locate_postlark_executable((world.root() / "gone").string()), system);
  // The file exists, so it is its location that rules it out.
  write_file(world.root() / "evil", "#!/bin/sh\n");
  EXPECT_EQ(locate_postlark_executable((world.root() / "evil").string()), system);
  // A folder in the program's place does not count.
  fs::remove(system);
  // Takes the exact path of the program just removed. The search has to pass over it and go on to
  // the user's copy, not stop at the first name that exists.
  fs::create_directory(system);
  EXPECT_EQ(locate_postlark_executable(std::nullopt), user);
}

// One row of the table below. The pdf text is encoded by message(), unless base64 is set and
// replaces the result, which is how badly encoded input gets in.
struct AttachmentCase {
  const char* label;
  std::string pdf;
  std::string base64;  // when set, used as it stands
  std::string name;
  const char* error;   // "" when accepted
};

// Each case goes through prepare_bridge_message with a single shared folder. A refused case is
// checked for field and message together, an accepted one for the mode and content type of the
// file written.
TEST_F(PostlarkBridge, AttachmentsAreCheckedAndWrittenPrivately) {
  // The cases keep pointers into this string, so it has to outlive them.
  const std::string direction_refusal = "attachmentFileName: " + std::string(direction_control_message);
  // The header takes 5 bytes and the filler 20971515, together 20971520 or exactly 20 MiB. That
  // size is accepted and one byte more is refused, so the limit is inclusive.
  const std::string pdf_limit = "%PDF-" + std::string(20 * 1024 * 1024 - 5, 'x');
  // Base64 text of 8 characters needs no padding, while 10 characters without it are refused. The
  // NUL case passes its length of 10 explicitly; without it the string would end at "evil" and be
  // refused for its missing extension instead. The case beside the controls uses code points next
  // to the refused ones, such as U+200D before U+200E and U+2065 before U+2066, so a range that is
  // one too wide shows up.
  const AttachmentCase cases[] = {
      {"exactly the header", "%PDF-", "", "Invoice.pdf", ""},
      {"four bytes", "%PDF", "", "Invoice.pdf", "attachment: The generated PDF attachment must be a valid PDF smaller than 20 MB."},
      {"empty", "", "", "Invoice.pdf", "attachment: The generated PDF attachment must be a valid PDF smaller than 20 MB."},
      {"not a pdf", "hello world", "", "Invoice.pdf", "attachment: The generated PDF attachment must be a valid PDF smaller than 20 MB."},
      {"no padding needed", "", "JVBERi0x", "Invoice.pdf", ""},
      {"no padding", "", "JVBERi0xLg", "Invoice.pdf", "attachment: The generated PDF attachment is invalid."},
      {"spaces around", "", "  JVBERi0xLjc=\n", "Invoice.pdf", ""},
      {"20 MiB", pdf_limit, "", "Invoice.pdf", ""},
      {"one byte more", pdf_limit + "x", "", "Invoice.pdf", "attachment: The generated PDF attachment must be a valid PDF smaller than 20 MB."},
      {"folder and case", "%PDF-1", "", "exports/Invoice.PDF", ""},
      {"only the extension", "%PDF-1", "", ".pdf", ""},
      {"other extension", "%PDF-1", "", "invoice.pdf.txt", "attachmentFileName: The PDF filename is invalid."},
      {"no extension", "%PDF-1", "", "invoice", "attachmentFileName: The PDF filename is invalid."},
      {"empty name", "%PDF-1", "", "", "attachmentFileName: The PDF filename is invalid."},
      {"parent", "%PDF-1", "", "a/..", "attachmentFileName: The PDF filename is invalid."},
      {"nul inside", "%PDF-1", "", std::string("evil\0x.pdf", 10), "attachmentFileName: The PDF filename is invalid."},
      {"escape inside", "%PDF-1", "", "evil\x1b[2J.pdf", "attachmentFileName: The PDF filename is invalid."},
      {"carriage return", "%PDF-1", "", "evil\r.pdf", "attachmentFileName: The PDF filename is invalid."},
      {"line feed", "%PDF-1", "", "evil\nBcc: x.pdf", "attachmentFileName: The PDF filename is invalid."},
      {"bell", "%PDF-1", "", "evil\a.pdf", "attachmentFileName: The PDF filename is invalid."},
      {"c1 control", "%PDF-1", "", "evil\u0085.pdf", "attachmentFileName: The PDF filename is invalid."},
      {"not a control", "%PDF-1", "", "Rechnung \u00e9\u4e2d.pdf", ""},
      // Shown right to left from the override on, "invoice\u202Efdp.exe" reads "invoiceexe.pdf".
      {"direction override", "%PDF-1", "", "invoice\u202Efdp.exe.pdf", direction_refusal.c_str()},
      {"direction embedding", "%PDF-1", "", "invoice\u202A.pdf", direction_refusal.c_str()},
      {"direction isolate", "%PDF-1", "", "invoice\u2066x\u2069.pdf", direction_refusal.c_str()},
      {"right-to-left mark", "%PDF-1", "", "invoice\u200F.pdf", direction_refusal.c_str()},
      {"left-to-right mark", "%PDF-1", "", "invoice\u200E.pdf", direction_refusal.c_str()},
      {"arabic letter mark", "%PDF-1", "", "invoice\u061C.pdf", direction_refusal.c_str()},
      {"beside the controls", "%PDF-1", "", "invoice\u200D\u2029\u202F\u2065\u061B.pdf", ""},
      {"right-to-left letters", "%PDF-1", "", "\u0641\u0627\u062A\u0648\u0631\u0629.pdf", ""},
  };
  auto folder = RequestFolder::create("req-1");
  ASSERT_TRUE(folder);
  std::size_t position = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto input = message(c.pdf, c.name);
    if (!c.base64.empty()) input.attachment_base64 = c.base64;
    auto prepared = prepare_bridge_message(input, position, *folder);
    // An empty text starts with the terminating zero, so this is true only for cases that expect a
    // refusal.
    if (*c.error) {
      ASSERT_FALSE(prepared);
      EXPECT_EQ(message_of(prepared.error()), c.error);
      continue;
    }
    ASSERT_TRUE(prepared) << message_of(prepared.error());
    const auto& attachment = prepared->attachments.at(0);
    struct stat st {};
    ASSERT_EQ(::lstat(attachment.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(attachment.content_type, "application/pdf");
    // Moves on only after an accepted case, giving each accepted file its own number:
    // 000-Invoice.pdf for the first, 001-Invoice.pdf for the next, even though the names repeat.
    ++position;
  }
}

TEST_F(PostlarkBridge, NamesAreCutByCharactersForTheRequestAndByBytesForTheFile) {
  auto folder = RequestFolder::create("req-1");
  ASSERT_TRUE(folder);
  // The folder part of the name is dropped in both places, and the file on disk gets the position
  // as three digits in front.
  auto prepared = prepare_bridge_message(message("%PDF-1", "exports/Invoice.PDF"), 0, *folder);
  ASSERT_TRUE(prepared);
  EXPECT_EQ(prepared->attachments[0].file_name, "Invoice.PDF");
  EXPECT_EQ(prepared->attachments[0].path, (folder->path() / "000-Invoice.PDF").string());
  EXPECT_EQ(prepared->to_email, "ann@client.test");
  EXPECT_EQ(prepared->subject, "Invoice INV-0001");

  // Cutting 130 characters to 120 removes the whole extension and six of the letters. The name is
  // still accepted, so the extension is checked on the full name, before the cut.
  const std::string long_name = std::string(126, 'a') + ".pdf";  // 130 characters
  prepared = prepare_bridge_message(message("%PDF-1", long_name), 11, *folder);
  ASSERT_TRUE(prepared);
  EXPECT_EQ(prepared->attachments[0].file_name, std::string(120, 'a'));
  EXPECT_EQ(fs::path(prepared->attachments[0].path).filename(), "011-" + std::string(120, 'a'));

  // 120 characters of three bytes each do not fit a file name: the file is
  // cut on a character boundary, the request keeps the whole name.
  std::string wide;
  for (int i = 0; i < 130; ++i) wide += "\xE5\x8F\x91";  // 发
  prepared = prepare_bridge_message(message("%PDF-1", wide + ".pdf"), 2, *folder);
  ASSERT_TRUE(prepared) << message_of(prepared.error());
  std::string expected_name;
  for (int i = 0; i < 120; ++i) expected_name += "\xE5\x8F\x91";
  EXPECT_EQ(prepared->attachments[0].file_name, expected_name);
  const std::string on_disk = fs::path(prepared->attachments[0].path).filename().string();
  EXPECT_LE(on_disk.size(), 255u);
  // A file name may take 255 bytes and the prefix "002-" uses 4, leaving 251. At three bytes a
  // character 83 fit, which is 249 bytes; an 84th would need 252.
  EXPECT_EQ(on_disk, "002-" + expected_name.substr(0, 249));
  EXPECT_TRUE(fs::exists(prepared->attachments[0].path));
}

// The whole text is compared, so a change in key order, an added space or an omitted empty field
// fails the test.
TEST_F(PostlarkBridge, TheRequestFileIsCompactJsonInFieldOrder) {
  // With nothing but the identifier set, the action is written as status, the account as null and
  // the messages as an empty list; no key is left out.
  BridgeExchange e;
  e.request_id = "0190f5e4-0000-7000-8000-000000000001";
  EXPECT_EQ(bridge_request_json(e), R"({"version":2,"requestId":"0190f5e4-0000-7000-8000-000000000001",)"
                                    R"("action":"status","smtpAccountId":null,"messages":[]})");
  e.action = BridgeAction::Send;
  e.smtp_account_id = 7;
  BridgeMessage m{"invoice", "inv-1", "INV-1", "a@b.test", "Hi/\x01", "t\n", "<p>é</p>",
                  {BridgeAttachment{"/x/000-a.pdf", "a.pdf", "application/pdf"}}};
  e.messages.push_back(m);
  EXPECT_EQ(bridge_request_json(e),
            R"({"version":2,"requestId":"0190f5e4-0000-7000-8000-000000000001","action":"send","smtpAccountId":7,)"
            R"("messages":[{"sourceKind":"invoice","sourceId":"inv-1","displayNumber":"INV-1","toEmail":"a@b.test",)"
            R"("subject":"Hi/\u0001","textBody":"t\n","htmlBody":"<p>é</p>","attachments":[{"path":"/x/000-a.pdf",)"
            R"("fileName":"a.pdf","contentType":"application/pdf"}]}]})");
}

TEST_F(PostlarkBridge, ResponsesAreReadStrictly) {
  // This piece ends in a comma and has no opening brace, so each case can add its own braces and
  // its own version of the remaining keys.
  const std::string base =
      R"("version":2,"requestId":"r","ok":true,"ready":true,"appVersion":"9","smtpAccounts":[],)";
  const std::string tail = R"("sentCount":0,"failedCount":0,"failures":[],"message":"m")";
  struct Case {
    const char* label;
    std::string text;
    bool valid;
  };
  // An object may leave out the selected account and its name and address, but not the failures.
  // The array form goes by position and needs all 13 values: the short one has 10, and is refused
  // because the optional ones cannot be skipped there. Version 256 is one more than an unsigned
  // byte holds. A repeated key is refused even though an unknown key is let through.
  const Case cases[] = {
      {"optional keys missing", "{" + base + tail + "}", true},
      {"extra key", "{" + base + tail + R"(,"extra":{"x":[1]}})", true},
      {"array form", R"([2,"r",true,true,"9",[[1,"A","a@x"]],1,"A","a@x",1,0,[["i","N","m"]],"m"])", true},
      {"failure with its kind", "{" + base + R"("sentCount":0,"failedCount":1,"failures":[{"sourceId":"i","displayNumber":"N","message":"m","sourceKind":"quote"}],"message":"m"})", true},
      {"trailing white space", "{" + base + tail + "}\r\n\t ", true},
      {"no failures", "{" + base + R"("sentCount":0,"failedCount":0,"message":"m"})", false},
      {"negative count", "{" + base + R"("sentCount":-1,"failedCount":0,"failures":[],"message":"m"})", false},
      {"count with a fraction", "{" + base + R"("sentCount":1.0,"failedCount":0,"failures":[],"message":"m"})", false},
      {"count as text", "{" + base + R"("sentCount":"1","failedCount":0,"failures":[],"message":"m"})", false},
      {"version out of range", R"({"version":256,"requestId":"r","ok":true,"ready":true,"appVersion":"9","smtpAccounts":[],)" + tail + "}", false},
      {"repeated key", "{" + base + tail + R"(,"ok":false})", false},
      {"text after the value", "{" + base + tail + "} x", false},
      {"half written", ("{" + base + tail + "}").substr(0, 40), false},
      {"array form short", R"([2,"r",true,true,"9",[],1,0,[],"m"])", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Only acceptance is compared; the text is printed on a mismatch because the cases differ by a
    // few characters.
    EXPECT_EQ(read_bridge_response(c.text).has_value(), c.valid) << c.text;
  }
}

TEST_F(PostlarkBridge, AStatusRequestIsAnsweredByThePostlarkStandIn) {
  const auto program = world.install();
  // Selecting account 2 should bring back the name "Billing", which shows that the scenario, not a
  // fixed reply, was read.
  world.scenario({{"appVersion", "9.4"}, {"accounts", two_accounts()}, {"selected", 2}});
  auto e = status_exchange(program);
  auto response = exchange(e, brisk_clock());
  ASSERT_TRUE(response) << message_of(response.error());
  EXPECT_EQ(response->app_version, "9.4");
  ASSERT_EQ(response->smtp_accounts.size(), 2u);
  EXPECT_EQ(response->smtp_account_name, "Billing");
  EXPECT_EQ(json::parse(world.last_request("status"))["requestId"], e.request_id);
  // The request folder is gone afterwards.
  EXPECT_TRUE(fs::is_empty(world.bridge()));
}

TEST_F(PostlarkBridge, ExchangeOutcomes) {
  const auto program = world.install();
  struct Case {
    const char* label;
    json scenario;
    const char* error;  // "" for an answered response
  };
  // A response is turned into an error with Postlark's own message when both ok and ready are
  // false; ok false with ready true still counts as an answer. A response that stays half written
  // ends as invalid, not as a time-out, so the rereading has an end.
  const Case cases[] = {
      {"not ready", {{"ok", false}, {"ready", false}, {"message", "Sign in to an SMTP account."}},
       "integration: Sign in to an SMTP account."},
      {"ok false but ready", {{"ok", false}, {"ready", true}}, ""},
      {"another request", {{"response", "other-request"}}, "integration: Postlark returned a response for a different request."},
      {"garbage", {{"response", "garbage"}}, "integration: Postlark returned an invalid response."},
      {"half written for good", {{"response", "half"}}, "integration: Postlark returned an invalid response."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    world.scenario(c.scenario);
    // Each round takes a new identifier, so nothing from the previous case can be mistaken for its
    // answer.
    auto response = exchange(status_exchange(program), brisk_clock());
    if (*c.error) {
      ASSERT_FALSE(response);
      EXPECT_EQ(message_of(response.error()), c.error);
    } else {
      EXPECT_TRUE(response) << message_of(response.error());
    }
  }
}

TEST_F(PostlarkBridge, AHalfWrittenResponseIsReadAgainAfterAPause) {
  const auto program = world.install();
  world.scenario({{"response", "none"}});
  auto e = status_exchange(program);
  // The name is fixed by the bridge: the folder is called after the request and the response lies
  // next to the request file.
  const fs::path response_path = world.bridge() / e.request_id / "request.response.json";
  const json full = {{"version", 2}, {"requestId", e.request_id}, {"ok", true}, {"ready", true}, {"appVersion", "9"},
                     {"smtpAccounts", two_accounts()}, {"selectedSmtpAccountId", 1}, {"smtpAccountName", "Sales"},
                     {"smtpFromEmail", "sales@shop.test"}, {"sentCount", 0}, {"failedCount", 0},
                     {"failures", json::array()}, {"message", "ready"}};
  // The writer has written half of the file when the bridge first looks,
  // and finishes it while the bridge pauses.
  int sleeps = 0;
  VirtualClock time;
  // The first sleep leaves 50 bytes of the response, which cannot be parsed, and the second the
  // complete text. The bridge therefore has to treat the first failed reading as unfinished. The
  // hook is set before time.clock() copies it.
  time.on_sleep = [&] {
    ++sleeps;
    write_file(response_path, sleeps == 1 ? full.dump().substr(0, 50) : full.dump());
  };
  auto response = exchange(e, time.clock());
  ASSERT_TRUE(response) << message_of(response.error());
  EXPECT_EQ(response->smtp_account_name, "Sales");
  // Exactly two sleeps: the response is taken as soon as it is whole, with no further waiting.
  EXPECT_EQ(sleeps, 2);
}

TEST_F(PostlarkBridge, NoResponseWithinTheTimeOut) {
  const auto program = world.install();
  world.scenario({{"response", "none"}});
  // The 15 seconds pass by adding up the pauses the bridge asks for, so the test does not wait for
  // them.
  VirtualClock time;
  auto response = exchange(status_exchange(program), time.clock());
  ASSERT_FALSE(response);
  EXPECT_EQ(message_of(response.error()),
            "integration: Postlark did not respond. Open or update Postlark, then try again.");
  // At least, not exactly, because the last pause may carry the time past the limit.
  EXPECT_GE(*time.elapsed, std::chrono::steady_clock::duration(15s));

  // A send that is not answered in time may still have gone out.
  auto e = status_exchange(program);
  // The action alone changes the wording: a status request may simply be repeated, a send may not.
  e.action = BridgeAction::Send;
  e.timeout = 600s;
  // The temporary VirtualClock ends with this statement, and its functions hold the shared time
  // themselves.
  response = exchange(e, VirtualClock{}.clock());
  ASSERT_FALSE(response);
  EXPECT_EQ(message_of(response.error()),
            "integration: Postlark did not answer in time, so it is not known whether the emails were sent. Check "
            "Postlark before sending them again.");
}

TEST_F(PostlarkBridge, OnlyAnInstalledPostlarkIsStarted) {
  world.install();
  fs::create_directories(world.root() / "other");
  // A link with the right name to a program that would run, in a folder that is no place of
  // Postlark's. Its location is thus the only thing that can stop it.
  const fs::path elsewhere = world.root() / "other" / "Postlark";
  fs::create_symlink(standin_program(), elsewhere);
  write_file(world.root() / "other" / "scenario.json", "{}");
  auto response = exchange(status_exchange(elsewhere), brisk_clock());
  ASSERT_FALSE(response);
  EXPECT_EQ(message_of(response.error()), "integration: Postlark could not be started.");
  EXPECT_FALSE(fs::exists(world.root() / "other" / "last-status.json"));
}

}  // namespace
}  // namespace tallowen::testing::integrations
