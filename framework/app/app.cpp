#include "framework/app/app.h"

#include <fmt/core.h>

#include <algorithm>
#include <atomic>

#include "base/variant/overloaded.h"
#include "framework/async/detail/dispatcher_executor.h"
#include "framework/diag/panic.h"
#include "framework/log/log.h"

namespace fw {
namespace {

thread_local DrawingContext tls_drawing_context;

std::atomic<std::uint64_t> next_app_id{1};

}  // namespace

std::string_view display(AppError error) {
  switch (error) {
    case AppError::AppReleased:
      return "app was released";
    case AppError::EntityReleased:
      return "entity released";
    case AppError::WindowNotFound:
      return "window not found";
  }
  return "app was released";
}

const DrawingContext& drawing_context() { return tls_drawing_context; }

App::DrawScope::DrawScope(App& app) : app_(app) {
  app_.assert_ui_thread();
  assert(!app_.flushing_);
  ++app_.drawing_;
  ++tls_drawing_context.draw_counter;
}

App::DrawScope::~DrawScope() {
  tls_drawing_context.view.reset();
  if (--app_.drawing_ == 0 && app_.update_depth_ == 0) app_.flush_effects();
}

App::ViewScope::ViewScope(EntityId view) : previous_(tls_drawing_context.view) {
  tls_drawing_context.view = view;
}

App::ViewScope::~ViewScope() { tls_drawing_context.view = previous_; }

std::shared_ptr<App> App::create(std::shared_ptr<platform::Platform> platform) {
  auto app = std::make_shared<App>(PassKey{}, std::move(platform));
  app->init();
  return app;
}

App::App(PassKey, std::shared_ptr<platform::Platform> platform)
    : id_{next_app_id.fetch_add(1, std::memory_order_relaxed)},
      platform_(std::move(platform)),
      dispatcher_(platform_->dispatcher()) {}

void App::init() {
  std::weak_ptr<App> weak = weak_from_this();
  // Effects queued by a task outside any update are flushed right after the task's turn.
  foreground_ = ForegroundExecutor(detail::make_foreground_executor(dispatcher_, [weak] {
    auto app = weak.lock();
    if (app && app->update_depth_ == 0 && app->drawing_ == 0) app->flush_effects();
  }));
  background_ = BackgroundExecutor(detail::make_background_executor(dispatcher_));
}

App::~App() {
  if (state_ != State::Ended) {
    state_ = State::ShuttingDown;
    teardown();
  }
}

AsyncApp App::to_async() { return AsyncApp(weak_from_this(), foreground_, background_); }

std::shared_ptr<App> AsyncApp::lock() const {
  auto app = app_.lock();
  if (!app || app->ended()) return nullptr;
  return app;
}

void App::defer(std::move_only_function<void(App&)> f) {
  assert_ui_thread();
  queue_effect(DeferredEffect{[this, f = std::move(f)]() mutable { f(*this); }});
}

void App::queue_effect(Effect effect) {
  if (state_ == State::Ended) return;
  effects_.push_back(std::move(effect));
  if (update_depth_ > 0 || drawing_ > 0 || flushing_ || flush_posted_) return;
  // Outside any update: the work still runs before the loop goes idle.
  flush_posted_ = true;
  std::weak_ptr<App> weak = weak_from_this();
  dispatcher_->post_foreground([weak] {
    auto app = weak.lock();
    if (!app) return;
    app->flush_posted_ = false;
    if (app->update_depth_ == 0 && app->drawing_ == 0) app->flush_effects();
  });
}

void App::finish_update() {
  if (drawing_ == 0) flush_effects();
}

void App::flush_queued_effects() {
  assert_ui_thread();
  if (drawing_ == 0) flush_effects();
}

void App::flush_effects() {
  if (flushing_ || effects_.empty()) return;
  flushing_ = true;
  // The flush's work runs as part of an update, so its own updates do not flush again.
  ++update_depth_;
  while (!effects_.empty()) {
    auto effect = std::move(effects_.front());
    effects_.pop_front();
    apply(effect);
  }
  --update_depth_;
  flushing_ = false;
}

void App::apply(Effect& effect) {
  std::visit(velpra::Overloaded{
                 [&](DeferredEffect& e) { e.callback(); },
                 [&](NotifyEffect& e) {
                   pending_notifies_.erase(e.entity);
                   if (!entity_alive(e.entity)) return;
                   notification_observers_.emit(Unit{}, e.entity, *this);
                   observers_.emit(e.entity, *this);
                 },
                 [&](EmitEffect& e) {
                   handlers_.emit(EmitKey{e.emitter, e.type}, *this, *e.event);
                 },
                 [&](GlobalEffect& e) {
                   if (auto readers = global_readers_.find(e.type);
                       readers != global_readers_.end()) {
                     // They read the old value; each records itself again as it renders.
                     auto views = std::move(readers->second.views);
                     readers->second = GlobalReaders{};
                     for (EntityId view : views) notify(view);
                   }
                   global_observers_.emit(e.type, *this);
                 },
                 [&](ReleaseEffect& e) { apply_release(*e.cell); },
             },
             effect);
}

void App::apply_release(detail::EntityCell& cell) {
  auto id = cell.id;
  observers_.remove_key(id);
  auto [first, last] = emitted_types_.equal_range(id);
  for (auto it = first; it != last; ++it) handlers_.remove_key(EmitKey{id, it->second});
  emitted_types_.erase(id);
  if (cell.value) release_callbacks_.emit(id, *cell.value, *this);
  release_callbacks_.remove_key(id);
  entities_.erase(id);
  cell.app = nullptr;
  // Destroying the value may release further entities; they join this flush.
  auto value = std::move(cell.value);
  value.reset();
}

std::shared_ptr<detail::EntityCell> App::new_cell(std::type_index type, std::string_view name) {
  auto id = EntityId{next_entity_++};
  auto cell = std::make_shared<detail::EntityCell>(id, type, name, this);
  entities_.emplace(id, cell);
  return cell;
}

void App::forget_reservation(EntityId id) { entities_.erase(id); }

bool App::entity_alive(EntityId id) const {
  auto found = entities_.find(id);
  return found != entities_.end() && found->second->value && !found->second->released;
}

void App::notify(EntityId id) {
  assert_ui_thread();
  if (!entity_alive(id)) return;
  if (!pending_notifies_.insert(id).second) return;
  queue_effect(NotifyEffect{id});
}

Subscription App::observe_notifications(std::move_only_function<void(EntityId, App&)> callback) {
  assert_ui_thread();
  return notification_observers_.insert(
      Unit{}, [callback = std::move(callback)](EntityId id, App& app) mutable {
        callback(id, app);
        return true;
      });
}

Subscription App::observe_cell(const std::shared_ptr<detail::EntityCell>& cell,
                               std::move_only_function<bool(App&)> callback) {
  check_owner(*cell);
  return observers_.insert(cell->id, std::move(callback));
}

void App::track_emitter(EntityId emitter, std::type_index type) {
  auto [first, last] = emitted_types_.equal_range(emitter);
  for (auto it = first; it != last; ++it) {
    if (it->second == type) return;
  }
  emitted_types_.emplace(emitter, type);
}

void App::release_entity(detail::EntityCell& cell) {
  cell.released = true;
  queue_effect(ReleaseEffect{cell.shared_from_this()});
}

void App::check_owner(const detail::EntityCell& cell) const {
  assert_ui_thread();
  if (cell.app == this) return;
  if (cell.app == nullptr) {
    diag::panic(fmt::format("{} was used after its app ended", cell.type_name));
  }
  diag::panic(fmt::format("{} was used with an App it does not belong to", cell.type_name));
}

void App::check_cell(const detail::EntityCell& cell, bool for_update) const {
  check_owner(cell);
  if (cell.leased) {
    diag::panic(
        fmt::format(fmt::runtime(for_update ? "cannot update {} while it is already being updated"
                                            : "cannot read {} while it is being updated"),
                    cell.type_name));
  }
  if (!cell.value) diag::panic(fmt::format("{} is used before its value exists", cell.type_name));
}

void App::depend_on_global(std::type_index type) {
  const std::optional<EntityId>& view = tls_drawing_context.view;
  if (!view) return;
  GlobalReaders& readers = global_readers_[type];
  if (readers.last == view) return;
  readers.last = view;
  if (!readers.views.insert(*view).second) return;
  // Views come and go between changes (rows, pages): the released ones are taken out now and
  // then, so the set stays near the number of live readers.
  if (readers.views.size() >= std::max<std::size_t>(64, 2 * readers.pruned_at)) {
    std::erase_if(readers.views, [&](EntityId v) { return !entity_alive(v); });
    readers.pruned_at = readers.views.size();
  }
}

App::GlobalSlot* App::find_global(std::type_index type) {
  auto found = globals_.find(type);
  return found == globals_.end() ? nullptr : &found->second;
}

App::GlobalSlot& App::install_global(std::type_index type, std::string_view name,
                                     std::unique_ptr<detail::ValueBox> value) {
  auto [slot, inserted] = globals_.try_emplace(type);
  if (inserted) {
    global_order_.push_back(type);
    slot->second.type_name = name;
  } else if (slot->second.leased) {
    panic_global("the global {} is being updated", name);
  }
  // The replaced value goes after the new one is in place, so its destructor sees a whole app.
  auto replaced = std::exchange(slot->second.value, std::move(value));
  queue_effect(GlobalEffect{type});
  replaced.reset();
  return slot->second;
}

void App::panic_global(std::string_view what, std::string_view type_name) {
  diag::panic(fmt::format(fmt::runtime(what), type_name));
}

Task<void> App::wait_for_all(std::vector<Task<void>> tasks) {
  for (auto& task : tasks) {
    auto outcome = co_await task.join();
    if (!outcome)
      log::warn("fw::app", "a quit hook did not complete: {}", display(outcome.error()));
  }
}

void App::quit() {
  std::weak_ptr<App> weak = weak_from_this();
  dispatcher_->post_foreground([weak] {
    auto app = weak.lock();
    if (!app) return;
    app->shutdown();
    app->platform_->stop();
  });
}

void App::shutdown() {
  assert_ui_thread();
  if (state_ != State::Running) return;
  if (update_depth_ > 0) diag::panic("an app was shut down inside an update");
  state_ = State::ShuttingDown;

  std::vector<Task<void>> pending;
  update([&](App& app) { quit_hooks_.emit(Unit{}, app, pending); });
  // One foreground task waits for them all, so that a hook task ending on another thread wakes the
  // UI thread. Dropping it cancels whatever is still running at the deadline.
  auto waiter = foreground_.spawn(wait_for_all(std::move(pending)));
  platform_->run_until([&] { return waiter.is_finished(); }, saturating_add(now(), kQuitTimeout));
  waiter = Task<void>();
  drain_background();
  teardown();
}

void App::drain_background() {
  // Work queued on the pool (library writes among it) still needs the globals it was given;
  // they go only once it has ended. Spawns go on meanwhile: a foreground or pool task still
  // running may await one. Only the teardown's are refused.
  auto& pool = *background_.raw();
  pool.begin_draining();
  platform_->run_until([&] { return pool.runs_in_flight() == 0; },
                       saturating_add(now(), kBackgroundDrainTimeout));
  if (const std::size_t left = pool.runs_in_flight(); left > 0) {
    log::warn("fw::app", "quitting stopped waiting for {} background runs after {} s", left,
              std::chrono::duration_cast<std::chrono::seconds>(kBackgroundDrainTimeout).count());
  }
  pool.refuse_new_tasks(
      [] { log::warn("fw::app", "a background task was not started: the app is quitting"); });
}

void App::teardown() {
  quit_hooks_.clear();
  // Tasks are never polled after the app ends; their frames go first, while everything they hold
  // can still be released properly.
  foreground_.raw()->close();
  flush_effects();
  while (!global_order_.empty()) {
    auto type = global_order_.back();
    global_order_.pop_back();
    auto node = globals_.extract(type);
    node.mapped().value.reset();
    flush_effects();
  }
  // Entities still held by handles that outlive the app: release them all the same.
  for (;;) {
    bool any = false;
    for (auto& [id, cell] : entities_) {
      if (cell->value && !cell->released) {
        cell->released = true;
        effects_.push_back(ReleaseEffect{cell});
        any = true;
      }
    }
    if (!any) break;
    flush_effects();
  }
  for (auto& [id, cell] : entities_) cell->app = nullptr;
  entities_.clear();
  observers_.clear();
  handlers_.clear();
  release_callbacks_.clear();
  global_observers_.clear();
  notification_observers_.clear();
  effects_.clear();
  state_ = State::Ended;
}

}  // namespace fw
