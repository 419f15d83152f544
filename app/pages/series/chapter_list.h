#pragma once
// The series page's chapter list: one long-lived view drawing the visible chapters in a virtual
// list of 60 px rows (an optional header above them scrolls with the rows), and one row view per
// chapter shown, kept by chapter index. The list turns the page's series, state and visible rows
// into the rows' texts and their shared context, each rebuilt only when the object it comes from
// is a new one: a render with the same three objects does no per-chapter work. UI thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/pages/series/series_texts.h"
#include "app/services/download_queue_state.h"
#include "framework/app/app.h"
#include "framework/element/element.h"
#include "framework/window/scroll.h"
#include "framework/window/view.h"
#include "src/records/library_records.h"
#include "src/records/payloads.h"
#include "ui-library/components/virtual_list.h"

namespace velpra::ui::pages::series {

using SeriesData = std::shared_ptr<const records::Series>;
using StateData = std::shared_ptr<const records::SeriesState>;
using VisibleRows = std::shared_ptr<const std::vector<std::size_t>>;
// Marks chapters of the page's series read (true) or unread; returns at once.
using MarkChaptersRead =
    std::shared_ptr<const std::function<void(std::vector<records::ChapterId>, bool, fw::App&)>>;

inline constexpr float kChapterRowHeight = 60;
inline constexpr float kChapterToolbarHeight = 56;

// What every row of one list draws from; replaced whole when the series or state changes.
struct ChapterRowContext {
  std::string source;
  std::string manga;
  SeriesData series;
  StateData state;
  std::shared_ptr<const std::vector<ChapterRowTexts>> texts;
  MarkChaptersRead mark_read;
  // How many of the first i chapters are read, for i = 0…n: a row's menu counts its earlier
  // chapters without walking the list.
  std::shared_ptr<const std::vector<std::uint32_t>> read_before;
};

// What one row shows, computed on each of its renders.
struct RowStatus {
  const ChapterRowTexts* texts = nullptr;
  std::optional<records::DownloadStatus> download;  // the first record of the chapter
  bool read = false;
  bool current = false;  // the saved reading position is in this chapter
  bool notice = false;   // the series is shown as last saved
  bool queued = false;   // the download queue runs or holds this chapter
};
RowStatus row_status(const ChapterRowContext& context, std::size_t chapter,
                     const services::DownloadQueueState& queue);

struct ChapterRowView {
  std::size_t chapter_index = 0;
  std::shared_ptr<const ChapterRowContext> context;

  fw::AnyElement render(fw::Window& window, fw::Context<ChapterRowView>& cx);
};

// Gives the row the list's new context and draws it again.
void set_row_context(ChapterRowView& row, fw::Context<ChapterRowView>& cx,
                     std::shared_ptr<const ChapterRowContext> context);

// "Up to here": marks the chapters from the first up to and including `index` whose read state is
// not `read`, in series order, with one call of `mark`. Nothing when no chapter before `index`
// differs (the row's menu offers it only then).
void mark_earlier_chapters(const records::Series& series, const records::SeriesState& state,
                           const MarkChaptersRead& mark, std::size_t index, bool read,
                           fw::App& app);

// The row of chapter `index` with its context menu.
fw::AnyElement render_chapter_row(std::size_t index, const RowStatus& status,
                                  const ChapterRowContext& context, fw::Window& window, fw::App& app);

struct ChapterList {
  std::string source;
  std::string manga;
  MarkChaptersRead mark_read;
  std::shared_ptr<vorl::components::RowCache<std::size_t, ChapterRowView>> rows =
      std::make_shared<vorl::components::RowCache<std::size_t, ChapterRowView>>();
  vorl::components::ScrollAreaHandle scroll;
  // The view drawn above the rows and its height; drawn again whenever it scrolls back in.
  std::optional<std::pair<float, fw::AnyView>> header;
  struct Input {
    SeriesData series;
    StateData state;
    VisibleRows visible;
  };
  std::optional<Input> current;
  SeriesData texts_of;  // the series the texts were built from (held, so its address stays its)
  std::shared_ptr<const std::vector<ChapterRowTexts>> texts;
  std::shared_ptr<const ChapterRowContext> context;
  std::uint64_t texts_built = 0;  // how many times the texts were built, for tests

  fw::AnyElement render(fw::Window& window, fw::Context<ChapterList>& cx);
};

fw::Entity<ChapterList> new_chapter_list(std::string source, std::string manga,
                                         MarkChaptersRead mark_read, fw::App& app);

// Hands the list the page's data; true when anything changed (then it draws again).
bool update_chapter_list(ChapterList& list, fw::Context<ChapterList>& cx, SeriesData series,
                         StateData state, VisibleRows visible);
// The list draws `header` above its rows, `head_height` + the toolbar's 56 px high.
void set_chapter_list_header(ChapterList& list, float head_height, fw::AnyView header);
void clear_chapter_list_header(ChapterList& list);

// How many chapter row views this process has made, for benchmarks (UI thread).
std::uint64_t chapter_row_views_made();

// `view` in a full-width box exactly `height` px high.
fw::AnyElement fixed_height_header(fw::AnyView view, float height);

}  // namespace velpra::ui::pages::series
