// Property registry, slots and the value precedence.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/core/MarkupExtension.h"
#include "ui/core/NameScope.h"
#include "ui/core/Setter.h"
#include "ui/core/Triggers.h"
#include "ui/core/tests/TestClasses.h"

namespace uitest {
namespace {

using Registry = UiTest;

TEST_F(Registry, FirstRegistrationWinsAndNullDefaultsRegisterNothing) {
  // The table names Width twice, first as a double 10, then as a dword.
  Ref<QulValue> width = Adopt(GetPropertyDefault(kWidth));
  ASSERT_TRUE(width);
  EXPECT_EQ(width->GetKind(), kKindDouble);
  const double one = 1.0;
  RegisterPropertyDefault(kForeground, kKindDouble, &one);
  Ref<QulValue> fg = Adopt(GetPropertyDefault(kForeground));
  EXPECT_EQ(fg->GetKind(), kKindDword);
  EXPECT_EQ(GetPropertyDefault(kNoDefault), nullptr);
  EXPECT_EQ(GetPropertyDefault(0x7777), nullptr);
  Ref<QulValue> text = Adopt(GetPropertyDefault(kText));
  const wchar_t* s = L"x";
  ASSERT_EQ(text->GetWString(&s), 1);
  EXPECT_EQ(s, nullptr);
  const int32_t i = 3;
  RegisterPropertyDefault(0x20099, 77, &i);  // unknown kind: an empty value
  Ref<QulValue> odd = Adopt(GetPropertyDefault(0x20099));
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->GetKind(), kKindEmpty);
}

TEST(RegistryLifetime, TeardownReleasesEveryMetadataOnceAndHandedOutDefaultsSurvive) {
  CreatePropertyRegistry();
  const double d = 2.0;
  RegisterPropertyDefault(0x50001, kKindDouble, &d);
  PropertyMetadata* metadata = GetPropertyRegistry()->Find(0x50001);
  ASSERT_NE(metadata, nullptr);
  metadata->AddRef();
  Ref<QulValue> value = Adopt(GetPropertyDefault(0x50001));
  DestroyPropertyRegistry();
  EXPECT_EQ(metadata->GetRefCount(), 1);
  metadata->Release();
  double out = 0;
  EXPECT_EQ(value->GetDouble(&out), 1);
  EXPECT_EQ(out, 2.0);
  EXPECT_EQ(GetPropertyDefault(0x50001), nullptr);
  EXPECT_EQ(PropertyCategory(kIsVisible), kCategoryFlag);
  EXPECT_EQ(PropertyCategory(kIsMouseOver), kCategoryState);
  EXPECT_EQ(PropertyClassCode(kWidth), 2u);
}

// The layers of one slot, strongest first; each gives Width a value of its own.
enum Layer {
  kAnimation,
  kLocal,
  kLocalExtension,
  kTemplateTrigger,
  kTemplateValue,
  kTemplateBinding,
  kStyleTrigger,
  kStyleSetter,
  kSpare,
  kLayerCount,
};
constexpr double kDefaultWidth = 10.0;

double LayerValue(int layer) {
  return layer + 1.0;
}

// Builds an element whose Width has exactly the layers of `mask`; the templated parent's Tag and the
// element's own Tag are 1, which the trigger conditions test.
class PrecedenceFixture {
 public:
  explicit PrecedenceFixture(unsigned mask) {
    element = Make<TestElement>();
    parent = Make<TestElement>();
    const int32_t one = 1;
    parent->SetValue(kTag, kKindLong, &one);
    element->SetValue(kTag, kKindLong, &one);
    element->SetTemplatedParent(parent.Get());
    auto has = [mask](int layer) { return (mask >> layer) & 1u; };
    auto d = [](int layer) { return LayerValue(layer); };
    if (has(kSpare)) {
      const double v = d(kSpare);
      element->SetSpareValue(kWidth, kKindDouble, &v);
    }
    if (has(kStyleSetter)) element->SetStyleSetter(kWidth, MakeSetter(d(kStyleSetter), styleSetterOwner));
    if (has(kStyleTrigger))
      element->AddStyleTriggerSetter(kWidth, MakeSetter(d(kStyleTrigger), styleTrigger));
    if (has(kTemplateBinding)) {
      const double v = d(kTemplateBinding);
      parent->SetValue(kWidth, kKindDouble, &v);
      auto binding = Make<TemplateBindingExtension>("Width");
      element->SetTemplateBinding(kWidth, binding.Get());
    }
    if (has(kTemplateValue)) {
      const double v = d(kTemplateValue);
      element->loadingTemplate = true;
      element->SetValue(kWidth, kKindDouble, &v);
      element->loadingTemplate = false;
    }
    if (has(kTemplateTrigger))
      element->AddTemplateTriggerSetter(kWidth, MakeSetter(d(kTemplateTrigger), templateTrigger));
    if (has(kLocalExtension)) {
      Ref<QulValue> v = Adopt(QulValue::MakeDouble(d(kLocalExtension)));
      element->SetLocalExtension(kWidth, nullptr, v.Get());
    }
    if (has(kLocal)) {
      const double v = d(kLocal);
      element->SetValue(kWidth, kKindDouble, &v);
    }
    if (has(kAnimation)) {
      const double v = d(kAnimation);
      element->AddAnimation(&timeline, kWidth, kKindDouble, &v);
    }
  }
  ~PrecedenceFixture() {
    Object::Dispose(element.Detach());
    Object::Dispose(parent.Detach());
    Object::Dispose(styleTrigger.Detach());
    Object::Dispose(templateTrigger.Detach());
  }

  Setter* MakeSetter(double value, Ref<Trigger>& owner) {
    auto setter = Make<Setter>();
    setter->SetPropertyName("Width");
    setter->SetValueText(std::to_wstring(value).c_str());
    if (!owner) {
      owner = Make<Trigger>();
      owner->SetCondition("Tag", L"1");
    }
    owner->AddSetter(setter.Get());
    return setter.Get();  // the trigger holds it
  }

  Ref<TestElement> element, parent;
  Ref<Trigger> styleTrigger, templateTrigger, styleSetterOwner;
  Object timeline;
};

// Every combination of layers that can coexist: the local value excludes the local extension, and the
// template value excludes the template binding.
TEST_F(UiTest, PrecedenceOverEveryCombinationOfLayers) {
  int checked = 0;
  for (unsigned mask = 0; mask < (1u << kLayerCount); ++mask) {
    auto has = [mask](int layer) { return (mask >> layer) & 1u; };
    if (has(kLocal) && has(kLocalExtension)) continue;
    if (has(kTemplateValue) && has(kTemplateBinding)) continue;
    double want = kDefaultWidth;
    for (int layer = kLayerCount - 1; layer >= 0; --layer)
      if (has(layer)) want = LayerValue(layer);
    PrecedenceFixture f(mask);
    ASSERT_EQ(f.element->Double(kWidth), want) << "layers 0x" << std::hex << mask;
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

TEST_F(UiTest, TriggerSettersApplyOnlyWhileTheirConditionHolds) {
  // Style trigger tested on the element, template trigger on the templated parent.
  const struct {
    unsigned layers;
    int32_t elementTag;
    int32_t parentTag;
    double want;
  } cases[] = {
      {1u << kStyleTrigger | 1u << kStyleSetter, 1, 0, LayerValue(kStyleTrigger)},
      {1u << kStyleTrigger | 1u << kStyleSetter, 2, 1, LayerValue(kStyleSetter)},
      {1u << kTemplateTrigger | 1u << kSpare, 0, 1, LayerValue(kTemplateTrigger)},
      {1u << kTemplateTrigger | 1u << kSpare, 1, 0, LayerValue(kSpare)},
  };
  for (const auto& c : cases) {
    PrecedenceFixture f(c.layers);
    f.element->SetValue(kTag, kKindLong, &c.elementTag);
    f.parent->SetValue(kTag, kKindLong, &c.parentTag);
    app.RunUpdatePass();
    f.element->InvalidateProperty(kWidth);
    EXPECT_EQ(f.element->Double(kWidth), c.want) << c.layers << " " << c.elementTag << " " << c.parentTag;
  }
}

TEST_F(UiTest, TemplateBindingToAnUnsetSourceFallsThroughToTheStyle) {
  auto parent = Make<TestElement>();
  TestElement* e = Keep(NewElement());
  e->SetTemplatedParent(parent.Get());
  auto binding = Make<TemplateBindingExtension>("Width");
  e->SetTemplateBinding(kWidth, binding.Get());
  EXPECT_EQ(e->Double(kWidth), kDefaultWidth);
  auto setter = Make<Setter>();
  setter->SetPropertyName("Width");
  setter->SetValueText(L"42");
  e->SetStyleSetter(kWidth, setter.Get());
  EXPECT_EQ(e->Double(kWidth), 42.0);
  // Once the parent's Width is set, the binding wins at the next evaluation.
  const double w = 7;
  parent->SetValue(kWidth, kKindDouble, &w);
  e->InvalidateProperty(kWidth);
  EXPECT_EQ(e->Double(kWidth), 7.0);
  Object::Dispose(parent.Detach());
}

TEST_F(UiTest, TemplateBindingReadsTheSourcesValueSetMarkFromItsLastEvaluation) {
  // The parent's Width comes only from a style setter installed since its last evaluation: unset for one
  // evaluation of the bound element, then the parent's change notification brings the value.
  TestElement* parent = Keep(NewElement());
  TestElement* e = Keep(NewElement());
  e->SetTemplatedParent(parent);
  auto binding = Make<TemplateBindingExtension>("Width");
  e->SetTemplateBinding(kWidth, binding.Get());
  e->ConnectTemplateBindings();
  auto setter = Make<Setter>();
  setter->SetPropertyName("Width");
  setter->SetValueText(L"5");
  parent->SetStyleSetter(kWidth, setter.Get());
  EXPECT_EQ(e->Double(kWidth), kDefaultWidth);
  app.RunUpdatePass();
  EXPECT_EQ(e->Double(kWidth), 5.0);
  e->DisconnectTemplateBindings();
  e->SetTemplatedParent(nullptr);
}

TEST_F(UiTest, Animations) {
  TestElement* e = Keep(NewElement());
  Object a, b;
  const double local = 1, va = 2, vb = 3;
  e->SetValue(kWidth, kKindDouble, &local);
  e->AddAnimation(&a, kWidth, kKindDouble, &va);
  EXPECT_EQ(e->Double(kWidth), 2.0);
  e->AddAnimation(&b, kWidth, kKindDouble, &vb);
  EXPECT_EQ(e->Double(kWidth), 3.0);
  e->MoveAnimationLast(&a, kWidth);
  EXPECT_EQ(e->Double(kWidth), 2.0);
  e->ClearAnimatedValue(&a, kWidth);  // the entry stays, without a value
  EXPECT_EQ(e->Double(kWidth), 3.0);
  e->RemoveAnimation(&b, kWidth);
  EXPECT_EQ(e->Double(kWidth), 1.0);
  e->AddAnimation(&b, kWidth, kKindDouble, &vb);
  e->ApplyAnimatedValue(&b, kWidth);
  e->RemoveAnimation(&b, kWidth);
  e->RemoveAnimation(&a, kWidth);
  EXPECT_EQ(e->Double(kWidth), 3.0);  // the animated value became the local value
}

TEST_F(UiTest, DynamicResourceFollowsResourceChanges) {
  TestElement* e = Keep(NewElement());
  EXPECT_EQ(e->SetDynamicResource(kWidth, "w"), 1);
  EXPECT_EQ(e->SetDynamicResource(kWidth, ""), 0);
  EXPECT_EQ(e->Double(kWidth), kDefaultWidth);
  Ref<QulValue> v = Adopt(QulValue::MakeDouble(33));
  e->GetOrCreateResources()->Add("w", v.Get());
  // Not found last time: looked up again at the next evaluation.
  e->InvalidateProperty(kWidth);
  EXPECT_EQ(e->Double(kWidth), 33.0);
  Ref<QulValue> v2 = Adopt(QulValue::MakeDouble(44));
  e->GetOrCreateResources()->Add("w", v2.Get());
  e->InvalidateProperty(kWidth);
  EXPECT_EQ(e->Double(kWidth), 33.0);  // cached until resources change
  e->NotifyResourcesChanged();
  EXPECT_EQ(e->Double(kWidth), 44.0);
  e->ClearValue(kWidth);  // keeps the resource binding
  EXPECT_EQ(e->Double(kWidth), 44.0);
}

TEST_F(UiTest, ChangeNotificationsAreCoalescedAndSkipUnchangedValues) {
  TestElement* e = Keep(NewElement());
  int raised = 0;
  auto counter = Make<Object>();
  e->AddHandler(kEventPropertyChanged, counter.Get(), [](Object*, EventManager*, EventArgs* args) {
    ++*static_cast<int*>(static_cast<TestElement*>(args->GetSource())->GetUserObject());
    Object* s = args->GetSource();
    s->Release();
    s->Release();
  });
  e->SetUserObject(&raised);
  const double a = 1, b = 2, c = 3;
  e->SetValue(kWidth, kKindDouble, &a);
  e->SetValue(kWidth, kKindDouble, &b);
  e->SetValue(kWidth, kKindDouble, &c);
  EXPECT_EQ(app.queues.GetNotificationCount(), 1u);
  app.RunUpdatePass();
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(e->changes, std::vector<PropertyId>{kWidth});
  e->SetValue(kWidth, kKindDouble, &a);
  e->SetValue(kWidth, kKindDouble, &c);
  app.RunUpdatePass();
  EXPECT_EQ(raised, 1);  // back where it started
  // A state property reports a change at every update after an invalidation.
  const int32_t f = 0;
  e->SetValue(kIsMouseOver, kKindBool, &f);
  app.RunUpdatePass();
  e->InvalidateProperty(kIsMouseOver);
  app.RunUpdatePass();
  EXPECT_EQ(raised, 3);
  // An empty-string value never equals the cached one.
  const wchar_t* empty = L"";
  e->SetValue(kText, kKindWString, &empty);
  app.RunUpdatePass();
  e->InvalidateProperty(kText);
  app.RunUpdatePass();
  EXPECT_EQ(raised, 5);
  e->RemoveCallback(kEventPropertyChanged, nullptr);
}

TEST(SlotWithoutOwner, YieldsOnlyStoredValues) {
  auto slot = Adopt(new DependencyProperty(kWidth));
  auto setter = Make<Setter>();
  setter->SetPropertyName("Width");
  setter->SetValueText(L"5");
  slot->SetStyleSetter(setter.Get());
  EXPECT_EQ(slot->ComputeEffectiveValue(), nullptr);
  const double spare = 9;
  slot->SetSpareValue(kKindDouble, &spare);
  Ref<QulValue> v = Adopt(slot->ComputeEffectiveValue());
  double out = 0;
  ASSERT_TRUE(v);
  v->GetDouble(&out);
  EXPECT_EQ(out, 9.0);
  EXPECT_EQ(slot->IsValueSet(), 1);
  // Without an owner a change never becomes pending.
  EXPECT_EQ(slot->Revalidate(), 1);
  EXPECT_FALSE(slot->GetFlags().Test(kSlotChangePending));
  Object::Dispose(slot.Detach());
}

TEST_F(UiTest, BindingsConvertToTheTargetKindAndFollowTheSource) {
  auto scope = Make<NameScope>();
  TestElement* root = Keep(NewElement());
  TestElement* src = Keep(NewElement());
  TestElement* dst = Keep(NewElement());
  src->SetName("src");
  scope->Register("src", src);
  root->SetNameScope(scope.Get());
  dst->SetParent(root);
  const double w = 3.9;
  src->SetValue(kWidth, kKindDouble, &w);
  EXPECT_EQ(dst->ApplyMarkupExtensionTextW(nullptr, kTag, L"{Binding ElementName=src Path=Width}"), 1);
  EXPECT_EQ(dst->ApplyMarkupExtensionTextW(nullptr, kHeight, L"{Binding Path=Text ElementName=src}"), 1);
  RequestBindingResolve(dst);  // the root's resolve reaches its children through the element tree
  app.RunUpdatePass();         // resolves the bindings and registers the targets
  int32_t tag = 0;
  ASSERT_EQ(dst->GetValue(kTag, kKindLong, &tag), 1);
  EXPECT_EQ(tag, 3);
  EXPECT_EQ(dst->Double(kHeight), 0.0);  // a string source gives nothing: the default
  const double w2 = -8.5;
  src->SetValue(kWidth, kKindDouble, &w2);
  app.RunUpdatePass();
  ASSERT_EQ(dst->GetValue(kTag, kKindLong, &tag), 1);
  EXPECT_EQ(tag, -8);
  EXPECT_EQ(src->FindPropertySlot(kWidth)->GetBindingTargetCount(dst, kTag), 1);
}

TEST_F(UiTest, ADisposedBindingTargetIsLetGoAtTheNextChange) {
  TestElement* src = Keep(NewElement());
  auto dst = NewElement();
  src->AddBindingTarget(kWidth, dst.Get(), kHeight);
  src->AddBindingTarget(kWidth, dst.Get(), kHeight);
  EXPECT_EQ(src->FindPropertySlot(kWidth)->GetBindingTargetCount(dst.Get(), kHeight), 2);
  src->RemoveBindingTarget(kWidth, dst.Get(), kHeight);
  EXPECT_EQ(dst->GetRefCount(), 2);
  Ref<TestElement> watch = dst;
  Object::Dispose(dst.Detach());
  EXPECT_EQ(watch->GetRefCount(), 2);  // ours and the source slot's
  const double w = 1;
  src->SetValue(kWidth, kKindDouble, &w);
  app.RunUpdatePass();
  EXPECT_EQ(watch->GetRefCount(), 1);
  EXPECT_EQ(src->FindPropertySlot(kWidth)->GetBindingTargetCount(watch.Get(), kHeight), 0);
}

TEST_F(UiTest, BindingToItsOwnPropertyReadsTheCachedValue) {
  auto scope = Make<NameScope>();
  TestElement* e = Keep(NewElement());
  scope->Register("me", e);
  e->SetNameScope(scope.Get());
  e->ApplyMarkupExtensionTextW(nullptr, kWidth, L"{Binding ElementName=me Path=Width}");
  app.RunUpdatePass();
  EXPECT_EQ(e->Double(kWidth), kDefaultWidth);
}

}  // namespace
}  // namespace uitest
