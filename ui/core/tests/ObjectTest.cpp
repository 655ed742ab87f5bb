// Object root, event handler tables and event arguments.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ui/core/EventArgs.h"
#include "ui/core/EventManager.h"
#include "ui/core/Object.h"

namespace {

using namespace PubQuillon;

// Records every Clear and destruction; may stash a reference to itself while it clears.
class Probe : public Object {
 public:
  // The log is only borrowed, so it must outlive the probe, whose destructor still writes to it.
  explicit Probe(std::vector<std::string>* log, Probe** stash = nullptr) : log_(log), stash_(stash) {}
  ~Probe() override { log_->push_back("deleted"); }
  void Clear() override {
    // Count and state are recorded as they stand inside Clear, which is what the tests compare.
    log_->push_back("clear count=" + std::to_string(GetRefCount()) +
                    " state=" + std::to_string(GetLifeState()));
    if (stash_) {
      // The stashed pointer owns this reference, so whoever reads it must release it.
      AddRef();
      *stash_ = this;
    }
  }

 private:
  std::vector<std::string>* log_;
  Probe** stash_;
};

// A new object starts with one reference. The log shows that the last Release runs Clear while the
// count still reads 1, and that the destructor follows only afterwards.
TEST(ObjectRoot, LastReleaseClearsOnceWithCountOneThenDeletes) {
  std::vector<std::string> log;
  auto* p = new Probe(&log);
  EXPECT_EQ(p->GetRefCount(), 1);
  EXPECT_EQ(p->GetLifeState(), kLifeAlive);
  EXPECT_EQ(p->AddRef(), 2u);
  EXPECT_EQ(p->Release(), 1u);
  EXPECT_EQ(p->Release(), 0u);
  EXPECT_EQ(log, (std::vector<std::string>{"clear count=1 state=1", "deleted"}));
}

// The reference taken inside Clear cancels the deletion, so p stays valid after its own Release.
// The cleared state is remembered, and the later release goes straight to the destructor.
TEST(ObjectRoot, ClearThatStoresAReferenceKeepsTheObjectClearedUntilThatReleases) {
  std::vector<std::string> log;
  Probe* stash = nullptr;
  auto* p = new Probe(&log, &stash);
  p->Release();
  ASSERT_EQ(stash, p);
  EXPECT_EQ(p->GetLifeState(), kLifeCleared);
  EXPECT_EQ(log.size(), 1u);
  stash->Release();  // deleted without a second Clear
  EXPECT_EQ(log, (std::vector<std::string>{"clear count=1 state=1", "deleted"}));
}

// With two references, Dispose clears at once although another holder remains, and then gives up
// one. That holder keeps a valid but cleared object.
TEST(ObjectRoot, DisposeClearsNowAndConsumesOneReference) {
  std::vector<std::string> log;
  auto* p = new Probe(&log);
  p->AddRef();  // another holder
  Object::Dispose(p);
  EXPECT_EQ(p->GetLifeState(), kLifeCleared);
  EXPECT_EQ(p->GetRefCount(), 1);
  p->AddRef();
  Object::Dispose(p);  // already cleared: only a release
  EXPECT_EQ(log.size(), 1u);
  p->Release();
  EXPECT_EQ(log.back(), "deleted");
  Object::Dispose(nullptr);
}

TEST(ObjectRoot, QueryInterfaceAnswersNotImplementedAndWritesNothing) {
  auto o = Make<Object>();
  // The out pointer starts with a known address, so the check below can tell "left alone" from
  // "set to null".
  void* out = &o;
  EXPECT_EQ(o->QueryInterface(MyApp::IID_IUnknown, &out), plat::E_NOTIMPL);
  EXPECT_EQ(out, &o);
  EXPECT_EQ(o->GetTypeId(), kTypeObject);
  EXPECT_EQ(GetObjectTypeId(o.Get()), kTypeObject);
}

// Four threads make 20000 AddRef and Release pairs each. The test's own reference keeps the count
// from reaching 0 meanwhile, so Clear never runs on a thread and the unguarded log is not touched
// until the final Release.
TEST(ObjectRoot, CountsFromSeveralThreadsStayExact) {
  std::vector<std::string> log;
  auto* p = new Probe(&log);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([p] {
      for (int i = 0; i < 20000; ++i) {
        p->AddRef();
        p->Release();
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(p->GetRefCount(), 1);
  EXPECT_TRUE(log.empty());
  p->Release();
  EXPECT_EQ(log.size(), 2u);
}

// Handlers for the dispatch tests: each listener is a Recorder that logs its name.
struct Recorder : Object {
  Recorder(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
  std::vector<std::string>* log;
  std::string name;
  std::function<void(EventManager*, EventArgs*)> action;
};

// The name is logged before the action runs, so names from a dispatch started inside the action
// come after it. The cast requires each listener to be a Recorder.
void Record(Object* listener, EventManager* sender, EventArgs* args) {
  auto* r = static_cast<Recorder*>(listener);
  r->log->push_back(r->name);
  if (r->action) r->action(sender, args);
}
// A second callback for the same listener, told apart in the log by the apostrophe. It runs no
// action.
void Other(Object* listener, EventManager*, EventArgs*) {
  auto* r = static_cast<Recorder*>(listener);
  r->log->push_back(r->name + "'");
}

constexpr EventId kId = 0x123;

class Dispatch : public ::testing::Test {
 protected:
  // The manager takes its own reference to the listener, so a caller may drop the returned one and
  // the listener lives on.
  Ref<Recorder> Add(const std::string& name) {
    auto r = Make<Recorder>(&log, name);
    EXPECT_EQ(manager->AddHandler(kId, r.Get(), Record), 1);
    return r;
  }
  void Raise() {
    // Every raise gets fresh arguments, because a handled mark stays on the object and would
    // silence the next dispatch.
    auto args = Make<EventArgs>(kId, manager.Get());
    manager->RaiseEvent(args.Get());
  }
  void TearDown() override {
    // Tests that dispose the manager themselves leave this reference empty. Otherwise Detach hands
    // it to Dispose, which consumes it.
    if (manager) Object::Dispose(manager.Detach());
  }
  std::vector<std::string> log;
  Ref<EventManager> manager = Make<EventManager>();
};

// A handler is identified by event, listener and callback together. The same pair again is
// refused, but the same listener with another callback is a new entry with its own reference.
TEST_F(Dispatch, AddingTwiceRefusesTheSecondAndTakesNoReference) {
  auto a = Make<Recorder>(&log, "a");
  EXPECT_EQ(manager->AddHandler(kId, a.Get(), Record), 1);
  EXPECT_EQ(a->GetRefCount(), 2);
  EXPECT_EQ(manager->AddHandler(kId, a.Get(), Record), 0);
  EXPECT_EQ(a->GetRefCount(), 2);
  EXPECT_EQ(manager->AddHandler(kId, a.Get(), Other), 1);
  EXPECT_EQ(manager->AddHandler(kId, nullptr, Record), 0);
  Raise();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "a'"}));
  EXPECT_EQ(manager->RemoveHandler(kId, a.Get(), Record), 1);
  EXPECT_EQ(manager->RemoveHandler(kId, a.Get(), Record), 0);
  EXPECT_EQ(manager->RemoveHandler(0x999, a.Get(), Record), 0);
  // The count had risen to 3 with two entries. Removing the Record entry gave one back, and the
  // Other entry still holds the second.
  EXPECT_EQ(a->GetRefCount(), 2);
}

// An entry with a null callback is accepted and passed over, so b still runs. Once b marks the
// event handled, c is not called. Arguments that arrive already handled reach nobody.
TEST_F(Dispatch, OrderHandledAndNullCallbacks) {
  auto a = Add("a");
  auto nul = Make<Recorder>(&log, "null");
  manager->AddHandler(kId, nul.Get(), nullptr);
  auto b = Add("b");
  auto c = Add("c");
  b->action = [](EventManager*, EventArgs* args) { args->SetHandled(1); };
  Raise();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
  log.clear();
  auto handled = Make<EventArgs>(kId, manager.Get());
  handled->SetHandled(1);
  manager->RaiseEvent(handled.Get());
  manager->RaiseEvent(nullptr);
  EXPECT_TRUE(log.empty());
}

TEST_F(Dispatch, RemovalsAndAdditionsDuringDispatch) {
  // a removes itself, b removes d (not yet called), c adds e: the walk calls a, b, c once each.
  auto a = Add("a");
  auto b = Add("b");
  auto c = Add("c");
  auto d = Add("d");
  auto e = Make<Recorder>(&log, "e");
  a->action = [&](EventManager* m, EventArgs*) { m->RemoveHandler(kId, a.Get(), Record); };
  b->action = [&](EventManager* m, EventArgs*) { m->RemoveHandler(kId, d.Get(), Record); };
  c->action = [&](EventManager* m, EventArgs*) { m->AddHandler(kId, e.Get(), Record); };
  Raise();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
  log.clear();
  c->action = nullptr;
  Raise();
  // The handler added during the first walk waits for the next raise, where it runs last.
  EXPECT_EQ(log, (std::vector<std::string>{"b", "c", "e"}));
}

// The entries start as a, b, o1, c, o2, d, and the removal happens while b runs. Taking out o1
// moves c into its place, so the cursor must neither jump over c nor call b again.
TEST_F(Dispatch, RemoveCallbackDuringDispatchNeitherSkipsNorRepeats) {
  auto a = Add("a");
  auto b = Add("b");
  auto o1 = Make<Recorder>(&log, "o1");
  manager->AddHandler(kId, o1.Get(), Other);
  auto c = Add("c");
  auto o2 = Make<Recorder>(&log, "o2");
  manager->AddHandler(kId, o2.Get(), Other);
  auto d = Add("d");
  // b removes the Other entries behind (none) and ahead of the cursor.
  b->action = [&](EventManager* m, EventArgs*) { m->RemoveCallback(kId, Other); };
  Raise();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(manager->GetHandlerCount(kId), 4u);
  EXPECT_EQ(o1->GetRefCount(), 1);
}

// The outer raise calls a, whose action raises the event again and so logs a and b. Then a removes
// itself, which moves b from index 1 to 0, and the outer cursor must follow for b to run once
// more. The depth counter stops the inner call from recursing.
TEST_F(Dispatch, NestedDispatchesStackTheirCursors) {
  auto a = Add("a");
  auto b = Add("b");
  int depth = 0;
  a->action = [&](EventManager* m, EventArgs*) {
    if (depth++ == 0) {
      auto inner = Make<EventArgs>(kId, m);
      m->RaiseEvent(inner.Get());
      m->RemoveHandler(kId, a.Get(), Record);
    }
  };
  Raise();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "a", "b", "b"}));
}

// The clearing event goes out while the table is intact, so its handler still counts one listener
// on the other event. Afterwards both listeners are back to the test's own reference.
TEST_F(Dispatch, ClearRaisesClearingFirstThenDropsEveryListener) {
  auto a = Add("a");
  auto watcher = Make<Recorder>(&log, "clearing");
  size_t countSeen = 0;
  watcher->action = [&](EventManager* m, EventArgs* args) {
    EXPECT_EQ(args->GetEventId(), kEventClearing);
    countSeen = m->GetHandlerCount(kId);
  };
  manager->AddHandler(kEventClearing, watcher.Get(), Record);
  Object::Dispose(manager.Detach());
  EXPECT_EQ(log, (std::vector<std::string>{"clearing"}));
  EXPECT_EQ(countSeen, 1u);
  EXPECT_EQ(a->GetRefCount(), 1);
  EXPECT_EQ(watcher->GetRefCount(), 1);
}

TEST_F(Dispatch, HandlerThatDisposesTheManagerEndsTheDispatchSafely) {
  auto a = Add("a");
  auto b = Add("b");
  // Detach empties the fixture's reference, so TearDown has nothing left to dispose. The arguments
  // built in Raise still hold the manager, which keeps it in memory until the dispatch returns.
  // Its table is gone by then, so b is released without being called.
  a->action = [&](EventManager*, EventArgs*) { Object::Dispose(manager.Detach()); };
  Raise();
  EXPECT_EQ(log, (std::vector<std::string>{"a"}));
  EXPECT_EQ(b->GetRefCount(), 1);
}

TEST_F(Dispatch, CloneHasNoHandlersAndUserObjectIsKept) {
  // The returned reference is dropped at once, leaving the listener owned by the manager's table
  // alone.
  Add("a");
  int user = 0;
  manager->SetUserObject(&user);
  EXPECT_EQ(manager->GetUserObject(), &user);
  Ref<Object> copy = Adopt(manager->Clone());
  // Clone is typed as a plain Object, so the cast checks that the copy really is an event manager.
  auto* m = dynamic_cast<EventManager*>(copy.Get());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetHandlerCount(kId), 0u);
  EXPECT_EQ(m->GetTypeId(), kTypeEventManager);
  Object::Dispose(copy.Detach());
}

TEST(EventArguments, SenderSourceAndOriginalSourceReferences) {
  auto m = Make<EventManager>();
  auto args = Make<EventArgs>(7u, m.Get());
  EXPECT_EQ(m->GetRefCount(), 4);  // ours and three fields
  // GetSource adds a reference for the caller, which brings the count to 5.
  Ref<Object> src = Adopt(args->GetSource());
  EXPECT_EQ(src.Get(), m.Get());
  auto other = Make<Object>();
  args->SetSource(m.Get());  // the current one: nothing
  EXPECT_EQ(m->GetRefCount(), 5);
  args->SetSource(other.Get());
  args->SetOriginalSource(other.Get());
  // Replacing source and original source gave back two of the five. The test's own, src and the
  // sender field remain.
  EXPECT_EQ(m->GetRefCount(), 3);
  EXPECT_EQ(other->GetRefCount(), 3);
  Object::Dispose(args.Detach());
  EXPECT_EQ(m->GetRefCount(), 2);
  EXPECT_EQ(other->GetRefCount(), 1);
  src = nullptr;
  Object::Dispose(m.Detach());

  auto none = Make<EventArgs>(7u, nullptr);
  EXPECT_EQ(none->GetSender(), nullptr);
  EXPECT_EQ(none->GetSource(), nullptr);
  EXPECT_EQ(none->GetOriginalSource(), nullptr);
  // SetHandled returns the number it was given, not a value reduced to 0 or 1.
  EXPECT_EQ(none->SetHandled(3), 3);
  auto chg = Make<PropertyChgArgs>(kEventPropertyChanged, nullptr, 0x20001u);
  EXPECT_EQ(chg->GetPropertyId(), 0x20001u);
  // These arguments have no type id of their own and report the one of the root class.
  EXPECT_EQ(chg->GetTypeId(), kTypeObject);
}

}  // namespace
