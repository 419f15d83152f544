#pragma once
// The bookmarks page: its one piece of state is the observer of the bookmarks query, bound when
// the page is built so its first frame already asks for the list. Filters, sorting and grouping
// the page offers it keeps as its own. UI thread only.

#include <memory>
#include <string>
#include <vector>

#include "app/data/query_keys.h"
#include "app/routes/route_handler.h"
#include "framework/element/element.h"
#include "src/records/library_records.h"
#include "ui-library/query/observer.h"

namespace velpra::ui::pages::bookmarks {

using BookmarksObserver =
    vorl::query::QueryObserver<data::BookmarksKey, std::vector<records::BookmarkItem>, std::string>;

struct Bookmarks {
  std::shared_ptr<BookmarksObserver> observer;

  fw::AnyElement render(fw::Window& window, fw::Context<Bookmarks>& cx);
};

// The view of the bookmarks page.
fw::AnyView bookmarks_route_handler(const RouteContext& route, fw::Window& window, fw::App& app);

}  // namespace velpra::ui::pages::bookmarks
