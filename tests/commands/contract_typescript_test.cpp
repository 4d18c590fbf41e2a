/*
 * Generates the TypeScript contract from command tables and searches the resulting text for the
 * pieces it must hold. The first tests register small handlers over records declared here, so each
 * expected fragment can be traced back to a field declaration; the last four take the program's
 * own command_table(). Of the handlers declared here only retint is run, the others lend
 * CommandTable::add their signatures. Fragments are matched with their exact spacing and quotes,
 * so a new layout of the generated text breaks these tests even when the types stay the same. The
 * last test also reads the rules back out of the text and applies them through
 * validation::apply_text_rule.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

// Before the dispatcher's header: a command below takes an argument that reads itself.
#include "infrastructure/json/self_reading.hpp"
#include "commands/command_list.hpp"
#include "commands/contract_typescript.hpp"
#include "domain/validation/field_rules.hpp"

namespace tallowen::cmd::contract_probe {

// The three enumerations reach the contract by different ways: Shade is a field of a record used
// in arguments and answers, Finish a field of an argument record alone, and Sheen is named by
// texts_of and TextOf while the values themselves are plain text.
enum class Shade { Light, Dark };
enum class Finish { Matte, Gloss };
enum class Sheen { Flat, Satin };

}  // namespace tallowen::cmd::contract_probe

// A specialization has to stand in a namespace that encloses the template, which contract_probe
// does not, hence the closed and reopened namespace. It also has to come before the records below
// that make use of it.
template <>
struct tallowen::fields::EnumTexts<tallowen::cmd::contract_probe::Finish> {
  static constexpr std::array<std::pair<std::string_view, tallowen::cmd::contract_probe::Finish>, 2> values = {
      {{"matte", tallowen::cmd::contract_probe::Finish::Matte},
       {"gloss", tallowen::cmd::contract_probe::Finish::Gloss}}};
};

template <>
struct tallowen::fields::EnumTexts<tallowen::cmd::contract_probe::Shade> {
  // The order of the pairs is the order the tests expect in the union and in the text list:
  // 'light' before 'dark'.
  static constexpr std::array<std::pair<std::string_view, tallowen::cmd::contract_probe::Shade>, 2> values = {
      {{"light", tallowen::cmd::contract_probe::Shade::Light}, {"dark", tallowen::cmd::contract_probe::Shade::Dark}}};
};

template <>
struct tallowen::fields::EnumTexts<tallowen::cmd::contract_probe::Sheen> {
  static constexpr std::array<std::pair<std::string_view, tallowen::cmd::contract_probe::Sheen>, 2> values = {
      {{"flat", tallowen::cmd::contract_probe::Sheen::Flat}, {"satin", tallowen::cmd::contract_probe::Sheen::Satin}}};
};

namespace tallowen::cmd::contract_probe {
namespace {

struct Swatch {
  std::string label_text;
  // The initialiser alone does not make the field optional: the arguments form still expects
  // "shade: Shade", while PaintInput's coats, marked or_default, becomes "coats?: number".
  Shade shade = Shade::Light;
  static constexpr auto fields =
      std::make_tuple(fields::field("label_text", &Swatch::label_text), fields::field("shade", &Swatch::shade));
};

// Each field stands for one kind of presence. A plain field is required, std::optional gives
// "note?: string | null", or_default gives a key that may be left out but not be null, and the
// list of records pulls Swatch into the arguments.
struct PaintInput {
  std::string company_id;
  std::optional<std::string> note;
  std::int64_t coats = 1;
  std::vector<Swatch> swatches;
  // The names given here are turned into the keys of the contract, company_id into companyId. The
  // rules set with as() do not change a field's type; they come out in the fieldRules block.
  static constexpr auto fields = std::make_tuple(
      fields::field("company_id", &PaintInput::company_id).as(fields::id()),
      fields::field("note", &PaintInput::note).as(fields::multi_line(400)),
      fields::field("coats", &PaintInput::coats).or_default(), fields::field("swatches", &PaintInput::swatches));
};

// Nests the wrappers to show that they are typed from the inside out: a list of optional texts
// becomes "(string | null)[]", which needs the brackets, and a map becomes a Record over the type
// of its values. Free JSON has no shape to describe and ends as unknown.
struct Palette {
  std::optional<std::int64_t> used;
  std::map<std::string, Swatch> by_name;
  std::vector<std::optional<std::string>> tags;
  json::OJson extra;
  static constexpr auto fields =
      std::make_tuple(fields::field("used", &Palette::used), fields::field("by_name", &Palette::by_name),
                      fields::field("tags", &Palette::tags), fields::field("extra", &Palette::extra));
};

// Takes Swatch in through PaintInput and gives it back through Palette, which is what forces two
// interfaces for the one record.
Result<Palette> paint(PaintInput) { return Palette{}; }
// Plain parameters carry no key of their own, so the contract takes "paletteId" and "everywhere"
// from the list handed to add, matched by position. A void result is written as the answer null.
Result<void> forget(std::string, std::optional<bool>) { return {}; }

TEST(TypescriptContract, WritesRecordsEnumerationsCommandsAndTheirDescriptor) {
  CommandTable table;
  table.add<&paint>("paint", Mode::Sync, {"input"});
  table.add<&forget>("forget", Mode::Sync, {"paletteId", "everywhere"});
  const std::string text = typescript_contract(table);

  for (const char* expected : {
           "export type Shade = 'light' | 'dark';\n",
           // An argument record: optional and defaulted fields may be left out.
           "export interface PaintInput {\n  companyId: string;\n  note?: string | null;\n  coats?: number;\n"
           "  swatches: SwatchArguments[];\n}\n",
           // An answer record: every key, optional as null.
           "export interface Palette {\n  used: number | null;\n  byName: Record<string, Swatch>;\n"
           "  tags: (string | null)[];\n  extra: unknown;\n}\n",
           // Used both ways: the argument form is named apart.
           "export interface Swatch {\n  labelText: string;\n  shade: Shade;\n}\n",
           "export interface SwatchArguments {\n  labelText: string;\n  shade: Shade;\n}\n",
           "  paint: {\n    arguments: { input: PaintInput };\n    answer: Palette;\n  };\n",
           "  forget: {\n    arguments: { paletteId: string; everywhere?: boolean | null };\n    answer: null;\n  };\n",
           "  Shade: ['light', 'dark'],\n",
           "  Palette: { used: { optional: 'integer' }, byName: { map: { record: 'Swatch' } }, tags: { list: { "
           "optional: 'text' } }, extra: 'unknown' },\n",
           "  paint: { record: 'Palette' },\n  forget: 'null',\n",
           // The rules declared beside an argument record's fields, and
           // only those: a record without any is left out.
           "export const fieldRules = {\n  PaintInput: { companyId: { kind: 'id', max: 64 }, note: { kind: 'multiLine', "
           "max: 400 } },\n} as const satisfies",
       })
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\nin:\n" << text;
  // Argument-only records are not in the answer descriptor.
  const auto shapes_start = text.find("export const recordShapes");
  // Cut down to the block between the two exports, because "  PaintInput: {" does stand later in
  // the text, in fieldRules, and a search of the whole would find it there.
  const std::string record_shapes = text.substr(shapes_start, text.find("export const answerShapes") - shapes_start);
  EXPECT_EQ(record_shapes.find("  PaintInput: {"), std::string::npos);
  // A second run over the same table has to give the same text, so nothing may be carried over
  // from one generation to the next.
  EXPECT_EQ(typescript_contract(table), text);
}

// Used by two requests below, and its rule is named after each of them: KitBrush under the name
// "Kit", StudioBrush under "Studio".
struct Brush {
  std::string tip;
  static constexpr auto fields = std::make_tuple(fields::field("tip", &Brush::tip).as(fields::single_line(12)));
};

// Covers the cases of a carried record: a rule of its own on kit_label, a rule one level down in
// brushes, and a record without rules in sample.
struct Kit {
  std::string kit_label;
  std::vector<Brush> brushes;
  std::optional<Swatch> sample;
  static constexpr auto fields =
      std::make_tuple(fields::field("kit_label", &Kit::kit_label).as(fields::multi_line(90)),
                      fields::field("brushes", &Kit::brushes), fields::field("sample", &Kit::sample));
};

// An input read by its own reader, carrying records whose rules the page takes.
struct KitRequest {
  // The record has no fields tuple and reads itself, so there is nothing to derive a type from and
  // the argument is written as unknown. The body is a stub, as the contract never calls it.
  static std::expected<KitRequest, std::string> read_json(const json::Json&) { return KitRequest{}; }
  static constexpr std::string_view carried_rules_name = "Kit";
  using carried_records = std::tuple<Kit, PaintInput>;
};

Result<void> pack(KitRequest) { return {}; }

TEST(TypescriptContract, WritesTheRulesOfTheRecordsASelfReadingInputCarries) {
  CommandTable table;
  table.add<&paint>("paint", Mode::Sync, {"input"});
  table.add<&pack>("pack", Mode::Sync, {"input"});
  const std::string text = typescript_contract(table);

  // The input's own shape stays unknown and its records get no interface.
  EXPECT_NE(text.find("  pack: {\n    arguments: { input: unknown };"), std::string::npos) << text;
  // The search also matches any longer name that starts with Kit, such as KitBrush or KitRequest.
  EXPECT_EQ(text.find("interface Kit"), std::string::npos) << text;
  // The carried records' rules, those inside them too, named with the name
  // given in front unless theirs starts with it; a record that is also an
  // argument keeps its name and is written once; a record without rules is
  // left out.
  const auto rules = text.substr(text.find("export const fieldRules"));
  // One string across three entries also proves that they follow each other with nothing between
  // them. Kit shows just kitLabel, since brushes and sample declare no rule on the field itself.
  EXPECT_NE(rules.find("  Kit: { kitLabel: { kind: 'multiLine', max: 90 } },\n  KitBrush: { tip: { kind: 'singleLine', "
                       "max: 12 } },\n  PaintInput: {"),
            std::string::npos)
      << rules;
  // PaintInput is carried by pack and is also the argument of paint, so a prefixed second copy
  // would be the sign that the two were not recognised as one record.
  EXPECT_EQ(rules.find("KitPaintInput"), std::string::npos) << rules;
  // Swatch is reached through Kit::sample and PaintInput::swatches. The bare name is searched, so
  // that KitSwatch and SwatchArguments would be caught as well.
  EXPECT_EQ(rules.find("Swatch"), std::string::npos) << rules;
}

// Holds Finish in an argument and nowhere else, so the enumeration can get into the list of texts
// by this way alone.
struct VarnishInput {
  Finish finish = Finish::Matte;
  static constexpr auto fields = std::make_tuple(fields::field("finish", &VarnishInput::finish));
};

Result<void> varnish(VarnishInput) { return {}; }

TEST(TypescriptContract, ListsTheTextsOfEveryEnumerationForTheFormsThatOfferThem) {
  CommandTable table;
  table.add<&paint>("paint", Mode::Sync, {"input"});
  table.add<&varnish>("varnish", Mode::Sync, {"input"});
  const std::string text = typescript_contract(table);

  // An enumeration only an argument holds is listed beside those of the
  // answers, in its own order, and the list keeps its literal texts.
  const auto lists = text.substr(text.find("export const enumTexts"));
  // The match runs from the opening line to the closing one, so the list must hold exactly these
  // two. Finish comes before Shade although varnish is registered after paint, and Sheen stays out
  // because neither command reaches it.
  EXPECT_NE(lists.find("export const enumTexts = {\n  Finish: ['matte', 'gloss'],\n  Shade: ['light', 'dark'],\n"
                       "} as const satisfies Readonly<Record<string, readonly string[]>>;\n"),
            std::string::npos)
      << lists;
}

// Texts kept as text in the record that hold one of an enumeration's texts.
struct Coat {
  std::string sheen = "flat";
  std::optional<std::string> touch_up;
  std::vector<std::string> layers;
  // Shows that the modifiers add up instead of replacing each other. For sheen, key() renames it
  // to sheenName, or_default() makes it "sheenName?", as() puts it in fieldRules and texts_of
  // turns string into Sheen. On the other two, texts_of acts inside the wrapper: "Sheen | null"
  // and "Sheen[]".
  static constexpr auto fields = std::make_tuple(
      fields::field("sheen", &Coat::sheen).key("sheenName").or_default().as(fields::single_line(8)).texts_of<Sheen>(),
      fields::field("touch_up", &Coat::touch_up).texts_of<Sheen>(),
      fields::field("layers", &Coat::layers).texts_of<Sheen>());
};

// Takes and answers the same record, so the contract has to write both Coat and CoatArguments.
Result<Coat> recoat(Coat coat) { return coat; }

TEST(TypescriptContract, TypesATextNamingAnEnumerationAsThatEnumeration) {
  CommandTable table;
  table.add<&recoat>("recoat", Mode::Sync, {"input"});
  const std::string text = typescript_contract(table);
  for (const char* expected : {
           "export type Sheen = 'flat' | 'satin';\n",
           // The field keeps its key, presence and rule.
           "export interface CoatArguments {\n  sheenName?: Sheen;\n  touchUp?: Sheen | null;\n  layers: Sheen[];\n}\n",
           "export interface Coat {\n  sheenName: Sheen;\n  touchUp: Sheen | null;\n  layers: Sheen[];\n}\n",
           "  Sheen: ['flat', 'satin'],\n",
           "  Coat: { sheenName: { enum: 'Sheen' }, touchUp: { optional: { enum: 'Sheen' } }, layers: { list: { enum: "
           "'Sheen' } } },\n",
           "  CoatArguments: { sheenName: { kind: 'singleLine', max: 8 } },\n",
       })
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\nin:\n" << text;
  // The record itself still reads and writes plain text.
  Coat coat;
  // Neither "gloss" nor "x" is a text of Sheen, yet both must be read: texts_of changes the type
  // written to the contract and adds no check to the reader.
  const auto error = json::read_value(json::Json::parse(R"({"sheenName":"gloss","touchUp":null,"layers":["x"]})"), coat,
                                      json::ReadContext{}, json::Path{});
  // The returned optional holds the error, so an empty one means that the value was read.
  ASSERT_FALSE(error.has_value()) << error->message;
  EXPECT_EQ(coat.sheen, "gloss");
  EXPECT_EQ(coat.layers, std::vector<std::string>{"x"});
}

// Plain arguments holding one of an enumeration's texts, beside a record
// whose fields hold the same enumeration's.
Result<std::string> retint(fields::TextOf<Sheen> sheen, std::optional<fields::TextOf<Sheen>> fallback, Coat) {
  // The dash marks a missing fallback, which lets the cases below tell it from an empty text:
  // "flat/-" against "Gloss/".
  return sheen.text + "/" + (fallback ? fallback->text : "-");
}

TEST(TypescriptContract, TypesAPlainArgumentHoldingAnEnumerationsTextAsThatEnumeration) {
  CommandTable table;
  table.add<&retint>("retint", Mode::Sync, {"sheen", "fallback", "input"});
  const std::string text = typescript_contract(table);
  // No answer holds Coat in this table, so the argument form keeps the plain name and no
  // CoatArguments is needed.
  EXPECT_NE(text.find("    arguments: { sheen: Sheen; fallback?: Sheen | null; input: Coat };\n"),
            std::string::npos)
      << text;
  // The one enumeration, named and listed once.
  EXPECT_EQ(text.find("export type Sheen = 'flat' | 'satin';\n"), text.rfind("export type Sheen"));
  // A second entry further down would move rfind past the position that find returned, and the two
  // would differ.
  EXPECT_EQ(text.find("  Sheen: ['flat', 'satin'],\n"), text.rfind("  Sheen: ["));
  // TextOf in the plain arguments and texts_of in Coat name the same C++ type, so there is no
  // clash of names to settle by putting the namespace in front.
  EXPECT_EQ(text.find("ContractProbeSheen"), std::string::npos);

  // Any text is read, for the use case to check with a refusal of its own;
  // what is not text is refused as a text argument is.
  const CommandTable::Entry* entry = table.find("retint");
  // Asserted, not expected, because run reads through this pointer.
  ASSERT_NE(entry, nullptr);
  // Calls the entry as registered, with parsed arguments, so reading, handler and answer text are
  // tested together. retint works from its arguments alone, and null is passed for the first
  // parameter.
  const auto run = [&](std::string_view arguments) {
    auto parsed = json::parse_strict(arguments);
    EXPECT_TRUE(parsed.has_value());
    return entry->run(nullptr, *parsed);
  };
  // The smallest record that is accepted: sheenName has a default and touchUp is optional, which
  // leaves layers as the one required key.
  const std::string coat = R"("input":{"layers":[]})";
  struct Case {
    std::string arguments;
    CommandAnswer::Kind kind;
    std::string body;
  };
  // "Gloss" matches no text of Sheen and still succeeds. An empty fallback counts as given, while
  // null reads like a missing key. The bodies of the successes are JSON, hence the inner quotes,
  // and those of the refusals are built with the program's own helpers, so their wording is not
  // repeated here.
  const std::vector<Case> cases = {
      {R"({"sheen":"flat",)" + coat + "}", CommandAnswer::Kind::Success, R"("flat/-")"},
      {R"({"sheen":"Gloss","fallback":"",)" + coat + "}", CommandAnswer::Kind::Success, R"("Gloss/")"},
      {R"({"sheen":"flat","fallback":null,)" + coat + "}", CommandAnswer::Kind::Success, R"("flat/-")"},
      {R"({"sheen":4,)" + coat + "}", CommandAnswer::Kind::Rejected,
       malformed_argument("retint", "sheen", json::type_error(json::Json(4), "a string").message)},
      {"{" + coat + "}", CommandAnswer::Kind::Rejected, missing_argument("retint", "sheen")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const CommandAnswer answer = run(c.arguments);
    EXPECT_EQ(answer.kind, c.kind);
    EXPECT_EQ(answer.body, c.body);
  }
}

// A request keyed by its action: two actions with arguments and answers of
// their own, one answering either of two records.
struct PaintAction {
  std::string shade_name;
  Brush brush;
  // The text that stands for this action in the request, written as the literal type "action:
  // 'paint'" and as the key of the action's entry.
  static constexpr std::string_view action_name = "paint";
  static constexpr auto fields = std::make_tuple(fields::field("shade_name", &PaintAction::shade_name),
                                                 fields::field("brush", &PaintAction::brush));
};
// An action without members of its own: its arguments are just the common ones and the name, "{
// studioId: string; action: 'clean' }".
struct CleanAction {
  static constexpr std::string_view action_name = "clean";
  static constexpr auto fields = std::make_tuple();
};
// The common record of the request. Its members are written in front of those of every action and
// it gets no place of its own in the request's type.
struct Studio {
  std::string studio_id;
  static constexpr auto fields = std::make_tuple(fields::field("studio_id", &Studio::studio_id));
};
struct Painted {
  std::int64_t coats = 0;
  static constexpr auto fields = std::make_tuple(fields::field("coats", &Painted::coats));
};
struct Skipped {
  bool skipped = true;
  static constexpr auto fields = std::make_tuple(fields::field("skipped", &Skipped::skipped));
};
// Reads itself as KitRequest does, but the list of actions gives the contract enough to write a
// type in place of unknown. Each entry pairs the record of the arguments with the type of the
// answer, where a variant stands for either of its records.
struct StudioRequest {
  static std::expected<StudioRequest, std::string> read_json(const json::Json&) { return StudioRequest{}; }
  static constexpr std::string_view carried_rules_name = "Studio";
  static constexpr std::string_view action_key = "action";
  using common_record = Studio;
  using actions = std::tuple<fields::Action<PaintAction, std::variant<Painted, Skipped>>,
                             fields::Action<CleanAction, std::vector<Swatch>>>;
};
// The handler has one return type for all actions, so the value is free JSON and its C++ type says
// nothing about the shape. answer_of points to the request, from whose actions the contract takes
// the answer's type.
struct StudioAnswer {
  json::OJson value;
  using answer_of = StudioRequest;
  json::OJson to_json_value() const { return value; }
};

Result<StudioAnswer> studio(StudioRequest) { return StudioAnswer{}; }

TEST(TypescriptContract, WritesARequestKeyedByItsActionAsAUnionWithEachActionsAnswer) {
  CommandTable table;
  table.add<&studio>("studio", Mode::Sync, {"input"});
  const std::string text = typescript_contract(table);

  for (const char* expected : {
           // Each action: the common members, the action's name and its own
           // members; its answer.
           "export interface StudioRequestActions {\n"
           "  paint: {\n    arguments: { studioId: string; action: 'paint'; shadeName: string; brush: Brush };\n"
           "    answer: Painted | Skipped;\n  };\n"
           "  clean: {\n    arguments: { studioId: string; action: 'clean' };\n    answer: Swatch[];\n  };\n}\n",
           // The request is the union of the actions' arguments.
           "export type StudioRequest = StudioRequestActions[keyof StudioRequestActions]['arguments'];\n",
           "  studio: {\n    arguments: { input: StudioRequest };\n"
           "    answer: StudioRequestActions[keyof StudioRequestActions]['answer'];\n  };\n",
           // The answer is read by the action the argument names.
           "  studio: { byAction: 'StudioRequest', argument: 'input' },\n",
           "  StudioRequest: {\n    key: 'action',\n    answers: {\n"
           "      paint: { oneOf: [{ record: 'Painted' }, { record: 'Skipped' }] },\n"
           "      clean: { list: { record: 'Swatch' } },\n    },\n  },\n",
           "  Painted: { coats: 'integer' },\n",
           // The records the actions reach are interfaces; their rules go under
           // the request's name for them.
           "export interface Brush {\n  tip: string;\n}\n",
           "  StudioBrush: { tip: { kind: 'singleLine', max: 12 } },\n",
       })
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\nin:\n" << text;
  // The two spaces in front keep the pattern from matching inside "  StudioBrush: { tip:", the
  // entry that must be there.
  EXPECT_EQ(text.find("  Brush: { tip:"), std::string::npos) << text;
  EXPECT_EQ(typescript_contract(table), text);
}

TEST(TypescriptContract, TheProgramsContractListsTheProductWorkspaceActions) {
  const std::string text = typescript_contract(command_table());
  EXPECT_NE(text.find("  product_workspace: {\n    arguments: { input: WorkspaceInput };\n"), std::string::npos);
  EXPECT_NE(text.find("  product_workspace: { byAction: 'WorkspaceInput', argument: 'input' },\n"), std::string::npos);
  const std::string actions = text.substr(text.find("export interface WorkspaceInputActions {"));
  // The closing quote is part of the search, so 'sku' is not satisfied by 'skuSettings', nor
  // 'variable' by 'variables'. The leading semicolon asks for a common member before the action.
  for (const char* action : {"get", "save", "status", "settings", "sync", "export", "template", "preview", "import",
                             "variables", "variable", "sku", "skuSettings", "masters", "prices"})
    EXPECT_NE(actions.find("; action: '" + std::string(action) + "'"), std::string::npos) << action;
  EXPECT_NE(actions.find("  get: {\n    arguments: { companyId: string; action: 'get'; itemId: string };\n"
                         "    answer: LoadedProduct;\n"),
            std::string::npos);
}

TEST(TypescriptContract, TheProgramsContractTypesTheClosedListsTheCommandsTake) {
  const std::string text = typescript_contract(command_table());
  struct Case {
    std::string record;
    std::string member;  // as the interface writes it: "key: Type;"
  };
  const std::vector<Case> cases = {
      {"UpdateBackupSettingsInput", "frequency: BackupFrequency;"},
      {"CreateDefaultTaxInput", "calculationType: TaxCalculationType;"},
      {"SaveTaxInput", "calculationType: TaxCalculationType;"},
      {"SaveTaxInput", "taxCategory: TaxCategory;"},
      {"SaveItemInput", "itemType: ItemType;"},
      {"CreateCustomerInput", "customerType: CustomerType;"},
      {"CreateCustomerInput", "consentStatus: ConsentStatus;"},
      {"UpdateCustomerInput", "customerType: CustomerType;"},
      {"UpdateCustomerInput", "consentStatus: ConsentStatus;"},
      {"SaveContactVariableInput", "variableType: VariableType;"},
      {"SaveInvoiceTemplateInput", "documentType: TemplateDocumentType;"},
      {"SaveProjectInput", "status: ProjectStatus;"},
      {"SaveProjectTaskInput", "status: ProjectTaskStatus;"},
      {"SaveRecurringProfileInput", "frequency: RecurringFrequency;"},
      {"SaveRecurringProfileInput", "status: RecurringStatus;"},
      {"AddAttachmentInput", "entityType: AttachmentOwner;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record + " " + c.member);
    // The brace and line break after the name keep a longer name with the same beginning from
    // matching.
    const auto start = text.find("export interface " + c.record + " {\n");
    ASSERT_NE(start, std::string::npos);
    // The one added keeps the line break after the last member, without which that member could
    // not match the pattern below.
    const std::string body = text.substr(start, text.find("\n}\n", start) + 1 - start);
    // Matching the whole line from break to break also refuses an optional form such as
    // "frequency?:".
    EXPECT_NE(body.find("\n  " + c.member + "\n"), std::string::npos) << body;
  }
  // The full line pins the texts and their order, so adding an owner to the list has to be
  // followed here.
  EXPECT_NE(text.find("export type AttachmentOwner = 'invoice' | 'quote' | 'credit_note' | 'expense';\n"),
            std::string::npos);
  EXPECT_NE(text.find("export type CatalogEntryKind = 'unit' | 'category' | 'tax';\n"), std::string::npos);
  // Plain arguments over a closed list name their enumeration too.
  for (const char* command : {
           "  attachment_missing_list: {\n    arguments: { companyId: string; entityType: AttachmentOwner; entityId: "
           "string };\n",
           "  catalog_delete: {\n    arguments: { companyId: string; kind: CatalogEntryKind; id: string };\n",
       })
    EXPECT_NE(text.find(command), std::string::npos) << command;
  // Every command that hands a file over answers the one record of a file.
  for (const char* command : {"report_export", "backup_create", "attachment_export"})
    EXPECT_NE(text.find("  " + std::string(command) + ": { record: 'ExportedFile' },\n"), std::string::npos) << command;
}

TEST(TypescriptContract, TheProgramsContractCarriesTheSearchRuleOfEveryList) {
  const std::string text = typescript_contract(command_table());
  const std::string rules = text.substr(text.find("export const fieldRules"));
  const std::vector<std::pair<std::string, int>> cases = {
      {"ListCustomersInput", 500}, {"ListDocumentsInput", 500}, {"ListItemsInput", 500},
      {"ListCreditNotesInput", 160}, {"ListPaymentsInput", 160},
  };
  for (const auto& [record, max] : cases) {
    SCOPED_TRACE(record);
    const auto start = rules.find("\n  " + record + ": {");
    ASSERT_NE(start, std::string::npos);
    // The search starts at start + 1 because start is itself a line break; from start it would
    // find that one and give an empty line.
    const std::string line = rules.substr(start, rules.find('\n', start + 1) - start);
    // The space and brace after the number make it exact: a limit of 5000 does not pass for 500.
    EXPECT_NE(line.find(" search: { kind: 'singleLine', max: " + std::to_string(max) + " }"), std::string::npos)
        << line;
  }
}

// Which of the contract's text fields keep a line break: the texts the page
// edits in a box of several lines (notes, addresses, descriptions, footers,
// a reminder's message, a custom field's value), each by the rule the
// contract gives the page and the program applies. Every other declared text
// is one line.
TEST(TypescriptContract, TheProgramsContractKeepsLineBreaksInTheTextsWrittenOnSeveralLines) {
  // Names are written as record and contract key. The list is exact in both directions: a field
  // that starts to keep line breaks has to be added, and one that stops or is renamed has to be
  // taken out.
  const std::set<std::string> several_lines = {
      "AdjustInventoryInput.notes",
      "CompanyCustomFieldArguments.value",
      "CreateCompanyInput.address",
      "CreateCustomerInput.address",
      "CreateCustomerInput.notes",
      "ManualTimeInput.notes",
      "Product.longDescription",
      "Product.notes",
      "Product.shortDescription",
      "ProductValues.description",
      "RecordGroupPaymentsInput.notes",
      "RecordPaymentInput.notes",
      "RecordRefundInput.notes",
      "SaveContactGroupInput.description",
      "SaveCreditDraftInput.internalNotes",
      "SaveCreditDraftInput.notes",
      "SaveCreditLineInput.description",
      "SaveDocumentDraftInput.customerAddress",
      "SaveDocumentDraftInput.customerNotes",
      "SaveDocumentDraftInput.internalNotes",
      "SaveDocumentDraftInput.terms",
      "SaveDocumentLineInput.description",
      "SaveDocumentLineInput.subDescription",
      "SaveInvoiceTemplateInput.htmlContent",
      "SaveItemInput.description",
      "SaveReminderRuleInput.messageTemplate",
      "StartTimerInput.notes",
      "UpdateCompanyProfileInput.bankDetails",
      "UpdateCompanyProfileInput.bankDetailsHtml",
      "UpdateCompanyProfileInput.businessAddress",
      "UpdateCompanyProfileInput.businessAddressHtml",
      "UpdateCompanyProfileInput.invoiceFooter",
      "UpdateCompanyProfileInput.invoiceFooterHtml",
      "UpdateCompanyProfileInput.termsAndConditions",
      "UpdateCompanyProfileInput.termsAndConditionsHtml",
      "UpdateCustomerInput.address",
      "UpdateCustomerInput.notes",
      "UpdatePaymentInput.notes",
  };
  // Leads from the kind as written in the contract back to the program's own. A kind missing here
  // ends the test at the lookup below, so a new one cannot be skipped unseen.
  const std::map<std::string, fields::FieldKind> kinds = {
      {"singleLine", fields::FieldKind::SingleLine}, {"multiLine", fields::FieldKind::MultiLine},
      {"richText", fields::FieldKind::RichText},     {"image", fields::FieldKind::Image},
      {"date", fields::FieldKind::Date},             {"id", fields::FieldKind::Id},
      {"amount", fields::FieldKind::Amount},
  };
  const std::string text = typescript_contract(command_table());
  const auto start = text.find("export const fieldRules = {\n");
  ASSERT_NE(start, std::string::npos);
  const std::string block = text.substr(start, text.find("\n} as const", start) - start);
  // Each match takes the line break before its record and leaves the one after it, which the next
  // match needs. The dot does not cross lines, so the greedy part stops at the last " }," of the
  // same line.
  const std::regex record_line(R"(\n  (\w+): \{ (.*) \},)");
  // For "note: { kind: 'multiLine', max: 400 }" the three groups give note, multiLine and 400.
  const std::regex rule(R"((\w+): \{ kind: '(\w+)', max: (\d+) \})");
  std::set<std::string> keeping;
  std::size_t texts = 0;
  for (std::sregex_iterator r(block.begin(), block.end(), record_line), end; r != end; ++r) {
    const std::string record = (*r)[1];
    // Kept in a named string because the inner iterator points into it; a temporary would be gone
    // before the first step.
    const std::string rules = (*r)[2];
    for (std::sregex_iterator f(rules.begin(), rules.end(), rule); f != end; ++f) {
      const std::string name = record + "." + std::string((*f)[1]);
      SCOPED_TRACE(name);
      ASSERT_TRUE(kinds.contains((*f)[2])) << (*f)[2];
      const fields::FieldKind kind = kinds.at((*f)[2]);
      // An amount is not a text, so it is neither tried nor counted.
      if (kind == fields::FieldKind::Amount) continue;
      ++texts;
      // Two lines as the page's box sends them, as a required and as an
      // optional text.
      std::string value = "Lot 5, Jalan Ampang\r\nKuala Lumpur";
      // Copied before the first call, as a rule may rewrite the text it is given and the second
      // form has to start from the same input.
      std::optional<std::string> optional = value;
      const fields::FieldRule declared{kind, static_cast<std::size_t>(std::stoul((*f)[3]))};
      // Acceptance alone is not enough: a rule that takes the text but changes its line break does
      // not count as keeping it, hence the comparison after the call.
      const bool kept = validation::apply_text_rule(declared, "field", value).has_value() &&
                        value == "Lot 5, Jalan Ampang\r\nKuala Lumpur";
      const bool kept_optional = validation::apply_text_rule(declared, "field", optional).has_value() &&
                                 optional == "Lot 5, Jalan Ampang\r\nKuala Lumpur";
      // Checked per field so that the trace names the one at fault. Keeping the break in either
      // form is enough.
      EXPECT_EQ(kept || kept_optional, several_lines.contains(name));
      if (kept || kept_optional) keeping.insert(name);
    }
  }
  // Guards the two patterns: if the layout changed and they matched little, the loop would pass
  // over most fields without a word.
  EXPECT_GT(texts, 150u) << "the contract's rules were not all read";
  // Catches what the loop cannot see, names in the list that the contract does not have.
  EXPECT_EQ(keeping, several_lines);
}

}  // namespace
}  // namespace tallowen::cmd::contract_probe
