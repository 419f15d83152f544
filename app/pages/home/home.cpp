/*
 * Draws the home page as a list of parts worked out from the history and library data on each
 * call. part_count and render_part both run home_parts on the same inputs, so an index means the
 * same part in both as long as the data, the width and the layout haven't changed in between.
 * Cards start writes through the mutation handles kept in Home, and a failed write shows up as a
 * toast. The header holds a separate HomeSearch entity: a slash typed on the page is handed on
 * with its input, and enter there runs the search.
 */
#include "app/pages/home/home.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "app/data/mutations.h"
#include "app/data/queries.h"
#include "app/data/writes.h"
#include "app/pages/explore/open_search.h"
#include "app/routes/route_query.h"
#include "app/services/covers.h"
#include "app/services/covers_notice.h"
#include "app/settings/persisted.h"
#include "app/shell/page_navbar.h"
#include "app/widgets/card_grid.h"
#include "app/widgets/cards.h"
#include "app/widgets/dialog_input.h"
#include "app/widgets/sectioned_page.h"
#include "app/widgets/series_link.h"
#include "app/widgets/write_failure.h"
#include "base/text/white_space.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/feedback/empty_state.h"
#include "ui-library/components/input/input.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/components/menu/root.h"
#include "ui-library/query/mutation.h"
#include "ui-library/router/router.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::pages::home {
namespace {

using fw::layout::rems;

// Null, which means no data yet, counts the same as an empty history, so the section is left out
// in both cases.
std::size_t continue_count(const HistoryList* history) {
  return history ? std::min(history->size(), kContinueLimit) : 0;
}

// Detaching gives up the returned handle, so the click handler doesn't wait for the write. A
// failure reaches the user through the toast set up in new_home.
template <class V>
void run_home_write(const data::WriteMutation<V>& write, V payload, fw::App& app) {
  vorl::query::mutate(write, std::move(payload), app).detach();
}

}  // namespace

// Returns indices, not entries, so they are good only for the same library list they were picked
// from. Pinned or favorite entries come in library order up to kLibraryPickLimit: with entries 1
// and 4 of five flagged the result is {1, 4}.
std::vector<std::size_t> pick_library_entries(const LibraryList& library) {
  std::vector<std::size_t> picked;
  for (std::size_t i = 0; i < library.size() && picked.size() < kLibraryPickLimit; ++i) {
    if (library[i].pinned || library[i].favorite) picked.push_back(i);
  }
  // The fallback takes the first entries whatever their flags, up to the smaller kContinueLimit or
  // the library's end. A single flagged entry turns it off, and the section then holds that one
  // card.
  if (picked.empty()) {
    for (std::size_t i = 0; i < std::min(library.size(), kContinueLimit); ++i) picked.push_back(i);
  }
  return picked;
}

// The order is the link opener, the welcome until it is done, then a heading and its rows for each
// section that has cards. A row part covers the half-open range from first to end: 7 cards in 3
// columns give 0 to 3, 3 to 6 and 6 to 7.
std::vector<HomePart> home_parts(const HistoryList* history, const LibraryList* library,
                                 bool welcome_done, std::optional<float> width, bool responsive) {
  std::vector<HomePart> parts{{HomePart::Kind::OpenLink}};
  if (!welcome_done) parts.push_back({HomePart::Kind::Welcome});
  // The order here must follow the numeric values of HomeSection, because the loop below uses the
  // section itself as the index into this array.
  const std::size_t counts[] = {continue_count(history),
                                library ? pick_library_entries(*library).size() : 0};
  const std::size_t columns =
      width ? widgets::card_grid_columns(*width, kHomeCardWidth, responsive) : 0;
  bool headed = false;
  for (const HomeSection section : {HomeSection::Continue, HomeSection::Library}) {
    const std::size_t count = counts[static_cast<std::size_t>(section)];
    // Besides dropping the heading of an empty section, this keeps step above zero below; a step
    // of 0 would never end the row loop.
    if (count == 0) continue;
    headed = true;
    parts.push_back({HomePart::Kind::Heading, section});
    // Without a measured width there are no columns to split by, so the whole section becomes one
    // row.
    const std::size_t step = columns == 0 ? count : columns;
    for (std::size_t first = 0; first < count; first += step) {
      parts.push_back({HomePart::Kind::Row, section, first, std::min(count, first + step)});
    }
  }
  // Queries that have no data yet lead here too, which is why render_part decides between a
  // loading and a settled empty state.
  if (!headed) parts.push_back({HomePart::Kind::Nothing});
  return parts;
}

// The share of the series read, counting the open chapter by its pages. On page index 4 of 10 the
// chapter is (4 + 1) / 10 = 0.5 done, and with 3 of 10 chapters read the result is 3.5 / 10 =
// 0.35. Without a chapter total the page share alone is the result, and with neither there is no
// progress to show.
std::optional<float> continue_progress(const records::HistoryEntry& entry) {
  std::optional<double> page;
  // A chapter marked read adds no page share, so it isn't counted on top of the chapters read. The
  // test on page_count also prevents a division by zero, and the minimum holds an index past the
  // last page to 1.
  if (entry.page_count > 0 && !entry.chapter_read) {
    page = std::min(1.0, (entry.page_index + 1.0) / entry.page_count);
  }
  if (entry.chapters && entry.chapters->total > 0) {
    return static_cast<float>(
        std::clamp((entry.chapters->read + page.value_or(0)) / entry.chapters->total, 0.0, 1.0));
  }
  if (page) return static_cast<float>(*page);
  return std::nullopt;
}

// Works like continue_progress but doesn't consult a chapter-read flag; the page position alone
// tells whether the chapter is finished.
std::optional<float> library_progress(const records::LibraryEntry& entry) {
  std::optional<double> page;
  if (entry.progress && entry.progress->page_count > 0) {
    page = std::min(1.0, (entry.progress->page_index + 1.0) / entry.progress->page_count);
  }
  if (entry.chapters && entry.chapters->total > 0) {
    // A chapter on its last page adds nothing, so that it can't count twice once it is among the
    // chapters read: page index 9 of 10 with 4 of 10 read gives 0.4, not 0.5, while index 4 gives
    // 0.45. Only without a chapter total does a finished chapter return 1.
    const double added = page && *page < 1 ? *page : 0;
    return static_cast<float>(
        std::clamp((entry.chapters->read + added) / entry.chapters->total, 0.0, 1.0));
  }
  if (page) return static_cast<float>(*page);
  return std::nullopt;
}

namespace {

fw::AnyElement continue_card(Home& home, const records::HistoryEntry& entry, std::size_t i,
                             float card_width, fw::Window& window, fw::App& app) {
  const auto target = continue_target(entry);
  const auto progress = continue_progress(entry);
  // The handlers below capture this reference and the mutation handles by value, because they run
  // after this draw, when entry may no longer be there.
  const records::SeriesRef series{entry.manga.attribution.source, entry.manga.id};
  // Both ids are used twice, to scope the card's state here and on the frame and ContextMenu
  // below, and the two uses must agree. They are built from the position, so state kept under them
  // belongs to place i and not to a certain series.
  const fw::ElementId menu_id("continue-menu", static_cast<std::int64_t>(i));
  const fw::ElementId card_id("continue", static_cast<std::int64_t>(i));
  // The card keeps state under its ids; they are drawn under the menu's trigger and this frame,
  // so that is where the state lives, one place per card.
  auto card = window.with_id(menu_id, [&] {
    return window.with_id(fw::child_id(menu_id, "trigger"), [&] {
      return window.with_id(card_id, [&] {
        return widgets::render_series_card(
            widgets::series_link_of(entry.manga, app, target.caption), target.route,
            widgets::CardLayout{card_width, std::nullopt, progress.has_value(),
                                progress.value_or(0)},
            window, app);
      });
    });
  });
  auto frame = fw::div().id(card_id).relative().child(std::move(card));
  // Touch layouts get no corner button; the same removal is in the context menu for both layouts.
  if (!vorl::components::touch_layout(app)) {
    auto remove = vorl::components::button_on_click(
        vorl::components::new_button(fw::ElementId("continue-remove", static_cast<std::int64_t>(i)),
                                     ""),
        [write = home.remove, series](const fw::ClickEvent&, fw::Window& w, fw::App& a) {
          // The button lies over the card, so the click must end here or it could also reach the
          // card and open it.
          w.stop_propagation();
          run_home_write(write, series, a);
        });
    remove.icon = "i-lucide-x";
    remove.accessible_label = "Remove " + entry.manga.title + " from Continue reading";
    remove.size = vorl::components::ButtonSize::Xs;
    remove.color = vorl::theme::ColorRole::Neutral;
    remove.color_set = true;
    frame.child(fw::AnyElement(
        fw::div()
            .id(fw::ElementId("continue-remove-area", static_cast<std::int64_t>(i)))
            .absolute()
            .top(fw::px(6))
            .right(fw::px(6))
            .on_mouse_down(fw::MouseButton::Left,
                           [](const fw::MouseDownEvent&, fw::Window& w, fw::App&) {
                             w.stop_propagation();
                           })
            .child(std::move(remove).render(window, app))));
  }
  using vorl::components::menu_item;
  auto pin = menu_item(entry.pinned ? "Unpin" : "Pin", "continue-pin-" + std::to_string(i));
  pin.icon = entry.pinned ? "i-lucide-pin-off" : "i-lucide-pin";
  // Sends the wanted state, worked out from what was drawn, rather than a toggle: choosing Unpin
  // twice before a redraw asks for unpinned both times.
  pin.on_select = [write = home.pin, series, pinned = entry.pinned](const std::string&,
                                                                    fw::Window&, fw::App& a) {
    run_home_write(write, data::HistoryPin{series, !pinned}, a);
  };
  auto open = menu_item("Open series", "continue-series-" + std::to_string(i));
  open.icon = "i-lucide-book-open-text";
  // The card itself leads to the route from continue_target, so this item is the way from here to
  // the series page.
  open.to = vorl::router::LinkTarget(series_route_path(series.first.text, series.second.text));
  auto remove_item =
      menu_item("Remove from Continue reading", "continue-remove-" + std::to_string(i));
  remove_item.icon = "i-lucide-x";
  remove_item.on_select = [write = home.remove, series](const std::string&, fw::Window&,
                                                        fw::App& a) {
    run_home_write(write, series, a);
  };
  auto content =
      vorl::components::new_menu_props_with_string_id("continue-menu-content-" + std::to_string(i));
  content.groups = {{std::move(pin), std::move(open)}, {std::move(remove_item)}};
  content.min_width = 220;
  return vorl::components::ContextMenu(menu_id, fw::AnyElement(std::move(frame)), std::move(content))
      .render(window, app);
}

// The index i is the place among the picks, not in the library, so the id stays tied to the place
// on the shelf when the picks change. The id scopes the card's state and is repeated on the div
// around it, so both give the same path.
fw::AnyElement library_card(const records::LibraryEntry& entry, std::size_t i, float card_width,
                            fw::Window& window, fw::App& app) {
  const auto progress = library_progress(entry);
  const fw::ElementId id("shelf", static_cast<std::int64_t>(i));
  auto card = window.with_id(id, [&] {
    return widgets::render_series_card(
        widgets::series_link_of(entry.manga, app), std::nullopt,
        widgets::CardLayout{card_width, std::nullopt, progress.has_value(), progress.value_or(0)},
        window, app);
  });
  return fw::AnyElement(fw::div().id(id).child(std::move(card)));
}

fw::AnyElement section_link_button(std::string id, std::string label, std::string path,
                                   fw::Window& window, fw::App& app) {
  return vorl::components::new_button(fw::ElementId(std::move(id)), std::move(label))
      .with_trailing_icon("i-lucide-chevron-right")
      .with_variant(vorl::theme::ColorVariant::Ghost)
      .with_color(vorl::theme::ColorRole::Neutral)
      .with_link(vorl::router::parse_path_location(path))
      .render(window, app);
}

// Asks with default-constructed SourceHosts, so the name shown doesn't depend on any hosts set
// elsewhere. The literal covers an empty list, on which front() would be undefined.
std::string cubari_reader_host() {
  const auto hosts =
      sources::source_hosts(sources::SourceHosts{}, sources::SourceKind::CubariManifest);
  return hosts.empty() ? std::string("cubari.moe") : hosts.front();
}

}  // namespace

fw::Entity<HomeSearch> new_home_search(std::weak_ptr<vorl::router::RouterState> router,
                                       fw::App& app) {
  auto input = vorl::components::new_input_state_with_str(app, kHomeSearchPlaceholder);
  return app.new_entity<HomeSearch>(HomeSearch{std::move(router), std::move(input)});
}

// Returns true only if the explore page was opened. A blank text, a router that no longer exists
// and a refusal by the explore page all give false. Trimming serves the blank test alone; the text
// goes on as typed, outer spaces included.
bool run_home_search(const HomeSearch& search, fw::App& app) {
  const auto& typed = *search.input.read(app).text;
  // A blank search would open the explore page without one: nothing asked for that.
  if (text::trim_white_space(typed).empty()) return false;
  auto router = search.router.lock();
  return router && explore::open_explore_with_search(*router, typed, app);
}

fw::AnyElement HomeSearch::render(fw::Window& window, fw::Context<HomeSearch>& cx) {
  fw::App& app = cx.app();
  // The key handler holds the entity weakly so that an element left over from a draw doesn't keep
  // the search alive.
  const fw::WeakEntity<HomeSearch> weak = cx.weak_entity();
  auto box = vorl::components::new_input(fw::ElementId("home-search"), input)
                 .with_leading_icon("i-lucide-search")
                 .with_placeholder(std::string(kHomeSearchPlaceholder))
                 .with_full_width(true)
                 .render(window, app);
  return fw::AnyElement(
      fw::div()
          .w(fw::px(260))
          .min_w(fw::px(0))
          .flex_shrink()
          .on_key_down([weak](const fw::KeyDownEvent& event, fw::Window& w, fw::App& a) {
            if (event.keystroke.key != "enter") return;
            auto alive = weak.upgrade();
            // Enter is used up only when a search really ran; after a blank one the key goes on to
            // the handlers further out.
            if (alive && run_home_search(alive->read(a), a)) w.stop_propagation();
          })
          .child(std::move(box)));
}

// Must pass home_parts the same inputs as render_part, or the indices drawn would not match this
// count. The two data locals keep the lists alive while home_parts reads them through raw
// pointers.
std::size_t Home::part_count(std::optional<float> width, fw::Context<Home>& cx) {
  fw::App& app = cx.app();
  const auto history_data = history->data(app);
  const auto library_data = library->data(app);
  return home_parts(history_data.get(), library_data.get(),
                    ui::settings::persisted_welcome_done(app).get(app), width,
                    vorl::components::touch_layout(app))
      .size();
}

fw::AnyElement Home::render_part(std::size_t index, std::optional<float> page_width,
                                 fw::Window& window, fw::Context<Home>& cx) {
  fw::App& app = cx.app();
  const std::optional<float> width = page_width;
  const auto history_data = history->data(app);
  const auto library_data = library->data(app);
  const bool responsive = vorl::components::touch_layout(app);
  const auto parts =
      home_parts(history_data.get(), library_data.get(),
                 ui::settings::persisted_welcome_done(app).get(app), width, responsive);
  // The data may have shrunk since the parts were counted, which leaves an index past the end; it
  // draws as an empty element.
  if (index >= parts.size()) return fw::AnyElement(fw::div());
  const HomePart& part = parts[index];
  const auto& theme = vorl::theme::current_resolved_theme(app);
  switch (part.kind) {
    case HomePart::Kind::OpenLink: {
      auto column =
          fw::div()
              .flex()
              .flex_col()
              .gap(fw::px(8))
              .max_w(fw::px(720))
              .child(widgets::section_heading("Open anything Cubari reads", std::nullopt, app))
              .child(fw::AnyElement(
                  fw::div().text_size(rems(0.875f)).text_color(theme.text_muted).child(
                      fw::AnyElement(fw::text(
                          "MangaDex titles and chapters, links to " + cubari_reader_host() +
                          ", gist manifests, Imgur and other galleries.")))))
              .child(fw::AnyView(link_opener).into_element());
      return fw::AnyElement(std::move(column));
    }
    case HomePart::Kind::Welcome:
      return fw::AnyView(welcome).into_element();
    case HomePart::Kind::Heading: {
      const bool next = part.section == HomeSection::Continue;
      return widgets::section_heading(
          next ? "Continue reading" : "From your library",
          section_link_button(next ? "all-history" : "all-library", next ? "History" : "Library",
                              next ? "/history" : "/library", window, app),
          app);
    }
    case HomePart::Kind::Row: {
      // The arguments match those given to card_grid_columns in home_parts, so the card width
      // belongs to the column count the row was split by. Before the width is measured the cards
      // use their nominal width.
      const float card = width ? widgets::card_grid_layout(*width, kHomeCardWidth, responsive).card_width
                               : kHomeCardWidth;
      auto row = fw::div().flex().flex_row().gap(fw::px(widgets::kCardGridGap));
      if (part.section == HomeSection::Continue) {
        for (std::size_t i = part.first; i < part.end && history_data && i < history_data->size();
             ++i) {
          row.child(continue_card(*this, (*history_data)[i], i, card, window, app));
        }
      } else if (library_data) {
        // A library row's range counts positions among the picks, so the same picks are made again
        // and each position is turned into a library index.
        const auto picked = pick_library_entries(*library_data);
        for (std::size_t i = part.first; i < part.end && i < picked.size(); ++i) {
          row.child(library_card((*library_data)[picked[i]], i, card, window, app));
        }
      }
      return fw::AnyElement(std::move(row));
    }
    case HomePart::Kind::Nothing: {
      auto empty = vorl::components::new_empty_state("Nothing to read yet");
      empty.icon = "i-lucide-book-open";
      empty.description = std::make_shared<const std::string>(
          "Browse MangaDex in Explore, or paste a link above. Series you read show up here.");
      auto go = vorl::components::new_button(fw::ElementId("go-explore"), "Explore")
                    .with_icon("i-lucide-compass")
                    .with_link(vorl::router::parse_path_location("/explore"));
      empty.actions.push_back(std::move(go));
      // Either query without data keeps the state loading: an empty history says nothing final
      // while the library is still on its way.
      empty.loading = !history_data || !library_data;
      return std::move(empty).render(window, app);
    }
  }
  return fw::AnyElement(fw::div());
}

namespace {

// The navbar with the search, and the covers panel under it while covers are loading.
fw::AnyElement render_home_header(Home& page, fw::Window& window, fw::App& app) {
  auto header = fw::div().flex().flex_col().w_full();
  std::vector<fw::AnyElement> actions;
  actions.push_back(fw::AnyView(page.search).into_element());
  header.child(widgets::browsing_navbar("home", "Home", std::move(actions), window, app));
  std::vector<std::string> covers;
  const auto history_data = page.history->data(app);
  const auto library_data = page.library->data(app);
  if (history_data) {
    for (const auto& entry : *history_data) {
      if (entry.manga.cover) covers.emplace_back(entry.manga.cover->href());
    }
  }
  if (library_data) {
    for (const std::size_t i : pick_library_entries(*library_data)) {
      const auto& cover = (*library_data)[i].manga.cover;
      if (cover) covers.emplace_back(cover->href());
    }
  }
  // Without the covers service (a window drawn on its own) there is nothing to report.
  if (app.has_global<services::Covers>()) {
    // No panel means no toolbar row either, so the header is then just the navbar.
    if (auto panel = services::render_covers_panel("home", covers, window, app)) {
      header.child(shell::padded_toolbar_row(std::move(*panel)));
    }
  }
  return fw::AnyElement(std::move(header));
}

}  // namespace

fw::AnyElement Home::render(fw::Window& window, fw::Context<Home>& cx) {
  fw::App& app = cx.app();
  auto header = widgets::page_header<Home>(
      [](Home& page, std::optional<float>, fw::Window& w, fw::Context<Home>& c) {
        return render_home_header(page, w, c.app());
      });
  // The input handle is copied out so the key handler needs no access to the page. The handler
  // sits on the outermost element, where keys from anywhere on the page can reach it.
  const auto search_input = search.read(app).input;
  return fw::AnyElement(
      fw::div()
          .size_full()
          .on_key_down([search_input](const fw::KeyDownEvent& event, fw::Window& w, fw::App& a) {
            widgets::focus_search_on_slash(search_input, event, w, a);
          })
          .child(widgets::render_page_frame("home", cx.entity(), std::move(header), window, app)));
}

// The entity is reserved first and filled in last, once the parts it owns exist. Home is
// initialized by position, so the order of the values at the end must follow the order of its
// fields.
fw::Entity<Home> new_home(const RouteContext& route, fw::App& app, LinkLookup lookup) {
  auto reservation = app.reserve_entity<Home>();
  auto search = new_home_search(route.router, app);
  auto opener = new_link_input(route.router, app, std::move(lookup));
  auto history = data::observe_history_query(data::services_query(app), app);
  // A write that fails says so: the page shows no write state.
  auto remove = data::remove_history_mutation(
      app, widgets::write_failure_toast<data::SeriesPayload>(
               "Couldn't remove the series from Continue reading"));
  auto pin = data::pin_history_mutation(
      app, widgets::write_failure_toast<data::HistoryPin>("Couldn't change the pin"));
  auto library = data::observe_library_query(data::services_query_for_entry(app), app);
  auto welcome = welcome::new_welcome(route.router, app);
  return app.insert_entity(
      std::move(reservation),
      Home{std::move(search), std::move(opener), std::move(history), std::move(remove),
           std::move(pin), std::move(library), std::move(welcome)});
}

// Each call builds a new Home with its own search input, and leaves the link lookup at its
// declared default.
fw::AnyView home_route_handler(const RouteContext& route, fw::Window&, fw::App& app) {
  return fw::AnyView(new_home(route, app));
}

}  // namespace velpra::ui::pages::home
