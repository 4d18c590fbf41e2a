/*
 * Carries one request to Postlark and its answer back through files in a private folder. A
 * RequestFolder comes first and must outlive the exchange: PDFs and request are written through
 * its descriptor, and its destructor removes them. Each input message is checked, its PDF stored
 * there, and the resulting records travel in a BridgeExchange, which is written as JSON before the
 * program is started. The calling thread then polls for the response file and checks it. The
 * override of the bridge folder is process-wide and guarded by a mutex.
 */
#include "application/integrations/postlark_bridge.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "domain/text/unicode.hpp"
#include "infrastructure/crypto/base64.hpp"
#include "infrastructure/files/companion_apps.hpp"
#include "infrastructure/files/safe_files.hpp"
#include "infrastructure/json/records.hpp"
#include "infrastructure/system_opener.hpp"

namespace tallowen::integrations {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view request_file_name = "request.json";
constexpr std::string_view response_file_name = "request.response.json";
constexpr std::size_t max_attachment_bytes = 20 * 1024 * 1024;
constexpr std::size_t max_name_characters = 120;
constexpr std::size_t max_file_name_bytes = 255;
// Also the pause between rereads, so an unreadable response is given up after 5 x 100 ms, about
// half a second.
constexpr std::chrono::milliseconds poll_interval{100};
// A response still being written is read again this many times.
constexpr int rereads = 5;

// Guards bridge_override(); both are function-local statics, built on first use, so the
// initialisation order of other statics does not matter.
std::mutex& override_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::optional<fs::path>& bridge_override() {
  static std::optional<fs::path> dir;
  return dir;
}

// A variable set to an empty text counts as unset, so the caller's fallback applies to it too.
std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

AppError integration_error(std::string_view message) { return AppError::validation("integration", message); }

AppError file_error(int error_number) { return AppError::file(files::os_error_text(error_number)); }

bool names_regular_file(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Compares paths as written, without resolving them: "/a/./b" does not match the candidate "/a/b".
bool is_installed_place(const fs::path& path) {
  for (const auto& candidate : postlark_candidates())
    if (candidate == path) return names_regular_file(path);
  return false;
}

// The first `count` characters (Unicode scalar values) of a UTF-8 text.
std::string first_characters(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  std::size_t seen = 0;
  while (end < text.size() && seen < count) {
    // Takes one lead byte, then its continuation bytes (10xxxxxx). For "éa" (C3 A9 61) and a count
    // of 1, end moves over C3 and A9 and stops at 2.
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    ++seen;
  }
  return std::string(text.substr(0, end));
}

// The longest start of a UTF-8 text of at most `bytes` bytes that ends on a
// character boundary.
std::string_view first_bytes(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  // text[end] is the first byte cut off; if it continues a character, the cut would split that
  // character. "aé" (61 C3 A9) cut at 2 finds A9, steps back to 1 and keeps "a".
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// The last component of a "/"-separated name; none for "", "/", "..".
std::optional<std::string> last_component(std::string_view name) {
  while (!name.empty() && name.back() == '/') name.remove_suffix(1);
  // Trailing slashes are gone by now, so "a/b.pdf/" gives "b.pdf", and "/" has become empty and
  // gives none.
  const auto slash = name.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (last.empty() || last == "..") return std::nullopt;
  return std::string(last);
}

bool ends_with_pdf(std::string_view name) {
  // Without this, size() - 4 would wrap around for a shorter name and substr would throw.
  if (name.size() < 4) return false;
  std::string tail(name.substr(name.size() - 4));
  for (auto& c : tail)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return tail == ".pdf";
}

std::string_view action_text(BridgeAction action) { return action == BridgeAction::Send ? "send" : "status"; }

}  // namespace

// --- folders ------------------------------------------------------------------

fs::path postlark_bridge_dir() {
  {
    // The path is copied out while the lock is held, as a ScopedBridgeDir on another thread may
    // replace it right after.
    std::lock_guard lock(override_mutex());
    if (bridge_override() && !bridge_override()->empty()) return *bridge_override();
  }
  if (auto runtime = env("XDG_RUNTIME_DIR"); runtime && fs::path(*runtime).is_absolute())
    return fs::path(*runtime) / "tallowen-postlark";
  const fs::path temp = env("TMPDIR").value_or("/tmp");
  // The effective user id keeps the folders of different users apart in a shared temporary folder.
  return temp / ("tallowen-postlark-" + std::to_string(::geteuid()));
}

// Keeps the override it replaces, so scopes can nest; they must end in reverse order for each to
// restore the right one.
ScopedBridgeDir::ScopedBridgeDir(fs::path dir) {
  std::lock_guard lock(override_mutex());
  previous_ = std::exchange(bridge_override(), std::move(dir));
}

ScopedBridgeDir::~ScopedBridgeDir() {
  std::lock_guard lock(override_mutex());
  bridge_override() = std::move(previous_);
}

Result<RequestFolder> RequestFolder::create(const std::string& request_id) {
  const fs::path bridge = postlark_bridge_dir();
  auto bridge_fd = files::open_private_folder(bridge);
  if (!bridge_fd) return fail(file_error(bridge_fd.error()));
  // Made relative to the open descriptor, not by path, so it lands in the folder just checked even
  // if the path is replaced meanwhile. The object keeps that descriptor for the removal.
  auto folder = files::make_folder_in(bridge_fd->get(), request_id);
  if (!folder) return fail(file_error(folder.error()));
  return RequestFolder(std::move(*bridge_fd), std::move(*folder), bridge / request_id, request_id);
}

RequestFolder::~RequestFolder() {
  // create moves the object into its Result, so a moved-from object is destroyed as well. The test
  // relies on the move leaving that one's descriptor negative or its name empty; otherwise it
  // would remove the folder the live object still uses.
  if (bridge_.get() >= 0 && !name_.empty()) (void)files::remove_tree_in(bridge_.get(), name_);
}

Status remove_bridge_request_folder(const fs::path& folder) {
  const fs::path bridge = postlark_bridge_dir();
  if (!files::lies_inside(folder, bridge)) return {};
  const fs::path relative = folder.lexically_relative(bridge);
  if (relative.empty() || relative == ".") return {};
  // lexically_relative does not tidy the path: "<bridge>/x/../../y" gives "x/../../y", which
  // begins inside the bridge folder but leads out of it. Such a path is ignored without an error.
  for (const auto& part : relative)
    if (part == "..") return {};
  // For "<bridge>/abc" the parent part is empty and "abc" is the name removed; deeper paths open
  // their parent folder first.
  auto parent = files::open_folder_beneath(bridge, relative.parent_path(), false);
  if (!parent) {
    if (parent.error() == ENOENT) return {};
    return fail(file_error(parent.error()));
  }
  if (auto removed = files::remove_tree_in(parent->get(), relative.filename().string()); !removed)
    return fail(file_error(removed.error()));
  return {};
}

// --- the executable -------------------------------------------------------------

std::vector<fs::path> postlark_candidates() {
  std::vector<fs::path> candidates;
  // The order matters: locate_postlark_executable takes the first candidate that is a regular
  // file.
  for (const auto& folder : files::platform_roots().application_folders) {
    const fs::path bundle = folder / "Postlark.app" / "Contents" / "MacOS";
    candidates.push_back(bundle / "Postlark");
    candidates.push_back(bundle / "postlark");
  }
  return candidates;
}

std::optional<fs::path> locate_postlark_executable(const std::optional<std::string>& configured) {
  // A stored path that no longer qualifies is no error; the search goes on through the candidates.
  if (configured && !configured->empty() && is_installed_place(*configured)) return fs::path(*configured);
  for (const auto& candidate : postlark_candidates())
    if (names_regular_file(candidate)) return candidate;
  return std::nullopt;
}

// --- messages ---------------------------------------------------------------

Result<BridgeMessage> prepare_bridge_message(const SendPostlarkMessageInput& input, std::size_t position,
                                             const RequestFolder& folder) {
  const auto pdf = crypto::base64_decode(text::trim_white_space(input.attachment_base64));
  if (!pdf) return fail(AppError::validation("attachment", "The generated PDF attachment is invalid."));
  // The limits apply to the decoded bytes, not to the longer Base64 text.
  if (pdf->size() < 5 || pdf->size() > max_attachment_bytes || !pdf->starts_with("%PDF-"))
    return fail(AppError::validation("attachment",
                                     "The generated PDF attachment must be a valid PDF smaller than 20 MB."));
  const auto component = last_component(input.attachment_file_name);
  if (!component || !ends_with_pdf(*component) || text::holds_any(*component, text::is_control))
    return fail(AppError::validation("attachmentFileName", "The PDF filename is invalid."));
  if (text::holds_any(*component, text::is_direction_control))
    return fail(AppError::validation("attachmentFileName", direction_control_message));
  const std::string name = first_characters(*component, max_name_characters);

  char prefix[32];
  // Position 0 gives "000-" and 1000 gives "1000-". The prefix keeps two messages with the same
  // attachment name apart, which exclusive creation would otherwise refuse.
  std::snprintf(prefix, sizeof prefix, "%03zu-", position);
  // 120 characters can take up to 480 bytes in UTF-8; after a prefix of 4 bytes, 251 are left for
  // the name.
  const std::string disk_name =
      std::string(prefix) + std::string(first_bytes(name, max_file_name_bytes - std::string_view(prefix).size()));
  if (auto written = files::create_file_in(folder.fd(), disk_name, *pdf); !written)
    return fail(file_error(written.error()));

  BridgeMessage message;
  message.source_kind = input.source_kind;
  message.source_id = input.source_id;
  message.display_number = input.display_number;
  message.to_email = std::string(text::trim_white_space(input.to_email));
  message.subject = std::string(text::trim_white_space(input.subject));
  message.text_body = input.text_body;
  message.html_body = input.html_body;
  // The program opens the PDF by its full path, while the attached name carries neither the prefix
  // nor the byte cut.
  message.attachments.push_back(BridgeAttachment{(folder.path() / disk_name).string(), name, "application/pdf"});
  return message;
}

Result<std::vector<BridgeMessage>> collect_postlark_messages(const std::vector<SendPostlarkMessageInput>& inputs,
                                                             const RequestFolder& folder) {
  std::vector<BridgeMessage> messages;
  messages.reserve(inputs.size());
  // The first failure returns at once; PDFs already written stay until the RequestFolder is
  // destroyed.
  for (std::size_t i = 0; i < inputs.size(); ++i) messages.push_back(TRY(prepare_bridge_message(inputs[i], i, folder)));
  return messages;
}

// --- the exchange -------------------------------------------------------------

BridgeClock system_bridge_clock() {
  // A steady clock, so setting the system time neither shortens nor stretches a time-out.
  return {[] { return std::chrono::steady_clock::now(); },
          [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }};
}

std::string bridge_request_json(const BridgeExchange& exchange) {
  json::OJson request = json::OJson::object();
  request["version"] = 2;
  request["requestId"] = exchange.request_id;
  request["action"] = std::string(action_text(exchange.action));
  // The key is written even without an account, then as null.
  request["smtpAccountId"] = exchange.smtp_account_id ? json::OJson(*exchange.smtp_account_id) : json::OJson(nullptr);
  request["messages"] = json::to_json_value(exchange.messages);
  std::string text;
  text.reserve(128);
  // Invalid UTF-8 in a message is replaced by U+FFFD; the default handler would throw here.
  text = request.dump(-1, ' ', false, json::OJson::error_handler_t::replace);
  return text;
}

// Checks only form and ranges; whether the version and request id match is decided by
// exchange_postlark_request, which rereads after a failure here but not after a mismatch.
std::expected<BridgeResponse, std::string> read_bridge_response(std::string_view text) {
  auto response = json::read_text<BridgeResponse>(text);
  if (!response) return response;
  if (response->version < 0 || response->version > 255) return std::unexpected(std::string("version out of range"));
  if (response->sent_count < 0 || response->failed_count < 0)
    return std::unexpected(std::string("negative count"));
  return response;
}

Result<BridgeResponse> exchange_postlark_request(const BridgeExchange& exchange, const RequestFolder& folder,
                                                 const BridgeClock& clock) {
  const std::string request = bridge_request_json(exchange);
  // The request must be complete on disk before the program is started, as its path is all the
  // program is given.
  if (auto written = files::create_file_in(folder.fd(), std::string(request_file_name), request); !written)
    return fail(file_error(written.error()));

  // The program is started only while it still is where Postlark is
  // installed.
  if (!is_installed_place(exchange.executable)) return fail(integration_error("Postlark could not be started."));
  const fs::path request_path = folder.path() / std::string(request_file_name);
  if (!platform::spawn_detached({exchange.executable.string(), "--tallowen-integration", request_path.string()}))
    return fail(integration_error("Postlark could not be started."));

  const auto start = clock.now();
  // Ends only with a response file or when the time is up, so a test clock whose now does not
  // advance would loop forever without a response.
  for (;;) {
    if (clock.now() - start >= exchange.timeout) {
      if (exchange.action == BridgeAction::Send)
        return fail(integration_error(
            "Postlark did not answer in time, so it is not known whether the emails were sent. Check Postlark "
            "before sending them again."));
      return fail(integration_error("Postlark did not respond. Open or update Postlark, then try again."));
    }
    struct stat st {};
    // A link under the response name is not followed and does not count, so the wait goes on.
    // data() can serve as a C string because the view covers a whole literal.
    if (::fstatat(folder.fd(), response_file_name.data(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      break;
    clock.sleep(poll_interval);
  }

  std::expected<BridgeResponse, std::string> response;
  // Up to six reads with five pauses between them. Only content that does not parse or is out of
  // range is retried; a failed read ends the exchange at once.
  for (int attempt = 0;; ++attempt) {
    auto bytes = files::read_regular_file_in(folder.fd(), std::string(response_file_name), max_response_bytes);
    if (!bytes) return fail(file_error(bytes.error()));
    response = read_bridge_response(*bytes);
    if (response || attempt == rereads) break;
    // Perhaps still being written: read it again after a short pause.
    clock.sleep(poll_interval);
  }
  if (!response) return fail(integration_error("Postlark returned an invalid response."));
  if (response->version != 2 || response->request_id != exchange.request_id)
    return fail(integration_error("Postlark returned a response for a different request."));
  // A response with ok false but ready true is passed on, so the caller must look at ok, the
  // counts and the failures itself.
  if (!response->ok && !response->ready) return fail(integration_error(response->message));
  return std::move(*response);
}

}  // namespace tallowen::integrations
