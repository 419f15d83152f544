#include "framework/scene/scene.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace fw {

PathBuilder& PathBuilder::move_to(Point p) {
  path_.verbs.push_back(Path::Verb::MoveTo);
  path_.points.push_back(p);
  open_ = true;
  return *this;
}

PathBuilder& PathBuilder::line_to(Point p) {
  if (!open_) return move_to(p);
  path_.verbs.push_back(Path::Verb::LineTo);
  path_.points.push_back(p);
  return *this;
}

PathBuilder& PathBuilder::cubic_to(Point c1, Point c2, Point to) {
  if (!open_) return move_to(to);
  path_.verbs.push_back(Path::Verb::CubicTo);
  path_.points.insert(path_.points.end(), {c1, c2, to});
  return *this;
}

PathBuilder& PathBuilder::close() {
  if (open_) path_.verbs.push_back(Path::Verb::Close);
  open_ = false;
  return *this;
}

std::optional<Path> PathBuilder::fill() const { return build(std::nullopt); }

std::optional<Path> PathBuilder::stroke(float width) const {
  if (!std::isfinite(width) || width <= 0) return std::nullopt;
  return build(width);
}

std::optional<Path> PathBuilder::build(std::optional<float> stroke) const {
  bool finite = std::all_of(path_.points.begin(), path_.points.end(),
                            [](Point p) { return std::isfinite(p.x) && std::isfinite(p.y); });
  if (!finite || path_.points.empty()) return std::nullopt;
  Path out = path_;
  out.stroke_width = stroke;
  return out;
}

}  // namespace fw

namespace fw {

std::optional<Path> triangle_path(std::span<const Point> vertices) {
  if (vertices.empty() || vertices.size() % 3 != 0) return std::nullopt;
  PathBuilder builder;
  for (std::size_t i = 0; i < vertices.size(); i += 3) {
    builder.move_to(vertices[i]).line_to(vertices[i + 1]).line_to(vertices[i + 2]).close();
  }
  auto path = builder.fill();
  if (path) path->mesh = true;
  return path;
}

Bounds path_bounds(const Path& path) {
  if (path.points.empty()) return {};
  Bounds out{path.points.front(), {0, 0}};
  for (Point p : path.points) out = union_of(out, Bounds{p, {0, 0}});
  return out;
}

std::shared_ptr<const RenderImage> make_render_image(std::uint32_t width, std::uint32_t height,
                                                     std::vector<ImageFrame> frames) {
  static std::atomic<std::uint64_t> next_id{1};
  if (frames.empty()) return nullptr;
  auto bytes = static_cast<std::uint64_t>(width) * height * 4;
  for (const auto& f : frames) {
    if (f.bgra.size() != bytes) return nullptr;
  }
  auto image = std::make_shared<RenderImage>();
  image->id = next_id.fetch_add(1, std::memory_order_relaxed);
  image->width = width;
  image->height = height;
  image->frames = std::move(frames);
  return image;
}

}  // namespace fw
