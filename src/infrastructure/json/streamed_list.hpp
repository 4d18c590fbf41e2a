#pragma once
// Reading a document with one very long list (an exchange file of a hundred
// thousand contacts) without ever holding the list in its parsed form: its
// elements are read into their records one by one while the text is parsed,
// so a reading holds the text, the records and one element's parsed form.
// The same texts are accepted and refused as by parse_strict and read_text.
// Pure and thread-safe.

#include <algorithm>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "infrastructure/json/records.hpp"
#include "infrastructure/json/strict_parse.hpp"

namespace tallowen::json {

// A list of the document handed over element by element while the text is
// parsed, instead of being built into the value, so that a long list is never
// held whole in its parsed form: the array that is the member `key` of the
// root object, or the element `index` of the root array (a member or element
// that is no array is built as usual). `begin` is called when such an array
// starts (again for a key given twice) with the number of its elements as
// its commas tell (a hint, for making room); `take` with each element, its index
// and the notes of repeated keys so far (those inside the element under
// their pointers from the root). A `take` answering false stops the parse,
// which then answers the empty reason. In the value the list is left an
// empty array.
struct StreamedList {
  std::string_view key;
  std::size_t index = 0;
  std::function<void(std::size_t elements)> begin;
  std::function<bool(nlohmann::json&& element, std::size_t index, const std::set<std::string>& duplicate_key_objects)>
      take;
};

std::expected<ParsedJson, std::string> parse_strict(std::string_view text, const StreamedList& list,
                                                    int max_depth = max_json_depth);

// As read_text, for a record whose field `list` may be very long: each
// element of that list is read into its record as soon as it is parsed and
// handed to `take` (in list order), so that the parsed form of the whole
// text is never held (the text, what `take` keeps and one element's parsed
// form are). `begin` is called with the number of elements the list's commas
// tell, at most `text.size() / 2` (a hint for making room; again, from the
// start, for a key given twice). In the answer the list is left empty. The
// same texts are accepted and refused as by read_text; of two faults in one
// text, one inside the list may be named first.
template <FieldRecord T, class Element>
std::expected<T, std::string> read_text_streaming(std::string_view text, std::vector<Element> T::*list,
                                                  const TextRules& rules,
                                                  const std::function<void(std::size_t elements)>& begin,
                                                  const std::function<void(Element&&)>& take) {
  if (rules.refuse_byte_order_mark && text.starts_with("\xEF\xBB\xBF"))
    return std::unexpected(std::string("unexpected byte-order mark"));
  // The list's key and its place in the array form.
  std::string_view key;
  std::size_t position = 0;
  {
    std::size_t index = 0;
    std::apply(
        [&](const auto&... f) {
          auto one = [&](const auto& field) {
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field.member)>, std::vector<Element> T::*>)
              if (field.member == list) {
                key = field.key();
                position = index;
              }
            ++index;
          };
          (one(f), ...);
        },
        T::fields);
  }
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  const bool object_form = first != std::string_view::npos && text[first] == '{';

  std::optional<std::string> failure;
  StreamedList streamed;
  streamed.key = key;
  streamed.index = position;
  streamed.begin = [&](std::size_t count) { begin(std::min(count, text.size() / 2)); };
  streamed.take = [&](Json&& element, std::size_t index, const std::set<std::string>& duplicates) {
    const ReadContext ctx{&duplicates};
    const Path root{};
    const Path at_list = object_form ? root.child(key) : root.child(position);
    Element value{};
    if (auto err = read_value(element, value, ctx, at_list.child(index))) {
      failure = detail::at_key(key, *err).message;
      return false;
    }
    take(std::move(value));
    return true;
  };
  auto document = parse_strict(text, streamed, rules.max_depth);
  if (!document) return std::unexpected(failure ? std::move(*failure) : std::move(document.error()));
  if (rules.refuse_repeated_keys && !document->duplicate_key_objects.empty())
    return std::unexpected(std::string("duplicate key"));
  T value{};
  const ReadContext ctx{&document->duplicate_key_objects};
  if (auto err = read_value(document->value, value, ctx, Path{})) return std::unexpected(std::move(err->message));
  return value;
}

// The same, keeping the elements in the list of the answer.
template <FieldRecord T, class Element>
std::expected<T, std::string> read_text_streaming(std::string_view text, std::vector<Element> T::*list,
                                                  const TextRules& rules = {}) {
  std::vector<Element> elements;
  auto value = read_text_streaming<T, Element>(
      text, list, rules,
      // Room for the elements made once (a list grown as read holds its old
      // room beside the new one at every step), never more than the text's
      // own size.
      [&](std::size_t count) {
        elements.clear();
        elements.reserve(std::min(count, text.size() / sizeof(Element)));
      },
      [&](Element&& element) { elements.push_back(std::move(element)); });
  if (value) (*value).*list = std::move(elements);
  return value;
}

}  // namespace tallowen::json
