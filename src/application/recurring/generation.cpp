#include "application/recurring/recurring.hpp"
#include "application/sales_documents/document_lifecycle.hpp"
#include "application/sales_documents/draft_building.hpp"
#include "application/sales_documents/draft_saving.hpp"
#include "infrastructure/database/write_transaction.hpp"
#include "domain/recurring/schedule.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::recurring {

namespace {

// At most this many profiles per call, and this many occurrences of each.
constexpr int profiles_per_call = 100;
constexpr int occurrences_per_call = 24;
static_assert(profiles_per_call == 100, "the LIMIT of the due queries");

// What the generation reads of a due profile, once per call.
struct DueProfile {
  std::string id;
  std::string company_id;
  std::string customer_id;
  RecurringFrequency frequency{};
  std::int64_t interval_value = 0;
  std::optional<std::string> end_date;
  std::string template_json;
  bool auto_issue = false;

  using P = DueProfile;
  static constexpr auto fields = std::make_tuple(
      field("id", &P::id), field("company_id", &P::company_id), field("customer_id", &P::customer_id),
      field("frequency", &P::frequency), field("interval_value", &P::interval_value),
      field("end_date", &P::end_date), field("template_json", &P::template_json),
      field("auto_issue", &P::auto_issue));
};

constexpr std::string_view next_date_sql = "SELECT next_run_date FROM recurring_profiles WHERE id = ?";

constexpr std::string_view claim_sql =
    "INSERT OR IGNORE INTO recurring_runs (id, profile_id, scheduled_date, status, error_code, created_at) "
    "VALUES (?, ?, ?, 'failed', 'in_progress', CURRENT_TIMESTAMP)";

constexpr std::string_view created_sql =
    "UPDATE recurring_runs SET invoice_id = ?, status = 'created', error_code = NULL WHERE id = ?";

constexpr std::string_view failed_sql =
    "UPDATE recurring_runs SET invoice_id = ?, status = 'failed', error_code = ? WHERE id = ?";

// Never moves a profile back behind a date already processed by an
// evaluation running at the same time.
constexpr std::string_view advance_sql =
    "UPDATE recurring_profiles SET last_run_date = ?, next_run_date = ?, "
    "status = CASE WHEN ? THEN 'completed' ELSE status END, revision = revision + 1, "
    "updated_at = CURRENT_TIMESTAMP WHERE id = ? AND (last_run_date IS NULL OR last_run_date < ?)";

constexpr std::string_view run_list_sql =
    "SELECT rr.id, rr.profile_id, rp.name AS profile_name, rr.scheduled_date, rr.invoice_id, i.invoice_number, "
    "rr.status, rr.error_code, rr.created_at FROM recurring_runs rr "
    "JOIN recurring_profiles rp ON rp.id = rr.profile_id LEFT JOIN invoices i ON i.id = rr.invoice_id "
    "WHERE rp.company_id = ? ORDER BY rr.scheduled_date DESC, rr.created_at DESC LIMIT 200";

constexpr std::string_view run_exists_sql =
    "SELECT EXISTS(SELECT 1 FROM recurring_runs WHERE profile_id = ? AND scheduled_date = ?)";

// The draft of one occurrence, built from the stored template; absent when
// no invoice can be made (a template that cannot be read, a due date out of
// range, any refusal of the draft's checks).
Result<std::optional<sales_documents::DocumentDraft>> build_occurrence_draft(db::Pool& pool,
                                                                             const DueProfile& profile,
                                                                             const std::string& scheduled_date) {
  using Draft = std::optional<sales_documents::DocumentDraft>;
  auto contents = read_recurring_template(profile.template_json);
  if (!contents) return Draft();
  auto due_date = add_calendar_days(scheduled_date, contents->due_days);
  if (!due_date) return Draft();

  sales_documents::SaveDocumentDraftInput input;
  input.company_id = profile.company_id;
  input.kind = sales_documents::DocumentKind::Invoice;
  input.customer_id = profile.customer_id;
  input.customer_reference = std::move(contents->customer_reference);
  input.customer_notes = std::move(contents->customer_notes);
  input.internal_notes = std::move(contents->internal_notes);
  input.terms = std::move(contents->terms);
  input.issue_date = scheduled_date;
  input.due_date = std::move(*due_date);
  input.currency_code = std::move(contents->currency_code);
  input.lines = std::move(contents->lines);
  // Every invoice gets fresh line ids: a line id kept in the template would
  // belong to the first invoice made from it.
  for (auto& line : input.lines) line.id.reset();

  auto conn = TRY(pool.acquire());
  auto draft = sales_documents::build_document_draft(*conn, std::move(input));
  if (!draft) {
    if (draft.error().kind == AppError::Kind::Database) return fail(std::move(draft.error()));
    return Draft();
  }
  return Draft(std::move(*draft));
}

// Runs `work` inside a savepoint of the open transaction: its failure undoes
// only what it wrote. A database failure is passed up (and drops the whole
// transaction); any other failure is answered as false.
template <class Work>
Result<bool> within_savepoint(db::Connection& conn, Work&& work) {
  TRY(conn.exec_script("SAVEPOINT occurrence_step"));
  auto done = work();
  if (!done) {
    if (done.error().kind == AppError::Kind::Database) return fail(std::move(done.error()));
    TRY(conn.exec_script("ROLLBACK TO occurrence_step"));
  }
  TRY(conn.exec_script("RELEASE occurrence_step"));
  return static_cast<bool>(done);
}

enum class Processed { Created, Failed, Taken };

// One occurrence in one write transaction: the claim, the invoice, the run's
// outcome and the profile's advance commit together or not at all, so a
// date is taken by exactly one evaluation and a failure of the database
// leaves it to be generated by a later one.
Result<Processed> process_occurrence(db::Pool& pool, const DueProfile& profile, const std::string& date,
                                     const std::optional<sales_documents::DocumentDraft>& draft,
                                     const std::optional<std::string>& next_date) {
  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<Processed> {
    const std::string run_id = crypto::uuid_v7();
    if (TRY(db::execute(conn, claim_sql, run_id, profile.id, date)) != 1) return Processed::Taken;

    std::optional<std::string> invoice_id;
    std::optional<std::string_view> error_code = run_generation_failed;
    if (draft && TRY(within_savepoint(conn, [&] { return sales_documents::write_document_draft(conn, *draft); }))) {
      invoice_id = draft->id;
      error_code.reset();
      if (profile.auto_issue) {
        const bool issued = TRY(within_savepoint(conn, [&] {
          return sales_documents::issue_stored_draft(conn, profile.company_id, sales_documents::DocumentKind::Invoice,
                                                     draft->id, 1, "Document issued");
        }));
        // A refused issue (stock, numbering) keeps the draft, linked to its
        // run, for the user to issue.
        if (!issued) error_code = run_issue_failed;
      }
    }
    if (error_code)
      TRY(db::execute(conn, failed_sql, invoice_id, *error_code, run_id));
    else
      TRY(db::execute(conn, created_sql, *invoice_id, run_id));

    // A schedule with no further date in the supported range is complete.
    const bool completed = !next_date || (profile.end_date && *next_date > *profile.end_date);
    TRY(db::execute(conn, advance_sql, date, next_date ? *next_date : date, completed, profile.id, date));
    return error_code ? Processed::Failed : Processed::Created;
  });
}

// Up to the call's number of occurrences of one profile, from its current
// next run date.
Status evaluate_profile(db::Pool& pool, const DueProfile& profile, const std::string& through_date,
                        RecurringEvaluation& counts) {
  std::optional<std::string> scheduled;
  {
    auto conn = TRY(pool.acquire());
    scheduled = TRY(db::query_value<std::string>(*conn, next_date_sql, profile.id));
  }
  for (int occurrence = 0; scheduled && occurrence < occurrences_per_call; ++occurrence) {
    const std::string date = *scheduled;
    if (date > through_date || (profile.end_date && date > *profile.end_date)) break;
    auto advanced = advance_recurring_date(date, profile.frequency, profile.interval_value);
    std::optional<std::string> next = advanced ? std::optional(std::move(*advanced)) : std::nullopt;
    scheduled = next;

    bool taken = false;
    {
      auto conn = TRY(pool.acquire());
      taken = TRY(db::query_value<bool>(*conn, run_exists_sql, profile.id, date)).value_or(false);
    }
    Processed processed = Processed::Taken;
    if (!taken) {
      const auto draft = TRY(build_occurrence_draft(pool, profile, date));
      processed = TRY(process_occurrence(pool, profile, date, draft, next));
      // Each occurrence commits on its own; the writers that queued while it
      // ran go before the next, so a long catch-up does not hold them off.
      db::let_waiting_writers_in();
    }
    switch (processed) {
      case Processed::Created: ++counts.created; break;
      case Processed::Failed: ++counts.failed; break;
      // Another evaluation has this date, or had it before: the profile is
      // left as it is.
      case Processed::Taken: ++counts.skipped_existing; break;
    }
  }
  return {};
}

}  // namespace

Result<RecurringEvaluation> evaluate_recurring_profiles(db::Pool& pool, const std::optional<std::string>& company_id,
                                                        std::string_view through_date) {
  TRY(validation::validate_iso_date("throughDate", through_date));
  const std::string through(through_date);
  std::vector<DueProfile> due;
  {
    auto conn = TRY(pool.acquire());
    due = company_id ? TRY(db::query_all<DueProfile>(*conn, recurring_sql::due_of_company, through, *company_id))
                     : TRY(db::query_all<DueProfile>(*conn, recurring_sql::due_of_all, through));
  }

  RecurringEvaluation counts;
  std::optional<AppError> first_failure;
  for (const auto& profile : due) {
    auto evaluated = evaluate_profile(pool, profile, through, counts);
    if (!evaluated && !first_failure) first_failure = std::move(evaluated.error());
  }
  if (first_failure) return fail(std::move(*first_failure));
  return counts;
}

Result<RecurringEvaluation> recurring_evaluate(db::Pool& pool, std::string_view company_id,
                                               std::string_view through_date) {
  return evaluate_recurring_profiles(pool, std::string(company_id), through_date);
}

Result<std::vector<RecurringRunRecord>> recurring_run_list(db::Pool& pool, std::string_view company_id) {
  auto conn = TRY(pool.acquire());
  return db::query_all<RecurringRunRecord>(*conn, run_list_sql, company_id);
}

}  // namespace tallowen::recurring
