// The markup-extension grammar, extension evaluation and name scopes.
#include <gtest/gtest.h>

#include <string>

#include "foundation/StringUtils.h"
#include "ui/core/MarkupExtension.h"
#include "ui/core/NameScope.h"
#include "ui/core/tests/TestClasses.h"

namespace uitest {
namespace {

// The keyword is matched with its case and ends with exactly one space. For resources, everything
// up to the final brace is the name, so a second space, a trailing space or an inner brace stays
// in it. In a binding only spaces separate the parts: "a, Path=b" yields the element name "a,"
// with its comma. When Path is given twice the last one wins, and an empty Path leaves the binding
// without a name.
TEST(ExtensionGrammar, ParsesExactlyTheFourKeywords) {
  const struct {
    const wchar_t* text;
    int32_t kind;      // 0: not an extension
    const char* name;  // null: no name
    const char* element;
  } cases[] = {
      {L"{StaticResource k}", kExtensionStaticResource, "k", nullptr},
      {L"{StaticResource  k}", kExtensionStaticResource, " k", nullptr},
      {L"{StaticResource k }", kExtensionStaticResource, "k ", nullptr},
      {L"{StaticResource }", kExtensionStaticResource, "", nullptr},
      {L"{DynamicResource a}b}", kExtensionDynamicResource, "a}b", nullptr},
      {L"{TemplateBinding Foreground}", kExtensionTemplateBinding, "Foreground", nullptr},
      {L"{Binding ElementName=a, Path=b}", kExtensionBinding, "b", "a,"},
      {L"{Binding Path=b ElementName=a}", kExtensionBinding, "b", "a"},
      {L"{Binding  Path=p}", kExtensionBinding, "p", ""},
      {L"{Binding Path= ElementName=a}", kExtensionBinding, nullptr, "a"},
      {L"{Binding Path=x Path=y ElementName=}", kExtensionBinding, "y", ""},
      {L"{Binding }", kExtensionBinding, nullptr, ""},
      {L"{StaticResource}", 0, nullptr, nullptr},
      {L"{staticresource k}", 0, nullptr, nullptr},
      {L"{ StaticResource k}", 0, nullptr, nullptr},
      {L"{Other k}", 0, nullptr, nullptr},
      {L"StaticResource k", 0, nullptr, nullptr},
      {L"{StaticResource k", 0, nullptr, nullptr},
      {L"{}", 0, nullptr, nullptr},
      {L"", 0, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    // The narrow text is derived from the wide one, so both parsers are held to the same row.
    const std::string narrow = MyApp::WideToUtf8(c.text);
    for (int form = 0; form < 2; ++form) {
      Ref<MarkupExtension> e =
          Adopt(form == 0 ? MarkupExtension::ParseW(c.text) : MarkupExtension::Parse(narrow.c_str()));
      SCOPED_TRACE(narrow + (form ? " (narrow)" : " (wide)"));
      if (!c.kind) {
        EXPECT_FALSE(e);
        continue;
      }
      ASSERT_TRUE(e);
      EXPECT_EQ(e->GetExtensionKind(), c.kind);
      if (c.name) {
        EXPECT_STREQ(e->GetName(), c.name);
      } else {
        // A null name in the table means that no name was stored at all. Rows with "" compare the
        // text instead.
        EXPECT_EQ(e->HasName(), 0);
      }
      if (c.element) {
        // The cast is valid because only rows of the Binding kind give an element name.
        EXPECT_STREQ(static_cast<Binding*>(e.Get())->GetElementName(), c.element);
      }
    }
  }
  EXPECT_EQ(MarkupExtension::Parse(nullptr), nullptr);
  EXPECT_EQ(MarkupExtension::ParseW(nullptr), nullptr);
}

// Keys of 200 and 300 characters both end up with 127, through the wide and the narrow parser.
TEST(ExtensionGrammar, LongNamesAreCutTo127AndWideNamesBecomeNarrow) {
  const std::wstring key(200, L'k');
  Ref<MarkupExtension> e = Adopt(MarkupExtension::ParseW((L"{DynamicResource " + key + L"}").c_str()));
  EXPECT_EQ(std::string(e->GetName()), std::string(127, 'k'));
  Ref<MarkupExtension> n =
      Adopt(MarkupExtension::Parse(("{StaticResource " + std::string(300, 'n') + "}").c_str()));
  EXPECT_EQ(std::string(n->GetName()).size(), 127u);
  // U+00E9 is one wide character but two bytes in UTF-8, C3 A9, and names are kept in the narrow
  // form.
  Ref<MarkupExtension> accent = Adopt(MarkupExtension::ParseW(L"{StaticResource \u00e9}"));
  EXPECT_STREQ(accent->GetName(), "\xc3\xa9");
  // The pooled kinds and the heap-allocated binding are all released cleanly.
  Ref<MarkupExtension> b = Adopt(MarkupExtension::ParseW(L"{Binding ElementName=\u00e9 Path=x}"));
  EXPECT_STREQ(static_cast<Binding*>(b.Get())->GetElementName(), "\xc3\xa9");
}

using Evaluation = UiTest;

TEST_F(Evaluation, ConvertsTheSourceToTheTargetsRegisteredKind) {
  TestElement* src = Keep(NewElement());
  const double w = 2.75;
  src->SetValue(kWidth, kKindDouble, &w);
  // Each call builds a fresh binding whose first reference is taken over by Adopt. The temporary
  // lives until the end of the full expression, long enough for Evaluate.
  auto path = [](const char* name) {
    auto b = Adopt(new Binding);
    b->SetName(name);
    return b;
  };
  // The marker -1 is neither of the answers 0 and 1, so a call that does not write the flag can be
  // told apart.
  int32_t isSet = -1;
  // The result takes the kind registered for the target, not that of the source: the double 2.75
  // read for the integer Tag becomes 2, cut and not rounded.
  Ref<QulValue> v = Adopt(path("Width")->Evaluate(src, kTag, &isSet));
  ASSERT_TRUE(v);
  EXPECT_EQ(isSet, 1);
  int32_t tag = 0;
  EXPECT_EQ(v->GetLong(&tag), 1);
  EXPECT_EQ(tag, 2);
  // Text exists on the source but was never set, so the flag is written as 0 even though the
  // conversion yields nothing.
  EXPECT_EQ(path("Text")->Evaluate(src, kWidth, &isSet), nullptr);  // string to double: nothing
  EXPECT_EQ(isSet, 0);
  isSet = -1;
  EXPECT_EQ(path("Nope")->Evaluate(src, kWidth, &isSet), nullptr);
  EXPECT_EQ(isSet, -1);                                                   // untouched
  // The target's default supplies the kind to convert to, so a target without one gets no value. A
  // null flag pointer is accepted.
  EXPECT_EQ(path("Width")->Evaluate(src, kNoDefault, nullptr), nullptr);  // target without a default
  EXPECT_EQ(path("Width")->Evaluate(nullptr, kWidth, nullptr), nullptr);
}

TEST(NameScopes, RegisterUnregisterAndFind) {
  auto scope = Make<NameScope>();
  auto a = Make<TestElement>(), b = Make<TestElement>();
  EXPECT_EQ(scope->Register("", a.Get()), 0);
  EXPECT_EQ(scope->Register(nullptr, a.Get()), 0);
  EXPECT_EQ(scope->Register("x", nullptr), 0);
  EXPECT_EQ(scope->Register("x", a.Get()), 1);
  // The name is taken by a live object, so the second one is refused and the first keeps it.
  EXPECT_EQ(scope->Register("x", b.Get()), 0);
  Ref<DependencyObject> found = Adopt(scope->Find("x"));
  EXPECT_EQ(found.Get(), a.Get());
  // Unregister needs both the name and its owner. Passing another object removes nothing.
  EXPECT_EQ(scope->Unregister("x", b.Get()), 0);
  EXPECT_EQ(scope->GetCount(), 1u);
  scope->Clear();  // a scope's Clear keeps its entries
  EXPECT_EQ(scope->GetCount(), 1u);
  // Three references: the test's own, the scope's entry and the one returned by Find.
  EXPECT_EQ(a->GetRefCount(), 3);
  Ref<Object> copy = Adopt(scope->Clone());
  // A clone starts empty, so the names stay with the original scope.
  EXPECT_EQ(static_cast<NameScope*>(copy.Get())->GetCount(), 0u);
  found = nullptr;
  scope = nullptr;  // destroying it releases the entries
  EXPECT_EQ(a->GetRefCount(), 1);
  Object::Dispose(a.Detach());
  Object::Dispose(b.Detach());
}

// The scope's entry keeps the disposed object in memory, but Find treats it as absent and Register
// may reuse its name. The count of 1 below shows that the old entry was replaced, not joined by a
// second.
TEST(NameScopes, ADisposedObjectIsNotFoundAndFreesItsName) {
  auto scope = Make<NameScope>();
  auto a = Make<TestElement>(), b = Make<TestElement>();
  scope->Register("x", a.Get());
  Object::Dispose(a.Detach());
  EXPECT_EQ(scope->Find("x"), nullptr);
  EXPECT_EQ(scope->Register("x", b.Get()), 1);
  Ref<DependencyObject> found = Adopt(scope->Find("x"));
  EXPECT_EQ(found.Get(), b.Get());
  EXPECT_EQ(scope->GetCount(), 1u);
  found = nullptr;
  scope = nullptr;
  Object::Dispose(b.Detach());
}

TEST(NameScopes, CurrentScopeNestsAndInnerScopesDoNotSeeOuterNames) {
  auto outer = Make<NameScope>(), inner = Make<NameScope>();
  // SetCurrentNameScope returns the scope it replaces, which lets a caller nest scopes and restore
  // the previous one afterwards.
  EXPECT_EQ(SetCurrentNameScope(outer.Get()), nullptr);
  EXPECT_EQ(SetCurrentNameScope(inner.Get()), outer.Get());
  EXPECT_EQ(SetCurrentNameScope(outer.Get()), inner.Get());
  EXPECT_EQ(SetCurrentNameScope(nullptr), outer.Get());
  auto window = Make<TestElement>(), instance = Make<TestElement>(), part = Make<TestElement>();
  window->SetNameScope(outer.Get());
  instance->SetNameScope(inner.Get());
  instance->SetParent(window.Get());
  part->SetParent(instance.Get());
  outer->Register("title", window.Get());
  inner->Register("part", part.Get());
  // The search stops at the nearest scope, here the one on the instance. "title" sits in the
  // window's scope further up and stays hidden, which keeps names inside a template instance apart
  // from those around it.
  EXPECT_EQ(part->FindName("title"), nullptr);
  Ref<DependencyObject> p = Adopt(part->FindName("part"));
  EXPECT_EQ(p.Get(), part.Get());
  p = nullptr;
  // Children are disposed before their parents, so each parent is still alive when its child is
  // cleared.
  for (auto* e : {part.Detach(), instance.Detach(), window.Detach()}) Object::Dispose(e);
}

}  // namespace
}  // namespace uitest
