// The update commands and about_open_url as the page calls them.

#include <gtest/gtest.h>

#include "application/updates/build_config.hpp"
#include "application/updates/service_config.hpp"
#include "application/updates/update_test_support.hpp"
#include "infrastructure/system_opener.hpp"
#include "support/command_harness.hpp"
#include "support/intruding_writer.hpp"

namespace tallowen::updates::test {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using tallowen::testing::CommandHarness;

// Fixture for the commands that need no update service. GoogleTest builds a new fixture for each
// test, so each one starts with its own harness.
class UpdateCommands : public ::testing::Test {
 protected:
  // Puts the state row into a given shape before a command runs. The ASSERT macros return from
  // this helper only: a failed statement marks the test as failed, but the test body carries on.
  template <class... Args>
  void sql(const char* statement, const Args&... args) {
    auto conn = h.pool().acquire();
    ASSERT_TRUE(conn);
    auto done = db::execute(**conn, statement, args...);
    ASSERT_TRUE(done) << done.error().diagnostic();
  }
  CommandHarness h;
};

const std::string download_page = "https://tallowen.example/download";

TEST_F(UpdateCommands, AFreshInstallationHasNothingToReport) {
  const auto reply = h.call("update_status");
  ASSERT_TRUE(reply.ok()) << reply.text;
  // The raw text is compared, so key order and the explicit nulls are pinned along with the
  // values.
  EXPECT_EQ(reply.text,
            R"({"configured":true,"currentVersion":"1.0.5","latestVersion":null,"available":false,"ignored":false,)"
            R"("notes":null,"publishedAt":null,"downloadUrl":"https://tallowen.example/download",)"
            R"("message":"Check for the latest Tallowen release.","lastCheckedAt":null,"lastSuccessAt":null,)"
            R"("ignoredVersion":null,"lastError":null})");
  EXPECT_EQ(ServiceConfig::global().download_page_url, download_page);
}

TEST_F(UpdateCommands, IgnoringAndClearingTheLatestRelease) {
  sql("UPDATE update_state SET latest_version = '1.3.0', available = 1 WHERE id = 1");
  // The padded " V1.3 " must match the stored 1.3.0: outer spaces, a capital V and a missing patch
  // number make no difference, and the reply carries the full form.
  auto ignored = h.call("update_ignore", {{"version", " V1.3 "}});
  ASSERT_TRUE(ignored.ok()) << ignored.text;
  EXPECT_EQ(ignored.json["ignored"], true);
  EXPECT_EQ(ignored.json["available"], false);
  EXPECT_EQ(ignored.json["ignoredVersion"], "1.3.0");
  // A separate read must give the same answer, which shows that the reply describes what was
  // stored.
  EXPECT_EQ(h.call("update_status").json, ignored.json);

  auto cleared = h.call("update_clear_ignored");
  ASSERT_TRUE(cleared.ok()) << cleared.text;
  EXPECT_EQ(cleared.json["ignored"], false);
  // The release is available again without a new check, so ignoring hides it but does not lose it.
  EXPECT_EQ(cleared.json["available"], true);
  EXPECT_TRUE(cleared.json["ignoredVersion"].is_null());

  // Clearing again changes nothing.
  EXPECT_EQ(h.call("update_clear_ignored").json, cleared.json);
}

TEST_F(UpdateCommands, IgnoringAndClearingReadTheirAnswerInsideTheirTransaction) {
  sql("UPDATE update_state SET latest_version = '1.3.0', available = 1 WHERE id = 1");
  // The intruder waits for the select with this text and then tries to change the message from
  // outside the command. One intruder serves both commands, so it is armed again for each.
  tallowen::testing::IntrudingWriter intruder(h.pool(), "SELECT last_checked_at, last_success_at",
                                              "UPDATE update_state SET message = ? WHERE id = 1", "Intruder");
  // The order matters: the first command sets the ignored version that the second one clears.
  for (const char* command : {"update_ignore", "update_clear_ignored"}) {
    SCOPED_TRACE(command);
    intruder.arm();
    // The counter runs on across the loop, so each pass compares against its own starting value.
    const int attempted = intruder.attempts();
    auto reply = std::string(command) == "update_ignore" ? h.call(command, {{"version", "1.3.0"}}) : h.call(command);
    ASSERT_TRUE(reply.ok()) << reply.text;
    // Without this check, zero intrusions would also pass if the intruder had never tried.
    EXPECT_EQ(intruder.attempts(), attempted + 1);
    EXPECT_EQ(intruder.intrusions(), 0);
    // The stored message is null here, so the default text is expected; "Intruder" would mean that
    // the reply was read after another write.
    EXPECT_EQ(reply.json["message"], "Check for the latest Tallowen release.");
  }
}

TEST_F(UpdateCommands, OnlyTheReportedReleaseCanBeIgnored) {
  struct Case {
    const char* latest;  // nullptr: none reported
    const char* version;
    const char* code;
  };
  // A well-formed version that is not the reported one is a conflict, also when none is reported.
  // Build metadata counts in the match: 1.3 equals 1.3.0 but not 1.3.0+7. Text that is no version
  // at all is a validation error instead.
  const Case cases[] = {
      {nullptr, "1.3.0", "conflict"},
      {"1.3.0+7", "1.3", "conflict"},
      {"1.3.0", "1.3.1", "conflict"},
      {"1.3.0", "next", "validation"},
      {"1.3.0", "", "validation"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    // An empty optional is bound as SQL NULL. Resetting ignored_version gives each case the same
    // start.
    sql("UPDATE update_state SET latest_version = ?, ignored_version = NULL WHERE id = 1",
        c.latest ? std::optional<std::string>(c.latest) : std::nullopt);
    // Kept so that the last check of the loop can show that a refused command left the status
    // unchanged.
    const auto before = h.call("update_status").json;
    const auto reply = h.call("update_ignore", {{"version", c.version}});
    ASSERT_TRUE(reply.failed()) << reply.text;
    EXPECT_EQ(reply.json["code"], c.code);
    if (std::string(c.code) == "validation") {
      // Only the validation error names a field, which ties it to one input; the conflict has
      // none.
      EXPECT_EQ(reply.text,
                R"({"code":"validation","message":"Choose a valid release version to ignore.","field":"version"})");
    } else {
      EXPECT_EQ(reply.text, R"({"code":"conflict","message":"That change conflicts with the current record state."})");
    }
    EXPECT_EQ(h.call("update_status").json, before);
  }
}

TEST_F(UpdateCommands, ReportsStoredValuesFaithfully) {
  struct Case {
    const char* stored_link;
    const char* stored_message;
    std::string reported_link;
    std::string reported_message;
  };
  // A null message gets the default text, while an empty one is reported as empty. Links with
  // plain http or an unaccepted host give way to the download page. The chat host is among them
  // although about_open_url opens it, so a link that can be opened is not thereby a valid download
  // link.
  const Case cases[] = {
      {"https://www.tallowen.example/releases/1.1.0", "", "https://www.tallowen.example/releases/1.1.0", ""},
      // Reported as stored, not re-serialized.
      {"HTTPS://www.tallowen.example/r", "Ready.", "HTTPS://www.tallowen.example/r", "Ready."},
      {"http://www.tallowen.example/releases/1.1.0", "Ready.", download_page, "Ready."},
      {"https://chat.whatsapp.example/x", nullptr, download_page, "Check for the latest Tallowen release."},
      {"https://retired.example/x", nullptr, download_page, "Check for the latest Tallowen release."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored_link);
    sql("UPDATE update_state SET download_url = ?, message = ? WHERE id = 1", c.stored_link,
        c.stored_message ? std::optional<std::string>(c.stored_message) : std::nullopt);
    const auto reply = h.call("update_status");
    ASSERT_TRUE(reply.ok()) << reply.text;
    EXPECT_EQ(reply.json["downloadUrl"], c.reported_link);
    EXPECT_EQ(reply.json["message"], c.reported_message);
    // The row keeps what it had.
    auto record = load_update_state(h.pool());
    EXPECT_EQ(record->download_url, c.stored_link);
  }
}

TEST_F(UpdateCommands, AMissingRowIsADatabaseError) {
  // Every command that uses the row must fail with the same general error, neither recreating the
  // row nor passing on database detail.
  sql("DELETE FROM update_state");
  for (const auto& [name, args] : std::vector<std::pair<std::string, json>>{
           {"update_status", json::object()},
           {"update_ignore", {{"version", "1.0.0"}}},
           {"update_clear_ignored", json::object()},
           {"update_check", {{"manual", false}}}}) {
    SCOPED_TRACE(name);
    const auto reply = h.call(name, args);
    ASSERT_TRUE(reply.failed()) << reply.text;
    EXPECT_EQ(reply.text, R"({"code":"database","message":"The local database could not complete the operation."})");
  }
}

TEST_F(UpdateCommands, ArgumentsAreReadStrictly) {
  // Each call either lacks its argument or gives it the wrong type. Nothing is converted: 1 is not
  // taken as "1", "true" is not taken as true, and null does not count as a string.
  const std::pair<const char*, json> calls[] = {
      {"update_ignore", json::object()},
      {"update_ignore", {{"version", 1}}},
      {"update_check", json::object()},
      {"update_check", {{"manual", "true"}}},
      {"about_open_url", json::object()},
      {"about_open_url", {{"url", nullptr}}},
  };
  for (const auto& [name, args] : calls) {
    SCOPED_TRACE(std::string(name) + " " + args.dump());
    const auto reply = h.call(name, args);
    // A rejected call is distinct from a failed one: its text is checked only for the command
    // name, not for an error object with a code.
    ASSERT_TRUE(reply.rejected()) << reply.text;
    EXPECT_NE(reply.text.find(name), std::string::npos);
  }
}

// Records what would have been opened.
class RecordingOpener {
 public:
  // The installed function holds this, so the recorder must stay in place while it is installed.
  // The address is recorded before the chosen failure is returned.
  explicit RecordingOpener(bool succeed = true) {
    platform::set_url_opener([this, succeed](const std::string& url) -> Status {
      opened.push_back(url);
      if (!succeed) return fail(AppError::file("no browser"));
      return {};
    });
  }
  // Takes the function out before the vector it writes to is destroyed, also when an assertion
  // ends the test early.
  ~RecordingOpener() { platform::set_url_opener(nullptr); }
  std::vector<std::string> opened;
};

TEST_F(UpdateCommands, OpensOnlyApprovedLinksInTheirNormalForm) {
  RecordingOpener opener;
  struct Case {
    const char* url;
    const char* opened;             // nullptr: refused
    // The default lets accepted rows leave the message out.
    const char* message = nullptr;  // the refusal
  };
  // Scheme and host are lowercased, while port, query and fragment are kept. Approval goes by
  // exact host, so docs.tallowen.example is refused although updates.tallowen.example opens, and
  // user information is refused even on an approved host. The three messages separate text that is
  // no absolute link, a link without a host such as mailto, and a well-formed link to an
  // unapproved place.
  const Case cases[] = {
      {"https://tallowen.example:8443/docs/?lang=ms#start", "https://tallowen.example:8443/docs/?lang=ms#start"},
      {"HTTPS://Tallowen.EXAMPLE/contact", "https://tallowen.example/contact"},
      {"https://chat.whatsapp.example/60300000000", "https://chat.whatsapp.example/60300000000"},
      {"https://www.tallowen.example/download", "https://www.tallowen.example/download"},
      {"https://updates.tallowen.example/", "https://updates.tallowen.example/"},
      {"http://tallowen.example/contact", nullptr, "The link is not an approved Tallowen destination."},
      {"https://user@tallowen.example/contact", nullptr, "The link is not an approved Tallowen destination."},
      {"https://docs.tallowen.example/", nullptr, "The link is not an approved Tallowen destination."},
      {"https://example.com/", nullptr, "The link is not an approved Tallowen destination."},
      {"", nullptr, "The update service returned an invalid link."},
      {"tallowen.example/contact", nullptr, "The update service returned an invalid link."},
      {"mailto:help@tallowen.example", nullptr, "The update link has no valid host."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // One recorder serves all cases, so its list is emptied to hold only the current call.
    opener.opened.clear();
    const auto reply = h.call("about_open_url", {{"url", c.url}});
    if (c.opened) {
      ASSERT_TRUE(reply.ok()) << reply.text;
      EXPECT_EQ(reply.text, "null");
      EXPECT_EQ(opener.opened, std::vector<std::string>{c.opened});
    } else {
      ASSERT_TRUE(reply.failed()) << reply.text;
      EXPECT_EQ(reply.json, (ordered_json{{"code", "update_invalid_url"}, {"message", c.message}}));
      // A refusal must come before the opener is reached, not merely be reported afterwards.
      EXPECT_TRUE(opener.opened.empty());
    }
  }
}

TEST_F(UpdateCommands, TheShippedHelpAndDownloadLinksOpen) {
  RecordingOpener opener;
  const auto text = json::parse(embedded_services_json());
  std::vector<std::string> links = {ServiceConfig::global().download_page_url};
  for (const auto& [language, help] : text["help"].items())
    for (const auto& [key, value] : help.items()) {
      const auto link = resolve_destination("https://tallowen.example/", value.template get<std::string>(), false);
      ASSERT_TRUE(link) << link.error();
      links.push_back(*link);
    }
  for (const auto& link : links) {
    SCOPED_TRACE(link);
    EXPECT_TRUE(h.call("about_open_url", {{"url", link}}).ok());
  }
  // Comparing whole lists checks count, order and text, so the shipped links must already be in
  // the form that the opener receives.
  EXPECT_EQ(opener.opened, links);
}

TEST_F(UpdateCommands, AnOpenerFailureIsReportedWithoutItsDetail) {
  RecordingOpener opener(/*succeed=*/false);
  const auto reply = h.call("about_open_url", {{"url", "https://tallowen.example/contact"}});
  ASSERT_TRUE(reply.failed());
  // The opener failed with a file error saying "no browser"; the exact match shows that neither
  // its kind nor its text reaches the page.
  EXPECT_EQ(reply.text, R"({"code":"open_url","message":"The link could not be opened."})");
}

TEST_F(UpdateCommands, SystemInformationIsFixed) {
  const auto first = h.call("system_info_get");
  ASSERT_TRUE(first.ok());
  // The literal has to change together with the compiled version, as does the one in the fresh
  // installation test.
  EXPECT_EQ(first.json["appVersion"], "1.0.5");
  EXPECT_EQ(first.json["appVersion"], compiled_version_text());
  // An unknown argument is accepted and has no effect, unlike a missing or mistyped one.
  EXPECT_EQ(h.call("system_info_get", {{"ignored", 1}}).text, first.text);
}

// update_check through the dispatcher, against the local service.
using UpdateCheckCommand = LocalUpdateService;

// Points update_check at the local service for one scope. The environment refers to the fixture's
// configuration and clock, so it must be withdrawn before the fixture is destroyed; a local in the
// test body ensures that.
struct EnvironmentOverride {
  explicit EnvironmentOverride(const UpdateCheckEnvironment& environment) { set_update_check_environment(environment); }
  ~EnvironmentOverride() { set_update_check_environment(std::nullopt); }
};

TEST_F(UpdateCheckCommand, AnswersTheStatusOrTheErrorObject) {
  EnvironmentOverride local(environment_);
  answer_json(valid_answer());
  auto reply = harness_.call("update_check", {{"manual", true}});
  ASSERT_TRUE(reply.ok()) << reply.text;
  EXPECT_EQ(reply.json["latestVersion"], "1.1.0");
  EXPECT_EQ(reply.json["available"], true);
  // The fixture's fixed clock, written with milliseconds and a numeric UTC offset.
  EXPECT_EQ(reply.json["lastSuccessAt"], "2026-03-01T08:15:30.250+00:00");
  EXPECT_EQ(harness_.call("update_status").json, reply.json);

  // An automatic check within the day answers the same without asking.
  EXPECT_EQ(harness_.call("update_check", {{"manual", false}}).json, reply.json);
  // Still one request, so the automatic check was answered from the stored row.
  EXPECT_EQ(request_count(), 1u);

  on("/v1/check", TestReply::http(500, ""));
  // The clock has not moved, so only a manual check asks again and meets the 500.
  reply = harness_.call("update_check", {{"manual", true}});
  ASSERT_TRUE(reply.failed());
  EXPECT_EQ(reply.json, (ordered_json{{"code", "update_service"},
                                      {"message", "The update service is temporarily unavailable. Your current "
                                                  "installation remains usable."}}));
  // The failure is stored as well as returned, and reading the status still succeeds.
  EXPECT_EQ(harness_.call("update_status").json["lastError"], reply.json["message"]);
}

}  // namespace
}  // namespace tallowen::updates::test
