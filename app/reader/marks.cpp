/*
 * Writes read marks and page bookmarks to the library database and builds links to the page being
 * read. Chapter lists, read marks and bookmarks are peeked from what the reader's queries hold at
 * that moment, so nothing here waits for a load. Writes run on the spot: a stored mark or bookmark
 * is followed by a refresh of queries and sync, a refused one is logged and shown to the user.
 * Marking a chapter can lead to a toast offering the unread chapters before it, and its click runs
 * later from captured copies.
 */
#include "app/reader/marks.h"

#include <fmt/format.h>

#include "app/data/chapter_label.h"
#include "app/data/observed_queries.h"
#include "app/data/writes.h"
#include "app/reader/saving.h"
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

// Called only after a mark or bookmark is stored, so a refused write triggers no refresh.
void tell_rest_of_program(fw::App& app) {
  data::invalidate_db_queries(app);
  data::nudge_sync_controllers(app);
}

records::SeriesRef series_of(const Reader& reader) {
  return {records::SourceId{reader.source_id}, records::MangaId{reader.manga_id}};
}

// One transaction over every collected chapter. The toast holds the database itself, so the
// reader need not be open any more.
void mark_earlier_chapters_read(const std::shared_ptr<storage::LibraryDatabase>& db,
                                const records::SeriesRef& series,
                                const std::vector<records::ChapterId>& chapters, fw::App& app) {
  if (!db) return;
  const auto marked = storage::set_chapter_read(*db, series, chapters, true, unix_now(app));
  if (!marked) {
    std::string why = storage::display(marked.error());
    fw::log::warn(kMarksLogTarget, "could not mark the chapters read error={}", why);
    tell_write_refused("Couldn't mark the chapters read", std::move(why), app);
    return;
  }
  tell_rest_of_program(app);
}

// Runs at the end of mark_chapter_read. The first chapter has nothing before it, and
// offered_mark_earlier limits the offer to one per reader.
void offer_mark_earlier(Reader& reader, fw::App& app) {
  if (!reader.open || reader.open->chapter_index == 0 || reader.offered_mark_earlier) return;
  const auto series = reader.series_query ? reader.series_query->peek_data(app) : nullptr;
  const auto state =
      reader.series_state_query ? reader.series_state_query->peek_data(app) : nullptr;
  if (!series || !state) return;
  auto earlier =
      earlier_unread_chapters(series->manifest.chapters, reader.open->chapter_index, state->read);
  if (earlier.empty()) return;
  // Set only once there is something to offer. If the queries had no data or the list was empty, a
  // later chapter in the same reader can still bring the offer.
  reader.offered_mark_earlier = true;
  auto toast =
      vorl::components::toast_titled(kMarkEarlierToastId, "Mark the earlier chapters read?");
  toast = vorl::components::toast_with_description_owned(std::move(toast),
                                                         mark_earlier_description(earlier.size()));
  toast.icon = "i-lucide-check-check";
  toast.duration = 12'000;
  vorl::components::ToastAction action;
  action.label = "Mark read";
  // The list is moved into the handler here, so the description above has to take its size first.
  action.on_click = std::make_shared<const vorl::components::ToastActionClick>(
      [db = reader.db, series_ref = series_of(reader), earlier = std::move(earlier)](
          fw::Window&, fw::App& app) { mark_earlier_chapters_read(db, series_ref, earlier, app); });
  toast.actions.push_back(std::move(action));
  vorl::components::add_toast(std::move(toast), app);
}

}  // namespace

// Works on the chapters before chapter_index. With index 3 and only chapter 0 read, the result is
// chapters 1 and 2. With chapter 2 read it is empty, even if chapter 1 is unread: gaps further
// back raise no offer.
std::vector<records::ChapterId> earlier_unread_chapters(
    const std::vector<records::Chapter>& chapters, std::uint32_t chapter_index,
    const std::unordered_set<records::ChapterId>& read) {
  // The index comes from the open chapter and the list from a query, so the clamp keeps the loop
  // in bounds if the list is shorter.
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

// Runs in three steps: count the chapter, mark it read, offer the earlier ones. Incognito stops
// before the first, leaving no trace in the database or in counted_reads.
void mark_chapter_read(Reader& reader, fw::Context<Reader>& cx) {
  if (!reader.open || reader.incognito || !reader.db) return;
  const std::string chapter = reader.open->chapter.id.text;
  const records::SeriesRef series = series_of(reader);
  // Once per reader, whatever the outcome: a mark the database refused is left to the next reader.
  if (!reader.counted_reads.insert(chapter).second) return;
  // Counting comes before the check for an existing mark, so rereading a read chapter in a new
  // reader counts again. A failed count is reported but does not stop the mark.
  if (auto counted = storage::count_chapter_read(*reader.db, series, unix_now(cx)); !counted) {
    std::string why = storage::display(counted.error());
    fw::log::warn(kMarksLogTarget, "could not count the chapter read error={}", why);
    tell_reading_time_unsaved(reader, std::move(why), cx);
  }
  const auto state = reader.series_state_query ? reader.series_state_query->peek_data(cx) : nullptr;
  // A chapter already read gets no second write and no offer. If the state is not loaded, the mark
  // is written anyway.
  if (state && state->read.contains(reader.open->chapter.id)) return;
  const records::ChapterId one[] = {reader.open->chapter.id};
  if (auto marked = storage::set_chapter_read(*reader.db, series, one, true, unix_now(cx));
      !marked) {
    std::string why = storage::display(marked.error());
    fw::log::warn(kMarksLogTarget, "could not mark the chapter read error={}", why);
    // This reader does not try again: the user is told the mark is missing.
    tell_write_refused("Couldn't mark the chapter read", std::move(why), cx);
    return;
  }
  tell_rest_of_program(cx);
  // The offer looks only at chapters before this one, so it does not matter whether the peeked
  // state already includes the mark just written.
  offer_mark_earlier(reader, cx);
}

void toggle_page_bookmark(Reader& reader, fw::Context<Reader>& cx) {
  if (!reader.open || !reader.open->page_list || reader.open->page_list->pages.empty() ||
      !reader.db)
    return;
  const auto state = reader.series_state_query ? reader.series_state_query->peek_data(cx) : nullptr;
  const records::ChapterId& chapter = reader.open->chapter.id;
  const std::uint32_t page = reader.current_page;
  bool bookmarked = false;
  // Without a loaded state the page counts as not bookmarked, so the toggle adds.
  if (state) {
    for (const auto& mark : state->bookmarks) {
      if (mark.chapter_id == chapter && mark.page == page) bookmarked = true;
    }
  }
  const bool add = !bookmarked;
  if (auto written = storage::set_page_bookmark(*reader.db, series_of(reader), chapter, page,
                                                unix_now(cx), add);
      !written) {
    std::string why = storage::display(written.error());
    fw::log::warn(kMarksLogTarget, "could not save the bookmark error={}", why);
    tell_write_refused(add ? "Couldn't bookmark the page" : "Couldn't remove the bookmark",
                       std::move(why), cx);
    return;
  }
  tell_rest_of_program(cx);
  auto toast = vorl::components::toast_titled("", add ? "Page bookmarked" : "Bookmark removed");
  // Pages are stored from 0 and shown from 1, so stored page 4 reads "page 5". Widening before the
  // addition keeps the largest 32-bit value from wrapping to 0.
  toast = vorl::components::toast_with_description_owned(
      std::move(toast),
      fmt::format("{}, page {}", data::format_chapter_number(reader.open->chapter),
                  std::uint64_t{page} + 1));
  toast.icon = add ? "i-lucide-bookmark-check" : "i-lucide-bookmark-x";
  toast.color = vorl::theme::ColorRole::Success;
  vorl::components::add_toast(std::move(toast), cx);
}

// The page is expected to count from 1, as copy_page_link passes it. For source "mangadex", series
// "abc", number " 12.5 " and page 3 the path is /read/mangadex/abc/12.5/3/. A blank number falls
// through to the series address, which carries no page.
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
    // The size test rejects a source that is the bare prefix, which would leave an empty kind.
    if (source_id.starts_with(cubari::kProxySourcePrefix) &&
        source_id.size() > cubari::kProxySourcePrefix.size()) {
      const std::string_view kind = source_id.substr(cubari::kProxySourcePrefix.size());
      // The series id must repeat the kind: with kind "gist", "gist:xyz" gives series "xyz", while
      // "gist:" has nothing after the colon and falls back. Testing the size first keeps the index
      // of the colon in bounds.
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
  // The fallback address comes from the series data, so without it nothing is copied and no toast
  // appears.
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
