// Reminder rules: saving (ranges, trimming, revisions), the live and archived
// lists, archive and restore with their audit rows.

#include <gtest/gtest.h>

#include "application/reminders/reminder_test_support.hpp"

namespace tallowen::testing::reminders {
namespace {

using ReminderRules = RemindersTest;

const std::string offset_sentence = "Reminder offset must be within one year of the due date.";

// One save with a single field replaced: `key` names the field in the input, `value` is what goes
// there, and `failure` is the text failure_of gives for the reply.
struct SaveCase {
  const char* label;
  const char* key;
  Json value;
  std::string failure;  // "ok", or "field: message"
};

TEST_F(ReminderRules, SaveChecksRangesAndTexts) {
  const std::string name_120(120, 'n');
  // Builds 120 characters that take 360 bytes in UTF-8. Its case expects "ok", so the limit of 120
  // counts characters; a count of bytes would refuse this name.
  const std::string wide_name_120 = [] {
    std::string s;
    for (int i = 0; i < 120; ++i) s += "\xE5\xAD\x97";  // one CJK character, three bytes
    return s;
  }();
  // The limits are tried on both sides: -365 and 365 pass, -366 and 366 do not. The NUL case
  // passes its length of 7 to std::string, because without it the literal would end at "Pay" and
  // the control character would be lost.
  const std::vector<SaveCase> cases{
      {"offset -365", "offsetDays", -365, "ok"},
      {"offset 0", "offsetDays", 0, "ok"},
      {"offset 365", "offsetDays", 365, "ok"},
      {"offset -366", "offsetDays", -366, "offsetDays: " + offset_sentence},
      {"offset 366", "offsetDays", 366, "offsetDays: " + offset_sentence},
      {"name of 120", "name", name_120, "ok"},
      {"name of 120 characters, 360 bytes", "name", wide_name_120, "ok"},
      {"name of 121", "name", name_120 + "x", "name: " + length_sentence(120)},
      {"name of spaces", "name", "   ", "name: " + required_sentence},
      {"message of 500", "messageTemplate", std::string(500, 'm'), "ok"},
      {"message of 501", "messageTemplate", std::string(501, 'm'), "messageTemplate: " + length_sentence(500)},
      {"empty message", "messageTemplate", "", "messageTemplate: " + required_sentence},
      // The message is written in a box of several lines; the name on one.
      {"message of two lines", "messageTemplate", "Dear customer,\r\nplease pay {invoice}.", "ok"},
      {"message with a tab", "messageTemplate", "Invoice:\t{invoice}", "ok"},
      {"message with a NUL", "messageTemplate", std::string("Pay\0now", 7), "messageTemplate: " + control_sentence},
      {"name of two lines", "name", "Before\ndue", "name: " + control_sentence},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh valid input, so the replaced field alone decides the outcome
    // and no earlier case leaks into the next.
    Json input = rule_input("Rule", 7);
    input[c.key] = c.value;
    EXPECT_EQ(failure_of(save_rule(input)), c.failure) << c.label;
  }
  // Eight cases expect "ok": three offsets, two names and three messages. Eight rows therefore
  // show that every refused save left nothing behind, and that rules with the same name and offset
  // may stand side by side.
  EXPECT_EQ(count_rows(h, "reminder_rules"), 8);
}

TEST_F(ReminderRules, ARuleWhoseMessageRunsOverSeveralLinesIsPausedAndResumedAsItStands) {
  const std::string message = "Dear customer,\n\nInvoice {invoice_number} was due on {due_date}.\nThank you.";
  // The padding sits outside the message: two leading spaces and a last line feed. Trimming must
  // take these off and keep the blank line inside the text.
  auto created = save_rule(rule_input("Overdue", 3, "  " + message + "\n"));
  ASSERT_TRUE(created.ok()) << created.text;
  EXPECT_EQ(created.json["messageTemplate"], message);
  // The screen pauses and resumes a rule by saving it back with its stored
  // texts and the other switch.
  Json change = rule_input("Overdue", 3, created.json["messageTemplate"].get<std::string>(), false);
  change["id"] = created.json["id"];
  // Each save has to carry the revision now stored. Creating gives 1, pausing with 1 makes it 2,
  // and resuming with 2 makes it 3.
  change["revision"] = 1;
  auto paused = save_rule(change);
  ASSERT_TRUE(paused.ok()) << paused.text;
  EXPECT_EQ(paused.json["isActive"], false);
  change["isActive"] = true;
  change["revision"] = 2;
  auto resumed = save_rule(change);
  ASSERT_TRUE(resumed.ok()) << resumed.text;
  EXPECT_EQ(resumed.json["isActive"], true);
  EXPECT_EQ(resumed.json["revision"], 3);
  // Reads the column itself, so the line breaks are shown to survive two saves in the database and
  // not just in the reply.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT message_template FROM reminder_rules WHERE id = ?",
                                   created.json["id"].get<std::string>()),
            message);
}

TEST_F(ReminderRules, SaveAnswersTheStoredTrimmedRule) {
  auto created = save_rule(rule_input("  Before due  ", -3, "  Pay {invoice}  ", false));
  ASSERT_TRUE(created.ok()) << created.text;
  // The keys are compared as vectors, so an extra, missing or moved key fails the test.
  EXPECT_EQ(keys_of(created.json), (std::vector<std::string>{"id", "name", "offsetDays", "isActive",
                                                             "messageTemplate", "revision", "updatedAt",
                                                             "isArchived"}));
  EXPECT_EQ(created.json["name"], "Before due");
  EXPECT_EQ(created.json["messageTemplate"], "Pay {invoice}");
  EXPECT_EQ(created.json["offsetDays"], -3);
  EXPECT_EQ(created.json["isActive"], false);
  EXPECT_EQ(created.json["revision"], 1);
  EXPECT_EQ(created.json["isArchived"], false);

  // An id together with its current revision turns the save into an update: the id stays and the
  // revision goes from 1 to 2.
  Json update = rule_input("After due", 5, "Overdue {invoice}", true);
  update["id"] = created.json["id"];
  update["revision"] = 1;
  auto updated = save_rule(update);
  ASSERT_TRUE(updated.ok()) << updated.text;
  EXPECT_EQ(updated.json["id"], created.json["id"]);
  EXPECT_EQ(updated.json["revision"], 2);
  EXPECT_EQ(updated.json["offsetDays"], 5);
  EXPECT_EQ(updated.json["isActive"], true);

  // The stale revision is refused and changes nothing.
  update["name"] = "Stale";
  // `update` still says revision 1 while the stored rule is at 2, so the answer is the conflict
  // error and the name "After due" stays.
  EXPECT_EQ(save_rule(update).json, conflict_error());
  EXPECT_EQ(sql_value<std::string>(h, "SELECT name FROM reminder_rules WHERE id = ?",
                                   created.json["id"].get<std::string>()),
            "After due");
}

TEST_F(ReminderRules, SaveRefusals) {
  const std::string id = rule(3);
  const std::string other_company = create_company(h, company_input("Other Co", "MYR"));

  // The id and revision are right and the company exists, but the rule belongs to another one. The
  // answer is the same conflict as for a stale revision, so it does not tell that the rule exists
  // elsewhere.
  Json of_other = rule_input("Rule", 3);
  of_other["companyId"] = other_company;
  of_other["id"] = id;
  of_other["revision"] = 1;
  EXPECT_EQ(save_rule(of_other).json, conflict_error()) << "another company's rule";

  Json no_id = rule_input("Rule", 3);
  no_id["revision"] = 1;
  EXPECT_EQ(save_rule(no_id).json, conflict_error()) << "a revision without an id";

  // With an id but no revision the save is not taken as an update of the stored rule, even though
  // the id matches one.
  Json same_id = rule_input("Rule", 3);
  same_id["id"] = id;
  EXPECT_EQ(save_rule(same_id).json, conflict_error()) << "an id already used";

  // An unknown company is told apart from an unknown rule: it answers not_found where the cases
  // above answer a conflict.
  Json no_company = rule_input("Rule", 3);
  no_company["companyId"] = "no-such-company";
  EXPECT_EQ(failure_of(save_rule(no_company)), "not_found");

  // A missing key is rejected as malformed input, which the harness reports apart from the
  // failures with a field and message.
  Json missing = rule_input("Rule", 3);
  missing.erase("isActive");
  EXPECT_TRUE(save_rule(missing).rejected());
}

TEST_F(ReminderRules, ListsLiveOrArchivedByOffsetThenName) {
  // The rules are saved out of order, so a list in order of creation would fail. By offset they
  // run -3, -3, 0, 10, and the two at -3 fall to their names, "A early" before "B early".
  const std::string late = rule(10, "m", "Late");
  const std::string early_b = rule(-3, "m", "B early");
  const std::string early_a = rule(-3, "m", "A early");
  // A paused rule still counts as live: it must show up below between the offsets -3 and 10.
  auto paused = save_rule(rule_input("Paused", 0, "m", false));
  ASSERT_TRUE(paused.ok());
  const std::string archived = rule(1, "m", "Gone");
  ASSERT_TRUE(h.call("reminder_rule_archive", {{"input", {{"companyId", company}, {"id", archived}, {"revision", 1}}}})
                  .ok());

  auto ids = [&](const Reply& r) {
    std::vector<std::string> out;
    for (const auto& rule : r.json) out.push_back(rule["id"].get<std::string>());
    return out;
  };
  auto live = h.call("reminder_rule_list", {{"companyId", company}});
  ASSERT_TRUE(live.ok()) << live.text;
  EXPECT_EQ(ids(live), (std::vector<std::string>{early_a, early_b, paused.json["id"].get<std::string>(), late}));
  // Leaving `archived` out means the same as passing false.
  EXPECT_EQ(ids(h.call("reminder_rule_list", {{"companyId", company}, {"archived", false}})), ids(live));
  auto gone = h.call("reminder_rule_list", {{"companyId", company}, {"archived", true}});
  EXPECT_EQ(ids(gone), (std::vector<std::string>{archived}));
  EXPECT_EQ(gone.json[0]["isArchived"], true);
  // The rule was saved active, so archiving must also have switched it off.
  EXPECT_EQ(gone.json[0]["isActive"], false);
  EXPECT_TRUE(h.call("reminder_rule_list", {{"companyId", "nobody"}}).json.empty());
}

TEST_F(ReminderRules, ArchiveAndRestoreLeaveTheRulePaused) {
  const std::string id = rule(3);
  // Runs archive or restore on the one rule. The caller passes the revision and company each time,
  // so a wrong value can be tried by itself.
  auto act = [&](const char* command, std::int64_t revision, const std::string& company_id) {
    return h.call(command, {{"input", {{"companyId", company_id}, {"id", id}, {"revision", revision}}}});
  };
  // None of these three refusals may touch the rule. The archive that follows still passes
  // revision 1 and would conflict if one of them had raised it.
  EXPECT_EQ(act("reminder_rule_restore", 1, company).json, conflict_error()) << "a live rule is not restored";
  EXPECT_EQ(act("reminder_rule_archive", 1, "other").json, conflict_error()) << "another company";
  EXPECT_EQ(act("reminder_rule_archive", 2, company).json, conflict_error()) << "a stale revision";

  auto archived = act("reminder_rule_archive", 1, company);
  ASSERT_TRUE(archived.ok()) << archived.text;
  // The reply carries no rule and so no new revision. The test counts it by hand: archiving makes
  // it 2, restoring makes it 3.
  EXPECT_TRUE(archived.json.is_null());
  EXPECT_EQ(act("reminder_rule_archive", 2, company).json, conflict_error()) << "archived twice";

  // The revision is the current one, 2, so the archived state alone causes the conflict.
  Json save = rule_input("Rule", 3);
  save["id"] = id;
  save["revision"] = 2;
  EXPECT_EQ(save_rule(save).json, conflict_error()) << "an archived rule is not saved";

  ASSERT_TRUE(act("reminder_rule_restore", 2, company).ok());
  auto live = h.call("reminder_rule_list", {{"companyId", company}});
  ASSERT_EQ(live.json.size(), 1u);
  // Restoring brings the rule back to the live list but leaves it switched off; it takes another
  // save to make it active.
  EXPECT_EQ(live.json[0]["isActive"], false);
  EXPECT_EQ(live.json[0]["isArchived"], false);
  EXPECT_EQ(live.json[0]["revision"], 3);

  // The audit rows are found by the rule's id and the action, so the refused attempts above are
  // not looked at here.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT summary FROM audit_logs WHERE entity_id = ? AND action = 'archived'", id),
            "Reminder rule archived");
  EXPECT_EQ(sql_value<std::string>(h, "SELECT summary FROM audit_logs WHERE entity_id = ? AND action = 'restored'", id),
            "Reminder rule restored in inactive state");
  EXPECT_EQ(sql_value<std::string>(h, "SELECT entity_type FROM audit_logs WHERE entity_id = ? LIMIT 1", id),
            "reminder_rule");

  // A blank id is caught by the field check and named in the answer, unlike a wrong id or
  // revision, which gives a conflict.
  auto blank = h.call("reminder_rule_archive", {{"input", {{"companyId", company}, {"id", " "}, {"revision", 3}}}});
  EXPECT_EQ(failure_of(blank), "id: " + required_sentence);
}

}  // namespace
}  // namespace tallowen::testing::reminders
