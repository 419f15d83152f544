#pragma once
// Links that lead to a series read through Cubari: the Cubari reader's own links, album links of
// the gallery hosts its proxy reads, and gist manifest links.

#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "src/cubari/series.h"
#include "base/url/url.h"

namespace velpra::cubari {

enum class GalleryLinkError {
  NotSupported,  // "the URL is not a supported Cubari or manifest link"
};

std::string_view display(GalleryLinkError error);

// A gist manifest; its address is the series id of "cubari-manifest".
struct ManifestRef {
  url::Url url;
  friend bool operator==(const ManifestRef&, const ManifestRef&) = default;
};
std::string_view display(const ManifestRef& ref);

// A source key as the link names it (not checked against the known kinds) and the path
// segments after it, percent-decoded: slug, then chapter and page when given.
struct SourcePath {
  std::string key;
  std::vector<std::string> segments;
  friend bool operator==(const SourcePath&, const SourcePath&) = default;
};

using GalleryLink = std::variant<ManifestRef, SourcePath>;

// Reads a pasted text (trimmed) as one of:
// - a Cubari reader link, <site>/read/<key>/<slug>[/<chapter>[/<page>]]/ (the host also with
//   "www."): "gist" with a slug gives the manifest its slug leads to, any other key a SourcePath;
// - a gist or raw content link (a manifest file) on the hosts gist slugs lead to;
// - an album link of a gallery host (imgur "/a/<id>" and "/gallery/<id>", imgchest "/p/<id>",
//   imgbox "/g/<id>", catbox "/c/<id>", nhentai "/g/<id>"): that kind with the id as slug.
// Anything else is NotSupported.
std::expected<GalleryLink, GalleryLinkError> read_gallery_link(std::string_view text,
                                                               const Hosts& hosts = {});

}  // namespace velpra::cubari
