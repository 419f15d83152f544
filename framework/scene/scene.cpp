#include "framework/scene/scene.h"

#include <algorithm>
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
