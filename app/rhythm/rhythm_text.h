#pragma once
// The one-line description of a series' release rhythm ("Usually weekly · next expected
// tomorrow") and the duration and date texts it is made of. Days are UTC days.

#include <cstdint>
#include <string>

#include "src/records/payloads.h"

namespace velpra::ui::rhythm {

// The line the series and updates pages show for a rhythm, read against `now` (Unix seconds).
std::string describe_release_rhythm(const records::Rhythm& rhythm, std::int64_t now);

// A length of time in its largest fitting unit, rounded down: "1 day", "3 weeks", "2 months",
// "a year", "0 days". Negative lengths count as 0.
std::string duration_text(std::int64_t seconds);

// How often something comes every `days` days: "every day", "every 3 days", "every 6 weeks",
// "every 2 months".
std::string every_days_text(std::int64_t days);

// The UTC date of `time` as "Thu, 1 Jan", with " 1970" appended when its year is not now's.
std::string release_date_text(std::int64_t time, std::int64_t now);

}  // namespace velpra::ui::rhythm
