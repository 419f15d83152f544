#include "ui-library/use/window_placement.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

#include "base/json/codec.h"
#include "ui-library/use/storage.h"

namespace vorl::use {
namespace {

namespace json = velpra::json;

// [key, placement]: exactly two elements, the first a string.
struct LayoutPair {
  static bool read(json::Reader& in, std::pair<std::string, Placement>& out) {
    if (!in.begin_array("a tuple of size 2")) return false;
    for (int i = 0; i < 2; ++i) {
      bool more = false;
      if (!in.next_element(more)) return false;
      if (!more) {
        in.fail(fmt::format("invalid length {}, expected a tuple of size 2", i));
        in.locate_error();
        return false;
      }
      const bool ok = i == 0 ? json::Codec<std::string>::read(in, out.first)
                             : json::Codec<Placement>::read(in, out.second);
      if (!ok) {
        in.leave_array_after_error();
        return false;
      }
    }
    return in.end_array();
  }
  static void write(json::Writer& out, const std::pair<std::string, Placement>& value) {
    out.begin_array();
    out.string(value.first);
    json::Codec<Placement>::write(out, value.second);
    out.end_array();
  }
};

constexpr json::Field kPointFields[] = {json::field<&Point::x>("x"), json::field<&Point::y>("y")};
constexpr json::Record<Point> kPoint{.name = "Point", .fields = kPointFields, .array_form = false};

constexpr json::Field kSizeFields[] = {json::field<&Size::width>("width"),
                                       json::field<&Size::height>("height")};
constexpr json::Record<Size> kSize{.name = "Size", .fields = kSizeFields, .array_form = false};

constexpr json::Field kBoundsFields[] = {json::field<&Bounds::origin>("origin"),
                                         json::field<&Bounds::size>("size")};
constexpr json::Record<Bounds> kBounds{
    .name = "Bounds", .fields = kBoundsFields, .array_form = false};

constexpr json::Field kPlacementFields[] = {
    json::field<&Placement::bounds>("bounds"),
    json::field<&Placement::maximized>("maximized", json::Absence::Default),
    json::field<&Placement::fullscreen>("fullscreen", json::Absence::Default),
    json::field<&Placement::display>("display"),
    json::field<&Placement::display_area>("display_area"),
};
constexpr json::Record<Placement> kPlacement{
    .name = "Placement", .fields = kPlacementFields, .array_form = false};

constexpr json::Field kStoredFormFields[] = {
    json::field<&StoredForm::last>("last"),
    json::field<&StoredForm::layouts,
                json::VectorOf<std::pair<std::string, Placement>, LayoutPair>>(
        "layouts", json::Absence::Default),
};
constexpr json::Record<StoredForm> kCurrentForm{
    .name = "StoredForm", .fields = kStoredFormFields, .array_form = false};

bool read_current_form(json::Reader& in, void* out) {
  return kCurrentForm.read(in, *static_cast<StoredForm*>(out));
}

// The older form: [bounds, maximized, fullscreen].
std::optional<StoredForm> read_older_form(const json::Value& node) {
  const auto* items = node.as_array();
  if (items == nullptr || items->size() != 3) return std::nullopt;
  auto bounds = json::read<Bounds>((*items)[0]);
  const bool* maximized = (*items)[1].as_bool();
  const bool* fullscreen = (*items)[2].as_bool();
  if (!bounds || maximized == nullptr || fullscreen == nullptr) return std::nullopt;
  StoredForm form;
  form.last = Placement{*bounds, *maximized, *fullscreen, std::nullopt, std::nullopt};
  return form;
}

bool finite(const Bounds& b) {
  return std::isfinite(b.origin.x) && std::isfinite(b.origin.y) && std::isfinite(b.size.width) &&
         std::isfinite(b.size.height);
}

bool valid_size(const Size& size) {
  return size.width >= kMinPlacementWidth && size.height >= kMinPlacementHeight;
}

float overlap_area(const Bounds& a, const Bounds& b) {
  const float w = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width) -
                  std::max(a.origin.x, b.origin.x);
  const float h = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height) -
                  std::max(a.origin.y, b.origin.y);
  return w > 0 && h > 0 ? w * h : 0;
}

std::string rounded(float value) {
  const double r = std::round(static_cast<double>(value));
  auto text = fmt::format("{:.0f}", std::fabs(r));
  return std::signbit(r) ? "-" + text : text;
}

WindowMode mode_of(const Placement& p) {
  if (p.fullscreen) return WindowMode::FullScreen;
  if (p.maximized) return WindowMode::Maximized;
  return WindowMode::Windowed;
}

float fraction(float position, float area_position, float area_extent, float extent) {
  const float room = area_extent - extent;
  if (room <= 0) return 0.5F;
  return std::clamp((position - area_position) / room, 0.0F, 1.0F);
}

Size smaller(const Size& a, const Size& b) {
  return {std::min(a.width, b.width), std::min(a.height, b.height)};
}

enum class Found { Matched, Overlapping, Fallback };

}  // namespace

bool is_recordable(const Bounds& bounds) { return finite(bounds) && valid_size(bounds.size); }

std::string uuid_text(const std::array<std::uint8_t, 16>& uuid) {
  std::string text;
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text += fmt::format("{:02x}", uuid[i]);
  }
  return text;
}

std::vector<DisplayInfo> display_infos(WindowSystem& windows) {
  const auto primary = windows.primary_display();
  std::vector<DisplayInfo> infos;
  for (const auto& display : windows.displays()) {
    std::optional<std::string> uuid;
    if (display.uuid) uuid = uuid_text(*display.uuid);
    infos.push_back({display.id, std::move(uuid), display.bounds, display.visible_bounds,
                     primary && *primary == display.id});
  }
  return infos;
}

std::vector<DisplayInfo> collect_display_infos(fw::App& app) {
  auto* windows = window_system(app);
  return windows != nullptr ? display_infos(*windows) : std::vector<DisplayInfo>{};
}

std::string display_arrangement_key(std::span<const DisplayInfo> displays) {
  std::vector<std::string> parts;
  for (const auto& d : displays) {
    parts.push_back(fmt::format("{}@{},{},{}x{}", d.uuid.value_or("?"), rounded(d.bounds.origin.x),
                                rounded(d.bounds.origin.y), rounded(d.bounds.size.width),
                                rounded(d.bounds.size.height)));
  }
  std::sort(parts.begin(), parts.end());
  std::string key;
  for (const auto& part : parts) {
    if (!key.empty()) key.push_back(';');
    key += part;
  }
  return key;
}

std::optional<Placement> stored_placement_for(const StoredForm& form, std::string_view key) {
  for (const auto& [layout, placement] : form.layouts) {
    if (layout == key && is_recordable(placement.bounds)) return placement;
  }
  if (form.last && is_recordable(form.last->bounds)) return form.last;
  return std::nullopt;
}

std::optional<RestoredPlacement> choose_placement(const StoredForm& form,
                                                  std::span<const DisplayInfo> displays) {
  const auto candidate = stored_placement_for(form, display_arrangement_key(displays));
  if (!candidate) return std::nullopt;
  const Placement& p = *candidate;
  if (displays.empty()) return RestoredPlacement{mode_of(p), p.bounds, std::nullopt};

  const DisplayInfo* d = nullptr;
  Found found = Found::Matched;
  if (p.display_area) {
    for (const auto& display : displays) {
      if (display.visible_bounds == *p.display_area && overlap_area(display.bounds, p.bounds) > 0) {
        d = &display;
        break;
      }
    }
  }
  if (d == nullptr && p.display) {
    for (const auto& display : displays) {
      if (display.uuid == p.display) {
        d = &display;
        break;
      }
    }
  }
  if (d == nullptr) {
    float best = 0;
    for (const auto& display : displays) {
      const float area = overlap_area(display.bounds, p.bounds);
      if (area > 0 && area >= best) {
        best = area;
        d = &display;
      }
    }
    found = Found::Overlapping;
  }
  if (d == nullptr) {
    found = Found::Fallback;
    d = &displays.front();
    for (const auto& display : displays) {
      if (display.is_primary) {
        d = &display;
        break;
      }
    }
  }

  const Bounds& v = d->visible_bounds;
  Bounds chosen = p.bounds;
  const auto& a = p.display_area;
  if (a && *a != v && found != Found::Overlapping) {
    chosen.size = smaller(p.bounds.size, v.size);
    const float fx = fraction(p.bounds.origin.x, a->origin.x, a->size.width, p.bounds.size.width);
    const float fy = fraction(p.bounds.origin.y, a->origin.y, a->size.height, p.bounds.size.height);
    chosen.origin = {v.origin.x + (v.size.width - chosen.size.width) * fx,
                     v.origin.y + (v.size.height - chosen.size.height) * fy};
  } else if (!a && found == Found::Fallback) {
    chosen.size = smaller(p.bounds.size, v.size);
    chosen.origin = {v.origin.x + (v.size.width - chosen.size.width) / 2,
                     v.origin.y + (v.size.height - chosen.size.height) / 2};
  }

  Bounds fitted;
  fitted.size = smaller(chosen.size, v.size);
  fitted.origin.x = chosen.origin.x < v.origin.x
                        ? v.origin.x
                        : std::min(chosen.origin.x, v.origin.x + v.size.width - fitted.size.width);
  fitted.origin.y =
      chosen.origin.y < v.origin.y
          ? v.origin.y
          : std::min(chosen.origin.y, v.origin.y + v.size.height - fitted.size.height);
  return RestoredPlacement{mode_of(p), fitted, d->id};
}

bool record_placement(StoredForm& form, const WindowBoundsState& window,
                      const std::optional<Display>& window_display,
                      std::span<const DisplayInfo> displays) {
  // A NaN passes every size comparison; a non-finite number would be written as null, which the
  // reader refuses, and so lose every remembered arrangement at the next start.
  if (!is_recordable(window.bounds)) return false;
  if (window_display && !finite(window_display->visible_bounds)) return false;
  const auto key = display_arrangement_key(displays);
  Placement next{window.bounds, window.mode == WindowMode::Maximized,
                 window.mode == WindowMode::FullScreen, std::nullopt, std::nullopt};
  if (window_display) {
    if (window_display->uuid) next.display = uuid_text(*window_display->uuid);
    next.display_area = window_display->visible_bounds;
  }
  if (form.last == next && stored_placement_for(form, key) == next) return false;
  std::erase_if(form.layouts, [&](const auto& pair) { return pair.first == key; });
  form.layouts.insert(form.layouts.begin(), {key, next});
  if (form.layouts.size() > kMaxLayouts) form.layouts.resize(kMaxLayouts);
  form.last = std::move(next);
  return true;
}

Signal<StoredForm> window_placement_signal(std::string_view key, fw::App& app) {
  return persisted_setting<StoredForm>(
      key, [] { return StoredForm{}; }, app);
}

std::optional<RestoredPlacement> bind_window_placement(std::string_view key, fw::App& app) {
  const auto form = window_placement_signal(key, app).get_untracked(app);
  return choose_placement(form, collect_display_infos(app));
}

void set_window_placement_signal(const Signal<StoredForm>& form, const WindowBoundsState& window,
                                 const std::optional<Display>& window_display, fw::App& app) {
  auto next = form.get_untracked(app);
  if (!record_placement(next, window, window_display, collect_display_infos(app))) return;
  form.update(app, [&](StoredForm& value) { value = std::move(next); });
}

void apply_window_placement(const RestoredPlacement& placement, WindowId window,
                            WindowSystem& windows) {
  const auto current = windows.window_bounds(window);
  if (!current) return;
  if (current->mode == placement.mode && current->bounds == placement.bounds) return;
  if (current->mode == WindowMode::Windowed) {
    windows.move_window(window, placement.bounds.origin);
    windows.resize_window(window, placement.bounds.size);
  }
  if (placement.mode == WindowMode::FullScreen && current->mode != WindowMode::FullScreen) {
    windows.toggle_full_screen(window);
  } else if (placement.mode == WindowMode::Maximized && current->mode != WindowMode::Maximized) {
    windows.maximize_window(window);
  }
}

}  // namespace vorl::use

VELPRA_JSON_DEFINE_CODEC(vorl::use::Point, vorl::use::kPoint)
VELPRA_JSON_DEFINE_CODEC(vorl::use::Size, vorl::use::kSize)
VELPRA_JSON_DEFINE_CODEC(vorl::use::Bounds, vorl::use::kBounds)
VELPRA_JSON_DEFINE_CODEC(vorl::use::Placement, vorl::use::kPlacement)

bool velpra::json::Codec<vorl::use::StoredForm>::read(Reader& in, vorl::use::StoredForm& out) {
  Value storage;
  const Value* node = nullptr;
  if (!in.buffer_value(storage, node)) return false;
  if (node->as_object() != nullptr) {
    vorl::use::StoredForm current;
    if (detail::read_tree(*node, &current, &vorl::use::read_current_form)) {
      out = std::move(current);
      return true;
    }
  } else if (node->is_null()) {
    out = {};
    return true;
  } else if (auto older = vorl::use::read_older_form(*node)) {
    out = std::move(*older);
    return true;
  }
  in.fail("data did not match any variant of untagged enum StoredForm");
  return false;
}

void velpra::json::Codec<vorl::use::StoredForm>::write(Writer& out,
                                                       const vorl::use::StoredForm& value) {
  vorl::use::kCurrentForm.write(out, value);
}
