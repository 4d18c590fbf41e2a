/*
 * Turns a locale and a stored value into the words printed on a document. The fixed captions are
 * handed out as one whole DocumentLabels, copied from the constant of that locale, while statuses
 * and payment methods go through one shared table search. The two paths treat an unknown locale
 * differently: the captions refuse it with a validation error, the searches fall back to English.
 * The tables are constants, so calls share no changing state and need no order.
 */
#include "domain/printing/document_labels.hpp"

#include <array>

namespace tallowen::printing {

namespace {

// The initializers must stand in the declaration order of DocumentLabels. A field left out can
// still compile, as an empty view that prints nothing, so a new label has to be added to the
// struct and to all three constants.
constexpr DocumentLabels kEnglish{
    .locale = "en",
    .quote = "QUOTE",
    .invoice = "INVOICE",
    .payment_receipt = "PAYMENT RECEIPT",
    .credit_note = "CREDIT NOTE",
    .draft = "DRAFT",
    .bill_to = "BILL TO",
    .received_from = "RECEIVED FROM",
    .credit_to = "CREDIT TO",
    .issue_date = "Issue date",
    .expiry_date = "Expiry date",
    .due_date = "Due date",
    .payment_date = "Payment date",
    .payment_method = "Payment method",
    .currency = "Currency",
    .reference = "Reference",
    .source_invoice = "Source invoice",
    .reason = "Reason",
    .description = "Description",
    .quantity = "Qty",
    .rate = "Rate",
    .amount = "Amount",
    .subtotal = "Subtotal",
    .line_discount = "Line discount",
    .document_discount = "Document discount",
    .tax = "Tax",
    .shipping_charges = "Shipping / charges",
    .rounding = "Rounding",
    .total = "Total",
    .paid = "Paid",
    .credit = "Credit",
    .balance_due = "Balance due",
    .allocated = "Allocated",
    .unallocated = "Unallocated",
    .amount_received = "Amount received",
    .total_credit = "Total credit",
    .applied = "Applied",
    .refunded = "Refunded",
    .available_credit = "Available credit",
    .notes = "NOTES",
    .terms = "TERMS",
    .page = "Page",
    .tax_number = "Tax no.",
    .inclusive = "inclusive",
    .exclusive = "exclusive",
    .invoice_allocation = "Invoice allocation",
    .unallocated_customer_credit = "Unallocated customer credit",
    .available_customer_credit = "Available customer credit",
};

// The locale text here is also what look_up compares against, so changing it moves the captions
// and the zh_cn column together.
constexpr DocumentLabels kChinese{
    .locale = "zh-CN",
    .quote = "报价单",
    .invoice = "发票",
    .payment_receipt = "收款收据",
    .credit_note = "贷项通知单",
    .draft = "草稿",
    .bill_to = "收票方",
    .received_from = "付款方",
    .credit_to = "贷记给",
    .issue_date = "开具日期",
    .expiry_date = "到期日期",
    .due_date = "付款到期日",
    .payment_date = "收款日期",
    .payment_method = "付款方式",
    .currency = "货币",
    .reference = "参考编号",
    .source_invoice = "来源发票",
    .reason = "原因",
    .description = "说明",
    .quantity = "数量",
    .rate = "单价",
    .amount = "金额",
    .subtotal = "小计",
    .line_discount = "行项目折扣",
    .document_discount = "整单折扣",
    .tax = "税额",
    .shipping_charges = "运费／附加费",
    .rounding = "舍入调整",
    .total = "总计",
    .paid = "已付款",
    .credit = "贷项",
    .balance_due = "应付余额",
    .allocated = "已分配",
    .unallocated = "未分配",
    .amount_received = "收到金额",
    .total_credit = "贷项总额",
    .applied = "已使用",
    .refunded = "已退款",
    .available_credit = "可用贷项",
    .notes = "备注",
    .terms = "条款",
    .page = "第",
    .tax_number = "税号",
    .inclusive = "含税",
    .exclusive = "不含税",
    .invoice_allocation = "发票分配",
    .unallocated_customer_credit = "未分配客户余额",
    .available_customer_credit = "可用客户余额",
};

// As with kChinese, its locale text also selects a column in look_up, here ms_my.
constexpr DocumentLabels kMalay{
    .locale = "ms-MY",
    .quote = "SEBUT HARGA",
    .invoice = "INVOIS",
    .payment_receipt = "RESIT BAYARAN",
    .credit_note = "NOTA KREDIT",
    .draft = "DRAF",
    .bill_to = "BIL KEPADA",
    .received_from = "DITERIMA DARIPADA",
    .credit_to = "KREDIT KEPADA",
    .issue_date = "Tarikh keluaran",
    .expiry_date = "Tarikh luput",
    .due_date = "Tarikh akhir",
    .payment_date = "Tarikh bayaran",
    .payment_method = "Kaedah bayaran",
    .currency = "Mata wang",
    .reference = "Rujukan",
    .source_invoice = "Invois sumber",
    .reason = "Sebab",
    .description = "Penerangan",
    .quantity = "Kuantiti",
    .rate = "Kadar",
    .amount = "Amaun",
    .subtotal = "Subjumlah",
    .line_discount = "Diskaun baris",
    .document_discount = "Diskaun dokumen",
    .tax = "Cukai",
    .shipping_charges = "Penghantaran / caj",
    .rounding = "Pelarasan pembundaran",
    .total = "Jumlah",
    .paid = "Dibayar",
    .credit = "Kredit",
    .balance_due = "Baki perlu dibayar",
    .allocated = "Diagih",
    .unallocated = "Belum diagih",
    .amount_received = "Amaun diterima",
    .total_credit = "Jumlah kredit",
    .applied = "Digunakan",
    .refunded = "Dibayar balik",
    .available_credit = "Kredit tersedia",
    .notes = "NOTA",
    .terms = "TERMA",
    .page = "Halaman",
    .tax_number = "No. cukai",
    .inclusive = "inklusif",
    .exclusive = "eksklusif",
    .invoice_allocation = "Agihan invois",
    .unallocated_customer_credit = "Kredit pelanggan belum diagih",
    .available_customer_credit = "Kredit pelanggan tersedia",
};

// One stored value printed in the three locales.
struct Translated {
  // The stored key, compared byte for byte: "Paid" does not match "paid".
  std::string_view value;
  std::string_view en;
  std::string_view zh_cn;
  std::string_view ms_my;
};

// These wordings are separate from the captions above: a draft is "Draf" here in ms-MY but "DRAF"
// in kMalay, so a change of wording may be needed in both places.
constexpr std::array<Translated, 10> kStatuses{{
    {"draft", "DRAFT", "草稿", "Draf"},
    {"issued", "ISSUED", "已开具", "Dikeluarkan"},
    {"posted", "POSTED", "已入账", "Diposting"},
    {"paid", "PAID", "已付款", "Dibayar"},
    {"partially_paid", "PARTIALLY PAID", "部分付款", "Dibayar sebahagian"},
    {"overdue", "OVERDUE", "逾期", "Tertunggak"},
    {"void", "VOID", "已作废", "Dibatalkan"},
    {"applied", "APPLIED", "已使用", "Digunakan"},
    {"partially_applied", "PARTIALLY APPLIED", "部分使用", "Digunakan sebahagian"},
    {"reversed", "REVERSED", "已冲销", "Diterbalikkan"},
}};

// Each column must be filled even where the wording is the same, as for "paypal"; look_up returns
// an empty column as it is and does not fall back to English.
constexpr std::array<Translated, 6> kPaymentMethods{{
    {"cash", "Cash", "现金", "Tunai"},
    {"card", "Credit / debit card", "信用卡／借记卡", "Kad kredit / debit"},
    {"cheque", "Cheque", "支票", "Cek"},
    {"e_wallet", "E-wallet", "电子钱包", "E-dompet"},
    {"bank_transfer", "Bank transfer", "银行转账", "Pindahan bank"},
    {"paypal", "PayPal", "PayPal", "PayPal"},
}};

// The table size is deduced, so one body serves both tables. The result is an owned string because
// the last fallback copies the caller's own text, which may not outlive the call. For example,
// "void" gives "Dibatalkan" for "ms-MY" and "VOID" for "en".
template <std::size_t N>
std::string look_up(const std::array<Translated, N>& table, std::string_view locale, std::string_view value) {
  for (const Translated& entry : table) {
    // Values are unique within each table, so the first match is the only one.
    if (entry.value != value) continue;
    if (locale == kChinese.locale) return std::string(entry.zh_cn);
    if (locale == kMalay.locale) return std::string(entry.ms_my);
    // Reached for "en" and for every locale not matched above, including a differently cased one
    // such as "zh-cn".
    return std::string(entry.en);
  }
  // A newly introduced value shows up in its raw stored form until a row is added for it.
  return std::string(value);
}

}  // namespace

Result<DocumentLabels> document_labels(std::string_view locale) {
  // The loop goes over pointers, so that only the matching set of labels is copied, into the
  // result. A further locale needs its constant listed here and a column with its own test in
  // look_up.
  for (const DocumentLabels* labels : {&kEnglish, &kChinese, &kMalay}) {
    if (labels->locale == locale) return *labels;
  }
  // An empty locale ends here too; there is no default language for the captions.
  return fail(AppError::validation("locale", unsupported_locale_message));
}

std::string status_label(std::string_view locale, std::string_view status) {
  return look_up(kStatuses, locale, status);
}

// Only the method table is searched, so a status such as "paid" passed here comes back unchanged.
std::string payment_method_label(std::string_view locale, std::string_view method) {
  return look_up(kPaymentMethods, locale, method);
}

}  // namespace tallowen::printing
