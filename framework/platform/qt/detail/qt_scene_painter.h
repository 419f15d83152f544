#pragma once
// The QPainter side of the scene renderer. Only for .cpp files under platform/qt.

#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <span>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/platform/qt/detail/qt_text_engine.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/scene/scene_damage.h"

namespace fw::platform {

// The pixels `bounds` (logical px) cover, each grown to whole pixels: the union of the rectangles,
// as Qt unites them.
QRegion region_of(std::span<const Bounds> bounds);

// Pictures turned for the device, kept by the picture, the turn and the shift within a pixel they
// were made with: a section's chevron is drawn at the same turn frame after frame, and turning it
// costs more than the rest of its paint. The least recently drawn go past a count or a byte
// budget, so a spinner that turns a little every frame holds no more than that. UI thread only.
class TurnedPictures {
 public:
  static constexpr std::size_t kMostKept = 256;
  static constexpr std::size_t kMostBytes = std::size_t{4} << 20;

  // `src` (premultiplied) turned by `radians` clockwise about its centre, sampled bilinearly, and
  // moved right and down by `shift`: the one made earlier for the same pixels (`src`'s cache key,
  // which changes with them), turn and shift, pixel for pixel, or one made now.
  QImage get(const QImage& src, double radians, QPointF shift);
  std::size_t size() const { return order_.size(); }
  std::size_t bytes() const { return bytes_; }
  // Turns made so far.
  std::uint64_t made() const { return made_; }

 private:
  struct Key {
    qint64 picture = 0;
    double radians = 0, shift_x = 0, shift_y = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const;
  };
  struct Entry {
    Key key;
    QImage image;
  };
  std::list<Entry> order_;  // the most recently drawn first
  std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> index_;
  std::size_t bytes_ = 0;
  std::uint64_t made_ = 0;
};

class ScenePainter {
 public:
  explicit ScenePainter(std::shared_ptr<QtTextSystem> text) : text_(std::move(text)) {}

  // Paints `scene` with `painter` (which maps logical px to its device already), resolving
  // rasters at `scale` device pixels per px; then drops cached pictures this frame did not draw.
  // From `first` on, over pixels that hold the primitives before it: then nothing cached goes.
  void paint(const Scene& scene, QPainter& painter, float scale, std::size_t first = 0);

  // Paints `scene` inside `region` only (logical px, as `painter` maps them), over a ground of
  // `ground`; what the device shows outside it is left alone. `found`, when given, holds reaches
  // of `scene`'s primitives a scroll search to it found (`scroll_between`).
  void paint_within(const Scene& scene, QPainter& painter, float scale, const QRegion& region,
                    const QColor& ground, const FoundReaches* found = nullptr);

  // Paints `scene` over a ground of `ground` laid over `area` (logical px, as `painter` maps
  // them) in place of what the device showed there.
  void paint_on(const Scene& scene, QPainter& painter, float scale, const QRect& area,
                const QColor& ground);

  // What differs between a device showing `before` and one showing `after`, in logical px
  // within `size`; empty when they look alike.
  QRegion changed_region(const Scene& before, const Scene& after, QSize size);

  // The scroll from `before` to `after` on a device of `size` logical px at `scale`, if the
  // change is one (`scene_scroll`, with what was found of the reaches carried in `found`).
  std::optional<SceneScroll> scroll_between(const Scene& before, const Scene& after, QSize size,
                                            float scale, FoundReaches* found = nullptr);

  // Blends ahead, at `scale`, the texts of primitives that a frame to come will paint where they
  // are now moved by whole device pixels (a view drawn ahead of the scroll that shows it, each
  // primitive with its own clip in `clips`), over the ground the last frame's texts mostly had:
  // that frame then copies their pixels instead of blending glyphs. For idle time.
  void warm_texts(std::span<const Primitive> primitives, std::span<const Bounds> clips,
                  float scale);

  RendererCaches caches() const;

  // For tests: off, translucent fills are blended and shadows coloured by Qt itself, the
  // picture the painter's own blending must give pixel for pixel.
  void set_blends_translucent_fills(bool on) { blends_here_ = on; }

 private:
  // The ground laid before a frame: its colour over an area (logical px, as the painter maps
  // them) whose pixels it replaces.
  struct Ground {
    QColor color;
    QRect area;
  };
  // Paints from `first` on, over `ground` when there is one. Primitives that opaque ones painted
  // after them hide are passed over, and the hidden part of a plain fill is not filled: each
  // pixel ends as painting everything would leave it.
  void paint_frame(const Scene& scene, QPainter& p, float scale, std::size_t first,
                   const Ground* ground);
  // Finds what of each primitive from `first` on shows (`shows_`, `parts_`, `reach_`), with
  // `to_device` mapping the painter's space to device pixels, and gives the device pixels that
  // opaque primitives paint over whatever lies under them.
  QRegion find_hidden(const Scene& scene, const QTransform& to_device, float scale,
                      std::size_t first, const QRect& device, const QTransform& base);
  // The device pixels `prim` paints with full alpha whatever lies under them (not those its
  // anti-aliased edge only partly covers); empty when there are none.
  // `base` is the painter's own transform, under the primitive's.
  static QRect opaque_cover(const Primitive& prim, const QTransform& to_device,
                            const QTransform& base, float scale);
  // What a primitive can touch, texts by their laid-out rows.
  std::function<Bounds(const Primitive&)> reach_fn();
  // With `visible`, the background fills only those device pixels (the rest is hidden). `clip`
  // is the one the primitive set on `p`.
  void paint_quad(const PaintQuad& quad, QPainter& p, const Bounds& clip,
                  const QRegion* visible = nullptr);
  // What a box's path is made of besides its box `rect`: its corners and, for a border's ring,
  // the widths of its sides (none for the box's fill).
  struct BoxShape {
    Corners<float> radii;
    std::optional<Edges<float>> ring;
  };
  // A fill Qt would make with `p` in a solid `brush`: the box `rect` with `shape`, or the
  // rectangle itself when there is none.
  struct SolidFill {
    QRectF rect;
    const QBrush& brush;
    const BoxShape* shape = nullptr;
    // The box's path, made when first asked for: a fill from a kept mask needs none.
    const QPainterPath& path() const;
    mutable std::optional<QPainterPath> made;
  };
  // Makes `fill` as Qt would when its colour, at the painter's opacity, is translucent, with the
  // blending done here: Qt blends translucent spans many times slower than it fills opaque ones
  // (a card's faint border cost a frame half a millisecond). Qt rasterises the shape's coverage
  // into a clear copy of the device under the same transform and clips, and the colour is laid
  // over the device by Qt's own arithmetic. False, with nothing painted, when the fill is opaque
  // or the device or the painter's state is one this does not cover. A box's fill from its mask
  // lays only the device pixels of `visible`, when given: what lies past them is painted over.
  bool fill_translucent(QPainter& p, const Bounds& clip, const SolidFill& fill,
                        const QRegion* visible = nullptr);
  // Makes a box's `fill` (its `shape` set), opaque or not, as Qt would, from the coverage Qt gave
  // the same shape at the same place within a device pixel, kept from frame to frame: Qt
  // rasterises a rounded box's path anew for every fill, which costs a button tens of
  // microseconds. `ink` is the colour as Qt lays it. False, with nothing painted, when its clip
  // or the region being painted may cut it in a way not known here.
  bool fill_box_masked(QPainter& p, const Bounds& clip, const SolidFill& fill, QRgb ink,
                       const QRegion* visible = nullptr);
  // The colour Qt lays for `color` at `opacity`: premultiplied, as its fill of one clear pixel
  // leaves it.
  QRgb laid_color(const QColor& color, double opacity);
  void paint_shadow(const PaintShadow& shadow, QPainter& p, float scale);
  // Lays an unscaled premultiplied picture over the device with the blending done here, as
  // `blit` would have Qt lay it: Qt set up a draw of a small ring or glyph for more than it cost
  // to blend. False, with nothing painted, where the painter's state or the device is one this
  // does not cover.
  bool blit_here(QPainter& p, QPointF origin, const QImage& img);
  void paint_path(const PaintPath& path, QPainter& p);
  // Texts set their primitive's `clip` themselves, and only where their glyphs may cross it: a
  // clip of its own makes Qt set up the clip's spans anew for the text's glyphs, which cost more
  // than drawing a label. With `shared`, the painter's state is the frame's own, not saved for
  // the text: a clip it sets is taken off again before it returns.
  void paint_text(const PaintText& text, QPainter& p, const Bounds& clip, bool shared);
  // Where a text's laid-out rows reach, in its own space.
  Bounds text_reach(const PaintText& text);
  // What a primitive can paint in its own space within its clip, its edge's pixel included, as
  // the rounded clips around it are asked about (a text by its laid-out rows).
  QRectF rounded_reach(const Primitive& prim);
  // A text's rows as the text system lays them out in its box.
  std::shared_ptr<const TextBlock> laid(const PaintText& text);
  // The box of what the rows of `text`, laid out as `block`, paint, or none when a row has
  // decorations.
  std::optional<QRectF> text_ink(const PaintText& text, const TextBlock& block);
  // A ground texts' pixels were kept over, in the device's format.
  using KeptGround = std::pair<QRgb, QImage::Format>;
  // The ground a text at `primitives[i]` whose pixels cover `area` (in px) is blended over, as
  // far as the primitives before it (each with its own clip in `clips` and reaching `reaches`)
  // tell: `common` where none reaches it.
  std::optional<QRgb> ground_under(std::span<const Primitive> primitives,
                                   std::span<const Bounds> clips, std::span<const QRectF> reaches,
                                   std::size_t i, const QRectF& area, const KeptGround& common);
  void paint_line(const PaintLine& line, QPainter& p, const Bounds& clip, bool shared);
  // A row's glyph runs as Qt draws them, made once for a run of a kept layout, with the box of
  // their glyphs relative to the run's origin on the baseline.
  struct KeptRun {
    std::shared_ptr<const LineLayout> layout;  // held, so the run's address names it while kept
    QGlyphRun run;
    QRectF ink;
  };
  const KeptRun& kept_run(const std::shared_ptr<const LineLayout>& layout, const GlyphRun& run);
  // The box of what a row paints from `origin` (its box's top-left), or none when it has
  // decorations, which are not bounded here.
  std::optional<QRectF> row_ink(const std::shared_ptr<const LineLayout>& layout,
                                const TextRow& row, QPointF origin, float line_height);
  // Sets `clip` on `p` unless it holds all of `ink` (the painter's space) by two device pixels,
  // saving the painter's state first when `save`; whether it set it.
  static bool clip_unless_holds(QPainter& p, const Bounds& clip, const std::optional<QRectF>& ink,
                                bool save);
  // A text's pixels as Qt blended them over a ground of one colour, kept for drawing the same
  // text at the same device place over the same ground again: Qt's blend of a label's glyphs
  // cost most of a frame of buttons, and a label is drawn alike frame after frame.
  struct TextPixelsKey {
    const void* block = nullptr;      // the laid-out block (in its colours), held by the entry
    std::array<double, 12> values{};  // place, alignment, device transform, opacity, format
    QRgb ground = 0;
    friend bool operator==(const TextPixelsKey&, const TextPixelsKey&) = default;
  };
  struct TextPixelsKeyHash {
    std::size_t operator()(const TextPixelsKey& k) const;
  };
  struct TextPixels {
    std::shared_ptr<const void> block;
    QRect area;  // device pixels
    std::vector<QRgb> pixels;
  };
  // Paints the text `t` laid out as `block`, whose glyphs' box is `ink`, from kept pixels when
  // they were blended at this place over this ground; else with `paint`, keeping its pixels when
  // its ground is of one colour.
  template <class Paint>
  void paint_text_pixels(const PaintText& t, const std::shared_ptr<const TextBlock>& block,
                         const QRectF& ink, QPainter& p, Paint&& paint);
  void paint_row(const std::shared_ptr<const LineLayout>& layout, const TextRow& row,
                 QPointF origin, float line_height, QPainter& p);
  void paint_image(const PaintImage& image, QPainter& p, float scale);
  // A picture made for its box, drawn from its own pixels.
  void paint_drawn_size(const PaintImage& image, QPainter& p, float scale);
  // A picture made for its box, drawn with `radii` cut at its corners: the corners' squares are
  // copied within a clip of their own curve, the rest as it is. False, with nothing drawn, where
  // it is not copied pixel for pixel.
  bool paint_drawn_size_cut(const PaintImage& image, const Corners<float>& radii, QPainter& p,
                            float scale);
  // With `shared` (the painter's state is the frame's own), the opacity it sets is put back.
  void paint_svg(const PaintSvg& svg, QPainter& p, float scale, bool shared);
  // The raster of `svg` at w × h device pixels in its colour, made on first use.
  const QImage* svg_raster(const PaintSvg& svg, int w, int h);
  static std::pair<int, int> svg_pixels(const PaintSvg& svg, float scale);
  // Makes the scene's missing rasters before painting, on several threads when there are many.
  void prefetch_svgs(const Scene& scene, float scale, std::size_t first);

  const QImage& shadow_mask(const PaintShadow& shadow, float scale);
  // A key of numbers, compared exactly: cheaper to make than a text every frame.
  template <std::size_t N>
  struct NumbersKey {
    std::array<double, N> values{};
    friend bool operator==(const NumbersKey&, const NumbersKey&) = default;
  };
  struct NumbersKeyHash {
    template <std::size_t N>
    std::size_t operator()(const NumbersKey<N>& k) const;
  };
  using ShadowKey = NumbersKey<13>;
  static ShadowKey shadow_key(const PaintShadow& shadow, float scale);
  static std::string texture_key(const PaintImage& image, float scale);
  // Marks what a primitive passed over draws from the caches as used this frame.
  void keep_cached(const Primitive& prim, float scale);
  // The picture as drawn in its box at `scale`: fitted, scaled once, corners cut.
  const QImage* texture(const PaintImage& image, float scale);

  // What the last frame used and what this one has used so far, each entry marked with the
  // last frame that used it; a frame's end lets go of the rest. One table kept from frame to
  // frame: two that an entry moved between as it was used, the one being filled made afresh each
  // frame, took a hash, an unlink and a link for every entry and grew their buckets again. The
  // marks lie side by side in `slots`, and the frame's end reads those alone: passing over the
  // table's nodes, spread over the heap, cost a memory miss each (a third of a millisecond a
  // frame for the glyph runs of a page of cards).
  template <class V, class K = std::string, class H = std::hash<K>>
  struct Cache {
    struct Entry {
      V value;
      std::uint32_t slot = 0;  // in `slots`
    };
    using Map = std::unordered_map<K, Entry, H>;
    struct Slot {
      std::uint64_t used = 0;
      typename Map::value_type* entry = nullptr;  // stays put when the table grows
    };
    Map entries;
    std::vector<Slot> slots;
    std::uint64_t frame = 1;
    // Frames past this one that what is found or put now stays unused: made for frames to come.
    std::uint64_t ahead = 0;
    V* find(const K& key);
    V& put(const K& key, V value);
    void end_frame();
    std::size_t size() const { return entries.size(); }
  };

  std::shared_ptr<QtTextSystem> text_;
  bool blends_here_ = true;
  // For the frame being painted: whether the painter's clip is all this painter set (none came
  // with it), so that the coverage copy can be clipped alike.
  bool clip_known_ = false;
  // The primitive being painted is clipped to rounded corners as well, which only Qt's own
  // painting honours: the fills, copies and blends done here in place of Qt's stay off.
  bool rounded_cut_ = false;
  QTransform frame_base_, frame_to_device_;
  // Of the device's size and pixel ratio, clear outside a fill in progress; and the painter on it
  // for the frame being painted.
  QImage coverage_;
  std::unique_ptr<QPainter> coverage_painter_;
  // The device rows of the band a primitive is being painted in, when it is painted in bands.
  std::optional<QRect> band_;
  // Premultiplied colours as Qt fills them, by colour and opacity.
  std::map<std::pair<std::uint64_t, double>, QRgb> premultiplied_;
  // While painting a region only: it, for passing over what lies outside; and the reaches a
  // scroll search found of the scene's primitives, if any.
  const QRegion* cull_ = nullptr;
  const FoundReaches* found_ = nullptr;
  // The device pixels of that region's rectangles, each grown by a pixel.
  std::vector<QRect> culled_pixels_;
  // For the frame being painted, per primitive from its first: how much of it shows, where it
  // reaches (logical px), and for the fills that show in part, their visible device pixels (in
  // descending order of the primitive's index).
  enum class Shows : std::uint8_t { All, Part, None };
  std::vector<Shows> shows_;
  std::vector<Bounds> reach_;
  std::vector<std::pair<std::size_t, QRegion>> parts_;
  std::uint64_t picture_copies_ = 0;
  std::uint64_t stretched_pictures_ = 0;
  std::uint64_t texts_blended_ = 0;
  TurnedPictures turned_;
  Cache<QImage, ShadowKey, NumbersKeyHash> shadows_;

  // A box's shape at one place within a device pixel: its size, corners and ring widths (all 0
  // for a fill), the device scale and where its box starts within a device pixel.
  using MaskKey = NumbersKey<14>;
  // The coverage Qt gives the shape, one byte a device pixel, over `area`: device pixels
  // relative to the pixel its box starts in.
  struct CoverMask {
    QRect area;
    std::vector<std::uint8_t> coverage;
    // Each row's columns covered whole or in part, as runs of one or the other: row y's are
    // spans[rows[y]] up to spans[rows[y + 1]]. A fill goes through its inside without looking
    // at coverage, and a ring passes over its hole.
    struct Span {
      int from = 0, to = 0;  // [from, to)
      bool whole = false;
    };
    std::vector<Span> spans;
    std::vector<std::uint32_t> rows;
  };
  // The key of a box's shape under the device transform `to_device`, and the device pixel its
  // box starts in.
  static MaskKey mask_key(const QRectF& rect, const BoxShape& shape, const QTransform& to_device,
                          QPoint* origin);
  // Marks the masks a box passed over would fill from as used this frame.
  void keep_masks(const PaintQuad& quad, const QTransform& to_device);
  Cache<CoverMask, MaskKey, NumbersKeyHash> masks_;
  QImage mask_scratch_;
  Cache<KeptRun, const GlyphRun*> runs_;
  Cache<TextPixels, TextPixelsKey, TextPixelsKeyHash> text_pixels_;
  // The grounds the texts painted this frame were kept over, with how many had each; and the
  // one most had in the last frame with the device's format, which texts are blended ahead over.
  std::array<std::pair<QRgb, int>, 4> grounds_{};
  std::optional<KeptGround> text_ground_;
  QImage::Format text_format_ = QImage::Format_Invalid;
  // While texts are blended ahead: their grounds are not counted.
  bool warming_ = false;
  void count_ground(QRgb ground, QImage::Format format) {
    text_format_ = format;
    for (auto& [kept, n] : grounds_) {
      if (n == 0) kept = ground;
      if (kept == ground) {
        ++n;
        return;
      }
    }
  }

  // A document at one pixel size, rasterised once. A document that paints only in currentColor
  // is kept as its coverage (white) and tinted per colour from it; one that mixes currentColor
  // with colours of its own is rasterised per colour; one without currentColor once.
  struct SvgKey {
    std::uint64_t hash = 0;
    int width = 0, height = 0;
    friend bool operator==(const SvgKey&, const SvgKey&) = default;
  };
  struct SvgKeyHash {
    std::size_t operator()(const SvgKey& k) const {
      return k.hash ^ (static_cast<std::size_t>(k.width) * 0x9E3779B97F4A7C15ull) ^
             (static_cast<std::size_t>(k.height) << 17);
    }
  };
  enum class SvgPaint : std::uint8_t { Invalid, Fixed, CurrentColorOnly, Mixed };
  struct SvgVariant {
    QRgb color = 0;
    QImage image;
    std::uint64_t used = 0;
  };
  struct SvgRaster {
    SvgDocument document;
    std::string safe;  // the text drawn: outside references removed (Mixed only; else empty)
    SvgPaint paint = SvgPaint::Invalid;
    QImage image;  // Fixed: the picture; CurrentColorOnly: the white coverage
    std::vector<SvgVariant> colors;
    std::uint64_t used = 0;
  };
  static SvgRaster make_svg_raster(const SvgDocument& document, int w, int h);
  std::unordered_map<SvgKey, SvgRaster, SvgKeyHash> svgs_;
  std::uint64_t frame_ = 0;
  std::uint64_t svg_rasterisations_ = 0;
  // Textures live only while drawn: those the frame did not draw go at its end.
  std::unordered_map<std::string, std::pair<std::shared_ptr<const RenderImage>, QImage>> textures_,
      drawn_textures_;
};

}  // namespace fw::platform
