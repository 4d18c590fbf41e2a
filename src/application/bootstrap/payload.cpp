/*
 * Builds the start-up answer by running read-only statements one after another on a single
 * database connection. The stored settings come first, because the active company id found there
 * decides which company is marked in the list and whether a dashboard is built. The dashboard then
 * needs that company's currency, which limits its sums and monthly totals. Those figures come from
 * kept sums where possible and otherwise from the rows. The first step that fails ends the load
 * with its error, so a partly filled payload is not returned.
 */
#include "application/bootstrap/payload.hpp"

#include <fmt/format.h>

#include <ctime>
#include <map>
#include <utility>

#include "domain/app_info.hpp"

namespace tallowen::bootstrap {

namespace {

// Empty when no row has the key; the caller then chooses the default.
Result<std::optional<std::string>> read_setting(db::Connection& conn, std::string_view key) {
  return db::query_value<std::string>(conn, payload_sql::setting, key);
}

Result<std::int64_t> read_sum(db::Connection& conn, std::string_view sql, const std::string& company_id,
                              const std::string& currency) {
  return TRY(db::query_value<std::int64_t>(conn, sql, company_id, currency)).value_or(0);
}

// One row per month that has matching invoices; a month without them yields no row and is filled
// in by load_dashboard.
struct MonthTotal {
  std::string month;
  std::int64_t total = 0;
  static constexpr auto fields =
      std::make_tuple(db::field("month", &MonthTotal::month), db::field("total", &MonthTotal::total));
};

struct KeptFigures {
  std::int64_t invoiced = 0;
  std::int64_t outstanding = 0;
  std::int64_t collected = 0;
  std::int64_t expenses = 0;
  bool exact = true;
  static constexpr auto fields = std::make_tuple(
      db::field("invoiced", &KeptFigures::invoiced), db::field("outstanding", &KeptFigures::outstanding),
      db::field("collected", &KeptFigures::collected), db::field("expenses", &KeptFigures::expenses),
      db::field("exact", &KeptFigures::exact));
};

// The four sums, in the order of the metrics, and the monthly totals from
// the oldest month on.
struct Figures {
  std::int64_t sums[4] = {};
  std::vector<MonthTotal> months;
};

// From the kept sums while they are exact, else summed over the rows.
Result<Figures> read_figures(db::Connection& conn, const std::string& company_id, const std::string& currency,
                             const std::string& oldest_month) {
  Figures figures;
  const auto kept = TRY(db::query_optional<KeptFigures>(conn, payload_sql::kept_figures, company_id, currency));
  // The statement aggregates without GROUP BY, so a company with no kept rows still gives one row:
  // four zeros with exact true, which is taken as the answer here.
  if (kept && kept->exact) {
    figures.sums[0] = kept->invoiced;
    figures.sums[1] = kept->outstanding;
    figures.sums[2] = kept->collected;
    figures.sums[3] = kept->expenses;
    figures.months =
        TRY(db::query_all<MonthTotal>(conn, payload_sql::kept_monthly_revenue, company_id, currency, oldest_month));
    return figures;
  }
  // Must stay in the order of Figures::sums and of metric_defs in load_dashboard, since all three
  // are matched by index alone.
  static constexpr std::string_view summed[] = {payload_sql::invoiced, payload_sql::outstanding,
                                                payload_sql::collected, payload_sql::expenses};
  for (std::size_t i = 0; i < 4; ++i) figures.sums[i] = TRY(read_sum(conn, summed[i], company_id, currency));
  // The kept sums compare month keys, but this statement compares whole issue dates, so "2023-04"
  // becomes "2023-04-01".
  figures.months =
      TRY(db::query_all<MonthTotal>(conn, payload_sql::monthly_revenue, company_id, currency, oldest_month + "-01"));
  return figures;
}

Result<DashboardSummary> load_dashboard(db::Connection& conn, const std::string& company_id,
                                        const std::string& currency) {
  DashboardSummary summary;
  // The twelve months end with the computer's local month; the monthly sums
  // start with the oldest of them, so that month is whole.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return fail(AppError::internal());
  // tm_year counts from 1900 and tm_mon from 0, hence the two offsets. The result has twelve
  // entries, so front() below is valid.
  const auto months = last_twelve_months(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1));
  const auto figures = TRY(read_figures(conn, company_id, currency, months.front()));

  static constexpr std::pair<MetricKey, const char*> metric_defs[] = {{MetricKey::Invoiced, "Total invoiced"},
                                                                      {MetricKey::Outstanding, "Outstanding"},
                                                                      {MetricKey::Collected, "Collected"},
                                                                      {MetricKey::Expenses, "Expenses"}};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& [key, label] = metric_defs[i];
    summary.metrics.push_back({key, label, Money{figures.sums[i], currency}, std::nullopt});
  }

  auto recent = TRY(db::query_all<RecentInvoiceRecord>(conn, payload_sql::recent_invoices, company_id));
  for (auto& r : recent)
    summary.recent_invoices.push_back({std::move(r.id), std::move(r.invoice_number), std::move(r.customer_name),
                                       std::move(r.issue_date), std::move(r.due_date), Money{r.total, r.currency_code},
                                       Money{r.balance, r.currency_code}, r.status});

  auto upcoming = TRY(db::query_all<UpcomingInvoiceRecord>(conn, payload_sql::upcoming_invoices, company_id));
  for (auto& u : upcoming)
    summary.upcoming_invoices.push_back({std::move(u.id), std::move(u.invoice_number), std::move(u.customer_name),
                                         std::move(u.due_date), Money{u.balance, u.currency_code}, u.days_until_due});

  // The statements have no upper month limit, so invoices dated after the current month may return
  // rows. Looking up just the twelve keys drops those and gives 0 for a month without a row,
  // keeping the list at twelve values, oldest first.
  std::map<std::string, std::int64_t> by_month;
  for (const auto& row : figures.months) by_month[row.month] = row.total;
  for (const auto& key : months) {
    auto it = by_month.find(key);
    summary.monthly_revenue.push_back(it == by_month.end() ? 0 : it->second);
  }
  return summary;
}

}  // namespace

std::vector<std::string> last_twelve_months(int year, unsigned month) {
  std::vector<std::string> out;
  // Months are counted as one running number so that subtraction crosses year ends. For 2024 and 3
  // it is 24290; eleven less is 24279, which gives year 2023, remainder 3, so "2023-04".
  long index = static_cast<long>(year) * 12 + static_cast<long>(month) - 1;
  for (long i = 11; i >= 0; --i) {
    const long m = index - i;
    out.push_back(fmt::format("{:04}-{:02}", m / 12, m % 12 + 1));
  }
  return out;
}

Result<BootstrapPayload> load_bootstrap_payload(db::Pool& pool) {
  auto conn = TRY(pool.acquire());
  return load_bootstrap_payload(*conn);
}

// Opens no transaction of its own, so it can run inside the caller's.
Result<BootstrapPayload> load_bootstrap_payload(db::Connection& conn) {
  BootstrapPayload payload;

  const auto locale = TRY(read_setting(conn, "locale"));
  const auto theme = TRY(read_setting(conn, "theme"));
  const auto app_theme = TRY(read_setting(conn, "app_theme"));
  payload.active_company_id = TRY(read_setting(conn, "active_company_id"));

  // Without an active company the parameter is NULL; the comparison is then never true and no
  // company is marked.
  payload.companies = TRY(db::query_all<CompanySummaryRecord>(conn, payload_sql::companies, payload.active_company_id));

  if (payload.active_company_id) {
    const auto currency =
        TRY(db::query_value<std::string>(conn, payload_sql::company_currency, *payload.active_company_id));
    // A stored id whose company is absent or marked deleted fails the whole load, not just the
    // dashboard.
    if (!currency) return fail(AppError::not_found());
    payload.dashboard = TRY(load_dashboard(conn, *payload.active_company_id, *currency));
  }

  payload.platform = app_platform;
  payload.app_version = app_version;
  // The defaults apply only when the setting has no row.
  payload.locale = locale.value_or("en");
  payload.theme = theme.value_or("light");
  payload.app_theme = app_theme.value_or("office");
  return payload;
}

}  // namespace tallowen::bootstrap
