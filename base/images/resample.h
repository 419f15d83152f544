#pragma once
// Resizing pictures with a triangle (tent) filter, one direction at a time.

#include "base/images/pixels.h"

namespace velpra::images {

// The picture at `size`. Each output pixel is a weighted mean of the source pixels under a tent
// that spans one source pixel either side when enlarging and one output pixel either side
// (measured in source pixels) when shrinking, so every source pixel counts. Colours are weighted
// by their alpha, so transparent pixels lend no colour to their neighbours. The same size gives
// the picture back unchanged; a zero width or height gives an empty picture.
RgbaImage resize_tent(const RgbaImage& image, PixelSize size);

// The picture averaged by the widest square boxes of whole pixels whose result still covers
// twice `cover` in both directions (the last boxes of a row or column hold what is left, when
// that shifts the picture by no more than a quarter of a pixel of `cover`), colours weighted by
// their alpha; the picture as it is when not even boxes of 2 × 2 would do.
// A picture decoded smaller than it is (DecodeOptions::cover_size) is averaged the same way.
RgbaImage reduce_by_boxes(RgbaImage image, PixelSize cover);

}  // namespace velpra::images
