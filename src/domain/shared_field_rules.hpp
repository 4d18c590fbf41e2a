#pragma once
// The rules of input fields that several records hold with the same meaning
// (fields::FieldRule, domain/record_fields.hpp), written once so that a note,
// a line's description or a unit takes the same limit wherever it is sent:
//   field("notes", &I::notes).as(fields::notes_rule)
// A record whose field has a rule of its own declares it beside the field.

#include "domain/record_fields.hpp"

namespace tallowen::fields {

// An id a use case takes trimmed: a single line of at most 64 characters.
// (fields::id() is the id used exactly as sent.)
inline constexpr FieldRule trimmed_id = single_line(id_limit);

// Notes on a document or a payment: the customer's, the internal ones.
inline constexpr FieldRule notes_rule = multi_line(4000);
// The description and the sub-description of a document line.
inline constexpr FieldRule line_description_rule = multi_line(4000);
// The unit a quantity is counted in.
inline constexpr FieldRule unit_rule = single_line(80);
// How money was paid or given back, and the reference it came with.
inline constexpr FieldRule method_rule = single_line(80);
inline constexpr FieldRule reference_rule = single_line(160);

}  // namespace tallowen::fields
