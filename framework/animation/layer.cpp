/*
 * Builds the matrix that places a layer, from its sampled values and its laid-out bounds.
 */
#include "framework/animation/layer.h"

namespace fw {

Transform layer_transform(const LayerValues& v, const Bounds& bounds, Point origin) {
  Point o{bounds.origin.x + origin.x * bounds.size.width,
          bounds.origin.y + origin.y * bounds.size.height};
  // The rightmost transform applies first: move the origin to zero, scale, rotate, move back.
  Transform about = compose(Transform::rotation(v.rotate), Transform::scale(v.scale, v.scale));
  about =
      compose(Transform::translation(o.x, o.y), compose(about, Transform::translation(-o.x, -o.y)));
  return compose(Transform::translation(v.x, v.y), about);
}

}  // namespace fw
