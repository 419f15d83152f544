#pragma once
// The reader's frame: the root element every frame starts from (the reader's keys, focus and
// background, covering the whole window), the status the reader shows while the chapter cannot
// be shown (series or page list failed, the chapter missing, loading, no pages), and once the
// pages are known the stage followed by the reader's controls and dialogs. Also the provisional
// page size. UI thread only.

#include <array>
#include <string_view>

#include "app/reader/reader.h"
#include "framework/element/div.h"

namespace velpra::ui::reader {

// What the reader can show now.
enum class ReaderStatus {
  SeriesFailed,
  MissingChapter,
  Opening,
  LoadingPages,
  PagesFailed,
  NoPages,
  Ready,
};

// The status by the first that holds: series failed, chapter missing, series not resolved, page
// list on its way (or failed), no pages, ready.
ReaderStatus reader_status(const Reader& reader, fw::App& app);

// The size the layout gives a page not loaded yet (1000 × 1420 without a page list).
std::array<float, 2> default_page_size(const Reader& reader);

// The reader's root with the status or the stage and the places of the controls. Runs the
// reader's per-frame step (its route and queries) first.
fw::AnyElement render_reader_view(Reader& reader, fw::Window& window, fw::Context<Reader>& cx);

}  // namespace velpra::ui::reader
