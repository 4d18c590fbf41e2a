#pragma once
// The rules of input fields that several records hold with the same meaning
// (fields::FieldRule, domain/record_fields.hpp), written once so that a note,
// a line's description or a unit takes the same limit wherever it is sent:
//   field("notes", &I::notes).as(fields::notes_rule)
// A record whose field has a rule of its own declares it beside the field.

#include "domain/record_fields.hpp"

namespace tallowen::fields {

// Notes on a document or a payment: the customer's, the internal ones.
inline constexpr FieldRule notes_rule = multi_line(4000);
// The description and the sub-description of a document line.
inline constexpr FieldRule line_description_rule = multi_line(4000);
// The unit a quantity is counted in.
inline constexpr FieldRule unit_rule = single_line(80);
// How money was paid or given back, and the reference it came with.
inline constexpr FieldRule method_rule = single_line(80);
inline constexpr FieldRule reference_rule = single_line(160);
// A party's contact details, the company's and its customers' alike: an
// e-mail address (whose form validation::check_email_address checks), a
// phone number, a postal address of several lines and a tax number.
inline constexpr FieldRule email_rule = single_line(254);
inline constexpr FieldRule phone_rule = single_line(50);
inline constexpr FieldRule address_rule = multi_line(1000);
inline constexpr FieldRule tax_number_rule = single_line(80);
// A currency code as typed, before validation::normalize_currency_code reads
// its three letters.
inline constexpr FieldRule currency_code_rule = single_line(3);
// The search text of the customer, document and item lists (absent or
// blank is no search).
inline constexpr FieldRule list_search_rule = single_line(500);

}  // namespace tallowen::fields
