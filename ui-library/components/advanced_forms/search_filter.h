#pragma once
// The input menu's search: which entries of its groups match the typed term, case- and
// accent-insensitively over the fields the control names, ranked like every choice list (equal
// before prefix before substring within each run between headings and separators). Its fold is
// its own and differs from the listbox's on purpose: ASCII by hand, each character from U+00C0 on
// lower-cased alone (no context rules), then 48 accented Latin letters to their base letter.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui-library/components/listbox/items.h"

namespace vorl::components {

// Which text of an item a term is looked for in. Any code past `ValueField` reads the description.
enum class FilterField : std::uint8_t { LabelField = 0, ValueField = 1, DescriptionField = 2 };
enum class SearchRank : std::uint8_t { Equal = 0, Prefix = 1, Substring = 2 };

// `text` folded for the search (see above).
std::string fold_for_search(std::string_view text);

// How the folded `field` holds the folded `term`; none when it does not.
std::optional<SearchRank> match_field(std::string_view field, std::string_view term);

// One group filtered: the best rank over `fields` per item, non-matching items dropped, runs
// ordered; none when no item is left.
std::optional<ListboxGroup> filter_group(ListboxGroup group, std::string_view term,
                                         const std::vector<FilterField>& fields);

// The groups to show for `term`; an empty term gives every group back as it is.
std::vector<ListboxGroup> filter_groups(std::vector<ListboxGroup> groups, std::string_view term,
                                        const std::vector<FilterField>& fields);

}  // namespace vorl::components
