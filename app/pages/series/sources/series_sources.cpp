/*
 * Builds the series page's sources button and its dialog, which lists the linked copies of a
 * series and searches the other providers for more. The page hands over its record with
 * set_series; until then rows fall back to ids, and searching, linking and moving are off. Find
 * writes the slots' request signals, and render reads those signals, the observers' data and the
 * linked query to rebuild the dialog. Row buttons start detached writes or close the panel and
 * call the move hook; they do not edit the shown list themselves.
 */
#include "app/pages/series/sources/series_sources.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "app/pages/series/hero.h"
#include "app/routes/route_query.h"
#include "app/settings/persisted.h"
#include "app/start/services.h"
#include "app/widgets/write_failure.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/data_display/badge.h"
#include "ui-library/components/overlay/modal.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::pages::series {

namespace {

using vorl::components::Button;
using vorl::components::ButtonSize;
using vorl::components::new_button;
using vorl::theme::ColorRole;
using vorl::theme::ColorVariant;

// The run handle is local to this call, so a write still in progress is detached to outlive the
// click handler. An invalid or finished run needs no detaching. Failures are reported by the
// mutation's own toast, not here.
template <class V>
void run_detached(const data::WriteMutation<V>& mutation, V payload, fw::App& app) {
  auto run = vorl::query::mutate(mutation, std::move(payload), app);
  if (run.valid() && !run.is_finished()) run.detach();
}

// A series key is a pair with the source first and the manga id second.
bool same_series(const records::SeriesRef& key, const records::SourceId& source,
                 const records::MangaId& manga) {
  return key.first == source && key.second == manga;
}

// One row of the dialog: cover, title over its second line, then the trailing controls.
fw::AnyElement source_row(const records::Manga* manga, std::string title, fw::AnyElement second,
                          fw::AnyElement trailing, fw::Window& window, fw::App& app) {
  // manga may be null, for a linked copy without a stored record; the cover is then drawn from no
  // image. The zero minimum width lets the middle column shrink below its text's natural width,
  // without which a long title would push the controls out instead of being truncated.
  return fw::AnyElement(
      fw::div()
          .flex()
          .items_center()
          .gap(fw::rems(0.75f))
          .py(fw::rems(0.25f))
          .child(cover_image(manga ? manga->cover : std::nullopt, 32, window, app,
                             0.25f * window.rem_size()))
          .child(fw::div()
                     .flex()
                     .flex_col()
                     .flex_1()
                     .min_w(fw::px(0))
                     .gap(fw::rems(0.125f))
                     .child(fw::div()
                                .text_size(fw::rems(0.875f))
                                .font_weight(500)
                                .line_height(fw::LineHeight{fw::LineHeight::Unit::Rem, 1.25f})
                                .truncate()
                                .child(fw::text(std::move(title))))
                     .child(std::move(second)))
          .child(std::move(trailing)));
}

fw::AnyElement small_text(std::string text, fw::Hsla colour) {
  return fw::AnyElement(fw::div()
                            .text_size(fw::rems(0.75f))
                            .line_height(fw::LineHeight{fw::LineHeight::Unit::Rem, 1.0f})
                            .text_color(colour)
                            .truncate()
                            .child(fw::text(std::move(text))));
}

// An empty label makes an icon button; the caller then sets the icon and an accessible label, as
// the open and unlink buttons do.
Button small_button(fw::ElementId id, std::string label) {
  return std::move(new_button(std::move(id), std::move(label)))
      .with_size(ButtonSize::Xs)
      .with_color(ColorRole::Neutral)
      .with_variant(ColorVariant::Outline);
}

// Closes the panel, then hands the series and the chosen target to the move dialog.
void open_move_from_panel(const fw::WeakEntity<SeriesSources>& self, const records::Manga& moved,
                          const records::Manga& target, fw::App& app) {
  // The click may arrive after the view is gone, and then nothing happens.
  auto strong = self.upgrade();
  if (!strong) return;
  // The hook and the signal are copied out, so both are used after update has returned and the
  // hook does not run inside this view's own update.
  const auto [hook, signal] =
      strong->update(app, [](SeriesSources& s, fw::Context<SeriesSources>&) {
        return std::pair(s.open_move, s.open);
      });
  signal.set(false, app);
  if (hook) hook(moved, target, app);
}

}  // namespace

// A count of 0 means not loaded or not linked, and 1 is a copy on its own, so both show the plain
// name. With 3 the label is "3 sources" and the tooltip "Sources: 3 linked".
SourcesTriggerText sources_trigger_text(std::size_t linked_count) {
  if (linked_count < 2) return {"Sources", "Sources"};
  return {fmt::format("{} sources", linked_count), fmt::format("Sources: {} linked", linked_count)};
}

// Answers at least one row. A null list (still loading) or an empty one gives the page's own copy,
// marked preferred, so the dialog is never blank and such a row gets neither a prefer nor an
// unlink button.
std::vector<records::LinkedSeries> sources_linked_rows(
    const std::vector<records::LinkedSeries>* linked, const records::SourceId& source,
    const records::MangaId& manga, const std::optional<records::Manga>& series) {
  if (linked && !linked->empty()) return *linked;
  return {records::LinkedSeries{{source, manga}, series, true}};
}

fw::Entity<SeriesSources> new_series_sources(records::SourceId source, records::MangaId manga,
                                             MoveOpener open_move,
                                             std::weak_ptr<vorl::router::RouterState> router,
                                             fw::App& app) {
  const start::Services services = start::app_services(app);
  std::vector<ProviderSlot> slots;
  // There is a slot for the page's own source too; it simply never gets a request from
  // refresh_source_rows. The slot order is the provider order of the dialog and feeds the
  // candidates' element ids.
  for (const auto& provider : sources::kSearchProviders) {
    slots.push_back(new_provider_slot(provider, services, app));
  }
  // Has to come before the entity is built, because source and manga are moved into it there.
  auto linked =
      vorl::query::QueryObserver<data::LinkedKey, std::vector<records::LinkedSeries>>::observe(
          data::linked_query(source.text, manga.text, app), app);
  // The values are matched to the fields of SeriesSources by position, so a new or moved field has
  // to be mirrored here. The series starts out empty and is filled by set_series.
  return app.new_entity<SeriesSources>(SeriesSources{
      std::move(source), std::move(manga), std::move(slots), std::nullopt,
      vorl::use::create_bool_signal(false, app), std::move(linked),
      // The list shows what is stored, so a failed write says so in a toast.
      data::link_series_mutation(
          app, widgets::write_failure_toast<data::LinkPair>("Couldn't link the series")),
      data::unlink_series_mutation(
          app, widgets::write_failure_toast<data::SeriesPayload>("Couldn't unlink the series")),
      data::prefer_series_link_mutation(
          app, widgets::write_failure_toast<data::SeriesPayload>("Couldn't make the copy preferred")),
      std::move(open_move), std::move(router)});
}

void set_series(const fw::Entity<SeriesSources>& view, const records::Manga& series, fw::App& app) {
  view.update(app, [&](SeriesSources& s, fw::Context<SeriesSources>& cx) {
    // An equal record causes no redraw, so callers may pass the series repeatedly. A changed one
    // redraws but leaves the requests alone: results for the old title stay until Find is pressed
    // again.
    if (s.series && *s.series == series) return;
    s.series = series;
    cx.notify();
  });
}

void find_on_other_sources(const fw::Entity<SeriesSources>& view, fw::App& app) {
  // Read once, without subscribing: a later change of the setting does not repeat a search, it
  // applies from the next Find.
  const bool adult = settings::persisted_adult_content(app).get_untracked(app);
  view.update(app, [&](SeriesSources& s, fw::Context<SeriesSources>& cx) {
    if (!s.series) return;
    // The own source's slot is given no request, since a match there would not be another source.
    // The title goes through search_query_text first, so the text searched may differ from the one
    // shown.
    refresh_source_rows(s.slots, s.source.text, records::search_query_text(s.series->title),
                        adult, cx.app());
  });
}

fw::AnyElement SeriesSources::candidate_row(const records::Manga& candidate, std::size_t slot,
                                            std::size_t position, fw::Window& window,
                                            fw::Context<SeriesSources>& cx) {
  fw::App& app = cx.app();
  const auto& theme = vorl::theme::current_resolved_theme(cx);
  const auto self = cx.weak_entity();
  // Makes one id from slot and position: slot 2, position 3 gives 203. Ids stay distinct as long
  // as a slot shows at most 100 candidates; kSourcesCandidates is what bounds that.
  const auto index = static_cast<std::int64_t>(slot * 100 + position);
  const std::string on = candidate.title + " on " + std::string(slots[slot].provider.name);
  fw::Div buttons = fw::div().flex().gap(fw::rems(0.25f)).flex_none();
  // Without the page's series there is nothing to link or move.
  if (series) {
    // The handler holds copies of the mutation and both records. candidate refers into a list
    // local to render, which no longer exists when the click comes.
    const auto link_write = link;
    const auto pair = data::LinkPair{*series, candidate};
    Button link_button = vorl::components::button_on_click(
        small_button(fw::ElementId("sources-link", index), "Link"),
        [link_write, pair](const fw::ClickEvent&, fw::Window&, fw::App& a) {
          run_detached(link_write, pair, a);
        });
    link_button.icon = "i-lucide-link";
    link_button.accessible_label = "Link " + on;
    buttons.child(std::move(link_button).render(window, app));
  }
  // Moving also needs the hook; a panel created without one offers Link alone.
  if (series && open_move) {
    const auto moved = *series;
    Button move_button = vorl::components::button_on_click(
        small_button(fw::ElementId("sources-move", index), "Move"),
        [self, moved, candidate](const fw::ClickEvent&, fw::Window&, fw::App& a) {
          open_move_from_panel(self, moved, candidate, a);
        });
    move_button.icon = "i-lucide-arrow-right-left";
    move_button.accessible_label = "Move to " + on;
    buttons.child(std::move(move_button).render(window, app));
  }
  const std::string author = candidate.authors.empty() ? std::string() : candidate.authors.front();
  return source_row(&candidate, candidate.title, small_text(author, theme.text_muted),
                    fw::AnyElement(std::move(buttons)), window, app);
}

fw::AnyElement SeriesSources::render(fw::Window& window, fw::Context<SeriesSources>& cx) {
  fw::App& app = cx.app();
  const auto& theme = vorl::theme::current_resolved_theme(cx);
  const auto self = cx.weak_entity();
  const auto linked_data = linked->data(app);
  const std::size_t linked_count = linked_data ? linked_data->size() : 0;

  const SourcesTriggerText trigger_text = sources_trigger_text(linked_count);
  const auto open_signal = open;
  Button trigger =
      std::move(vorl::components::button_on_click(
                    new_button(fw::ElementId("series-sources-trigger"), trigger_text.label),
                    [open_signal](const fw::ClickEvent&, fw::Window&, fw::App& a) {
                      open_signal.set(true, a);
                    }))
          .with_icon("i-lucide-layers-2")
          .with_tooltip(trigger_text.tooltip)
          .with_color(ColorRole::Neutral)
          .with_variant(ColorVariant::Outline);
  // It stands in the series head's row of buttons, all of them large.
  trigger.size = ButtonSize::Lg;

  fw::Div out = fw::div().child(std::move(trigger).render(window, app));
  // The tracked read makes opening redraw the view. While closed, just the button is built, so the
  // signals and search data read below cost nothing and cause no redraws.
  if (!open.get(app)) return fw::AnyElement(std::move(out));

  // ---- Linked ----
  const auto rows = sources_linked_rows(linked_data.get(), source, manga, series);
  fw::Div linked_list = fw::div().flex().flex_col().gap(fw::rems(0.25f));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    const auto index = static_cast<std::int64_t>(i);
    // Marks the page's own copy, which gets no move or open button because it would lead back to
    // this page.
    const bool own = same_series(row.key, source, manga);
    // A linked copy without a stored record is named by its manga id, and the line below shows its
    // source key instead of a badge.
    const std::string label = row.manga ? row.manga->title : row.key.second.text;
    const std::string on = label + " on " + row.key.first.text;
    fw::Div controls = fw::div().flex().items_center().gap(fw::rems(0.25f)).flex_none();
    if (row.preferred) {
      controls.child(vorl::components::Badge{}
                         .with_label("Preferred")
                         .with_icon("i-lucide-star")
                         .with_color(ColorRole::Primary)
                         .with_variant(ColorVariant::Soft)
                         .with_size(1)
                         .render(window, app));
    } else {
      const auto prefer_write = prefer;
      const auto key = row.key;
      controls.child(
          std::move(vorl::components::button_on_click(
                        small_button(fw::ElementId("sources-prefer", index), "Make preferred"),
                        [prefer_write, key](const fw::ClickEvent&, fw::Window&, fw::App& a) {
                          run_detached(prefer_write, key, a);
                        }))
              .with_tooltip("Prefer " + on)
              .render(window, app));
    }
    // All four are needed: the row's record as the target, a copy other than the page's own, the
    // page's series as what is moved, and a hook to hand them to. The direction is from the page's
    // series to this row.
    if (row.manga && !own && series && open_move) {
      const auto target = *row.manga;
      const auto moved = *series;
      controls.child(
          std::move(vorl::components::button_on_click(
                        small_button(fw::ElementId("sources-move-linked", index), "Move here"),
                        [self, target, moved](const fw::ClickEvent&, fw::Window&, fw::App& a) {
                          open_move_from_panel(self, moved, target, a);
                        }))
              .with_tooltip("Move to " + on)
              .render(window, app));
    }
    if (!own) {
      // Needs just the key, so a copy whose record is missing can still be opened.
      Button open_button = small_button(fw::ElementId("sources-open", index), "");
      open_button.icon = "i-lucide-arrow-up-right";
      open_button.accessible_label = "Open " + on;
      controls.child(std::move(open_button)
                         .with_tooltip("Open " + on)
                         .with_link(series_route_path(row.key.first.text, row.key.second.text))
                         .render(window, app));
    }
    // A single row has nothing to be separated from. With two or more, the page's own copy can be
    // unlinked as well, since own is not checked here.
    if (rows.size() >= 2) {
      const auto unlink_write = unlink;
      const auto key = row.key;
      Button unlink_button = vorl::components::button_on_click(
          small_button(fw::ElementId("sources-unlink", index), ""),
          [unlink_write, key](const fw::ClickEvent&, fw::Window&, fw::App& a) {
            run_detached(unlink_write, key, a);
          });
      unlink_button.icon = "i-lucide-unlink";
      unlink_button.accessible_label = "Unlink " + on;
      controls.child(std::move(unlink_button).with_tooltip("Unlink " + on).render(window, app));
    }
    // The badge in a row of its own keeps its width instead of stretching across the column.
    fw::AnyElement second =
        row.manga ? fw::AnyElement(
                        fw::div().flex().child(vorl::components::Badge{}
                                                   .with_label(row.manga->attribution.source_name)
                                                   .with_color(ColorRole::Neutral)
                                                   .with_variant(ColorVariant::Soft)
                                                   .with_size(0)
                                                   .render(window, app)))
                  : fw::AnyElement(fw::div()
                                       .text_size(fw::rems(0.875f))
                                       .line_height(fw::LineHeight{fw::LineHeight::Unit::Rem, 1.0f})
                                       .text_color(theme.text_muted)
                                       .child(fw::text(row.key.first.text)));
    // The pointer goes into rows, which lives until render returns; source_row uses it during the
    // call and does not keep it.
    linked_list.child(source_row(row.manga ? &*row.manga : nullptr, label, std::move(second),
                                 fw::AnyElement(std::move(controls)), window, app));
  }

  // ---- On other sources ----
  const bool searched = std::ranges::any_of(
      slots, [&](const ProviderSlot& s) { return s.request.get(app).has_value(); });
  Button find = vorl::components::button_on_click(
      small_button(fw::ElementId("sources-find"), searched ? "Search again" : "Find"),
      [self](const fw::ClickEvent&, fw::Window&, fw::App& a) {
        if (auto strong = self.upgrade()) find_on_other_sources(*strong, a);
      });
  find.icon = "i-lucide-search";
  // find_on_other_sources does nothing without the series, so the button is disabled until
  // set_series has supplied it.
  find.disabled = !series;
  find.tooltip = "Find " + (series ? series->title : std::string()) + " on other sources";

  fw::Div body = fw::div().flex().flex_col().gap(fw::rems(1.0f));
  body.child(fw::div()
                 .flex()
                 .flex_col()
                 .gap(fw::rems(0.25f))
                 .child(fw::div()
                            .text_size(fw::rems(0.875f))
                            .line_height(fw::LineHeight{fw::LineHeight::Unit::Rem, 1.25f})
                            .font_weight(600)
                            .child(fw::text("Linked")))
                 .child(std::move(linked_list)));
  body.child(fw::div()
                 .flex()
                 .items_center()
                 .justify_between()
                 .child(fw::div()
                            .text_size(fw::rems(0.875f))
                            .line_height(fw::LineHeight{fw::LineHeight::Unit::Rem, 1.25f})
                            .font_weight(600)
                            .child(fw::text("On other sources")))
                 .child(std::move(find).render(window, app)));
  if (!searched) {
    body.child(fw::div()
                   .text_size(fw::rems(0.875f))
                   .line_height(fw::LineHeight{fw::LineHeight::Unit::Rem, 1.25f})
                   .text_color(theme.text_muted)
                   .child(fw::text("Searches the other sources for this title, to link the same "
                                   "series there.")));
  }
  if (series) {
    const records::SeriesRef own{source, manga};
    // Holds the keys of the rows shown above, so a copy already linked is not offered again. Once
    // a new link reaches the linked query, its candidate leaves the results on the next redraw and
    // a later match can take its place.
    std::vector<records::SeriesRef> linked;
    for (const auto& r : rows) linked.push_back(r.key);
    const auto next = [&](SeriesCursor& c) { return find_unlinked_series(own, linked, c); };
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
      const auto& search = slots[slot];
      // Skips the own source and providers not searched yet, which get no heading either. The read
      // is tracked, so a new request brings the block in.
      if (!search.request.get(app)) continue;
      const auto data = search.results->data(app);
      // The limit counts kept records per provider, after skipping. Data that has not loaded is
      // null and keeps nothing. A provider whose hits are all linked already therefore ends up as
      // "No match" although its search found something.
      const auto kept = kept_results(data.get(), next, kSourcesCandidates);
      const auto status = provider_search_status(search, !kept.empty(), app);
      fw::Div header =
          fw::div()
              .flex()
              .items_center()
              .gap(fw::rems(0.5f))
              .text_size(fw::rems(0.875f))
              .child(fw::div().font_weight(600).child(fw::text(std::string(search.provider.name))));
      // Found has no text, so a provider with candidates shows its name alone.
      if (const auto text = search_status_text(status); !text.empty()) {
        header.child(fw::div().text_color(theme.text_muted).child(fw::text(std::string(text))));
      }
      fw::Div block = fw::div().flex().flex_col().gap(fw::rems(0.25f)).child(std::move(header));
      // position counts the kept records, not the provider's hits, so a candidate's element id can
      // change when one before it is linked.
      for (std::size_t position = 0; position < kept.size(); ++position) {
        block.child(candidate_row(kept[position], slot, position, window, cx));
      }
      body.child(std::move(block));
    }
  }

  vorl::components::Modal modal =
      vorl::components::Modal(fw::ElementId("series-sources")).with_width(kSourcesDialogWidth);
  modal.title = "Sources";
  modal.description =
      "The same series on several sources: what you read on one counts on all, and it shows once "
      "in the history and on Cubari, opening on the preferred source.";
  // The modal works on the same signal the trigger sets and open_move_from_panel clears, so there
  // is one open state and no copy to keep in step.
  modal.open_model = vorl::components::signal_value_callbacks(open);
  modal.body.push_back(fw::AnyElement(std::move(body)));
  out.child(std::move(modal).render(window, app));
  return fw::AnyElement(std::move(out));
}

}  // namespace velpra::ui::pages::series
