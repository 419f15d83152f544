#include "app/reader/results.h"

#include <algorithm>

#include "app/reader/labels.h"
#include "app/reader/loads.h"
#include "app/reader/timers.h"
#include "framework/log/log.h"

namespace velpra::ui::reader {

void apply_page_result(Reader& reader, const data::PagesKey& key, std::uint32_t index,
                       PageLoadResult result, fw::Context<Reader>& cx) {
  // A result for another chapter or group: the user has moved on.
  if (!reader.open || reader.open->pages_key != key || !reader.open->page_list) return;
  if (!result) {
    fw::log::warn("velpra::ui::reader", "page failed to load page={} error={}", index,
                  result.error());
  }
  PageList& list = *reader.open->page_list;
  list.loads.erase(index);
  if (index < list.reload_marks.size()) list.reload_marks[index] = false;
  if (index < list.slots.size()) {
    if (result) {
      list.slots[index].state = PageSlot::Ready{std::move(*result)};
    } else {
      list.slots[index].state = PageSlot::Failed{std::move(result.error())};
    }
    ++list.settled_count;
  }
  std::vector<PageRequest> requests = collect_page_requests(list);
  if (!list.retry.empty()) {
    const auto summary = page_load_summary(list.retry, list.slots);
    if (summary && summary->settled == list.retry.size() && summary->ready == list.retry.size())
      start_retry_clear_timer(reader, cx);
  }
  start_page_loads(reader, std::move(requests), cx);
  cx.notify();
}

void retry_page(Reader& reader, std::uint32_t index, fw::Context<Reader>& cx) {
  if (!reader.open || !reader.open->page_list) return;
  PageList& list = *reader.open->page_list;
  if (index >= list.slots.size()) return;
  if (std::holds_alternative<PageSlot::Failed>(list.slots[index].state))
    list.slots[index].state = PageSlot::NotLoaded{};
  if (std::find(list.wanted.begin(), list.wanted.end(), index) == list.wanted.end())
    list.wanted.insert(list.wanted.begin(), index);
  start_page_loads(reader, collect_page_requests(list), cx);
  cx.notify();
}

void dismiss_retry_card(Reader& reader, fw::Context<Reader>& cx) {
  if (!reader.open || !reader.open->page_list) return;
  PageList& list = *reader.open->page_list;
  reader.dismissed_failures = failed_page_indices(list.slots).size();
  list.retry.clear();
  cx.notify();
}

std::string failure_suffix(std::string_view text) { return ": " + std::string(text); }

}  // namespace velpra::ui::reader
