#pragma once
// Automatic spread pairing: in the paged layout with pages per view "auto", which pages share a
// view is worked out from the facing edges of neighbouring pages, run by run between wide pages,
// and the spread on screen keeps its pages while others finish loading. UI thread only.

#include "app/reader/reader.h"

namespace velpra::ui::reader {

// Whether the pairing applies now: "auto", a page list, and single pages not forced.
bool automatic_pairing_applies(const Reader& reader, const ReaderSettings& settings);

// Works the pairing marks out again when what they depend on (pages with edge samples, direction,
// wide-page detection) changed since the last time; otherwise leaves them. Returns whether it
// worked them out.
bool update_spread_pairing(Reader& reader, const ReaderSettings& settings);

}  // namespace velpra::ui::reader
