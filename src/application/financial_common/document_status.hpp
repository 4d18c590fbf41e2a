#pragma once
// Where a quote or an invoice stands, as stored and answered. A quote is
// draft, issued, accepted, rejected, expired or converted; an invoice is
// draft, issued, partially_paid, paid, overdue or void. "overdue" and
// "expired" are also derived when a document is read (an unpaid invoice past
// its due date, an issued quote past its expiry).

#include <array>
#include <string_view>
#include <utility>

#include "domain/record_fields.hpp"

namespace tallowen::financial_common {

enum class DocumentStatus { Draft, Issued, Accepted, Rejected, Expired, Converted, PartiallyPaid, Paid, Overdue, Void };

}  // namespace tallowen::financial_common

template <>
struct tallowen::fields::EnumTexts<tallowen::financial_common::DocumentStatus> {
  using S = tallowen::financial_common::DocumentStatus;
  static constexpr std::array<std::pair<std::string_view, S>, 10> values = {
      {{"draft", S::Draft},
       {"issued", S::Issued},
       {"accepted", S::Accepted},
       {"rejected", S::Rejected},
       {"expired", S::Expired},
       {"converted", S::Converted},
       {"partially_paid", S::PartiallyPaid},
       {"paid", S::Paid},
       {"overdue", S::Overdue},
       {"void", S::Void}}};
};
