/*
 * Searches, regroups and flattens the groups of a choice list, and routes a select's changes. A
 * search works on addresses: an item gets a rank from its label and keywords, matches gather in a
 * run, and a heading, a separator or the group's end flushes that run in rank order. The searches
 * that return owned groups collect addresses into their own argument first and then move the
 * entries out, so that argument must not be resized in between. One lowered term and one scratch
 * string serve a whole search.
 */
#include "ui-library/components/listbox/items.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/text/case_mapping.h"

namespace vorl::components {

namespace {

// Both texts must be lowered already. With the term "app", "app" gives 0, "apple" 1 and "snapper"
// 2. Once the term is known to occur, equal sizes can only mean equal texts, so no second
// comparison is needed.
std::optional<int> listbox_rank_lowered(std::string_view lowered_text, std::string_view lowered_term) {
  if (lowered_text.find(lowered_term) == std::string_view::npos) return std::nullopt;
  if (lowered_text.size() == lowered_term.size()) return 0;
  if (lowered_text.starts_with(lowered_term)) return 1;
  return 2;
}

// Together with `std::equal_to<>` this lets the table be searched by a string_view, without
// building a std::string for each lookup.
struct ListboxLoweredHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// `text` lower-cased with the full mapping. ASCII text maps letter by letter into `scratch` (the
// full mapping changes nothing else there), or is its own result when it has no capital; so does
// text of two-byte letters, mapped one by one. Other text is looked up in a per-thread table of
// the mapping's results, so an open select menu does not map its thousands of labels again on
// every render. The table is emptied when it grows past its bound.
std::string_view listbox_lowered(std::string_view text, std::string& scratch) {
  // The loop stops at the first byte outside ASCII, so `upper` may miss later capitals; it is read
  // only when the whole text was ASCII.
  bool ascii = true;
  bool upper = false;
  for (const char ch : text) {
    if (static_cast<unsigned char>(ch) >= 0x80) {
      ascii = false;
      break;
    }
    upper = upper || (ch >= 'A' && ch <= 'Z');
  }
  // Lower-case ASCII is its own mapping: nothing to copy.
  if (ascii && !upper) return text;
  if (ascii) {
    scratch.assign(text);
    for (char& ch : scratch) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return scratch;
  }
  // The mapping appends, so the scratch must start empty. When it returns false the scratch is not
  // read and the table answers instead.
  scratch.clear();
  if (velpra::text::append_lowercase_per_character(text, scratch)) return scratch;
  constexpr std::size_t kListboxLoweredLimit = 65536;
  thread_local std::unordered_map<std::string, std::string, ListboxLoweredHash, std::equal_to<>>
      lowered;
  // The view returned from here points into the table. Later insertions leave it valid, but
  // emptying the table does not, so a caller must finish with it before the next call.
  if (auto it = lowered.find(text); it != lowered.end()) return it->second;
  if (lowered.size() >= kListboxLoweredLimit) lowered.clear();
  return lowered.emplace(std::string(text), velpra::text::lowercase(text)).first->second;
}

std::optional<int> listbox_item_rank(const ListboxItem& item, std::string_view lowered_term,
                                     std::string& scratch) {
  // The lowest rank among label and keywords wins: a label "Crimson" with the keyword "red" ranks
  // 0 for "red". Each lowered view is compared before the next call overwrites the scratch, and a
  // 0 ends the search since nothing beats it.
  std::optional<int> best = listbox_rank_lowered(listbox_lowered(item.label, scratch), lowered_term);
  for (const std::string& keyword : item.keywords) {
    if (best == 0) break;
    const auto rank = listbox_rank_lowered(listbox_lowered(keyword, scratch), lowered_term);
    if (rank && (!best || *rank < *best)) best = rank;
  }
  return best;
}

// A matched entry of the current run and its rank.
struct RankedListboxEntry {
  int rank;
  const ListboxItem* entry;
};

// A stable sort by rank: with only three ranks, one pass per rank takes each entry once.
void flush_listbox_run(std::vector<RankedListboxEntry>& run, ListboxItemRefs& out) {
  // Ranks 2, 0, 1, 0 come out as the second, fourth, third and first entry. A rank outside 0 to 2
  // would match no pass and be lost when the run is cleared.
  for (int rank = 0; rank <= 2; ++rank) {
    for (const RankedListboxEntry& r : run) {
      if (r.rank == rank) out.push_back(r.entry);
    }
  }
  run.clear();
}

// The entries `refs` points at, moved out of `groups` (which they point into, group by group in
// order).
std::vector<ListboxGroup> listbox_take_refs(std::vector<ListboxGroup>& groups,
                                            const std::vector<ListboxItemRefs>& refs) {
  std::vector<ListboxGroup> out;
  out.reserve(refs.size());
  const std::less<const ListboxItem*> before;
  std::size_t g = 0;
  for (const ListboxItemRefs& shown : refs) {
    ListboxGroup group;
    group.reserve(shown.size());
    for (const ListboxItem* entry : shown) {
      // `g` only moves forward, past groups the search dropped and past empty ones. There is no
      // end check: the entries must point into `groups`, in group order. Order inside a group is
      // free, because `g` stays put while the address lies in it.
      while (before(entry, groups[g].data()) ||
             !before(entry, groups[g].data() + groups[g].size())) {
        ++g;
      }
      // Moving an entry out leaves its slot in place, so the remaining addresses still hold.
      group.push_back(std::move(groups[g][static_cast<std::size_t>(entry - groups[g].data())]));
    }
    out.push_back(std::move(group));
  }
  return out;
}

}  // namespace

std::optional<int> listbox_match_rank(std::string_view text, std::string_view term) {
  return listbox_rank_lowered(velpra::text::lowercase(text), velpra::text::lowercase(term));
}

std::vector<ListboxItemRefs> listbox_group_refs(const std::vector<ListboxGroup>& groups) {
  std::vector<ListboxItemRefs> out;
  out.reserve(groups.size());
  for (const ListboxGroup& group : groups) {
    ListboxItemRefs refs;
    refs.reserve(group.size());
    // The addresses last only as long as the caller neither resizes nor destroys the group.
    for (const ListboxItem& entry : group) refs.push_back(&entry);
    out.push_back(std::move(refs));
  }
  return out;
}

std::vector<ListboxItemRefs> rank_group_refs_by(const std::vector<ListboxGroup>& groups,
                                                const ListboxItemRank& rank_of) {
  std::vector<ListboxItemRefs> kept;
  std::vector<RankedListboxEntry> run;
  for (const ListboxGroup& group : groups) {
    ListboxItemRefs out;
    bool has_item = false;
    for (const ListboxItem& entry : group) {
      if (entry.kind == ListboxItemKind::Item) {
        if (auto rank = rank_of(entry)) {
          // Room is reserved at the first match, since a group without one is dropped.
          if (!has_item) out.reserve(group.size());
          run.push_back({*rank, &entry});
          has_item = true;
        }
        continue;
      }
      flush_listbox_run(run, out);
      // A heading stays even when nothing under it matched, provided its group has a match
      // elsewhere: of heading A, x, heading B, y with only y matching, both headings and y remain.
      out.push_back(&entry);
    }
    flush_listbox_run(run, out);
    if (has_item) kept.push_back(std::move(out));
  }
  return kept;
}

std::vector<ListboxItemRefs> filter_and_rank_group_refs(const std::vector<ListboxGroup>& groups,
                                                        std::string_view term) {
  // Ranking by an empty term would not be neutral: it would drop groups made of headings alone and
  // put items with an empty text first.
  if (term.empty()) return listbox_group_refs(groups);
  const std::string lowered_term = velpra::text::lowercase(term);
  std::string scratch;
  return rank_group_refs_by(groups, [&](const ListboxItem& item) {
    return listbox_item_rank(item, lowered_term, scratch);
  });
}

std::vector<ListboxGroup> rank_groups_by(std::vector<ListboxGroup> groups,
                                         const ListboxItemRank& rank_of) {
  const std::vector<ListboxItemRefs> refs = rank_group_refs_by(groups, rank_of);
  return listbox_take_refs(groups, refs);
}

std::vector<ListboxGroup> filter_and_rank_groups(std::vector<ListboxGroup> groups,
                                                 std::string_view term) {
  if (term.empty()) return groups;
  const std::vector<ListboxItemRefs> refs = filter_and_rank_group_refs(groups, term);
  return listbox_take_refs(groups, refs);
}

std::vector<ListboxItem> navigable_items(const std::vector<ListboxGroup>& groups) {
  std::vector<ListboxItem> out;
  for (const ListboxGroup& group : groups) {
    for (const ListboxItem& item : group) {
      if (item.navigable()) out.push_back(item);
    }
  }
  return out;
}

std::vector<ListboxItem> iterate_group_items(const std::vector<ListboxGroup>& groups) {
  std::vector<ListboxItem> out;
  for (const ListboxGroup& group : groups) out.insert(out.end(), group.begin(), group.end());
  return out;
}

ListboxGroup flatten_groups(std::vector<ListboxGroup> groups) {
  // A single group is handed over whole, without moving its entries one by one. No groups at all
  // give an empty one.
  if (groups.size() == 1) return std::move(groups.front());
  std::size_t total = 0;
  for (const ListboxGroup& group : groups) total += group.size();
  ListboxGroup out;
  out.reserve(total);
  for (ListboxGroup& group : groups) {
    for (ListboxItem& item : group) out.push_back(std::move(item));
  }
  return out;
}

void route_select_change(const SelectChangeRoute& route, const SelectChangeRoute::Values& values,
                         fw::Window& window, fw::App& app) {
  const std::string& create = listbox_create_value();
  // The create value may stand among values chosen earlier in a multiple select. The whole change
  // is then held back from `on_change`, and the create callback gets the search text rather than
  // the value.
  if (std::ranges::find(values, create) != values.end()) {
    if (route.on_create) route.on_create(route.search_text, window, app);
    return;
  }
  if (route.on_change) route.on_change(values, window, app);
  if (!route.multiple && route.close) route.close(window, app);
}

}  // namespace vorl::components
