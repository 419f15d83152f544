/*
 * Matches list items against a search term without regard to case or common Latin accents. Term
 * and field text go through the same folding, so a plain substring search on the results is
 * enough. Each item gets the best rank among the chosen fields, or none, and the group ranking
 * helper builds the filtered groups from those ranks.
 */
#include "ui-library/components/advanced_forms/search_filter.h"

#include <utility>

#include "base/text/case_mapping.h"
#include "framework/text/text_system.h"

namespace vorl::components {

namespace {

// The base letter of an accented lower-case Latin letter of the fold table; 0 for any other.
char input_menu_base_letter(char32_t c) {
  // Expects a lower-case letter: accented capitals give 0. The ranges leave out 0xE6, which has no
  // single base letter, and 0xF7, the division sign.
  if (c >= 0xE0 && c <= 0xE5) return 'a';
  if (c >= 0xE8 && c <= 0xEB) return 'e';
  if (c >= 0xEC && c <= 0xEF) return 'i';
  if ((c >= 0xF2 && c <= 0xF6) || c == 0xF8) return 'o';
  if (c >= 0xF9 && c <= 0xFC) return 'u';
  switch (c) {
    case 0x101: case 0x105: return 'a';
    case 0xE7: case 0x107: case 0x10D: return 'c';
    case 0x113: case 0x119: case 0x11B: return 'e';
    case 0x12B: return 'i';
    case 0xF1: case 0x144: case 0x148: return 'n';
    case 0x14D: return 'o';
    case 0x16B: case 0x16F: return 'u';
    case 0xFD: case 0xFF: return 'y';
    case 0x142: return 'l';
    case 0x159: return 'r';
    case 0x15B: case 0x161: return 's';
    case 0x17A: case 0x17C: case 0x17E: return 'z';
    default: return 0;
  }
}

void input_menu_append_utf8(std::string& out, char32_t c) {
  // Each branch covers one encoded length, from one to four bytes. For example, 0xE6 takes the
  // second branch and becomes the bytes C3 A6.
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void input_menu_append_folded(std::string& out, char32_t c) {
  // Zero means no base letter, so the character is kept as it is and still has to match exactly.
  if (const char base = input_menu_base_letter(c)) {
    out.push_back(base);
  } else {
    input_menu_append_utf8(out, c);
  }
}

std::optional<SearchRank> input_menu_rank_folded(std::string_view f, std::string_view t) {
  // Both strings must already be folded. Containment is tested first, so equal sizes then prove
  // equality without another comparison. With the term "save", "save" is Equal, "save as" is
  // Prefix and "autosave" is Substring.
  if (f.find(t) == std::string_view::npos) return std::nullopt;
  if (f.size() == t.size()) return SearchRank::Equal;
  if (f.starts_with(t)) return SearchRank::Prefix;
  return SearchRank::Substring;
}

std::optional<int> input_menu_item_rank(const ListboxItem& item, std::string_view folded_term,
                                        const std::vector<FilterField>& fields) {
  std::optional<SearchRank> best;
  for (const FilterField field : fields) {
    const std::string* text = nullptr;
    if (field == FilterField::LabelField) {
      text = &item.label.str();
    } else if (field == FilterField::ValueField) {
      text = &item.value.str();
    } else if (item.description) {
      text = &item.description->str();
    }
    // A description field on an item that has none is skipped and does not count against the item.
    if (!text) continue;
    const auto rank = input_menu_rank_folded(fold_for_search(*text), folded_term);
    // The lowest rank value wins whatever the order of the fields.
    if (rank && (!best || *rank < *best)) best = rank;
  }
  if (!best) return std::nullopt;
  return static_cast<int>(*best);
}

}  // namespace

std::string fold_for_search(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const fw::Utf8Step step = fw::decode_utf8(text, at);
    at += step.length;
    const char32_t c = step.code_point;
    // Nothing below 0xC0 is in the fold table, so ASCII capitals are the only characters changed
    // here and the case mapping is skipped.
    if (c < 0xC0) {
      if (c >= 'A' && c <= 'Z') {
        out.push_back(static_cast<char>(c - 'A' + 'a'));
      } else {
        input_menu_append_utf8(out, c);
      }
      continue;
    }
    // Lowering one code point can give several, so each result is folded in turn. 0xC9, a capital
    // E with acute, lowers to 0xE9 and ends as a plain e.
    char32_t lowered[3];
    const std::size_t n = velpra::text::lowercase_code_point(c, lowered);
    for (std::size_t i = 0; i < n; ++i) input_menu_append_folded(out, lowered[i]);
  }
  return out;
}

std::optional<SearchRank> match_field(std::string_view field, std::string_view term) {
  return input_menu_rank_folded(fold_for_search(field), fold_for_search(term));
}

std::optional<ListboxGroup> filter_group(ListboxGroup group, std::string_view term,
                                         const std::vector<FilterField>& fields) {
  // Goes through the list version so that both follow the same rules, including an empty term
  // returning the group untouched.
  std::vector<ListboxGroup> one;
  one.push_back(std::move(group));
  std::vector<ListboxGroup> kept = filter_groups(std::move(one), term, fields);
  if (kept.empty()) return std::nullopt;
  return std::move(kept.front());
}

std::vector<ListboxGroup> filter_groups(std::vector<ListboxGroup> groups, std::string_view term,
                                        const std::vector<FilterField>& fields) {
  // Returns before any ranking, so groups and items keep their order and empty groups stay.
  if (term.empty()) return groups;
  // Folded once here, because the callback runs for many items and folds only their fields.
  const std::string folded_term = fold_for_search(term);
  return rank_groups_by(std::move(groups), [&](const ListboxItem& item) {
    return input_menu_item_rank(item, folded_term, fields);
  });
}

}  // namespace vorl::components
