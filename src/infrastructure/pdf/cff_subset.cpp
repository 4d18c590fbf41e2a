/*
 * Cuts a CID-keyed CFF font down to glyph 0 plus a given list of glyphs and returns the new font's
 * bytes, or nothing when the input breaks a rule it checks. The source tables are parsed into
 * views of the input. Each kept glyph's charstring is then rewritten with its subroutines pasted
 * in, so the new font carries no subroutines. Font dictionaries are loaded when a kept glyph first
 * needs them and are renumbered in that order. The output is laid out last, with all offsets
 * written in fixed-width form so that sizes can be measured before positions are known.
 */
#include "infrastructure/pdf/cff_subset.hpp"

#include <algorithm>
#include <cstddef>
#include <map>
#include <vector>

namespace tallowen::pdf {

namespace {

// Operators of the dictionaries and charstrings used below.
constexpr int kCharsetOp = 15;
constexpr int kCharStringsOp = 17;
constexpr int kPrivateOp = 18;
constexpr int kSubrsOp = 19;
constexpr int kFontBBoxOp = 5;
constexpr int kEscape = 12;
// Two-byte operators are held as 0x0C00 plus the second byte, so 12 30 becomes 0x0C1E and cannot
// collide with a one-byte operator, which is at most 21.
constexpr int kRosOp = 0x0C00 | 30;
constexpr int kCidCountOp = 0x0C00 | 34;
constexpr int kFdArrayOp = 0x0C00 | 36;
constexpr int kFdSelectOp = 0x0C00 | 37;
constexpr int kFontMatrixOp = 0x0C00 | 7;
// String ids below 391 name the strings built into the CFF standard; id 391 is the first entry of
// the font's own string INDEX.
constexpr int kStandardStrings = 391;
// The glyph itself runs at depth 0, so ten nested calls pass and an eleventh is refused. This also
// stops a subroutine that calls itself.
constexpr int kMaximumSubroutineDepth = 10;

// Big-endian access to bytes it does not own.
class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}
  // Compares against the space left instead of adding pos and count, so a huge offset from the
  // font cannot wrap around and pass.
  bool has(std::size_t pos, std::size_t count) const { return pos <= data_.size() && count <= data_.size() - pos; }
  // Does no bounds check of its own: call has() for the same bytes first. Sizes up to 4 fit the
  // result.
  std::uint32_t number(std::size_t pos, std::size_t size) const {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = (value << 8) | static_cast<unsigned char>(data_[pos + i]);
    return value;
  }
  std::string_view data() const { return data_; }

 private:
  std::string_view data_;
};

// The items of the INDEX at `pos`; `end` receives the position after it.
std::optional<std::vector<std::string_view>> read_index(const Reader& in, std::size_t pos, std::size_t* end) {
  if (!in.has(pos, 2)) return std::nullopt;
  const std::uint32_t count = in.number(pos, 2);
  std::vector<std::string_view> items;
  // An empty INDEX is just its two-byte count, with no offset size and no offsets after it.
  if (count == 0) {
    if (end != nullptr) *end = pos + 2;
    return items;
  }
  if (!in.has(pos + 2, 1)) return std::nullopt;
  const std::size_t size = in.number(pos + 2, 1);
  if (size < 1 || size > 4 || !in.has(pos + 3, (count + 1) * size)) return std::nullopt;
  // Offsets count from the byte before the data, so the first one is normally 1. With pos 100, two
  // items and one-byte offsets, the offsets sit at 103 to 105, base is 105 and the first item
  // starts at 106.
  const std::size_t base = pos + 3 + (count + 1) * size - 1;
  items.reserve(count);
  std::uint32_t previous = in.number(pos + 3, size);
  for (std::uint32_t i = 1; i <= count; ++i) {
    const std::uint32_t offset = in.number(pos + 3 + i * size, size);
    // Offsets may repeat, which gives an empty item, but may not go backwards or past the end of
    // the data.
    if (previous < 1 || offset < previous || !in.has(base + previous, offset - previous)) return std::nullopt;
    items.push_back(in.data().substr(base + previous, offset - previous));
    previous = offset;
  }
  if (end != nullptr) *end = base + previous;
  return items;
}

// One dictionary entry: the operator, its operands' values and the raw
// bytes of operands and operator.
struct DictEntry {
  int op = 0;
  // Real numbers are stored as 0, so only integer operands may be read from here. Entries that can
  // hold reals, such as the font matrix, are carried over through raw.
  std::vector<double> operands;
  std::string_view raw;
};

// Operands collect until an operator closes the entry, and raw spans both. Reserved lead bytes and
// numbers cut short refuse the whole dictionary; operands left at the end without an operator are
// dropped.
std::optional<std::vector<DictEntry>> read_dict(std::string_view dict) {
  std::vector<DictEntry> entries;
  std::vector<double> operands;
  std::size_t start = 0;
  std::size_t i = 0;
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(dict[at]); };
  while (i < dict.size()) {
    const unsigned b = byte(i);
    if (b <= 21) {
      int op = static_cast<int>(b);
      ++i;
      if (b == kEscape) {
        if (i >= dict.size()) return std::nullopt;
        op = 0x0C00 | byte(i);
        ++i;
      }
      entries.push_back({op, std::move(operands), dict.substr(start, i - start)});
      // The vector was just moved from, so it is cleared to give the next entry a known empty
      // start.
      operands.clear();
      start = i;
    } else if (b == 28) {
      if (i + 3 > dict.size()) return std::nullopt;
      operands.push_back(static_cast<std::int16_t>((byte(i + 1) << 8) | byte(i + 2)));
      i += 3;
    } else if (b == 29) {
      if (i + 5 > dict.size()) return std::nullopt;
      operands.push_back(static_cast<std::int32_t>((std::uint32_t{byte(i + 1)} << 24) | (byte(i + 2) << 16) |
                                                   (byte(i + 3) << 8) | byte(i + 4)));
      i += 5;
    } else if (b == 30) {
      ++i;  // a real number: nibbles up to the end marker (value not needed here)
      while (i < dict.size() && (byte(i) & 0x0F) != 0x0F && (byte(i) >> 4) != 0x0F) ++i;
      if (i >= dict.size()) return std::nullopt;
      ++i;
      operands.push_back(0);
    } else if (b >= 32 && b <= 246) {
      // One byte covers -107 to 107: byte 139 is 0, 32 is -107 and 246 is 107.
      operands.push_back(static_cast<int>(b) - 139);
      ++i;
    } else if (b >= 247 && b <= 250) {
      if (i + 2 > dict.size()) return std::nullopt;
      // Two bytes continue where the one-byte form stops: 247 0 is 108 and 250 255 is 1131. The
      // next branch mirrors this for -108 to -1131.
      operands.push_back((static_cast<int>(b) - 247) * 256 + byte(i + 1) + 108);
      i += 2;
    } else if (b >= 251 && b <= 254) {
      if (i + 2 > dict.size()) return std::nullopt;
      operands.push_back(-(static_cast<int>(b) - 251) * 256 - byte(i + 1) - 108);
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  return entries;
}

// Returns the first match if an operator is repeated. The pointer is into the vector, so it is
// valid only while that vector is left unchanged.
const DictEntry* find(const std::vector<DictEntry>& entries, int op) {
  for (const DictEntry& entry : entries) {
    if (entry.op == op) return &entry;
  }
  return nullptr;
}

// Type 2 calls store the subroutine number minus this bias so that small operands reach more
// entries. With 100 subroutines the bias is 107, so operand -107 calls number 0 and -8 calls
// number 99.
int subroutine_bias(std::size_t count) { return count < 1240 ? 107 : count < 33900 ? 1131 : 32768; }

// Copies a Type 2 charstring with its subroutine calls inlined.
class Flattener {
 public:
  // Keeps references to both lists, so they must outlive the object.
  Flattener(const std::vector<std::string_view>& global, const std::vector<std::string_view>& local)
      : global_(global), local_(local) {}

  // Use a new object for each glyph: the stem count and the end flag carry over from call to call
  // and are never reset. On failure, out may hold part of a glyph.
  bool run(std::string_view charstring, std::string& out) { return copy(charstring, out, 0) && ended_; }

 private:
  // Recurses into subroutines while appending to the same out. The operand count, stem count and
  // last number are shared by all depths, because a subroutine continues its caller's state.
  bool copy(std::string_view cs, std::string& out, int depth) {
    if (depth > kMaximumSubroutineDepth) return false;
    std::size_t i = 0;
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(cs[at]); };
    while (i < cs.size()) {
      const unsigned b = byte(i);
      if (b >= 32 || b == 28) {
        std::size_t length = b == 28 ? 3 : b == 255 ? 5 : b <= 246 ? 1 : 2;
        if (i + length > cs.size()) return false;
        // Remembers where the number lands in out, so that a call can cut its own operand off
        // again.
        last_number_start_ = out.size();
        if (b == 28) {
          last_number_ = static_cast<std::int16_t>((byte(i + 1) << 8) | byte(i + 2));
        } else if (b <= 246) {
          last_number_ = static_cast<int>(b) - 139;
        } else if (b <= 250) {
          last_number_ = (static_cast<int>(b) - 247) * 256 + byte(i + 1) + 108;
        } else if (b <= 254) {
          last_number_ = -(static_cast<int>(b) - 251) * 256 - byte(i + 1) - 108;
        } else {
          last_number_.reset();  // 16.16 fixed: never a subroutine number
        }
        out.append(cs.substr(i, length));
        last_number_end_ = out.size();
        ++stack_;
        i += length;
        continue;
      }
      if (b == 10 || b == 29) {  // callsubr, callgsubr
        const auto& subrs = b == 10 ? local_ : global_;
        // The subroutine number must be a literal that is still the last thing written. One
        // produced by an operator cannot be resolved here, so the glyph is refused.
        if (!last_number_ || last_number_end_ != out.size() || stack_ == 0) return false;
        const long index = *last_number_ + subroutine_bias(subrs.size());
        if (index < 0 || static_cast<std::size_t>(index) >= subrs.size()) return false;
        // Removes the subroutine number from the output; the subroutine's body takes the place of
        // both number and call.
        out.resize(last_number_start_);
        last_number_.reset();
        --stack_;
        if (!copy(subrs[static_cast<std::size_t>(index)], out, depth + 1)) return false;
        // An endchar inside a subroutine ends the whole glyph, so every caller stops too and
        // nothing is written after it.
        if (ended_) return true;
        ++i;
        continue;
      }
      // The return operator is not copied, since the inlined code simply runs on. At depth 0 there
      // is no caller, so it is an error.
      if (b == 11) return depth > 0;  // return
      last_number_.reset();
      if (b == 14) {  // endchar
        out.push_back(static_cast<char>(b));
        ended_ = true;
        return true;
      }
      if (b == 1 || b == 3 || b == 18 || b == 23) {  // stem hints (an odd count carries the width)
        // Each stem takes two operands. Five operands are a width and two stems, and the integer
        // division drops the width.
        stems_ += stack_ / 2;
      }
      if (b == 19 || b == 20) {  // hintmask, cntrmask: implied vertical stems, then the mask bytes
        stems_ += stack_ / 2;
        // One mask bit per stem, rounded up to bytes: 9 stems need 2. The count must be exact,
        // because mask bytes can have any value and would otherwise be read as operators.
        const std::size_t mask = (stems_ + 7) / 8;
        if (i + 1 + mask > cs.size()) return false;
        out.append(cs.substr(i, 1 + mask));
        i += 1 + mask;
        stack_ = 0;
        continue;
      }
      if (b == kEscape) {
        if (i + 2 > cs.size()) return false;
        out.append(cs.substr(i, 2));
        i += 2;
        stack_ = 0;
        continue;
      }
      out.push_back(static_cast<char>(b));
      ++i;
      stack_ = 0;
    }
    return depth > 0;  // a subroutine may end without "return"; a glyph must end with endchar
  }

  const std::vector<std::string_view>& global_;
  const std::vector<std::string_view>& local_;
  // Numbers pushed since the last operator that cleared the stack; the values themselves are not
  // kept.
  std::size_t stack_ = 0;
  std::size_t stems_ = 0;
  // Set only while the latest output is an integer operand that a call could use.
  std::optional<long> last_number_;
  std::size_t last_number_start_ = 0;
  std::size_t last_number_end_ = 0;
  bool ended_ = false;
};

// Most significant byte first: 391 in two bytes is 01 87.
void put_number(std::string& out, std::uint32_t value, std::size_t size) {
  for (std::size_t i = size; i-- > 0;) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A dictionary integer in its five-byte form, so that offsets can be
// written before the positions they name are known.
void put_int32(std::string& out, std::int64_t value) {
  out.push_back(29);
  put_number(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(value)), 4);
}

void put_operator(std::string& out, int op) {
  if (op >= 0x0C00) {
    out.push_back(kEscape);
    out.push_back(static_cast<char>(op & 0xFF));
  } else {
    out.push_back(static_cast<char>(op));
  }
}

// Offsets are always four bytes, so the size depends only on the number of items and their
// lengths, which the layout relies on. Items of 3 and 5 bytes give offsets 1, 4 and 9, the last
// marking the end of the data.
std::string make_index(const std::vector<std::string>& items) {
  std::string out;
  put_number(out, static_cast<std::uint32_t>(items.size()), 2);
  if (items.empty()) return out;
  out.push_back(4);  // four-byte offsets
  std::uint32_t offset = 1;
  put_number(out, offset, 4);
  for (const std::string& item : items) {
    offset += static_cast<std::uint32_t>(item.size());
    put_number(out, offset, 4);
  }
  for (const std::string& item : items) out += item;
  return out;
}

// The string of a string id (only custom strings are needed here).
std::optional<std::string> string_of(const std::vector<std::string_view>& strings, double sid) {
  // Id 391 gives index 0. A standard string id goes negative and is refused, which makes the whole
  // subset fail.
  const long index = static_cast<long>(sid) - kStandardStrings;
  if (index < 0 || static_cast<std::size_t>(index) >= strings.size()) return std::nullopt;
  return std::string(strings[static_cast<std::size_t>(index)]);
}

}  // namespace

// The order of glyphs sets the new numbering: glyphs[i] becomes glyph i + 1, after glyph 0. A
// glyph listed twice is written twice. The result owns its bytes, while everything parsed on the
// way points into cff, which must stay alive during the call.
std::optional<std::string> subset_cid_cff(std::string_view cff, std::span<const std::uint16_t> glyphs,
                                          std::string_view font_name) {
  const Reader in(cff);
  if (!in.has(0, 4)) return std::nullopt;
  // The header states its own size in its third byte. The name, top dictionary, string and global
  // subroutine INDEXes follow one another from there, so each read must start where the one before
  // ended.
  std::size_t pos = in.number(2, 1);
  const auto names = read_index(in, pos, &pos);
  if (!names || names->size() != 1) return std::nullopt;
  const auto top_dicts = read_index(in, pos, &pos);
  if (!top_dicts || top_dicts->size() != 1) return std::nullopt;
  const auto strings = read_index(in, pos, &pos);
  const auto global = read_index(in, pos, &pos);
  const auto top = read_dict((*top_dicts)[0]);
  if (!strings || !global || !top) return std::nullopt;

  const DictEntry* ros = find(*top, kRosOp);
  const DictEntry* charstrings_at = find(*top, kCharStringsOp);
  const DictEntry* fd_array_at = find(*top, kFdArrayOp);
  const DictEntry* fd_select_at = find(*top, kFdSelectOp);
  // An operator for registry, ordering and supplement marks a CID-keyed font; fonts without it are
  // refused.
  if (ros == nullptr || ros->operands.size() != 3 || charstrings_at == nullptr || fd_array_at == nullptr ||
      fd_select_at == nullptr || charstrings_at->operands.size() != 1 || fd_array_at->operands.size() != 1 ||
      fd_select_at->operands.size() != 1) {
    return std::nullopt;
  }
  const auto charstrings = read_index(in, static_cast<std::size_t>(charstrings_at->operands[0]), nullptr);
  const auto font_dicts = read_index(in, static_cast<std::size_t>(fd_array_at->operands[0]), nullptr);
  if (!charstrings || !font_dicts || charstrings->empty()) return std::nullopt;
  const std::size_t glyph_count = charstrings->size();

  // The font dictionary of every glyph.
  const std::size_t select = static_cast<std::size_t>(fd_select_at->operands[0]);
  if (!in.has(select, 1)) return std::nullopt;
  const auto font_dict_of = [&](std::uint16_t glyph) -> std::optional<std::size_t> {
    // Format 0 holds one byte per glyph; format 3, below, holds sorted three-byte ranges of first
    // glyph and dictionary.
    if (in.number(select, 1) == 0) {
      if (!in.has(select + 1 + glyph, 1)) return std::nullopt;
      return in.number(select + 1 + glyph, 1);
    }
    if (in.number(select, 1) != 3 || !in.has(select + 1, 2)) return std::nullopt;
    const std::size_t ranges = in.number(select + 1, 2);
    if (!in.has(select + 3, ranges * 3 + 2)) return std::nullopt;
    // The last range whose first glyph is not above `glyph`.
    std::size_t low = 0;
    std::size_t high = ranges;
    // With ranges starting at 0, 10 and 50 and glyph 30, the first step moves low to 1, the second
    // moves high to 2, and range 1 is the answer.
    while (high - low > 1) {
      const std::size_t mid = (low + high) / 2;
      if (in.number(select + 3 + mid * 3, 2) <= glyph) low = mid;
      else high = mid;
    }
    return in.number(select + 3 + low * 3 + 2, 1);
  };

  // Each used font dictionary's private dictionary and local subroutines.
  struct FontDict {
    std::vector<DictEntry> entries;
    std::string_view private_dict;
    std::vector<std::string_view> subrs;
    // Position in the new font's dictionary array, given in order of first use.
    std::size_t new_index = 0;
  };
  // Keyed by the old index. Map nodes do not move, so pointers to earlier entries survive later
  // insertions.
  std::map<std::size_t, FontDict> used;
  const auto load_font_dict = [&](std::size_t index) -> FontDict* {
    if (auto it = used.find(index); it != used.end()) return &it->second;
    if (index >= font_dicts->size()) return nullptr;
    auto entries = read_dict((*font_dicts)[index]);
    if (!entries) return nullptr;
    const DictEntry* private_at = find(*entries, kPrivateOp);
    if (private_at == nullptr || private_at->operands.size() != 2) return nullptr;
    const auto size = static_cast<std::size_t>(private_at->operands[0]);
    const auto offset = static_cast<std::size_t>(private_at->operands[1]);
    if (!in.has(offset, size)) return nullptr;
    // The number is the map's size before insertion, and a failed load inserts nothing, so new
    // indices run from 0 without gaps.
    FontDict dict{std::move(*entries), cff.substr(offset, size), {}, used.size()};
    const auto private_entries = read_dict(dict.private_dict);
    if (!private_entries) return nullptr;
    if (const DictEntry* subrs_at = find(*private_entries, kSubrsOp)) {
      if (subrs_at->operands.size() != 1) return nullptr;
      // The offset of local subroutines counts from the start of the private dictionary, not from
      // the start of the file.
      auto subrs = read_index(in, offset + static_cast<std::size_t>(subrs_at->operands[0]), nullptr);
      if (!subrs) return nullptr;
      dict.subrs = std::move(*subrs);
    }
    return &used.emplace(index, std::move(dict)).first->second;
  };

  // The kept glyphs, flattened, with their font dictionaries.
  std::vector<std::string> kept;
  std::vector<std::size_t> kept_dicts;
  kept.reserve(glyphs.size() + 1);
  const auto keep = [&](std::uint16_t glyph) {
    if (glyph >= glyph_count) return false;
    const auto dict_index = font_dict_of(glyph);
    if (!dict_index) return false;
    FontDict* dict = load_font_dict(*dict_index);
    if (dict == nullptr) return false;
    std::string flat;
    if (!Flattener(*global, dict->subrs).run((*charstrings)[glyph], flat)) return false;
    kept.push_back(std::move(flat));
    kept_dicts.push_back(*dict_index);
    return true;
  };
  // Glyph 0, the fallback glyph, must come first in a font. It is added here, so a list that names
  // it again is refused below.
  if (!keep(0)) return std::nullopt;
  for (std::uint16_t glyph : glyphs) {
    if (glyph == 0 || !keep(glyph)) return std::nullopt;
  }

  // Strings of the new font: registry and ordering.
  const auto registry = string_of(*strings, ros->operands[0]);
  const auto ordering = string_of(*strings, ros->operands[1]);
  if (!registry || !ordering) return std::nullopt;

  // Private dictionaries without their subroutines, in the new order.
  std::vector<const FontDict*> dict_order(used.size());
  // The map runs in old index order; this puts the dictionaries in the order of the numbers
  // written for the glyphs.
  for (const auto& [index, dict] : used) dict_order[dict.new_index] = &dict;
  std::vector<std::string> privates;
  for (const FontDict* dict : dict_order) {
    const auto entries = read_dict(dict->private_dict);  // read once already: cannot fail
    if (!entries) return std::nullopt;
    std::string copy;
    for (const DictEntry& entry : *entries) {
      // The calls are already inlined and the old offset would point at unrelated bytes. Other
      // entries are copied byte for byte, which keeps their real numbers exact.
      if (entry.op != kSubrsOp) copy += entry.raw;
    }
    privates.push_back(std::move(copy));
  }

  // Lay the file out: every part's size is known before its offsets are
  // written, since offsets use the fixed five-byte form.
  const std::string name_index = make_index({std::string(font_name)});
  const std::string string_index = make_index({*registry, *ordering});
  const std::string global_index = make_index({});
  const std::string charstring_index = make_index(kept);
  std::string charset;  // format 2: one range of CIDs 1.. for glyphs 1..
  charset.push_back(2);
  if (kept.size() > 1) {
    put_number(charset, 1, 2);
    // The range stores how many CIDs follow its first one. Three kept glyphs give 1, which covers
    // CIDs 1 and 2, so each CID equals its new glyph number.
    put_number(charset, static_cast<std::uint32_t>(kept.size() - 2), 2);
  }
  std::string fd_select;  // format 0: one byte per glyph
  fd_select.push_back(0);
  // The old index came from a single byte, so at most 256 dictionaries are in use and every new
  // index fits one byte too.
  for (std::size_t dict : kept_dicts) fd_select.push_back(static_cast<char>(used.at(dict).new_index));

  const auto top_dict = [&](std::size_t charset_at, std::size_t charstrings_at_new, std::size_t fd_array_new,
                            std::size_t fd_select_new) {
    std::string dict;
    // The new string INDEX holds just registry and ordering, so their ids are 391 and 392. This
    // entry goes first because CFF requires it at the start of a CID font's top dictionary.
    put_int32(dict, kStandardStrings);
    put_int32(dict, kStandardStrings + 1);
    put_int32(dict, static_cast<std::int64_t>(ros->operands[2]));
    put_operator(dict, kRosOp);
    if (const DictEntry* bbox = find(*top, kFontBBoxOp)) dict += bbox->raw;
    if (const DictEntry* matrix = find(*top, kFontMatrixOp)) dict += matrix->raw;
    put_int32(dict, static_cast<std::int64_t>(kept.size()));
    put_operator(dict, kCidCountOp);
    put_int32(dict, static_cast<std::int64_t>(charset_at));
    put_operator(dict, kCharsetOp);
    put_int32(dict, static_cast<std::int64_t>(charstrings_at_new));
    put_operator(dict, kCharStringsOp);
    put_int32(dict, static_cast<std::int64_t>(fd_array_new));
    put_operator(dict, kFdArrayOp);
    put_int32(dict, static_cast<std::int64_t>(fd_select_new));
    put_operator(dict, kFdSelectOp);
    return dict;
  };
  // Measured with zero offsets, which take as many bytes as the real ones.
  const std::size_t top_size = make_index({top_dict(0, 0, 0, 0)}).size();
  const std::size_t header_size = 4;
  // These sums must follow the order in which the parts are appended at the end; moving a part
  // there means changing them here.
  const std::size_t charset_at = header_size + name_index.size() + top_size + string_index.size() + global_index.size();
  const std::size_t fd_select_new = charset_at + charset.size();
  const std::size_t charstrings_new = fd_select_new + fd_select.size();
  const std::size_t fd_array_new = charstrings_new + charstring_index.size();

  // Takes the position of the first private dictionary and advances by each one's size, as they
  // are written back to back.
  const auto font_dict_entries = [&](std::size_t private_at) {
    std::vector<std::string> dicts;
    for (std::size_t i = 0; i < dict_order.size(); ++i) {
      std::string dict;
      if (const DictEntry* matrix = find(dict_order[i]->entries, kFontMatrixOp)) dict += matrix->raw;
      put_int32(dict, static_cast<std::int64_t>(privates[i].size()));
      put_int32(dict, static_cast<std::int64_t>(private_at));
      put_operator(dict, kPrivateOp);
      dicts.push_back(std::move(dict));
      private_at += privates[i].size();
    }
    return dicts;
  };
  // The first pass only measures the array; the second can then point just past it, where the
  // private dictionaries begin.
  const std::size_t fd_array_size = make_index(font_dict_entries(0)).size();
  const std::string fd_array = make_index(font_dict_entries(fd_array_new + fd_array_size));

  std::string out;
  out.push_back(1);  // version 1.0
  out.push_back(0);
  out.push_back(static_cast<char>(header_size));
  out.push_back(4);  // offsets in the file: four bytes
  out += name_index;
  out += make_index({top_dict(charset_at, charstrings_new, fd_array_new, fd_select_new)});
  out += string_index;
  out += global_index;
  out += charset;
  out += fd_select;
  out += charstring_index;
  out += fd_array;
  for (const std::string& dict : privates) out += dict;
  return out;
}

}  // namespace tallowen::pdf
