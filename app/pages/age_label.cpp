#include "app/pages/age_label.h"

#include "src/records/time.h"

namespace velpra::ui::pages {

std::int64_t utc_day_start(std::int64_t now_unix) {
  if (now_unix < 0) now_unix = 0;
  return records::day_number(now_unix) * kSecondsPerDay;
}

std::string_view age_label(std::int64_t time_unix, std::int64_t day_start) {
  // The day start is never negative, so going 30 days back from it cannot overflow.
  if (time_unix >= day_start) return "Today";
  if (time_unix >= day_start - kSecondsPerDay) return "Yesterday";
  if (time_unix >= day_start - 6 * kSecondsPerDay) return "This week";
  if (time_unix >= day_start - 30 * kSecondsPerDay) return "This month";
  return "Earlier";
}

}  // namespace velpra::ui::pages
