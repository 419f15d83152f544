#include "framework/element/media.h"

#include "framework/accessibility/accessibility.h"
#include "framework/asset/image_asset.h"

namespace fw {

std::size_t animation_frame(const RenderImage& image, Instant now) {
  using std::chrono::milliseconds;
  if (image.frames.size() < 2) return 0;
  milliseconds total{0};
  // A frame without a delay shows for 100 ms, as browsers do.
  auto delay = [](const ImageFrame& f) {
    return f.delay.count() > 0 ? f.delay : milliseconds(100);
  };
  for (const auto& f : image.frames) total += delay(f);
  auto at = std::chrono::duration_cast<milliseconds>(now.time_since_epoch()) % total;
  for (std::size_t i = 0; i < image.frames.size(); ++i) {
    if (at < delay(image.frames[i])) return i;
    at -= delay(image.frames[i]);
  }
  return image.frames.size() - 1;
}

layout::NodeId Img::request_layout(Window& window, App&) {
  style_ = to_style(refinement_);
  return window.request_layout(style_, {});
}

void Img::prepaint(const Bounds& bounds, Window& window, App&) {
  if (alt_.empty() || style_.layout.display == layout::Display::None) return;
  window.begin_accessibility_node({.role = accessibility::Role::Image, .name = alt_}, bounds,
                                  false);
  window.end_accessibility_node();
}

void Img::paint(const Bounds& bounds, Window& window, App& app) {
  // The picture comes made for this box, colours and all (the scene still says which).
  PaintImage image{bounds, source_, fit_, style_.corner_radii, grayscale_};
  image.color_matrix = matrix_;
  const float scale = window.scale_factor();
  const DrawnImage drawn{device_pixels(bounds.size.width, scale),
                         device_pixels(bounds.size.height, scale), fit_, grayscale_, matrix_};
  const bool has_area = bounds.size.width > 0 && bounds.size.height > 0;
  if (auto loaded = has_area ? use_image(window, app, source_, drawn) : std::nullopt;
      loaded && loaded->has_value()) {
    image.image = **loaded;
    image.frame = animation_frame(*image.image, app.now());
    // An animation keeps drawing while it is shown.
    if (image.image->frames.size() > 1) window.request_animation_frame();
  }
  window.with_opacity(style_.opacity, [&] { window.paint_image(std::move(image)); });
}

layout::NodeId LoadedImg::request_layout(Window& window, App&) {
  style_ = to_style(refinement_);
  picture_.reset();
  placeholder_ = AnyElement();
  return window.request_layout(style_, {});
}

namespace {

// Whether `bounds` (window coordinates) meets the viewport grown by the load overscan.
bool near_viewport(const Bounds& bounds, const Window& window) {
  const Size viewport = window.viewport_size();
  const float o = kPictureLoadOverscan;
  return bounds.right() >= -o && bounds.left() <= viewport.width + o && bounds.bottom() >= -o &&
         bounds.top() <= viewport.height + o;
}

}  // namespace

void LoadedImg::prepaint(const Bounds& bounds, Window& window, App& app) {
  if (!anywhere_ && !near_viewport(bounds, window)) {
    // Built far from what shows (a page building every card it has not measured): no load and no
    // picture until a frame brings it near.
    window.redraw_when_moved();
    return;
  }
  auto answer = loader_(window, app);
  if (!answer) {
    // Pending: the start is kept while the load stays pending in consecutive frames. Without a
    // placeholder there is nothing to wait for (the loader draws the view again when its load
    // ends): a screen of covers coming into view kept a state each and drew their views on every
    // frame for the delay.
    if (loading_) {
      const Instant now = app.now();
      const Instant since = window.with_element_state<Instant>(
          "pending-since", [&](std::optional<Instant> kept, Window&) {
            const Instant start = kept.value_or(now);
            return std::pair{start, start};
          });
      if (now - since >= kLoadingPlaceholderDelay) {
        placeholder_ = loading_(window, app);
      } else {
        // Draw again when the placeholder is due.
        window.request_animation_frame();
      }
    }
  } else if (!answer->has_value()) {
    if (failure_) placeholder_ = failure_(window, app);
  } else {
    picture_ = **answer;
  }
  if (!placeholder_) return;
  // Laid out in the box now that it is known: the loader is asked only once it is.
  placeholder_.layout_as_root(bounds.origin,
                              {layout::AvailableSpace::definite(bounds.size.width),
                               layout::AvailableSpace::definite(bounds.size.height)},
                              window, app);
  placeholder_.prepaint(window, app);
}

void LoadedImg::paint(const Bounds& bounds, Window& window, App& app) {
  if (placeholder_) {
    placeholder_.paint(window, app);
    return;
  }
  if (!picture_) return;
  std::shared_ptr<const RenderImage> drawn = picture_;
  if (fit_off_thread_ && bounds.size.width > 0 && bounds.size.height > 0) {
    const float scale = window.scale_factor();
    const DrawnImage box{device_pixels(bounds.size.width, scale),
                         device_pixels(bounds.size.height, scale), fit_, grayscale_, matrix_};
    if (!made_for(*picture_, box) && !fit_enlarges(*picture_, box)) {
      auto fitted = use_fitted_picture(window, app, picture_, box);
      drawn = window.with_element_state<std::shared_ptr<const RenderImage>>(
          ElementId("fitted-picture"),
          [&](std::optional<std::shared_ptr<const RenderImage>> last, Window&) {
            // A picture that cannot be made for the box is drawn as it came.
            std::shared_ptr<const RenderImage> now =
                !fitted ? last.value_or(nullptr) : fitted->value_or(picture_);
            return std::pair{now, now};
          });
      if (!drawn) return;
    }
  }
  PaintImage image{bounds, ImageSource{}, fit_, style_.corner_radii, grayscale_};
  image.color_matrix = matrix_;
  image.image = drawn;
  image.frame = animation_frame(*drawn, app.now());
  if (drawn->frames.size() > 1) window.request_animation_frame();
  window.with_opacity(style_.opacity, [&] { window.paint_image(std::move(image)); });
}

layout::NodeId Svg::request_layout(Window& window, App&) {
  inherited_color_ = window.text_style().color;
  return window.request_layout(to_style(refinement_), {});
}

void Svg::paint(const Bounds& bounds, Window& window, App&) {
  window.paint_svg(PaintSvg{bounds, document_, color_.value_or(inherited_color_), rotation_});
}

}  // namespace fw
