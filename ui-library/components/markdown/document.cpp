/*
 * Builds, trims and slugs rich text, and compares the node types that hold child nodes. Those
 * comparisons are defined here because the header declares the types while Node is still
 * incomplete. push_styled_text appends text and keeps the runs tiling it, trim_rich_text_end cuts
 * text and runs together so that this stays true, and heading_slug reads the result without
 * changing it.
 */
#include "ui-library/components/markdown/document.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "base/text/case_mapping.h"

namespace vorl::components {

bool operator==(const Slot& a, const Slot& b) {
  return a.name == b.name && a.children == b.children && a.source == b.source;
}
bool operator==(const ComponentNode& a, const ComponentNode& b) {
  return a.name == b.name && a.props == b.props && a.slots == b.slots;
}
bool operator==(const BlockQuoteNode& a, const BlockQuoteNode& b) {
  return a.children == b.children;
}
bool operator==(const AlertQuoteNode& a, const AlertQuoteNode& b) {
  return a.alert == b.alert && a.children == b.children;
}
bool operator==(const ListEntry& a, const ListEntry& b) {
  return a.loose == b.loose && a.task == b.task && a.children == b.children;
}
bool operator==(const FootnoteNode& a, const FootnoteNode& b) {
  return a.label == b.label && a.children == b.children;
}

void push_styled_text(RichText& rich, std::string_view piece, const TextStyle& style) {
  // An empty piece in a new style would otherwise leave a run of zero length.
  if (piece.empty()) return;
  std::size_t from = rich.text.size();
  rich.text.append(piece);
  if (!rich.runs.empty() && rich.runs.back().end == from && rich.runs.back().style == style) {
    rich.runs.back().end = rich.text.size();
  } else {
    rich.runs.push_back({from, rich.text.size(), style});
  }
}

void trim_rich_text_end(RichText& rich) {
  std::size_t n = rich.text.size();
  while (n > 0 && (rich.text[n - 1] == ' ' || rich.text[n - 1] == '\n')) --n;
  if (n == rich.text.size()) return;
  rich.text.resize(n);
  // With text "ab" plus two spaces and runs 0-2 and 2-4, n is 2: the second run shrinks to 2-2 and
  // is then erased.
  for (auto& run : rich.runs) run.end = std::min(run.end, n);
  std::erase_if(rich.runs, [](const StyledRun& r) { return r.start >= r.end; });
  // Links, code and component spans stay as they were: "[a ][ref]" links "a " past the text's
  // end, and every reader clips a span to the text it draws.
  std::erase_if(rich.spacers, [n](const ByteRange& r) { return r.end > n; });
}

std::string heading_slug(const RichText& rich) {
  std::string slug;
  const std::string& s = rich.text;
  auto in_spacer = [&](std::size_t at) {
    return std::any_of(rich.spacers.begin(), rich.spacers.end(),
                       [at](const ByteRange& r) { return at >= r.start && at < r.end; });
  };
  auto len = static_cast<std::int32_t>(s.size());
  std::int32_t i = 0;
  while (i < len) {
    std::int32_t at = i;
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(s.data()), i, len, c);
    // U8_NEXT gives a negative c for malformed bytes but has already moved i past them, so the
    // loop still ends.
    if (c < 0) continue;
    // A spacer is U+00A0, which counts as white space, so without this check it could add a dash.
    if (!rich.spacers.empty() && in_spacer(static_cast<std::size_t>(at))) continue;
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_getNumericValue(c) != U_NO_NUMERIC_VALUE) {
      char32_t lower[3];
      std::size_t count = velpra::text::lowercase_code_point(static_cast<char32_t>(c), lower);
      for (std::size_t k = 0; k < count; ++k) {
        char buf[4];
        std::int32_t n = 0;
        UBool error = false;
        U8_APPEND(reinterpret_cast<std::uint8_t*>(buf), n, 4, static_cast<UChar32>(lower[k]),
                  error);
        if (!error) slug.append(buf, static_cast<std::size_t>(n));
      }
    } else if (u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) || c == '-' || c == '_') {
      // "a & b" gives "a-b": the "&" adds nothing and the second space finds a dash already there.
      if (slug.empty() || slug.back() != '-') slug.push_back('-');
    }
  }
  // A title such as "- a -" has a dash at both ends by now; one with only separators yields an
  // empty slug.
  std::size_t b = slug.find_first_not_of('-');
  if (b == std::string::npos) return {};
  std::size_t e = slug.find_last_not_of('-');
  return slug.substr(b, e - b + 1);
}

}  // namespace vorl::components
