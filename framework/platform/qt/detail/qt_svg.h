#pragma once
// QtSvg drawing shared by the scene painter and the background rasteriser. Only for .cpp files
// under platform/qt.

#include <QImage>
#include <QtGlobal>
#include <string_view>

namespace fw::platform {

// `document` (already stripped of outside references) drawn into a transparent premultiplied
// `width` × `height` picture; a null picture when QtSvg refuses the document.
QImage draw_svg(std::string_view document, int width, int height, Qt::AspectRatioMode mode);

}  // namespace fw::platform
