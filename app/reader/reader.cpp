/*
 * Builds the reader for a route and keeps it in step with the route's chapter. create_reader
 * resolves the title's settings, assembles the Reader and calls open_chapter, which needs the
 * loaded series before it can find the chapter and choose a group and start page. A pages answer
 * then goes through take_pages_answer, which builds the page list and places the reader. Settings
 * run in a loop of their own: a change of the reader's `settings` signal runs an effect that
 * stores or erases the title's entry, and the effect shares the series format cell with
 * open_chapter. The reading place is written before another chapter replaces the open one, and
 * reading state is flushed on release and on quit.
 */
#include "app/reader/reader.h"

#include "app/data/observed_queries.h"
#include "app/data/queries.h"
#include "app/data/signal_follow.h"
#include "app/data/writes.h"
#include "app/reader/keys.h"
#include "app/reader/labels.h"
#include "app/reader/loads.h"
#include "app/reader/saving.h"
#include "app/reader/store/page_load.h"
#include "app/reader/timers.h"
#include "app/reader/view/root.h"
#include "app/routes/route_table.h"
#include "app/settings/persisted.h"
#include "app/shell/stand_in_band.h"
#include "app/start/library_stand_in.h"
#include "framework/element/div.h"
#include "framework/log/log.h"
#include "framework/window/render_alone.h"
#include "framework/window/window.h"
#include "framework/window/window_host.h"
#include "src/records/time.h"
#include "src/storage/history.h"
#include "src/storage/library.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/router/router.h"

namespace velpra::ui::reader {

namespace {

// Under the touch layout, leaving the reader leaves full screen too.
void leave_full_screen_on_release(const fw::Entity<Reader>& reader, fw::Window& window,
                                  fw::App& app) {
  // Checked once, as the reader is created: a layout that turns touch later does not add this
  // release handler.
  if (!vorl::components::touch_layout(app)) return;
  const auto handle = fw::window_handle_of(app, window);
  if (!handle) return;
  app.on_release(reader,
                 [handle = *handle](Reader&, fw::App& app) {
                   // Deferred so that the window is updated after the release callback has
                   // returned, not from inside it. The handle is captured by value because the
                   // `window` reference belongs to the call that created the reader.
                   app.defer([handle](fw::App& app) {
                     // A window that closed meanwhile has nothing to leave.
                     static_cast<void>(fw::update_window(
                         app, handle, [](fw::Window&, fw::PlatformWindow& native, fw::App&) {
                           // The platform call is a toggle, so without this test a windowed reader
                           // would enter full screen on leaving.
                           if (native.mode() == fw::WindowMode::Fullscreen) {
                             native.toggle_fullscreen();
                           }
                         }));
                   });
                 })
      .detach();
}

// The place, the history and the reading time this reading makes are lost with the in-memory
// stand-in: the reader says so as it opens, with the alert every page shows, until dismissed.
void announce_library_stand_in(fw::App& app) {
  const auto* stand_in = start::library_stand_in(app);
  if (stand_in == nullptr) return;
  shell::StandInText text = shell::stand_in_text(*stand_in);
  auto toast = vorl::components::toast_with_description_owned(
      vorl::components::toast_titled_owned("reader-library-stand-in", std::move(text.title)),
      std::move(text.description));
  toast.icon = "i-lucide-circle-alert";
  toast.color = vorl::theme::ColorRole::Error;
  toast.duration = 0;
  vorl::components::add_toast(std::move(toast), app);
}

constexpr std::string_view kReaderLogTarget = "velpra::ui::reader";

// The start page a saved position gives the chapter `chapter_id`: its page when it was saved in
// that chapter, else the first page.
std::uint32_t saved_start_page(const Reader& reader, std::string_view chapter_id) {
  // Without a database every chapter starts at its first page.
  if (!reader.db) return 0;
  const records::SeriesRef series{records::SourceId{reader.source_id},
                                  records::MangaId{reader.manga_id}};
  const auto saved = storage::get_reading_progress(*reader.db, series);
  if (!saved) {
    // A failed read costs the saved place but not the opening: it is logged and the chapter starts
    // at page 0.
    fw::log::warn(kReaderLogTarget, "could not read the reading progress error={}",
                  storage::display(saved.error()));
    return 0;
  }
  // The index is returned as it was saved, so it can lie past the end of a chapter that has since
  // become shorter; take_pages_answer clamps it once the page count is known.
  if (*saved && (*saved)->chapter_id.text == chapter_id) return (*saved)->page_index;
  return 0;
}

// Sync hears of the visit whatever the outcome of its write.
void record_history(Reader& reader, const records::Manga& manga, const records::Chapter& chapter,
                    fw::App& app) {
  // An incognito visit returns before the id is inserted, so the same chapter opened again with
  // incognito off is still recorded.
  if (reader.incognito || reader.recorded_history.contains(chapter.id.text)) return;
  // Marked before the write and whatever its result: a failed write is not tried again by this
  // reader, and coming back to the chapter adds no second visit.
  reader.recorded_history.insert(chapter.id.text);
  if (reader.db) {
    const auto written = storage::record_history_visit(*reader.db, manga, chapter.id,
                                                       chapter_display_title(chapter),
                                                       unix_now(app));
    if (!written) {
      fw::log::warn(kReaderLogTarget, "could not record the history error={}",
                    storage::display(written.error()));
    }
  }
  data::nudge_sync_controllers(app);
}

// Places the reader at `page` of a page list just built; reports it like any page change, which
// schedules the loads.
void place_at_start(Reader& reader, std::uint32_t page, fw::Context<Reader>& cx) {
  // A new page list starts on the first half of a split page, whatever half was showing before.
  reader.split_second_half = false;
  // Outside the paged mode the page also has to be scrolled to, so the anchor is left for the view
  // to carry out. It is set before the page change is reported.
  if (reader.settings.get_untracked(cx).mode != velpra::settings::ReaderMode::Paged) {
    reader.zoom.page_anchor = PageAnchor{page, 0};
  }
  note_page_changed(reader, page, cx);
}

// Steps 12 and 13 of opening: the pages answer, new or refreshed, becomes the page list.
void take_pages_answer(Reader& reader, fw::Context<Reader>& cx) {
  // Runs at the end of each open_chapter call that reaches a chapter, so it must cost little when
  // nothing is new. With no answer yet it returns and leaves any existing list alone.
  if (!reader.open || !reader.open->pages_query) return;
  OpenChapter& open = *reader.open;
  const auto answer = open.pages_query->data(cx);
  if (!answer) return;
  const auto entry = open.pages_query->entry(cx);
  // Answers are told apart by the addresses of the entry and the value, not by comparing pages; a
  // refresh that brings equal pages in a new value still counts as a new answer.
  const PagesAnswerId id{entry.get(), answer.get()};
  if (open.pages_seen == id && open.page_list) return;
  open.pages_seen = id;
  // A refresh with the same page count keeps the slots, the running loads and the reader's place,
  // and swaps in the new page records. Failed pages go back to NotLoaded so that
  // schedule_page_loads can try them with the fresh records. With a different count the old slots
  // no longer match the pages by index, so the whole list is rebuilt below.
  if (open.page_list && open.page_list->pages.size() == answer->pages.size()) {
    open.page_list->pages = answer->pages;
    for (PageSlot& slot : open.page_list->slots) {
      if (std::holds_alternative<PageSlot::Failed>(slot.state)) slot.state = PageSlot::NotLoaded{};
    }
    schedule_page_loads(reader, cx);
    return;
  }
  const ReaderSettings settings = reader.settings.get_untracked(cx);
  const PageLoadOptions flags = page_load_flags(reader, settings);
  const std::size_t count = answer->pages.size();
  PageList list;
  // `pages`, `slots` and `reload_marks` run in parallel by page index and must keep the same
  // length.
  list.pages = answer->pages;
  list.slots.assign(count, PageSlot{});
  list.reload_marks.assign(count, false);
  list.load_trim = flags.trim;
  list.load_edges = flags.edges;
  list.answer_flag = answer->downloaded;
  // Replacing an earlier list also destroys its `loads` map, which cancels the loads still running
  // for the old pages.
  open.page_list = std::move(list);
  if (count == 0) {
    // No page to stand on: nothing is read, saved or marked, and no load starts.
    schedule_page_loads(reader, cx);
    return;
  }
  // The empty list has returned above, so `count - 1` cannot wrap. A start page past the end lands
  // on the last one: start page 11 of 8 pages gives min(11, 7) = 7, while `start_at_end` gives 7
  // directly.
  const auto last = static_cast<std::uint32_t>(count - 1);
  place_at_start(reader, open.start_at_end ? last : std::min(open.start_page, last), cx);
}

}  // namespace

// The pointers lead into `reader` itself, so they hold only while that reader stays where it is.
std::array<const vorl::use::Signal<bool>*, 8> overlay_flags(const Reader& reader) {
  return {&reader.settings_open,      &reader.jump_open,         &reader.shortcuts_open,
          &reader.overview_open,      &reader.chapters_menu_open, &reader.actions_menu_open,
          &reader.display_menu_open, &reader.group_menu_open};
}

bool any_overlay_open(const Reader& reader, fw::App& app) {
  // In the loop `get` stands left of `||`; the other way round, the first open flag would
  // short-circuit the reads after it and leave them untracked.
  bool open = false;
  // Every flag is read, so a change of any of them renders the reader again.
  for (const auto* flag : overlay_flags(reader)) open = flag->get(app) || open;
  return open;
}

std::int64_t unix_now(const fw::App& app) {
  // Floor rounds towards the past on both sides of 1970: 1.9 s gives 1, and -0.5 s gives -1, which
  // the next line turns into 0.
  const auto seconds =
      std::chrono::floor<std::chrono::seconds>(app.wall_now().time_since_epoch()).count();
  return seconds < 0 ? 0 : static_cast<std::int64_t>(seconds);
}

std::optional<records::ReadingProgress> progress_snapshot(const Reader& reader,
                                                          std::int64_t now_unix) {
  // Also keeps `count - 1` below from wrapping on an empty list. The index is clamped to the list:
  // current page 9 with 6 pages is saved as 5.
  if (!reader.open || !reader.open->page_list || reader.open->page_list->pages.empty())
    return std::nullopt;
  const auto count = static_cast<std::uint32_t>(reader.open->page_list->pages.size());
  return records::ReadingProgress{.source_id = records::SourceId{reader.source_id},
                                  .manga_id = records::MangaId{reader.manga_id},
                                  .chapter_id = reader.open->chapter.id,
                                  .page_index = std::min(reader.current_page, count - 1),
                                  .page_count = count,
                                  .updated_at_unix = now_unix};
}

void open_chapter(Reader& reader, fw::Context<Reader>& cx) {
  // This read and the series read below are tracked, so a new route or a loaded series runs the
  // view, and with it this function, again.
  const ReaderQuery query = reader.route.get(cx);
  const auto series = reader.series_query ? reader.series_query->data(cx) : nullptr;
  // A title with settings of its own never learns the format: its baseline stays the defaults.
  if (series && !reader.settings_settled) {
    // The format cell is filled before `settings` is set, because that set runs the effect that
    // calls store_title_settings. The effect then computes the same baseline, finds the settings
    // equal to it and keeps no entry. With the cell still empty, the adapted settings could differ
    // from the baseline and be stored as if chosen for this title.
    reader.settings_settled = true;
    *reader.series_format = series->manifest.manga.format;
    const ReaderSettings matched =
        title_baseline(reader.default_settings.get_untracked(cx), series->manifest.manga.format);
    if (matched != reader.settings.get_untracked(cx)) reader.settings.set(matched, cx);
  }
  if (!series) return;

  const auto& chapters = series->manifest.chapters;
  const auto found = std::find_if(chapters.begin(), chapters.end(),
                                  [&](const records::Chapter& c) { return c.id.text == query.chapter; });
  // The chapter that was open stays in `reader.open`; only the id that could not be found is
  // noted.
  if (found == chapters.end()) {
    reader.missing_chapter = query.chapter;
    return;
  }
  reader.missing_chapter.reset();
  const records::Chapter& chapter = *found;
  // Position in the manifest's own chapter order. It is stored when a chapter opens, not refreshed
  // while the same one stays open.
  const auto chapter_index = static_cast<std::uint32_t>(found - chapters.begin());

  std::optional<std::string> group;
  // The route's group counts only when this chapter has it; otherwise the choice falls to
  // pick_chapter_group with the reader's preferred group.
  if (query.group && chapter.groups.contains(*query.group)) {
    group = *query.group;
  } else {
    group = pick_chapter_group(chapter, reader.preferred_group);
  }
  // A chapter with no group to read is reported like one that is not in the series, undoing the
  // reset above.
  if (!group) {
    reader.missing_chapter = query.chapter;
    return;
  }

  data::PagesKey key{reader.source_id, reader.manga_id, chapter.id.text, *group};
  // The key holds source, series, chapter and group but not the page, so a route change of the
  // page alone does not reopen the chapter. It also makes repeated calls cheap.
  if (!reader.open || reader.open->pages_key != key) {
    // Worked out while `reader.open` still holds the old chapter: the same chapter under another
    // key means that just the group changed.
    const bool group_only = reader.open && reader.open->chapter.id == chapter.id;
    // The old chapter's place is written before anything of the new one is read.
    if (reader.open) save_reading_progress(reader, cx);
    OpenChapter next;
    next.chapter = chapter;
    next.group = *group;
    next.pages_key = key;
    next.chapter_index = chapter_index;
    // The route counts pages from 1 and uses 0 for the end: page 5 gives start page 4, and page 0
    // sets `start_at_end`, which is resolved when the page count arrives.
    if (query.page) {
      next.start_at_end = *query.page == 0;
      next.start_page = *query.page == 0 ? 0 : *query.page - 1;
    } else if (group_only) {
      // Another group's version of the chapter continues at the same page number; if it has fewer
      // pages, take_pages_answer clamps it. This must read `current_page` before it is reset
      // below.
      next.start_page = reader.current_page;
    } else {
      next.start_page = saved_start_page(reader, chapter.id.text);
    }

    reader.next_preloads.clear();
    // Taken out of the reader whether or not it fits. If it was bound to this very chapter and
    // group, its query carries on and may already hold the answer; otherwise it is dropped here
    // and a new query starts.
    std::shared_ptr<PagesObserver> ahead = std::exchange(reader.next_pages_query, nullptr);
    if (ahead && ahead->bound_key() == key) {
      next.pages_query = std::move(ahead);
    } else {
      next.pages_query = data::observe_pages_query(
          data::pages_query(reader.source_id, reader.manga_id, chapter, *group, cx), cx);
    }

    record_history(reader, series->manifest.manga, chapter, cx);

    // Destroys the old chapter along with its page list and running loads. The new one has no
    // `pages_seen`, so even an answer that a reused observer already holds is taken as new.
    reader.open = std::move(next);
    // A placeholder until place_at_start reports the real page. The strip measurements and the
    // scroll offset below belong to the old chapter's pages and are cleared with it.
    reader.current_page = 0;
    reader.at_chapter_end = false;
    reader.wheel_accumulator = 0;
    reader.zoom.page_tops.clear();
    reader.zoom.page_heights.clear();
    reader.zoom.page_widths.clear();
    reader.strip_height = 0;
    reader.strip_width = 0;
    reader.scroll.set_offset({0, 0});
  }
  // Outside the block above, because answers also arrive or refresh while the same chapter stays
  // open. After a reused query it can build the page list in the same call.
  take_pages_answer(reader, cx);
}

std::optional<std::string> reader_title_key(std::string_view source_id, std::string_view manga_id) {
  // The key's first separator ends the source id, so only a source id holding one can give the
  // key of another title.
  if (source_id.find('\x1f') != std::string_view::npos) return std::nullopt;
  // Without the refusal above, source `a` with manga `b␟c` and source `a␟b` with manga `c` would
  // both get the key `a␟b␟c`, where ␟ stands for the separator.
  return velpra::settings::title_settings_key(source_id, manga_id);
}

void store_title_settings(const std::string& key, const ReaderSettings& chosen,
                          const vorl::use::Signal<ReaderSettings>& defaults,
                          const vorl::use::Signal<ReaderSettingsByTitle>& by_title,
                          const SeriesFormatCell& format, fw::App& app) {
  // The same baseline that open_chapter applies, so settings the reader adapted by itself are not
  // mistaken for a choice. `format` must point to a cell, though the cell may be empty.
  const ReaderSettings adapted = title_baseline(defaults.get_untracked(app), *format);
  const bool as_defaults = chosen == adapted;
  // In place: the map's readers hear of every change of the title's settings, also one that
  // leaves its entry as it was.
  by_title.update(app, [&](ReaderSettingsByTitle& map) {
    // With no entry, the title's next reader copies the defaults as they are then; an entry would
    // hold it to today's values.
    if (as_defaults) {
      map.erase(key);
    } else {
      map.insert_or_assign(key, chosen);
    }
  });
}

namespace {

// Runs the per-title settings step inside an update of the reader after each change of
// `settings`; once the reader is released the next change ends the watch quietly.
vorl::use::EffectDisposer forward_to_reader(fw::WeakEntity<Reader> reader,
                                            const vorl::use::Signal<ReaderSettings>& settings,
                                            std::string key,
                                            vorl::use::Signal<ReaderSettings> default_settings,
                                            vorl::use::Signal<ReaderSettingsByTitle> by_title,
                                            SeriesFormatCell format, fw::App& app) {
  return ui::data::forward_signal_to_entity(
      std::move(reader), settings,
      [key = std::move(key), default_settings = std::move(default_settings),
       by_title = std::move(by_title), format = std::move(format)](
          Reader&, const ReaderSettings& changed, fw::Context<Reader>& cx) {
        store_title_settings(key, changed, default_settings, by_title, format, cx.app());
      },
      app);
}

}  // namespace

TitleSettings resolve_title_settings(std::string_view source_id, std::string_view manga_id,
                                     fw::WeakEntity<Reader> reader, fw::App& app) {
  auto default_settings = settings::reader_settings_setting(app);
  auto by_title = settings::persisted_reader_settings_by_title(app);
  const auto key = reader_title_key(source_id, manga_id);
  // Stays empty both when the title has no entry and when it can have no key; either way the
  // reader starts from the defaults.
  std::optional<ReaderSettings> own;
  if (key) {
    by_title.with_untracked(app, [&](const ReaderSettingsByTitle& map) {
      if (auto found = map.find(*key); found != map.end()) own = found->second;
    });
  }
  // The entry or the defaults are copied into a signal of the reader's own, so changing them here
  // does not write the defaults. The format cell is created even for a settled title, because
  // store_title_settings dereferences it.
  TitleSettings title{
      .settings = vorl::use::Signal<ReaderSettings>(
          own ? *own : default_settings.get_untracked(app), app),
      .settled = own.has_value(),
      .format = std::make_shared<std::optional<records::MangaFormat>>(),
      .remembering = {}};
  // The effect receives the same cell that the Reader will hold, which is how it sees the format
  // open_chapter fills in later. A title without a key gets no effect, and its changes last as
  // long as this reader.
  if (key) {
    // Inside an update of the reader; once it is released the next change ends the watch.
    title.remembering = forward_to_reader(std::move(reader), title.settings, *key,
                                          default_settings, by_title, title.format, app);
  }
  return title;
}

fw::AnyElement Reader::render(fw::Window& window, fw::Context<Reader>& cx) {
  return render_reader_root(*this, window, cx);
}

fw::Entity<Reader> create_reader(const RouteContext& route, fw::Window& window, fw::App& app) {
  // A tall page shows from its first tile while the others are written.
  fw::set_image_loaders(app, page_picture_loaders());
  auto reader = app.new_entity<Reader>([&](fw::Context<Reader>& cx) {
    auto route_query = reader_query_signal(*route.router, app);
    auto loaded_series = loaded_series_handle(route, route_name(Route::Reader{}))->observer;
    // Read untracked: the source and manga taken here stay fixed for the reader's whole life,
    // while later chapter changes come through the `route` signal.
    const ReaderQuery opened = route_query.get_untracked(app);
    auto series_state =
        data::observe_series_state_query(data::series_query(opened.source, opened.manga, app), app);

    fw::FocusHandle focus;
    window.focus(focus);

    // The Reader is still being built at this point, so the effect can be given only a weak handle
    // to it.
    TitleSettings title =
        resolve_title_settings(opened.source, opened.manga, cx.weak_entity(), app);
    // Read now, because `title.settings` is moved into the Reader below.
    const bool rail_shown = title.settings.get_untracked(app).show_page_rail;

    start::Services services = start::app_services(app);
    // Copies of the storage pointer go to the queue and to `db`, and the loader captures its own
    // copy of the services, all before `services` is moved into the Reader.
    auto storage = services.storage;
    auto db_queue = std::make_shared<ReaderDbQueue>(storage, app.background());
    PageLoader loader = [services](PageRequest request, PageLoadOptions options,
                                   fw::AsyncApp async) {
      return load_reader_page(std::move(request), services, options, async.background());
    };
    // Each call makes a separate signal, so the overlays open and close independently.
    auto off = [&] { return vorl::use::create_bool_signal(false, app); };
    // Must be known before open_chapter runs below, since record_history decides by it whether the
    // first visit is written.
    const bool incognito = settings::incognito_setting(app).get_untracked(app);

    return Reader{
        .router = route.router,
        .route = std::move(route_query),
        .series_query = std::move(loaded_series),
        .series_state_query = std::move(series_state),
        .source_id = opened.source,
        .manga_id = opened.manga,
        .services = std::move(services),
        .db = std::move(storage),
        .db_queue = std::move(db_queue),
        .page_loader = std::move(loader),
        .incognito = incognito,
        .settings = std::move(title.settings),
        .default_settings = settings::reader_settings_setting(app),
        .settings_settled = title.settled,
        .series_format = std::move(title.format),
        .settings_effect = std::move(title.remembering),
        .responsive = vorl::components::touch_layout(app),
        .focus = std::move(focus),
        .jump_input = vorl::components::new_input_state_with_str(app, kJumpPlaceholder),
        .overview_focus = {std::nullopt, vorl::use::Signal<std::size_t>(0, app)},
        .last_turn_at = app.now(),
        .last_wheel_at = app.now(),
        .settings_open = off(),
        .jump_open = off(),
        .shortcuts_open = off(),
        .overview_open = off(),
        .chapters_menu_open = off(),
        .actions_menu_open = off(),
        .display_menu_open = off(),
        .group_menu_open = off(),
        .page_rail_shown = rail_shown,
    };
  });
  leave_full_screen_on_release(reader, window, app);
  announce_library_stand_in(app);
  // Leaving the reader writes what it still holds; the quit hook below covers the app closing
  // while the reader is open.
  app.on_release(reader, [](Reader& r, fw::App& app) { flush_reading_state(r, app); }).detach();
  reader.update(app, [](Reader& r, fw::Context<Reader>& cx) {
    // The weak handle keeps the hook from prolonging the reader's life, and a failed update on a
    // released reader is ignored. The queue is captured on its own so that it can be waited for
    // even then. The flush comes before the wait, so that jobs it queues are waited for too.
    r.quit_flush = cx.app().on_app_quit([self = cx.weak_entity(), queue = r.db_queue](fw::App& app) {
      static_cast<void>(
          self.update(app, [](Reader& r, fw::Context<Reader>& cx) { flush_reading_state(r, cx); }));
      return wait_for_queued_jobs(queue);
    });
    // Done here and not left to the first render, so the pages query starts at once if the series
    // is already loaded.
    open_chapter(r, cx);
    restart_controls_hide_timer(r, cx);
  });
  return reader;
}

fw::AnyView reader_route_handler(const RouteContext& route, fw::Window& window, fw::App& app) {
  fw::Entity<Reader> reader = create_reader(route, window, app);
  // The route draws it cached and nothing around it reads it: a turn renders the reader alone,
  // the shell and the title bar around it replayed.
  fw::render_alone(app, reader.id());
  return fw::AnyView(reader);
}

}  // namespace velpra::ui::reader
