#pragma once
// The tasks behind the three keys that reach past the library database: a series with its
// chapters (a web series saved for offline reading, and shown from the saved copy when its
// source fails), the pages of one chapter in one group (files on this machine first), and one
// page of a search.
// Work that needs the network runs on the I/O runtime through `run_io`; database reads and file
// listings run in the task itself.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/data/fetchers.h"
#include "app/start/services.h"
#include "framework/async/task.h"
#include "framework/io/io_runtime.h"
#include "src/records/manifest.h"
#include "src/records/payloads.h"

namespace velpra::ui::data {

// The start of the text a failed or cancelled I/O task gives.
inline constexpr std::string_view kBackgroundTaskFailed = "background task failed: ";
inline constexpr std::string_view kLocalFilesUnreadable = "The files can't be read: ";
inline constexpr std::string_view kLocalNotAdded = "This series' files were not added to Velpra.";
inline constexpr std::string_view kNoSuchGroup = "This chapter has no such group.";
inline constexpr std::string_view kNoPages = "This chapter has no pages.";

// Runs `work` on the I/O runtime and awaits it: its value, or for a task that threw or was
// cancelled "background task failed: " and the join's text. Never blocks the awaiting thread.
template <class T>
fw::Task<DataResult<T>> await_on_io(fw::Task<T> work);

// The same for work whose own failure is a text: its result, or the failure text.
template <class T>
fw::Task<DataResult<T>> run_io(fw::Task<DataResult<T>> work);

// The group of a chapter the pages query asks for: absent, or where its pages come from.
using GroupSource = std::optional<records::GroupPages>;

// A local series read again from the files its stored source names; nothing is written. Fails
// with kLocalNotAdded for an id never recorded, else "{where the files are}: {why}".
DataResult<records::ParsedManifest> reload_local_series_files(const start::Services& services,
                                                              const std::string& manga);

// The series from its source (source "local": from its files), saved with the time for offline
// reading. When the source cannot answer (a refusal of adult content among its answers), the
// saved copy with the reason, else the error.
fw::Task<DataResult<records::Series>> load_series(start::Services services, bool adult,
                                                  std::string source, std::string manga);

// The saved copy of a series, read at once; none when there is none or it cannot be read.
std::optional<records::Series> saved_series(const start::Services& services,
                                            const std::string& source, const std::string& manga);

// The source's answer for one series, read on the I/O runtime.
fw::Task<DataResult<records::ParsedManifest>> fetch_series_on_io(start::SharedNetworkStack stack,
                                                                 std::string source,
                                                                 std::string manga, bool adult);

// The pages of a chapter in a group: a local series' files, else a complete download's files,
// else the group's pages (`downloaded` false).
fw::Task<DataResult<records::ChapterPages>> load_chapter_pages(start::Services services,
                                                               std::string source,
                                                               std::string manga,
                                                               std::string chapter,
                                                               GroupSource group);

// A group's pages: a ready list as it is, or the list behind a chapter endpoint, read through the
// source's client.
fw::Task<DataResult<std::vector<records::Page>>> fetch_group_pages(start::Services services,
                                                                   std::string source,
                                                                   records::GroupPages group);

// One page of a provider's search results, from the page `cursor` names (none: the first).
fw::Task<DataResult<records::SearchPage>> run_search(start::Services services, std::string provider,
                                                     std::string query, bool adult,
                                                     std::optional<std::string> cursor);

// ---------------------------------------------------------------------------------------------
// Implementation.

template <class T>
fw::Task<DataResult<T>> await_on_io(fw::Task<T> work) {
  auto outcome = co_await fw::io::run_on_io(std::move(work)).join();
  if (!outcome) {
    co_return std::unexpected(std::string(kBackgroundTaskFailed) + fw::display(outcome.error()));
  }
  co_return std::move(*outcome);
}

template <class T>
fw::Task<DataResult<T>> run_io(fw::Task<DataResult<T>> work) {
  auto outcome = co_await await_on_io(std::move(work));
  if (!outcome) co_return std::unexpected(std::move(outcome.error()));
  co_return std::move(*outcome);
}

}  // namespace velpra::ui::data
