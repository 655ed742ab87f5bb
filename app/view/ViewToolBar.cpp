/*
 * Runs the view's tool bar: its buttons and check boxes, the file name and the strip with one item
 * per detected face. A click changes the shared state object or calls the view manager, and Apply
 * then copies that state to the elements, so the bar is drawn from the state and not the other way
 * round. Choosing a face goes through the photo's SelectFace and, when that succeeds, on to the
 * observer. Create has to find the strip's grid before a strip can be built, and items are
 * detached before the strip lets go of them.
 */
#include "app/view/ViewToolBar.h"

#include "app/view/FaceRectMgr.h"

#include <filesystem>

#include "app/framework/Interfaces.h"
#include "app/library/MediaFileSetMgr.h"
#include "app/library/MediaInfo.h"
#include "app/mainwnd/MainWndMgr.h"
#include "app/view/AdjustKeypointsMgr.h"
#include "app/view/DisplayLayer.h"
#include "app/view/FaceRectMgr.h"
#include "app/view/MainFrame.h"
#include "app/view/ViewMgr.h"
#include "platform/Spawn.h"
#include "platform/Text.h"
#include "ui/controls/Button.h"
#include "ui/controls/Image.h"
#include "ui/controls/TextBlock.h"
#include "ui/core/EventArgs.h"
#include "ui/items/TemplateGrid.h"
#include "ui/window/ElementIds.h"

namespace MyApp {

using namespace PubQuillon;

// ---- Face item ------------------------------------------------------------------------------------

CFaceBinItem::CFaceBinItem(IAPPFramework* framework, CMainWndMgr* manager, CFaceChangeObserver* observer,
                           CMediaInfo* photo, int32_t faceIndex, CMyTemplateGridCtrl* grid,
                           Window* mainWindow)
    : m_framework(framework),
      m_manager(manager),
      m_observer(observer),
      m_photo(photo),
      m_face(faceIndex),
      m_grid(grid),
      m_mainWindow(mainWindow) {}

void CFaceBinItem::BindItem(Element* grid, int32_t index, Element* presenter, int32_t selected) {
  // Must come before the base call: it takes the hover handler off the presenter held in m_element
  // while that is still the old one.
  ReleaseElements();
  CGridItemBase::BindItem(grid, index, presenter, selected);
  if (!presenter) return;
  m_image = FindElementByName(presenter, "img_display");
  if (m_image) m_image->SetVisible(1);
  // The mark only tells that the face is left out; the face rectangles take it in or out.
  m_check = FindElementByName(presenter, "Chk_itmSel");
  if (m_check) {
    m_check->SetVisible(0);
    m_check->SetEnable(0);
  }
  m_mask = FindElementByName(presenter, "Pan_Mask");
  if (m_mask) m_mask->SetVisible(0);
  for (const char* name : {"Item_Rollover", "Item_Select"})
    if (Element* e = FindElementByName(presenter, name)) e->SetVisible(0);
  EnableHoverTracking(1);
}

void CFaceBinItem::EnableHoverTracking(int32_t on) {
  Element* presenter = m_element.Get();
  // The flag pairs adding with removing: a second call with the same value returns here, so the
  // handler is not registered twice on one presenter.
  if (!presenter || m_hoverTracking == (on != 0)) return;
  if (on)
    presenter->AddHandler(kEventPropertyChanged, this, &CFaceBinItem::OnPropertyChanged);
  else
    presenter->RemoveHandler(kEventPropertyChanged, this, &CFaceBinItem::OnPropertyChanged);
  m_hoverTracking = on != 0;
}

void CFaceBinItem::OnPropertyChanged(Object* listener, EventManager* sender, EventArgs* args) {
  auto* self = static_cast<CFaceBinItem*>(listener);
  auto* change = dynamic_cast<PropertyChgArgs*>(args);
  Element* presenter = self->m_element.Get();
  // Only a mouse-over change sent by the presenter itself counts; other properties and other
  // senders are ignored.
  if (!change || change->GetPropertyId() != kPropIsMouseOver || !presenter ||
      sender != static_cast<EventManager*>(presenter))
    return;
  if (Element* rollover = FindElementByName(presenter, "Item_Rollover"))
    rollover->SetVisible(presenter->GetBoolProperty(kPropIsMouseOver, 0) ? 1 : 0);
}

void CFaceBinItem::ReleaseElements() {
  // Needs m_element, so callers run this before the base class unbinds. The thumbnail goes too,
  // and the next Refresh after a bind loads it again.
  EnableHoverTracking(0);
  m_image = m_check = m_mask = nullptr;
  m_thumb = nullptr;
  m_thumbLoaded = 0;
}

void CFaceBinItem::UnbindItem(Element* grid, int32_t index, Element* presenter) {
  ReleaseElements();
  CGridItemBase::UnbindItem(grid, index, presenter);
}

void CFaceBinItem::UpdateItem(Element*, int32_t, Element* presenter) {
  if (presenter && presenter == m_element.Get()) Refresh();
}

// Cuts the item off from the photo and the observer. Refresh, Select and Clicked test m_photo, so
// an item that something still holds does no photo work and sends no notification afterwards.
void CFaceBinItem::Detach() {
  UnbindItem(nullptr, -1, nullptr);
  m_observer = nullptr;
  m_photo = nullptr;
}

void CFaceBinItem::LoadThumb() {
  CImageData* raw = nullptr;
  // On failure m_thumbLoaded stays 0, so each later Refresh tries again. The caller has already
  // checked m_photo.
  if (!m_photo->GetFaceThumb(&raw, m_face) || !raw) return;
  CAppAutoPtr<CImageData> thumb;
  thumb.Attach(raw);
  m_thumb = new CQuillonImageData(thumb.Get());
  m_thumbLoaded = 1;
}

void CFaceBinItem::Refresh() {
  if (!m_photo) return;
  if (auto* image = dynamic_cast<Image*>(m_image.Get())) {
    image->SetVisible(1);
    if (!m_thumbLoaded) LoadThumb();
    image->SetImageThumb(m_thumb.Get());
    image->RefreshSource();
  }
  // The check mark and the mask have the inverse sense: both appear when the face is not checked
  // in the photo, that is, when it is left out.
  const int32_t leftOut = m_photo->IsFaceChecked(m_face) ? 0 : 1;
  if (m_check) m_check->SetVisible(leftOut);
  if (m_mask) m_mask->SetVisible(leftOut);
  CFaceInfoSet* rawSet = nullptr;
  CAppAutoPtr<CFaceInfoSet> faces;
  if (m_photo->GetFaceInfoSet(&rawSet) && rawSet) faces.Attach(rawSet);
  // Without a face set the current index counts as -1, which matches no strip item because those
  // are numbered from 0. Item 2 is selected only while the set's current index is 2.
  m_selected = (m_face == (faces ? faces->GetCurrentIndex() : -1)) ? 1 : 0;
  SetSelectedLook(m_selected);
}

void CFaceBinItem::SetSelectedLook(int32_t on) {
  Element* presenter = m_element.Get();
  if (!presenter) return;
  // Selecting also hides the rollover frame, so the two are not drawn together; deselecting leaves
  // the rollover to the hover handler.
  if (Element* select = FindElementByName(presenter, "Item_Select")) select->SetVisible(on ? 1 : 0);
  if (on)
    if (Element* rollover = FindElementByName(presenter, "Item_Rollover")) rollover->SetVisible(0);
}

// Updates the look even for a detached item, then stops. The observer hears of it only when
// SelectFace reports success; it gets the previous face first and this item's index second.
void CFaceBinItem::Select(int32_t selected, int32_t index, int32_t force) {
  m_selected = selected;
  SetSelectedLook(selected);
  if (!selected || !m_photo) return;
  int32_t previous = -1;
  if (m_photo->SelectFace(m_face, &previous, force) && m_observer)
    m_observer->NotifyFaceChange(kFaceEventChosen, m_photo.Get(), previous, index);
}

void CFaceBinItem::Clicked(EventManager*, EventArgs*, int32_t index) {
  if (!m_photo) return;
  // Keeps the item alive through the notification, whose receiver may drop the strip's items,
  // because SetSelectedLook still uses it afterwards. Unlike Select, a click always passes 1 as
  // the force argument.
  Ref<Object> hold(this);
  int32_t previous = -1;
  if (m_photo->SelectFace(m_face, &previous, 1) && m_observer)
    m_observer->NotifyFaceChange(kFaceEventChosen, m_photo.Get(), previous, index);
  SetSelectedLook(1);
  if (m_framework) m_framework->ReportUsageAction(kUsageFaceItemClicked, 1, 1);
}

// ---- Tool bar -------------------------------------------------------------------------------------

CViewToolBar::CViewToolBar(IAPPFramework* framework, CMainWndMgr* manager, Element* root, CViewMgr* view,
                           CViewToolBarState* state)
    : CUIComponentBase(framework, manager, root), m_view(view), m_state(state) {}

int32_t CViewToolBar::Create() {
  Element* root = GetRootElement();
  if (!root) return 0;
  for (int i = 0; i < kBarControlCount; ++i) {
    m_elements[i] = FindElementByName(root, kViewToolBarElementNames[static_cast<size_t>(i)]);
    // The state learns which controls the layout really has; a missing one stays null here and is
    // skipped by BindElements and Apply.
    m_state->SetPresent(static_cast<ViewToolBarControl>(i), m_elements[i] != nullptr);
  }
  m_stripGrid = FindElementByName(root, "TMG_portrait");
  BindElements();
  Apply();
  return 1;
}

void CViewToolBar::BindElements() {
  for (int i : {kBarRefreshFace, kBarShowDemo, kBarLockFace, kBarShowKeypoints, kBarFileName})
    if (m_elements[i]) BindElement(m_elements[i].Get(), kEventClicked, &CViewToolBar::OnClick);
}

void CViewToolBar::Destroy() {
  // Handlers go first, so that no click arrives while the elements are being released. The wheel
  // element is removed while m_stripGrid is still set, and the items are detached before the strip
  // leaves its grid. The root is cleared last.
  UnbindAllHandlers();
  if (m_strip) {
    if (m_view && m_view->GetFrame() && m_stripGrid)
      m_view->GetFrame()->RemoveWheelElement(m_stripGrid.Get());
    ClearFaceStrip();
    m_strip->DetachGrid();
    m_strip = nullptr;
  }
  for (auto& e : m_elements) e = nullptr;
  m_stripGrid = nullptr;
  SetRootElement(nullptr);
}

// Copies one way, from state to elements, and can be repeated freely. Whoever changes the state
// has to call it for the change to be seen.
void CViewToolBar::Apply() {
  for (int i = 0; i < kBarControlCount; ++i) {
    Element* e = m_elements[i].Get();
    if (!e) continue;
    const tagBarControlState& c = m_state->Control(static_cast<ViewToolBarControl>(i));
    e->SetVisible(c.visible ? 1 : 0);
    e->SetEnable(c.enabled ? 1 : 0);
    if (auto* check = dynamic_cast<CheckBox*>(e)) check->SetIsChecked(c.checked ? 1 : 0);
  }
  if (auto* name = dynamic_cast<Button*>(m_elements[kBarFileName].Get())) {
    name->SetContent(m_state->FileName().c_str());
    name->SetTips(m_state->FileNameTip().c_str());
  }
  if (Element* root = GetRootElement()) root->SetVisible(m_state->IsActive() ? 1 : 0);
}

void CViewToolBar::OnClick(Object* listener, EventManager* sender, EventArgs*) {
  auto* self = static_cast<CViewToolBar*>(listener);
  // Keeps the bar alive until Apply at the end, in case a call into the view manager drops the
  // last other reference.
  Ref<Object> hold(self);
  auto* e = dynamic_cast<Element*>(sender);
  if (!e || !self->m_view) return;
  // Takes the box's new tick into the state before the click rule runs; without this, Apply would
  // write the old value back over the user's click. A missing check box counts as not checked.
  auto checked = [&](ViewToolBarControl c) {
    auto* check = dynamic_cast<CheckBox*>(self->m_elements[c].Get());
    self->m_state->SetChecked(c, check && check->GetIsChecked());
  };
  if (e == self->m_elements[kBarRefreshFace].Get()) {
    self->m_view->RedetectFaces();
  } else if (e == self->m_elements[kBarShowKeypoints].Get()) {
    checked(kBarShowKeypoints);
    self->m_state->OnKeypointsClicked();
  } else if (e == self->m_elements[kBarLockFace].Get()) {
    checked(kBarLockFace);
    self->m_state->OnLockFaceClicked();
  } else if (e == self->m_elements[kBarShowDemo].Get()) {
    checked(kBarShowDemo);
    self->m_view->ToggleDemo();
  } else if (e == self->m_elements[kBarFileName].Get()) {
    self->OpenPhotoFolder();
  }
  self->Apply();
}

// The folder of the current photo in the desktop's file manager: xdg-open is run with an argument
// vector (never a shell) and an absolute path, so no part of the name is read as an option.
void CViewToolBar::OpenPhotoFolder() {
  CMediaFileSetMgr* photos = m_view->Services().photos;
  if (!photos) return;
  const std::wstring path = photos->GetCurrentFilePath();
  if (path.empty()) return;
  std::error_code ec;
  // A relative path is resolved against the working directory: "a/b.jpg" under "/work" gives
  // "/work/a/b.jpg", whose parent "/work/a" is opened.
  std::filesystem::path folder = std::filesystem::absolute(std::filesystem::path(plat::WideToUtf8(path)), ec);
  if (ec) return;
  folder = folder.parent_path();
  // With the error code passed in, a folder that is gone or cannot be read gives false, and the
  // click simply does nothing.
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return;
  m_opened = plat::Utf8ToWide(folder.string());
  plat::ShellOpen(folder.string());
}

// Makes the bar active, fills the strip with the photo's faces and returns their number. It
// returns 0 without a grid or photo, or when a stored face set cannot be fetched.
int32_t CViewToolBar::RebuildFaceStrip(CMediaInfo* photo) {
  m_state->Activate(1, 0);
  if (m_stripGrid) m_stripGrid->SetVisible(1);
  auto* grid = dynamic_cast<TemplateGrid*>(m_stripGrid.Get());
  if (!grid || !photo) return 0;
  if (m_strip) {
    ClearFaceStrip();
  } else {
    // The strip control is made once and reused for later photos, so the grid is registered for
    // the wheel once, matching the single removal in Destroy.
    m_strip = Make<CMyTemplateGridCtrl>(grid, 0, 0, nullptr);
    if (m_strip->AttachItemCustomizer() && m_view->GetFrame()) m_view->GetFrame()->AddWheelElement(grid);
  }
  int32_t faces = 0;
  CFaceInfoSet* rawSet = nullptr;
  CAppAutoPtr<CFaceInfoSet> set;
  // Faces are read only when detection has stored them; in any other state the count stays 0 and
  // the strip is given an empty array with index -1.
  if (photo->GetFaceDetectStatus() == kFaceStatusStored) {
    if (!photo->GetFaceInfoSet(&rawSet) || !rawSet) return 0;
    set.Attach(rawSet);
    faces = set->GetFaceCount();
  }
  const auto width = static_cast<int32_t>(grid->GetTemplateWidth());
  // The state is told of an empty strip as well, but the grid's width is changed only when there
  // are faces.
  const int32_t stripWidth = m_state->OnFaceStripBuilt(faces, width);
  if (faces > 0) grid->SetWidth(stripWidth);
  CAppAutoPtr<CMyGridItemArray> items(new CMyGridItemArray());
  for (int32_t i = 0; i < faces; ++i)
    items->AddItem(Make<CFaceBinItem>(GetFramework(), GetMainWndMgr(), m_view, photo, i, m_strip.Get(),
                                      GetMainWndMgr() ? GetMainWndMgr()->GetWindow() : nullptr)
                       .Get());
  m_strip->SetItemArray(items.Get(), set ? set->GetCurrentIndex() : -1);
  Apply();
  return faces;
}

void CViewToolBar::ClearFaceStrip() {
  if (!m_strip) return;
  // Items are detached before the empty array replaces them, so none keeps its hover handler,
  // photo or observer after leaving the strip.
  for (int32_t i = 0; i < m_strip->GetItemCount(); ++i)
    if (CGridItemBase* item = m_strip->GetItem(i)) item->Detach();
  CAppAutoPtr<CMyGridItemArray> empty(new CMyGridItemArray());
  m_strip->SetItemArray(empty.Get(), -1);
}

void CViewToolBar::RefreshFaceItems() {
  if (!m_strip) return;
  // Rereads check marks, masks and selection from the photo without rebuilding the strip;
  // thumbnails already loaded are kept.
  for (int32_t i = 0; i < m_strip->GetItemCount(); ++i)
    if (auto* item = dynamic_cast<CFaceBinItem*>(m_strip->GetItem(i))) item->Refresh();
}

void CViewToolBar::SelectNextFace() {
  // With fewer than two faces there is nothing to move to. Otherwise the range runs from next to
  // next, which selects exactly one item, and a negative index leaves the selection alone.
  if (!m_strip || m_strip->GetItemCount() < 2) return;
  const int32_t next = NextFaceIndex(m_strip->GetSelectedIndex(0), m_strip->GetItemCount());
  if (next >= 0) m_strip->SelectRange(next, next, 1, 1);
}

}  // namespace MyApp
