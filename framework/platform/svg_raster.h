#pragma once
// SVG documents rendered to pictures at a pixel size (QtSvg behind this Qt-free declaration);
// references outside the document are removed first. Callable from the background executor.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "framework/scene/scene.h"

namespace fw {

// The document drawn to fill `width` × `height` pixels; an error text when the renderer refuses
// it or a size is 0.
std::expected<std::shared_ptr<const RenderImage>, std::string> rasterize_svg(
    std::string_view document, std::uint32_t width, std::uint32_t height);

// The document drawn in its own proportions at the size that just covers `width` × `height`
// pixels (one side matches, the other is as long or longer); a document that names no size of
// its own fills the box.
std::expected<std::shared_ptr<const RenderImage>, std::string> rasterize_svg_covering(
    std::string_view document, std::uint32_t width, std::uint32_t height);

}  // namespace fw
