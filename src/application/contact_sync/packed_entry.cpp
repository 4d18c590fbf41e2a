// Snapshot entries packed into one block: every field in the order its
// record declares it, texts and counts as their length in seven-bit groups
// followed by their bytes, integers as their eight bytes, a flag byte before
// an optional value, enumerations and flags as one byte.

#include <cstring>
#include <type_traits>

#include "application/contact_sync/contact_sync.hpp"
#include "infrastructure/json/records.hpp"

namespace tallowen::contact_sync {

namespace {

using json::detail::is_string_map;
using json::detail::is_vector;

// Lowest seven bits first, the high bit saying that more follow: 300 becomes AC 02, and a count
// below 128 takes one byte.
void put_count(std::string& out, std::size_t count) {
  while (count >= 0x80) {
    out.push_back(static_cast<char>((count & 0x7F) | 0x80));
    count >>= 7;
  }
  out.push_back(static_cast<char>(count));
}

// Picks the form by type at compile time and recurses into containers and records. No type tag is
// written, so each branch needs its exact counterpart in Reader::get.
template <class T>
void put(std::string& out, const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    put_count(out, value.size());
    out += value;
  } else if constexpr (std::is_same_v<T, bool> || std::is_enum_v<T>) {
    // Only one byte is kept, so an enumeration's values must fit in 0 to 255.
    out.push_back(static_cast<char>(value));
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    // The bytes are in the machine's own order, which suits a block that is unpacked in memory and
    // not exchanged.
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out.append(bytes, sizeof value);
  } else if constexpr (fields::is_optional_v<T>) {
    out.push_back(value ? 1 : 0);
    if (value) put(out, *value);
  } else if constexpr (is_vector<T>::value) {
    put_count(out, value.size());
    for (const auto& element : value) put(out, element);
  } else if constexpr (is_string_map<T>::value) {
    put_count(out, value.size());
    for (const auto& [key, element] : value) {
      put(out, key);
      put(out, element);
    }
  } else {
    // The comma fold runs left to right, which fixes the order as that of `fields`.
    std::apply([&](const auto&... field) { (put(out, value.*(field.member)), ...); }, T::fields);
  }
}

// Reads what put wrote, from the front of `in`.
class Reader {
 public:
  // Keeps a view only and does not check for the end, so the input must be a complete block from
  // put and must outlive the reader.
  explicit Reader(std::string_view in) : in_(in) {}

  // Reverses put_count: AC 02 gives 0x2C plus 2 shifted by 7, which is 300.
  std::size_t count() {
    std::size_t value = 0;
    for (int shift = 0;; shift += 7) {
      const auto byte = static_cast<unsigned char>(in_[at_++]);
      value |= static_cast<std::size_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) return value;
    }
  }

  // The result points into the block without a copy.
  std::string_view text() {
    const std::size_t size = count();
    const std::string_view out = in_.substr(at_, size);
    at_ += size;
    return out;
  }

  template <class T>
  void get(T& value) {
    if constexpr (std::is_same_v<T, std::string>) {
      value = text();
    } else if constexpr (std::is_same_v<T, bool>) {
      value = in_[at_++] != 0;
    } else if constexpr (std::is_enum_v<T>) {
      // Going through unsigned char keeps values from 128 up from turning negative where char is
      // signed.
      value = static_cast<T>(static_cast<unsigned char>(in_[at_++]));
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
      std::memcpy(&value, in_.data() + at_, sizeof value);
      at_ += sizeof value;
    } else if constexpr (fields::is_optional_v<T>) {
      if (in_[at_++] != 0) get(value.emplace());
      else value.reset();
    } else if constexpr (is_vector<T>::value) {
      value.resize(count());
      for (auto& element : value) get(element);
    } else if constexpr (is_string_map<T>::value) {
      value.clear();
      for (std::size_t n = count(); n > 0; --n) {
        // The key was written before its element, so it has to be read in its own statement first.
        std::string key(text());
        get(value[std::move(key)]);
      }
    } else {
      std::apply([&](const auto&... field) { (get(value.*(field.member)), ...); }, T::fields);
    }
  }

 private:
  std::string_view in_;
  std::size_t at_ = 0;
};

}  // namespace

// The three identity texts go first so that identity can reach them without decoding the contact;
// state and time stay outside the block. Packing into a reused per-thread buffer lets the block be
// allocated once, at its exact size.
PackedEntry::PackedEntry(const SnapshotEntry& entry) : state_(entry.state), updated_at_(entry.updated_at) {
  thread_local std::string scratch;
  scratch.clear();
  put(scratch, entry.local_id);
  put(scratch, entry.sync_id);
  put(scratch, entry.source_app);
  put(scratch, entry.contact);
  size_ = static_cast<std::uint32_t>(scratch.size());
  bytes_ = std::make_unique_for_overwrite<char[]>(scratch.size());
  std::memcpy(bytes_.get(), scratch.data(), scratch.size());
  if (scratch.capacity() > 64 * 1024) std::string().swap(scratch);  // the room of one very large entry is not kept
}

// The reads must follow the constructor's order of puts.
SnapshotEntry PackedEntry::unpack() const {
  SnapshotEntry entry;
  // Without a block the default entry is returned, and the stored state and time are left out too.
  if (!bytes_) return entry;
  Reader in({bytes_.get(), size_});
  in.get(entry.local_id);
  in.get(entry.sync_id);
  in.get(entry.source_app);
  in.get(entry.contact);
  entry.updated_at = updated_at_;
  entry.state = state_;
  return entry;
}

// The identity's texts, in the order they are packed (none for an entry
// moved from).
std::string_view PackedEntry::local_id() const { return identity(0); }
std::string_view PackedEntry::sync_id() const { return identity(1); }
std::string_view PackedEntry::source_app() const { return identity(2); }

// Steps over the preceding texts by their lengths: index 2 skips the local and sync ids and
// returns the source app. The view is valid only as long as this entry's block.
std::string_view PackedEntry::identity(int index) const {
  if (!bytes_) return {};
  Reader in({bytes_.get(), size_});
  for (int i = 0; i < index; ++i) in.text();
  return in.text();
}

}  // namespace tallowen::contact_sync
