#include "ui/markup/ElementFactories.h"

#include <array>
#include <cstring>

#include "foundation/StringUtils.h"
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
#include "ui/core/MarkupLoader.h"
#include "ui/display/FadeInOut.h"
#include "ui/display/ImageFileService.h"
#include "ui/display/MultiplyAlpha.h"
#include "ui/display/NineBlockImage.h"
#include "ui/display/PhotoViewer.h"
#include "ui/display/PreMergeElement.h"
#include "ui/display/TileImage.h"
#include "ui/input/ClipBoard.h"
#include "ui/input/Edit.h"
#include "ui/input/SelfDraw.h"
#include "ui/input/browser/EmbedWebBrowser.h"
#include "ui/input/carousel/Turner.h"
#include "ui/input/carousel/TurnerEffects.h"
#include "ui/input/dragdrop/DragDropSession.h"
#include "ui/input/dragdrop/SystemDragSession.h"
#include "ui/input/list/ListCtrl.h"
#include "ui/input/panels/DockPanel.h"
#include "ui/input/panels/FillPanels.h"
#include "ui/input/panels/Panel.h"
#include "ui/input/panels/SmallContainers.h"
#include "ui/input/panels/WrapPanel.h"
#include "ui/input/state/TrackerHook.h"
#include "ui/input/tree/TreeCtrl.h"
#include "ui/items/ComboBox.h"
#include "ui/items/MultiTemplateGrid.h"
#include "ui/items/TemplateGrid.h"
#include "ui/markup/FromToByAnimation.h"
#include "ui/markup/KeyFrames.h"
#include "ui/markup/MarkupFile.h"
#include "ui/markup/Timeline.h"
#include "ui/markup/TimelineMarkup.h"
#include "ui/markup/Transforms.h"
#include "ui/window/Application.h"
#include "ui/window/Element.h"
#include "ui/window/ToolTips.h"

namespace PubQuillon {

const PropertyTableRow* GetElementPropertyRows(size_t* count);

namespace {

template <class T>
Element* Make() {
  return new T;
}

// Later control libraries add their rows here, keeping byte order.
constexpr std::array kFactoryRows{
    ElementFactoryRow{"Button", &Make<Button>},
    ElementFactoryRow{"Canvas", &Make<Canvas>},
    ElementFactoryRow{"CheckBox", &Make<CheckBox>},
    ElementFactoryRow{"ClipBoard", &Make<ClipBoard>},
    ElementFactoryRow{"ComboBox", &Make<ComboBox>},
    ElementFactoryRow{"ContentPresenter", &Make<ContentPresenter>},
    ElementFactoryRow{"DockPanel", &Make<DockPanel>},
    ElementFactoryRow{"Edit", &Make<Edit>},
    ElementFactoryRow{"Edit2", &Make<Edit2>},
    ElementFactoryRow{"EditPresenter", &Make<EditPresenter>},
    ElementFactoryRow{"EmbedWebBrowser", &Make<EmbedWebBrowser>},
    ElementFactoryRow{"FadeInOut", &Make<FadeInOut>},
    ElementFactoryRow{"Grid", &Make<Grid>},
    ElementFactoryRow{"Image", &Make<Image>},
    ElementFactoryRow{"ItemContentPresenter", &Make<ItemContentPresenter>},
    ElementFactoryRow{"LCContentPresenter", &Make<LCContentPresenter>},
    ElementFactoryRow{"LeafPanel", &Make<LeafPanel>},
    ElementFactoryRow{"ListCtrl", &Make<ListCtrl>},
    ElementFactoryRow{"ListHeadPanel", &Make<ListHeadPanel>},
    ElementFactoryRow{"MTGContentPresenter", &Make<MTGContentPresenter>},
    ElementFactoryRow{"Menu", &Make<QulMenu>},
    ElementFactoryRow{"MenuItem", &Make<QulMenuItem>},
    ElementFactoryRow{"MultiTemplateGrid", &Make<MultiTemplateGrid>},
    ElementFactoryRow{"MultiplyAlpha", &Make<MultiplyAlpha>},
    ElementFactoryRow{"NineBlockImage", &Make<NineBlockImage>},
    ElementFactoryRow{"NodePanel", &Make<NodePanel>},
    ElementFactoryRow{"OverlayPanel", &Make<OverlayPanel>},
    ElementFactoryRow{"Panel", &Make<Panel>},
    ElementFactoryRow{"PhotoViewer", &Make<PhotoViewer>},
    ElementFactoryRow{"SPContentPresenter", &Make<SPContentPresenter>},
    ElementFactoryRow{"ScrollBar", &Make<ScrollBar>},
    ElementFactoryRow{"ScrollPanel", &Make<ScrollPanel>},
    ElementFactoryRow{"SelfDraw", &Make<SelfDraw>},
    ElementFactoryRow{"Separator", &Make<Separator>},
    ElementFactoryRow{"TGContentPresenter", &Make<TGContentPresenter>},
    ElementFactoryRow{"TGLineSelectBar", &Make<TGLineSelectBar>},
    ElementFactoryRow{"TemplateGrid", &Make<TemplateGrid>},
    ElementFactoryRow{"TextBlock", &Make<TextBlock>},
    ElementFactoryRow{"TileImage", &Make<TileImage>},
    ElementFactoryRow{"TreeCtrl", &Make<TreeCtrl>},
    ElementFactoryRow{"TreeCtrlContentPresenter", &Make<TreeCtrlContentPresenter>},
    ElementFactoryRow{"Turner", &Make<Turner>},
    ElementFactoryRow{"WrapPanel", &Make<WrapPanel>},
};

constexpr int ConstCompare(const char* a, const char* b) {
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

template <size_t N>
constexpr bool IsSorted(const std::array<ElementFactoryRow, N>& rows) {
  for (size_t i = 1; i < N; ++i)
    if (ConstCompare(rows[i - 1].name, rows[i].name) >= 0) return false;
  return true;
}
static_assert(IsSorted(kFactoryRows), "element factory rows must be in strictly ascending byte order");

template <class T>
DependencyObject* MakeObject() {
  return new T;
}

const FrameworkClass kClasses[] = {
    {"Element", 0x02, &GetElementPropertyRows, &MakeObject<Element>},
    {"Button", 0x03, &Button::GetPropertyRows, &MakeObject<Button>},
    {"DockPanel", 0x0E, &GetDockPanelPropertyRows, &MakeObject<DockPanel>},
    {"PreMergeElement", kTypePreMergeElement, &GetPreMergeElementPropertyRows, &MakeObject<PreMergeElement>},
    {"FadeInOut", kTypeFadeInOut, &GetFadeInOutPropertyRows, &MakeObject<FadeInOut>},
    // Registered after the cross-fade: the shared ids keep its rows.
    {"TurnerPreElement", kTypeTurnerPreElement, &GetTurnerPreElementPropertyRows,
     &MakeObject<TurnerPreElement>},
    {"Image", 0x10, &GetImagePropertyRows, &MakeObject<Image>},
    {"CheckBox", 0x21, &CheckBox::GetPropertyRows, &MakeObject<CheckBox>},
    {"EditPresenter", 0x76, &EditPresenter::GetPropertyRows, &MakeObject<EditPresenter>},
    {"ColumnDefinition", 0x67, &GetColumnDefinitionPropertyRows, &MakeObject<ColumnDefinition>},
    {"RowDefinition", 0x68, &GetRowDefinitionPropertyRows, &MakeObject<RowDefinition>},
    {"DoubleKeyFrame", 54, &DoubleKeyFrame::GetPropertyRows, &MakeObject<DoubleKeyFrame>},
    {"SplineDoubleKeyFrame", 56, &SplineDoubleKeyFrame::GetPropertyRows, &MakeObject<SplineDoubleKeyFrame>},
    {"ColorKeyFrame", 58, &ColorKeyFrame::GetPropertyRows, &MakeObject<ColorKeyFrame>},
    {"SplineColorKeyFrame", 61, &SplineColorKeyFrame::GetPropertyRows, &MakeObject<SplineColorKeyFrame>},
    {"LongKeyFrame", 62, &LongKeyFrame::GetPropertyRows, &MakeObject<LongKeyFrame>},
    {"SplineLongKeyFrame", 65, &SplineLongKeyFrame::GetPropertyRows, &MakeObject<SplineLongKeyFrame>},
    {"DRectKeyFrame", 66, &DRectKeyFrame::GetPropertyRows, &MakeObject<DRectKeyFrame>},
    {"SplineDRectKeyFrame", 69, &SplineDRectKeyFrame::GetPropertyRows, &MakeObject<SplineDRectKeyFrame>},
    {"DPointKeyFrame", 70, &DPointKeyFrame::GetPropertyRows, &MakeObject<DPointKeyFrame>},
    {"SplineDPointKeyFrame", 73, &SplineDPointKeyFrame::GetPropertyRows, &MakeObject<SplineDPointKeyFrame>},
    {"BoolKeyFrame", 84, &BoolKeyFrame::GetPropertyRows, &MakeObject<BoolKeyFrame>},
    {"UIPathKeyFrame", 87, &UIPathKeyFrame::GetPropertyRows, &MakeObject<UIPathKeyFrame>},
    {"QulMenuItem", kTypeMenuItem, &QulMenuItem::GetPropertyRows, &MakeObject<QulMenuItem>},
    {"Timeline", kTypeTimeline, &GetTimelinePropertyRows, &MakeObject<Timeline>},
    {"DoubleAnimation", 0x30, &DoubleAnimation::GetPropertyRows, &MakeObject<DoubleAnimation>},
    {"ColorAnimation", 0x31, &ColorAnimation::GetPropertyRows, &MakeObject<ColorAnimation>},
    {"LongAnimation", 0x32, &LongAnimation::GetPropertyRows, &MakeObject<LongAnimation>},
    {"DPointAnimation", 0x33, &DPointAnimation::GetPropertyRows, &MakeObject<DPointAnimation>},
    {"DRectAnimation", 0x34, &DRectAnimation::GetPropertyRows, &MakeObject<DRectAnimation>},
    {"RotateTransform", kTypeRotateTransform, &QulRotateTransform::GetPropertyRows,
     &MakeObject<QulRotateTransform>},
    {"ScaleTransform", kTypeScaleTransform, &QulScaleTransform::GetPropertyRows,
     &MakeObject<QulScaleTransform>},
    {"SkewTransform", kTypeSkewTransform, &QulSkewTransform::GetPropertyRows, &MakeObject<QulSkewTransform>},
    {"TranslateTransform", kTypeTranslateTransform, &QulTranslateTransform::GetPropertyRows,
     &MakeObject<QulTranslateTransform>},
    {"PerspectiveTransform", kTypePerspectiveTransform, &QulPerspectiveTransform::GetPropertyRows,
     &MakeObject<QulPerspectiveTransform>},
    {"MatrixTransform", kTypeMatrixTransform, &QulMatrixTransform::GetPropertyRows,
     &MakeObject<QulMatrixTransform>},
    {"MultiplyAlpha", kTypeMultiplyAlpha, &GetMultiplyAlphaPropertyRows, &MakeObject<MultiplyAlpha>},
    {"MultiTemplateGrid", kTypeMultiTemplateGrid, &MultiTemplateGrid::GetPropertyRows,
     &MakeObject<MultiTemplateGrid>},
    {"NineBlockImage", kTypeNineBlockImage, &GetNineBlockImagePropertyRows, &MakeObject<NineBlockImage>},
    {"Panel", 0x13, &GetPanelPropertyRows, &MakeObject<Panel>},
    {"PhotoViewer", 0x0A, &GetPhotoViewerPropertyRows, &MakeObject<PhotoViewer>},
    {"ScrollBar", 0x17, &ScrollBar::GetPropertyRows, &MakeObject<ScrollBar>},
    {"ScrollPanel", 0x7D, &ScrollPanel::GetPropertyRows, &MakeObject<ScrollPanel>},
    {"TemplateGrid", kTypeTemplateGrid, &TemplateGrid::GetPropertyRows, &MakeObject<TemplateGrid>},
    {"ListCtrl", kTypeListCtrl, &ListCtrl::GetPropertyRows, &MakeObject<ListCtrl>},
    {"TextBlock", 0x11, &TextBlock::GetPropertyRows, &MakeObject<TextBlock>},
    {"TileImage", kTypeTileImage, &GetTileImagePropertyRows, &MakeObject<TileImage>},
    {"ToolTips", 0x76, &GetToolTipsPropertyRows, &MakeObject<ToolTips>},
    {"Turner", kTypeTurner, &GetTurnerPropertyRows, &MakeObject<Turner>},
    {"WrapPanel", 0x08, &GetWrapPanelPropertyRows, &MakeObject<WrapPanel>},
};

DependencyObject* FactoryFor(size_t index) {
  return kFactoryRows[index].factory();
}

template <size_t I>
DependencyObject* RowFactory() {
  return FactoryFor(I);
}

template <size_t... I>
constexpr std::array<ElementFactory, sizeof...(I)> CoreFactories(std::index_sequence<I...>) {
  return {&RowFactory<I>...};
}

// The application's markup loading, drag and clipboard sessions and image-file service.
int32_t LoadElementFileForApplication(const wchar_t* path, Element** out, Resources* context) {
  MarkupFileLoader loader;  // goes with the call, also when the load throws
  return loader.LoadElementFile(path, out, nullptr, context);
}

int32_t LoadResourceFileForApplication(const wchar_t* path, Resources** out) {
  MarkupFileLoader loader;
  return loader.LoadResourceFile(path, out);
}

Object* StartSessionForApplication(int32_t pointerId, Element* source, int32_t flags) {
  return DragSessionRegistry::Create(pointerId, source, flags);
}

Object* MakeClipboardSession() {
  return new SystemDragDropAndClipBoardSession;
}

constexpr FrameworkLibraries kLibraries{&LoadElementFileForApplication, &LoadResourceFileForApplication,
                                        &StartSessionForApplication, &MakeClipboardSession,
                                        &GetImageFileService};

void RegisterClasses() {
  for (const FrameworkClass& c : kClasses) {
    if (c.typeId == 0x02) continue;  // the window library registers the element's own table
    size_t count = 0;
    const PropertyTableRow* rows = c.rows(&count);
    RegisterPropertyTable(rows, count);
  }
  static constexpr auto factories = CoreFactories(std::make_index_sequence<kFactoryRows.size()>());
  for (size_t i = 0; i < kFactoryRows.size(); ++i)
    RegisterElementFactory(MyApp::AnsiToWide(kFactoryRows[i].name).c_str(), factories[i]);
  RegisterStoryboardBuilders();
  SetPopupHookFactory(&CreateTrackerHook);
  SetToolTipContentBuilder(&BuildToolTipContent);
  SetFrameworkLibraries(&kLibraries);
}

}  // namespace

const ElementFactoryRow* GetElementFactoryTable(size_t* count) {
  if (count) *count = kFactoryRows.size();
  return kFactoryRows.data();
}

int32_t CompareElementFactoryName(const char* key, const ElementFactoryRow& row) {
  return std::strcmp(key, row.name);
}

Element* CreateElementByTypeName(const char* name) {
  if (!name) return nullptr;
  size_t lo = 0, hi = kFactoryRows.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const int c = CompareElementFactoryName(name, kFactoryRows[mid]);
    if (c == 0) return kFactoryRows[mid].factory();
    if (c < 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return nullptr;
}

const FrameworkClass* GetFrameworkClasses(size_t* count) {
  if (count) *count = sizeof(kClasses) / sizeof(kClasses[0]);
  return kClasses;
}

void InitMarkupFramework() {
  SetFrameworkClassRegistrar(&RegisterClasses);
  InitFramework();
  // The window layer hands pointer moves and releases to drag sessions, and desktop drops to the
  // window's drop target.
  InstallDragRouting();
}

}  // namespace PubQuillon
