/*
 * Turns parsed MangaDex answers into library records, with no network access and no state kept
 * between calls. The helpers at the top that read a value answer a missing or badly shaped one
 * with an empty optional or a null pointer, and the converters below them then choose a fallback
 * text or leave the field unset. A feed is folded by chapter number first and sorted last. Page
 * addresses are all or nothing: one that does not parse fails the whole chapter.
 */
#include "src/mangadex/build.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "src/records/time.h"
#include "base/text/chapter_number.h"
#include "base/text/white_space.h"

namespace velpra::mangadex {
namespace {

bool blank(std::string_view text) { return text::trim_white_space(text).empty(); }

// "en" when the map has it, else "ja-ro", else the first other entry by key that is not blank
// (the map keeps no order). A blank "en" or "ja-ro" is no title: it does not fall through.
std::optional<std::string> pick(const payloads::LanguageMap& map) {
  for (std::string_view lang : {"en", "ja-ro"}) {
    if (auto it = map.find(std::string(lang)); it != map.end()) {
      if (blank(it->second)) return std::nullopt;
      return it->second;
    }
  }
  // Takes the smallest key in byte order, so the choice does not depend on how the map iterates.
  // With "fr" blank and "de" holding "Deutsch", the blank entry is skipped and "Deutsch" is
  // returned. The pointers refer into the map, so the text is copied once, at the end.
  const std::string* best_key = nullptr;
  const std::string* best = nullptr;
  for (const auto& [key, value] : map) {
    if (blank(value)) continue;
    if (best_key == nullptr || key < *best_key) {
      best_key = &key;
      best = &value;
    }
  }
  return best != nullptr ? std::optional<std::string>(*best) : std::nullopt;
}

// Null when the attributes are no object, lack the name or hold something other than text there;
// an empty text still counts as found. The pointer refers into the relationship, so it must not
// outlive it.
const std::string* string_attribute(const payloads::Relationship& r, std::string_view name) {
  if (r.attributes.as_object() == nullptr) return nullptr;
  const json::Value* v = r.attributes.find(name);
  return v != nullptr ? v->as_string() : nullptr;
}

// Folds A to Z alone and compares other bytes as they are; texts of different length are unequal.
bool iequal_ascii(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto l = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return l(x) == l(y);
  });
}

// Unix seconds of "YYYY-MM-DDTHH:MM:SS[.fff](Z|±HH:MM)".
std::optional<std::int64_t> parse_date_time(std::string_view t) {
  // Reads exactly `n` digits at a fixed position. A sign, a space or the end of the text gives
  // none.
  auto num = [&](std::size_t at, std::size_t n) -> std::optional<int> {
    if (at + n > t.size()) return std::nullopt;
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (t[i] < '0' || t[i] > '9') return std::nullopt;
      v = v * 10 + (t[i] - '0');
    }
    return v;
  };
  // The fields sit in fixed columns. Their checks come first in the condition below, so the
  // separators are indexed once the text is known to reach that far; the minimum of 20 leaves room
  // for a zone after the seconds.
  auto y = num(0, 4), mo = num(5, 2), d = num(8, 2), h = num(11, 2), mi = num(14, 2), s = num(17, 2);
  if (!y || !mo || !d || !h || !mi || !s || t.size() < 20 || t[4] != '-' || t[7] != '-' ||
      (t[10] != 'T' && t[10] != 't') || t[13] != ':' || t[16] != ':') {
    return std::nullopt;
  }
  std::size_t i = 19;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
  }
  std::int64_t offset = 0;
  if (i < t.size() && (t[i] == 'Z' || t[i] == 'z') && i + 1 == t.size()) {
    offset = 0;
  } else if (i + 6 == t.size() && (t[i] == '+' || t[i] == '-') && t[i + 3] == ':') {
    auto oh = num(i + 1, 2), om = num(i + 4, 2);
    if (!oh || !om) return std::nullopt;
    // Seconds east of UTC, subtracted at the end: "14:00:00+02:00" has an offset of 7200 and gives
    // 12:00:00 UTC.
    offset = (*oh * 60 + *om) * 60 * (t[i] == '-' ? -1 : 1);
  } else {
    return std::nullopt;
  }
  std::chrono::year_month_day date{std::chrono::year(*y), std::chrono::month(*mo),
                                   std::chrono::day(*d)};
  // Refuses dates the calendar lacks, such as 30 February, before they are converted to days.
  // Second 60 is let through for leap seconds and counts as the first second of the next minute.
  if (!date.ok() || *h > 23 || *mi > 59 || *s > 60) return std::nullopt;
  std::int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
  return days * 86400 + *h * 3600 + *mi * 60 + *s - offset;
}

}  // namespace

records::Manga manga_from_entity(const payloads::MangaEntity& entity, const Hosts& hosts) {
  const auto& a = entity.attributes;
  records::Manga m;
  m.id = records::MangaId{entity.id};
  std::optional<std::string> title = pick(a.title);
  // The main title map has been tried already, so this loop ends at once when it gave a title.
  for (const auto& alt : a.alt_titles) {
    if (title) break;
    title = pick(alt);
  }
  m.title = title.value_or("Untitled");
  m.description = pick(a.description).value_or("");
  for (const auto& r : entity.relationships) {
    const std::string* name = string_attribute(r, "name");
    if (name == nullptr) continue;
    if (r.type == "author") m.authors.push_back(*name);
    if (r.type == "artist") m.artists.push_back(*name);
  }
  for (const auto& r : entity.relationships) {
    if (r.type != "cover_art") continue;
    // The first cover with a file name text ends the search, even when its address does not parse;
    // the cover then stays unset.
    if (const std::string* file = string_attribute(r, "fileName")) {
      if (auto cover = url::parse(hosts.covers + "/covers/" + entity.id + "/" + *file)) {
        m.cover = std::move(*cover);
      }
      break;
    }
  }
  bool long_strip = std::ranges::any_of(a.tags, [](const payloads::ApiTag& tag) {
    auto it = tag.attributes.name.find("en");
    return it != tag.attributes.name.end() && iequal_ascii(it->second, "long strip");
  });
  // The tag outranks the language: a Japanese series tagged "Long Strip" is a Webtoon. With
  // neither a tag nor a language the format stays unset.
  if (long_strip) {
    m.format = records::MangaFormat::Webtoon;
  } else if (a.original_language == "ja") {
    m.format = records::MangaFormat::Manga;
  } else if (a.original_language && !a.original_language->empty()) {
    m.format = records::MangaFormat::Comic;
  }
  m.attribution.source = records::SourceId{std::string(kSourceId)};
  m.attribution.source_name = std::string(kSourceName);
  if (auto page = url::parse(hosts.site + "/title/" + entity.id)) m.attribution.original_url = *page;
  return m;
}

std::vector<records::Chapter> chapters_from_feed(std::span<const payloads::ChapterEntity> feed) {
  std::vector<records::Chapter> chapters;
  // Indexes rather than pointers, because the vector reallocates as it grows. They hold until the
  // final sort, after which they are not used.
  std::map<std::string, std::size_t> by_number;  // canonical number → kept chapter
  for (const auto& entry : feed) {
    const auto& a = entry.attributes;
    if (a.external_url || a.is_unavailable || a.pages == 0) continue;
    std::string group = "Unknown group";
    for (const auto& r : entry.relationships) {
      if (r.type != "scanlation_group") continue;
      if (const std::string* name = string_attribute(r, "name")) group = *name;
      break;
    }
    std::optional<std::string> canonical;
    if (a.chapter) canonical = text::canonical_chapter_number(*a.chapter);
    if (canonical) {
      // A further upload of a kept number adds its group and nothing else: title, volume and date
      // stay those of the first entry. try_emplace also keeps the first upload when the same group
      // appears twice.
      if (auto it = by_number.find(*canonical); it != by_number.end()) {
        chapters[it->second].groups.try_emplace(group, records::GroupPages::AdapterPath(entry.id));
        continue;
      }
    }
    records::Chapter chapter;
    chapter.id = records::ChapterId{canonical ? "ch-" + *canonical : entry.id};
    chapter.number = a.chapter.value_or("Oneshot");
    chapter.title = a.title.value_or("");
    chapter.volume = a.volume;
    if (a.readable_at) chapter.published_at_unix = parse_date_time(*a.readable_at);
    chapter.groups.emplace(group, records::GroupPages::AdapterPath(entry.id));
    // Must run before the push_back, while the size is still the index this chapter will get.
    if (canonical) by_number.emplace(*canonical, chapters.size());
    chapters.push_back(std::move(chapter));
  }
  // Infinity stands in for numbers that cannot be read, which puts oneshots after every numbered
  // chapter.
  records::sort_chapters_by_number(chapters, std::numeric_limits<double>::infinity());
  return chapters;
}

std::expected<std::vector<url::Url>, std::string> page_urls(const payloads::AtHomeResponse& answer) {
  const auto& c = answer.chapter;
  bool full = !c.data.empty();
  // The file list and the path part below must come from the same quality, so both follow `full`.
  const auto& files = full ? c.data : c.data_saver;
  if (files.empty()) return std::unexpected(std::string(kNoPagesText));
  std::string base(answer.base_url.href());
  while (!base.empty() && base.back() == '/') base.pop_back();
  std::vector<url::Url> out;
  for (const auto& file : files) {
    auto page = url::parse(base + (full ? "/data/" : "/data-saver/") + c.hash + "/" + file);
    if (!page) return std::unexpected(std::string(kNoPagesText));
    out.push_back(std::move(*page));
  }
  return out;
}

std::optional<std::uint64_t> mal_id_from_links(const payloads::MangaAttributes& attributes) {
  if (!attributes.links) return std::nullopt;
  auto it = attributes.links->find("mal");
  if (it == attributes.links->end()) return std::nullopt;
  std::optional<std::uint64_t> id;
  if (const auto* n = it->second.as_number()) {
    if (n->kind == json::Number::Kind::Unsigned) id = n->unsigned_value;
  } else if (const auto* s = it->second.as_string()) {
    std::string_view t = text::trim_white_space(*s);
    if (t.starts_with('+')) t.remove_prefix(1);
    // The largest 64-bit value has 20 digits, so longer texts are refused outright, even those
    // with leading zeros.
    if (!t.empty() && t.size() <= 20 && std::ranges::all_of(t, [](char c) { return c >= '0' && c <= '9'; })) {
      std::uint64_t v = 0;
      bool overflow = false;
      for (char c : t) {
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying. For 18446744073709551616 the last step has v =
        // 1844674407370955161 and digit 6; the bound is 1844674407370955160, so it overflows. A
        // last digit of 5 raises the bound by one and fits. The wrapped value of v is discarded.
        if (v > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
        v = v * 10 + digit;
      }
      if (!overflow) id = v;
    }
  }
  if (id == 0u) return std::nullopt;
  return id;
}

// Words are matched exactly, case included; an unknown one gives None, the same as no status.
FollowStatus follow_status(std::string_view word) {
  if (word == "reading" || word == "re_reading") return FollowStatus::Reading;
  if (word == "plan_to_read") return FollowStatus::Planned;
  if (word == "completed") return FollowStatus::Completed;
  if (word == "on_hold") return FollowStatus::OnHold;
  if (word == "dropped") return FollowStatus::Dropped;
  return FollowStatus::None;
}

// A missing rating compares unequal to both words and so counts as not adult.
bool is_adult_rating(const std::optional<std::string>& rating) {
  return rating == "erotica" || rating == "pornographic";
}

}  // namespace velpra::mangadex
