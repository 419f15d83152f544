#pragma once
// The two JSON APIs of guya-style scanlator sites. The "Ma" family answers under "api/v2": a
// paged series listing, one series, the paged chapter list of a series and the pages of a
// chapter. The "Guya" family answers with every series as one object keyed by title, and one
// series that carries its chapters keyed by chapter number. The readers neither normalise texts
// nor order anything; the maps promise no order.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/json/value.h"
#include "src/payloads/error.h"

namespace velpra::payloads {

// One series of the "Ma" listing.
struct MaListing {
  std::string slug;
  std::string title;
  std::optional<std::string> cover;
};

// One page of the "Ma" series listing.
struct MaList {
  bool last = false;
  std::vector<MaListing> results;
};

// One "Ma" series.
struct MaSeries {
  std::string slug;
  std::string title;
  std::optional<std::string> cover;
  std::optional<std::string> description;
  std::vector<std::string> authors;
  std::vector<std::string> artists;
};

// One chapter of a "Ma" chapter list.
struct MaChapter {
  std::uint64_t id = 0;
  std::optional<std::string> title;
  double number = 0;                  // a JSON integer is held as a float
  std::optional<json::Value> volume;  // a number, a text or anything else, as it came
  std::vector<std::string> groups;
};

// One page of a series' "Ma" chapter list.
struct MaChapters {
  std::optional<bool> last;
  std::vector<MaChapter> results;
};

struct MaPage {
  std::string image;
  std::uint32_t number = 0;
};

// The pages of one "Ma" chapter.
struct MaPages {
  std::vector<MaPage> results;
};

// One series of the Guya listing (the listing's key is its title).
struct GuyaListing {
  std::string slug;
  std::optional<std::string> author;
  std::optional<std::string> artist;
  std::optional<std::string> description;
  std::optional<std::string> cover;
  std::optional<double> last_updated;  // a time stamp
};

// One chapter of a Guya series.
struct GuyaChapter {
  std::optional<json::Value> volume;  // a number, a text or anything else, as it came
  std::optional<std::string> title;
  std::string folder;
  std::optional<bool> is_public;
  std::unordered_map<std::string, std::vector<std::string>> groups;  // group id to page files
  std::unordered_map<std::string, double> release_date;              // group id to time stamp
};

// One Guya series; its slug is not part of the answer.
struct GuyaSeries {
  std::string title;
  std::optional<std::string> description;
  std::optional<std::string> author;
  std::optional<std::string> artist;
  std::unordered_map<std::string, std::string> groups;  // group id to group name
  std::optional<std::string> cover;
  std::unordered_map<std::string, GuyaChapter> chapters;  // by chapter number
};

// Each reader takes a whole answer body; an error's text ends with " at line L column C".
std::expected<MaList, PayloadError> parse_ma_list(std::string_view body);
std::expected<MaSeries, PayloadError> parse_ma_series(std::string_view body);
std::expected<MaChapters, PayloadError> parse_ma_chapters(std::string_view body);
std::expected<MaPages, PayloadError> parse_ma_pages(std::string_view body);
// The Guya listing: every series by its title; a title given twice keeps the later series.
std::expected<std::unordered_map<std::string, GuyaListing>, PayloadError> parse_guya_listing(
    std::string_view body);
std::expected<GuyaSeries, PayloadError> parse_guya_series(std::string_view body);

}  // namespace velpra::payloads
