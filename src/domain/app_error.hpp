#pragma once
// The one error value of the back end. Every fallible operation returns
// Result<T>; nothing is thrown across the command boundary.

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tallowen {

struct AppError {
  enum class Kind {
    Product,
    Validation,
    NotFound,
    Conflict,
    Database,
    File,
    Permission,
    UnsupportedPlatform,
    Update,
    Internal,
  };

  Kind kind = Kind::Internal;
  // Product: the message key. Validation/Update: the sentence.
  // Database/File: the underlying diagnostic (never shown to the page).
  std::string message;
  // Validation: the input key or area at fault (may be empty: none named).
  // Update: its own code.
  std::string field_or_code;

  static AppError product_sync(std::string_view short_code) {
    return {Kind::Product, "productSync." + std::string(short_code), {}};
  }
  static AppError validation(std::string_view field, std::string_view message) {
    return {Kind::Validation, std::string(message), std::string(field)};
  }
  static AppError not_found() { return {Kind::NotFound, {}, {}}; }
  static AppError conflict() { return {Kind::Conflict, {}, {}}; }
  static AppError database(std::string_view diagnostic = {}) {
    return {Kind::Database, std::string(diagnostic), {}};
  }
  static AppError file(std::string_view diagnostic = {}) {
    return {Kind::File, std::string(diagnostic), {}};
  }
  static AppError permission() { return {Kind::Permission, {}, {}}; }
  static AppError unsupported_platform() { return {Kind::UnsupportedPlatform, {}, {}}; }
  static AppError update(std::string_view code, std::string_view message) {
    return {Kind::Update, std::string(message), std::string(code)};
  }
  static AppError internal() { return {Kind::Internal, {}, {}}; }

  // The code written to the page.
  std::string code() const;
  // The text form: what the page shows and what callers record as text.
  std::string text() const;
  // The field of a validation error naming one, else empty.
  const std::string& field() const { return field_or_code; }
  // Variant and payload, for internal failure texts only.
  std::string diagnostic() const;

  bool operator==(const AppError&) const = default;
};

template <class T>
using Result = std::expected<T, AppError>;

using Status = Result<void>;

inline std::unexpected<AppError> fail(AppError error) { return std::unexpected(std::move(error)); }

// The result, with a failure replaced by what `replace` makes of it:
//   TRY(map_error(db::execute(conn, sql), as_database_error));
template <class T, class Replace>
Result<T> map_error(Result<T>&& result, Replace&& replace) {
  if (!result) return fail(replace(result.error()));
  return std::move(result);
}

namespace detail {
template <class T, class E>
T try_value(std::expected<T, E>&& result) {
  return std::move(*result);
}
template <class E>
void try_value(std::expected<void, E>&&) {}
}  // namespace detail

}  // namespace tallowen

// Passes a failure up and yields the value otherwise, in a function that
// returns a Result or Status (or any std::expected whose error type takes
// the expression's error):
//
//   CompanyProfile profile = TRY(load_company_profile(pool, id));
//   TRY(commit(conn));  // a Status
//
// The expression is evaluated once; its value is moved out.
#define TRY(...)                                                                      \
  __extension__({                                                                     \
    auto tallowen_try_result_ = (__VA_ARGS__);                                        \
    if (!tallowen_try_result_) return std::unexpected(std::move(tallowen_try_result_).error()); \
    ::tallowen::detail::try_value(std::move(tallowen_try_result_));                   \
  })
