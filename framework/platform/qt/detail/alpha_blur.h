#pragma once
// The blur of a shadow's mask: three box blurs approximating a Gaussian, over one 8-bit channel
// with nothing (0) past its edges; and the enlargement of a mask blurred at a fraction of its size.

#include <cstddef>
#include <cstdint>

namespace fw::platform {

// Blurs the `width` × `height` channel at `data` (rows `stride` bytes apart) in place: by
// three box blurs approximating a Gaussian of `sigma` px, each along the rows, then the columns,
// each box's mean rounded to the nearest value. Below 0.5 px it leaves the channel as it is.
void blur_alpha(std::uint8_t* data, int width, int height, std::ptrdiff_t stride, double sigma);

// Fills the `width` × `height` channel at `out` (rows `out_stride` bytes apart) with the channel
// at `in` (`in_width` × `in_height`) enlarged `factor` times, bilinearly: each pixel's centre
// falls at its place in the source, whose edge pixels carry on past its edges. `factor` ≥ 1.
void enlarge_alpha(const std::uint8_t* in, int in_width, int in_height, std::ptrdiff_t in_stride,
                   int factor, std::uint8_t* out, int width, int height, std::ptrdiff_t out_stride);

}  // namespace fw::platform
