#pragma once
// What the list pages (history, updates, downloads) share: the page frame (a navbar header over
// a sectioned scroll whose parts are the page's headings and blocks of rows), the grid a block
// lays its rows in, the group heading, the series cover thumbnail and a row's actions menu. UI
// thread, inside render.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/widgets/sectioned_page.h"
#include "framework/app/app.h"
#include "framework/element/div.h"
#include "framework/element/element.h"
#include "framework/window/window.h"
#include "src/records/manga.h"
#include "ui-library/components/dashboard/navbar.h"
#include "ui-library/components/menu/items.h"
#include "ui-library/components/sectioned_scroll/page_parts.h"
#include "ui-library/query/mutation.h"
#include "ui-library/router/location.h"

namespace velpra::ui::pages {


// The wall clock in whole seconds since 1970 (0 before it): what the pages' day groups and "ago"
// texts are read against.
std::int64_t page_now_unix(const fw::App& app);

// floor((width + 16) / (cell + 16)) held to 1..3; 1 while the width is not measured.
std::size_t list_columns(std::optional<float> width, float cell);

// `rows` in `columns` equal columns, row by row; 16 px apart across, 4 px (one column) or 16 px
// down. `space_above` is added above the block.
fw::AnyElement list_grid(std::string_view id, std::vector<fw::AnyElement> rows, std::size_t columns,
                         float space_above);

// The space above a block that follows another block: 1 rem with two or more columns, else
// 0.25 rem.
float block_space_above(std::size_t columns);

// A group label as a small semibold heading; every one but the first has 1.5 rem above it.
fw::AnyElement list_heading(std::string_view label, bool first, fw::App& app);

// The part drawn for an index past a page's list.
fw::AnyElement empty_part();

// A part's content across the width the page's panel leaves inside its padding.
fw::AnyElement padded_part(fw::AnyElement content);

// The series cover `width` px wide at 2:3, a book icon while it has no picture yet.
fw::AnyElement cover_thumbnail(const records::Manga& manga, float width, fw::Window& window,
                               fw::App& app);

// The frame of a list row ("{page}-item", i): its link, buttons and menu side by side.
fw::Div list_row(std::string_view page, std::size_t i);

// A row link: `content` as a link with the accessible `label` that leads to `target`.
fw::AnyElement row_link(fw::ElementId id, fw::AnyElement content, std::string label,
                        vorl::router::LinkTarget target, fw::Window& window, fw::App& app);

// The row's actions: an icon button ("{prefix}-more", i) labelled "Actions for {title}" that
// opens the menu "{prefix}-menu-{i}" (content "{prefix}-menu-content-{i}", `width` px wide) below
// it, 8 px away, its end at the trigger's end shifted by −6 px.
fw::AnyElement row_actions_menu(std::string_view prefix, std::size_t i, const std::string& title,
                                float width, std::vector<vorl::components::MenuGroup> groups,
                                fw::Window& window, fw::App& app);

// A menu item whose value is `value`, running `run` when chosen.
vorl::components::MenuItem row_menu_item(std::string label, std::string icon, std::string value,
                                         std::function<void(fw::Window&, fw::App&)> run);

// The page's navbar "{page}-navbar" titled `title`, with the shell's collapse button leading and
// its menu button as the toggle; the caller adds the page's actions to `right`.
vorl::components::DashboardNavbar list_navbar(std::string_view page, std::string title,
                                              fw::Window& window, fw::App& app);

// Starts a page's write and lets it run to its end; the page follows it through its queries.
template <class Handle, class Payload>
void start_write(const Handle& write, Payload payload, fw::App& app) {
  auto run = vorl::query::mutate(write, std::move(payload), app);
  if (run.valid() && !run.is_finished()) run.detach();
}

}  // namespace velpra::ui::pages
