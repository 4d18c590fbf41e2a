/*
 * Supplies the wording of notifications in English, Chinese and Malay, and a text key for the week
 * of a date. A locale is first turned into a Language, which then serves as the index into each
 * entry's texts and into the reminder titles, so these arrays must keep the same language order.
 * The functions keep no state and read only constant tables.
 */
#include <array>
#include <chrono>

#include <fmt/format.h>

#include "application/notifications/notifications.hpp"

namespace tallowen::notifications {

namespace {

// A body is `before` + count + `after`; texts without a count have an empty
// `before` and no count (`counted` false).
struct Texts {
  std::string_view title;
  std::string_view before;
  std::string_view after;
};

struct Entry {
  std::string_view category;
  // False makes catalog_text leave the count out and use `after` as the whole body.
  bool counted;
  // Indexed by the Language value, so the order here is fixed by that enum.
  std::array<Texts, 3> texts;  // English, Chinese, Malay
};

constexpr std::array<Entry, 8> catalog{{
    {"invoice_due_soon",
     true,
     {{{"Invoices due soon", "", " invoice(s) are due within your reminder window."},
       {"发票即将到期", "", " 张发票即将在提醒期限内到期。"},
       {"Invois hampir matang", "", " invois akan matang dalam tempoh peringatan."}}}},
    {"invoice_overdue",
     true,
     {{{"Overdue invoices", "", " invoice(s) have an outstanding overdue balance."},
       {"逾期发票", "", " 张发票仍有逾期未付余额。"},
       {"Invois tertunggak", "", " invois mempunyai baki tertunggak."}}}},
    {"quote_expiring",
     true,
     {{{"Quotes expiring soon", "", " issued quote(s) are nearing expiry."},
       {"报价单即将到期", "", " 份已开具报价单即将到期。"},
       {"Sebut harga hampir tamat", "", " sebut harga dikeluarkan hampir tamat."}}}},
    {"recurring_created",
     true,
     {{{"Recurring invoices created", "", " recurring invoice(s) were created today."},
       {"定期发票已创建", "今天已创建 ", " 张定期发票。"},
       {"Invois berulang dicipta", "", " invois berulang dicipta hari ini."}}}},
    {"recurring_failed",
     true,
     {{{"Recurring invoice needs attention", "", " recurring invoice run(s) failed today."},
       {"定期发票需要处理", "今天有 ", " 次定期发票运行失败。"},
       {"Invois berulang perlukan perhatian", "", " proses invois berulang gagal hari ini."}}}},
    {"low_stock",
     true,
     {{{"Low stock", "", " product(s) are at or below their reorder level."},
       {"库存不足", "", " 个产品已达到或低于补货阈值。"},
       {"Stok rendah", "", " produk berada pada atau di bawah aras pesanan semula."}}}},
    {"backup_reminder",
     false,
     {{{"Backup reminder", "", "No recent successful backup was found."},
       {"备份提醒", "", "未找到最近成功的备份。"},
       {"Peringatan sandaran", "", "Tiada sandaran berjaya yang terkini ditemui."}}}},
    {"timer_running",
     true,
     {{{"Timer still running", "", " project timer(s) have been running longer than configured."},
       {"计时器仍在运行", "", " 个项目计时器运行时间已超过设定值。"},
       {"Pemasa masih berjalan", "", " pemasa projek berjalan lebih lama daripada tetapan."}}}},
}};

// In the same language order as the catalog texts.
constexpr std::array<std::string_view, 3> payment_reminder_titles{"Payment reminder", "付款提醒",
                                                                  "Peringatan bayaran"};

// Needs the Language values to run from 0 to 2, because the arrays are indexed without a range
// check.
std::size_t index_of(Language language) { return static_cast<std::size_t>(language); }

}  // namespace

Language language_of(std::string_view locale) {
  // Only the exact tags match; "zh" or "ms" alone falls through to English.
  if (locale == "zh-CN") return Language::Chinese;
  if (locale == "ms-MY") return Language::Malay;
  return Language::English;
}

// Finds the entry by a linear search. For "recurring_created", 3 and Chinese the body is "今天已创建 3
// 张定期发票。" An unknown category gives an empty title and body.
NotificationText catalog_text(std::string_view category, std::int64_t count, Language language) {
  for (const auto& entry : catalog) {
    if (entry.category != category) continue;
    const Texts& t = entry.texts[index_of(language)];
    std::string body = entry.counted ? fmt::format("{}{}{}", t.before, count, t.after) : std::string(t.after);
    return {std::string(t.title), std::move(body)};
  }
  return {};
}

NotificationText payment_reminder_text(std::string_view invoice_number, const std::optional<std::string>& message,
                                       Language language) {
  // A message that is present is used as it stands, even when empty; only an absent one is
  // replaced by the sentence with the invoice number.
  return {std::string(payment_reminder_titles[index_of(language)]),
          message ? *message : fmt::format("Invoice {} needs follow-up.", invoice_number)};
}

// Gives year and ISO week as "YYYY-WW". The year can differ from that of the date: Friday
// 2027-01-01 gives "2026-53" and Monday 2024-12-30 gives "2025-01".
std::string iso_week_key(std::chrono::year_month_day date) {
  using namespace std::chrono;
  const sys_days day{date};
  // The ISO week belongs to the year of its Thursday.
  const unsigned iso_weekday = weekday{day}.iso_encoding();  // Monday 1 .. Sunday 7
  // Moves to the Thursday of the same Monday-to-Sunday week: a Friday (5) goes back one day, a
  // Monday (1) forward three.
  const sys_days thursday = day + days{4 - static_cast<int>(iso_weekday)};
  const year week_year = year_month_day{thursday}.year();
  const sys_days first_day{week_year / January / 1};
  // Counts whole weeks from 1 January to the Thursday. For 2026-12-31 that is 364 days, 364 / 7 =
  // 52, plus 1 makes week 53.
  const int week = static_cast<int>((thursday - first_day).count() / 7) + 1;
  // The zero padding keeps keys in date order when compared as text: "2026-09" sorts before
  // "2026-10".
  return fmt::format("{:04}-{:02}", static_cast<int>(week_year), week);
}

}  // namespace tallowen::notifications
