// Resource dictionaries, merged dictionaries and resource items from markup.
#include <gtest/gtest.h>

#include <string>

#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupNodes.h"
#include "ui/core/ResourceItem.h"
#include "ui/core/Resources.h"
#include "ui/core/tests/TestClasses.h"

namespace uitest {
namespace {

Ref<QulValue> L(int32_t v) {
  return Adopt(QulValue::MakeLong(v));
}

int32_t LongOf(QulValue* v) {
  int32_t out = -999;
  if (v) v->GetLong(&out);
  if (v) v->Release();
  return out;
}

TEST(Dictionaries, KeysAddRemoveAndFind) {
  auto d = Make<Resources>();
  EXPECT_EQ(d->Add("Key", L(1).Get()), 1);
  EXPECT_EQ(d->Add("key", L(2).Get()), 1);
  EXPECT_EQ(d->Add(nullptr, L(3).Get()), 0);
  EXPECT_EQ(d->Add("x", nullptr), 0);
  EXPECT_EQ(LongOf(d->Find("Key")), 1);
  EXPECT_EQ(LongOf(d->Find("key")), 2);
  Ref<QulValue> first = Adopt(d->Find("Key"));
  d->Add("Key", L(5).Get());
  EXPECT_EQ(LongOf(d->Find("Key")), 5);
  EXPECT_EQ(LongOf(first.Detach()), 1);  // the old reference stays usable
  EXPECT_EQ(d->Remove("key"), 1);
  EXPECT_EQ(d->Remove("key"), 0);
  EXPECT_EQ(d->Remove(nullptr), 0);
  EXPECT_EQ(d->Find(nullptr), nullptr);
  // An object is wrapped; FindObject unwraps it, and hands a plain value out as itself.
  auto object = Make<Object>();
  d->Add("obj", object.Get());
  Object* out = nullptr;
  ASSERT_EQ(d->FindObject("obj", &out), 1);
  EXPECT_EQ(out, object.Get());
  out->Release();
  Ref<QulValue> dbl = Adopt(QulValue::MakeDouble(1.5));
  d->Add("d", dbl.Get());
  ASSERT_EQ(d->FindObject("d", &out), 1);
  EXPECT_EQ(out, dbl.Get());
  out->Release();
  EXPECT_EQ(d->FindObject("none", &out), 0);
  EXPECT_EQ(d->FindObject("d", nullptr), 0);
}

TEST(Dictionaries, MergedDictionariesInOrderDepthFirst) {
  auto top = Make<Resources>(), m1 = Make<Resources>(), m2 = Make<Resources>(), inner = Make<Resources>();
  top->Add("own", L(0).Get());
  m1->Add("own", L(1).Get());
  inner->Add("k", L(11).Get());
  m2->Add("k", L(2).Get());
  m1->InsertMerged(0, inner.Get());
  EXPECT_EQ(top->InsertMerged(100, m1.Get()), 1);  // appends
  EXPECT_EQ(top->InsertMerged(-1, m2.Get()), 1);
  EXPECT_EQ(top->InsertMerged(0, nullptr), 0);
  EXPECT_EQ(LongOf(top->Find("own")), 0);
  EXPECT_EQ(LongOf(top->Find("k")), 11);  // m1's own merged dictionary comes before m2
  Ref<Resources> at = Adopt(top->GetMergedAt(1));
  EXPECT_EQ(at.Get(), m2.Get());
  EXPECT_EQ(top->GetMergedAt(2), nullptr);
  EXPECT_EQ(top->RemoveMerged(m1.Get(), 1), 1);
  EXPECT_EQ(m1->GetLifeState(), kLifeCleared);  // disposed, though we still hold it
  EXPECT_EQ(top->RemoveMerged(m1.Get(), 0), 0);
  EXPECT_EQ(LongOf(top->Find("k")), 2);
}

TEST(Dictionaries, AMergeCycleEndsTheSearch) {
  auto a = Make<Resources>(), b = Make<Resources>();
  a->InsertMerged(0, b.Get());
  b->InsertMerged(0, a.Get());
  a->InsertMerged(1, a.Get());
  EXPECT_EQ(a->Find("missing"), nullptr);
  b->Add("k", L(4).Get());
  EXPECT_EQ(LongOf(a->Find("k")), 4);
  // Break the cycle so both can go.
  a->RemoveMerged(b.Get(), 0);
  a->RemoveMerged(a.Get(), 0);
  b->RemoveMerged(a.Get(), 0);
}

class ResourceMarkup : public UiTest {
 protected:
  Ref<Resources> Load(const char* xml) {
    MarkupDoc doc(xml);
    auto dict = Make<Resources>();
    loader.SetBaseFolder(L"/opt/app/UI");
    LoadResourcesNode(&loader, doc.root, dict.Get());
    EXPECT_EQ(loader.GetResourcesDepth(), 0u);
    return dict;
  }
  MarkupLoader loader;
};

TEST_F(ResourceMarkup, ItemsBecomeValues) {
  const std::string forty(40, 'e');
  const std::string xml = R"(<R>
      <Double Key="d">1.5</Double>
      <Long Key="l">#10</Long>
      <Dword Key="c">#FF00FF00</Dword>
      <Boolean Key="b">TRUE</Boolean>
      <String Key="s">hello</String>
      <CUIPath Key="p">img\a.png</CUIPath>
      <DPoint Key="pt">3,4</DPoint>
      <DRect Key="r">1,,2</DRect>
      <Double Key="empty"></Double>
      <Double>2.5</Double>
      <double Key="lower">3</double>
      <TestElement Key=")" +
                          forty + R"(" Width="5"/>
      <TestElement Width="6"/>
      <NoFactory Key="nf"/>
    </R>)";
  auto dict = Load(xml.c_str());
  auto get = [&](const char* key) { return Adopt(dict->Find(key)); };
  double d = 0;
  ASSERT_TRUE(get("d"));
  get("d")->GetDouble(&d);
  EXPECT_EQ(d, 1.5);
  int32_t l = 0;
  get("l")->GetLong(&l);
  EXPECT_EQ(l, 16);
  uint32_t c = 0;
  get("c")->GetDword(&c);
  EXPECT_EQ(c, 0xFF00FF00u);
  int32_t b = 0;
  get("b")->GetBool(&b);
  EXPECT_EQ(b, 1);
  const wchar_t* s = nullptr;
  get("s")->GetWString(&s);
  EXPECT_EQ(std::wstring(s), L"hello");
  get("p")->GetWString(&s);
  EXPECT_EQ(std::wstring(s), L"/opt/app/UI/img/a.png");
  DRect r{};
  get("r")->Get(kKindRect, &r);
  EXPECT_EQ(r.top, 2.0);
  EXPECT_FALSE(get("empty"));
  EXPECT_FALSE(get("lower"));  // node names are case-sensitive
  EXPECT_FALSE(get("nf"));
  // The keyed element is found by the full 40-character key, which lookups cut to 31 as well.
  Object* o = nullptr;
  ASSERT_EQ(dict->FindObject(forty.c_str(), &o), 1);
  auto* e = dynamic_cast<TestElement*>(o);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Double(kWidth), 5.0);
  dict->Remove(forty.c_str());
  Object::Dispose(o);
  EXPECT_EQ(dict->GetCount(), 8u);
  ResourceItem* item = nullptr;
  EXPECT_EQ(CreateResourceItem(L"Unknown", &item), 0);
  EXPECT_EQ(CreateResourceItem(nullptr, &item), 0);
  EXPECT_EQ(CreateResourceItem(L"Long", nullptr), 0);
}

TEST_F(ResourceMarkup, LaterEntriesSeeEarlierOnesWhileLoading) {
  app.resources = Make<Resources>();
  app.resources->Add("appOnly", L(7).Get());
  auto dict = Load(R"(<R>
      <Double Key="w">4</Double>
      <Style Key="s"><Setter Property="Width" Value="{StaticResource w}"/>
                     <Setter Property="Tag" Value="{StaticResource appOnly}"/></Style>
    </R>)");
  TestElement* e = Keep(NewElement());
  Object* o = nullptr;
  ASSERT_EQ(dict->FindObject("s", &o), 1);
  Ref<Style> style = Adopt(dynamic_cast<Style*>(o));
  style->Apply(e);
  EXPECT_EQ(e->Double(kWidth), 4.0);
  int32_t tag = 0;
  e->GetValue(kTag, kKindLong, &tag);
  EXPECT_EQ(tag, 7);
}

TEST_F(ResourceMarkup, LoaderAttributesAndFolder) {
  MarkupDoc doc(R"(<N a="x" Empty="">text</N>)");
  loader.SetCurrentNode(doc.root);
  std::wstring w = L"keep";
  EXPECT_EQ(loader.GetAttribute(w, L"missing"), 0);
  EXPECT_EQ(w, L"keep");
  EXPECT_EQ(loader.GetAttribute(w, L"Empty"), 1);
  EXPECT_EQ(w, L"");
  std::string n;
  EXPECT_EQ(loader.GetAttributeA(n, L"a"), 1);
  EXPECT_EQ(n, "x");
  EXPECT_EQ(loader.GetNodeText(w), 1);
  EXPECT_EQ(w, L"text");
  wchar_t buf[8];
  EXPECT_EQ(loader.GetBaseFolder(buf, 8), 0);  // no folder yet
  loader.SetBaseFolder(L"/a/long/folder");
  EXPECT_EQ(loader.GetBaseFolder(buf, 8), 1);
  EXPECT_EQ(std::wstring(buf), L"/a/long");
  EXPECT_EQ(loader.GetBaseFolder(buf, 1), 0);
  EXPECT_EQ(loader.GetBaseFolder(nullptr, 8), 0);
  loader.SetCurrentNode(MyApp::CMBXmlNode());
  EXPECT_EQ(loader.GetAttribute(w, L"a"), 0);
  EXPECT_EQ(loader.GetNodeText(w), 0);
}

}  // namespace
}  // namespace uitest
