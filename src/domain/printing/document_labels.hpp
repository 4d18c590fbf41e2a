#pragma once
// The printed labels of documents the back end writes, in the three document
// locales "en", "zh-CN" and "ms-MY", compiled into the program (the page's
// message catalogue is not used). Pure and thread-safe; the label texts are
// static, so the views stay valid for the life of the program.
//
// document_labels fails only on an unsupported locale: the validation error
// "Use a supported document locale." on `locale`. The locale is compared byte
// for byte (no trimming, no case folding).

#include <string>
#include <string_view>

#include "domain/app_error.hpp"

namespace tallowen::printing {

struct DocumentLabels {
  std::string_view locale;  // "en", "zh-CN" or "ms-MY"

  std::string_view quote;                        // QUOTE
  std::string_view invoice;                      // INVOICE
  std::string_view payment_receipt;              // PAYMENT RECEIPT
  std::string_view credit_note;                  // CREDIT NOTE
  std::string_view draft;                        // DRAFT
  std::string_view bill_to;                      // BILL TO
  std::string_view received_from;                // RECEIVED FROM
  std::string_view credit_to;                    // CREDIT TO
  std::string_view issue_date;                   // Issue date
  std::string_view expiry_date;                  // Expiry date
  std::string_view due_date;                     // Due date
  std::string_view payment_date;                 // Payment date
  std::string_view payment_method;               // Payment method
  std::string_view currency;                     // Currency
  std::string_view reference;                    // Reference
  std::string_view source_invoice;               // Source invoice
  std::string_view reason;                       // Reason
  std::string_view description;                  // Description
  std::string_view quantity;                     // Qty
  std::string_view rate;                         // Rate
  std::string_view amount;                       // Amount
  std::string_view subtotal;                     // Subtotal
  std::string_view line_discount;                // Line discount
  std::string_view document_discount;            // Document discount
  std::string_view tax;                          // Tax
  std::string_view shipping_charges;             // Shipping / charges
  std::string_view rounding;                     // Rounding
  std::string_view total;                        // Total
  std::string_view paid;                         // Paid
  std::string_view credit;                       // Credit
  std::string_view balance_due;                  // Balance due
  std::string_view allocated;                    // Allocated
  std::string_view unallocated;                  // Unallocated
  std::string_view amount_received;              // Amount received
  std::string_view total_credit;                 // Total credit
  std::string_view applied;                      // Applied
  std::string_view refunded;                     // Refunded
  std::string_view available_credit;             // Available credit
  std::string_view notes;                        // NOTES
  std::string_view terms;                        // TERMS
  std::string_view page;                         // Page
  std::string_view tax_number;                   // Tax no.
  std::string_view inclusive;                    // inclusive
  std::string_view exclusive;                    // exclusive
  std::string_view invoice_allocation;           // Invoice allocation
  std::string_view unallocated_customer_credit;  // Unallocated customer credit
  std::string_view available_customer_credit;    // Available customer credit
};

inline constexpr std::string_view unsupported_locale_message = "Use a supported document locale.";

// The labels of "en", "zh-CN" or "ms-MY"; any other text is the validation
// error on `locale`.
Result<DocumentLabels> document_labels(std::string_view locale);

// The printed status of a document, receipt or credit note (draft, issued,
// posted, paid, partially_paid, overdue, void, applied, partially_applied,
// reversed). "zh-CN" and "ms-MY" use their own column, any other locale the
// English one; a status not in the table is printed as stored.
std::string status_label(std::string_view locale, std::string_view status);

// The printed payment method (cash, card, cheque, e_wallet, bank_transfer,
// paypal), by the same locale rule; any other method is printed as stored.
std::string payment_method_label(std::string_view locale, std::string_view method);

}  // namespace tallowen::printing
