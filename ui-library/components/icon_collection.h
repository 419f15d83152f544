#pragma once
// Icon collections in the Iconify JSON form and the app-wide registry they fill. Every glyph is
// named "i-" + the collection's prefix + "-" + the glyph name, compared whole and byte for byte
// (prefixes hold hyphens themselves, so a name is never split). Lookups hand out shared
// immutable SVG documents; nothing is built per render. UI thread only.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/json/error.h"
#include "framework/app/app.h"
#include "framework/scene/scene.h"

namespace vorl::components {

struct IconifyGlyph {
  std::string body;                    // the markup inside the svg element
  std::optional<std::uint32_t> width;  // none: the collection's
  std::optional<std::uint32_t> height;
};

// An alias shows its parent's glyph unchanged: its rotation, flip or size keys are skipped.
struct IconifyAlias {
  std::string parent;
};

struct IconifyCollection {
  std::string prefix;
  std::uint32_t width = 16;
  std::uint32_t height = 16;
  // In the order the names first appear; a repeated name keeps its last entry.
  std::vector<std::pair<std::string, IconifyGlyph>> icons;
  std::vector<std::pair<std::string, IconifyAlias>> aliases;
};

// Reads a collection strictly: "prefix" and "icons" required, a glyph's "body" and an alias's
// "parent" required; a listed key twice in one object fails; integers are whole, non-negative
// and below 2^32 (null counts as absent on a glyph and fails on the collection); keys not listed
// are skipped; only whitespace may follow the object.
std::expected<IconifyCollection, velpra::json::Error> read_iconify_collection(
    std::string_view text);

// The SVG document of a glyph: `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 W H">`,
// the body, `</svg>`.
std::string icon_svg_document(std::string_view body, std::uint32_t width, std::uint32_t height);

// A multicolour glyph as an in-memory picture: its SVG bytes and an identity from their hash.
struct IconColorImage {
  std::shared_ptr<const std::vector<std::uint8_t>> svg;  // the document's bytes
  std::uint64_t identity = 0;
};

using SharedSvg = std::shared_ptr<const fw::SvgDocument>;

// A registered name: its document and, for a multicolour glyph, its colour image.
struct IconGlyph {
  SharedSvg svg;
  std::shared_ptr<const IconColorImage> color;
};

// Glyph documents by icon name, and the colour images of the multicolour ones (those whose
// document has no "currentColor").
class IconifyRegistry {
 public:
  // Adds every glyph, then every alias whose parent is registered by then (one look-up, no
  // chains); returns how many names were added. A later name replaces an earlier one.
  std::size_t add_collection(const IconifyCollection& collection);
  // Registers one document under a full icon name.
  void insert(std::string name, SharedSvg document);
  SharedSvg find_svg(std::string_view name) const;
  const IconColorImage* find_color_image(std::string_view name) const;
  // Both in one look-up; none for an unregistered name.
  const IconGlyph* find_glyph(std::string_view name) const;
  std::size_t size() const { return glyphs_.size(); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, IconGlyph, Hash, std::equal_to<>> glyphs_;
};

// The twelve collections compiled into the library, in registration order.
const std::vector<std::string_view>& builtin_icon_collections();

// Builds a registry from the built-in collections and "i-lucide-star-filled" and installs it,
// replacing any registry (observers are told).
void install_builtin_icons(fw::App& app);
// Reads and adds one collection (installing the built-ins first when there is no registry yet);
// the number of names added, or the read error with the registry unchanged.
std::expected<std::size_t, velpra::json::Error> register_icon_collection(fw::App& app,
                                                                         std::string_view json);
// The document of an icon (installing the built-ins first when there is no registry yet).
SharedSvg lookup_icon_svg(fw::App& app, std::string_view name);
// The same with the colour image, in one look-up (valid until the registry is replaced).
const IconGlyph* lookup_icon_glyph(fw::App& app, std::string_view name);
// The installed registry; stops the program when there is none (callers install it first).
const IconifyRegistry& icon_registry(fw::App& app);

}  // namespace vorl::components
