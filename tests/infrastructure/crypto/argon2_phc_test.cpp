// Argon2 PHC strings: new hashes, reading stored strings, the cost caps.

#include <argon2.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "infrastructure/crypto/argon2_phc.hpp"

namespace tallowen::crypto {
namespace {

// Takes a secret through the chain the code offers: argon2id_hash_secret writes the text,
// parse_phc_hash reads it back into its parts, and phc_hash_matches tries a candidate against
// those parts. Strings made by the argon2 library itself check the reading apart from the writing,
// and hand-written ones fix which text and costs the parser turns down. Because the salt is fresh,
// two hashes of one secret differ, so a secret is checked by matching and not by comparing
// strings.
TEST(Argon2Phc, NewHashesAreArgon2idPhcStringsWithAFreshSaltAndVerify) {
  const auto first = argon2id_hash_secret("1234");
  const auto second = argon2id_hash_secret("1234");
  ASSERT_TRUE(first && second);
  // Base64 without padding gives the lengths: 16 salt bytes are 128 bits, so 22 characters of 6
  // bits, and 32 hash bytes are 256 bits, so 43.
  const std::regex shape(R"(\$argon2id\$v=19\$m=19456,t=2,p=1\$[A-Za-z0-9+/]{22}\$[A-Za-z0-9+/]{43})");
  EXPECT_TRUE(std::regex_match(*first, shape)) << *first;
  EXPECT_NE(*first, *second);
  for (const auto& stored : {*first, *second}) {
    const auto parsed = parse_phc_hash(stored);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->salt.size(), 16u);
    EXPECT_EQ(parsed->hash.size(), 32u);
    EXPECT_TRUE(phc_hash_matches(*parsed, "1234"));
    EXPECT_FALSE(phc_hash_matches(*parsed, "1235"));
    EXPECT_FALSE(phc_hash_matches(*parsed, "1234 "));
  }
}

TEST(Argon2Phc, AHashMadeWithOtherParametersStillVerifies) {
  struct Case {
    argon2_type type;
    argon2_version version;
    std::uint32_t passes, memory, lanes;
  };
  // The last row sits on Argon2's lower bound of 8 KiB of memory per lane: 4 lanes, 32 KiB.
  const std::vector<Case> cases = {
      {Argon2_id, ARGON2_VERSION_13, 1, 64, 1},
      {Argon2_i, ARGON2_VERSION_13, 3, 256, 2},
      {Argon2_d, ARGON2_VERSION_10, 1, 32, 4},
  };
  const std::string salt = "saltsaltsalt";
  for (const auto& c : cases) {
    char encoded[256] = {};
    // The null pointer leaves out the raw hash, as only the encoded string is used. The hash is 24
    // bytes and the salt 12, so both lengths have to come from the string and not from what new
    // hashes use.
    ASSERT_EQ(argon2_hash(c.passes, c.memory, c.lanes, "s3cret", 6, salt.data(), salt.size(), nullptr, 24, encoded,
                          sizeof encoded, c.type, c.version),
              ARGON2_OK);
    const auto parsed = parse_phc_hash(encoded);
    ASSERT_TRUE(parsed) << encoded;
    EXPECT_TRUE(phc_hash_matches(*parsed, "s3cret")) << encoded;
    EXPECT_FALSE(phc_hash_matches(*parsed, "s3creT")) << encoded;
  }
}

TEST(Argon2Phc, MalformedStringsAndCostsAboveTheCapsAreNotRead) {
  const std::string salt = "c2FsdHNhbHRzYWx0c2FsdA";  // 16 bytes
  const std::string hash = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8";  // 32 bytes
  const auto with = [&](const std::string& head) { return head + "$" + salt + "$" + hash; };
  ASSERT_TRUE(parse_phc_hash(with("$argon2id$v=19$m=19456,t=2,p=1")));
  ASSERT_TRUE(parse_phc_hash(with("$argon2id$m=19456,t=2,p=1")));  // no version: 16
  // The highest costs that are still read; the refused list goes one past each, with 65537, 17 and
  // 5.
  ASSERT_TRUE(parse_phc_hash(with("$argon2id$v=19$m=65536,t=16,p=4")));
  // 99999999999 does not fit 32 bits and must be refused, not wrapped to a small count. In the
  // stray bits case 43 characters carry 258 bits for a 256-bit hash, so the last two must be zero:
  // '8' is 60, binary 111100, but 'B' is 1 and sets one.
  const std::vector<std::string> refused = {
      "",
      "1234",
      with("$argon2x$v=19$m=19456,t=2,p=1"),
      with("$argon2id$v=18$m=19456,t=2,p=1"),
      with("$argon2id$v=19$m=19456,t=2"),
      with("$argon2id$v=19$t=2,m=19456,p=1"),
      with("$argon2id$v=19$m=019456,t=2,p=1"),
      with("$argon2id$v=19$m=-1,t=2,p=1"),
      with("$argon2id$v=19$m=19456,t=2,p=1,x=1"),
      with("argon2id$v=19$m=19456,t=2,p=1"),
      // costs above the caps
      with("$argon2id$v=19$m=4194304,t=2,p=1"),
      with("$argon2id$v=19$m=65537,t=2,p=1"),
      with("$argon2id$v=19$m=19456,t=17,p=1"),
      with("$argon2id$v=19$m=19456,t=4294967295,p=1"),
      with("$argon2id$v=19$m=19456,t=99999999999,p=1"),
      with("$argon2id$v=19$m=19456,t=2,p=5"),
      with("$argon2id$v=19$m=19456,t=0,p=1"),
      with("$argon2id$v=19$m=7,t=1,p=1"),
      // salt and hash
      "$argon2id$v=19$m=19456,t=2,p=1$" + salt + "=$" + hash,
      "$argon2id$v=19$m=19456,t=2,p=1$" + salt + "$" + hash + "$",
      "$argon2id$v=19$m=19456,t=2,p=1$c2FsdA$" + hash,  // 4-byte salt
      "$argon2id$v=19$m=19456,t=2,p=1$" + salt + "$AAECAwQFBgc",  // 8-byte hash
      "$argon2id$v=19$m=19456,t=2,p=1$" + salt + "$" + hash.substr(0, 42) + "B",  // stray bits
      "$argon2id$v=19$m=19456,t=2,p=1$" + salt + "$" + hash.substr(0, 42) + "*",
  };
  for (const auto& text : refused) EXPECT_FALSE(parse_phc_hash(text)) << text;
}

}  // namespace
}  // namespace tallowen::crypto
