#pragma once
// The e-mail bridge to Postlark, the maker's e-mail application: every
// request gets a fresh request folder in the bridge folder, holding the
// request file "request.json" (and, for a send, one PDF per message);
// Postlark is started with "--tallowen-integration" and the request file's
// path and writes "request.response.json" beside it, which is read and
// checked here.
//
// Folders and files:
// - The bridge folder is private: $XDG_RUNTIME_DIR/tallowen-postlark when
//   XDG_RUNTIME_DIR is set (absolute), else <TMPDIR or /tmp>/tallowen-postlark-
//   <uid>; made 0700 when missing and refused (file error) unless it is a
//   folder of this user with no access for others. Request folders are made
//   0700 and exclusively; files in them are created 0600, exclusively and
//   never through a link; removal goes through descriptors and never follows
//   a link.
// - Postlark is found through the platform's application folders
//   (infrastructure/files/companion_apps.hpp): <folder>/Postlark.app/
//   Contents/MacOS/Postlark or .../postlark. A stored path counts only while
//   it is still one of those places and a regular file, and the program is
//   checked so again right before it is started (an argument vector, no
//   shell; the child is reaped).
//
// Failures (AppError::Validation, field "integration", unless said):
// - "Postlark could not be started.";
// - no response within the time-out: "Postlark did not respond. Open or
//   update Postlark, then try again." for a status; for a send, a text that
//   says the outcome is unknown (the messages may have gone out);
// - a response that stays unreadable after a few short pauses (a file still
//   being written is read again): "Postlark returned an invalid response.";
// - another version or request: "Postlark returned a response for a
//   different request.";
// - `ok` and `ready` both false: the response's own message;
// - attachments: field "attachment" or "attachmentFileName" (see
//   prepare_bridge_message);
// - folders and files: AppError::File.
//
// The exchange blocks its thread until the response or the time-out; time
// is read from an injectable clock. Any thread; no shared state besides the
// test override of the bridge folder.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "domain/app_error.hpp"
#include "domain/record_fields.hpp"
#include "infrastructure/files/private_files.hpp"

namespace tallowen::integrations {

using fields::field;

// --- records --------------------------------------------------------------

struct BridgeAttachment {
  std::string path;
  std::string file_name;
  std::string content_type = "application/pdf";

  using R = BridgeAttachment;
  static constexpr auto fields = std::make_tuple(field("path", &R::path), field("file_name", &R::file_name),
                                                 field("content_type", &R::content_type));
};

struct BridgeMessage {
  std::string source_kind;
  std::string source_id;
  std::string display_number;
  std::string to_email;
  std::string subject;
  std::string text_body;
  std::string html_body;
  std::vector<BridgeAttachment> attachments;

  using R = BridgeMessage;
  static constexpr auto fields = std::make_tuple(
      field("source_kind", &R::source_kind), field("source_id", &R::source_id),
      field("display_number", &R::display_number), field("to_email", &R::to_email), field("subject", &R::subject),
      field("text_body", &R::text_body), field("html_body", &R::html_body), field("attachments", &R::attachments));
};

struct PostlarkSmtpAccount {
  std::int64_t id = 0;
  std::string name;
  std::string from_email;

  using R = PostlarkSmtpAccount;
  static constexpr std::string_view record_name = "PostlarkSmtpAccount";
  static constexpr auto fields =
      std::make_tuple(field("id", &R::id), field("name", &R::name), field("from_email", &R::from_email));
};

// One message Postlark did not send. `sourceKind` is an optional fourth
// member: when Postlark names it, the failure matches that kind only.
struct PostlarkFailure {
  std::string source_id;
  std::string display_number;
  std::string message;
  std::optional<std::string> source_kind;

  using R = PostlarkFailure;
  static constexpr std::string_view record_name = "PostlarkFailure";
  static constexpr auto fields =
      std::make_tuple(field("source_id", &R::source_id), field("display_number", &R::display_number),
                      field("message", &R::message), field("source_kind", &R::source_kind).or_default());
};

struct BridgeResponse {
  std::int64_t version = 0;
  std::string request_id;
  bool ok = false;
  bool ready = false;
  std::string app_version;
  std::vector<PostlarkSmtpAccount> smtp_accounts;
  std::optional<std::int64_t> selected_smtp_account_id;
  std::optional<std::string> smtp_account_name;
  std::optional<std::string> smtp_from_email;
  std::int64_t sent_count = 0;
  std::int64_t failed_count = 0;
  std::vector<PostlarkFailure> failures;
  std::string message;

  using R = BridgeResponse;
  static constexpr std::string_view record_name = "BridgeResponse";
  static constexpr auto fields = std::make_tuple(
      field("version", &R::version), field("request_id", &R::request_id), field("ok", &R::ok),
      field("ready", &R::ready), field("app_version", &R::app_version), field("smtp_accounts", &R::smtp_accounts),
      field("selected_smtp_account_id", &R::selected_smtp_account_id),
      field("smtp_account_name", &R::smtp_account_name), field("smtp_from_email", &R::smtp_from_email),
      field("sent_count", &R::sent_count), field("failed_count", &R::failed_count), field("failures", &R::failures),
      field("message", &R::message));
};

// What kind of document a message sends: the ones that may be e-mailed.
enum class EmailSourceKind { Quote, Invoice, PaymentReceipt };

}  // namespace tallowen::integrations

template <>
struct tallowen::fields::EnumTexts<tallowen::integrations::EmailSourceKind> {
  static constexpr std::array<std::pair<std::string_view, tallowen::integrations::EmailSourceKind>, 3> values = {
      {{"quote", tallowen::integrations::EmailSourceKind::Quote},
       {"invoice", tallowen::integrations::EmailSourceKind::Invoice},
       {"payment_receipt", tallowen::integrations::EmailSourceKind::PaymentReceipt}}};
};

namespace tallowen::integrations {

// The subject of an e-mail the bridge sends.
inline constexpr fields::FieldRule email_subject_rule = fields::single_line(200);
// The refusal of a subject that holds a line break.
inline constexpr std::string_view one_line_subject_message = "Use an email subject on a single line.";

// The page's message as the send command reads it: every key required, the
// reader checks presence and types only. The source kind stays text: a kind
// that may not be e-mailed is refused by the send command's own check.
struct SendPostlarkMessageInput {
  std::string source_kind;
  std::string source_id;
  std::string display_number;
  std::string to_email;
  std::string subject;
  std::string text_body;
  std::string html_body;
  std::string attachment_base64;
  std::string attachment_file_name;

  using R = SendPostlarkMessageInput;
  static constexpr std::string_view record_name = "SendPostlarkMessageInput";
  static constexpr auto fields = std::make_tuple(
      field("source_kind", &R::source_kind).texts_of<EmailSourceKind>(),
      field("source_id", &R::source_id).as(fields::id()),
      field("display_number", &R::display_number), field("to_email", &R::to_email),
      field("subject", &R::subject).as(email_subject_rule), field("text_body", &R::text_body),
      field("html_body", &R::html_body), field("attachment_base64", &R::attachment_base64),
      field("attachment_file_name", &R::attachment_file_name));
};

// --- folders --------------------------------------------------------------

// The bridge folder's path (computed, not made).
std::filesystem::path postlark_bridge_dir();

// Puts a test's bridge folder in place for the process while it lives (an
// empty path: the computed one).
class ScopedBridgeDir {
 public:
  explicit ScopedBridgeDir(std::filesystem::path dir);
  ~ScopedBridgeDir();
  ScopedBridgeDir(const ScopedBridgeDir&) = delete;
  ScopedBridgeDir& operator=(const ScopedBridgeDir&) = delete;

 private:
  std::optional<std::filesystem::path> previous_;
};

// One request's folder, made fresh in the bridge folder and removed with
// everything in it when the object goes (a failure of that removal is
// ignored; nothing reads old request folders).
class RequestFolder {
 public:
  static Result<RequestFolder> create(const std::string& request_id);
  RequestFolder(RequestFolder&&) = default;
  RequestFolder& operator=(RequestFolder&&) = delete;
  ~RequestFolder();

  const std::filesystem::path& path() const { return path_; }
  int fd() const { return folder_.get(); }

 private:
  RequestFolder(files::Descriptor bridge, files::Descriptor folder, std::filesystem::path path, std::string name)
      : bridge_(std::move(bridge)), folder_(std::move(folder)), path_(std::move(path)), name_(std::move(name)) {}
  files::Descriptor bridge_;
  files::Descriptor folder_;
  std::filesystem::path path_;
  std::string name_;
};

// Removes a request folder given by path: nothing unless the bridge folder is
// a leading part of it and the two differ; a missing folder is no failure;
// links met are removed, not followed. The file error on failure.
Status remove_bridge_request_folder(const std::filesystem::path& folder);

// --- the executable ---------------------------------------------------------

// Where Postlark may be: in each application folder, Postlark.app/Contents/
// MacOS/Postlark, then .../postlark.
std::vector<std::filesystem::path> postlark_candidates();

// The stored path when it is still one of the candidates and a regular file
// (links followed), else the first candidate that is a regular file, else
// none.
std::optional<std::filesystem::path> locate_postlark_executable(const std::optional<std::string>& configured);

// --- messages ---------------------------------------------------------------

// Checks and decodes the message's PDF (field "attachment": "The generated
// PDF attachment is invalid." when not Base64 after trimming; "The generated
// PDF attachment must be a valid PDF smaller than 20 MB." under 5 bytes, over
// 20 MiB or not beginning "%PDF-"), takes the last component of its file name
// (field "attachmentFileName", "The PDF filename is invalid." without one,
// when it does not end with ".pdf" in any ASCII case, or holds a control
// character, as a file name given to an attachment may not; then
// direction_control_message when it holds a control of the direction of
// text, which could show the name as another one), keeps
// its first 120 characters as the attached name and writes the PDF as
// "<position, 3 digits or more>-<name>" in the folder, the name cut on a
// character boundary so that the file name fits the file system (255
// bytes). The request keeps the attached name whole.
Result<BridgeMessage> prepare_bridge_message(const SendPostlarkMessageInput& input, std::size_t position,
                                             const RequestFolder& folder);

inline constexpr std::string_view direction_control_message =
    "The PDF filename must not contain characters that change the direction of text.";

// prepare_bridge_message for each message, positions 0, 1, 2 ...; the first
// failure is answered.
Result<std::vector<BridgeMessage>> collect_postlark_messages(const std::vector<SendPostlarkMessageInput>& inputs,
                                                             const RequestFolder& folder);

// --- the exchange -------------------------------------------------------------

enum class BridgeAction { Status, Send };

struct BridgeClock {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep;
};

// The monotonic clock and a real sleep.
BridgeClock system_bridge_clock();

inline constexpr std::chrono::seconds status_timeout{15};
inline constexpr std::chrono::seconds send_timeout{600};
// The largest response read.
inline constexpr std::size_t max_response_bytes = 4 * 1024 * 1024;

struct BridgeExchange {
  std::filesystem::path executable;
  std::string request_id;
  BridgeAction action = BridgeAction::Status;
  std::optional<std::int64_t> smtp_account_id;
  std::vector<BridgeMessage> messages;
  std::chrono::milliseconds timeout{status_timeout};
};

// The request file's compact JSON.
std::string bridge_request_json(const BridgeExchange& exchange);

// Reads a response text by the bridge's rules; the reason on failure.
std::expected<BridgeResponse, std::string> read_bridge_response(std::string_view text);

// Writes the request into the folder (made for exchange.request_id), starts
// Postlark and waits for its response; the checked response or the failure.
Result<BridgeResponse> exchange_postlark_request(const BridgeExchange& exchange, const RequestFolder& folder,
                                                 const BridgeClock& clock);

}  // namespace tallowen::integrations
