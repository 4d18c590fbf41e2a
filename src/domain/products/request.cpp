/*
 * Reads a workspace request from a parsed JSON object: a company id, an action and the action's
 * own fields, all side by side in one object. deserialize_request takes out `companyId` and
 * `action`, turns the action into an index into the Operation variant, and passes the remaining
 * members to read_operation, which picks the matching read_action. Field values are read by the
 * shared Reader, but members are matched here, so unknown keys are tolerated, unlike in the
 * exchange records. The order of the steps decides which error is reported when several apply.
 */
#include "domain/products/request.hpp"

#include <utility>

#include "domain/products/record_reading.hpp"

namespace tallowen::products {

namespace {

using namespace reading;

constexpr std::size_t operation_count = std::variant_size_v<Operation>;

// Expands in variant order, so a name's position in the array is also its alternative's index;
// reordering Operation changes the numeric form that requests may use.
template <std::size_t... I>
constexpr std::array<std::string_view, operation_count> names_of(std::index_sequence<I...>) {
  return {std::variant_alternative_t<I, Operation>::action_name...};
}
constexpr auto operation_names = names_of(std::make_index_sequence<operation_count>{});

using Member = std::pair<std::string_view, const Json*>;

// Reads the fields of action A from the members set aside (in byte order of
// their keys): unknown keys skipped, the first faulty value ends the reading,
// then the first required field not given.
template <class A>
ReadResult<Operation> read_action(Reader<ValueSource>& reader, const std::vector<Member>& members) {
  constexpr std::size_t count = kinds::field_count<A>;
  A action{};
  // An action without fields ignores all members and skips the zero-length `seen` array.
  if constexpr (count > 0) {
    std::array<bool, count> seen{};
    for (const auto& [key, value] : members) {
      const std::size_t index = Reader<ValueSource>::field_index<A>(key);
      // `count` means not found; the member is dropped before it can index `seen`.
      if (index == count) continue;
      seen[index] = true;
      TRY(reader.read_field(index, value, action));
    }
    for (std::size_t index = 0; index < count; ++index) {
      // Checked after all values were read, so a faulty value is reported ahead of a missing
      // field.
      if (seen[index] || Reader<ValueSource>::presence_of<A>(index) != fields::Presence::Required) continue;
      std::string_view key;
      std::size_t i = 0;
      // Walks all the fields and keeps the key whose position equals `index`; the other steps
      // assign `key` to itself.
      std::apply([&](const auto&... f) { ((key = i++ == index ? f.key() : key), ...); }, A::fields);
      return std::unexpected(ReadError{"missing field `" + std::string(key) + "`", 0, 0});
    }
  }
  return Operation(std::in_place_type<A>, std::move(action));
}

template <std::size_t... I>
ReadResult<Operation> read_operation(std::size_t index, Reader<ValueSource>& reader,
                                     const std::vector<Member>& members, std::index_sequence<I...>) {
  // A placeholder that the fold below replaces when `index` matches an alternative; an index out
  // of range would return this empty error.
  ReadResult<Operation> result = std::unexpected(ReadError{});
  ((index == I ? (result = read_action<std::variant_alternative_t<I, Operation>>(reader, members), 0) : 0), ...);
  return result;
}

std::string expected_names() {
  std::string out = "one of ";
  for (std::size_t i = 0; i < operation_names.size(); ++i) {
    if (i > 0) out += ", ";
    out += '`';
    out += operation_names[i];
    out += '`';
  }
  return out;
}

}  // namespace

std::optional<std::size_t> match_operation_name(std::string_view name) {
  for (std::size_t i = 0; i < operation_names.size(); ++i)
    if (operation_names[i] == name) return i;
  return std::nullopt;
}

ReadResult<WorkspaceRequest> deserialize_request(const Json& input) {
  ValueSource source;
  Reader<ValueSource> reader(source);
  // An array is refused here as well, although the exchange records accept one.
  if (!input.is_object()) {
    const Kind k = TRY(source.kind(&input));
    const std::string met = TRY(source.describe(&input, k));
    return std::unexpected(ReadError{invalid_type(met, "struct Request"), 0, 0});
  }

  WorkspaceRequest request;
  std::optional<std::string> company_id;
  std::vector<Member> kept;
  // Binding by reference matters: the views and addresses kept below point into `input` itself,
  // not into a copy that ends with each pass.
  for (const auto& [key, value] : input.get_ref<const Json::object_t&>()) {
    if (key == "companyId") {
      std::string text;
      TRY(reader.read(&value, text));
      company_id = std::move(text);
    } else {
      kept.emplace_back(key, &value);
    }
  }
  // Tested before the action is looked at, so a request lacking both keys is told about
  // `companyId`.
  if (!company_id) return std::unexpected(ReadError{"missing field `companyId`", 0, 0});
  request.company_id = std::move(*company_id);

  const Json* action = nullptr;
  std::vector<Member> members;
  for (const auto& member : kept) {
    if (member.first == "action") action = member.second;
    else members.push_back(member);
  }
  if (action == nullptr) return std::unexpected(ReadError{"missing field `action`", 0, 0});

  std::size_t index = 0;
  // The action may be given by name or by its position in the variant.
  if (action->is_string()) {
    const auto& name = action->get_ref<const std::string&>();
    const auto found = match_operation_name(name);
    if (!found) return std::unexpected(ReadError{"unknown variant `" + name + "`, expected " + expected_names(), 0, 0});
    index = *found;
  } else if (action->is_number_unsigned()) {
    const auto value = action->get<std::uint64_t>();
    // Compared at full 64-bit width before the cast, so a huge number cannot wrap into a valid
    // index.
    if (value >= operation_count)
      return std::unexpected(ReadError{"invalid value: integer `" + std::to_string(value) +
                                           "`, expected variant index 0 <= i < " + std::to_string(operation_count),
                                       0, 0});
    index = static_cast<std::size_t>(value);
  } else {
    // Negative integers and floating point numbers land here too, and are refused by type rather
    // than by range.
    const Kind k = TRY(source.kind(action));
    const std::string met = TRY(source.describe(action, k));
    return std::unexpected(ReadError{invalid_type(met, "variant identifier"), 0, 0});
  }

  // Both accepted forms leave `index` below operation_count, so exactly one alternative is read.
  request.operation = TRY(read_operation(index, reader, members, std::make_index_sequence<operation_count>{}));
  return request;
}

}  // namespace tallowen::products
