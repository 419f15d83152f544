/*
 * Flat scans over the primitives of a window's scene and the nodes of its accessibility tree, so a
 * test can check what a draw produced instead of how the elements were built.
 */
#pragma once
// Helpers of the chart tests: the painted quads and texts of a window, and its accessibility
// nodes by role.

#include <string>
#include <vector>

#include "framework/accessibility/accessibility.h"
#include "framework/scene/scene.h"
#include "framework/window/window.h"

namespace vorl::components::chart_testing {

// Gives copies in scene order, and an empty list when the scene holds no quads.
inline std::vector<fw::PaintQuad> painted_quads(const fw::Window& w) {
  std::vector<fw::PaintQuad> out;
  for (const fw::Primitive& p : w.scene().primitives)
    if (const auto* q = std::get_if<fw::PaintQuad>(&p.kind)) out.push_back(*q);
  return out;
}

inline std::vector<fw::PaintText> painted_texts(const fw::Window& w) {
  std::vector<fw::PaintText> out;
  for (const fw::Primitive& p : w.scene().primitives)
    if (const auto* t = std::get_if<fw::PaintText>(&p.kind)) out.push_back(*t);
  return out;
}

// The first text equal to `text` as a whole, or null. The pointer leads into the window's own
// scene, so use it before the scene is built again.
inline const fw::PaintText* painted_text(const fw::Window& w, const std::string& text) {
  for (const fw::Primitive& p : w.scene().primitives)
    if (const auto* t = std::get_if<fw::PaintText>(&p.kind); t && t->text == text) return t;
  return nullptr;
}

inline std::vector<fw::accessibility::Node> nodes_with_role(fw::Window& w,
                                                            fw::accessibility::Role role) {
  std::vector<fw::accessibility::Node> out;
  for (const auto& n : w.accessibility_tree().nodes)
    if (n.role == role) out.push_back(n);
  return out;
}

}  // namespace vorl::components::chart_testing
