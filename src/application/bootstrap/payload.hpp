#pragma once
// The start-up payload: preferences, the companies with the active one
// marked, and the active company's dashboard.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "application/financial_common/invoice_status.hpp"
#include "domain/record_fields.hpp"
#include "infrastructure/database/pool.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::bootstrap {

using fields::field;

struct Money {
  std::int64_t minor_units = 0;
  std::string currency_code;
  static constexpr auto fields =
      std::make_tuple(field("minor_units", &Money::minor_units), field("currency_code", &Money::currency_code));
};

struct CompanySummaryRecord {
  std::string id;
  std::string name;
  std::string currency_code;
  bool is_active = false;
  static constexpr auto fields =
      std::make_tuple(db::field("id", &CompanySummaryRecord::id), db::field("name", &CompanySummaryRecord::name),
                      db::field("currency_code", &CompanySummaryRecord::currency_code),
                      db::field("is_active", &CompanySummaryRecord::is_active));
};

struct RecentInvoiceRecord {
  std::string id;
  std::string invoice_number;
  std::string customer_name;
  std::string issue_date;
  std::string due_date;
  std::int64_t total = 0;
  std::int64_t balance = 0;
  std::string currency_code;
  financial_common::DocumentStatus status{};
  static constexpr auto fields = std::make_tuple(
      db::field("id", &RecentInvoiceRecord::id), db::field("invoice_number", &RecentInvoiceRecord::invoice_number),
      db::field("customer_name", &RecentInvoiceRecord::customer_name),
      db::field("issue_date", &RecentInvoiceRecord::issue_date), db::field("due_date", &RecentInvoiceRecord::due_date),
      db::field("total", &RecentInvoiceRecord::total), db::field("balance", &RecentInvoiceRecord::balance),
      db::field("currency_code", &RecentInvoiceRecord::currency_code),
      db::field("status", &RecentInvoiceRecord::status));
};

struct UpcomingInvoiceRecord {
  std::string id;
  std::string invoice_number;
  std::string customer_name;
  std::string due_date;
  std::int64_t balance = 0;
  std::string currency_code;
  std::int64_t days_until_due = 0;
  static constexpr auto fields = std::make_tuple(
      db::field("id", &UpcomingInvoiceRecord::id), db::field("invoice_number", &UpcomingInvoiceRecord::invoice_number),
      db::field("customer_name", &UpcomingInvoiceRecord::customer_name),
      db::field("due_date", &UpcomingInvoiceRecord::due_date), db::field("balance", &UpcomingInvoiceRecord::balance),
      db::field("currency_code", &UpcomingInvoiceRecord::currency_code),
      db::field("days_until_due", &UpcomingInvoiceRecord::days_until_due));
};

// The dashboard rows as the page receives them (amounts as Money).
struct RecentInvoice {
  std::string id;
  std::string invoice_number;
  std::string customer_name;
  std::string issue_date;
  std::string due_date;
  Money total;
  Money balance;
  financial_common::DocumentStatus status{};
  static constexpr auto fields = std::make_tuple(
      field("id", &RecentInvoice::id), field("invoice_number", &RecentInvoice::invoice_number),
      field("customer_name", &RecentInvoice::customer_name), field("issue_date", &RecentInvoice::issue_date),
      field("due_date", &RecentInvoice::due_date), field("total", &RecentInvoice::total),
      field("balance", &RecentInvoice::balance), field("status", &RecentInvoice::status));
};

struct UpcomingInvoice {
  std::string id;
  std::string invoice_number;
  std::string customer_name;
  std::string due_date;
  Money balance;
  std::int64_t days_until_due = 0;
  static constexpr auto fields = std::make_tuple(
      field("id", &UpcomingInvoice::id), field("invoice_number", &UpcomingInvoice::invoice_number),
      field("customer_name", &UpcomingInvoice::customer_name), field("due_date", &UpcomingInvoice::due_date),
      field("balance", &UpcomingInvoice::balance), field("days_until_due", &UpcomingInvoice::days_until_due));
};

// The dashboard's four figures.
enum class MetricKey { Invoiced, Outstanding, Collected, Expenses };

}  // namespace tallowen::bootstrap

template <>
struct tallowen::fields::EnumTexts<tallowen::bootstrap::MetricKey> {
  static constexpr std::array<std::pair<std::string_view, tallowen::bootstrap::MetricKey>, 4> values = {
      {{"invoiced", tallowen::bootstrap::MetricKey::Invoiced},
       {"outstanding", tallowen::bootstrap::MetricKey::Outstanding},
       {"collected", tallowen::bootstrap::MetricKey::Collected},
       {"expenses", tallowen::bootstrap::MetricKey::Expenses}}};
};

namespace tallowen::bootstrap {

struct DashboardMetric {
  MetricKey key = MetricKey::Invoiced;
  std::string label;
  Money value;
  std::optional<std::int64_t> change_basis_points;
  static constexpr auto fields =
      std::make_tuple(field("key", &DashboardMetric::key), field("label", &DashboardMetric::label),
                      field("value", &DashboardMetric::value),
                      field("change_basis_points", &DashboardMetric::change_basis_points));
};

struct DashboardSummary {
  std::vector<DashboardMetric> metrics;
  std::vector<std::int64_t> monthly_revenue;
  std::vector<RecentInvoice> recent_invoices;
  std::vector<UpcomingInvoice> upcoming_invoices;
  static constexpr auto fields = std::make_tuple(
      field("metrics", &DashboardSummary::metrics), field("monthly_revenue", &DashboardSummary::monthly_revenue),
      field("recent_invoices", &DashboardSummary::recent_invoices),
      field("upcoming_invoices", &DashboardSummary::upcoming_invoices));
};

// The user's preferences: the page's language, its colour mode and its
// application theme, as preferences_update takes them. The start-up payload
// answers what app_settings holds as it is stored.
enum class Locale { En, ZhCn, MsMy };
enum class ColorTheme { Light, Dark };
enum class AppTheme { Classic, Office };

}  // namespace tallowen::bootstrap

template <>
struct tallowen::fields::EnumTexts<tallowen::bootstrap::Locale> {
  using L = tallowen::bootstrap::Locale;
  static constexpr std::array<std::pair<std::string_view, L>, 3> values = {
      {{"en", L::En}, {"zh-CN", L::ZhCn}, {"ms-MY", L::MsMy}}};
};

template <>
struct tallowen::fields::EnumTexts<tallowen::bootstrap::ColorTheme> {
  using T = tallowen::bootstrap::ColorTheme;
  static constexpr std::array<std::pair<std::string_view, T>, 2> values = {{{"light", T::Light}, {"dark", T::Dark}}};
};

template <>
struct tallowen::fields::EnumTexts<tallowen::bootstrap::AppTheme> {
  using T = tallowen::bootstrap::AppTheme;
  static constexpr std::array<std::pair<std::string_view, T>, 2> values = {
      {{"classic", T::Classic}, {"office", T::Office}}};
};

namespace tallowen::bootstrap {

struct BootstrapPayload {
  std::optional<std::string> active_company_id;
  std::vector<CompanySummaryRecord> companies;
  std::optional<DashboardSummary> dashboard;
  std::string platform;
  std::string app_version;
  std::string locale;
  std::string theme;
  std::string app_theme;
  static constexpr auto fields = std::make_tuple(
      field("active_company_id", &BootstrapPayload::active_company_id),
      field("companies", &BootstrapPayload::companies),
      field("dashboard", &BootstrapPayload::dashboard), field("platform", &BootstrapPayload::platform),
      field("app_version", &BootstrapPayload::app_version), field("locale", &BootstrapPayload::locale),
      field("theme", &BootstrapPayload::theme), field("app_theme", &BootstrapPayload::app_theme));
};

// The loader's statements (the benchmark of the payload runs the same texts
// raw).
namespace payload_sql {
// Parameter: the setting's key.
inline constexpr std::string_view setting = "SELECT value FROM app_settings WHERE key = ?";
// Parameter: the active company id (NULL when none).
inline constexpr std::string_view companies =
    "SELECT id, name, currency_code, CASE WHEN id = ? THEN TRUE ELSE FALSE END AS is_active "
    "FROM companies WHERE deleted_at IS NULL ORDER BY name";
// Parameter: the active company id.
inline constexpr std::string_view company_currency =
    "SELECT currency_code FROM companies WHERE id = ? AND deleted_at IS NULL";
// The four sums and whether they are exact, from the sums the database keeps
// per company, currency, kind, stored status and month (dashboard_sums);
// parameters: the company id and its currency. Every sum counts only amounts
// in the company's own currency: amounts in other currencies cannot be added
// to them. `exact` is false once a kept sum of the company's currency has
// left the 64-bit range (it is then no longer an integer); the figures are
// then summed over the rows by the statements below.
inline constexpr std::string_view kept_figures =
    "SELECT COALESCE(checked_sum(CASE WHEN kind = 'invoice' AND status NOT IN ('draft', 'void') THEN amount END), 0) "
    "AS invoiced, COALESCE(checked_sum(CASE WHEN kind = 'invoice' "
    "AND status IN " TALLOWEN_OPEN_INVOICE_STATUSES " THEN balance END), 0) AS outstanding, "
    "COALESCE(checked_sum(CASE WHEN kind = 'payment' AND status = 'posted' THEN amount END), 0) AS collected, "
    "COALESCE(checked_sum(CASE WHEN kind = 'expense' THEN amount END), 0) AS expenses, "
    "COALESCE(min(typeof(amount) = 'integer' AND typeof(balance) = 'integer'), TRUE) AS exact "
    "FROM dashboard_sums WHERE company_id = ? AND currency_code = ?";
// The invoiced value per month key of the issue date from the kept sums, when
// they are exact; parameters: the company id, its currency and the oldest
// month key ("%Y-%m").
inline constexpr std::string_view kept_monthly_revenue =
    "SELECT month, checked_sum(amount) AS total FROM dashboard_sums WHERE company_id = ? AND currency_code = ? "
    "AND kind = 'invoice' AND status NOT IN ('draft', 'void') AND month >= ? GROUP BY month";
// The same four sums over the rows themselves; parameters: the company id and
// its currency.
inline constexpr std::string_view invoiced =
    "SELECT COALESCE(checked_sum(total_minor), 0) FROM invoices WHERE company_id = ? AND currency_code = ? "
    "AND deleted_at IS NULL AND status NOT IN ('draft', 'void')";
inline constexpr std::string_view outstanding =
    "SELECT COALESCE(checked_sum(balance_minor), 0) FROM invoices WHERE company_id = ? AND currency_code = ? "
    "AND deleted_at IS NULL AND status IN " TALLOWEN_OPEN_INVOICE_STATUSES;
inline constexpr std::string_view collected =
    "SELECT COALESCE(checked_sum(amount_minor), 0) FROM payments WHERE company_id = ? AND currency_code = ? "
    "AND deleted_at IS NULL AND status = 'posted'";
inline constexpr std::string_view expenses =
    "SELECT COALESCE(checked_sum(amount_minor + tax_minor), 0) FROM expenses WHERE company_id = ? AND currency_code = ? "
    "AND deleted_at IS NULL";
// Parameter: the company id.
inline constexpr std::string_view recent_invoices =
    "SELECT id, COALESCE(invoice_number, 'Draft') AS invoice_number, customer_name_snapshot AS customer_name, "
    "issue_date, due_date, total_minor AS total, balance_minor AS balance, currency_code, "
    TALLOWEN_SHOWN_INVOICE_STATUS " AS status "
    "FROM invoices WHERE company_id = ? AND deleted_at IS NULL ORDER BY updated_at DESC LIMIT 8";
// Parameter: the company id.
inline constexpr std::string_view upcoming_invoices =
    "SELECT id, invoice_number, customer_name_snapshot AS customer_name, due_date, balance_minor AS balance, "
    "currency_code, CAST(julianday(due_date) - julianday(date('now')) AS INTEGER) AS days_until_due "
    "FROM invoices WHERE company_id = ? AND deleted_at IS NULL AND status IN " TALLOWEN_UNPAID_INVOICE_STATUSES
    " AND balance_minor > 0 AND due_date >= date('now') ORDER BY due_date ASC LIMIT 5";
// The invoiced value per month key of the issue date over the rows
// themselves; parameters: the company id, its currency and the first day of
// the oldest month ("%Y-%m-%d"). The inner query sums per issue date in the order of its
// index, so only a few hundred daily sums are grouped into months, not every
// invoice.
inline constexpr std::string_view monthly_revenue =
    "SELECT strftime('%Y-%m', issue_date) AS month, checked_sum(day_total) AS total FROM ("
    "SELECT issue_date, checked_sum(total_minor) AS day_total FROM invoices "
    "WHERE company_id = ? AND currency_code = ? AND deleted_at IS NULL AND status NOT IN ('draft', 'void') "
    "AND issue_date >= ? GROUP BY issue_date) GROUP BY month";
}  // namespace payload_sql

// Twelve "%Y-%m" month keys ending with the given month, oldest first.
std::vector<std::string> last_twelve_months(int year, unsigned month);

// Reads the whole payload; writes nothing. On the caller's connection (a
// writer answering the payload reads it inside its own transaction) or on a
// connection of the pool.
Result<BootstrapPayload> load_bootstrap_payload(db::Connection& conn);
Result<BootstrapPayload> load_bootstrap_payload(db::Pool& pool);

}  // namespace tallowen::bootstrap
