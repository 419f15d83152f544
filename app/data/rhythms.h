#pragma once
// The release rhythms of the followed library: every series whose status is neither dropped nor
// completed, estimated from its stored chapters' dates and the updates found for it. The chapter
// dates of each stored manifest are kept in the app's rhythm cache and read again only when the
// manifest changed.

#include <cstdint>
#include <memory>
#include <vector>

#include "app/data/fetchers.h"
#include "app/data/rhythm_cache.h"
#include "src/records/rhythm.h"

namespace velpra::ui::data {

// What the cache keeps of a stored manifest: its dated chapters.
using ReleaseTimes = std::vector<records::ChapterTime>;
using ReleaseCache = RhythmCache<ReleaseTimes>;

// The rhythms, in the library statement's order, with the stalled series; "local" series and
// series with fewer than three releases get none.
DataResult<records::Rhythms> fetch_rhythms(storage::LibraryDatabase& db, ReleaseCache& cache,
                                           std::int64_t now);

}  // namespace velpra::ui::data
