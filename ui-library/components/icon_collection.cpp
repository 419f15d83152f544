/*
 * Parses icon collections from JSON, turns them into SVG documents and keeps these in a registry
 * stored as an app global. The reading helpers fill plain structs through the streaming reader,
 * and a collection reaches the registry only after its whole text has parsed. The installed
 * registry is const: adding a collection fills a copy and then swaps the global, so a lookup does
 * not meet a half-filled registry. Lookups install the built-in icons on first use, while reading
 * the registry directly requires that to have happened.
 */
#include "ui-library/components/icon_collection.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/hash/fnv.h"
#include "base/json/json.h"
#include "framework/diag/panic.h"

namespace vorl::components {
namespace {

using velpra::json::Kind;
using velpra::json::Reader;

// Takes a listed key once: a second occurrence in the same object fails.
bool take_key(Reader& in, bool& seen, std::string_view key) {
  if (seen) {
    in.fail(fmt::format("duplicate field `{}`", key));
    return false;
  }
  seen = true;
  return true;
}

bool read_u32(Reader& in, std::uint32_t& out) {
  return velpra::json::Codec<std::uint32_t>::read(in, out);
}

// Null empties the result and counts as success, so a glyph with a null width ends up like one
// without the key and later takes the collection's width.
bool read_optional_u32(Reader& in, std::optional<std::uint32_t>& out) {
  bool was_null = false;
  if (!in.read_null_if_present(was_null)) return false;
  if (was_null) {
    out.reset();
    return true;
  }
  std::uint32_t v = 0;
  if (!read_u32(in, v)) return false;
  out = v;
  return true;
}

// Returns false in every case, so a caller can end with its seen flag or this call.
bool missing(Reader& in, std::string_view key) {
  in.fail(fmt::format("missing field `{}`", key));
  in.locate_error();
  return false;
}

// Reads an object of named entries, each by `read_entry`; a repeated name keeps its last entry
// in the place of its first.
template <class T, class F>
bool read_named(Reader& in, std::vector<std::pair<std::string, T>>& out, std::string_view what,
                F read_entry) {
  if (!in.begin_object(what)) return false;
  // Maps a name to its position in `out`. Names a, b, a leave two entries, a then b, with a
  // holding the value read last.
  std::unordered_map<std::string, std::size_t> index;
  for (;;) {
    std::string_view key_view;
    bool more = false;
    if (!in.next_key(key_view, more)) return false;
    if (!more) break;
    std::string key(key_view);
    T entry{};
    if (!read_entry(in, entry)) {
      in.leave_object_after_error();
      return false;
    }
    // out.size() is taken before the append, so it is the position a fresh entry will get. The
    // index copies the key, which leaves it free to be moved into `out`.
    auto [it, fresh] = index.try_emplace(key, out.size());
    if (fresh) {
      out.emplace_back(std::move(key), std::move(entry));
    } else {
      out[it->second].second = std::move(entry);
    }
  }
  return in.end_object();
}

bool read_glyph(Reader& in, IconifyGlyph& glyph) {
  if (!in.begin_object("struct IconifyGlyph")) return false;
  bool body = false, width = false, height = false;
  for (;;) {
    std::string_view key;
    bool more = false;
    if (!in.next_key(key, more)) return false;
    if (!more) break;
    bool ok = true;
    if (key == "body") {
      // The duplicate check runs first, so a repeated key fails before its value is read over the
      // earlier one.
      ok = take_key(in, body, "body") && in.read_string(glyph.body, "a string");
    } else if (key == "width") {
      ok = take_key(in, width, "width") && read_optional_u32(in, glyph.width);
    } else if (key == "height") {
      ok = take_key(in, height, "height") && read_optional_u32(in, glyph.height);
    } else {
      ok = in.skip_value();
    }
    if (!ok) {
      in.leave_object_after_error();
      return false;
    }
  }
  if (!in.end_object()) return false;
  // Checked after the object closes, so the keys may come in any order.
  return body || missing(in, "body");
}

bool read_alias(Reader& in, IconifyAlias& alias) {
  if (!in.begin_object("struct IconifyAlias")) return false;
  bool parent = false;
  for (;;) {
    std::string_view key;
    bool more = false;
    if (!in.next_key(key, more)) return false;
    if (!more) break;
    const bool ok = key == "parent"
                        ? take_key(in, parent, "parent") && in.read_string(alias.parent, "a string")
                        : in.skip_value();
    if (!ok) {
      in.leave_object_after_error();
      return false;
    }
  }
  if (!in.end_object()) return false;
  return parent || missing(in, "parent");
}

// The two nested objects of a collection: "icons" and "aliases".
bool read_iconify_glyphs(Reader& in, std::vector<std::pair<std::string, IconifyGlyph>>& out) {
  return read_named(in, out, "a map", read_glyph);
}

bool read_iconify_aliases(Reader& in, std::vector<std::pair<std::string, IconifyAlias>>& out) {
  return read_named(in, out, "a map", read_alias);
}

}  // namespace

// The collection as the JSON engine reads it.
struct IconifyCollectionForm {
  IconifyCollection value;
};

}  // namespace vorl::components

VELPRA_JSON_CODEC(vorl::components::IconifyCollectionForm);

// Defined at global scope because a member of velpra::json cannot be defined from inside
// vorl::components. Fields are written straight into the form, so an absent width or height keeps
// the default of 16.
bool velpra::json::Codec<vorl::components::IconifyCollectionForm>::read(
    Reader& in, vorl::components::IconifyCollectionForm& out) {
  using namespace vorl::components;
  IconifyCollection& c = out.value;
  if (!in.begin_object("struct IconifyJSON")) return false;
  bool prefix = false, width = false, height = false, icons = false, aliases = false;
  for (;;) {
    std::string_view key;
    bool more = false;
    if (!in.next_key(key, more)) return false;
    if (!more) break;
    bool ok = true;
    if (key == "prefix") {
      ok = take_key(in, prefix, "prefix") && in.read_string(c.prefix, "a string");
    } else if (key == "width") {
      ok = take_key(in, width, "width") && read_u32(in, c.width);
    } else if (key == "height") {
      ok = take_key(in, height, "height") && read_u32(in, c.height);
    } else if (key == "icons") {
      ok = take_key(in, icons, "icons") && read_iconify_glyphs(in, c.icons);
    } else if (key == "aliases") {
      ok = take_key(in, aliases, "aliases") && read_iconify_aliases(in, c.aliases);
    } else {
      ok = in.skip_value();
    }
    if (!ok) {
      in.leave_object_after_error();
      return false;
    }
  }
  if (!in.end_object()) return false;
  // Aliases, width and height may be absent. When both required keys are missing, the prefix is
  // the one reported.
  if (!prefix) return missing(in, "prefix");
  return icons || missing(in, "icons");
}

void velpra::json::Codec<vorl::components::IconifyCollectionForm>::write(
    Writer&, const vorl::components::IconifyCollectionForm&) {
  // Collections are only ever read.
  fw::diag::panic("icon collections are not written");
}

namespace vorl::components {

std::expected<IconifyCollection, velpra::json::Error> read_iconify_collection(
    std::string_view text) {
  auto form = velpra::json::read<IconifyCollectionForm>(text);
  if (!form) return std::unexpected(std::move(form.error()));
  return std::move(form->value);
}

std::string icon_svg_document(std::string_view body, std::uint32_t width, std::uint32_t height) {
  return fmt::format(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {} {}">{}</svg>)",
                     width, height, body);
}

// `document` must not be null, as its text is read at once. A document without currentColor also
// gets a colour image, made from a copy of its bytes; the identity is a hash of the text, so equal
// documents get the same identity.
void IconifyRegistry::insert(std::string name, SharedSvg document) {
  const std::string& text = document->text();
  std::shared_ptr<const IconColorImage> color;
  if (text.find("currentColor") == std::string::npos) {
    color = std::make_shared<const IconColorImage>(IconColorImage{
        std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end()),
        velpra::hash::fnv1a64(text)});
  }
  // The document is moved last because `text` refers into it.
  glyphs_.insert_or_assign(std::move(name), IconGlyph{std::move(document), std::move(color)});
}

std::size_t IconifyRegistry::add_collection(const IconifyCollection& c) {
  const std::string base = "i-" + c.prefix + "-";
  std::size_t added = 0;
  for (const auto& [name, glyph] : c.icons) {
    // With prefix lucide, the name star becomes i-lucide-star. A glyph of width 20 and no height
    // in a 24 by 24 collection gets the view box 0 0 20 24.
    insert(base + name,
           std::make_shared<const fw::SvgDocument>(icon_svg_document(
               glyph.body, glyph.width.value_or(c.width), glyph.height.value_or(c.height))));
    // Replacements count too, so the result can exceed the growth of the registry.
    ++added;
  }
  for (const auto& [name, alias] : c.aliases) {
    // The parent is sought in the registry, so it may come from an earlier collection with the
    // same prefix or from an alias already added in this loop. With b naming a and c naming b, c
    // resolves when b is listed first; otherwise it is skipped, unless b was registered before.
    SharedSvg parent = find_svg(base + alias.parent);
    if (!parent) continue;
    insert(base + name, std::move(parent));
    ++added;
  }
  return added;
}

SharedSvg IconifyRegistry::find_svg(std::string_view name) const {
  const IconGlyph* glyph = find_glyph(name);
  return glyph ? glyph->svg : nullptr;
}

// Null both for an unknown name and for a glyph whose document uses currentColor; find_glyph tells
// the two apart.
const IconColorImage* IconifyRegistry::find_color_image(std::string_view name) const {
  const IconGlyph* glyph = find_glyph(name);
  return glyph ? glyph->color.get() : nullptr;
}

const IconGlyph* IconifyRegistry::find_glyph(std::string_view name) const {
  // The transparent hash lets the map be searched by view without building a string.
  auto it = glyphs_.find(name);
  return it == glyphs_.end() ? nullptr : &it->second;
}

namespace {

struct InstalledIcons {
  std::shared_ptr<const IconifyRegistry> registry;
};

// Contains currentColor, so insert treats it as monochrome and it takes the icon's colour.
constexpr std::string_view kStarFilled =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="currentColor" )"
    R"(stroke="currentColor" stroke-linejoin="round" d="m12 2l3.09 6.26L22 9.27l-5 4.87L18.18 )"
    R"(21L12 17.77L5.82 21L7 14.14L2 9.27l6.91-1.01z"/></svg>)";

void ensure_registry(fw::App& app) {
  auto* installed = app.try_global<InstalledIcons>();
  if (installed == nullptr || !installed->registry) install_builtin_icons(app);
}

}  // namespace

void install_builtin_icons(fw::App& app) {
  auto registry = std::make_shared<IconifyRegistry>();
  for (std::string_view text : builtin_icon_collections()) {
    auto collection = read_iconify_collection(text);
    if (!collection) {
      fw::diag::panic("embedded icon collection is not IconifyJSON: " +
                      collection.error().display());
    }
    registry->add_collection(*collection);
  }
  // Added after the collections, so it replaces a glyph of the same name from them.
  registry->insert("i-lucide-star-filled", std::make_shared<const fw::SvgDocument>(std::string(kStarFilled)));
  app.set_global(InstalledIcons{std::move(registry)});
}

std::expected<std::size_t, velpra::json::Error> register_icon_collection(fw::App& app,
                                                                         std::string_view json) {
  auto collection = read_iconify_collection(json);
  // Returns before ensure_registry, so a collection that fails to parse does not install the
  // built-ins either.
  if (!collection) return std::unexpected(std::move(collection.error()));
  ensure_registry(app);
  // Copy on write: documents are shared, so the copy costs one count per name.
  auto next = std::make_shared<IconifyRegistry>(*app.global<InstalledIcons>().registry);
  const std::size_t added = next->add_collection(*collection);
  app.set_global(InstalledIcons{std::move(next)});
  return added;
}

// The result shares ownership, so the document outlives a registry swap, unlike the raw pointer
// from lookup_icon_glyph.
SharedSvg lookup_icon_svg(fw::App& app, std::string_view name) {
  const IconGlyph* glyph = lookup_icon_glyph(app, name);
  return glyph ? glyph->svg : nullptr;
}

const IconGlyph* lookup_icon_glyph(fw::App& app, std::string_view name) {
  ensure_registry(app);
  return app.global<InstalledIcons>().registry->find_glyph(name);
}

const IconifyRegistry& icon_registry(fw::App& app) {
  auto* installed = app.try_global<InstalledIcons>();
  if (installed == nullptr || !installed->registry) {
    fw::diag::panic("the icon registry was read before it was installed");
  }
  return *installed->registry;
}

}  // namespace vorl::components
