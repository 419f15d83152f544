#pragma once
// The blur of a shadow's mask: three box blurs approximating a Gaussian, over one 8-bit channel
// with nothing (0) past its edges.

#include <cstddef>
#include <cstdint>

namespace fw::platform {

// Blurs the `width` × `height` channel at `data` (rows `stride` bytes apart) in place: by
// three box blurs approximating a Gaussian of `sigma` px, each along the rows, then the columns,
// each box's mean rounded to the nearest value. Below 0.5 px it leaves the channel as it is.
void blur_alpha(std::uint8_t* data, int width, int height, std::ptrdiff_t stride, double sigma);

}  // namespace fw::platform
