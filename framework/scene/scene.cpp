/*
 * Builds, compares and rewrites the values a frame's painting is made of. Paths, pictures and SVG
 * texts are checked or hashed as they are made, so bad input ends as nullopt or null before it
 * reaches a primitive. Hover looks and rounded clips are linked chains shared by pointer:
 * comparing them tries the pointers first and then walks outward, and rebasing copies a chain link
 * by link. Recolouring edits primitives in place but copies a shaped line first, since other
 * holders may share it.
 */
#include "framework/scene/scene.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>

#include "framework/text/text_system.h"

namespace fw {

SvgDocument::SvgDocument(std::string text)
    : SvgDocument(std::make_shared<const std::string>(std::move(text))) {}

// The text_ member is declared before hash_, so it is already set when the hash reads it. The
// this-> picks the method over the parameter of the same name, which has been moved from by then.
SvgDocument::SvgDocument(std::shared_ptr<const std::string> text)
    : text_(std::move(text)), hash_(std::hash<std::string_view>{}(this->text())) {}

const std::string& SvgDocument::text() const {
  static const std::string empty;
  return text_ ? *text_ : empty;
}

Hsla composite_over(Hsla top, Hsla below) {
  Rgba t = to_rgba(top), b = to_rgba(below);
  float a = t.a + b.a * (1 - t.a);
  // Two fully transparent colours would otherwise divide by zero in mix. With half-transparent
  // white over opaque black, a is 0.5 + 1 * 0.5 = 1 and each channel comes out as 0.5.
  if (a <= 0) return to_hsla(Rgba{0, 0, 0, 0});
  auto mix = [&](float tc, float bc) { return (tc * t.a + bc * b.a * (1 - t.a)) / a; };
  return to_hsla(Rgba{mix(t.r, b.r), mix(t.g, b.g), mix(t.b, b.b), a});
}

HighlightRun merge_highlight(const HighlightRun& base, const HighlightRun& patch) {
  HighlightRun out = base;
  auto colour = [](const std::optional<Hsla>& b, const std::optional<Hsla>& p) {
    if (b && p) return std::optional(composite_over(*p, *b));
    return p ? p : b;
  };
  out.color = colour(base.color, patch.color);
  out.background = colour(base.background, patch.background);
  if (patch.font_weight) out.font_weight = patch.font_weight;
  if (patch.font_style) out.font_style = patch.font_style;
  if (patch.underline) out.underline = patch.underline;
  if (patch.strikethrough) out.strikethrough = patch.strikethrough;
  // Family and fallbacks move as a pair, so fallbacks in a patch that names no family are ignored.
  if (patch.font_family) {
    out.font_family = patch.font_family;
    out.font_fallbacks = patch.font_fallbacks;
  }
  if (patch.script) out.script = patch.script;
  return out;
}

PathBuilder& PathBuilder::move_to(Point p) {
  path_.verbs.push_back(Path::Verb::MoveTo);
  path_.points.push_back(p);
  open_ = true;
  return *this;
}

PathBuilder& PathBuilder::line_to(Point p) {
  // The target becomes a MoveTo, so no segment is drawn. This also holds after close(): the next
  // line starts at its own target, not at the closed shape's start.
  if (!open_) return move_to(p);
  path_.verbs.push_back(Path::Verb::LineTo);
  path_.points.push_back(p);
  return *this;
}

PathBuilder& PathBuilder::cubic_to(Point c1, Point c2, Point to) {
  // The control points are dropped here, as a MoveTo owns just one point and extra ones would
  // shift every later verb's points.
  if (!open_) return move_to(to);
  path_.verbs.push_back(Path::Verb::CubicTo);
  path_.points.insert(path_.points.end(), {c1, c2, to});
  return *this;
}

PathBuilder& PathBuilder::close() {
  // Closing twice, or before any point, records nothing.
  if (open_) path_.verbs.push_back(Path::Verb::Close);
  open_ = false;
  return *this;
}

std::optional<Path> PathBuilder::fill() const { return build(std::nullopt); }

std::optional<Path> PathBuilder::stroke(float width) const {
  if (!std::isfinite(width) || width <= 0) return std::nullopt;
  return build(width);
}

// Works on a copy, so one builder can give both a fill and a stroke and can go on growing
// afterwards. One bad coordinate refuses the whole path, while a single MoveTo is enough to pass.
std::optional<Path> PathBuilder::build(std::optional<float> stroke) const {
  bool finite = std::all_of(path_.points.begin(), path_.points.end(),
                            [](Point p) { return std::isfinite(p.x) && std::isfinite(p.y); });
  if (!finite || path_.points.empty()) return std::nullopt;
  Path out = path_;
  out.stroke_width = stroke;
  return out;
}

}  // namespace fw

namespace fw {

std::optional<Path> triangle_path(std::span<const Point> vertices) {
  if (vertices.empty() || vertices.size() % 3 != 0) return std::nullopt;
  PathBuilder builder;
  for (std::size_t i = 0; i < vertices.size(); i += 3) {
    builder.move_to(vertices[i]).line_to(vertices[i + 1]).line_to(vertices[i + 2]).close();
  }
  auto path = builder.fill();
  // The builder leaves mesh unset, so it is marked here, once the vertices have passed the finite
  // check.
  if (path) path->mesh = true;
  return path;
}

Bounds path_bounds(const Path& path) {
  if (path.points.empty()) return {};
  // Starting from the first point rather than a default box keeps (0, 0) out of the result unless
  // the path reaches it.
  Bounds out{path.points.front(), {0, 0}};
  for (Point p : path.points) out = union_of(out, Bounds{p, {0, 0}});
  return out;
}

namespace {

// Whether every pixel's alpha byte (the fourth) is 255. Words are and-ed in blocks so the loop
// vectorises; a translucent picture stops at the first block that shows it.
bool all_opaque(const std::vector<std::uint8_t>& bgra) {
  constexpr std::size_t kBlock = 1024;
  const std::size_t pixels = bgra.size() / 4;
  for (std::size_t at = 0; at < pixels; at += kBlock) {
    const std::size_t n = std::min(kBlock, pixels - at);
    std::uint32_t all = 0xffffffffu;
    for (std::size_t i = 0; i < n; ++i) {
      std::uint32_t word;
      std::memcpy(&word, bgra.data() + (at + i) * 4, 4);
      all &= word;
    }
    // And-ing works bytewise: the fourth byte of the result is all alpha bytes and-ed.
    std::uint8_t bytes[4];
    std::memcpy(bytes, &all, 4);
    if (bytes[3] != 0xffu) return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<const RenderImage> make_render_image(std::uint32_t width, std::uint32_t height,
                                                     std::vector<ImageFrame> frames,
                                                     bool drawn_size) {
  static std::atomic<std::uint64_t> next_id{1};
  if (frames.empty()) return nullptr;
  // Widened before multiplying: 65536 × 65536 would wrap to 0 in 32 bits.
  auto bytes = static_cast<std::uint64_t>(width) * height * 4;
  for (const auto& f : frames) {
    if (f.bgra.size() != bytes) return nullptr;
  }
  auto image = std::make_shared<RenderImage>();
  // Relaxed order is enough, as ids need only differ and order no other memory. Counting from 1
  // leaves 0 to a RenderImage that was not made here, and a refused picture uses up no id.
  image->id = next_id.fetch_add(1, std::memory_order_relaxed);
  image->width = width;
  image->height = height;
  image->frames = std::move(frames);
  image->drawn_size = drawn_size;
  // Reads image->frames because the frames parameter has been moved from. A single translucent
  // frame makes the whole picture count as not opaque.
  image->opaque = std::all_of(image->frames.begin(), image->frames.end(),
                              [](const ImageFrame& f) { return all_opaque(f.bgra); });
  return image;
}

std::uint32_t device_pixels(float logical, float scale) {
  const float v = std::round(logical * scale);
  // The cap is the largest float below 2^32, so the cast stays in range. A length of 0.3 at scale
  // 1 rounds to 0 and is lifted to 1.
  return v >= 1 ? static_cast<std::uint32_t>(std::min(v, 4294967040.0f)) : 1u;
}

ColorMatrix compose_color_matrices(const ColorMatrix& first, const ColorMatrix& second) {
  ColorMatrix out{};
  for (std::size_t i = 0; i < 4; ++i) {
    for (std::size_t j = 0; j < 5; ++j) {
      // Only the offset column starts from second's own offset; the loop then adds first's offsets
      // scaled by second's row. If first adds 0.1 to red and second doubles red, the offset is 0 +
      // 2 * 0.1 = 0.2.
      float v = j == 4 ? second[i * 5 + 4] : 0.0f;
      for (std::size_t k = 0; k < 4; ++k) v += second[i * 5 + k] * first[k * 5 + j];
      out[i * 5 + j] = v;
    }
  }
  return out;
}

void apply_color_matrix(std::span<std::uint8_t> pixels, const ColorMatrix& m, bool bgra) {
  // Channel c of the matrix (r, g, b, a) sits at byte order[c] of a pixel.
  const std::size_t order[4] = {bgra ? 2u : 0u, 1u, bgra ? 0u : 2u, 3u};
  // Trailing bytes that do not fill a pixel are left alone.
  for (std::size_t at = 0; at + 3 < pixels.size(); at += 4) {
    std::uint8_t* px = pixels.data() + at;
    float v[4];
    // All four channels are read before one is written, since each row needs the old values.
    // Opaque red under kGrayscaleMatrix gives 0.2126 * 255 = 54.2, so 54 in each colour channel.
    for (std::size_t c = 0; c < 4; ++c) v[c] = px[order[c]] / 255.0f;
    for (std::size_t c = 0; c < 4; ++c) {
      const float* row = &m[c * 5];
      const float out = row[0] * v[0] + row[1] * v[1] + row[2] * v[2] + row[3] * v[3] + row[4];
      px[order[c]] = static_cast<std::uint8_t>(std::lround(std::clamp(out, 0.0f, 1.0f) * 255));
    }
  }
}

}  // namespace fw

namespace fw {
namespace {

// Packs red into the top byte and alpha into the lowest, the layout rgba() takes back in Remapper.
std::uint32_t rgba8(const Hsla& c) {
  Rgba v = to_rgba(c);
  auto byte = [](float x) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(x, 0.0f, 1.0f) * 255));
  };
  return byte(v.r) << 24 | byte(v.g) << 16 | byte(v.b) << 8 | byte(v.a);
}

// Matches and replaces colours at 8-bit precision, so rest colours that differ only by float noise
// still match.
struct Remapper {
  std::span<const ColorPair> pairs;
  float t;

  // True when `c` matched (and was replaced).
  bool apply(Hsla& c) const {
    auto key = rgba8(c);
    for (const auto& p : pairs) {
      // The first matching pair wins and ends the search, so a replaced colour is not matched
      // again by a later pair.
      if (rgba8(p.rest) != key) continue;
      Rgba a = to_rgba(p.rest), b = to_rgba(p.active);
      // From black to white at t = 0.25 a channel becomes 0.25 * 255 = 63.75, stored as 64.
      auto mix = [&](float x, float y) { return x + (y - x) * t; };
      Rgba m{mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
      auto to_byte = [](float x) {
        return static_cast<std::uint32_t>(std::lround(std::clamp(x, 0.0f, 1.0f) * 255));
      };
      c = rgba(to_byte(m.r) << 24 | to_byte(m.g) << 16 | to_byte(m.b) << 8 | to_byte(m.a));
      return true;
    }
    return false;
  }
  void apply(Fill& f) const {
    if (auto* c = std::get_if<Hsla>(&f)) {
      apply(*c);
    } else {
      auto& g = std::get<LinearGradient>(f);
      apply(g.from.color);
      apply(g.to.color);
    }
  }
  void apply(std::optional<Hsla>& c) const {
    if (c) apply(*c);
  }
};

}  // namespace

namespace {
bool same_variant(const std::shared_ptr<const HoverVariant>& a,
                  const std::shared_ptr<const HoverVariant>& b) {
  // Equal pointers settle it without reading the chain. Otherwise the contents are compared, which
  // comes back here for each outer link until the chains meet, differ or end.
  return a == b || (a && b && *a == *b);
}
}  // namespace

bool operator==(const HoverVariant& a, const HoverVariant& b) {
  return a.hitbox == b.hitbox && a.show == b.show && a.colors == b.colors &&
         same_variant(a.outer, b.outer);
}

bool operator==(const Primitive& a, const Primitive& b) {
  return a.kind == b.kind && a.clip == b.clip && a.transform == b.transform &&
         a.opacity == b.opacity && a.layer == b.layer && same_variant(a.hover, b.hover) &&
         same_rounded_clips(a.rounded_clip, b.rounded_clip);
}

Corners<float> fitted_radii(const Corners<float>& r, Size size) {
  Corners<float> c{std::max(0.0f, r.top_left), std::max(0.0f, r.top_right),
                   std::max(0.0f, r.bottom_right), std::max(0.0f, r.bottom_left)};
  float f = 1;
  auto limit = [&](float side, float a, float b) {
    // One factor serves all corners, so their proportions hold. Radii of 30 in a 100 × 40 box fit
    // the width (60) but not the height, so f = 40 / 60 and each becomes 20. A negative side gives
    // 0.
    if (a + b > side && a + b > 0) f = std::min(f, std::max(0.0f, side) / (a + b));
  };
  limit(size.width, c.top_left, c.top_right);
  limit(size.width, c.bottom_left, c.bottom_right);
  limit(size.height, c.top_left, c.bottom_left);
  limit(size.height, c.top_right, c.bottom_right);
  return {c.top_left * f, c.top_right * f, c.bottom_right * f, c.bottom_left * f};
}

Corners<float> inner_radii(const Corners<float>& radii, Size size, const Edges<float>& widths) {
  // Fitting comes first, so the widths are taken off the radii as drawn. A fitted 20 between a top
  // of 4 and a left of 6 leaves 14.
  const Corners<float> c = fitted_radii(radii, size);
  const float top = std::max(0.0f, widths.top), right = std::max(0.0f, widths.right);
  const float bottom = std::max(0.0f, widths.bottom), left = std::max(0.0f, widths.left);
  return {std::max(0.0f, c.top_left - std::max(top, left)),
          std::max(0.0f, c.top_right - std::max(top, right)),
          std::max(0.0f, c.bottom_right - std::max(bottom, right)),
          std::max(0.0f, c.bottom_left - std::max(bottom, left))};
}

bool operator==(const RoundedClip& a, const RoundedClip& b) {
  return a.box == b.box && a.radii == b.radii && a.transform == b.transform &&
         same_rounded_clips(a.outer, b.outer);
}

bool same_rounded_clips(const std::shared_ptr<const RoundedClip>& a,
                        const std::shared_ptr<const RoundedClip>& b) {
  return a == b || (a && b && *a == *b);
}

std::shared_ptr<const RoundedClip> RoundedClipCopies::rebased(
    const std::shared_ptr<const RoundedClip>& inner,
    const std::shared_ptr<const RoundedClip>& around, Point d, const Transform& t) {
  // Also ends the recursion below: past the outermost link, the copied chain is joined to around.
  if (!inner) return around;
  if (d == Point{} && t.is_identity()) {
    // A chain that ends in `around` is cut by it already (a replayed view is closed again).
    for (const RoundedClip* c = inner.get(); c; c = c->outer.get()) {
      if (c == around.get()) return inner;
    }
    if (!around) return inner;
  }
  // Primitives in a row mostly share their chain: the latest copies are looked at first.
  for (auto m = made_.rbegin(); m != made_.rend(); ++m) {
    // Links are matched by address, so equal chains held in different objects get separate copies.
    if (m->inner == inner.get() && m->around == around.get() && m->d == d && m->t == t) {
      return m->copy;
    }
  }
  auto copy = std::make_shared<RoundedClip>(*inner);
  // The clip's own transform applies first, then the move by d, then t.
  copy->transform = compose(t, compose(Transform::translation(d.x, d.y), copy->transform));
  const Transform& m = copy->transform;
  if (m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1) {
    // A move alone is kept in the box, so that a moved clip compares as the clip moved.
    copy->box.origin = copy->box.origin + Point{m.tx, m.ty};
    copy->transform = {};
  }
  // This call may grow made_, which is harmless only because the search over it has ended. Outer
  // links are recorded too, so another chain that shares them reuses their copies.
  copy->outer = rebased(inner->outer, around, d, t);
  std::shared_ptr<const RoundedClip> made = std::move(copy);
  made_.push_back({inner.get(), around.get(), d, t, made});
  return made;
}

void remap_colors(std::span<Primitive> primitives, std::span<const ColorPair> pairs, float t) {
  // Clamping t keeps the mix between the two colours even when a transition overshoots.
  Remapper r{pairs, std::clamp(t, 0.0f, 1.0f)};
  for (auto& prim : primitives) {
    std::visit(
        [&](auto& p) {
          using P = std::decay_t<decltype(p)>;
          // Pictures match no branch and keep their colours.
          if constexpr (std::is_same_v<P, PaintQuad>) {
            if (p.background) r.apply(*p.background);
            r.apply(p.border_color);
          } else if constexpr (std::is_same_v<P, PaintShadow>) {
            r.apply(p.shadow.color);
          } else if constexpr (std::is_same_v<P, PaintPath>) {
            r.apply(p.fill);
          } else if constexpr (std::is_same_v<P, PaintText>) {
            r.apply(p.style.color);
            for (auto& run : p.runs) {
              r.apply(run.color);
              r.apply(run.background);
            }
          } else if constexpr (std::is_same_v<P, PaintSvg>) {
            r.apply(p.color);
          } else if constexpr (std::is_same_v<P, PaintLine>) {
            // Leaves only the visitor; the loop goes on with the next primitive.
            if (!p.layout) return;
            // The line is shared: a copy takes the new colours.
            auto copy = std::make_shared<LineLayout>(*p.layout);
            bool changed = false;
            for (auto& row : copy->rows) {
              // The |= calls apply for every glyph, where a short-circuiting || would stop
              // recolouring after the first match.
              for (auto& g : row.glyphs) changed |= r.apply(g.color);
              for (auto& d : row.decorations) changed |= r.apply(d.color);
            }
            // Without a match the copy is dropped, and the primitive keeps sharing its layout,
            // which PaintLine compares by pointer.
            if (changed) p.layout = std::move(copy);
          }
        },
        prim.kind);
  }
}

}  // namespace fw
