#pragma once
// Pictures: an image from a file, a URL or an embedded asset, and a vector glyph from an SVG
// document. Layout sizes them by their style alone. An image loads through the asset cache while
// it is drawn, made for its box (device size, fit and colours): nothing shows while it first loads
// (the view draws again when it is in), and the picture goes from the cache once no window draws
// it. The scene records what to draw, the corner radii
// that clip it and the look asked for.

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/element/element.h"
#include "framework/scene/scene.h"
#include "framework/style/styled.h"
#include "framework/window/window.h"

namespace fw {

class Img final : public Element, public Styled<Img> {
 public:
  explicit Img(ImageSource source) : source_(std::move(source)) {}
  Img&& object_fit(ObjectFit fit) && { return (fit_ = fit, std::move(*this)); }
  Img&& grayscale(bool on = true) && { return (grayscale_ = on, std::move(*this)); }
  // A colour matrix over the picture's un-premultiplied colours (after grayscale).
  Img&& color_matrix(ColorMatrix m) && { return (matrix_ = m, std::move(*this)); }
  // What the picture shows, in words: assistive technology sees an image of that name. A
  // picture without it is decoration and is not in the accessibility tree.
  Img&& alt(std::string text) && { return (alt_ = std::move(text), std::move(*this)); }

  layout::NodeId request_layout(Window& window, App& app) override;
  void prepaint(const Bounds& bounds, Window& window, App& app) override;
  void paint(const Bounds& bounds, Window& window, App& app) override;

 private:
  friend class Styled<Img>;
  StyleRefinement& style_refinement() { return refinement_; }
  ImageSource source_;
  ObjectFit fit_ = ObjectFit::Contain;
  bool grayscale_ = false;
  std::optional<ColorMatrix> matrix_;
  std::string alt_;
  StyleRefinement refinement_;
  Style style_;
};

inline Img img(ImageSource source) { return Img(std::move(source)); }

// What a picture loader answers on each draw: none while the load is pending, else the picture
// or an error text.
using ImageLoader =
    std::function<std::optional<std::expected<std::shared_ptr<const RenderImage>, std::string>>(
        Window&, App&)>;
using PlaceholderBuilder = std::function<AnyElement(Window&, App&)>;

// How far beyond the window's viewport a loaded picture is still asked for, on each side.
inline constexpr float kPictureLoadOverscan = 600;

// A picture fed by a loader that is asked on every draw within the viewport and
// `kPictureLoadOverscan` around it (once its box is known, in prepaint): one built but drawn
// farther away asks for nothing, so it starts no load and holds no picture, and its view renders
// again when a frame moves it. After the load has been pending for `kLoadingPlaceholderDelay` the
// loading placeholder shows (the pending start is element state under the element's id); on an
// error the failure placeholder shows; otherwise the picture is drawn with the fit, clipped to the
// corner radii, grey when asked, animations stepping on. The placeholders fill the box.
class LoadedImg final : public Element, public Styled<LoadedImg> {
 public:
  static constexpr std::chrono::milliseconds kLoadingPlaceholderDelay{200};

  LoadedImg(ElementId id, ImageLoader loader) : id_(std::move(id)), loader_(std::move(loader)) {}
  LoadedImg&& object_fit(ObjectFit fit) && { return (fit_ = fit, std::move(*this)); }
  LoadedImg&& grayscale(bool on = true) && { return (grayscale_ = on, std::move(*this)); }
  // A colour matrix over the picture's un-premultiplied colours (after grayscale).
  LoadedImg&& color_matrix(ColorMatrix m) && { return (matrix_ = m, std::move(*this)); }
  LoadedImg&& loading(PlaceholderBuilder build) && {
    return (loading_ = std::move(build), std::move(*this));
  }
  LoadedImg&& failure(PlaceholderBuilder build) && {
    return (failure_ = std::move(build), std::move(*this));
  }
  // The loader's pictures come at a size of their own: each is made for the box (device size, fit
  // and colours) on the background executor, so that the painter copies it as it is. Meanwhile
  // the picture this element drew last stays, stretched; a first picture waits. One smaller than
  // its box is drawn as it came.
  LoadedImg&& fit_off_thread() && { return (fit_off_thread_ = true, std::move(*this)); }
  // The loader is asked wherever the picture is drawn, however far from the viewport (a reader's
  // pages, which it chooses itself to decode ahead).
  LoadedImg&& load_anywhere() && { return (anywhere_ = true, std::move(*this)); }

  const ElementId* id() const override { return &id_; }
  layout::NodeId request_layout(Window& window, App& app) override;
  void prepaint(const Bounds& bounds, Window& window, App& app) override;
  void paint(const Bounds& bounds, Window& window, App& app) override;

 private:
  friend class Styled<LoadedImg>;
  StyleRefinement& style_refinement() { return refinement_; }
  ElementId id_;
  ImageLoader loader_;
  PlaceholderBuilder loading_, failure_;
  ObjectFit fit_ = ObjectFit::Contain;
  bool grayscale_ = false;
  bool fit_off_thread_ = false;
  bool anywhere_ = false;
  std::optional<ColorMatrix> matrix_;
  StyleRefinement refinement_;
  Style style_;
  std::shared_ptr<const RenderImage> picture_;
  AnyElement placeholder_;
};

// The frame of an animated picture shown at `now`: frames follow each other by their delays (100
// ms for a frame without one), over and over, on the animation clock.
std::size_t animation_frame(const RenderImage& image, Instant now);

class Svg final : public Element, public Styled<Svg> {
 public:
  explicit Svg(SvgDocument document) : document_(std::move(document)) {}
  // The colour of currentColor (by default the inherited text colour).
  Svg&& color(Hsla c) && { return (color_ = c, std::move(*this)); }
  // Turned about its centre, without changing layout.
  Svg&& rotation(float radians) && { return (rotation_ = radians, std::move(*this)); }

  layout::NodeId request_layout(Window& window, App& app) override;
  void paint(const Bounds& bounds, Window& window, App& app) override;

 private:
  friend class Styled<Svg>;
  StyleRefinement& style_refinement() { return refinement_; }
  SvgDocument document_;
  std::optional<Hsla> color_;
  float rotation_ = 0;
  StyleRefinement refinement_;
  Hsla inherited_color_;
};

inline Svg svg(SvgDocument document) { return Svg(std::move(document)); }

}  // namespace fw
