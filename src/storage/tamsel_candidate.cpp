/*
 * Gathers, over the linked copies of one series, its progress, which is the highest chapter number
 * read in any of them rounded down, and its status, which is the first known one in copy order.
 */
#include "src/storage/tamsel_candidate.h"

#include <cmath>
#include <limits>

#include "src/storage/chapter_lists.h"
#include "src/storage/links/series_links.h"
#include "src/storage/try.h"
#include "base/text/chapter_number.h"

namespace velpra::storage {

std::expected<TamselCandidate, StorageError> build_tamsel_candidate(Connection& connection,
                                                                    const StatusTable& statuses,
                                                                    const records::Manga& manga,
                                                                    std::int64_t at) {
  TamselCandidate candidate;
  VELPRA_TRY_ASSIGN(candidate.copies, linked_keys(connection, records::series_ref(manga)));
  candidate.manga = manga;
  candidate.at = at;

  std::optional<double> highest;
  for (const records::SeriesRef& copy : candidate.copies) {
    VELPRA_TRY_ASSIGN(const ChapterNumbers index, load_chapter_numbers(connection, copy));
    VELPRA_TRY_ASSIGN(const auto read, read_chapter_ids(connection, copy));
    for (const records::ChapterId& chapter : read) {
      const auto number = chapter_number_of(index, chapter.text);
      if (!number) continue;
      // Text that does not parse counts as minus infinity, so it loses to every finite number and
      // cannot set progress by itself.
      const double value =
          text::parse_f64(*number).value_or(-std::numeric_limits<double>::infinity());
      // A NaN taken as the highest would stay there, since no value compares greater than it.
      if (std::isnan(value)) continue;
      if (!highest || value > *highest) highest = value;
    }
  }
  if (highest && *highest >= 0) {
    constexpr double kCap = std::numeric_limits<std::uint32_t>::max();
    // 12.5 gives 12, and the cap keeps huge or infinite values within what the cast can hold.
    candidate.progress = static_cast<std::uint32_t>(std::min(std::floor(*highest), kCap));
  }

  for (const records::SeriesRef& copy : candidate.copies) {
    if (const auto known = statuses.find(copy); known != statuses.end()) {
      candidate.status = known->second;
      break;
    }
  }
  return candidate;
}

}  // namespace velpra::storage
