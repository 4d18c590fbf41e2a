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

struct DashboardMetric {
  std::string key;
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

// Twelve "%Y-%m" month keys ending with the given month, oldest first.
std::vector<std::string> last_twelve_months(int year, unsigned month);

// Reads the whole payload; writes nothing.
Result<BootstrapPayload> load_bootstrap_payload(db::Pool& pool);

}  // namespace tallowen::bootstrap
