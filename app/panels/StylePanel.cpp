/*
 * Shows the styles as a grid of two groups and turns a click on one into a style on the current
 * photo, an undo step and a new rendering. Template parts report their events through relays to
 * the item or group that owns them, which calls back into the panel; the panel reaches the photo,
 * the style loader and timers through its host. Shared state is the selected position, a group and
 * an item index with -1 for none, and one photo's list of picks that undo and redo walk. Create
 * has to run before the grid methods have any effect, and Destroy takes down what it set up; in
 * between, a styles-changed callback rebuilds the grid. The thumbnail functions cut the face out
 * of a photo's result and store it beside the style file, where the items look for it.
 */
#include "app/panels/StylePanel.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <cwctype>
#include "app/edit/EditResLoader.h"
#include "app/library/MediaFileSetMgr.h"
#include "app/library/MediaInfo.h"
#include "app/panels/PanelHost.h"
#include "app/panels/StyleCopy.h"
#include "app/panels/StyleInfoWnd.h"
#include "app/window/QuillonMessageBox.h"
#include "codec/facade/ImageIOTools.h"
#include "platform/Text.h"
#include "platform/Trash.h"
#include "ui/controls/Button.h"
#include "ui/controls/Image.h"
#include "ui/controls/TextBlock.h"
#include "ui/core/EventArgs.h"
#include "ui/items/MultiTemplateGrid.h"
#include "ui/window/ElementIds.h"
#include "ui/window/Window.h"

namespace MyApp {

using PubQuillon::CheckBox;
using PubQuillon::MultiTemplateGrid;

namespace {

// Compares one wchar_t at a time, so both names need the same length: "Soft" equals "SOFT", and
// two empty names are equal.
bool SameNameNoCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

// A null element or one that is not a CheckBox fails the cast and is left alone, so callers can
// pass parts their template lacks.
void SetCheck(Element* e, bool on) {
  if (auto* box = dynamic_cast<CheckBox*>(e)) box->SetIsChecked(on ? 1 : 0);
}

bool IsCheckedBox(Element* e) {
  auto* box = dynamic_cast<CheckBox*>(e);
  return box && box->GetIsChecked();
}

}  // namespace

// The picture has the style file's name with its extension replaced by .png. The result is empty
// for no style, for a style without a path and when the file is missing; the error_code overload
// keeps a file system error from throwing.
std::wstring StyleThumbnailPath(const CStyleResource* style) {
  if (!style || style->GetPath().empty()) return {};
  std::filesystem::path file(plat::WideToUtf8(style->GetPath()));
  file.replace_extension(".png");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return {};
  return plat::Utf8ToWide(file.string());
}

namespace {

// The part of a `w` x `h` picture that the grid shows of a face: the face with some hair and collar
// (the face's width and a half across), in the grid picture's shape, moved inside the picture.
CodecRect ThumbnailCrop(const FaceRect* face, int32_t w, int32_t h) {
  // Without a usable face the crop is the largest centred area of the right shape. If the aspect
  // were 1, a 400 x 300 picture would give cw = min(400, 300) = 300 and left = 200 - 150 = 50, so
  // the crop is (50, 0, 350, 300).
  const double aspect = static_cast<double>(kStyleThumbWidth) / kStyleThumbHeight;
  double cx = w / 2.0, cy = h / 2.0, cw = std::min<double>(w, h * aspect);
  if (face && face->right > face->left && face->bottom > face->top) {
    cx = (face->left + face->right) / 2.0;
    cy = (face->top + face->bottom) / 2.0;
    // The limits w and h * aspect keep the crop no wider and no taller than the picture, which the
    // clamps below rely on for their upper bounds. With an aspect of 1, a face from 0 to 200
    // across gives cw = 300 and cx = 100 in a large picture; left would be -50 and is moved to 0.
    cw = std::min({1.5 * (face->right - face->left), static_cast<double>(w), h * aspect});
  }
  const double ch = cw / aspect;
  const double left = std::clamp(cx - cw / 2, 0.0, w - cw), top = std::clamp(cy - ch / 2, 0.0, h - ch);
  return {static_cast<int32_t>(std::lround(left)), static_cast<int32_t>(std::lround(top)),
          static_cast<int32_t>(std::lround(left + cw)), static_cast<int32_t>(std::lround(top + ch))};
}

}  // namespace

// Returns true only when a new picture was saved. The old one is removed before the photo is even
// checked, so a later failure leaves the style without a picture instead of with a wrong one. The
// raw pointers the getters fill in go straight into a CAppAutoPtr through Attach, so each early
// return releases them.
bool WriteStyleThumbnail(CMediaInfo* photo, const std::string& stylePath) {
  if (!photo || stylePath.empty()) return false;
  std::filesystem::path file(stylePath);
  file.replace_extension(".png");
  std::error_code ec;
  std::filesystem::remove(file, ec);  // never the picture of a style that had this number before
  if (photo->GetResultImageStatus() != kImageStatusReady) return false;
  CImageData* raw = nullptr;
  if (!photo->GetResultImage(&raw) || !raw) return false;
  CAppAutoPtr<CImageData> result;
  result.Attach(raw);
  SIZE size{};
  result->GetSize(&size);
  if (size.cx <= 0 || size.cy <= 0) return false;
  // The face in the result's pixels (a result smaller than the photo's frame is scaled to it).
  FaceRect face{0, 0, 0, 0};
  bool haveFace = false;
  CFaceInfoSet* rawSet = nullptr;
  if (photo->GetFaceInfoSet(&rawSet) && rawSet) {
    CAppAutoPtr<CFaceInfoSet> faces;
    faces.Attach(rawSet);
    CFaceInfo* rawFace = nullptr;
    int32_t index = 0;
    // The photo's current face is preferred; the first face stands in when there is no current
    // one.
    if ((faces->GetCurrentFace(&rawFace, &index) || faces->GetFace(0, &rawFace)) && rawFace) {
      CAppAutoPtr<CFaceInfo> current;
      current.Attach(rawFace);
      if (const CFaceFeaturePointsParam* points = current->GetFeaturePoints()) {
        face = points->rect;
        haveFace = true;
      }
    }
  }
  // The face points are in frame pixels while the crop is cut from the result. For a frame 4000
  // wide and a result 1000 wide, k is 0.25 and a left edge of 1200 becomes 300. The width ratio
  // serves both axes, so the result must have the frame's proportions. Equal widths need no
  // scaling.
  int32_t frame[2] = {0, 0};
  if (haveFace && photo->GetFrameSize(frame) == S_OK && frame[0] > 0 && frame[1] > 0 && frame[0] != size.cx) {
    const double k = static_cast<double>(size.cx) / frame[0];
    face = {static_cast<int32_t>(face.left * k), static_cast<int32_t>(face.top * k),
            static_cast<int32_t>(face.right * k), static_cast<int32_t>(face.bottom * k)};
  }
  // A null face selects the centred crop, so a photo without face data still gets a picture.
  const CodecRect crop = ThumbnailCrop(haveFace ? &face : nullptr, size.cx, size.cy);
  CAppAutoPtr<CImageIOTools> io(new CImageIOTools());
  SIZE target{kStyleThumbWidth, kStyleThumbHeight};
  CImageData* rawThumb = nullptr;
  if (!io->CropResizeImage(result.Get(), &crop, &target, &rawThumb) || !rawThumb) return false;
  CAppAutoPtr<CImageData> thumb;
  thumb.Attach(rawThumb);
  if (io->SaveImage(thumb.Get(), target, plat::Utf8ToWide(file.string()).c_str(), 90, CodecPixelBgr24,
                    nullptr, nullptr))
    return true;
  // A failed save may leave part of a file behind, which StyleThumbnailPath would accept as the
  // style's picture.
  std::filesystem::remove(file, ec);
  return false;
}

// The relay itself is the registered listener and passes the event on to its target's handler.
// Once it has no target or handler the event is dropped, which lets a relay outlive the object it
// served.
void CStyleEventRelay::Dispatch(Object* listener, PubQuillon::EventManager* sender, EventArgs* args) {
  auto* self = dynamic_cast<CStyleEventRelay*>(listener);
  if (!self || !self->m_target || !self->m_handler) return;
  self->m_handler(self->m_target, dynamic_cast<Element*>(sender), args);
}

// ---- items ----

CStyleMTGDataItem::CStyleMTGDataItem(CStylePanel* panel, CStyleResource* style, int32_t key, int32_t selected)
    : m_panel(panel), m_style(style), m_key(key) {
  m_selected = selected;
  RefreshName();
}

// The relay is counted separately and knows this item only as a plain pointer, so it has to forget
// the item before the memory goes.
CStyleMTGDataItem::~CStyleMTGDataItem() {
  if (m_relay) m_relay->Forget();
}

void CStyleMTGDataItem::RefreshName() {
  m_styleName = m_style ? m_style->GetName() : std::wstring();
}

// Reads the name from the style on each call, unlike m_styleName, which holds the name as of the
// last RefreshName.
std::wstring CStyleMTGDataItem::GetStyleName() const {
  return m_style ? m_style->GetName() : std::wstring();
}

// The timer goes first because StopHoverTimer reaches the host through m_panel. With m_panel
// cleared, OnEvent and OnHoverTimer return without acting.
void CStyleMTGDataItem::Detach() {
  StopHoverTimer();
  RegisterHandlers(0);
  m_style = nullptr;
  m_panel = nullptr;
}

Element* CStyleMTGDataItem::FindPart(const char* name) const {
  return FindElementByName(m_presenter.Get(), name);
}

// The base call comes first because FindPart searches below m_presenter. The handlers come last
// because they are bound to the parts found here. The info and delete buttons stay hidden until
// the pointer enters the row.
void CStyleMTGDataItem::BindItem(MultiTemplateGridData* grid, MTGItemRef item, Element* presenter) {
  CMTGItemBase::BindItem(grid, item, presenter);
  m_select = FindPart("Chk_Select");
  m_name = FindPart("Chk_Style");
  m_info = FindPart("Btn_StyleInfo");
  m_delete = FindPart("Btn_Delete");
  if (m_select) m_select->SetVisible(1);
  if (m_info) m_info->SetVisible(0);
  if (m_delete) m_delete->SetVisible(0);
  RegisterHandlers(1);
}

// An update for a presenter other than the bound one is ignored, since the stored parts belong to
// the bound one.
void CStyleMTGDataItem::UpdateItem(MultiTemplateGridData* /*grid*/, MTGItemRef /*item*/, Element* presenter) {
  if (!presenter || presenter != m_presenter.Get()) return;
  if (m_select) {
    m_select->SetVisible(1);
    SetCheck(m_select.Get(), m_selected != 0);
  }
  if (auto* name = dynamic_cast<PubQuillon::Button*>(m_name.Get())) {
    name->SetContent(GetStyleName().c_str());
    if (m_panel && m_panel->GetHost())
      name->SetTips(m_panel->GetHost()->LoadString("IDS_CLICKPREVIEW").c_str());
    name->SetVisible(1);
    // Only a starting value: SetPreviewState at the end sets the box and the tip to the item's
    // real state.
    SetCheck(name, false);
  }
  if (auto* thumb = dynamic_cast<PubQuillon::Image*>(FindPart("img_thumb"))) {
    const std::wstring file = StyleThumbnailPath(m_style.Get());
    // With no picture file the image element keeps what it has.
    if (!file.empty()) thumb->SetFile(file.c_str());
  }
  // The preview state lives in the item, not in the element, so an item that is bound again to a
  // new presenter shows it again here.
  SetPreviewState(m_previewState);
}

// Timer and handlers end while the parts are still known, and the base call, which ends the
// binding to the presenter, comes last.
void CStyleMTGDataItem::UnbindItem(MultiTemplateGridData* grid, MTGItemRef item, Element* presenter) {
  StopHoverTimer();
  RegisterHandlers(0);
  m_select = m_name = m_info = m_delete = nullptr;
  CMTGItemBase::UnbindItem(grid, item, presenter);
}

// The value is stored even while the item has no elements; UpdateItem puts it into the box later.
int32_t CStyleMTGDataItem::SetSelected(int32_t selected) {
  m_selected = selected;
  if (m_select) SetCheck(m_select.Get(), selected != 0);
  return m_selected;
}

// Works for unbound items too, by storing the state for UpdateItem. The tip tells what the next
// click does: back to the original while the preview is on, preview while it is off.
void CStyleMTGDataItem::SetPreviewState(int32_t state) {
  m_previewState = state;
  if (!m_name) return;
  SetCheck(m_name.Get(), state != 0);
  if (m_panel && m_panel->GetHost())
    m_name->SetTips(m_panel->GetHost()->LoadString(state ? "IDS_CLICKORIGINAL" : "IDS_CLICKPREVIEW").c_str());
}

void CStyleMTGDataItem::RegisterHandlers(int32_t on) {
  if (!on) {
    if (m_relay) m_relay->Forget();
    m_relay = nullptr;
    return;
  }
  // Forgetting an earlier relay before making a new one keeps a second bind from delivering each
  // event twice.
  if (m_relay) m_relay->Forget();
  m_relay = PubQuillon::Make<CStyleEventRelay>(this, &CStyleMTGDataItem::Relay);
  m_relay->Bind(m_presenter.Get(), PubQuillon::kEventPropertyChanged);
  m_relay->Bind(m_name.Get(), PubQuillon::kEventClicked);
  m_relay->Bind(m_delete.Get(), PubQuillon::kEventClicked);
  m_relay->Bind(m_info.Get(), PubQuillon::kEventPropertyChanged);
}

void CStyleMTGDataItem::Relay(void* target, Element* sender, EventArgs* args) {
  static_cast<CStyleMTGDataItem*>(target)->OnEvent(sender, args);
}

void CStyleMTGDataItem::OnEvent(Element* sender, EventArgs* args) {
  if (!sender || !m_presenter || !m_panel) return;
  // Holds the item through the call, because deleting the style below takes this item out of the
  // grid.
  Ref<CStyleMTGDataItem> self(this);
  auto* change = dynamic_cast<PubQuillon::PropertyChgArgs*>(args);
  if (sender == m_presenter.Get()) {
    if (!change || change->GetPropertyId() != PubQuillon::kPropIsMouseOver) return;
    const bool over = m_presenter->IsMouseOver() != 0;
    if (m_info) m_info->SetVisible(over ? 1 : 0);
    // Only custom styles can be deleted, so a preset's button never appears on hover.
    if (m_delete && m_key == kStyleKeyCustom) m_delete->SetVisible(over ? 1 : 0);
    return;
  }
  if (sender == m_info.Get()) {
    if (!change || change->GetPropertyId() != PubQuillon::kPropIsMouseOver) return;
    ISidePanelHost* host = m_panel->GetHost();
    if (!host) return;
    // Entering the info button starts the delay and leaving it cancels the delay. The pending flag
    // stops a second timer from being added, and it is set only when the host accepted the timer.
    if (!m_info->IsMouseOver()) {
      StopHoverTimer();
    } else if (!m_hoverPending) {
      TimerCallbackInfo info{this, &CStyleMTGDataItem::HoverTimerProc,
                             static_cast<int32_t>(kStyleHoverTimerId)};
      if (host->AddTimerCallback(&info, kStyleHoverDelayMs) == S_OK) m_hoverPending = 1;
    }
    return;
  }
  if (sender == m_name.Get()) {
    // The box already has its new state when the click arrives, so that state tells whether the
    // style is being switched on or off.
    const int32_t state = IsCheckedBox(m_name.Get()) ? 1 : 0;
    SetPreviewState(state);
    SetSelected(state);
    CStylePanel* panel = m_panel;
    // Local copies of panel and style stay usable if one of the calls below detaches this item.
    CAppAutoPtr<CStyleResource> style = m_style;
    // The photo gets its style before ApplyStyle renders. SetPhotoStyle does not itself move the
    // selection, so ApplyStyle can still compare the clicked item with the one selected before.
    panel->SetPhotoStyle(state, GetStyleName());
    panel->ApplyStyle(m_presenter.Get(), style.Get(), state);
    return;
  }
  if (sender == m_delete.Get()) {
    CAppAutoPtr<CStyleResource> style = m_style;
    Ref<Element> presenter = m_presenter;
    m_panel->DeleteStyle(presenter.Get(), style.Get());
  }
}

void CStyleMTGDataItem::StopHoverTimer() {
  if (!m_hoverPending) return;
  // The flag is cleared before the host is looked up, so the item counts as idle even when the
  // panel is gone. The record below must name the same context, procedure and id as the one that
  // was added.
  m_hoverPending = 0;
  if (!m_panel || !m_panel->GetHost()) return;
  TimerCallbackInfo info{this, &CStyleMTGDataItem::HoverTimerProc, static_cast<int32_t>(kStyleHoverTimerId)};
  m_panel->GetHost()->RemoveTimerCallback(&info);
}

HRESULT CStyleMTGDataItem::HoverTimerProc(IUnknown* context, int32_t id, int32_t* /*result*/) {
  // Both casts are unchecked: the context has to be the item that OnEvent put into the timer
  // record.
  auto* self = static_cast<CStyleMTGDataItem*>(static_cast<CMTGItemBase*>(context));
  if (self && id == static_cast<int32_t>(kStyleHoverTimerId)) self->OnHoverTimer();
  return S_OK;
}

void CStyleMTGDataItem::OnHoverTimer() {
  CAppAutoPtr<CStyleMTGDataItem> self(this);
  // Ends the timer on its first tick, so one stay over the button opens the popup once. The
  // pointer is checked again afterwards because it may have left, or the row may have been
  // unbound, during the delay.
  StopHoverTimer();
  if (!m_info || !m_info->IsMouseOver() || !m_presenter || !m_panel) return;
  const int32_t x = static_cast<int32_t>(m_presenter->GetActualX());
  // Half the height plus the whole part of the top edge plus 3: a row at 40.8 with a height of 60
  // gives 30 + 40 + 3 = 73.
  const int32_t y = static_cast<int32_t>(m_presenter->GetActualHeight() * 0.5 +
                                         std::trunc(m_presenter->GetActualY()) + 3.0);
  // The presenter's position in the window's client area, then on the screen.
  PubQuillon::DPOINT client = m_presenter->LocalToWindow({static_cast<double>(x), static_cast<double>(y)});
  // Takes off the fraction that the cast of x dropped: an actual x of 12.6 became 12, so 0.6 is
  // subtracted.
  client.x -= m_presenter->GetActualX() - x;
  PubQuillon::DPOINT screen = client;
  // Without a window the client position is used unchanged.
  if (PubQuillon::Window* window = m_presenter->GetWindow()) window->ClientToScreen(&client, &screen);
  m_panel->ShowStyleInfo(1, static_cast<int32_t>(screen.x), static_cast<int32_t>(screen.y), m_style.Get(),
                         m_info.Get());
}

// ---- groups ----

CStyleMTGDataArray::CStyleMTGDataArray(CStylePanel* panel, std::wstring title, int32_t key)
    : m_panel(panel), m_titleString(std::move(title)), m_key(key) {}

CStyleMTGDataArray::~CStyleMTGDataArray() {
  if (m_relay) m_relay->Forget();
}

// The title's parts and relay are let go before the base class empties the group.
void CStyleMTGDataArray::RemoveAll() {
  UnbindParts();
  CMTGItemArrayBase::RemoveAll();
}

Element* CStyleMTGDataArray::FindPart(const char* name) const {
  return FindElementByName(m_title.Get(), name);
}

// The base call must precede FindPart, which searches below m_title. The checked box and the
// hidden note are starting values; UpdateTitle replaces them with the group's real state.
void CStyleMTGDataArray::BindTitle(MultiTemplateGridData* grid, int32_t group, Element* presenter) {
  CMTGItemArrayBase::BindTitle(grid, group, presenter);
  m_group = group;
  m_titleText = FindPart("Txt_Title");
  m_expand = FindPart("Chk_Expand");
  m_add = FindPart("Btn_Add");
  m_note = FindPart("Pan_GroupS");
  if (m_expand) {
    m_expand->SetVisible(1);
    SetCheck(m_expand.Get(), true);
  }
  if (m_note) m_note->SetVisible(0);
  if (m_relay) m_relay->Forget();
  m_relay = PubQuillon::Make<CStyleEventRelay>(this, &CStyleMTGDataArray::Relay);
  m_relay->Bind(m_expand.Get(), PubQuillon::kEventClicked);
}

void CStyleMTGDataArray::UnbindParts() {
  if (m_relay) m_relay->Forget();
  m_relay = nullptr;
  m_titleText = m_expand = m_add = m_note = nullptr;
}

void CStyleMTGDataArray::UnbindTitle(MultiTemplateGridData* grid, int32_t group, Element* presenter) {
  UnbindParts();
  CMTGItemArrayBase::UnbindTitle(grid, group, presenter);
}

// The add button shows for the custom group only. The expand box is set before RefreshGroupNote,
// which reads it.
void CStyleMTGDataArray::UpdateTitle(MultiTemplateGridData* /*grid*/, int32_t group, Element* /*presenter*/) {
  m_group = group;
  if (auto* text = dynamic_cast<PubQuillon::TextBlock*>(m_titleText.Get()))
    text->SetText(m_titleString.c_str());
  if (m_add) m_add->SetVisible(m_key == kStyleKeyCustom ? 1 : 0);
  if (m_expand && m_panel) SetCheck(m_expand.Get(), m_panel->IsGroupExpanded(m_group) != 0);
  RefreshGroupNote();
}

// The note shows for an empty or a collapsed group: 3 items and a checked box hide it, while 0
// items or a cleared box show it. A title without an expand box counts as collapsed.
void CStyleMTGDataArray::RefreshGroupNote() {
  if (!m_note) return;
  m_note->SetVisible(GetCount() == 0 || !IsCheckedBox(m_expand.Get()) ? 1 : 0);
}

void CStyleMTGDataArray::Relay(void* target, Element* sender, EventArgs* /*args*/) {
  auto* self = static_cast<CStyleMTGDataArray*>(target);
  if (!sender || sender != self->m_expand.Get() || !self->m_panel) return;
  // Keeps the group alive while the grid changes its layout.
  CAppAutoPtr<CStyleMTGDataArray> keep(self);
  // The click has already switched the box, so the note can follow it before the grid itself
  // expands or collapses.
  self->RefreshGroupNote();
  self->m_panel->ToggleGroup(self->m_group);
}

// ---- the panel ----

CStylePanel::CStylePanel(IAPPFramework* framework, CMainWndMgr* manager, Element* root, CSidePanelMgr* owner,
                         ISidePanelHost* edit)
    : CSidePanelBase(framework, manager, root, owner, edit) {
  SetRootElement(root);
}

CStylePanel::~CStylePanel() = default;

void CStylePanel::BindElements() {
  BindElement(m_elements[1].Get(), PubQuillon::kEventClicked, &CStylePanel::OnClickedProc);
}

// Returns 0 only without a root element; a missing grid still gives 1. A repeated call neither
// attaches the grid nor registers the listener again, because m_wrapper and m_styleListener guard
// those steps.
int32_t CStylePanel::Create() {
  Element* root = GetRootElement();
  if (!root) return 0;
  m_elements[0] = FindUnderRoot("Chk_Style");
  m_elements[1] = FindUnderRoot("Btn_StyleApplyToAll");
  SetApplyEnabled(false);
  if (!m_wrapper) {
    if (auto* grid = dynamic_cast<MultiTemplateGrid*>(FindUnderRoot("MTG_Style"))) {
      m_grid = grid;
      grid->SetCaptureScroll(0);
      Ref<CMyMultiTemplateGridNew> wrapper = PubQuillon::Make<CMyMultiTemplateGridNew>(grid);
      if (wrapper->Attach()) {
        // Stored only after Attach succeeded, so the other methods can take a set m_wrapper as the
        // sign that the grid is usable. Rebuild needs it set as well.
        m_wrapper = wrapper;
        if (m_edit) m_edit->AddWheelElement(root);
        Rebuild();
      }
    }
  }
  BindElements();
  if (CLumetrixEditResLoader* loader = m_edit ? m_edit->GetEditResLoader() : nullptr;
      loader && !m_styleListener) {
    // The callback captures this panel, so it must be withdrawn in Destroy before the panel goes
    // away.
    m_styleListener = new CStyleListListener([this] { Rebuild(); });
    const auto record = m_styleListener->Record(MSGWND_EVENT_STYLES_CHANGED);
    loader->AddChangeCallback(&record);
  }
  return 1;
}

// The order matters. The listener goes first so that no style change rebuilds a half-closed panel,
// then the popup, whose anchor is an element of the grid. The wheel element is removed while the
// root is still known, and the root is cleared last.
void CStylePanel::Destroy() {
  if (m_styleListener) {
    if (CLumetrixEditResLoader* loader = m_edit ? m_edit->GetEditResLoader() : nullptr) {
      // Built from the same listener and event as in Create, so that the loader can find the entry
      // to remove.
      const auto record = m_styleListener->Record(MSGWND_EVENT_STYLES_CHANGED);
      loader->RemoveChangeCallback(&record);
    }
    m_styleListener->Drop();
    m_styleListener = nullptr;
  }
  if (m_info) {
    m_info->ShowInfo(0, 0, 0, nullptr, nullptr);
    m_info->Close();
    m_info = nullptr;
  }
  UnbindAllHandlers();
  if (m_edit && GetRootElement()) m_edit->RemoveWheelElement(GetRootElement());
  if (m_wrapper) {
    m_wrapper->Detach();
    m_wrapper = nullptr;
  }
  m_grid = nullptr;
  m_elements[0] = m_elements[1] = nullptr;
  SetRootElement(nullptr);
}

void CStylePanel::Activate(int32_t active, CStyleResource* style, int32_t mode) {
  // A call that does not change the active state does nothing at all, so its style and mode are
  // not taken over either.
  if (active == m_active) return;
  m_active = active;
  m_mode = mode;
  // The photo's style is marked before the panel becomes visible.
  if (active) LoadPhotoStyle(style);
  if (Element* root = GetRootElement()) root->SetVisible(active ? 1 : 0);
}

void CStylePanel::Rebuild() {
  CLumetrixEditResLoader* loader = m_edit ? m_edit->GetEditResLoader() : nullptr;
  if (!m_wrapper || !loader) return;
  CAppAutoPtr<CMTGArrayArray> groups(new CMTGArrayArray());
  // The order fixes the group numbers: custom styles are group 0, which AddCustomStyleItem relies
  // on, and presets are group 1.
  for (int32_t key : {kStyleKeyCustom, kStyleKeyPreset}) {
    const std::wstring title =
        m_edit->LoadString(key == kStyleKeyCustom ? "IDS_CUSTOMSTYLES" : "IDS_PRESET_STYLES");
    CAppAutoPtr<CStyleMTGDataArray> group(new CStyleMTGDataArray(this, title, key));
    groups->AddGroup(group.Get());
    std::vector<CAppAutoPtr<CStyleResource>> styles;
    loader->GetStylesByType(key, &styles);
    for (auto& style : styles) {
      // A null entry ends the group's list; styles after it are not shown.
      if (!style) break;
      CAppAutoPtr<CStyleMTGDataItem> item(new CStyleMTGDataItem(this, style.Get(), key, 0));
      group->AddItem(item.Get());
    }
  }
  m_wrapper->SetGroups(groups.Get());
  // An index of -1 means nothing is selected, and the grid is then left without a selection call.
  if (m_selectedGroup >= 0 && m_selectedItem >= 0) m_grid->SelectItem(GetSelection(), 1);
}

MTGItemRef CStylePanel::GetSelection() const {
  return PubQuillon::MakeMTGRef(m_selectedGroup, m_selectedItem);
}

// Gives null for a negative index, so callers can pass the selection without first checking
// whether there is one.
CStyleMTGDataItem* CStylePanel::ItemAt(int32_t group, int32_t item) const {
  if (!m_wrapper || group < 0 || item < 0) return nullptr;
  return dynamic_cast<CStyleMTGDataItem*>(m_wrapper->GetItem(PubQuillon::MakeMTGRef(group, item)));
}

// fn is a plain function pointer, so a lambda passed here cannot capture; whatever it needs
// travels through data.
void CStylePanel::ForEachItem(void (*fn)(CStyleMTGDataItem* item, void* data), void* data) const {
  if (!m_wrapper) return;
  for (int32_t g = 0; g < m_wrapper->GetGroupCount(); ++g) {
    CMTGItemArrayBase* group = m_wrapper->GetGroup(g);
    for (int32_t i = 0; group && i < group->GetCount(); ++i)
      if (auto* item = dynamic_cast<CStyleMTGDataItem*>(group->GetItemAt(i))) fn(item, data);
  }
}

void CStylePanel::SetApplyEnabled(bool on) {
  if (m_elements[1]) m_elements[1]->SetEnable(on ? 1 : 0);
}

// Resets what the list shows and the selection but leaves the photo's own style alone.
void CStylePanel::ClearPreviews() {
  m_selectedGroup = m_selectedItem = -1;
  ForEachItem([](CStyleMTGDataItem* item, void*) { item->SetPreviewState(0); }, nullptr);
  SetApplyEnabled(false);
}

// Visits each item, so a name found in both groups is previewed in both and the last match becomes
// the selection: matches at (0, 2) and (1, 0) select (1, 0). Without a match the old selection
// stays, which is why the callers run ClearPreviews first.
void CStylePanel::MarkStyle(const std::wstring& name) {
  bool matched = false;
  if (m_wrapper) {
    for (int32_t g = 0; g < m_wrapper->GetGroupCount(); ++g) {
      CMTGItemArrayBase* group = m_wrapper->GetGroup(g);
      for (int32_t i = 0; group && i < group->GetCount(); ++i) {
        auto* item = dynamic_cast<CStyleMTGDataItem*>(group->GetItemAt(i));
        if (!item) continue;
        const bool same = SameNameNoCase(item->GetStyleName(), name);
        item->SetPreviewState(same ? 1 : 0);
        if (same) {
          m_selectedGroup = g;
          m_selectedItem = i;
          matched = true;
        }
      }
    }
  }
  SetApplyEnabled(matched);
}

// Loading a photo's style starts a new pick history, so undo cannot go back past this point.
void CStylePanel::LoadPhotoStyle(CStyleResource* style) {
  ClearPicks();
  ClearPreviews();
  if (style) MarkStyle(style->GetName());
}

void CStylePanel::EnableItems(int32_t flag) {
  ForEachItem([](CStyleMTGDataItem* item, void* data) { item->SetSelected(*static_cast<int32_t*>(data)); },
              &flag);
  SetApplyEnabled(flag != 0);
}

int32_t CStylePanel::IsGroupExpanded(int32_t group) const {
  return m_grid ? m_grid->IsGroupExpanded(group) : 0;
}

void CStylePanel::ToggleGroup(int32_t group) {
  if (m_grid) m_grid->SetGroupExpanded(group, m_grid->IsGroupExpanded(group) ? 0 : 1);
}

// Changes the style stored with the photo, without rendering. The two record calls enclose the
// change because each reads the style the photo has at that moment. An unknown name returns early
// with the photo untouched; the base entry recorded by then adds no undo step, as CanUndo needs an
// index above 0.
void CStylePanel::SetPhotoStyle(int32_t on, const std::wstring& name) {
  CMediaInfo* photo = m_edit ? m_edit->GetCurrentPhoto() : nullptr;
  if (!photo || !m_edit->GetPhotoSet() || !m_edit->HasMainFrame()) return;
  RecordBeforePick(photo);
  if (on) {
    CLumetrixEditResLoader* loader = m_edit->GetEditResLoader();
    CStyleResource* found = nullptr;
    if (!loader || loader->FindStyleByName(&found, name) != S_OK || !found) return;
    CAppAutoPtr<CStyleResource> style;
    style.Attach(found);
    // A photo whose face detection failed gets no style; RecordAfterPick then finds no change and
    // adds nothing.
    if (photo->GetFaceDetectStatus() != kFaceStatusFailed) {
      photo->SetStyleResource(style.Get());  // shared with the style list and other photos
      SetApplyEnabled(true);
    }
  } else {
    photo->ReleaseStyleResource();
    SetApplyEnabled(false);
  }
  RecordAfterPick(photo);
  m_edit->UpdateBinItem(photo->GetPath());
  m_edit->UpdateCommandStates();
}

void CStylePanel::ClearPicks() {
  m_picks.clear();
  m_pickIndex = -1;
  m_pickPhoto.clear();
}

// The history belongs to one photo, recognised by its path; a pick on another photo starts it
// afresh. Entry 0 is the style before the first pick and may be null for no style.
void CStylePanel::RecordBeforePick(CMediaInfo* photo) {
  if (!m_picks.empty() && m_pickPhoto == photo->GetPath()) return;
  ClearPicks();
  m_pickPhoto = photo->GetPath();
  m_picks.push_back(PhotoStyleOf(photo));
  m_pickIndex = 0;
}

// Example: with the picks none, A, B and one undo, the index is 1. Picking C cuts the list to
// none, A, then appends, giving none, A, C with the index at 2. Styles are compared by pointer,
// not by name.
void CStylePanel::RecordAfterPick(CMediaInfo* photo) {
  if (m_pickIndex < 0 || m_pickPhoto != photo->GetPath()) return;
  CAppAutoPtr<CStyleResource> now = PhotoStyleOf(photo);
  if (now.Get() == m_picks[static_cast<size_t>(m_pickIndex)].Get()) return;  // nothing changed
  m_picks.resize(static_cast<size_t>(m_pickIndex) + 1);                      // a new pick drops the redo tail
  m_picks.push_back(now);
  // As long as the edit history: the oldest steps go first.
  if (m_picks.size() > kMaxStylePicks + 1) m_picks.erase(m_picks.begin());
  // Computed after the trim, so it names the newest entry even when the oldest was dropped. The
  // limit of kMaxStylePicks + 1 entries leaves kMaxStylePicks undo steps, because the first entry
  // is the state to return to.
  m_pickIndex = static_cast<int32_t>(m_picks.size()) - 1;
}

// Entry 0 has nothing before it, so the index must be above 0, and the history must belong to the
// photo now shown.
int32_t CStylePanel::CanUndo() const {
  CMediaInfo* photo = m_edit ? m_edit->GetCurrentPhoto() : nullptr;
  return photo && m_pickIndex > 0 && m_pickPhoto == photo->GetPath() ? 1 : 0;
}

// With 3 entries, index 1 can redo and index 2, the last, cannot.
int32_t CStylePanel::CanRedo() const {
  CMediaInfo* photo = m_edit ? m_edit->GetCurrentPhoto() : nullptr;
  return photo && m_pickIndex >= 0 && m_pickIndex + 1 < static_cast<int32_t>(m_picks.size()) &&
                 m_pickPhoto == photo->GetPath()
             ? 1
             : 0;
}

void CStylePanel::Undo() {
  if (CanUndo()) RestorePick(m_pickIndex - 1);
}

void CStylePanel::Redo() {
  if (CanRedo()) RestorePick(m_pickIndex + 1);
}

// The index must lie within m_picks; Undo and Redo ensure this through CanUndo and CanRedo. The
// style is set on the photo directly, not through SetPhotoStyle, so the step is not recorded as a
// new pick and the redo entries survive.
void CStylePanel::RestorePick(int32_t index) {
  CMediaInfo* photo = m_edit ? m_edit->GetCurrentPhoto() : nullptr;
  if (!photo || !m_edit->HasEditProcessor()) return;
  m_pickIndex = index;
  CStyleResource* style = m_picks[static_cast<size_t>(index)].Get();
  if (style && photo->GetFaceDetectStatus() != kFaceStatusFailed)
    photo->SetStyleResource(style);
  else
    photo->ReleaseStyleResource();
  // Clearing first means that a restored style no longer in the list leaves nothing selected and
  // the apply button disabled.
  ClearPreviews();
  if (style) MarkStyle(style->GetName());
  m_edit->UpdateBinItem(photo->GetPath());
  m_edit->UpdateCommandStates();
  // Only a photo with stored face data is rendered; for others the style change above is all that
  // happens.
  if (photo->GetFaceDetectStatus() != kFaceStatusStored) return;
  // Synchronous, as the custom panel's undo: the result is there when the step returns.
  const tagStyleParam* block = style ? style->GetStyleParam() : nullptr;
  // A style without an enabled effect is treated like no style: only the spot edits are rendered.
  if (block && tagStyleParam::HasEnabledEffect(block))
    m_edit->EditCurrentPhoto(1, block, 1, 0);
  else
    m_edit->EditCurrentPhotoSpotsOnly(1);
}

// Handles three cases. A newly clicked item takes over the selection from the previous one and is
// rendered; the selected item switched off clears the selection and leaves only the spot edits;
// the selected item switched on is rendered again.
void CStylePanel::ApplyStyle(Element* presenter, CStyleResource* style, int32_t on) {
  CMediaInfo* photo = m_edit ? m_edit->GetCurrentPhoto() : nullptr;
  if (!photo || !m_edit->HasEditProcessor() || !m_grid) return;
  const MTGItemRef ref = m_grid->GetItemRefFromElement(presenter);
  const bool ready = photo->GetFaceDetectStatus() == kFaceStatusStored;
  // Skips photos without stored face data, but the selection still moves, so the list shows the
  // choice either way.
  auto render = [&] {
    if (!style || !ready) return;
    m_edit->ShowWaitMessage(1, m_edit->LoadString("IDS_PROCESSING"));
    m_edit->EditCurrentPhoto(1, style->GetStyleParam(), 0, 0);
  };
  if (ref != GetSelection()) {
    if (CStyleMTGDataItem* previous = ItemAt(m_selectedGroup, m_selectedItem)) previous->SetPreviewState(0);
    m_selectedGroup = PubQuillon::MTGRefGroup(ref);
    m_selectedItem = PubQuillon::MTGRefItem(ref);
    render();
  } else if (!on) {
    m_selectedGroup = m_selectedItem = -1;
    if (ready) m_edit->EditCurrentPhotoSpotsOnly(0);
  } else {
    render();
  }
}

void CStylePanel::ApplyToAll() {
  IAPPProfile* profile = m_edit ? m_edit->GetProfile() : nullptr;
  if (!profile) return;
  const int32_t warn = profile->GetUserInt("GeneralSetting", "ApplyToAllWarning", 1);
  CMediaInfo* photo = m_edit->GetCurrentPhoto();
  CMediaFileSetMgr* set = m_edit->GetPhotoSet();
  CLumetrixEditResLoader* loader = m_edit->GetEditResLoader();
  if (!photo || !set || !loader) return;
  // Asks only while the warning setting is not 0, which it is not by default, and another photo
  // has edits. An answer other than 1 cancels before anything changes.
  if (warn != 0 && set->HasOtherEditedPhoto(photo->GetPath().c_str()) && m_edit->ShowDeleteWarning(3) != 1)
    return;
  CStyleMTGDataItem* item = ItemAt(m_selectedGroup, m_selectedItem);
  if (!item) return;
  CStyleResource* found = nullptr;
  // Looks the style up again by name, so a style the loader no longer knows is not applied.
  if (loader->FindStyleByName(&found, item->GetStyleName()) != S_OK || !found) return;
  CAppAutoPtr<CStyleResource> style;
  style.Attach(found);
  set->SetStyleToAll(style.Get());
  m_edit->RefreshVisibleBinItems();
  m_edit->UpdateCommandStates();
}

// The file goes first and the row second: when the user declines or the loader fails, the list
// stays as it was.
void CStylePanel::DeleteStyle(Element* presenter, CStyleResource* style) {
  CLumetrixEditResLoader* loader = m_edit ? m_edit->GetEditResLoader() : nullptr;
  if (!loader || !style || !m_edit->GetPhotoSet() || !m_edit->HasMainFrame() || !m_wrapper || !m_grid) return;
  if (m_edit->ShowMessageBox(m_edit->LoadString("IDS_STYLE_DELETEWARN"), kMsgBoxYes | kMsgBoxNo,
                             kMsgIconQuestion) != kMsgResultYes)
    return;
  // Exactly this style goes, its file to the trash (never unlinked): a style deleted by mistake
  // can be restored, and another of a similar name keeps its file.
  CAppAutoPtr<CStyleResource> keep(style);
  std::string why;
  if (loader->DeleteStyle(keep.Get(), &why) != S_OK) {
    m_edit->ShowMessageBox(m_edit->LoadString("IDS_STYLE_DELETEFAILED") + L" " + plat::Utf8ToWide(why),
                           kMsgBoxOK, kMsgIconWarning);
    return;
  }
  m_edit->ReportUsage(2703, 1);
  // The position is read before RemoveItem, while the presenter still belongs to the row.
  const MTGItemRef ref = m_grid->GetItemRefFromElement(presenter);
  const int32_t group = PubQuillon::MTGRefGroup(ref);
  const int32_t index = PubQuillon::MTGRefItem(ref);
  m_wrapper->RemoveItem(ref);
  // Removing the last custom style has to bring up the note for an empty group.
  if (auto* g = dynamic_cast<CStyleMTGDataArray*>(m_wrapper->GetGroup(group))) g->RefreshGroupNote();
  if (ref == GetSelection()) {
    m_selectedGroup = m_selectedItem = -1;
    SetApplyEnabled(false);
  } else if (group == m_selectedGroup && index < m_selectedItem) {
    // Rows after the removed one move up by one: with item 5 selected, removing item 2 makes the
    // selection item 4.
    --m_selectedItem;
    SetApplyEnabled(false);
  }
}

// Adds a row for a custom style to group 0, expanding the group first if it is collapsed. The new
// row becomes the selection in place of the old one.
void CStylePanel::AddCustomStyleItem(const std::wstring& name, CStyleResource* style, int32_t preview,
                                     int32_t selected) {
  if (!m_wrapper || !style || !m_grid || m_wrapper->GetGroupCount() < 1) return;
  if (!m_grid->IsGroupExpanded(0)) m_grid->SetGroupExpanded(0, 1);
  CAppAutoPtr<CStyleMTGDataItem> item(new CStyleMTGDataItem(this, style, kStyleKeyCustom, 0));
  // This call inserts the new item and returns its index within the group; a negative value means
  // it was not added, and the selection stays unchanged.
  const int32_t e = m_wrapper->SelectItem(0, item.Get(), 0);
  if (e < 0) return;
  if (auto* group = dynamic_cast<CStyleMTGDataArray*>(m_wrapper->GetGroup(0))) {
    // The group was expanded by code and not by a click, so the box has to be set here, before
    // RefreshGroupNote reads it.
    SetCheck(group->FindPart("Chk_Expand"), true);
    group->RefreshGroupNote();
  }
  m_grid->EnsureItemVisible(PubQuillon::MakeMTGRef(0, e), 1);
  if (CStyleMTGDataItem* previous = ItemAt(m_selectedGroup, m_selectedItem)) previous->SetPreviewState(0);
  m_selectedGroup = 0;
  m_selectedItem = e;
  item->SetPreviewState(preview);
  item->SetSelected(selected);
  // A selected item also becomes the photo's style and with that an undo step; nothing is rendered
  // here.
  if (selected) SetPhotoStyle(1, name);
}

// The popup is created on the first request to show it and reused until Destroy. A request to hide
// it before then has nothing to do.
void CStylePanel::ShowStyleInfo(int32_t show, int32_t x, int32_t y, CStyleResource* style, Element* anchor) {
  if (!m_info) {
    if (!show) return;
    m_info = PubQuillon::Make<CStyleInfoWnd>(m_edit);
    m_info->CreatePopupWindow();
  }
  m_info->ShowInfo(show, x, y, style, anchor);
}

// The panel itself is the listener here, without a relay. The click is reported before ApplyToAll
// runs, so it counts even when the user then declines the warning.
void CStylePanel::OnClickedProc(Object* listener, PubQuillon::EventManager* sender, EventArgs* /*args*/) {
  auto* self = dynamic_cast<CStylePanel*>(listener);
  if (!self || sender != self->m_elements[1].Get()) return;
  if (self->m_edit) self->m_edit->ReportUsage(2601, 0);
  self->ApplyToAll();
}

}  // namespace MyApp
