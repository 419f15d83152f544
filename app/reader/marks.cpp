#include "app/reader/marks.h"

#include <fmt/format.h>

#include "app/data/chapter_label.h"
#include "app/data/observed_queries.h"
#include "app/data/writes.h"
#include "base/text/white_space.h"
#include "framework/log/log.h"
#include "src/cubari/series.h"
#include "src/storage/bookmarks.h"
#include "src/storage/read_marks.h"
#include "src/storage/reading_time.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/use/system.h"

namespace velpra::ui::reader {

namespace {

constexpr std::string_view kMarksLogTarget = "velpra::ui::reader";

using MarkFailure = std::optional<std::string>;  // none: written

MarkFailure mark_failure_of(const std::expected<void, storage::StorageError>& written) {
  if (written) return std::nullopt;
  return storage::display(written.error());
}

bool mark_failed(const std::optional<MarkFailure>& answer) { return !answer || *answer; }
std::string mark_failure_text(const std::optional<MarkFailure>& answer) {
  return answer ? **answer : std::string("the database is closed");
}

void tell_rest_of_program(fw::App& app) {
  data::invalidate_db_queries(app);
  data::nudge_sync_controllers(app);
}

records::SeriesRef series_of(const Reader& reader) {
  return {records::SourceId{reader.source_id}, records::MangaId{reader.manga_id}};
}

fw::Task<void> count_read_task(fw::Task<std::optional<MarkFailure>> counting) {
  const auto answer = co_await std::move(counting);
  if (mark_failed(answer)) {
    fw::log::warn(kMarksLogTarget, "could not count the chapter read error={}",
                  mark_failure_text(answer));
  }
}

fw::Task<void> earlier_marks_task(fw::AsyncApp app, fw::Task<std::optional<MarkFailure>> marking) {
  const auto answer = co_await std::move(marking);
  if (mark_failed(answer)) {
    fw::log::warn(kMarksLogTarget, "could not mark the chapters read error={}",
                  mark_failure_text(answer));
    co_return;
  }
  static_cast<void>(app.update(tell_rest_of_program));
}

// One transaction over every collected chapter, on the reader's queue (kept alive by the toast).
void mark_earlier_chapters_read(const std::shared_ptr<ReaderDbQueue>& queue,
                                const records::SeriesRef& series,
                                const std::vector<records::ChapterId>& chapters, fw::App& app) {
  auto marking = queue->run<MarkFailure>(
      [series, chapters, at = unix_now(app)](storage::LibraryDatabase& db) {
        return mark_failure_of(storage::set_chapter_read(db, series, chapters, true, at));
      });
  app.spawn([marking = std::move(marking)](fw::AsyncApp async) mutable {
       return earlier_marks_task(std::move(async), std::move(marking));
     }).detach();
}

void offer_mark_earlier(Reader& reader, fw::App& app) {
  if (!reader.open || reader.open->chapter_index == 0 || reader.offered_mark_earlier) return;
  const auto series = reader.series_query ? reader.series_query->peek_data(app) : nullptr;
  const auto state = reader.series_state_query ? reader.series_state_query->peek_data(app) : nullptr;
  if (!series || !state) return;
  auto earlier =
      earlier_unread_chapters(series->manifest.chapters, reader.open->chapter_index, state->read);
  if (earlier.empty()) return;
  reader.offered_mark_earlier = true;
  auto toast = vorl::components::toast_titled(kMarkEarlierToastId, "Mark the earlier chapters read?");
  toast = vorl::components::toast_with_description_owned(std::move(toast),
                                                         mark_earlier_description(earlier.size()));
  toast.icon = "i-lucide-check-check";
  toast.duration = 12'000;
  vorl::components::ToastAction action;
  action.label = "Mark read";
  action.on_click = std::make_shared<const vorl::components::ToastActionClick>(
      [queue = reader.db_queue, series_ref = series_of(reader), earlier = std::move(earlier)](
          fw::Window&, fw::App& app) { mark_earlier_chapters_read(queue, series_ref, earlier, app); });
  toast.actions.push_back(std::move(action));
  vorl::components::add_toast(std::move(toast), app);
}

fw::Task<void> chapter_mark_task(fw::WeakEntity<Reader> self, fw::AsyncApp app,
                                 fw::Task<std::optional<MarkFailure>> marking, std::string chapter) {
  const auto answer = co_await std::move(marking);
  if (mark_failed(answer)) {
    fw::log::warn(kMarksLogTarget, "could not mark the chapter read error={}",
                  mark_failure_text(answer));
    // Eligible again: the next time the end is reached the mark is tried anew.
    static_cast<void>(self.update(app, [&](Reader& reader, fw::Context<Reader>&) {
      reader.marking_reads.erase(chapter);
    }));
    co_return;
  }
  static_cast<void>(app.update(tell_rest_of_program));
  static_cast<void>(self.update(
      app, [](Reader& reader, fw::Context<Reader>& cx) { offer_mark_earlier(reader, cx); }));
}

struct BookmarkOutcome {
  bool added = false;
  std::string description;
};

fw::Task<void> bookmark_task(fw::AsyncApp app, fw::Task<std::optional<MarkFailure>> writing,
                             BookmarkOutcome outcome) {
  const auto answer = co_await std::move(writing);
  if (mark_failed(answer)) {
    fw::log::warn(kMarksLogTarget, "could not save the bookmark error={}",
                  mark_failure_text(answer));
    co_return;
  }
  static_cast<void>(app.update([&](fw::App& app) {
    tell_rest_of_program(app);
    auto toast = vorl::components::toast_titled(
        "", outcome.added ? "Page bookmarked" : "Bookmark removed");
    toast = vorl::components::toast_with_description_owned(std::move(toast), outcome.description);
    toast.icon = outcome.added ? "i-lucide-bookmark-check" : "i-lucide-bookmark-x";
    toast.color = vorl::theme::ColorRole::Success;
    vorl::components::add_toast(std::move(toast), app);
  }));
}

}  // namespace

std::vector<records::ChapterId> earlier_unread_chapters(
    const std::vector<records::Chapter>& chapters, std::uint32_t chapter_index,
    const std::unordered_set<records::ChapterId>& read) {
  const std::size_t n = std::min<std::size_t>(chapter_index, chapters.size());
  if (n == 0) return {};
  if (read.contains(chapters[n - 1].id)) return {};
  std::vector<records::ChapterId> out;
  for (std::size_t i = 0; i < n; ++i) {
    if (!read.contains(chapters[i].id)) out.push_back(chapters[i].id);
  }
  return out;
}

std::string mark_earlier_description(std::size_t count) {
  if (count == 1) return "1 chapter before this one is unread.";
  return fmt::format("{} chapters before this one are unread.", count);
}

void mark_chapter_read(Reader& reader, fw::Context<Reader>& cx) {
  if (!reader.open || reader.incognito || !reader.db_queue) return;
  const std::string chapter = reader.open->chapter.id.text;
  if (!reader.counted_reads.contains(chapter)) {
    reader.counted_reads.insert(chapter);
    auto counting = reader.db_queue->run<MarkFailure>(
        [series = series_of(reader), at = unix_now(cx)](storage::LibraryDatabase& db) {
          return mark_failure_of(storage::count_chapter_read(db, series, at));
        });
    cx.app().foreground().spawn(count_read_task(std::move(counting))).detach();
  }
  if (reader.marking_reads.contains(chapter)) return;
  const auto state = reader.series_state_query ? reader.series_state_query->peek_data(cx) : nullptr;
  if (state && state->read.contains(reader.open->chapter.id)) return;
  reader.marking_reads.insert(chapter);
  auto marking = reader.db_queue->run<MarkFailure>(
      [series = series_of(reader), id = reader.open->chapter.id,
       at = unix_now(cx)](storage::LibraryDatabase& db) {
        const records::ChapterId one[] = {id};
        return mark_failure_of(storage::set_chapter_read(db, series, one, true, at));
      });
  cx.spawn([marking = std::move(marking), chapter](fw::WeakEntity<Reader> self,
                                                   fw::AsyncApp app) mutable {
      return chapter_mark_task(std::move(self), std::move(app), std::move(marking),
                               std::move(chapter));
    }).detach();
}

void toggle_page_bookmark(Reader& reader, fw::Context<Reader>& cx) {
  if (!reader.open || !reader.open->page_list || reader.open->page_list->pages.empty() ||
      !reader.db_queue)
    return;
  const auto state = reader.series_state_query ? reader.series_state_query->peek_data(cx) : nullptr;
  const records::ChapterId& chapter = reader.open->chapter.id;
  const std::uint32_t page = reader.current_page;
  bool bookmarked = false;
  if (state) {
    for (const auto& mark : state->bookmarks) {
      if (mark.chapter_id == chapter && mark.page == page) bookmarked = true;
    }
  }
  auto writing = reader.db_queue->run<MarkFailure>(
      [series = series_of(reader), chapter, page, add = !bookmarked,
       at = unix_now(cx)](storage::LibraryDatabase& db) {
        return mark_failure_of(storage::set_page_bookmark(db, series, chapter, page, at, add));
      });
  BookmarkOutcome outcome{
      .added = !bookmarked,
      .description = fmt::format("{}, page {}", data::format_chapter_number(reader.open->chapter),
                                 std::uint64_t{page} + 1)};
  cx.app().spawn([writing = std::move(writing), outcome = std::move(outcome)](
                     fw::AsyncApp async) mutable {
      return bookmark_task(std::move(async), std::move(writing), std::move(outcome));
    }).detach();
}

std::string page_link(std::string_view source_id, std::string_view manga_id,
                      const records::Chapter& chapter, std::uint32_t page,
                      const records::Attribution& attribution) {
  const std::string_view number = text::trim_white_space(chapter.number);
  const std::string site = cubari::Hosts{}.site;
  auto cubari_link = [&](std::string_view kind, std::string_view series) {
    return fmt::format("{}/read/{}/{}/{}/{}/", site, kind, series, number, page);
  };
  if (!number.empty()) {
    if (source_id == "mangadex") return cubari_link("mangadex", manga_id);
    if (source_id.starts_with(cubari::kProxySourcePrefix) && source_id.size() > cubari::kProxySourcePrefix.size()) {
      const std::string_view kind = source_id.substr(cubari::kProxySourcePrefix.size());
      if (manga_id.size() > kind.size() + 1 && manga_id.starts_with(kind) &&
          manga_id[kind.size()] == ':') {
        return cubari_link(kind, manga_id.substr(kind.size() + 1));
      }
    }
  }
  return std::string(attribution.original_url.href());
}

void copy_page_link(Reader& reader, fw::Context<Reader>& cx) {
  if (!reader.open) return;
  const auto series = reader.series_query ? reader.series_query->peek_data(cx) : nullptr;
  if (!series) return;
  const std::uint32_t page = reader.current_page + 1;
  const std::string link = page_link(reader.source_id, reader.manga_id, reader.open->chapter, page,
                                     series->manifest.manga.attribution);
  if (auto* clipboard = vorl::use::installed_clipboard(cx)) clipboard->write_text(link);
  const std::size_t count = reader.open->page_list ? reader.open->page_list->pages.size() : 0;
  auto toast = vorl::components::toast_titled("", "Link copied");
  toast = vorl::components::toast_with_description_owned(std::move(toast),
                                                         fmt::format("Page {} of {}", page, count));
  toast.icon = "i-lucide-link";
  toast.color = vorl::theme::ColorRole::Success;
  vorl::components::add_toast(std::move(toast), cx);
}

}  // namespace velpra::ui::reader
