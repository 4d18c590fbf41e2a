/*
 * Turns JSON values into typed records by following each record type's `fields` tuple.
 * Reader::read picks its branch from the C++ type at compile time, checks the value's kind, then
 * takes a scalar or goes down into a container. Records go through read_record, which finds a
 * field's position and passes it to read_field, which calls read again for that member's type. The
 * Reader's one member is a reference to its source, so the reading position lives in the source
 * and values must be taken in the order the source hands them out. The first ReadError travels up
 * through these calls and ends the reading.
 */
#pragma once
// The one reading of the product exchange records, written once over a
// source of JSON tokens: the text reader's source (reader.cpp) and the value
// reader's source below. Every rule of reader.hpp about records, fields and
// values lives here; a source only says what the next value is, hands over
// scalars, walks containers and words its own faults.
//
// A source provides:
//   Value                       where a value stands
//   ReadResult<Kind> kind(Value)
//   ReadResult<std::string> string(Value); ReadResult<Number> number(Value);
//   ReadResult<bool> boolean(Value); ReadStatus null(Value);
//   ReadResult<std::string> describe(Value, Kind)   the value met, for messages
//   ReadResult<Object> begin_object(Value)
//   ReadResult<bool> next_member(Object&, Value&)   key in Object::key
//   ReadResult<Array> begin_array(Value)
//   ReadResult<bool> next_element(Array&, Value&)
//   ReadStatus finish_array(Array&)                     after a record's last field
//   ReadResult<Json> any(Value)
//   ReadError error(std::string reason)             with the source's position
//   bool fast_byte(std::vector<std::uint8_t>&)    optional: takes a plainly
//                                                 written byte at once

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "domain/app_error.hpp"
#include "domain/products/field_kinds.hpp"
#include "domain/products/reader.hpp"

namespace tallowen::products::reading {

using ReadStatus = std::expected<void, ReadError>;

// Integers and floating point numbers share one kind here; Number::Class tells them apart once the
// number has been read.
enum class Kind { Null, Boolean, String, Number, Array, Object };

// number_class says which of the three value members counts; ValueSource leaves the other two at
// zero, so reading the wrong one gives 0, not a converted value.
struct Number {
  enum class Class { Unsigned, Signed, Float };
  Class number_class = Class::Unsigned;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  double float_value = 0;
};

// `floating point `5.0``: the shortest text that reads back to the double,
// with ".0" where that text looks like an integer.
std::string float_text(double value);
// The value met by a number, for messages.
std::string describe_number(const Number& number);
// `string "a\"b"`.
std::string describe_string(std::string_view text);

inline std::string invalid_type(std::string_view met, std::string_view expected) {
  return "invalid type: " + std::string(met) + ", expected " + std::string(expected);
}

// The value reader's source: a parsed value.
class ValueSource {
 public:
  using Value = const Json*;
  // The iterators and the key view point into the parsed value, which must stay alive and
  // unchanged during the walk.
  struct Object {
    Json::object_t::const_iterator it, end;
    std::string_view key;
  };
  struct Array {
    Json::array_t::const_iterator it, end;
    // The array's full length, kept because the iterators no longer show it when finish_array
    // words its error.
    std::size_t size = 0;
  };

  ReadResult<Kind> kind(Value v) const {
    switch (v->type()) {
      case Json::value_t::null: return Kind::Null;
      case Json::value_t::boolean: return Kind::Boolean;
      case Json::value_t::string: return Kind::String;
      case Json::value_t::number_integer:
      case Json::value_t::number_unsigned:
      case Json::value_t::number_float: return Kind::Number;
      case Json::value_t::array: return Kind::Array;
      case Json::value_t::object: return Kind::Object;
      // Reached by library value types that JSON text has no form for, such as binary.
      default: return std::unexpected(error("invalid type: value, expected any JSON value"));
    }
  }
  // The accessors here don't check the type; the caller must have seen the matching kind first,
  // because get_ref throws on a mismatch.
  ReadResult<std::string> string(Value v) const { return v->get_ref<const std::string&>(); }
  ReadResult<bool> boolean(Value v) const { return v->get<bool>(); }
  ReadStatus null(Value) const { return {}; }
  ReadResult<Number> number(Value v) const {
    Number n;
    // The unsigned test has to come first, because is_number_integer is also true for unsigned
    // values; in the other order a value above the int64 maximum would be taken as signed.
    if (v->is_number_unsigned()) {
      n.number_class = Number::Class::Unsigned;
      n.unsigned_value = v->get<std::uint64_t>();
    } else if (v->is_number_integer()) {
      n.number_class = Number::Class::Signed;
      n.signed_value = v->get<std::int64_t>();
    } else {
      n.number_class = Number::Class::Float;
      n.float_value = v->get<double>();
    }
    return n;
  }
  ReadResult<std::string> describe(Value v, Kind k) const {
    switch (k) {
      case Kind::Null: return std::string("unit value");
      case Kind::Boolean: return std::string(v->get<bool>() ? "boolean `true`" : "boolean `false`");
      case Kind::String: return describe_string(v->get_ref<const std::string&>());
      // number() has no failing path in this source, so its result is dereferenced without a
      // check.
      case Kind::Number: return describe_number(*number(v));
      case Kind::Array: return std::string("sequence");
      case Kind::Object: return std::string("map");
    }
    return std::string("value");
  }
  ReadResult<Object> begin_object(Value v) const {
    const auto& object = v->get_ref<const Json::object_t&>();
    return Object{object.begin(), object.end(), {}};
  }
  ReadResult<bool> next_member(Object& o, Value& v) const {
    if (o.it == o.end) return false;
    // The key is a view of the map's own string and `v` the address of its value; stepping the
    // iterator afterwards leaves both valid.
    o.key = o.it->first;
    v = &o.it->second;
    ++o.it;
    return true;
  }
  ReadResult<Array> begin_array(Value v) const {
    const auto& array = v->get_ref<const Json::array_t&>();
    return Array{array.begin(), array.end(), array.size()};
  }
  ReadResult<bool> next_element(Array& a, Value& v) const {
    if (a.it == a.end) return false;
    v = &*a.it;
    ++a.it;
    return true;
  }
  // Elements left over mean that the array is longer than the record. With 3 fields and 5 values,
  // the message names the whole length, 5, not the position of the first extra value.
  ReadStatus finish_array(Array& a) const {
    if (a.it == a.end) return {};
    return std::unexpected(
        error("invalid length " + std::to_string(a.size) + ", expected fewer elements in array"));
  }
  ReadResult<Json> any(Value v) const { return *v; }
  // Line and column 0 mark an error without a text position.
  ReadError error(std::string reason) const { return ReadError{std::move(reason), 0, 0}; }
};

// Holds the source by reference, so the source must outlive the reader. On failure the output may
// already be partly filled; a caller must drop it and pass on the error.
template <class Src>
class Reader {
 public:
  using Value = typename Src::Value;

  explicit Reader(Src& src) : src_(src) {}

  template <class T>
  ReadStatus read(Value v, T& out) {
    if constexpr (std::is_same_v<T, std::string>) {
      const Kind k = TRY(src_.kind(v));
      if (k != Kind::String) return type_error(v, k, "a string");
      out = TRY(src_.string(v));
      return {};
    } else if constexpr (std::is_same_v<T, bool>) {
      const Kind k = TRY(src_.kind(v));
      if (k != Kind::Boolean) return type_error(v, k, "a boolean");
      out = TRY(src_.boolean(v));
      return {};
    } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t> ||
                         std::is_same_v<T, std::uint8_t>) {
      return read_integer(v, out);
    } else if constexpr (std::is_same_v<T, Json>) {
      out = TRY(src_.any(v));
      return {};
    } else if constexpr (kinds::is_optional_v<T>) {
      const Kind k = TRY(src_.kind(v));
      if (k == Kind::Null) {
        // The null is handed to the source even though it carries no value, so that a source
        // reading forward can move past it.
        TRY(src_.null(v));
        out.reset();
        return {};
      }
      // The contained value is created first and filled in place. A wrong type is therefore
      // refused in the words of the inner type, for example "expected a string" for an optional
      // text.
      return read(v, out.emplace());
    } else if constexpr (std::is_same_v<T, VariableMap>) {
      const Kind k = TRY(src_.kind(v));
      if (k != Kind::Object) return type_error(v, k, "a map");
      auto object = TRY(src_.begin_object(v));
      out.clear();
      Value member{};
      while (TRY(src_.next_member(object, member))) {
        // The map needs a string of its own, and it is taken before the source goes on into the
        // variable's value.
        std::string key(object.key);
        Variable variable;
        TRY(read_record(member, variable));
        // insert_or_assign makes the later of two equal keys win; emplace would keep the earlier
        // one.
        out.insert_or_assign(std::move(key), std::move(variable));
      }
      return {};
    } else if constexpr (kinds::is_vector_v<T>) {
      const Kind k = TRY(src_.kind(v));
      if (k != Kind::Array) return type_error(v, k, "a sequence");
      auto array = TRY(src_.begin_array(v));
      out.clear();
      Value element{};
      while (TRY(src_.next_element(array, element))) {
        // The shortcut is compiled in only for byte lists, and only if the source offers it. A
        // true result means the element is already appended. After false, the same element is read
        // the ordinary way, so fast_byte must then leave both the element and `out` as they were.
        if constexpr (std::is_same_v<T, std::vector<std::uint8_t>> && requires { src_.fast_byte(out); }) {
          if (src_.fast_byte(out)) continue;
        }
        out.emplace_back();
        TRY(read(element, out.back()));
      }
      return {};
    } else if constexpr (kinds::is_record_v<T>) {
      return read_record(v, out);
    } else {
      // The condition depends on T, so it fails only when this branch is instantiated for an
      // unsupported type, not whenever the header is compiled.
      static_assert(sizeof(T) == 0, "no reading for this type");
    }
  }

  // The reason of a type refusal of the value at `v`, which has kind `k`.
  ReadStatus type_error(Value v, Kind k, std::string_view expected) {
    // Describing the value can itself fail, and that error is then returned in place of the type
    // refusal.
    const std::string met = TRY(src_.describe(v, k));
    return std::unexpected(src_.error(invalid_type(met, expected)));
  }

  template <class I>
  ReadStatus read_integer(Value v, I& out) {
    constexpr std::string_view kind_name = std::is_same_v<I, std::int64_t>    ? "i64"
                                           : std::is_same_v<I, std::uint64_t> ? "u64"
                                                                              : "u8";
    const Kind k = TRY(src_.kind(v));
    if (k != Kind::Number) return type_error(v, k, kind_name);
    const Number n = TRY(src_.number(v));
    // The class decides, not the value: 5.0 is refused although it is a whole number.
    if (n.number_class == Number::Class::Float)
      return std::unexpected(src_.error(invalid_type(describe_number(n), kind_name)));
    bool fits = false;
    if (n.number_class == Number::Class::Unsigned) {
      // Both sides are compared as unsigned 64-bit, so nothing is narrowed before the check. For
      // u8 the limit is 255: 255 is stored, while 256 leaves `out` untouched and fails below. For
      // i64, 9223372036854775808 is one too many.
      fits = n.unsigned_value <= static_cast<std::uint64_t>(std::numeric_limits<I>::max());
      if (fits) out = static_cast<I>(n.unsigned_value);
    } else {
      fits = n.signed_value >= static_cast<std::int64_t>(std::numeric_limits<I>::min()) &&
             (std::is_signed_v<I> || n.signed_value >= 0);
      if (fits) out = static_cast<I>(n.signed_value);
    }
    if (!fits)
      return std::unexpected(src_.error("invalid value: " + describe_number(n) + ", expected " + std::string(kind_name)));
    return {};
  }

  // Fields that the input does not give are never written, so `out` should arrive freshly
  // constructed: its initial values are what absent and defaulted fields end up with.
  template <class R>
  ReadStatus read_record(Value v, R& out) {
    constexpr std::size_t count = kinds::field_count<R>;
    const Kind k = TRY(src_.kind(v));
    if (k == Kind::Object) {
      auto object = TRY(src_.begin_object(v));
      std::array<bool, count> seen{};
      Value member{};
      std::size_t next = 0;  // the field after the last one read: where the writers put the next key
      while (TRY(src_.next_member(object, member))) {
        const std::size_t index = field_index<R>(object.key, next);
        // Input in declaration order is matched at the first comparison each time. For fields a,
        // b, c given as a, c, b: a sets the guess to 1, c is found by the scan at 2 and sets it to
        // 3, and b, with the guess past the end, is scanned for and found at 1.
        next = index + 1;
        // This must come before the duplicate check, because an unknown key has index `count`, one
        // past the end of `seen`.
        if (index == count) return std::unexpected(src_.error(unknown_field<R>(object.key)));
        if (seen[index])
          return std::unexpected(src_.error("duplicate field `" + std::string(object.key) + "`"));
        seen[index] = true;
        TRY(read_field(index, member, out));
      }
      std::size_t index = 0;
      std::optional<std::string_view> missing;
      std::apply(
          [&](const auto&... f) {
            auto one = [&](const auto& field) {
              // Once `missing` is set, later fields no longer replace it, so the first one in
              // declaration order is reported. `index` advances for every field to stay in step
              // with `seen`.
              if (!missing && !seen[index] && field.presence == fields::Presence::Required) missing = field.key();
              ++index;
            };
            (one(f), ...);
          },
          R::fields);
      if (missing) return std::unexpected(src_.error("missing field `" + std::string(*missing) + "`"));
      return {};
    }
    if (k == Kind::Array) {
      auto array = TRY(src_.begin_array(v));
      Value element{};
      for (std::size_t index = 0; index < count; ++index) {
        if (!TRY(src_.next_element(array, element))) {
          // The array ended: the remaining fields take their defaults.
          for (std::size_t rest = index; rest < count; ++rest) {
            // Stricter than the object form: only a defaulted field may be left off the end, so an
            // optional one fails too. With 4 fields, 2 values, field 2 defaulted and field 3 not,
            // the message says length 3, the position of the field that fails.
            if (presence_of<R>(rest) != fields::Presence::Defaulted)
              return std::unexpected(src_.error("invalid length " + std::to_string(rest) + ", expected struct " +
                                                std::string(R::record_name) + " with " + std::to_string(count) +
                                                " elements"));
          }
          return {};
        }
        TRY(read_field(index, element, out));
      }
      // The loop stops after `count` elements without asking for another, so the end of the array
      // still has to be confirmed here, even when the length is exactly right.
      return src_.finish_array(array);
    }
    return type_error(v, k, "struct " + std::string(R::record_name));
  }

  // R's JSON keys in field order.
  template <class R>
  static const std::array<std::string_view, kinds::field_count<R>>& field_keys() {
    // Built once per record type on first use; the language makes that initialization safe across
    // threads.
    static const std::array<std::string_view, kinds::field_count<R>> keys =
        std::apply([](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.key()...}; }, R::fields);
    return keys;
  }

  // The position of `key` among R's fields, looked for at `expected` first;
  // the field count when unknown.
  template <class R>
  static std::size_t field_index(std::string_view key, std::size_t expected = 0) {
    const auto& keys = field_keys<R>();
    // The bounds test lets callers pass a guess past the last field, as happens after the last
    // field has been read.
    if (expected < keys.size() && keys[expected] == key) return expected;
    for (std::size_t index = 0; index < keys.size(); ++index)
      if (keys[index] == key) return index;
    return keys.size();
  }

  template <class R>
  static fields::Presence presence_of(std::size_t wanted) {
    std::size_t index = 0;
    // Also the answer for a position past the last field, which matches nothing in the walk.
    fields::Presence presence = fields::Presence::Required;
    std::apply(
        [&](const auto&... f) {
          auto one = [&](const auto& field) {
            if (index == wanted) presence = field.presence;
            ++index;
          };
          (one(f), ...);
        },
        R::fields);
    return presence;
  }

  template <class R>
  static std::string unknown_field(std::string_view key) {
    std::string message = "unknown field `" + std::string(key) + "`, expected one of ";
    bool first = true;
    std::apply(
        [&](const auto&... f) {
          auto one = [&](const auto& field) {
            if (!first) message += ", ";
            first = false;
            message += '`';
            message += field.key();
            message += '`';
          };
          (one(f), ...);
        },
        R::fields);
    return message;
  }

  // Reads the value at `v` into R's field number `wanted`.
  template <class R>
  ReadStatus read_field(std::size_t wanted, Value v, R& out) {
    std::size_t index = 0;
    // Starts as success, so a `wanted` past the last field would report success without reading
    // anything. Callers must rule out the field count first.
    ReadStatus status;
    std::apply(
        [&](const auto&... f) {
          auto one = [&](const auto& field) {
            // Turns a run-time position into a member of compile-time type: read is instantiated
            // for every field's type, but runs only for the one whose position matches.
            if (index++ == wanted) status = read(v, out.*(field.member));
          };
          (one(f), ...);
        },
        R::fields);
    return status;
  }

  Src& source() { return src_; }

 private:
  Src& src_;
};

}  // namespace tallowen::products::reading
