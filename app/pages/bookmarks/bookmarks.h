#pragma once
// The bookmarks page: the newest page bookmarks across all series as rows of cards, each opening
// the reader at its page, or "No bookmarks yet". It only reads; bookmarks are set in the reader.
// UI thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/data/query_keys.h"
#include "app/routes/route_handler.h"
#include "framework/element/element.h"
#include "src/records/library_records.h"
#include "ui-library/query/observer.h"

namespace velpra::ui::pages::bookmarks {

inline constexpr float kBookmarkCardWidth = 150;

using BookmarksObserver =
    vorl::query::QueryObserver<data::BookmarksKey, std::vector<records::BookmarkItem>, std::string>;

struct Bookmarks {
  std::shared_ptr<BookmarksObserver> bookmarks;  // the newest bookmarks, from the bookmarks query

  std::size_t part_count(std::optional<float> width, fw::Context<Bookmarks>& cx);
  fw::AnyElement render_part(std::size_t index, std::optional<float> width, fw::Window& window,
                             fw::Context<Bookmarks>& cx);
  fw::AnyElement render(fw::Window& window, fw::Context<Bookmarks>& cx);
};

// One row of cards per part once the list has items and the width is measured; else one part.
std::size_t bookmark_part_count(const std::vector<records::BookmarkItem>* list,
                                std::optional<float> width, bool responsive);

// "1 page", else "{n} pages".
std::string bookmark_count_label(std::size_t count);

// "{label} · p. {page + 1} · {age}", the age against `now_unix` (a clock before 1970 counts 0).
std::string bookmark_line(const records::BookmarkItem& item, std::int64_t now_unix);

// What the empty state asks for: the reader's bookmark button with the responsive layout, else
// its B key.
std::string_view bookmarks_empty_description(bool responsive);

// Part `index` of the page: a row of cards, an empty element before the width is measured, or
// the empty state while the list is loading or empty.
fw::AnyElement render_bookmarks_part(const Bookmarks& page, std::size_t index,
                                     std::optional<float> width, fw::Window& window,
                                     fw::App& app);

// The card of the item at position `i`: its series' card with the place and age, linking to the
// reader at the bookmarked page.
fw::AnyElement render_bookmark_card(const records::BookmarkItem& item, std::size_t i,
                                    float card_width, std::int64_t now_unix, fw::Window& window,
                                    fw::App& app);

// The page's navbar: "Bookmarks" with the count badge.
fw::AnyElement bookmarks_navbar(const Bookmarks& page, fw::Window& window, fw::App& app);

// The view of the bookmarks page.
fw::AnyView bookmarks_route_handler(const RouteContext& route, fw::Window& window, fw::App& app);

}  // namespace velpra::ui::pages::bookmarks
