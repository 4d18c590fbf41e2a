#pragma once
// The field list of a record, written once. Every record that is read from
// or written to JSON, or read from query rows, lists its members in one
// tuple named `fields`:
//
//   struct CustomerRecord {
//     std::string id;
//     std::optional<std::string> tax_number;
//     std::optional<std::string> logo_data_url;
//     std::int64_t limit = 50;
//     static constexpr std::string_view record_name = "CustomerRecord";
//     static constexpr auto fields = std::make_tuple(
//         fields::field("id", &CustomerRecord::id),
//         fields::field("tax_number", &CustomerRecord::tax_number),
//         fields::field("logo_path", &CustomerRecord::logo_data_url).key("logoDataUrl"),
//         fields::field("limit", &CustomerRecord::limit).or_default());
//   };
//
// A field's name is snake_case: it is the column a row record is read from,
// and its camelCase is the field's JSON key ("tax_number" is "taxNumber"; a
// name without underscores is its own key). Give a key by hand with
// .key("...") only where it differs from that. (`db::field` is this same
// function.)
//
// Read from JSON, a std::optional member may be absent or null (no value), a
// member marked .or_default() may be absent (it keeps its initial value), and
// every other member must be present with a value of its type. Written as
// JSON, every field is written, in the listed order, null for no value.
//
// A record that shares the fields of another concatenates the lists:
//   static constexpr auto fields = std::tuple_cat(std::make_tuple(field("id", &P::id)), Content::fields);
//
// A text field that holds one of an enumeration's texts but stays text in
// its record (read and written as it comes, checked by its own use case)
// names the enumeration with .texts_of<E>(): the command contract then types
// it as E (std::optional and std::vector of text alike). A plain command
// argument of that kind is a fields::TextOf<E> (below).
//
// An input field also says what it holds and how long it may be, beside its
// name, with .as(rule):
//   field("notes", &I::notes).as(fields::multi_line(4000))
// validation::apply_field_rules (domain/validation/field_rules.hpp) applies
// every declared rule of a record (but those marked .checked_apart(), which
// the use case applies itself), and the page reads the same rules from the
// command contract, so a field's limit is written once.
//
// Optional declarations that change how JSON is read (see
// infrastructure/json/records.hpp): `record_name` (named in messages),
// `refuse_duplicate_keys`, `refuse_unknown_keys`, `object_form_only`.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace tallowen::fields {

// Texts of an enumeration: specialise with
//   static constexpr std::array<std::pair<std::string_view, E>, N> values = {...};
template <class E>
struct EnumTexts;

template <class E>
concept TextEnum = requires { EnumTexts<E>::values; };

template <class E>
  requires TextEnum<E>
constexpr std::string_view enum_text(E value) {
  for (const auto& [text, v] : EnumTexts<E>::values)
    if (v == value) return text;
  return {};
}

// The enumeration value whose text is exactly `text` (case counts), if any.
template <class E>
  requires TextEnum<E>
constexpr std::optional<E> enum_from_text(std::string_view text) {
  for (const auto& [candidate, value] : EnumTexts<E>::values)
    if (candidate == text) return value;
  return std::nullopt;
}

// A plain command argument (one read by its own key, not a field of an input
// record) that holds one of E's texts but stays text: any text is read, so
// that its use case refuses another one with a sentence of its own, and the
// command contract types it as E. The use case takes it as a parameter:
//   Status forget_entry(db::Pool& pool, std::string_view company_id, fields::TextOf<EntryKind> kind);
template <class E>
  requires TextEnum<E>
struct TextOf {
  using enumeration = E;
  std::string text;

  // The value whose text it is exactly (case counts), if any.
  constexpr std::optional<E> value() const { return enum_from_text<E>(text); }
};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
inline constexpr bool is_optional_v = is_optional<T>::value;

enum class Presence { Required, Optional, Defaulted };

// The longest field name (and so derived key).
inline constexpr std::size_t max_field_name = 64;

// "tax_number" -> "taxNumber": an underscore is dropped and the letter after
// it upper-cased (leading underscores are dropped). Writes into `out`,
// answers the length.
constexpr std::size_t camel_case_into(std::string_view snake, std::array<char, max_field_name>& out) {
  std::size_t size = 0;
  bool upper = false;
  for (char c : snake) {
    if (c == '_') {
      upper = size > 0;
      continue;
    }
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    upper = false;
    out[size++] = c;
  }
  return size;
}

// What an input field holds, which decides how it is checked and cleaned:
// texts are trimmed and measured in characters (limit `max`); a single line
// holds no control character, a multi-line text no NUL; rich text is
// multi-line text without unsafe markup; an image is a PNG, JPEG or WebP data
// URL; a date is an ISO calendar date; an id is a single line of at most 64
// characters, trimmed (every id argument takes this one rule); an amount is
// a minor-unit amount within the amount limit (its sign is the use case's
// own rule).
enum class FieldKind : unsigned char { Unchecked, SingleLine, MultiLine, RichText, Image, Date, Id, Amount };

struct FieldRule {
  FieldKind kind = FieldKind::Unchecked;
  std::size_t max = 0;  // characters; 0 where the kind has its own limit
  bool operator==(const FieldRule&) const = default;
};

inline constexpr std::size_t id_limit = 64;

constexpr FieldRule single_line(std::size_t max) { return {FieldKind::SingleLine, max}; }
constexpr FieldRule multi_line(std::size_t max) { return {FieldKind::MultiLine, max}; }
constexpr FieldRule rich_text(std::size_t max) { return {FieldKind::RichText, max}; }
constexpr FieldRule image() { return {FieldKind::Image, 0}; }
constexpr FieldRule date() { return {FieldKind::Date, 0}; }
constexpr FieldRule id() { return {FieldKind::Id, id_limit}; }
constexpr FieldRule amount() { return {FieldKind::Amount, 0}; }

template <class Record, class Member, class Texts = void>
class Field {
 public:
  // The enumeration whose texts the field holds (void: any text).
  using texts = Texts;

  Member Record::*member;
  std::string_view name;
  Presence presence;
  FieldRule rule{};
  // Whether a check of the use case's own applies the declared rule (see
  // checked_apart).
  bool apart = false;

  constexpr Field(std::string_view field_name, Member Record::*field_member)
      : member(field_member),
        name(field_name),
        presence(is_optional_v<Member> ? Presence::Optional : Presence::Required) {
    // A longer name does not compile (the throw is not a constant expression).
    if (field_name.size() > max_field_name) throw "field name longer than max_field_name";
    derived_size_ = camel_case_into(field_name, derived_);
  }

  // The JSON key: given by hand, else the camelCase of the name.
  constexpr std::string_view key() const {
    return given_key_.empty() ? std::string_view(derived_.data(), derived_size_) : given_key_;
  }

  // The same field under a JSON key given by hand.
  constexpr Field key(std::string_view json_key) const {
    Field copy = *this;
    copy.given_key_ = json_key;
    return copy;
  }

  // The same field, which JSON input may leave out (keeping the member's
  // initial value).
  constexpr Field or_default() const {
    Field copy = *this;
    copy.presence = Presence::Defaulted;
    return copy;
  }

  // The same field, checked by `field_rule` (see FieldKind).
  constexpr Field as(FieldRule field_rule) const {
    Field copy = *this;
    copy.rule = field_rule;
    return copy;
  }

  // The same field, whose declared rule a check of the use case's own
  // applies (reading it with rule_of), because the text may be blank, is
  // checked together with other fields, or is refused with a sentence of its
  // own: validation::apply_field_rules passes it by, and the page still
  // reads the rule from the contract.
  constexpr Field checked_apart() const {
    Field copy = *this;
    copy.apart = true;
    return copy;
  }

  // The same field, holding one of E's texts (see above).
  template <class E>
    requires TextEnum<E>
  constexpr Field<Record, Member, E> texts_of() const {
    return Field<Record, Member, E>(*this);
  }

  template <class OtherTexts>
  constexpr explicit Field(const Field<Record, Member, OtherTexts>& other)
      : member(other.member),
        name(other.name),
        presence(other.presence),
        rule(other.rule),
        apart(other.apart),
        derived_(other.derived_),
        derived_size_(other.derived_size_),
        given_key_(other.given_key_) {}

 private:
  template <class, class, class>
  friend class Field;

  std::array<char, max_field_name> derived_{};
  std::size_t derived_size_ = 0;
  std::string_view given_key_{};
};

template <class Record, class Member>
constexpr Field<Record, Member> field(std::string_view name, Member Record::*member) {
  return Field<Record, Member>(name, member);
}

// A type that lists its fields.
template <class T>
concept FieldRecord = requires { T::fields; };

namespace detail {
template <class M>
struct member_record;
template <class R, class M>
struct member_record<M R::*> {
  using type = R;
};

template <auto Member>
constexpr FieldRule declared_rule() {
  using Record = typename member_record<decltype(Member)>::type;
  FieldRule found{};
  std::apply(
      [&](const auto&... field) {
        auto take = [&](const auto& f) {
          if constexpr (std::is_same_v<decltype(f.member), decltype(Member)>)
            if (f.member == Member) found = f.rule;
        };
        (take(field), ...);
      },
      Record::fields);
  // A field without a rule does not compile (the throw is not a constant expression).
  if (found.kind == FieldKind::Unchecked) throw "the field declares no rule";
  return found;
}
}  // namespace detail

// The rule declared beside a member's field in its record's list, for a
// check of its own that takes the declared limit rather than a copy of it:
//   check_text(product.name, fields::rule_of<&Product::name>.max, true)
template <auto Member>
inline constexpr FieldRule rule_of = detail::declared_rule<Member>();

// One action of a request keyed by the action it names (a union; see
// commands/contract.hpp): the record of the action's own arguments, which
// names it in `action_name`, and the type of its answer.
template <class Arguments, class Answer>
struct Action {
  using arguments = Arguments;
  using answer = Answer;
};

// The name a record is called by in reading messages.
template <class T>
constexpr std::string_view record_name_of() {
  if constexpr (requires { T::record_name; }) return T::record_name;
  else return "record";
}

}  // namespace tallowen::fields
