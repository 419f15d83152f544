/*
 * Moves a page's slot between not loaded, ready and failed when a load ends, a picture cannot be
 * made or the user answers a failure. The functions that take a page check that a page list is
 * open before they touch it, because results and errors can arrive after the reader has moved on.
 * After changing a slot they start or schedule loads where needed and notify, so that the view is
 * drawn again.
 */
#include "app/reader/results.h"

#include <algorithm>

#include "app/reader/labels.h"
#include "app/reader/loads.h"
#include "app/reader/timers.h"
#include "framework/asset/image_asset.h"
#include "framework/log/log.h"

namespace velpra::ui::reader {

namespace {

void log_page_failure(std::uint32_t index, std::string_view text) {
  fw::log::warn("velpra::ui::reader", "page failed to load page={} error={}", index, text);
}

}  // namespace

void apply_page_result(Reader& reader, const data::PagesKey& key, std::uint32_t index,
                       PageLoadResult result, fw::Context<Reader>& cx) {
  // A result for another chapter or group: the user has moved on.
  if (!reader.open || reader.open->pages_key != key || !reader.open->page_list) return;
  if (!result) log_page_failure(index, result.error());
  PageList& list = *reader.open->page_list;
  // The ended load leaves the table before new requests are collected below, so the collecting no
  // longer sees this page as loading.
  list.loads.erase(index);
  if (index < list.reload_marks.size()) list.reload_marks[index] = false;
  if (index < list.slots.size()) {
    if (result) {
      list.slots[index].state = PageSlot::Ready{std::move(*result)};
    } else {
      list.slots[index].state = PageSlot::Failed{std::move(result.error())};
    }
    // Counts results, not pages: a page that fails and then loads on a retry adds two.
    ++list.settled_count;
  }
  std::vector<PageRequest> requests = collect_page_requests(list);
  if (!list.retry.empty()) {
    const auto summary = page_load_summary(list.retry, list.slots);
    // A failed page counts as settled too, so both numbers are compared. With three retried pages,
    // two ready and one failed, settled is 3 but ready 2, and the list stays.
    if (summary && summary->settled == list.retry.size() && summary->ready == list.retry.size())
      start_retry_clear_timer(reader, cx);
  }
  start_page_loads(reader, std::move(requests), cx);
  cx.notify();
}

void apply_picture_failure(Reader& reader, std::uint32_t index, const std::filesystem::path& file,
                           std::string_view error, fw::Context<Reader>& cx) {
  if (!reader.open || !reader.open->page_list) return;
  PageList& list = *reader.open->page_list;
  if (index >= list.slots.size()) return;
  const auto* ready = std::get_if<PageSlot::Ready>(&list.slots[index].state);
  if (!ready || (ready->page.file != file && std::ranges::find(ready->page.tiles, file) ==
                                                  ready->page.tiles.end()))
    return;
  // The failure stays with the picture until it is forgotten: a retry reads the file afresh.
  fw::remove_image(cx.app(), fw::ImageSource{fw::ImageSource::Kind::File, file.string()});
  std::error_code ec;
  // With an error code `exists` does not throw; a file that cannot be examined gives false and
  // counts as gone.
  const bool gone = !std::filesystem::exists(file, ec);
  // `insert` reports true only the first time for a page, which limits the reload to one. It runs
  // only when the file is gone, so a file that is there but cannot be decoded does not use up that
  // chance.
  if (gone && list.picture_reloads.insert(index).second) {
    list.slots[index].state = PageSlot::NotLoaded{};
    schedule_page_loads(reader, cx);
    cx.notify();
    return;
  }
  std::string text(gone ? kPageUnreadable : kPageNotAnImage);
  text += error;
  log_page_failure(index, text);
  list.slots[index].state = PageSlot::Failed{std::move(text)};
  cx.notify();
}

void retry_page(Reader& reader, std::uint32_t index, fw::Context<Reader>& cx) {
  if (!reader.open || !reader.open->page_list) return;
  PageList& list = *reader.open->page_list;
  if (index >= list.slots.size()) return;
  // Only a failed slot is reset, so a page that became ready meanwhile keeps its picture.
  if (std::holds_alternative<PageSlot::Failed>(list.slots[index].state))
    list.slots[index].state = PageSlot::NotLoaded{};
  // A page already wanted is not entered twice and keeps its place; any other goes to the front.
  if (std::find(list.wanted.begin(), list.wanted.end(), index) == list.wanted.end())
    list.wanted.insert(list.wanted.begin(), index);
  start_page_loads(reader, collect_page_requests(list), cx);
  cx.notify();
}

void dismiss_retry_card(Reader& reader, fw::Context<Reader>& cx) {
  if (!reader.open || !reader.open->page_list) return;
  PageList& list = *reader.open->page_list;
  // Counts every failed page of the chapter, not just those in the retry list cleared next.
  list.dismissed_failures = failed_page_indices(list.slots).size();
  list.retry.clear();
  cx.notify();
}

std::string failure_suffix(std::string_view text) { return ": " + std::string(text); }

}  // namespace velpra::ui::reader
