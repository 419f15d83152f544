/*
 * Exercises App through TestApp: when queued effects run, how long entities and globals live, and
 * how misuse is reported. Callbacks typically append lines to a Log, and comparing the whole Log
 * checks order, content and number of calls at once. Effects queued inside an update are flushed
 * as the outermost update returns, so such tests can check straight away; work queued outside an
 * update needs run_until_parked first. Subscriptions are kept in locals or detached, because
 * dropping one ends its callback. Recoverable failures come back as AppError values, while misuse
 * of entities or globals ends the process and is matched by message.
 */
#include "framework/app/app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/app/test_app.h"
#include "framework/async/channel.h"

namespace fw {
namespace {

using namespace std::chrono_literals;
using Log = std::vector<std::string>;

// Used both as entity state and as a global, so the same type appears under both kinds of storage.
struct Counter {
  int value = 0;
};

// Purely an event payload: it is emitted by Counter entities and carries the number that handlers
// log.
struct Changed {
  int value = 0;
};

// Plays three roles in different tests: entity state, event and global. The text tells instances
// apart in the log.
struct Other {
  std::string text;
};

// Adds "drop NAME" to a log when destroyed.
struct Noisy {
  // Null marks a moved-from object, whose destructor must stay silent.
  Log* log = nullptr;
  std::string name;
  Noisy(Log* l, std::string n) : log(l), name(std::move(n)) {}
  // Values are moved on their way into an entity or global. Clearing the source's pointer means
  // one logical value logs one drop, however many moves it went through.
  Noisy(Noisy&& other) noexcept
      : log(std::exchange(other.log, nullptr)), name(std::move(other.name)) {}
  // Assigning over a live value would lose its drop line. Copying is ruled out too, since
  // declaring a move constructor deletes the implicit copies.
  Noisy& operator=(Noisy&&) = delete;
  ~Noisy() {
    if (log != nullptr) log->push_back("drop " + name);
  }
};

// The nested update queues b but does not flush, because the outer one is still open. At the outer
// end the queue is [a, b]; running a appends c, giving a, b, c before update returns.
TEST(App, FlushRunsAtTheEndOfTheOutermostUpdateInFifoOrder) {
  TestApp t;
  Log log;
  t.update([&](App& app) {
    app.defer([&](App& app) {
      log.push_back("a");
      // Queued during the flush: handled in the same flush, after what was already queued.
      app.defer([&](App&) { log.push_back("c (queued by a)"); });
    });
    app.update([&](App& app) { app.defer([&](App&) { log.push_back("b (nested update)"); }); });
    log.push_back("nested update ended");
  });
  log.push_back("outer update returned");
  EXPECT_EQ(log, (Log{"nested update ended", "a", "b (nested update)", "c (queued by a)",
                      "outer update returned"}));
}

TEST(App, DeferOutsideAnyUpdateRunsBeforeTheLoopGoesIdle) {
  TestApp t;
  bool ran = false;
  // No update is open here, so nothing ends that could trigger a flush; the callback waits until
  // the loop runs.
  t.app().defer([&](App&) { ran = true; });
  EXPECT_FALSE(ran);
  t.run_until_parked();
  EXPECT_TRUE(ran);
}

TEST(App, EffectsQueuedByATaskOutsideAnUpdateFlushAfterItsTurn) {
  TestApp t;
  Log log;
  auto task = t.app().spawn([&](AsyncApp cx) -> Task<void> {
    // This is the outermost update even though it is called from a task, so its effects are
    // flushed before it returns. That puts the deferred line ahead of "after update".
    static_cast<void>(cx.update([&](App& app) {
      app.defer([&](App&) { log.push_back("deferred in update"); });
      log.push_back("update body");
    }));
    log.push_back("after update");
    co_return;
  });
  t.run_until_parked();
  EXPECT_EQ(log, (Log{"update body", "deferred in update", "after update"}));
}

TEST(App, EntityIdsAreNeverReused) {
  TestApp t;
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < 5; ++i) {
    auto e = t.app().new_entity<Counter>(Counter{i});
    ids.push_back(to_u64(e.id()));
    // The handle goes at the end of the iteration: the entity is released.
  }
  // Lets the five releases be processed first, so an id handed back for reuse would show up in the
  // reservation below.
  t.run_until_parked();
  auto reserved = t.app().reserve_entity<Counter>();
  ids.push_back(to_u64(reserved.id()));
  // Strictly increasing ids imply that none repeats, and the reserved id takes its place in the
  // same sequence.
  for (std::size_t i = 1; i < ids.size(); ++i) EXPECT_GT(ids[i], ids[i - 1]);
  // Stops one short of the end: the last id is the reservation, not a released entity.
  for (std::size_t i = 0; i + 1 < ids.size(); ++i) {
    EXPECT_FALSE(t.app().entity_alive(EntityId{ids[i]}));
  }
}

TEST(App, ReserveThenInsert) {
  TestApp t;
  auto reservation = t.app().reserve_entity<Counter>();
  auto id = reservation.id();
  EXPECT_FALSE(t.app().entity_alive(id));
  // Inserting consumes the reservation, and the entity comes alive under the id that was already
  // handed out. This lets an id be passed around before its value exists.
  auto e = t.app().insert_entity(std::move(reservation), Counter{7});
  EXPECT_EQ(e.id(), id);
  EXPECT_TRUE(t.app().entity_alive(id));
  EXPECT_EQ(e.read(t.app()).value, 7);
}

TEST(App, NewEntityBuildsWithItsOwnContext) {
  TestApp t;
  EntityId seen{};
  // The builder runs before there is a Counter, yet the context already knows the final id.
  auto e = t.app().new_entity<Counter>([&](Context<Counter>& cx) {
    seen = cx.entity_id();
    return Counter{1};
  });
  EXPECT_EQ(seen, e.id());
  e.update(t.app(), [](Counter& c, Context<Counter>&) { c.value += 1; });
  EXPECT_EQ(e.read(t.app()).value, 2);
}

TEST(AppDeathTest, NestedUpdateOfTheSameEntityNamesItsType) {
  // The threadsafe style runs the test anew in a fresh child process instead of going on from a
  // fork, which matters when the process may have other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        TestApp t;
        auto e = t.app().new_entity<Counter>(Counter{});
        e.update(t.app(), [&](Counter&, Context<Counter>& cx) {
          // Going through the inner context does not help: the entity's value is already out on
          // loan to the outer closure, so a second mutable access is fatal.
          e.update(cx, [](Counter&, Context<Counter>&) {});
        });
      },
      "cannot update fw::\\(anonymous namespace\\)::Counter while it is already being updated");
}

TEST(AppDeathTest, ReadingAnEntityWhileItIsUpdatedStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        TestApp t;
        auto e = t.app().new_entity<Counter>(Counter{});
        e.update(t.app(), [&](Counter&, Context<Counter>& cx) { static_cast<void>(e.read(cx)); });
      },
      "cannot read fw::\\(anonymous namespace\\)::Counter while it is being updated");
}

TEST(App, WeakHandlesReportReleased) {
  TestApp t;
  auto e = t.app().new_entity<Counter>(Counter{});
  auto weak = e.downgrade();
  auto updated = weak.update(t.app(), [](Counter& c, Context<Counter>&) { return ++c.value; });
  ASSERT_TRUE(updated.has_value());
  EXPECT_EQ(*updated, 1);
  // The upgraded handle is a temporary that dies with this statement, so e is again the only
  // strong handle.
  EXPECT_TRUE(weak.upgrade().has_value());

  auto id = e.id();
  { auto gone = std::move(e); }
  // Released from the moment the last strong handle went, before any flush.
  EXPECT_FALSE(t.app().entity_alive(id));
  EXPECT_FALSE(weak.upgrade().has_value());
  auto failed = weak.update(t.app(), [](Counter& c, Context<Counter>&) { return ++c.value; });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), AppError::EntityReleased);
  EXPECT_EQ(display(failed.error()), "entity released");
  // A weak handle keeps its id after the entity has gone.
  EXPECT_EQ(weak.id(), id);
}

TEST(App, NotifyObserveEmitSubscribeOrder) {
  TestApp t;
  Log log;
  auto source = t.app().new_entity<Counter>(Counter{});
  auto watcher = t.app().new_entity<Other>(Other{"watcher"});
  auto s1 = t.app().observe(source, [&](const Entity<Counter>& e, App& app) {
    log.push_back("observer 1 sees " + std::to_string(e.read(app).value));
  });
  auto s2 =
      t.app().subscribe<Changed>(source, [&](const Entity<Counter>&, const Changed& ev, App&) {
        log.push_back("handler 1 gets " + std::to_string(ev.value));
      });
  // The subscription is created inside the watcher's update and passed out through its return
  // value, so the test controls its lifetime.
  auto s3 = watcher.update(t.app(), [&](Other&, Context<Other>& cx) {
    return cx.subscribe<Changed>(
        source, [&](Other& self, const Entity<Counter>&, const Changed& ev, Context<Other>& cx) {
          // Runs inside an update of the subscriber, which may notify itself.
          log.push_back(self.text + " gets " + std::to_string(ev.value));
          // Queued behind Changed{6}, which is already waiting. The second event notifies again
          // while this one is pending, so "watcher notified" appears once, at the very end.
          cx.notify();
        });
  });
  auto s4 = t.app().observe(watcher,
                            [&](const Entity<Other>&, App&) { log.push_back("watcher notified"); });
  auto s5 =
      t.app().observe(source, [&](const Entity<Counter>&, App&) { log.push_back("observer 2"); });

  // Queues Changed{5}, one notification and Changed{6}, delivered in that order after the body.
  // Within each effect, callbacks run in the order they were registered.
  source.update(t.app(), [&](Counter& c, Context<Counter>& cx) {
    c.value = 5;
    cx.emit(Changed{5});
    cx.notify();
    cx.notify();  // already waiting in the queue: not repeated
    cx.emit(Changed{6});
    log.push_back("update body done");
  });
  EXPECT_EQ(log, (Log{"update body done", "handler 1 gets 5", "watcher gets 5", "observer 1 sees 5",
                      "observer 2", "handler 1 gets 6", "watcher gets 6", "watcher notified"}));

  // Dropping a subscription ends it; the others go on.
  log.clear();
  s2.reset();
  s5.reset();
  // Changed{7} does not touch the source's own value, so observer 1 still reads 5.
  source.update(t.app(), [](Counter&, Context<Counter>& cx) {
    cx.emit(Changed{7});
    cx.notify();
  });
  EXPECT_EQ(log, (Log{"watcher gets 7", "observer 1 sees 5", "watcher notified"}));
}

TEST(App, SubscribersOfOneEventTypeDoNotSeeAnother) {
  TestApp t;
  Log log;
  auto source = t.app().new_entity<Counter>(Counter{});
  // The subscription is picked by event type, not just by emitter: Changed{1} passes without a
  // call and only the Other event is logged.
  auto s = t.app().subscribe<Other>(
      source, [&](const Entity<Counter>&, const Other& ev, App&) { log.push_back(ev.text); });
  source.update(t.app(), [](Counter&, Context<Counter>& cx) {
    cx.emit(Changed{1});
    cx.emit(Other{"other"});
  });
  EXPECT_EQ(log, (Log{"other"}));
}

TEST(App, AnEntitySubscribesToItselfFromItsOwnUpdate) {
  TestApp t;
  Log log;
  auto e = t.app().new_entity<Counter>([&](Context<Counter>& cx) {
    // Registering needs no value yet, nor a free entity.
    cx.on_release([&](Counter& c, App&) {
        log.push_back("released at " + std::to_string(c.value));
      }).detach();
    return Counter{};
  });
  e.update(t.app(), [&](Counter&, Context<Counter>& cx) {
    // Delivery waits for the flush after this update, when the entity is free again. The handler
    // can therefore borrow it mutably, although it was registered from within the entity's own
    // update.
    cx.subscribe<Changed>(cx.entity(), [&](Counter& self, const Entity<Counter>&, const Changed& ev,
                                           Context<Counter>&) {
        self.value = ev.value;
        log.push_back("got " + std::to_string(ev.value));
      }).detach();
    cx.emit(Changed{4});
  });
  { auto gone = std::move(e); }
  // The last handle was dropped outside any update, so the release callback waits for the loop. It
  // still sees the 4 stored by the event handler.
  t.run_until_parked();
  EXPECT_EQ(log, (Log{"got 4", "released at 4"}));
}

TEST(App, EntityContextSubscriptionsEndWithTheSubscriber) {
  TestApp t;
  int calls = 0;
  auto source = t.app().new_entity<Counter>(Counter{});
  auto listener = t.app().new_entity<Other>(Other{});
  listener.update(t.app(), [&](Other&, Context<Other>& cx) {
    // Detaching gives up the handle, but the subscription remains tied to the listener: releasing
    // that entity ends it, and calls stays at 1.
    cx.observe(source, [&](Other&, const Entity<Counter>&, Context<Other>&) { ++calls; }).detach();
  });
  source.update(t.app(), [](Counter&, Context<Counter>& cx) { cx.notify(); });
  EXPECT_EQ(calls, 1);
  { auto gone = std::move(listener); }
  t.run_until_parked();
  source.update(t.app(), [](Counter&, Context<Counter>& cx) { cx.notify(); });
  EXPECT_EQ(calls, 1);
}

TEST(App, EntityTasksReachTheirEntityThroughAWeakHandle) {
  TestApp t;
  Log log;
  // Starts a job that hops to the background, waits 100 ms and then updates its entity. The task
  // gets only a weak handle, so a pending job does not keep the entity alive.
  auto start_job = [&](Entity<Counter>& e) {
    return e.update(t.app(), [&](Counter&, Context<Counter>& cx) {
      return cx.spawn([&](WeakEntity<Counter> self, AsyncApp app) -> Task<void> {
        co_await app.background().spawn([] {});
        co_await app.foreground().timer(std::chrono::milliseconds(100));
        auto done = self.update(app, [&](Counter& c, Context<Counter>& cx) {
          c.value += 1;
          cx.notify();
        });
        log.push_back(done ? "applied"
                           : std::string("skipped: ") + std::string(display(done.error())));
      });
    });
  };
  auto kept = t.app().new_entity<Counter>(Counter{});
  auto first = start_job(kept);
  // Wrapped in an optional so that reset can drop the last strong handle at a chosen moment.
  auto dropped = std::optional<Entity<Counter>>(t.app().new_entity<Counter>(Counter{}));
  auto second = start_job(*dropped);
  // Brings both jobs as far as their timers. The reset then falls during the second job's wait,
  // and the clock advance wakes both.
  t.run_until_parked();
  dropped.reset();
  t.advance_clock(std::chrono::milliseconds(100));
  EXPECT_EQ(log, (Log{"applied", "skipped: entity released"}));
  EXPECT_EQ(kept.read(t.app()).value, 1);
}

TEST(App, ReleaseCallbacksRunOnceBeforeTheValueGoes) {
  TestApp t;
  Log log;
  struct Holder {
    Noisy noisy;
    // Members are destroyed in reverse order, so this handle goes before noisy logs its drop.
    // "released child" still comes later, which shows that losing the last handle queues the
    // release rather than running it on the spot.
    std::optional<Entity<Other>> child;
  };
  auto child = t.app().new_entity<Other>(Other{"child"});
  // The child handle is copied in, so the entity has two strong handles until the local one is
  // dropped below.
  auto holder = t.app().new_entity<Holder>(Holder{Noisy(&log, "holder value"), child});
  t.app()
      .on_release(holder,
                  [&](Holder& h, App&) { log.push_back("holder released: " + h.noisy.name); })
      .detach();
  t.app().on_release(child, [&](Other& o, App&) { log.push_back("released " + o.text); }).detach();
  auto holder_id = holder.id();
  { auto gone = std::move(child); }
  t.run_until_parked();
  EXPECT_TRUE(log.empty());  // the holder still keeps the child

  // Dropping the handle inside an update holds the release back until the flush, hence "last
  // handle dropped" comes first.
  t.update([&](App&) {
    auto gone = std::move(holder);
    log.push_back("last handle dropped");
  });
  // The child, released by the holder's value, goes in the same flush.
  EXPECT_EQ(log, (Log{"last handle dropped", "holder released: holder value", "drop holder value",
                      "released child"}));
  EXPECT_FALSE(t.app().entity_alive(holder_id));
  // A further run adds no lines: neither release callback is repeated.
  t.run_until_parked();
  EXPECT_EQ(log.size(), 4u);
}

TEST(App, GlobalsAreKeyedByTypeAndTellTheirObservers) {
  TestApp t;
  Log log;
  // Observing works before the global exists. The callback reads the value during the flush, so
  // each change below gets its own update and its own line.
  auto sub = t.app().observe_global<Counter>([&](App& app) {
    log.push_back("counter is " + std::to_string(app.global<Counter>().value));
  });
  EXPECT_FALSE(t.app().has_global<Counter>());
  EXPECT_EQ(t.app().try_global<Counter>(), nullptr);
  t.update([](App& app) { app.set_global(Counter{1}); });
  t.update([](App& app) { app.update_global<Counter>([](Counter& c, App&) { c.value = 2; }); });
  t.update(
      [](App& app) { app.global_or_default<Counter>().value += 1; });  // exists: no change told
  t.update([](App& app) { app.set_global(Counter{10}); });             // replaces
  // Creates an Other global, which the Counter observer does not hear about.
  t.update([](App& app) { app.global_or_default<Other>().text = "made on first use"; });
  EXPECT_EQ(log, (Log{"counter is 1", "counter is 2", "counter is 10"}));
  EXPECT_EQ(t.app().global<Other>().text, "made on first use");
}

TEST(AppDeathTest, MissingGlobalNamesItsType) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        TestApp t;
        static_cast<void>(t.app().global<Counter>());
      },
      "no global of type fw::\\(anonymous namespace\\)::Counter has been set");
}

TEST(App, GlobalsGoLastInstalledFirstWhenTheAppEnds) {
  Log log;
  {
    TestApp t;
    t.app().set_global(Noisy(&log, "first"));
    t.app().set_global(Other{"unused"});
    // The key is the pointer type, so this is stored beside the first Noisy. Had it replaced that
    // one, "drop first" would have been logged first.
    t.app().set_global(std::make_unique<Noisy>(&log, "second"));
  }
  EXPECT_EQ(log, (Log{"drop second", "drop first"}));
}

TEST(App, AsyncAppFailsOnceTheAppHasEnded) {
  // Both handles are declared outside the block so that they outlive the app.
  AsyncApp async;
  WeakEntity<Counter> weak;
  {
    TestApp t;
    async = t.to_async();
    auto e = t.app().new_entity<Counter>(Counter{});
    weak = e.downgrade();
    EXPECT_TRUE(async.update([](App&) { return 1; }).has_value());
    EXPECT_TRUE(weak.update(async, [](Counter&, Context<Counter>&) {}).has_value());
  }
  auto failed = async.update([](App&) { return 1; });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), AppError::AppReleased);
  // The ended app is reported ahead of the entity's own state: the error is AppReleased, not
  // EntityReleased.
  auto entity_failed = weak.update(async, [](Counter&, Context<Counter>&) {});
  ASSERT_FALSE(entity_failed.has_value());
  EXPECT_EQ(entity_failed.error(), AppError::AppReleased);
}

TEST(App, TwoAppsInOneProcessKeepApart) {
  TestApp a;
  // Taking the first app's dispatcher puts both on one scheduler, so running a alone also carries
  // out what b deferred. Globals stay separate.
  TestApp b(a.shared_dispatcher());
  EXPECT_NE(a.app().id(), b.app().id());
  a.app().set_global(Counter{1});
  EXPECT_FALSE(b.app().has_global<Counter>());
  auto in_a = a.app().new_entity<Counter>(Counter{});
  auto in_b = b.app().new_entity<Counter>(Counter{});
  EXPECT_TRUE(a.app().entity_alive(in_a.id()));
  // Both apps run on the shared scheduler.
  int ran = 0;
  a.app().defer([&](App&) { ++ran; });
  b.app().defer([&](App&) { ++ran; });
  a.run_until_parked();
  EXPECT_EQ(ran, 2);
}

TEST(AppDeathTest, EntityUsedWithAnotherAppStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        TestApp a;
        TestApp b;
        auto e = a.app().new_entity<Counter>(Counter{});
        static_cast<void>(e.read(b.app()));
      },
      "Counter was used with an App it does not belong to");
}

TEST(App, NoFlushWhileDrawingAndTheDrawingContextIsClearedForIt) {
  TestApp t;
  Log log;
  auto view = t.app().new_entity<Counter>(Counter{});
  auto sub = t.app().observe(view, [&](const Entity<Counter>&, App&) {
    log.push_back(drawing_context().view ? "observer sees a view drawing" : "observer sees none");
  });
  auto counter_before = drawing_context().draw_counter;
  {
    App::DrawScope draw(t.app());
    // Declared after the draw scope and so destroyed before it.
    App::ViewScope drawing_view(view.id());
    EXPECT_EQ(drawing_context().draw_counter, counter_before + 1);
    // Although this is an outermost update, its end does not flush while the draw scope is open.
    // Both effects run as the block is left, after "draw done", and the observer then finds no
    // current view.
    t.update([&](App& app) {
      app.notify(view.id());
      app.defer([&](App&) { log.push_back("deferred"); });
    });
    // Entities created while drawing are fine; nothing has been flushed yet.
    auto made = t.app().new_entity<Other>(Other{"made in render"});
    log.push_back("draw done");
  }
  EXPECT_EQ(log, (Log{"draw done", "observer sees none", "deferred"}));
}

TEST(App, QuitHooksAreAwaitedWhileEntitiesAndGlobalsExist) {
  // Declared before the app so that it is destroyed after it: the hook that times out leaves an
  // unfinished coroutine holding a reference to this log.
  Log log;
  TestApp t;
  auto e = t.app().new_entity<Counter>(Counter{3});
  t.app().set_global(Other{"settings"});
  auto slow = t.app().on_app_quit([&, e](App& app) -> Task<void> {
    log.push_back("slow hook sees " + app.global<Other>().text + " and " +
                  std::to_string(e.read(app).value));
    auto fg = app.foreground();
    // The hook returns while its task is still waiting, so the executor is captured by value; a
    // reference to the local fg would dangle.
    return fg.spawn([&, fg]() -> Task<void> {
      co_await fg.timer(200ms);
      log.push_back("slow hook done");
    });
  });
  auto ready = t.app().on_app_quit([&](App&) {
    log.push_back("ready hook");
    return Task<void>::ready();
  });
  auto too_slow = t.app().on_app_quit([&](App& app) -> Task<void> {
    auto fg = app.foreground();
    return fg.spawn([&, fg]() -> Task<void> {
      // One second beyond the limit, so shutdown gives up on this hook and its line is missing
      // from the log.
      co_await fg.timer(kQuitTimeout + 1s);
      log.push_back("too slow hook done");
    });
  });
  auto start = t.now();
  // The hooks are all called before any is awaited: "ready hook" is logged ahead of "slow hook
  // done". They share a single time limit, so the clock moves by exactly kQuitTimeout.
  t.quit();
  EXPECT_EQ(log, (Log{"slow hook sees settings and 3", "ready hook", "slow hook done"}));
  EXPECT_EQ(t.now() - start, kQuitTimeout);
  EXPECT_TRUE(t.app().ended());
}

TEST(App, QuitFromATaskStopsTheLoopAfterShuttingDown) {
  TestApp t;
  bool hook_ran = false;
  t.app()
      .on_app_quit([&](App&) {
        hook_ran = true;
        return Task<void>::ready();
      })
      .detach();
  auto task = t.app().spawn([](AsyncApp cx) -> Task<void> {
    // Quits from within an update that runs inside a task on the loop being stopped. The quit hook
    // must still have run by the time run_until_parked returns.
    static_cast<void>(cx.update([](App& app) { app.quit(); }));
    co_return;
  });
  t.run_until_parked();
  EXPECT_TRUE(hook_ran);
  EXPECT_TRUE(t.app().ended());
  EXPECT_TRUE(t.stopped());
}

TEST(App, NotificationObserversSeeEveryNotifiedEntity) {
  TestApp t;
  std::vector<EntityId> seen;
  auto sub = t.app().observe_notifications([&](EntityId id, App&) { seen.push_back(id); });
  auto a = t.app().new_entity<Counter>(Counter{});
  auto b = t.app().new_entity<Counter>(Counter{});
  t.update([&](App& app) {
    // Notified in the opposite order to creation, so the check proves that ids arrive in
    // notification order. Creating the entities adds nothing to the list.
    app.notify(b.id());
    app.notify(a.id());
  });
  EXPECT_EQ(seen, (std::vector<EntityId>{b.id(), a.id()}));
}

}  // namespace
}  // namespace fw
