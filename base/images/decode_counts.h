#pragma once
// How many JPEG decodes ran at a reduced DCT scale and how many at full size since the process
// started, and how many rows band readers decoded or passed over, so that a load that should have
// taken the cheap path can be seen to take it.

#include <cstdint>

namespace velpra::images {

struct JpegDecodeCounts {
  std::uint64_t full = 0;
  std::uint64_t scaled = 0;
};

JpegDecodeCounts jpeg_decode_counts();

// Rows that band readers (bands.h) handed out or skipped, in every process thread.
std::uint64_t band_rows_decoded();

}  // namespace velpra::images
