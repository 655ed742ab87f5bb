// Setters and styles, from markup and built by hand.
#include <gtest/gtest.h>

#include <string>

#include "ui/core/MarkupExtension.h"
#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupNodes.h"
#include "ui/core/Resources.h"
#include "ui/core/Setter.h"
#include "ui/core/Style.h"
#include "ui/core/tests/TestClasses.h"

namespace uitest {
namespace {

// Fixture with one loader per test, so the base folder LoadResources sets stays in force for the
// rest of that test. Tests fetch a loaded style by key through StyleOf and judge it by what Apply
// does to a TestElement.
class Styles : public UiTest {
 protected:
  // Loads a resources document into a fresh dictionary.
  Ref<Resources> LoadResources(const char* xml) {
    // The parsed document is a local of this call, so a test works with what loading stored in the
    // dictionary, not with markup nodes.
    MarkupDoc doc(xml);
    auto dict = Make<Resources>();
    // Must be set before the nodes load, because a setter with AppendPath joins its text to this
    // folder while loading. There is no trailing slash here; the join supplies one.
    loader.SetBaseFolder(L"/opt/app/UI");
    LoadResourcesNode(&loader, doc.root, dict.Get());
    return dict;
  }
  Ref<Style> StyleOf(Resources* dict, const char* key) {
    Object* o = nullptr;
    if (!dict->FindObject(key, &o)) return Ref<Style>();
    // The lookup hands out a reference, which held drops on return, so the Ref built from the same
    // pointer takes one of its own. An object of another class casts to null and looks like a
    // missing key.
    Ref<Object> held = Adopt(o);
    return Ref<Style>(dynamic_cast<Style*>(o));
  }
  MarkupLoader loader;
};

// A style is stored under its Key or, without one, under its TargetType followed by "Default". The
// second Button style has a Key and so is found as "k".
TEST_F(Styles, KeyRule) {
  auto dict = LoadResources(R"(<R>
    <Style TargetType="Button"><Setter Property="Width" Value="1"/></Style>
    <Style TargetType="ATargetTypeOfTwentySixChars"/>
    <Style Key="k" TargetType="Button"/>
    <Style/>
  </R>)");
  EXPECT_TRUE(StyleOf(dict.Get(), "ButtonDefault"));
  EXPECT_TRUE(StyleOf(dict.Get(), "k"));
  // "ATargetTypeOfTwentySixCharsDefault" is cut to 31 characters; lookups cut the same way.
  Ref<Style> longKey = StyleOf(dict.Get(), "ATargetTypeOfTwentySixCharsDefault");
  ASSERT_TRUE(longKey);
  // The type name and the suffix make 34 characters; the cut at 31 drops three and leaves "Defa"
  // of "Default".
  EXPECT_STREQ(longKey->GetKey(), "ATargetTypeOfTwentySixCharsDefa");
  EXPECT_EQ(dict->GetCount(), 3u);  // the style with neither key nor target type is not stored
}

// The chain is top, mid, base, with the link to mid written as a nested node and the link to base
// as an attribute. Width has the candidates 4, 3, 2 and 1, and the last setter of top itself wins;
// Height is set in base alone and arrives through two links.
TEST_F(Styles, OwnSettersBeatBasedOnAndLaterSettersWin) {
  auto dict = LoadResources(R"(<R>
    <Style Key="base"><Setter Property="Width" Value="1"/><Setter Property="Height" Value="5"/></Style>
    <Style Key="mid" BasedOn="base"><Setter Property="Width" Value="2"/></Style>
    <Style Key="top">
      <Style.BasedOn><BasedOn Value="{StaticResource mid}"/></Style.BasedOn>
      <Setter Property="Width" Value="3"/><Setter Property="Width" Value="4"/>
      <Setter Property="Unknown" Value="9"/>
    </Style>
    <Style Key="unknownOnly"><Setter Property="Unknown" Value="9"/></Style>
  </R>)");
  TestElement* e = Keep(NewElement());
  Ref<Style> top = StyleOf(dict.Get(), "top");
  ASSERT_TRUE(top);
  // Two properties get values, yet the result is 1, so it is no count of properties. The setter
  // for an unknown property does not spoil the result here, but a style with nothing else returns
  // 0.
  EXPECT_EQ(top->Apply(e), 1);
  EXPECT_EQ(e->Double(kWidth), 4.0);
  EXPECT_EQ(e->Double(kHeight), 5.0);
  TestElement* f = Keep(NewElement());
  EXPECT_EQ(StyleOf(dict.Get(), "unknownOnly")->Apply(f), 0);
  EXPECT_EQ(top->Apply(nullptr), 0);
}

TEST_F(Styles, ABasedOnChainThatComesBackStopsInsteadOfRecursing) {
  auto a = Make<Style>();
  auto b = Make<Style>();
  auto setter = Make<Setter>();
  setter->SetPropertyName("Width");
  setter->SetValueText(L"6");
  a->AddSetter(setter.Get());
  // Built by hand: a based on b, b based on a.
  auto dict = Make<Resources>();
  dict->Add("a", a.Get());
  dict->Add("b", b.Get());
  // AddBasedOn takes a key, and ResolveBasedOn looks it up through the loader. Both styles must
  // therefore be resolved between this push and the pop below.
  loader.PushResources(dict.Get());
  a->AddBasedOn("b");
  b->AddBasedOn("a");
  a->ResolveBasedOn(&loader);
  b->ResolveBasedOn(&loader);
  loader.PopResources();
  TestElement* e = Keep(NewElement());
  EXPECT_EQ(a->Apply(e), 1);
  // The style b has no setter of its own and reports 0 on an element that a has already been
  // applied to; Width keeps the 6 from a.
  EXPECT_EQ(b->Apply(e), 0);
  EXPECT_EQ(e->Double(kWidth), 6.0);
  // The dictionary lets go first, leaving the styles held by the test and by each other. Detach
  // then passes the test's references to Dispose, so the Refs do not release them again.
  dict = nullptr;
  // Disposing breaks the cycle the two styles hold on each other.
  Object::Dispose(a.Detach());
  Object::Dispose(b.Detach());
}

TEST_F(Styles, SetterValuesFromResources) {
  // The application's dictionary must hold "w" before the document loads, since a StaticResource
  // is resolved during the load.
  app.resources = Make<Resources>();
  Ref<QulValue> early = Adopt(QulValue::MakeDouble(11));
  app.resources->Add("w", early.Get());
  auto dict = LoadResources(R"(<R>
    <Style Key="s">
      <Setter Property="Width" Value="{StaticResource w}"/>
      <Setter Property="Height" Value="{DynamicResource w}"/>
      <Setter Property="Tag" Value="{TemplateBinding Tag}"/>
      <Setter Property="Text" Value="{Binding Path=Text}"/>
      <Setter Property="Margin" Value="{StaticResource missing}"/>
    </Style>
  </R>)");
  Ref<QulValue> later = Adopt(QulValue::MakeDouble(22));
  // Adding under an existing key makes later lookups find the new value. The style is applied
  // after this, so a static and a dynamic reference to the same key now differ, 11 against 22.
  app.resources->Add("w", later.Get());
  TestElement* e = Keep(NewElement());
  StyleOf(dict.Get(), "s")->Apply(e);
  EXPECT_EQ(e->Double(kWidth), 11.0);   // resolved at load
  EXPECT_EQ(e->Double(kHeight), 22.0);  // looked up at evaluation
  // Starts at a value that neither the default nor the parser would give, so a read that wrote
  // nothing would show. The text and margin reads below start from such markers too.
  int32_t tag = -1;
  ASSERT_EQ(e->GetValue(kTag, kKindLong, &tag), 1);
  EXPECT_EQ(tag, 0);  // dropped at load: the class parses empty text
  const wchar_t* text = L"unchanged";
  e->GetValue(kText, kKindWString, &text);
  EXPECT_EQ(text, nullptr);  // no value from empty text: the empty default
  DRect margin{1, 1, 1, 1};
  ASSERT_EQ(e->GetValue(kMargin, kKindRect, &margin), 1);
  // A StaticResource that finds nothing leaves the property at zeros and does not stop the rest of
  // the style from loading.
  EXPECT_EQ(margin.left, 0.0);
  // The dynamic value is looked up again at every evaluation of the property.
  Ref<QulValue> latest = Adopt(QulValue::MakeDouble(33));
  app.resources->Add("w", latest.Get());
  // Both properties are evaluated again at the next read. Height finds 33, while the setter for
  // Width still carries the 11 it got at load, so invalidating does not refresh a static
  // reference.
  e->InvalidateProperty(kHeight);
  e->InvalidateProperty(kWidth);
  EXPECT_EQ(e->Double(kHeight), 33.0);
  EXPECT_EQ(e->Double(kWidth), 11.0);
}

TEST_F(Styles, AppendPathJoinsTheMarkupFolder) {
  auto dict = LoadResources(R"(<R><Style Key="s">
      <Setter Property="Text" Value="img/a.png" AppendPath="true"/>
      <Setter Property="FontFamily" Value="{DynamicResource f}" AppendPath="true"/>
      <Setter Property="Tag" Value="7" AppendPath="no"/>
    </Style></R>)");
  Ref<Style> s = StyleOf(dict.Get(), "s");
  // GetAt hands out a reference, hence the Adopt. Setters keep the order of the markup.
  Ref<Setter> first = Adopt(s->GetSetters()->GetAt(0));
  EXPECT_EQ(std::wstring(first->GetValueText()), L"/opt/app/UI/img/a.png");
  Ref<Setter> second = Adopt(s->GetSetters()->GetAt(1));
  // An extension leaves the setter without text, and the folder is not put in front of nothing,
  // even with AppendPath on.
  EXPECT_EQ(std::wstring(second->GetValueText()), L"");
  Ref<Setter> third = Adopt(s->GetSetters()->GetAt(2));
  EXPECT_EQ(std::wstring(third->GetValueText()), L"7");
  // An index past the end gives null; the three setters sit at 0 to 2.
  EXPECT_EQ(s->GetSetters()->GetAt(3), nullptr);
}

TEST_F(Styles, KeywordPropertiesParseThroughTheClass) {
  auto dict = LoadResources(R"(<R><Style Key="s"><Setter Property="Align" Value="Center"/></Style>
                                  <Style Key="bad"><Setter Property="Align" Value="Middle"/></Style></R>)");
  TestElement* e = Keep(NewElement());
  StyleOf(dict.Get(), "s")->Apply(e);
  // The index of "Center" in the word list Left, Right, Center that TestElement::ParseValue
  // searches.
  EXPECT_EQ(e->Dword(kAlign), 2u);
  TestElement* f = Keep(NewElement());
  StyleOf(dict.Get(), "bad")->Apply(f);
  EXPECT_EQ(f->Dword(kAlign), 0u);  // unknown keyword: no value, the default
}

TEST_F(Styles, TargetCidIsKeptAndSettersCopy) {
  auto dict = LoadResources(R"(<R><Style Key="s" TargetCID="#20" TargetType="X"/></R>)");
  // Text after "#" is read as hexadecimal, so "#20" is 32, not 20.
  EXPECT_EQ(StyleOf(dict.Get(), "s")->GetTargetCID(), 0x20u);
  auto setter = Make<Setter>();
  setter->SetTargetName("part");
  setter->SetPropertyName("Width");
  setter->SetValueText(L"3");
  EXPECT_EQ(setter->HasTargetAndValue(), 1);
  Ref<Object> copy = Adopt(setter->Clone());
  auto* c = dynamic_cast<Setter*>(copy.Get());
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->GetTargetName(), "part");
  EXPECT_EQ(std::wstring(c->GetValueText()), L"3");
  // Without an element there is no class to parse the text "3", and the result is null.
  EXPECT_EQ(c->GetValue(nullptr), nullptr);
}

}  // namespace
}  // namespace uitest
