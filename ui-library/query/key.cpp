/*
 * Hashes, compares and prints key segments and tags. Keys, prefixes and tags all feed one hasher,
 * whose treatment of a segment must agree with segment equality: segments that compare equal have
 * to produce the same words. The debug functions build on each other, from quoted text to segment
 * to whole key, and the multi-line layout relies on their quoting to tell text from structure.
 * Paths are repaired to valid UTF-8 and given forward slashes before they become segments.
 */
#include "ui-library/query/key.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace vorl::query {
namespace {

// A multiplicative 64-bit hash: each word is mixed in with a rotation, an xor and a multiply.
constexpr std::uint64_t kSeed = 0x51'7c'c1'b7'27'22'0a'95;

struct Hasher {
  std::uint64_t state = 0;

  // A multiply carries bits only upwards, so the rotation first brings the top five bits down to
  // where they can affect the rest.
  void word(std::uint64_t w) { state = (std::rotl(state, 5) ^ w) * kSeed; }

  // Takes eight bytes at a time and pads the tail with zeros: 11 bytes make one full word and one
  // of three bytes plus five zeros. memcpy is used because the text may start at an unaligned
  // address.
  void bytes(std::string_view text) {
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
      std::uint64_t w;
      std::memcpy(&w, text.data() + i, 8);
      word(w);
    }
    if (i < text.size()) {
      std::uint64_t w = 0;
      std::memcpy(&w, text.data() + i, text.size() - i);
      word(w);
    }
  }

  void segment(const KeySegment& s) {
    switch (s.kind()) {
      case SegmentKind::Static:
      case SegmentKind::Shared:
        // Static and Shared share this leading word, as Int and UInt share theirs, because
        // operator== treats each pair as one.
        word(1);
        // The length tells apart texts that zero padding would make the same, such as "a" and "a"
        // followed by a zero byte.
        word(s.text().size());
        bytes(s.text());
        break;
      case SegmentKind::Int:
      case SegmentKind::UInt: {
        // The value widened to 128 bits, so equal values agree whatever their kind.
        const bool negative =
            s.kind() == SegmentKind::Int && static_cast<std::int64_t>(s.bits()) < 0;
        word(2);
        word(s.bits());
        // Int -1 and the largest UInt have the same 64 bits; this word is all ones for the first
        // and 0 for the second.
        word(negative ? ~std::uint64_t{0} : 0);
        break;
      }
      case SegmentKind::Id:
        word(3);
        word(s.bits());
        break;
    }
  }

  // Moves the top 26 bits, where the multiply mixes best, to the bottom. The state is left as it
  // was, so more segments can be added afterwards.
  std::uint64_t finish() const { return std::rotl(state, 26); }
};

// Appends the UTF-8 of `cp`.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const auto b = static_cast<unsigned char>(in[i]);
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // The lead byte gives the length, its payload bits and the least value of that length.
    if ((b & 0xE0) == 0xC0) {
      len = 2;
      cp = b & 0x1F;
      min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3;
      cp = b & 0x0F;
      min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4;
      cp = b & 0x07;
      min = 0x10000;
    }
    std::size_t used = 1;
    // A stray continuation byte or a lead of F8 and above leaves len at 0, and that one byte is
    // replaced.
    bool ok = len != 0;
    for (; ok && used < len; ++used) {
      if (i + used >= in.size()) {
        ok = false;
        break;
      }
      const auto c = static_cast<unsigned char>(in[i + used]);
      // Stopping here leaves the offending byte uncounted, so it is read again as a new start: E2
      // 82 41 becomes U+FFFD and then "A".
      if ((c & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (c & 0x3F);
    }
    // A value below min was written with too many bytes: C0 AF decodes to 0x2F, under 0x80, and
    // both bytes become one U+FFFD. Surrogates and values past U+10FFFF are refused the same way.
    if (ok && cp >= min && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)) {
      append_utf8(out, cp);
      i += len;
    } else {
      append_utf8(out, 0xFFFD);
      i += std::max<std::size_t>(used, 1);
    }
  }
  return out;
}

}  // namespace

KeySegment KeySegment::fixed(std::string_view static_text) {
  return KeySegment(SegmentKind::Static, static_text, nullptr, 0);
}

KeySegment KeySegment::shared(std::string text) {
  return shared(std::make_shared<const std::string>(std::move(text)));
}

KeySegment KeySegment::shared(std::shared_ptr<const std::string> text) {
  // The view points into the string that the owner keeps alive, so it stays valid after the
  // pointer is moved. The pointer must not be null.
  std::string_view view = *text;
  return KeySegment(SegmentKind::Shared, view, std::move(text), 0);
}

KeySegment KeySegment::integer(std::int64_t value) {
  return KeySegment(SegmentKind::Int, {}, nullptr, static_cast<std::uint64_t>(value));
}

KeySegment KeySegment::unsigned_integer(std::uint64_t value) {
  return KeySegment(SegmentKind::UInt, {}, nullptr, value);
}

KeySegment KeySegment::id(std::uint64_t value) {
  return KeySegment(SegmentKind::Id, {}, nullptr, value);
}

bool operator==(const KeySegment& a, const KeySegment& b) {
  if (a.is_text()) return b.is_text() && a.text_ == b.text_;
  if (a.is_integer()) {
    if (!b.is_integer()) return false;
    const bool a_negative = a.kind_ == SegmentKind::Int && static_cast<std::int64_t>(a.bits_) < 0;
    const bool b_negative = b.kind_ == SegmentKind::Int && static_cast<std::int64_t>(b.bits_) < 0;
    return a_negative == b_negative && a.bits_ == b.bits_;
  }
  // Only Id is left for `a` at this point.
  return b.kind_ == SegmentKind::Id && a.bits_ == b.bits_;
}

std::uint64_t key_hash(std::span<const KeySegment> key) {
  Hasher h;
  for (const auto& s : key) h.segment(s);
  return h.finish();
}

std::uint64_t prefix_fingerprint(std::span<const KeySegment> key) {
  if (key.empty()) return 0;
  Hasher h;
  h.segment(key[0]);
  const std::uint64_t low = h.finish() & 0xFFFF'FFFF;
  if (key.size() == 1) return low;
  // The same hasher goes on from the first segment, so the high half equals the low 32 bits of
  // key_hash over the first two. Later segments have no effect.
  h.segment(key[1]);
  return low | (h.finish() << 32);
}

bool key_starts_with(std::span<const KeySegment> key, std::span<const KeySegment> prefix) {
  // Also keeps key[i] in range in the loop below.
  if (prefix.size() > key.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (!(key[i] == prefix[i])) return false;
  }
  return true;
}

std::string quoted_debug_text(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // U+0080 to U+009F are control characters too: in UTF-8, C2 followed by 80 to 9F.
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0U;
    if (static_cast<unsigned char>(c) == 0xC2 && next >= 0x80 && next <= 0x9F) {
      out += fmt::format("\\u{{{:x}}}", next);
      ++i;
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        // The cast keeps bytes of 0x80 and above from comparing as negative where char is signed,
        // so UTF-8 text is copied through.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(static_cast<unsigned char>(c)));
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string segment_debug_text(const KeySegment& segment) {
  switch (segment.kind()) {
    case SegmentKind::Static:
    case SegmentKind::Shared:
      return quoted_debug_text(segment.text());
    case SegmentKind::Int:
      return fmt::format("{}", static_cast<std::int64_t>(segment.bits()));
    case SegmentKind::UInt:
      return fmt::format("{}", segment.bits());
    case SegmentKind::Id:
      return fmt::format("#{:x}", segment.bits());
  }
  return {};
}

std::string key_debug_text(std::span<const KeySegment> key) {
  std::string out = "[";
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (i > 0) out += ", ";
    out += segment_debug_text(key[i]);
  }
  out += ']';
  return out;
}

KeySegment path_segment(const std::filesystem::path& path) {
  std::string text = lossy_utf8(path.native());
  // Replacing byte by byte is enough, because in valid UTF-8 a backslash byte is never part of a
  // longer sequence. Nothing else is normalised: "a/b" and "a/b/" give different keys.
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  return KeySegment::shared(std::move(text));
}

std::size_t TagHash::operator()(const Tag& tag) const {
  Hasher h;
  // The kind's length is not mixed in; tags that hash alike are still told apart by their
  // equality.
  h.bytes(tag.kind);
  h.word(tag.id);
  return static_cast<std::size_t>(h.finish());
}

std::string tag_debug_text(const Tag& tag) {
  return fmt::format("Tag {{ kind: {}, id: {} }}", quoted_debug_text(tag.kind), tag.id);
}

std::string multi_line_debug_text(std::string_view in) {
  std::string out;
  out.reserve(in.size() * 2);
  std::vector<char> closers;  // what closes each open record, list, set, map or parenthesis
  // Indents by the number of open closers, so an opening pushes its closer before calling this and
  // close() pops first. "T { a: [1] }" puts "a: [" at four spaces, "1," at eight and "]," back at
  // four.
  auto line = [&] {
    out += '\n';
    out.append(closers.size() * 4, ' ');
  };
  auto close = [&](char closer) {
    out += ',';
    closers.pop_back();
    line();
    out += closer;
  };
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    const char next = i + 1 < in.size() ? in[i + 1] : '\0';
    if (c == '"') {
      out += c;
      for (++i; i < in.size(); ++i) {
        out += in[i];
        // An escaped character is copied along with its backslash, so \" does not end the text.
        if (in[i] == '\\' && i + 1 < in.size()) {
          out += in[++i];
        } else if (in[i] == '"') {
          break;
        }
      }
    } else if (c == ' ' && next == '{' && i + 2 < in.size() && in[i + 2] == ' ') {
      out += " {";  // a record's fields
      // Needs a space on both sides of the brace; a set or map such as {1} takes the bracket
      // branch below.
      closers.push_back('}');
      line();
      i += 2;
    } else if (c == ' ' && next == '}' && !closers.empty() && closers.back() == '}') {
      close('}');
      ++i;
    } else if (c == '[' || c == '(' || c == '{') {
      const char closer = c == '[' ? ']' : c == '(' ? ')' : '}';
      out += c;
      // An empty pair is written at once and never pushed, so it stays on one line.
      if (next == closer) {
        out += closer;
        ++i;
      } else {
        closers.push_back(closer);
        line();
      }
    } else if ((c == ']' || c == ')' || c == '}') && !closers.empty() && closers.back() == c) {
      close(c);
    } else if (c == ',' && next == ' ' && !closers.empty()) {
      out += ',';
      line();
      ++i;
    } else {
      // Closers that match nothing open, and commas outside any bracket, also end up here and are
      // copied as they are.
      out += c;
    }
  }
  return out;
}

}  // namespace vorl::query
