#pragma once
// A window's frames, without the platform: its root view, metrics, element state, layout, hitboxes,
// deferred layers and the recorded scene. The platform window (painting the scene, input) sits on
// top of this. UI thread only.
//
// The frame cycle, in `draw`: render (views render their elements; components render inside the
// layout requests) → layout → prepaint (bounds known: after-layout callbacks, hitboxes, deferred
// layers) → paint (the scene), then deferred layers are prepainted and painted in priority order.
// The draw runs inside App::DrawScope, so effects queued while drawing (notifications from layout
// callbacks, dropped element state) are flushed right after it; what they dirty is drawn in the
// next frame, never by a recursive layout.
//
// Element state lives in two maps, the frame being built and the frame last drawn. A state used
// in a frame moves into the frame being built; at the end of the frame (or once it is presented,
// see `release_spent_after_present`) whatever is left in the last drawn frame is dropped (its
// drop hooks run in the flush after that). So a state lives while its element is drawn in
// consecutive frames and goes with the first frame that does not use it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "framework/animation/layer.h"
#include "framework/app/app.h"
#include "framework/element/element.h"
#include "framework/element/element_id.h"
#include "framework/geometry/geometry.h"
#include "framework/layout/layout_tree.h"
#include "framework/scene/scene.h"
#include "framework/style/style.h"
#include "framework/text/text_measurer.h"
#include "framework/time/instant.h"
#include "framework/window/drag.h"
#include "framework/window/focus.h"
#include "framework/window/input.h"
#include "framework/window/input_handler.h"
#include "framework/window/keymap.h"
#include "framework/window/platform_window.h"
#include "framework/window/scroll.h"

namespace fw {

class AnyView;
struct FrameMarks;
struct PaintMarks;
class ViewElement;
struct Stretch;
struct AheadPlace;
struct ViewRecord;
namespace accessibility {
struct Action;
struct Actions;
struct NodeKey;
struct Properties;
struct Tree;
}  // namespace accessibility

struct WindowOptions {
  Size viewport = {1280, 800};
  float rem_size = 16;
  float scale_factor = 1;
  layout::Direction direction = layout::Direction::Ltr;
  std::shared_ptr<TextMeasurer> text_measurer;  // none: FixedAdvanceMeasurer
};

enum class HitboxId : std::uint64_t {};

// What a hitbox does to the hitboxes beneath it: nothing, it stops the pointer (a blocker), or it
// stops the pointer except for wheel events, which reach what lies beneath.
enum class HitboxBehavior : std::uint8_t { Normal, BlockMouse, BlockMouseExceptScroll };

struct Hitbox {
  HitboxId id{};
  Bounds bounds;        // before the transform
  Bounds clip;          // window coordinates
  Transform transform;  // in force when it was inserted
  HitboxBehavior behavior = HitboxBehavior::Normal;
  std::optional<EntityId> view;  // the view that drew it
  bool hover_styled = false;     // its look depends on hover: a hover change redraws its view
  std::optional<Cursor> cursor;  // the pointer's look over it
  std::optional<WindowControlArea> control_area;  // of a client-drawn title bar
  std::size_t owner = 0;      // the hash of the global id it was inserted under (pointer capture)
  std::uint32_t layer = 0;    // the animated layer it sits in (index + 1; 0 none)
  Transform layer_transform;  // that layer's transform as last presented
};

// Where a point is tested against the hitbox: its layer's presented transform, then its own.
inline Transform hit_transform(const Hitbox& h) {
  return h.layer == 0 ? h.transform : compose(h.layer_transform, h.transform);
}

// A listener of pointer or key events: the event, the phase it is heard in.
using InputListener =
    std::move_only_function<void(const PlatformInput&, DispatchPhase, Window&, App&)>;
using ActionListener = std::move_only_function<void(const Action&, Window&, App&)>;
using ClickListener = std::move_only_function<void(const ClickEvent&, Window&, App&)>;

// Focus moved: the focus paths (focused element out to the root) before and after; an empty
// current path when the focus was cleared.
struct FocusChange {
  std::vector<FocusId> previous;
  std::vector<FocusId> current;
  bool entered(FocusId id) const;  // not in the previous path, in the current one
  bool left(FocusId id) const;     // in the previous path, not in the current one
};

// The key of one element state: the global id it lives under and its type.
struct ElementStateKey {
  GlobalElementId id;
  std::type_index type;
  friend bool operator==(const ElementStateKey&, const ElementStateKey&) = default;
};
struct ElementStateKeyHash {
  std::size_t operator()(const ElementStateKey& k) const {
    return hash_value(k.id) * 31 + k.type.hash_code();
  }
};

// One element state and the hook that runs when it is dropped.
struct ElementStateEntry {
  std::unique_ptr<detail::ValueBox> value;
  std::string_view type_name;
  std::move_only_function<void(App&)> drop_hook;
  bool in_use = false;
  std::uint64_t requested_in_frame = 0;  // the frame whose layout request last used it
};

// Element states taken out of a window (`take_element_states`), to be put back unchanged.
// Dropping a stash drops its states: values are destroyed and drop hooks run in the app's flush.
class ElementStateStash {
 public:
  ElementStateStash() = default;
  ElementStateStash(ElementStateStash&&) noexcept = default;
  ElementStateStash& operator=(ElementStateStash&& other) noexcept;
  ~ElementStateStash();

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

 private:
  friend class Window;
  void drop_all();
  std::weak_ptr<App> app_;
  // A state as the window keys it: its id path is the window's own copy, shared, and its hash is
  // kept, so that taking states out and putting them back copies no path.
  struct Entry {
    std::shared_ptr<const GlobalElementId> id;
    std::type_index type;
    std::size_t hash = 0;
    std::vector<std::size_t> prefixes;  // the window's order of it
    ElementStateEntry entry;
  };
  std::vector<Entry> entries_;
};

class Window {
 public:
  explicit Window(App& app, WindowOptions options = {});
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;


  // ---- Root and frames ----

  // The view drawn over the whole window.
  void set_root(AnyView root);

  // Draws one frame (see the top of this file).
  void draw(App& app);
  // What a frame leaves behind (the frame before it and the element states it did not use, whose
  // drop hooks run in the next flush) goes at the end of `draw`, or when on, at `release_spent`,
  // called once the frame is presented; the next draw does it first when nobody did. A window
  // host turns it on, so a page left in a frame is freed after that frame is on screen.
  void release_spent_after_present(bool on);
  void release_spent();

  // True when something drawn has changed since the last frame (a drawn view or an entity it
  // depends on was notified, a refresh, an animation frame, new metrics).
  bool needs_draw() const { return needs_draw_; }

  // Every view renders again in the next frame.
  void refresh();

  // The view being drawn renders again in the next frame (for animations).
  void request_animation_frame();

  // Marks a view (and the views it is drawn inside) for rendering in the next frame.
  void mark_view_dirty(EntityId view);
  // The view an element was drawn in renders again in the next frame; without a view (drawn by
  // the root element itself), every view does.
  void redraw_view(std::optional<EntityId> view) {
    if (view) {
      mark_view_dirty(*view);
    } else {
      refresh();
    }
  }

  // Frames drawn so far.
  std::uint64_t frame_number() const { return frame_; }

  // Called whenever the window comes to need a frame (outside a draw; a request made while
  // drawing calls it once the draw is over). The platform window asks for a frame then.
  void on_invalidate(std::function<void()> f) { on_invalidate_ = std::move(f); }

  // ---- Metrics ----

  Size viewport_size() const { return viewport_; }
  void set_viewport_size(Size size);
  float rem_size() const { return rem_size_; }
  void set_rem_size(float px);
  float scale_factor() const { return scale_factor_; }
  void set_scale_factor(float factor);

  // How many of `widths` (ascending) the viewport width reaches: an entry is reached when it is ≤
  // the width, compared in the total order of floats. Narrows the band of widths the view being
  // drawn (and the frame) is valid for to [largest reached entry (0 for none), smallest entry above
  // the width (+∞ for none)); a resize that takes the width out of a view's band draws that view
  // again, one inside it leaves the view cached.
  std::size_t query_width_band(std::span<const float> widths);
  // The band recorded so far in the frame being drawn (or, between frames, the last one drawn).
  std::pair<float, float> width_band() const;

  // True while the platform window wants accessibility (a screen reader listens); tests switch
  // it. Components build content they would otherwise leave out of view while it holds. A change
  // redraws every view at the next draw; it asks for no frame (the host sets it as it draws).
  bool accessibility_active() const { return accessibility_active_; }
  void set_accessibility_active(bool on);

  // Whether what lies behind an element can be drawn blurred (a frosted sticky header). The scene
  // has no backdrop blur, so on every platform it draws to (Qt, the test window) the answer is no
  // and components fall back to a more opaque background.
  bool can_blur_behind() const { return false; }

  // The layout direction in force: the window's, or the one an element being drawn set for its
  // subtree.
  layout::Direction layout_direction() const;
  void set_layout_direction(layout::Direction direction);

  // The platform reports two sets of content insets; on each side the larger one counts.
  void set_content_insets(const Edges<float>& a, const Edges<float>& b);
  // The viewport less the content insets.
  Bounds visible_area() const;
  // The larger of the two content-inset sets on each side, negative values as 0 (the safe area).
  Edges<float> content_insets() const;
  // The second set as the platform reported it (the bottom cover of on-screen keyboards and bars).
  const Edges<float>& second_content_insets() const { return insets_b_; }
  Edges<float> frame_insets() const { return frame_insets_; }
  void set_frame_insets(const Edges<float>& insets) { frame_insets_ = insets; }

  // The inherited text style in force, and its line height and font size in px.
  const TextStyle& text_style() const { return text_styles_.back(); }
  float line_height() const;
  float font_size() const;
  TextMeasurer& text_measurer() { return *text_measurer_; }
  const std::shared_ptr<TextMeasurer>& shared_text_measurer() const { return text_measurer_; }

  // ---- Ids and element state ----

  // Runs `f()` with `id` (if any) appended to the global id path.
  template <class F>
  decltype(auto) with_id(const std::optional<ElementId>& id, F&& f);
  template <class F>
  decltype(auto) with_id(const ElementId* id, F&& f);
  const GlobalElementId& current_global_id() const { return id_path_; }
  // The hash of the current global id (`hash_value(current_global_id())`), kept per depth so that
  // state lookups and hitboxes do not hash the whole path each time.
  std::size_t current_id_hash() const;
  // The current global id as one shared copy, made once while the id path stays as it is: an
  // element's listeners, focus node and click targets share it instead of copying the path.
  const std::shared_ptr<const GlobalElementId>& shared_global_id() const;

  // Runs `f(std::optional<S>, Window&) -> std::pair<R, S>` with the state of type S kept under
  // `key` beneath the current global id (none the first time), stores the S it returns and
  // returns R. Using a state that is in use (from inside its own `f`), or using the same state
  // twice in the layout requests of one frame (two elements with one id), stops the program.
  template <class S, class F>
  auto with_element_state(const ElementId& key, F&& f);

  // The entity kept as element state under `key`, made by `init` (a value, or a callable taking
  // Context<T>&) the first time. The view being drawn depends on it: notifying it redraws that
  // view.
  template <class T, class Init>
  Entity<T> with_keyed_state(const ElementId& key, App& app, Init&& init);

  // Whether a state of type S is kept under `key` beneath the current global id. Asking does not
  // use it: a state this frame does not use is still dropped at its end.
  template <class S>
  bool has_element_state(const ElementId& key) const {
    return has_state(key, typeid(S));
  }

  // Sets the hook (replacing an earlier one) that runs, in the flush after the draw, when the
  // state of type S under `key` is dropped. The state must have been used in this frame.
  template <class S>
  void on_element_state_drop(const ElementId& key, std::move_only_function<void(App&)> hook);

  // Takes out every element state whose global id starts with `prefix`, from both the frame
  // being built and the frame last drawn.
  ElementStateStash take_element_states(const GlobalElementId& prefix);

  // Puts stashed states into the frame being built, so that elements of this frame find them;
  // a state that already exists there is kept and the stashed one dropped.
  void put_back_element_states(ElementStateStash stash);

  // Keeps the last frame's states under `prefix` for the frame being built (a subtree that is
  // kept but not drawn, like a display-none subtree).
  void keep_element_states(const GlobalElementId& prefix);

  // States in the frame being built plus those only in the last drawn frame.
  std::size_t element_state_count() const;
  // The bytes the window keeps for drawing frames (its frames' lists, layout slots and paths,
  // not what they point to): it follows the frames drawn now, not the largest one ever drawn.
  std::size_t frame_storage_bytes() const;

  // ---- Layout ----

  layout::NodeId request_layout(const Style& style, std::span<const layout::NodeId> children);
  layout::NodeId request_measured_layout(
      const Style& style, layout::MeasureFn measure,
      layout::MeasureReads reads = layout::MeasureReads::WidthAndHeight);
  // Lays out the tree under `root` with its top-left corner at `origin` (window coordinates).
  void compute_layout(layout::NodeId root, layout::AvailableSize available, Point origin);
  // The node's border box in window coordinates, with the element offset in force.
  Bounds layout_bounds(layout::NodeId node) const;
  const layout::NodeLayout& node_layout(layout::NodeId node) const;

  // ---- Scopes of prepaint and paint ----

  // Moves everything drawn inside `f` by `delta` (scrolling, anchoring).
  template <class F>
  decltype(auto) with_element_offset(Point delta, F&& f);
  Point element_offset() const { return offset_; }

  template <class F>
  decltype(auto) with_text_style(const TextStyleRefinement* refinement, F&& f);
  template <class F>
  decltype(auto) with_direction(std::optional<layout::Direction> direction, F&& f);
  // Clips what `f` paints to `mask` (intersected with the clip in force).
  template <class F>
  decltype(auto) with_content_mask(const Bounds& mask, F&& f);
  // The same, and where `radii` round `box` (a clipping box's padding box), also cuts away what
  // lies outside its corners' curves; nested rounded clips all cut. Hitboxes keep the rectangle.
  template <class F>
  decltype(auto) with_content_mask(const Bounds& mask, const Bounds& box,
                                   const Corners<float>& radii, F&& f);
  Bounds content_mask() const { return clip_; }
  const std::shared_ptr<const RoundedClip>& rounded_content_mask() const { return rounded_clip_; }
  // Multiplies the opacity of what `f` paints by `opacity` (clamped to 0..1).
  template <class F>
  decltype(auto) with_opacity(float opacity, F&& f);
  float opacity() const { return opacity_; }
  // Paints `f` with the colours of `pairs` moved from rest towards active at `t` (see
  // `remap_colors`); the pairs are copied.
  template <class F>
  decltype(auto) with_color_remap(std::span<const ColorPair> pairs, float t, F&& f);
  // Applies `transform` (after the one in force) to what `f` paints and to its hitboxes.
  template <class F>
  decltype(auto) with_transform(const Transform& transform, F&& f);
  const Transform& element_transform() const { return transform_; }
  // Paints `f` as a hover look of `hitbox`: shown only at rest or only while it is hovered, and
  // while hovered with `colors` moved to their active colours. A change of the hitbox's hover then
  // presents the last frame again rather than drawing a new one.
  template <class F>
  decltype(auto) with_hover_variant(HitboxId hitbox, HoverVariant::Show show,
                                    std::vector<ColorPair> colors, F&& f);

  // ---- Hitboxes and pointer state ----

  HitboxId insert_hitbox(const Bounds& bounds, HitboxBehavior behavior, bool hover_styled = false,
                         std::optional<Cursor> cursor = std::nullopt);
  // Hovered: under the pointer, and not beneath a blocking hitbox over it. All hitboxes down to
  // the topmost blocking one count, so an overlay does not deaden what lies under it.
  bool is_hovered(HitboxId hitbox) const;
  // The hitboxes at `point` in the last drawn frame, topmost first, down to the first blocking one.
  std::vector<HitboxId> hit_test(Point point) const;
  const std::vector<Hitbox>& hitboxes() const;
  // Marks `hitbox` (inserted in the frame being drawn) as a part of a client-drawn title bar.
  void set_window_control_area(HitboxId hitbox, WindowControlArea area);
  // The control area at `point` in the last drawn frame: that of the topmost hitbox there that
  // has one, unless a blocking hitbox without one lies over it.
  std::optional<WindowControlArea> window_control_area_at(Point point) const;
  // Hover groups: `f` runs with `hitbox` as the innermost hitbox of group `name`.
  template <class F>
  decltype(auto) with_group(const std::string& name, HitboxId hitbox, F&& f);
  std::optional<HitboxId> group_hitbox(const std::string& name) const;
  // A hover change of `hitbox` (inserted in the frame being drawn) draws its view again.
  void mark_hover_styled(HitboxId hitbox);
  // `f` is told when the hover of `hitbox` (inserted in the frame being drawn) changes between
  // frames, in the flush after the change; `hovered` is what was last told. Hitboxes kept by a
  // reused view keep their watch.
  struct HoverWatch {
    std::shared_ptr<std::move_only_function<void(bool, Window&, App&)>> f;
    std::shared_ptr<bool> hovered;
  };
  void watch_hover(HitboxId hitbox, HoverWatch watch);

  // The pointer's position in the window; none while the pointer is outside it.
  void set_mouse_position(std::optional<Point> position);
  std::optional<Point> mouse_position() const { return mouse_; }
  // The element a press is on (the input layer sets it) and the one focused from the keyboard.
  void set_active_element(std::optional<GlobalElementId> id);
  const std::optional<GlobalElementId>& active_element() const { return active_; }
  bool is_active(const GlobalElementId& id) const { return active_ && *active_ == id; }
  void set_focus_visible_element(std::optional<GlobalElementId> id);
  bool is_focus_visible(const GlobalElementId& id) const {
    return focus_visible_ && *focus_visible_ == id;
  }

  // ---- Accessibility ----

  // Opens a node for the element being prepainted, at `bounds` (before the transform in force);
  // the nodes and text of its subtree go under it until `end_accessibility_node`. `own_id`: the
  // element has an id of its own (only such an element's node can show the focus).
  void begin_accessibility_node(accessibility::Properties&& properties, const Bounds& bounds,
                                bool own_id);
  // The same with properties already boxed (a div keeps its own so).
  void begin_accessibility_node(std::shared_ptr<const accessibility::Properties> properties,
                                const Bounds& bounds, bool own_id);
  void end_accessibility_node();
  // The actions the node just opened offers (press, increment…) and its handler.
  void set_accessibility_actions(const accessibility::Actions& actions);
  // Gives `text` to the open nodes (text elements do this when prepainted).
  void add_accessibility_text(std::string_view text);
  // The accessibility tree of the last drawn frame, built when first asked for; the element
  // focused from the keyboard is its focused node.
  const accessibility::Tree& accessibility_tree() const;
  // Runs an action of assistive technology on the node with `key` of the last drawn frame (see
  // `accessibility::perform_action`); false when the node or the action is not there.
  bool perform_accessibility_action(const accessibility::NodeKey& key,
                                    const accessibility::Action& action, App& app);

  // ---- Input dispatch ----
  //
  // Pointer events go to the listeners registered while the last frame was drawn: capture phase
  // in registration order (window to target), then bubble phase in reverse (target to window).
  // A listener bound to a hitbox hears an event only while that hitbox is hovered. Key events go
  // along the focus path (see keymap.h for the order). Listeners are registered during prepaint
  // and paint and belong to that frame only.

  // Dispatches one event inside an update; true when a listener stopped it or prevented its
  // default.
  bool dispatch_event(const PlatformInput& input, App& app);
  // A press where the pointer was not yet (a tap, a jump) first moves the pointer there, as a
  // pointer that moved there before pressing would; true when it moved. The caller draws and
  // runs the queued effects before it dispatches the press, so that what the pointer entered
  // hears of it before it hears the press.
  bool move_pointer_to_press(const PlatformInput& input);
  // Registers a pointer listener for this frame; with a hitbox, it hears only while that is
  // hovered; with a phase, only in that phase.
  void on_mouse_event(InputListener listener, std::optional<HitboxId> hitbox = std::nullopt,
                      std::optional<DispatchPhase> phase = std::nullopt);
  // Called from listeners: no later listener hears this event.
  void stop_propagation() { propagate_ = false; }
  // Called from action handlers: the action goes on to the next handler.
  void propagate() { propagate_ = true; }
  void prevent_default() { default_prevented_ = true; }
  bool default_prevented() const { return default_prevented_; }
  bool propagation_stopped() const { return !propagate_; }
  InputKind last_input_kind() const { return last_input_; }
  // Hovered, and the last input came from the pointer (a resting pointer does not count after
  // keyboard navigation).
  bool is_hovered_by_pointer(HitboxId hitbox) const {
    return last_input_ == InputKind::Pointer && is_hovered(hitbox);
  }
  // The pointer's look over the whole window for this frame (during a drag, say), whatever lies
  // under it; call while drawing.
  void set_window_cursor(Cursor cursor);
  std::optional<Cursor> window_cursor() const;
  // Whether the window is the desktop's active one (the platform window tells it).
  bool is_window_active() const { return window_active_; }
  void set_window_active(bool active) { window_active_ = active; }
  // The focused element was drawn in the last frame (false when nothing is focused).
  bool is_focus_drawn() const {
    note_focus_read();
    return !focused_node_path().empty();
  }
  Modifiers modifiers() const { return modifiers_; }
  HeldButtons held_buttons() const { return held_; }
  // Who took the pointer gesture under way (see `PointerGestureEvent`); empty once it ends.
  std::optional<EntityId> gesture_owner() const { return gesture_owner_; }
  void set_gesture_owner(EntityId owner) { gesture_owner_ = owner; }
  // The platform's double-click interval and distance (px), for counting clicks.
  void set_double_click(Duration interval, float distance);
  // Only the element that inserted `hitbox` counts as hovered until the pointer is released (every
  // button up) or `release_pointer`.
  void capture_pointer(HitboxId hitbox);
  void release_pointer();
  // Used by clickable elements: a press of `button` began on the element with `id`.
  void note_press(const GlobalElementId& id, const MouseDownEvent& event);
  // The press on `id` still waiting for its release, if any.
  std::optional<MouseDownEvent> pending_press(const GlobalElementId& id) const;

  // ---- Drag and drop ----

  // The drag under way, if any.
  const ActiveDrag* active_drag() const;
  template <class T>
  const T* drag_payload() const {
    auto* d = active_drag();
    return d ? d->get<T>() : nullptr;
  }
  // A press at `at` on a drag source: the drag starts once the pointer moves a few px with the
  // left button held.
  void note_drag_source(ActiveDrag drag, Point at);
  // Starts a drag now (the preview shows from the next frame).
  void start_drag(ActiveDrag drag);
  void end_drag();

  // ---- Dispatch tree (built during prepaint) ----

  // Runs `f` inside a dispatch node: key contexts, focus handles, key and action listeners
  // registered inside `f` attach to it, and its descendants' nodes hang below it.
  template <class F>
  decltype(auto) with_dispatch_node(F&& f);
  void set_key_context(std::string context);
  // The element tracks `handle` (it joins the tab order if the handle is a tab stop and
  // `tab_order` allows it).
  void set_focus_handle(const FocusHandle& handle, const Bounds& bounds, bool tab_order = true);
  void on_key_event(InputListener listener, DispatchPhase phase);
  void on_action(std::string action, DispatchPhase phase, ActionListener listener);
  // Enter or Space on the focused node clicks it (keyboard activation).
  void set_keyboard_click(ClickListener listener);
  // While `handle` is focused, typed text and compositions go to `handler` (register every frame,
  // in prepaint or paint).
  void handle_input(const FocusHandle& handle, std::shared_ptr<InputHandler> handler);
  // The focused field's handler from the last frame, if any.
  InputHandler* input_handler() const;
  // The key contexts from the window down to the focused element (to the root without focus).
  std::vector<std::string> key_context_stack() const;
  // Runs an action along the focus path as a binding would; true when a handler consumed it.
  bool dispatch_action(const Action& action, App& app);

  // ---- Focus ----

  std::optional<FocusId> focused() const {
    note_focus_read();
    return focused_;
  }
  // The handle the focused element tracks; none when nothing has focus (or its element was never
  // drawn), so that focus can be given back later.
  std::optional<FocusHandle> focused_handle() const;
  // Focuses now; tells focus-change listeners in the flush after the current update.
  void focus(const FocusHandle& handle);
  // Focuses after the next frame is drawn (for elements that do not exist yet).
  void defer_focus(const FocusHandle& handle);
  void blur();
  // Focuses the element of `id` again (none: clears the focus), as after a move that found no
  // place to go.
  void restore_focus(std::optional<FocusId> id) { set_focus(id); }
  // Focuses the element of `gone` when it is drawn, else the tab stop that followed it when it
  // was last seen (the one before it at the end); when that finds none, the same for the elements
  // the focus left before `gone`, newest first. Stops inside `outside`'s element are left out.
  // False when there is none.
  bool focus_near(FocusId gone, std::optional<FocusId> outside = std::nullopt);
  // Moves along the tab order of the last frame, as Tab and Shift+Tab do (the next frame scrolls
  // the newly focused element into view).
  void focus_next();
  void focus_prev();
  // The stop `focus_next` (forward) or `focus_prev` would focus, without moving the focus.
  std::optional<FocusId> tab_target(bool forward) const;
  // A tab stop of the last frame, marked when it lies inside the element tracking the container
  // asked for.
  struct TabStop {
    FocusId id;
    bool inside = false;
  };
  // The last frame's tab stops in Tab order, in one pass over its elements.
  std::vector<TabStop> tab_stops(std::optional<FocusId> container = std::nullopt) const;
  // Focuses `id` as Tab would: the focus shows as keyboard focus and the next frame scrolls it
  // into view.
  void focus_as_tab(FocusId id);
  // The focus path: the focused element's id and those of the focusable elements around it.
  std::vector<FocusId> focus_path() const;
  // The focus path of the element tracking `id` (just `id` when it was not drawn).
  std::vector<FocusId> focus_path_of(FocusId id) const;
  // An element drawn in the last frame tracks `id`.
  bool is_focus_tracked(FocusId id) const;
  bool is_focus_visible_id(FocusId id) const {
    note_focus_read();
    return focused_ == id && last_input_ == InputKind::Keyboard;
  }
  // Listens to focus changes, from the end of the current update on.
  Subscription on_focus_change(std::function<void(const FocusChange&, Window&, App&)> f);
  // The focus came into `handle`'s element (it or a descendant is focused, and was not before).
  Subscription on_focus_in(const FocusHandle& handle, std::function<void(Window&, App&)> f);
  // The focus left `handle`'s element and its descendants.
  Subscription on_focus_out(const FocusHandle& handle, std::function<void(Window&, App&)> f);
  // Runs `f` in the flush after the frame being drawn (while the window still exists).
  void defer_after_draw(std::move_only_function<void(Window&, App&)> f);
  // Scrolls the focused element into view at the next frame.
  void reveal_focused();
  // Scrolls the element tracking `handle` into view when it is next placed, focused or not (a tab
  // the program chose in a strip scrolled away from it). A wish the next frame does not place is
  // forgotten.
  void reveal(const FocusHandle& handle);

  // ---- Scrolling (during prepaint) ----

  // Runs `f` with `handle` as the innermost scrolling element (keyboard focus reveals into it).
  template <class F>
  decltype(auto) with_scroll_handle(const ScrollHandle& handle, F&& f);
  // Brings `bounds` (window coordinates, this frame) of the element tracking `id` into view if a
  // reveal of it, or of the focused element it is, is pending; called by elements tracking a focus
  // handle.
  void reveal_if_pending(FocusId id, const Bounds& bounds);
  // Whether `id` has the focus or a reveal of it waits for its next prepaint. Read as layout
  // runs, it makes no view a reader of the focus (a view that left elements out of reach is
  // drawn anew when the focus moves instead).
  bool focus_or_reveal_of(FocusId id) const;

  // ---- Out of reach (during prepaint) ----
  //
  // Inside `f`, an element with an id that lies wholly outside `reach` (window coordinates,
  // widened by what is in force) is neither prepainted nor painted: its element states are kept,
  // and it takes no hitbox, focus node or accessibility node. An element is always prepainted
  // while it or a descendant holds its prepaint (`hold_prepaint`), while a screen reader
  // listens, under a transform, and inside a view whose drawing is kept for later frames.
  template <class F>
  decltype(auto) with_reach(const Bounds& reach, F&& f);
  bool out_of_reach(const Bounds& bounds) const;
  // Called while an element requests its layout: it reports its bounds, tracks the focus, or is
  // a tab stop, so it and its ancestors are prepainted wherever they lie.
  void hold_prepaint() { ++prepaint_holds_; }
  // A view rendered while laid out, at its layout node; `parent` the view it is drawn in.
  void note_laid_out_view(layout::NodeId node, EntityId view, std::optional<EntityId> parent);
  // An element at `node` left out of reach: the views laid out inside it count as drawn.
  void note_views_within(layout::NodeId node);
  // Elements skipped as out of reach in the frame being prepainted (or the last one).
  std::size_t out_of_reach_count() const { return out_of_reach_count_; }

  // ---- Layer animation ----
  //
  // An animated element hands its layer animation to the window when it is laid out
  // (`set_layer_animation`) and draws its subtree inside `with_animated_layer` in prepaint and
  // paint. The layer's transform, opacity and effect are sampled on the animation clock when the
  // scene is presented, also when a cached view's scene is replayed, and hitboxes inside follow
  // the transform last presented. While a drawn layer has a running track the window asks for
  // frames; such a frame re-presents the scene without rendering views that are not dirty.

  void set_layer_animation(const GlobalElementId& id, LayerAnimation animation);
  // Draws `f` (prepaint or paint) inside the layer of the element `id`, its bounds `bounds`.
  template <class F>
  decltype(auto) with_animated_layer(const GlobalElementId& id, const Bounds& bounds, F&& f);
  // The values of the layer of `id` at `now`, when it is in the table.
  std::optional<LayerValues> layer_values(const GlobalElementId& id, App& app) const;
  // The sampled translation and scale of the layers in force (prepaint), for floating content.
  const Transform& layer_transform_in_force() const { return layer_transform_; }

  // Drag offsets per element: read (sampled now), set at once (stops a running track where it
  // is), or animate along a track towards `target`. Each asks for a frame.
  Vec2 drag_offset(const GlobalElementId& id, App& app) const;
  // The offset now with its speed (0 when it rests or its track has ended).
  TrackSample drag_offset_motion(const GlobalElementId& id, App& app) const;
  void set_drag_offset(const GlobalElementId& id, Vec2 offset);
  void animate_drag_offset(const GlobalElementId& id, MotionTrack track, Vec2 target);

  // A token that expires when the window goes (tasks that outlive a frame check it).
  std::weak_ptr<const void> lifetime() const;

  // Runs `f` at the start of the next frame, before views render.
  void on_next_frame(std::move_only_function<void(Window&, App&)> f);
  // Runs what was queued for the start of the next frame now (`draw` begins with it).
  void run_frame_callbacks(App& app);

  // Re-presents the last drawn scene with the layers sampled now (what an animation frame does).
  void present(App& app);
  // The scene as drawn, before the layers are applied.
  const Scene& recorded_scene() const;

  // ---- Deferred layers ----

  // Prepaints and paints `element` (already laid out) after the rest of the window, in priority
  // order, a higher priority later (on top); equal priorities in the order deferred. It keeps the
  // element offset, id path, text style and view in force here.
  void defer_draw(AnyElement element, std::int32_t priority);

  // ---- Views drawn ahead ----

  // Asked for in prepaint: draws the cached `view` in `bounds` in the app's idle time after this
  // frame, as it would be drawn here (the id path, text style, offset, clip and view in force
  // kept), into a store of the window's that is never presented. The next frame that draws the
  // view in a box of that size in the same context, with nothing it renders from notified since,
  // replays it from there, moved to where it is then, as it replays a view of the last frame;
  // what that frame does not use goes at its end, with its element states. A view the last
  // frame drew, or drawn in an animated layer or under a transform, is not drawn ahead.
  // `before` runs between frames right before the view draws, and not when it is not drawn: the
  // element states it puts back are the view's own for that draw and for the frame replaying it.
  // `after` runs at the end of the next frame when `before` ran, the view replayed or not: what
  // `before` put back and that frame did not draw can be taken back before it would go.
  // A frame that only replays the view that asked, where it was, asks again for what it had
  // asked (a picture drawn anew between two steps of a scroll), for a short while after the ask.
  void draw_ahead(AnyView view, const Bounds& bounds, std::function<void(Window&)> before = {},
                  std::function<void(Window&)> after = {});
  // How many views are drawn ahead and waiting for the next frame (for tests).
  std::size_t views_drawn_ahead() const;
  // Called, between frames, with what a view drawn ahead paints where it was drawn (each
  // primitive with its own clip), for the presenter to make ready what it can before a frame
  // shows it.
  void on_drawn_ahead(std::function<void(std::span<const Primitive>, std::span<const Bounds>)> f) {
    on_drawn_ahead_ = std::move(f);
  }

  // ---- Painting ----

  void paint_quad(PaintQuad quad);
  void paint_shadows(const Bounds& bounds, const Corners<float>& radii,
                     const std::vector<BoxShadow>& shadows);
  void paint_path(Path path, Fill fill);
  void paint_text(PaintText text);
  void paint_image(PaintImage image);
  void paint_svg(PaintSvg svg);
  void paint_line(PaintLine line);
  // Notes a scrolling element's box and offset in the scene, `key` naming it from frame to frame.
  void record_scroll_area(std::uint64_t key, const Bounds& box, Point offset);

  // The scene of the last drawn frame, as it is presented: what cannot touch the window's pixels
  // (a scroll area's content built past its edges) is left out. `recorded_scene` has all of it.
  const Scene& scene() const;

  // The bounds of the element with this global id in the last drawn frame.
  std::optional<Bounds> element_bounds(const GlobalElementId& id) const;
  // Keeps the painted style of every div with an id (for tests and the inspector; off by default).
  void set_recording_styles(bool on) { recording_styles_ = on; }
  bool recording_styles() const { return recording_styles_; }
  // `hovered`: the look painted as a hover variant of a hitbox, in force while it is hovered.
  void record_element_style(const Style& style,
                            std::optional<std::pair<HitboxId, Style>> hovered = std::nullopt);
  // The style the element with this global id was painted with in the last frame (hover, active,
  // focus and drag-over styles applied), while recording.
  std::optional<Style> element_style(const GlobalElementId& id) const;
  // Every element with an id drawn in the last frame, with its bounds, in drawing order.
  const std::vector<std::pair<GlobalElementId, Bounds>>& drawn_elements() const;

  // ---- Views ----

  std::optional<EntityId> current_view() const;
  // The current view renders again when `entity` is notified.
  void depend_on(EntityId entity);
  // The cached view being drawn renders again, instead of being replayed, in a frame that moves
  // it (a picture that loads only near the viewport looks again where it has come to).
  void redraw_when_moved();
  // The views drawn in the last frame.
  std::unordered_set<EntityId> drawn_views() const;
  // How often `view` rendered (for tests and the inspector).
  std::uint64_t render_count(EntityId view) const;

  // Used by view elements; not for general use.
  void enter_view(EntityId view);
  void exit_view();
  AnyElement render_view(const AnyView& view, App& app);
  bool try_reuse_view(EntityId view, const Bounds& bounds);
  void begin_cached_prepaint(const AnyView& view, const Bounds& bounds);
  void end_cached_prepaint(EntityId view);
  void reuse_view_paint(EntityId view);
  void begin_cached_paint(EntityId view);
  void end_cached_paint(EntityId view);

 private:
  friend class AnyElement;
  struct Impl;
  // Where an element stood among a frame's tab stops.
  struct TabAnchor {
    FocusId id;
    std::vector<FocusId> stops;  // in Tab order
    std::size_t before = 0;      // how many of them came before it
    std::size_t next = 0;        // the first that came after it
  };
  struct Frame;
  struct Deferred;

  void invalidate();
  void invalidate_present();
  void present_frame(App& app);
  std::uint32_t current_layer() const { return layer_stack_.empty() ? 0 : layer_stack_.back(); }
  std::uint32_t enter_layer(const GlobalElementId& id, const Bounds& bounds);
  void exit_layer();
  // Samples the layers of the frame being built (or the last drawn one) from `from` on.
  void sample_layers(bool next, std::size_t from, App& app);
  bool layers_running(App& app) const;
  void forget_undrawn_layers();
  void collect_hover_hitboxes();
  bool shown_by_hover(const HoverVariant& variant) const;
  // Gives `p` the look its hover variant shows now and lets go of the variant: hitbox ids are new
  // in every frame, and a presented primitive kept it would never equal the same look drawn again.
  void present_hover(Primitive& p, const HoverVariant& variant) const;
  std::size_t scene_size() const;
  void remap_scene_colors(std::size_t from, std::span<const ColorPair> pairs, float t);
  void note_view_drawn(EntityId view);
  void carry_width_band(const Frame& last, EntityId view);
  // Reused views: copying parts of their last output, and drawing a view inside one anew.
  struct Around;
  // `last`: the frame the view was drawn in (the last one, or the views drawn ahead).
  void replay_prepaint(const Frame& last, const ViewRecord& old, const FrameMarks& from,
                       const FrameMarks& to, Point d, const std::vector<Bounds>& clips,
                       const Around& around, std::vector<Stretch>& stretches);
  // `d`: how far the reused view moved, and the view drawn anew inside with it.
  std::unique_ptr<ViewElement> splice_prepaint(const Frame& last, const ViewRecord& old,
                                               const ViewRecord& r, const Around& around,
                                               const std::vector<Stretch>& stretches, Point d);
  void splice_paint(const Frame& last, EntityId view, const ViewRecord& r, ViewElement& element,
                    Point d);
  // A view drawn ahead (or a view inside one) or what it renders from was notified: it renders
  // again, and so do the views drawn ahead around it up to one that renders alone, as
  // `mark_dirty_chain` marks the views of the last frame.
  void mark_ahead_dirty(EntityId view);
  void replay_paint(const Frame& last, const ViewRecord& old, const PaintMarks& from,
                    const PaintMarks& to, const Stretch& part, const std::vector<Bounds>& clips,
                    const std::vector<std::shared_ptr<const RoundedClip>>& rounded,
                    const std::vector<Stretch>& stretches, Point d);
  // Draws what `draw_ahead` asked for into the ahead frame, between frames.
  void draw_ahead_now(EntityId view, App& app);
  void post_ahead(EntityId view);
  // At the end of a frame: keeps what it asked for, and what the view that asked for it before
  // and that the frame replayed in place would have asked for again; lets the rest go.
  void renew_ahead(App& app);
  bool renewable(EntityId view, const AheadPlace& place, Instant now) const;
  // Whether `view`, not in the last frame, can be replayed from the ahead frame in `bounds` here.
  bool ahead_replayable(EntityId view, const Bounds& bounds) const;
  void record_element_bounds(const Bounds& bounds);
  void mark_dirty_chain(EntityId view);
  void drop_entry(ElementStateEntry& entry);
  void run_deferred(App& app, bool paint);
  // One deferred layer, drawn anew or (deferred by a reused view) replayed from the last frame.
  void prepaint_deferred(std::size_t index, App& app);  // index: into the list, which may grow
  void paint_deferred(Deferred& entry, App& app);
  // Whether the last frame's deferred layers [from, to) (and those they deferred) can be replayed,
  // moved when `moved`: no view inside them is to be drawn anew.
  bool deferred_replayable(const Frame& last, std::size_t from, std::size_t to, bool moved) const;
  // Ends a recorded output: its hitboxes (primitives) take the clip around it, and it is told
  // whether it can be replayed moved.
  void close_recorded_prepaint(ViewRecord& record);
  void close_recorded_paint(ViewRecord& record);
  void recompute_hover(bool from_rendered);
  // Hover changes that content moving under a resting pointer brought wait until it has rested;
  // each move pushes the rest back.
  void settle_hover_later();
  static Task<void> settle_hover(AsyncApp cx, std::weak_ptr<const void> alive, Window* window,
                                 Duration wait);
  friend bool detail::run_app_action_handlers(App&, const Action&, Window&);
  void begin_action_handler() { propagate_ = false; }
  bool end_action_handler() const { return propagate_; }
  bool dispatch_mouse(const PlatformInput& input, App& app);
  bool dispatch_key(const PlatformInput& input, App& app);
  bool dispatch_action_on_path(const Action& action, const std::vector<std::size_t>& path,
                               App& app);
  std::vector<std::size_t> focused_node_path() const;
  // The view being drawn reads the focus: it renders again when the focus moves.
  void note_focus_read() const;
  void set_focus(std::optional<FocusId> id);
  void move_focus(int step);
  // Notes where the focused element stands among the last frame's tab stops.
  void anchor_focus();
  // Where the element of `id` stands among the last frame's tab stops, a stop or not; none when
  // it was not drawn.
  std::optional<TabAnchor> place_in_tab_order(FocusId id) const;
  void push_dispatch_node();
  void pop_dispatch_node();
  void apply_pending_focus();
  std::vector<HitboxId> hits_now(Point point, bool wheel = false) const;
  std::optional<Bounds> element_bounds_of_focus() const;

  ElementStateEntry& begin_state(const ElementId& key, std::type_index type,
                                 std::string_view type_name);
  void end_state(ElementStateEntry& entry);
  ElementStateEntry& used_state(const ElementId& key, std::type_index type);
  bool has_state(const ElementId& key, std::type_index type) const;

  std::unique_ptr<Impl> impl_;

  // State the inline templates use.
  Size viewport_;
  float rem_size_;
  float scale_factor_;
  layout::Direction direction_;
  std::vector<layout::Direction> directions_;
  Edges<float> insets_a_, insets_b_, frame_insets_;
  std::vector<TextStyle> text_styles_;
  std::vector<std::pair<std::string, HitboxId>> groups_;
  std::shared_ptr<TextMeasurer> text_measurer_;
  GlobalElementId id_path_;
  // Hashes of the id path's beginnings (entry i: the first i + 1 parts), filled when asked for;
  // and the shared copy of the whole path, if made. Both are reset whenever the path changes.
  mutable std::vector<std::size_t> id_hashes_;
  mutable std::shared_ptr<const GlobalElementId> shared_id_;
  void id_path_replaced() {
    id_hashes_.clear();
    shared_id_.reset();
  }
  Point offset_;
  Bounds clip_;
  std::shared_ptr<const RoundedClip> rounded_clip_;  // the rounded corners cutting within clip_
  float opacity_ = 1;
  Transform transform_;
  std::optional<Point> mouse_;
  std::optional<GlobalElementId> active_, focus_visible_;
  bool propagate_ = true;
  bool default_prevented_ = false;
  InputKind last_input_ = InputKind::Pointer;
  Modifiers modifiers_;
  HeldButtons held_;
  std::optional<EntityId> gesture_owner_;
  std::optional<FocusId> focused_;
  std::vector<ScrollHandle> scroll_stack_;
  bool needs_draw_ = true;
  bool recording_styles_ = false;
  bool window_active_ = true;
  bool accessibility_active_ = false;
  std::function<void()> on_invalidate_;
  std::function<void(std::span<const Primitive>, std::span<const Bounds>)> on_drawn_ahead_;
  std::uint64_t frame_ = 0;
  int layout_requests_ = 0;                 // depth of layout requests (and renders) running
  std::optional<Bounds> reach_;             // see `with_reach`
  std::uint64_t prepaint_holds_ = 0;        // `hold_prepaint` calls so far
  std::size_t out_of_reach_count_ = 0;
  // The reach in force around each cached view being prepainted, and the count skipped before it.
  std::vector<std::pair<std::optional<Bounds>, std::size_t>> reach_outside_views_;
  bool full_draw_ = true;                   // something beyond the animated layers changed
  std::vector<std::uint32_t> layer_stack_;  // animated layers in force (index + 1)
  std::shared_ptr<const HoverVariant> hover_variant_;  // the hover look being painted
  void push_hover_variant(HitboxId hitbox, HoverVariant::Show show, std::vector<ColorPair> colors);
  void pop_hover_variant();
  Transform layer_transform_;
};

// ---------------------------------------------------------------------------------------------
// Implementation.

template <class F>
decltype(auto) Window::with_id(const std::optional<ElementId>& id, F&& f) {
  return with_id(id ? &*id : nullptr, std::forward<F>(f));
}

template <class F>
decltype(auto) Window::with_id(const ElementId* id, F&& f) {
  if (!id) return std::forward<F>(f)();
  id_path_.path.push_back(*id);
  shared_id_.reset();
  struct Pop {
    Window& w;
    ~Pop() {
      w.id_path_.path.pop_back();
      if (w.id_hashes_.size() > w.id_path_.path.size()) w.id_hashes_.pop_back();
      w.shared_id_.reset();
    }
  } pop{*this};
  return std::forward<F>(f)();
}

template <class F>
decltype(auto) Window::with_animated_layer(const GlobalElementId& id, const Bounds& bounds, F&& f) {
  Transform saved = layer_transform_;
  std::uint32_t entered = enter_layer(id, bounds);
  struct Exit {
    Window& w;
    Transform saved;
    std::uint32_t entered;
    ~Exit() {
      if (entered) w.exit_layer();
      w.layer_transform_ = saved;
    }
  } exit{*this, saved, entered};
  return std::forward<F>(f)();
}

template <class F>
decltype(auto) Window::with_dispatch_node(F&& f) {
  push_dispatch_node();
  struct Pop {
    Window& w;
    ~Pop() { w.pop_dispatch_node(); }
  } pop{*this};
  return std::forward<F>(f)();
}

template <class F>
decltype(auto) Window::with_scroll_handle(const ScrollHandle& handle, F&& f) {
  scroll_stack_.push_back(handle);
  struct Pop {
    std::vector<ScrollHandle>& s;
    ~Pop() { s.pop_back(); }
  } pop{scroll_stack_};
  return std::forward<F>(f)();
}

template <class S, class F>
auto Window::with_element_state(const ElementId& key, F&& f) {
  auto& entry = begin_state(key, typeid(S), diag::type_name<S>());
  std::optional<S> current;
  if (entry.value) current.emplace(std::move(detail::unbox<S>(*entry.value)));
  auto [result, next] = std::forward<F>(f)(std::move(current), *this);
  if (entry.value) {
    detail::unbox<S>(*entry.value) = std::move(next);
  } else {
    entry.value = std::make_unique<detail::ValueOf<S>>(std::move(next));
  }
  end_state(entry);
  return std::move(result);
}

template <class T, class Init>
Entity<T> Window::with_keyed_state(const ElementId& key, App& app, Init&& init) {
  auto entity = with_element_state<Entity<T>>(key, [&](std::optional<Entity<T>> existing, Window&) {
    if (!existing) existing.emplace(app.new_entity<T>(std::forward<Init>(init)));
    Entity<T> copy = *existing;
    return std::pair<Entity<T>, Entity<T>>(std::move(copy), std::move(*existing));
  });
  depend_on(entity.id());
  return entity;
}

template <class S>
void Window::on_element_state_drop(const ElementId& key, std::move_only_function<void(App&)> hook) {
  used_state(key, typeid(S)).drop_hook = std::move(hook);
}

template <class F>
decltype(auto) Window::with_group(const std::string& name, HitboxId hitbox, F&& f) {
  groups_.emplace_back(name, hitbox);
  struct Pop {
    std::vector<std::pair<std::string, HitboxId>>& g;
    ~Pop() { g.pop_back(); }
  } pop{groups_};
  return std::forward<F>(f)();
}

template <class F>
decltype(auto) Window::with_element_offset(Point delta, F&& f) {
  Point saved = offset_;
  offset_ = offset_ + delta;
  struct Restore {
    Point& at;
    Point saved;
    ~Restore() { at = saved; }
  } restore{offset_, saved};
  return std::forward<F>(f)();
}

template <class F>
decltype(auto) Window::with_text_style(const TextStyleRefinement* refinement, F&& f) {
  if (!refinement || *refinement == TextStyleRefinement{}) return std::forward<F>(f)();
  TextStyle next = text_styles_.back();
  refine(next, *refinement);
  text_styles_.push_back(std::move(next));
  struct Pop {
    std::vector<TextStyle>& styles;
    ~Pop() { styles.pop_back(); }
  } pop{text_styles_};
  return std::forward<F>(f)();
}

template <class F>
decltype(auto) Window::with_direction(std::optional<layout::Direction> direction, F&& f) {
  if (!direction) return std::forward<F>(f)();
  directions_.push_back(*direction);
  struct Pop {
    std::vector<layout::Direction>& d;
    ~Pop() { d.pop_back(); }
  } pop{directions_};
  return std::forward<F>(f)();
}

template <class F>
decltype(auto) Window::with_content_mask(const Bounds& mask, F&& f) {
  Bounds saved = clip_;
  clip_ = intersect(clip_, mask);
  struct Restore {
    Bounds& at;
    Bounds saved;
    ~Restore() { at = saved; }
  } restore{clip_, saved};
  return std::forward<F>(f)();
}

template <class F>
decltype(auto) Window::with_content_mask(const Bounds& mask, const Bounds& box,
                                         const Corners<float>& radii, F&& f) {
  const Corners<float> fitted = fitted_radii(radii, box.size);
  if (fitted == Corners<float>{}) return with_content_mask(mask, std::forward<F>(f));
  auto saved = std::exchange(rounded_clip_, std::make_shared<const RoundedClip>(
                                                RoundedClip{box, fitted, {}, rounded_clip_}));
  struct Restore {
    std::shared_ptr<const RoundedClip>& at;
    std::shared_ptr<const RoundedClip> saved;
    ~Restore() { at = std::move(saved); }
  } restore{rounded_clip_, std::move(saved)};
  return with_content_mask(mask, std::forward<F>(f));
}

template <class F>
decltype(auto) Window::with_reach(const Bounds& reach, F&& f) {
  std::optional<Bounds> saved = reach_;
  reach_ = saved ? intersect(*saved, reach) : reach;
  struct Restore {
    std::optional<Bounds>& at;
    std::optional<Bounds> saved;
    ~Restore() { at = saved; }
  } restore{reach_, saved};
  return std::forward<F>(f)();
}

template <class F>
decltype(auto) Window::with_opacity(float opacity, F&& f) {
  float saved = opacity_;
  opacity_ = saved * std::clamp(opacity, 0.0f, 1.0f);
  struct Restore {
    float& at;
    float saved;
    ~Restore() { at = saved; }
  } restore{opacity_, saved};
  return std::forward<F>(f)();
}

template <class F>
decltype(auto) Window::with_hover_variant(HitboxId hitbox, HoverVariant::Show show,
                                          std::vector<ColorPair> colors, F&& f) {
  push_hover_variant(hitbox, show, std::move(colors));
  struct Pop {
    Window& w;
    ~Pop() { w.pop_hover_variant(); }
  } pop{*this};
  return std::forward<F>(f)();
}

template <class F>
decltype(auto) Window::with_color_remap(std::span<const ColorPair> pairs, float t, F&& f) {
  struct Remap {
    Window& w;
    std::vector<ColorPair> pairs;
    float t;
    std::size_t from;
    ~Remap() { w.remap_scene_colors(from, pairs, t); }
  } remap{*this, std::vector<ColorPair>(pairs.begin(), pairs.end()), t, scene_size()};
  return std::forward<F>(f)();
}

template <class F>
decltype(auto) Window::with_transform(const Transform& transform, F&& f) {
  Transform saved = transform_;
  transform_ = compose(saved, transform);
  struct Restore {
    Transform& at;
    Transform saved;
    ~Restore() { at = saved; }
  } restore{transform_, saved};
  return std::forward<F>(f)();
}

}  // namespace fw
