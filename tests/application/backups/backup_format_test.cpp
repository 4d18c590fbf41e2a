/*
 * Pins the backup file format from the outside in: Base64 text, the JSON envelope around a ZIP
 * archive, the manifest inside that archive, the splitting of entry paths and the ZIP layer.
 * Inputs start from a well-formed archive or envelope built by the support helpers, and a test
 * then changes one thing and hands the result to the reader. Refusals are compared as "field:
 * message" text, so wording and field are part of what is fixed here. The tests share no state and
 * can run in any order.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <string>
#include <vector>

#include "application/backups/backup_test_support.hpp"

namespace tallowen::testing::backups {
namespace {

using Json = nlohmann::json;
using OJson = nlohmann::ordered_json;

// --- Base64 --------------------------------------------------------------------------

TEST(BackupFormat, Base64DecodesOnlyCanonicalStandardText) {
  // A nullopt in bytes means the decoder must refuse the text. An empty string is a successful
  // decode of nothing, so the first case tells the two apart.
  struct Case {
    std::string text;
    std::optional<std::string> bytes;
  };
  // Two neighbours show the canonical rule. In "YQ==" the letters are 24 and 16, bits 011000
  // 010000: the first eight make 0x61, "a", and the four left over are zero. In "YR==" the second
  // letter is 17, the leftover bits are 0001, and the text is refused although the same byte could
  // be read from it.
  const std::vector<Case> cases{
      {"", std::string()},
      {"YQ==", std::string("a")},
      {"YWI=", std::string("ab")},
      {"YWJj", std::string("abc")},
      {"+/8=", std::string("\xfb\xff")},
      {"YQ", std::nullopt},        // padding missing
      {"YQ=", std::nullopt},       // length not a multiple of four
      {"YR==", std::nullopt},      // unused bits set
      {"Y Q==", std::nullopt},     // whitespace
      {"YQ==YQ==", std::nullopt},  // padding in the middle
      {"-_8=", std::nullopt},      // the URL alphabet
      {"Y===", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(crypto::base64_decode(c.text), c.bytes);
  }
  // Holds each byte value once, NUL included, which is why it is built by push_back and not from a
  // literal. Its 256 bytes are 85 groups of three and one byte over, so the encoded form also ends
  // in padding.
  const std::string all = [] {
    std::string s;
    for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
    return s;
  }();
  EXPECT_EQ(crypto::base64_decode(crypto::base64_encode(all)), all);
}

// --- the envelope --------------------------------------------------------------------

TEST(BackupFormat, UnencryptedEnvelopeIsCompactWithAllElevenMembersInOrder) {
  const std::string archive = zip_of({{"manifest.json", "{}"}});
  const std::string file = backup_file_of(archive);
  EXPECT_EQ(file.find_first_of(" \n"), std::string::npos);
  // The ordered JSON type keeps members as they stand in the text. The plain Json type sorts its
  // keys and would hide a change of order from the comparison below.
  const auto envelope = OJson::parse(file);
  std::vector<std::string> keys;
  for (const auto& [k, v] : envelope.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"format", "formatVersion", "encrypted", "kdf", "kdfMemoryKib",
                                            "kdfIterations", "kdfParallelism", "saltBase64", "nonceBase64",
                                            "payloadSha256", "payloadBase64"}));
  EXPECT_EQ(envelope["format"], "tallowen-envelope");
  EXPECT_EQ(envelope["formatVersion"], 1);
  EXPECT_EQ(envelope["encrypted"], false);
  for (const char* k : {"kdf", "kdfMemoryKib", "kdfIterations", "kdfParallelism", "saltBase64", "nonceBase64"})
    EXPECT_TRUE(envelope[k].is_null()) << k;
  // The digest covers the archive bytes themselves, not their Base64 text.
  EXPECT_EQ(envelope["payloadSha256"], crypto::sha256_hex(archive));
  EXPECT_EQ(envelope["payloadBase64"], crypto::base64_encode(archive));

  // A password given for an unencrypted backup is ignored, not refused, so a caller may pass on
  // whatever the user typed.
  auto opened = open_backup_file(file, std::string("any password at all"));
  ASSERT_TRUE(opened);
  EXPECT_FALSE(opened->encrypted);
  EXPECT_EQ(opened->archive, archive);
}

// Checks the written parameters, then the way back with the right password, then each way a
// password or a sealed payload can fail. The reader accepts just the parameter values pinned here,
// as the refusal cases of the next test show, so writer and reader have to change together.
TEST(BackupFormat, EncryptedEnvelopeRoundTripsWithItsPasswordOnly) {
  const std::string archive = zip_of({{"manifest.json", "{}"}, {"database.sqlite", std::string(5000, 'x')}});
  // The spaces at both ends belong to the password. The trimmed form, tried further down, is long
  // enough to pass the length rule and must still fail to open the file; trimming on either side
  // would break this.
  const std::string password = "  correct horse  ";
  const std::string file = backup_file_of(archive, password);
  const auto envelope = Json::parse(file);
  EXPECT_EQ(envelope["encrypted"], true);
  EXPECT_EQ(envelope["kdf"], "argon2id");
  EXPECT_EQ(envelope["kdfMemoryKib"], 19456);
  EXPECT_EQ(envelope["kdfIterations"], 2);
  EXPECT_EQ(envelope["kdfParallelism"], 1);
  EXPECT_EQ(crypto::base64_decode(envelope["saltBase64"].get<std::string>())->size(), 16u);
  EXPECT_EQ(crypto::base64_decode(envelope["nonceBase64"].get<std::string>())->size(), 12u);
  // Even in an encrypted envelope the digest is that of the plain archive, so it can be compared
  // only after decryption.
  EXPECT_EQ(envelope["payloadSha256"], crypto::sha256_hex(archive));
  const auto payload = *crypto::base64_decode(envelope["payloadBase64"].get<std::string>());
  // The ciphertext is as long as the archive and the 16 bytes of the tag follow it. The last
  // payload byte is therefore a tag byte, which the tampering loop below relies on.
  EXPECT_EQ(payload.size(), archive.size() + 16);
  // Thirty bytes is the length of the fixed part of a ZIP local header, so a payload left in the
  // clear would be found by this search.
  EXPECT_EQ(payload.find(archive.substr(0, 30)), std::string::npos);

  auto opened = open_backup_file(file, password);
  ASSERT_TRUE(opened) << opened.error().text();
  EXPECT_TRUE(opened->encrypted);
  EXPECT_EQ(opened->archive, archive);

  // Each backup draws its own salt and nonce.
  const auto again = Json::parse(backup_file_of(archive, password));
  EXPECT_NE(again["saltBase64"], envelope["saltBase64"]);
  EXPECT_NE(again["nonceBase64"], envelope["nonceBase64"]);

  // Gives "opened" on success, so a file that should have been refused shows up as a plain text
  // mismatch and no error is read from a good result.
  const auto refusal = [&](const std::string& f, std::optional<std::string> pw) {
    auto r = open_backup_file(f, pw);
    return r ? std::string("opened") : refusal_of(r.error());
  };
  EXPECT_EQ(refusal(file, "correct horse"), "password: The backup password is incorrect or the file is corrupted.");
  EXPECT_EQ(refusal(file, std::nullopt), "password: Enter the password for this encrypted backup.");
  EXPECT_EQ(refusal(file, ""), "password: Enter the password for this encrypted backup.");
  EXPECT_EQ(refusal(file, "short"),
            "password: Encrypted backups require a password between 8 and 128 characters.");

  // A changed byte of the ciphertext, or of the tag, fails the tag check.
  for (std::size_t at : {std::size_t{10}, payload.size() - 1}) {
    // Starts from the untouched payload each round, so exactly one byte differs. Flipping the
    // lowest bit changes the byte whatever its value was.
    std::string tampered = payload;
    tampered[at] = static_cast<char>(tampered[at] ^ 0x01);
    Json changed = envelope;
    changed["payloadBase64"] = crypto::base64_encode(tampered);
    EXPECT_EQ(refusal(changed.dump(), password),
              "password: The backup password is incorrect or the file is corrupted.");
  }
}

// Cases built from the plain or sealed envelope change one member, so the message shows which
// check caught it. Wrong JSON types are faults of the envelope itself, while well-typed values the
// reader does not know get a message of their own: formatVersion 1.5 is "not valid", formatVersion
// 2 is "not supported".
TEST(BackupFormat, EnvelopeRefusalsInTheirOrder) {
  const std::string archive = zip_of({{"manifest.json", "{}"}});
  const auto plain = Json::parse(backup_file_of(archive));
  const auto sealed = Json::parse(backup_file_of(archive, std::string("password1")));
  // Takes the envelope by value, so the shared base stays intact for the next case. It returns
  // text, whereas the helper below returns JSON so that its result can be changed once more.
  const auto with = [](Json j, const std::string& key, Json value) {
    j[key] = std::move(value);
    return j.dump();
  };
  const auto without = [](Json j, const std::string& key) {
    j.erase(key);
    return j;
  };
  // Only the payload will carry this flipped bit. The digest member keeps the value of the
  // original archive, and that disagreement is what the integrity check must find.
  std::string tampered_payload = archive;
  tampered_payload[5] = static_cast<char>(tampered_payload[5] ^ 1);
  struct Case {
    std::string name;
    std::string file;
    std::string refusal;
  };
  const std::string sha = plain["payloadSha256"];
  // The same digest with its letters a to f raised to capitals: the comparison is exact, so this
  // must fail. The cast to unsigned char is needed because toupper is undefined for negative char
  // values.
  std::string upper = sha;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The repeated member is spliced into the text just after the opening brace, since a Json object
  // cannot hold one key twice. The salt cases show two stages: "***" fails to decode and is named
  // as the salt, while twelve bytes decode well but have the wrong length and count as invalid
  // parameters.
  const std::vector<Case> cases{
      {"empty", "", "file: The backup is empty or exceeds 32 GB."},
      {"not JSON", "{", "file: The backup envelope is not valid."},
      {"an array", "[1]", "file: The backup envelope is not valid."},
      {"member twice", plain.dump().insert(1, "\"format\":\"tallowen-envelope\","), "file: The backup envelope is not valid."},
      {"format missing", without(plain, "format").dump(), "file: The backup envelope is not valid."},
      {"encrypted as text", with(plain, "encrypted", "false"), "file: The backup envelope is not valid."},
      {"version as fraction", with(plain, "formatVersion", 1.5), "file: The backup envelope is not valid."},
      {"version 2", with(plain, "formatVersion", 2), "file: This backup format version is not supported."},
      {"other format", with(plain, "format", "zip"), "file: This backup format version is not supported."},
      {"payload not Base64", with(plain, "payloadBase64", "!!!!"), "file: The backup payload is not valid."},
      {"iterations 3", with(sealed, "kdfIterations", 3), "file: The encrypted backup parameters are not supported."},
      {"memory other", with(sealed, "kdfMemoryKib", 19457),
       "file: The encrypted backup parameters are not supported."},
      {"kdf null", with(sealed, "kdf", nullptr), "file: The encrypted backup parameters are not supported."},
      {"salt not Base64", with(sealed, "saltBase64", "***"), "file: The backup salt is not valid."},
      {"nonce not Base64", with(sealed, "nonceBase64", "***"), "file: The backup nonce is not valid."},
      {"salt of 12 bytes", with(sealed, "saltBase64", crypto::base64_encode(std::string(12, 's'))),
       "file: The encrypted backup parameters are invalid."},
      {"salt null", with(sealed, "saltBase64", nullptr), "file: The encrypted backup parameters are invalid."},
      {"tampered plain payload", with(plain, "payloadBase64", crypto::base64_encode(tampered_payload)),
       "file: The backup integrity check failed."},
      {"digest in upper case", with(plain, "payloadSha256", upper), "file: The backup integrity check failed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The password is the one the sealed envelope was made with, so a sealed case cannot be
    // refused on its account. The plain cases ignore it.
    auto r = open_backup_file(c.file, std::string("password1"));
    ASSERT_FALSE(r);
    EXPECT_EQ(refusal_of(r.error()), c.refusal);
  }
  // Unknown members are ignored; a missing optional member reads as null.
  auto extra = open_backup_file(with(without(plain, "kdf"), "comment", "hello"), std::nullopt);
  EXPECT_TRUE(extra);
}

// The payload is read from the file in pieces, the other members whole: the
// payload is found whatever its place, its key or its escapes, and a text
// that is not JSON is still refused as one.
TEST(BackupFormat, ThePayloadIsFoundAsAJsonReaderFindsIt) {
  const std::string archive = zip_of({{"manifest.json", "{}"}, {"database.sqlite", std::string(70000, 'd')}});
  const std::string file = backup_file_of(archive);
  const std::string payload = Json::parse(file)["payloadBase64"];
  // The cut works because the payload is the last member the writer puts out. What is left is an
  // open object to which each case appends its own ending, or, with its first character dropped,
  // follows a payload placed in front.
  const std::string head = file.substr(0, file.find(",\"payloadBase64\""));  // without the closing brace
  std::string escaped_slashes;
  for (char c : payload) escaped_slashes += c == '/' ? std::string("\\/") : std::string(1, c);
  std::string escaped_letters;
  for (char c : payload) escaped_letters += c == 'A' ? std::string("\\u0041") : std::string(1, c);
  // Guards the cases themselves: a payload without a slash or without an "A" would come out
  // unchanged, and the escape cases would test nothing.
  ASSERT_NE(escaped_slashes, payload);
  ASSERT_NE(escaped_letters, payload);
  struct Case {
    std::string name;
    std::string file;
    std::string outcome;
  };
  // The two line break cases fail at different layers. A raw break inside a string is not JSON, so
  // the envelope is refused; the escaped one is good JSON that decodes to a character outside the
  // Base64 alphabet, so the payload is refused. The long note holds 17 times 1048576 bytes, one
  // MiB over the limit for the members that are read whole.
  const std::vector<Case> cases{
      {"first, spaced", "{ \"payloadBase64\" : \"" + payload + "\" ," + head.substr(1) + "}", "opened"},
      {"its key escaped", head + ",\"payload\\u0042ase64\":\"" + payload + "\"}", "opened"},
      {"slashes escaped", head + ",\"payloadBase64\":\"" + escaped_slashes + "\"}", "opened"},
      {"letters escaped", head + ",\"payloadBase64\":\"" + escaped_letters + "\"}", "opened"},
      {"nested under another member", head + ",\"x\":{\"payloadBase64\":\"" + payload + "\"}}",
       "file: The backup envelope is not valid."},
      {"twice", head + ",\"payloadBase64\":\"" + payload + "\",\"payloadBase64\":\"" + payload + "\"}",
       "file: The backup envelope is not valid."},
      {"a number", head + ",\"payloadBase64\":12}", "file: The backup envelope is not valid."},
      {"not closed", head + ",\"payloadBase64\":\"" + payload, "file: The backup envelope is not valid."},
      {"a raw line break inside", head + ",\"payloadBase64\":\"" + payload.substr(0, 8) + "\n" + payload.substr(8) + "\"}",
       "file: The backup envelope is not valid."},
      {"an escape standing for a line break",
       head + ",\"payloadBase64\":\"" + payload.substr(0, 8) + "\\n" + payload.substr(8) + "\"}",
       "file: The backup payload is not valid."},
      {"text after the object", file + "x", "file: The backup envelope is not valid."},
      {"another member over 16 MiB", head + ",\"note\":\"" + std::string(17 << 20, 'n') + "\",\"payloadBase64\":\"" + payload + "\"}",
       "file: The backup envelope is not valid."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = open_backup_file(c.file, std::nullopt);
    EXPECT_EQ(r ? "opened" : refusal_of(r.error()), c.outcome);
    if (r) {
      EXPECT_EQ(r->archive, archive);
    }
  }
}

// --- the manifest ---------------------------------------------------------------------

TEST(BackupFormat, ManifestIsPrettyPrintedInItsFixedOrder) {
  // Format, format version and application version are not set here, yet they appear in the
  // expected text, so they come from the manifest type or its writer. A new release number has to
  // be followed in that text.
  BackupManifest m;
  m.schema_version = 9;
  m.created_at = "2026-03-01T08:15:30.250+00:00";
  m.database_sha256 = std::string(64, 'a');
  m.attachment_count = 2;
  EXPECT_EQ(write_manifest(m),
            "{\n"
            "  \"format\": \"tallowen-backup\",\n"
            "  \"formatVersion\": 1,\n"
            "  \"applicationVersion\": \"1.0.5\",\n"
            "  \"schemaVersion\": 9,\n"
            "  \"createdAt\": \"2026-03-01T08:15:30.250+00:00\",\n"
            "  \"databaseSha256\": \"" + std::string(64, 'a') + "\",\n"
            "  \"attachmentCount\": 2\n"
            "}");
  auto read = read_manifest(write_manifest(m));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->created_at, m.created_at);
  EXPECT_EQ(read->attachment_count, 2u);
}

TEST(BackupFormat, ManifestRefusals) {
  const auto base = Json::parse(manifest_for("db", 0));
  const auto with = [&](const std::string& key, Json value) {
    Json j = base;
    j[key] = std::move(value);
    return j.dump();
  };
  struct Case {
    std::string text;
    std::string outcome;
  };
  // Type errors, repeated members and a negative count make a manifest invalid. Well-formed values
  // this build does not handle, a foreign format name among them, make it unsupported.
  const std::string invalid = "file: The backup manifest is invalid.";
  const std::string unsupported = "file: This backup was created by an unsupported Tallowen version.";
  // The schema version is bounded from above only: 9 and even -3 are accepted, 10 is refused.
  const std::vector<Case> cases{
      {with("schemaVersion", 9), "accepted"},
      {with("schemaVersion", -3), "accepted"},
      {with("schemaVersion", 10), unsupported},
      {with("formatVersion", 2), unsupported},
      {with("format", "tallowen-envelope"), unsupported},
      {"not json", invalid},
      {with("attachmentCount", -1), invalid},
      {with("schemaVersion", "9"), invalid},
      {with("createdAt", nullptr), invalid},
      {base.dump().insert(1, "\"schemaVersion\":1,"), invalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = read_manifest(c.text);
    EXPECT_EQ(r ? std::string("accepted") : refusal_of(r.error()), c.outcome);
  }
}

// --- paths ---------------------------------------------------------------------------------

TEST(BackupFormat, PathComponentsSplitAtSlashOnly) {
  struct Case {
    std::string path;
    std::vector<std::string_view> parts;
  };
  // Empty parts and inner "." parts vanish, so "attachments//x/./a" gives attachments, x, a. A
  // leading "/" or "." stays as a part of its own and ".." is kept, which lets a caller see and
  // refuse them. A backslash is an ordinary character of a name.
  const std::vector<Case> cases{
      {"attachments/a.pdf", {"attachments", "a.pdf"}},
      {"attachments//x/./a", {"attachments", "x", "a"}},
      {"./attachments/a", {".", "attachments", "a"}},
      {"/etc/passwd", {"/", "etc", "passwd"}},
      {"attachments\\a.pdf", {"attachments\\a.pdf"}},
      {"a/../b", {"a", "..", "b"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(path_components(c.path), c.parts);
  }
  EXPECT_TRUE(is_plain_name("a\\b"));
  EXPECT_FALSE(is_plain_name(".."));
  EXPECT_FALSE(is_plain_name("."));
  EXPECT_FALSE(is_plain_name("/"));
  EXPECT_FALSE(is_plain_name(""));
}

// --- the ZIP layer ------------------------------------------------------------------------

TEST(BackupZip, EntriesKeepTheirOrderAndTheFixedOptions) {
  const std::string archive = zip_of({{"manifest.json", "{}"}, {"database.sqlite", "db"}, {"files/attachments/收据.pdf", "pdf"}});
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer, so the archive string must outlive the open handle.
  // Once opened, the handle owns the source, and zip_discard releases both.
  zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
  zip_t* z = zip_open_from_source(source, ZIP_RDONLY, &error);
  ASSERT_NE(z, nullptr);
  ASSERT_EQ(zip_get_num_entries(z, 0), 3);
  const char* expected[] = {"manifest.json", "database.sqlite", "files/attachments/收据.pdf"};
  for (zip_uint64_t i = 0; i < 3; ++i) {
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(z, i, 0, &st), 0);
    EXPECT_STREQ(st.name, expected[i]);
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // For entries marked as Unix the upper 16 bits of the attributes hold the file mode. 0100600
    // is a regular file that its owner alone may read and write.
    ASSERT_EQ(zip_file_get_external_attributes(z, i, 0, &system, &attributes), 0);
    EXPECT_EQ(system, ZIP_OPSYS_UNIX);
    EXPECT_EQ(attributes >> 16, 0100600u);
  }
  // Starts at -1 so that the 0 expected below must have been written by the call.
  int comment_length = -1;
  zip_get_archive_comment(z, &comment_length, 0);
  EXPECT_EQ(comment_length, 0);
  zip_discard(z);
  zip_error_fini(&error);
  // The MS-DOS date 0x0021 and time 0 in every local and central header.
  std::string copy = archive;
  int headers = 0;
  for (const char* name : expected)
    for_headers(copy, name, [&](std::size_t at, bool central) {
      // The time field lies at offset 10 of a local header and 12 of a central one, with the date
      // two bytes after it. Date 0x0021 is day 1, month 1, year 0 counted from 1980.
      const std::size_t time_at = at + (central ? 12 : 10);
      EXPECT_EQ(u16(copy, time_at), 0);
      EXPECT_EQ(u16(copy, time_at + 2), 0x0021);
      ++headers;
    });
  // Three names with one local and one central header each. Without this count the checks above
  // would pass if the callback never ran.
  EXPECT_EQ(headers, 6);
}

TEST(BackupZip, ReaderSeesWhatAStoredNameOrSizeHides) {
  std::string archive = zip_of({{"files/attachments/aXb", std::string(1000, 'z')}, {"link", "target"}});
  // The new name has the same 21 bytes as the old one, so no offset in the archive moves. The
  // explicit length keeps the part after the NUL, and the next call has to look the entry up by
  // its new name.
  rename_entry(archive, "files/attachments/aXb", std::string("files/attachments/a\0b", 21));
  set_declared_size(archive, std::string("files/attachments/a\0b", 21), 10);
  set_unix_mode(archive, "link", 0120777);
  auto reader = zip::ZipReader::open(archive);
  ASSERT_TRUE(reader);
  ASSERT_EQ(reader->entries().size(), 2u);
  const auto& hidden = reader->entries()[0];
  EXPECT_TRUE(hidden.name_has_nul);
  EXPECT_EQ(hidden.declared_size, 10u);
  // With the cap out of the way, the declared size of 10 is the limit that stops the 1000 inflated
  // bytes.
  auto read = reader->read_all(hidden, UINT64_MAX);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().fault, zip::ReadFault::TooLarge);
  EXPECT_EQ(reader->entries()[1].kind, zip::EntryKind::Link);

  // A cap below the declared size refuses before reading.
  auto capped = reader->read_all(reader->entries()[1], 3);
  // The entry holds "target", six bytes against a cap of three.
  ASSERT_FALSE(capped);
  EXPECT_EQ(capped.error().fault, zip::ReadFault::TooLarge);

  EXPECT_FALSE(zip::ZipReader::open("not a zip archive at all"));
}

}  // namespace
}  // namespace tallowen::testing::backups
