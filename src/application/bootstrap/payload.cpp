#include "application/bootstrap/payload.hpp"

#include <fmt/format.h>

#include <ctime>
#include <map>

#include "domain/app_info.hpp"

namespace tallowen::bootstrap {

namespace {

Result<std::optional<std::string>> read_setting(db::Connection& conn, std::string_view key) {
  return db::query_value<std::string>(conn, "SELECT value FROM app_settings WHERE key = ?", key);
}

Result<std::int64_t> read_sum(db::Connection& conn, std::string_view sql, const std::string& company_id,
                              const std::string& currency) {
  auto value = db::query_value<std::int64_t>(conn, sql, company_id, currency);
  if (!value) return fail(value.error());
  return value->value_or(0);
}

// Every sum counts only amounts in the company's own currency: amounts in
// other currencies cannot be added to them.
constexpr const char* invoiced_sql =
    "SELECT COALESCE(SUM(total_minor), 0) FROM invoices WHERE company_id = ? AND currency_code = ? "
    "AND deleted_at IS NULL AND status NOT IN ('draft', 'void')";
constexpr const char* outstanding_sql =
    "SELECT COALESCE(SUM(balance_minor), 0) FROM invoices WHERE company_id = ? AND currency_code = ? "
    "AND deleted_at IS NULL AND status IN ('issued', 'partially_paid', 'overdue')";
constexpr const char* collected_sql =
    "SELECT COALESCE(SUM(amount_minor), 0) FROM payments WHERE company_id = ? AND currency_code = ? "
    "AND deleted_at IS NULL AND status = 'posted'";
constexpr const char* expenses_sql =
    "SELECT COALESCE(SUM(amount_minor + tax_minor), 0) FROM expenses WHERE company_id = ? AND currency_code = ? "
    "AND deleted_at IS NULL";

struct MonthTotal {
  std::string month;
  std::int64_t total = 0;
  static constexpr auto fields =
      std::make_tuple(db::field("month", &MonthTotal::month), db::field("total", &MonthTotal::total));
};

Result<DashboardSummary> load_dashboard(db::Connection& conn, const std::string& company_id,
                                        const std::string& currency) {
  DashboardSummary summary;
  struct MetricDef {
    const char* key;
    const char* label;
    const char* sql;
  };
  static constexpr MetricDef metric_defs[] = {{"invoiced", "Total invoiced", invoiced_sql},
                                              {"outstanding", "Outstanding", outstanding_sql},
                                              {"collected", "Collected", collected_sql},
                                              {"expenses", "Expenses", expenses_sql}};
  for (const auto& def : metric_defs) {
    auto sum = read_sum(conn, def.sql, company_id, currency);
    if (!sum) return fail(sum.error());
    summary.metrics.push_back({def.key, def.label, Money{*sum, currency}, std::nullopt});
  }

  auto recent = db::query_all<RecentInvoiceRecord>(
      conn,
      "SELECT id, COALESCE(invoice_number, 'Draft') AS invoice_number, customer_name_snapshot AS customer_name, "
      "issue_date, due_date, total_minor AS total, balance_minor AS balance, currency_code, status "
      "FROM invoices WHERE company_id = ? AND deleted_at IS NULL ORDER BY updated_at DESC LIMIT 8",
      company_id);
  if (!recent) return fail(recent.error());
  for (auto& r : *recent)
    summary.recent_invoices.push_back({std::move(r.id), std::move(r.invoice_number), std::move(r.customer_name),
                                       std::move(r.issue_date), std::move(r.due_date), Money{r.total, r.currency_code},
                                       Money{r.balance, r.currency_code}, std::move(r.status)});

  auto upcoming = db::query_all<UpcomingInvoiceRecord>(
      conn,
      "SELECT id, invoice_number, customer_name_snapshot AS customer_name, due_date, balance_minor AS balance, "
      "currency_code, CAST(julianday(due_date) - julianday(date('now')) AS INTEGER) AS days_until_due "
      "FROM invoices WHERE company_id = ? AND deleted_at IS NULL AND status IN ('issued', 'partially_paid') "
      "AND balance_minor > 0 AND due_date >= date('now') ORDER BY due_date ASC LIMIT 5",
      company_id);
  if (!upcoming) return fail(upcoming.error());
  for (auto& u : *upcoming)
    summary.upcoming_invoices.push_back({std::move(u.id), std::move(u.invoice_number), std::move(u.customer_name),
                                         std::move(u.due_date), Money{u.balance, u.currency_code}, u.days_until_due});

  // The twelve months end with the computer's local month; the statement's
  // lower bound is taken from the same months, so the oldest month is whole.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return fail(AppError::internal());
  const auto months = last_twelve_months(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1));
  auto rows = db::query_all<MonthTotal>(
      conn,
      "SELECT strftime('%Y-%m', issue_date) AS month, SUM(total_minor) AS total FROM invoices "
      "WHERE company_id = ? AND currency_code = ? AND deleted_at IS NULL AND status NOT IN ('draft', 'void') "
      "AND issue_date >= ? GROUP BY month",
      company_id, currency, months.front() + "-01");
  if (!rows) return fail(rows.error());
  std::map<std::string, std::int64_t> by_month;
  for (const auto& row : *rows) by_month[row.month] = row.total;
  for (const auto& key : months) {
    auto it = by_month.find(key);
    summary.monthly_revenue.push_back(it == by_month.end() ? 0 : it->second);
  }
  return summary;
}

}  // namespace

std::vector<std::string> last_twelve_months(int year, unsigned month) {
  std::vector<std::string> out;
  long index = static_cast<long>(year) * 12 + static_cast<long>(month) - 1;
  for (long i = 11; i >= 0; --i) {
    const long m = index - i;
    out.push_back(fmt::format("{:04}-{:02}", m / 12, m % 12 + 1));
  }
  return out;
}

Result<BootstrapPayload> load_bootstrap_payload(db::Pool& pool) {
  auto conn = pool.acquire();
  if (!conn) return fail(conn.error());
  BootstrapPayload payload;

  auto locale = read_setting(**conn, "locale");
  if (!locale) return fail(locale.error());
  auto theme = read_setting(**conn, "theme");
  if (!theme) return fail(theme.error());
  auto app_theme = read_setting(**conn, "app_theme");
  if (!app_theme) return fail(app_theme.error());
  auto active = read_setting(**conn, "active_company_id");
  if (!active) return fail(active.error());
  payload.active_company_id = *active;

  auto companies = db::query_all<CompanySummaryRecord>(
      **conn,
      "SELECT id, name, currency_code, CASE WHEN id = ? THEN TRUE ELSE FALSE END AS is_active "
      "FROM companies WHERE deleted_at IS NULL ORDER BY name",
      payload.active_company_id);
  if (!companies) return fail(companies.error());
  payload.companies = std::move(*companies);

  if (payload.active_company_id) {
    auto currency = db::query_value<std::string>(
        **conn, "SELECT currency_code FROM companies WHERE id = ? AND deleted_at IS NULL", *payload.active_company_id);
    if (!currency) return fail(currency.error());
    if (!*currency) return fail(AppError::not_found());
    auto dashboard = load_dashboard(**conn, *payload.active_company_id, **currency);
    if (!dashboard) return fail(dashboard.error());
    payload.dashboard = std::move(*dashboard);
  }

  payload.platform = app_platform;
  payload.app_version = app_version;
  payload.locale = locale->value_or("en");
  payload.theme = theme->value_or("light");
  payload.app_theme = app_theme->value_or("office");
  return payload;
}

}  // namespace tallowen::bootstrap
