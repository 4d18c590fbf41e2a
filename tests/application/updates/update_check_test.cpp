/*
 * Runs whole update checks against a local TLS server and tests the parts that read answers and
 * times. A test scripts the server's replies, calls check() as a manual (true) or automatic
 * (false) check, then compares three things: the returned status or error, the stored update_state
 * row and the requests the server saw. The fixture holds the server, the database and the clock
 * now_, which moves only when a test moves it, so stored times can be compared exactly. Replies
 * and rows carry over between the cases of a loop, so each case sets what it depends on.
 */
#include "application/updates/update_check.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "application/updates/update_test_support.hpp"
#include "infrastructure/json/records.hpp"

namespace tallowen::updates::test {
namespace {

using nlohmann::ordered_json;

// The tests compare these texts whole, both in the returned error and in the stored last_error, so
// a change of wording has to be made here too.
const char* const unsupported = "The update service returned an unsupported response.";
const char* const too_large = "The update response is too large.";
const char* const unreachable = "Tallowen could not reach the update service. Your current installation remains usable.";
const char* const unavailable = "The update service is temporarily unavailable. Your current installation remains usable.";

// A body sent without a declared length (chunked transfer coding).
TestReply chunked(const std::string& body) {
  // Each piece is preceded by its length in hexadecimal, and a piece of length zero ends the body.
  // For 25,000 bytes the sizes are 2710, 2710 and 1388, that is 10,000, 10,000 and 5,000. Without
  // the closing zero piece the client would take the body as cut short.
  std::string encoded;
  for (std::size_t at = 0; at < body.size(); at += 10'000) {
    const std::string piece = body.substr(at, 10'000);
    char size[16];
    std::snprintf(size, sizeof size, "%zx", piece.size());
    encoded += std::string(size) + "\r\n" + piece + "\r\n";
  }
  encoded += "0\r\n\r\n";
  return TestReply::raw("HTTP/1.1 200 OK\r\nConnection: close\r\nTransfer-Encoding: chunked", encoded);
}

// The valid answer padded with white space to exactly `size` bytes.
std::string padded(const ordered_json& answer, std::size_t size) {
  std::string text = answer.dump();
  // The size must be at least the length of the dumped answer, because the subtraction is
  // unsigned. White space after the value is valid JSON, so the padded body still parses and only
  // its length is under test.
  text.append(size - text.size(), ' ');
  return text;
}

using UpdateCheck = LocalUpdateService;

TEST_F(UpdateCheck, AValidAnswerIsStoredAndReported) {
  answer_json(valid_answer());
  auto status = check(true);
  ASSERT_TRUE(status) << status.error().diagnostic();
  const std::string checked_at = "2026-03-01T08:15:30.250+00:00";
  // The whole object is compared, so a field added to or dropped from the status fails here. Both
  // times equal the fixture's clock, because one successful check sets the time of the check and
  // the time of the success together.
  const ordered_json expected = {{"configured", true},
                                 {"currentVersion", "1.0.5"},
                                 {"latestVersion", "1.1.0"},
                                 {"available", true},
                                 {"ignored", false},
                                 {"notes", "Faster totals."},
                                 {"publishedAt", "2026-02-27"},
                                 {"downloadUrl", download_link()},
                                 {"message", "A new release is ready."},
                                 {"lastCheckedAt", checked_at},
                                 {"lastSuccessAt", checked_at},
                                 {"ignoredVersion", nullptr},
                                 {"lastError", nullptr}};
  EXPECT_EQ(json::to_json_value(*status), expected);

  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  // The exact query is pinned, including the order of its two pairs. The version sent is the
  // installed one.
  EXPECT_EQ(requests[0].target, "/v1/check?product=Tallowen&current_version=1.0.5");

  // The row is read directly, since the returned status alone would not prove that the version was
  // stored.
  auto conn = harness_.pool().acquire();
  auto current = db::query_value<std::string>(**conn, "SELECT current_version FROM update_state WHERE id = 1");
  EXPECT_EQ(**current, "1.0.5");
}

TEST_F(UpdateCheck, FollowsUpToThreeApprovedRedirects) {
  // Three hops are the most allowed. This chain uses all of them and mixes status codes, absolute
  // and relative addresses, and a move to another approved host.
  on("/v1/check", TestReply::redirect(302, origin("tallowen.example") + "/r1"));
  on("/r1", TestReply::redirect(301, "/r2"));          // relative: resolved against the current address
  on("/r2", TestReply::redirect(307, download_link("/r3")));
  on("/r3", TestReply::http(200, valid_answer().dump()));
  auto status = check(true);
  ASSERT_TRUE(status) << status.error().diagnostic();
  EXPECT_EQ(status->latest_version, "1.1.0");
  const auto requests = server_.requests();
  // Four requests are the first address plus the three redirect targets.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[1].target, "/r1");  // the query pairs are not added again
  EXPECT_EQ(requests[3].target, "/r3");
  // The Host header carries the port as well, so the value is cut at the colon before it is
  // compared with a bare name.
  const auto host = [](const TestRequest& r) {
    for (const auto& [name, value] : r.headers)
      if (name == "Host") return value.substr(0, value.find(':'));
    return std::string();
  };
  EXPECT_EQ(host(requests[3]), "downloads.tallowen.example");

  // A fourth redirect is one too many.
  on("/r3", TestReply::redirect(302, "/r4"));
  on("/r4", TestReply::http(200, valid_answer().dump()));
  now_ += 1h;
  status = check(true);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().code(), "update_invalid_response");
  EXPECT_EQ(status.error().text(), "The update service redirected too many times.");
  EXPECT_EQ(row().last_error, "The update service redirected too many times.");
  // The second check makes four requests again, for /v1/check, /r1, /r2 and /r3, which brings the
  // total from 4 to 8. A ninth would mean that the fourth redirect had been followed.
  EXPECT_EQ(request_count(), 8u);
}

TEST_F(UpdateCheck, RefusesRedirectsThatLeadAnywhereElse) {
  const std::string port = std::to_string(server_.port());
  struct Case {
    std::string what;
    TestReply reply;
    const char* code;
    const char* message;
  };
  // Two kinds of refusal are told apart. A Location that parses but leads somewhere not allowed
  // gives update_invalid_url. One that is missing, not ASCII or impossible to resolve gives
  // update_invalid_response. The port of the local server is kept in several targets so that only
  // the scheme, host or credentials can be the cause.
  const Case cases[] = {
      {"plain http", TestReply::redirect(302, "http://tallowen.example:" + port + "/x"), "update_invalid_url",
       "The link is not an approved Tallowen destination."},
      {"unapproved host", TestReply::redirect(302, "https://elsewhere.example/x"), "update_invalid_url",
       "The link is not an approved Tallowen destination."},
      {"a link-only host", TestReply::redirect(302, origin("chat.whatsapp.example") + "/x"), "update_invalid_url",
       "The link is not an approved Tallowen destination."},
      {"sub-domain", TestReply::redirect(302, "https://evil.updates.tallowen.example:" + port + "/x"),
       "update_invalid_url", "The link is not an approved Tallowen destination."},
      {"credentials", TestReply::redirect(302, "https://user@tallowen.example:" + port + "/x"), "update_invalid_url",
       "The link is not an approved Tallowen destination."},
      {"no host", TestReply::redirect(302, "mailto:updates@tallowen.example"), "update_invalid_url",
       "The update link has no valid host."},
      {"no Location", TestReply::http(302, ""), "update_invalid_response",
       "The update service returned an invalid redirect."},
      {"304 without Location", TestReply::http(304, ""), "update_invalid_response",
       "The update service returned an invalid redirect."},
      {"non-ASCII Location", TestReply::redirect(302, "/caf\xC3\xA9"), "update_invalid_response",
       "The update service returned an invalid redirect."},
      {"unresolvable Location", TestReply::redirect(302, "https://"), "update_invalid_response",
       "The update service returned an invalid redirect."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    on("/v1/check", c.reply);
    // A valid answer waits at /x, so a refused redirect that was followed to this server would
    // show up as a success.
    on("/x", TestReply::http(200, valid_answer().dump()));
    const auto before = request_count();
    auto status = check(true);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().code(), c.code);
    EXPECT_EQ(status.error().text(), c.message);
    EXPECT_EQ(row().last_error, c.message);
    EXPECT_EQ(request_count(), before + 1) << "nothing is fetched after a refused redirect";
  }
}

TEST_F(UpdateCheck, OtherStatusesMeanTheServiceIsUnavailable) {
  // The body is a valid answer each time, so the status code alone decides. Even 204, a success
  // code in HTTP, is not accepted.
  for (int status_code : {204, 400, 404, 500, 503}) {
    SCOPED_TRACE(status_code);
    on("/v1/check", TestReply::http(status_code, valid_answer().dump()));
    auto status = check(true);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().code(), "update_service");
    EXPECT_EQ(status.error().text(), unavailable);
  }
}

TEST_F(UpdateCheck, CapsTheAnswerBody) {
  // A body declared too large is refused at once: reading on for it would
  // take the whole time-out, far longer than any check here may take.
  environment_.client.request_timeout = 30s;
  const auto answer = valid_answer();
  struct Case {
    std::string what;
    TestReply reply;
    const char* error;  // nullptr: accepted
  };
  // The literal 262145 in the last case is one byte over the limit only while
  // max_update_response_bytes is 262144, which is 256 * 1024. Change the two together. The
  // undeclared bodies show that the bytes are counted as they arrive, since no header announces
  // their size.
  const Case cases[] = {
      {"declared exactly the limit", TestReply::http(200, padded(answer, max_update_response_bytes)), nullptr},
      {"undeclared exactly the limit", chunked(padded(answer, max_update_response_bytes)), nullptr},
      {"undeclared one byte more", chunked(padded(answer, max_update_response_bytes + 1)), too_large},
      // Declared too large: refused without reading on (the body never comes).
      {"declared one byte more",
       TestReply::raw("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 262145", "{")
           .then_wait_for_client_to_leave(),
       too_large},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    on("/v1/check", c.reply);
    const auto started = std::chrono::steady_clock::now();
    auto status = check(true);
    // 15 s is half the request time-out set above, so a client that waited for the missing body
    // would exceed it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
    if (!c.error) {
      ASSERT_TRUE(status) << status.error().diagnostic();
    } else {
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error().code(), "update_invalid_response");
      EXPECT_EQ(status.error().text(), c.error);
    }
  }
}

TEST_F(UpdateCheck, SlowOrSilentServicesEndWithinTheTimeOuts) {
  // A limit well above a loaded machine's handshake; the service waits for
  // the client to give up, so each case takes the limit, not a fixed pause.
  environment_.client.request_timeout = 2s;
  struct Case {
    std::string what;
    TestReply reply;
    const char* code;
    const char* message;
  };
  // What matters is whether a response head arrived. Without one the service counts as
  // unreachable. Once a head has come, a body shorter than its Content-Length makes the response
  // invalid, whether the connection stalls or closes early.
  const Case cases[] = {
      {"no answer at all", TestReply{}.then_wait_for_client_to_leave(), "update_network", unreachable},
      {"a head, then nothing",
       TestReply::raw("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 500", "{\"ok\":")
           .then_wait_for_client_to_leave(),
       "update_invalid_response", "The update service returned an invalid response."},
      {"a body cut short", TestReply::raw("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 500", "{\"ok\":"),
       "update_invalid_response", "The update service returned an invalid response."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    on("/v1/check", c.reply);
    const auto started = std::chrono::steady_clock::now();
    auto status = check(true);
    // The bound is far above the 2 s time-out to allow for a slow machine, yet it still catches a
    // check that never gives up.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().code(), c.code);
    EXPECT_EQ(status.error().text(), c.message);
    EXPECT_EQ(row().last_error, c.message);
  }
}

TEST_F(UpdateCheck, AnUnreachableServiceIsRecorded) {
  // Nothing listens on the service's port any more.
  int closed_port;
  {
    // The server is started only to be given a free port. It is destroyed at the end of the block,
    // so a connection to that port is refused afterwards.
    testing::TlsTestServer gone(authority_, [](const TestRequest&) { return TestReply::http(200, ""); });
    closed_port = gone.port();
  }
  // Each entry has the form name:port:address, so a name is tied to one port. The list is rebuilt
  // for the running server, and the closed port gets its own entry below; without it the update
  // host would have no fixed address for that port.
  environment_.client.fixed_resolutions.clear();
  for (const auto& name : service_names)
    environment_.client.fixed_resolutions.push_back(name + ":" + std::to_string(server_.port()) + ":127.0.0.1");
  // Copying the fixture's configuration keeps its approved hosts. Only the port changes, and
  // approval does not look at ports, so the check gets as far as connecting.
  ServiceConfig moved = config_;
  moved.update_check_url = "https://updates.tallowen.example:" + std::to_string(closed_port) + "/v1/check";
  environment_.client.fixed_resolutions.push_back("updates.tallowen.example:" + std::to_string(closed_port) +
                                                  ":127.0.0.1");
  // The environment keeps a pointer to this local copy, so the copy has to live until the check
  // has returned.
  environment_.config = &moved;
  auto status = check(true);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().code(), "update_network");
  EXPECT_EQ(status.error().text(), unreachable);
  const auto record = row();
  EXPECT_EQ(record.last_error, unreachable);
  // A failed check still counts as a check: its time is recorded, while the time of the last
  // success stays unset.
  EXPECT_EQ(record.last_checked_at, "2026-03-01T08:15:30.250+00:00");
  EXPECT_FALSE(record.last_success_at);
}

TEST_F(UpdateCheck, RefusesEveryMalformedAnswerForm) {
  const auto answer = valid_answer();
  // Both helpers work on a copy, so each body differs from the valid answer in one key only.
  auto with = [&](const char* key, const ordered_json& value) {
    auto copy = answer;
    copy[key] = value;
    return copy.dump();
  };
  auto without = [&](const char* key) {
    auto copy = answer;
    copy.erase(key);
    return copy.dump();
  };
  // The duplicate key is made by cutting the closing brace from the text and adding a second ok
  // with the value true. The array form has exactly eight places, so arrays of seven and nine are
  // both refused. All these faults share one message, unlike the faults of content tested further
  // down.
  const std::pair<std::string, std::string> bodies[] = {
      {"extra key", with("channel", "stable")},
      {"message missing", without("message")},
      {"message null", with("message", nullptr)},
      {"ok as text", with("ok", "true")},
      {"available as number", with("available", 1)},
      {"currentVersion missing", without("currentVersion")},
      {"latestVersion as number", with("latestVersion", 11)},
      {"notes as object", with("notes", ordered_json::object())},
      {"duplicate key", answer.dump().substr(0, answer.dump().size() - 1) + ",\"ok\":true}"},
      {"trailing text", answer.dump() + " x"},
      {"two values", answer.dump() + answer.dump()},
      {"array of seven", ordered_json::array({true, true, "1.0.5", nullptr, nullptr, nullptr, nullptr}).dump()},
      {"array of nine",
       ordered_json::array({true, false, "1.0.5", nullptr, nullptr, nullptr, nullptr, "", nullptr}).dump()},
      {"a string", "\"ok\""},
      {"empty body", ""},
      {"not JSON", "<html>update</html>"},
      {"byte-order mark", "\xEF\xBB\xBF" + answer.dump()},
  };
  for (const auto& [what, body] : bodies) {
    SCOPED_TRACE(what);
    on("/v1/check", TestReply::http(200, body));
    auto status = check(true);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().code(), "update_invalid_response");
    EXPECT_EQ(status.error().text(), unsupported);
  }
}

TEST_F(UpdateCheck, ReadsTheAnswerInBothForms) {
  EXPECT_TRUE(deserialize_update_api_response(" \n" + valid_answer().dump() + "\n "));
  // In the array form the place decides the meaning: ok, available, current version and latest
  // version come first, the download link is seventh and the message last.
  const auto array = deserialize_update_api_response(
      ordered_json::array({true, false, "1.0.5", nullptr, nullptr, nullptr, nullptr, "Up to date."}).dump());
  ASSERT_TRUE(array);
  EXPECT_TRUE(array->ok);
  EXPECT_FALSE(array->latest_version);
  EXPECT_EQ(array->message, "Up to date.");
  // Keys may come in any order. The latest version, publication date and download link may be left
  // out, and a null counts the same as a missing value for the notes.
  const auto sparse = deserialize_update_api_response(
      R"({"message":"","currentVersion":"1.0.5","available":false,"ok":true,"notes":null})");
  ASSERT_TRUE(sparse);
  EXPECT_FALSE(sparse->notes);
  EXPECT_EQ(sparse->message, "");

  // The array form is sent through a whole check as well, to show that it is treated like the
  // object form after reading.
  on("/v1/check", TestReply::http(200, ordered_json::array({true, true, "1.0.5", "1.2.0", nullptr, nullptr,
                                                            download_link(), "New."})
                                           .dump()));
  auto status = check(true);
  ASSERT_TRUE(status) << status.error().diagnostic();
  EXPECT_EQ(status->latest_version, "1.2.0");
}

TEST_F(UpdateCheck, ChecksTheAnswersContent) {
  // One byte over the limit for a single text, yet the body as a whole must still fit the limit
  // for responses, or the wrong message would come back.
  const std::string big(max_update_text_bytes + 1, 'n');
  struct Case {
    std::string what;
    std::vector<std::pair<const char*, ordered_json>> changes;
    const char* code;     // nullptr: accepted
    const char* message;  // the error, or the stored latest version
    bool available = false;
  };
  // The rule behind most cases is that available must be true exactly when the latest version is
  // greater than the installed 1.0.5. Build metadata counts: 1.0.5+1 is newer, and an answer for
  // current version 1.0.5+1 does not match this installation. The pre-release 1.0.5-rc.1 is older.
  // A current version of 1.0 reads as 1.0.0 and so does not match either. Versions are stored in
  // canonical form, so V1.1 becomes 1.1.0.
  const Case cases[] = {
      {"rejected", {{"ok", false}}, "update_invalid_response", "The update service rejected the request."},
      {"unreadable current", {{"currentVersion", "current"}}, "update_invalid_response",
       "The update service returned an invalid current version."},
      {"current with prefix", {{"currentVersion", "V1.0.5"}}, nullptr, "1.1.0", true},
      {"current of two parts", {{"currentVersion", "1.0"}}, "update_invalid_response",
       "The update response does not match this installation."},
      {"current with build", {{"currentVersion", "1.0.5+1"}}, "update_invalid_response",
       "The update response does not match this installation."},
      {"same as installed", {{"latestVersion", "1.0.5"}, {"available", false}}, nullptr, "1.0.5", false},
      {"older than installed", {{"latestVersion", "1.0.4"}, {"available", false}}, nullptr, "1.0.4", false},
      {"newer but not available", {{"latestVersion", "1.0.6"}, {"available", false}}, "update_invalid_response",
       "The update availability result is inconsistent."},
      {"none but available", {{"latestVersion", nullptr}, {"available", true}}, "update_invalid_response",
       "The update availability result is inconsistent."},
      {"none and not available", {{"latestVersion", nullptr}, {"available", false}}, nullptr, nullptr, false},
      {"build metadata is newer", {{"latestVersion", "1.0.5+1"}, {"available", false}}, "update_invalid_response",
       "The update availability result is inconsistent."},
      {"build metadata available", {{"latestVersion", "1.0.5+1"}, {"available", true}}, nullptr, "1.0.5+1", true},
      {"pre-release is older", {{"latestVersion", "1.0.5-rc.1"}, {"available", false}}, nullptr, "1.0.5-rc.1", false},
      {"unreadable latest", {{"latestVersion", "latest"}}, "update_invalid_response",
       "The update service returned an invalid release version."},
      {"latest in short form", {{"latestVersion", "V1.1"}}, nullptr, "1.1.0", true},
      {"download over http", {{"downloadUrl", "http://downloads.tallowen.example/x"}}, "update_invalid_url",
       "The link is not an approved Tallowen destination."},
      {"download on a link-only host", {{"downloadUrl", "https://chat.whatsapp.example/x"}}, "update_invalid_url",
       "The link is not an approved Tallowen destination."},
      {"download without host", {{"downloadUrl", "mailto:x@tallowen.example"}}, "update_invalid_url",
       "The update link has no valid host."},
      {"download not a link", {{"downloadUrl", "releases/1.1.0"}}, "update_invalid_url",
       "The update service returned an invalid link."},
      {"notes at the limit", {{"notes", std::string(max_update_text_bytes, 'n')}}, nullptr, "1.1.0", true},
      {"notes too large", {{"notes", big}}, "update_invalid_response", "The update release notes is too large."},
      {"date too large", {{"publishedAt", big}}, "update_invalid_response", "The update publication date is too large."},
      {"message too large", {{"message", big}}, "update_invalid_response", "The update message is too large."},
      {"empty message", {{"message", ""}}, nullptr, "1.1.0", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto answer = valid_answer();
    for (const auto& [key, value] : c.changes) answer[key] = value;
    answer_json(answer);
    // Moving the clock gives each case its own check time, so a row left by the case before cannot
    // pass for a new one.
    now_ += 1min;
    auto status = check(true);
    if (c.code) {
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error().code(), c.code);
      EXPECT_EQ(status.error().text(), c.message);
      EXPECT_EQ(row().last_error, c.message);
    } else {
      ASSERT_TRUE(status) << status.error().diagnostic();
      // For accepted cases the message field holds the expected latest version, and a null pointer
      // there means that none is stored.
      EXPECT_EQ(status->latest_version, c.message ? std::optional<std::string>(c.message) : std::nullopt);
      EXPECT_EQ(status->available, c.available);
      // The stored flag is checked beside the returned one, so the two cannot drift apart.
      EXPECT_EQ(row().available, c.available);
      EXPECT_FALSE(status->last_error);
      EXPECT_EQ(status->message, answer["message"].get<std::string>());
    }
  }
}

TEST_F(UpdateCheck, AutomaticChecksPauseForADayAfterASuccess) {
  answer_json(valid_answer());
  struct Case {
    std::string what;
    std::optional<std::string> last_success;
    std::optional<std::string> last_checked;
    bool manual;
    bool goes_out;
  };
  // Gives a moment the stated time before the fixture's clock, written in the same form as the
  // stored times.
  const auto at = [&](std::chrono::nanoseconds before) { return format_check_time(now_ - before); };
  // The pause is 86,400 s and its end is open: at 86,399.9 s the check stays home, at exactly
  // 86,400 s it goes out. Only a success starts the pause, so a failure a minute ago does not hold
  // back a check whose last success is two days old. A manual check ignores the pause, a stored
  // time that cannot be read counts as no success, and a success dated in the future keeps
  // automatic checks at home.
  const Case cases[] = {
      {"never succeeded", std::nullopt, std::nullopt, false, true},
      {"86,399.9 s ago", at(86'399'900ms), std::nullopt, false, false},
      {"86,400 s ago", at(86'400s), std::nullopt, false, true},
      {"one second ago, manual", at(1s), std::nullopt, true, true},
      {"not a date-time", std::string("yesterday"), std::nullopt, false, true},
      {"tomorrow", format_check_time(now_ + 24h), std::nullopt, false, false},
      {"another offset, 23 h ago", std::string("2026-03-01T01:15:30.250-08:00"), std::nullopt, false, false},
      {"failed a minute ago, success two days ago", at(48h), at(1min), false, true},
      {"success an hour ago, failed a minute ago", at(1h), at(1min), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The row is overwritten for each case, because a check that went out in the case before has
    // stored a new success time. An earlier failure is written only where a check time is given.
    sql("UPDATE update_state SET last_success_at = ?, last_checked_at = ?, last_error = ? WHERE id = 1",
        c.last_success, c.last_checked, c.last_checked ? std::optional<std::string>("earlier failure") : std::nullopt);
    const auto before = request_count();
    auto status = check(c.manual);
    // Staying home is not an error: the stored status is returned.
    ASSERT_TRUE(status) << status.error().diagnostic();
    // The number of requests is the real proof of whether a check went out, as both outcomes
    // return a status.
    EXPECT_EQ(request_count(), before + (c.goes_out ? 1 : 0));
    if (c.goes_out) {
      EXPECT_EQ(status->last_success_at, format_check_time(now_));
    } else {
      EXPECT_EQ(status->last_success_at, c.last_success);  // nothing written
      EXPECT_EQ(status->last_checked_at, c.last_checked);
    }
  }
}

TEST_F(UpdateCheck, AFailureKeepsTheLastSuccessfulRelease) {
  answer_json(valid_answer());
  ASSERT_TRUE(check(true));
  const auto first_success = format_check_time(now_);
  // The release just found is marked as ignored, to see what a later failure and a later success
  // do to that choice.
  sql("UPDATE update_state SET ignored_version = '1.1.0' WHERE id = 1");

  on("/v1/check", TestReply::http(503, ""));
  now_ += 2h;
  auto failed = check(true);
  ASSERT_FALSE(failed);
  // A failed check returns only an error, so the kept release has to be read from the database.
  auto status = read_update_status(harness_.pool(), config_);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->latest_version, "1.1.0");
  EXPECT_EQ(status->notes, "Faster totals.");
  EXPECT_EQ(status->download_url, download_link());
  // Only the check time and the error move forward. The success time stays at the first check, two
  // hours earlier, and with it the release details.
  EXPECT_EQ(status->last_checked_at, format_check_time(now_));
  EXPECT_EQ(status->last_success_at, first_success);
  EXPECT_EQ(status->last_error, unavailable);
  EXPECT_TRUE(status->ignored);

  // The next success clears the error and leaves the ignored version alone.
  auto next = valid_answer();
  // A version newer than the ignored one. The ignored version is compared with the latest release,
  // so 1.1.0 stays stored but no longer hides 1.2.0.
  next["latestVersion"] = "1.2.0";
  answer_json(next);
  now_ += 1h;
  auto succeeded = check(true);
  ASSERT_TRUE(succeeded);
  EXPECT_FALSE(succeeded->last_error);
  EXPECT_EQ(succeeded->ignored_version, "1.1.0");
  EXPECT_FALSE(succeeded->ignored);
  EXPECT_TRUE(succeeded->available);
}

TEST_F(UpdateCheck, ChecksRunOneAtATime) {
  // A slow successful manual check; an automatic one queued behind it finds
  // the fresh success and stays home.
  on("/v1/check", TestReply{}.then_pause(400ms, TestReply::http(200, valid_answer().dump()).pieces[0].bytes));
  auto first = std::async(std::launch::async, [&] { return check(true); });
  while (request_count() == 0) std::this_thread::sleep_for(5ms);
  // Started only after the server has seen the first request, so the order of the two checks is
  // settled. Started earlier, the automatic check could go first and both would send a request.
  auto second = std::async(std::launch::async, [&] { return check(false); });
  auto a = first.get();
  auto b = second.get();
  ASSERT_TRUE(a) << a.error().diagnostic();
  ASSERT_TRUE(b) << b.error().diagnostic();
  // A single request shows that the second check looked at the last success after its turn came,
  // not when it was called. Had it looked earlier, it would have found no success and gone out.
  EXPECT_EQ(request_count(), 1u);
  EXPECT_EQ(*a, *b);
}

TEST_F(UpdateCheck, AFailureThatCannotBeRecordedIsADatabaseError) {
  on("/v1/check", TestReply::http(503, ""));
  // The trigger aborts only updates that set last_error to a text, so nothing but the recording of
  // the failure is blocked.
  sql("CREATE TRIGGER refuse_errors BEFORE UPDATE OF last_error ON update_state WHEN NEW.last_error IS NOT NULL "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto status = check(true);
  ASSERT_FALSE(status);
  // The database error takes the place of the service's 503, which would otherwise be returned as
  // update_service.
  EXPECT_EQ(status.error().code(), "database");
  EXPECT_EQ(status.error().text(), "The local database could not complete the operation.");
}

TEST(UpdateCheckParts, LimitsTextsAndFormatsTimes) {
  EXPECT_EQ(*limit_update_text(std::nullopt, "message"), std::nullopt);
  EXPECT_EQ(*limit_update_text(std::string(max_update_text_bytes, 'x'), "message"),
            std::string(max_update_text_bytes, 'x'));
  // The limit itself is allowed and one byte more is refused. The second argument is the name put
  // into the message.
  auto refused = limit_update_text(std::string(max_update_text_bytes + 1, 'x'), "message");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "The update message is too large.");

  using namespace std::chrono;
  // Fractions are written with as many digits as needed, in groups of three: none for whole
  // seconds, then 3, 6 or 9. So 250 ms gives .250, 250 us gives .000250 and 7 ns gives .000000007.
  const CheckTime base = sys_days{year{2026} / 3 / 1} + 8h + 15min + 30s;
  EXPECT_EQ(format_check_time(base), "2026-03-01T08:15:30+00:00");
  EXPECT_EQ(format_check_time(base + 250ms), "2026-03-01T08:15:30.250+00:00");
  EXPECT_EQ(format_check_time(base + 250us), "2026-03-01T08:15:30.000250+00:00");
  EXPECT_EQ(format_check_time(base + 7ns), "2026-03-01T08:15:30.000000007+00:00");

  struct Parse {
    const char* text;
    std::optional<CheckTime> expected;
  };
  // An offset is subtracted to reach UTC: 10:15:30+02:00 is 08:15:30, and 23:15:30-09:00 on 28
  // February is 08:15:30 on 1 March. A small t, a Z and a short fraction are accepted. A missing
  // offset, a space in place of the T, 30 February, hour 24, a point without digits, an offset
  // without its colon and trailing text are refused.
  const Parse parses[] = {
      {"2026-03-01T08:15:30+00:00", base},
      {"2026-03-01T08:15:30.250+00:00", base + 250ms},
      {"2026-03-01t08:15:30.25Z", base + 250ms},
      {"2026-03-01T10:15:30+02:00", base},
      {"2026-02-28T23:15:30.000000001-09:00", base + 1ns},
      {"2026-03-01T08:15:30", std::nullopt},
      {"2026-03-01 08:15:30Z", std::nullopt},
      {"2026-02-30T08:15:30Z", std::nullopt},
      {"2026-03-01T24:00:00Z", std::nullopt},
      {"2026-03-01T08:15:30.Z", std::nullopt},
      {"2026-03-01T08:15:30+0000", std::nullopt},
      {"2026-03-01T08:15:30Z ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& p : parses) {
    SCOPED_TRACE(p.text);
    EXPECT_EQ(parse_rfc3339(p.text), p.expected);
  }
}

}  // namespace
}  // namespace tallowen::updates::test
