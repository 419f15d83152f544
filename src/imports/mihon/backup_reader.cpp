/*
 * Reads a backup file into series, categories and source names, under limits on size and count.
 * The file is loaded whole, unzipped slice by slice if it starts as gzip, and walked as protobuf
 * fields; the walk cleans each text and charges what it keeps against a byte budget. A plain
 * message goes through the walk in one call, while a gzip one is fed in slices and must be closed
 * by a finishing call, which decides whether a cut-off field at the end is an error. The first
 * failure ends the read and no partial backup is returned.
 */
#include "src/imports/mihon/backup_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <set>
#include <string_view>
#include <system_error>
#include <variant>

#include "base/text/utf8.h"
#include "base/text/white_space.h"
#include "src/proto/proto_reader.h"

namespace velpra::imports::mihon {
namespace {

using Kind = BackupReadError::Kind;
using Bytes = std::span<const std::byte>;

// These limits count code points, not bytes, so a text of 500 characters may take up to 2000
// bytes.
constexpr std::size_t kMihonUrlChars = 2'000;
constexpr std::size_t kMihonTitleChars = 500;
constexpr std::size_t kMihonNameChars = 100;
constexpr std::size_t kMihonDescriptionChars = 10'000;

// A view without a copy: it is valid only as long as the bytes behind it.
std::string_view as_text(Bytes bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The code point at `i` of well-formed UTF-8 and its length.
char32_t mihon_code_point(std::string_view s, std::size_t i, std::size_t& length) {
  // Through unsigned char first, since a plain char may be signed and a byte such as 0xE2 would
  // widen to a huge value.
  const auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[k])); };
  const char32_t lead = b(i);
  if (lead < 0x80) {
    length = 1;
    return lead;
  }
  if (lead < 0xE0) {
    length = 2;
    return ((lead & 0x1F) << 6) | (b(i + 1) & 0x3F);
  }
  if (lead < 0xF0) {
    length = 3;
    // For example E2 82 AC gives 0x2000 | 0x80 | 0x2C = U+20AC. The following bytes are read
    // without a bounds check, which is why the text must be well-formed.
    return ((lead & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F);
  }
  length = 4;
  return ((lead & 0x07) << 18) | ((b(i + 1) & 0x3F) << 12) | ((b(i + 2) & 0x3F) << 6) |
         (b(i + 3) & 0x3F);
}

// Newline and tab are in this range too, so a caller that wants to keep one has to test for it
// first.
bool mihon_is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// The trimmed view points into the text itself, so it is copied out before the text goes; an
// untouched text is handed back without a copy.
std::string mihon_trimmed(std::string text) {
  const std::string_view kept = text::trim_white_space(text);
  if (kept.size() == text.size()) return text;
  return std::string(kept);
}

// Unlike clean_backup_text, this keeps newlines, and it drops other control characters instead of
// turning them into spaces. Dropped ones don't count towards the limit. Trimming comes last, so
// the result may be shorter than the limit even when the input was cut.
std::string clean_description(std::string_view bytes) {
  const std::string valid = text::to_valid_utf8(bytes);
  std::string out;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < valid.size() && kept < kMihonDescriptionChars;) {
    std::size_t length = 1;
    const char32_t c = mihon_code_point(valid, i, length);
    if (c == U'\n' || !mihon_is_control(c)) {
      out.append(valid, i, length);
      ++kept;
    }
    i += length;
  }
  return mihon_trimmed(std::move(out));
}

// ---- gzip ----

enum class Inflated : std::uint8_t { Done, TooLarge, Broken, Stopped };

// Decodes every gzip member of `input` in turn, handing the output to `sink` a slice at a time
// (false from it stops the decoding); never more than `cap` bytes in all.
template <class Sink>
Inflated inflate_members(Bytes input, std::size_t cap, Sink&& sink) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib accept the gzip wrapper alone and check its trailer.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return Inflated::Broken;
  // Frees zlib's state on each of the return paths below.
  struct Ender {
    z_stream* s;
    ~Ender() { inflateEnd(s); }
  } ender{&stream};

  std::vector<std::byte> slice(std::size_t{1} << 18);
  std::size_t in_at = 0;
  std::size_t written = 0;
  for (;;) {
    // zlib counts in 32 bits: the input goes in pieces.
    if (stream.avail_in == 0 && in_at < input.size()) {
      const std::size_t piece = std::min<std::size_t>(input.size() - in_at, 1u << 30);
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(input.data() + in_at));
      stream.avail_in = static_cast<uInt>(piece);
      in_at += piece;
    }
    stream.next_out = reinterpret_cast<Bytef*>(slice.data());
    stream.avail_out = static_cast<uInt>(slice.size());
    const int status = inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = slice.size() - stream.avail_out;
    written += produced;
    // Tested before the sink sees the slice, so the sink is never handed a byte past the cap.
    // Exactly `cap` bytes are still allowed.
    if (written > cap) return Inflated::TooLarge;
    if (produced > 0 && !sink(std::span<const std::byte>(slice.data(), produced)))
      return Inflated::Stopped;
    if (status == Z_STREAM_END) {
      // What is left is the unread part of the current piece plus the input not yet handed over.
      // The next two bytes are looked up in `input` itself, since a header may straddle two
      // pieces.
      const std::size_t rest = stream.avail_in + (input.size() - in_at);
      if (rest == 0) return Inflated::Done;
      // Another member may follow; anything else after a member is not gzip.
      const std::size_t next = input.size() - rest;
      if (rest < 2 || input[next] != std::byte{0x1F} || input[next + 1] != std::byte{0x8B})
        return Inflated::Broken;
      // The reset keeps next_in and avail_in, so decoding goes on at the byte after the finished
      // member. `written` isn't reset: the cap covers the members together.
      if (inflateReset(&stream) != Z_OK) return Inflated::Broken;
      continue;
    }
    if (status == Z_OK) continue;
    // No progress for lack of output room is harmless, as each round offers an empty slice. At the
    // end of the input the same status comes with the slice still unused and falls through to
    // Broken.
    if (status == Z_BUF_ERROR && stream.avail_out == 0) continue;
    return Inflated::Broken;  // bad data, a bad trailer, or the input ended inside a member
  }
}

// ---- the message walk ----

// Per-record costs for the memory bound: what a kept record takes besides its texts.
constexpr std::size_t kSeriesCost = sizeof(MihonSeries);
constexpr std::size_t kChapterCost = sizeof(MihonChapter);
constexpr std::size_t kVisitCost = sizeof(MihonVisit);
constexpr std::size_t kCategoryCost = sizeof(MihonCategory);
constexpr std::size_t kValueCost = sizeof(std::int64_t);
constexpr std::size_t kSourceCost = 64 + sizeof(std::string);
constexpr std::size_t kAuthorCost = sizeof(std::string);

// Collects one backup from one message. An object serves either a single run(), or any number of
// feed() calls followed by one finish_feed(); after a failure its contents are incomplete and only
// failure() is of use. The record handlers return false only once the failure kind has been set,
// so callers just pass the false on.
class BackupWalk {
 public:
  explicit BackupWalk(const BackupLimits& limits) : limits_(limits) {}

  // The backup in one whole message.
  std::expected<MihonBackup, BackupReadError> run(Bytes message) {
    if (!walk_complete(message, true)) return std::unexpected(BackupReadError{failure_, {}});
    return finish();
  }

  // The backup in a message that arrives in slices (decompressed as it is read): each top-level
  // field is read as soon as it is whole, so only what is kept and the field under way are held.
  bool feed(std::span<const std::byte> slice) {
    // Bytes left over from the last slice come first, so a field split between slices is read from
    // one contiguous run. With 100 bytes of a 300-byte field here, nothing is used and the 100
    // wait for the next slice.
    pending_.insert(pending_.end(), slice.begin(), slice.end());
    const auto used = walk_complete(pending_, false);
    // This tests for a missing value, not for zero: 0 bytes used is a success that needs more
    // data.
    if (!used) return false;
    // Drops the fields already read; leaving them would add the same records again on the next
    // slice.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(*used));
    return true;
  }
  std::expected<MihonBackup, BackupReadError> finish_feed() {
    // No more data can come, so a field that is still incomplete now counts as malformed.
    if (!walk_complete(pending_, true)) return std::unexpected(BackupReadError{failure_, {}});
    return finish();
  }
  Kind failure() const { return failure_; }

 private:
  bool fail(Kind kind) {
    failure_ = kind;
    return false;
  }
  bool too_large() { return fail(Kind::TooLarge); }
  // Charges the bytes first and tests afterwards; a total equal to the limit still passes.
  bool keep(std::size_t bytes) {
    kept_ += bytes;
    return kept_ <= limits_.kept_bytes || too_large();
  }
  // A text kept in `slot`, replacing what was there.
  bool keep_text(std::string& slot, std::string value) {
    // The old text is refunded, so a field that occurs twice costs only its last value: 30 bytes
    // replaced by 20 leave 20 charged. The min keeps the unsigned total from wrapping below zero.
    kept_ -= std::min(kept_, slot.size());
    slot = std::move(value);
    return keep(slot.size());
  }

  // Walks one message, handing each field to `on_field`; false on malformed data or a bound.
  template <class OnField>
  bool walk(Bytes message, OnField&& on_field) {
    // A nested message is already whole here, so malformed data is an error at once, whereas
    // walk_complete may take it for a field still arriving.
    proto::ProtoReader reader(message);
    for (;;) {
      proto::FieldResult next = reader.next_field();
      if (std::holds_alternative<proto::End>(next)) return true;
      if (std::holds_alternative<proto::Malformed>(next)) return fail(Kind::NotABackup);
      const auto& field = std::get<proto::ProtoField>(next);
      if (!on_field(field)) return false;
    }
  }

  // Null when the field has another wire type. Handlers then skip the field, so an unexpected type
  // is ignored and doesn't fail the backup.
  static const std::uint64_t* varint(const proto::ProtoField& field) {
    const auto* v = std::get_if<proto::Varint>(&field.value);
    return v ? &v->value : nullptr;
  }
  static const Bytes* bytes(const proto::ProtoField& field) {
    const auto* b = std::get_if<proto::Bytes>(&field.value);
    return b ? &b->data : nullptr;
  }

  std::expected<MihonBackup, BackupReadError> finish() {
    // Unrelated bytes, or none at all, can walk without an error because unknown fields are
    // skipped. A result with nothing in it is therefore refused.
    if (backup_.series.empty() && backup_.categories.empty() && backup_.source_names.empty())
      return std::unexpected(BackupReadError{Kind::NotABackup, {}});
    // Moves the collected data out, so this can give the backup only once.
    return std::move(backup_);
  }

  // Reads the whole top-level fields at the start of `data` and gives how many bytes they take;
  // a field cut off at the end waits for more unless `last`. None on a failure.
  std::optional<std::size_t> walk_complete(Bytes data, bool last) {
    proto::ProtoReader reader(data);
    std::size_t used = 0;
    for (;;) {
      proto::FieldResult next = reader.next_field();
      if (std::holds_alternative<proto::End>(next)) return data.size();
      if (std::holds_alternative<proto::Malformed>(next)) {
        // A cut-off field and a broken one look alike here, so both are left for later; a broken
        // one surfaces in finish_feed.
        if (!last) return used;
        fail(Kind::NotABackup);
        return std::nullopt;
      }
      if (!top_field(std::get<proto::ProtoField>(next))) return std::nullopt;
      // Advanced only after the field has been handled, so `used` ends at the last field whose
      // records are stored.
      used = reader.position();
    }
  }

  bool top_field(const proto::ProtoField& field) {
    const Bytes* data = bytes(field);
    // The top-level fields read here are all length-delimited; a known number with another wire
    // type is passed over like an unknown one.
    if (!data) return true;
    switch (field.number) {
      case 1:
        return walk_series(*data);
      case 2:
        return walk_category(*data);
      case 101:
        return walk_source(*data);
      default:
        return true;
    }
  }

  bool walk_series(Bytes message) {
    // The count is tested before the record is added, so the list never grows past its limit.
    if (backup_.series.size() >= limits_.series || !keep(kSeriesCost)) return too_large();
    // The reference holds through the walk below because no other series is added until that walk
    // returns.
    MihonSeries& series = backup_.series.emplace_back();
    // Shared by fields 4 and 5, so a name found in both is listed once. The transparent comparison
    // allows lookups by string_view without building a string.
    std::set<std::string, std::less<>> names;
    return walk(message, [&](const proto::ProtoField& field) {
      const std::uint64_t* number = varint(field);
      const Bytes* data = bytes(field);
      switch (field.number) {
        case 1:
          // The varint holds the two's complement bits, so a value with all 64 bits set becomes
          // −1.
          if (number) series.source = static_cast<std::int64_t>(*number);
          return true;
        case 2:
          return !data || keep_text(series.url, clean_backup_text(as_text(*data), kMihonUrlChars));
        case 3:
          return !data ||
                 keep_text(series.title, clean_backup_text(as_text(*data), kMihonTitleChars));
        case 4:
        case 5:
          return !data || add_authors(series, names, *data);
        case 6:
          return !data || keep_text(series.description, clean_description(as_text(*data)));
        case 8:
          if (number) series.status = static_cast<std::int64_t>(*number);
          return true;
        case 9:
          return !data ||
                 keep_text(series.cover_url, clean_backup_text(as_text(*data), kMihonUrlChars));
        case 13:
          if (number) series.date_added_ms = static_cast<std::int64_t>(*number);
          return true;
        case 16:
          return !data || walk_chapter(series, *data);
        case 17:
          // A repeated number may come one varint per field or packed into one length-delimited
          // field; both forms are read and may be mixed.
          if (number) return add_category_value(series, *number);
          return !data || add_packed_categories(series, *data);
        case 100:
          if (number) series.favorite = *number != 0;
          return true;
        case 104:
          return !data || walk_visit(series, *data);
        default:
          return true;
      }
    });
  }

  // Splits one text at its commas, so "A, B,,A" adds A and B: pieces are trimmed, and empty or
  // repeated ones are skipped. The character limit applies to the whole text before the split, not
  // to each name.
  bool add_authors(MihonSeries& series, std::set<std::string, std::less<>>& names, Bytes data) {
    const std::string value = clean_backup_text(as_text(data), kMihonTitleChars);
    std::string_view rest = value;
    for (;;) {
      const std::size_t comma = rest.find(',');
      // With no comma left, substr up to npos takes the whole rest as the last piece.
      const std::string_view piece = text::trim_white_space(rest.substr(0, comma));
      if (!piece.empty() && !names.contains(piece)) {
        names.emplace(piece);
        series.authors.emplace_back(piece);
        if (!keep(kAuthorCost + piece.size())) return false;
      }
      if (comma == std::string_view::npos) return true;
      rest.remove_prefix(comma + 1);
    }
  }

  bool add_category_value(MihonSeries& series, std::uint64_t value) {
    if (series.categories.size() >= limits_.categories_per_series || !keep(kValueCost))
      return too_large();
    series.categories.push_back(static_cast<std::int64_t>(value));
    return true;
  }

  // Varints back to back over the whole field, each of at most ten bytes.
  bool add_packed_categories(MihonSeries& series, Bytes data) {
    std::size_t at = 0;
    while (at < data.size()) {
      std::uint64_t value = 0;
      bool ended = false;
      // Each byte adds seven bits, lowest first: AC 02 is 0x2C + (2 << 7) = 300. The tenth byte
      // starts at bit 63, so only its lowest bit fits in the value.
      for (int i = 0; i < 10 && at < data.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(data[at++]);
        const std::uint64_t bits = i == 9 ? (byte & 0x01u) : (byte & 0x7Fu);
        value |= bits << (7 * i);
        if ((byte & 0x80u) == 0) {
          ended = true;
          break;
        }
      }
      // Either the field ended inside a number or ten bytes passed without a final one.
      if (!ended) return fail(Kind::NotABackup);
      if (!add_category_value(series, value)) return false;
    }
    return true;
  }

  // Chapters and visits each have their own count within a series, but both add to the one total
  // for the whole backup. With a per-series limit of 10, a series may hold 10 of each.
  bool count_entry(std::size_t in_series, std::size_t cost) {
    if (in_series >= limits_.entries_per_series || entries_ >= limits_.entries) return too_large();
    ++entries_;
    return keep(cost);
  }

  bool walk_chapter(MihonSeries& series, Bytes message) {
    if (!count_entry(series.chapters.size(), kChapterCost)) return false;
    MihonChapter& chapter = series.chapters.emplace_back();
    return walk(message, [&](const proto::ProtoField& field) {
      switch (field.number) {
        case 1:
          if (const Bytes* data = bytes(field))
            return keep_text(chapter.url, clean_backup_text(as_text(*data), kMihonUrlChars));
          return true;
        case 4:
          if (const std::uint64_t* number = varint(field)) chapter.read = *number != 0;
          return true;
        case 9:
          // The four bytes are the bit pattern of a float, not an integer to convert: 0x41280000
          // becomes 10.5. NaN and infinities pass through unchanged.
          if (const auto* fixed = std::get_if<proto::Fixed32>(&field.value))
            chapter.number = std::bit_cast<float>(fixed->value);
          return true;
        default:
          return true;
      }
    });
  }

  // The address gets the same cleaning and limit as a chapter's, so equal raw addresses in a visit
  // and a chapter stay equal after cleaning.
  bool walk_visit(MihonSeries& series, Bytes message) {
    if (!count_entry(series.visits.size(), kVisitCost)) return false;
    MihonVisit& visit = series.visits.emplace_back();
    return walk(message, [&](const proto::ProtoField& field) {
      if (field.number == 1) {
        if (const Bytes* data = bytes(field))
          return keep_text(visit.chapter_url, clean_backup_text(as_text(*data), kMihonUrlChars));
      } else if (field.number == 2) {
        if (const std::uint64_t* number = varint(field))
          visit.last_read_ms = static_cast<std::int64_t>(*number);
      }
      return true;
    });
  }

  bool walk_category(Bytes message) {
    // Counts messages read, not categories kept: nameless ones cost nothing in the byte budget and
    // would otherwise be unbounded.
    if (++category_messages_ > limits_.category_messages) return too_large();
    MihonCategory category;
    const bool read = walk(message, [&](const proto::ProtoField& field) {
      if (field.number == 1) {
        if (const Bytes* data = bytes(field))
          category.name = clean_backup_text(as_text(*data), kMihonNameChars);
      } else if (field.number == 2) {
        if (const std::uint64_t* number = varint(field))
          category.order = static_cast<std::int64_t>(*number);
      }
      return true;
    });
    if (!read) return false;
    // A name that is missing or blank after cleaning drops the category without failing the
    // backup.
    if (category.name.empty()) return true;
    // Charged only now because the category is a local until this point; a name given twice is
    // thus paid for once.
    if (!keep(kCategoryCost + category.name.size())) return false;
    backup_.categories.push_back(std::move(category));
    return true;
  }

  bool walk_source(Bytes message) {
    // The fields may come in either order, so name and id are gathered first and stored after the
    // walk. A message without an id goes under 0.
    std::string name;
    std::int64_t id = 0;
    const bool read = walk(message, [&](const proto::ProtoField& field) {
      if (field.number == 1) {
        if (const Bytes* data = bytes(field))
          name = clean_backup_text(as_text(*data), kMihonNameChars);
      } else if (field.number == 2) {
        if (const std::uint64_t* number = varint(field)) id = static_cast<std::int64_t>(*number);
      }
      return true;
    });
    if (!read) return false;
    // A repeated id keeps one entry and takes the later name. The entry's own cost is charged the
    // first time only, while keep_text swaps the cost of the names. An empty name still keeps its
    // entry, unlike a category.
    auto [slot, added] = backup_.source_names.try_emplace(id);
    if (added && !keep(kSourceCost)) return false;
    return keep_text(slot->second, std::move(name));
  }

  // A reference, so the limits must outlive the walk.
  const BackupLimits& limits_;
  MihonBackup backup_;
  std::vector<std::byte> pending_;  // the start of a top-level field still arriving
  Kind failure_ = Kind::NotABackup;
  // Bytes charged so far for records and their texts; the input still waiting in pending_ is not
  // counted.
  std::size_t kept_ = 0;
  std::size_t entries_ = 0;
  std::size_t category_messages_ = 0;
};

}  // namespace

// Only an unreadable file carries a detail, the system's message; the other kinds have a fixed
// text.
std::string display(const BackupReadError& error) {
  switch (error.kind) {
    case Kind::Unreadable:
      return "the file couldn't be read: " + error.detail;
    case Kind::TooLarge:
      return "the file is larger than a backup can be";
    case Kind::NotABackup:
      break;
  }
  return "this isn't a Mihon or Tachiyomi backup";
}

// Makes a one-line text: each control character becomes a space and counts as one character, so a
// tab, "One", a newline and "Two" give "One Two". Comparing with a quarter of the size, rather
// than multiplying the limit first, keeps a huge limit from overflowing.
std::string clean_backup_text(std::string_view bytes, std::size_t max_chars) {
  // No character takes more than four bytes, so the first 4 × max bytes hold every kept one.
  if (max_chars < bytes.size() / 4) bytes = bytes.substr(0, max_chars * 4);
  const std::string valid = text::to_valid_utf8(bytes);
  std::string out;
  // Enough for the result, since a character is either copied or replaced by one byte.
  out.reserve(valid.size());
  std::size_t count = 0;
  for (std::size_t i = 0; i < valid.size() && count < max_chars; ++count) {
    std::size_t length = 1;
    const char32_t c = mihon_code_point(valid, i, length);
    if (mihon_is_control(c)) {
      out.push_back(' ');
    } else {
      out.append(valid, i, length);
    }
    i += length;
  }
  // Trimming follows the cut, so leading white space has used up part of the limit.
  return mihon_trimmed(std::move(out));
}

std::expected<MihonBackup, BackupReadError> parse_mihon_backup(std::span<const std::byte> bytes,
                                                               const BackupLimits& limits) {
  // This bounds the bytes as stored; for gzip the decompressed size has its own limit below.
  if (bytes.size() > limits.file_bytes)
    return std::unexpected(BackupReadError{Kind::TooLarge, {}});
  // Without the two gzip magic bytes the input is taken as the bare message.
  if (bytes.size() >= 2 && bytes[0] == std::byte{0x1F} && bytes[1] == std::byte{0x8B}) {
    BackupWalk walk(limits);
    // The size and the soundness of the gzip stream are told before the message: a message that
    // is malformed early is still counted out to its end (or to the cap), only no longer read.
    bool malformed = false;
    const Inflated inflated =
        inflate_members(bytes, limits.inflated_bytes, [&](std::span<const std::byte> slice) {
          if (malformed) return true;
          if (walk.feed(slice)) return true;
          // A malformed message lets the decoding run on, while an exceeded limit returns false
          // and stops it at once. Stopped below therefore means a limit was hit.
          malformed = walk.failure() == Kind::NotABackup;
          return malformed;
        });
    switch (inflated) {
      case Inflated::TooLarge:
        return std::unexpected(BackupReadError{Kind::TooLarge, {}});
      case Inflated::Broken:
        return std::unexpected(BackupReadError{Kind::NotABackup, {}});
      case Inflated::Stopped:
        return std::unexpected(BackupReadError{walk.failure(), {}});
      case Inflated::Done:
        break;
    }
    // Has to come before finish_feed: the slices after the failure were never fed, so the walk no
    // longer holds the whole message.
    if (malformed) return std::unexpected(BackupReadError{Kind::NotABackup, {}});
    return walk.finish_feed();
  }
  return BackupWalk(limits).run(bytes);
}

std::expected<MihonBackup, BackupReadError> read_mihon_backup(const std::filesystem::path& path,
                                                              const BackupLimits& limits) {
  // Takes the error number as an argument so errno is read right after the failing call, before
  // closing the file can change it.
  auto unreadable = [](int error) {
    return std::unexpected(
        BackupReadError{Kind::Unreadable, std::system_category().message(error)});
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return unreadable(errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info{};
  // Opening a directory for reading can succeed, so it is turned away here with a matching error.
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) return unreadable(EISDIR);

  // One byte more than allowed, so that a file exactly at the limit can be told from a longer one
  // without reading the rest.
  const std::size_t cap = limits.file_bytes + 1;
  std::vector<std::byte> data;
  // The reported size is only a hint for the allocation; reading goes on to the real end. If fstat
  // failed, the zeroed struct gives no hint.
  if (info.st_size > 0) data.reserve(std::min<std::size_t>(cap, static_cast<std::size_t>(info.st_size)));
  std::size_t size = 0;
  for (;;) {
    if (size == data.size()) {
      if (size >= cap) break;
      // Grows to 64 KiB first and then doubles, up to the cap.
      data.resize(std::min(cap, std::max<std::size_t>(size * 2, 1 << 16)));
    }
    // A read may return less than asked, so only a return of 0 counts as the end of the file.
    const ssize_t got = ::read(fd, data.data() + size, data.size() - size);
    if (got < 0) {
      // A signal interrupted the call before it read anything, so it is simply repeated.
      if (errno == EINTR) continue;
      return unreadable(errno);
    }
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  if (size > limits.file_bytes) return std::unexpected(BackupReadError{Kind::TooLarge, {}});
  // Cuts off the zero-filled space after the last byte read, which would otherwise be parsed as
  // part of the file.
  data.resize(size);
  return parse_mihon_backup(data, limits);
}

}  // namespace velpra::imports::mihon
