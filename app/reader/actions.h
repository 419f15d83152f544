#pragma once
// The actions of the reader's controls that do more than call one operation: the fit select, the
// background tabs, the page slider, the group choice and downloading the open chapter. UI thread.

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "app/reader/reader.h"

namespace velpra::ui::reader {

inline constexpr std::array<velpra::settings::PageFit, 7> kFitSelectOrder = {
    velpra::settings::PageFit::LimitWidth,    velpra::settings::PageFit::LimitHeight,
    velpra::settings::PageFit::LimitAll,      velpra::settings::PageFit::StretchWidth,
    velpra::settings::PageFit::StretchHeight, velpra::settings::PageFit::StretchAll,
    velpra::settings::PageFit::Original};

// After a control's action the keys keep working: the focus goes back to the reader's root.
void focus_reader_root(const Reader& reader, fw::Window& window);

// Whether a button of the end card holds the focus while the card shows: the reader leaves it
// there, and Enter and Space press that button.
bool end_card_button_focused(const Reader& reader, const ReaderSettings& settings,
                             const fw::Window& window, fw::App& app);

// The fit select's option value ("0" to "6", an optional "+"); anything else is ignored.
void on_fit_select(Reader& reader, std::string_view value, fw::Window& window,
                   fw::Context<Reader>& cx);

// The background tabs: 0 system, 1 light, 2 dark; other indices are ignored.
void on_background_tabs(Reader& reader, std::size_t index, fw::Window& window,
                        fw::Context<Reader>& cx);

// The page slider's page number (1-based, truncated).
void on_page_slider(Reader& reader, float number, fw::Window& window, fw::Context<Reader>& cx);

// Reads the open chapter in `group` from now on; the route is replaced and the reader chooses the
// page (the place is kept for a group change).
void choose_group(Reader& reader, const std::string& group, fw::Context<Reader>& cx);

// A chapter the reader asks to have downloaded.
struct ChapterDownloadRequest {
  std::string source_id;
  std::string manga_id;
  std::string chapter_id;
  std::string group;
  friend bool operator==(const ChapterDownloadRequest&, const ChapterDownloadRequest&) = default;
};

// The application's download queue as the reader uses it.
class ChapterDownloadQueue {
 public:
  virtual ~ChapterDownloadQueue() = default;
  // Whether a job was queued (the queue takes no jobs of own files).
  virtual bool enqueue_chapter_download(const ChapterDownloadRequest& request, fw::App& app) = 0;
};

// Installs the queue the reader hands its chapters to (null: none).
void set_reader_download_queue(fw::App& app, std::shared_ptr<ChapterDownloadQueue> queue);
// The installed queue (null: none).
std::shared_ptr<ChapterDownloadQueue> reader_download_queue(fw::App& app);

// Queues the open chapter and says so; nothing for the user's own files, and no toast when no
// job was queued.
void download_from_reader(Reader& reader, fw::Context<Reader>& cx);

// Auto-scroll: off starts it running (hiding idle controls), running or paused turns it off.
void toggle_auto_scroll(Reader& reader, fw::Context<Reader>& cx);
// Running and paused swap; nothing while it is off.
void pause_auto_scroll(Reader& reader, fw::Context<Reader>& cx);
// The speed `steps` steps of a quarter faster (or slower), on a multiple of 5 from 20 to 1500.
std::uint16_t stepped_auto_scroll_speed(std::uint16_t speed, int steps);
// Writes the stepped speed into the reader's settings and the defaults.
void step_auto_scroll_speed(Reader& reader, int steps, fw::Context<Reader>& cx);

// Columns of the page overview on a stage this wide: a 132 px cell and a 16 px gap each, at
// least two.
std::size_t overview_columns(float stage_width);
// Opens the page overview on the row of the current page; every page is loaded while it is open.
void open_page_overview(Reader& reader, fw::Window& window, fw::Context<Reader>& cx);

// The chapter before the open one at its start; nothing on the first chapter.
void open_previous_chapter(Reader& reader, fw::Context<Reader>& cx);

// The page slider shown or hidden.
void toggle_page_rail(Reader& reader, fw::Context<Reader>& cx);
// The controls kept shown (no hide timer while kept), or left to hide again; shown either way.
void toggle_controls_pinned(Reader& reader, fw::Context<Reader>& cx);

// Switches to the webtoon layout, keeping the current page.
void open_webtoon_layout(Reader& reader, fw::Window& window, fw::Context<Reader>& cx);

}  // namespace velpra::ui::reader
