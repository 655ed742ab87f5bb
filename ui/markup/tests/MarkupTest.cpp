// The markup loader over element, resource and application files; the factory table; the bootstrap's
// class tables.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <typeinfo>

#include "platform/Text.h"
#include "platform/tests/TempDir.h"
#include "ui/controls/Button.h"
#include "ui/controls/ContentPresenter.h"
#include "ui/controls/Edit2.h"
#include "ui/controls/EditPresenter.h"
#include "ui/controls/Grid.h"
#include "ui/controls/Image.h"
#include "ui/controls/Menu.h"
#include "ui/controls/ScrollBar.h"
#include "ui/controls/ScrollPanel.h"
#include "ui/controls/TextBlock.h"
#include "ui/core/NameScope.h"
#include "ui/core/Resources.h"
#include "ui/core/Templates.h"
#include "ui/display/FadeInOut.h"
#include "ui/display/ImageFileService.h"
#include "ui/display/MultiplyAlpha.h"
#include "ui/display/NineBlockImage.h"
#include "ui/display/PhotoViewer.h"
#include "ui/display/TileImage.h"
#include "ui/display/tests/PatternLayer.h"
#include "ui/input/ClipBoard.h"
#include "ui/input/Edit.h"
#include "ui/input/SelfDraw.h"
#include "ui/input/browser/EmbedWebBrowser.h"
#include "ui/input/carousel/Turner.h"
#include "ui/input/dragdrop/DragDropSession.h"
#include "ui/input/dragdrop/SystemDragSession.h"
#include "ui/input/list/ListCtrl.h"
#include "ui/input/panels/DockPanel.h"
#include "ui/input/panels/FillPanels.h"
#include "ui/input/panels/Panel.h"
#include "ui/input/panels/SmallContainers.h"
#include "ui/input/panels/WrapPanel.h"
#include "ui/input/tree/TreeCtrl.h"
#include "ui/items/ComboBox.h"
#include "ui/items/MultiTemplateGrid.h"
#include "ui/items/TemplateGrid.h"
#include "ui/markup/ElementFactories.h"
#include "ui/markup/MarkupFile.h"
#include "ui/markup/tests/CompositingScene.h"
#include "ui/markup/tests/MarkupFixture.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/ElementIds.h"
#include "ui/window/ToolTips.h"
#include "ui/window/tests/RenderScene.h"
#include "ui/window/tests/UiWindowFixture.h"

namespace uiwin {
namespace {

template <class T>
bool Makes(Element* made) {
  return made && typeid(*made) == typeid(T);
}

TEST_F(MarkupTest, FactoryTableIsSortedAndFindsOnlyExactNames) {
  // Every row in stored order, with the class its factory makes.
  const struct {
    const char* name;
    bool (*makes)(Element*);
  } expected[] = {
      {"Button", &Makes<Button>},
      {"Canvas", &Makes<Canvas>},
      {"CheckBox", &Makes<CheckBox>},
      {"ClipBoard", &Makes<ClipBoard>},
      {"ComboBox", &Makes<ComboBox>},
      {"ContentPresenter", &Makes<ContentPresenter>},
      {"DockPanel", &Makes<DockPanel>},
      {"Edit", &Makes<Edit>},
      {"Edit2", &Makes<Edit2>},
      {"EditPresenter", &Makes<EditPresenter>},
      {"EmbedWebBrowser", &Makes<EmbedWebBrowser>},
      {"FadeInOut", &Makes<FadeInOut>},
      {"Grid", &Makes<Grid>},
      {"Image", &Makes<Image>},
      {"ItemContentPresenter", &Makes<ItemContentPresenter>},
      {"LCContentPresenter", &Makes<LCContentPresenter>},
      {"LeafPanel", &Makes<LeafPanel>},
      {"ListCtrl", &Makes<ListCtrl>},
      {"ListHeadPanel", &Makes<ListHeadPanel>},
      {"MTGContentPresenter", &Makes<MTGContentPresenter>},
      {"Menu", &Makes<QulMenu>},
      {"MenuItem", &Makes<QulMenuItem>},
      {"MultiTemplateGrid", &Makes<MultiTemplateGrid>},
      {"MultiplyAlpha", &Makes<MultiplyAlpha>},
      {"NineBlockImage", &Makes<NineBlockImage>},
      {"NodePanel", &Makes<NodePanel>},
      {"OverlayPanel", &Makes<PubQuillon::OverlayPanel>},
      {"Panel", &Makes<Panel>},
      {"PhotoViewer", &Makes<PhotoViewer>},
      {"SPContentPresenter", &Makes<SPContentPresenter>},
      {"ScrollBar", &Makes<ScrollBar>},
      {"ScrollPanel", &Makes<ScrollPanel>},
      {"SelfDraw", &Makes<SelfDraw>},
      {"Separator", &Makes<Separator>},
      {"TGContentPresenter", &Makes<TGContentPresenter>},
      {"TGLineSelectBar", &Makes<TGLineSelectBar>},
      {"TemplateGrid", &Makes<TemplateGrid>},
      {"TextBlock", &Makes<TextBlock>},
      {"TileImage", &Makes<TileImage>},
      {"TreeCtrl", &Makes<TreeCtrl>},
      {"TreeCtrlContentPresenter", &Makes<TreeCtrlContentPresenter>},
      {"Turner", &Makes<Turner>},
      {"WrapPanel", &Makes<WrapPanel>},
  };
  size_t n = 0;
  const ElementFactoryRow* rows = GetElementFactoryTable(&n);
  ASSERT_EQ(n, std::size(expected));
  for (size_t i = 0; i < n; ++i) {
    EXPECT_STREQ(rows[i].name, expected[i].name) << i;
    if (i > 0) {
      EXPECT_LT(std::strcmp(rows[i - 1].name, rows[i].name), 0) << i;
    }
    Owned<Element> made(CreateElementByTypeName(expected[i].name));
    EXPECT_TRUE(expected[i].makes(made.Get())) << expected[i].name;
  }
  Owned<Element> pv(CreateElementByTypeName("PhotoViewer"));
  EXPECT_NE(dynamic_cast<PhotoViewer*>(pv.Get()), nullptr);
  for (const char* bad : {"", "photoviewer", "PhotoViewers", "PhotoViewer ", "Element", "ImageDsp"})
    EXPECT_EQ(CreateElementByTypeName(bad), nullptr) << bad;
  // The bootstrap hands the same classes to the object model's builders.
  Owned<DependencyObject> made(CreateElementByName(L"PhotoViewer"));
  EXPECT_NE(dynamic_cast<PhotoViewer*>(made.Get()), nullptr);
}

// Every class of the bootstrap reads its own table's defaults and kinds, also when another class
// with the same type id registered a different default first (as the edit presenter does for the
// tool tip's 0x760001).
TEST_F(MarkupTest, EveryRegisteredClassReadsItsOwnDefaults) {
  size_t classes = 0;
  const FrameworkClass* list = GetFrameworkClasses(&classes);
  auto checkAll = [&] {
    for (size_t c = 0; c < classes; ++c) {
      Owned<DependencyObject> object(list[c].make());
      size_t n = 0;
      const PropertyTableRow* rows = list[c].rows(&n);
      for (size_t i = 0; i < n; ++i) {
        if (!rows[i].defaultPayload ||
            i != static_cast<size_t>(FindPropertyRow(rows, n, rows[i].name) - rows))
          continue;
        if (Ref<QulValue> local = Adopt(object->GetLocalValue(rows[i].id))) continue;  // set by the class
        Ref<QulValue> v = Adopt(object->GetQulValue(rows[i].id));
        ASSERT_TRUE(v) << list[c].name << "." << rows[i].name;
        EXPECT_EQ(v->GetKind(), rows[i].kind) << list[c].name << "." << rows[i].name;
        if (rows[i].kind == kKindString) {
          const char* got = nullptr;
          v->Get(kKindString, &got);
          const char* want = *static_cast<const char* const*>(rows[i].defaultPayload);
          EXPECT_EQ(std::string(got ? got : ""), std::string(want ? want : "")) << rows[i].name;
        } else if (rows[i].kind == kKindWString) {
          const wchar_t* got = nullptr;
          v->GetWString(&got);
          const wchar_t* want = *static_cast<const wchar_t* const*>(rows[i].defaultPayload);
          EXPECT_EQ(std::wstring(got ? got : L""), std::wstring(want ? want : L"")) << rows[i].name;
        } else {
          EXPECT_TRUE(v->Equals(rows[i].kind, rows[i].defaultPayload)) << list[c].name << "." << rows[i].name;
        }
      }
    }
  };
  checkAll();
  // A registry in which a colour default of another class came first.
  DestroyPropertyRegistry();
  CreatePropertyRegistry();
  const uint32_t colour = 0;
  RegisterPropertyDefault(kPropToolTipContent, kKindDword, &colour);
  for (size_t c = 0; c < classes; ++c) {
    size_t n = 0;
    const PropertyTableRow* rows = list[c].rows(&n);
    RegisterPropertyTable(rows, n);
  }
  Ref<QulValue> registered = Adopt(GetPropertyDefault(kPropToolTipContent));
  ASSERT_TRUE(registered);
  EXPECT_EQ(registered->GetKind(), kKindDword);
  checkAll();
}

// The image element's attributes: a relative File under the markup file's folder, names of Stretch and
// Kind in any case, the alignment word Stretch ignored, numbers read from their start; a style setter's
// File is taken as written.
TEST_F(MarkupTest, ImageReadsItsAttributes) {
  Owned<Element> made(CreateElementByTypeName("Image"));
  ASSERT_NE(dynamic_cast<Image*>(made.Get()), nullptr);
  EXPECT_EQ(made->GetTypeId(), kTypeImage);
  EXPECT_EQ(made->GetHitTestVisible(), 0);
  MarkupFileLoader loader;
  Element* raw = nullptr;
  ASSERT_EQ(loader.LoadElementFile(
                L"/tmp/ui/screen.xml", &raw,
                "<Box><Image id=\"a\" File=\"icons\\a.png\" Stretch=\"uniformtofill\" "
                "Kind=\"nineblock\" NBLeft=\"5.5px\" NBTop=\"abc\" TileOffsetX=\"\"/>"
                "<Image id=\"b\" File=\"/pictures/b.png\" Stretch=\"Stretch\" Kind=\"Sideways\"/></Box>"),
            1)
      << loader.GetError();
  Owned<Element> root(raw);
  auto* a = dynamic_cast<Image*>(root->GetChildAt(0));
  auto* b = dynamic_cast<Image*>(root->GetChildAt(1));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->GetFile(), L"/tmp/ui/icons/a.png");
  EXPECT_EQ(a->GetStretch(), kStretchUniformToFill);
  EXPECT_EQ(a->GetKind(), kImageKindNineBlock);
  EXPECT_EQ(a->GetDoubleProperty(kPropImageNBLeft), 5.5);
  EXPECT_TRUE(a->IsSet(kPropImageNBTop));
  EXPECT_EQ(a->GetDoubleProperty(kPropImageNBTop), 0.0);
  EXPECT_FALSE(a->IsSet(kPropImageTileOffsetX));
  EXPECT_EQ(b->GetFile(), L"/pictures/b.png");
  EXPECT_EQ(b->GetStretch(), kStretchUniform);
  EXPECT_EQ(b->GetKind(), kImageKindNormal);
  QulValue* v = nullptr;
  ASSERT_EQ(a->ParseValue("File", L"icons\\a.png", &v), 1);
  const wchar_t* text = nullptr;
  v->GetWString(&text);
  EXPECT_EQ(std::wstring(text), L"icons\\a.png");
  v->Release();
  ASSERT_EQ(a->ParseValue("Kind", L"TILE", &v), 1);
  EXPECT_TRUE(v->Equals(kKindDword, &kImageKindTile));
  v->Release();
  EXPECT_EQ(a->ParseValue("Stretch", L"Stretch", &v), 0);
  EXPECT_EQ(a->GetPropertyId("TileOffsetY"), kPropImageTileOffsetY);
  EXPECT_NE(a->GetPropertyId("tileoffsety"), kPropImageTileOffsetY);
}

TEST_F(MarkupTest, ElementTreeFollowsTheChildRules) {
  const char* text = R"(<Box id="root" BkColor="#FF000001">
      <Box id="early" BkColor="{StaticResource c1}"/>
      <Box.Resources>
        <Dword Key="c1">#FF112233</Dword>
      </Box.Resources>
      <Element.Resources><Dword Key="c2">#FF445566</Dword></Element.Resources>
      <Box id="late" BkColor="{StaticResource c1}" Width=""/>
      <Unknown><Box id="hidden"/></Unknown>
      <Box.Background><Nothing/><Box id="back" BkColor="#FF0000FF"/><Box id="second"/></Box.Background>
      <Box.DynamicStyles><Style>0123456789012345678901234567890123456789</Style><Style></Style></Box.DynamicStyles>
      <Box.Template>
        <ControlTemplate Key="first"><Box/></ControlTemplate>
        <ControlTemplate Key="second"><Box/></ControlTemplate>
      </Box.Template>
      <Box.Triggers><Trigger Property="Width" Value="1"/></Box.Triggers>
    </Box>)";
  MarkupFileLoader loader;
  Element* raw = nullptr;
  ASSERT_EQ(loader.LoadElementFile(L"/tmp/inline.xml", &raw, text), 1) << loader.GetError();
  Owned<Element> root(raw);
  ASSERT_EQ(root->GetChildCount(), 2);
  auto child = [&](const char* name) { return Named(root.Get(), name); };
  EXPECT_EQ(Colour(child("early")), 0u);  // the dictionary was still empty
  EXPECT_EQ(Colour(child("late")), 0xFF112233u);
  EXPECT_EQ(child("hidden"), nullptr);
  EXPECT_TRUE(root->GetLocalValue(kPropWidth) == nullptr);
  EXPECT_FALSE(child("late")->IsSet(kPropWidth));  // present but empty: unset
  Ref<QulValue> c2 = Adopt(root->FindResource("c2"));
  EXPECT_FALSE(c2);  // Element.Resources under a Box node is not the Box's
  Object* back = nullptr;
  ASSERT_EQ(root->GetValue(kPropBackgroundInstant, kKindObject, &back), 1);
  EXPECT_EQ(Colour(dynamic_cast<Element*>(back)), 0xFF0000FFu);
  EXPECT_EQ(root->GetDynamicStyleKeyCount(), 1u);
  Ref<Triggers> triggers = Adopt(root->GetTriggers());
  EXPECT_FALSE(triggers);  // an element's own triggers accept event triggers only
  EXPECT_EQ(loader.GetBaseFolder(), L"/tmp");
  // The background element is the test's to dispose (the root's slot only holds a reference).
  root->ClearValue(kPropBackgroundInstant);
  Settle();
  Object::Dispose(back);
}

TEST_F(MarkupTest, FailedLoadsSayWhy) {
  struct Case {
    const char* text;
    const wchar_t* path;
    const char* says;
  };
  // A file that does not parse names itself, the line and the reason.
  const plat::test::TempDir scratch;  // the test's own folder, removed with its files
  const std::filesystem::path broken = scratch / "broken.xml";
  std::ofstream(broken) << "<Box>\n  <Box id=\"a\">\n  </Bx>\n</Box>\n";
  const std::string brokenSays = "markup file " + broken.string() + " does not parse: line 3: ";
  const std::wstring brokenPath = plat::Utf8ToWide(broken.string());
  // Markup nesting 100,000 levels deep is refused before anything is built.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<Box>";
  for (int i = 0; i < 100000; ++i) deep += "</Box>";
  const Case cases[] = {
      {"<Nowhere/>", L"/tmp/a.xml", "<Nowhere> names no element class"},
      {"<Box>\n<unclosed></Box>", L"/tmp/a.xml",
       "/tmp/a.xml does not parse: line 2: Start-end tags mismatch"},
      {"<Box a=1/>", L"/tmp/a.xml", "does not parse: line 1: "},
      {nullptr, brokenPath.c_str(), brokenSays.c_str()},
      {deep.c_str(), L"/tmp/a.xml", "markup /tmp/a.xml nests elements deeper than 256 levels"},
      {nullptr, L"/tmp/markup-test-missing/none.xml",
       "cannot open markup file /tmp/markup-test-missing/none.xml"},
      {"<Box/>", L"", "no markup path"},
  };
  for (const Case& c : cases) {
    MarkupFileLoader loader;
    Element* root = reinterpret_cast<Element*>(&loader);  // left alone unless the root name is unknown
    EXPECT_EQ(loader.LoadElementFile(c.path, &root, c.text), 0) << c.says;
    EXPECT_NE(loader.GetError().find(c.says), std::string::npos) << loader.GetError();
    if (std::string(c.says).find("names no") != std::string::npos) {
      EXPECT_EQ(root, nullptr);
    }
  }
  std::filesystem::remove(broken);
  // As deep as allowed loads, is laid out and goes again.
  std::string allowed;
  for (int i = 0; i < 256; ++i) allowed += "<Box>";
  for (int i = 0; i < 256; ++i) allowed += "</Box>";
  Element* raw = Load(allowed.c_str()).Detach();
  ASSERT_TRUE(raw);
  Window* w = NewWindow();
  w->SetContent(raw, 1);
  raw->Release();
  Settle();
  int depth = 0;
  for (Element* e = raw; e; e = e->GetChildCount() ? e->GetChildAt(0) : nullptr) ++depth;
  EXPECT_EQ(depth, 256);
}

// A panel that counts its own measures.
class CountingPanel : public Panel {
 public:
  DPOINT MeasureOverride(const DPOINT& available) override {
    ++measures;
    return Panel::MeasureOverride(available);
  }
  static inline int measures = 0;
};

// A panel of 3,000 children loads and is laid out with its own measure run a few times, not once per
// child: each child's new size used to measure the panel again at once, before the next child's
// arrange, which made the layout quadratic in the number of children.
TEST_F(MarkupTest, ManySiblingsAreLaidOutWithoutMeasuringTheirPanelPerChild) {
  RegisterElementFactory(L"CountingPanel", []() -> DependencyObject* { return new CountingPanel; });
  std::string text = "<CountingPanel LayoutMethod=\"Vertical\">";
  for (int i = 0; i < 3000; ++i) text += "<Box Height=\"2\"/>";
  text += "</CountingPanel>";
  Element* raw = Load(text.c_str()).Detach();
  UnregisterElementFactory(L"CountingPanel");
  ASSERT_TRUE(raw);
  CountingPanel::measures = 0;
  Window* w = NewWindow(400, 300);
  w->SetContent(raw, 1);
  raw->Release();
  Settle();
  EXPECT_LE(CountingPanel::measures, 4);
  ASSERT_EQ(raw->GetChildCount(), 3000);
  EXPECT_EQ(raw->GetChildAt(2999)->GetActualY(), 5998);
  EXPECT_EQ(raw->GetChildAt(2999)->GetActualHeight(), 2);
  // A child that grows moves the ones after it.
  raw->GetChildAt(0)->SetHeight(10);
  Settle();
  EXPECT_EQ(raw->GetChildAt(2999)->GetActualY(), 6006);
}

// Names repeat across scroll-panel items, each item holding its own; a keyed element in a dictionary
// keeps its children.
TEST_F(MarkupTest, ScrollPanelItemsNameTheirOwnPartsAndKeyedElementsKeepTheirChildren) {
  Owned<Element> root = Load(R"(<Box id="root">
      <Box.Resources>
        <Box Key="badge" id="badge"><Box id="dot" BkColor="#FF00FF00"/><Box id="ring"/></Box>
      </Box.Resources>
      <ScrollPanel id="list">
        <ScrollPanel.Content>
          <Box id="row"><Box id="label" BkColor="#FF000001"/></Box>
          <Box id="row"><Box id="label" BkColor="#FF000002"/></Box>
        </ScrollPanel.Content>
      </ScrollPanel>
      <Box id="label" BkColor="#FF000003"/>
    </Box>)");
  ASSERT_TRUE(root.Get());
  EXPECT_EQ(Colour(Named(root.Get(), "label")), 0xFF000003u);  // the file's own, not an item's
  auto* list = dynamic_cast<ScrollPanel*>(Named(root.Get(), "list"));
  ASSERT_TRUE(list);
  ASSERT_EQ(list->GetItemCount(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    Ref<Element> item = Adopt(list->GetItem(i));
    ASSERT_TRUE(item);
    EXPECT_EQ(Colour(Named(item.Get(), "label")), 0xFF000001u + static_cast<uint32_t>(i)) << i;
  }
  Object* found = nullptr;
  Ref<Resources> own = Adopt(root->GetOrCreateResources());
  ASSERT_TRUE(own->FindObject("badge", &found));
  Ref<Object> badgeHeld = Adopt(found);
  auto* badge = dynamic_cast<Element*>(found);
  ASSERT_TRUE(badge);
  ASSERT_EQ(badge->GetChildCount(), 2);
  EXPECT_EQ(Colour(badge->GetChildAt(0)), 0xFF00FF00u);
  EXPECT_STREQ(badge->GetChildAt(1)->GetName(), "ring");
  // A dictionary only holds a reference: its elements are the owner's to dispose.
  Settle();
  own->Remove("badge");
  Object::Dispose(badgeHeld.Detach());
}

// Paths are strings of any length: a file 600 characters deep loads and is its own base folder.
TEST_F(MarkupTest, LongPathsLoad) {
  const plat::test::TempDir scratch;  // the test's own folder, removed with its files
  std::filesystem::path dir = scratch.path();
  for (int i = 0; i < 12; ++i) dir /= std::string(48, static_cast<char>('a' + i));
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "Screen.xml";
  std::ofstream(file) << "<Box id=\"r\" BkColor=\"#FF010203\"/>";
  ASSERT_GT(file.string().size(), 600u);
  MarkupFileLoader loader;
  Element* raw = nullptr;
  ASSERT_EQ(loader.LoadElementFile(plat::Utf8ToWide(file.string()), &raw), 1) << loader.GetError();
  Owned<Element> root(raw);
  EXPECT_EQ(root->GetBkColor(), 0xFF010203u);
  EXPECT_EQ(loader.GetBaseFolder(), plat::Utf8ToWide(dir.string()));
  std::vector<wchar_t> cut(5);
  EXPECT_EQ(loader.GetLoader()->GetBaseFolder(cut.data(), cut.size()), 1);
  EXPECT_EQ(std::wstring(cut.data()), L"/tmp");
  EXPECT_EQ(loader.GetLoader()->GetBaseFolder(cut.data(), 1), 0);
}

// The application's entries over the markup library: a tree and a dictionary from files of the program
// folder, the application's dictionary from a resource file, and the libraries' sessions and service.
TEST_F(MarkupTest, ApplicationEntriesLoadFilesOfTheProgramFolder) {
  const plat::test::TempDir scratch;
  const std::filesystem::path ui = std::filesystem::path(scratch.path()) / "UI";
  std::filesystem::create_directories(ui);
  std::ofstream(ui / "Main.xml") << "<Box id=\"r\" BkColor=\"{StaticResource c}\"/>";
  std::ofstream(ui / "Skin.xml")
      << "<Skin><Skin.Resources><Dword Key=\"c\">#FF0000CC</Dword></Skin.Resources></Skin>";
  const char* was = std::getenv("LUMETRIX_PROGRAM_DIR");
  const std::string saved = was ? was : "";
  setenv("LUMETRIX_PROGRAM_DIR", scratch.path().c_str(), 1);
  Resources* skin = nullptr;
  ASSERT_EQ(LoadResourceMarkupFile(app, L"\\UI\\Skin.xml", &skin), 1);
  Owned<Resources> ownedSkin(skin);
  Element* raw = nullptr;
  ASSERT_EQ(LoadMarkupFile(app, L"\\UI\\Main.xml", &raw, skin), 1);
  Owned<Element> root(raw);
  EXPECT_EQ(Colour(root.Get()), 0xFF0000CCu) << "the context dictionary";
  EXPECT_EQ(LoadMarkupFile(app, L"\\UI\\Missing.xml", &raw, nullptr), 0);
  ASSERT_EQ(app->LoadResourcesFile(L"/UI/Skin.xml"), 1);
  Ref<Object> found = Adopt(app->FindResource("c"));
  EXPECT_TRUE(found);
  EXPECT_EQ(app->LoadResourcesFile(L"/UI/Missing.xml"), 0);
  if (was)
    setenv("LUMETRIX_PROGRAM_DIR", saved.c_str(), 1);
  else
    unsetenv("LUMETRIX_PROGRAM_DIR");
  Owned<Resources> previous(app->SetResources(nullptr));

  Ref<Object> session = Adopt(app->StartDragDrop(3, root.Get(), 0));
  ASSERT_TRUE(session);
  EXPECT_EQ(DragSessionRegistry::Find(3), session.Get());
  DragSessionRegistry::Remove(3);
  Owned<Object> clipboard(app->CreateClipboardSession());
  EXPECT_NE(dynamic_cast<SystemDragDropAndClipBoardSession*>(clipboard.Get()), nullptr);
  EXPECT_EQ(app->GetImageFileLoader(), GetImageFileService());
}

// Templates kept in a dictionary hold their content's whole tree, as an element's own template does.
TEST_F(MarkupTest, DictionaryTemplatesKeepTheirContentsChildren) {
  const char* text = R"(<Box id="root">
      <Box.Resources>
        <DataTemplate Key="row"><Box id="face"><Box id="mark"/><Box id="holder"><Box id="label"/></Box></Box></DataTemplate>
        <ControlTemplate Key="skin"><Box id="frame"><Box id="inner"/></Box></ControlTemplate>
      </Box.Resources>
    </Box>)";
  MarkupFileLoader loader;
  Element* raw = nullptr;
  ASSERT_EQ(loader.LoadElementFile(L"/tmp/inline.xml", &raw, text), 1) << loader.GetError();
  Owned<Element> root(raw);
  Ref<Object> row, skin;
  Object* found = nullptr;
  Ref<Resources> resources = Adopt(root->GetOrCreateResources());
  ASSERT_TRUE(resources->FindObject("row", &found));
  row = Adopt(found);
  ASSERT_TRUE(resources->FindObject("skin", &found));
  skin = Adopt(found);
  auto* data = dynamic_cast<DataTemplate*>(row.Get());
  ASSERT_TRUE(data);
  Ref<DependencyObject> made = Adopt(data->Instantiate());
  auto* face = dynamic_cast<Element*>(made.Get());
  ASSERT_TRUE(face);
  EXPECT_EQ(face->GetChildCount(), 2);
  EXPECT_TRUE(Named(face, "mark"));
  EXPECT_TRUE(Named(face, "label"));
  Object::Dispose(made.Detach());
  auto* control = dynamic_cast<ControlTemplate*>(skin.Get());
  ASSERT_TRUE(control);
  Ref<DependencyObject> content = Adopt(control->GetContent());
  auto* frame = dynamic_cast<Element*>(content.Get());
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->GetChildCount(), 1);
}

TEST_F(MarkupTest, ResourceFilesLoadTheirOwnBlock) {
  MarkupFileLoader loader;
  Resources* dict = nullptr;
  ASSERT_EQ(loader.LoadResourceFile(L"/tmp/s.xml", &dict,
                                    R"(<Strings><Strings.Resources>
                                         <String Key="hello">Hallo</String>
                                         <Dword Key="c">#FF000010</Dword>
                                         <Box Key="keyed" BkColor="{StaticResource c}">
                                           <Box.Resources><Dword Key="c">#FF000020</Dword></Box.Resources>
                                         </Box>
                                       </Strings.Resources></Strings>)"),
            1)
      << loader.GetError();
  Owned<Resources> owned(dict);
  Ref<QulValue> hello = Adopt(owned->Find("hello"));
  ASSERT_TRUE(hello);
  const wchar_t* s = nullptr;
  ASSERT_TRUE(hello->GetWString(&s));
  EXPECT_STREQ(s, L"Hallo");
  Ref<QulValue> keyed = Adopt(owned->Find("keyed"));
  ASSERT_TRUE(keyed);
  Object* obj = nullptr;
  ASSERT_TRUE(keyed->Get(kKindObject, &obj));
  EXPECT_EQ(Colour(dynamic_cast<Element*>(obj)), 0xFF000010u);  // its attributes came before its block
  Object::Dispose(obj);  // a keyed element with a dictionary of its own is disposed by its user
  for (const char* text :
       {"<Strings><Theme.Resources><String Key=\"a\">x</String></Theme.Resources></Strings>",
        "<Strings><Strings.Resources/></Strings>"}) {
    MarkupFileLoader other;
    Resources* none = nullptr;
    EXPECT_EQ(other.LoadResourceFile(L"/tmp/s.xml", &none, text), 0) << text;
    EXPECT_EQ(none, nullptr);
  }
}

TEST_F(MarkupTest, ApplicationResourcesYieldToTheTree) {
  MarkupFileLoader loader;
  ASSERT_EQ(loader.LoadApplicationFile(L"/tmp/app.xml", R"(<Application><Application.Resources>
        <Dword Key="a">#FF0000AA</Dword><Dword Key="b">#FF0000BB</Dword>
      </Application.Resources></Application>)"),
            1);
  Owned<Element> root = Load(R"(<Box><Box.Resources><Dword Key="a">#FF00AA00</Dword></Box.Resources>
      <Box id="x" BkColor="{StaticResource a}"/><Box id="y" BkColor="{StaticResource b}"/></Box>)");
  ASSERT_TRUE(root.Get());
  EXPECT_EQ(Colour(Named(root.Get(), "x")), 0xFF00AA00u);
  EXPECT_EQ(Colour(Named(root.Get(), "y")), 0xFF0000BBu);
  Ref<Resources> previous = Adopt(app->SetResources(nullptr));
}

// A screen whose root is a photo viewer, with its own resources and style, over a generated 6000 x 4000
// layer on the software device: at fit, at 100 % and after a pan only the visible blocks are held.
TEST_F(MarkupTest, PhotoViewerScreenHoldsOnlyItsVisibleBlocks) {
  ScopedDeviceFactory software(&MakeSoftwareDevice);
  UiWindowTest::TearDown();
  UiWindowTest::SetUp();
  MarkupFileLoader loader;
  Element* raw = nullptr;
  ASSERT_EQ(loader.LoadElementFile(plat::Utf8ToWide(TestDataPath("photo-viewer.xml")), &raw), 1)
      << loader.GetError();
  auto* viewer = dynamic_cast<PhotoViewer*>(raw);
  ASSERT_NE(viewer, nullptr);
  PatternLayer layer(6000, 4000), preview(750, 500, 8);
  PatternProvider provider(&layer, 6000, 4000, &preview, 8);
  {
    Window* w = NewWindow(640, 496);
    w->SetContent(viewer, 1);
    viewer->Release();
    viewer->SetProvider(&provider);
    DrawFrames(app);
    auto held = [&] {
      const bool reduced = viewer->GetBlockManager()->GetLayer() == &preview;
      return BlocksOf(viewer->GetBlockRect(), reduced ? 8 : 1, reduced ? 750 : 6000, reduced ? 500 : 4000) ==
             viewer->GetBlockManager()->GetHeldIndices();
    };
    // Fit inside the 8-pixel margins: 624 x 480 -> 624 x 416, zoom 0.104.
    EXPECT_DOUBLE_EQ(viewer->GetScale(), 0.104);
    EXPECT_TRUE(held());
    EXPECT_EQ(viewer->GetBlockManager()->GetLayer(), &preview);
    std::vector<uint8_t> px = Capture(w);
    EXPECT_EQ(PixelAt(px, 640, 2, 2), 0xFF203040u);  // the style's backdrop from the screen's resources
    EXPECT_EQ(PixelAt(px, 640, 320, 248) >> 24, 0xFFu);
    viewer->SetScale(1.0);
    DrawFrames(app);
    EXPECT_TRUE(held());
    EXPECT_LE(viewer->GetBlockManager()->GetHeldIndices().size(), size_t(4 * 4));
    px = Capture(w);
    EXPECT_EQ(PixelAt(px, 640, 320, 248), PatternLayer::Pixel(3000, 2000));
    const DPOINT pan{-400, 300};
    viewer->SetOffset(&pan);
    DrawFrames(app);
    EXPECT_TRUE(held());
    px = Capture(w);
    EXPECT_EQ(PixelAt(px, 640, 320, 248), PatternLayer::Pixel(3400, 1700));
    for (auto& each : windows) Object::Dispose(each.Detach());
    windows.clear();
  }
}

// A viewer away from its window's origin shows the photo over its own rectangle: the photo's centre
// at the viewer's centre and its left edge drawn right up to the viewer's left edge.
TEST_F(MarkupTest, PhotoViewerBesideAPanelDrawsOverItsOwnRectangle) {
  ScopedDeviceFactory software(&MakeSoftwareDevice);
  UiWindowTest::TearDown();
  UiWindowTest::SetUp();
  PatternLayer layer(6000, 4000), preview(750, 500, 8);
  PatternProvider provider(&layer, 6000, 4000, &preview, 8);
  Element* root = Load(R"(<ContentPresenter BkColor="#FF101010">
      <PhotoViewer id="viewer" Margin="300,0,0,0" BkColor="#FF203040"/></ContentPresenter>)")
                      .Detach();
  ASSERT_TRUE(root);
  Window* w = NewWindow(700, 480);
  w->SetContent(root, 1);
  root->Release();
  auto* viewer = dynamic_cast<PhotoViewer*>(Named(root, "viewer"));
  ASSERT_NE(viewer, nullptr);
  viewer->SetProvider(&provider);
  viewer->SetScale(1.0);
  DrawFrames(app);
  std::vector<uint8_t> px = Capture(w);
  EXPECT_EQ(PixelAt(px, 700, 150, 240), 0xFF101010u);  // the panel left of the viewer
  EXPECT_EQ(PixelAt(px, 700, 500, 240), PatternLayer::Pixel(3000, 2000));
  EXPECT_EQ(PixelAt(px, 700, 302, 240), PatternLayer::Pixel(2802, 2000));
  EXPECT_EQ(PixelAt(px, 700, 698, 10), PatternLayer::Pixel(3198, 1770));
  for (auto& each : windows) Object::Dispose(each.Detach());
  windows.clear();
}

// A presenter that limits what its descendants show to its own rectangle.
class ClippingPresenter : public ContentPresenter {
 public:
  int32_t GetClipBound() override { return 2; }
};

// The photo's blocks outside the part of an image display that an ancestor leaves visible are culled:
// they get no vertices, and those across the ancestor's edge end there.
TEST_F(MarkupTest, PhotoViewerCullsTheBlocksAnAncestorHides) {
  ScopedDeviceFactory software(&MakeSoftwareDevice);
  UiWindowTest::TearDown();
  UiWindowTest::SetUp();
  PatternLayer layer(6000, 4000), preview(750, 500, 8);
  PatternProvider provider(&layer, 6000, 4000, &preview, 8);
  Window* w = NewWindow(700, 480);
  auto* root = new OverlayPanel<>;
  w->SetContent(root, 1);
  root->Release();
  auto* clipper = new ClippingPresenter;
  PlaceAt(clipper, 0, 0, 700, 200);
  root->InsertChild(-1, clipper);
  clipper->Release();
  auto* viewer = new PhotoViewer;
  viewer->SetClipBound(0);  // its image display is limited by the presenter alone
  PlaceAt(viewer, 0, 0, 700, 480);
  clipper->InsertChild(-1, viewer);
  viewer->Release();
  viewer->SetProvider(&provider);
  viewer->SetScale(1.0);
  DrawFrames(app);
  ASSERT_TRUE(viewer->GetBlockManager());
  const std::vector<BlockVertex>& v = viewer->GetBlockManager()->GetVertices();
  ASSERT_FALSE(v.empty());
  int drawn = 0, culled = 0;
  for (size_t i = 0; i + 3 < v.size(); i += 4) {
    const bool zero = v[i].x == 0 && v[i].y == 0 && v[i + 3].x == 0 && v[i + 3].y == 0;
    (zero ? culled : drawn) += 1;
    if (!zero) {
      EXPECT_LE(v[i + 3].y, 200.5f) << i / 4;
    }
  }
  EXPECT_GT(drawn, 0);
  EXPECT_GT(culled, 0);
  std::vector<uint8_t> px = Capture(w);
  EXPECT_EQ(PixelAt(px, 700, 350, 100), PatternLayer::Pixel(3000, 1860));
  for (auto& each : windows) Object::Dispose(each.Detach());
  windows.clear();
}

TEST_F(MarkupTest, CompositingElementsReadTheirOwnAttributes) {
  Owned<Element> root = Load(R"(<Box id="root">
      <FadeInOut id="high" FirstEle="a" SecondEle="b" Transparence="1.7" Available="false"
                 RootRenderTransformElement="root"/>
      <FadeInOut id="low" Transparence="-0.2"/>
      <FadeInOut id="blank" Transparence=""/>
      <MultiplyAlpha id="mul" LayerEle="a" AlphaEle="b" Opacity="0.5" ReverseAlpha="true"/>
      <MultiplyAlpha id="empty" Opacity=""/>
      <NineBlockImage id="nine" File="img\frame.png" NBWidth="36" NBLeft="6" NBBottom="2.5"/>
      <TileImage id="tile" File="/abs/tile.png" TileWidth="12" TileOffsetX="-4"/>
    </Box>)");
  ASSERT_TRUE(root.Get());
  auto* high = dynamic_cast<FadeInOut*>(Named(root.Get(), "high"));
  auto* low = dynamic_cast<FadeInOut*>(Named(root.Get(), "low"));
  auto* blank = dynamic_cast<FadeInOut*>(Named(root.Get(), "blank"));
  auto* mul = dynamic_cast<MultiplyAlpha*>(Named(root.Get(), "mul"));
  auto* empty = dynamic_cast<MultiplyAlpha*>(Named(root.Get(), "empty"));
  auto* nine = dynamic_cast<NineBlockImage*>(Named(root.Get(), "nine"));
  auto* tile = dynamic_cast<TileImage*>(Named(root.Get(), "tile"));
  ASSERT_TRUE(high && low && blank && mul && empty && nine && tile);
  EXPECT_EQ(high->GetTransparence(), 1.0);  // clamped
  EXPECT_EQ(low->GetTransparence(), 0.0);
  EXPECT_EQ(blank->GetTransparence(), 1.0);  // an empty text is no value
  EXPECT_EQ(high->GetAvailable(), 0);
  EXPECT_EQ(high->GetRootRenderTransformElement(), "root");
  Ref<QulValue> first = Adopt(high->GetQulValue(kPropFirstEle));
  const char* name = nullptr;
  ASSERT_TRUE(first && first->GetString(&name));
  EXPECT_STREQ(name, "a");
  EXPECT_EQ(mul->GetOpacity(), 0.5);
  EXPECT_EQ(mul->GetReverseAlpha(), 1);
  EXPECT_EQ(empty->GetOpacity(), 0.0);                // read without a test for empty text: 0
  EXPECT_EQ(nine->GetFile(), L"/tmp/img/frame.png");  // against the markup file's folder
  EXPECT_EQ(nine->GetDoubleProperty(kPropNBWidth), 36);
  EXPECT_EQ(nine->GetDoubleProperty(kPropNBLeft), 6);
  EXPECT_EQ(nine->GetDoubleProperty(kPropNBBottom), 2.5);
  EXPECT_EQ(tile->GetFile(), L"/abs/tile.png");
  EXPECT_EQ(tile->GetDoubleProperty(kPropTileWidth), 12);
  EXPECT_EQ(tile->GetDoubleProperty(kPropTileOffsetX), -4);
  for (const char* made : {"FadeInOut", "MultiplyAlpha", "NineBlockImage", "TileImage"}) {
    Owned<Element> e(CreateElementByTypeName(made));
    EXPECT_NE(e.Get(), nullptr) << made;
  }
  EXPECT_EQ(CreateElementByTypeName("PreMergeElement"), nullptr);  // a base without a markup name
}

// The compositing screen headless on the software device, at each fade progress, against its goldens
// (regenerated with LUMETRIX_UPDATE_GOLDENS=1, then looked at).
TEST_F(MarkupTest, CompositingScreenMatchesItsGoldens) {
  ScopedDeviceFactory software(&MakeSoftwareDevice);
  UiWindowTest::TearDown();
  UiWindowTest::SetUp();
  std::string error;
  const auto frames = CaptureCompositingScene(app, NewWindow(kCompositingWidth, kCompositingHeight), &error);
  ASSERT_EQ(frames.size(), std::size(kFadeProgress)) << error;
  for (size_t i = 0; i < frames.size(); ++i) {
    const std::string name = CompositingGoldenName(kFadeProgress[i]);
    const std::vector<uint8_t> golden =
        ReadGolden(name.c_str(), kCompositingWidth, kCompositingHeight, &frames[i]);
    ASSERT_FALSE(golden.empty()) << name;
    EXPECT_EQ(MaxChannelDifference(frames[i], golden), 0) << name;
  }
  for (auto& each : windows) Object::Dispose(each.Detach());
  windows.clear();
}

// The animated compositing screen headless on the software device: one storyboard drives the fade, the
// mask's opacity and the frame's turn; its four frames against the golden strip (regenerated with
// LUMETRIX_UPDATE_GOLDENS=1, then looked at).
TEST_F(MarkupTest, AnimatedCompositingScreenMatchesItsGoldenFrames) {
  ScopedDeviceFactory software(&MakeSoftwareDevice);
  UiWindowTest::TearDown();
  UiWindowTest::SetUp();
  std::string error;
  const AnimatedCapture c =
      CaptureAnimatedCompositing(app, NewWindow(kCompositingWidth, kCompositingHeight), &clock, &error);
  ASSERT_FALSE(c.strip.empty()) << error;
  int64_t frequency = 1;
  Application::GetPerformanceFrequency(&frequency);
  const double step = static_cast<double>(frequency / 60) / static_cast<double>(frequency);
  const double times[kAnimatedFrames] = {0, step, 2 * step, 1};
  for (int i = 0; i < kAnimatedFrames; ++i) {
    EXPECT_NEAR(c.transparence[i], 1 - times[i], 1e-9) << "frame " << i;
    EXPECT_NEAR(c.opacity[i], 0.2 + 0.8 * times[i], 1e-9) << "frame " << i;
    EXPECT_NEAR(c.angle[i], 30 * times[i], 1e-9) << "frame " << i;
  }
  const std::vector<uint8_t> golden = ReadGolden(
      "compositing-animated.png", kAnimatedFrames * kCompositingWidth, kCompositingHeight, &c.strip);
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(MaxChannelDifference(c.strip, golden), 0);
  for (auto& each : windows) Object::Dispose(each.Detach());
  windows.clear();
}

TEST(MarkupEnums, ParsersCompareWholeNamesWithoutCase) {
  struct Case {
    int32_t (*parse)(const wchar_t*, int32_t*);
    const wchar_t* text;
    int32_t expected;  // -1: refused
  } cases[] = {
      {ParseTextAlignment, L"JUSTIFY", 3},     {ParseTextAlignment, L"justify", 3},
      {ParseTextAlignment, L"Justified", -1},  {ParseLayoutAlign, L"center", 1},
      {ParseOrientation, L"Horizontal", 1},    {ParseOrientation, L"Both", 3},
      {ParseFlowDirection, L"righttoleft", 1}, {ParseLayoutAlign, L"", -1},
  };
  for (const Case& c : cases) {
    int32_t v = -1;
    EXPECT_EQ(c.parse(c.text, &v), c.expected >= 0 ? 1 : 0);
    EXPECT_EQ(v, c.expected);
  }
}

}  // namespace
}  // namespace uiwin
