/*
 * Writes and reads ZIP archives through libzip. A writer queues entries from memory or from files,
 * whose contents are read through a callback once the archive is closed; an in-memory writer ends
 * with finish, a writer on a path with close, and neither takes entries afterwards. A reader lets
 * libzip open the archive, walks the central directory a second time by hand to get the stored
 * names, and refuses the archive when the two counts differ. Contents are then streamed in pieces
 * under a size cap.
 */
#include "infrastructure/zip/zip_archive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "infrastructure/files/safe_files.hpp"

namespace tallowen::zip {

namespace {

// --- a file read lazily while the archive is written ---------------------------

struct LazyFile {
  std::filesystem::path path;
  // Measured by add_file; the callback holds the file to it when libzip reads it later.
  std::uint64_t size = 0;
  // Set between the OPEN and CLOSE commands, so waiting entries keep no file open.
  std::optional<files::ReadableFile> file;
  std::uint64_t read = 0;
  zip_error_t error{};
  // Set when the file itself failed (as opposed to libzip).
  bool file_failed = false;
};

// libzip drives the source through commands. After a -1 it asks for the reason with
// ZIP_SOURCE_ERROR, so a failing branch fills ctx->error first.
zip_int64_t lazy_file_callback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* ctx = static_cast<LazyFile*>(user);
  auto file_failure = [&] {
    ctx->file_failed = true;
    zip_error_set(&ctx->error, ZIP_ER_READ, EIO);
    return zip_int64_t{-1};
  };
  switch (command) {
    case ZIP_SOURCE_OPEN: {
      auto opened = files::ReadableFile::open(ctx->path, ctx->size);
      // The file may have changed since add_file measured it, and another size would contradict
      // what ZIP_SOURCE_STAT reports.
      if (!opened || opened->size() != ctx->size) return file_failure();
      ctx->file.emplace(std::move(*opened));
      ctx->read = 0;
      return 0;
    }
    case ZIP_SOURCE_READ: {
      if (!ctx->file) return file_failure();
      auto n = ctx->file->read(static_cast<char*>(data), static_cast<std::size_t>(length));
      if (!n) return file_failure();
      ctx->read += *n;
      // Catches a file that changes while it is read: too many bytes, or an early end. With size
      // 10 and reads of 6 and 0 bytes, the second read fails because 6 is not 10.
      if (ctx->read > ctx->size || (*n == 0 && ctx->read != ctx->size)) return file_failure();
      return static_cast<zip_int64_t>(*n);
    }
    case ZIP_SOURCE_CLOSE:
      ctx->file.reset();
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = ctx->size;
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&ctx->error, data, length);
    case ZIP_SOURCE_FREE:
      zip_error_fini(&ctx->error);
      // The source owns ctx, so nothing may use it after this command.
      delete ctx;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      // The list has to end with -1. Seeking is not offered, so libzip reads the source as a plain
      // stream.
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&ctx->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// --- the raw central directory, for what libzip does not show ---------------------

std::uint64_t le(std::string_view bytes, std::size_t at, int width) {
  // Little-endian, built from the highest byte down: 50 4B 05 06 gives 0x06054B50. The range is
  // not checked, so callers make sure that at + width lies within the text.
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

// Bytes of an archive at any offset: nothing when they cannot be read.
using RangeReader = std::function<std::optional<std::string>(std::uint64_t offset, std::uint64_t length)>;

// The stored names of the central directory in order; nothing when the
// directory cannot be walked. Reads only the archive's end and its
// directory.
std::optional<std::vector<std::string>> central_names(std::uint64_t size, const RangeReader& read) {
  constexpr std::uint64_t eocd_size = 22;
  if (size < eocd_size) return std::nullopt;
  // For an archive of 70,000 bytes reading starts at 70,000 - 65,577 = 4,423; one of up to 65,577
  // bytes is read whole.
  const std::uint64_t lowest = size > eocd_size + 0xFFFF + 20 ? size - eocd_size - 0xFFFF - 20 : 0;
  const auto tail = read(lowest, size - lowest);
  if (!tail) return std::nullopt;
  const std::string_view zip_tail(*tail);
  // The record begins in the last 22 + 65,535 bytes; the 20 bytes read
  // before those hold a ZIP64 locator, never a record of their own.
  std::size_t eocd = std::string_view::npos;
  const std::size_t first = lowest > 0 ? 20 : 0;
  // Runs from the end to the front, so the last match wins. Starting 22 bytes before the end keeps
  // the record's fixed fields within the tail, and the decrement in the condition lets pos reach
  // first, even when that is 0.
  for (std::size_t pos = zip_tail.size() - eocd_size + 1; pos-- > first;) {
    if (le(zip_tail, pos, 4) == 0x06054b50) {
      eocd = pos;
      break;
    }
  }
  if (eocd == std::string_view::npos) return std::nullopt;
  std::uint64_t count = le(zip_tail, eocd + 10, 2);
  std::uint64_t offset = le(zip_tail, eocd + 16, 4);
  std::uint64_t directory_size = le(zip_tail, eocd + 12, 4);
  // A field at its maximum means that the real value is in the ZIP64 record, found through the
  // locator right before the end record. The three values are then taken from there together.
  if (count == 0xFFFF || offset == 0xFFFFFFFF || directory_size == 0xFFFFFFFF) {
    if (eocd < 20 || le(zip_tail, eocd - 20, 4) != 0x07064b50) return std::nullopt;
    const std::uint64_t record = le(zip_tail, eocd - 20 + 8, 8);
    // Offsets come from the archive and may be huge, so the bounds are tested by subtraction;
    // record + 56 could wrap around.
    if (record > size || size - record < 56) return std::nullopt;
    const auto head = read(record, 56);
    if (!head || le(*head, 0, 4) != 0x06064b50) return std::nullopt;
    count = le(*head, 32, 8);
    directory_size = le(*head, 40, 8);
    offset = le(*head, 48, 8);
  }
  // Also a precondition for the reader in ZipReader::open, whose substr throws for an offset past
  // the end.
  if (offset > size || size - offset < directory_size) return std::nullopt;
  const auto directory = read(offset, directory_size);
  if (!directory) return std::nullopt;
  const std::string_view zip(*directory);
  std::vector<std::string> names;
  std::uint64_t at = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    // The 46 fixed bytes are checked before the fields are read, so a count too large for the
    // directory ends here.
    if (at > zip.size() || zip.size() - at < 46 || le(zip, at, 4) != 0x02014b50) return std::nullopt;
    const std::uint64_t name_length = le(zip, at + 28, 2);
    // Name, extra field and comment follow the fixed part. With a name of 5 bytes and nothing
    // else, the next header lies 51 bytes further on.
    const std::uint64_t rest = name_length + le(zip, at + 30, 2) + le(zip, at + 32, 2);
    if (zip.size() - at - 46 < rest) return std::nullopt;
    names.emplace_back(zip.substr(at + 46, name_length));
    at += 46 + rest;
  }
  return names;
}

// Unix entries keep the file mode in the upper 16 bits, and a type given there wins even over a
// trailing slash. The slash decides when the type bits are 0 or the attributes cannot be read.
EntryKind kind_of(zip_t* archive, zip_uint64_t index, std::string_view name) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  const bool slash = !name.empty() && name.back() == '/';
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
    return slash ? EntryKind::Directory : EntryKind::Regular;
  if (system == ZIP_OPSYS_UNIX) {
    switch ((attributes >> 16) & S_IFMT) {
      case 0: return slash ? EntryKind::Directory : EntryKind::Regular;
      case S_IFREG: return EntryKind::Regular;
      case S_IFDIR: return EntryKind::Directory;
      case S_IFLNK: return EntryKind::Link;
      default: return EntryKind::Special;
    }
  }
  if ((attributes & 0x10) != 0 || slash) return EntryKind::Directory;  // the MS-DOS folder flag
  return EntryKind::Regular;
}

}  // namespace

// --- writer ----------------------------------------------------------------------

struct ZipWriter::Impl {
  EntryOptions options;
  // Set for an in-memory archive and null for one on a path; close and finish tell the two apart
  // by it.
  zip_source_t* buffer = nullptr;
  zip_t* archive = nullptr;
  std::vector<LazyFile*> files;  // owned by their sources
  std::vector<std::unique_ptr<std::string>> held;  // contents of byte entries, until the archive is written

  // Runs before the members are destroyed, so the texts in held still exist while libzip releases
  // its sources. Discarding writes no archive.
  ~Impl() {
    if (archive) zip_discard(archive);
    if (buffer) zip_source_free(buffer);
  }
};

ZipWriter::ZipWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
// Defined here because std::unique_ptr needs the complete Impl to delete it.
ZipWriter::~ZipWriter() = default;

Result<ZipWriter> ZipWriter::create(EntryOptions options) {
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  zip_error_t error;
  zip_error_init(&error);
  impl->buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (impl->buffer == nullptr) {
    zip_error_fini(&error);
    return fail(AppError::internal());
  }
  // Closing the archive releases one reference to the buffer; this second one belongs to Impl.
  zip_source_keep(impl->buffer);  // read back after the archive is closed
  impl->archive = zip_open_from_source(impl->buffer, ZIP_CREATE | ZIP_TRUNCATE, &error);
  zip_error_fini(&error);
  if (impl->archive == nullptr) return fail(AppError::internal());
  return ZipWriter(std::move(impl));
}

Result<ZipWriter> ZipWriter::create_file(const std::filesystem::path& path, EntryOptions options) {
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  int error = 0;
  // ZIP_EXCL makes an existing file an error, so it is neither extended nor replaced.
  impl->archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
  if (impl->archive == nullptr) return fail(AppError::file("cannot create the archive " + path.string()));
  return ZipWriter(std::move(impl));
}

namespace {
// Takes over source in every outcome: the archive owns it once it is added, and otherwise it is
// freed here. Callers must not free it.
Status add_entry(zip_t* archive, const EntryOptions& options, std::string_view name, zip_source_t* source) {
  const std::string text(name);
  const zip_int64_t index = zip_file_add(archive, text.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    return fail(AppError::internal());
  }
  const auto at = static_cast<zip_uint64_t>(index);
  // The mode goes into the upper 16 bits, where kind_of looks for it: octal 100644 is stored as
  // 0x81A40000.
  if (zip_set_file_compression(archive, at, ZIP_CM_DEFLATE, static_cast<zip_uint32_t>(options.deflate_level)) != 0 ||
      zip_file_set_dostime(archive, at, options.dos_time, options.dos_date, 0) != 0 ||
      zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, options.unix_mode << 16) != 0)
    return fail(AppError::internal());
  return {};
}
}  // namespace

Status ZipWriter::add_bytes(std::string_view name, std::string bytes) {
  if (!impl_ || !impl_->archive) return fail(AppError::internal());
  // libzip keeps a pointer to these bytes instead of a copy, so they must not move until the
  // archive is closed. When held grows, just the pointers move; a short std::string stored
  // directly would move its characters too.
  impl_->held.push_back(std::make_unique<std::string>(std::move(bytes)));
  const auto& owned = *impl_->held.back();
  zip_source_t* source = zip_source_buffer(impl_->archive, owned.data(), owned.size(), 0);
  if (source == nullptr) return fail(AppError::internal());
  return add_entry(impl_->archive, impl_->options, name, source);
}

Status ZipWriter::add_file(std::string_view name, const std::filesystem::path& path, std::uint64_t max_bytes) {
  if (!impl_ || !impl_->archive) return fail(AppError::internal());
  // Checks now that the file can be opened within max_bytes and takes its size; the contents are
  // read from a fresh opening at close.
  auto probe = TRY(files::ReadableFile::open(path, max_bytes));
  auto* ctx = new LazyFile{path, probe.size(), std::nullopt, 0, {}, false};
  zip_error_init(&ctx->error);
  zip_source_t* source = zip_source_function(impl_->archive, &lazy_file_callback, ctx);
  // Without a source no ZIP_SOURCE_FREE will come, so ctx is deleted by hand.
  if (source == nullptr) {
    zip_error_fini(&ctx->error);
    delete ctx;
    return fail(AppError::internal());
  }
  impl_->files.push_back(ctx);
  return add_entry(impl_->archive, impl_->options, name, source);
}

namespace {
// Writes the archive; its sources are freed either way.
Status close_archive(zip_t*& archive, std::vector<LazyFile*>& files, std::vector<std::unique_ptr<std::string>>& held,
                     bool in_file) {
  const int closed = zip_close(archive);
  bool file_failed = false;
  if (closed != 0) {
    // Has to precede zip_discard, which runs ZIP_SOURCE_FREE and so deletes the LazyFile objects.
    // A successful zip_close has already done that, hence the flags are read on failure alone.
    for (auto* f : files) file_failed = file_failed || f->file_failed;
    zip_discard(archive);  // frees the sources and their files
  }
  // archive refers to the writer's own field: null makes later calls fail and keeps the destructor
  // from discarding it again. held can go now that no source points into it.
  archive = nullptr;
  files.clear();
  held.clear();
  if (closed == 0) return {};
  // Reported ahead of the output error, because an unreadable input makes zip_close fail as well.
  if (file_failed) return fail(AppError::file("an archived file could not be read"));
  if (in_file) return fail(AppError::file("the archive could not be written"));
  return fail(AppError::internal());
}
}  // namespace

Status ZipWriter::close() {
  if (!impl_ || !impl_->archive || impl_->buffer != nullptr) return fail(AppError::internal());
  return close_archive(impl_->archive, impl_->files, impl_->held, true);
}

Result<std::string> ZipWriter::finish() {
  if (!impl_ || !impl_->archive || impl_->buffer == nullptr) return fail(AppError::internal());
  TRY(close_archive(impl_->archive, impl_->files, impl_->held, false));

  zip_source_t* buffer = impl_->buffer;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(buffer, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0 || zip_source_open(buffer) != 0)
    return fail(AppError::internal());
  std::string out(static_cast<std::size_t>(st.size), '\0');
  const zip_int64_t n = zip_source_read(buffer, out.data(), out.size());
  zip_source_close(buffer);
  zip_source_free(buffer);
  // Already freed, so the destructor must not see it. The earlier return leaves it set for the
  // destructor to free.
  impl_->buffer = nullptr;
  // After a short read the rest of out would be zero bytes, so it counts as a failure.
  if (n < 0 || static_cast<std::uint64_t>(n) != st.size) return fail(AppError::internal());
  return out;
}

// --- reader ----------------------------------------------------------------------

struct ZipReader::Impl {
  zip_t* archive = nullptr;
  ~Impl() {
    if (archive) zip_discard(archive);
  }
};

ZipReader::ZipReader(std::unique_ptr<Impl> impl, std::vector<ZipEntry> entries)
    : impl_(std::move(impl)), entries_(std::move(entries)) {}
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

namespace {
// The entries of an opened archive, checked against the stored names of its
// central directory.
std::optional<std::vector<ZipEntry>> entries_of(zip_t* archive, const std::optional<std::vector<std::string>>& raw) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  // Equal counts keep (*raw)[i] in range below, where entry i is paired with the stored name at
  // the same position.
  if (count < 0 || !raw || raw->size() != static_cast<std::uint64_t>(count)) return std::nullopt;
  std::vector<ZipEntry> entries;
  entries.reserve(static_cast<std::size_t>(count));
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, i, ZIP_FL_ENC_RAW, &st) != 0 || (st.valid & ZIP_STAT_NAME) == 0 ||
        (st.valid & ZIP_STAT_SIZE) == 0)
      return std::nullopt;
    ZipEntry entry;
    entry.index = i;
    entry.name = st.name;
    // st.name is a C string and ends at the first zero byte, so whatever the stored name holds
    // after it shows up in raw alone.
    entry.name_has_nul = (*raw)[i].find('\0') != std::string::npos;
    entry.declared_size = st.size;
    entry.kind = kind_of(archive, i, entry.name);
    entries.push_back(std::move(entry));
  }
  return entries;
}
}  // namespace

// libzip reads bytes in place, so that memory must outlive the returned reader.
std::optional<ZipReader> ZipReader::open(std::string_view bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) {
    zip_error_fini(&error);
    return std::nullopt;
  }
  auto impl = std::make_unique<Impl>();
  impl->archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  zip_error_fini(&error);
  if (impl->archive == nullptr) {
    // A failed open leaves the source with the caller; a successful one hands it to the archive.
    zip_source_free(source);
    return std::nullopt;
  }
  const auto raw = central_names(bytes.size(), [&](std::uint64_t offset, std::uint64_t length) {
    return std::optional<std::string>(bytes.substr(offset, length));
  });
  auto entries = entries_of(impl->archive, raw);
  if (!entries) return std::nullopt;
  return ZipReader(std::move(impl), std::move(*entries));
}

std::optional<ZipReader> ZipReader::open_file(const std::filesystem::path& path) {
  // O_NOFOLLOW refuses a symbolic link as the last part of the path.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const auto raw = central_names(size, [&](std::uint64_t offset, std::uint64_t length) -> std::optional<std::string> {
    std::string out(static_cast<std::size_t>(length), '\0');
    std::size_t done = 0;
    while (done < out.size()) {
      // pread leaves the file position alone, so libzip gets the descriptor as it was opened. The
      // loop gathers partial reads; an early end means that the file has become shorter than fstat
      // reported.
      const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::nullopt;
      done += static_cast<std::size_t>(n);
    }
    return out;
  });
  // libzip takes the descriptor over when it opens the archive.
  int error = 0;
  auto impl = std::make_unique<Impl>();
  impl->archive = zip_fdopen(fd, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (impl->archive == nullptr) {
    ::close(fd);
    return std::nullopt;
  }
  auto entries = entries_of(impl->archive, raw);
  if (!entries) return std::nullopt;
  return ZipReader(std::move(impl), std::move(*entries));
}

// The first of several entries with the same name wins. The pointer refers into entries_ and is
// valid as long as those elements are.
const ZipEntry* ZipReader::find(std::string_view name) const {
  for (const auto& e : entries_)
    if (e.name == name) return &e;
  return nullptr;
}

// Passes the contents on in pieces of up to 64 KiB. The sink may have received some of them before
// a failure is returned, so the caller must then discard what it has.
std::expected<void, ReadFailure> ZipReader::read(const ZipEntry& entry, std::uint64_t cap,
                                                 const std::function<Status(std::string_view)>& sink) const {
  const std::uint64_t limit = std::min(entry.declared_size, cap);
  if (entry.declared_size > cap) return std::unexpected(ReadFailure{ReadFault::TooLarge, {}});
  zip_file_t* file = zip_fopen_index(impl_->archive, entry.index, 0);
  if (file == nullptr) return std::unexpected(ReadFailure{ReadFault::Unreadable, {}});
  std::string buffer(64 * 1024, '\0');
  std::uint64_t total = 0;
  std::expected<void, ReadFailure> outcome;
  for (;;) {
    const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
    if (n < 0) {
      outcome = std::unexpected(ReadFailure{ReadFault::Unreadable, {}});
      break;
    }
    if (n == 0) break;
    total += static_cast<std::uint64_t>(n);
    // The declared size is just a claim of the archive, so the unpacked bytes are counted too. The
    // test precedes the sink, which never sees the piece that goes over the limit.
    if (total > limit) {
      outcome = std::unexpected(ReadFailure{ReadFault::TooLarge, {}});
      break;
    }
    if (auto ok = sink(std::string_view(buffer.data(), static_cast<std::size_t>(n))); !ok) {
      outcome = std::unexpected(ReadFailure{ReadFault::Sink, ok.error()});
      break;
    }
  }
  zip_fclose(file);
  // Too few bytes also count as damage, but an earlier failure keeps its own reason.
  if (outcome && total != entry.declared_size) return std::unexpected(ReadFailure{ReadFault::Unreadable, {}});
  return outcome;
}

std::expected<std::string, ReadFailure> ZipReader::read_all(const ZipEntry& entry, std::uint64_t cap) const {
  std::string out;
  // Skipping sizes over the cap keeps a huge declared size from allocating memory before read
  // refuses it.
  if (entry.declared_size <= cap) out.reserve(static_cast<std::size_t>(entry.declared_size));
  auto done = read(entry, cap, [&](std::string_view piece) -> Status {
    out.append(piece);
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return out;
}

}  // namespace tallowen::zip
