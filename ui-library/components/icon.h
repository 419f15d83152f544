#pragma once
// `Icon`: one glyph of the icon registry drawn in a square box, optionally rotated. The name goes
// through the theme's icon overrides and preset first (falling back to the name itself when the
// themed icon is not registered). Monochrome glyphs take the icon's colour (the theme's
// `text_body` by default); multicolour glyphs are pictures in their own colours (through the
// library's image element) and ignore colour and rotation. Spinning and animated rotation run in
// the window's layer animation, so they render no view per frame. A name that resolves to nothing
// draws an empty box. UI thread only.

#include <optional>
#include <string>

#include "framework/element/element.h"
#include "framework/style/style.h"
#include "ui-library/components/icon_collection.h"

namespace vorl::components {

class Icon {
 public:
  explicit Icon(std::string name) : name_(std::move(name)) {}

  // The edge of the square box in px: at least 1 (below 1 and not-a-number become 1).
  Icon&& size(float px) && {
    size_ = px >= 1 ? px : 1;
    return std::move(*this);
  }
  Icon&& color(fw::Hsla c) && { return (color_ = c, std::move(*this)); }
  // A static turn about the centre, in turns (0.5 is upside down).
  Icon&& rotation(float turns) && { return (rotation_ = turns, std::move(*this)); }
  // Exposed to assistive technology as an image with this name.
  Icon&& label(std::string text) && { return (label_ = std::move(text), std::move(*this)); }
  // The glyph turns continuously under this id, one turn per the theme's spin period, in phase
  // with every other spinner; still when motion is off.
  Icon&& spin_key(fw::ElementId id) && { return (spin_key_ = std::move(id), std::move(*this)); }
  // Changes of the rotation animate under this id (unless the icon also spins).
  Icon&& rotation_key(fw::ElementId id) && {
    return (rotation_key_ = std::move(id), std::move(*this));
  }
  // A whole SVG document drawn instead of looking the name up.
  Icon&& svg(SharedSvg document) && { return (svg_ = std::move(document), std::move(*this)); }

  float box_size() const { return size_; }
  fw::AnyElement render(fw::Window& window, fw::App& app) &&;

 private:
  std::string name_;
  float size_ = 20;  // every caller sets its own; 20 px when one does not
  float rotation_ = 0;
  std::optional<fw::Hsla> color_;
  std::optional<std::string> label_;
  std::optional<fw::ElementId> spin_key_;
  std::optional<fw::ElementId> rotation_key_;
  SharedSvg svg_;
};

}  // namespace vorl::components
