/*
 * Builds the panel from named controls, routes its clicks and keeps the undo history in step with
 * the current photo. For a change, GetCurrentEditParam hands out a block the photo owns, the
 * caller writes into it, and ChangeCurrentFaceEditParam stores a step if asked and starts the
 * render. Undo and redo run the other way: StepHistory puts a stored step, or the base state kept
 * by LoadPhotoStyle, on the photo and refreshes the controls from it. The photo's block is what
 * counts; group boxes and sub-panels mirror it. Create must run before clicks can be matched to
 * controls.
 */
#include "app/panels/CustomPanel.h"

#include "app/edit/EditOperation.h"
#include "app/edit/EditResLoader.h"
#include "app/framework/DebugLog.h"
#include "app/framework/Interfaces.h"
#include "app/library/MediaFileSetMgr.h"
#include "app/library/MediaInfo.h"
#include "app/panels/DeSpotSubPanel.h"
#include "app/panels/DeblemishPanel.h"
#include "app/panels/PanelHost.h"
#include "app/panels/SaveStyleDlg.h"
#include "app/panels/SidePanelMgr.h"
#include "app/panels/StyleCopy.h"
#include "app/window/QuillonMessageBox.h"
#include "ui/controls/Button.h"
#include "ui/controls/ScrollPanel.h"

namespace MyApp {

using PubQuillon::CheckBox;
using PubQuillon::ScrollPanel;

namespace {

// The position in this table is the control's index in CustomPanelControl, so the two lists must
// change together: entry 2, "Dpl_CleanUp", is read back as m_controls[kCtlCleanUp]. Each group
// takes three entries in a row: the box that opens it, the box that switches it on, and its
// content.
constexpr SubPanelControlName kGroupControlNames[kCustomPanelControlCount] = {
    "Chk_CleanupOpen", "Chk_CleanupOnOff", "Dpl_CleanUp", "Chk_SCOpen",   "Chk_SCOnOff", "Dpl_SkinClear",
    "Chk_MakeupOpen",  "Chk_MakeupOnOff",  "Dpl_Makeup",  "Btn_AdjustSA", "Btn_BlemishR"};

}  // namespace

CCustomPanel::CCustomPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* root,
                           CSidePanelMgr* owner, ISidePanelHost* edit)
    : CSidePanelBase(framework, manager, root, owner, edit) {
  SetRootElement(root);
}

CCustomPanel::~CCustomPanel() = default;

// Binds the two buttons that OnClickedProc recognises by name. The controls it tells apart by
// pointer are bound in BindGroupHandlers.
void CCustomPanel::BindElements() {
  BindNamed("Btn_BSaveAsStyle", PubQuillon::kEventClicked, &CCustomPanel::OnClickedProc);
  BindNamed("Btn_BAddToAll", PubQuillon::kEventClicked, &CCustomPanel::OnClickedProc);
}

// Returns 0 without a root and 1 otherwise, even when the scroll panel or some sub-panels are
// missing, so later code has to test the controls it uses. The lookup comes before
// BindGroupHandlers, which binds the pointers found here.
int32_t CCustomPanel::Create() {
  Element* root = GetRootElement();
  if (!root) return 0;
  if (auto* scroll = dynamic_cast<ScrollPanel*>(FindUnderRoot("Spn_Edit"))) {
    m_scrollPanel = scroll;
    Element* content = scroll->FindItemByName("Dpl_EditContent");  // reference added
    // Attach takes over the reference the lookup added instead of adding another, so clearing
    // m_content in Destroy balances it.
    m_content.Attach(content);
    if (m_content) {
      for (size_t i = 0; i < kCustomPanelControlCount; ++i)
        m_controls[i] = FindElementByName(m_content.Get(), kGroupControlNames[i]);
      // Start state: skin open, the other two groups closed. Box and content are set in pairs,
      // because OnGroupOpenClicked brings them into line only when a box is clicked.
      CDIYSubPanelBase::SetChecked(m_controls[kCtlCleanupOpen].Get(), false);
      if (m_controls[kCtlCleanUp]) m_controls[kCtlCleanUp]->SetVisible(0);
      CDIYSubPanelBase::SetChecked(m_controls[kCtlSkinOpen].Get(), true);
      if (m_controls[kCtlSkinClear]) m_controls[kCtlSkinClear]->SetVisible(1);
      CDIYSubPanelBase::SetChecked(m_controls[kCtlMakeupOpen].Get(), false);
      if (m_controls[kCtlMakeup]) m_controls[kCtlMakeup]->SetVisible(0);
      RefreshScroll();
    }
  }
  // An id without a creator gets no map entry: FindSubPanel then returns null for it, and
  // ActivateSubPanel tries to make it once more.
  for (int32_t id = 0; id < kSubPanelCount; ++id) {
    Ref<CDIYSubPanelBase> panel;
    panel.Attach(MakeSubPanel(id));
    if (!panel) continue;
    panel->Create();
    m_subPanels[id] = panel;
  }
  if (m_edit) {
    if (m_content) m_edit->AddWheelElement(m_content.Get());
    m_edit->AddWheelElement(root);
  }
  m_history = new CEditOPHistoryMgr();
  BindElements();
  BindGroupHandlers();
  // The test of m_styleListener keeps the callback from being registered twice. The lambda holds a
  // bare `this`, so Destroy has to take the callback out before the panel goes away.
  if (CLumetrixEditResLoader* loader = m_edit ? m_edit->GetEditResLoader() : nullptr;
      loader && !m_styleListener) {
    m_styleListener = new CStyleListListener([this] { RefreshFromPhoto(); });
    const auto record = m_styleListener->Record(MSGWND_EVENT_CUSTOM_STYLES_CHANGED);
    loader->AddChangeCallback(&record);
  }
  return 1;
}

// The core creators are asked first and the makeup ones only when those have none: id 11 gets null
// from the first call and its creator, if there is one, from the second. The caller must Attach
// the result, since it carries a reference.
CDIYSubPanelBase* CCustomPanel::MakeSubPanel(int32_t id) {
  if (id < 0 || id >= kSubPanelCount) return nullptr;
  SubPanelCreator creator = CoreSubPanelCreator(id);
  if (!creator) creator = MakeupSubPanelCreator(id);
  return creator ? creator(m_framework, m_manager, m_content.Get(), this) : nullptr;
}

// Covers the eight clickable entries of m_controls. The three content elements are left out, as
// they are only shown and hidden.
void CCustomPanel::BindGroupHandlers() {
  for (size_t i : {kCtlAdjustSkinArea, kCtlBlemishRemove, kCtlCleanupOpen, kCtlSkinOpen, kCtlMakeupOpen,
                   kCtlCleanupOnOff, kCtlSkinOnOff, kCtlMakeupOnOff})
    BindElement(m_controls[i].Get(), PubQuillon::kEventClicked, &CCustomPanel::OnClickedProc);
  m_groupHandlersBound = true;
}

// The order matters. The style listener goes first, because its callback refreshes the sub-panels
// released below. The wheel elements are taken out while m_content and the root are still set, and
// the root is cleared last.
void CCustomPanel::Destroy() {
  if (m_styleListener) {
    if (CLumetrixEditResLoader* loader = m_edit ? m_edit->GetEditResLoader() : nullptr) {
      // Create kept only the listener, so the record to remove is built again from the same
      // listener and event.
      const auto record = m_styleListener->Record(MSGWND_EVENT_CUSTOM_STYLES_CHANGED);
      loader->RemoveChangeCallback(&record);
    }
    m_styleListener->Drop();
    m_styleListener = nullptr;
  }
  UnbindAllHandlers();
  m_groupHandlersBound = false;
  m_history = nullptr;
  if (m_edit) {
    if (m_content) m_edit->RemoveWheelElement(m_content.Get());
    if (GetRootElement()) m_edit->RemoveWheelElement(GetRootElement());
  }
  // Destroy is called on each panel before the map lets go of it, so that its handlers are unbound
  // even if something else still holds a reference.
  for (auto& [id, panel] : m_subPanels) {
    panel->Destroy();
  }
  m_subPanels.clear();
  m_saveDialog = nullptr;
  for (auto& c : m_controls) c = nullptr;
  m_content = nullptr;
  m_scrollPanel = nullptr;
  SetRootElement(nullptr);
}

// Acts on a change of `active` only. A second call with the same value returns before it looks at
// `style`, so a new style for a panel already on show has to come through LoadPhotoStyle. Closing
// drops the history, the base and the style name together.
void CCustomPanel::Activate(int32_t active, CStyleResource* style, int32_t mode) {
  if (active == m_active) return;
  m_active = active;
  m_mode = mode;
  if (active) {
    IAPPProfile* profile = m_edit ? m_edit->GetProfile() : nullptr;
    if (!profile) return;
    // A missing entry reads as 1, so a new user gets the guide. The 0 is written before the guide
    // is shown.
    if (profile->GetUserInt("GeneralSetting", "CleanupPanel_FIRSTLOAD", 1) != 0) {
      profile->SetUserInt("GeneralSetting", "CleanupPanel_FIRSTLOAD", 0);
      profile->FlushUser();  // shown once, even when the program does not end by its own close
      m_edit->ShowStartGuideSteps(3, 4);
    }
    LoadPhotoStyle(style);
  } else {
    if (m_history) m_history->Clear();
    ClearBase();
    m_loadedStyleName.clear();
  }
  if (Element* root = GetRootElement()) root->SetVisible(active ? 1 : 0);
}

// The history is emptied and the base taken together, before the panel makes a change: the
// recorded steps build on this base, and undo past the first of them returns to it.
void CCustomPanel::LoadPhotoStyle(CStyleResource* style) {
  if (m_history) m_history->Clear();
  KeepBase();
  m_loadedStyleName = style ? style->GetName() : std::wstring();
  RefreshFromPhoto();
}

void CCustomPanel::ClearBase() {
  m_basePhoto.clear();
  m_baseStyle = nullptr;
  m_baseSpots = nullptr;
}

// Clearing first means that a call without a photo leaves no base from an earlier one. The path is
// kept so that StepHistory can tell whether the base belongs to the photo now shown, and the
// CEditOperation serves just as a holder for the spots.
void CCustomPanel::KeepBase() {
  ClearBase();
  CMediaInfo* photo = m_edit ? m_edit->GetCurrentPhoto() : nullptr;
  if (!photo) return;
  m_basePhoto = photo->GetPath();
  // The object itself: a change never writes into it (GetCurrentEditParam gives the photo a copy first).
  m_baseStyle = PhotoStyleOf(photo);
  m_baseSpots = new CEditOperation();
  m_baseSpots->SetSpotParam(photo->GetSpotParam(0));
}

// Needs a non-null photo and host, which StepHistory has checked. A null m_baseStyle means the
// photo had no style, so its style is released rather than replaced. The photo gets its spots and
// style back before the render request, and the controls are refreshed last.
void CCustomPanel::RestoreBase(CMediaInfo* photo) {
  photo->SetSpotParam(m_baseSpots ? m_baseSpots->SpotParam() : nullptr);
  photo->SaveSpotParamToDB();
  if (m_baseStyle)
    photo->SetStyleResource(m_baseStyle.Get());
  else
    photo->ReleaseStyleResource();
  const tagStyleParam* block = m_baseStyle ? m_baseStyle->GetStyleParam() : nullptr;
  if (block && tagStyleParam::HasEnabledEffect(block))
    m_edit->EditCurrentPhoto(1, block, 1, 0);
  else
    m_edit->EditCurrentPhotoSpotsOnly(1);
  RefreshFromPhoto();
}

// Copy on write: each call with `create` puts a new style object on the photo, so an older one,
// such as that held in m_baseStyle, keeps its values. A block pointer from an earlier call may
// belong to a style the photo has since let go, so fetch it anew for each change. Without `create`
// the block is for reading only, and a photo that has no style gives 0 and leaves *out untouched.
int32_t CCustomPanel::GetCurrentEditParam(tagStyleParam** out, int32_t create) {
  CMediaInfo* photo = m_edit ? m_edit->GetCurrentPhoto() : nullptr;
  if (!photo) return 0;
  CAppAutoPtr<CStyleResource> style = PhotoStyleOf(photo);
  if (create) {
    CAppAutoPtr<CStyleResource> copy(new CStyleResource());
    if (style) {
      CopyStyleFrom(copy.Get(), style.Get());
    } else {
      copy->SetName(kCustomStyleMarker);
    }
    photo->SetStyleResource(copy.Get());
    style = copy;
  }
  if (out && style) {
    *out = style->StyleParam();
    return 1;
  }
  return 0;
}

// Call this after the block has been written, since a recorded step holds the state after the
// change. The bin item and the command states are updated even when no render follows.
int32_t CCustomPanel::ChangeCurrentFaceEditParam(int32_t record, int32_t synchronous, int32_t /*reserved*/) {
  CMediaInfo* photo = m_edit ? m_edit->GetCurrentPhoto() : nullptr;
  if (!photo || !m_edit->HasMainFrame()) return 0;
  m_edit->UpdateBinItem(photo->GetPath());
  m_edit->UpdateCommandStates();
  // Style, history and base are dropped together here. A step left in the history would let a
  // later undo or redo put a style back on this photo.
  if (photo->GetFaceDetectStatus() == kFaceStatusFailed) {
    photo->ReleaseStyleResource();
    if (m_history) m_history->Clear();
    ClearBase();
    return 0;
  }
  if (!m_edit->HasEditProcessor()) return 0;
  CAppAutoPtr<CStyleResource> style = PhotoStyleOf(photo);
  tagStyleParam* block = style ? style->StyleParam() : nullptr;
  const tagSpotParam* spots = photo->GetSpotParam(0);
  // With drag serial 7, the first change adds step A and remembers both 7 and A. The next change
  // of drag 7 finds A still current, steps back and adds B in its place, so one undo takes back
  // the whole drag. If an undo has moved off A in between, the pointers differ and B becomes a
  // step of its own. Serial 0 adds a new step each time.
  if (record && m_history) {
    CAppAutoPtr<CEditOperation> op(new CEditOperation());
    op->SetSpotParam(spots);
    op->SetStyleParam(block);
    // A later change of the same drag takes the place of the drag's step (the redo tail it leaves is
    // that step itself).
    if (m_drag != 0 && m_drag == m_recordedDrag && m_recordedDragStep &&
        m_history->GetCurrentOperation() == m_recordedDragStep)
      m_history->StepBack();
    m_history->AddOperation(op.Get());
    m_recordedDrag = m_drag;
    m_recordedDragStep = m_drag != 0 ? op.Get() : nullptr;
  }
  int32_t result = 0;
  // Without an enabled effect there is no style to render: only the spots are processed, the style
  // keeps its name and the result stays 0.
  if (block && tagStyleParam::HasEnabledEffect(block)) {
    style->SetName(kCustomStyleMarker);
    result = m_edit->EditCurrentPhoto(1, block, synchronous, 0);
    m_edit->ShowWaitMessage(1, m_edit->LoadString("IDS_PROCESSING"));
  } else {
    m_edit->EditCurrentPhotoSpotsOnly(synchronous);
  }
  if (Log().normal) DebugPrint(L"---->CCustomPanel::ChangeCurrentFaceEditParam Begin edit \n");
  return result;
}

// Needed after whatever replaces the photo's style behind the controls, such as a load, an undo or
// a change of the custom style list, because sliders and boxes hold values of their own.
void CCustomPanel::RefreshFromPhoto() {
  for (auto& [id, panel] : m_subPanels) panel->Refresh();
  SyncCleanupGroupCheck();
  SyncSkinGroupCheck();
  SyncMakeupGroupCheck();
  UpdateAdjustButtons();
}

void CCustomPanel::UpdateAdjustButtons() {
  CMediaInfo* photo = m_edit ? m_edit->GetCurrentPhoto() : nullptr;
  if (!photo) return;
  const int32_t on = photo->GetFaceCount() > 0 ? 1 : 0;
  for (size_t i : {kCtlAdjustSkinArea, kCtlBlemishRemove})
    if (m_controls[i]) m_controls[i]->SetEnable(on);
}

// The result of the read needs no test: on failure `block` stays null, GroupSwitch passes the null
// on and the box is cleared. Reading with 0 avoids giving the photo a new style copy just for
// display.
void CCustomPanel::SyncGroupCheck(SubPanelGroup group) {
  const size_t box = group == SubPanelGroup::kSkin      ? kCtlSkinOnOff
                     : group == SubPanelGroup::kCleanup ? kCtlCleanupOnOff
                                                        : kCtlMakeupOnOff;
  tagStyleParam* block = nullptr;
  GetCurrentEditParam(&block, 0);
  const int32_t* on = GroupSwitch(block, group);
  CDIYSubPanelBase::SetChecked(m_controls[box].Get(), on && *on);
}

void CCustomPanel::SyncCleanupGroupCheck() {
  SyncGroupCheck(SubPanelGroup::kCleanup);
}
void CCustomPanel::SyncSkinGroupCheck() {
  SyncGroupCheck(SubPanelGroup::kSkin);
}
void CCustomPanel::SyncMakeupGroupCheck() {
  SyncGroupCheck(SubPanelGroup::kMakeup);
}

CDIYSubPanelBase* CCustomPanel::FindSubPanel(int32_t id) const {
  auto it = m_subPanels.find(id);
  return it == m_subPanels.end() ? nullptr : it->second.Get();
}

// The panel that was current is not collapsed, so several can be open at once. The id is stored
// before Activate runs, so a nested call for the same id returns at once.
void CCustomPanel::ActivateSubPanel(int32_t id) {
  if (id == m_currentSubPanel) return;
  CDIYSubPanelBase* panel = FindSubPanel(id);
  if (!panel) {
    Ref<CDIYSubPanelBase> made;
    made.Attach(MakeSubPanel(id));
    if (made) {
      made->Create();
      m_subPanels[id] = made;
      panel = made.Get();
    }
  }
  m_currentSubPanel = id;
  if (panel) panel->Activate(1, 0);
}

CDIYSubPanelBase* CCustomPanel::GetDeSpotSubPanel() const {
  auto* blemish = dynamic_cast<CDeblemishPanel*>(FindSubPanel(kSubDeblemish));
  return blemish ? blemish->GetDeSpotSubPanel() : nullptr;
}

// Leaving opens the group again only if entering found it open; a group the user had closed stays
// closed. Without a preceding entry the remembered value is 0 and leaving does nothing.
void CCustomPanel::SetSpotMode(int32_t entering) {
  Element* open = m_controls[kCtlSkinOpen].Get();
  if (!open) return;
  Element* group = m_controls[kCtlSkinClear].Get();
  if (entering) {
    m_rememberedSkinOpen = CDIYSubPanelBase::IsChecked(open);
    if (m_rememberedSkinOpen) {
      if (group) group->SetVisible(0);
      CDIYSubPanelBase::SetChecked(open, false);
    }
  } else if (m_rememberedSkinOpen) {
    if (group) group->SetVisible(1);
    CDIYSubPanelBase::SetChecked(open, true);
  }
}

void CCustomPanel::OpenBlemishTool() {
  // The group's own "Blemishes" button: the clean-up group and its blemish panel open, and so does the
  // spot tool, ready for a click on the photo.
  if (Element* open = m_controls[kCtlCleanupOpen].Get(); open && !CDIYSubPanelBase::IsChecked(open)) {
    // OnGroupOpenClicked reads the visibility from the box, so the box has to be checked before
    // the call.
    CDIYSubPanelBase::SetChecked(open, true);
    OnGroupOpenClicked(open);
  }
  auto* blemish = dynamic_cast<CDeblemishPanel*>(FindSubPanel(kSubDeblemish));
  if (!blemish) return;
  blemish->Expand();
  // A spot tool that is already active is left as it is rather than opened a second time.
  if (auto* tool = blemish->GetDeSpotSubPanel(); tool && tool->IsActive()) return;
  blemish->OpenSpotTool(1);
  RefreshScroll();
}

void CCustomPanel::RefreshScroll() {
  if (m_scrollPanel) m_scrollPanel->RefreshItem(-1);
}

// Without a host nothing is checked: the fallback comes back and *error is not written.
int32_t CCustomPanel::ParseNumberInRange(int32_t fallback, const wchar_t* text, int32_t minimum,
                                         int32_t maximum, const wchar_t* suffix, int32_t* error) {
  if (!m_edit) return fallback;
  return m_edit->ParseNumberInRange(fallback, text, minimum, maximum, suffix, error);
}

// OnClickedProc also sends senders here that it could not place; one that is none of the three
// boxes matches no pair and changes nothing.
void CCustomPanel::OnGroupOpenClicked(Element* sender) {
  for (auto [box, group] : {std::pair{kCtlCleanupOpen, kCtlCleanUp}, std::pair{kCtlSkinOpen, kCtlSkinClear},
                            std::pair{kCtlMakeupOpen, kCtlMakeup}}) {
    if (sender != m_controls[box].Get()) continue;
    if (m_controls[group]) m_controls[group]->SetVisible(CDIYSubPanelBase::IsChecked(sender));
    RefreshScroll();
  }
}

// Copies the box's present state into the group's switch. The block is fetched with `create`, so
// the write goes into the photo's own copy, and without a photo the box is cleared again. The
// request passes 0 for `record`, so no history step is added.
void CCustomPanel::OnGroupOnOffClicked(Element* sender) {
  for (auto [box, group] :
       {std::pair{kCtlCleanupOnOff, SubPanelGroup::kCleanup}, std::pair{kCtlSkinOnOff, SubPanelGroup::kSkin},
        std::pair{kCtlMakeupOnOff, SubPanelGroup::kMakeup}}) {
    if (sender != m_controls[box].Get()) continue;
    tagStyleParam* block = nullptr;
    if (!GetCurrentEditParam(&block, 1)) {
      CDIYSubPanelBase::SetChecked(sender, false);
      return;
    }
    *GroupSwitch(block, group) = CDIYSubPanelBase::IsChecked(sender);
    ChangeCurrentFaceEditParam(0, 0, 1);
  }
}

// Marks the changes made during its lifetime with the drag's serial. m_recordedDrag outlives the
// guard, so a later guard with the same serial still finds its step. Guards must not be nested:
// the destructor sets 0, not the serial that was there before.
CCustomPanel::DragChange::DragChange(CCustomPanel* panel, int32_t serial) : m_panel(panel) {
  if (m_panel) m_panel->m_drag = serial;
}

CCustomPanel::DragChange::~DragChange() {
  if (m_panel) m_panel->m_drag = 0;
}

int32_t CCustomPanel::CanUndo() {
  return m_history && m_history->CanUndo() ? 1 : 0;
}

int32_t CCustomPanel::CanRedo() {
  return m_history && m_history->CanRedo() ? 1 : 0;
}

void CCustomPanel::Undo() {
  StepHistory(true);
}

void CCustomPanel::Redo() {
  StepHistory(false);
}

// The save is tried before the host is tested, so the spots are written without a host too; only
// the message needs one.
void CCustomPanel::StoreSpots(CMediaInfo* photo) {
  if (!photo || !Failed(photo->SaveSpotParamToDB()) || !m_edit) return;
  m_edit->ShowMessageBox(m_edit->LoadString("IDS_SPOT_SAVEFAILED"), kMsgBoxOK, kMsgIconWarning);
}

// A step holds the state after its change. After changes A and B, the first undo makes A current
// and applies it; the second leaves no current step, so the base is restored. A redo from there
// applies A again.
void CCustomPanel::StepHistory(bool back) {
  if (!m_edit || !m_edit->HasEditProcessor() || !m_history) return;
  if (back ? !m_history->CanUndo() : !m_history->CanRedo()) return;
  if (back)
    m_history->StepBack();
  else
    m_history->StepForward();
  CEditOperation* op = m_history->GetCurrentOperation();
  const tagStyleParam* block = op ? op->StyleParam() : nullptr;
  const tagSpotParam* spots = op ? op->SpotParam() : nullptr;
  CMediaInfo* photo = m_edit->GetCurrentPhoto();
  if (!photo) return;
  // Back before the first change: the photo as it was when its style was loaded into the panel.
  if (!op && !m_basePhoto.empty() && m_basePhoto == photo->GetPath()) {
    // Reached only when the base was taken from the photo now shown, so the style and spots of one
    // photo are not put on another.
    RestoreBase(photo);
    return;
  }
  photo->SetSpotParam(spots);
  StoreSpots(photo);
  // The photo gets a new style built from the stored block, and the render reads that style's
  // block rather than the pointer held by the step.
  CAppAutoPtr<CStyleResource> style(NewStyleFromBlock(block));
  photo->SetStyleResource(style.Get());
  if (block && tagStyleParam::HasEnabledEffect(block))
    m_edit->EditCurrentPhoto(1, style->StyleParam(), 1, 0);
  else
    m_edit->EditCurrentPhotoSpotsOnly(1);
  RefreshFromPhoto();
}

void CCustomPanel::ApplyToAll() {
  IAPPProfile* profile = m_edit ? m_edit->GetProfile() : nullptr;
  if (!profile) return;
  const int32_t warn = profile->GetUserInt("GeneralSetting", "ApplyToAllWarning", 1);
  CMediaInfo* photo = m_edit->GetCurrentPhoto();
  CMediaFileSetMgr* set = m_edit->GetPhotoSet();
  if (!photo || !set) return;
  // The tests run from left to right, so the question comes up only when the warning is switched
  // on and another photo has edits to lose. Any answer but 1 leaves the set unchanged.
  if (warn != 0 && set->HasOtherEditedPhoto(photo->GetPath().c_str()) && m_edit->ShowDeleteWarning(3) != 1)
    return;
  CAppAutoPtr<CStyleResource> style = PhotoStyleOf(photo);
  if (!style) return;
  // The set gets a new style built from the block, not the current photo's own object. Later edits
  // stay with one photo, since GetCurrentEditParam makes a copy before a write.
  CAppAutoPtr<CStyleResource> shared(NewStyleFromBlock(style->GetStyleParam()));
  shared->SetName(kCustomStyleMarker);
  set->SetStyleToAll(shared.Get());
  m_edit->RefreshVisibleBinItems();
  m_edit->UpdateCommandStates();
}

// The count is tested before the dialog opens: with 29 custom styles it appears, with 30 the user
// gets the warning and the result is 2. The dialog is made on first use and kept until Destroy.
int32_t CCustomPanel::SaveAsStyle(int32_t reserved, CStyleResource** out) {
  CLumetrixEditResLoader* loader = m_edit ? m_edit->GetEditResLoader() : nullptr;
  if (m_saveMode != 0 || !loader) return 2;
  std::vector<CAppAutoPtr<CStyleResource>> custom;
  loader->GetStylesByType(0, &custom);
  if (custom.size() >= kMaxCustomStyles) {
    m_edit->ShowMessageBox(m_edit->LoadString("IDS_CUSTOMNUM_WARNING"), kMsgBoxOK, kMsgIconWarning);
    return 2;
  }
  if (!m_saveDialog) m_saveDialog = PubQuillon::Make<CSaveStyleDlg>(m_edit, this);
  return m_saveDialog->ShowModal(m_edit->GetMainWindow(), out, reserved, 0, m_loadedStyleName);
}

// Static because it is bound as a plain function: the panel arrives as `listener`. A listener or
// sender of another type casts to null and the click is ignored.
void CCustomPanel::OnClickedProc(Object* listener, PubQuillon::EventManager* sender, EventArgs* /*args*/) {
  auto* self = dynamic_cast<CCustomPanel*>(listener);
  auto* element = dynamic_cast<Element*>(sender);
  if (!self || !element) return;
  const std::string name = element->GetName();
  if (name == "Btn_BAddToAll") {
    if (self->m_edit) self->m_edit->ReportUsage(2601, 1);
    self->ApplyToAll();
  } else if (name == "Btn_BSaveAsStyle") {
    if (self->m_edit) self->m_edit->ReportUsage(2701, 1);
    CStyleResource* saved = nullptr;
    // Only a result of 1 comes with `saved` set. `keep` holds the style while the side panel
    // switches to the style list.
    if (self->SaveAsStyle(0, &saved) == 1 && self->m_owner) {
      CAppAutoPtr<CStyleResource> keep(saved);
      self->m_owner->ShowPanel(kStylePanelId, saved, 0, 0);
      self->m_owner->SyncTabChecks(kStylePanelId);
    }
  } else if (element == self->m_controls[kCtlAdjustSkinArea].Get()) {
    if (self->m_edit) {
      self->m_edit->ReportUsage(3002, 1);
      self->m_edit->ShowSkinSelectDlg();
    }
  } else if (element == self->m_controls[kCtlBlemishRemove].Get()) {
    self->OpenBlemishTool();
  } else if (element == self->m_controls[kCtlCleanupOnOff].Get() ||
             element == self->m_controls[kCtlSkinOnOff].Get() ||
             element == self->m_controls[kCtlMakeupOnOff].Get()) {
    self->OnGroupOnOffClicked(element);
  } else {
    self->OnGroupOpenClicked(element);
  }
}

}  // namespace MyApp
