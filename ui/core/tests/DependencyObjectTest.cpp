// DependencyObject: values, names, resources, copying, clearing and the deferred queues.
#include <gtest/gtest.h>

#include <string>

#include "ui/core/MarkupExtension.h"
#include "ui/core/NameScope.h"
#include "ui/core/tests/TestClasses.h"

namespace uitest {
namespace {

using DepObject = UiTest;

// SetValue answers 1 when it stores a value and 0 when the stored one already equals it. Plain
// numbers and object pointers follow the same rule.
TEST_F(DepObject, SetValueAnswersZeroForAnEqualLocalValue) {
  TestElement* e = Keep(NewElement());
  const double w = 4;
  EXPECT_EQ(e->SetValue(kWidth, kKindDouble, &w), 1);
  EXPECT_EQ(e->SetValue(kWidth, kKindDouble, &w), 0);
  auto object = Make<Object>();
  EXPECT_EQ(e->SetValue(kBackObject, kKindObject, object.Get()), 1);
  EXPECT_EQ(e->SetValue(kBackObject, kKindObject, object.Get()), 0);
  // The same number as another integer kind compares equal too.
  const int32_t one = 1;
  e->SetValue(kTag, kKindLong, &one);
  EXPECT_EQ(e->SetValue(kTag, kKindDword, &one), 0);
}

// While loadingTemplate is set, SetValue writes to a layer under the local one. Width therefore
// reads 5 from the template, 6 once a local value covers it, and 5 again after ClearValue, which
// removes the local value alone. Had it removed both layers, the last read would give the default
// of 10.
TEST_F(DepObject, TemplateContentValuesSitBelowLocalValues) {
  TestElement* e = Keep(NewElement());
  const double t = 5, l = 6;
  e->loadingTemplate = true;
  e->SetValue(kWidth, kKindDouble, &t);
  e->loadingTemplate = false;
  EXPECT_EQ(e->Double(kWidth), 5.0);
  e->SetValue(kWidth, kKindDouble, &l);
  EXPECT_EQ(e->Double(kWidth), 6.0);
  e->ClearValue(kWidth);
  EXPECT_EQ(e->Double(kWidth), 5.0);
}

TEST_F(DepObject, ReadsFallBackToTheRegisteredDefaultOfTheRightKind) {
  TestElement* e = Keep(NewElement());
  EXPECT_EQ(e->Double(kWidth), 10.0);
  // The 7 is a marker: Width is registered as a double, so asking for a Dword must answer 0 and
  // leave the caller's variable as it was.
  uint32_t dw = 7;
  EXPECT_EQ(e->GetValue(kWidth, kKindDword, &dw), 0);
  EXPECT_EQ(dw, 7u);
  EXPECT_EQ(e->GetSlotCount(), 0u);  // plain reads create no slot
  // Unlike GetValue, IsValueSet creates the slot it looks at, even though it answers 0. The count
  // of 0 has to be checked before this call.
  EXPECT_EQ(e->IsValueSet(kWidth), 0);
  EXPECT_EQ(e->GetSlotCount(), 1u);
  // With neither a value nor a registered default there is nothing to hand out, so the result is
  // null.
  EXPECT_EQ(e->GetQulValue(kNoDefault), nullptr);
}

TEST_F(DepObject, NamesAndNameScopes) {
  TestElement* e = Keep(NewElement());
  e->SetName(std::string(40, 'n').c_str());
  EXPECT_EQ(std::string(e->GetName()), std::string(31, 'n'));
  // An empty name does not erase the old one: the 31 characters kept from the 40 given above are
  // still there.
  e->SetName("");
  EXPECT_EQ(std::string(e->GetName()).size(), 31u);
  EXPECT_EQ(e->FindName("x"), nullptr);  // no scope up the chain

  auto scope = Make<NameScope>();
  TestElement* root = Keep(NewElement());
  TestElement* child = Keep(NewElement());
  {
    // SetName registers the element in the scope that is current at that moment. The guard limits
    // this to the block, and the scope is attached to the root only afterwards.
    CurrentNameScopeGuard guard(scope.Get());
    child->SetName("button");
  }
  root->SetNameScope(scope.Get());
  child->SetParent(root);
  // FindName returns a reference that the caller owns, hence Adopt. The child has no scope of its
  // own, so the search climbs to the root's scope.
  Ref<DependencyObject> found = Adopt(child->FindName("button"));
  EXPECT_EQ(found.Get(), child);
  found = Adopt(root->FindName("button"));
  EXPECT_EQ(found.Get(), child);
  EXPECT_EQ(root->FindName("missing"), nullptr);
  // Unregistering empties the scope's entry but leaves the element its name, which is how
  // RegisterName can put it back below without being given one.
  EXPECT_EQ(child->UnregisterName(), 1);
  EXPECT_EQ(root->FindName("button"), nullptr);
  EXPECT_EQ(child->RegisterName(), 1);
  child->SetParent(nullptr);
}

// Key "k" holds 1 in the application, 2 in the root and 3 in the middle element. The leaf must get
// the middle element's entry, the nearest one, and the application is asked only when no ancestor
// has the key.
TEST_F(DepObject, ResourcesFromTheNearestAncestorBeforeTheApplication) {
  TestElement* root = Keep(NewElement());
  TestElement* mid = Keep(NewElement());
  TestElement* leaf = Keep(NewElement());
  mid->SetParent(root);
  leaf->SetParent(mid);
  app.resources = Make<Resources>();
  Ref<QulValue> a = Adopt(QulValue::MakeLong(1)), b = Adopt(QulValue::MakeLong(2)),
                c = Adopt(QulValue::MakeLong(3));
  app.resources->Add("k", a.Get());
  app.resources->Add("only-app", a.Get());
  root->GetOrCreateResources()->Add("k", b.Get());
  mid->GetOrCreateResources()->Add("k", c.Get());
  Ref<QulValue> got = Adopt(leaf->FindResource("k"));
  EXPECT_EQ(got.Get(), c.Get());
  got = Adopt(leaf->FindResource("only-app"));
  EXPECT_EQ(got.Get(), a.Get());
  // FindOwnResourceUp walks the same ancestors but stops there, so a key that only the application
  // holds is not found.
  got = Adopt(leaf->FindOwnResourceUp("only-app"));
  EXPECT_EQ(got.Get(), nullptr);
  EXPECT_EQ(leaf->FindResourceIfKey(nullptr), nullptr);
  // A 40-character key finds the entry stored under its first 31 characters.
  const std::string longKey(40, 'q');
  mid->GetOrCreateResources()->Add(longKey.c_str(), b.Get());
  got = Adopt(leaf->FindResource((longKey.substr(0, 31) + "zzz").c_str()));
  EXPECT_EQ(got.Get(), b.Get());
  leaf->SetParent(nullptr);
  mid->SetParent(nullptr);
  SetApplicationServices(nullptr);  // no application: that step is skipped
  EXPECT_EQ(leaf->FindResource("only-app"), nullptr);
  // The services are not tied to one element, so the null set for the check above would stay in
  // force if it were not replaced here.
  SetApplicationServices(&app);
}

// A clone takes over ordinary values and the name. Flags, mouse state, the parent and event
// handlers belong to the source's own place in the tree and stay behind.
TEST_F(DepObject, CopyFromTakesOrdinaryValuesAndTheName) {
  TestElement* src = Keep(NewElement());
  TestElement* parent = Keep(NewElement());
  src->SetName("orig");
  src->SetParent(parent);
  const double w = 3;
  const int32_t t = 1, f = 0;
  src->SetValue(kWidth, kKindDouble, &w);
  src->SetValue(kIsVisible, kKindBool, &f);    // a flag: not copied
  src->SetValue(kIsMouseOver, kKindBool, &t);  // a state: not copied
  auto listener = Make<Object>();
  src->AddHandler(kEventPropertyChanged, listener.Get(), nullptr);
  TestElement* copy = Keep(Adopt(static_cast<TestElement*>(src->Clone())));
  EXPECT_EQ(std::string(copy->GetName()), "orig");
  EXPECT_EQ(copy->Double(kWidth), 3.0);
  // Starting from 0, the source's value, shows that the 1 read below really was written by
  // GetValue.
  int32_t b = 0;
  copy->GetValue(kIsVisible, kKindBool, &b);
  EXPECT_EQ(b, 1);  // the registered default, not the source's 0
  // The missing slot proves that the flag was skipped, not copied and then reset to its default.
  EXPECT_EQ(copy->FindPropertySlot(kIsVisible), nullptr);
  EXPECT_EQ(copy->FindPropertySlot(kIsMouseOver), nullptr);
  EXPECT_EQ(copy->GetParent(), nullptr);
  EXPECT_EQ(copy->GetHandlerCount(kEventPropertyChanged), 0u);
  // Copying from an object without a name leaves the receiver's name.
  TestElement* unnamed = Keep(NewElement());
  copy->CopyFrom(unnamed);
  EXPECT_EQ(std::string(copy->GetName()), "orig");
  // CopyFrom replaces values instead of merging them: the unnamed source has no width, so the 3
  // copied earlier is gone and the default shows.
  EXPECT_EQ(copy->Double(kWidth), 10.0);
  src->SetParent(nullptr);
}

TEST_F(DepObject, ClearingDropsPropertiesThenRaisesClearingAndStopsChanges) {
  auto e = NewElement();
  const double w = 3;
  e->SetValue(kWidth, kKindDouble, &w);
  auto watcher = Make<Object>();
  // The handler is a plain function pointer and its lambda can capture nothing, so the result goes
  // through a static variable. It is reset on the next line because a static keeps its value if
  // the test is repeated.
  static double seen;
  seen = -1;
  e->AddHandler(kEventClearing, watcher.Get(), [](Object*, EventManager* m, EventArgs*) {
    seen = static_cast<TestElement*>(m)->Double(kWidth);
  });
  // Dispose uses up the reference held by e. This second one keeps the cleared object alive for
  // the checks that follow.
  Ref<TestElement> keep = e;
  Object::Dispose(e.Detach());
  EXPECT_EQ(seen, 10.0);  // the slots were gone: the default
  // After clearing, SetValue still answers 1 but stores nothing: no slot appears and the width
  // stays at its default.
  EXPECT_EQ(keep->SetValue(kWidth, kKindDouble, &w), 1);
  EXPECT_EQ(keep->GetSlotCount(), 0u);
  EXPECT_EQ(keep->Double(kWidth), 10.0);
  keep->FlushPendingChanges();
}

// Two changes before an update pass share one queue entry and one frame request. Which properties
// changed is remembered on the element itself, so the queue needs to know only the object.
TEST_F(DepObject, EachObjectIsQueuedOnceAndADisposedOneIsSkipped) {
  auto e = NewElement();
  const double a = 1, b = 2;
  e->SetValue(kWidth, kKindDouble, &a);
  e->SetValue(kHeight, kKindDouble, &b);
  EXPECT_EQ(app.queues.GetNotificationCount(), 1u);
  EXPECT_TRUE(e->IsQueued());
  EXPECT_TRUE(e->IsChangePending(kHeight));
  EXPECT_EQ(app.frames, 1);
  Object::Dispose(e.Detach());  // the queue still holds it
  EXPECT_EQ(app.RunUpdatePass(), 1u);
  // A binding resolve waits without asking for a frame.
  auto f = NewElement();
  auto scope = Make<NameScope>();
  // Attaching a name scope queues the element for binding resolution. The frame count stays at the
  // 1 left by the first element.
  f->SetNameScope(scope.Get());
  EXPECT_EQ(app.queues.GetBindingResolveCount(), 1u);
  EXPECT_EQ(app.frames, 1);
  app.RunUpdatePass();
  Object::Dispose(f.Detach());
}

// The values are set in the order height, tag, width, yet the element records width, height, tag:
// the update follows property ids, not the order of the calls.
TEST_F(DepObject, PendingIdsAreUpdatedInAscendingOrder) {
  TestElement* e = Keep(NewElement());
  const double v = 1;
  const int32_t i = 5;
  e->SetValue(kHeight, kKindDouble, &v);
  e->SetValue(kTag, kKindLong, &i);
  e->SetValue(kWidth, kKindDouble, &v);
  app.RunUpdatePass();
  EXPECT_EQ(e->changes, (std::vector<PropertyId>{kWidth, kHeight, kTag}));
}

// The looked-up value is stored when the markup is applied, so removing the resource and
// announcing a change leaves 12 in place. ClearValue does not touch it either. A local value
// overwrites it for good, and clearing that one uncovers the default of 10.
TEST_F(DepObject, StaticResourceIsResolvedOnceAndClearValueKeepsIt) {
  TestElement* e = Keep(NewElement());
  Ref<QulValue> v = Adopt(QulValue::MakeDouble(12));
  e->GetOrCreateResources()->Add("w", v.Get());
  EXPECT_EQ(e->ApplyMarkupExtensionText(nullptr, kWidth, "{StaticResource w}"), 1);
  EXPECT_EQ(e->Double(kWidth), 12.0);
  e->GetOrCreateResources()->Remove("w");
  e->NotifyResourcesChanged();
  e->ClearValue(kWidth);
  EXPECT_EQ(e->Double(kWidth), 12.0);
  const double local = 2;
  e->SetValue(kWidth, kKindDouble, &local);  // a local value replaces it
  e->ClearValue(kWidth);
  EXPECT_EQ(e->Double(kWidth), 10.0);
  // A key that is not found stores nothing but still counts as handled; an empty name does not.
  EXPECT_EQ(e->ApplyMarkupExtensionText(nullptr, kHeight, "{StaticResource nothing}"), 1);
  EXPECT_EQ(e->ApplyMarkupExtensionText(nullptr, kHeight, "{StaticResource }"), 0);
  EXPECT_EQ(e->ApplyMarkupExtensionText(nullptr, kHeight, "plain"), 0);
}

TEST_F(DepObject, ResourcesChangedRaisesItsEvent) {
  TestElement* e = Keep(NewElement());
  static int raised;
  raised = 0;
  auto watcher = Make<Object>();
  e->AddHandler(kEventResourcesChanged, watcher.Get(), [](Object*, EventManager*, EventArgs*) { ++raised; });
  e->NotifyResourcesChanged();
  EXPECT_EQ(raised, 1);
}

// Both clones carry the name "part". In a shared scope the second registration would be refused,
// so each clone gets its own scope and finds itself there.
TEST_F(DepObject, CloneInNewNameScopeGivesEachCloneItsOwnNames) {
  auto tmpl = NewElement();
  tmpl->SetName("part");
  Ref<DependencyObject> a = Adopt(DependencyObject::CloneInNewNameScope(tmpl.Get()));
  Ref<DependencyObject> b = Adopt(DependencyObject::CloneInNewNameScope(tmpl.Get()));
  Ref<DependencyObject> fa = Adopt(a->FindName("part"));
  Ref<DependencyObject> fb = Adopt(b->FindName("part"));
  EXPECT_EQ(fa.Get(), a.Get());
  EXPECT_EQ(fb.Get(), b.Get());
  // Cloning must put back the scope that was current before, here none, or later names would land
  // in a clone's scope.
  EXPECT_EQ(GetCurrentNameScope(), nullptr);
  // FindName added a reference to each clone. They are dropped first so that Dispose gives up the
  // last ones held by this test.
  fa = nullptr;
  fb = nullptr;
  Object::Dispose(a.Detach());
  Object::Dispose(b.Detach());
  Object::Dispose(tmpl.Detach());
}

}  // namespace
}  // namespace uitest
