#pragma once
// What changed on screen between two frames, so a window can paint and hand over only that.

#include <functional>
#include <optional>
#include <vector>

#include "framework/geometry/geometry.h"
#include "framework/scene/scene.h"

namespace fw {

// The area a primitive's own shape can paint, in its own space (before its clip and
// transform): its box with what it draws beyond it (a shadow's blur, glyphs past their box). A
// text's rows are only known once it is laid out, so its reach runs down to its clip's end.
Bounds shape_reach(const Primitive& p);

// The window area (logical px, before the device scale) that `shape`, painted as `p` is, can
// touch: cut by its clip, carried through its transform, with its anti-aliased edge.
Bounds placed_reach(const Primitive& p, const Bounds& shape);

// `rows` of text grown by what glyphs may draw past their advances and line boxes (italics,
// accents, marks stacked above a tight line height).
Bounds glyph_overhang(const Bounds& rows, float font_size, float line_height);

// `placed_reach` of `shape_reach`.
Bounds primitive_reach(const Primitive& p);

// Whether `p` can touch `viewport` where it is placed, whatever its opacity: what lies wholly
// outside (a scroll area's content built past its edges) can be left out of what is presented.
bool reaches_viewport(const Primitive& p, const Bounds& viewport);

// Rectangles of `viewport` holding every pixel that may differ between a window showing
// `before` and one showing `after` (none: the frames look alike), with `reach` giving what a
// primitive touches. Primitives are matched in paint order, so a change in the middle of the
// list damages what was there and what is now. Many scattered changes merge into fewer,
// larger rectangles.
std::vector<Bounds> scene_damage(const Scene& before, const Scene& after, Bounds viewport,
                                 const std::function<Bounds(const Primitive&)>& reach);
std::vector<Bounds> scene_damage(const Scene& before, const Scene& after, Bounds viewport);

// A scroll between two frames: the pixels of `area` (their destination) are what the window
// showed `offset` away, so they are moved instead of painted again; only `damage` is painted
// afresh after the move. `area` lies on whole device pixels and `offset` is whole device pixels
// at the scale it was found for; both in logical px.
struct SceneScroll {
  Bounds area;
  Point offset;
  std::vector<Bounds> damage;
};

// What a scroll search found of a scene's primitives' reach, one slot a primitive (none: not
// looked for), for the search from that scene to the next.
using FoundReaches = std::vector<std::optional<Bounds>>;

// The scroll from `before` to `after` at `scale` device pixels per px: the primitives that
// changed are, but for a few, the same ones moved by one offset (a scrolled list, with rows
// coming into view and a hovered row among them). When both scenes name scrolling areas, only the
// steps those areas took are tried; otherwise the offset is the one most changed primitives
// could have moved by. None when nothing moved that way, the offset is not whole device pixels,
// or moving would spare too little. Moving `area` and painting
// `damage` gives, pixel for pixel, what painting `after` does: whatever lies over or under the
// moved pixels and did not move with them (a floating button, a backdrop that is not one flat
// colour) is painted again where the move carried it. `found`, when given, holds what the search
// to `before` found of its reaches (or is empty) and is left holding what this one found of
// `after`'s: a scroll's frames follow one another, and each frame's reaches are asked again.
std::optional<SceneScroll> scene_scroll(const Scene& before, const Scene& after, Bounds viewport,
                                        float scale,
                                        const std::function<Bounds(const Primitive&)>& reach,
                                        FoundReaches* found = nullptr);

}  // namespace fw
