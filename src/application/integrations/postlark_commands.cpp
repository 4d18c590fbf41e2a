/*
 * Reads, changes and uses a company's Postlark mail integration, whose settings are its
 * company_integrations row for that provider. Each entry point validates the company id and ends
 * in, or starts from, load_status, which checks the company, looks for the executable and, when
 * the integration is enabled, asks the program for its state. A send goes on only after that
 * status is good: it checks the whole batch against the database, makes one exchange through a
 * request folder, and then records deliveries. The state shared between threads here is the
 * optional test clock, guarded by a mutex.
 */
#include <mutex>
#include <set>
#include <utility>

#include "application/document_output/delivery.hpp"
#include "application/financial_common/company_exists.hpp"
#include "application/integrations/integrations.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::integrations {

namespace {

// The refusal in postlark_integration_send spells out this limit as text, so change both together.
constexpr std::size_t max_messages = 100;

struct StoredSettings {
  bool is_enabled = false;
  std::optional<std::string> executable_path;
  std::optional<std::int64_t> smtp_account_id;

  using R = StoredSettings;
  static constexpr auto fields =
      std::make_tuple(field("is_enabled", &R::is_enabled), field("executable_path", &R::executable_path),
                      field("smtp_account_id", &R::smtp_account_id));
};

// No row gives an empty optional, which load_status treats the same as a disabled integration.
constexpr std::string_view settings_sql =
    "SELECT is_enabled, executable_path, smtp_account_id FROM company_integrations WHERE company_id = ? AND "
    "provider = 'postlark' LIMIT 1";

// The conflict clause relies on a unique (company_id, provider). A null path or account keeps the
// stored one: with account 3 stored, an update without an account leaves 3. The bound id counts
// only for a first insert; later saves keep the row's id and raise its revision, 1 to 2 and so on.
constexpr std::string_view upsert_sql =
    "INSERT INTO company_integrations(id, company_id, provider, is_enabled, executable_path, smtp_account_id, "
    "revision, created_at, updated_at) VALUES (?, ?, 'postlark', ?, ?, ?, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP) "
    "ON CONFLICT(company_id, provider) DO UPDATE SET is_enabled = excluded.is_enabled, "
    "executable_path = COALESCE(excluded.executable_path, company_integrations.executable_path), "
    "smtp_account_id = COALESCE(excluded.smtp_account_id, company_integrations.smtp_account_id), "
    "revision = company_integrations.revision + 1, updated_at = CURRENT_TIMESTAMP";

// The documents that may be e-mailed, by kind; none for a credit note.
std::optional<std::string_view> emailable_sql(std::string_view kind_text) {
  // Text that names no kind gives no query, and check_message then refuses the message just as it
  // does a document that was not found.
  const auto kind = fields::enum_from_text<EmailSourceKind>(kind_text);
  if (!kind) return std::nullopt;
  switch (*kind) {
    case EmailSourceKind::Quote:
      // Each query binds the document id first and the company id second, so another company's
      // document is not found. The accepted statuses are listed one by one; a new status stays
      // refused until it is added here.
      return "SELECT 1 FROM quotes WHERE id = ? AND company_id = ? AND status IN ('issued', 'accepted', 'rejected', "
             "'expired', 'converted') AND deleted_at IS NULL";
    case EmailSourceKind::Invoice:
      return "SELECT 1 FROM invoices WHERE id = ? AND company_id = ? AND status IN ('issued', 'partially_paid', "
             "'paid') AND deleted_at IS NULL";
    case EmailSourceKind::PaymentReceipt:
      return "SELECT 1 FROM payments WHERE id = ? AND company_id = ? AND status = 'posted' AND deleted_at IS NULL";
  }
  return std::nullopt;
}

// Compares the text with the stored names of the delivery kinds. No match gives an empty optional,
// and the send then skips the delivery record for that message.
std::optional<document_output::SourceKind> delivery_kind(std::string_view kind) {
  for (const auto& [text, value] : fields::EnumTexts<document_output::SourceKind>::values)
    if (text == kind) return value;
  return std::nullopt;
}

std::mutex clock_mutex;
std::optional<BridgeClock> test_clock;

BridgeClock current_clock() {
  // The clock is returned by value, so the lock is held for the copy and not during the exchange
  // that uses it.
  std::lock_guard lock(clock_mutex);
  return test_clock ? *test_clock : system_bridge_clock();
}

Status ensure_company(db::Pool& pool, std::string_view company_id) {
  // The connection is local to this helper, as in load_settings, so load_status holds none while
  // it waits for the Postlark exchange.
  auto conn = TRY(pool.acquire());
  return financial_common::ensure_company_exists(*conn, company_id);
}

Result<std::optional<StoredSettings>> load_settings(db::Pool& pool, std::string_view company_id) {
  auto conn = TRY(pool.acquire());
  return db::query_optional<StoredSettings>(*conn, settings_sql, company_id);
}

// One exchange in its own request folder, removed afterwards whatever the
// outcome.
Result<BridgeResponse> run_exchange(BridgeExchange exchange, const RequestFolder& folder) {
  // The folder belongs to the caller and has to outlive this call.
  return exchange_postlark_request(exchange, folder, current_clock());
}

// A missing program or a disabled integration is a successful answer with a message, not an error.
// Errors come from the company check, the database, the request folder or the exchange itself.
Result<PostlarkIntegrationStatus> load_status(db::Pool& pool, std::string_view company_id) {
  TRY(ensure_company(pool, company_id));
  const auto settings = TRY(load_settings(pool, company_id));
  const auto executable = locate_postlark_executable(settings ? settings->executable_path : std::nullopt);

  PostlarkIntegrationStatus status;
  // Set before the installed check, so a status can be enabled and yet not installed; the send
  // therefore tests both flags.
  status.enabled = settings && settings->is_enabled;
  if (!executable) {
    status.message = "Postlark is not installed on this device.";
    return status;
  }
  status.installed = true;
  // A disabled integration is answered from the stored settings alone, without running an
  // exchange.
  if (!status.enabled) {
    status.selected_smtp_account_id = settings ? settings->smtp_account_id : std::nullopt;
    status.message = "Postlark is installed. Enable the integration to check its SMTP account.";
    return status;
  }
  BridgeExchange exchange;
  exchange.executable = *executable;
  exchange.request_id = crypto::uuid_v7();
  exchange.action = BridgeAction::Status;
  // settings holds a value here, because enabled is true only when a row was read.
  exchange.smtp_account_id = settings->smtp_account_id;
  exchange.timeout = status_timeout;
  // The folder takes its name from the request id, so it is created before the exchange is moved
  // away. It lives until the function returns, which covers the whole exchange.
  const RequestFolder folder = TRY(RequestFolder::create(exchange.request_id));
  BridgeResponse response = TRY(run_exchange(std::move(exchange), folder));
  status.ready = response.ok && response.ready;
  status.app_version = std::move(response.app_version);
  status.smtp_accounts = std::move(response.smtp_accounts);
  // From here the account shown is the one the program reports, not the stored choice.
  status.selected_smtp_account_id = response.selected_smtp_account_id;
  status.smtp_account_name = std::move(response.smtp_account_name);
  status.smtp_from_email = std::move(response.smtp_from_email);
  status.message = std::move(response.message);
  return status;
}

// The checks of one message, in order; the trimmed source id.
Result<std::string> check_message(db::Pool& pool, std::string_view company_id, const SendPostlarkMessageInput& message,
                                  std::set<std::pair<std::string, std::string>>& seen) {
  std::string source_id = TRY(validation::required_id("sourceId", message.source_id));
  // The key is kind and id together: an invoice and a quote with the same id are two documents,
  // while the same pair twice is refused. The set is shared by all messages of one send.
  if (!seen.emplace(message.source_kind, source_id).second)
    return fail(AppError::validation("messages", "A document was selected more than once."));
  const auto sql = emailable_sql(message.source_kind);
  bool found = false;
  // Without a query found stays false, so an unknown kind, a missing document and one in the wrong
  // status all get the same refusal.
  if (sql) {
    auto conn = TRY(pool.acquire());
    found = TRY(db::query_value<std::int64_t>(*conn, *sql, source_id, company_id)).has_value();
  }
  if (!found)
    return fail(AppError::validation("sourceId",
                                     "Only issued invoices, issued quotes, and posted payment receipts can be emailed."));
  // A line break would end the mail program's header line and start another
  // one ("a@example.com\r\nBcc: ..."); no address holds a control character.
  const std::string_view to_email = validation::trim_white_space(message.to_email);
  // The 320 limit counts bytes of the trimmed address. Beyond that and the control characters only
  // an '@' is required, so "a@b" passes.
  if (to_email.empty() || to_email.size() > 320 || to_email.find('@') == std::string::npos ||
      text::holds_any(to_email, text::is_control) || text::holds_any(to_email, text::is_line_break))
    return fail(AppError::validation("toEmail",
                                     message.display_number + " does not have a valid contact email address."));
  // A subject of white space alone counts as empty. The maximum comes from email_subject_rule
  // while the message names 200, so the two have to agree.
  if (validation::trim_white_space(message.subject).empty() || validation::count_characters(message.subject) > email_subject_rule.max)
    return fail(AppError::validation("subject", "Use an email subject between 1 and 200 characters."));
  if (text::holds_any(validation::trim_white_space(message.subject), text::is_line_break))
    return fail(AppError::validation("subject", one_line_subject_message));
  return source_id;
}

bool reported_failed(const BridgeResponse& response, const SendPostlarkMessageInput& message) {
  for (const auto& failure : response.failures) {
    if (failure.source_id != message.source_id) continue;
    // A failure that carries no kind is matched by its id alone; one with a kind must match both,
    // since ids are unique here only within a kind.
    if (!failure.source_kind || *failure.source_kind == message.source_kind) return true;
  }
  return false;
}

}  // namespace

// An empty optional brings back the system clock.
void set_bridge_clock_for_tests(std::optional<BridgeClock> clock) {
  std::lock_guard lock(clock_mutex);
  test_clock = std::move(clock);
}

Result<PostlarkIntegrationStatus> postlark_integration_status(db::Pool& pool, std::string company_id) {
  const std::string company = TRY(validation::required_id("companyId", company_id));
  return load_status(pool, company);
}

// Checks everything before the single write, then answers with a fresh status. If the integration
// is enabled that status runs an exchange, so an error can come back although the settings are
// already stored.
Result<PostlarkIntegrationStatus> postlark_integration_update(db::Pool& pool, UpdatePostlarkIntegrationInput input) {
  const std::string company = TRY(validation::required_id("companyId", input.company_id));
  TRY(ensure_company(pool, company));
  const auto settings = TRY(load_settings(pool, company));
  const auto executable = locate_postlark_executable(settings ? settings->executable_path : std::nullopt);
  // Only enabling needs the program; the integration can still be disabled after Postlark was
  // removed.
  if (input.enabled && !executable)
    return fail(AppError::validation("enabled", "Install Postlark on this device before enabling the integration."));
  // No account is allowed and keeps the stored one; zero and negative numbers are refused.
  if (input.smtp_account_id && *input.smtp_account_id <= 0)
    return fail(AppError::validation("smtpAccountId", "Choose a valid Postlark SMTP account."));
  {
    // The inner block gives the connection up before load_status acquires its own.
    auto conn = TRY(pool.acquire());
    const std::optional<std::string> path = executable ? std::optional(executable->string()) : std::nullopt;
    TRY(db::execute(*conn, upsert_sql, crypto::uuid_v7(), company, input.enabled ? 1 : 0, path,
                    input.smtp_account_id));
  }
  return load_status(pool, company);
}

// Sends the batch in one exchange. Until that exchange nothing is mailed, so each refusal before
// it leaves the whole batch unsent.
Result<PostlarkSendResult> postlark_integration_send(db::Pool& pool, SendPostlarkInput input) {
  const std::string company = TRY(validation::required_id("companyId", input.company_id));
  if (input.messages.empty() || input.messages.size() > max_messages)
    return fail(AppError::validation("messages", "Select between 1 and 100 issued documents to email."));
  const PostlarkIntegrationStatus status = TRY(load_status(pool, company));
  // The status message says which condition failed, so it is passed on as the refusal.
  if (!status.enabled || !status.installed || !status.ready)
    return fail(AppError::validation("integration", status.message));
  // The status does not carry the executable path, so the settings are read again; the row or the
  // program may have gone since, which is answered as not found.
  const auto settings = TRY(load_settings(pool, company));
  if (!settings) return fail(AppError::not_found());
  const auto executable = locate_postlark_executable(settings->executable_path);
  if (!executable) return fail(AppError::not_found());

  std::set<std::pair<std::string, std::string>> seen;
  std::vector<std::string> source_ids;
  source_ids.reserve(input.messages.size());
  // One bad message refuses the batch. The ids are stored in message order, because the recording
  // loop below pairs them by index.
  for (const auto& message : input.messages) source_ids.push_back(TRY(check_message(pool, company, message, seen)));

  BridgeExchange exchange;
  exchange.executable = *executable;
  exchange.request_id = crypto::uuid_v7();
  exchange.action = BridgeAction::Send;
  exchange.smtp_account_id = settings->smtp_account_id;
  exchange.timeout = send_timeout;
  BridgeResponse response;
  {
    // Collecting the messages needs the folder, so it is created first. The block ends its life
    // before the deliveries are recorded.
    const RequestFolder folder = TRY(RequestFolder::create(exchange.request_id));
    exchange.messages = TRY(collect_postlark_messages(input.messages, folder));
    response = TRY(run_exchange(std::move(exchange), folder));
  }
  // A response that is not ready ends the send before any delivery is recorded.
  if (!response.ready) return fail(AppError::validation("integration", response.message));

  // Every message Postlark did not report as failed was sent: each gets its
  // delivery record, even when recording another one fails.
  std::optional<AppError> first_error;
  for (std::size_t i = 0; i < input.messages.size(); ++i) {
    const auto& message = input.messages[i];
    if (reported_failed(response, message)) continue;
    const auto kind = delivery_kind(message.source_kind);
    if (!kind) continue;
    if (auto recorded = document_output::record_document_delivery(pool, company, *kind, source_ids[i],
                                                                  document_output::DeliveryAction::Email);
        !recorded && !first_error)
      first_error = recorded.error();
  }
  // The mails are already out at this point: this error means a delivery record is missing, not
  // that the send failed.
  if (first_error) return fail(std::move(*first_error));

  PostlarkSendResult result;
  result.sent_count = response.sent_count;
  result.failed_count = response.failed_count;
  // The strings are moved out of the response, so this has to follow the loop above, which still
  // compares the failures' ids.
  for (auto& failure : response.failures)
    result.failures.push_back(
        SendFailure{std::move(failure.source_id), std::move(failure.display_number), std::move(failure.message)});
  result.smtp_account_name = std::move(response.smtp_account_name);
  result.smtp_from_email = std::move(response.smtp_from_email);
  result.message = std::move(response.message);
  return result;
}

}  // namespace tallowen::integrations
