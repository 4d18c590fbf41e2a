#pragma once
// The billing address text copied onto documents and payments when they are
// made: one SQL sub-select, written once, for any query that has the
// customer's id in a column.
//
// The text is built from one live "billing" row of customer_addresses of the
// customer, the primary one first, then the oldest: line_1 (empty when NULL);
// then, each only when not NULL, a line feed and line_2, a line feed and
// city, ", " and state, one space and postal_code, a line feed and
// country_code; leading and trailing spaces trimmed. NULL when the customer
// has no such address.

// `customer_id_column` is a string literal naming the column, e.g. "c.id".
#define TALLOWEN_BILLING_ADDRESS_TEXT(customer_id_column)                                                          \
  "(SELECT trim(coalesce(line_1, '') || CASE WHEN line_2 IS NOT NULL THEN char(10) || line_2 ELSE '' END || "     \
  "CASE WHEN city IS NOT NULL THEN char(10) || city ELSE '' END || CASE WHEN state IS NOT NULL THEN ', ' || "     \
  "state ELSE '' END || CASE WHEN postal_code IS NOT NULL THEN ' ' || postal_code ELSE '' END || CASE WHEN "      \
  "country_code IS NOT NULL THEN char(10) || country_code ELSE '' END) FROM customer_addresses WHERE "            \
  "customer_id = " customer_id_column " AND address_type = 'billing' AND deleted_at IS NULL ORDER BY is_primary " \
  "DESC, created_at LIMIT 1)"
