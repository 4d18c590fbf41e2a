#include "commands/contract_typescript.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallowen::cmd {

namespace contract {

std::string qualified_name(const char* mangled) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

}  // namespace contract

namespace {

using contract::FieldShape;
using contract::Kind;
using contract::Shape;

enum class Side { Answer, Arguments };

// The qualified name's parts: "a::b::C" -> {"a", "b", "C"}; template
// arguments are kept whole in the last part.
std::vector<std::string> name_parts(std::string_view name) {
  std::vector<std::string> parts;
  std::string current;
  int depth = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '<') ++depth;
    if (c == '>') --depth;
    if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':') {
      parts.push_back(current);
      current.clear();
      ++i;
      continue;
    }
    current += c;
  }
  parts.push_back(current);
  return parts;
}

std::string pascal_case(std::string_view text) {
  std::string out;
  bool upper = true;
  for (char c : text) {
    if (c == '_' || c == ' ') {
      upper = true;
      continue;
    }
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
      upper = true;
      continue;
    }
    out += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  return out;
}

// "tallowen::Page<tallowen::payments::PaymentRow>" -> "PagePaymentRow".
std::string short_name(std::string_view qualified) {
  const auto parts = name_parts(qualified);
  const std::string& last = parts.back();
  const auto open = last.find('<');
  if (open == std::string::npos) return pascal_case(last);
  std::string out = pascal_case(last.substr(0, open));
  std::string_view inside(last);
  inside = inside.substr(open + 1, inside.size() - open - 2);
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= inside.size(); ++i) {
    if (i == inside.size() || (inside[i] == ',' && depth == 0)) {
      std::string_view argument = inside.substr(start, i - start);
      while (!argument.empty() && argument.front() == ' ') argument.remove_prefix(1);
      out += short_name(argument);
      start = i + 1;
      continue;
    }
    if (inside[i] == '<') ++depth;
    if (inside[i] == '>') --depth;
  }
  return out;
}

// The namespace part just above the type: "tallowen::payments::X" -> "Payments".
std::string module_prefix(std::string_view qualified) {
  const auto parts = name_parts(qualified);
  return parts.size() >= 2 ? pascal_case(parts[parts.size() - 2]) : std::string();
}

bool is_identifier(std::string_view key) {
  if (key.empty()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    char c = key[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

std::string quote_text(std::string_view text, char quote) {
  std::string out(1, quote);
  for (char c : text) {
    if (c == quote || c == '\\') out += '\\';
    out += c;
  }
  out += quote;
  return out;
}

std::string property_name(std::string_view key) { return is_identifier(key) ? std::string(key) : quote_text(key, '\''); }

class Writer {
 public:
  explicit Writer(const CommandTable& table) : table_(table) {
    for (const auto& entry : table_.entries()) {
      for (auto shape : entry.argument_shapes) visit(shape(), Side::Arguments);
      visit(entry.answer_shape(), Side::Answer);
    }
    name_types();
  }

  std::string text() const {
    std::string out;
    out +=
        "// The page's contract with the program: written by tallowen_contract from the\n"
        "// command table and its records. Do not edit; `make contract` rewrites it.\n"
        "/* eslint-disable */\n\n";
    write_enums(out);
    write_records(out);
    write_actions(out);
    write_commands(out);
    write_descriptor(out);
    write_field_rules(out);
    return out;
  }

 private:
  struct Named {
    const Shape* shape;
    bool answer = false;
    bool arguments = false;
    // An argument of a command itself (not only through a request keyed by
    // an action): its rules are written under its own name.
    bool direct_argument = false;
    std::string name;
  };

  // `carried_by`: the name a self-reading argument gives the records it
  // carries, which are walked for their rules alone; `through`: the name a
  // request keyed by an action gives the records its actions reach, which
  // get interfaces and whose rules are written under that name; both empty
  // otherwise.
  void visit(const Shape& shape, Side side, std::string_view carried_by = {}, std::string_view through = {}) {
    switch (shape.kind) {
      case Kind::Optional:
      case Kind::List:
      case Kind::Map:
        visit(shape.element(), side, carried_by, through);
        return;
      case Kind::OneOf:
        for (contract::ShapeOf alternative : shape.alternatives) visit(alternative(), side, carried_by, through);
        return;
      case Kind::ActionAnswer:
        visit(shape.element(), Side::Answer);
        return;
      case Kind::Actions: {
        if (!first_visit(shape, Side::Arguments, {}, {})) return;
        const std::string_view rules_name = shape.carried_rules_name;
        for (const auto& field : shape.common().fields) visit(field.shape(), Side::Arguments, {}, rules_name);
        for (const auto& action : shape.actions) {
          const Shape& arguments = action.arguments();
          if (!rules_name.empty()) note_carried(arguments, rules_name);
          for (const auto& field : arguments.fields) visit(field.shape(), Side::Arguments, {}, rules_name);
          visit(action.answer(), Side::Answer);
        }
        return;
      }
      case Kind::Unknown:
        for (contract::ShapeOf record : shape.carried_records)
          visit(record(), Side::Arguments, shape.carried_rules_name);
        return;
      case Kind::Enum:
      case Kind::Record: {
        if (!first_visit(shape, side, carried_by, through)) return;
        for (const auto& field : shape.fields) visit(field.shape(), side, carried_by, through);
        return;
      }
      default:
        return;
    }
  }

  // Notes a record whose rules are written under `name_in_front`; false
  // when it was noted before.
  bool note_carried(const Shape& shape, std::string_view name_in_front) {
    if (shape.kind != Kind::Record || std::ranges::find(carried_, &shape, &Carried::shape) != carried_.end())
      return false;
    carried_.push_back({&shape, name_in_front});
    return true;
  }

  // Notes the record or enumeration as met; false when it was met before.
  bool first_visit(const Shape& shape, Side side, std::string_view carried_by, std::string_view through) {
    if (!carried_by.empty()) return note_carried(shape, carried_by);
    auto [it, added] = named_.try_emplace(&shape, Named{&shape, false, false, false, {}});
    if (side == Side::Arguments && through.empty()) it->second.direct_argument = true;
    if (side == Side::Arguments && !through.empty()) note_carried(shape, through);
    bool& seen = side == Side::Answer ? it->second.answer : it->second.arguments;
    if (seen) return false;
    seen = true;
    if (added) order_.push_back(&shape);
    return true;
  }

  void name_types() {
    std::map<std::string, std::vector<const Shape*>> by_short;
    for (const Shape* shape : order_) by_short[short_name(shape->type_name)].push_back(shape);
    std::set<std::string> taken;
    for (auto& [name, shapes] : by_short) {
      for (const Shape* shape : shapes) {
        std::string chosen = shapes.size() == 1 ? name : module_prefix(shape->type_name) + name;
        // The same short name in the same namespace part: fall back to the whole name.
        if (taken.contains(chosen)) chosen = pascal_case(shape->type_name);
        taken.insert(chosen);
        named_.at(shape).name = chosen;
      }
    }
    std::sort(order_.begin(), order_.end(),
              [&](const Shape* a, const Shape* b) { return named_.at(a).name < named_.at(b).name; });
  }

  std::string record_name(const Shape& shape, Side side) const {
    const Named& named = named_.at(&shape);
    if (side == Side::Arguments && named.answer) return named.name + "Arguments";
    return named.name;
  }

  std::string type_of(const Shape& shape, Side side) const {
    switch (shape.kind) {
      case Kind::Text:
        return "string";
      case Kind::Integer:
        return "number";
      case Kind::Boolean:
        return "boolean";
      case Kind::Null:
        return "null";
      case Kind::Unknown:
        return "unknown";
      case Kind::Enum:
      case Kind::Actions:
        return named_.at(&shape).name;
      case Kind::Record:
        return record_name(shape, side);
      case Kind::Optional:
        return type_of(shape.element(), side) + " | null";
      case Kind::List: {
        const Shape& element = shape.element();
        std::string inner = type_of(element, side);
        return element.kind == Kind::Optional || element.kind == Kind::OneOf ? "(" + inner + ")[]" : inner + "[]";
      }
      case Kind::OneOf: {
        std::string out;
        for (contract::ShapeOf alternative : shape.alternatives)
          out += (out.empty() ? "" : " | ") + type_of(alternative(), side);
        return out.empty() ? "never" : out;
      }
      case Kind::ActionAnswer: {
        const std::string actions = named_.at(&shape.element()).name + "Actions";
        return actions + "[keyof " + actions + "]['answer']";
      }
      case Kind::Map:
        return "Record<string, " + type_of(shape.element(), side) + ">";
    }
    return "unknown";
  }

  // One member of an interface or argument list.
  std::string member(std::string_view key, fields::Presence presence, const Shape& shape, Side side) const {
    const bool may_be_left_out = side == Side::Arguments && presence != fields::Presence::Required;
    return property_name(key) + (may_be_left_out ? "?: " : ": ") + type_of(shape, side);
  }

  void write_enums(std::string& out) const {
    for (const Shape* shape : order_) {
      if (shape->kind != Kind::Enum) continue;
      out += "export type " + named_.at(shape).name + " =";
      for (std::size_t i = 0; i < shape->texts.size(); ++i) out += (i ? " | " : " ") + quote_text(shape->texts[i], '\'');
      if (shape->texts.empty()) out += " never";
      out += ";\n";
    }
    out += "\n";
  }

  void write_interface(std::string& out, const Shape& shape, Side side) const {
    out += "export interface " + record_name(shape, side) + " {\n";
    for (const auto& field : shape.fields) out += "  " + member(field.key, field.presence, field.shape(), side) + ";\n";
    out += "}\n\n";
  }

  void write_records(std::string& out) const {
    for (const Shape* shape : order_) {
      if (shape->kind != Kind::Record) continue;
      const Named& named = named_.at(shape);
      if (named.answer) write_interface(out, *shape, Side::Answer);
      if (named.arguments) write_interface(out, *shape, Side::Arguments);
    }
  }

  // Each request keyed by an action: its actions' arguments and answers,
  // and the request as the union of the actions' arguments.
  void write_actions(std::string& out) const {
    for (const Shape* shape : order_) {
      if (shape->kind != Kind::Actions) continue;
      const std::string& name = named_.at(shape).name;
      out += "/** The actions of " + name + ", named by its member \"" + std::string(shape->action_key) +
             "\": each one's arguments and answer. */\n";
      out += "export interface " + name + "Actions {\n";
      for (const auto& action : shape->actions) {
        out += "  " + property_name(action.name) + ": {\n    arguments: {";
        for (const auto& field : shape->common().fields)
          out += " " + member(field.key, field.presence, field.shape(), Side::Arguments) + ";";
        out += " " + property_name(shape->action_key) + ": " + quote_text(action.name, '\'') + ";";
        const auto& fields = action.arguments().fields;
        for (std::size_t i = 0; i < fields.size(); ++i)
          out += " " + member(fields[i].key, fields[i].presence, fields[i].shape(), Side::Arguments) +
                 (i + 1 < fields.size() ? ";" : "");
        if (fields.empty()) out.pop_back();
        out += " };\n    answer: " + type_of(action.answer(), Side::Answer) + ";\n  };\n";
      }
      out += "}\n\n";
      out += "export type " + name + " = " + name + "Actions[keyof " + name + "Actions]['arguments'];\n\n";
    }
  }

  void write_commands(std::string& out) const {
    out += "/** Every command: its arguments by key and its answer. */\n";
    out += "export interface Commands {\n";
    for (const auto& entry : table_.entries()) {
      out += "  " + property_name(entry.name) + ": {\n    arguments: {";
      for (std::size_t i = 0; i < entry.keys.size(); ++i) {
        const Shape& shape = entry.argument_shapes[i]();
        const auto presence = shape.kind == Kind::Optional ? fields::Presence::Optional : fields::Presence::Required;
        out += (i ? "; " : " ") + member(entry.keys[i], presence, shape, Side::Arguments);
      }
      out += entry.keys.empty() ? "};\n" : " };\n";
      out += "    answer: " + type_of(entry.answer_shape(), Side::Answer) + ";\n  };\n";
    }
    out += "}\n\n";
    out +=
        "export type CommandName = keyof Commands;\n"
        "export type ArgumentsOf<C extends CommandName> = Commands[C]['arguments'];\n"
        "export type AnswerOf<C extends CommandName> = Commands[C]['answer'];\n\n";
  }

  std::string descriptor_of(const Shape& shape) const {
    switch (shape.kind) {
      case Kind::Text:
        return "'text'";
      case Kind::Integer:
        return "'integer'";
      case Kind::Boolean:
        return "'boolean'";
      case Kind::Null:
        return "'null'";
      case Kind::Unknown:
        return "'unknown'";
      case Kind::Enum:
        return "{ enum: " + quote_text(named_.at(&shape).name, '\'') + " }";
      case Kind::Record:
        return "{ record: " + quote_text(named_.at(&shape).name, '\'') + " }";
      case Kind::Optional:
        return "{ optional: " + descriptor_of(shape.element()) + " }";
      case Kind::List:
        return "{ list: " + descriptor_of(shape.element()) + " }";
      case Kind::Map:
        return "{ map: " + descriptor_of(shape.element()) + " }";
      case Kind::OneOf: {
        std::string out = "{ oneOf: [";
        for (std::size_t i = 0; i < shape.alternatives.size(); ++i)
          out += (i ? ", " : "") + descriptor_of(shape.alternatives[i]());
        return out + "] }";
      }
      case Kind::Actions:
      case Kind::ActionAnswer:
        break;
    }
    return "'unknown'";
  }

  // A command's answer: the answer of an action is found by the argument
  // that carries the request naming it.
  std::string answer_descriptor(const CommandTable::Entry& entry) const {
    const Shape& answer = entry.answer_shape();
    if (answer.kind != Kind::ActionAnswer) return descriptor_of(answer);
    for (std::size_t i = 0; i < entry.keys.size(); ++i)
      if (&entry.argument_shapes[i]() == &answer.element())
        return "{ byAction: " + quote_text(named_.at(&answer.element()).name, '\'') +
               ", argument: " + quote_text(entry.keys[i], '\'') + " }";
    return "'unknown'";
  }

  void write_descriptor(std::string& out) const {
    out +=
        "/** How an answer value is read: the runtime form of the types above. */\n"
        "export type Shape =\n"
        "  | 'text'\n"
        "  | 'integer'\n"
        "  | 'boolean'\n"
        "  | 'null'\n"
        "  | 'unknown'\n"
        "  | { readonly enum: string }\n"
        "  | { readonly record: string }\n"
        "  | { readonly optional: Shape }\n"
        "  | { readonly list: Shape }\n"
        "  | { readonly map: Shape }\n"
        "  | { readonly oneOf: readonly Shape[] }\n"
        "  | { readonly byAction: string; readonly argument: string };\n\n";
    // Every enumeration, of arguments and answers alike: the answer reader
    // checks a text against its list, and a form offers the list's texts in
    // this order.
    out += "/** The texts of each enumeration, in the program's order. */\n";
    out += "export const enumTexts = {\n";
    for (const Shape* shape : order_) {
      if (shape->kind != Kind::Enum) continue;
      out += "  " + named_.at(shape).name + ": [";
      for (std::size_t i = 0; i < shape->texts.size(); ++i) out += (i ? ", " : "") + quote_text(shape->texts[i], '\'');
      out += "],\n";
    }
    out += "} as const satisfies Readonly<Record<string, readonly string[]>>;\n\n";
    out += "/** The fields of each record found in an answer, by key. */\n";
    out += "export const recordShapes: Readonly<Record<string, Readonly<Record<string, Shape>>>> = {\n";
    for (const Shape* shape : order_) {
      if (shape->kind != Kind::Record || !named_.at(shape).answer) continue;
      out += "  " + named_.at(shape).name + ": {";
      for (std::size_t i = 0; i < shape->fields.size(); ++i)
        out += (i ? ", " : " ") + property_name(shape->fields[i].key) + ": " + descriptor_of(shape->fields[i].shape());
      out += shape->fields.empty() ? "},\n" : " },\n";
    }
    out += "};\n\n";
    out += "/** The answer of each command. */\n";
    out += "export const answerShapes: { readonly [C in CommandName]: Shape } = {\n";
    for (const auto& entry : table_.entries())
      out += "  " + property_name(entry.name) + ": " + answer_descriptor(entry) + ",\n";
    out += "};\n\n";
    out +=
        "/** The answers of the requests keyed by an action, by the request's name: the member naming the action,\n"
        " * and each action's answer. */\n"
        "export const actionAnswerShapes: Readonly<\n"
        "  Record<string, { readonly key: string; readonly answers: Readonly<Record<string, Shape>> }>\n"
        "> = {\n";
    for (const Shape* shape : order_) {
      if (shape->kind != Kind::Actions) continue;
      out += "  " + named_.at(shape).name + ": {\n    key: " + quote_text(shape->action_key, '\'') +
             ",\n    answers: {\n";
      for (const auto& action : shape->actions)
        out += "      " + property_name(action.name) + ": " + descriptor_of(action.answer()) + ",\n";
      out += "    },\n  },\n";
    }
    out += "};\n";
  }

  static std::string_view rule_kind(fields::FieldKind kind) {
    switch (kind) {
      case fields::FieldKind::SingleLine:
        return "singleLine";
      case fields::FieldKind::MultiLine:
        return "multiLine";
      case fields::FieldKind::RichText:
        return "richText";
      case fields::FieldKind::Image:
        return "image";
      case fields::FieldKind::Date:
        return "date";
      case fields::FieldKind::Id:
        return "id";
      case fields::FieldKind::Amount:
        return "amount";
      case fields::FieldKind::Unchecked:
        break;
    }
    return {};
  }

  // The rules the argument records declare beside their fields, by record
  // (its argument type's name) and key: the page's forms take their limits
  // from here.
  void write_field_rules(std::string& out) const {
    out +=
        "\n/** What an input field holds, as the program checks it. */\n"
        "export type FieldKind = 'singleLine' | 'multiLine' | 'richText' | 'image' | 'date' | 'id' | 'amount';\n\n"
        "/** An input field's rule: its kind and its limit in characters (0 where the kind has its own). */\n"
        "export interface FieldRule {\n  readonly kind: FieldKind;\n  readonly max: number;\n}\n\n"
        "/** The rules of the fields that declare one, by record and key: of the argument records and of the\n"
        " * records a self-reading argument carries (named with its name for them in front). */\n"
        "export const fieldRules = {\n";
    std::map<std::string, const Shape*> by_name;
    for (const Shape* shape : order_)
      if (shape->kind == Kind::Record && named_.at(shape).direct_argument)
        by_name.emplace(record_name(*shape, Side::Arguments), shape);
    for (const auto& [shape, name_in_front] : carried_) {
      if (const auto named = named_.find(shape); named != named_.end() && named->second.direct_argument) continue;
      const std::string own = short_name(shape->type_name);
      std::string name = own.starts_with(name_in_front) ? own : std::string(name_in_front) + own;
      // The same name as another record's: fall back to the whole name.
      if (by_name.contains(name)) name = pascal_case(shape->type_name);
      by_name.emplace(std::move(name), shape);
    }
    for (const auto& [name, shape] : by_name) {
      std::string rules;
      for (const auto& field : shape->fields) {
        if (field.rule.kind == fields::FieldKind::Unchecked) continue;
        rules += (rules.empty() ? " " : ", ") + property_name(field.key) + ": { kind: " +
                 quote_text(rule_kind(field.rule.kind), '\'') + ", max: " + std::to_string(field.rule.max) + " }";
      }
      if (!rules.empty()) out += "  " + name + ": {" + rules + " },\n";
    }
    out += "} as const satisfies Readonly<Record<string, Readonly<Record<string, FieldRule>>>>;\n";
  }

  const CommandTable& table_;
  std::map<const Shape*, Named> named_;
  std::vector<const Shape*> order_;
  // Carried records, in the order they were met, and the name written in front of theirs.
  struct Carried {
    const Shape* shape;
    std::string_view name_in_front;
  };
  std::vector<Carried> carried_;
};

}  // namespace

std::string typescript_contract(const CommandTable& table) { return Writer(table).text(); }

}  // namespace tallowen::cmd
