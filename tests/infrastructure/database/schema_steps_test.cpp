// The schema steps themselves: every released step is pinned by its
// description and checksum, and the steps that change data do so correctly on
// a database written before them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/migrations.hpp"
#include "infrastructure/database/records.hpp"
#include "infrastructure/database/schema_test_support.hpp"

namespace tallowen::db {
namespace {

using namespace schema_test;

// Checks the compiled migration steps, and the rows the migration runner records on a new
// database, against one table of pinned versions, descriptions and checksums. The `OlderDatabase`
// fixture then takes a single database from step 10 to the latest step, inserting rows just before
// the steps that must convert, count or index them. Its tests read the finished database, together
// with values captured between steps that a later step would overwrite. Because they share one
// connection, the tests that write do so inside a transaction or savepoint and roll it back, which
// keeps the others independent of run order.
struct PinnedStep {
  // Pins are compared by position, so the entries must stand in the same order as the compiled
  // steps and the recorded rows sorted by version.
  std::int64_t version;
  const char* description;
  // SHA-384 is 48 bytes, hence 96 hex digits. They are written in lower case because the
  // comparison is plain text and case matters.
  const char* sha384_hex;
};

// A released step is never edited: a database on which it ran records this
// checksum, and a build with other SQL for the step could no longer open it.
// A schema change is a new step at the end of this table.
const std::vector<PinnedStep>& pinned_steps() {
  // Built on the first call and kept for the rest of the run, so the returned reference stays
  // valid for each test that holds it.
  static const std::vector<PinnedStep> pins = {
    {1, "foundation",
     "b93bb181602ee6786dfe6b96983e38cb13d588074c6d1634a6447379e9584cad2488c687bab84bb3fe9a9af6375934fe"},
    {2, "master data",
     "6149c8d232e79d68ecafcfec62455104005a078dfe442dfc1d6ab9f53f6a118c70482652a5fbb973e84fc7c18bc9f6fe"},
    {3, "sales documents",
     "0f4afbff90a12b9a7c9fdbbbe82199396413d427530db4954fe727a02576977cc8c80ad5eca524e1c381f096301f1fe2"},
    {4, "payments and credits",
     "efc51b928ec7a67c7a7eed0f353ce46a240648b63213e8a624492aab6e39b33ba03520582922299a798f1917de048e08"},
    {5, "operations",
     "f8b1c095c04d2f9e6415b4a06aaeb2962206de0373c98896d37d2148c7c892f6f9970909b53ad7ee5b338e7f19b59fc6"},
    {6, "phase1 catalog indexes",
     "7fd2098b4da8fd9b2dbaf01deaba25d51cb2399f0dd43628fbe6eda87257e4d484aade42a43a407239a74d3f0f774b93"},
    {7, "phase2 documents",
     "3f50b19a4707ccb984334a6dabfa0fbc7df37a8268f6475e4f22a2da3dec1a64948057d40bf8c2a98878eb74d41ae2a5"},
    {8, "phase3 payments credits",
     "748590512d8a55846abfd8560b0ecfb24169d02a591df3601ce071c11ad33b425aacbaf1f141bd95eeeb3a9363df1060"},
    {9, "phase5 to phase10",
     "a46e46084e6078368f1c080db70f3964d49d6bef8965217176390ff5245a7bae46f4ee8512443369b7bc16aaa175c737"},
    {10, "invoice templates and profiles",
     "600a72b1cee4b875619987ef9f2dd69b4f1cecb3b76e0f6c7e4430150ec6f439be37bae9240fce2a071442242a630776"},
    {11, "document presentation",
     "ca6b85dc58f1ecb0dcb000c6223ff028763b6ee8ffc13ad59d68917dfe4a441c59d87c8f9a1b36f491c7ab7c5e9a248e"},
    {12, "invoice preferences",
     "867c39a28f859adf8cd30a1ba1e4a6f64233b0c3e441e6494cf79225a3c8b10895ff1e268cbf3f3e5d45b0f2840c5fc7"},
    {13, "document line sub descriptions",
     "fe96c365e92e10bc56258a9eeaef950c95b92fae60ed5cb93dc44d7dac6a47c5ee14903504e5499f7066b6aa304a6bd7"},
    {14, "default invoice template only",
     "8dd39c24d37eb1143d546f5f5db7ceef1ea857bf8d310addd4d1dcd287e4d4416413e10827d538292f9099a27b677dbc"},
    {15, "signature display preference",
     "2d45f9b8d01f56d4e475d10892055a338e95a55cf471ffbf0b99e0ed0380f468f7e9cc07284632482b0d7275acd7aea2"},
    {16, "chop style preferences",
     "484ffd0afb55cba95f2edf3ebbf9214569783a878ec360d9c263176892548d970311519d3205004ea321d4b38e27e94f"},
    {17, "document archives",
     "ef7fccbb1fb7c65f2fcbb11b9b7f089b54bf6b03128da7352fbe29b8f0624257eefb855ee09508a31d5cdb8b8cb1956a"},
    {18, "product catalog sorting",
     "c477b968844bab2403c67e46fef4f102314597a09f84f12eb24ec5a3671f3b077798fb8110a758bb16365d7bbd932094"},
    {19, "project archives expense billing",
     "f95e68e4d5ae7d2e16cce08c39cc379c3840a67a6680e6a873da168b8bcaf61ae222cf410689782bf4d5b472bef0332b"},
    {20, "credit note archives",
     "85b8d02551f6e945b8159399871123d99b7d04a6c561f535098e95ff959f9781d4eee5186bc66acdabe794d742c3af7c"},
    {21, "payment archives",
     "00c5198bf824fa952a99c86d88b1dfe101014301316d80be14b67e8e0fe969440191b23ea31dcdbe78ef42b02628ef2f"},
    {22, "customer names",
     "ae9286d4f8d6a2c6ef3be37a70b5862c771426eaccc1e40a08fbbac517169463319086050b7887242c2490a9c31ce813"},
    {23, "contact groups",
     "5cacd0147e23bdccedde2478362a20c8d09f6bd35920b055278390fc295496ac28c72756f5f0e10d9777a0ab7bb5f8b6"},
    {24, "notification preferences",
     "92c06ee03d010da7cacacc7d965ded836305a058a1d52def04049502db1f526ffb69fbf8db7c6fcc3dff09401c2ccf94"},
    {25, "postlark integration",
     "6005651d74867a67e8955d14d8864cf7f14b3cb0b31dbf1b93b81948c7ea0b4a1218b0afd7bc332dc9d3dfe1fbacd7f5"},
    {26, "document template types",
     "ff07594a92a817215dc06e5995dbb59d112ede232a02b01dfd4235d570046dc180c99fd6cdeb0643872750599efc2be5"},
    {27, "postlark smtp selection",
     "6c0202a26b2a9af26cf8d3cbea7b691381491180b566e6f75133d90499b8b4549f0851e999608af215e556a6a186fcac"},
    {28, "reserved",
     "6acea372bd9dbae31626dc15131f78f18332c2e8c069f09b3649e3a647498f369d732add7ab5c680b2f8f41e70b737b4"},
    {29, "update state",
     "7a3814618863b96b326bfbee3e833fa10dc36bd886c8c7569e0d300f3a762c9f457dace529814ca030de53eed8e799a0"},
    {30, "standardized contacts",
     "10140cd903501f36774bee7ea5b2de0ee440d175a7182ed96075115970d150425f548fb2b421080e3be6c70823f77cb9"},
    {31, "contact sync mappings",
     "60c7a6ae42db2c8621af5f282a643248acf2263f6481fbcaa4e21f354e7710d7b89533fb5b8b99d1802e26e8146cf03d"},
    {32, "product standardization",
     "fd5af653a4aa5ac7da6ed3e5b68ac468f377a76f3eca26ee80444f2e45e2ea6c96017ea7e623ac288293b17323367f83"},
    {33, "product sync cover",
     "f4e56209b887e871b416de48de47a67f8309c9258736703df337efb5fbc9497c518768a45de628d0d8ce1af8bcec8bf9"},
    {34, "product standard v2",
     "595db58ca32d33a933498c27d2fba311a07dce5b4751f6adc6848d4b531ec2c250ea4c60697ab36ffb5c3757c73d9d8c"},
    {35, "item sku keys",
     "24d1c17d0418706ee2037681145dd7601b4c5c33cb25b1e711c57484318871a5581bae0642ea99828cee9c1ac439b1fb"},
    {36, "dashboard indexes",
     "09974e6df3a6093c2671ff248b0a3f4d03991d27a4855a086a822278cd48eaf84160ab28faeb71eb171e99d7d992d916"},
    {37, "customer search",
     "bed480ca75d79730bb53864ecb6064d72198055bbffa202f015e1a3d9e093bd984fd1a49dc1fd8e9ff1245326f775dff"},
    {38, "document list indexes",
     "a8e2b4b5a06d4253f2c1df135fe5e0362ffe5f93b5003aee3f3d8d8d5be722b2278070700720008ca9c0d25fc4d03eec"},
    {39, "document list counts",
     "fccffaa44e95452de084428b71dd1c5a1eb561d0880efffc3b2da5210194a94d302efa7194a53ee486ed789ad3bc7653"},
    {40, "document search",
     "c2a7d0cfd557dcde3459d06060c083ea9d4329902544f392d7463f8cfc4a20903cc158a88ee90c88cb204228425d2415"},
    {41, "inventory levels",
     "2a08fb428a56151870ea7ea474b9cb8bece70f716a80496e5ae6ce8381fd411ae2d3eb015928bd030be6730ea2422221"},
    {42, "time entry indexes",
     "f4cd83404435de20b50caa800bc634a3746d25affe72ced6af40985d6b3dc3ecd5574c020f8e03d8af5f9365043c6474"},
    {43, "billing mark indexes",
     "c15e30c502ada410a154b8ad3b0c9d8ab993e5167dd3e63055e273f51e432baa3231d91d24f79b74d42b39ddab3b1276"},
    {44, "customer phone match",
     "7eb99b861616734f28a3ce3dfd002608939ef095613d84aa6a0b46d5ed2d5c354dfe06934ebeb512c02de18e76e41a08"},
    {45, "contact change counter",
     "ee7a713dc9e174a23d0137060f72fb032df34f272aeacdd945a8adbebe14021d5839475e1e83e75878b4a74dbdfe023b"},
    {46, "foreign key indexes",
     "490ce69766efa2365ca265f289e7694b7730400052af88b2952157a4b139febf0061ba374e9230429e7dcbfc97eb50eb"},
    {47, "reminder evaluation marks",
     "78e66fe37a183e2d418a7411315ab26d8ccb75467e46274787d8ea14c66ed40e5e465cf8bd1d1c4f9cdabfe4941687b8"},
    {48, "item list",
     "edd8e58813927a1d06ca2672718183e308dac5570ddc2a60b8ba24a30d9d3ea8cf94eab4d9418b0abfe4af0ae2323bca"},
    {49, "customer list counts",
     "6cf97c558f4f10f2e055d6f1fefec81495a2283f555edf4f3554e7fd38c4107596199ab24cb339fc37eed345d2324be6"},
    {50, "payment and credit note lists",
     "e48bf7c6bc808df252af5030638531f9da8cc4964071525aa9adea33d0843c443f0009528f2a498aa94fd7d24b7e41b5"},
    {51, "report indexes",
     "52f3c7e9d2084ea59f4a0a306a7cc1ce41fd98e1ab6f2ba99f36fd66dce8b0b98ee7f30b5a55db118775361c95552b9e"},
    {52, "dashboard sums",
     "d3f118af5d58f9a397bf07f44db5e52034b13f7883e536b14d2d3d9c1ae840439c6bd6af955d3caea48c86ce95a8be66"},
    {53, "item list filter counts",
     "79e1d8349e04a2a845705e87154baeef1af62cccb5ef8d9c601e5019626319c811ca70508a016055b3f1c1c28af5867f"},
    {54, "credit note list counts",
     "17bf50a78685fd8d284fddf7793c9e8473d3ebc0fcbdeeddc9936c414f8beb901bf3e36092e4210987463dfeb12000e6"},
    {55, "notification counts",
     "6c11e943417f8aeed3ccda5a6c1b255e10fa64f642992ca39466032490ded0d1f1a5c10e137b024b9b4bfdc6e4448934"},
    {56, "reminder history order",
     "eb772abe63a457df0f625da215ff8be4b08006b8e069a8dfe6f91c01dee4d3496c538b477c765f09cb8fd2a9208c003e"},
    {57, "expense search",
     "c37598c6d1cd6b547394f31194147daeecb0a258ae0d9593a97b727dbcbfaa36e686efe23963e4e45e92e96236c5e5f9"},
    {58, "project unbilled",
     "3970d428698e176603b923e4836521581ff0d587d1e8ce1081cc09aa757e895de7c496436d07d216964374a9c3b29244"},
    {59, "payment list counts",
     "604ebb0dbcab32b57e01d5083f0c151c7d3c2b7ed2cb8974fbf642a1c9ad7cd0c25cb9cf6752fb731a52cc4bb44dde68"},
  };
  return pins;
}

// Ties the SQL text to the pins in two links: the stored checksum must equal the pin, and it must
// also equal a hash computed afresh from the step's SQL. With the first link alone, a checksum
// that no longer belonged to its SQL would go unnoticed.
TEST(SchemaSteps, CompiledStepsMatchThePinnedVersionsDescriptionsAndChecksums) {
  const auto& steps = schema_migrations();
  const auto& pins = pinned_steps();
  // Fatal on purpose, since the loop indexes both lists with the same `i`. It also makes a step
  // added without a pin, or a pin without a step, fail here.
  ASSERT_EQ(steps.size(), pins.size());
  for (std::size_t i = 0; i < pins.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(pins[i].version));
    // The comparisons in the loop do not stop the test, so one run lists every step that differs,
    // and the trace above names the step for each of them.
    EXPECT_EQ(steps[i].version, pins[i].version);
    EXPECT_EQ(steps[i].description, pins[i].description);
    EXPECT_EQ(crypto::to_hex(steps[i].checksum), pins[i].sha384_hex);
    EXPECT_EQ(steps[i].checksum, crypto::sha384(steps[i].sql)) << "the checksum is that of the step's SQL text";
  }
}

// One row of `_schema_migrations` as the query below returns it. The names in `fields` are those
// of the result columns, and `checksum_hex` exists only as an alias in that query, so the two have
// to be changed together.
struct RecordedStep {
  std::int64_t version = 0;
  std::string description;
  std::string checksum_hex;
  bool success = false;
  static constexpr auto fields = std::make_tuple(
      field("version", &RecordedStep::version), field("description", &RecordedStep::description),
      field("checksum_hex", &RecordedStep::checksum_hex), field("success", &RecordedStep::success));
};

// Looks at what the runner wrote rather than at the compiled list, so it covers the stored side
// that later builds are compared with. SQLite's `hex()` gives upper-case digits, so the query
// lowers them to match the pins, and `ORDER BY version` lines row `i` up with pin `i`.
TEST(SchemaSteps, TheRunnerRecordsEachStepWithItsPinnedDescriptionAndChecksum) {
  auto conn = new_database();
  ASSERT_TRUE(conn);
  auto rows = query_all<RecordedStep>(
      *conn, "SELECT version, description, lower(hex(checksum)) AS checksum_hex, success FROM _schema_migrations "
             "ORDER BY version");
  ASSERT_TRUE(rows) << rows.error().diagnostic();
  const auto& pins = pinned_steps();
  // Must stop the test on a mismatch, because the loop below reads `(*rows)[i]` for every pin.
  ASSERT_EQ(rows->size(), pins.size());
  for (std::size_t i = 0; i < pins.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(pins[i].version));
    EXPECT_EQ((*rows)[i].version, pins[i].version);
    EXPECT_EQ((*rows)[i].description, pins[i].description);
    EXPECT_EQ((*rows)[i].checksum_hex, pins[i].sha384_hex);
    EXPECT_TRUE((*rows)[i].success);
  }
}

// Most of these tables are asked twice: once for the row with its expected starting values, once
// for the total. The first count shows that the right row is there, the second that no other row
// stands beside it.
TEST(SchemaSteps, ANewDatabaseHoldsItsSingletonRowsAndSchemaMarker) {
  auto conn = new_database();
  ASSERT_TRUE(conn);
  EXPECT_EQ(int_of(*conn, "SELECT count(*) FROM schema_metadata"), 1);
  // The marker is text and is not the step number: it reads '9' on a new database although the
  // pinned steps run to 59. Adding a step does not by itself call for another value here.
  EXPECT_EQ(text_of(*conn, "SELECT value FROM schema_metadata WHERE key = 'application_schema'"), "9");
  EXPECT_EQ(int_of(*conn,
                   "SELECT count(*) FROM app_security WHERE id = 1 AND pin_hash IS NULL AND auto_lock_minutes = 5 "
                   "AND biometric_enabled = 0 AND failed_attempts = 0 AND locked_until IS NULL"),
            1);
  EXPECT_EQ(int_of(*conn, "SELECT count(*) FROM app_security"), 1);
  // These are the values the steps leave behind, not those of a running application, so a later
  // step that changes the channel or the starting version has to change this expectation too.
  EXPECT_EQ(int_of(*conn,
                   "SELECT count(*) FROM update_state WHERE id = 1 AND channel = 'stable' "
                   "AND current_version = '0.1.0' AND available = 0"),
            1);
  EXPECT_EQ(int_of(*conn, "SELECT count(*) FROM update_state"), 1);
  EXPECT_EQ(int_of(*conn, "SELECT count(*) FROM product_sync_clock WHERE id = 1 AND revision = 0"), 1);
  EXPECT_EQ(int_of(*conn, "SELECT count(*) FROM product_sync_clock"), 1);
}

// A database written by an older build, brought up to date step by step,
// with the rows that the data-changing steps work on. The migration runs once
// for the whole suite; what must be seen between two steps is kept on the way.
//
// Companies c1..c5 hold the invoice template choices of steps 11 and 14, c6
// the settings row that step 16 rebuilds; customers test step 22 and items
// step 32. The dates are old so that a step that stamps `updated_at` shows.
constexpr const char* rows_at_step_10 = R"(
INSERT INTO companies (id, name, currency_code, created_at, updated_at)
VALUES ('c1', 'Acme', 'MYR', 't', 't'), ('c2', 'Beta', 'MYR', 't', 't'), ('c3', 'Gamma', 'MYR', 't', 't'),
       ('c4', 'Delta', 'MYR', 't', 't'), ('c5', 'Epsilon', 'MYR', 't', 't'), ('c6', 'Zeta', 'MYR', 't', 't'),
       ('c7', 'Eta', 'MYR', 't', 't'), ('c8', 'Theta', 'MYR', 't', 't'), ('c9', 'Iota', 'MYR', 't', 't');
INSERT INTO company_settings (company_id, date_format, number_format, currency_format, created_at, updated_at,
                              default_invoice_template_id)
VALUES ('c1', 'd', 'n', 'c', '2020-01-01 00:00:00', '2020-01-01 00:00:00', NULL),
       ('c2', 'd', 'n', 'c', '2020-01-01 00:00:00', '2020-01-01 00:00:00', ''),
       ('c3', 'd', 'n', 'c', '2020-01-01 00:00:00', '2020-01-01 00:00:00', '   '),
       ('c4', 'd', 'n', 'c', '2020-01-01 00:00:00', '2020-01-01 00:00:00', 'builtin:modern'),
       ('c5', 'd', 'n', 'c', '2020-01-01 00:00:00', '2020-01-01 00:00:00', 'builtin:'),
       ('c7', 'd', 'n', 'c', '2020-01-01 00:00:00', '2020-01-01 00:00:00', 'builtin:default'),
       ('c8', 'd', 'n', 'c', '2020-01-01 00:00:00', '2020-01-01 00:00:00', 'Builtin:modern'),
       ('c9', 'd', 'n', 'c', '2020-01-01 00:00:00', '2020-01-01 00:00:00', '3f0c6a52-custom');
INSERT INTO company_settings (company_id, date_format, number_format, currency_format, invoice_footer,
                              terms_and_conditions, bank_details, signature_path, default_payment_terms_days,
                              created_at, updated_at, custom_fields_json, default_invoice_template_id)
VALUES ('c6', 'yyyy-MM-dd', '1.234,56', 'code', 'Footer', 'Terms', 'Bank', '/sig.png', 14,
        '2020-01-02 03:04:05', '2021-02-03 04:05:06', '[{"k":1}]', 'tpl-1');
INSERT INTO customers (id, company_id, customer_type, display_name, currency_code, created_at, updated_at, deleted_at)
VALUES ('k1', 'c1', 'individual', 'Siti Aminah', 'MYR', 't', 't', NULL),
       ('k2', 'c1', 'company', 'Acme Trading Sdn Bhd', 'MYR', 't', 't', NULL),
       ('k3', 'c2', 'individual', 'Deleted Person', 'MYR', 't', 't', '2020-06-01');
INSERT INTO items (id, company_id, item_type, sku, name, currency_code, created_at, updated_at, deleted_at)
VALUES ('i1', 'c1', 'service', 'S-1', 'Consulting', 'MYR', 't', 't', NULL),
       ('i2', 'c1', 'product', 'P-1', 'Widget', 'MYR', 't', 't', NULL),
       ('i3', 'c1', 'service', 'S-2', 'Old service', 'MYR', 't', 't', '2020-05-05');
)";

// Documents of c1 and c2 in several archive states and statuses, some
// deleted: what step 39 counts.
constexpr const char* documents_before_39 = R"(
INSERT INTO invoices (id, company_id, customer_id, invoice_number, status, issue_date, due_date, currency_code,
                      customer_name_snapshot, company_name_snapshot, subtotal_minor, total_minor, balance_minor,
                      created_at, updated_at, archived_at, deleted_at)
VALUES ('v1', 'c1', 'k1', 'I-1', 'paid', 'd', 'd', 'MYR', 'n', 'n', 0, 0, 0, 't', 't', NULL, NULL),
       ('v2', 'c1', 'k1', 'I-2', 'paid', 'd', 'd', 'MYR', 'n', 'n', 0, 0, 0, 't', 't', NULL, NULL),
       ('v3', 'c1', 'k1', 'I-3', 'paid', 'd', 'd', 'MYR', 'n', 'n', 0, 0, 0, 't', 't', 'a', NULL),
       ('v4', 'c1', 'k1', 'I-4', 'issued', 'd', 'd', 'MYR', 'n', 'n', 0, 0, 0, 't', 't', NULL, NULL),
       ('v5', 'c1', 'k1', 'I-5', 'issued', 'd', 'd', 'MYR', 'n', 'n', 0, 0, 0, 't', 't', NULL, 'x'),
       ('v6', 'c2', 'k3', 'I-1', 'draft', 'd', 'd', 'MYR', 'n', 'n', 0, 0, 0, 't', 't', NULL, NULL);
INSERT INTO quotes (id, company_id, customer_id, quote_number, status, issue_date, expiry_date, currency_code,
                    customer_name_snapshot, subtotal_minor, total_minor, created_at, updated_at, archived_at,
                    deleted_at)
VALUES ('u1', 'c1', 'k2', 'Q-1', 'accepted', 'd', 'd', 'MYR', 'n', 0, 0, 't', 't', 'a', NULL),
       ('u2', 'c1', 'k2', 'Q-2', 'accepted', 'd', 'd', 'MYR', 'n', 0, 0, 't', 't', NULL, 'x');
)";

// The settings columns of step 15, in their order: what step 16 copies.
constexpr const char* whole_settings_row =
    "SELECT json_array(company_id, date_format, number_format, currency_format, invoice_footer, "
    "terms_and_conditions, bank_details, signature_path, default_payment_terms_days, created_at, updated_at, "
    "custom_fields_json, default_invoice_template_id, invoice_footer_html, terms_and_conditions_html, "
    "bank_details_html, signature_data_url, company_chop_data_url, show_invoice_qr, template_content_scope, "
    "default_show_line_discount, default_show_document_discount, default_show_shipping, default_show_tax, "
    "default_document_discount_type, default_shipping_minor, default_rounding_minor, default_chop_style, "
    "default_show_signature) FROM company_settings WHERE company_id = 'c6'";

// The company of step 16, c6, is left out because its row serves another test. A NULL choice is
// spelled '<null>' since `||` with NULL gives NULL and `group_concat` skips NULLs, so the company
// would silently drop out of the text. The ordered subquery fixes the order of the entries.
constexpr const char* template_choices =
    "SELECT group_concat(company_id || '=' || coalesce(default_invoice_template_id, '<null>'), ',') "
    "FROM (SELECT * FROM company_settings WHERE company_id <> 'c6' ORDER BY company_id)";

// Holds the shared database and what was captured on the way in static members, because googletest
// creates a new fixture object for each test. A null `db_` is the one sign that the preparation
// failed.
class OlderDatabase : public ::testing::Test {
 protected:
  // Each block of rows goes in after the step that provides its columns and before the step under
  // test, so that step meets existing data. Moving an insert past its step would exercise the
  // triggers or defaults for new rows instead of the conversion of old ones. Each early return
  // leaves `db_` null, which `SetUp` turns into a failure of each test.
  static void SetUpTestSuite() {
    db_ = memory_database(10);
    if (!db_) return;
    exec(*db_, rows_at_step_10);
    if (!advance_to(11)) return;
    // Has to be read here: step 14 later rewrites the choices of c4 and c5, so the finished
    // database can no longer show what step 11 left alone.
    choices_after_11_ = text_of(*db_, template_choices);

    // Step 15 is the last stop before the settings table is rebuilt, and the settings columns that
    // the update below fills exist by then.
    if (!advance_to(15)) return;
    // Gives values to the columns that `rows_at_step_10` did not name for c6, so the comparison
    // across the rebuild covers them as well. `updated_at` is not touched and keeps its 2021 date,
    // which the rebuild must carry over too.
    exec(*db_,
         "UPDATE company_settings SET invoice_footer_html = '<p>F</p>', terms_and_conditions_html = '<p>T</p>', "
         "bank_details_html = '<p>B</p>', signature_data_url = 'data:sig', company_chop_data_url = 'data:chop', "
         "show_invoice_qr = 1, template_content_scope = 'all_templates', default_show_line_discount = 0, "
         "default_show_document_discount = 0, default_show_shipping = 0, default_show_tax = 0, "
         "default_document_discount_type = 'percentage', default_shipping_minor = 250, "
         "default_rounding_minor = -3, default_chop_style = 'bold', default_show_signature = 0 "
         "WHERE company_id = 'c6'");
    // The old table is expected to refuse this value, so the outcome is stored for the step 16
    // test instead of being treated as a failure here. It has to be tried before step 16, after
    // which the same update is accepted.
    company_style_taken_before_16_ =
        bool(db_->exec_script("UPDATE company_settings SET default_chop_style = 'company' WHERE company_id = 'c6'"));
    // Taken last before the rebuild, after the update and the refused attempt, so it is exactly
    // the row that step 16 finds.
    settings_before_16_ = text_of(*db_, whole_settings_row);

    if (!advance_to(38)) return;
    exec(*db_, documents_before_39);
    if (!advance_to(40)) return;
    // For c1 and i2 the ledger holds 5000 and -1500, which makes a level of 3500. The movement m3
    // names the same item under c2, which shows that levels are kept per company and item, not per
    // item alone.
    exec(*db_,
         // (as a peer's stock events, which leave the product sync clock of step 32 alone)
         "INSERT INTO inventory_movements (id, company_id, item_id, movement_type, quantity_scaled, reference_type, "
         "created_at) VALUES ('m1', 'c1', 'i2', 'adjustment', 5000, 'product_sync_v2', 't'), ('m2', 'c1', 'i2', "
         "'invoice', -1500, 'product_sync_v2', 't'), ('m3', 'c2', 'i2', 'adjustment', 7, 'product_sync_v2', 't')");
    // The result can be ignored because nothing follows: on failure `advance_to` has already
    // reported the error and cleared `db_`.
    advance_to(latest_step());
  }
  // Closes the connection when the suite ends instead of leaving it to the destruction of static
  // objects at program exit.
  static void TearDownTestSuite() { db_.reset(); }

  // Needs a non-null `db_`. On failure it reports the step and the diagnostic, then drops the
  // database so that no test runs on a half-migrated schema; the caller must return at once and
  // not use `db_` again. `ADD_FAILURE` is used because the `ASSERT_` macros contain a plain
  // `return` and do not compile in a function that returns a value.
  static bool advance_to(std::int64_t step) {
    if (auto s = run_migrations(*db_, steps_up_to(step)); !s) {
      ADD_FAILURE() << "migrating to step " << step << ": " << s.error().diagnostic();
      db_.reset();
      return false;
    }
    return true;
  }

  // A fatal failure in `SetUp` makes googletest skip the test body, which is why the tests
  // dereference `db_` without a check of their own.
  void SetUp() override { ASSERT_TRUE(db_); }

  static std::unique_ptr<Connection> db_;
  static std::string choices_after_11_;
  static std::string settings_before_16_;
  static bool company_style_taken_before_16_;
};

std::unique_ptr<Connection> OlderDatabase::db_;
std::string OlderDatabase::choices_after_11_;
std::string OlderDatabase::settings_before_16_;
// Starts as true, the outcome the step 16 test rejects, so a preparation that never reached the
// attempt cannot pass for a refusal.
bool OlderDatabase::company_style_taken_before_16_ = true;

// NULL, the empty string and blanks alone (c1, c2, c3) all count as missing and receive the
// default. Any other text stays as it is, even the bare prefix 'builtin:' of c5.
TEST_F(OlderDatabase, Step11FillsOnlyMissingInvoiceTemplateChoices) {
  EXPECT_EQ(choices_after_11_,
            "c1=builtin:default,c2=builtin:default,c3=builtin:default,c4=builtin:modern,c5=builtin:,"
            "c7=builtin:default,c8=Builtin:modern,c9=3f0c6a52-custom");
}

// Compared with the choices after step 11, only c4 and c5 change. The prefix is matched with
// regard to case, so 'Builtin:modern' of c8 is treated as a custom identifier and kept, as is the
// one of c9.
TEST_F(OlderDatabase, Step14FoldsOtherBuiltInTemplatesIntoTheDefaultAndStampsOnlyThoseRows) {
  EXPECT_EQ(text_of(*db_, template_choices),
            "c1=builtin:default,c2=builtin:default,c3=builtin:default,c4=builtin:default,c5=builtin:default,"
            "c7=builtin:default,c8=Builtin:modern,c9=3f0c6a52-custom");
  // The expected c4 and c5 say two things. Step 14 does not stamp c7, which already had the
  // default, and step 11 filled c1 to c3 without touching their dates. c6 is excluded because it
  // was inserted with a date of its own.
  EXPECT_EQ(text_of(*db_,
                    "SELECT group_concat(company_id, ',') FROM (SELECT company_id FROM company_settings "
                    "WHERE updated_at <> '2020-01-01 00:00:00' AND company_id <> 'c6' ORDER BY company_id)"),
            "c4,c5");
}

TEST_F(OlderDatabase, Step16RebuildKeepsEverySettingAndWidensTheChopStyles) {
  EXPECT_FALSE(company_style_taken_before_16_) << "before the rebuild the style 'company' is refused";
  // `json_array` keeps NULL apart from an empty string and a number apart from text, so a value
  // that changed type in the copy would show as well. The row is read at the latest step, so later
  // steps must leave these columns alone too.
  EXPECT_EQ(text_of(*db_, whole_settings_row), settings_before_16_);
  // Confirms the row against a fixed value, because the comparison above would also hold if both
  // texts were wrong in the same way.
  EXPECT_EQ(text_of(*db_, "SELECT default_chop_style FROM company_settings WHERE company_id = 'c6'"), "bold");
  // Eight rows from the first insert and c6 from the second: the rebuild lost none and doubled
  // none.
  EXPECT_EQ(int_of(*db_, "SELECT count(*) FROM company_settings"), 9);

  // The database is shared with the other tests, so every write from here on is undone by the
  // `ROLLBACK` at the end.
  exec(*db_, "BEGIN");
  for (const char* style : {"none", "company", "classic", "round", "minimal", "bold"}) {
    SCOPED_TRACE(style);
    EXPECT_TRUE(execute(*db_, "UPDATE company_settings SET default_chop_style = ? WHERE company_id = 'c6'", style));
  }
  // One style outside the list shows that the rebuild widened the set of accepted values and did
  // not drop the restriction.
  auto refused = execute(*db_, "UPDATE company_settings SET default_chop_style = ? WHERE company_id = 'c6'", "fancy");
  EXPECT_FALSE(refused);
  // The rebuilt table still holds on to its company.
  EXPECT_FALSE(db_->exec_script("DELETE FROM companies WHERE id = 'c9'"));
  // Also brings back the c9 rows if the deletion above went through against expectation, so that
  // one failure does not spread to the tests that list the companies.
  exec(*db_, "ROLLBACK");
}

// The colon at the end of each entry is followed by an empty last name. It must be empty and not
// NULL, or the concatenation would be NULL and the customer would vanish from the list. The
// company k2 and the deleted k3 are converted like the individual k1.
TEST_F(OlderDatabase, Step22CopiesTheDisplayNameIntoTheFirstName) {
  EXPECT_EQ(text_of(*db_,
                    "SELECT group_concat(id || ':' || first_name || ':' || last_name, ',') "
                    "FROM (SELECT * FROM customers ORDER BY id)"),
            "k1:Siti Aminah:,k2:Acme Trading Sdn Bhd:,k3:Deleted Person:");
}

TEST_F(OlderDatabase, Step32MarksServiceItemsBeforeTheTriggersExist) {
  // The old type 'product' becomes 'physical', and the deleted i3 is marked as well, so the step
  // does not skip deleted rows.
  EXPECT_EQ(text_of(*db_, "SELECT group_concat(id || '=' || product_type, ',') FROM (SELECT * FROM items ORDER BY id)"),
            "i1=service,i2=physical,i3=service");
  // The marking ran before the triggers were created: neither the clock nor
  // any item revision moved.
  EXPECT_EQ(int_of(*db_, "SELECT revision FROM product_sync_clock WHERE id = 1"), 0);
  // No item may have moved off revision 1. The list of three items above keeps this count of zero
  // from passing merely because the table is empty.
  EXPECT_EQ(int_of(*db_, "SELECT count(*) FROM items WHERE revision <> 1"), 0);
}

// All three customers get a row, the deleted k3 included. Both search terms lie inside the one
// word "Trading" (t-rad-ing, tr-adi-ng), so the hit shows that the index finds text within words
// and not only at their start.
TEST_F(OlderDatabase, Step37IndexesTheSearchTextOfTheCustomersWrittenBeforeIt) {
  EXPECT_EQ(int_of(*db_, "SELECT count(*) FROM customer_search_rows"), 3);
  // The full-text table knows its rows only by an integer rowid, so `customer_search_rows` is
  // joined to get back to the customer id.
  EXPECT_EQ(text_of(*db_,
                    "SELECT group_concat(r.customer_id) FROM customer_search s JOIN customer_search_rows r ON "
                    "r.row_number = s.rowid WHERE customer_search MATCH '\"rad\" AND \"adi\"'"),
            "k2");
}

// One count is kept for each company, kind, archive state and status. For c1 the invoices v1 and
// v2 give paid=2, the archived v3 gives a paid=1 of its own, and v4 gives issued=1. The deleted v5
// and u2 are counted nowhere, so the only quote left is the archived u1.
TEST_F(OlderDatabase, Step40CountsTheLiveDocumentsWrittenBeforeIt) {
  EXPECT_EQ(text_of(*db_,
                    "SELECT group_concat(company_id || ':' || kind || ':' || archived || ':' || status || '=' || count, "
                    "',') FROM (SELECT * FROM document_list_counts ORDER BY company_id, kind, archived, status)"),
            "c1:invoice:0:issued=1,c1:invoice:0:paid=2,c1:invoice:1:paid=1,c1:quote:1:accepted=1,"
            "c2:invoice:0:draft=1");
}

// Unlike the counts, the search index also holds deleted documents: six invoices include v5, and
// the quote found below, u2, is deleted. A hit alone therefore does not mean that the document is
// live.
TEST_F(OlderDatabase, Step41IndexesTheSearchTextOfTheDocumentsWrittenBeforeIt) {
  EXPECT_EQ(int_of(*db_, "SELECT count(*) FROM invoice_search_rows"), 6);
  EXPECT_EQ(int_of(*db_, "SELECT count(*) FROM quote_search_rows"), 2);
  // The number stands in double quotes inside the `MATCH` text because a bare hyphen has a meaning
  // of its own in the full-text query syntax.
  EXPECT_EQ(text_of(*db_,
                    "SELECT group_concat(r.invoice_id) FROM invoice_search s JOIN invoice_search_rows r ON "
                    "r.row_number = s.rowid WHERE invoice_search MATCH '\"I-4\"'"),
            "v4");
  EXPECT_EQ(text_of(*db_,
                    "SELECT group_concat(r.quote_id) FROM quote_search s JOIN quote_search_rows r ON "
                    "r.row_number = s.rowid WHERE quote_search MATCH '\"Q-2\"'"),
            "u2");
}

// The counts leave out the deleted i3, which gives 2 for c1, while the search index keeps it,
// which gives 3 rows.
TEST_F(OlderDatabase, Step48CountsAndIndexesTheItemsWrittenBeforeIt) {
  EXPECT_EQ(text_of(*db_,
                    "SELECT group_concat(company_id || ':' || active || '=' || count, ',') "
                    "FROM (SELECT * FROM item_list_counts ORDER BY company_id, active)"),
            "c1:1=2");
  EXPECT_EQ(int_of(*db_, "SELECT count(*) FROM item_search_rows"), 3);
  // "idg" comes from the name Widget and "P-1" from the SKU, so the hit needs both columns in the
  // search text of the same item.
  EXPECT_EQ(text_of(*db_,
                    "SELECT group_concat(r.item_id) FROM item_search s JOIN item_search_rows r ON "
                    "r.row_number = s.rowid WHERE item_search MATCH '\"idg\" AND \"P-1\"'"),
            "i2");
}

// k3 is deleted and is the only customer of c2, so c2 has no entry at all. The sort goes by the
// position of the table's first four columns, so a change in their order can change the expected
// text.
TEST_F(OlderDatabase, Step49CountsTheLiveCustomersWrittenBeforeIt) {
  EXPECT_EQ(text_of(*db_,
                    "SELECT group_concat(company_id || ':' || currency_code || ':' || customer_type || ':' || "
                    "is_archived || '=' || count, ',') FROM (SELECT * FROM customer_list_counts ORDER BY 1, 2, 3, 4)"),
            "c1:MYR:company:0=1,c1:MYR:individual:0=1");
}

// Neither item has a category, and that is stored as an empty string, seen between the last colon
// and the equals sign. A NULL there would make the whole entry disappear from the text. The type
// counted is the one step 32 assigned, hence 'physical' for i2.
TEST_F(OlderDatabase, Step53CountsTheItemsWrittenBeforeItByTypeAndCategory) {
  EXPECT_EQ(text_of(*db_,
                    "SELECT group_concat(company_id || ':' || active || ':' || product_type || ':' || category_id || "
                    "'=' || count, ',') FROM (SELECT * FROM item_list_filter_counts ORDER BY 1, 2, 3, 4)"),
            "c1:1:physical:=1,c1:1:service:=1");
}

// Compares the kept counts with a fresh count over `credit_notes`, using the same grouping and the
// same exclusion of deleted rows. The fixture inserts no credit notes, and `group_concat` over no
// rows gives NULL, so `coalesce` is applied on both sides to leave comparable text.
TEST_F(OlderDatabase, Step54CountsTheCreditNotesWrittenBeforeIt) {
  EXPECT_EQ(text_of(*db_,
                    "SELECT coalesce(group_concat(company_id || ':' || archived || ':' || status || '=' || count, ','), "
                    "'') FROM (SELECT * FROM credit_note_list_counts ORDER BY 1, 2, 3)"),
            text_of(*db_,
                    "SELECT coalesce(group_concat(company_id || ':' || a || ':' || status || '=' || n, ','), '') FROM "
                    "(SELECT company_id, archived_at IS NOT NULL AS a, status, count(*) AS n FROM credit_notes WHERE "
                    "deleted_at IS NULL GROUP BY 1, 2, 3 ORDER BY 1, 2, 3)"));
}

// The kept stock levels start from the ledger as it stood and follow every
// later write to it.
TEST_F(OlderDatabase, Step41KeepsTheLevelsOfTheMovementsWrittenBeforeIt) {
  // The same query runs before the writes, within the savepoint and after the rollback, so the
  // three results can be compared directly.
  const char* levels =
      "SELECT group_concat(company_id || ':' || item_id || '=' || quantity_scaled, ',') FROM (SELECT * FROM "
      "inventory_levels ORDER BY company_id, item_id)";
  EXPECT_EQ(text_of(*db_, levels), "c1:i2=3500,c2:i2=7");
  // Covers an insert, a delete and a move between companies in one go. The savepoint opens a
  // transaction of its own here, so the movements can be undone as a whole, along with anything
  // the triggers changed because of them.
  exec(*db_,
       "SAVEPOINT later; INSERT INTO inventory_movements (id, company_id, item_id, movement_type, quantity_scaled, "
       "created_at) VALUES ('m4', 'c1', 'i2', 'adjustment', 500, 't'), ('m5', 'c1', 'i1', 'adjustment', 2, 't'); "
       "DELETE FROM inventory_movements WHERE id = 'm2'; UPDATE inventory_movements SET company_id = 'c1' WHERE id "
       "= 'm3'");
  // For c1 and i2: 3500 + 500 from m4, + 1500 because the negative m2 is gone, + 7 from m3
  // changing company, which is 5507. c2 falls from 7 to 0 and its row stays, so a level of zero
  // and a missing row are different states. The first movement of i1 creates its row.
  EXPECT_EQ(text_of(*db_, levels), "c1:i1=2,c1:i2=5507,c2:i2=0");
  // The quantity itself fits into 64 bits, with 807 to spare below the maximum of
  // 9223372036854775807. Only adding it to the level of 5507 goes past the limit, so it is the sum
  // that gets refused, and this depends on the level reached above.
  EXPECT_FALSE(db_->exec_script("INSERT INTO inventory_movements (id, company_id, item_id, movement_type, "
                                "quantity_scaled, created_at) VALUES ('m6', 'c1', 'i2', 'adjustment', "
                                "9223372036854775000, 't')"))
      << "a level outside 64 bits is refused";
  // `ROLLBACK TO` undoes the changes but leaves the savepoint open; the `RELEASE` is needed to end
  // it and with it the transaction on the shared connection.
  exec(*db_, "ROLLBACK TO later; RELEASE later");
  // The levels return to their first values together with the ledger, which leaves the database as
  // the other tests expect it.
  EXPECT_EQ(text_of(*db_, levels), "c1:i2=3500,c2:i2=7");
}

}  // namespace
}  // namespace tallowen::db
