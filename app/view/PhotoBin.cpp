/*
 * Shows the photos of the media file set as a strip of grid cells and keeps the selected one
 * centred under the frame's centre element. A selection by the user goes from the item through the
 * bin to the photo set; changes in the set come back through MediaProc and select, refresh or
 * append cells. Indices pass between strip and set unchanged, so both must keep the same order.
 * Centring waits on a one-shot timer while the layout has no width. Create fills the strip and
 * starts observing, and Destroy takes back the timer, observers and handlers.
 */
#include "app/view/PhotoBin.h"

#include <map>

#include "app/edit/ImageLoaders.h"
#include "app/framework/DebugLog.h"
#include "app/framework/Interfaces.h"
#include "app/library/MediaFileSetMgr.h"
#include "app/library/MediaInfo.h"
#include "app/mainwnd/MainWndMgr.h"
#include "app/view/MainFrame.h"
#include "foundation/AppEventParam.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "platform/MessageQueue.h"
#include "ui/controls/Button.h"
#include "ui/controls/Image.h"
#include "ui/core/EventArgs.h"
#include "ui/input/Edit.h"
#include "ui/items/TemplateGrid.h"
#include "ui/items/TemplateGridEventArgs.h"
#include "ui/window/ElementIds.h"

namespace MyApp {

using namespace PubQuillon;

namespace {

// The order must match the enum below and the array in ApplyMarks, since all three index m_parts.
// A new part needs the same place in each, and the 7 in the loops must grow with it.
constexpr const char* kPartNames[7] = {"Item_EditInfo", "Pan_noface", "img_display", "Item_Select",
                                       "Item_Norm",     "Item_Roll",  "Btn_DeleteW"};
enum { kEditInfo, kNoFace, kDisplay, kSelect, kNorm, kRoll, kDelete };
constexpr int32_t kBinObservedCodes[] = {MEDIA_CHANGE_CURRENTFILE_CHANGE, MEDIA_CHANGE_FINISH_PARSEFILE,
                                         MEDIA_CHANGE_THUMBLOAD_FINISH};

// The timer callback gets the timer id but no context, so this table leads back to the bin. It
// holds plain pointers: an entry must be erased before its bin goes, which CancelScrollRetry does.
std::map<uintptr_t, CMediaBinMgr*>& RetryTimers() {
  static std::map<uintptr_t, CMediaBinMgr*> timers;
  return timers;
}

}  // namespace

// ---- Item -----------------------------------------------------------------------------------------

CPhotoBinItem::CPhotoBinItem(std::wstring path, CMediaInfo* photo, CMediaBinMgr* bin)
    : m_bin(bin), m_path(std::move(path)), m_photo(photo) {}

void CPhotoBinItem::BindItem(Element* grid, int32_t index, Element* presenter, int32_t selected) {
  // Clears an earlier binding first, so that no handlers stay on the old cell's elements when the
  // item moves to another presenter.
  UnbindItem(grid, index, presenter);
  CGridItemBase::BindItem(grid, index, presenter, selected);
  for (int i = 0; i < 7; ++i) m_parts[i] = FindElementByName(presenter, kPartNames[i]);
  m_marks = BoundItemMarks();
  ApplyMarks();
  RegisterHandlers(true);
}

void CPhotoBinItem::UnbindItem(Element* grid, int32_t index, Element* presenter) {
  // The handlers come off while m_parts still names their elements. The thumbnail is dropped as
  // well, so the next binding loads it anew.
  RegisterHandlers(false);
  for (auto& e : m_parts) e = nullptr;
  m_thumbLoaded = false;
  m_source = nullptr;
  CGridItemBase::UnbindItem(grid, index, presenter);
}

// Cuts the item off from the bin and the photo. Something may still hold the item afterwards, and
// the null m_bin makes later calls such as Select and Clicked return at once.
void CPhotoBinItem::Detach() {
  UnbindItem(nullptr, -1, nullptr);
  m_bin = nullptr;
  m_photo = nullptr;
}

void CPhotoBinItem::UpdateItem(Element*, int32_t, Element* presenter) {
  if (presenter != m_element.Get() || !m_bin || !m_photo) return;
  UpdateSelectMark();
  UpdateMarks();
}

void CPhotoBinItem::Select(int32_t selected, int32_t index, int32_t byUser) {
  if (!m_bin) return;
  m_selected = selected;
  UpdateSelectMark();
  if (selected) {
    // Only a selection made by the user is passed on to the photo set; one made by code just marks
    // and centres the cell.
    if (byUser) m_bin->OnItemSelected(index);
    m_bin->ScrollToItem(index);
  }
}

void CPhotoBinItem::Clicked(EventManager*, EventArgs*, int32_t index) {
  if (m_bin) m_bin->ScrollToItem(index);
}

void CPhotoBinItem::UpdateSelectMark() {
  // The MyApp:: is needed: inside the class the plain name finds the member function, which takes
  // no arguments.
  MyApp::UpdateSelectMark(&m_marks, m_selected != 0);
  ApplyMarks();
}

void CPhotoBinItem::UpdateMarks() {
  if (!m_element || !m_bin || !m_photo) return;
  UpdateItemMarks(&m_marks, m_photo->GetFaceDetectStatus(), m_photo->IsEdited() != 0);
  m_marks.display = true;
  // Must come before SetImageThumb below, which is given m_source. Until the thumbnail is ready
  // m_source stays null, and a later call tries again.
  LoadThumbnail();
  ApplyMarks();
  if (auto* image = dynamic_cast<Image*>(m_parts[kDisplay].Get())) {
    image->SetImageThumb(m_source.Get());
    image->RefreshSource();
  }
}

void CPhotoBinItem::LoadThumbnail() {
  if (m_thumbLoaded || m_photo->GetThumbStatus() != kImageStatusReady) return;
  CImageData* raw = nullptr;
  if (!m_photo->GetThumbnail(&raw) || !raw) return;
  CAppAutoPtr<CImageData> thumb;
  // Attach takes over the reference that came with raw, so it is released when thumb goes out of
  // scope.
  thumb.Attach(raw);
  m_source = new CQuillonImageData(thumb.Get());
  m_thumbLoaded = true;
}

void CPhotoBinItem::ApplyMarks() {
  // The values stand in the order of kPartNames; a swapped pair would show one part under
  // another's condition.
  const bool shown[7] = {m_marks.editInfo, m_marks.noFace, m_marks.display,  m_marks.select,
                         m_marks.norm,     m_marks.roll,   m_marks.deleteBtn};
  for (int i = 0; i < 7; ++i)
    if (m_parts[i]) m_parts[i]->SetVisible(shown[i] ? 1 : 0);
}

void CPhotoBinItem::RegisterHandlers(bool on) {
  if (Element* e = m_element.Get()) {
    if (on)
      e->AddHandler(kEventPropertyChanged, this, &CPhotoBinItem::OnEvent);
    else
      e->RemoveHandler(kEventPropertyChanged, this, &CPhotoBinItem::OnEvent);
  }
  if (Element* d = m_parts[kDelete].Get()) {
    if (on)
      d->AddHandler(kEventClicked, this, &CPhotoBinItem::OnEvent);
    else
      d->RemoveHandler(kEventClicked, this, &CPhotoBinItem::OnEvent);
  }
}

void CPhotoBinItem::OnEvent(Object* listener, EventManager* sender, EventArgs* args) {
  auto* self = static_cast<CPhotoBinItem*>(listener);
  // The delete below can drop the grid's reference to this item. The hold keeps the item alive
  // until the handler ends, and with it m_path, which DeletePhoto takes by reference and still
  // uses after the cell is removed.
  Ref<Object> hold(self);
  if (!args) return;
  if (args->GetEventId() == kEventClicked) {
    args->SetHandled(1);
    if (self->m_bin) self->m_bin->DeletePhoto(self->m_path, true);
    return;
  }
  auto* change = dynamic_cast<PropertyChgArgs*>(args);
  if (!change || change->GetPropertyId() != kPropIsMouseOver || !self->m_element) return;
  // Only a mouse-over change of the cell itself counts, not one sent by another element.
  if (sender != static_cast<EventManager*>(self->m_element.Get())) return;
  UpdateHoverMarks(&self->m_marks, self->m_element->IsMouseOver() != 0, self->m_selected != 0);
  self->ApplyMarks();
}

// ---- Grid -----------------------------------------------------------------------------------------

CBinTemplateGrid::CBinTemplateGrid(TemplateGrid* grid, CMediaBinMgr* bin)
    : CMyTemplateGridCtrl(grid, 32, 1, bin), m_bin(bin) {}

int32_t CBinTemplateGrid::AttachItemCustomizer() {
  const int32_t ok = CMyTemplateGridCtrl::AttachItemCustomizer();
  if (ok && m_grid)
    for (EventId id : {kEventKeyDown, kEventKeyUp}) m_grid->AddHandler(id, this, &CBinTemplateGrid::OnKey);
  // The panel is looked up until it has been found once, so a repeated call does not add the
  // right-button handler twice.
  if (m_grid && !m_panel) {
    m_panel = FindElementByName(m_grid.Get(), "Tgp_Panel");
    if (m_panel) m_panel->AddHandler(kEventRButtonUp, this, &CBinTemplateGrid::OnRightButton);
  }
  return ok;
}

void CBinTemplateGrid::DetachGrid() {
  if (m_grid)
    for (EventId id : {kEventKeyDown, kEventKeyUp}) m_grid->RemoveHandler(id, this, &CBinTemplateGrid::OnKey);
  if (m_panel) m_panel->RemoveHandler(kEventRButtonUp, this, &CBinTemplateGrid::OnRightButton);
  m_panel = nullptr;
  CMyTemplateGridCtrl::DetachGrid();
}

void CBinTemplateGrid::OnRightButton(Object*, EventManager*, EventArgs* args) {
  if (args) args->SetHandled(1);
}

// Marks key presses and releases as handled and does nothing else, so handlers that respect the
// mark leave them alone.
void CBinTemplateGrid::OnKey(Object*, EventManager*, EventArgs* args) {
  if (args) args->SetHandled(1);
}

void CBinTemplateGrid::OnTemplateSelectEnd(EventArgs* args) {
  if (!args || !m_grid) return;
  KeepOneSelected(1);
}

void CBinTemplateGrid::OnVisibleItemsChanged(EventArgs* args) {
  auto* visible = dynamic_cast<VisibleTemplateChangedEventArgs*>(args);
  if (!visible || !m_bin) return;
  DebugPrint(L"---->CBinTemplateGrid::OnVisibleTemplateChanged %d,%d \n", visible->GetFirst(),
             visible->GetLast());
  CMediaFileSetMgr* photos = m_bin->Services().photos;
  if (photos && photos->GetThumbLoader())
    photos->GetThumbLoader()->SetVisibleRange(visible->GetFirst(), visible->GetLast());
}

// The side margins depend on where the strip and the centre element lie at this moment, so they
// are worked out again after a width change and when the bin is activated.
void CBinTemplateGrid::OnBinResized() {
  if (!m_grid || !m_bin || !m_bin->GetFrame()) return;
  Element* centre = m_bin->GetFrame()->GetCenterGrid();
  if (!centre) return;
  TemplateGrid* g = m_grid.Get();
  const tagBinMargins margins = BinTemplateMargins(g->GetActualX(), g->GetActualWidth(), centre->GetActualX(),
                                                   centre->GetActualWidth(), g->GetTemplateWidth());
  g->SetTemplateMargin(DRect{margins.left, 0, margins.right, 0});
}

// ---- Bin manager ----------------------------------------------------------------------------------

CMediaBinMgr::CMediaBinMgr(IAPPFramework* framework, CMainWndMgr* manager, Element* root, CUIMainFrame* frame,
                           const tagEditScreenServices& services)
    : CUIComponentBase(framework, manager, root), m_frame(frame), m_services(services) {}

// Fails only without a root element. A root that is not a TemplateGrid, or a missing photo set,
// still gives 1 but leaves m_grid null, which is why the other methods test it.
int32_t CMediaBinMgr::Create() {
  auto* grid = dynamic_cast<TemplateGrid*>(GetRootElement());
  if (!GetRootElement()) return 0;
  if (grid && m_services.photos) {
    if (m_frame) m_frame->AddWheelElement(grid);
    m_grid = Make<CBinTemplateGrid>(grid, this);
    if (m_grid->AttachItemCustomizer()) {
      // A notch of the wheel moves the strip a little faster than the grid's own pace; the cells
      // never zoom (the strip does not permit it).
      grid->SetScrollStepRatio(3.0);
      grid->SetWheelSpeedRatio(1.3);
      grid->QueueArrangedNotification();
    }
    CAppAutoPtr<CMyGridItemArray> items(new CMyGridItemArray());
    for (int32_t i = 0;; ++i) {
      CMediaInfo* raw = nullptr;
      // The list ends at the first index that yields no photo; no count is asked for.
      if (!m_services.photos->GetMediaInfoAt(i, &raw) || !raw) break;
      CAppAutoPtr<CMediaInfo> photo;
      photo.Attach(raw);
      items->AddItem(Make<CPhotoBinItem>(photo->GetPath(), photo.Get(), this).Get());
    }
    // The strip is filled before the observers are added: photos present now come from the loop,
    // and later ones arrive through OnMediaChange.
    m_grid->SetItemArray(items.Get(), -1);
    for (int32_t code : kBinObservedCodes) {
      const tagMediaObserverEntry entry{this, &CMediaBinMgr::MediaProc, code, kObserverPhotoBin};
      m_services.photos->AddObserver(&entry);
    }
    m_observing = true;
  }
  BindElements();
  return 1;
}

void CMediaBinMgr::BindElements() {
  if (Element* root = GetRootElement()) BindElement(root, kEventPropertyChanged, &CMediaBinMgr::OnGridEvent);
}

void CMediaBinMgr::OnGridEvent(Object* listener, EventManager*, EventArgs* args) {
  auto* self = static_cast<CMediaBinMgr*>(listener);
  auto* change = dynamic_cast<PropertyChgArgs*>(args);
  if (!change || change->GetPropertyId() != kPropActualWidth || !self->m_grid) return;
  self->m_grid->OnBinResized();
  // A centring measured before the resize (the side column laid out late, the window resized) is
  // redone on the new width once the grid has laid it out.
  if (self->m_active && self->m_grid->GetSelectedCount() > 0) self->RestartScrollRetry();
}

void CMediaBinMgr::Activate(int32_t active, int32_t mode) {
  if (active == m_active) return;
  m_active = active;
  m_mode = mode;
  // A strip that is being hidden needs no centring, so a waiting retry is dropped.
  if (!active) CancelScrollRetry();
  if (Element* root = GetRootElement()) root->SetVisible(active ? 1 : 0);
  if (active && m_grid) m_grid->OnBinResized();
}

void CMediaBinMgr::Destroy() {
  // RetryTimers holds a plain pointer to this bin, so a timer left running could call into a
  // destroyed object.
  CancelScrollRetry();
  UnbindAllHandlers();
  if (m_observing && m_services.photos)
    for (int32_t code : kBinObservedCodes) {
      // Repeats the values used in Create, so that the entry describes the same registration.
      const tagMediaObserverEntry entry{this, &CMediaBinMgr::MediaProc, code, kObserverPhotoBin};
      m_services.photos->RemoveObserver(&entry);
    }
  m_observing = false;
  if (m_frame && GetRootElement()) m_frame->RemoveWheelElement(GetRootElement());
  if (m_grid) {
    // Items point back to the bin and have handlers on the cell elements, so they are detached
    // while the grid can still list them.
    for (int32_t i = 0; i < m_grid->GetItemCount(); ++i)
      if (CGridItemBase* item = m_grid->GetItem(i)) item->Detach();
    m_grid->DetachGrid();
    m_grid = nullptr;
  }
  SetRootElement(nullptr);
}

CPhotoBinItem* CMediaBinMgr::ItemAt(int32_t index) const {
  return m_grid ? dynamic_cast<CPhotoBinItem*>(m_grid->GetItem(index)) : nullptr;
}

int32_t CMediaBinMgr::ItemCount() const {
  return m_grid ? m_grid->GetItemCount() : 0;
}

int32_t CMediaBinMgr::IndexOfPath(const std::wstring& path) const {
  for (int32_t i = 0; i < ItemCount(); ++i)
    if (CPhotoBinItem* item = ItemAt(i))
      if (SameFilePath(item->GetPath(), path)) return i;
  return -1;
}

int32_t CMediaBinMgr::ContainsPath(const std::wstring& path) const {
  return IndexOfPath(path) >= 0 ? 1 : 0;
}

void CMediaBinMgr::GetVisibleRange(int32_t* first, int32_t* last) const {
  *first = 0;
  *last = -1;
  // Without a grid the result stays 0 to -1, an empty range, and loops over it run zero times.
  if (m_grid && m_grid->GetGrid()) m_grid->GetGrid()->GetVisibleRange(first, last);
}

void CMediaBinMgr::RefreshVisibleItems() {
  int32_t first = 0;
  int32_t last = -1;
  GetVisibleRange(&first, &last);
  for (int32_t i = std::max(first, 0); i <= last; ++i)
    if (CPhotoBinItem* item = ItemAt(i)) item->UpdateMarks();
}

void CMediaBinMgr::UpdateCurrentItem() {
  if (m_services.photos) UpdateItemByPath(m_services.photos->GetCurrentFilePath());
}

void CMediaBinMgr::UpdateItemByPath(const std::wstring& path) {
  if (CPhotoBinItem* item = ItemAt(IndexOfPath(path))) item->UpdateMarks();
}

void CMediaBinMgr::RemoveAll() {
  if (!m_grid) return;
  for (int32_t i = 0; i < m_grid->GetItemCount(); ++i)
    if (CGridItemBase* item = m_grid->GetItem(i)) item->Detach();
  // An empty array takes the place of the old one, so m_grid stays usable and new photos can still
  // be appended.
  CAppAutoPtr<CMyGridItemArray> empty(new CMyGridItemArray());
  m_grid->SetItemArray(empty.Get(), -1);
}

bool CMediaBinMgr::RemoveItemByPath(const std::wstring& path, bool* wasSelected) {
  if (wasSelected) *wasSelected = false;
  if (!m_services.photos || !m_grid) return false;
  const int32_t index = IndexOfPath(path);
  if (index < 0) return false;
  // Read before the removal, while the index still means this cell.
  if (wasSelected) *wasSelected = m_grid->IsItemSelected(index) != 0;
  if (CGridItemBase* item = m_grid->GetItem(index)) item->Detach();
  m_grid->RemoveItem(index);
  return true;
}

void CMediaBinMgr::RemoveItems(const std::vector<std::wstring>& paths, bool* currentRemoved) {
  *currentRemoved = false;
  for (const std::wstring& path : paths) {
    bool selected = false;
    RemoveItemByPath(path, &selected);
    if (selected) *currentRemoved = true;
  }
}

bool CMediaBinMgr::DeletePhoto(const std::wstring& path, bool ask) {
  IAPPProfile* profile = m_manager ? m_manager->GetProfile() : nullptr;
  if (!m_services.photos || !profile) return false;
  // The question is asked unless the setting is stored as 0; a missing setting counts as 1. Any
  // answer but kDeleteWarningConfirmed, or no frame to ask with, leaves cell and photo as they
  // are.
  if (ask && profile->GetUserInt("GeneralSetting", "DeletePicDlg", 1) != 0) {
    if (!m_frame || m_frame->ShowDeleteWarning(GetRootElement(), 0) != kDeleteWarningConfirmed) return false;
  }
  bool selected = false;
  // The cell goes before the photo, so the strip's indices already match when the set announces
  // its new current photo. With A, B, C and B deleted, index 1 is C in both.
  RemoveItemByPath(path, &selected);
  // Told to every observer, this bin too: the photo that takes the place becomes current, the view shows
  // it and the bin selects it (source 0 would tell nobody).
  m_services.photos->RemoveByPath(path.c_str(), kSourceSet);
  if (m_services.photos->GetCount() > 0) {
    // The centring is left to the timer, which gives the strip time to lay out its remaining
    // cells.
    if (selected) RestartScrollRetry();
  } else if (m_frame) {
    m_frame->EnableStyleItems(false);
  }
  if (m_manager) m_manager->ReportUsage(kUsageDeletePhoto, kUsageDeletePhotoValue);
  if (m_frame) m_frame->UpdateCommandStates();
  return true;
}

void CMediaBinMgr::OnItemSelected(int32_t index) {
  // With several cells selected, or none, there is no single photo to make current. The strip's
  // index is used directly as the set's index.
  if (!m_services.photos || !m_grid || m_grid->GetSelectedCount() != 1) return;
  m_services.photos->SetCurrentIndex(index, kObserverPhotoBin, 0);
}

void CMediaBinMgr::ScrollToItem(int32_t index) {
  if (!m_grid || index < 0) return;
  TemplateGrid* grid = m_grid->GetGrid();
  Element* centre = m_frame ? m_frame->GetCenterGrid() : nullptr;
  TGContentPresenter* presenter = grid ? grid->GetPresenter() : nullptr;
  // Once the strip has its width the cell's place is known for every index, realised or not (an item
  // far out of view, after End or Home, has no element until the strip scrolls to it).
  const bool laidOut = presenter && centre && presenter->GetActualWidth() > 0 && centre->GetActualWidth() > 0;
  DRect cell{};
  // laidOut also guards the use of grid here, since a presenter can only have come from a grid
  // that is not null.
  if (laidOut && grid->GetItemRect(index, &cell)) {
    // The cell's place is current at once; the item's own place only after the next layout, so a second
    // call before it would scroll twice.
    const double dx =
        CentreScrollDelta(cell.left, cell.right - cell.left, centre->GetActualX(), centre->GetActualWidth());
    grid->ScrollByDelta(dx);
    return;
  }
  // Not laid out yet: the grid's own bring-into-view would measure a viewport without its width, so the
  // centring waits for the layout.
  RestartScrollRetry();
}

void CMediaBinMgr::RestartScrollRetry() {
  // At most one timer runs for each bin: a new request replaces the waiting one and starts the
  // delay again.
  CancelScrollRetry();
  Ref<Object> hold(this);
  m_retryTimer = plat::SetTimer(nullptr, 0, kBinScrollRetryMs, &CMediaBinMgr::ScrollRetry);
  if (m_retryTimer) RetryTimers()[m_retryTimer] = this;
}

void CMediaBinMgr::CancelScrollRetry() {
  if (!m_retryTimer) return;
  plat::KillTimer(nullptr, m_retryTimer);
  // The id is the table's key, so the entry has to be erased before the id is set to 0.
  RetryTimers().erase(m_retryTimer);
  m_retryTimer = 0;
}

void CMediaBinMgr::ScrollRetry(plat::HWND, plat::UINT, plat::UINT_PTR id, uint32_t) {
  auto it = RetryTimers().find(id);
  // Killing a timer does not withdraw a timer message that is already posted, so a late call can
  // bring an id that is no longer in the table.
  if (it == RetryTimers().end()) return;
  CMediaBinMgr* self = it->second;
  Ref<Object> hold(self);
  // Makes the timer one-shot. It must come before ScrollToItem, which starts a new timer when
  // there is still no layout; cancelling afterwards would kill that one.
  self->CancelScrollRetry();
  if (self->m_grid && self->m_grid->GetSelectedCount() > 0) {
    // Scrolled by the item's position now that the grid has laid it out.
    self->ScrollToItem(self->m_grid->GetSelectedIndex(0));
  }
}

int32_t CMediaBinMgr::OnMediaChange(int32_t code, uint32_t index, uint32_t, CAppEventParam* param) {
  if (!m_grid || !m_services.photos) return E_FAIL;
  if (code == MEDIA_CHANGE_CURRENTFILE_CHANGE) {
    // An index of 0xFFFFFFFF becomes -1 and fails the range check below, so an index without a
    // cell selects nothing.
    const auto i = static_cast<int32_t>(index);
    if (i >= 0 && i < ItemCount()) m_grid->SelectRange(i, i, 1, 0);
  } else if (code == MEDIA_CHANGE_THUMBLOAD_FINISH) {
    const std::wstring path = NotifyInfoOf(param).path;
    CMediaInfo* raw = nullptr;
    CAppAutoPtr<CMediaInfo> photo;
    if (m_services.photos->FindMediaInfoByPath(path.c_str(), &raw, nullptr) && raw) photo.Attach(raw);
    if (!photo || photo->GetThumbStatus() != kImageStatusReady) return 0;
    int32_t first = 0;
    int32_t last = -1;
    GetVisibleRange(&first, &last);
    // Only cells in view are searched, and one that already has its thumbnail is left alone, so a
    // repeated notice does not refresh it again.
    for (int32_t i = std::max(first, 0); i <= last; ++i) {
      CPhotoBinItem* item = ItemAt(i);
      if (item && SameFilePath(item->GetPath(), path)) {
        if (!item->IsThumbLoaded()) item->UpdateMarks();
        break;
      }
    }
  } else if (code == MEDIA_CHANGE_FINISH_PARSEFILE) {
    const std::wstring path = NotifyInfoOf(param).path;
    CMediaInfo* raw = nullptr;
    CAppAutoPtr<CMediaInfo> photo;
    if (m_services.photos->FindMediaInfoByPath(path.c_str(), &raw, nullptr) && raw) photo.Attach(raw);
    // A photo that is already in the strip is not added again, so repeated notices for one file
    // leave a single cell.
    if (photo && !ContainsPath(photo->GetPath()))
      m_grid->AppendItem(Make<CPhotoBinItem>(photo->GetPath(), photo.Get(), this).Get(), 0);
  }
  return 0;
}

int32_t CMediaBinMgr::MediaProc(IUnknown* listener, int32_t code, uint32_t first, uint32_t second,
                                CAppEventParam* param, int32_t, int32_t*) {
  // Create registered the bin itself as the listener, so the casts lead back to it. The hold keeps
  // it alive even if handling the change releases other references.
  auto* self = static_cast<CMediaBinMgr*>(static_cast<Object*>(listener));
  Ref<Object> hold(self);
  return self->OnMediaChange(code, first, second, param);
}

}  // namespace MyApp
