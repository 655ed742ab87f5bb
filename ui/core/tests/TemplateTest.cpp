// Control and data templates: loading, instances and their name scopes, the template-binding contract.
#include <gtest/gtest.h>

#include <string>

#include "ui/core/MarkupExtension.h"
#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupNodes.h"
#include "ui/core/NameScope.h"
#include "ui/core/Resources.h"
#include "ui/core/Style.h"
#include "ui/core/Templates.h"
#include "ui/core/tests/TestClasses.h"

namespace uitest {
namespace {

// Fixture whose Apply plays the part of a control taking on a template. Roots made by Apply are
// not kept by UiTest, so a test that gets one must disconnect and dispose it itself.
class Templating : public UiTest {
 protected:
  Ref<Resources> Load(const char* xml) {
    MarkupDoc doc(xml);
    auto dict = Make<Resources>();
    LoadResourcesNode(&loader, doc.root, dict.Get());
    return dict;
  }
  // Gives an empty Ref both for a missing key and for an object of another class. The reference
  // from the lookup is dropped on return, and the result holds its own.
  template <class T>
  Ref<T> Get(Resources* dict, const char* key) {
    Object* o = nullptr;
    if (!dict->FindObject(key, &o)) return Ref<T>();
    Ref<Object> held = Adopt(o);
    return Ref<T>(dynamic_cast<T*>(o));
  }
  // What the element library's ApplyTemplate does on the property side: clone the content in a new
  // scope, bind the root's plain properties (but Margin) to the control, make the control the templated
  // parent, connect the bindings and install the triggers.
  Ref<TestElement> Apply(ControlTemplate* tmpl, TestElement* control) {
    // The template keeps its content and the clone below becomes the instance, so one template can
    // serve several controls. A template without an element gives null, and the root then stays
    // empty.
    Ref<DependencyObject> content = Adopt(tmpl->GetContent());
    Ref<TestElement> root;
    if (content)
      root = Adopt(static_cast<TestElement*>(DependencyObject::CloneInNewNameScope(content.Get())));
    if (root) {
      // Comes before the bindings are connected, because they take their values from the templated
      // parent and register with it.
      root->SetTemplatedParent(control);
      for (const char* name : {"Width", "Height", "Tag", "Foreground", "Text"}) {
        auto binding = Make<TemplateBindingExtension>(name);
        // The binding takes the place of a value the template markup gave this property. A
        // property missing from the list, such as Margin, keeps its markup value.
        root->SetTemplateBinding(root->GetPropertyId(name), binding.Get());
      }
      root->ConnectTemplateBindings();
    }
    // Runs after the root exists, so that setters with a TargetName can find their part, and also
    // runs with a null root, where triggers on the control itself still count.
    tmpl->InstallTriggers(control, root.Get());
    return root;
  }
  MarkupLoader loader;
};

// Elements of unknown classes are skipped in both kinds of template. For the DataTemplate that
// means "one" is the first usable element, although it comes second in the markup.
TEST_F(Templating, ControlTemplateKeepsTheLastElementDataTemplateTheFirst) {
  auto dict = Load(R"(<R>
    <ControlTemplate Key="ct" TargetType="Button" TargetCID="#7">
      <TestElement id="first" Width="1"/><Unknown/><TestElement id="second" Width="2"/>
    </ControlTemplate>
    <DataTemplate Key="dt"><Unknown/><TestElement id="one"/><TestElement id="two"/></DataTemplate>
    <ControlTemplate Key=""/>
    <ControlTemplate/>
  </R>)");
  Ref<ControlTemplate> ct = Get<ControlTemplate>(dict.Get(), "ct");
  ASSERT_TRUE(ct);
  EXPECT_EQ(ct->GetTargetCID(), 7u);
  EXPECT_STREQ(ct->GetTargetType(), "Button");
  Ref<DependencyObject> content = Adopt(ct->GetContent());
  EXPECT_STREQ(content->GetName(), "second");
  Ref<DataTemplate> dt = Get<DataTemplate>(dict.Get(), "dt");
  content = Adopt(dt->GetContent());
  EXPECT_STREQ(content->GetName(), "one");
  EXPECT_TRUE(Get<ControlTemplate>(dict.Get(), ""));  // an empty key is a key
  // Stored are "ct", "dt" and the empty key. The template with no Key attribute at all is left
  // out, so absent and empty differ.
  EXPECT_EQ(dict->GetCount(), 3u);
}

// Both instances carry the same name "item", and a lookup from either root finds that root and not
// its sibling. With one shared scope the two names would collide.
TEST_F(Templating, DataTemplateInstancesHaveTheirOwnNameScopes) {
  auto dict = Load(R"(<R><DataTemplate Key="dt"><TestElement id="item"/></DataTemplate></R>)");
  Ref<DataTemplate> dt = Get<DataTemplate>(dict.Get(), "dt");
  Ref<DependencyObject> a = Adopt(dt->Instantiate());
  Ref<DependencyObject> b = Adopt(dt->Instantiate());
  ASSERT_TRUE(a && b);
  Ref<DependencyObject> fa = Adopt(a->FindName("item"));
  Ref<DependencyObject> fb = Adopt(b->FindName("item"));
  EXPECT_EQ(fa.Get(), a.Get());
  EXPECT_EQ(fb.Get(), b.Get());
  // FindName handed out further references to the two roots; they are let go before the roots are
  // disposed.
  fa = nullptr;
  fb = nullptr;
  Object::Dispose(a.Detach());
  Object::Dispose(b.Detach());
  auto empty = Make<DataTemplate>();
  // A template that was never given content has nothing to clone and returns null instead of an
  // empty element.
  EXPECT_EQ(empty->Instantiate(), nullptr);
}

TEST_F(Templating, ControlPropertiesReachTheRootThroughTemplateBindings) {
  auto dict = Load(R"(<R><ControlTemplate Key="ct">
      <TestElement id="part" Width="77" Margin="1,2,3,4" Height="5"/>
    </ControlTemplate></R>)");
  Ref<ControlTemplate> ct = Get<ControlTemplate>(dict.Get(), "ct");
  TestElement* control = Keep(NewElement());
  const uint32_t red = 0xFFFF0000u;
  // Set before the template is applied, so it tests the value taken over when the bindings
  // connect. The change of Width further down tests the later path.
  control->SetValue(kForeground, kKindDword, &red);
  Ref<TestElement> root = Apply(ct.Get(), control);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->Dword(kForeground), red);
  // Width and Height of the template markup were template-level values, dropped by the bindings.
  EXPECT_EQ(root->Double(kWidth), 10.0);
  EXPECT_EQ(root->Double(kHeight), 0.0);
  DRect margin{};
  ASSERT_EQ(root->GetValue(kMargin, kKindRect, &margin), 1);
  // The four numbers are left, top, right and bottom, so the third is the one checked.
  EXPECT_EQ(margin.right, 3.0);  // Margin is not bound: the template's value stays
  // A later change of the control reaches the root through the registered binding target.
  const double w = 33;
  control->SetValue(kWidth, kKindDouble, &w);
  // The change travels through the deferred queues, so the root is read after a pass.
  app.RunUpdatePass();
  EXPECT_EQ(root->Double(kWidth), 33.0);
  // The root is bound to the control and holds a reference to it. Both ties are cut before the
  // root is disposed, while the control is still alive; TearDown disposes the control later.
  root->DisconnectTemplateBindings();
  root->SetTemplatedParent(nullptr);
  Object::Dispose(root.Detach());
}

TEST_F(Templating, TemplateTriggerSettersActOnTheNamedPartOrTheControl) {
  auto dict = Load(R"(<R><ControlTemplate Key="ct">
      <ControlTemplate.Triggers>
        <Trigger Property="Tag" Value="1">
          <Setter TargetName="part" Property="Height" Value="8"/>
          <Setter Property="Height" Value="9"/>
          <Setter TargetName="ghost" Property="Height" Value="7"/>
        </Trigger>
      </ControlTemplate.Triggers>
      <TestElement id="part"/>
    </ControlTemplate></R>)");
  Ref<ControlTemplate> ct = Get<ControlTemplate>(dict.Get(), "ct");
  TestElement* control = Keep(NewElement());
  // This makes the control hold a reference to itself, which is why the test sets the parent back
  // to null before it ends.
  control->SetTemplatedParent(control);  // the control is its own templated parent
  Ref<TestElement> root = Apply(ct.Get(), control);
  app.RunUpdatePass();
  // Tag is still at its default 0 and the trigger wants 1, so no trigger setter acts yet.
  EXPECT_EQ(root->Double(kHeight), 0.0);
  EXPECT_EQ(control->Double(kHeight), 0.0);
  const int32_t one = 1;
  control->SetValue(kTag, kKindLong, &one);
  app.RunUpdatePass();
  // Apply bound the root's Height to the control's, which is now 9, yet the root shows 8: the
  // trigger setter aimed at the part beats the template binding. The setter for "ghost" finds no
  // part and has no effect on either element.
  EXPECT_EQ(root->Double(kHeight), 8.0);
  EXPECT_EQ(control->Double(kHeight), 9.0);
  control->SetTemplatedParent(nullptr);
  root->DisconnectTemplateBindings();
  root->SetTemplatedParent(nullptr);
  Object::Dispose(root.Detach());
}

// Both nodes hold one trigger, so a merge would give a count of two. For the control template the
// type is checked as well, which shows that the survivor comes from the second node.
TEST_F(Templating, ASecondTriggersNodeReplacesTheFirst) {
  auto dict = Load(R"(<R>
    <ControlTemplate Key="ct">
      <ControlTemplate.Triggers><Trigger Property="Tag" Value="0"><Setter Property="Width" Value="1"/></Trigger>
      </ControlTemplate.Triggers>
      <ControlTemplate.Triggers><EventTrigger RoutedEvent="TestElement.MouseEnter"/></ControlTemplate.Triggers>
    </ControlTemplate>
    <Style Key="s">
      <Style.Triggers><Trigger Property="Tag" Value="0"><Setter Property="Width" Value="1"/></Trigger></Style.Triggers>
      <Style.Triggers><EventTrigger RoutedEvent="TestElement.MouseEnter"/></Style.Triggers>
    </Style>
  </R>)");
  Ref<ControlTemplate> ct = Get<ControlTemplate>(dict.Get(), "ct");
  Ref<Triggers> triggers = Adopt(ct->GetTriggers());
  ASSERT_EQ(triggers->GetCount(), 1);
  Ref<TriggerBase> t = Adopt(triggers->GetAt(0));
  EXPECT_EQ(t->GetTriggerType(), kTriggerEvent);
  Ref<Style> s = Get<Style>(dict.Get(), "s");
  triggers = Adopt(s->GetTriggers());
  ASSERT_EQ(triggers->GetCount(), 1);
}

// Covers the empty root in Apply: with no part to act on, setters without a TargetName still reach
// the control.
TEST_F(Templating, ATemplateWithoutContentStillInstallsItsTriggers) {
  auto dict = Load(R"(<R><ControlTemplate Key="ct"><ControlTemplate.Triggers>
      <Trigger Property="Tag" Value="0"><Setter Property="Width" Value="3"/></Trigger>
      <EventTrigger RoutedEvent="TestElement.MouseEnter"/>
    </ControlTemplate.Triggers></ControlTemplate></R>)");
  Ref<ControlTemplate> ct = Get<ControlTemplate>(dict.Get(), "ct");
  TestElement* control = Keep(NewElement());
  control->SetTemplatedParent(control);
  Ref<TestElement> root = Apply(ct.Get(), control);
  EXPECT_FALSE(root);
  // Tag has its default 0 and matches at once, so the value is there without an update pass.
  EXPECT_EQ(control->Double(kWidth), 3.0);
  ASSERT_NE(control->GetTemplateEventTriggers(), nullptr);
  // The list holds just the event trigger; the property trigger acts through the control's
  // properties instead.
  EXPECT_EQ(control->GetTemplateEventTriggers()->GetCount(), 1);
  control->SetTemplatedParent(nullptr);
}

}  // namespace
}  // namespace uitest
