// Property and event triggers, their actions, and their installation by styles.
#include <gtest/gtest.h>

#include <string>

#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupNodes.h"
#include "ui/core/NameScope.h"
#include "ui/core/Resources.h"
#include "ui/core/Setter.h"
#include "ui/core/Style.h"
#include "ui/core/TriggerActions.h"
#include "ui/core/Triggers.h"
#include "ui/core/tests/TestClasses.h"

namespace uitest {
namespace {

// Counts invocations and remembers its target.
class CountingAction : public TriggerAction {
 public:
  explicit CountingAction(int* count) : count_(count) {}
  // Applying a style attaches clones of its triggers, so the clones share the counter and the test
  // sees their calls.
  Object* Clone() override { return new CountingAction(count_); }
  void Invoke(DependencyObject*) override { ++*count_; }

 private:
  // Not owned. Elements kept by the fixture are disposed in TearDown, after the test's locals are
  // gone, so the tests point this at static integers.
  int* count_;
};

class Triggering : public UiTest {
 protected:
  // The document ends with this call while the style lives on; the Adopt takes over the reference
  // the node loader returns.
  Ref<Style> LoadStyle(const char* xml) {
    MarkupDoc doc(xml);
    return Adopt(LoadStyleNode(&loader, doc.root));
  }
  MarkupLoader loader;
};

// The condition text is parsed by the kind of the property, so "1e2" equals 100 and both spellings
// of opaque black match the default Foreground. "abc" reads as 0 for a number and therefore
// matches a Width of 0 but not of 1. A negative width in the table means that Width is left alone.
TEST_F(Triggering, TypedConditionsAgainstTheEffectiveValue) {
  const struct {
    const char* property;
    const wchar_t* value;
    double width;
    int32_t want;
  } cases[] = {
      {"Width", L"100", 100.0, 1},
      {"Width", L"1e2", 100.0, 1},
      {"Width", L"abc", 0.0, 1},
      {"Width", L"abc", 1.0, 0},
      {"Width", L"99", 100.0, 0},
      {"Foreground", L"#FF000000", -1, 1},
      {"Foreground", L"4278190080", -1, 1},
      {"IsVisible", L"true", -1, 1},
      {"Nope", L"1", -1, 0},
      {"Margin", L"0,0,0,0", -1, 1},
      {"Margin", L"0,0,0,1", -1, 0},
  };
  for (const auto& c : cases) {
    auto e = NewElement();
    if (c.width >= 0) e->SetValue(kWidth, kKindDouble, &c.width);
    auto t = Make<Trigger>();
    t->SetCondition(c.property, c.value);
    EXPECT_EQ(t->IsMatch(e.Get()), c.want) << c.property;
    // These elements are not kept by the fixture, so each round disposes its own.
    Object::Dispose(e.Detach());
  }
  auto t = Make<Trigger>();
  EXPECT_EQ(t->IsMatch(nullptr), 0);
  PropertyId id = 99;
  // With no element the call still reports one condition property, but it has no class to look up
  // the id in and leaves the 99 untouched.
  EXPECT_EQ(t->GetConditionPropertyIds(nullptr, &id, 1), 1);
  EXPECT_EQ(id, 99u);
}

TEST_F(Triggering, MultiTriggerNeedsEveryConditionAndStopsAtTheFirstFailure) {
  auto m = Make<MultiTrigger>();
  TestElement* e = Keep(NewElement());
  // No condition list at all gives the same answer as the empty list below: no match.
  EXPECT_EQ(m->IsMatch(e), 0);
  auto conditions = Make<Conditions>();
  m->SetConditions(conditions.Get());
  EXPECT_EQ(m->IsMatch(e), 0);  // empty: never matches
  auto a = Make<Condition>();
  // Both conditions name the default values, 10 and 0, so an untouched element matches.
  a->Set("Width", L"10");
  auto b = Make<Condition>();
  b->Set("Tag", L"0");
  // Added after SetConditions, yet seen by the trigger: it keeps the list itself, not a snapshot
  // of it.
  conditions->Add(a.Get());
  conditions->Add(b.Get());
  EXPECT_EQ(m->IsMatch(e), 1);
  const int32_t one = 1;
  e->SetValue(kTag, kKindLong, &one);
  EXPECT_EQ(m->IsMatch(e), 0);
  PropertyId ids[1] = {};
  // Without an element the result is the number of conditions, two. With one, it is the number of
  // ids written, limited by the room given, here one.
  EXPECT_EQ(m->GetConditionPropertyIds(nullptr, nullptr, 0), 2);
  EXPECT_EQ(m->GetConditionPropertyIds(e, ids, 1), 1);
  EXPECT_EQ(ids[0], kWidth);
}

TEST_F(Triggering, InitActionsFromMarkupInAnyCase) {
  const struct {
    const char* text;
    int32_t want;
  } cases[] = {{"checkenter", kCheckEnter},
               {"CHECKEXIT", kCheckExit},
               {"CheckEnterAndExit", kCheckEnterAndExit},
               {"sometimes", kCheckNone},
               {"", kCheckNone}};
  for (const auto& c : cases) {
    const std::string xml =
        std::string("<Trigger InitActions=\"") + c.text + "\" Property=\"Width\" Value=\"1\"/>";
    MarkupDoc doc(xml.c_str());
    auto t = Make<Trigger>();
    // Makes the root the loader's current node for this round. It is declared after the document,
    // so it ends before the document does.
    MarkupNodeScope scope(&loader, doc.root);
    t->LoadFromMarkup(&loader);
    // An unknown word and an empty one both give no initial check instead of an error.
    EXPECT_EQ(t->GetInitActions(), c.want) << c.text;
  }
}

TEST_F(Triggering, StyleTriggerSettersFollowTheirConditionThroughTheUpdatePass) {
  Ref<Style> style = LoadStyle(R"(<Style>
      <Setter Property="Height" Value="1"/>
      <Style.Triggers>
        <Trigger Property="Tag" Value="5"><Setter Property="Height" Value="2"/></Trigger>
        <DataTrigger Binding="x"/>
        <Trigger Property="Unknown" Value="5"><Setter Property="Height" Value="9"/></Trigger>
      </Style.Triggers>
    </Style>)");
  ASSERT_TRUE(style);
  Ref<Triggers> triggers = Adopt(style->GetTriggers());
  ASSERT_TRUE(triggers);
  EXPECT_EQ(triggers->GetCount(), 2);  // the DataTrigger builds nothing
  TestElement* e = Keep(NewElement());
  // The trigger on the unknown property is in the list and counted, but does not keep the style
  // from applying.
  EXPECT_EQ(style->Apply(e), 1);
  app.RunUpdatePass();
  EXPECT_EQ(e->Double(kHeight), 1.0);
  const int32_t five = 5, six = 6;
  e->SetValue(kTag, kKindLong, &five);
  app.RunUpdatePass();  // Tag changed: Height, its binding target, is recomputed
  // Both the plain setter with 1 and the trigger setter with 2 now apply, and the trigger's wins.
  // When Tag moves on to 6, the value falls back to 1 without the style being applied again.
  EXPECT_EQ(e->Double(kHeight), 2.0);
  // The test element logs its change notifications in order; the one for Height comes last because
  // it follows from the change of Tag.
  EXPECT_EQ(e->changes.back(), kHeight);
  e->SetValue(kTag, kKindLong, &six);
  app.RunUpdatePass();
  EXPECT_EQ(e->Double(kHeight), 1.0);
  e->ClearStyleSetters();
  // With the plain setter and the trigger setters gone, the default shows at once, without a pass.
  EXPECT_EQ(e->Double(kHeight), 0.0);
}

// Guards against an endless loop: setting Width invalidates the very property the trigger watches,
// which could flip between 10 and 50 for ever.
TEST_F(Triggering, ATriggerThatSetsThePropertyItWatchesSettles) {
  // Width 10 (the default) sets Width 50; at 50 the trigger no longer holds.
  Ref<Style> style = LoadStyle(R"(<Style><Style.Triggers>
      <Trigger Property="Width" Value="10"><Setter Property="Width" Value="50"/></Trigger>
    </Style.Triggers></Style>)");
  TestElement* e = Keep(NewElement());
  style->Apply(e);
  app.RunUpdatePass();
  EXPECT_EQ(e->Double(kWidth), 50.0);
  EXPECT_EQ(app.queues.GetNotificationCount(), 0u);  // no loop: the pass ended
  // Each later invalidation re-evaluates once, against the value cached before it.
  e->InvalidateProperty(kWidth);
  EXPECT_EQ(app.RunUpdatePass(), 1u);
  // The trigger is compared with the cached 50, does not hold, and so Width drops to its default
  // 10. The value thus alternates from one invalidation to the next, but within one pass it is
  // worked out once, as the returned 1 shows.
  EXPECT_EQ(e->Double(kWidth), 10.0);
}

TEST_F(Triggering, ActionsRunOnEveryChangeOfAWatchedProperty) {
  static int enter, exit;
  // The counters are static, so they are reset here in case the test runs again in the same
  // process.
  enter = exit = 0;
  auto trigger = Make<Trigger>();
  trigger->SetCondition("Tag", L"5");
  // The temporary Ref releases its reference at the end of the statement, so the trigger must hold
  // one of its own.
  trigger->AddEnterAction(Adopt<TriggerAction>(new CountingAction(&enter)).Get());
  trigger->AddExitAction(Adopt<TriggerAction>(new CountingAction(&exit)).Get());
  // Asks for the exit check alone on attaching. Tag is 0 and not 5, so the exit action runs once
  // before any change.
  trigger->SetInitActions(kCheckExit);
  auto triggers = Make<Triggers>();
  triggers->Add(trigger.Get());
  auto style = Make<Style>();
  style->SetTriggers(triggers.Get());
  TestElement* e = Keep(NewElement());
  style->Apply(e);
  EXPECT_EQ(exit, 1);  // the initial check of the attached clone
  // The condition was false before and stays false, yet the exit action runs for 1, 2 and 3.
  // Actions follow changes of the watched property, not changes of the outcome: 1 + 3 = 4.
  for (int32_t v : {1, 2, 3}) {
    e->SetValue(kTag, kKindLong, &v);
    app.RunUpdatePass();
  }
  EXPECT_EQ(exit, 4);
  EXPECT_EQ(enter, 0);
  const int32_t five = 5;
  e->SetValue(kTag, kKindLong, &five);
  app.RunUpdatePass();
  EXPECT_EQ(enter, 1);
  // After this, the 7 would have been another exit, but the count stays at 4. That also shows that
  // the 5 ran no exit action.
  e->DetachStyleTriggers();
  const int32_t seven = 7;
  e->SetValue(kTag, kKindLong, &seven);
  app.RunUpdatePass();
  EXPECT_EQ(exit, 4);
}

TEST_F(Triggering, AMultiTriggerWithActionsIsAttachedOncePerConditionProperty) {
  static int enter;
  enter = 0;
  auto m = Make<MultiTrigger>();
  auto conditions = Make<Conditions>();
  for (const char* p : {"Width", "Tag"}) {
    auto c = Make<Condition>();
    // The texts are the defaults of the two properties, so the whole trigger matches as soon as it
    // is attached.
    c->Set(p, p[0] == 'W' ? L"10" : L"0");
    conditions->Add(c.Get());
  }
  m->SetConditions(conditions.Get());
  m->AddEnterAction(Adopt<TriggerAction>(new CountingAction(&enter)).Get());
  m->SetInitActions(kCheckEnter);
  auto triggers = Make<Triggers>();
  triggers->Add(m.Get());
  auto style = Make<Style>();
  style->SetTriggers(triggers.Get());
  TestElement* e = Keep(NewElement());
  style->Apply(e);
  // The trigger is attached to the slots of Width and Tag, and each attachment makes its own
  // initial check. With all conditions met, one enter action therefore runs twice.
  EXPECT_EQ(enter, 2);
  ASSERT_NE(e->FindPropertySlot(kWidth), nullptr);
  ASSERT_NE(e->FindPropertySlot(kTag), nullptr);
  EXPECT_EQ(e->FindPropertySlot(kWidth)->GetStyleTriggers()->GetCount(), 1);
  EXPECT_EQ(e->FindPropertySlot(kTag)->GetStyleTriggers()->GetCount(), 1);
}

TEST_F(Triggering, EventTriggersFromMarkupAndStoryboardActions) {
  Ref<Style> style = LoadStyle(R"(<Style><Style.Triggers>
      <EventTrigger RoutedEvent="TestElement.MouseEnter" SourceName="src">
        <EventTrigger.Actions>
          <BeginStoryboard id="fade"><Storyboard/></BeginStoryboard>
          <StopStoryboard BeginStoryboardName="fade"/>
        </EventTrigger.Actions>
      </EventTrigger>
      <EventTrigger RoutedEvent="X.MouseEnter"><BeginStoryboard/></EventTrigger>
      <EventTrigger RoutedEvent="TestElement"/>
      <EventTrigger RoutedEvent="TestElement.Nothing"/>
      <EventTrigger RoutedEvent="Missing.MouseEnter"/>
    </Style.Triggers></Style>)");
  Ref<Triggers> triggers = Adopt(style->GetTriggers());
  ASSERT_EQ(triggers->GetCount(), 5);
  // A routed event needs a known class, a dot and an event that class knows. The other four each
  // miss one of these and get 0, but stay in the list.
  const EventId want[] = {kEventMouseEnter, 0, 0, 0, 0};
  for (int32_t i = 0; i < 5; ++i) {
    Ref<TriggerBase> t = Adopt(triggers->GetAt(i));
    EXPECT_EQ(static_cast<EventTrigger*>(t.Get())->GetRoutedEvent(), want[i]) << i;
  }
  TestElement* e = Keep(NewElement());
  style->Apply(e);
  Triggers* events = e->GetStyleEventTriggers();
  ASSERT_NE(events, nullptr);
  // Applying the style copies the triggers to the element, including those whose event id is 0.
  ASSERT_EQ(events->GetCount(), 5);
  Ref<NameScope> scope = Adopt(events->GetNameScope());
  ASSERT_TRUE(scope);  // the scope of the clones
  Ref<TriggerBase> first = Adopt(events->GetAt(0));
  auto* et = static_cast<EventTrigger*>(first.Get());
  EXPECT_STREQ(et->GetSourceName(), "src");
  // The result counts the actions run. The order matters: the stop action looks up "fade" by name
  // in the scope of the clones, where the begin action cloned beside it is registered.
  EXPECT_EQ(et->InvokeActions(e), 2);  // begins, then the StopStoryboard finds "fade" and stops it
  EXPECT_EQ(TestStoryboard::begins, 1);
  EXPECT_EQ(TestStoryboard::stops, 1);
  EXPECT_EQ(TestStoryboard::lastStopMode, kStopByAction);
  // Stopping covers both actions, and the mode is passed through to the storyboard, so it can tell
  // a detached trigger from a stop action.
  EXPECT_EQ(et->StopActions(kStopByDetach), 2);
  EXPECT_EQ(TestStoryboard::lastStopMode, kStopByDetach);
}

TEST_F(Triggering, StopStoryboardNamesAreCutAndNonStoryboardsIgnored) {
  auto stop = Make<StopStoryboard>();
  const std::string forty(40, 'b');
  stop->SetBeginStoryboardName(forty.c_str());
  EXPECT_EQ(std::string(stop->GetBeginStoryboardName()), forty.substr(0, 31));
  // An empty name is ignored and the earlier one stays, still 31 characters long.
  stop->SetBeginStoryboardName("");
  EXPECT_EQ(std::string(stop->GetBeginStoryboardName()).size(), 31u);
  // Inside a scope: the name finds a BeginStoryboard cut the same way; another class does nothing.
  auto scope = Make<NameScope>();
  auto actions = Make<TriggerActions>();
  // The stop action has no scope itself; it reaches this one through the list it is added to, so
  // both must be in place before Invoke.
  actions->SetNameScope(scope.Get());
  auto begin = Make<BeginStoryboard>();
  begin->SetStoryboard(Make<TestStoryboard>().Get());
  {
    // Naming an object registers it in the current scope, so the guard is held just for the
    // SetName call. The name is cut to the same 31 characters as the one in the stop action;
    // otherwise the lookup would miss.
    CurrentNameScopeGuard guard(scope.Get());
    begin->SetName(forty.c_str());
  }
  actions->Add(begin.Get());
  actions->Add(stop.Get());
  stop->Invoke(nullptr);
  EXPECT_EQ(TestStoryboard::stops, 1);
  auto other = Make<StopStoryboard>();
  other->SetBeginStoryboardName("plain");
  auto plain = Make<TestElement>();
  // The name is found this time, but it belongs to a plain element, so the stop count stays at 1.
  scope->Register("plain", plain.Get());
  actions->Add(other.Get());
  other->Invoke(nullptr);
  EXPECT_EQ(TestStoryboard::stops, 1);
  Object::Dispose(actions.Detach());
  Object::Dispose(plain.Detach());
}

TEST_F(Triggering, ABeginStoryboardDisposesTheStoryboardItOwns) {
  auto begin = Make<BeginStoryboard>();
  auto first = Make<TestStoryboard>();
  const double w = 1;
  first->SetValue(kWidth, kKindDouble, &w);  // a slot: it now holds the storyboard too
  begin->SetStoryboard(first.Get());
  EXPECT_EQ(first->GetParent(), begin.Get());
  auto second = Make<TestStoryboard>();
  // Replacing the storyboard disposes the old one at once, even though the test still holds a
  // reference: the object stays readable, but is cleared and has no parent.
  begin->SetStoryboard(second.Get());
  EXPECT_EQ(first->GetLifeState(), kLifeCleared);
  EXPECT_EQ(first->GetParent(), nullptr);
  Object::Dispose(begin.Detach());
  EXPECT_EQ(second->GetLifeState(), kLifeCleared);
}

TEST_F(Triggering, ClonesOwnTheirSettersAndClearingATriggerFreesItsSetters) {
  auto t = Make<Trigger>();
  t->SetCondition("Tag", L"1");
  auto s = Make<Setter>();
  s->SetPropertyName("Width");
  t->AddSetter(s.Get());
  // The link from setter to trigger is set by AddSetter. It is what lets a slot find out whether
  // the setter currently applies.
  EXPECT_EQ(s->GetOwnerTrigger(), t.Get());
  Ref<Object> c = Adopt(t->Clone());
  auto* clone = static_cast<Trigger*>(c.Get());
  Ref<Setters> cs = Adopt(clone->GetSetters());
  Ref<Setter> cloneSetter = Adopt(cs->GetAt(0));
  EXPECT_NE(cloneSetter.Get(), s.Get());
  // The clone copies the setters too and links them to itself. With shared setters, disposing one
  // trigger would cut off the other.
  EXPECT_EQ(cloneSetter->GetOwnerTrigger(), clone);
  EXPECT_EQ(std::wstring(clone->GetValueText()), L"1");
  // A slot keeps using a setter whose trigger is gone: it is passed over, not followed.
  TestElement* e = Keep(NewElement());
  e->AddStyleTriggerSetter(kWidth, s.Get());
  Object::Dispose(t.Detach());
  EXPECT_EQ(s->GetOwnerTrigger(), nullptr);
  // The setter is still in the slot but has no owner, so it gives no value and the default 10
  // shows.
  EXPECT_EQ(e->Double(kWidth), 10.0);
  // The clone has setters of its own and was not touched by the disposal of the original, so it
  // needs its own.
  Object::Dispose(c.Detach());
}

}  // namespace
}  // namespace uitest
