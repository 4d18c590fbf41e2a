#pragma once
// Reading a value whose type reads itself: a type with
//   static std::expected<T, std::string> read_json(const Json&)
// (a request whose shape depends on one of its members) is read by that
// function, its message being the failure's.
//
// The command layer reads arguments through json::read_value, whose
// overloads are those declared before commands/dispatcher.hpp is read; the
// dispatcher includes this header, so a self-reading argument is read this
// way wherever it is registered. Pure; any thread.

#include <concepts>
#include <expected>
#include <string>
#include <utility>

#include "infrastructure/json/records.hpp"

namespace tallowen::json {

template <class T>
concept SelfReading = requires(const Json& value) {
  { T::read_json(value) } -> std::same_as<std::expected<T, std::string>>;
};

template <SelfReading T>
std::optional<ReadError> read_value(const Json& json, T& out, const ReadContext&, const Path&) {
  auto read = T::read_json(json);
  if (!read) return ReadError{std::move(read.error())};
  out = std::move(*read);
  return std::nullopt;
}

}  // namespace tallowen::json
