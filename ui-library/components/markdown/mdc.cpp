/*
 * Turns text into blocks: plain CommonMark runs go to parse_commonmark_segment, and component
 * syntax becomes component nodes. split_components builds a line table with mdc_table; mdc_split
 * walks it, has mdc_read_body cut a component's body into slots, and calls itself on each slot one
 * level deeper. Tables and openers hold views or offsets into the text they were made from, so
 * that text must stay alive and unmoved until its blocks are built. A CodeFenceTracker must be fed
 * the lines of its text in order. Attribute lists and props blocks both store through set_prop,
 * which replaces a value already held under the same name.
 */
#include "ui-library/components/markdown/mdc.h"

#include <algorithm>
#include <cstdint>

#include "ui-library/components/markdown/parse.h"

namespace vorl::components {
namespace {

// The length of the Unicode white-space character at `i`, 0 when there is none.
std::size_t mdc_white_at(std::string_view s, std::size_t i) {
  // A plain char may be signed; bytes from 0x80 up would then be negative and match none of the
  // tests below. `i` must lie inside `s`, since s[i] is read unchecked.
  auto b = static_cast<unsigned char>(s[i]);
  if (b == ' ' || (b >= 0x09 && b <= 0x0d)) return 1;
  if (b < 0x80) return 0;
  // Reads 0 past the end, so a character cut off by the end of `s` matches none of the sequences
  // below and counts as no white space.
  auto at = [&](std::size_t k) {
    return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u;
  };
  // UTF-8 forms, from here down: U+0085 and U+00A0, U+1680, U+2000 to U+200A with U+2028, U+2029
  // and U+202F, then U+205F and U+3000. The zero-width space U+200B (e2 80 8b) falls just outside
  // the range and is not white.
  if (b == 0xc2 && (at(1) == 0x85 || at(1) == 0xa0)) return 2;
  if (b == 0xe1 && at(1) == 0x9a && at(2) == 0x80) return 3;
  if (b == 0xe2 && at(1) == 0x80 &&
      ((at(2) >= 0x80 && at(2) <= 0x8a) || at(2) == 0xa8 || at(2) == 0xa9 || at(2) == 0xaf)) {
    return 3;
  }
  if (b == 0xe2 && at(1) == 0x81 && at(2) == 0x9f) return 3;
  if (b == 0xe3 && at(1) == 0x80 && at(2) == 0x80) return 3;
  return 0;
}

// The length of the white-space character that ends at `end`, 0 when there is none.
std::size_t mdc_white_before(std::string_view s, std::size_t end) {
  // A character of several bytes ends past ASCII: before an ASCII byte only it is looked at, as
  // every line's end is when it is trimmed.
  if (end > 0 && static_cast<unsigned char>(s[end - 1]) < 0x80) return mdc_white_at(s, end - 1);
  // The length found must equal `n`, or the character would not end at `end`. After a space and a
  // two-byte letter, n = 3 lands on the space, whose length 1 is refused. With `end` 0 the loop
  // does not run.
  for (std::size_t n = 1; n <= 3 && n <= end; ++n) {
    if (mdc_white_at(s, end - n) == n) return n;
  }
  return 0;
}

bool mdc_is_blank(std::string_view line) { return trim_white(line).empty(); }

// Counts spaces alone: a line led by a tab has indent 0, both for the limit of three and for the
// continued lines of a props block.
std::size_t mdc_indent(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return n;
}

// A name starts with an ASCII letter; digits, '-' and '_' may follow. "h-2" is a name, "2h" is
// not.
bool mdc_name_char(char c, bool first) {
  bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return letter;
  return letter || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The length of the name at the start of `s` (0: none).
std::size_t mdc_name_length(std::string_view s) {
  if (s.empty() || !mdc_name_char(s[0], true)) return 0;
  std::size_t n = 1;
  while (n < s.size() && mdc_name_char(s[n], false)) ++n;
  return n;
}

// The name and the attribute text of a line that opens a block component; none for any other
// line. Scans ask only whether a line opens one, and this allocates nothing.
struct MdcOpener {
  // Views into the line given to mdc_opener. `attributes` comes without its braces and is empty
  // both for "{}" and for no braces.
  std::string_view name, attributes;
};

// The name must touch the colons, and after it may come nothing but one braced list that ends the
// line. "::card {a=b}" gives "card" and "a=b"; ":: card" and "::card text" give none.
std::optional<MdcOpener> mdc_opener(std::string_view line) {
  // Most lines are told apart by their first byte after ASCII white space: an opener starts
  // with two colons (or with Unicode white space, which the full check below trims).
  std::size_t lead = 0;
  while (lead < line.size() && mdc_white_at(line, lead) == 1) ++lead;
  if (lead == line.size()) return std::nullopt;
  if (static_cast<unsigned char>(line[lead]) < 0x80 &&
      (line[lead] != ':' || lead + 1 >= line.size() || line[lead + 1] != ':')) {
    return std::nullopt;
  }
  // Counted on the untrimmed line: four leading spaces mean indented code in CommonMark, so such a
  // line opens no component.
  if (mdc_indent(line) > 3) return std::nullopt;
  auto t = trim_white(line);
  std::size_t colons = t.find_first_not_of(':');
  // npos means that the line holds nothing but colons, which is a closer and not an opener.
  if (colons == std::string_view::npos || colons < 2) return std::nullopt;
  std::size_t n = mdc_name_length(t.substr(colons));
  if (n == 0) return std::nullopt;
  auto rest = trim_white(t.substr(colons + n));
  if (rest.empty()) return MdcOpener{t.substr(colons, n), {}};
  if (rest.size() >= 2 && rest.front() == '{' && rest.back() == '}') {
    return MdcOpener{t.substr(colons, n), rest.substr(1, rest.size() - 2)};
  }
  return std::nullopt;
}

// Byte offsets: [start, end) is the line without its "\n" or "\r\n", and `next` is where the
// following line starts. "ab\r\ncd" gives {0, 2, 4} and {4, 6, 6}.
struct MdcLine {
  std::size_t start = 0, end = 0, next = 0;
};

std::vector<MdcLine> mdc_lines(std::string_view text) {
  std::vector<MdcLine> out;
  // Counted by searching, which goes many bytes at a time (a count goes one by one).
  std::size_t feeds = 0;
  for (std::size_t nl = text.find('\n'); nl != std::string_view::npos;
       nl = text.find('\n', nl + 1)) {
    ++feeds;
  }
  // One more than the line feeds, for a last line without one. Text that ends in a line feed gets
  // no extra empty line, and empty text gets no lines.
  out.reserve(feeds + 1);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t nl = text.find('\n', at);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::size_t next = nl == std::string_view::npos ? text.size() : nl + 1;
    std::size_t shown = end;
    if (shown > at && text[shown - 1] == '\r') --shown;
    out.push_back({at, shown, next});
    at = next;
  }
  return out;
}

// A closer is two or more colons and nothing else but white space. Their number need not match the
// opener's: mdc_table pairs a closer with the innermost open component.
bool mdc_colon_line(std::string_view line) {
  auto t = trim_white(line);
  return t.size() >= 2 && t.find_first_not_of(':') == std::string_view::npos;
}

std::string_view mdc_view(std::string_view text, const MdcLine& l) {
  return text.substr(l.start, l.end - l.start);
}

// The lines of a text once over: what each is, whether fenced code holds it, how many openers
// are open before it and, for an opener, the line that closes it. A component's slots are ranges
// of these lines, so nested components are matched in one pass, not again at every level.
constexpr std::uint8_t kMdcOpener = 1, kMdcCloser = 2, kMdcFenced = 4, kMdcFenceFree = 8;

// The vectors run parallel, one entry per line. `text` is a view, and the offsets in `lines` count
// from its start.
struct MdcTable {
  std::string_view text;
  std::vector<MdcLine> lines;
  std::vector<std::uint8_t> flags;  // kMdcFenceFree: no fence is open before the line
  std::vector<std::size_t> open_before;
  std::vector<std::size_t> close;  // npos: none
};

// Keeps the open openers on a stack, so a closer pairs with the latest one. For the lines "::a",
// "::b", "::", "::" open_before is 0, 1, 2, 1, close[1] is 2 and close[0] is 3. An opener still on
// the stack at the end keeps npos.
MdcTable mdc_table(std::string_view text) {
  MdcTable t{text, mdc_lines(text), {}, {}, {}};
  const std::size_t n = t.lines.size();
  t.flags.assign(n, 0);
  t.open_before.assign(n, 0);
  t.close.assign(n, std::string_view::npos);
  CodeFenceTracker fence;
  std::vector<std::size_t> open;
  for (std::size_t j = 0; j < n; ++j) {
    auto line = mdc_view(text, t.lines[j]);
    // Taken before feed() changes the state, so the line that opens a fence is marked both
    // kMdcFenceFree and kMdcFenced.
    std::uint8_t f = fence.inside() ? 0 : kMdcFenceFree;
    if (mdc_opener(line)) {
      f |= kMdcOpener;
    } else if (mdc_colon_line(line)) {
      f |= kMdcCloser;
    }
    t.open_before[j] = open.size();
    // A fenced line keeps its opener or closer bit but leaves the stack alone. Readers of the
    // flags must therefore test kMdcFenced first, unless they track fences themselves as
    // mdc_read_body's second loop does.
    if (fence.feed(line)) {
      f |= kMdcFenced;
    } else if (f & kMdcOpener) {
      // Pushed after open_before is stored, so an opener does not count itself; lines directly in
      // its body have one more than it has.
      open.push_back(j);
    } else if ((f & kMdcCloser) && !open.empty()) {
      t.close[open.back()] = j;
      open.pop_back();
    }
    t.flags[j] = f;
  }
  return t;
}

// The least indent of the text's non-blank lines; npos when all are blank.
std::size_t mdc_least_indent(std::string_view text) {
  std::size_t least = std::string_view::npos, at = 0;
  // Indent 0 cannot be beaten, so the scan stops at the first such line.
  while (at < text.size() && least != 0) {
    std::size_t nl = text.find('\n', at);
    auto line = text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
    if (!mdc_is_blank(line)) least = std::min(least, mdc_indent(line));
    at = nl == std::string_view::npos ? text.size() : nl + 1;
  }
  return least;
}

// One named part of a component body. It owns its text, which later becomes the source of the
// finished slot.
struct MdcSlot {
  std::string name, source;
  // Lines [first, last) of the table, when `source` is their text and reads the same there as
  // on its own; otherwise the source is parsed afresh.
  std::size_t first = 0, last = 0;
  bool in_table = false;
};

// A stretch of the text being split, with offsets from the start of that text. For a markdown run
// `component` is false and name, props and slots stay empty.
struct MdcPiece {
  bool component = false;
  std::size_t start = 0, end = 0;
  std::string name;
  Props props;
  std::vector<MdcSlot> slots;
};

// Reads a props block's lines into `props`.
void mdc_read_props(const std::vector<std::string_view>& lines, Props& props) {
  std::size_t i = 0;
  // Blank and indented lines belong to the key above them. Blank ones count so that a block text
  // can hold empty lines between its paragraphs.
  auto continued = [&](std::size_t k) {
    return k < lines.size() && (mdc_is_blank(lines[k]) || mdc_indent(lines[k]) > 0);
  };
  while (i < lines.size()) {
    std::string_view line = lines[i++];
    // Reached by an indented line that no key took, such as one below "title: x", whose value is
    // complete on its own line.
    if (mdc_is_blank(line) || mdc_indent(line) > 0) continue;
    auto t = trim_white(line);
    if (!t.empty() && t[0] == '#') continue;
    // The first colon splits, so "time: 10:30" gives "time" and "10:30".
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name(trim_white(line.substr(0, colon)));
    auto raw = trim_white(line.substr(colon + 1));
    // "|" keeps the line breaks of the lines below, ">" folds them into one line. The views carry
    // no line ends, so a '\n' is put back between them before the shared indent is removed.
    if (raw == "|" || raw == ">") {
      std::string joined;
      bool first = true;
      while (continued(i)) {
        if (!first) joined += '\n';
        joined += lines[i++];
        first = false;
      }
      std::string body = dedent(joined);
      if (raw == "|") {
        // White space at the end goes, blank lines included, as blank lines before the next key
        // were taken as continued.
        while (!body.empty() && mdc_white_before(body, body.size()) > 0) {
          body.resize(body.size() - mdc_white_before(body, body.size()));
        }
        set_prop(props, name, PropValue{body});
      } else {
        std::string folded;
        std::size_t k = 0;
        // Each run of white space becomes one space and none is left at either end: "a", an empty
        // line and "b" fold to "a b".
        while (k < body.size()) {
          std::size_t w = mdc_white_at(body, k);
          if (w > 0) {
            k += w;
            continue;
          }
          std::size_t e = k;
          while (e < body.size() && mdc_white_at(body, e) == 0) ++e;
          if (!folded.empty()) folded += ' ';
          folded.append(body, k, e - k);
          k = e;
        }
        set_prop(props, name, PropValue{folded});
      }
    } else if (raw.size() >= 2 && raw.front() == '[' && raw.back() == ']') {
      std::vector<std::string> items;
      auto inner = raw.substr(1, raw.size() - 2);
      std::size_t k = 0;
      // Splits at every comma and drops empty items, so "[a, , b]" gives a and b. `k` never passes
      // the end of `inner`, which substr needs.
      while (true) {
        std::size_t comma = inner.find(',', k);
        auto item = unquote(inner.substr(k, comma == std::string_view::npos ? std::string_view::npos
                                                                            : comma - k));
        if (!item.empty()) items.push_back(std::move(item));
        if (comma == std::string_view::npos) break;
        k = comma + 1;
      }
      set_prop(props, name, PropValue{std::move(items)});
    } else if (raw.empty()) {
      std::vector<std::string> items;
      // Continued lines that do not start with "- " are consumed without adding an item. With no
      // items the prop is still set, to an empty list, which find_prop reports as missing.
      while (continued(i)) {
        auto item = trim_white(lines[i++]);
        if (item.starts_with("- ")) items.push_back(unquote(item.substr(2)));
      }
      set_prop(props, name, PropValue{std::move(items)});
    } else {
      set_prop(props, name, PropValue{unquote(raw)});
    }
  }
}

// The body of the component opened at line `opener`, lines [first, last) ending at byte `end`:
// its props block, then its slots, each dedented.
void mdc_read_body(const MdcTable& t, std::size_t opener, std::size_t first, std::size_t last,
                   std::size_t end, MdcPiece& piece) {
  auto view = [&](std::size_t k) { return mdc_view(t.text, t.lines[k]); };
  std::size_t slot_from = first;
  // A props block must start on the first line of the body. Without a second "---" slot_from stays
  // at `first`, and the lines are read as slot content.
  if (first < last && trim_white(view(first)) == "---") {
    for (std::size_t k = first + 1; k < last; ++k) {
      if (trim_white(view(k)) == "---") {
        std::vector<std::string_view> prop_lines;
        for (std::size_t j = first + 1; j < k; ++j) prop_lines.push_back(view(j));
        mdc_read_props(prop_lines, piece.props);
        slot_from = k + 1;
        break;
      }
    }
  }
  // A range reads as in the table when no fence is open before it and only `opener` is open.
  auto as_in_table = [&](std::size_t k) {
    return k >= last ||
           ((t.flags[k] & kMdcFenceFree) && t.open_before[k] == t.open_before[opener] + 1);
  };
  std::string current = "default";
  std::size_t slot_line = slot_from;
  std::size_t slot_start = slot_from < last ? t.lines[slot_from].start : end;
  auto add_slot = [&](std::size_t line_end, std::size_t byte_end) {
    auto raw = t.text.substr(slot_start, byte_end - slot_start);
    // With least indent 0, or with blank lines alone, dedent would change nothing, so the table's
    // byte offsets still fit the source. Once spaces are removed they do not, and mdc_split must
    // build a new table.
    const std::size_t least = mdc_least_indent(raw);
    const bool same = least == 0 || least == std::string_view::npos;
    piece.slots.push_back({current, same ? std::string(raw) : dedent(raw), slot_line, line_end,
                           same && as_in_table(slot_line)});
  };
  // The whole trimmed line must be '#' and a name: "#footer" starts a slot, "# footer" stays a
  // heading.
  auto slot_name = [&](std::size_t k) -> std::optional<std::string_view> {
    auto s = trim_white(view(k));
    if (s.size() >= 2 && s[0] == '#' && mdc_name_length(s.substr(1)) == s.size() - 1) {
      return s.substr(1);
    }
    return std::nullopt;
  };
  // Ends the current slot before line k and starts the next after it, so the marker line is in
  // neither. The default slot is added even when a marker comes first, then with empty text, and a
  // repeated name gives a second slot.
  auto cut = [&](std::size_t k, std::string_view name) {
    add_slot(k, t.lines[k].start);
    current = std::string(name);
    slot_line = k + 1;
    slot_start = t.lines[k].next;
  };
  if (as_in_table(slot_from)) {
    // Nested components are skipped to their closers; an unclosed one holds the rest.
    for (std::size_t k = slot_from; k < last; ++k) {
      const std::uint8_t f = t.flags[k];
      if (f & (kMdcFenced | kMdcCloser)) continue;
      if (f & kMdcOpener) {
        // npos is larger than `last`, so this also covers an opener that is never closed.
        if (t.close[k] >= last) break;
        k = t.close[k];
        continue;
      }
      if (auto name = slot_name(k)) cut(k, *name);
    }
  } else {
    // Works out fences and nesting afresh from slot_from. The opener and closer bits depend on the
    // line alone and stay usable; kMdcFenced and `close` depend on what came before and are not
    // read here.
    CodeFenceTracker fence;
    std::size_t depth = 0;
    for (std::size_t k = slot_from; k < last; ++k) {
      if (fence.feed(view(k))) continue;
      if (t.flags[k] & kMdcOpener) {
        ++depth;
        continue;
      }
      if (t.flags[k] & kMdcCloser) {
        if (depth > 0) --depth;
        continue;
      }
      if (depth > 0) continue;
      if (auto name = slot_name(k)) cut(k, *name);
    }
  }
  // The offsets are unsigned: a start beyond `end` would make the length in add_slot wrap to a
  // huge number.
  slot_start = std::min(slot_start, end);
  add_slot(last, end);
}

// Whether `text` holds "::" or a line whose first character after white space is a colon: only
// then can the component pass find anything.
bool mdc_may_hold_components(std::string_view text) {
  // A quick test that may say yes to text without components, such as "a::b"; that costs a line
  // table and changes no result. A no must be certain, since split_components then skips the
  // component pass.
  if (text.find("::") != std::string_view::npos) return true;
  std::size_t at = text.find(':');
  while (at != std::string_view::npos) {
    // At 0, `at - 1` would wrap round to npos and rfind would search the whole text.
    const std::size_t nl = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
    const std::size_t line_start = nl == std::string_view::npos ? 0 : nl + 1;
    if (trim_white(text.substr(line_start, at - line_start)).empty()) return true;
    // Later colons on this line come after this one: the next line's are the next to try.
    const std::size_t line_end = text.find('\n', at);
    at = line_end == std::string_view::npos ? line_end : text.find(':', line_end);
  }
  return false;
}

// The blocks of lines [first, last) of the table, bytes [start, end); ranges are shifted so
// that `start` is `base_offset`.
std::vector<Block> mdc_split(const MdcTable& t, std::size_t first, std::size_t last,
                             std::size_t start, std::size_t end, std::size_t base_offset,
                             std::size_t depth, bool previous_blank) {
  const std::string_view text = t.text.substr(start, end - start);
  auto view = [&](std::size_t k) { return mdc_view(t.text, t.lines[k]); };
  // Asked again here because the call may be for one slot, which can lack the syntax that the
  // whole text has.
  bool any = text.find("::") != std::string_view::npos;
  for (std::size_t k = first; !any && k < last; ++k) {
    auto s = trim_white(view(k));
    any = !s.empty() && s[0] == ':';
  }
  // Too deep: the rest is markdown text.
  if (!any || depth >= kMaxComponentDepth) return parse_commonmark_segment(text, base_offset);

  std::vector<MdcPiece> pieces;
  // Start of the markdown not yet in a piece. end_run turns [pending, at) into a run and skips an
  // empty one; after each component `pending` moves to that component's end.
  std::size_t pending = 0;
  auto end_run = [&](std::size_t at) {
    if (at > pending) pieces.push_back({false, pending, at, {}, {}, {}});
  };
  bool blank_before = previous_blank;
  for (std::size_t k = first; k < last; ++k) {
    const auto& l = t.lines[k];
    auto line = view(k);
    if (t.flags[k] & kMdcFenced) {
      blank_before = mdc_is_blank(line);
      continue;
    }
    // An inline component alone between blank lines becomes a block of its own. The end of the
    // range counts as a blank line after it, and previous_blank speaks for the line before the
    // range.
    if (blank_before && mdc_indent(line) <= 3 && (k + 1 == last || mdc_is_blank(view(k + 1)))) {
      auto s = trim_white(line);
      InlineSearchMemo memo;
      // Only a line that starts with the component can be one.
      auto c = s.starts_with(':') ? find_inline_component(s, 0, &memo) : std::nullopt;
      // It must fill the trimmed line and have one of these three names. Other inline components
      // stay in the markdown run.
      if (c && c->start == 0 && c->end == s.size() &&
          (c->name == "kbd" || c->name == "badge" || c->name == "icon")) {
        end_run(l.start - start);
        MdcPiece piece{true, l.start - start, l.next - start, c->name, std::move(c->props), {}};
        // Added without a line range, so in_table stays false and the label is parsed through its
        // own table.
        if (c->label) piece.slots.push_back({"default", *c->label});
        pieces.push_back(std::move(piece));
        pending = l.next - start;
        continue;
      }
    }
    if (t.flags[k] & kMdcOpener) {
      // Dereferenced unchecked below: kMdcOpener was set by mdc_opener on this same line, so
      // parse_block_opener has a result.
      auto opener = parse_block_opener(line);
      // An opener without a closer in this range holds everything up to `last`. Otherwise the body
      // stops before the closer line, while the piece includes it.
      const std::size_t close = t.close[k] < last ? t.close[k] : last;
      end_run(l.start - start);
      const std::size_t body_end = close < last ? t.lines[close].start : end;
      const std::size_t piece_end = close < last ? t.lines[close].next : end;
      MdcPiece piece{true,
                     l.start - start,
                     piece_end - start,
                     std::move(opener->name),
                     std::move(opener->props),
                     {}};
      mdc_read_body(t, k, k + 1, close, std::max(l.next, body_end), piece);
      pieces.push_back(std::move(piece));
      pending = piece_end - start;
      // The line just passed is the closer, so an inline component directly below it does not get
      // a block of its own.
      blank_before = false;
      // Lands on the closer, and the loop's ++k steps past it. Lines inside the component are left
      // to the calls made for its slots.
      k = close;
      continue;
    }
    blank_before = mdc_is_blank(line);
  }
  end_run(text.size());

  std::vector<Block> out;
  for (auto& p : pieces) {
    if (!p.component) {
      auto blocks =
          parse_commonmark_segment(text.substr(p.start, p.end - p.start), base_offset + p.start);
      for (auto& b : blocks) out.push_back(std::move(b));
      continue;
    }
    ComponentNode node{std::move(p.name), std::move(p.props), {}};
    for (auto& slot_text : p.slots) {
      Slot slot{std::move(slot_text.name), {}, {}};
      std::vector<Block> children;
      if (slot_text.in_table) {
        const std::size_t from =
            slot_text.first < slot_text.last ? t.lines[slot_text.first].start : 0;
        // Base offset 0 is enough, since the loop below takes each child's node and drops its byte
        // range. A slot starts as if after a blank line.
        children = mdc_split(t, slot_text.first, slot_text.last, from,
                             from + slot_text.source.size(), 0, depth + 1, true);
      } else {
        const MdcTable own = mdc_table(slot_text.source);
        children =
            mdc_split(own, 0, own.lines.size(), 0, slot_text.source.size(), 0, depth + 1, true);
      }
      for (auto& b : children) slot.children.push_back(std::move(b.node));
      // Moved after the children are parsed: both branches above still read the source, one for
      // its length and one as the text of `own`.
      slot.source = std::move(slot_text.source);
      node.slots.push_back(std::move(slot));
    }
    out.push_back(Block{Node{std::move(node)}, base_offset + p.start, base_offset + p.end});
  }
  return out;
}

}  // namespace

// Returns a view into `text`, so the result lives no longer than `text` does. In all-white text
// the first loop reaches the end and the view is empty.
std::string_view trim_white(std::string_view text) {
  std::size_t b = 0;
  while (b < text.size()) {
    std::size_t w = mdc_white_at(text, b);
    if (w == 0) break;
    b += w;
  }
  std::size_t e = text.size();
  while (e > b) {
    std::size_t w = mdc_white_before(text, e);
    if (w == 0) break;
    e -= w;
  }
  return text.substr(b, e - b);
}

// fence_ is 0 outside a fence and the fence character inside; length_ has meaning only while
// fence_ is set. The closing line also returns true, though inside() is false after it.
bool CodeFenceTracker::feed(std::string_view line) {
  std::size_t indent = mdc_indent(line);
  auto rest = line.substr(std::min(indent, line.size()));
  if (fence_ == 0) {
    if (indent > 3) return false;
    std::size_t lead = 0;
    while (lead < line.size() && mdc_white_at(line, lead) > 0) lead += mdc_white_at(line, lead);
    rest = line.substr(lead);
    if (rest.empty() || (rest[0] != '`' && rest[0] != '~')) return false;
    char c = rest[0];
    std::size_t n = rest.find_first_not_of(c);
    if (n == std::string_view::npos) n = rest.size();
    if (n < 3) return false;
    // Backticks later on the line make it inline code by CommonMark's rule, as in "```a```". Tilde
    // fences have no such limit.
    if (c == '`' && rest.find('`', n) != std::string_view::npos) return false;
    fence_ = c;
    length_ = n;
    return true;
  }
  if (indent <= 3) {
    auto t = trim_white(line);
    // A closing fence uses the same character, is at least as long as the opening one and has
    // nothing after it: "```" does not close "````".
    if (t.size() >= length_ && t.find_first_not_of(fence_) == std::string_view::npos) fence_ = 0;
  }
  return true;
}

// Copies the views of mdc_opener into owned values. The attributes are parsed here, so a plain
// scan for openers does not pay for them.
std::optional<BlockOpener> parse_block_opener(std::string_view line) {
  const auto parts = mdc_opener(line);
  if (!parts) return std::nullopt;
  BlockOpener out;
  out.name = std::string(parts->name);
  parse_attribute_list(parts->attributes, out.props);
  return out;
}

// Leading colons are dropped, so ":open" and "open" are one prop. A repeated name takes the new
// value but keeps its place: a=1, b=2, a=3 leaves a=3 before b=2.
void set_prop(Props& props, std::string_view name, PropValue value) {
  while (!name.empty() && name.front() == ':') name.remove_prefix(1);
  for (auto& p : props) {
    if (p.name == name) {
      p.value = std::move(value);
      return;
    }
  }
  props.push_back({std::string(name), std::move(value)});
}

// A list gives its first item, an empty list nothing. The name is compared as it stands, so it
// must be given without a leading colon.
std::optional<std::string> find_prop(const Props& props, std::string_view name) {
  for (const auto& p : props) {
    if (p.name != name) continue;
    if (const auto* s = std::get_if<std::string>(&p.value.value)) return *s;
    const auto& list = std::get<std::vector<std::string>>(p.value.value);
    if (list.empty()) return std::nullopt;
    return list.front();
  }
  return std::nullopt;
}

std::vector<std::string> find_prop_list(const Props& props, std::string_view name) {
  for (const auto& p : props) {
    if (p.name != name) continue;
    if (const auto* s = std::get_if<std::string>(&p.value.value)) {
      return std::vector<std::string>{*s};
    }
    return std::get<std::vector<std::string>>(p.value.value);
  }
  return {};
}

// "#top .wide open size=3" sets id to "top", class to "wide", open to "true" and size to "3". Each
// round starts on a character that is not white and consumes at least that one, so the loop ends.
void parse_attribute_list(std::string_view text, Props& props) {
  auto t = trim_white(text);
  std::size_t i = 0;
  auto skip_white = [&] {
    while (i < t.size() && mdc_white_at(t, i) > 0) i += mdc_white_at(t, i);
  };
  while (i < t.size()) {
    std::size_t tok_start = i;
    while (i < t.size() && t[i] != '=' && mdc_white_at(t, i) == 0) ++i;
    auto token = t.substr(tok_start, i - tok_start);
    // White space may stand around '=', so the look past it comes first; when no '=' follows, `i`
    // returns to the end of the token.
    std::size_t after_token = i;
    skip_white();
    if (i < t.size() && t[i] == '=') {
      ++i;
      skip_white();
      std::string value;
      // On a match it sets `value` and moves `i` past the closing quote. Without a closing quote
      // the value takes the rest of the text.
      auto quoted = [&](std::string_view open, std::string_view close) {
        if (t.substr(i).starts_with(open)) {
          std::size_t from = i + open.size();
          std::size_t end = t.find(close, from);
          if (end == std::string_view::npos) {
            value = t.substr(from);
            i = t.size();
          } else {
            value = t.substr(from, end - from);
            i = end + close.size();
          }
          return true;
        }
        return false;
      };
      // Stops at the first pair that matches. An unquoted value runs to the next white space, so
      // "a=b=c" gives a the value "b=c".
      if (!quoted("\"", "\"") && !quoted("'", "'") && !quoted("\u201c", "\u201d") &&
          !quoted("\u2018", "\u2019")) {
        std::size_t from = i;
        while (i < t.size() && mdc_white_at(t, i) == 0) ++i;
        value = t.substr(from, i - from);
      }
      set_prop(props, token, PropValue{std::move(value)});
      skip_white();
      continue;
    }
    i = after_token;
    if (token.size() > 1 && token[0] == '#') {
      set_prop(props, "id", PropValue{std::string(token.substr(1))});
    } else if (token.size() > 1 && token[0] == '.') {
      set_prop(props, "class", PropValue{std::string(token.substr(1))});
    } else if (!token.empty()) {
      set_prop(props, token, PropValue{std::string("true")});
    }
    skip_white();
  }
}

// In "a :kbd[Ctrl] b" the result has start 2 and end 12, one past the "]". A name alone is not
// enough: a closed label or attribute list must follow it directly.
std::optional<InlineComponent> find_inline_component(std::string_view text, std::size_t from,
                                                     InlineSearchMemo* memo) {
  std::size_t at = from;
  while (at < text.size()) {
    std::size_t colon = text.find(':', at);
    if (colon == std::string_view::npos || colon + 1 >= text.size()) return std::nullopt;
    at = colon + 1;
    // The colon must come first in the text or follow white space or '(', which keeps "10:30" out.
    // The byte before it is examined even when it lies before `from`.
    if (colon > 0 && text[colon - 1] != '(' && mdc_white_before(text, colon) == 0) continue;
    std::size_t n = mdc_name_length(text.substr(colon + 1));
    if (n == 0) continue;
    InlineComponent c;
    c.name = std::string(text.substr(colon + 1, n));
    std::size_t p = colon + 1 + n;
    std::size_t end = 0;
    if (p < text.size() && text[p] == '[') {
      std::size_t close = std::string_view::npos;
      // If no "]" follows position p, none follows a later one either, so the search is skipped
      // from there on. A memo therefore fits one text and must not be carried to another.
      if (!memo || memo->no_bracket_from == std::string_view::npos || p < memo->no_bracket_from) {
        close = text.find(']', p + 1);
        if (close == std::string_view::npos && memo) memo->no_bracket_from = p;
      }
      if (close != std::string_view::npos) {
        c.label = std::string(text.substr(p + 1, close - p - 1));
        p = close + 1;
        end = p;
      }
    }
    if (p < text.size() && text[p] == '{') {
      std::size_t close = std::string_view::npos;
      if (!memo || memo->no_brace_from == std::string_view::npos || p < memo->no_brace_from) {
        close = text.find('}', p + 1);
        if (close == std::string_view::npos && memo) memo->no_brace_from = p;
      }
      // An unclosed "{" after a label leaves `end` behind the "]", so the component is kept
      // without attributes. With no label `end` is still 0 and the search goes on.
      if (close != std::string_view::npos) {
        parse_attribute_list(text.substr(p + 1, close - p - 1), c.props);
        end = close + 1;
      }
    }
    if (end == 0) continue;
    c.start = colon;
    c.end = end;
    return c;
  }
  return std::nullopt;
}

// "CPP [main.cpp]" gives language "cpp" and filename "main.cpp". An empty or unclosed bracket
// leaves the filename unset.
CodeInfo parse_code_info(std::string_view info) {
  CodeInfo out;
  auto t = trim_white(info);
  std::size_t open = t.find('[');
  if (open != std::string_view::npos) {
    std::size_t close = t.find(']', open + 1);
    if (close != std::string_view::npos) {
      auto name = trim_white(t.substr(open + 1, close - open - 1));
      if (!name.empty()) out.filename = std::string(name);
    }
  }
  // The language also ends at '[' or '{', so "js{1,3}" gives "js", and an info text that starts
  // with a bracket has no language.
  std::size_t e = 0;
  while (e < t.size() && t[e] != '[' && t[e] != '{' && mdc_white_at(t, e) == 0) ++e;
  if (e > 0) {
    std::string lang(t.substr(0, e));
    for (auto& ch : lang) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    out.language = std::move(lang);
  }
  return out;
}

std::string dedent(std::string_view text) {
  const std::size_t least = mdc_least_indent(text);
  if (least == 0 || least == std::string_view::npos) return std::string(text);
  auto lines = mdc_lines(text);
  std::string out;
  out.reserve(text.size());
  for (const auto& l : lines) {
    // Runs to `next` so that line ends are kept as they were. A blank line may have fewer spaces
    // than `least`, and min stops the cut before its line end.
    auto whole = text.substr(l.start, l.next - l.start);
    out.append(whole.substr(std::min(least, mdc_indent(whole))));
  }
  return out;
}

std::string unquote(std::string_view text) {
  auto t = trim_white(text);
  static constexpr std::pair<std::string_view, std::string_view> pairs[] = {
      {"\"", "\""}, {"'", "'"}, {"\u201c", "\u201d"}, {"\u2018", "\u2019"}};
  for (auto [open, close] : pairs) {
    // The length check keeps a lone quote mark, which both starts and ends the text, from being
    // taken as a pair. One pair is removed, and white space inside it stays.
    if (t.size() >= open.size() + close.size() && t.starts_with(open) && t.ends_with(close)) {
      return std::string(t.substr(open.size(), t.size() - open.size() - close.size()));
    }
  }
  return std::string(t);
}

std::vector<Block> split_components(std::string_view text, std::size_t base_offset,
                                    std::size_t depth, bool previous_blank) {
  // Without component syntax the text is one markdown segment, and its line table is not needed.
  if (!mdc_may_hold_components(text)) return parse_commonmark_segment(text, base_offset);
  // Must outlive the whole mdc_split call, because slots marked in_table are split from this same
  // table at deeper levels.
  const MdcTable table = mdc_table(text);
  return mdc_split(table, 0, table.lines.size(), 0, text.size(), base_offset, depth,
                   previous_blank);
}

}  // namespace vorl::components
