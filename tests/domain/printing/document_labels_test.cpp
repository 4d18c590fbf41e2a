/*
 * Pins the wording that printed documents take from a locale code. document_labels turns an exact
 * code into a whole set of labels or refuses it with a validation error, so these tests check for
 * success before reading through the result, except where the code is already known to be
 * supported. status_label and payment_method_label translate one stored value at a time and have
 * no refusal: a value they do not know comes back as it was stored.
 */
#include "domain/printing/document_labels.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tallowen::printing {
namespace {

TEST(DocumentLabels, ThreeLocalesByExactCode) {
  const struct {
    const char* locale;
    const char* invoice;
    const char* balance_due;
    const char* page;
    const char* shipping;
    const char* available_customer_credit;
  } cases[] = {
      {"en", "INVOICE", "Balance due", "Page", "Shipping / charges", "Available customer credit"},
      {"zh-CN", "发票", "应付余额", "第", "运费／附加费", "可用客户余额"},
      {"ms-MY", "INVOIS", "Baki perlu dibayar", "Halaman", "Penghantaran / caj", "Kredit pelanggan tersedia"},
  };
  for (const auto& c : cases) {
    const Result<DocumentLabels> labels = document_labels(c.locale);
    // An assertion that ends the test, because the lines below read through the result.
    ASSERT_TRUE(labels.has_value()) << c.locale;
    EXPECT_EQ(labels->locale, c.locale);
    EXPECT_EQ(labels->invoice, c.invoice);
    EXPECT_EQ(labels->balance_due, c.balance_due);
    EXPECT_EQ(labels->page, c.page);
    EXPECT_EQ(labels->shipping_charges, c.shipping);
    EXPECT_EQ(labels->available_customer_credit, c.available_customer_credit);
  }
  const DocumentLabels zh = *document_labels("zh-CN");
  EXPECT_EQ(zh.credit_note, "贷项通知单");
  EXPECT_EQ(zh.tax_number, "税号");
  EXPECT_EQ(zh.inclusive, "含税");
  const DocumentLabels ms = *document_labels("ms-MY");
  EXPECT_EQ(ms.quote, "SEBUT HARGA");
  EXPECT_EQ(ms.rounding, "Pelarasan pembundaran");
  EXPECT_EQ(ms.tax_number, "No. cukai");
}

// Walks the struct as a run of string views, so a label left out of one locale's table shows up
// here without being named. This needs DocumentLabels to hold nothing but std::string_view
// members.
TEST(DocumentLabels, EveryLabelIsFilledInEveryLocale) {
  for (const char* locale : {"en", "zh-CN", "ms-MY"}) {
    const DocumentLabels labels = *document_labels(locale);
    const auto* first = reinterpret_cast<const std::string_view*>(&labels);
    constexpr std::size_t count = sizeof(DocumentLabels) / sizeof(std::string_view);
    // Adding or removing a label changes the size and stops the build here until the count is
    // brought up to date.
    static_assert(count == 48, "the locale and 47 labels");
    // The index in the failure message follows the order in which the members are declared.
    for (std::size_t i = 0; i < count; ++i) EXPECT_FALSE(first[i].empty()) << locale << " label " << i;
  }
}

TEST(DocumentLabels, OtherLocalesAreRefused) {
  // Nothing is normalized before the lookup: another letter case, a space on either side, a bare
  // language such as "zh" or an added region such as "en-US" each miss.
  for (const char* locale : {"en-US", "EN", " en", "en ", "zh-cn", "zh", "ms", "", "fr"}) {
    EXPECT_EQ(document_labels(locale), fail(AppError::validation("locale", "Use a supported document locale.")))
        << '"' << locale << '"';
  }
}

// Unlike document_labels, an unknown locale is not an error here. An unknown status is returned
// unchanged whatever the locale, so "expired" stays "expired" under zh-CN and is not put in
// capitals under en.
TEST(StatusLabel, TranslatedOrPrintedAsStored) {
  const struct {
    const char* locale;
    const char* status;
    const char* text;
  } cases[] = {
      {"en", "overdue", "OVERDUE"},
      {"zh-CN", "overdue", "逾期"},
      {"ms-MY", "overdue", "Tertunggak"},
      {"en", "partially_paid", "PARTIALLY PAID"},
      {"ms-MY", "partially_applied", "Digunakan sebahagian"},
      {"zh-CN", "reversed", "已冲销"},
      {"ms-MY", "draft", "Draf"},
      {"xx", "void", "VOID"},  // any other locale reads the English column
      {"en", "accepted", "accepted"},
      {"zh-CN", "expired", "expired"},
      {"ms-MY", "rejected", "rejected"},
      {"en", "PAID", "PAID"},  // values are matched exactly
  };
  for (const auto& c : cases) EXPECT_EQ(status_label(c.locale, c.status), c.text) << c.locale << ' ' << c.status;
}

// "paypal" has the same text in the three locales but is still a known method, as its capitals
// show; "other" is not known and comes back as stored.
TEST(PaymentMethodLabel, TranslatedOrPrintedAsStored) {
  const struct {
    const char* locale;
    const char* method;
    const char* text;
  } cases[] = {
      {"en", "card", "Credit / debit card"},
      {"zh-CN", "card", "信用卡／借记卡"},
      {"ms-MY", "bank_transfer", "Pindahan bank"},
      {"zh-CN", "e_wallet", "电子钱包"},
      {"en", "paypal", "PayPal"},
      {"zh-CN", "paypal", "PayPal"},
      {"ms-MY", "paypal", "PayPal"},
      {"ms-MY", "other", "other"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(payment_method_label(c.locale, c.method), c.text) << c.locale << ' ' << c.method;
  }
}

}  // namespace
}  // namespace tallowen::printing
