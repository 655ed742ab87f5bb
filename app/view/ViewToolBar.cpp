#include "app/view/ViewToolBar.h"

#include "app/view/FaceRectMgr.h"

#include <filesystem>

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
#include "ui/items/TemplateGrid.h"

namespace MyApp {

using namespace PubQuillon;

// ---- Face item ------------------------------------------------------------------------------------

CFaceBinItem::CFaceBinItem(CMediaInfo* photo, int32_t faceIndex, CViewMgr* view)
    : m_photo(photo), m_face(faceIndex), m_view(view) {}

void CFaceBinItem::BindItem(Element* grid, int32_t index, Element* presenter, int32_t selected) {
  UnbindItem(grid, index, presenter);
  CGridItemBase::BindItem(grid, index, presenter, selected);
  m_image = FindElementByName(presenter, "img_face");
  m_select = FindElementByName(presenter, "Item_Select");
  m_check = FindElementByName(presenter, "Chk_FaceUse");
  if (m_check) m_check->AddHandler(kEventClicked, this, &CFaceBinItem::OnCheck);
  Refresh();
}

void CFaceBinItem::UnbindItem(Element* grid, int32_t index, Element* presenter) {
  if (m_check) m_check->RemoveHandler(kEventClicked, this, &CFaceBinItem::OnCheck);
  m_image = m_select = m_check = nullptr;
  m_thumb = nullptr;
  CGridItemBase::UnbindItem(grid, index, presenter);
}

void CFaceBinItem::UpdateItem(Element*, int32_t, Element* presenter) {
  if (presenter == m_element.Get()) Refresh();
}

void CFaceBinItem::Detach() {
  UnbindItem(nullptr, -1, nullptr);
  m_view = nullptr;
  m_photo = nullptr;
}

void CFaceBinItem::Refresh() {
  if (!m_photo) return;
  if (m_select) m_select->SetVisible(m_selected ? 1 : 0);
  if (auto* check = dynamic_cast<CheckBox*>(m_check.Get()))
    check->SetIsChecked(m_photo->IsFaceChecked(m_face));
  auto* image = dynamic_cast<Image*>(m_image.Get());
  if (!image) return;
  if (!m_thumb) {
    CImageData* raw = nullptr;
    CFaceInfoSet* rawSet = nullptr;
    CAppAutoPtr<CFaceInfoSet> faces;
    if (m_photo->GetFaceInfoSet(&rawSet) && rawSet) faces.Attach(rawSet);
    CFaceInfo* face = faces ? faces->FaceAt(m_face) : nullptr;
    if ((face && face->GetThumbnail(&raw) && raw) || (m_photo->GetFaceThumb(&raw, m_face) && raw)) {
      CAppAutoPtr<CImageData> thumb;
      thumb.Attach(raw);
      m_thumb = new CQuillonImageData(thumb.Get());
    }
  }
  if (m_thumb) {
    image->SetImageThumb(m_thumb.Get());
    image->RefreshSource();
  }
}

void CFaceBinItem::Select(int32_t selected, int32_t, int32_t byUser) {
  m_selected = selected;
  if (m_select) m_select->SetVisible(selected ? 1 : 0);
  if (!selected || !byUser || !m_photo || !m_view) return;
  int32_t previous = -1;
  m_photo->SelectFace(m_face, &previous, 0);
  m_view->NotifyChange(kFaceEventChosen, m_photo.Get(), m_face);
}

void CFaceBinItem::OnCheck(Object* listener, EventManager* sender, EventArgs*) {
  auto* self = static_cast<CFaceBinItem*>(listener);
  Ref<Object> hold(self);
  auto* check = dynamic_cast<CheckBox*>(sender);
  if (!check || !self->m_photo || !self->m_view) return;
  // Leaving the edits is asked as on the face rectangles: the last face stays in with a word, another
  // one goes after the delete warning.
  if (!check->GetIsChecked() && self->m_photo->IsFaceChecked(self->m_face) &&
      AskFaceUncheck(self->m_view->GetFramework(), self->m_view->GetMainWndMgr(), self->m_view->GetFrame(),
                     self->m_photo.Get(), check) != FaceUncheck::Apply) {
    check->SetIsChecked(1);
    return;
  }
  self->m_photo->SetFaceChecked(self->m_face, check->GetIsChecked());
  self->m_photo->SetFaceDataChanged(1);
  self->m_view->NotifyChange(kFaceEventChecked, self->m_photo.Get(), self->m_face);
  EditPhotoAgain(self->m_view->Services().editor, self->m_photo.Get());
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
  Ref<Object> hold(self);
  auto* e = dynamic_cast<Element*>(sender);
  if (!e || !self->m_view) return;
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
  std::filesystem::path folder = std::filesystem::absolute(std::filesystem::path(plat::WideToUtf8(path)), ec);
  if (ec) return;
  folder = folder.parent_path();
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return;
  m_opened = plat::Utf8ToWide(folder.string());
  plat::ShellOpen(folder.string());
}

int32_t CViewToolBar::RebuildFaceStrip(CMediaInfo* photo) {
  m_state->Activate(1, 0);
  if (m_stripGrid) m_stripGrid->SetVisible(1);
  auto* grid = dynamic_cast<TemplateGrid*>(m_stripGrid.Get());
  if (!grid || !photo) return 0;
  if (m_strip) {
    ClearFaceStrip();
  } else {
    m_strip = Make<CMyTemplateGridCtrl>(grid, 0, 0, nullptr);
    if (m_strip->AttachItemCustomizer() && m_view->GetFrame()) m_view->GetFrame()->AddWheelElement(grid);
  }
  int32_t faces = 0;
  CFaceInfoSet* rawSet = nullptr;
  CAppAutoPtr<CFaceInfoSet> set;
  if (photo->GetFaceDetectStatus() == kFaceStatusStored) {
    if (!photo->GetFaceInfoSet(&rawSet) || !rawSet) return 0;
    set.Attach(rawSet);
    faces = set->GetFaceCount();
  }
  const auto width = static_cast<int32_t>(grid->GetTemplateWidth());
  const int32_t stripWidth = m_state->OnFaceStripBuilt(faces, width);
  if (faces > 0) grid->SetWidth(stripWidth);
  CAppAutoPtr<CMyGridItemArray> items(new CMyGridItemArray());
  for (int32_t i = 0; i < faces; ++i) items->AddItem(Make<CFaceBinItem>(photo, i, m_view).Get());
  m_strip->SetItemArray(items.Get(), set ? set->GetCurrentIndex() : -1);
  Apply();
  return faces;
}

void CViewToolBar::ClearFaceStrip() {
  if (!m_strip) return;
  for (int32_t i = 0; i < m_strip->GetItemCount(); ++i)
    if (CGridItemBase* item = m_strip->GetItem(i)) item->Detach();
  CAppAutoPtr<CMyGridItemArray> empty(new CMyGridItemArray());
  m_strip->SetItemArray(empty.Get(), -1);
}

void CViewToolBar::RefreshFaceItems() {
  if (!m_strip) return;
  for (int32_t i = 0; i < m_strip->GetItemCount(); ++i)
    if (auto* item = dynamic_cast<CFaceBinItem*>(m_strip->GetItem(i))) item->Refresh();
}

void CViewToolBar::SelectNextFace() {
  if (!m_strip || m_strip->GetItemCount() < 2) return;
  const int32_t next = NextFaceIndex(m_strip->GetSelectedIndex(0), m_strip->GetItemCount());
  if (next >= 0) m_strip->SelectRange(next, next, 1, 1);
}

}  // namespace MyApp
