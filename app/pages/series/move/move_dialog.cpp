/*
 * Runs a two-step dialog that moves a series' reading to a series on another source. While
 * `picked` is empty it draws a search and the library's look-alikes; once a series is picked, its
 * details load, a snapshot of them (`MoveTarget`) is counted in the background, and Move acts on
 * that same snapshot. Snapshots are compared by pointer, so a count or a click made for an older
 * one is not applied to a newer one. Storage work runs on background tasks whose results come back
 * through `cx.update`. `open_move_dialog` has to run first, since nothing is drawn without
 * `series`.
 */
#include "app/pages/series/move/move_dialog.h"

#include <fmt/format.h>

#include <mutex>
#include <utility>

#include "app/data/observed_queries.h"
#include "app/data/page_follow.h"
#include "app/data/writes.h"
#include "app/pages/series/hero.h"
#include "app/routes/route_query.h"
#include "app/settings/persisted.h"
#include "app/start/services.h"
#include "app/widgets/write_failure.h"
#include "base/text/code_points.h"
#include "base/text/white_space.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "src/records/time.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/data_display/badge.h"
#include "ui-library/components/forms/switch.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/input/input.h"
#include "ui-library/components/overlay/modal.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/router/router.h"
#include "ui-library/theme/design.h"
#include "ui-library/use/debounce.h"

namespace velpra::ui::pages::series {

namespace {

using vorl::components::Button;
using vorl::components::new_button;
using vorl::theme::ColorRole;
using vorl::theme::ColorVariant;

// The order here is the order of the result sections and feeds the row ids. The hint in `render`
// names the three sources by hand, so a change here needs one there too.
constexpr std::array<std::string_view, 3> kMoveProviders{"mangadex", "weebcentral", "mangakatana"};

// The receipt of one move, taken out by the first Undo.
struct UndoCell {
  // Guards `receipt`, because each click on Undo spawns its own `run_undo` over the same cell. A
  // mutex can't be copied, which is why the cell is shared through a pointer.
  std::mutex lock;
  std::optional<storage::MoveUndo> receipt;
};

// Does nothing once the router is gone: the tasks that call this can outlast it, so they hold it
// weakly.
void go_to_series(const std::weak_ptr<vorl::router::RouterState>& router,
                  const records::SeriesRef& key, fw::App& app) {
  if (auto live = router.lock()) {
    live->navigate(series_route_path(key.first.text, key.second.text),
                   vorl::router::HistoryMode::push(), app);
  }
}

void show_alert(std::string title, std::string description, fw::App& app) {
  widgets::show_write_failure(title, std::move(description), app);
}

// Undoes one move on a background task, then refreshes the views and reports the answer. The
// parameters are taken by value because the coroutine's frame has to own them after the caller has
// returned.
fw::Task<void> run_undo(std::shared_ptr<UndoCell> cell,
                        std::weak_ptr<vorl::router::RouterState> router, fw::AsyncApp cx) {
  std::optional<storage::MoveUndo> receipt;
  {
    std::lock_guard guard(cell->lock);
    // Taking the receipt and emptying the cell happen under one lock, so of two quick clicks the
    // first gets the receipt and the second finds nothing and ends below. The receipt is not put
    // back after a failure.
    receipt = std::exchange(cell->receipt, std::nullopt);
  }
  if (!receipt) co_return;
  const auto db = cx.update([](fw::App& app) { return start::app_services(app).storage; });
  if (!db) co_return;
  // Copied before the receipt is moved into the background lambda, as the navigation at the end
  // still needs it.
  const records::SeriesRef old_series = receipt->source;
  fw::Task<std::expected<bool, storage::StorageError>> undo = cx.background().spawn(
      [db = *db, receipt = std::move(*receipt)] { return storage::undo_move(*db, receipt); });
  const auto outcome = co_await std::move(undo);
  static_cast<void>(cx.update([&](fw::App& app) {
    // Whatever the answer, the views read the library again: a refusal means it changed.
    data::invalidate_db_queries(app);
    data::nudge_sync_controllers(app);
    if (!outcome) {
      // Three answers are told apart: an error from storage, `false` when the undo was refused,
      // and `true` when it was done, which leads back to the series that was moved away from.
      show_alert("Couldn't undo the move", storage::display(outcome.error()), app);
    } else if (!*outcome) {
      show_alert("The move can't be undone any more",
                 "The series changed since it was moved, and undoing would lose that.", app);
    } else {
      go_to_series(router, old_series, app);
    }
  }));
}

void show_moved_toast(const MoveTarget& target, storage::MoveUndo receipt,
                      std::weak_ptr<vorl::router::RouterState> router, fw::App& app) {
  // The cell is shared by the click handler and the tasks it spawns, so the receipt stays
  // reachable for as long as either holds it.
  auto cell = std::make_shared<UndoCell>();
  cell->receipt = std::move(receipt);
  vorl::components::ToastAction undo;
  undo.label = "Undo";
  undo.on_click = std::make_shared<const vorl::components::ToastActionClick>(
      [cell, router](fw::Window&, fw::App& a) {
        // This lambda is not a coroutine itself: it calls `run_undo`, which copies the cell and
        // the router into its own frame, so the lambda's captures need not outlive the call.
        a.spawn([cell, router](fw::AsyncApp cx) { return run_undo(cell, router, cx); }).detach();
      });
  auto toast = vorl::components::toast_with_description_owned(
      vorl::components::toast_titled_owned(
          "", fmt::format("Moved to {}", target.manga.attribution.source_name)),
      target.manga.title);
  toast.color = ColorRole::Success;
  toast.icon = "i-lucide-arrow-right-left";
  toast.actions.push_back(std::move(undo));
  vorl::components::add_toast(std::move(toast), app);
}

// Carries out the move that `start_move` allowed: it writes on a background task, then, back in
// the app, frees the dialog, refreshes the views and either shows the error or goes to the new
// series with an Undo toast. `series`, `target` and `keep` are fixed at the click, so later
// changes in the dialog don't affect a running move.
fw::Task<void> run_move_task(fw::WeakEntity<MoveDialog> dialog, records::SeriesRef series,
                             std::shared_ptr<const MoveTarget> target, bool keep,
                             vorl::use::Signal<bool> open,
                             std::weak_ptr<vorl::router::RouterState> router, fw::AsyncApp cx) {
  const auto db = cx.update([](fw::App& app) { return start::app_services(app).storage; });
  if (!db) co_return;
  fw::Task<std::expected<storage::MoveUndo, storage::StorageError>> move =
      cx.background().spawn([db = *db, series, target, keep] {
        // Built from the same snapshot that was counted, so the chapters moved against are the
        // ones the confirm step described. The snapshot is shared and const, so the background
        // task can read it without a copy being made first.
        const records::ParsedManifest manifest{target->manga, target->chapters};
        return storage::move_series(*db, series, manifest, keep, records::unix_now_seconds());
      });
  auto outcome = co_await std::move(move);
  static_cast<void>(cx.update([&](fw::App& app) {
    // If the dialog is gone, this update is skipped and the rest still runs, since the library has
    // to be read again either way.
    static_cast<void>(dialog.update(app, [](MoveDialog& d, fw::Context<MoveDialog>& c) {
      // Cleared on success and failure alike; left set, it would keep the Move button disabled and
      // `start_move` would refuse every later move, even after the dialog is opened again.
      d.moving = false;
      c.notify();
    }));
    // Whatever the answer, the views read the library again and the sync is told.
    data::invalidate_db_queries(app);
    data::nudge_sync_controllers(app);
    if (!outcome) {
      show_alert("Couldn't move the series", storage::display(outcome.error()), app);
      // The dialog stays open with its pick and its count, so the user can press Move again.
      return;
    }
    open.set(false, app);
    go_to_series(router, records::series_ref(target->manga), app);
    // Comes last because it takes the receipt out of `outcome`.
    show_moved_toast(*target, std::move(*outcome), router, app);
  }));
}

// Works out what a move to `target` would carry over and stores the answer in the dialog. `render`
// starts it after putting the same `target` in `counting`, which is how the result finds out
// whether it is still wanted.
fw::Task<void> run_count_task(fw::WeakEntity<MoveDialog> dialog,
                              std::shared_ptr<storage::LibraryDatabase> db,
                              records::SeriesRef series, std::shared_ptr<const MoveTarget> target,
                              fw::AsyncApp cx) {
  fw::Task<std::expected<storage::CarryOver, storage::StorageError>> count =
      cx.background().spawn([db, series, target] {
        const records::ParsedManifest manifest{target->manga, target->chapters};
        return storage::preview_move(*db, series, manifest);
      });
  auto outcome = co_await std::move(count);
  static_cast<void>(cx.update([&](fw::App& app) {
    static_cast<void>(dialog.update(app, [&](MoveDialog& d, fw::Context<MoveDialog>& c) {
      // Another pick, the Back button or newer details may have replaced `counting` while this
      // ran; the late result is then dropped instead of being shown for the wrong snapshot.
      if (d.counting != target) return;
      if (outcome) {
        d.count = MoveCount{target, *outcome};
      } else {
        // A failure is stored as a count too. `render` then sees this snapshot as counted and
        // doesn't start over on each draw, while `move_allowed` still refuses the move because
        // there is no value.
        d.count = MoveCount{target, std::unexpected(storage::display(outcome.error()))};
      }
      // Cleared after `count` has taken the snapshot. One of the two must hold it, or
      // `current_move_target` would make a new one and the counting would begin again.
      d.counting = nullptr;
      c.notify();
    }));
  }));
}

// A candidate's row: its cover, its title over a wrapping line of its source's badge and muted
// notes, and its "Choose" button when it has one.
fw::AnyElement move_series_row(fw::ElementId id, const records::Manga& candidate,
                               std::vector<std::string> notes, std::optional<Button> choose,
                               fw::Window& window, fw::App& app) {
  const auto& theme = vorl::theme::current_resolved_theme(app);
  const std::string& source = candidate.attribution.source_name;
  // A flex item doesn't shrink below its content by default; the zero minimum width here and on
  // the notes lets a long note be cut off instead of widening the row.
  auto facts = fw::div().flex().flex_wrap().items_center().gap(fw::rems(0.5f)).min_w(fw::px(0));
  facts.child(vorl::components::Badge{}
                  .with_label(source)
                  .with_color(ColorRole::Neutral)
                  .with_variant(ColorVariant::Soft)
                  .with_size(0)
                  .render(window, app));
  for (std::string& note : notes) {
    facts.child(fw::div()
                    .truncate()
                    .min_w(fw::px(0))
                    .text_size(fw::rems(0.75f))
                    .text_color(theme.text_muted)
                    .child(fw::text(std::move(note))));
  }
  // The cover has a fixed 40 px and doesn't shrink, so a narrow dialog takes the space from the
  // text column, whose title is clamped to two lines.
  auto row =
      fw::div()
          .id(std::move(id))
          .flex()
          .items_center()
          .gap(fw::rems(0.75f))
          .py(fw::rems(0.25f))
          .child(fw::div()
                     .w(fw::px(40))
                     .flex_none()
                     .child(cover_image(candidate.cover, 40, window, app)))
          .child(fw::div()
                     .flex()
                     .flex_col()
                     .flex_1()
                     .min_w(fw::px(0))
                     .gap(fw::rems(0.25f))
                     .child(fw::div()
                                .line_clamp(2)
                                .text_size(fw::rems(0.875f))
                                .line_height(fw::LineHeight{fw::LineHeight::Unit::Rem, 1.25f})
                                .font_weight(500)
                                .child(fw::text(clean_title_text(candidate.title))))
                     .child(std::move(facts)));
  // The confirm step passes no button, as its row shows the series already chosen.
  if (choose) {
    row.child(std::move(*choose)
                  .with_color(vorl::theme::ColorRole::Neutral)
                  .with_variant(vorl::theme::ColorVariant::Outline)
                  .render(window, app));
  }
  return fw::AnyElement(std::move(row));
}

// The notes under a look-alike's title: how far it was read, and whether it is almost surely the
// same series.
std::vector<std::string> lookalike_notes(const LibraryLookalike& found) {
  std::vector<std::string> notes;
  // An entry without chapter counts gets no reading note; with 12 read out of 40 the note is "12
  // of 40 read".
  if (const auto& counts = found.entry.chapters) {
    notes.push_back(fmt::format("{} of {} read", counts->read, counts->total));
  }
  // The list starts at 0.6 and this note at 0.85: a look-alike scoring 0.7 is listed without it,
  // one scoring 0.9 gets it.
  if (found.score >= kAlsoInLibraryThreshold) notes.emplace_back("Probably the same");
  return notes;
}

// A section's heading: the label in semibold and, when given, the status beside it.
fw::AnyElement move_section_heading(std::string label, std::string_view status,
                                    const vorl::theme::ResolvedTheme& theme) {
  fw::Div row = fw::div().flex().items_center().gap(fw::rems(0.5f)).text_size(fw::rems(0.75f));
  row.child(fw::div().font_weight(600).child(fw::text(std::move(label))));
  if (!status.empty()) {
    row.child(fw::div().text_color(theme.text_muted).child(fw::text(std::string(status))));
  }
  return fw::AnyElement(std::move(row));
}

// A row's "Choose": picks the row's series.
Button move_choose_button(fw::ElementId id, const records::Manga& candidate,
                          const fw::WeakEntity<MoveDialog>& dialog) {
  // The handler keeps its own copy of the candidate, because the list the row was drawn from is
  // local to one render. It holds the dialog weakly and does nothing once that is gone.
  Button choose = vorl::components::button_on_click(
      new_button(std::move(id), "Choose"),
      [dialog, candidate](const fw::ClickEvent&, fw::Window&, fw::App& a) {
        if (auto d = dialog.upgrade()) pick_move_target(*d, candidate, a);
      });
  // The visible label is the same on each row, so the accessible one names the title and the
  // source to tell the buttons apart.
  choose.accessible_label =
      "Move to " + candidate.title + " on " + candidate.attribution.source_name;
  return choose;
}

fw::AnyElement move_library_row(std::size_t index, const LibraryLookalike& found,
                                const fw::WeakEntity<MoveDialog>& dialog, fw::Window& window,
                                fw::App& app) {
  const auto n = static_cast<std::int64_t>(index);
  return move_series_row(fw::ElementId("move-library", n), found.entry.manga,
                         lookalike_notes(found),
                         move_choose_button(fw::ElementId("move-library-choose", n),
                                            found.entry.manga, dialog),
                         window, app);
}

// `id` is the index within the provider plus 100 times the provider's position.
fw::AnyElement move_result_row(std::int64_t id, const records::Manga& result,
                               const fw::WeakEntity<MoveDialog>& dialog, fw::Window& window,
                               fw::App& app) {
  std::vector<std::string> notes;
  // Shows the first author alone, and no note when the list is empty. The name comes from a
  // source, so it goes through the same clean-up as a title.
  if (!result.authors.empty()) notes.push_back(clean_title_text(result.authors.front()));
  return move_series_row(fw::ElementId("move-result", id), result, std::move(notes),
                         move_choose_button(fw::ElementId("move-choose", id), result, dialog),
                         window, app);
}

// The confirm step's body: the picked series with the loading of its chapters, the counting or
// its failure, what carries over, and the keep switch.
fw::AnyElement carries_over_panel(MoveDialog& dialog, const records::Manga& series,
                                  const records::Manga& picked,
                                  const std::shared_ptr<const MoveTarget>& target,
                                  fw::Window& window, fw::App& app) {
  using namespace vorl::components;
  const auto& theme = vorl::theme::current_resolved_theme(app);
  fw::Div body = fw::div().flex().flex_col().gap(fw::rems(1.0f));
  // Stays while there is no snapshot, which means the details are still on their way. A failed
  // load does give a snapshot, one with `loaded` false, and its text then comes from
  // `move_target_summary`.
  std::string summary = "Loading its chapters…";
  if (target) summary = move_target_summary(*target);
  body.child(move_series_row(fw::ElementId("move-target"), picked, {std::move(summary)},
                             std::nullopt, window, app));

  fw::Div lines = fw::div().flex().flex_col().gap(fw::rems(0.25f));
  lines.child(move_section_heading("WHAT CARRIES OVER", {}, theme));
  // Captures by reference, so it must not be kept beyond this function.
  const auto line = [&](bool carried, std::string text) {
    return fw::AnyElement(
        fw::div()
            .flex()
            .items_center()
            .gap(fw::rems(0.375f))
            .text_size(fw::rems(0.875f))
            .child(Icon(carried ? "i-lucide-circle-check" : "i-lucide-circle-minus")
                       .size(14)
                       .color(carried ? theme.text_body : theme.text_muted)
                       .render(window, app))
            .child(fw::text(std::move(text))));
  };
  const auto& count = dialog.count;
  // Compared by pointer: a count for an earlier snapshot of the same series doesn't qualify, and
  // the panel shows the counting text until the new one is in. The same text shows while the
  // details load.
  const bool counted = target && count && count->target == target;
  if (!counted) {
    lines.child(fw::div()
                    .text_size(fw::rems(0.875f))
                    .text_color(theme.text_muted)
                    .child(fw::text("Counting what carries over…")));
  } else if (!count->result) {
    lines.child(line(false, "Couldn't count what carries over: " + count->result.error()));
  } else {
    for (auto& l : carry_over_lines(*count->result, picked.attribution.source_name, series.title,
                                    series.attribution.source_name)) {
      lines.child(line(l.carried, std::move(l.text)));
    }
    // Without the switch, `keep` still goes along with the move, holding the `false` that
    // `open_move_dialog` gave it unless it was switched before.
    if (count->result->library) {
      Switch keep_switch = new_switch(fw::ElementId("move-keep"));
      keep_switch.label = "Keep " + series.attribution.source_name + "'s copy in the library";
      keep_switch.description = "Off, it leaves the library once its reading has moved.";
      keep_switch.bound_value = signal_value_callbacks(dialog.keep);
      lines.child(std::move(keep_switch).render(window, app));
    }
  }
  body.child(std::move(lines));
  return fw::AnyElement(std::move(body));
}

}  // namespace

std::vector<LibraryLookalike> move_library_matches(const records::Duplicates& duplicates,
                                                   const records::Manga& series,
                                                   float threshold) {
  return find_library_lookalikes(series, duplicates, threshold);
}

std::shared_ptr<const records::Series> picked_move_target(MoveDialog& dialog, fw::App& app) {
  if (!dialog.picked) return nullptr;
  return dialog.details->data(app);
}

std::string clean_title_text(std::string_view text) {
  const std::string kept = text::without_controls(text);
  // Control characters go first so they don't use up the limit, and trimming comes last so a space
  // left at the cut goes too. With a limit of 3, "ab cd" would be cut to "ab " and returned as
  // "ab".
  return std::string(text::trim_white_space(text::first_code_points(kept, kMoveRowTextLimit)));
}

fw::Entity<MoveDialog> new_move_dialog(std::weak_ptr<vorl::router::RouterState> router,
                                       fw::App& app) {
  const start::Services services = start::app_services(app);
  std::vector<ProviderSlot> providers;
  for (const auto key : kMoveProviders) {
    // A key that has no search provider is skipped, so `providers` can be shorter than the list
    // and later ones move up a position.
    if (const auto provider = sources::find_search_provider(key)) {
      providers.push_back(new_provider_slot(*provider, services, app));
    }
  }
  // The target's details are fetched with the adult-content setting as it is now.
  const bool adult = settings::persisted_adult_content(app).get_untracked(app);
  // The link between picking and loading: `pick_move_target` sets this signal, and the follower
  // created below keeps the details observer on the series it names.
  vorl::use::Signal<std::optional<records::SeriesRef>> target(std::nullopt, app);
  auto details = data::new_series_observer(app);
  auto follow = data::follow_move_target(details, target, services, adult, app);
  // The follower is handed to the observer's drop hook, so it lives as long as the observer and is
  // disposed of with it.
  details->set_on_drop([follow = std::move(follow)]() mutable { follow.dispose(); });
  // The initializers are matched to the fields by position, so a field added to or moved in
  // `MoveDialog` has to be added or moved here as well. `search` starts as null because its
  // callbacks need a handle to the dialog, which doesn't exist yet.
  auto dialog = app.new_entity<MoveDialog>(MoveDialog{
      std::nullopt, std::nullopt, vorl::use::create_bool_signal(false, app), std::move(providers),
      std::move(details), std::move(target), std::nullopt, nullptr, std::nullopt,
      vorl::components::new_input_state_with_str(app, "Title to search for"), nullptr,
      data::observe_duplicates_query(data::duplicates_query(app), app),
      vorl::use::create_bool_signal(false, app), false, std::move(router), adult});
  // The dialog owns `search`, whose callbacks lead back to the dialog; a strong handle in them
  // would form a cycle that keeps both alive.
  const fw::WeakEntity<MoveDialog> weak = dialog.downgrade();
  auto search = std::make_shared<widgets::DebouncedSearch>(widgets::DebouncedSearch{
      vorl::use::debounce_new<std::string>(kMoveSearchDelay, std::nullopt,
                                           [weak](std::string text, fw::App& a) {
                                             if (auto d = weak.upgrade()) {
                                               run_move_search(*d, text, a);
                                             }
                                           }),
      [weak](std::string text, fw::App& a) {
        if (auto d = weak.upgrade()) run_move_search(*d, text, a);
      }});
  dialog.update(app,
                [&](MoveDialog& d, fw::Context<MoveDialog>&) { d.search = std::move(search); });
  return dialog;
}

// Moves the dialog between its steps: a series leads to the confirm step, an empty value back to
// the search. The old count is dropped together with the pick, and clearing `counting` makes a
// count still under way discard its result. The search text and results are left alone.
void pick_move_target(const fw::Entity<MoveDialog>& dialog,
                      const std::optional<records::Manga>& picked, fw::App& app) {
  dialog.update(app, [&](MoveDialog& d, fw::Context<MoveDialog>& cx) {
    d.picked = picked;
    d.count.reset();
    d.counting = nullptr;
    d.count_task.reset();
    // An equal key tells nobody: the details observer stays on the query it has.
    d.target.set(picked ? std::optional(records::series_ref(*picked)) : std::nullopt, cx.app());
    cx.notify();
  });
}

// Prepares the dialog for `series` and shows it: former results are cleared, the title becomes the
// search text, and the step follows from `picked`. `open` is set last, after the rest of the state
// is in place.
void open_move_dialog(const fw::Entity<MoveDialog>& dialog, const records::Manga& series,
                      const std::optional<records::Manga>& picked, fw::App& app) {
  // The handles are taken out and used after this update has ended, because `pick_move_target`
  // below starts an update of the same dialog.
  const auto [query, search, keep, open] =
      dialog.update(app, [&](MoveDialog& d, fw::Context<MoveDialog>& cx) {
        for (auto& provider : d.providers) provider.request.set(std::nullopt, cx.app());
        d.series = series;
        // `moving` stays: a move still running must finish before another can start.
        return std::tuple(d.query, d.search, d.keep, d.open);
      });
  vorl::components::update_input_text(query, app, series.title);
  // Drops a search still waiting from earlier typing, which would otherwise run against the newly
  // opened series. It follows the text change so that anything that change set off is dropped as
  // well.
  vorl::use::debounce_cancel(search->debounced);
  keep.set(false, app);
  std::optional<records::Manga> target = picked;
  // A series can't be moved to itself; given as its own target, it is ignored and the dialog opens
  // on the search step.
  if (target && records::series_ref(*target) == records::series_ref(series)) target.reset();
  pick_move_target(dialog, target, app);
  open.set(true, app);
}

void run_move_search(const fw::Entity<MoveDialog>& dialog, const std::string& text, fw::App& app) {
  const std::string_view trimmed = text::trim_white_space(text);
  // Blank text leaves the earlier requests in place, so emptying the field doesn't clear the
  // results below it.
  if (trimmed.empty()) return;
  // Read again at each search, unlike the value for the target's details, which is fixed when the
  // dialog is created.
  const bool adult = settings::persisted_adult_content(app).get_untracked(app);
  dialog.update(app, [&](MoveDialog& d, fw::Context<MoveDialog>& cx) {
    const std::string own = d.series ? d.series->attribution.source.text : std::string();
    refresh_source_rows(d.providers, own, records::search_query_text(trimmed), adult, cx.app());
  });
}

// Gives the snapshot the confirm step works on, or null while nothing is picked or the details are
// loading. It returns the same pointer for as long as the details object stays the same, provided
// the caller stores a new snapshot in `counting` as `render` does. Once the details are replaced
// by another object, it returns a new snapshot.
std::shared_ptr<const MoveTarget> current_move_target(MoveDialog& d, fw::App& app) {
  if (!d.picked) return nullptr;
  const auto data = picked_move_target(d, app);
  if (!data) {
    const auto entry = d.details->entry(app);
    // Missing data means either loading or a failed load; a failure alone goes on, so that the
    // panel can still say what carries over for the series picked.
    if (!entry || entry->state().get(app).status != vorl::query::QueryStatus::Error) return nullptr;
  }
  // A target counted or being counted serves while it was made from these very details; after
  // a failure, the picked series alone (picking anew drops every count).
  const auto serves = [&](const std::shared_ptr<const MoveTarget>& target) {
    return target && (data ? target->details == data : !target->loaded);
  };
  if (d.count && serves(d.count->target)) return d.count->target;
  if (serves(d.counting)) return d.counting;
  // After a failed load the snapshot has no chapters and `loaded` is false, which keeps
  // `move_allowed` from accepting it.
  if (!data) return std::make_shared<const MoveTarget>(MoveTarget{*d.picked, {}, false, nullptr});
  return std::make_shared<const MoveTarget>(
      MoveTarget{data->manifest.manga, data->manifest.chapters, true, data});
}

// True for a snapshot whose chapters loaded and whose own count succeeded. The button's state and
// `start_move` share this test.
bool move_allowed(const MoveDialog& d, const std::shared_ptr<const MoveTarget>& target) {
  return target && target->loaded && d.count && d.count->target == target &&
         d.count->result.has_value();
}

// Checks everything again at the click, since the button's handler holds the snapshot of the draw
// it came from and the details may have changed after it.
void start_move(const fw::Entity<MoveDialog>& dialog, std::shared_ptr<const MoveTarget> target,
                fw::App& app) {
  dialog.update(app, [&](MoveDialog& d, fw::Context<MoveDialog>& cx) {
    // A target the details have moved on from is counted anew before it may be moved to.
    if (!d.series || d.moving || !move_allowed(d, target) ||
        current_move_target(d, cx.app()) != target) {
      return;
    }
    // Set before the task is spawned, so a second click finds it and returns.
    d.moving = true;
    cx.notify();
    // The task is detached and holds the dialog weakly, so closing the dialog doesn't stop a move
    // under way. `keep` is read here, once.
    cx.app()
        .spawn([weak = cx.weak_entity(), series = records::series_ref(*d.series), target,
                keep = d.keep.get_untracked(cx.app()), open = d.open,
                router = d.router](fw::AsyncApp async) {
          return run_move_task(weak, series, target, keep, open, router, async);
        })
        .detach();
  });
}

fw::AnyElement MoveDialog::render(fw::Window& window, fw::Context<MoveDialog>& cx) {
  using namespace vorl::components;
  fw::App& app = cx.app();
  // Nothing is laid out while the dialog is closed, and the code below may rely on `series` being
  // set.
  if (!series || !open.get(app)) return fw::AnyElement(fw::div());
  const auto& theme = vorl::theme::current_resolved_theme(cx);
  const auto self = cx.weak_entity();
  const auto entity = cx.entity();
  fw::Div body = fw::div().flex().flex_col().gap(fw::rems(1.0f));
  fw::Div footer = fw::div().flex().justify_end().gap(fw::rems(0.5f)).w_full();
  std::string title;

  if (!picked) {
    title = "Move " + series->title + " to another source";
    Input input = new_input(fw::ElementId("move-query"), query);
    input.icon = "i-lucide-search";
    input.placeholder = "Title to search for";
    input.aria_label = "Title to search for";
    input.full_width = true;
    // Typing and the button share this one search object: typing goes through its delay, while the
    // button hands it to `move_search_now`.
    const auto delayed = search;
    input.on_change = std::make_shared<const InputChangeCallback>(
        [delayed](const SharedText& text, fw::Window&, fw::App& a) {
          vorl::use::debounce_call(delayed->debounced, std::string(*text), a);
        });
    const auto query_state = query;
    Button search_now =
        button_on_click(new_button(fw::ElementId("move-search"), "Search"),
                        [query_state, delayed](const fw::ClickEvent&, fw::Window&, fw::App& a) {
                          widgets::move_search_now(query_state, *delayed, a);
                        });
    search_now.accessible_label = "Search other sources";
    body.child(fw::div()
                   .flex()
                   .gap(fw::rems(0.5f))
                   .child(fw::div().flex_1().child(std::move(input).render(window, app)))
                   .child(std::move(search_now).render(window, app)));

    // The section is left out until the duplicates data is there, and also when nothing reaches
    // the threshold.
    if (const auto library = duplicates->data(app)) {
      auto found = move_library_matches(*library, *series, kMoveLookalikeThreshold);
      // The list is sorted best first, so the cut takes off the weakest matches.
      if (found.size() > kMoveLookalikesShown) found.resize(kMoveLookalikesShown);
      if (!found.empty()) {
        fw::Div section = fw::div().flex().flex_col().gap(fw::rems(0.25f));
        section.child(move_section_heading("IN YOUR LIBRARY", {}, theme));
        for (std::size_t i = 0; i < found.size(); ++i) {
          section.child(move_library_row(i, found[i], self, window, app));
        }
        body.child(std::move(section));
      }
    }

    bool any_section = false;
    const auto own = records::series_ref(*series);
    for (std::size_t p = 0; p < providers.size(); ++p) {
      const auto& provider = providers[p];
      // A source without a request hasn't been searched since the dialog opened and gets no
      // section; with none searched, the hint below shows instead.
      if (!provider.request.get(app)) continue;
      any_section = true;
      const auto data = provider.results->data(app);
      const auto kept = kept_results(
          data.get(), [&](SeriesCursor& c) { return find_other_series(own, c); },
          kMoveResultsShown);
      const auto status = provider_search_status(provider, !kept.empty(), app);
      fw::Div section = fw::div().flex().flex_col().gap(fw::rems(0.25f));
      section.child(move_section_heading(std::string(provider.provider.name),
                                         search_status_text(status), theme));
      for (std::size_t i = 0; i < kept.size(); ++i) {
        // Keeps ids apart across sources: the third result of the second source gets 2 + 100 * 1 =
        // 102. This holds as long as a source shows at most 100 rows.
        section.child(move_result_row(static_cast<std::int64_t>(i + 100 * p), kept[i], self,
                                      window, app));
      }
      body.child(std::move(section));
    }
    if (!any_section) {
      body.child(fw::div()
                     .text_size(fw::rems(0.875f))
                     .text_color(theme.text_muted)
                     .child(fw::text("Search MangaDex, WeebCentral and MangaKatana for the title, "
                                     "as written above or as you change it.")));
    }
    const auto open_signal = open;
    footer.child(button_on_click(new_button(fw::ElementId("move-cancel"), "Cancel"),
                                 [open_signal](const fw::ClickEvent&, fw::Window&, fw::App& a) {
                                   open_signal.set(false, a);
                                 })
                     .with_color(ColorRole::Neutral)
                     .with_variant(ColorVariant::Outline)
                     .render(window, app));
  } else {
    title = "Move " + series->title + " to " + picked->attribution.source_name + "?";
    const auto target = current_move_target(*this, app);
    // A count is due for a snapshot not yet counted nor being counted.
    if (target && (!count || count->target != target) && counting != target) {
      // The snapshot goes into `counting` during this very draw, so the next draw gets it back
      // from `current_move_target` and doesn't start a second count. The result arrives with its
      // own notify.
      count.reset();
      counting = target;
      const auto db = start::app_services(app).storage;
      count_task = app.spawn(
          [weak = self, db, key = records::series_ref(*series), target](fw::AsyncApp async) {
            return run_count_task(weak, db, key, target, async);
          });
    }

    body.child(carries_over_panel(*this, *series, *picked, target, window, app));

    // Returns to the search step with its text and results as they were, because clearing the pick
    // doesn't touch them.
    Button back = button_on_click(new_button(fw::ElementId("move-back"), "Back"),
                                  [self](const fw::ClickEvent&, fw::Window&, fw::App& a) {
                                    if (auto d = self.upgrade()) {
                                      pick_move_target(*d, std::nullopt, a);
                                    }
                                  });
    back.accessible_label = "Back to the series to move to";
    footer.child(std::move(back)
                     .with_color(ColorRole::Neutral)
                     .with_variant(ColorVariant::Outline)
                     .render(window, app));
    // Only against chapters that loaded; enabled once they were counted.
    if (target && target->loaded) {
      // After a failed load there is no Move button at all, which leaves Back and closing the
      // dialog.
      Button confirm =
          button_on_click(new_button(fw::ElementId("move-confirm"), "Move"),
                          [entity, target](const fw::ClickEvent&, fw::Window&, fw::App& a) {
                            start_move(entity, target, a);
                          });
      confirm.leading_icon = "i-lucide-arrow-right-left";
      confirm.loading = moving;
      // Disabled while a move runs, even one started before the dialog was reopened for another
      // series, as `moving` belongs to the dialog and not to the series.
      confirm.disabled = moving || !move_allowed(*this, target);
      footer.child(std::move(confirm).render(window, app));
    }
  }

  Modal modal = Modal(fw::ElementId("move-series")).with_width(kMoveDialogWidth);
  modal.title = std::move(title);
  modal.description =
      "Its reading carries over by chapter number. Nothing else on either source "
      "changes.";
  // Bound to the same signal that Cancel and a finished move set to false. Closing keeps the pick
  // and the count; the next `open_move_dialog` replaces them.
  modal.open_model = signal_value_callbacks(open);
  modal.body.push_back(fw::AnyElement(std::move(body)));
  modal.footer = fw::AnyElement(std::move(footer));
  return std::move(modal).render(window, app);
}

}  // namespace velpra::ui::pages::series
