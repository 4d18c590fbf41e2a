#pragma once
// A table of ways to spoil an otherwise good input, each with the field and
// the message validation::apply_field_rules (or a check of its own that takes
// the declared limits) must refuse it with; shared by the tests of each
// module's field rules.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "domain/app_error.hpp"
#include "domain/validation/field_rules.hpp"

namespace tallowen::testing {

inline const std::string required = "This field is required.";
inline const std::string control = "Remove control characters from this field.";
inline std::string longer(std::size_t n) { return "Use " + std::to_string(n) + " characters or fewer."; }
inline std::string text(std::size_t n) { return std::string(n, 'x'); }

template <class Input>
struct Case {
  const char* name;
  std::function<void(Input&)> spoil;
  std::string field;
  std::string message;
};

// The same cases for a check of its own that takes the declared rules'
// limits (`check` answers the spoiled input's status), whose refusals are
// errors of `kind`.
template <class Input, class Check>
void expect_refusals_by(Check check, AppError::Kind kind, Input (*good)(), const std::vector<Case<Input>>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Input input = good();
    c.spoil(input);
    auto status = check(input);
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().kind, kind);
    EXPECT_EQ(status.error().field(), c.field);
    EXPECT_EQ(status.error().message, c.message);
  }
}

template <class Input>
void expect_refusals(Input (*good)(), const std::vector<Case<Input>>& cases) {
  expect_refusals_by([](Input& input) { return validation::apply_field_rules(input); }, AppError::Kind::Validation, good,
                     cases);
}

}  // namespace tallowen::testing
