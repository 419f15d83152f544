#pragma once
// The application context: entities, globals, the update cycle with its effect flush, executors,
// time and quitting. Everything here runs on the UI thread (asserted in debug builds) except where
// a member says otherwise; tasks reach the app through `AsyncApp`.
//
// Update cycle. `update(f)` runs `f` with the app; updates nest. Work that reacts to a change
// (observers of a notified entity, handlers of an emitted event, observers of a changed global,
// release callbacks, deferred callbacks) is queued as an effect and runs in one FIFO flush at the
// end of the outermost update, until the queue is empty; effects queued by that work join the same
// flush after what was already queued. An effect queued outside any update gets a flush of its own
// before the event loop goes idle. No flush runs while a window draws: effects queued while drawing
// wait until the drawing is done and the drawing context is cleared.
//
// Entities. An entity is a value owned by the app, reached through counted handles: `Entity<T>`
// (strong) and `WeakEntity<T>`. Ids are 64-bit and never reused within an app. When the last strong
// handle goes the entity is released: it stops being alive at once, and in the next flush its
// release callbacks run (once each) and then its value is destroyed. Reading or updating an entity
// while it is being updated stops the program with a message naming its type.

#include <cassert>
#include <concepts>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "framework/app/detail/entity_cell.h"
#include "framework/app/detail/subscriber_set.h"
#include "framework/app/subscription.h"
#include "framework/async/executor.h"
#include "framework/async/task.h"
#include "framework/diag/type_hash.h"
#include "framework/diag/type_name.h"
#include "framework/platform/platform.h"
#include "framework/time/instant.h"

namespace fw {

// An entity's id: 64 bits, never reused within an app.
enum class EntityId : std::uint64_t {};

inline std::uint64_t to_u64(EntityId id) { return static_cast<std::uint64_t>(id); }

// The identity of an app; distinct apps (also in one process) never compare equal.
struct AppId {
  std::uint64_t value = 0;
  friend bool operator==(AppId, AppId) = default;
};

// Why something asked of an app could not be done.
enum class AppError {
  AppReleased,     // the app has ended (or is gone)
  EntityReleased,  // the entity behind a weak handle is gone
  WindowNotFound,  // the window is gone or the app is quitting
};

// "app was released", "entity released", "window not found".
std::string_view display(AppError error);

// How long quitting waits for the tasks that quit hooks return.
inline constexpr Duration kQuitTimeout = std::chrono::seconds(1);
// How long quitting then waits for the background work already queued to end: a write that
// hangs must not keep the program from ending.
inline constexpr Duration kBackgroundDrainTimeout = std::chrono::seconds(5);

template <class T>
class Entity;
template <class T>
class WeakEntity;
template <class T>
class Context;
template <class T>
class Reservation;
class AsyncApp;

// The drawing context of this thread: the view being drawn (none outside drawing) and a counter
// increased at the start of each window draw.
struct DrawingContext {
  std::optional<EntityId> view;
  std::uint64_t draw_counter = 0;
};
const DrawingContext& drawing_context();

class App : public std::enable_shared_from_this<App> {
 public:
  // A new app on `platform`, ready to use. Its foreground executor posts to the platform's UI
  // thread.
  static std::shared_ptr<App> create(std::shared_ptr<platform::Platform> platform);

  App(const App&) = delete;
  App& operator=(const App&) = delete;
  ~App();

  AppId id() const { return id_; }

  // ---- Updates and effects ----

  // Runs `f(App&)` inside an update; the outermost update ends with the effect flush.
  template <class F>
  decltype(auto) update(F&& f);

  // Queues `f(App&)` as an effect: it runs in the flush at the end of the current update.
  void defer(std::move_only_function<void(App&)> f);

  // Runs the effects queued so far now, also inside an update (not while a window draws). A
  // frame does this after its start-of-frame callbacks, so that the views they notified render
  // in that same frame.
  void flush_queued_effects();

  // ---- Entities ----

  // An id for an entity whose value comes later (insert_entity). The id is used up even if the
  // reservation is dropped.
  template <class T>
  Reservation<T> reserve_entity();

  // Stores the value of a reserved entity and returns its first strong handle.
  template <class T>
  Entity<T> insert_entity(Reservation<T> reservation, T value);

  // A new entity whose value `build(Context<T>&)` makes (the context already names the entity), or
  // whose value is `value` itself.
  template <class T, class F>
  Entity<T> new_entity(F&& build_or_value);

  // True from the entity's insertion until its last strong handle goes.
  bool entity_alive(EntityId id) const;

  // Queues "entity notified": its observers run in the flush (and, later, a view re-renders in the
  // next frame). A notify of an entity that is already waiting in the queue is not repeated.
  void notify(EntityId id);

  // Runs `callback(const Entity<T>&, App&)` after each notify of `entity`, in the flush. Lives
  // until dropped or until the entity is released. Here and below, a callback that returns bool
  // ends its subscription by returning false.
  template <class T, class F>
  Subscription observe(const Entity<T>& entity, F callback);

  // Runs `callback(const Entity<T>&, const E&, App&)` for each event of type E that `emitter`
  // emits, in the flush, in subscription order.
  template <class E, class T, class F>
  Subscription subscribe(const Entity<T>& emitter, F callback);

  // Runs `callback(T&, App&)` once when `entity` is released, before its value is destroyed.
  template <class T, class F>
  Subscription on_release(const Entity<T>& entity, F callback);

  // Runs `callback(EntityId, App&)` for every entity notified (the windows mark views for
  // re-rendering through this).
  Subscription observe_notifications(std::move_only_function<void(EntityId, App&)> callback);

  // ---- Globals: one value per type, from first install until the app ends ----

  template <class T>
  bool has_global() const;

  // The global of type T; stops the program with a message naming T when there is none.
  template <class T>
  T& global();

  template <class T>
  T* try_global();

  // Installs or replaces the global of type T and tells its observers.
  template <class T>
  void set_global(T value);

  // Runs `f(T&, App&)` on the global (which must exist) and tells its observers.
  template <class T, class F>
  decltype(auto) update_global(F&& f);

  // The global of type T, made with T's default constructor on first use (observers are told).
  template <class T>
  T& global_or_default();

  // Runs `callback(App&)` in the flush after each change of the global of type T.
  template <class T, class F>
  Subscription observe_global(F callback);

  // The view being drawn (none outside drawing: nothing happens) renders again after the next
  // change of the global of type T, also when it is replayed cached until then: for a global
  // whose value the drawing reads, such as a theme. The view is notified in that change's flush.
  template <class T>
  void depend_on_global() {
    depend_on_global(std::type_index(typeid(T)));
  }
  void depend_on_global(std::type_index type);

  // ---- Executors and time ----

  const ForegroundExecutor& foreground() const { return foreground_; }
  const BackgroundExecutor& background() const { return background_; }

  // A handle for tasks.
  AsyncApp to_async();

  // Spawns `make(AsyncApp)` on the foreground executor; `make` lives as long as its task.
  template <class F>
  requires TaskFactory<F, AsyncApp>
  auto spawn(F make);

  // Runs `work` once the event loop has nothing else to do (idle.h keys and bounds such work).
  void post_idle(platform::Runnable work) { dispatcher_->post_idle(std::move(work)); }

  Instant now() const { return dispatcher_->now(); }
  WallTime wall_now() const { return dispatcher_->wall_now(); }
  // The same wall clock for work on other threads: the dispatcher's clocks may be read from any.
  std::function<WallTime()> wall_clock() const {
    return [dispatcher = dispatcher_] { return dispatcher->wall_now(); };
  }

  // ---- Quitting ----

  // Registers `handler(App&) -> Task<void>`, run on the UI thread when the app quits, while
  // entities and globals still exist; quitting waits for the returned tasks (at most kQuitTimeout).
  template <class F>
  Subscription on_app_quit(F handler);

  // Asks the app to quit on a later turn of the event loop: shutdown(), then the loop stops.
  void quit();

  // Ends the app now: runs the quit hooks and waits for their tasks; waits for the background
  // executor's runs to end (at most kBackgroundDrainTimeout), then lets it take no new task from
  // outside its pool (each one refused is logged); then drops every foreground task, the globals
  // (last installed first) and the entities. Afterwards AsyncApp updates fail with AppReleased. Not
  // from inside a foreground task's turn.
  void shutdown();

  // True once quitting has begun.
  bool shutting_down() const { return state_ != State::Running; }
  bool ended() const { return state_ == State::Ended; }

  // ---- Drawing ----

  // A window draw: increases the draw counter and holds the effect flush until the draw ends.
  class DrawScope {
   public:
    explicit DrawScope(App& app);
    ~DrawScope();
    DrawScope(const DrawScope&) = delete;
    DrawScope& operator=(const DrawScope&) = delete;

   private:
    App& app_;
  };

  // Marks `view` as the view being drawn on this thread until the scope ends.
  class ViewScope {
   public:
    explicit ViewScope(EntityId view);
    ~ViewScope();
    ViewScope(const ViewScope&) = delete;
    ViewScope& operator=(const ViewScope&) = delete;

   private:
    std::optional<EntityId> previous_;
  };

  // Made by create() only.
  struct PassKey {
   private:
    friend class App;
    PassKey() = default;
  };
  App(PassKey, std::shared_ptr<platform::Platform> platform);

 private:
  template <class T>
  friend class Entity;
  template <class T>
  friend class Context;
  template <class T>
  friend class Reservation;

  enum class State { Running, ShuttingDown, Ended };

  struct EmitKey {
    EntityId emitter;
    std::type_index type;
    friend bool operator==(const EmitKey&, const EmitKey&) = default;
  };
  struct EmitKeyHash {
    std::size_t operator()(const EmitKey& key) const {
      return std::hash<std::uint64_t>()(to_u64(key.emitter)) * 31 + key.type.hash_code();
    }
  };
  struct Unit {
    friend bool operator==(Unit, Unit) = default;
  };
  struct UnitHash {
    std::size_t operator()(Unit) const { return 0; }
  };

  struct DeferredEffect {
    std::move_only_function<void()> callback;  // holds the app; App& may not appear here yet
  };
  struct NotifyEffect {
    EntityId entity;
  };
  struct EmitEffect {
    EntityId emitter;
    std::type_index type;
    std::unique_ptr<detail::ValueBox> event;
  };
  struct GlobalEffect {
    std::type_index type;
  };
  struct ReleaseEffect {
    std::shared_ptr<detail::EntityCell> cell;
  };
  using Effect =
      std::variant<DeferredEffect, NotifyEffect, EmitEffect, GlobalEffect, ReleaseEffect>;

  struct GlobalSlot {
    std::unique_ptr<detail::ValueBox> value;
    std::string_view type_name;
    bool leased = false;
  };
  // The views that read a global while drawing since it last changed; kept apart from the slot,
  // as a view may read a global before it is first installed.
  struct GlobalReaders {
    std::unordered_set<EntityId> views;
    std::optional<EntityId> last;  // the latest added, so a view's repeated reads cost no lookup
    std::size_t pruned_at = 0;     // the count after released views were last taken out
  };

  class UpdateGuard {
   public:
    explicit UpdateGuard(App& app) : app_(app) {
      app_.assert_ui_thread();
      ++app_.update_depth_;
    }
    ~UpdateGuard() {
      if (--app_.update_depth_ == 0) app_.finish_update();
    }
    UpdateGuard(const UpdateGuard&) = delete;
    UpdateGuard& operator=(const UpdateGuard&) = delete;

   private:
    App& app_;
  };

  void release_entity(detail::EntityCell& cell);
  void check_owner(const detail::EntityCell& cell) const;
  void check_cell(const detail::EntityCell& cell, bool for_update) const;
  void assert_ui_thread() const { assert(dispatcher_->is_main_thread()); }
  void init();
  void drain_background();
  void teardown();
  static Task<void> wait_for_all(std::vector<Task<void>> tasks);
  void queue_effect(Effect effect);
  void finish_update();
  void flush_effects();
  void apply(Effect& effect);
  void apply_release(detail::EntityCell& cell);
  std::shared_ptr<detail::EntityCell> new_cell(std::type_index type, std::string_view name);
  void forget_reservation(EntityId id);
  GlobalSlot* find_global(std::type_index type);
  GlobalSlot& install_global(std::type_index type, std::string_view name,
                             std::unique_ptr<detail::ValueBox> value);
  [[noreturn]] static void panic_global(std::string_view what, std::string_view type_name);
  void track_emitter(EntityId emitter, std::type_index type);
  Subscription observe_cell(const std::shared_ptr<detail::EntityCell>& cell,
                            std::move_only_function<bool(App&)> callback);

  AppId id_;
  std::shared_ptr<platform::Platform> platform_;
  std::shared_ptr<platform::Dispatcher> dispatcher_;
  ForegroundExecutor foreground_;
  BackgroundExecutor background_;
  State state_ = State::Running;

  int update_depth_ = 0;
  int drawing_ = 0;
  bool flushing_ = false;
  bool flush_posted_ = false;
  std::deque<Effect> effects_;

  std::uint64_t next_entity_ = 1;
  std::unordered_map<EntityId, std::shared_ptr<detail::EntityCell>> entities_;
  std::unordered_set<EntityId> pending_notifies_;
  std::unordered_multimap<EntityId, std::type_index> emitted_types_;

  std::unordered_map<std::type_index, GlobalSlot, diag::TypeHash> globals_;
  std::unordered_map<std::type_index, GlobalReaders, diag::TypeHash> global_readers_;
  std::vector<std::type_index> global_order_;

  detail::SubscriberSet<EntityId, std::hash<EntityId>, App&> observers_;
  detail::SubscriberSet<EmitKey, EmitKeyHash, App&, const detail::ValueBox&> handlers_;
  detail::SubscriberSet<EntityId, std::hash<EntityId>, detail::ValueBox&, App&> release_callbacks_;
  detail::SubscriberSet<std::type_index, std::hash<std::type_index>, App&> global_observers_;
  detail::SubscriberSet<Unit, UnitHash, EntityId, App&> notification_observers_;
  detail::SubscriberSet<Unit, UnitHash, App&, std::vector<Task<void>>&> quit_hooks_;
};

// A reserved entity id, waiting for its value (App::insert_entity).
template <class T>
class [[nodiscard]] Reservation {
 public:
  Reservation(Reservation&& other) noexcept : cell_(std::move(other.cell_)) {}
  Reservation& operator=(Reservation&&) = delete;
  ~Reservation();

  EntityId id() const { return cell_->id; }

 private:
  friend class App;
  explicit Reservation(std::shared_ptr<detail::EntityCell> cell) : cell_(std::move(cell)) {}
  std::shared_ptr<detail::EntityCell> cell_;
};

// A strong, counted handle to an entity. Copies count. UI thread only.
template <class T>
class Entity {
 public:
  Entity(const Entity& other) : cell_(other.cell_) { ++cell_->strong; }
  Entity(Entity&& other) noexcept : cell_(std::move(other.cell_)) {}
  Entity& operator=(Entity other) noexcept {
    std::swap(cell_, other.cell_);
    return *this;
  }
  ~Entity() { drop(); }

  EntityId id() const { return cell_->id; }

  // The value. Stops the program when the entity is being updated or belongs to another app.
  const T& read(const App& app) const;

  // Runs `f(T&, Context<T>&)` inside an update of the entity and returns its result. Stops the
  // program when the entity is already being updated (naming its type) or belongs to another app.
  template <class F>
  decltype(auto) update(App& app, F&& f) const;

  WeakEntity<T> downgrade() const { return WeakEntity<T>(cell_); }

  friend bool operator==(const Entity& a, const Entity& b) { return a.cell_ == b.cell_; }

 private:
  friend class App;
  friend class WeakEntity<T>;
  friend class Context<T>;
  explicit Entity(std::shared_ptr<detail::EntityCell> cell) : cell_(std::move(cell)) {
    ++cell_->strong;
  }
  void drop();

  std::shared_ptr<detail::EntityCell> cell_;
};

// A weak handle to an entity: does not keep it alive. UI thread only.
template <class T>
class WeakEntity {
 public:
  WeakEntity() = default;

  // A strong handle, or nothing once the entity is released.
  std::optional<Entity<T>> upgrade() const;

  // Runs `f(T&, Context<T>&)` inside an update of the entity; EntityReleased when it is gone.
  template <class F>
  auto update(App& app, F&& f) const
      -> std::expected<std::invoke_result_t<F&, T&, Context<T>&>, AppError>;

  // The same through a task's AsyncApp; AppReleased when the app has ended.
  template <class F>
  auto update(const AsyncApp& app, F&& f) const
      -> std::expected<std::invoke_result_t<F&, T&, Context<T>&>, AppError>;

  // The id, also once the entity is gone (none for an empty handle).
  std::optional<EntityId> id() const {
    return cell_ ? std::optional<EntityId>(cell_->id) : std::nullopt;
  }

 private:
  friend class Entity<T>;
  friend class Context<T>;
  explicit WeakEntity(std::shared_ptr<detail::EntityCell> cell) : cell_(std::move(cell)) {}
  std::shared_ptr<detail::EntityCell> cell_;
};

// The app as seen from inside an update of one entity. Converts to App&.
template <class T>
class Context {
 public:
  App& app() const { return app_; }
  operator App&() const { return app_; }

  EntityId entity_id() const { return cell_->id; }
  Entity<T> entity() const { return Entity<T>(cell_->shared_from_this()); }
  WeakEntity<T> weak_entity() const { return WeakEntity<T>(cell_->shared_from_this()); }

  // Queues "this entity notified".
  void notify() { app_.notify(cell_->id); }

  // Queues the event; handlers subscribed to this entity for E run in the flush.
  template <class E>
  void emit(E event);

  // Runs `callback(T&, const Entity<U>&, Context<T>&)` inside an update of this entity after each
  // notify of `other`. Ends when dropped or when either entity is released.
  template <class U, class F>
  Subscription observe(const Entity<U>& other, F callback);

  // Runs `callback(T&, const Entity<U>&, const E&, Context<T>&)` inside an update of this entity
  // for each E that `emitter` emits (`emitter` may be this entity itself).
  template <class E, class U, class F>
  Subscription subscribe(const Entity<U>& emitter, F callback);

  // Runs `callback(T&, App&)` once when this entity is released.
  template <class F>
  Subscription on_release(F callback);

  // Spawns `make(WeakEntity<T>, AsyncApp)` on the foreground executor.
  template <class F>
  requires TaskFactory<F, WeakEntity<T>, AsyncApp>
  auto spawn(F make);

  void defer(std::move_only_function<void(App&)> f) { app_.defer(std::move(f)); }

 private:
  friend class App;
  friend class Entity<T>;
  Context(App& app, detail::EntityCell& cell) : app_(app), cell_(&cell) {}
  App& app_;
  detail::EntityCell* cell_;
};

// The app as a task holds it: usable across suspensions, fails once the app has ended.
class AsyncApp {
 public:
  AsyncApp() = default;

  // Runs `f(App&)` inside an update; AppReleased once the app has ended.
  template <class F>
  auto update(F&& f) const -> std::expected<std::invoke_result_t<F&, App&>, AppError>;

  const ForegroundExecutor& foreground() const { return foreground_; }
  const BackgroundExecutor& background() const { return background_; }

  Instant now() const { return foreground_.now(); }

 private:
  friend class App;
  template <class T>
  friend class WeakEntity;
  AsyncApp(std::weak_ptr<App> app, ForegroundExecutor fg, BackgroundExecutor bg)
      : app_(std::move(app)), foreground_(std::move(fg)), background_(std::move(bg)) {}
  std::shared_ptr<App> lock() const;

  std::weak_ptr<App> app_;
  ForegroundExecutor foreground_;
  BackgroundExecutor background_;
};

// ---------------------------------------------------------------------------------------------
// Implementation.

namespace detail {
// Calls a subscriber callback; one that returns bool ends its subscription by returning false.
template <class F, class... Args>
bool keep_going(F& callback, Args&&... args) {
  if constexpr (std::is_same_v<std::invoke_result_t<F&, Args...>, bool>) {
    return callback(std::forward<Args>(args)...);
  } else {
    callback(std::forward<Args>(args)...);
    return true;
  }
}
}  // namespace detail

template <class F>
decltype(auto) App::update(F&& f) {
  UpdateGuard guard(*this);
  return std::forward<F>(f)(*this);
}

template <class T>
Reservation<T> App::reserve_entity() {
  assert_ui_thread();
  return Reservation<T>(new_cell(typeid(T), diag::type_name<T>()));
}

template <class T>
Reservation<T>::~Reservation() {
  if (cell_ && !cell_->value && cell_->app != nullptr) cell_->app->forget_reservation(cell_->id);
}

template <class T>
Entity<T> App::insert_entity(Reservation<T> reservation, T value) {
  assert_ui_thread();
  auto cell = std::move(reservation.cell_);
  check_owner(*cell);
  cell->value = std::make_unique<detail::ValueOf<T>>(std::move(value));
  return Entity<T>(std::move(cell));
}

template <class T, class F>
Entity<T> App::new_entity(F&& build_or_value) {
  auto reservation = reserve_entity<T>();
  if constexpr (std::invocable<F&, Context<T>&>) {
    auto cell = reservation.cell_;
    Context<T> cx(*this, *cell);
    T value = update([&](App&) { return T(build_or_value(cx)); });
    return insert_entity(std::move(reservation), std::move(value));
  } else {
    return insert_entity(std::move(reservation), T(std::forward<F>(build_or_value)));
  }
}

template <class T, class F>
Subscription App::observe(const Entity<T>& entity, F callback) {
  std::weak_ptr<detail::EntityCell> weak = entity.cell_;
  return observe_cell(entity.cell_, [weak, callback = std::move(callback)](App& app) mutable {
    auto cell = weak.lock();
    if (!cell || cell->released) return false;
    return detail::keep_going(callback, Entity<T>(std::move(cell)), app);
  });
}

template <class E, class T, class F>
Subscription App::subscribe(const Entity<T>& emitter, F callback) {
  check_owner(*emitter.cell_);
  track_emitter(emitter.id(), typeid(E));
  std::weak_ptr<detail::EntityCell> weak = emitter.cell_;
  return handlers_.insert(
      EmitKey{emitter.id(), typeid(E)},
      [weak, callback = std::move(callback)](App& app, const detail::ValueBox& event) mutable {
        auto cell = weak.lock();
        if (!cell || cell->released) return false;
        return detail::keep_going(callback, Entity<T>(std::move(cell)),
                                  static_cast<const detail::ValueOf<E>&>(event).value, app);
      });
}

template <class T, class F>
Subscription App::on_release(const Entity<T>& entity, F callback) {
  check_owner(*entity.cell_);
  return release_callbacks_.insert(
      entity.id(), [callback = std::move(callback)](detail::ValueBox& value, App& app) mutable {
        callback(detail::unbox<T>(value), app);
        return false;
      });
}

template <class T>
bool App::has_global() const {
  return globals_.contains(typeid(T));
}

template <class T>
T& App::global() {
  assert_ui_thread();
  auto* slot = find_global(typeid(T));
  if (slot == nullptr) panic_global("no global of type {} has been set", diag::type_name<T>());
  if (slot->leased) panic_global("the global {} is being updated", diag::type_name<T>());
  return detail::unbox<T>(*slot->value);
}

template <class T>
T* App::try_global() {
  assert_ui_thread();
  auto* slot = find_global(typeid(T));
  if (slot == nullptr) return nullptr;
  if (slot->leased) panic_global("the global {} is being updated", diag::type_name<T>());
  return &detail::unbox<T>(*slot->value);
}

template <class T>
void App::set_global(T value) {
  assert_ui_thread();
  install_global(typeid(T), diag::type_name<T>(),
                 std::make_unique<detail::ValueOf<T>>(std::move(value)));
}

template <class T, class F>
decltype(auto) App::update_global(F&& f) {
  assert_ui_thread();
  auto* slot = find_global(typeid(T));
  if (slot == nullptr) panic_global("no global of type {} has been set", diag::type_name<T>());
  if (slot->leased) panic_global("the global {} is being updated", diag::type_name<T>());
  queue_effect(GlobalEffect{typeid(T)});
  return update([&](App& app) -> decltype(auto) {
    struct Lease {
      GlobalSlot& slot;
      explicit Lease(GlobalSlot& s) : slot(s) { slot.leased = true; }
      ~Lease() { slot.leased = false; }
      Lease(const Lease&) = delete;
      Lease& operator=(const Lease&) = delete;
    } lease(*slot);
    return std::forward<F>(f)(detail::unbox<T>(*slot->value), app);
  });
}

template <class T>
T& App::global_or_default() {
  if (auto* value = try_global<T>()) return *value;
  auto& slot =
      install_global(typeid(T), diag::type_name<T>(), std::make_unique<detail::ValueOf<T>>());
  return detail::unbox<T>(*slot.value);
}

template <class T, class F>
Subscription App::observe_global(F callback) {
  assert_ui_thread();
  return global_observers_.insert(typeid(T), [callback = std::move(callback)](App& app) mutable {
    return detail::keep_going(callback, app);
  });
}

template <class F>
requires TaskFactory<F, AsyncApp>
auto App::spawn(F make) {
  return foreground_.spawn(detail::call_owned(std::move(make), to_async()));
}

template <class F>
Subscription App::on_app_quit(F handler) {
  assert_ui_thread();
  return quit_hooks_.insert(
      Unit{}, [handler = std::move(handler)](App& app, std::vector<Task<void>>& tasks) mutable {
        tasks.push_back(handler(app));
        return true;
      });
}

template <class T>
void Entity<T>::drop() {
  if (!cell_) return;
  // A handle taken while the entity is being built does not release it before it exists.
  if (--cell_->strong == 0 && cell_->value && cell_->app != nullptr && !cell_->released) {
    cell_->app->release_entity(*cell_);
  }
  cell_.reset();
}

template <class T>
const T& Entity<T>::read(const App& app) const {
  app.check_cell(*cell_, false);
  return detail::unbox<T>(*cell_->value);
}

template <class T>
template <class F>
decltype(auto) Entity<T>::update(App& app, F&& f) const {
  app.check_cell(*cell_, true);
  auto& cell = *cell_;
  return app.update([&](App&) -> decltype(auto) {
    struct Lease {
      detail::EntityCell& cell;
      explicit Lease(detail::EntityCell& c) : cell(c) { cell.leased = true; }
      ~Lease() { cell.leased = false; }
      Lease(const Lease&) = delete;
      Lease& operator=(const Lease&) = delete;
    } lease(cell);
    Context<T> cx(app, cell);
    return std::forward<F>(f)(detail::unbox<T>(*cell.value), cx);
  });
}

template <class T>
std::optional<Entity<T>> WeakEntity<T>::upgrade() const {
  if (!cell_ || cell_->released || !cell_->value || cell_->app == nullptr) return std::nullopt;
  return Entity<T>(cell_);
}

template <class T>
template <class F>
auto WeakEntity<T>::update(App& app, F&& f) const
    -> std::expected<std::invoke_result_t<F&, T&, Context<T>&>, AppError> {
  auto entity = upgrade();
  if (!entity) return std::unexpected(AppError::EntityReleased);
  if constexpr (std::is_void_v<std::invoke_result_t<F&, T&, Context<T>&>>) {
    entity->update(app, f);
    return {};
  } else {
    return entity->update(app, f);
  }
}

template <class T>
template <class F>
auto WeakEntity<T>::update(const AsyncApp& async_app, F&& f) const
    -> std::expected<std::invoke_result_t<F&, T&, Context<T>&>, AppError> {
  auto app = async_app.lock();
  if (!app) return std::unexpected(AppError::AppReleased);
  return update(*app, std::forward<F>(f));
}

template <class T>
template <class E>
void Context<T>::emit(E event) {
  app_.queue_effect(App::EmitEffect{cell_->id, typeid(E),
                                    std::make_unique<detail::ValueOf<E>>(std::move(event))});
}

template <class T>
template <class U, class F>
Subscription Context<T>::observe(const Entity<U>& other, F callback) {
  return app_.observe(other, [self = weak_entity(), callback = std::move(callback)](
                                 const Entity<U>& observed, App& app) mutable {
    return self.update(app, [&](T& value, Context<T>& cx) { callback(value, observed, cx); })
        .has_value();
  });
}

template <class T>
template <class E, class U, class F>
Subscription Context<T>::subscribe(const Entity<U>& emitter, F callback) {
  return app_.template subscribe<E>(emitter, [self = weak_entity(), callback = std::move(callback)](
                                                 const Entity<U>& source, const E& event,
                                                 App& app) mutable {
    return self.update(app, [&](T& value, Context<T>& cx) { callback(value, source, event, cx); })
        .has_value();
  });
}

template <class T>
template <class F>
Subscription Context<T>::on_release(F callback) {
  return app_.on_release(entity(), std::move(callback));
}

template <class T>
template <class F>
requires TaskFactory<F, WeakEntity<T>, AsyncApp>
auto Context<T>::spawn(F make) {
  return app_.foreground().spawn(
      detail::call_owned(std::move(make), weak_entity(), app_.to_async()));
}

template <class F>
auto AsyncApp::update(F&& f) const -> std::expected<std::invoke_result_t<F&, App&>, AppError> {
  auto app = lock();
  if (!app) return std::unexpected(AppError::AppReleased);
  if constexpr (std::is_void_v<std::invoke_result_t<F&, App&>>) {
    app->update(f);
    return {};
  } else {
    return app->update(f);
  }
}

}  // namespace fw
