/*
 * Converts proxy series and gist manifests into the same ParsedManifest. Both conversions fill the
 * manga record, walk the chapters, turn each group into pages or an endpoint link through
 * group_pages, and finish with order_chapters. A group that fails ends the whole conversion with
 * an InvalidResponse, while an unusable cover or time is left out. Endpoint links are only
 * resolved during conversion; the origin check is in resolve_chapter_endpoint, which has to run
 * before a chapter's pages are fetched.
 */
#include "src/cubari/series.h"

#include <algorithm>
#include <charconv>
#include <compare>
#include <cstdint>
#include <limits>
#include <optional>

#include "src/cubari/kinds.h"
#include "base/text/chapter_number.h"
#include "base/text/white_space.h"

namespace velpra::cubari {
namespace {

sources::SourceError invalid(std::string message) {
  return sources::InvalidResponse{std::move(message)};
}

std::optional<std::int64_t> decimal_integer(std::string_view text) {
  // std::from_chars accepts a leading minus but not a plus, so the plus is removed first.
  if (text.starts_with('+')) text.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing characters: "+1700000000" reads as 1700000000, but "17e8" stops
  // after 17 and gives none. The error code covers text without leading digits and values beyond
  // 64 bits.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Number or Text alternative of a release or update time.
template <class Timestamp>
std::optional<std::int64_t> seconds_of(const Timestamp& time) {
  // Alternatives are picked by index, not type, so one template serves both payloads as long as
  // the number comes first and the text second.
  if (const auto* n = std::get_if<0>(&time)) return *n;
  return decimal_integer(std::get<1>(time));
}

// Missing text, an address that does not parse and a scheme other than https all give none, so a
// bad cover never stops a series from opening.
std::optional<url::Url> https_address(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto parsed = url::parse(text::trim_white_space(*text));
  if (!parsed || parsed->scheme() != "https") return std::nullopt;
  return *parsed;
}

std::vector<std::string> one_name(const std::string& name) {
  if (name.empty()) return {};
  return {name};
}

// Pages of either payload: a link string (index 0) or an object with src and description.
template <class PageList>
std::expected<std::vector<records::Page>, sources::SourceError> direct_pages(const PageList& pages) {
  std::vector<records::Page> out;
  out.reserve(pages.size());
  for (const auto& page : pages) {
    const std::string* src = std::get_if<0>(&page);
    std::optional<std::string> description;
    // A null src means the page is an object. A bare link leaves the description empty.
    if (!src) {
      src = &std::get<1>(page).src;
      description = std::get<1>(page).description;
    }
    auto address = url::parse(*src);
    if (!address) return std::unexpected(invalid("a page link is not a valid address"));
    out.push_back(records::Page{.url = std::move(*address), .description = std::move(description)});
  }
  return out;
}

// A group of either payload: an endpoint link (index 0) or its pages.
std::expected<url::Url, std::string> site_root(const Hosts& hosts) {
  auto root = url::parse(hosts.site);
  if (!root) return std::unexpected("the Cubari site address is not valid");
  return *root;
}

// The payloads have their own group types; this relies on both holding the endpoint link at index
// 0 and the page list at index 1.
template <class Group>
std::expected<records::GroupPages, sources::SourceError> group_pages(const Group& group,
                                                                     const Hosts& hosts) {
  if (const auto* link = std::get_if<0>(&group)) {
    // Where the endpoint lives is checked when its pages are fetched, so one foreign link
    // does not keep the rest of the series from opening.
    auto root = site_root(hosts);
    if (!root) return std::unexpected(invalid(root.error()));
    auto endpoint = url::join(*root, *link);
    if (!endpoint) return std::unexpected(invalid("a chapter endpoint link is not a valid address"));
    return records::GroupPages{records::GroupPages::AdapterPath(endpoint->href())};
  }
  auto pages = direct_pages(std::get<1>(group));
  if (!pages) return std::unexpected(pages.error());
  return records::GroupPages{std::move(*pages)};
}

}  // namespace

// Gives other files the proxy form of direct_pages, which is local to this one.
std::expected<std::vector<records::Page>, sources::SourceError> page_records(
    const std::vector<payloads::ProxyPage>& pages) {
  return direct_pages(pages);
}

void order_chapters(std::vector<records::Chapter>& chapters) {
  auto key = [](const records::Chapter& c) {
    return text::chapter_number_key(c.number, -std::numeric_limits<double>::infinity());
  };
  // Keys compare as numbers, so "2" comes before "10", which text order would reverse. The total
  // order also places NaN, which a plain less-than would leave unordered, breaking what the sort
  // requires of its comparison.
  std::ranges::stable_sort(chapters, [&](const records::Chapter& a, const records::Chapter& b) {
    return text::total_order_less(key(a), key(b));
  });
}

std::expected<url::Url, std::string> resolve_chapter_endpoint(std::string_view link,
                                                              const Hosts& hosts) {
  auto root = site_root(hosts);
  if (!root) return std::unexpected(root.error());
  auto endpoint = url::join(*root, link);
  if (!endpoint) return std::unexpected("the chapter endpoint link is not a valid address");
  if (endpoint->origin() != root->origin()) return std::unexpected(std::string(kNotHostedText));
  return *endpoint;
}

std::expected<records::ParsedManifest, sources::SourceError> manifest_from_proxy_series(
    const payloads::ProxySeries& series, std::string_view word, std::string_view slug,
    const Hosts& hosts) {
  auto root = site_root(hosts);
  if (!root) return std::unexpected(invalid(root.error()));
  // The leading slash makes this path replace the one in the site address instead of extending it.
  auto reader = url::join(*root, "/read/" + std::string(word) + "/" + std::string(slug) + "/");
  if (!reader) return std::unexpected(invalid("the series address is not valid"));

  records::ParsedManifest out;
  out.manga = records::Manga{
      .id = {std::string(word) + ":" + std::string(slug)},
      .title = series.title,
      .description = series.description,
      .authors = one_name(series.author),
      .artists = one_name(series.artist),
      .cover = https_address(series.cover),
      .format = std::nullopt,
      .attribution = {.source = {std::string(kProxySourcePrefix) + std::string(word)},
                      .source_name = proxy_kind_label(word),
                      .original_url = std::move(*reader)},
  };
  out.chapters.reserve(series.chapters.size());
  for (const auto& [key, chapter] : series.chapters) {
    records::Chapter c{.id = {key}, .number = key, .title = chapter.title, .volume = chapter.volume};
    for (const auto& [group_key, group] : chapter.groups) {
      auto pages = group_pages(group, hosts);
      if (!pages) return std::unexpected(pages.error());
      auto name = series.groups.find(group_key);
      // The table may give two group keys the same name; they then share one entry, and the group
      // visited later replaces the earlier one.
      c.groups.insert_or_assign(name == series.groups.end() ? group_key : name->second,
                                std::move(*pages));
    }
    for (const auto& [group_key, time] : chapter.release_date) {
      if (auto seconds = seconds_of(time)) {
        // The first readable time seeds the maximum instead of zero, so 100 and 250 give 250 and a
        // lone negative time is kept. With no readable time the field stays empty.
        c.published_at_unix = std::max(c.published_at_unix.value_or(*seconds), *seconds);
      }
    }
    out.chapters.push_back(std::move(c));
  }
  order_chapters(out.chapters);
  return out;
}

std::expected<records::ParsedManifest, sources::SourceError> manifest_from_gist(
    const payloads::RawManifest& manifest, const url::Url& manifest_url, const Hosts& hosts) {
  // Trimming serves only this test; the record below keeps the title and description with their
  // original spacing.
  if (text::trim_white_space(manifest.title).empty() ||
      text::trim_white_space(manifest.description).empty()) {
    return std::unexpected(invalid(std::string(kBlankManifestText)));
  }
  records::ParsedManifest out;
  out.manga = records::Manga{
      .id = {std::string(manifest_url.href())},
      .title = manifest.title,
      .description = manifest.description,
      .authors = one_name(manifest.author),
      .artists = one_name(manifest.artist),
      .cover = https_address(manifest.cover),
      .format = std::nullopt,
      .attribution = {.source = {std::string(kManifestSourceId)},
                      .source_name = std::string(kManifestSourceName),
                      .original_url = manifest_url},
  };
  out.chapters.reserve(manifest.chapters.size());
  for (const auto& [key, chapter] : manifest.chapters) {
    records::Chapter c{.id = {key}, .number = key, .title = chapter.title, .volume = chapter.volume};
    for (const auto& [group_key, group] : chapter.groups) {
      auto pages = group_pages(group, hosts);
      if (!pages) return std::unexpected(pages.error());
      c.groups.insert_or_assign(group_key, std::move(*pages));
    }
    // A manifest has one time per chapter, so no maximum is taken. Text that does not read leaves
    // the field empty without failing the manifest.
    if (chapter.last_updated) c.published_at_unix = seconds_of(*chapter.last_updated);
    out.chapters.push_back(std::move(c));
  }
  order_chapters(out.chapters);
  return out;
}

}  // namespace velpra::cubari
