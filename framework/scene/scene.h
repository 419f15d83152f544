#pragma once
// A frame's painting, recorded in paint order: the painter (and tests) read it back. Each
// primitive carries the clip (content mask) it is painted in, the transform in force and the
// opacity it is multiplied by. Coordinates are logical px in window space, before the transform.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <functional>
#include <variant>
#include <vector>

#include "framework/geometry/geometry.h"
#include "framework/style/style.h"

namespace fw {

struct LineLayout;

// Dashed borders are drawn with dashes and gaps of twice the border's width each.
inline constexpr float kDashLengthPerWidth = 2;

struct PaintQuad {
  Bounds bounds;
  Corners<float> corner_radii;
  std::optional<Fill> background;
  Edges<float> border_widths;
  Hsla border_color;
  BorderStyle border_style = BorderStyle::Solid;
  friend bool operator==(const PaintQuad&, const PaintQuad&) = default;
};

struct PaintShadow {
  Bounds bounds;  // of the element casting it
  Corners<float> corner_radii;
  BoxShadow shadow;
  friend bool operator==(const PaintShadow&, const PaintShadow&) = default;
};

// A path of straight and cubic segments; built by PathBuilder (or `triangle_path`). A stroke
// has miter joins (limit 4) and butt caps; curves are flattened to within 0.1 px. A mesh of
// triangles fills as one shape, so shared edges show no seams.
struct Path {
  enum class Verb : std::uint8_t { MoveTo, LineTo, CubicTo, Close };
  std::vector<Verb> verbs;
  std::vector<Point> points;          // one per MoveTo/LineTo, three per CubicTo
  std::optional<float> stroke_width;  // none: filled
  bool mesh = false;                  // closed triangles
  friend bool operator==(const Path&, const Path&) = default;
};

// A filled path of triangles, three vertices each; fails (nullopt) on a count that is not a
// multiple of three, none at all, or a coordinate that is not finite.
std::optional<Path> triangle_path(std::span<const Point> vertices);

// The smallest rectangle holding the path's points (control points included).
Bounds path_bounds(const Path& path);

// A gradient fill of a path runs over the path's bounds, as over a quad's.
struct PaintPath {
  Path path;
  Fill fill;
  friend bool operator==(const PaintPath&, const PaintPath&) = default;
};

// A run's own font size and baseline shift. `Sized` gives both in hundredths of a pixel (the
// shift moves the glyphs down; negative moves them up); superscript and subscript take the
// framework's own pairs relative to the line's size.
struct RunScript {
  enum class Kind : std::uint8_t { Sized, Superscript, Subscript };
  Kind kind = Kind::Sized;
  std::uint32_t size = 100;  // Sized: hundredths of a px, at least 1
  std::int32_t shift = 0;    // Sized: hundredths of a px, down
  friend bool operator==(const RunScript&, const RunScript&) = default;
};

// Superscript and subscript: this fraction of the line's size, raised or lowered by this
// fraction of it.
inline constexpr float kScriptSizeScale = 0.75f;
inline constexpr float kSuperscriptRise = 0.35f;
inline constexpr float kSubscriptDrop = 0.15f;

// A byte range of a text with its own look; unset fields keep the text style's.
struct HighlightRun {
  std::size_t begin = 0, end = 0;
  std::optional<Hsla> color;
  std::optional<Hsla> background;
  std::optional<std::uint16_t> font_weight;
  std::optional<FontStyle> font_style;
  std::optional<bool> underline;
  std::optional<bool> strikethrough;
  // Another family for the run (code inside prose), with its own fallbacks in place of the
  // style's.
  std::optional<std::string> font_family;
  std::vector<std::string> font_fallbacks;
  std::optional<RunScript> script;
  friend bool operator==(const HighlightRun&, const HighlightRun&) = default;
};

// `patch` laid over `base` (the range stays base's): a field set in the patch wins, except that
// colours set in both are composited, the patch's over the base's.
HighlightRun merge_highlight(const HighlightRun& base, const HighlightRun& patch);

// `top` composited over `below` (source-over in sRGB, straight alpha).
Hsla composite_over(Hsla top, Hsla below);

struct PaintText {
  Bounds bounds;  // the text element's content box
  std::string text;
  TextStyle style;
  float font_size = 0;
  float line_height = 0;
  std::vector<HighlightRun> runs;
  bool rtl = false;  // start and end alignment follow the layout direction
  friend bool operator==(const PaintText&, const PaintText&) = default;
};

// Shaped text: the rows of a shaped or wrapped line, from `origin` (the top-left of the first
// row's box) down `line_height` each, row i moved right by `row_offsets[i]` (0 when missing).
struct PaintLine {
  Point origin;
  float line_height = 0;
  std::shared_ptr<const LineLayout> layout;
  std::vector<float> row_offsets;
  friend bool operator==(const PaintLine&, const PaintLine&) = default;
};

enum class ObjectFit : std::uint8_t { Fill, Contain, Cover };

// A decoded picture ready to draw: frames of premultiplied BGRA (4 bytes a pixel, rows packed),
// each with its delay. Immutable once made, shared by the asset cache, elements and painters;
// its id is fresh for every picture made, so painters key what they derive from it by the id.
struct ImageFrame {
  std::vector<std::uint8_t> bgra;
  std::chrono::milliseconds delay{0};
};
struct RenderImage {
  std::uint64_t id = 0;
  std::uint32_t width = 0, height = 0;
  std::vector<ImageFrame> frames;
  // Made for the box it is drawn in (its fit, device size and the grey and colour matrix of the
  // PaintImage that draws it already applied), so the painter draws it as it is; stretched while
  // a picture of a new size is on its way.
  bool drawn_size = false;
  // Every pixel of every frame has full alpha: drawn at full opacity it hides what lies under it.
  bool opaque = false;
};

// A picture with a fresh id, its pixels looked over once for `opaque`; none when a frame's size
// does not match width × height × 4 or there are no frames.
std::shared_ptr<const RenderImage> make_render_image(std::uint32_t width, std::uint32_t height,
                                                     std::vector<ImageFrame> frames,
                                                     bool drawn_size = false);

// Device pixels of a length of `logical` px at `scale`: rounded, at least 1. Pictures made for a
// box and the painter that draws them agree through this.
std::uint32_t device_pixels(float logical, float scale);

// A 4×5 colour matrix over un-premultiplied sRGB values in 0..1, as CSS filters apply it: row i
// gives channel i (r, g, b, a) as the sum of m[i][j]·(r, g, b, a)[j] plus m[i][4].
using ColorMatrix = std::array<float, 20>;

// Luma (BT.709 weights) into each colour channel, alpha kept.
inline constexpr ColorMatrix kGrayscaleMatrix = {
    0.2126f, 0.7152f, 0.0722f, 0, 0, 0.2126f, 0.7152f, 0.0722f, 0, 0,
    0.2126f, 0.7152f, 0.0722f, 0, 0, 0,       0,       0,       1, 0};

// `second` applied after `first`, as one matrix.
ColorMatrix compose_color_matrices(const ColorMatrix& first, const ColorMatrix& second);

// Applies `m` in place to straight-alpha pixels, 4 bytes each, in R, G, B, A order or, with
// `bgra`, in B, G, R, A order; results clamped and rounded.
void apply_color_matrix(std::span<std::uint8_t> pixels, const ColorMatrix& m, bool bgra = false);

// Where an image comes from; the image system resolves it.
struct ImageSource {
  enum class Kind : std::uint8_t { File, Url, Asset };
  Kind kind = Kind::File;
  std::string location;
  friend bool operator==(const ImageSource&, const ImageSource&) = default;
};

struct PaintImage {
  Bounds bounds;
  ImageSource source;
  ObjectFit fit = ObjectFit::Contain;
  Corners<float> corner_radii;
  bool grayscale = false;
  std::shared_ptr<const RenderImage> image;  // none while it loads: nothing is drawn
  std::size_t frame = 0;
  std::optional<ColorMatrix> color_matrix;
  friend bool operator==(const PaintImage&, const PaintImage&) = default;
};

// An SVG text shared by the elements and scenes that draw it. Its hash is taken once, so a frame
// that draws it again reads no byte of it (the painter finds its raster by the hash).
class SvgDocument {
 public:
  SvgDocument() = default;
  SvgDocument(std::string text);  // NOLINT: documents are written as texts
  SvgDocument(const char* text) : SvgDocument(std::string(text)) {}  // NOLINT
  explicit SvgDocument(std::shared_ptr<const std::string> text);

  const std::string& text() const;
  std::uint64_t hash() const { return hash_; }
  friend bool operator==(const SvgDocument& a, const SvgDocument& b) {
    return a.text_ == b.text_ || (a.hash_ == b.hash_ && a.text() == b.text());
  }

 private:
  std::shared_ptr<const std::string> text_;  // none: the empty document
  std::uint64_t hash_ = std::hash<std::string_view>{}(std::string_view());
};

struct PaintSvg {
  Bounds bounds;
  SvgDocument document;
  Hsla color;            // for currentColor
  float rotation = 0;    // radians, about the centre
  friend bool operator==(const PaintSvg&, const PaintSvg&) = default;
};

// The colour transition paint effect (hover and focus tints): a pair of a rest colour, which the
// element paints with, and the colour it moves to when active.
struct ColorPair {
  Hsla rest, active;
  friend bool operator==(const ColorPair&, const ColorPair&) = default;
};

// A paint-only hover look, shown without a new frame: what is painted under it shows only at rest
// or only while the hitbox is hovered, and while hovered has its colours moved by the pairs.
// Variants nest through `outer`.
struct HoverVariant {
  enum class Show : std::uint8_t { Always, AtRest, Hovered };
  std::uint64_t hitbox = 0;  // the hitbox's id
  Show show = Show::Always;
  std::vector<ColorPair> colors;
  std::shared_ptr<const HoverVariant> outer;
  friend bool operator==(const HoverVariant& a, const HoverVariant& b);
};

// Radii scaled down together until adjacent ones fit their side of a box of `size`, as CSS does.
Corners<float> fitted_radii(const Corners<float>& radii, Size size);

// The radii of the inner edge of a border of `widths` round a box of `size` with `radii`: the
// fitted radii less the wider of the two sides meeting at each corner, at least 0.
Corners<float> inner_radii(const Corners<float>& radii, Size size, const Edges<float>& widths);

// The corners' curves of a rounded box that clips what is painted inside it: within `box`, what
// lies outside a corner's curve is cut away (the box's straight edges cut through the
// primitive's rectangular `clip`, so along an axis that does not clip, past the box, nothing is
// cut). `radii` are fitted to the box. `transform` maps the box into the primitive's space: the
// identity but where an animated layer moves its content under a clip from around it. The clips
// a primitive is painted in chain through `outer`, innermost first; all of them cut it.
struct RoundedClip {
  Bounds box;
  Corners<float> radii;
  Transform transform;
  std::shared_ptr<const RoundedClip> outer;
  friend bool operator==(const RoundedClip& a, const RoundedClip& b);
};

// The same clips (or both none).
bool same_rounded_clips(const std::shared_ptr<const RoundedClip>& a,
                        const std::shared_ptr<const RoundedClip>& b);

// The copies made while chains are rebased, so that primitives sharing a chain share its copy.
class RoundedClipCopies {
 public:
  // `inner`'s clips moved by `d` and mapped by `t` (after the move), chained onto `around`: all
  // of them then cut what it cuts. Shares what it can: `around` itself when `inner` has none.
  std::shared_ptr<const RoundedClip> rebased(const std::shared_ptr<const RoundedClip>& inner,
                                             const std::shared_ptr<const RoundedClip>& around,
                                             Point d = {}, const Transform& t = {});

 private:
  struct Made {
    const RoundedClip* inner;
    const RoundedClip* around;
    Point d;
    Transform t;
    std::shared_ptr<const RoundedClip> copy;
  };
  std::vector<Made> made_;
};

struct Primitive {
  std::variant<PaintQuad, PaintShadow, PaintPath, PaintText, PaintImage, PaintSvg, PaintLine> kind;
  Bounds clip;
  Transform transform;
  float opacity = 1;
  std::uint32_t layer = 0;  // the animated layer it was painted in (index + 1; 0 none)
  std::shared_ptr<const HoverVariant> hover;  // the hover look it belongs to, if any
  // The rounded corners of the boxes clipping it, in its space like `clip`; none on the common
  // path, where every clip is a plain rectangle.
  std::shared_ptr<const RoundedClip> rounded_clip;
  friend bool operator==(const Primitive& a, const Primitive& b);
};

// A scrolling area as painted: its box in the window and how far its content is moved, under a
// key the area keeps from frame to frame. Two frames' areas name the step each one took, so a
// scroll between them need not be guessed from the primitives.
struct SceneScrollArea {
  std::uint64_t key = 0;
  Bounds box;
  Point offset;
  friend bool operator==(const SceneScrollArea&, const SceneScrollArea&) = default;
};

struct Scene {
  std::vector<Primitive> primitives;
  std::vector<SceneScrollArea> scrolls;  // in paint order; none for areas drawn transformed
};

// Pixels as painted: un-premultiplied RGBA, 8 bits a channel, rows of exactly 4 × width bytes.
struct RgbaImage {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

// Replaces in `primitives` every colour equal to a pair's rest colour (compared as 8-bit RGBA) by
// the mix of rest and active at `t` in 0..1 (straight RGBA, linear). Text colours in shaped lines
// are replaced in a copy of the line.
void remap_colors(std::span<Primitive> primitives, std::span<const ColorPair> pairs, float t);

// Builds a path; fails (nullopt) when any coordinate is not finite. A LineTo or CubicTo without an
// open sub-path starts one at its target.
class PathBuilder {
 public:
  PathBuilder& move_to(Point p);
  PathBuilder& line_to(Point p);
  PathBuilder& cubic_to(Point c1, Point c2, Point to);
  PathBuilder& close();

  std::optional<Path> fill() const;
  std::optional<Path> stroke(float width) const;

 private:
  std::optional<Path> build(std::optional<float> stroke) const;
  Path path_;
  bool open_ = false;
};

}  // namespace fw
