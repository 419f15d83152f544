/*
 * Sorts a pasted address into a manifest or a source path, first by its host and then by its path
 * segments. The reader's host is tried first and decides alone, then the gist content hosts, then
 * the album table. Reader links with a gist slug go through gist_slug_url, so they end in the same
 * ManifestRef as direct manifest links.
 */
#include "src/cubari/links.h"

#include <array>

#include "src/cubari/gist_slug.h"
#include "src/net/site_url.h"
#include "base/text/white_space.h"

namespace velpra::cubari {
namespace {

struct AlbumShape {
  std::string_view host;     // without "www."
  std::string_view segment;  // the path segment before the album id
  std::string_view kind;
};

constexpr std::array<AlbumShape, 6> kAlbumShapes{{
    {"imgur.com", "a", "imgur"},
    {"imgur.com", "gallery", "imgur"},
    {"imgchest.com", "p", "imgchest"},
    {"imgbox.com", "g", "imgbox"},
    {"catbox.moe", "c", "catbox"},
    {"nhentai.net", "g", "nhentai"},
}};

std::string_view without_www(std::string_view host) {
  return host.starts_with("www.") ? host.substr(4) : host;
}

std::string host_of(std::string_view address) {
  auto parsed = url::parse(address);
  return parsed ? std::string(parsed->hostname()) : std::string();
}

}  // namespace

std::string_view display(GalleryLinkError error) {
  switch (error) {
    case GalleryLinkError::NotSupported:
      break;
  }
  return "the URL is not a supported Cubari or manifest link";
}

std::string_view display(const ManifestRef& ref) { return ref.url.href(); }

std::expected<GalleryLink, GalleryLinkError> read_gallery_link(std::string_view text,
                                                               const Hosts& hosts) {
  auto address = url::parse(text::trim_white_space(text));
  if (!address || (address->scheme() != "https" && address->scheme() != "http")) {
    return std::unexpected(GalleryLinkError::NotSupported);
  }
  const std::string_view host = without_www(address->hostname());
  auto segments = net::path_segments(*address);

  if (host == without_www(host_of(hosts.site))) {
    // Requiring two segments also keeps begin() + 2 below within the list: "/read/imgur/" gives
    // the key "imgur" and no segments.
    if (segments.size() < 2 || segments[0] != "read") {
      return std::unexpected(GalleryLinkError::NotSupported);
    }
    SourcePath path{.key = segments[1], .segments = {segments.begin() + 2, segments.end()}};
    // A bare "/read/gist/" has no slug to resolve and is returned as a SourcePath with the key
    // "gist".
    if (path.key == "gist" && !path.segments.empty()) {
      auto manifest = gist_slug_url(path.segments[0], hosts);
      if (!manifest) return std::unexpected(GalleryLinkError::NotSupported);
      return ManifestRef{std::move(*manifest)};
    }
    return path;
  }
  if ((host == host_of(hosts.gist_content) || host == host_of(hosts.raw_content)) &&
      address->scheme() == "https") {
    return ManifestRef{std::move(*address)};
  }
  for (const AlbumShape& shape : kAlbumShapes) {
    // Segments after the id are dropped, so "/a/XyZ12/extra" still gives "imgur" with the one
    // segment "XyZ12".
    if (host == shape.host && segments.size() >= 2 && segments[0] == shape.segment) {
      return SourcePath{.key = std::string(shape.kind), .segments = {segments[1]}};
    }
  }
  return std::unexpected(GalleryLinkError::NotSupported);
}

}  // namespace velpra::cubari
