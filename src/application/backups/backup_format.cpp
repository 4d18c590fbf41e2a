/*
 * Turns an archive into a backup envelope and back, and does the same for the manifest text.
 * Writing digests the archive in a first pass, emits the JSON head, then streams the payload
 * through optional encryption and Base64 to a sink. Opening scans the envelope once to cut out the
 * payload's text and note where it lies, parses the small remainder strictly, and then reads the
 * payload again from its place in the file. Sources supply bytes at any offset and sinks take them
 * in order, so neither direction holds the payload whole unless the in-memory wrappers are used.
 * The digest covers the plain archive in both directions, so it is updated before encryption and
 * after decryption.
 */
#include "application/backups/backup_format.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

#include <nlohmann/json.hpp>

#include "domain/text/unicode.hpp"
#include "infrastructure/crypto/base64.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/crypto/password_cipher.hpp"
#include "infrastructure/crypto/sha256_stream.hpp"
#include "infrastructure/json/strict_parse.hpp"

namespace tallowen::backups {

namespace {

using Json = nlohmann::json;
using OJson = nlohmann::ordered_json;

constexpr std::string_view kdf_name = "argon2id";

// A member's value when it is absent or null, of the expected type, or a
// mismatch.
enum class Read { Absent, Value, Mismatch };

// Moves the text out of the parsed value, so that a large one is not copied.
Read read_text(Json& object, const char* key, std::string& out) {
  // A null member counts as absent, which is how the six encryption members of an unencrypted
  // envelope read back.
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return Read::Absent;
  if (!it->is_string()) return Read::Mismatch;
  // The string left in the object is moved from, so a member can be read this way only once.
  out = std::move(it->get_ref<std::string&>());
  return Read::Value;
}

// The JSON library stores parsed non-negative integers as unsigned and negative ones as signed,
// hence the two branches. A fraction such as 1.0 is neither and is a mismatch.
template <class Int>
Read read_int(const Json& object, const char* key, Int& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return Read::Absent;
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    // Checked before the cast, which would otherwise wrap: for a 32-bit unsigned target 4294967295
    // is read, while 4294967296 is a mismatch instead of becoming 0.
    if (value > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return Read::Mismatch;
    out = static_cast<Int>(value);
    return Read::Value;
  }
  // Reached by negative numbers only. The one signed type read here is 64 bits wide, so the cast
  // loses nothing; a narrower signed type would need a range check of its own.
  if (it->is_number_integer() && std::numeric_limits<Int>::is_signed) {
    out = static_cast<Int>(it->get<std::int64_t>());
    return Read::Value;
  }
  return Read::Mismatch;
}

Read read_bool(const Json& object, const char* key, bool& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return Read::Absent;
  if (!it->is_boolean()) return Read::Mismatch;
  out = it->get<bool>();
  return Read::Value;
}

// A parsed object whose own members are not repeated.
std::optional<Json> parse_object(std::string_view text) {
  auto parsed = json::parse_strict(text);
  // A repeated member has to be refused here, since the parsed value keeps no trace of it. The
  // envelope scan depends on this: a second payload simply overwrites the range of the first.
  if (!parsed || !parsed->value.is_object() || parsed->duplicate_key_objects.contains("")) return std::nullopt;
  return std::move(parsed->value);
}

}  // namespace

AppError file_refusal(std::string_view sentence) { return AppError::validation("file", sentence); }
AppError password_refusal(std::string_view sentence) { return AppError::validation("password", sentence); }

Result<std::optional<std::string>> checked_password(const std::optional<std::string>& password) {
  // An empty password becomes no value. The stream writer encrypts whenever a value is present, so
  // callers pass their password through here first.
  if (!password || password->empty()) return std::optional<std::string>{};
  const std::size_t length = text::count_characters(*password);
  if (length < 8 || length > 128)
    return fail(password_refusal("Encrypted backups require a password between 8 and 128 characters."));
  return password;
}

std::string write_manifest(const BackupManifest& m) {
  // The ordered variant keeps members as inserted. The default JSON object sorts its keys, which
  // would put "applicationVersion" ahead of "format".
  OJson out;
  out["format"] = m.format;
  out["formatVersion"] = m.format_version;
  out["applicationVersion"] = m.application_version;
  out["schemaVersion"] = m.schema_version;
  out["createdAt"] = m.created_at;
  out["databaseSha256"] = m.database_sha256;
  out["attachmentCount"] = m.attachment_count;
  return out.dump(2);
}

// --- sources ----------------------------------------------------------------------------

Status TextSource::read_at(std::uint64_t offset, std::span<char> buffer) const {
  // Written as a subtraction because offset plus length could overflow. With 10 bytes of text and
  // offset 8, a buffer of 2 is filled and one of 4 is refused; the first test keeps the
  // subtraction from wrapping.
  if (offset > text_.size() || text_.size() - offset < buffer.size()) return fail(AppError::file("read past the end"));
  std::memcpy(buffer.data(), text_.data() + offset, buffer.size());
  return {};
}

Result<FileSource> FileSource::open(const std::filesystem::path& path, std::uint64_t max_bytes) {
  // O_NONBLOCK keeps the open from waiting on a pipe with no writer, so that the type check below
  // gets to refuse it. O_NOFOLLOW makes a symbolic link in the last component an error, and
  // O_CLOEXEC keeps the descriptor out of programs started later.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(AppError::file("cannot open " + path.string() + ": " + std::strerror(errno)));
  struct stat st {};
  // The checks are made on the open descriptor, not the path, so they hold for the very file that
  // is read even if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    ::close(fd);
    return fail(AppError::file("not a regular file within its size limit: " + path.string()));
  }
  // The object now owns the descriptor, and the size is fixed at this moment: a file that grows
  // later is read only up to it, and one that shrinks makes read_at fail.
  return FileSource(fd, static_cast<std::uint64_t>(st.st_size));
}

FileSource::~FileSource() {
  // A moved-from source holds -1 and has nothing to close.
  if (fd_ >= 0) ::close(fd_);
}

Status FileSource::read_at(std::uint64_t offset, std::span<char> buffer) const {
  std::size_t done = 0;
  while (done < buffer.size()) {
    // pread may return fewer bytes than asked, hence the loop. It leaves the descriptor's own
    // position alone, so reads at different offsets do not disturb each other.
    const ssize_t n = ::pread(fd_, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the end of the file, and it must fail here or the loop would never finish.
    if (n <= 0) return fail(AppError::file(n < 0 ? std::string("cannot read: ") + std::strerror(errno)
                                                 : std::string("the file ended early")));
    done += static_cast<std::size_t>(n);
  }
  return {};
}

namespace {

constexpr std::size_t piece_bytes = 3 * 256 * 1024;  // a multiple of three: Base64 pieces join up

// Calls `fn` with the source's bytes from `begin` to `end` in pieces.
Status for_pieces(const ByteSource& source, std::uint64_t begin, std::uint64_t end,
                  const std::function<Status(std::span<char>)>& fn) {
  // One buffer serves every piece, so `fn` may change the bytes in place but must not keep the
  // span after it returns. A range of 2,000,000 bytes arrives as 786,432, 786,432 and 427,136; an
  // empty range never calls `fn`.
  std::string buffer(static_cast<std::size_t>(std::min<std::uint64_t>(piece_bytes, end - begin)), '\0');
  for (std::uint64_t at = begin; at < end;) {
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - at));
    std::span<char> piece(buffer.data(), length);
    TRY(source.read_at(at, piece));
    TRY(fn(piece));
    at += length;
  }
  return {};
}

// Base64 of bytes given in pieces of any length.
class Base64Writer {
 public:
  explicit Base64Writer(const ByteSink& out) : out_(out) {}
  Status add(std::string_view bytes) {
    text_.clear();
    // Less than one group of three is available, so nothing can be encoded yet without padding in
    // the middle of the text.
    if (held_.size() + bytes.size() < 3) {
      held_.append(bytes);
      return {};
    }
    // Completes the group left open by the previous piece. With 2 bytes held and 5 arriving, 1 is
    // taken to fill the group, the next 3 are encoded below and the last 1 is held.
    if (!held_.empty()) {
      const std::size_t take = 3 - held_.size();
      held_.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
      crypto::base64_append(text_, held_);
      held_.clear();
    }
    const std::size_t whole = bytes.size() / 3 * 3;
    crypto::base64_append(text_, bytes.substr(0, whole));
    held_.assign(bytes.substr(whole));
    return out_(text_);
  }
  // Must be called once after the last add: it writes the final one or two held bytes, the only
  // group that can need padding. Without it they would be lost.
  Status finish() {
    text_.clear();
    crypto::base64_append(text_, held_);
    held_.clear();
    return out_(text_);
  }

 private:
  // Kept by reference, so the sink has to outlive the writer.
  const ByteSink& out_;
  std::string held_;
  std::string text_;
};

std::span<const std::uint8_t> as_byte_span(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

Status write_backup_stream(const ByteSource& archive, const std::optional<std::string>& password,
                           const ByteSink& out) {
  crypto::Sha256 digest;
  // The digest needs its own pass because it stands ahead of the payload in the envelope. The
  // archive must stay the same between the two passes, or the file written will fail its integrity
  // check when opened.
  TRY(for_pieces(archive, 0, archive.size(), [&](std::span<char> piece) -> Status {
    digest.update(std::string_view(piece.data(), piece.size()));
    return {};
  }));
  OJson head;
  head["format"] = envelope_format;
  head["formatVersion"] = format_version;
  head["encrypted"] = password.has_value();
  crypto::SecretKey key;
  crypto::Aes256GcmStream cipher;
  if (password) {
    std::array<std::uint8_t, salt_bytes> salt{};
    std::array<std::uint8_t, crypto::aes_gcm_nonce_bytes> nonce{};
    crypto::random_bytes(salt);
    // GCM loses its protection if a key and nonce pair is used twice, so both the salt and the
    // nonce are drawn anew for each backup.
    crypto::random_bytes(nonce);
    if (!crypto::derive_argon2id_key(*password, salt, {kdf_memory_kib, kdf_iterations, kdf_parallelism}, key))
      return fail(AppError::internal());
    const bool started = cipher.begin(key, nonce, crypto::Aes256GcmStream::Direction::Seal);
    // Wiped before the result is examined, so that the key is cleared on the failure path too.
    key.wipe();
    if (!started) return fail(AppError::internal());
    auto text_of = [](const auto& bytes) {
      return crypto::base64_encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    };
    head["kdf"] = kdf_name;
    head["kdfMemoryKib"] = kdf_memory_kib;
    head["kdfIterations"] = kdf_iterations;
    head["kdfParallelism"] = kdf_parallelism;
    head["saltBase64"] = text_of(salt);
    head["nonceBase64"] = text_of(nonce);
  } else {
    // The members are written as null so that both kinds of envelope have the same set.
    for (const char* name : {"kdf", "kdfMemoryKib", "kdfIterations", "kdfParallelism", "saltBase64", "nonceBase64"})
      head[name] = nullptr;
  }
  head["payloadSha256"] = digest.hex();
  // The payload's Base64 follows as it is made (it needs no escaping).
  std::string text = head.dump();
  text.pop_back();  // the closing brace
  // The head always has members, so the comma is valid: {"a":1} continues as
  // {"a":1,"payloadBase64":" and the text stays open until the last write closes it.
  text += ",\"payloadBase64\":\"";
  TRY(out(text));
  Base64Writer payload(out);
  TRY(for_pieces(archive, 0, archive.size(), [&](std::span<char> piece) -> Status {
    // The update encrypts the piece in place, so it has to come before the Base64 step, which
    // reads the same buffer.
    if (password && !cipher.update(piece)) return fail(AppError::internal());
    return payload.add(std::string_view(piece.data(), piece.size()));
  }));
  if (password) {
    // The tag is known only after the last piece. It goes through the same Base64 writer, right
    // behind the ciphertext, and the opening side splits it off the end again.
    const auto tag = cipher.seal();
    if (!tag) return fail(AppError::internal());
    TRY(payload.add(std::string_view(reinterpret_cast<const char*>(tag->data()), tag->size())));
  }
  TRY(payload.finish());
  return out("\"}");
}

Result<std::string> write_backup_file(std::string archive, const std::optional<std::string>& password) {
  std::string file;
  // Base64 turns n bytes into (n + 2) / 3 * 4 characters, so 100 bytes take 136; the 400 leaves
  // room for the head. This is only a reservation: a longer text still fits by growing.
  file.reserve(400 + (archive.size() + crypto::aes_gcm_tag_bytes + 2) / 3 * 4);
  {
    // The source is a view of `archive`, so its scope closes before the archive's memory is
    // released.
    const TextSource source(archive);
    TRY(write_backup_stream(source, password, [&](std::string_view piece) -> Status {
      file.append(piece);
      return {};
    }));
  }
  std::string().swap(archive);
  return file;
}

namespace {

// Where the payload's text lies in the file: the characters between its
// quotes, JSON escapes included.
struct TextRange {
  // The range is half open: `begin` is the first character after the opening quote and `end` is
  // the position of the closing quote.
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

// The envelope with its payload text taken out: every other member is
// kept as written, and the payload's value is read as "" (its text stays
// in the file, at `payload`).
struct ScannedEnvelope {
  std::string text;
  std::optional<TextRange> payload;
};

// Bounds the memory used for the members around the payload. The payload's own characters are not
// kept and do not count.
constexpr std::size_t max_envelope_rest = 16 * 1024 * 1024;

// Sequential reading of a source through a buffer.
class SourceReader {
 public:
  explicit SourceReader(const ByteSource& source) : source_(source), buffer_(64 * 1024, '\0') {}
  // The next byte, or -1 at the end (or when the source failed: failed()).
  int next() {
    if (at_ == filled_ && !refill()) return -1;
    ++offset_;
    // Without the cast a byte of 0x80 or above could turn negative and be taken for the end.
    return static_cast<unsigned char>(buffer_[at_++]);
  }
  std::uint64_t offset() const { return offset_; }
  bool failed() const { return error_.has_value(); }
  const AppError& error() const { return *error_; }

 private:
  bool refill() {
    // Returns without setting an error, which is how a plain end differs from a failed read.
    if (offset_ >= source_.size()) return false;
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), source_.size() - offset_));
    if (auto read = source_.read_at(offset_, std::span<char>(buffer_.data(), length)); !read) {
      error_ = read.error();
      return false;
    }
    at_ = 0;
    filled_ = length;
    return true;
  }
  const ByteSource& source_;
  std::string buffer_;
  std::size_t at_ = 0;
  std::size_t filled_ = 0;
  std::uint64_t offset_ = 0;
  std::optional<AppError> error_;
};

bool json_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The text of a JSON string's characters after its opening quote, up to and
// including its closing quote, checked for control characters and the
// escapes JSON allows. `keep` receives the characters when given. False when
// the string is not valid JSON or does not end.
bool scan_string(SourceReader& in, std::string* keep) {
  for (;;) {
    const int c = in.next();
    if (c < 0x20) return false;  // the end, or a control character
    if (keep && keep->size() > max_envelope_rest) return false;
    if (keep) keep->push_back(static_cast<char>(c));
    if (c == '"') return true;
    if (c != '\\') continue;
    // The character after a backslash is consumed together with it, so that an escaped quote does
    // not end the string.
    const int e = in.next();
    if (e < 0) return false;
    if (keep) keep->push_back(static_cast<char>(e));
    if (e == 'u') {
      for (int i = 0; i < 4; ++i) {
        const int h = in.next();
        if (h < 0 || !std::isxdigit(h)) return false;
        if (keep) keep->push_back(static_cast<char>(h));
      }
    } else if (std::string_view("\"\\/bfnrt").find(static_cast<char>(e)) == std::string_view::npos) {
      return false;
    }
  }
}

// Whether the raw text of a key (between its quotes) names the payload.
bool names_payload(std::string_view raw) {
  if (raw == "payloadBase64") return true;
  if (raw.find('\\') == std::string_view::npos || raw.size() > 128) return false;
  try {
    // The strict parse will later undo escapes in keys, so an escaped spelling has to be
    // recognised here as well. An invalid escape sequence throws and counts as another name.
    return Json::parse("\"" + std::string(raw) + "\"").get<std::string>() == "payloadBase64";
  } catch (...) {
    return false;
  }
}

// Copies the envelope into `text` except the characters of each top-level
// "payloadBase64" string value, which are replaced by nothing. Nothing when
// the text cannot be an envelope (the strict parse of what is kept decides
// the rest).
std::optional<ScannedEnvelope> scan_envelope(SourceReader& in) {
  ScannedEnvelope out;
  int depth = 0;
  bool key_next = false;       // at depth 1, a string here is a key
  bool payload_value = false;  // at depth 1, the value after the payload's key
  std::string key;
  for (int c = in.next(); c >= 0; c = in.next()) {
    // Checked at each step outside strings; scan_string applies the same limit inside the strings
    // it keeps.
    if (out.text.size() > max_envelope_rest) return std::nullopt;
    if (c == '"') {
      out.text.push_back('"');
      if (depth == 1 && key_next) {
        key.clear();
        if (!scan_string(in, &key)) return std::nullopt;
        // scan_string also stored the closing quote. It is dropped so that the name can be
        // compared, and put back in the kept text below.
        key.pop_back();
        out.text += key;
        out.text.push_back('"');
        payload_value = names_payload(key);
        key_next = false;
        continue;
      }
      if (depth == 1 && payload_value) {
        // The opening quote has just been read, so the offset is that of the first payload
        // character. For {"payloadBase64":"QUJD"} the range is 18 to 22, and the kept text is
        // {"payloadBase64":""}.
        const std::uint64_t begin = in.offset();
        if (!scan_string(in, nullptr)) return std::nullopt;
        out.payload = TextRange{begin, in.offset() - 1};  // a second one is refused as a repeated member
        out.text.push_back('"');
        payload_value = false;
        continue;
      }
      std::string* keep = &out.text;
      // Strings are consumed whole, so that braces, brackets and commas inside them do not alter
      // the depth. A member of a nested object that bears the payload's name is kept as ordinary
      // text too.
      if (!scan_string(in, keep)) return std::nullopt;
      continue;
    }
    out.text.push_back(static_cast<char>(c));
    if (json_space(c)) continue;
    if (c == '{' || c == '[') {
      ++depth;
      // Opening a nested value clears the flag; the next comma back at depth 1 sets it again. A
      // top-level array never has keys at its start.
      key_next = depth == 1 && c == '{';
    } else if (c == '}' || c == ']') {
      // The depth may fall below zero on unbalanced text. Nothing is decided here, since the
      // strict parse refuses such text.
      --depth;
    } else if (c == ',' && depth == 1) {
      key_next = true;
      payload_value = false;
    } else if (c == ':' && depth == 1) {
      // The value follows; payload_value stays as the key set it.
    } else if (depth == 1) {
      payload_value = false;  // a value that is not a string
    }
  }
  if (in.failed()) return std::nullopt;
  return out;
}

// The payload's characters, its JSON escapes undone, in pieces: an escape
// can only stand for an ASCII character of the Base64 alphabet; any other
// makes the payload invalid (the character given is one no Base64 text
// holds).
class PayloadText {
 public:
  PayloadText(const ByteSource& source, TextRange range) : source_(source), range_(range) {}
  // Calls `fn` with the unescaped text in pieces.
  Status each(const std::function<Status(std::string_view)>& fn) const {
    std::string text;
    std::string escape;  // an escape cut by a piece's end
    return for_pieces(source_, range_.begin, range_.end, [&](std::span<char> piece) -> Status {
      text.clear();
      // scan_string has already accepted this text, so every backslash begins a complete escape:
      // the number conversion below cannot throw, and no escape is left over after the last piece.
      for (const char c : piece) {
        if (escape.empty() && c != '\\') {
          text.push_back(c);
          continue;
        }
        escape.push_back(c);
        if (escape.size() == 2 && escape[1] != 'u') {
          text.push_back(escape[1] == '/' ? '/' : '!');
          escape.clear();
        } else if (escape.size() == 6) {
          const unsigned long code = std::stoul(escape.substr(2), nullptr, 16);
          text.push_back(code < 0x80 ? static_cast<char>(code) : '!');
          escape.clear();
        }
      }
      return fn(text);
    });
  }

 private:
  const ByteSource& source_;
  TextRange range_;
};

}  // namespace

Result<bool> open_backup_stream(const ByteSource& file, const std::optional<std::string>& password,
                                const ByteSink& archive) {
  if (file.size() == 0 || file.size() > max_backup_bytes) return fail(file_refusal(backup_size_refusal));

  const auto invalid_envelope = [] { return fail(file_refusal("The backup envelope is not valid.")); };
  SourceReader reader(file);
  auto scanned = scan_envelope(reader);
  // Tested before the scan's result, so that a failed read is reported as the file error and not
  // as an invalid envelope.
  if (reader.failed()) return fail(reader.error());
  if (!scanned) return invalid_envelope();
  auto envelope = parse_object(scanned->text);
  // Frees the kept text, which can be several megabytes, before the payload is processed.
  std::string().swap(scanned->text);
  if (!envelope) return invalid_envelope();
  std::string format;
  std::uint32_t version = 0;
  bool encrypted = false;
  std::string payload_sha256;
  std::string payload_text;
  std::string kdf;
  std::uint32_t memory = 0, iterations = 0, parallelism = 0;
  std::string salt_text, nonce_text;
  const std::array<Read, 5> required{read_text(*envelope, "format", format), read_int(*envelope, "formatVersion", version),
                                     read_bool(*envelope, "encrypted", encrypted),
                                     read_text(*envelope, "payloadSha256", payload_sha256),
                                     read_text(*envelope, "payloadBase64", payload_text)};
  for (auto r : required)
    if (r != Read::Value) return invalid_envelope();
  // The order matters: entries 0 to 3 are looked up by index further down, once the file is known
  // to be encrypted.
  const std::array<Read, 6> optional{read_text(*envelope, "kdf", kdf), read_int(*envelope, "kdfMemoryKib", memory),
                                     read_int(*envelope, "kdfIterations", iterations),
                                     read_int(*envelope, "kdfParallelism", parallelism),
                                     read_text(*envelope, "saltBase64", salt_text),
                                     read_text(*envelope, "nonceBase64", nonce_text)};
  // A member of the wrong type is refused even in an unencrypted file, while an absent one is
  // judged later and only for an encrypted file.
  for (auto r : optional)
    if (r == Read::Mismatch) return invalid_envelope();
  envelope.reset();
  // The payload's text stays in the file: the scan read its member as "".
  if (!payload_text.empty() || !scanned->payload) return invalid_envelope();
  const TextRange payload_range = *scanned->payload;

  if (format != envelope_format || version != format_version)
    return fail(file_refusal("This backup format version is not supported."));

  const PayloadText payload(file, payload_range);
  const auto invalid_payload = [] { return fail(file_refusal("The backup payload is not valid.")); };
  crypto::Sha256 digest;
  std::string bytes;

  if (!encrypted) {
    crypto::Base64Decoder decoder;
    TRY(payload.each([&](std::string_view text) -> Status {
      // The decoder adds to the end of `bytes`, so the buffer is emptied for each piece.
      bytes.clear();
      if (!decoder.feed(text, bytes)) return fail(file_refusal("The backup payload is not valid."));
      digest.update(bytes);
      return archive(bytes);
    }));
    // Catches a text that stops in the middle of a Base64 group, which no single piece can show.
    if (!decoder.finish()) return invalid_payload();
    if (digest.hex() != payload_sha256) return fail(file_refusal("The backup integrity check failed."));
    return false;
  }

  // Encrypted: the payload is checked as Base64 first, since its checks
  // come before those of the encryption's parameters.
  {
    crypto::Base64Decoder decoder;
    // This pass only decodes and discards, so the sink has received nothing when a parameter or
    // the password is refused.
    TRY(payload.each([&](std::string_view text) -> Status {
      bytes.clear();
      if (!decoder.feed(text, bytes)) return fail(file_refusal("The backup payload is not valid."));
      return {};
    }));
    if (!decoder.finish()) return invalid_payload();
  }
  // The values must equal this build's own, so a file cannot choose how much memory or time the
  // key derivation takes. Changing the constants therefore makes existing encrypted backups
  // unreadable unless the old values are accepted here too.
  if (optional[0] != Read::Value || kdf != kdf_name || optional[1] != Read::Value || memory != kdf_memory_kib ||
      optional[2] != Read::Value || iterations != kdf_iterations || optional[3] != Read::Value ||
      parallelism != kdf_parallelism)
    return fail(file_refusal("The encrypted backup parameters are not supported."));
  // The same length rule as for writing applies, so a password of 5 characters is refused with
  // that sentence before any key is derived.
  auto checked = TRY(checked_password(password));
  if (!checked) return fail(password_refusal("Enter the password for this encrypted backup."));
  auto salt = crypto::base64_decode(salt_text);
  if (!salt) return fail(file_refusal("The backup salt is not valid."));
  auto nonce = crypto::base64_decode(nonce_text);
  if (!nonce) return fail(file_refusal("The backup nonce is not valid."));
  if (salt->size() != salt_bytes || nonce->size() != crypto::aes_gcm_nonce_bytes)
    return fail(file_refusal("The encrypted backup parameters are invalid."));
  crypto::Aes256GcmStream cipher;
  {
    // The block ends the key's lifetime before the payload is decrypted; the cipher is set up by
    // then.
    crypto::SecretKey key;
    if (!crypto::derive_argon2id_key(*checked, as_byte_span(*salt), {memory, iterations, parallelism}, key))
      return fail(password_refusal("The backup password is incorrect."));
    if (!cipher.begin(key, as_byte_span(*nonce), crypto::Aes256GcmStream::Direction::Open))
      return fail(AppError::internal());
  }
  const auto wrong_password = [] {
    return fail(password_refusal("The backup password is incorrect or the file is corrupted."));
  };
  // The last bytes are the tag: each piece is held back by the tag's length.
  crypto::Base64Decoder decoder;
  std::string held_back;
  TRY(payload.each([&](std::string_view text) -> Status {
    // Bytes held back from the previous piece go in front, since they turned out not to be the
    // tag. Taking a tag of 16 bytes: 20 decoded bytes release 4 and hold 16, and 10 more then make
    // 26, of which 10 are released.
    bytes.assign(held_back);
    if (!decoder.feed(text, bytes)) return fail(file_refusal("The backup payload is not valid."));
    // Until more than a tag's length has arrived, nothing is released and everything is held.
    const std::size_t ready = bytes.size() > crypto::aes_gcm_tag_bytes ? bytes.size() - crypto::aes_gcm_tag_bytes : 0;
    held_back.assign(bytes, ready, std::string::npos);
    bytes.resize(ready);
    // Decrypts in place, so the digest and the sink after it see the plain archive bytes.
    if (!cipher.update(std::span<char>(bytes.data(), bytes.size()))) return fail(AppError::internal());
    digest.update(bytes);
    return archive(bytes);
  }));
  // GCM can confirm the tag only after all the ciphertext, so the sink already has the whole
  // archive by now. The length test comes first and refuses a payload shorter than a tag.
  if (held_back.size() != crypto::aes_gcm_tag_bytes || !cipher.open(as_byte_span(held_back))) return wrong_password();
  if (digest.hex() != payload_sha256) return fail(file_refusal("The backup integrity check failed."));
  return true;
}

Result<OpenedBackup> open_backup_file(std::string file, const std::optional<std::string>& password) {
  OpenedBackup out;
  const TextSource source(file);
  // On an error the partly filled result is dropped here, so callers of this form never see
  // unverified bytes.
  out.encrypted = TRY(open_backup_stream(source, password, [&](std::string_view piece) -> Status {
    out.archive.append(piece);
    return {};
  }));
  return out;
}

Result<BackupManifest> read_manifest(std::string_view text) {
  const auto invalid = [] { return fail(file_refusal("The backup manifest is invalid.")); };
  auto object = parse_object(text);
  if (!object) return invalid();
  BackupManifest m;
  const std::array<Read, 7> members{read_text(*object, "format", m.format),
                                    read_int(*object, "formatVersion", m.format_version),
                                    read_text(*object, "applicationVersion", m.application_version),
                                    read_int(*object, "schemaVersion", m.schema_version),
                                    read_text(*object, "createdAt", m.created_at),
                                    read_text(*object, "databaseSha256", m.database_sha256),
                                    read_int(*object, "attachmentCount", m.attachment_count)};
  // All seven members are required: an absent or null one is refused just like one of the wrong
  // type.
  for (auto r : members)
    if (r != Read::Value) return invalid();
  // Older schema versions pass and newer ones do not: with the current version at 9, a manifest
  // with 8 is accepted and one with 10 is refused.
  if (m.format != manifest_format || m.format_version != format_version || m.schema_version > current_schema_version)
    return fail(file_refusal("This backup was created by an unsupported Tallowen version."));
  return m;
}

// The components are views, so the text behind `path` must outlive them. "/a//b/./c" gives "/",
// "a", "b", "c", and "./a" gives ".", "a". A ".." is kept as it is, so the caller has to test for
// it, for instance with is_plain_name.
std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> out;
  if (path.starts_with('/')) {
    out.push_back("/");
    path.remove_prefix(1);
  } else if (path == "." || path.starts_with("./")) {
    out.push_back(".");
    path.remove_prefix(1);
  }
  for (auto part : text::split(path, '/'))
    if (!part.empty() && part != ".") out.push_back(part);
  return out;
}

// Expects one component as path_components yields it; a slash inside a longer text is not looked
// for.
bool is_plain_name(std::string_view component) {
  return !component.empty() && component != "." && component != ".." && component != "/";
}

}  // namespace tallowen::backups
