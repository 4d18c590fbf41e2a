#pragma once
// Recurring invoices: a profile describes an invoice that repeats for one
// customer of a company (a schedule, a status, whether generated invoices are
// issued at once, and the invoice's contents as a template); the generation
// turns due profiles into invoices, one per scheduled date, never twice.
//
// Profiles (save, list, archive, restore): every input is checked first
// (AppError::Validation naming its field; nothing read or written); a save,
// archive or restore then writes in one BEGIN IMMEDIATE transaction on one
// pooled connection and reads its answer inside it, so a stored change is
// never answered as a failure. A stale revision, another company's profile,
// an archived profile on update or archive or a live one on restore is the
// conflict error. Archive and restore write their audit row in the same
// transaction; a save writes none. Database failures are the database error.
//
// Generation (evaluate): each occurrence is one write transaction on one
// pooled connection: the claim of its (profile, date) run, the invoice
// (written by the draft saver's writer and, when the profile says so, issued
// by the issuing step), the run's outcome and the profile's advance commit
// together or not at all. The run table keeps one row per profile and date,
// so evaluations running at once (the start-up pass and the page's button)
// make one invoice per date. A refusal of one occurrence is recorded on its
// run and the profile moves on past it; a failure of one profile never keeps
// the others from being evaluated.
//
// Use cases may run on any thread.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "application/sales_documents/document_inputs.hpp"
#include "domain/app_error.hpp"
#include "domain/record_fields.hpp"
#include "domain/recurring/schedule.hpp"
#include "infrastructure/database/connection.hpp"
#include "infrastructure/database/pool.hpp"

namespace tallowen::recurring {

// Whether a profile still generates invoices, as stored and answered.
enum class RecurringStatus { Active, Paused, Completed };

// What became of one scheduled run, as stored and answered.
enum class RecurringRunStatus { Created, Skipped, Failed };

}  // namespace tallowen::recurring

template <>
struct tallowen::fields::EnumTexts<tallowen::recurring::RecurringStatus> {
  using S = tallowen::recurring::RecurringStatus;
  static constexpr std::array<std::pair<std::string_view, S>, 3> values = {
      {{"active", S::Active}, {"paused", S::Paused}, {"completed", S::Completed}}};
};

template <>
struct tallowen::fields::EnumTexts<tallowen::recurring::RecurringRunStatus> {
  using S = tallowen::recurring::RecurringRunStatus;
  static constexpr std::array<std::pair<std::string_view, S>, 3> values = {
      {{"created", S::Created}, {"skipped", S::Skipped}, {"failed", S::Failed}}};
};

namespace tallowen::recurring {

using fields::field;
using sales_documents::SaveDocumentLineInput;

// --- the stored template -------------------------------------------------------

// The contents of every invoice a profile generates. Stored with the profile
// as compact JSON, keys in this order, absent optional texts as null. Read
// (from a save input or from the stored text) with keys in any order,
// unknown keys skipped, the four optional texts missing or null;
// currencyCode, dueDays and lines are required.
struct RecurringTemplate {
  std::string currency_code;
  std::int64_t due_days = 0;
  std::optional<std::string> customer_reference;
  std::optional<std::string> customer_notes;
  std::optional<std::string> internal_notes;
  std::optional<std::string> terms;
  std::vector<SaveDocumentLineInput> lines;

  using T = RecurringTemplate;
  static constexpr std::string_view record_name = "RecurringTemplate";
  static constexpr auto fields = std::make_tuple(
      field("currency_code", &T::currency_code), field("due_days", &T::due_days),
      field("customer_reference", &T::customer_reference), field("customer_notes", &T::customer_notes),
      field("internal_notes", &T::internal_notes), field("terms", &T::terms), field("lines", &T::lines));
};

// The stored text of a template: compact JSON in the order above.
std::string serialize_recurring_template(const RecurringTemplate& recurring_template);

// A stored template text read back; the reading failure as text.
std::expected<RecurringTemplate, std::string> read_recurring_template(std::string_view stored_text);

// --- profiles -----------------------------------------------------------------

// A profile's name.
inline constexpr fields::FieldRule profile_name_rule = fields::single_line(160);

struct SaveRecurringProfileInput {
  std::string company_id;
  std::optional<std::string> id;
  std::optional<std::int64_t> revision;
  std::string customer_id;
  std::string name;
  std::string frequency;
  std::int64_t interval_value = 0;
  std::string start_date;
  std::optional<std::string> end_date;
  std::string status;
  bool auto_issue = false;
  RecurringTemplate template_;

  using I = SaveRecurringProfileInput;
  static constexpr std::string_view record_name = "SaveRecurringProfileInput";
  static constexpr auto fields = std::make_tuple(
      field("company_id", &I::company_id).as(fields::id()), field("id", &I::id), field("revision", &I::revision),
      field("customer_id", &I::customer_id), field("name", &I::name).as(profile_name_rule),
      field("frequency", &I::frequency).texts_of<RecurringFrequency>(),
      field("interval_value", &I::interval_value), field("start_date", &I::start_date),
      field("end_date", &I::end_date), field("status", &I::status).texts_of<RecurringStatus>(), field("auto_issue", &I::auto_issue),
      field("template", &I::template_));
};

// The archive and restore selection of one profile.
struct RecurringArchiveInput {
  std::string company_id;
  std::string id;
  std::int64_t revision = 0;

  using I = RecurringArchiveInput;
  static constexpr std::string_view record_name = "RecurringArchiveInput";
  static constexpr auto fields =
      std::make_tuple(field("company_id", &I::company_id).as(fields::id()), field("id", &I::id).as(fields::id()),
                      field("revision", &I::revision));
};

struct RecurringProfileRecord {
  std::string id;
  std::string customer_id;
  std::string customer_name;
  std::string name;
  RecurringFrequency frequency{};
  std::int64_t interval_value = 0;
  std::string start_date;
  std::optional<std::string> end_date;
  std::string next_run_date;
  std::optional<std::string> last_run_date;
  RecurringStatus status{};
  bool auto_issue = false;
  std::int64_t revision = 0;
  std::string template_json;
  std::int64_t run_count = 0;
  std::string updated_at;
  bool is_archived = false;

  using R = RecurringProfileRecord;
  static constexpr auto fields = std::make_tuple(
      field("id", &R::id), field("customer_id", &R::customer_id), field("customer_name", &R::customer_name),
      field("name", &R::name), field("frequency", &R::frequency), field("interval_value", &R::interval_value),
      field("start_date", &R::start_date), field("end_date", &R::end_date),
      field("next_run_date", &R::next_run_date), field("last_run_date", &R::last_run_date),
      field("status", &R::status), field("auto_issue", &R::auto_issue), field("revision", &R::revision),
      field("template_json", &R::template_json), field("run_count", &R::run_count),
      field("updated_at", &R::updated_at), field("is_archived", &R::is_archived));
};

// The company's profiles, archived ones only or live ones only, by status
// (active, paused, then the rest) and next run date. Identifiers are used as
// passed (no checks).
Result<std::vector<RecurringProfileRecord>> load_recurring_profiles(db::Pool& pool, std::string_view company_id,
                                                                    bool archived);

// Command recurring_profile_list (`archived` absent: the live profiles).
Result<std::vector<RecurringProfileRecord>> recurring_profile_list(db::Pool& pool, std::string_view company_id,
                                                                   std::optional<bool> archived);

// Command recurring_profile_save: creates a profile (no revision; under the
// given id when one is sent, else a new one; its first occurrence is its
// start date, even a past one) or updates the live profile of that id and
// revision (revision + 1). An updated profile that has already run keeps
// its place: its next date is its last processed date advanced under the new
// frequency and interval, whatever the start date says. Checks, in order,
// the first failure answered:
//  companyId required_id; name required_text (profile_name_rule); startDate and
//  endDate entered dates (validation::validate_entry_date); an end date before the start
//  "End date must not be before the start date." (endDate); frequency
//  weekly/monthly/quarterly/yearly/custom ("Choose a valid recurring
//  frequency."); intervalValue 1..365 ("Interval must be between 1 and
//  365."); status active/paused/completed ("Choose a valid recurring
//  status."); the template's dueDays 0..3650 and at least one line ("Add at
//  least one line and a valid due-day offset.", template); its currencyCode
//  three bytes long ("Use a three-letter currency code.", currencyCode; the
//  lines and texts are checked by the draft saver at each generation); then,
//  in the transaction, the customer a live, unarchived customer of the
//  company (not found); a stored last run date that is not a date or a next
//  date out of range (the schedule errors); an update that misses or an id
//  already taken (conflict). Answers the saved profile.
Result<RecurringProfileRecord> recurring_profile_save(db::Pool& pool, SaveRecurringProfileInput input);

// Archive: the live profile of that revision gets deleted_at and becomes
// paused; restore: the archived one loses deleted_at and stays paused. Both
// raise the revision and write the audit row. companyId, id required_text
// (64). Answer null.
Status set_recurring_profile_archived(db::Pool& pool, RecurringArchiveInput input, bool archived);
Status recurring_profile_archive(db::Pool& pool, RecurringArchiveInput input);
Status recurring_profile_restore(db::Pool& pool, RecurringArchiveInput input);

// --- generation ---------------------------------------------------------------

struct RecurringEvaluation {
  std::int64_t created = 0;          // runs that produced an invoice
  std::int64_t failed = 0;           // runs recorded as failed
  std::int64_t skipped_existing = 0;  // scheduled dates whose run already existed

  using E = RecurringEvaluation;
  static constexpr auto fields = std::make_tuple(field("created", &E::created), field("failed", &E::failed),
                                                 field("skipped_existing", &E::skipped_existing));
};

// The error codes of failed runs.
inline constexpr std::string_view run_generation_failed = "generation_failed";  // no invoice was made
inline constexpr std::string_view run_issue_failed = "issue_failed";  // the invoice stays a draft, linked

// The due profiles read first, at most 100 in next_run_date order (the
// start-up benchmark runs the same text raw). Parameters: the through date,
// then for due_of_company the company.
namespace recurring_sql {
#define TALLOWEN_DUE_SELECT                                                                                    \
  "SELECT id, company_id, customer_id, frequency, interval_value, end_date, template_json, auto_issue "      \
  "FROM recurring_profiles WHERE status = 'active' AND next_run_date <= ? AND deleted_at IS NULL "
inline constexpr std::string_view due_of_company =
    TALLOWEN_DUE_SELECT "AND company_id = ? ORDER BY next_run_date LIMIT 100";
inline constexpr std::string_view due_of_all = TALLOWEN_DUE_SELECT "ORDER BY next_run_date LIMIT 100";
#undef TALLOWEN_DUE_SELECT
}  // namespace recurring_sql

// Generates the invoices of the active, live profiles whose next run date is
// on or before `through_date` (of one company, or of all when absent): at
// most 100 profiles per call, by next run date, each finished before the
// next, and at most 24 occurrences of each, stopping at the first date after
// `through_date` or after the profile's end date. Per occurrence:
//  1. a date whose run already exists is counted in skippedExisting and
//     passed over without touching the profile;
//  2. the invoice draft is built from the stored template (issue date the
//     scheduled date, due date dueDays later, the template's currency, texts
//     and lines with fresh line ids, the customer's details from the
//     customer record, the default presentation);
//  3. in one transaction: the run is claimed (a run claimed meanwhile by
//     another evaluation is counted in skippedExisting); the draft is written
//     and, with auto-issue, issued; the run is recorded as created with its
//     invoice, as failed with "generation_failed" when no invoice was made (a
//     template that cannot be read, a due date out of range, any refusal of
//     the draft's checks), or as failed with "issue_failed" and the draft
//     linked when the issuing step refused (for example stock that would go
//     negative), the draft staying for the user to issue; the profile
//     advances from that date (last and next run dates, revision + 1),
//     completed when the next date passes the end date or leaves the
//     supported range, and never moved back behind a date that an
//     evaluation running at the same time has already processed.
// `through_date` not an ISO date: "Use a valid ISO date." on throughDate.
// A database failure stops that profile with nothing of its occurrence
// written (a later evaluation generates the date); the other profiles are
// still evaluated, and the first such failure is then the answer. Each
// occurrence is its own write transaction, and the writers that began to
// wait during one go before the next: other writes interleave with a long
// catch-up.
Result<RecurringEvaluation> evaluate_recurring_profiles(db::Pool& pool, const std::optional<std::string>& company_id,
                                                        std::string_view through_date);

// Command recurring_evaluate: one company (used as passed) through the
// page's date.
Result<RecurringEvaluation> recurring_evaluate(db::Pool& pool, std::string_view company_id,
                                               std::string_view through_date);

struct RecurringRunRecord {
  std::string id;
  std::string profile_id;
  std::string profile_name;
  std::string scheduled_date;
  std::optional<std::string> invoice_id;
  std::optional<std::string> invoice_number;  // absent while the invoice is an unnumbered draft
  RecurringRunStatus status{};
  std::optional<std::string> error_code;
  std::string created_at;

  using R = RecurringRunRecord;
  static constexpr auto fields = std::make_tuple(
      field("id", &R::id), field("profile_id", &R::profile_id), field("profile_name", &R::profile_name),
      field("scheduled_date", &R::scheduled_date), field("invoice_id", &R::invoice_id),
      field("invoice_number", &R::invoice_number), field("status", &R::status),
      field("error_code", &R::error_code), field("created_at", &R::created_at));
};

// Command recurring_run_list: the newest 200 runs of the company's profiles
// (archived profiles included), by scheduled date then claim time, newest
// first. The company is used as passed.
Result<std::vector<RecurringRunRecord>> recurring_run_list(db::Pool& pool, std::string_view company_id);

}  // namespace tallowen::recurring
