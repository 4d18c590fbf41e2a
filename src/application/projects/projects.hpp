#pragma once
// Projects: billable work for one company, with its tasks and its time.
//
// A project names the work, optionally the customer it is done for, an
// hourly rate and its currency, and a status: "planned", "active", "paused"
// or "completed" (chosen freely by a save) or "archived" (set and cleared
// only by project_set_archived; an archived project is read-only, and
// restoring makes it "active"). Tasks are named pieces of a project's work,
// "open" or "completed". Time entries record work on a project: a timer is
// started and later stopped (both ends are the database's CURRENT_TIMESTAMP,
// "YYYY-MM-DD HH:MM:SS" in UTC), a manual entry arrives finished with its
// start (an offset date-time, stored exactly as sent) and its duration (its
// end written at the start's offset). At most one timer runs per company:
// the unique index idx_time_entries_one_running decides, and a running timer
// keeps its project "active" and unarchivable. Projects, tasks and entries
// are never deleted; an entry is unbilled while its invoice_id is NULL.
//
// Every writer validates its input first (AppError::Validation naming the
// input key, or the form's field where said), then writes in one BEGIN
// IMMEDIATE transaction on one pooled connection and reads its answer by id
// inside that transaction. Failures: validation, not found, conflict (a
// stale revision, a record in the wrong state, a second running timer) and
// the database error. Reads run on a pooled connection without a
// transaction. Use cases may run on any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "domain/app_error.hpp"
#include "domain/record_fields.hpp"
#include "domain/shared_field_rules.hpp"
#include "infrastructure/database/connection.hpp"
#include "infrastructure/database/pool.hpp"

namespace tallowen::projects {

// Where a project stands, as stored and answered ("archived" only by
// project_set_archived).
enum class ProjectStatus { Planned, Active, Paused, Completed, Archived };

// Whether a task is still open, as stored and answered.
enum class ProjectTaskStatus { Open, Completed };

}  // namespace tallowen::projects

template <>
struct tallowen::fields::EnumTexts<tallowen::projects::ProjectStatus> {
  using S = tallowen::projects::ProjectStatus;
  static constexpr std::array<std::pair<std::string_view, S>, 5> values = {
      {{"planned", S::Planned}, {"active", S::Active}, {"paused", S::Paused}, {"completed", S::Completed},
       {"archived", S::Archived}}};
};

template <>
struct tallowen::fields::EnumTexts<tallowen::projects::ProjectTaskStatus> {
  using S = tallowen::projects::ProjectTaskStatus;
  static constexpr std::array<std::pair<std::string_view, S>, 2> values = {
      {{"open", S::Open}, {"completed", S::Completed}}};
};

namespace tallowen::projects {

using fields::field;

// The name of a project or of one of its tasks.
inline constexpr fields::FieldRule work_name_rule = fields::single_line(160);
// The notes of a time entry, written in a box of several lines.
inline constexpr fields::FieldRule time_notes_rule = fields::multi_line(500);

// --- projects -------------------------------------------------------------------

// One project with its unbilled work: the billable, uninvoiced seconds of
// its finished entries, the billable, uninvoiced expenses (amount + tax,
// whatever their currency) and their count, and its running entry, if any.
struct ProjectRecord {
  std::string id;
  std::optional<std::string> customer_id;
  std::optional<std::string> customer_name;
  std::string name;
  ProjectStatus status{};
  std::optional<std::int64_t> hourly_rate_minor;
  std::optional<std::string> currency_code;
  std::int64_t revision = 0;
  std::int64_t unbilled_seconds = 0;
  std::int64_t unbilled_expense_minor = 0;
  std::int64_t unbilled_expense_count = 0;
  std::optional<std::string> running_entry_id;
  std::string updated_at;

  using R = ProjectRecord;
  static constexpr auto fields = std::make_tuple(
      field("id", &R::id), field("customer_id", &R::customer_id), field("customer_name", &R::customer_name),
      field("name", &R::name), field("status", &R::status), field("hourly_rate_minor", &R::hourly_rate_minor),
      field("currency_code", &R::currency_code), field("revision", &R::revision),
      field("unbilled_seconds", &R::unbilled_seconds), field("unbilled_expense_minor", &R::unbilled_expense_minor),
      field("unbilled_expense_count", &R::unbilled_expense_count),
      field("running_entry_id", &R::running_entry_id), field("updated_at", &R::updated_at));
};

struct SaveProjectInput {
  std::string company_id;
  std::optional<std::string> id;
  std::optional<std::int64_t> revision;
  std::optional<std::string> customer_id;
  std::string name;
  std::string status;
  std::optional<std::int64_t> hourly_rate_minor;
  std::optional<std::string> currency_code;

  using I = SaveProjectInput;
  static constexpr std::string_view record_name = "SaveProjectInput";
  static constexpr auto fields = std::make_tuple(
      field("company_id", &I::company_id).as(fields::id()), field("id", &I::id),
      field("revision", &I::revision), field("customer_id", &I::customer_id),
      field("name", &I::name).as(work_name_rule), field("status", &I::status).texts_of<ProjectStatus>(),
      field("hourly_rate_minor", &I::hourly_rate_minor), field("currency_code", &I::currency_code));
};

// The live project of the company, archived or not, on the caller's
// connection; not found otherwise.
Result<ProjectRecord> load_project(db::Connection& conn, std::string_view company_id, std::string_view project_id);

// Command project_save: creates the project when `revision` is absent (under
// the given id, or a new one), else updates the project at that revision.
// Checks, in order: the rules declared beside the fields (companyId and
// name, trimmed; validation::apply_field_rules); the company
// exists and is not deleted (not found); status one of the four working
// statuses, exactly ("status", "Choose a valid project status."); a rate
// not below zero ("hourlyRate", "Hourly rate cannot be negative."); a
// three-letter currency code ("currencyCode"); a customer of the company
// that is neither archived nor deleted (not found); a project that would
// leave "active" while its timer runs ("status", "Stop the running timer
// before changing this project status."). Absent optional values are
// stored as NULL. An update that misses (stale revision, no such project,
// archived project), or a new project under an id already taken, is the
// conflict error. Writes no audit row.
Result<ProjectRecord> project_save(db::Pool& pool, SaveProjectInput input);

// Command project_list: the company's live projects, only the archived ones
// or only the others (absent: the others), most recently changed first. No
// such company: not found.
Result<std::vector<ProjectRecord>> project_list(db::Pool& pool, std::string_view company_id,
                                                std::optional<bool> archived);

// Command project_set_archived: archives a project at that revision (from
// any working status; refused while its timer runs: "project", "Stop the
// running timer before archiving this project.") or restores an archived
// one to "active", with its audit row. A miss is the conflict error.
Result<ProjectRecord> project_set_archived(db::Pool& pool, std::string_view company_id,
                                           std::string_view project_id, std::int64_t revision, bool archived);

// --- tasks -----------------------------------------------------------------------

struct ProjectTaskRecord {
  std::string id;
  std::string project_id;
  std::string name;
  ProjectTaskStatus status{};

  using R = ProjectTaskRecord;
  static constexpr auto fields = std::make_tuple(field("id", &R::id), field("project_id", &R::project_id),
                                                 field("name", &R::name), field("status", &R::status));
};

struct SaveProjectTaskInput {
  std::string company_id;
  std::string project_id;
  std::optional<std::string> id;
  std::string name;
  std::string status;

  using I = SaveProjectTaskInput;
  static constexpr std::string_view record_name = "SaveProjectTaskInput";
  static constexpr auto fields =
      std::make_tuple(field("company_id", &I::company_id), field("project_id", &I::project_id),
                      field("id", &I::id), field("name", &I::name).as(work_name_rule),
                      field("status", &I::status).texts_of<ProjectTaskStatus>());
};

// Command project_task_save: the rules declared beside the fields (the
// name, trimmed); status "open" or
// "completed", exactly ("status", "Choose a valid task status."); the
// project live, of the company and not archived (not found); then renames
// or re-states the task of that project (none: conflict), or creates one
// when no id is given. Tasks carry no revision: the last save wins.
Result<ProjectTaskRecord> project_task_save(db::Pool& pool, SaveProjectTaskInput input);

// Command project_task_list: the live tasks of a live project of the company
// (archived ones included; else not found), completed before open, each by
// name in byte order.
Result<std::vector<ProjectTaskRecord>> project_task_list(db::Pool& pool, std::string_view company_id,
                                                         std::string_view project_id);

// --- time entries and timers ---------------------------------------------------

// One time entry with its project's and task's names. The ends are stored
// texts in either form (see above); duration and end are absent while it
// runs.
struct TimeEntryRecord {
  std::string id;
  std::string project_id;
  std::string project_name;
  std::optional<std::string> task_id;
  std::optional<std::string> task_name;
  std::string started_at;
  std::optional<std::string> ended_at;
  std::optional<std::int64_t> duration_seconds;
  std::optional<std::string> notes;
  bool is_billable = false;
  std::optional<std::string> invoice_id;
  std::int64_t revision = 0;

  using R = TimeEntryRecord;
  static constexpr auto fields = std::make_tuple(
      field("id", &R::id), field("project_id", &R::project_id), field("project_name", &R::project_name),
      field("task_id", &R::task_id), field("task_name", &R::task_name), field("started_at", &R::started_at),
      field("ended_at", &R::ended_at), field("duration_seconds", &R::duration_seconds), field("notes", &R::notes),
      field("is_billable", &R::is_billable), field("invoice_id", &R::invoice_id), field("revision", &R::revision));
};

struct ManualTimeInput {
  std::string company_id;
  std::string project_id;
  std::optional<std::string> task_id;
  std::string started_at;
  std::int64_t duration_seconds = 0;
  std::optional<std::string> notes;
  bool is_billable = false;

  using I = ManualTimeInput;
  static constexpr std::string_view record_name = "ManualTimeInput";
  static constexpr auto fields = std::make_tuple(
      field("company_id", &I::company_id), field("project_id", &I::project_id), field("task_id", &I::task_id),
      field("started_at", &I::started_at), field("duration_seconds", &I::duration_seconds),
      field("notes", &I::notes).as(time_notes_rule), field("is_billable", &I::is_billable));
};

struct StartTimerInput {
  std::string company_id;
  std::string project_id;
  std::optional<std::string> task_id;
  std::optional<std::string> notes;
  bool is_billable = false;

  using I = StartTimerInput;
  static constexpr std::string_view record_name = "StartTimerInput";
  static constexpr auto fields =
      std::make_tuple(field("company_id", &I::company_id), field("project_id", &I::project_id),
                      field("task_id", &I::task_id), field("notes", &I::notes).as(time_notes_rule),
                      field("is_billable", &I::is_billable));
};

// Command time_entry_add: a finished entry. Checks, in order: duration 1 to
// 31,536,000 seconds ("duration", "Enter a duration between one second and
// one year."); startedAt an offset date-time whose end is still a four-digit
// year ("startedAt", "Use a valid timestamp."); the project of the company,
// live and not archived (not found); the task, when given, a live task of
// that project (not found); the notes by the rule declared beside them
// (several lines; blank: none). The end is the start plus the duration at the
// start's offset.
Result<TimeEntryRecord> time_entry_add(db::Pool& pool, ManualTimeInput input);

// Command timer_start: the rules declared beside the fields (the notes),
// then an active live project of the
// company and its task as above (not found); a second running entry in the
// company, on any project, is the conflict error.
Result<TimeEntryRecord> timer_start(db::Pool& pool, StartTimerInput input);

// Command timer_stop: ends the running entry of the company now, counting
// at least one second; an entry that is missing or already ended is the
// conflict error. The project is not consulted.
Result<TimeEntryRecord> timer_stop(db::Pool& pool, std::string_view company_id, std::string_view entry_id);

// Command time_entry_list: the company's 200 entries (of one project, or of
// all, archived projects included) that started last, latest instant first,
// whichever form their start is stored in. An unknown company has none.
Result<std::vector<TimeEntryRecord>> time_entry_list(db::Pool& pool, std::string_view company_id,
                                                     std::optional<std::string> project_id);

// --- invoicing -------------------------------------------------------------------

// Command project_invoice_create: one new invoice draft of everything of the
// project that is ready to bill, answered by its id. Every finished,
// billable, unbilled entry of more than zero seconds becomes a line (in the
// order of their start) of its hours in thousandths, rounded to the nearest
// and at least one thousandth, at the project's hourly rate, with the task's
// name below the project's; every billable, unbilled expense of the project
// then becomes one line of its amount plus tax (in the order of their date).
// The lines carry no tax; the one invoice calculator works out the money and
// the draft writer stores the invoice (snapshots of the customer's name, tax
// number and first billing address line with its city, and of the company's
// name, address and tax number; internal notes "Created from project " and
// the name) with the audit row "created_from_project". In the same
// transaction each taken entry and expense is marked with the invoice
// (guarded by invoice_id IS NULL, its revision raised). Deleting that draft
// later releases the marks again (see the document actions).
// Checks, in order: both dates entered dates (validation::validate_entry_date); the due
// date not before the issue date ("dueDate", "Due date must not be before
// issue date."); a live, unarchived project of the company with a customer
// and a currency ("project", "The project needs a customer and currency
// before invoicing."); billable time needs an hourly rate ("hourlyRate",
// "Set an hourly rate before invoicing billable time."); something to bill
// ("project", "There is no unbilled time or billable expense to invoice.");
// every expense in the project's currency ("currency", "Billable project
// expenses must use the project currency."); an amount plus tax beyond 64
// bits (internal); the calculator's refusals; the company (not found).
// Every failure leaves nothing behind.
Result<std::string> project_invoice_create(db::Pool& pool, std::string_view company_id, std::string_view project_id,
                                           std::string_view issue_date, std::string_view due_date);

}  // namespace tallowen::projects
