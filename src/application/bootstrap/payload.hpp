#pragma once
// The start-up payload: preferences, the companies with the active one
// marked, and the active company's dashboard.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "domain/record_fields.hpp"
#include "infrastructure/database/pool.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::bootstrap {

using fields::out;

struct Money {
  std::int64_t minor_units = 0;
  std::string currency_code;
  static constexpr auto json_fields =
      std::make_tuple(out("minorUnits", &Money::minor_units), out("currencyCode", &Money::currency_code));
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
  std::string status;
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
  std::string status;
  static constexpr auto json_fields = std::make_tuple(
      out("id", &RecentInvoice::id), out("invoiceNumber", &RecentInvoice::invoice_number),
      out("customerName", &RecentInvoice::customer_name), out("issueDate", &RecentInvoice::issue_date),
      out("dueDate", &RecentInvoice::due_date), out("total", &RecentInvoice::total),
      out("balance", &RecentInvoice::balance), out("status", &RecentInvoice::status));
};

struct UpcomingInvoice {
  std::string id;
  std::string invoice_number;
  std::string customer_name;
  std::string due_date;
  Money balance;
  std::int64_t days_until_due = 0;
  static constexpr auto json_fields = std::make_tuple(
      out("id", &UpcomingInvoice::id), out("invoiceNumber", &UpcomingInvoice::invoice_number),
      out("customerName", &UpcomingInvoice::customer_name), out("dueDate", &UpcomingInvoice::due_date),
      out("balance", &UpcomingInvoice::balance), out("daysUntilDue", &UpcomingInvoice::days_until_due));
};

struct DashboardMetric {
  std::string key;
  std::string label;
  Money value;
  std::optional<std::int64_t> change_basis_points;
  static constexpr auto json_fields =
      std::make_tuple(out("key", &DashboardMetric::key), out("label", &DashboardMetric::label),
                      out("value", &DashboardMetric::value),
                      out("changeBasisPoints", &DashboardMetric::change_basis_points));
};

struct DashboardSummary {
  std::vector<DashboardMetric> metrics;
  std::vector<std::int64_t> monthly_revenue;
  std::vector<RecentInvoice> recent_invoices;
  std::vector<UpcomingInvoice> upcoming_invoices;
  static constexpr auto json_fields = std::make_tuple(
      out("metrics", &DashboardSummary::metrics), out("monthlyRevenue", &DashboardSummary::monthly_revenue),
      out("recentInvoices", &DashboardSummary::recent_invoices),
      out("upcomingInvoices", &DashboardSummary::upcoming_invoices));
};

struct BootstrapPayload {
  std::optional<std::string> active_company_id;
  std::vector<CompanySummaryRecord> companies;
  std::optional<DashboardSummary> dashboard;
  std::string platform;
  std::string app_version;
  std::string locale;
  std::string theme;
  std::string app_theme;
  static constexpr auto json_fields = std::make_tuple(
      out("activeCompanyId", &BootstrapPayload::active_company_id), out("companies", &BootstrapPayload::companies),
      out("dashboard", &BootstrapPayload::dashboard), out("platform", &BootstrapPayload::platform),
      out("appVersion", &BootstrapPayload::app_version), out("locale", &BootstrapPayload::locale),
      out("theme", &BootstrapPayload::theme), out("appTheme", &BootstrapPayload::app_theme));
};

// Twelve "%Y-%m" month keys ending with the given month, oldest first.
std::vector<std::string> last_twelve_months(int year, unsigned month);

// Reads the whole payload; writes nothing.
Result<BootstrapPayload> load_bootstrap_payload(db::Pool& pool);

}  // namespace tallowen::bootstrap
