/*
 * Stores where the user is and how long they have read. A page change closes the running time
 * span, counts a turn and starts a delayed save; that save writes the reading time first and the
 * position second, and teardown does the same at once, without the delay. The two writes fail
 * differently: time is taken out of the reader before it is written and is not tried again, while
 * a refused position stays unsaved and is tried at the next save. With the reader incognito or
 * without a database neither is written.
 */
#include "app/reader/saving.h"

#include <cmath>
#include <limits>

#include "app/data/observed_queries.h"
#include "app/data/writes.h"
#include "app/reader/loads.h"
#include "app/reader/marks.h"
#include "framework/log/log.h"
#include "src/storage/library.h"
#include "src/storage/reading_time.h"
#include "ui-library/components/feedback/toast.h"
#include "ui-library/components/scroll_spring.h"
#include "ui-library/components/toasts/store.h"

namespace velpra::ui::reader {

namespace {

constexpr std::string_view kSavingLogTarget = "velpra::ui::reader";

// Holds the reader only weakly during the wait, so a pending save does not keep it alive; if it is
// gone by then, the update's failure is ignored.
fw::Task<void> progress_save_timer(fw::WeakEntity<Reader> self, fw::AsyncApp app) {
  co_await app.foreground().timer(kProgressSaveDelay);
  static_cast<void>(self.update(
      app, [](Reader& reader, fw::Context<Reader>& cx) { save_reading_progress(reader, cx); }));
}

// The outcome of a write of the position: the place written, nothing to write, or the
// storage's refusal.
struct PositionWrite {
  std::optional<std::pair<std::string, std::uint64_t>> written;
  std::optional<std::string> refused;
};

// Writes the position unless it is the one written last or the reader is incognito.
PositionWrite write_position(Reader& reader, fw::App& app) {
  const auto snapshot = progress_snapshot(reader, unix_now(app));
  if (!snapshot || reader.incognito || !reader.db) return {};
  std::pair<std::string, std::uint64_t> at{snapshot->chapter_id.text, snapshot->page_index};
  // The caller moves `last_saved` on only after a successful write. With page 4 of a chapter
  // stored, another save at page 4 writes nothing and one at page 5 does; had page 5 been refused,
  // the next save would try it again.
  if (reader.last_saved == at) return {};
  if (auto written = storage::upsert_reading_progress(*reader.db, *snapshot); !written) {
    std::string why = storage::display(written.error());
    fw::log::warn(kSavingLogTarget, "could not save the reading progress error={}", why);
    return {std::nullopt, std::move(why)};
  }
  return {std::move(at), std::nullopt};
}

// The next save tries again, but a place that keeps failing would be lost without a word: the
// user hears of it once, until a write goes through.
void tell_place_unsaved(Reader& reader, const std::string& why, fw::App& app) {
  if (std::exchange(reader.place_unsaved_told, true)) return;
  tell_write_refused("Couldn't save your place", why, app);
}

// The rest of the program hears of a position written.
void tell_position_written(fw::App& app) {
  data::invalidate_db_queries(app);
  data::nudge_sync_controllers(app);
}

}  // namespace

void tell_write_refused(std::string title, std::string why, fw::App& app) {
  auto toast = vorl::components::toast_with_description_owned(
      vorl::components::toast_titled_owned("", std::move(title)), std::move(why));
  toast.icon = "i-lucide-circle-alert";
  toast.color = vorl::theme::ColorRole::Error;
  vorl::components::add_toast(std::move(toast), app);
}

void tell_reading_time_unsaved(Reader& reader, std::string why, fw::App& app) {
  if (std::exchange(reader.reading_time_unsaved_told, true)) return;
  tell_write_refused("Couldn't save your reading time", std::move(why), app);
}

std::uint32_t whole_reading_seconds(float seconds) {
  const float rounded = std::round(seconds);
  // Written as a negation so that NaN, for which every comparison is false, also gives 0. Halves
  // round away from zero: 0.4 gives 0 and 2.5 gives 3.
  if (!(rounded > 0)) return 0;
  // As a float this bound is 4294967296, one more than the largest result. Values from there on
  // are capped, since converting them would be undefined; the next smaller float, 4294967040,
  // still fits.
  if (rounded >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(rounded);
}

// Adds the time since the last activity to the total and starts a new span at `now`. The first
// call has nothing to measure and only sets the start.
void close_reading_span(Reader& reader, fw::Instant now) {
  if (reader.last_activity_at) {
    // A `now` earlier than the last activity counts as no time, so the total cannot shrink.
    const fw::Duration gap = now > *reader.last_activity_at ? now - *reader.last_activity_at
                                                            : fw::Duration::zero();
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(gap);
    // A gap that reaches the limit is dropped whole, not cut down to it. Shorter ones are added as
    // whole seconds plus fraction, 2.5 s as 2 and 0.5.
    if (whole < kReadingGapLimit) {
      const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(gap - whole);
      reader.reading_seconds += static_cast<float>(whole.count()) +
                                static_cast<float>(nanos.count()) / 1'000'000'000.0f;
    }
  }
  reader.last_activity_at = now;
}

void save_reading_time(Reader& reader, fw::App& app) {
  // Both totals are emptied before the checks, so what was read incognito is discarded and cannot
  // be stored by a later save.
  const float seconds = std::exchange(reader.reading_seconds, 0.0f);
  const std::uint32_t pages = std::exchange(reader.pages_turned, 0);
  if (reader.incognito || !reader.db) return;
  const records::SeriesRef series{records::SourceId{reader.source_id},
                                  records::MangaId{reader.manga_id}};
  const std::uint32_t whole = whole_reading_seconds(seconds);
  auto written = storage::add_reading_time(*reader.db, series, unix_now(app), whole, pages);
  if (!written) {
    std::string why = storage::display(written.error());
    fw::log::warn(kSavingLogTarget, "could not save the reading time error={}", why);
    // That time is not written again, so the user hears of it, once until a write goes through.
    tell_reading_time_unsaved(reader, std::move(why), app);
    return;
  }
  // A write of zero seconds and zero pages stored nothing of the user's, so it does not count as
  // the success that allows another message.
  if (whole != 0 || pages != 0) reader.reading_time_unsaved_told = false;
}

void save_reading_progress(Reader& reader, fw::Context<Reader>& cx) {
  // The save this task was waiting for is being done now, so the reader no longer holds one.
  reader.save_task = fw::Task<void>();
  save_reading_time(reader, cx);
  auto write = write_position(reader, cx);
  if (write.refused) tell_place_unsaved(reader, *write.refused, cx);
  if (write.written) {
    reader.last_saved = std::move(*write.written);
    reader.place_unsaved_told = false;
    tell_position_written(cx);
  }
}

void note_page_changed(Reader& reader, std::uint32_t page, fw::Context<Reader>& cx) {
  const std::uint32_t old = std::exchange(reader.current_page, page);
  const bool changed = old != page;
  // Noting the same page again keeps the half being shown; only a different page starts at its
  // first half.
  if (changed) reader.split_second_half = false;
  const ReaderSettings settings = reader.settings.get_untracked(cx);
  if (settings.mode == velpra::settings::ReaderMode::Paged) reader.at_chapter_end = false;
  reader.wheel_accumulator = 0;
  // Until a first position is stored, even an unchanged page starts the timer, so a chapter opened
  // and left on its first page is saved too.
  if (changed || !reader.last_saved) {
    reader.save_task = cx.spawn([](fw::WeakEntity<Reader> self, fw::AsyncApp app) {
      return progress_save_timer(std::move(self), std::move(app));
    });
  }
  if (reader.open && reader.open->page_list) {
    const auto [start, end] = visible_page_range(reader, settings);
    static_cast<void>(start);
    // `end` is one past the last visible page: with 20 pages, showing the last two gives 20 and
    // marks the chapter read, even though `page` itself is 18.
    if (end >= reader.open->page_list->pages.size()) mark_chapter_read(reader, cx);
  }
  close_reading_span(reader, cx.app().now());
  if (changed) ++reader.pages_turned;
  schedule_page_loads(reader, cx);
  prefetch_next_chapter_page_list(reader, cx);
  preload_next_chapter_pages(reader, cx);
  cx.notify();
}

// Moving between the halves of a wide page counts as reading activity but not as a page turn, and
// it starts no save, as the stored position holds a page index and no half.
void show_wide_page_half(Reader& reader, bool second_half, bool reset_scroll,
                         fw::Context<Reader>& cx) {
  reader.split_second_half = second_half;
  if (reset_scroll) {
    // A smooth scroll still running would carry the new half away from its top.
    vorl::components::cancel_spring_scroll(cx, reader.scroll);
    // Only the vertical offset returns to the top; the horizontal one is kept.
    reader.scroll.set_offset({reader.scroll.offset().x, 0});
    reader.wheel_accumulator = 0;
  }
  close_reading_span(reader, cx.app().now());
  cx.notify();
}

void flush_reading_state(Reader& reader, fw::App& app) {
  // Only the first call does anything, so teardown reached twice does not write twice.
  if (std::exchange(reader.torn_down, true)) return;
  // Closed before the save, so that the stretch since the last page change is part of the time
  // written.
  close_reading_span(reader, app.now());
  save_reading_time(reader, app);
  // The reader and its context are going away: the place is written, and only a refusal is told.
  if (auto write = write_position(reader, app); write.refused) {
    tell_place_unsaved(reader, *write.refused, app);
  }
}

}  // namespace velpra::ui::reader
