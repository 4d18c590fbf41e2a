#pragma once
// Reading command arguments and input records from JSON.
//
// An input record lists its keys once, in declared order:
//
//   struct PaymentAllocationInput {
//     std::string invoice_id;
//     std::int64_t amount_minor = 0;
//     static constexpr std::string_view record_name = "PaymentAllocationInput";
//     static constexpr auto input_fields = std::make_tuple(
//         cmd::required("invoiceId", &PaymentAllocationInput::invoice_id),
//         cmd::required("amountMinor", &PaymentAllocationInput::amount_minor));
//   };
//
// required: the key must be present with a value of its type.
// optional: the member is std::optional; absent or null mean no value.
// defaulted: absent keeps the member's initial value.
//
// A record is read from an object by exact key (unknown keys skipped) or from
// an array holding its values in declared order. Integers are signed 64-bit
// JSON integers, never written with a fraction or an exponent. An enumeration
// (a type with an EnumTexts specialisation) is its exact text or a one-key
// object whose value is null. A record may refuse duplicate keys by declaring
// `static constexpr bool refuse_duplicate_keys = true;`.

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "domain/record_fields.hpp"
#include "infrastructure/json/strict_parse.hpp"

namespace tallowen::cmd {

using Json = nlohmann::json;

using fields::EnumTexts;
using fields::TextEnum;
using fields::enum_text;
using fields::Presence;
using fields::InputField;
using fields::required;
using fields::optional;
using fields::defaulted;

template <class T>
concept InputRecord = requires { T::input_fields; };

// Where a value sits in the argument object, and which objects of the
// arguments held duplicate keys (JSON pointers, as found while parsing).
struct ReadContext {
  const std::set<std::string>* duplicate_key_objects = nullptr;
};

// Where a value sits in the arguments, built up only as deep as the reader
// goes and turned into a JSON pointer only when needed.
struct Path {
  const Path* parent = nullptr;
  std::string_view key;
  std::size_t index = 0;
  bool is_index = false;

  Path child(std::string_view k) const { return Path{this, k, 0, false}; }
  Path child(std::size_t i) const { return Path{this, {}, i, true}; }
  std::string pointer() const;
};

// A reading failure: the reader's message.
struct ReadError {
  std::string message;
};

template <class T>
using ReadResult = std::optional<ReadError>;  // empty on success

std::string json_type_name(const Json& value);
ReadError type_error(const Json& found, std::string_view expected);

// --- readers for each value type ---------------------------------------

std::optional<ReadError> read_value(const Json& json, std::string& out, const ReadContext&, const Path& path);
std::optional<ReadError> read_value(const Json& json, std::int64_t& out, const ReadContext&, const Path& path);
std::optional<ReadError> read_value(const Json& json, bool& out, const ReadContext&, const Path& path);

template <class E>
  requires TextEnum<E>
std::optional<ReadError> read_value(const Json& json, E& out, const ReadContext&, const Path&);

template <class T>
std::optional<ReadError> read_value(const Json& json, std::optional<T>& out, const ReadContext& ctx,
                                    const Path& path);

template <class T>
std::optional<ReadError> read_value(const Json& json, std::vector<T>& out, const ReadContext& ctx,
                                    const Path& path);

template <InputRecord R>
std::optional<ReadError> read_value(const Json& json, R& out, const ReadContext& ctx, const Path& path);

std::string accepted_texts(const std::vector<std::string_view>& texts);

template <class E>
  requires TextEnum<E>
std::optional<ReadError> read_value(const Json& json, E& out, const ReadContext&, const Path&) {
  auto match = [&](std::string_view text) -> bool {
    for (const auto& [candidate, value] : EnumTexts<E>::values) {
      if (candidate == text) {
        out = value;
        return true;
      }
    }
    return false;
  };
  auto unknown = [&](std::string_view text) {
    std::vector<std::string_view> texts;
    for (const auto& entry : EnumTexts<E>::values) texts.push_back(entry.first);
    return ReadError{"unknown variant `" + std::string(text) + "`, expected " + accepted_texts(texts)};
  };
  if (json.is_string()) {
    const auto& text = json.get_ref<const std::string&>();
    if (!match(text)) return unknown(text);
    return std::nullopt;
  }
  if (json.is_object()) {
    if (json.size() != 1) return ReadError{"expected an object with exactly one variant key"};
    auto it = json.begin();
    if (!it.value().is_null()) return ReadError{"expected null as the value of variant `" + it.key() + "`"};
    if (!match(it.key())) return unknown(it.key());
    return std::nullopt;
  }
  return type_error(json, "a variant text");
}

template <class T>
std::optional<ReadError> read_value(const Json& json, std::optional<T>& out, const ReadContext& ctx,
                                    const Path& path) {
  if (json.is_null()) {
    out.reset();
    return std::nullopt;
  }
  T value{};
  if (auto err = read_value(json, value, ctx, path)) return err;
  out = std::move(value);
  return std::nullopt;
}

template <class T>
std::optional<ReadError> read_value(const Json& json, std::vector<T>& out, const ReadContext& ctx,
                                    const Path& path) {
  if (!json.is_array()) return type_error(json, "a sequence");
  out.clear();
  out.reserve(json.size());
  std::size_t index = 0;
  for (const auto& element : json) {
    T value{};
    if (auto err = read_value(element, value, ctx, path.child(index))) return err;
    out.push_back(std::move(value));
    ++index;
  }
  return std::nullopt;
}

using json::escape_pointer_token;

template <InputRecord R>
std::optional<ReadError> read_value(const Json& json, R& out, const ReadContext& ctx, const Path& path) {
  constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(R::input_fields)>>;
  std::array<bool, count> seen{};
  std::optional<ReadError> error;

  if (json.is_object()) {
    if constexpr (requires { R::refuse_duplicate_keys; }) {
      if (R::refuse_duplicate_keys && ctx.duplicate_key_objects && !ctx.duplicate_key_objects->empty() && ctx.duplicate_key_objects->contains(path.pointer()))
        return ReadError{"duplicate key in " + std::string(R::record_name)};
    }
    for (auto it = json.begin(); it != json.end() && !error; ++it) {
      std::size_t index = 0;
      std::apply(
          [&](const auto&... fields) {
            auto one = [&](const auto& f) {
              if (!error && !seen[index] && f.key == it.key()) {
                seen[index] = true;
                if (auto err = read_value(it.value(), out.*(f.member), ctx, path.child(f.key)))
                  error = ReadError{"`" + std::string(f.key) + "`: " + err->message};
              }
              ++index;
            };
            (one(fields), ...);
          },
          R::input_fields);
    }
    if (error) return error;
    std::size_t index = 0;
    std::apply(
        [&](const auto&... fields) {
          auto one = [&](const auto& f) {
            if (!error && !seen[index] && f.presence == Presence::Required)
              error = ReadError{"missing field `" + std::string(f.key) + "`"};
            ++index;
          };
          (one(fields), ...);
        },
        R::input_fields);
    return error;
  }

  if (json.is_array()) {
    // Keys with a default may be left off at the end; every other key needs its element.
    std::size_t minimum = 0;
    {
      std::size_t index = 0;
      std::apply(
          [&](const auto&... fields) {
            ((++index, minimum = fields.presence == Presence::Defaulted ? minimum : index), ...);
          },
          R::input_fields);
    }
    if (json.size() < minimum || json.size() > count)
      return ReadError{"invalid length " + std::to_string(json.size()) + ", expected " + std::string(R::record_name) +
                       " with " + std::to_string(count) + " elements"};
    std::size_t index = 0;
    std::apply(
        [&](const auto&... fields) {
          auto one = [&](const auto& f) {
            if (!error && index < json.size()) {
              if (auto err = read_value(json[index], out.*(f.member), ctx, path.child(index)))
                error = ReadError{"`" + std::string(f.key) + "`: " + err->message};
            }
            ++index;
          };
          (one(fields), ...);
        },
        R::input_fields);
    return error;
  }

  return type_error(json, std::string("struct ") + std::string(R::record_name));
}

}  // namespace tallowen::cmd
