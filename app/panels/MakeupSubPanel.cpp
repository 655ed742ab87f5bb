/*
 * Carries user input from a makeup panel's controls to the style block and puts stored values back
 * on the controls. Create looks up the controls first and binds events to them afterwards; Destroy
 * undoes this. A slider, number box, template or colour event updates the panel's own state and
 * then calls the derived class's Apply, which reads that state, so state must be stored before
 * Apply runs. Selections made by code run under m_guard, which keeps them from being applied as if
 * the user had made them. Swatches depend on the first strip's current name together with
 * m_colors, m_colorCount and m_colorIndex.
 */
#include "app/panels/MakeupSubPanel.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "app/edit/EditResLoader.h"
#include "app/edit/MakeupTemplates.h"
#include "app/framework/DebugLog.h"
#include "app/framework/Interfaces.h"
#include "app/panels/CustomPanel.h"
#include "app/panels/PanelHost.h"
#include "app/window/QuillonMessageBox.h"
#include "codec/facade/ImageIOTools.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "ui/controls/Edit2.h"
#include "ui/controls/Image.h"
#include "ui/controls/ScrollBar.h"
#include "ui/items/TemplateGrid.h"
#include "ui/window/Application.h"
#include "ui/window/ElementIds.h"
#include "ui/window/InputEventArgs.h"

namespace MyApp {
namespace {

using PubQuillon::Edit2;
using PubQuillon::ScrollBar;
using PubQuillon::ScrollEventArgs;
using PubQuillon::TemplateGrid;

// A strip that shows at most three thumbnails is this much wider than its columns (arrows, margins).
constexpr double kStripChrome = 58;
constexpr int32_t kStripColumns = 3;
constexpr size_t kNumberBufferChars = 20;

// The strips of these panels never zoom with the wheel: the wheel scrolls them.
void TurnOffZoom(TemplateGrid* grid) {
  // Clears just the two zoom bits; the grid's other flags stay as they were.
  grid->SetFlags(grid->GetFlags() & ~(PubQuillon::kTGMouseWheelZoom | PubQuillon::kTGZoomGesture));
}

// Every image under `root` that shows an image source is given it once more. An image shown again
// after being hidden gets its texture back from the display layer while no graphics device is at
// hand and stays blank; a source set anew is loaded at the next layout pass, where one is.
void ReloadImageSources(Element* root) {
  if (!root) return;
  if (auto* picture = dynamic_cast<PubQuillon::Image*>(root)) {
    if (PubQuillon::ImageThumb* source = picture->GetImageThumb()) {
      // The extra reference keeps the source alive while the image lets go of it. The null in
      // between makes the second call a real change rather than the same source set again.
      source->AddRef();
      picture->SetImageThumb(nullptr);
      picture->SetImageThumb(source);
      source->Release();
    }
  }
  for (int32_t i = 0; i < root->GetChildCount(); ++i) ReloadImageSources(root->GetChildAt(i));
}

// FillTemplateGrid builds its keys with this and ShowTemplate looks names up with it, so a name
// matches with or without its extension. Both sides must keep using the same cut.
std::string WithoutExtension(const std::string& name) {
  const std::string extension = GetFileExtensionA(name.c_str());
  return name.substr(0, name.size() - extension.size());
}

// "%d" placeholders of a resource text replaced in order by the numbers ("%%" is a percent sign);
// the text is never used as a printf format.
std::wstring FormatTwoNumbers(const std::wstring& format, int32_t first, int32_t second) {
  // For example "%d-%d%%" with 0 and 100 gives "0-100%". A third "%d" and a lone "%" are copied as
  // they stand, so a faulty resource text cannot read arguments that do not exist.
  std::wstring out;
  int32_t used = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == L'%' && i + 1 < format.size() && format[i + 1] == L'%') {
      out += L'%';
      ++i;
    } else if (format[i] == L'%' && i + 1 < format.size() && format[i + 1] == L'd' && used < 2) {
      out += std::to_wstring(used++ == 0 ? first : second);
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

}  // namespace

// The result is used as a loop bound over arrays of four slots: 6 becomes 4 with a log line, -1
// becomes 0 without one.
int32_t BoundColorCount(int32_t count, const char* where) {
  if (count > kMakeupColorSlots) {
    DebugPrint(L"---->%ls: colour count %d is above the %d colour slots; %d are used\n",
               Utf8ToWide(where).c_str(), count, kMakeupColorSlots, kMakeupColorSlots);
    return kMakeupColorSlots;
  }
  return std::max(count, 0);
}

void ShowInvalidNumberMessage(int32_t minimum, int32_t maximum, Object* panel) {
  auto* owner = dynamic_cast<CDIYSubPanelBase*>(panel);
  CCustomPanel* custom = owner ? owner->GetOwner() : nullptr;
  ISidePanelHost* host = custom ? custom->GetHost() : nullptr;
  if (!host) return;
  // Focus is taken from the focused element before the message box opens, not after it.
  if (PubQuillon::Application* app = host->GetUIApplication()) app->SetFocusedElement(nullptr);
  const std::wstring text = FormatTwoNumbers(host->LoadString("IDS_INVALIDNUM"), minimum, maximum);
  host->ShowMessageBox(text, kMsgBoxOK, kMsgIconError);
}

CMakeupSubPanel::CMakeupSubPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* content,
                                 CCustomPanel* owner, int32_t id, const SubPanelControlName* names,
                                 size_t count)
    : CDIYSubPanelBase(framework, manager, content, owner, id, SubPanelGroup::kMakeup, names, count) {}

ISidePanelHost* CMakeupSubPanel::Host() const {
  return m_owner ? m_owner->GetHost() : nullptr;
}

CLumetrixEditResLoader* CMakeupSubPanel::ResLoader() const {
  ISidePanelHost* host = Host();
  return host ? host->GetEditResLoader() : nullptr;
}

// The field must have room for a whole StyleTemplateName. The rest is filled with zeros, which
// both ends the string and removes the tail of a longer name stored there before.
void CMakeupSubPanel::CopyName(char* field, const std::string& name) {
  const size_t n = std::min<size_t>(name.size(), sizeof(StyleTemplateName) - 1);
  std::memcpy(field, name.data(), n);
  std::memset(field + n, 0, sizeof(StyleTemplateName) - n);
}

// A field filled to its last byte has no terminator; strnlen then stops at the field's size
// instead of reading on.
std::string CMakeupSubPanel::NameOf(const char* field) {
  return std::string(field, strnlen(field, sizeof(StyleTemplateName)));
}

void CMakeupSubPanel::Reprocess() const {
  if (m_owner) m_owner->ChangeCurrentFaceEditParam(1, 0, 1);
}

// The group box is synchronised after the own box is set and follows the block, so callers write
// the block before they call this.
void CMakeupSubPanel::ShowOnOff(bool on) {
  SetChecked(Control(kSubOnOff), on);
  SyncGroupCheck();
}

// ---- Life ----------------------------------------------------------------------------------------

int32_t CMakeupSubPanel::Create() {
  if (!GetRootElement()) return 0;
  // The lookup has to come before the binding, because BindElements reaches the controls through
  // the table filled here. CreateParts runs last and may rely on both.
  FindMakeupControls(m_lookupStopsAtMissing);
  BindElements();
  return CreateParts();
}

// Grids and selector are let go while the controls they sit on are still in the table, and the
// root is cleared last. Each step checks for null, so a panel that was only partly created can be
// destroyed too.
void CMakeupSubPanel::Destroy() {
  for (TemplateStrip& strip : m_strips) {
    if (strip.grid) strip.grid->DetachGrid();
    strip.grid = nullptr;
    strip.keys.clear();
  }
  if (m_colorGrid) m_colorGrid->DetachGrid();
  m_colorGrid = nullptr;
  if (m_selector) m_selector->Destroy();
  m_selector = nullptr;
  UnbindAllHandlers();
  ReleaseMakeupControls();
  SetRootElement(nullptr);
}

void CMakeupSubPanel::FindMakeupControls(bool stopAtMissing) {
  ReleaseControls();
  for (size_t i = 0; i < m_nameCount; ++i) {
    Element* found = FindUnderRoot(m_names[i]);
    // With the stop, names after the first missing one are not looked up at all; without it a
    // missing control is stored as null and the lookup goes on. Users of Control therefore have to
    // test for null.
    if (!found && stopAtMissing) break;
    m_controls[i] = found;
  }
  SetChecked(Control(kSubExpand), false);
  SetChecked(Control(kSubOnOff), false);
  if (Element* body = Control(kSubContent)) body->SetVisible(0);
  // Each strip registered here is taken off again in ReleaseMakeupControls, which walks the same
  // list; m_wheelStrips must not change in between.
  if (ISidePanelHost* host = Host())
    for (size_t i : m_wheelStrips)
      if (Element* strip = Control(i)) host->AddWheelElement(strip);
  for (size_t i : m_visibleOnFind)
    if (Element* e = Control(i)) e->SetVisible(1);
  // The 0 to 100 range matches the limits OnSliderKillFocus passes for typed numbers; change both
  // together.
  for (const SliderPair& pair : m_sliders) {
    if (auto* bar = dynamic_cast<ScrollBar*>(Control(pair.scroll))) {
      bar->SetSmallChange(1);
      bar->SetMinimum(0);
      bar->SetMaximum(100);
    }
  }
}

void CMakeupSubPanel::ReleaseMakeupControls() {
  // Must run before ReleaseControls, since the strips to unregister are found through the control
  // table.
  if (ISidePanelHost* host = Host())
    for (size_t i : m_wheelStrips)
      if (Element* strip = Control(i)) host->RemoveWheelElement(strip);
  ReleaseControls();
}

void CMakeupSubPanel::BindElements() {
  BindCheck(kSubExpand);
  BindCheck(kSubOnOff);
  for (const SliderPair& pair : m_sliders) {
    BindElement(Control(pair.scroll), PubQuillon::kEventScroll, &CMakeupSubPanel::OnScrollProc);
    BindElement(Control(pair.number), PubQuillon::kEventKillFocus, &CMakeupSubPanel::OnKillFocusProc);
  }
}

// ---- Sliders -------------------------------------------------------------------------------------

void CMakeupSubPanel::Activate(int32_t flag, int32_t argument) {
  CDIYSubPanelBase::Activate(flag, argument);
  // Done after the base call and only for a nonzero flag; closing a panel leaves its images alone.
  if (flag) ReloadImageSources(Control(kSubContent));
}

void CMakeupSubPanel::Expand() {
  CDIYSubPanelBase::Expand();
  ReloadImageSources(Control(kSubContent));
}

// A wrong pair index, a missing control and a slider at its left end all give 0. A caller that
// needs to tell them apart checks the control itself, as the lipstick panel does before it falls
// back to a default.
int32_t CMakeupSubPanel::SliderValue(size_t pair) const {
  if (pair >= m_sliders.size()) return 0;
  auto* bar = dynamic_cast<ScrollBar*>(Control(m_sliders[pair].scroll));
  return bar ? static_cast<int32_t>(bar->GetValue()) : 0;
}

void CMakeupSubPanel::SetSliderText(size_t pair, int32_t value) {
  if (pair >= m_sliders.size()) return;
  if (auto* box = dynamic_cast<Edit2*>(Control(m_sliders[pair].number)))
    box->SetText(std::to_wstring(value).c_str());
}

// The number box gets the value as passed in, not as read back from the bar, so callers should
// pass 0 to 100.
void CMakeupSubPanel::SetSliderValue(size_t pair, int32_t value) {
  if (pair >= m_sliders.size()) return;
  if (auto* bar = dynamic_cast<ScrollBar*>(Control(m_sliders[pair].scroll))) bar->SetValue(value);
  SetSliderText(pair, value);
}

void CMakeupSubPanel::OnSliderScroll(Element* sender, ScrollEventArgs* args) {
  // While CanMoveSliders says no, the number box is not updated and nothing is applied.
  if (!sender || !args || !CanMoveSliders()) return;
  for (size_t i = 0; i < m_sliders.size(); ++i) {
    if (Control(m_sliders[i].scroll) != sender) continue;
    SetSliderText(i, static_cast<int32_t>(args->GetValue()));
    // During a drag only the number follows the bar. The style is written once at the drag's end,
    // which keeps a drag to one Apply instead of one for each movement.
    if (args->GetScrollKind() == PubQuillon::kScrollDragEnd) Apply(1, 1);
    return;
  }
}

void CMakeupSubPanel::OnSliderKillFocus(Element* sender, EventArgs* args) {
  if (!sender || !args) return;
  for (size_t i = 0; i < m_sliders.size(); ++i) {
    const SliderPair& pair = m_sliders[i];
    auto* box = dynamic_cast<Edit2*>(Control(pair.number));
    // The sender is not null here, so a match also proves that box is not null and may be used
    // below.
    if (box != sender) continue;
    // The flag is handed to ParseNumberInRange and cleared at the end of this method. While it is
    // set, a second focus loss of the same box returns here instead of parsing the text again.
    if (box->IsFocused() || *pair.reentry) return;
    wchar_t text[kNumberBufferChars] = {};
    box->GetText(text, static_cast<int32_t>(kNumberBufferChars));
    text[kNumberBufferChars - 1] = 0;
    const int32_t current = SliderValue(i);
    // Without an owner there is nothing to parse with, so the slider's present value stays and is
    // written back into the box.
    int32_t value = current;
    if (m_owner) value = m_owner->ParseNumberInRange(current, text, 0, 100, nullptr, pair.reentry);
    SetSliderText(i, value);
    // With the bar at 30, a parsed 45 moves the bar and applies; a parsed 30 just rewrites the
    // box. Leaving the box without a change thus causes no re-edit.
    if (value != current) {
      if (auto* bar = dynamic_cast<ScrollBar*>(Control(pair.scroll))) bar->SetValue(value);
      Apply(1, 1);
    }
    *pair.reentry = 0;
    return;
  }
}

void CMakeupSubPanel::OnScrollProc(Object* listener, EventManager* sender, EventArgs* args) {
  auto* self = dynamic_cast<CMakeupSubPanel*>(listener);
  if (!self) return;
  // Holds the panel until the handler returns, even if Apply leads to the release of the last
  // other reference. The other event entry points do the same.
  Ref<Object> hold(self);
  self->OnSliderScroll(dynamic_cast<Element*>(sender), dynamic_cast<ScrollEventArgs*>(args));
}

void CMakeupSubPanel::OnKillFocusProc(Object* listener, EventManager* sender, EventArgs* args) {
  auto* self = dynamic_cast<CMakeupSubPanel*>(listener);
  if (!self) return;
  Ref<Object> hold(self);
  self->OnSliderKillFocus(dynamic_cast<Element*>(sender), args);
}

// ---- Template strips -----------------------------------------------------------------------------

int32_t CMakeupSubPanel::FillTemplateGrid(TemplateStrip& strip) {
  CLumetrixEditResLoader* loader = ResLoader();
  auto* grid = dynamic_cast<TemplateGrid*>(Control(strip.control));
  if (!loader || !grid) return 0;
  TurnOffZoom(grid);
  // The old wrapper is detached before a new one is put on the same grid control, so a strip can
  // be filled again.
  if (strip.grid) strip.grid->DetachGrid();
  strip.grid = Make<CEffectParamTemplateGrid>(grid, 0, 1, nullptr);
  strip.grid->AttachItemCustomizer();
  // Emptied before the templates are fetched: if that fails, ShowTemplate finds no name and clears
  // the selection instead of using old indexes.
  strip.keys.clear();
  CAppAutoPtr<CMyGridItemArray> items(new CMyGridItemArray());
  CCfgTemplateArray* raw = nullptr;
  if (loader->GetTemplateArray(strip.kind, &raw) != S_OK || !raw) return 0;
  CAppAutoPtr<CCfgTemplateArray> templates;
  templates.Attach(raw);
  const int32_t count = templates->GetCount();
  if (count <= 0) return 0;
  // With templates 60 wide and a margin of 10, two give 2 * 70 + 58 = 198, and five are cut to
  // three columns: 3 * 70 + 58 = 268.
  if (strip.sized)
    grid->SetWidth(std::min(count, kStripColumns) * (grid->GetTemplateWidth() + grid->GetTemplateMarginH()) +
                   kStripChrome);
  for (int32_t i = 0; i < count; ++i) {
    CfgTemplate* t = nullptr;
    if (templates->GetAt(static_cast<uint32_t>(i), &t) != S_OK || !t) continue;
    CAppAutoPtr<CfgTemplate> held;
    held.Attach(t);
    items->AddItem(Make<CFeatureGridItem>(this, t).Get());
    // The index comes from the item list, not from i, because skipped templates take no place: if
    // template 1 cannot be read, template 2 is item 1. For two names with equal keys, emplace
    // keeps the first index.
    strip.keys.emplace(WithoutExtension(t->GetName()), items->GetCount() - 1);
  }
  strip.grid->SetItemArray(items.Get(), -1);
  return 1;
}

// Changes the display but not strip.name; the caller sets the current name itself.
void CMakeupSubPanel::ShowTemplate(TemplateStrip& strip, const std::string& name) {
  auto* grid = dynamic_cast<TemplateGrid*>(Control(strip.control));
  const auto found = strip.keys.find(WithoutExtension(name));
  if (found == strip.keys.end()) {
    if (strip.grid) strip.grid->UnselectAll();
    return;
  }
  SelectStripItem(strip, found->second);
  if (grid) grid->ScrollToItem(found->second);
}

void CMakeupSubPanel::SelectStripItem(TemplateStrip& strip, int32_t i) {
  if (!strip.grid) return;
  // A selection notice that arrives during SelectRange is dropped by OnTemplateSelected. Without
  // the guard, merely showing a stored template would apply it.
  m_guard = true;
  strip.grid->SelectRange(i, i, 1, 0);
  m_guard = false;
}

CFeatureGridItem* CMakeupSubPanel::StripItem(const TemplateStrip& strip, int32_t i) const {
  return strip.grid ? dynamic_cast<CFeatureGridItem*>(strip.grid->GetItem(i)) : nullptr;
}

// Unlike the lookup in strip.keys, this compares the whole name, extension included, and ignores
// case. On duplicates the lowest index wins.
CFeatureGridItem* CMakeupSubPanel::FindStripItemNoCase(const TemplateStrip& strip,
                                                       const std::string& name) const {
  const int32_t count = strip.grid ? strip.grid->GetItemCount() : 0;
  for (int32_t i = 0; i < count; ++i) {
    CFeatureGridItem* item = StripItem(strip, i);
    if (item && CompareNoCase(item->GetTemplateName(), name) == 0) return item;
  }
  return nullptr;
}

// Stores the name and nothing more: the grid's selection and the style block are left to the
// caller.
int32_t CMakeupSubPanel::SelectTemplateByIndex(int32_t i) {
  CFeatureGridItem* item = m_strips.empty() ? nullptr : StripItem(m_strips[0], i);
  if (!item) return 0;
  m_strips[0].name = item->GetTemplateName();
  return 1;
}

bool CMakeupSubPanel::TakeTemplate(CfgTemplate* chosen) {
  if (m_strips.empty()) return false;
  m_strips[0].name = chosen->GetName();
  return !m_strips[0].name.empty();
}

void CMakeupSubPanel::OnTemplateSelected(CfgTemplate* chosen) {
  if (m_guard || !chosen) return;
  if (TakeTemplate(chosen)) Apply(1, 1);
}

void CMakeupSubPanel::OnTemplateClicked(CfgTemplate* chosen) {
  tagStyleParam* block = CurrentBlock(true);
  if (!block || !chosen) return;
  const int32_t* enable = EnableField(block);
  // When makeup and this panel's part are both on, the click is left to OnTemplateSelected.
  // Otherwise the click applies the template, so clicking an item that is already selected can
  // switch the part on.
  if (block->enableMakeup && enable && *enable) return;
  if (TakeTemplate(chosen)) Apply(1, 1);
}

// ---- Colours -------------------------------------------------------------------------------------

int32_t CMakeupSubPanel::CreateColorSelector(size_t host) {
  Element* place = Control(host);
  // A second call reports success and keeps the existing selector with its callbacks.
  if (!place || m_selector) return m_selector ? 1 : 0;
  place->SetVisible(1);
  ISidePanelHost* edit = Host();
  m_selector = Make<CColorSelector>(edit ? edit->GetUIApplication() : nullptr, place);
  m_selector->SetCallbacks(&CMakeupSubPanel::OnColorChosenProc, &ShowInvalidNumberMessage, this);
  m_selector->Create(edit ? edit->GetUiFile(L"ColorSelector.xml") : std::wstring());
  return 1;
}

void CMakeupSubPanel::ShowColorPatch(size_t patch, int32_t color) {
  // The style colour has red in the low byte, the element wants it in the third with full alpha on
  // top: red 0x000000FF becomes 0xFFFF0000.
  if (Element* e = Control(patch)) e->SetBkColor(0xFF000000u | SwapRedBlue(static_cast<uint32_t>(color)));
}

void CMakeupSubPanel::OnColorChosenProc(int32_t color, Object* owner) {
  auto* self = dynamic_cast<CMakeupSubPanel*>(owner);
  if (!self || color == -1) return;
  Ref<Object> hold(self);
  // Must stay a named local: it lives until OnColorChosen, and with it the Apply, has finished. An
  // unnamed temporary would be gone before that call.
  const CCustomPanel::DragChange drag(self->m_owner, self->m_selector ? self->m_selector->DragSerial() : 0);
  self->OnColorChosen(color);
}

void CMakeupSubPanel::OnColorChosen(int32_t color) {
  if (color == -1 || color == m_color) return;
  // Stored before Apply, because a panel's Apply reads m_color, as the lipstick panel's does.
  m_color = color;
  ShowColorPatch(m_colorPatch, color);
  Apply(1, 1);
}

void CMakeupSubPanel::ChooseSwatchColor(int32_t color) {
  // The index is checked before it is used on m_colors, since OnColorSelected stores it unchecked.
  if (color == -1 || m_colorIndex < 0 || m_colorIndex >= kMakeupColorSlots || color == m_colors[m_colorIndex])
    return;
  m_colors[m_colorIndex] = color;
  // The new colour must already be in its slot, as the swatches are built from m_colors. The
  // selector is left alone because the colour came from there.
  FillColorGrid(true);
  Apply(1, 1);
}

int32_t CMakeupSubPanel::CreateColorGrid(size_t control) {
  auto* grid = dynamic_cast<TemplateGrid*>(Control(control));
  if (!grid) return 0;
  TurnOffZoom(grid);
  if (m_colorGrid) m_colorGrid->DetachGrid();
  m_colorGrid = Make<CEffectParamTemplateGrid>(grid, 0, 1, nullptr);
  m_colorGrid->AttachItemCustomizer();
  return 1;
}

int32_t CMakeupSubPanel::FillColorGrid(bool keepSelector) {
  if (!m_colorGrid || m_strips.empty()) return 0;
  CAppAutoPtr<CfgTemplate> found;
  CLumetrixEditResLoader* loader = ResLoader();
  if (m_colorCount > 0 && loader) {
    CCfgTemplateArray* raw = nullptr;
    if (loader->GetTemplateArray(m_strips[0].kind, &raw) == S_OK && raw) {
      CAppAutoPtr<CCfgTemplateArray> templates;
      templates.Attach(raw);
      CfgTemplate* t = nullptr;
      // The template is looked up by the first strip's current name, so a change of template has
      // to set that name before the swatches are refilled.
      if (templates->FindByName(m_strips[0].name.c_str(), &t) == S_OK && t) found.Attach(t);
    }
  }
  // Returns before the grid is touched. Panels without this flag go on and get an empty swatch
  // strip.
  if (!found && m_swatchesKeptWhenEmpty) return 0;
  CAppAutoPtr<CMyGridItemArray> items(new CMyGridItemArray());
  if (found) {
    for (int32_t i = 0; i < m_colorCount; ++i) {
      CImageData* layer = nullptr;
      if (found->GetLayerImage(&layer, i) != S_OK || !layer) continue;
      CAppAutoPtr<CImageData> held;
      held.Attach(layer);
      // Layer image i goes with colour slot i.
      items->AddItem(Make<CSelectColorGridItem>(this, m_colors[i], layer).Get());
    }
  }
  m_colorGrid->SetItemArray(items.Get(), m_colorIndex);
  if (!keepSelector && m_selector && m_colorIndex >= 0 && m_colorIndex < kMakeupColorSlots)
    m_selector->SetColor(m_colors[m_colorIndex]);
  return found ? 1 : 0;
}

// Selects the slot that later colour choices replace and shows its colour; nothing is applied,
// because the style has not changed yet.
void CMakeupSubPanel::OnColorSelected(int32_t index, int32_t color) {
  m_colorIndex = index;
  if (m_selector) m_selector->SetColor(color);
}

void CMakeupSubPanel::TakeItemColors(CFeatureGridItem* item) {
  // The first four entries are colours and the fifth is their count. A list of 10, 20, 30, 40 with
  // count 2 leaves the slots at 10, 20, 0, 0.
  int32_t list[5] = {0, 0, 0, 0, 0};
  item->GetTemplateColors(list);
  m_colorCount = BoundColorCount(list[4], "template ColorList");
  for (int32_t i = 0; i < kMakeupColorSlots; ++i) m_colors[i] = i < m_colorCount ? list[i] : 0;
  // Back to the first slot, because the previous index may lie beyond the new list. The refill
  // then loads the selector with slot 0.
  m_colorIndex = 0;
  FillColorGrid(false);
}

// Does not make `name` the strip's current name, although the refill looks the template up by that
// one; the caller sets it beforehand.
bool CMakeupSubPanel::TakeTemplateColors(const std::string& name) {
  CFeatureGridItem* item = m_strips.empty() ? nullptr : FindStripItemNoCase(m_strips[0], name);
  if (!item) return false;
  TakeItemColors(item);
  return true;
}

int32_t CMakeupSubPanel::SelectTemplateAndColors(int32_t i) {
  CFeatureGridItem* item = m_strips.empty() ? nullptr : StripItem(m_strips[0], i);
  if (!item) return 0;
  // Has to precede TakeItemColors, whose refill fetches the layer images by this name.
  m_strips[0].name = item->GetTemplateName();
  TakeItemColors(item);
  return 1;
}

// Expects four readable slots whatever the count says. Slots beyond the count are kept too, unlike
// in TakeItemColors, so StoreBlockColors can write them back unchanged. The swatches and
// m_colorIndex are not touched here.
void CMakeupSubPanel::LoadBlockColors(const int32_t* colors, int32_t count) {
  m_colorCount = BoundColorCount(count, "style ColorNum");
  for (int32_t i = 0; i < kMakeupColorSlots; ++i) m_colors[i] = colors[i];
}

void CMakeupSubPanel::StoreBlockColors(int32_t* colors, int32_t* count) const {
  for (int32_t i = 0; i < kMakeupColorSlots; ++i) colors[i] = m_colors[i];
  *count = m_colorCount;
}

}  // namespace MyApp
