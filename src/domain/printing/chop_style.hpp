#pragma once
// The design of the status chop printed on a document: a company's default
// and a document's own, as stored and answered ("company" prints the
// company's uploaded chop picture).

#include <array>
#include <string_view>
#include <utility>

#include "domain/record_fields.hpp"

namespace tallowen::printing {

enum class ChopStyle { None, Classic, Round, Minimal, Bold, Company };

}  // namespace tallowen::printing

template <>
struct tallowen::fields::EnumTexts<tallowen::printing::ChopStyle> {
  using S = tallowen::printing::ChopStyle;
  static constexpr std::array<std::pair<std::string_view, S>, 6> values = {
      {{"none", S::None},
       {"classic", S::Classic},
       {"round", S::Round},
       {"minimal", S::Minimal},
       {"bold", S::Bold},
       {"company", S::Company}}};
};
