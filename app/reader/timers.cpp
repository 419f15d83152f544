/*
 * Runs the reader's delayed changes as coroutines that sleep on the foreground executor and then
 * act through the reader's weak handle. The hide and click timers live in fields of the reader, so
 * assigning an empty or new task drops the one that was waiting. The retry timer is detached
 * instead, and so checks on waking that its work still applies. A click that brings the controls
 * back also starts the hide timer.
 */
#include "app/reader/timers.h"

#include "app/reader/store/page_store.h"

namespace velpra::ui::reader {

namespace {

fw::Task<void> controls_hide_timer(fw::WeakEntity<Reader> self, fw::AsyncApp app) {
  co_await app.foreground().timer(kControlsHideDelay);
  static_cast<void>(self.update(app, [](Reader& reader, fw::Context<Reader>& cx) {
    // These conditions are read when the delay ends, not when it began; if one of them holds, the
    // controls stay and no new wait starts here.
    if (reader.pointer_over_controls || any_overlay_open(reader, cx) || !reader.controls_visible)
      return;
    reader.controls_visible = false;
    cx.notify();
  }));
}

fw::Task<void> single_click_timer(fw::WeakEntity<Reader> self, fw::AsyncApp app) {
  co_await app.foreground().timer(kSingleClickDelay);
  static_cast<void>(self.update(app, [](Reader& reader, fw::Context<Reader>& cx) {
    // This very task: it goes on to its end and is freed there.
    reader.click_task = fw::Task<void>();
    if (reader.distraction_free) return;
    reader.controls_visible = !reader.controls_visible;
    reader.pointer_over_controls = false;
    if (reader.controls_visible) {
      restart_controls_hide_timer(reader, cx);
    } else {
      reader.controls_task = fw::Task<void>();
    }
    cx.notify();
  }));
}

fw::Task<void> retry_clear_timer(fw::WeakEntity<Reader> self, fw::AsyncApp app,
                                 data::PagesKey key) {
  co_await app.foreground().timer(kRetryClearDelay);
  static_cast<void>(self.update(app, [&](Reader& reader, fw::Context<Reader>& cx) {
    // Another chapter may have been opened during the delay; the key captured at the start tells
    // them apart.
    if (!reader.open || reader.open->pages_key != key || !reader.open->page_list) return;
    PageList& list = *reader.open->page_list;
    if (list.retry.empty()) return;
    const auto summary = page_load_summary(list.retry, list.slots);
    // With 3 pages on the list and only 2 settled, the list stays as it is.
    if (!summary || summary->settled != list.retry.size()) return;
    list.retry.clear();
    cx.notify();
  }));
}

}  // namespace

void restart_controls_hide_timer(Reader& reader, fw::Context<Reader>& cx) {
  if (!reader.settings.get_untracked(cx).auto_hide_controls || reader.controls_pinned) {
    reader.controls_task = fw::Task<void>();
    return;
  }
  reader.controls_task = cx.spawn([](fw::WeakEntity<Reader> self, fw::AsyncApp app) {
    return controls_hide_timer(std::move(self), std::move(app));
  });
}

void start_single_click_timer(Reader& reader, fw::Context<Reader>& cx) {
  reader.click_task = cx.spawn([](fw::WeakEntity<Reader> self, fw::AsyncApp app) {
    return single_click_timer(std::move(self), std::move(app));
  });
}

void cancel_single_click(Reader& reader) { reader.click_task = fw::Task<void>(); }

void start_retry_clear_timer(Reader& reader, fw::Context<Reader>& cx) {
  if (!reader.open) return;
  cx.spawn([key = reader.open->pages_key](fw::WeakEntity<Reader> self, fw::AsyncApp app) {
      return retry_clear_timer(std::move(self), std::move(app), key);
    }).detach();
}

}  // namespace velpra::ui::reader
