#pragma once
// A frame's painting, recorded in paint order: the painter (and tests) read it back. Each
// primitive carries the clip (content mask) it is painted in, the transform in force and the
// opacity it is multiplied by. Coordinates are logical px in window space, before the transform.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "framework/geometry/geometry.h"
#include "framework/style/style.h"

namespace fw {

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

// A path of straight and cubic segments; built by PathBuilder.
struct Path {
  enum class Verb : std::uint8_t { MoveTo, LineTo, CubicTo, Close };
  std::vector<Verb> verbs;
  std::vector<Point> points;          // one per MoveTo/LineTo, three per CubicTo
  std::optional<float> stroke_width;  // none: filled
  friend bool operator==(const Path&, const Path&) = default;
};

struct PaintPath {
  Path path;
  Fill fill;
  friend bool operator==(const PaintPath&, const PaintPath&) = default;
};

// A byte range of a text with its own look; unset fields keep the text style's.
struct HighlightRun {
  std::size_t begin = 0, end = 0;
  std::optional<Hsla> color;
  std::optional<Hsla> background;
  std::optional<std::uint16_t> font_weight;
  std::optional<FontStyle> font_style;
  std::optional<bool> underline;
  std::optional<bool> strikethrough;
  friend bool operator==(const HighlightRun&, const HighlightRun&) = default;
};

struct PaintText {
  Bounds bounds;  // the text element's content box
  std::string text;
  TextStyle style;
  float font_size = 0;
  float line_height = 0;
  std::vector<HighlightRun> runs;
  friend bool operator==(const PaintText&, const PaintText&) = default;
};

enum class ObjectFit : std::uint8_t { Fill, Contain, Cover };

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
  friend bool operator==(const PaintImage&, const PaintImage&) = default;
};

struct PaintSvg {
  Bounds bounds;
  std::string document;  // the SVG text
  Hsla color;            // for currentColor
  float rotation = 0;    // radians, about the centre
  friend bool operator==(const PaintSvg&, const PaintSvg&) = default;
};

struct Primitive {
  std::variant<PaintQuad, PaintShadow, PaintPath, PaintText, PaintImage, PaintSvg> kind;
  Bounds clip;
  Transform transform;
  float opacity = 1;
  friend bool operator==(const Primitive&, const Primitive&) = default;
};

struct Scene {
  std::vector<Primitive> primitives;
};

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
