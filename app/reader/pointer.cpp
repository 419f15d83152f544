#include "app/reader/pointer.h"

#include "app/reader/timers.h"

namespace velpra::ui::reader {

void reveal_controls(Reader& reader, fw::Context<Reader>& cx) {
  if (reader.distraction_free || reader.hide_everything) return;
  if (!reader.controls_visible) {
    reader.controls_visible = true;
    cx.notify();
  }
  restart_controls_hide_timer(reader, cx);
}

void hide_controls_if_idle(Reader& reader, fw::Context<Reader>& cx) {
  if (!reader.settings.get_untracked(cx).auto_hide_controls || !reader.controls_visible ||
      reader.controls_pinned || reader.pointer_over_controls)
    return;
  reader.controls_visible = false;
  reader.controls_task = fw::Task<void>();
  cx.notify();
}

void toggle_distraction_free(Reader& reader, fw::Context<Reader>& cx) {
  const bool was = reader.distraction_free;
  reader.distraction_free = !was;
  reader.controls_visible = was;
  reader.pointer_over_controls = false;
  if (was) {
    restart_controls_hide_timer(reader, cx);
  } else {
    reader.controls_task = fw::Task<void>();
  }
  cx.notify();
}

}  // namespace velpra::ui::reader
