// The contact exchange files: paths, connection files, the settings file and
// snapshots, written byte for byte and read by their rules.

#include "application/contact_sync/contact_sync_test_support.hpp"

namespace tallowen::testing::contact_sync {
namespace {

// The helpers put raw text at the path the application itself reports for each file, so the tests
// can feed the readers text that the writers would not produce, such as repeated members or cut
// off JSON.
class ExchangeFormatsTest : public ContactSyncTest {
 protected:
  void settings_text(std::string_view text) { spill(contact_settings_file().path(), text); }
  void connection_text(const std::string& peer, std::string_view text) {
    spill(contact_connection_file(peer).path(), text);
  }
  void snapshot_text(const std::string& app, std::string_view text) {
    spill(contact_snapshot_file(app).path(), text);
  }
};

TEST_F(ExchangeFormatsTest, PathsLieInTheContactFolderOfTheMakersFolder) {
  const fs::path root = home.path() / "share" / "Quenmark" / "ContactSync" / "v1";
  EXPECT_EQ(contact_sync_root(), root);
  EXPECT_EQ(contact_settings_file().path(), root / "settings" / "tallowen.json");
  EXPECT_EQ(contact_snapshot_file("crateholm").path(), root / "snapshots" / "crateholm.json");
  // The two application ids in a connection file's name stand in alphabetical order, whichever of
  // them is the own one: crateholm sorts before tallowen, zephyr after it. Both sides of a
  // connection so arrive at the same file. The path is also built for an id that is not in the
  // peer list, such as zephyr.
  EXPECT_EQ(contact_connection_file("crateholm").path(), root / "connections" / "crateholm--tallowen.json");
  EXPECT_EQ(contact_connection_file("zephyr").path(), root / "connections" / "tallowen--zephyr.json");
  // The order is part of the expectation and is not alphabetical. The list of enabled peers and
  // the peers in the status answer follow it.
  std::vector<std::string> peers(contact_sync_peers().begin(), contact_sync_peers().end());
  EXPECT_EQ(peers, (std::vector<std::string>{"scoutfen", "crateholm", "postlark", "chirpwell", "relaykite"}));
}

TEST_F(ExchangeFormatsTest, ConnectionFilesAreWrittenInTheirGoldenForm) {
  ASSERT_TRUE(write_contact_connection("crateholm", true));
  // The form is indented by two spaces and has no newline at the end, so a writer that adds one
  // fails here.
  EXPECT_EQ(slurp(contact_connection_file("crateholm").path()), "{\n  \"enabled\": true\n}");
  EXPECT_TRUE(is_contact_connection_enabled("crateholm"));
  ASSERT_TRUE(write_contact_connection("crateholm", false));
  EXPECT_EQ(slurp(contact_connection_file("crateholm").path()), "{\n  \"enabled\": false\n}");
  EXPECT_FALSE(is_contact_connection_enabled("crateholm"));
}

TEST_F(ExchangeFormatsTest, ConnectionFilesAreReadByTheirRules) {
  // A connection can be read from an object, where unknown members are passed over, or from an
  // array that holds the value by position. A value of the wrong type, text after the object, a
  // repeated member, a missing member or an empty file reads as off and not as an error.
  const std::vector<std::pair<std::string, bool>> cases = {
      {R"({"enabled": true, "note": 5})", true},
      {"[true]", true},
      {" {\"enabled\":true} \n", true},
      {R"({"enabled": "true"})", false},
      {R"({"enabled": true} x)", false},
      {R"({"enabled": true, "enabled": false})", false},
      {"", false},
      {"null", false},
      {"true", false},
      {"{}", false},
  };
  for (const auto& [text, enabled] : cases) {
    connection_text("relaykite", text);
    // The count goes on from case to case, so it starts again at zero before each reading.
    pauses = 0;
    EXPECT_EQ(is_contact_connection_enabled("relaykite"), enabled) << text;
    // Readable text is taken at the first try without a pause. Text that breaks the rules costs
    // three pauses before the answer is off, since a file caught in the middle of being written
    // may be whole a moment later.
    EXPECT_EQ(pauses, enabled ? 0 : 3) << text;
  }
}

TEST_F(ExchangeFormatsTest, EnabledPeersKeepPeerOrderWhetherInstalledOrNot) {
  // Relaykite is written before Crateholm, yet the expected list has Crateholm first, so the
  // result follows the peer list and not the order of writing. Scoutfen has a file too, but one
  // that says off, and is left out.
  ASSERT_TRUE(write_contact_connection("relaykite", true));
  ASSERT_TRUE(write_contact_connection("crateholm", true));
  ASSERT_TRUE(write_contact_connection("scoutfen", false));
  EXPECT_EQ(list_enabled_contact_peers(), (std::vector<std::string>{"crateholm", "relaykite"}));
}

TEST_F(ExchangeFormatsTest, SettingsAreWrittenInTheirGoldenForm) {
  ASSERT_TRUE(write_contact_sync_preferences(Preferences{}));
  // Values that are not set are written as null and not left out, so the file has the same four
  // members whatever the record holds.
  EXPECT_EQ(slurp(contact_settings_file().path()),
            "{\n  \"mode\": \"manual\",\n  \"lastSyncAt\": null,\n  \"boundCompanyId\": null,\n  \"lastError\": null\n}");
  // The time of -1 shows that a negative number is kept as it is, and the line break and quotes in
  // the error must come out escaped. The record is then read back to show that the escaping is
  // undone.
  const Preferences full{ContactSyncMode::live, -1, "c-1", "line\nbreak \"quoted\""};
  ASSERT_TRUE(write_contact_sync_preferences(full));
  EXPECT_EQ(slurp(contact_settings_file().path()),
            "{\n  \"mode\": \"live\",\n  \"lastSyncAt\": -1,\n  \"boundCompanyId\": \"c-1\",\n"
            "  \"lastError\": \"line\\nbreak \\\"quoted\\\"\"\n}");
  auto back = read_contact_sync_preferences();
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, full);
}

TEST_F(ExchangeFormatsTest, MissingSettingsReadAsTheDefaultRecord) {
  auto read = read_contact_sync_preferences();
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, Preferences{});
  // A missing file is also looked for again over three pauses before the defaults are answered.
  // The result is a success, unlike that of a file which is there but cannot be read.
  EXPECT_EQ(pauses, 3);
}

TEST_F(ExchangeFormatsTest, SettingsAreReadByTheirRules) {
  struct Case {
    std::string text;
    std::optional<Preferences> read;  // none: unreadable
  };
  // The mode is required and its case matters; it may also be given as an object with the mode's
  // name as its one key and null as the value. In the array form the values go by position: two
  // are enough and the rest stay unset, but one is too few and five are too many. A repeated
  // member is refused even when both values agree, and 1.5e12 is refused although it is a whole
  // number, because it is written as a fraction.
  const std::vector<Case> cases = {
      {R"({"mode": "live"})", Preferences{ContactSyncMode::live, {}, {}, {}}},
      {R"({"mode": {"manual": null}, "lastSyncAt": -1, "extra": [1, {}]})", Preferences{ContactSyncMode::manual, -1, {}, {}}},
      {R"(["live", 5])", Preferences{ContactSyncMode::live, 5, {}, {}}},
      {R"(["live", null, "c", "e"])", Preferences{ContactSyncMode::live, {}, "c", "e"}},
      {R"({"lastSyncAt": 5})", std::nullopt},
      {R"({"mode": "Live"})", std::nullopt},
      {R"({"mode": "live", "mode": "live"})", std::nullopt},
      {R"({"mode": "live", "lastSyncAt": 1.5e12})", std::nullopt},
      {R"({"mode": "live", "boundCompanyId": 7})", std::nullopt},
      {R"(["live"])", std::nullopt},
      {R"(["live", null, "c", "e", 1])", std::nullopt},
  };
  for (const auto& c : cases) {
    settings_text(c.text);
    auto read = read_contact_sync_preferences();
    if (c.read) {
      // The error is asked for only when the assertion fails, because the streamed message is
      // evaluated on failure alone. On a successful read there is no error to take.
      ASSERT_TRUE(read) << c.text << " " << error_text(read.error());
      EXPECT_EQ(*read, *c.read) << c.text;
    } else {
      ASSERT_FALSE(read) << c.text;
      // Whatever rule the text breaks, the caller gets this one message, so the kind of fault
      // cannot be told from it.
      EXPECT_EQ(error_text(read.error()), "validation contactSync: Contact Sync data is invalid or corrupted.") << c.text;
    }
  }
}

TEST_F(ExchangeFormatsTest, SnapshotIsWrittenInItsGoldenForm) {
  SyncContact c = person("Ann", "Lee", "ann@example.com");
  c.payment_terms_days.reset();
  // The tab must be escaped in the file, while the slash and the accented letter are written as
  // they are. The raw string below therefore holds a backslash and a t at that place.
  c.notes = "tab\there/é";
  // The keys are added as b_key and then a_key, but the file lists a_key first: variables are
  // written in key order, which keeps the text the same however they were added. The value 1.50 is
  // text and keeps its last zero.
  c.variables["b_key"] = SyncVariable{"B", "single_select", {"x", "y"}, "1.50"};
  c.variables["a_key"] = SyncVariable{"A", "text", {}, "plain"};
  Snapshot s{1, "crateholm", {{"cust-1", "sync-1", "tallowen", 1700000000123, SnapshotEntryState::archived, c}}};
  ASSERT_TRUE(write_contact_snapshot(s));
  EXPECT_EQ(own_snapshot_text(), R"({
  "version": 1,
  "appId": "crateholm",
  "entries": [
    {
      "localId": "cust-1",
      "syncId": "sync-1",
      "sourceApp": "tallowen",
      "updatedAt": 1700000000123,
      "state": "archived",
      "contact": {
        "firstName": "Ann",
        "lastName": "Lee",
        "displayName": "Ann Lee",
        "displayNameCustom": false,
        "email": "ann@example.com",
        "phone": "",
        "address": "",
        "postalCode": "",
        "countryName": "",
        "countryCode": "",
        "company": "",
        "jobTitle": "",
        "birthday": "",
        "language": "",
        "languageCode": "",
        "currencyCode": "MYR",
        "taxNumber": "",
        "leadSource": "",
        "consent": "unknown",
        "notes": "tab\there/é",
        "telegramUsername": "",
        "telegramUserId": "",
        "contactType": "individual",
        "paymentTermsDays": null,
        "isIncomplete": false,
        "variables": {
          "a_key": {
            "label": "A",
            "variableType": "text",
            "options": [],
            "value": "plain"
          },
          "b_key": {
            "label": "B",
            "variableType": "single_select",
            "options": [
              "x",
              "y"
            ],
            "value": "1.50"
          }
        }
      }
    }
  ]
})");
  // The file is always the own one, whatever appId says; read back as the
  // own snapshot its identity is refused.
  auto back = read_contact_snapshot("tallowen");
  ASSERT_FALSE(back);
  EXPECT_EQ(error_text(back.error()),
            "validation contactSync: The tallowen contact snapshot has an invalid application identity.");
  ASSERT_TRUE(write_contact_snapshot(Snapshot{1, "tallowen", {}}));
  // An empty list of entries stays on one line as a pair of brackets instead of being opened over
  // two lines.
  EXPECT_EQ(own_snapshot_text(), "{\n  \"version\": 1,\n  \"appId\": \"tallowen\",\n  \"entries\": []\n}");
}

// Both ids are pasted into the JSON without escaping. A caller can therefore pass JSON escapes,
// which the reader decodes, but a bare quote or backslash would break the text.
std::string entry_json(const std::string& sync_id, const std::string& local_id = "l") {
  OJson contact = json::to_json_value(person("Ann", "Lee"));
  return R"({"localId":")" + local_id + R"(","syncId":")" + sync_id +
         R"(","sourceApp":"crateholm","updatedAt":5,"state":"active","contact":)" + contact.dump() + "}";
}

// A snapshot of many entries is written entry by entry, yet byte for byte as
// its whole JSON value is written; entries held elsewhere are written under
// the localId given for them.
TEST_F(ExchangeFormatsTest, ManyEntriesAreWrittenAsTheWholeValue) {
  SyncContact plain = person("Ann", "Lee", "ann@example.com");
  SyncContact rich = person("B\u00e9a \"Q\"", "O'Neil\\", "", "+60 1");
  rich.payment_terms_days.reset();
  // The notes mix a line break, a control character, a tab and a character of three bytes, so that
  // the short escapes, the numeric escape and plain UTF-8 all occur in one text.
  rich.notes = std::string("line\nbreak \x01 tab\t") + "\xE2\x82\xAC";
  rich.variables["z"] = SyncVariable{"Z", "multi_select", {"a", "b\"c", ""}, "[\"a\"]"};
  rich.variables["a"] = SyncVariable{"", "text", {}, ""};
  // The three entries cover a negative time, the largest signed 64-bit time and a contact with
  // nothing filled in. The second entry has the awkward texts, so they stand between two others
  // and the separators around them are checked as well.
  Snapshot s{1, "tallowen",
             {{"c-1", "s-1", "tallowen", 1, SnapshotEntryState::active, plain},
              {"c-2", "s-2", "crateholm", -5, SnapshotEntryState::deleted, rich},
              {"c-3", "s-3", "scoutfen", 9223372036854775807, SnapshotEntryState::archived, SyncContact{}}}};
  // This is the measure for the rest of the test: the snapshot turned into one JSON value and
  // encoded in one go. The ways of writing below must give the same bytes.
  const std::string whole = *files::encode_exchange_json(json::to_json_value(s));
  auto encoded = encode_contact_snapshot(s);
  ASSERT_TRUE(encoded);
  EXPECT_EQ(*encoded, whole);
  ASSERT_TRUE(write_contact_snapshot(s));
  EXPECT_EQ(own_snapshot_text(), whole);

  // The entry equals the second one of the snapshot except for its localId, p-9 instead of c-2.
  // The bytes can agree only if the id given in the view takes the place of the entry's own.
  const SnapshotEntry received{"p-9", "s-2", "crateholm", -5, SnapshotEntryState::deleted, rich};
  const std::string customer = "c-2";
  // A view holds pointers and copies nothing, so the entries and the id must outlive the write. A
  // null second pointer means that the entry keeps its own localId.
  const std::vector<SnapshotEntryView> views = {{&s.entries[0], nullptr}, {&received, &customer}, {&s.entries[2], nullptr}};
  ASSERT_TRUE(write_contact_snapshot(1, "tallowen", views));
  EXPECT_EQ(own_snapshot_text(), whole);
  // Packed entries are written as they were before they were packed.
  const PackedEntry packed_received(received);
  const PackedEntry packed_last(s.entries[2]);
  // A packed entry goes in the third place with the first left null. Plain and packed entries may
  // stand side by side in one list, and the id replacement works for both: the second view has
  // one, the third has none.
  const std::vector<SnapshotEntryView> packed_views = {
      {&s.entries[0], nullptr}, {nullptr, &customer, &packed_received}, {nullptr, nullptr, &packed_last}};
  ASSERT_TRUE(write_contact_snapshot(1, "tallowen", packed_views));
  EXPECT_EQ(own_snapshot_text(), whole);

  Snapshot broken = s;
  // The first byte announces a character of two bytes, but a bracket follows, so the text is not
  // valid UTF-8 and cannot be encoded. It sits in the second entry, after one that encodes well.
  // The write must still fail as a whole and leave the earlier file untouched.
  broken.entries[1].contact.notes = "\xC3(";
  auto refused = write_contact_snapshot(broken);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, AppError::Kind::Internal);
  EXPECT_EQ(own_snapshot_text(), whole);
}

TEST_F(ExchangeFormatsTest, MissingSnapshotIsEmpty) {
  // No file is written first. A peer that has not published anything reads as a valid snapshot
  // with the asked application's id and no entries, and not as an error.
  auto read = read_contact_snapshot("crateholm");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->version, 1);
  EXPECT_EQ(read->app_id, "crateholm");
  EXPECT_TRUE(read->entries.empty());
}

TEST_F(ExchangeFormatsTest, SnapshotsAreReadAndCheckedByTheirRules) {
  const std::string corrupted = "validation contactSync: Contact Sync data is invalid or corrupted.";
  const std::string identity =
      "validation contactSync: The Contact Sync snapshot contains an invalid or duplicate contact identity.";
  const std::string head = R"({"version":1,"appId":"crateholm","entries":[)";
  struct Case {
    std::string text;
    std::string outcome;  // "ok:<entries>" or the error
  };
  // The syncIds are compared as they stand, so "a" and " a" are two contacts, yet an id of nothing
  // but blanks is refused. A repeated localId is allowed, a repeated syncId is not. Version 2 is
  // read and then refused with its own message, while 256, a text or 1.0 already counts as
  // corrupted data. The last case hands over escapes for a no-break space and a tab, which
  // together make a blank localId.
  const std::vector<Case> cases = {
      {head + entry_json("a") + "," + entry_json(" a") + "]}", "ok:2"},
      {head + entry_json("a", "same") + "," + entry_json("b", "same") + "]}", "ok:2"},
      {R"({"extra":{"deep":[1]},"entries":[],"appId":"crateholm","version":1})", "ok:0"},
      {R"([1,"crateholm",[]])", "ok:0"},
      {R"({"version":{"x":1},"appId":"crateholm","entries":[]})", corrupted},
      {"", corrupted},
      {"  \n", corrupted},
      {"[]", corrupted},
      {R"({"version":1,"appId":"crateholm"})", corrupted},
      {R"({"version":256,"appId":"crateholm","entries":[]})", corrupted},
      {R"({"version":"1","appId":"crateholm","entries":[]})", corrupted},
      {R"({"version":1.0,"appId":"crateholm","entries":[]})", corrupted},
      {R"({"version":1,"version":1,"appId":"crateholm","entries":[]})", corrupted},
      {R"([1,"crateholm",[],5])", corrupted},
      {R"({"version":2,"appId":"crateholm","entries":[]})",
       "validation contactSync: The crateholm contact snapshot uses an unsupported version."},
      {R"({"version":1,"appId":"Crateholm","entries":[]})",
       "validation contactSync: The crateholm contact snapshot has an invalid application identity."},
      {head + entry_json("a") + "," + entry_json("a") + "]}", identity},
      {head + entry_json("   ") + "]}", identity},
      {head + entry_json("a", "\\u00a0\\t") + "]}", identity},
  };
  for (const auto& c : cases) {
    snapshot_text("crateholm", c.text);
    auto read = read_contact_snapshot("crateholm");
    const std::string outcome = read ? "ok:" + std::to_string(read->entries.size()) : error_text(read.error());
    EXPECT_EQ(outcome, c.outcome) << c.text;
    // A peer's snapshot is read and checked by the same rules, its entries packed.
    forget_peer_contact_snapshots({});
    auto peer = read_peer_contact_snapshot("crateholm");
    const std::string peer_outcome =
        peer ? "ok:" + std::to_string((*peer)->entries.size()) : error_text(peer.error());
    EXPECT_EQ(peer_outcome, c.outcome) << "as a peer's snapshot: " << c.text;
    // Indexing both lists is only sound when they are equally long. If they are not, the outcomes
    // compared above have already reported it.
    if (read && peer && read->entries.size() == (*peer)->entries.size()) {
      for (std::size_t i = 0; i < read->entries.size(); ++i) {
        EXPECT_EQ((*peer)->entries[i].unpack(), read->entries[i]);
      }
    }
  }
}

// The winner of each syncId: the newest, then the sourceApp that sorts last,
// then the first considered (the own entries, then each peer in order).
TEST_F(ExchangeFormatsTest, WinnersAreTheNewestThenTheLastSourceThenTheFirstConsidered) {
  auto entry = [](std::string local, std::string sync, std::string source, std::int64_t at) {
    return SnapshotEntry{std::move(local), std::move(sync), std::move(source), at, SnapshotEntryState::active,
                         person("Ann", "Lee")};
  };
  // Contact a goes to Crateholm, whose 6 beats 5 and 4. For b the times tie at 5 and tallowen
  // sorts after crateholm. For c both time and source tie, so the own entry, considered first,
  // stays. Contact d is unknown here; both peers say 1, and scoutfen sorts after crateholm.
  const std::vector<SnapshotEntry> own = {entry("own-a", "a", "tallowen", 5), entry("own-b", "b", "tallowen", 5),
                                          entry("own-c", "c", "scoutfen", 5)};
  const std::vector<Snapshot> peers = {
      {1, "crateholm", {entry("c-a", "a", "crateholm", 6), entry("c-b", "b", "crateholm", 5),
                        entry("c-c", "c", "scoutfen", 5), entry("c-d", "d", "crateholm", 1)}},
      {1, "scoutfen", {entry("s-a", "a", "scoutfen", 4), entry("s-d", "d", "scoutfen", 1)}},
  };
  std::map<std::string, std::string> won;
  // The localIds differ between all candidates, so the id alone tells which one has won.
  for (const auto& [sync_id, winner] : select_contact_sync_winners(own, peers)) won[sync_id] = winner.local_id;
  EXPECT_EQ(won, (std::map<std::string, std::string>{{"a", "c-a"}, {"b", "own-b"}, {"c", "own-c"}, {"d", "s-d"}}));
}

// A packed entry gives back every field as it was, whatever its texts hold.
TEST_F(ExchangeFormatsTest, PackedEntriesUnpackAsTheyWerePacked) {
  SyncContact rich = person("B\u00e9a \"Q\"", "O'Neil\\", "bea@example.com", "+60 1");
  rich.payment_terms_days.reset();
  rich.display_name_custom = true;
  rich.is_incomplete = true;
  rich.telegram_user_id = "42";
  // The zero byte is added as a string of length one, since a plain literal would end there.
  // Packing must go by the length of a text and not stop at a zero.
  rich.notes = std::string("line\nbreak \x01 tab\t") + "\xE2\x82\xAC" + std::string(1, '\0') + "end";
  rich.variables["z"] = SyncVariable{"Z", "multi_select", {"a", "b\"c", ""}, "[\"a\"]"};
  rich.variables["a"] = SyncVariable{"", "text", {}, ""};
  // The lengths 127 and 128 lie on either side of what seven bits can count, and the 70,000
  // characters below are more than sixteen bits can. A length stored too narrowly would show up
  // here.
  SyncContact long_texts = person(std::string(127, 'f'), std::string(128, 'l'));
  long_texts.notes = std::string(70'000, 'n');
  // The smallest signed 64-bit number is written as a subtraction because its digits without the
  // sign do not fit the signed type.
  long_texts.payment_terms_days = -9223372036854775807 - 1;
  const std::vector<SnapshotEntry> entries = {
      {"c-1", "s-1", "tallowen", 1, SnapshotEntryState::active, person("Ann", "Lee", "ann@example.com")},
      {"p-9", "s-2", "crateholm", -5, SnapshotEntryState::deleted, rich},
      {"c-3", "s-3", "scoutfen", 9223372036854775807, SnapshotEntryState::archived, SyncContact{}},
      {"", "", "", 0, SnapshotEntryState::active, long_texts},
      {std::string(300, 'i'), "\xF0\x9F\x98\x80", std::string(16, 's'), 7, SnapshotEntryState::archived, rich},
  };
  for (const SnapshotEntry& entry : entries) {
    // One localId is 300 characters long, so only its start is put into the failure message.
    SCOPED_TRACE(entry.local_id.substr(0, 20));
    const PackedEntry packed(entry);
    EXPECT_EQ(packed.unpack(), entry);
    // These accessors read a single field from the packed form. They must agree with the full
    // unpacking above, because a caller may use one without the other.
    EXPECT_EQ(packed.local_id(), entry.local_id);
    EXPECT_EQ(packed.sync_id(), entry.sync_id);
    EXPECT_EQ(packed.source_app(), entry.source_app);
    EXPECT_EQ(packed.updated_at(), entry.updated_at);
    EXPECT_EQ(packed.state(), entry.state);
  }
}

TEST_F(ExchangeFormatsTest, ContactMembersAreReadByTheirRules) {
  OJson contact = json::to_json_value(person("Ann", "Lee"));
  // The state is passed as raw JSON with its own quotes, so a case can also hand over an object or
  // null.
  auto with_contact = [&](const std::string& contact_text, const std::string& state = R"("active")") {
    return R"({"version":1,"appId":"crateholm","entries":[{"localId":"l","syncId":"s","sourceApp":"x","updatedAt":-7,"state":)" +
           state + R"(,"contact":)" + contact_text + "}]}";
  };
  OJson no_terms = contact;
  no_terms.erase("paymentTermsDays");
  OJson no_custom = contact;
  no_custom.erase("displayNameCustom");
  // The contact's text ends in an empty variables object and the closing brace, 15 characters in
  // all. They are cut off and replaced by variables that hold the key k twice, which a JSON value
  // built in memory could not express.
  const std::string twice =
      contact.dump().substr(0, contact.dump().size() - 15) +
      R"("variables":{"k":{"label":"1","variableType":"t","options":[],"value":"old"},"k":{"label":"2","variableType":"t","options":["o"],"value":"new"}}})";
  snapshot_text("crateholm", with_contact(no_terms.dump(), R"({"archived":null})"));
  auto read = read_contact_snapshot("crateholm");
  ASSERT_TRUE(read) << error_text(read.error());
  // A contact without payment terms is accepted and reads as having none. The flag for a custom
  // display name has no such leniency: leaving it out makes the snapshot unreadable, as the last
  // cases show.
  EXPECT_FALSE(read->entries[0].contact.payment_terms_days);
  EXPECT_EQ(read->entries[0].state, SnapshotEntryState::archived);
  EXPECT_EQ(read->entries[0].updated_at, -7);

  // This guards the cut of 15 characters made above. If another member came last, the spliced text
  // would be broken and the next reading would fail for the wrong reason.
  ASSERT_TRUE(contact.dump().ends_with(R"("variables":{}})"));
  snapshot_text("crateholm", with_contact(twice));
  read = read_contact_snapshot("crateholm");
  ASSERT_TRUE(read) << error_text(read.error());
  // A repeated variable key is not an error: the later value replaces the earlier one. This
  // differs from the fixed members of a record, where a repetition is refused.
  EXPECT_EQ(read->entries[0].contact.variables.at("k").value, "new");

  for (const std::string& bad : {with_contact(no_custom.dump()), with_contact(contact.dump(), R"("gone")"),
                                 with_contact(contact.dump(), "null")}) {
    snapshot_text("crateholm", bad);
    EXPECT_FALSE(read_contact_snapshot("crateholm")) << bad;
  }
}

TEST_F(ExchangeFormatsTest, ContactsMatchByEmailPhoneOrTelegramOnTheCandidatesTerms) {
  struct Case {
    std::string local_email, local_phone, local_telegram, email, phone, telegram;
    bool match;
  };
  // Case is ignored for plain ASCII letters only, so É and é do not match. Phones are compared
  // after spaces, brackets and dashes are dropped: "+60 (12) 345-678" becomes "+6012345678". A
  // phone without digits, like any empty value, matches nothing, or two contacts without details
  // would count as the same person.
  const std::vector<Case> cases = {
      {"Ann@Example.COM", "", "", "ann@example.com", "", "", true},
      {"ann@example.com", "", "", " ann@example.com ", "", "", true},  // one rule with the customers' side: trimmed
      {"ÉVE@example.com", "", "", "éve@example.com", "", "", false},
      {"", "+60 (12) 345-678", "", "", "+6012345678", "", true},
      {"", "", "", "", "call me", "", false},
      {"", "", "", "", "", "", false},
      {"", "", "42", "", "", "42", true},
      {"a@x", "", "", "b@x", "", "", false},
  };
  for (const auto& c : cases) {
    // The two names differ in each case, so a match can come only from the email, phone or
    // Telegram id.
    SyncContact local = person("L", "L", c.local_email, c.local_phone);
    local.telegram_user_id = c.local_telegram;
    SyncContact candidate = person("C", "C", c.email, c.phone);
    candidate.telegram_user_id = c.telegram;
    EXPECT_EQ(contacts_match(local, candidate), c.match) << c.email << "|" << c.phone << "|" << c.telegram;
  }
  EXPECT_EQ(phone_digits("+60 (12) 345-678 ext"), "+6012345678");
}

}  // namespace
}  // namespace tallowen::testing::contact_sync
