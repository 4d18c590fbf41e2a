#pragma once
// The e-mail integration of a company with Postlark: its status, its
// settings (switched on or off, the chosen SMTP account) and sending issued
// documents with their PDFs (postlark_bridge.hpp does the exchange).
//
// Settings live in company_integrations, one row per company for the
// provider 'postlark', written by an upsert (last writer wins, revision + 1;
// a NULL path or account keeps the stored one). No audit row.
//
// - postlark_integration_status(companyId): not installed; installed but
//   switched off; or switched on, when Postlark is asked for its status (up
//   to 15 s) and its answer is reported.
// - postlark_integration_update(input): switching on needs Postlark found
//   (field "enabled"); an account id must be positive (field
//   "smtpAccountId"); answers the status afterwards.
// - postlark_integration_send(input): 1 to 100 messages (field "messages");
//   the integration must be on, installed and ready (field "integration",
//   the status's message); each message names an issued quote or invoice or a
//   posted payment of the company once (fields "sourceId", "messages"), an
//   address without a control character or line break (field "toEmail") and
//   a subject of 1 to 200 characters on one line (field "subject"), which
//   the mail program would otherwise take for more header lines; then the
//   PDFs are written and Postlark is asked to send (up to
//   600 s). A delivery is recorded for every message Postlark did not report
//   as failed (a failure names the message by id, and by kind when Postlark
//   gives one); a failed record does not stop the others, and the first such
//   failure is answered after all were tried.
//
// Failures: validation as above, not found (company; the settings or the
// program gone between status and send), the database error, the bridge's
// failures. The exchanges block the command's worker thread while they wait.
// Any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "application/integrations/postlark_bridge.hpp"
#include "domain/app_error.hpp"
#include "domain/record_fields.hpp"
#include "infrastructure/database/pool.hpp"

namespace tallowen::integrations {

struct UpdatePostlarkIntegrationInput {
  std::string company_id;
  bool enabled = false;
  std::optional<std::int64_t> smtp_account_id;

  using R = UpdatePostlarkIntegrationInput;
  static constexpr std::string_view record_name = "UpdatePostlarkIntegrationInput";
  static constexpr auto fields = std::make_tuple(field("company_id", &R::company_id), field("enabled", &R::enabled),
                                                 field("smtp_account_id", &R::smtp_account_id));
};

struct SendPostlarkInput {
  std::string company_id;
  std::vector<SendPostlarkMessageInput> messages;

  using R = SendPostlarkInput;
  static constexpr std::string_view record_name = "SendPostlarkInput";
  static constexpr auto fields = std::make_tuple(field("company_id", &R::company_id), field("messages", &R::messages));
};

struct PostlarkIntegrationStatus {
  bool enabled = false;
  bool installed = false;
  bool ready = false;
  std::optional<std::string> app_version;
  std::vector<PostlarkSmtpAccount> smtp_accounts;
  std::optional<std::int64_t> selected_smtp_account_id;
  std::optional<std::string> smtp_account_name;
  std::optional<std::string> smtp_from_email;
  std::string message;

  using R = PostlarkIntegrationStatus;
  static constexpr auto fields = std::make_tuple(
      field("enabled", &R::enabled), field("installed", &R::installed), field("ready", &R::ready),
      field("app_version", &R::app_version), field("smtp_accounts", &R::smtp_accounts),
      field("selected_smtp_account_id", &R::selected_smtp_account_id),
      field("smtp_account_name", &R::smtp_account_name), field("smtp_from_email", &R::smtp_from_email),
      field("message", &R::message));
};

struct SendFailure {
  std::string source_id;
  std::string display_number;
  std::string message;

  using R = SendFailure;
  static constexpr auto fields = std::make_tuple(field("source_id", &R::source_id),
                                                 field("display_number", &R::display_number), field("message", &R::message));
};

struct PostlarkSendResult {
  std::int64_t sent_count = 0;
  std::int64_t failed_count = 0;
  std::vector<SendFailure> failures;
  std::optional<std::string> smtp_account_name;
  std::optional<std::string> smtp_from_email;
  std::string message;

  using R = PostlarkSendResult;
  static constexpr auto fields = std::make_tuple(
      field("sent_count", &R::sent_count), field("failed_count", &R::failed_count), field("failures", &R::failures),
      field("smtp_account_name", &R::smtp_account_name), field("smtp_from_email", &R::smtp_from_email),
      field("message", &R::message));
};

// Puts a test's clock in place of the system's for the commands' exchanges
// (none restores the system's).
void set_bridge_clock_for_tests(std::optional<BridgeClock> clock);

Result<PostlarkIntegrationStatus> postlark_integration_status(db::Pool& pool, std::string company_id);
Result<PostlarkIntegrationStatus> postlark_integration_update(db::Pool& pool, UpdatePostlarkIntegrationInput input);
Result<PostlarkSendResult> postlark_integration_send(db::Pool& pool, SendPostlarkInput input);

}  // namespace tallowen::integrations
