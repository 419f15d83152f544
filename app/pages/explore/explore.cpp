/*
 * Draws the explore page: a search box, a row of results for each source that is switched on, and
 * a section for opening links. The search text lives in the router's location; typing waits for a
 * debounce, then replaces the location, and each source's key signal is computed from that text,
 * the source preferences and the adult setting. Rows are built once, in the order of
 * sources::kSearchProviders, and stay in that order, while explore_parts() decides which of them
 * are shown and in what ranking. A collapsed row draws its cards in separately cached chunks that
 * report their size back to the row. Click handlers hold the page weakly and go through the free
 * functions, which change the page and notify it.
 */
#include "app/pages/explore/explore.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "app/data/page_follow.h"
#include "app/settings/persisted.h"
#include "app/start/services.h"
#include "app/widgets/cards.h"
#include "app/widgets/dialog_input.h"
#include "app/widgets/sectioned_page.h"
#include "app/widgets/series_link.h"
#include "base/text/white_space.h"
#include "framework/diag/panic.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/feedback/alert.h"
#include "ui-library/components/feedback/empty_state.h"
#include "ui-library/components/feedback/skeleton.h"
#include "ui-library/components/forms/switch.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/input/input.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/components/overlay/popover.h"
#include "ui-library/query/infinite.h"
#include "ui-library/router/router.h"
#include "ui-library/router/search_params.h"
#include "ui-library/theme/design.h"
#include "ui-library/use/effect.h"

namespace velpra::ui::pages::explore {
namespace {

using fw::layout::rems;
using velpra::settings::ProviderPrefs;
using vorl::use::Signal;

// Ties one source to its search. The key is computed from preferences, text and adult setting, and
// the observer is rebound whenever the key changes, so a row needs no further call when the user
// types or switches a source.
ProviderRow build_explore_row(const sources::SearchProvider& provider,
                             const Signal<ProviderPrefs>& prefs, const Signal<SearchQuery>& search,
                             const Signal<bool>& adult, const start::Services& services,
                             fw::App& app) {
  auto key = Signal<std::optional<data::SearchKey>>::computed(
      [provider = provider.key, prefs, search, adult](fw::App& a) {
        return source_row_entry(provider, prefs, search, adult, a);
      },
      app);
  auto results = data::new_search_observer(app);
  // Kept results stay on show, dimmed, while the next search runs.
  auto rebind = data::follow_search_input(results, key, services, app);
  // Hands the binding over to the observer, so following the key ends when the observer goes away
  // and does not outlive the row.
  results->set_on_drop([rebind = std::move(rebind)]() mutable { rebind.dispose(); });
  // Starts with no count and the first card as the current one; render_explore_rows() fills in the
  // count at each draw, once the results are known.
  vorl::components::RovingFocus focus{std::nullopt, Signal<std::size_t>(0, app)};
  return ProviderRow{provider, std::move(key),    std::move(results), std::move(focus),
                    {},       fw::ScrollHandle()};
}

// Puts the text into the location, from which the rows and the heading take it. Both sides are
// trimmed before they are compared, so typing "one " when the search is already "one" does not
// navigate. It replaces the history entry, so pauses in typing do not pile up as steps for the
// back button.
void commit_search(Explore& page, std::string_view text, fw::App& app) {
  const std::string_view now = text::trim_white_space(text);
  if (now == text::trim_white_space(page.query.get_untracked(app).q)) return;
  auto router = page.navigator.lock();
  if (!router) return;
  router->navigate(with_search_text(router->location(), now), vorl::router::HistoryMode::replace(),
                   app);
}

// Waits out the debounce, then commits. The arguments are taken by value because the coroutine
// outlives the call that started it. The page is held weakly, so an update after it has closed is
// simply dropped.
fw::Task<void> search_debounce(fw::WeakEntity<Explore> self, fw::AsyncApp app, std::string text) {
  co_await app.foreground().timer(kSearchDebounce);
  static_cast<void>(self.update(
      app, [&](Explore& page, fw::Context<Explore>& cx) { commit_search(page, text, cx.app()); }));
}

// Takes the first host configured for this kind of source under default settings, and falls back
// to a fixed name so that the hints of link_kinds() are not left with a gap.
std::string cubari_site_host() {
  const auto hosts =
      sources::source_hosts(sources::SourceHosts{}, sources::SourceKind::CubariManifest);
  return hosts.empty() ? std::string("cubari.moe") : hosts.front();
}

// What a row reads of its search at this draw.
struct RowReads {
  // Owns the results that items points into, so the two must be kept together; dropping this while
  // items is in use would leave dangling pointers.
  std::shared_ptr<const data::SearchData> shown;
  std::vector<const records::Manga*> items;
  bool settled = false;
  // True when the results on show come from an earlier search and the current one has no data of
  // its own yet.
  bool kept = false;
  std::optional<std::string> error;
  bool further = false;
  // A running fetch is either for the next page or for anything else, so at most one of this and
  // fetching_first is true.
  bool fetching_more = false;
  bool fetching_first = false;
};

// Gathers one consistent view of the row's search for a draw. The reads go through app, so the
// view being drawn follows later changes. Without an entry the flags keep their defaults, and the
// row counts as not settled.
RowReads read_row(const ProviderRow& row, fw::App& app) {
  RowReads reads;
  reads.shown = row.results->data(app);
  reads.items = distinct_results(reads.shown.get());
  auto entry = row.results->entry(app);
  if (!entry) return reads;
  const auto state = entry->state().get(app);
  reads.settled = state.status != vorl::query::QueryStatus::Pending;
  // The observer still hands out data while the entry itself has none, so the data must belong to
  // the search before.
  reads.kept = reads.shown && !state.data;
  // An error counts only while the status is Error, so one that is still stored during another
  // status raises no alert.
  if (state.error && state.status == vorl::query::QueryStatus::Error) reads.error = *state.error;
  reads.further = vorl::query::has_next_page(*entry, app);
  const auto fetch = entry->read_entry_fetch_state(app);
  const bool running = fetch.status != vorl::query::FetchStatus::Idle;
  // The fetch reason is stored as a plain number, hence the cast. It separates "Load more", which
  // puts its loading mark on the button, from a first search or a retry.
  const bool next = fetch.reason == static_cast<std::uint8_t>(vorl::query::PageDirection::Next);
  reads.fetching_more = running && next;
  reads.fetching_first = running && !next;
  return reads;
}

// Draws one result as a card that links to its series. row and position are indexes within the
// page and the whole row, not within a chunk, so a card has the same id and the same focus
// position in the strip and in the grid.
fw::AnyElement render_explore_card(const std::vector<ProviderRow>& rows, std::size_t row,
                                   std::size_t position, std::size_t n,
                                   const records::Manga& result, fw::Window& window,
                                   fw::App& app) {
  std::vector<fw::AnyElement> body;
  auto link = widgets::series_link_of(result, app);
  // Only the first author is named, and a series without authors passes none.
  body.push_back(widgets::series_card_frame(
      link, result.authors.empty() ? std::nullopt : std::optional<std::string>(result.authors[0]),
      kExploreCardWidth, window, app));
  const vorl::router::LinkTarget target(series_route_path(link.source_id, link.series_id));
  // Joins row and position into one number: card 15 of row 2 becomes 20015. Ids stay distinct as
  // long as a row holds fewer than 10000 cards.
  auto frame = widgets::clickable_card_frame(
      fw::ElementId("explore-card", static_cast<std::int64_t>(row * 10000 + position)), target,
      std::move(body), std::nullopt, window, app);
  return widgets::roving_focus_card(rows[row].focus, position, n, std::move(frame),
                                    result.title, target, window, app);
}

fw::AnyElement explore_skeleton_card(std::size_t row, std::size_t position, fw::Window& window,
                                    fw::App& app) {
  const auto id = static_cast<std::int64_t>(row * 10 + position);
  return fw::AnyElement(fw::div()
                            .flex()
                            .flex_col()
                            .flex_none()
                            .gap(rems(0.5f))
                            .child(vorl::components::Skeleton{}
                                       .with_id(fw::ElementId("explore-skeleton", id))
                                       .with_size(kExploreCardWidth, 225)
                                       .render(window, app))
                            .child(vorl::components::Skeleton{}
                                       .with_id(fw::ElementId("explore-skeleton-title", id))
                                       .with_size(120, 14)
                                       .render(window, app)));
}

// "Load more": the row's next page; nothing while a fetch is under way.
void load_more_results(SearchResults& results, fw::App& app) { results.fetch_next_page(app); }

// "Try again": the row's search again at once.
void retry_row(SearchResults& results, fw::App& app) { results.refetch(app); }

// Shared by the strip and the expanded grid. The handler holds the observer by shared pointer, so
// a click that is still on its way cannot reach a destroyed one.
vorl::components::Button load_more_button(std::size_t row, const sources::SearchProvider& provider,
                                          bool loading, std::shared_ptr<SearchResults> results) {
  return vorl::components::button_on_click(
             vorl::components::new_button(
                 fw::ElementId("explore-more", static_cast<std::int64_t>(row)), "Load more"),
             [results](const fw::ClickEvent&, fw::Window&, fw::App& app) {
               load_more_results(*results, app);
             })
      .with_icon("i-lucide-chevrons-down")
      .with_tooltip("Load more from " + std::string(provider.name))
      .with_loading(loading)
      .with_variant(vorl::theme::ColorVariant::Soft);
}

// Returns the first UTF-8 character instead of the first byte, which could cut a letter in half.
// The lead byte gives the length: 0x4D is one byte, 0xE3 begins three. The clamp keeps the length
// inside the name if its last character is incomplete, and an empty name gives "?".
std::string provider_initial(std::string_view name) {
  if (name.empty()) return "?";
  const auto lead = static_cast<unsigned char>(name[0]);
  const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return std::string(name.substr(0, std::clamp<std::size_t>(length, 1, name.size())));
}

// Draws one source's panel: a header with a status line and buttons, then the results. Collapsed,
// the results are a sideways strip of cached chunks; expanded, they are a wrapping grid of cards
// drawn directly. It also updates the row's focus count and its list of chunks, so it changes the
// page while drawing.
fw::AnyElement render_explore_rows(Explore& page, std::size_t row_index, const std::string& text,
                                   fw::Window& window, fw::Context<Explore>& cx) {
  fw::App& app = cx.app();
  const auto& theme = vorl::theme::current_resolved_theme(app);
  // The index comes from explore_parts(), which counts positions in kSearchProviders, and the rows
  // are built from that same table. An index past the end means the two have come apart.
  if (row_index >= page.rows.size()) fw::diag::panic("an explore row outside the page's rows");
  ProviderRow& row = page.rows[row_index];
  const std::string provider_name(row.provider.name);
  const bool expanded = page.expanded.contains(row.provider.key);
  const RowReads reads = read_row(row, app);
  const std::size_t n = reads.items.size();
  const fw::WeakEntity<Explore> weak = cx.weak_entity();
  // The arrow keys move among the cards shown.
  row.focus.count = n;

  std::vector<fw::AnyElement> chunk_elements;
  // Only the strip uses chunks. While the row is expanded its chunks are left as they are, and
  // they are brought up to date at the next collapsed draw.
  if (!expanded) {
    // Rounds up, so a last, partly filled chunk is counted: one card more than kChunkCards gives
    // 2, and no cards give 0.
    const std::size_t count = (n + kChunkCards - 1) / kChunkCards;
    // Adds missing chunks and below cuts surplus ones at the end. Those in between stay the same
    // entities, so they keep their measured sizes and their cached drawing when another page of
    // results is appended.
    while (row.chunks.size() < count) {
      row.chunks.push_back(app.new_entity<RowChunk>(
          RowChunk{weak, row_index, row.chunks.size(), Signal<ChunkSize>(ChunkSize{}, app)}));
    }
    row.chunks.erase(row.chunks.begin() + static_cast<std::ptrdiff_t>(count), row.chunks.end());
    const auto widths = chunk_widths(n);
    for (std::size_t i = 0; i < count; ++i) {
      // A tracked read: when a chunk reports its size after layout, this row is drawn again and
      // can switch that chunk to the cached form.
      const ChunkSize size = row.chunks[i].read(app).size.get(app);
      // Height 0 means not measured yet. Such a chunk is drawn without a fixed box so that it can
      // find its natural height; from then on it is drawn cached in a box of that height.
      if (size.height > 0) {
        fw::StyleRefinement box;
        // The width is calculated from the number of cards instead of taken from the measurement,
        // so it is right at once when a partly filled last chunk gains cards.
        box.width = fw::px(widths[i]);
        box.height = fw::px(size.height);
        // Without this the strip could squeeze the chunks to fit its width instead of scrolling.
        box.flex_shrink = 0;
        chunk_elements.push_back(fw::AnyView(row.chunks[i]).cached(box).into_element());
      } else {
        chunk_elements.push_back(
            fw::AnyElement(fw::div().flex_none().child(fw::AnyView(row.chunks[i]).into_element())));
      }
    }
  }

  // The wording and the two flags are decided in row_status(), apart from any drawing; this
  // function only carries them out.
  const RowStatus status = row_status(
      {reads.settled, reads.kept, reads.error.has_value(), n, text.empty(), reads.further});
  auto status_line = fw::div()
                         .flex()
                         .flex_row()
                         .items_center()
                         .gap(rems(0.375f))
                         .text_size(rems(0.75f))
                         .line_height(fw::LineHeight{fw::LineHeight::Unit::Rem, 1})
                         .text_color(theme.text_muted);
  if (status.loader) {
    status_line.child(fw::AnyElement(
        fw::div()
            .id(fw::ElementId("explore-searching", static_cast<std::int64_t>(row_index)))
            .child(vorl::components::Icon("i-lucide-loader-circle").size(12).render(window, app))));
  }
  status_line.child(fw::AnyElement(fw::text(status.label)));

  // Colours go round by row index: with five chart colours, row 6 takes colour 1. The index is the
  // fixed one, so a source keeps its colour when the ranking changes.
  fw::Hsla tint = theme.chart[row_index % theme.chart.size()];
  fw::Hsla tint_bg = tint;
  tint_bg.a *= 0.12f;
  auto header =
      fw::div()
          .flex()
          .flex_row()
          .items_center()
          .gap(fw::px(12))
          .child(
              fw::AnyElement(fw::div()
                                 .size(fw::px(32))
                                 .flex_none()
                                 .rounded(8)
                                 .bg(tint_bg)
                                 .text_color(tint)
                                 .font_weight(700)
                                 .flex()
                                 .items_center()
                                 .justify_center()
                                 .child(fw::AnyElement(fw::text(provider_initial(provider_name))))))
          .child(fw::AnyElement(fw::div()
                                    .flex()
                                    .flex_col()
                                    .flex_1()
                                    .min_w(fw::px(0))
                                    .child(fw::AnyElement(fw::div().font_weight(600).child(
                                        fw::AnyElement(fw::text(provider_name)))))
                                    .child(fw::AnyElement(std::move(status_line)))));
  // Up to one chunk of cards needs neither scrolling nor expanding, so the buttons appear only
  // beyond that.
  if (n > kChunkCards) {
    auto buttons = fw::div().flex().flex_row().gap(rems(0.25f));
    const auto ghost = [](vorl::components::Button b) {
      return std::move(b)
          .with_variant(vorl::theme::ColorVariant::Ghost)
          .with_color(vorl::theme::ColorRole::Neutral)
          .with_size(vorl::components::ButtonSize::Sm);
    };
    // Scrolling sideways makes sense for the strip only; the expanded grid wraps, so it gets just
    // the "Show less" button.
    if (!expanded) {
      for (const bool forward : {false, true}) {
        auto b = vorl::components::button_on_click(
            vorl::components::new_button(
                fw::ElementId(forward ? "explore-row-forward" : "explore-row-back",
                              static_cast<std::int64_t>(row_index)),
                ""),
            [weak, row_index, forward](const fw::ClickEvent&, fw::Window&, fw::App& a) {
              auto alive = weak.upgrade();
              if (!alive) return;
              if (forward) {
                scroll_row_forward(*alive, row_index, a);
              } else {
                scroll_row_back(*alive, row_index, a);
              }
            });
        b.icon = forward ? "i-lucide-chevron-right" : "i-lucide-chevron-left";
        b.tooltip = (forward ? "Scroll " + provider_name + " forward"
                             : "Scroll " + provider_name + " back");
        // The button shows only an icon, so the tooltip text also serves as its name for assistive
        // technology.
        b.accessible_label = b.tooltip;
        buttons.child(ghost(std::move(b)).render(window, app));
      }
    }
    auto toggle = vorl::components::button_on_click(
        vorl::components::new_button(
            fw::ElementId("explore-expand", static_cast<std::int64_t>(row_index)),
            expanded ? "Show less" : "Show all"),
        [weak, key = std::string(row.provider.key)](const fw::ClickEvent&, fw::Window&,
                                                    fw::App& a) {
          if (auto alive = weak.upgrade()) toggle_expanded(*alive, key, a);
        });
    // Names the source, because several rows can show a "Show all" button at the same time.
    toggle.tooltip = (expanded ? "Show less of " : "Show all of ") + provider_name;
    buttons.child(ghost(std::move(toggle)).render(window, app));
    header.child(fw::AnyElement(std::move(buttons)));
  }

  auto body = fw::div().flex().flex_col().gap(fw::px(12)).w_full();
  // Can appear together with cards: a failed search that still has kept results shows the alert
  // and, below it, the dimmed cards.
  if (status.alert) {
    vorl::components::Alert alert(
        fw::ElementId("explore-error", static_cast<std::int64_t>(row_index)),
        provider_name + " could not be reached");
    alert.icon = "i-lucide-cloud-off";
    alert.description = reads.error.value_or("");
    alert.color = vorl::theme::ColorRole::Error;
    alert.variant = vorl::components::AlertVariant::Soft;
    alert.actions.push_back(vorl::components::button_on_click(
        vorl::components::new_button(
            fw::ElementId("explore-retry", static_cast<std::int64_t>(row_index)), "Try again"),
        [results = row.results](const fw::ClickEvent&, fw::Window&, fw::App& a) {
          retry_row(*results, a);
        }));
    body.child(std::move(alert).render(window, app));
  }
  // Placeholders stand only for a first answer that is still due. After an error with no results,
  // neither this branch nor the next one applies, and the alert stands alone.
  if (n == 0 && !reads.error && !reads.settled) {
    auto skeletons = fw::div().flex().flex_row().gap(rems(1)).overflow_hidden().w_full();
    for (std::size_t i = 0; i < 6; ++i) skeletons.child(explore_skeleton_card(row_index, i, window, app));
    body.child(fw::AnyElement(std::move(skeletons)));
  } else if (n == 0 && !reads.error) {
    body.child(fw::AnyElement(
        fw::div()
            .px_(fw::px(4))
            .py(fw::px(8))
            .text_size(rems(0.875f))
            .text_color(theme.text_muted)
            .child(fw::AnyElement(fw::text("Nothing on " + provider_name + " matches \xE2\x80\x9C" +
                                           text + "\xE2\x80\x9D.")))));
  } else if (n > 0) {
    // The handlers below keep a copy that already has this draw's count in it. They are made anew
    // at each draw, so the count does not go stale.
    const auto& focus = row.focus;
    auto keys = [focus](const fw::KeyDownEvent& event, fw::Window& w, fw::App& a) {
      vorl::components::handle_roving_key(focus, event, w, a);
    };
    fw::Div results = fw::div();
    if (!expanded) {
      // Each chunk takes the arrow keys for its own cards, inside its cached view.
      results = fw::div()
                    .id(fw::ElementId("explore-row", static_cast<std::int64_t>(row_index)))
                    .w_full()
                    .flex()
                    .overflow_x_scroll()
                    .track_scroll(row.scroll);
      // As wide as its cards, so the strip's scroll range spans them all.
      auto line = fw::div().flex().flex_row().flex_none().gap(rems(1));
      for (auto& chunk : chunk_elements) line.child(std::move(chunk));
      // The button takes the place of one more card at the end of the strip, in the same width and
      // height as the placeholders.
      if (reads.further) {
        line.child(fw::AnyElement(
            fw::div()
                .w(fw::px(kExploreCardWidth))
                .h(fw::px(225))
                .flex_none()
                .rounded(8)
                .border(1)
                .border_color(theme.line)
                .flex()
                .items_center()
                .justify_center()
                .child(load_more_button(row_index, row.provider, reads.fetching_more, row.results)
                           .render(window, app))));
      }
      results.child(fw::AnyElement(std::move(line)));
    } else {
      // The cards are drawn directly here, not through chunks, so this container handles the arrow
      // keys itself.
      results = fw::div().flex().flex_col().gap(rems(1.5f)).on_key_down(std::move(keys));
      auto grid = fw::div().flex().flex_row().flex_wrap().gap_x(fw::px(16)).gap_y(rems(1.5f));
      for (std::size_t p = 0; p < n; ++p) {
        grid.child(render_explore_card(page.rows, row_index, p, n, *reads.items[p], window, app));
      }
      results.child(fw::AnyElement(std::move(grid)));
      if (reads.further) {
        results.child(fw::AnyElement(fw::div().flex().justify_center().child(
            load_more_button(row_index, row.provider, reads.fetching_more, row.results)
                .render(window, app))));
      }
    }
    // Applies to strip and grid alike, and listens in the capture phase, so the pointer is noticed
    // before the cards handle the event themselves.
    results = fw::Div(std::move(results).capture_pointer(
        [focus](const fw::PlatformInput&, fw::DispatchPhase, fw::Window& w, fw::App& a) {
          vorl::components::handle_roving_pointer(focus, w, a);
        }));
    // Dimmed, because these cards answer the previous search and not the text now shown in the
    // heading.
    if (reads.kept) results.opacity(0.55f);
    body.child(fw::AnyElement(std::move(results)));
  }

  fw::Hsla panel_bg = theme.surface_subtle;
  panel_bg.a *= 0.4f;
  return fw::AnyElement(fw::div()
                            .flex()
                            .flex_col()
                            .gap(fw::px(12))
                            .p(fw::px(16))
                            .rounded(10)
                            .border(1)
                            .border_color(theme.line_subtle)
                            .bg(panel_bg)
                            .child(fw::AnyElement(std::move(header)))
                            .child(fw::AnyElement(std::move(body))));
}

// The common path for ranking and switching. The preferences are a signal, a handle to shared
// state, so a const page is enough. The rows' keys are computed from the same signal and follow
// the change without being told.
void change_prefs(const Explore& page, const std::function<void(ProviderPrefs&)>& change,
                  fw::App& app) {
  // Changed in place and announced, even when the move or switch found nothing to do.
  page.prefs.update(app, change);
}

// Gives a source's fixed position in kSearchProviders, or the table's size for an unknown key. It
// serves to build element ids that do not depend on the ranking.
std::size_t provider_kind(std::string_view key) {
  for (std::size_t kind = 0; kind < sources::kSearchProviders.size(); ++kind) {
    if (sources::kSearchProviders[kind].key == key) return kind;
  }
  return sources::kSearchProviders.size();
}

// Draws the "Rank" button and its panel, with one line per source in the ranking order. Sources
// that are switched off stay in the list, muted, so they can be moved or switched on again.
fw::AnyElement ranking_popover(Explore& page, const std::vector<sources::SearchProvider>& ranked,
                               const ProviderPrefs& prefs, fw::Window& window,
                               fw::Context<Explore>& cx) {
  fw::App& app = cx.app();
  const auto& theme = vorl::theme::current_resolved_theme(app);
  const fw::WeakEntity<Explore> weak = cx.weak_entity();
  auto content = fw::div().flex().flex_col().gap(fw::px(8)).w(fw::px(380)).p(fw::px(12));
  content.child(
      fw::AnyElement(fw::div().font_weight(600).child(fw::AnyElement(fw::text("Your sources")))));
  content.child(
      fw::AnyElement(fw::div()
                         .text_size(rems(0.875f))
                         .text_color(theme.text_muted)
                         .child(fw::AnyElement(
                             fw::text("Results are listed in this order, your favorite first.")))));
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    const auto& provider = ranked[i];
    const std::string key(provider.key);
    const std::string name(provider.name);
    // The ids below use this instead of i. After a move, a source's buttons therefore keep their
    // identity at the new place, where ids by rank would pass from one source to another.
    const auto kind = static_cast<std::int64_t>(provider_kind(key));
    const bool on = std::find(prefs.off.begin(), prefs.off.end(), key) == prefs.off.end();
    auto toggle = [weak, key](fw::App& a) {
      if (auto alive = weak.upgrade()) toggle_provider(*alive, key, a);
    };
    // Builds the handler for one direction. The key is an owned string because the handler runs
    // long after this loop has ended.
    auto move = [weak, key](sources::MoveDirection direction) {
      return [weak, key, direction](fw::App& a) {
        if (auto alive = weak.upgrade()) move_provider(*alive, key, direction, a);
      };
    };
    auto up = move(sources::MoveDirection::Up);
    auto down = move(sources::MoveDirection::Down);
    auto badge = fw::div()
                     .size(fw::px(22))
                     .flex_none()
                     .rounded(9999)
                     .flex()
                     .items_center()
                     .justify_center()
                     .text_size(rems(0.75f))
                     .font_weight(600)
                     .bg(on ? theme.primary : theme.surface_emphasis)
                     .text_color(on ? theme.text_inverse : theme.text_muted)
                     .child(fw::AnyElement(fw::text(std::to_string(i + 1))));
    auto names =
        fw::div()
            .flex()
            .flex_col()
            .flex_1()
            .min_w(fw::px(0))
            .child(fw::AnyElement(fw::div()
                                      .font_weight(500)
                                      .text_color(on ? theme.text_strong : theme.text_muted)
                                      .child(fw::AnyElement(fw::text(name)))))
            .child(fw::AnyElement(
                fw::div()
                    .text_size(rems(0.75f))
                    .text_color(theme.text_muted)
                    .truncate()
                    .child(fw::AnyElement(fw::text(std::string(provider.description))))));
    // Captures the loop's variables by reference, which works because it is called within the same
    // round; the click handler owns what it needs later.
    auto arrow = [&](bool is_up, std::function<void(fw::App&)> act) {
      auto b = vorl::components::button_on_click(
          vorl::components::new_button(
              fw::ElementId(is_up ? "explore-rank-up" : "explore-rank-down", kind), ""),
          [act = std::move(act)](const fw::ClickEvent&, fw::Window&, fw::App& a) { act(a); });
      b.icon = is_up ? "i-lucide-chevron-up" : "i-lucide-chevron-down";
      b.accessible_label = (is_up ? "Prefer " + name + " more" : "Prefer " + name + " less");
      // The first source cannot go up and the last cannot go down: of three, i = 0 disables the
      // upper arrow and i = 2 the lower one. A single source has both disabled.
      b.disabled = is_up ? i == 0 : i + 1 == ranked.size();
      return std::move(b)
          .with_variant(vorl::theme::ColorVariant::Ghost)
          .with_color(vorl::theme::ColorRole::Neutral)
          .with_size(vorl::components::ButtonSize::Xs)
          .render(window, app);
    };
    auto row = fw::div().flex().flex_row().items_center().gap(fw::px(10)).p(fw::px(6)).rounded(6);
    if (i % 2 == 1) row.bg(theme.surface_subtle);
    row.child(fw::AnyElement(std::move(badge)))
        .child(fw::AnyElement(std::move(names)))
        .child(vorl::components::new_switch(fw::ElementId("explore-rank-on", kind))
                   .with_checked(on)
                   .with_accessible_label("Search " + name + " in the ranking")
                   .with_on_change([toggle](bool, fw::Window&, fw::App& a) { toggle(a); })
                   .render(window, app))
        .child(arrow(true, up))
        .child(arrow(false, down));
    content.child(fw::AnyElement(std::move(row)));
  }
  auto trigger = vorl::components::new_button(fw::ElementId("explore-ranking-open"), "Rank")
                     .with_icon("i-lucide-arrow-down-up")
                     .with_variant(vorl::theme::ColorVariant::Outline)
                     .with_color(vorl::theme::ColorRole::Neutral)
                     .with_size(vorl::components::ButtonSize::Sm);
  trigger.accessible_label = "Rank the sources";
  vorl::components::Popover popover(fw::ElementId("explore-ranking"));
  // The page holds the open state. The popover reports a wish to open or close, and
  // set_ranking_open() stores it and redraws the page.
  popover.open = page.ranking_open;
  popover.on_open_change = [weak](bool open, fw::Window&, fw::App& a) {
    if (auto alive = weak.upgrade()) set_ranking_open(*alive, open, a);
  };
  popover.placement.align = vorl::components::FloatingAlign::Start;
  return std::move(popover)
      .with_trigger(std::move(trigger).render(window, app))
      .child(fw::AnyElement(std::move(content)))
      .render(window, app);
}

// Draws the heading, the search box and the line of source chips. q is the trimmed text of the
// location, so the heading and the clear button follow the committed search and not each
// keystroke.
fw::AnyElement render_search_header(Explore& page, const std::string& q, fw::Window& window,
                                    fw::Context<Explore>& cx) {
  fw::App& app = cx.app();
  const auto& theme = vorl::theme::current_resolved_theme(app);
  const fw::WeakEntity<Explore> weak = cx.weak_entity();
  bool searching = false;
  for (const auto& row : page.rows) {
    // A source that is switched off has no key and is skipped, so whatever its observer last held
    // cannot keep the search box in its loading state.
    if (!row.key.get(app)) continue;
    if (auto entry = row.results->entry(app)) {
      const auto fetch = entry->read_entry_fetch_state(app);
      // "Load more" in one row does not count as searching; it has a loading mark on its own
      // button.
      searching |= fetch.status != vorl::query::FetchStatus::Idle &&
                   fetch.reason != static_cast<std::uint8_t>(vorl::query::PageDirection::Next);
    }
  }
  fw::accessibility::Properties title_props;
  title_props.role = fw::accessibility::Role::Heading;
  title_props.level = 2;
  auto title = fw::div()
                   .accessibility(std::move(title_props))
                   .text_size(rems(1.5f))
                   .font_weight(700)
                   .text_color(theme.text_strong)
                   .child(fw::AnyElement(
                       fw::text(q.empty() ? std::string("Find something to read")
                                          : "Results for \xE2\x80\x9C" + q + "\xE2\x80\x9D")));
  auto box = vorl::components::new_input(fw::ElementId("explore-search"), page.input)
                 .with_leading_icon("i-lucide-search")
                 .with_aria_label("Search every source")
                 .with_full_width(true)
                 .with_loading(searching)
                 .with_autofocus(q.empty() && !vorl::components::touch_layout(app))
                 .with_on_change(
                     [weak](const vorl::components::SharedText& text, fw::Window&, fw::App& a) {
                       if (auto alive = weak.upgrade())
                         search_text_changed(*alive, std::string(*text), a);
                     });
  if (!q.empty()) {
    auto clear = vorl::components::button_on_click(
        vorl::components::new_button(fw::ElementId("explore-clear"), ""),
        [weak](const fw::ClickEvent&, fw::Window&, fw::App& a) {
          if (auto alive = weak.upgrade()) clear_search(*alive, a);
        });
    clear.icon = "i-lucide-x";
    clear.accessible_label = "Clear the search";
    box.trailing_slot =
        std::make_shared<fw::AnyElement>(std::move(clear)
                                             .with_variant(vorl::theme::ColorVariant::Ghost)
                                             .with_color(vorl::theme::ColorRole::Neutral)
                                             .with_size(vorl::components::ButtonSize::Xs)
                                             .render(window, app));
  }
  const auto prefs = page.prefs.get(app);
  // The ranking includes sources that are switched off, which is why the loop below can offer them
  // as chips with a plus sign.
  const auto ranked = sources::resolve_search_providers(prefs);
  auto line = fw::div().flex().flex_row().flex_wrap().items_center().gap(fw::px(8));
  line.child(ranking_popover(page, ranked, prefs, window, cx));
  line.child(fw::AnyElement(fw::div()
                                .text_size(rems(0.875f))
                                .text_color(theme.text_muted)
                                .child(fw::AnyElement(fw::text("Search in")))));
  for (const auto& provider : ranked) {
    const std::string key(provider.key);
    const bool on = std::find(prefs.off.begin(), prefs.off.end(), key) == prefs.off.end();
    auto chip = vorl::components::button_on_click(
        vorl::components::new_button(
            fw::ElementId("explore-provider", static_cast<std::int64_t>(provider_kind(key))),
            std::string(provider.name)),
        [weak, key](const fw::ClickEvent&, fw::Window&, fw::App& a) {
          if (auto alive = weak.upgrade()) toggle_provider(*alive, key, a);
        });
    chip.leading_icon = on ? "i-lucide-check" : "i-lucide-plus";
    chip.tooltip = std::string(provider.description);
    chip.accessible_label = "Search " + std::string(provider.name);
    line.child(
        std::move(chip)
            .with_variant(on ? vorl::theme::ColorVariant::Soft : vorl::theme::ColorVariant::Outline)
            .with_color(on ? vorl::theme::ColorRole::Primary : vorl::theme::ColorRole::Neutral)
            .with_size(vorl::components::ButtonSize::Sm)
            .render(window, app));
  }
  return fw::AnyElement(fw::div()
                            .id("explore-header")
                            .flex()
                            .flex_col()
                            .gap(fw::px(12))
                            .on_key_down(widgets::clear_focus_on_touch_enter)
                            .child(fw::AnyElement(std::move(title)))
                            .child(std::move(box).render(window, app))
                            .child(fw::AnyElement(std::move(line))));
}

}  // namespace

// Gives the key a row searches with, or nothing when the source is switched off. In that case the
// function returns before it reads the text and the adult setting, so the key does not depend on
// them until the source is on again.
std::optional<data::SearchKey> source_row_entry(std::string_view provider,
                                                const Signal<ProviderPrefs>& prefs,
                                                const Signal<SearchQuery>& search,
                                                const Signal<bool>& adult, fw::App& app) {
  const ProviderPrefs now = prefs.get(app);
  if (std::find(now.off.begin(), now.off.end(), provider) != now.off.end()) return std::nullopt;
  return records::make_text_entry(provider, search.get(app).q, adult.get(app));
}

// Lists the page's parts from top to bottom: the search header, the sources that are on in ranking
// order, and the link section. With two sources on that makes four parts; with none, a notice
// takes their place and there are three.
std::vector<ExplorePart> explore_parts(const ProviderPrefs& prefs) {
  std::vector<ExplorePart> parts{{ExplorePart::Kind::Search}};
  for (const auto& provider : sources::resolve_search_providers(prefs)) {
    if (std::find(prefs.off.begin(), prefs.off.end(), provider.key) != prefs.off.end()) continue;
    for (std::size_t kind = 0; kind < sources::kSearchProviders.size(); ++kind) {
      if (sources::kSearchProviders[kind].key == provider.key) {
        // kind is the position in kSearchProviders, not the rank, because it is used as the index
        // into Explore::rows, which is built from that table.
        parts.push_back({ExplorePart::Kind::Source, kind});
      }
    }
  }
  // Size 1 means that only the search header is there, so the loop found no source switched on.
  if (parts.size() == 1) parts.push_back({ExplorePart::Kind::NoSource});
  parts.push_back({ExplorePart::Kind::OpenLink});
  return parts;
}

// Sets the text in a copy of the location and leaves the other parameters alone. From q=a and x=1,
// the text "b" gives x=1 and q=b; an empty text drops q altogether instead of leaving it blank.
// Erasing first also removes repeated q entries.
vorl::router::Location with_search_text(vorl::router::Location location, std::string_view text) {
  auto params = vorl::router::parse_search_params(location.query);
  std::erase_if(params, [](const auto& pair) { return pair.first == "q"; });
  if (!text.empty()) params.emplace_back("q", std::string(text));
  location.query = vorl::router::encode_search_params(params);
  return location;
}

// Flattens the pages into one list and drops repeats, as pages can overlap when the source changes
// between fetches: a, b and b, c give a, b, c. The first occurrence wins, so a later page adds
// cards only at the end. The pointers lead into data, so the caller must keep it alive while using
// them.
std::vector<const records::Manga*> distinct_results(const data::SearchData* data) {
  std::vector<const records::Manga*> out;
  if (!data) return out;
  std::unordered_set<std::string_view> seen;
  for (const auto& page : data->pages) {
    // A page slot may be empty; it is passed over and the others still count.
    if (!page) continue;
    for (const auto& item : page->items) {
      if (seen.insert(item.id.text).second) out.push_back(&item);
    }
  }
  return out;
}

// Chooses the label, the spinner and the alert, in that order of fields. The order of the tests
// matters: failure and searching come before the empty text, which would otherwise read "Latest
// updates" while nothing has arrived. An error beside the search's own results, as after a failed
// further page, falls through to the count.
RowStatus row_status(const RowStatusInput& in) {
  // A search that has failed says so even over the results it keeps from before.
  if (in.settled && in.error && (in.n == 0 || in.kept)) return {"Unavailable", false, true};
  if (!in.settled && (in.n == 0 || in.kept)) return {"Searching\xE2\x80\xA6", true, false};
  if (in.empty_text) return {"Latest updates", false, false};
  if (in.n == 0) return {"No matches", false, false};
  // The plus sign says that the source has more to load: 20 results with a further page read "20+
  // series", and without one "20 series".
  return {std::to_string(in.n) + (in.further ? "+" : "") + " series", false, false};
}

// Works out the width of each chunk: three cards take three card widths and two gaps. The last
// chunk holds the rest and may be narrower, and no results give an empty list. There is one entry
// for each chunk that render_explore_rows() makes, which indexes this list without a check.
std::vector<float> chunk_widths(std::size_t n) {
  std::vector<float> widths;
  for (std::size_t first = 0; first < n; first += kChunkCards) {
    const auto k = static_cast<float>(std::min(kChunkCards, n - first));
    // Counts the gaps inside a chunk only; the strip puts its own gap between chunks.
    // kExploreCardGap has to agree with the gap in render_row_chunk(), or a cached box would not
    // fit its cards.
    widths.push_back(kExploreCardWidth * k + kExploreCardGap * (k - 1));
  }
  return widths;
}

// Starts the debounce anew. Assigning to pending drops the task of the keystroke before, so of
// several quick changes only the last reaches commit_search().
void search_text_changed(const fw::Entity<Explore>& explore, std::string text, fw::App& app) {
  explore.update(app, [&](Explore& page, fw::Context<Explore>& cx) {
    page.pending = cx.spawn(
        [text = std::move(text)](fw::WeakEntity<Explore> self, fw::AsyncApp async) mutable {
          return search_debounce(std::move(self), std::move(async), std::move(text));
        });
  });
}

// Takes effect at once, without the debounce. The box is emptied even if the router is already
// gone, in which case only the navigation is left out.
void clear_search(const fw::Entity<Explore>& explore, fw::App& app) {
  explore.update(app, [&](Explore& page, fw::Context<Explore>& cx) {
    // Text typed just before the clear must not come back when its debounce ends.
    page.pending = fw::Task<void>();
    vorl::components::clear_input_state(page.input, app);
    if (auto router = page.navigator.lock()) {
      router->navigate(with_search_text(router->location(), ""),
                       vorl::router::HistoryMode::replace(), app);
    }
    cx.notify();
  });
}

namespace {

// Moves a strip by one step and stops at its ends. The offset runs from 0 at the start down to
// minus the scroll range: with a range of 900 and an offset of -800, a step longer than 100 ends
// at -900. A row index outside the list does nothing.
void scroll_row(const fw::Entity<Explore>& explore, std::size_t row, bool forward, fw::App& app) {
  explore.update(app, [&](Explore& page, fw::Context<Explore>& cx) {
    if (row >= page.rows.size()) return;
    auto& scroll = page.rows[row].scroll;
    fw::Point offset = scroll.offset();
    const float x = static_cast<float>(offset.x);
    const float max = static_cast<float>(scroll.max_offset().width);
    offset.x = forward ? std::max(x - kRowScrollStep, -max) : std::min(x + kRowScrollStep, 0.0f);
    scroll.set_offset(offset);
    cx.notify();
  });
}

}  // namespace

void scroll_row_back(const fw::Entity<Explore>& explore, std::size_t row, fw::App& app) {
  scroll_row(explore, row, false, app);
}

void scroll_row_forward(const fw::Entity<Explore>& explore, std::size_t row, fw::App& app) {
  scroll_row(explore, row, true, app);
}

// erase() returns 0 when the key was not there, and then it is inserted, so one lookup tells which
// way to go. Expansion is kept by source key, so it does not depend on a position.
void toggle_expanded(const fw::Entity<Explore>& explore, const std::string& key, fw::App& app) {
  explore.update(app, [&](Explore& page, fw::Context<Explore>& cx) {
    if (!page.expanded.erase(key)) page.expanded.insert(key);
    cx.notify();
  });
}

void set_ranking_open(const fw::Entity<Explore>& explore, bool open, fw::App& app) {
  explore.update(app, [&](Explore& page, fw::Context<Explore>& cx) {
    page.ranking_open = open;
    cx.notify();
  });
}

// The change captures key and direction by reference, so it must run before this function returns;
// the signal's update applies it in place.
void move_provider(const fw::Entity<Explore>& explore, std::string_view key,
                   sources::MoveDirection direction, fw::App& app) {
  change_prefs(explore.read(app),
               [&](ProviderPrefs& p) { sources::move_search_provider(p, key, direction); }, app);
}

void toggle_provider(const fw::Entity<Explore>& explore, std::string_view key, fw::App& app) {
  change_prefs(explore.read(app), [&](ProviderPrefs& p) { sources::toggle_search_provider(p, key); },
               app);
}

// Describes the kinds of links the page accepts, each with a hint and an icon. Some hints name the
// host from cubari_site_host(), so text and configured host stay in step. The list is one entry
// longer when adult content is on.
std::vector<LinkKind> link_kinds(bool adult) {
  const std::string host = cubari_site_host();
  const std::string on_site = "Paste a " + host + " link";
  std::vector<LinkKind> kinds{
      {"Cubari gists", "Paste a gist or " + host + " link", "i-lucide-file-json"},
      {"Imgur", "Paste an album link", "i-lucide-images"},
      {"ImageChest", "Paste a post link", "i-lucide-images"},
      {"Catbox", "Paste an album link", "i-lucide-images"},
      {"Reddit", "Paste a gallery link", "i-lucide-images"},
      {"imgbox", on_site, "i-lucide-link"},
      {"imgBB", on_site, "i-lucide-link"},
      {"Dynasty", on_site, "i-lucide-link"},
  };
  if (adult) kinds.push_back({"nhentai", on_site, "i-lucide-link", true});
  return kinds;
}

namespace {

// Draws the cards of one chunk, reading the results itself, so a chunk follows its search even
// when it is drawn apart from the row. Positions count through the whole row: chunk 1 begins at
// kChunkCards. A chunk that lies past the end, after the results shrank, gives no cards.
std::vector<fw::AnyElement> chunk_cards(const Explore& explore, std::size_t row, std::size_t chunk,
                                        fw::Window& window, fw::App& app) {
  std::vector<fw::AnyElement> cards;
  if (row >= explore.rows.size()) return cards;
  // Held until the cards are built, because items points into it.
  const auto data = explore.rows[row].results->data(app);
  const auto items = distinct_results(data.get());
  const std::size_t n = items.size();
  for (std::size_t p = chunk * kChunkCards; p < std::min(n, chunk * kChunkCards + kChunkCards);
       ++p) {
    cards.push_back(render_explore_card(explore.rows, row, p, n, *items[p], window, app));
  }
  return cards;
}

// Draws one piece of a collapsed strip as a view of its own, so it can be cached. If the page is
// gone or the row index no longer exists, it draws an empty element instead of failing.
fw::AnyElement render_row_chunk(RowChunk& chunk, fw::Window& window, fw::Context<RowChunk>& cx) {
  fw::App& app = cx.app();
  auto page = chunk.explore.upgrade();
  if (!page) return fw::AnyElement(fw::div());
  ++chunk.renders;
  auto line = fw::div().flex().flex_row().gap(rems(1)).relative();
  page->update(app, [&](Explore& e, fw::Context<Explore>&) {
    if (chunk.row >= e.rows.size()) return;
    // Looks up the row's focus when a key is pressed instead of keeping a copy. A cached chunk may
    // not have been drawn since the row's count changed, and a copy would then hold the old count.
    line = fw::Div(std::move(line).on_key_down(
        [weak = chunk.explore, at = chunk.row](const fw::KeyDownEvent& event, fw::Window& w,
                                               fw::App& a) {
          auto alive = weak.upgrade();
          if (!alive) return;
          const auto& rows = alive->read(a).rows;
          if (at < rows.size()) vorl::components::handle_roving_key(rows[at].focus, event, w, a);
        }));
    for (auto& card : chunk_cards(e, chunk.row, chunk.chunk, window, app)) {
      line.child(std::move(card));
    }
  });
  // Measured after layout; a new size lets the row draw this chunk cached at that size.
  return fw::AnyElement(std::move(line).on_bounds(
      [cell = chunk.size](const fw::Bounds& bounds, fw::Window&, fw::App& a) {
        const ChunkSize now{static_cast<float>(bounds.size.width),
                            static_cast<float>(bounds.size.height)};
        // Sets the size only when it differs. Setting it on each layout would redraw the row, lay
        // the chunk out again and so go on without end. The untracked read keeps the measuring
        // from subscribing to its own result.
        if (cell.get_untracked(a) != now) cell.set(now, a);
      }));
}

}  // namespace

fw::AnyElement RowChunk::render(fw::Window& window, fw::Context<RowChunk>& cx) {
  return render_row_chunk(*this, window, cx);
}

// Counts from the same list that render_explore_part() draws, so the two agree. The tracked read
// makes the count follow a source being switched on or off.
std::size_t Explore::part_count(std::optional<float>, fw::Context<Explore>& cx) {
  return explore_parts(prefs.get(cx.app())).size();
}

// Gives the space above a part. For search, source, source, links the values are 0, kPartSpace,
// kSourceAfterSourceSpace and kPartSpace, so neighbouring sources form a group. An index past the
// end gives 0.
float explore_part_space(const std::vector<ExplorePart>& parts, std::size_t index) {
  if (index == 0 || index >= parts.size()) return 0;
  const bool after_source = parts[index].kind == ExplorePart::Kind::Source &&
                            parts[index - 1].kind == ExplorePart::Kind::Source;
  return after_source ? kSourceAfterSourceSpace : kPartSpace;
}

namespace {

// Draws a part without the space above it. The text is trimmed here once, so the header and the
// rows judge in the same way whether there is a search; a text of blanks counts as none.
fw::AnyElement explore_part_content(Explore& page, const ExplorePart& part,
                                    std::optional<float> width, fw::Window& window,
                                    fw::Context<Explore>& cx) {
  fw::App& app = cx.app();
  const auto& query = page.query;
  const auto& link_opener = page.link_opener;
  const auto& theme = vorl::theme::current_resolved_theme(app);
  const std::string q(text::trim_white_space(query.get(app).q));
  const fw::WeakEntity<Explore> weak = cx.weak_entity();
  switch (part.kind) {
    case ExplorePart::Kind::Search:
      return render_search_header(page, q, window, cx);
    case ExplorePart::Kind::Source:
      // part.source is the index into page.rows, which render_explore_rows() checks.
      return render_explore_rows(page, part.source, q, window, cx);
    case ExplorePart::Kind::NoSource: {
      auto empty = vorl::components::new_empty_state("No source selected");
      empty.icon = "i-lucide-list-filter";
      empty.description =
          std::make_shared<const std::string>("Pick at least one source above to search it.");
      return std::move(empty).render(window, app);
    }
    case ExplorePart::Kind::OpenLink: {
      // A width that is not known yet counts as wide. The limit itself is wide too: 519 stacks the
      // cards, 520 sets them side by side.
      const bool narrow = width && *width < 520;
      auto kinds = fw::div().flex().gap(fw::px(12)).w_full();
      if (narrow) {
        kinds.flex_col();
      } else {
        kinds.flex_row().flex_wrap();
      }
      std::int64_t at = 0;
      for (const auto& kind : link_kinds(ui::settings::persisted_adult_content(app).get(app))) {
        auto card =
            fw::div()
                .id(fw::ElementId("explore-link-kind", at++))
                .flex()
                .flex_row()
                .items_center()
                .gap(fw::px(10))
                .p(fw::px(12))
                .rounded(8)
                .border(1)
                .border_color(theme.line_subtle)
                .child(vorl::components::Icon(kind.icon).size(18).render(window, app))
                .child(fw::AnyElement(
                    fw::div()
                        .flex()
                        .flex_col()
                        .min_w(fw::px(0))
                        .child(fw::AnyElement(
                            fw::div().font_weight(500).child(fw::AnyElement(fw::text(kind.name)))))
                        .child(fw::AnyElement(fw::div()
                                                  .text_size(rems(0.8125f))
                                                  .text_color(theme.text_muted)
                                                  .child(fw::AnyElement(fw::text(kind.hint)))))));
        if (narrow) {
          card.w_full();
        } else {
          card.w(fw::px(232));
        }
        kinds.child(fw::AnyElement(std::move(card)));
      }
      static_cast<void>(weak);
      return fw::AnyElement(
          fw::div()
              .id("explore-open-link")
              .flex()
              .flex_col()
              .gap(fw::px(12))
              .child(widgets::section_heading("Open a link", std::nullopt, app))
              .child(fw::AnyElement(std::move(kinds)))
              .child(fw::AnyElement(fw::div()
                                        .id("explore-link-box")
                                        .w_full()
                                        .max_w(fw::px(720))
                                        .child(fw::AnyView(link_opener).into_element()))));
    }
  }
  // Reached only if the kind matches none of the cases; each case above returns.
  return fw::AnyElement(fw::div());
}

}  // namespace

// Draws one part together with its space. The list is worked out anew at each call, so an index
// asked for just before a source was switched off can lie past the end, and then gives an empty
// element.
fw::AnyElement render_explore_part(Explore& page, std::size_t index, std::optional<float> width,
                                   fw::Window& window, fw::Context<Explore>& cx) {
  const auto parts = explore_parts(page.prefs.get(cx.app()));
  if (index >= parts.size()) return fw::AnyElement(fw::div());
  auto content = explore_part_content(page, parts[index], width, window, cx);
  const float space = explore_part_space(parts, index);
  // A part without space above it is returned as it is, without a wrapper around it.
  if (space == 0) return content;
  return fw::AnyElement(fw::div().w_full().pt(fw::px(space)).child(std::move(content)));
}

fw::AnyElement Explore::render_part(std::size_t index, std::optional<float> width,
                                    fw::Window& window, fw::Context<Explore>& cx) {
  return render_explore_part(*this, index, width, window, cx);
}

// Puts the navigation bar above the parts, which the page frame draws through part_count() and
// render_part(). The key handler sits on the outermost element, so the slash shortcut can reach
// the search box from elsewhere on the page.
fw::AnyElement Explore::render(fw::Window& window, fw::Context<Explore>& cx) {
  auto header = widgets::page_header<Explore>(
      [](Explore&, std::optional<float>, fw::Window& w, fw::Context<Explore>& c) {
        return widgets::browsing_navbar("explore", "Explore", {}, w, c.app());
      });
  return fw::AnyElement(
      fw::div()
          .size_full()
          .on_key_down([search = input](const fw::KeyDownEvent& event, fw::Window& w, fw::App& a) {
            widgets::focus_search_on_slash(search, event, w, a);
          })
          // The parts carry their own space above them.
          .child(widgets::render_page_frame("explore", cx.entity(), std::move(header), window,
                                            cx.app(), 0.0f)));
}

// Builds the page with a row for each known source, also for those switched off: their key is
// empty, and switching one on only fills the key. Preferences and adult setting are the persisted
// signals, so a change made elsewhere reaches this page too.
fw::Entity<Explore> new_explore_page(const RouteContext& route, fw::App& app) {
  auto slot = app.reserve_entity<Explore>();
  auto search = search_query_signal(*route.router, app);
  auto prefs = ui::settings::persisted_provider_prefs(app);
  auto adult = ui::settings::persisted_adult_content(app);
  const start::Services services = start::app_services(app);

  std::vector<ProviderRow> rows;
  rows.reserve(sources::kSearchProviders.size());
  // This order is what explore_parts() relies on when it hands out a position in the table as a
  // row index. Ranking must not reorder these rows.
  for (const auto& provider : sources::kSearchProviders) {
    rows.push_back(build_explore_row(provider, prefs, search, adult, services, app));
  }

  // Read before search is moved into the page below. It fills the box, so a page opened with a
  // text in its location shows that text. The read is untracked because it sets only the starting
  // value.
  const std::string q = search.get_untracked(app).q;
  auto input = vorl::components::new_input_state_with_str(app, kSearchPlaceholder);
  vorl::components::update_input_text(input, app, q);

  // The values are matched to the fields by position, so this order has to follow the declaration
  // of Explore. The page starts with no debounce running, no row expanded and the ranking closed.
  Explore page{std::move(rows),
               std::move(prefs),
               route.router,
               std::move(search),
               fw::Task<void>(),
               ProviderKeySet(0, ProviderKeyHash{hash::random_sip_key()}),
               std::move(input),
               home::new_link_input(route.router, app),
               false};
  return app.insert_entity(std::move(slot), std::move(page));
}

fw::AnyView explore_route_handler(const RouteContext& route, fw::Window&, fw::App& app) {
  return fw::AnyView(new_explore_page(route, app));
}

}  // namespace velpra::ui::pages::explore
