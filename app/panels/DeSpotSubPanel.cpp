/*
 * Runs the manual spot tool: it switches the custom panel, the host and the photo in and out of
 * spot mode, sets the spot size and steps through lists of spots. Activate(1) goes to SetSpotMode,
 * which fills m_snapshot, the list Reset returns to, before new spots come in. Undo, Redo and
 * Reset end in ApplySpotList, which puts a list on the photo, stores it and asks for an edit of
 * the spots only. Activate(0) runs Collapse, which leaves spot mode, empties the tool's own
 * history and adds one operation to the custom panel's history. Create has to run first, since it
 * makes the tool's history.
 */
#include "app/panels/DeSpotSubPanel.h"

#include "app/edit/EditOperation.h"
#include "app/library/MediaInfo.h"
#include "app/panels/CustomPanel.h"
#include "app/panels/DeblemishPanel.h"
#include "app/panels/PanelHost.h"
#include "ui/controls/Button.h"
#include "ui/controls/TextBlock.h"
#include "ui/core/EventArgs.h"
#include "ui/window/ControlLook.h"
#include "ui/window/ElementIds.h"

namespace MyApp {

namespace {

// The order must match Part, because Control() works by index and the size boxes are reached as
// kSize1 + i: kSize1 + 2 is entry 5, "Chk_Spot3".
constexpr SubPanelControlName kNames[CDeSpotSubPanel::kControlCount] = {
    "Dpl_ManualSpot", "Txt_Pen",      "Dpl_SpotSize", "Chk_Spot1",      "Chk_Spot2",
    "Chk_Spot3",      "Chk_Spot4",    "Chk_Spot5",    "Btn_SpotRevert", "Btn_SpotReset",
    "Btn_SpotUndo",   "Btn_SpotRedo", "Btn_SpotOk"};

// The index among the five sizes of a radius; any other radius counts as the first.
int32_t SizeIndex(int32_t radius) {
  for (int32_t i = 0; i < 5; ++i)
    if (kSpotToolRadii[i] == radius) return i;
  return 0;
}

}  // namespace

// The tool passes the same id and group as the blemish panel, so the id alone does not tell the
// two apart.
CDeSpotSubPanel::CDeSpotSubPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* root,
                                 CCustomPanel* owner, Element* opener, CDeblemishPanel* blemish)
    : CDIYSubPanelBase(framework, manager, root, owner, kSubDeblemish, SubPanelGroup::kCleanup, kNames,
                       kControlCount),
      m_opener(opener),
      m_blemish(blemish) {}

CDeSpotSubPanel::~CDeSpotSubPanel() = default;

CMediaInfo* CDeSpotSubPanel::CurrentPhoto() const {
  ISidePanelHost* host = m_owner ? m_owner->GetHost() : nullptr;
  return host ? host->GetCurrentPhoto() : nullptr;
}

void CDeSpotSubPanel::StoreSpots(CMediaInfo* photo) const {
  if (photo && m_owner) m_owner->StoreSpots(photo);
}

// Only looks the names up. The base's initial state assumes an expand box, a scroll bar and a
// number box at fixed indexes, where this table has the area and the size boxes.
void CDeSpotSubPanel::FindControls() {
  LookUpControls();
}

int32_t CDeSpotSubPanel::Create() {
  if (!GetRootElement()) return 0;
  m_history = CAppAutoPtr<CEditOPHistoryMgr>(new CEditOPHistoryMgr());
  FindControls();
  SetChecked(m_opener, false);
  if (Element* area = Control(kArea)) area->SetVisible(0);
  ISidePanelHost* host = m_owner ? m_owner->GetHost() : nullptr;
  // Without a host or with an empty string the caption keeps the text it already has.
  const std::wstring caption = host ? host->LoadString("IDS_SPOT_REMOVE") : std::wstring();
  if (auto* text = dynamic_cast<PubQuillon::TextBlock*>(Control(kCaption)); text && !caption.empty())
    text->SetText(caption.c_str());
  BindElements();
  return 1;
}

void CDeSpotSubPanel::BindElements() {
  for (size_t i = kSize1; i <= kSize5; ++i) {
    BindElement(Control(i), PubQuillon::kEventClicked, &CDeSpotSubPanel::OnSizeProc);
    BindElement(Control(i), PubQuillon::kEventPropertyChanged, &CDeSpotSubPanel::OnHoverProc);
  }
  for (size_t i : {kRevert, kReset, kUndo, kRedo, kOk})
    BindElement(Control(i), PubQuillon::kEventClicked, &CDeSpotSubPanel::OnButtonProc);
}

void CDeSpotSubPanel::Destroy() {
  m_history = nullptr;
  CDIYSubPanelBase::Destroy();
}

// Each size box stands for the radius at the same position: "Chk_Spot3" is i = 2 and gives 40. The
// boxes are then redrawn from m_radius, so exactly one radius shows as chosen, and the viewer gets
// the same value.
void CDeSpotSubPanel::SetSpotSize(Element* box) {
  m_radius = kSpotToolRadii[0];
  // The test of box matters because Control() gives null for an absent entry, which a null box
  // would otherwise match.
  for (int32_t i = 0; i < 5; ++i)
    if (box && box == Control(kSize1 + static_cast<size_t>(i))) m_radius = kSpotToolRadii[i];
  ShowSpotSize();
  ISidePanelHost* host = m_owner ? m_owner->GetHost() : nullptr;
  if (host) host->SetViewerSpotSize(m_radius);
}

void CDeSpotSubPanel::ShowSpotSize() {
  for (int32_t i = 0; i < 5; ++i)
    SetChecked(Control(kSize1 + static_cast<size_t>(i)), kSpotToolRadii[i] == m_radius);
}

void CDeSpotSubPanel::OnSizeHover(Element* sender, EventArgs* args) {
  auto* change = dynamic_cast<PubQuillon::PropertyChgArgs*>(args);
  ISidePanelHost* host = m_owner ? m_owner->GetHost() : nullptr;
  // The event reports changes of other properties too, so everything but a change of the
  // mouse-over state is dropped here.
  if (!sender || !change || change->GetPropertyId() != PubQuillon::kPropIsMouseOver || !host) return;
  if (!sender->IsMouseOver()) {
    host->SetSpotCursor(0, 0, 0);
    return;
  }
  int32_t radius = kSpotToolRadii[0];
  for (int32_t i = 0; i < 5; ++i)
    if (sender == Control(kSize1 + static_cast<size_t>(i))) radius = kSpotToolRadii[i];
  // The cursor preview is centred on the box: with a top of 30 and a height of 24 it is placed at
  // 42. It shows the hovered size without changing m_radius.
  host->SetSpotCursor(1, sender->GetActualY() + sender->GetActualHeight() / 2, radius);
}

// Moves one step through the radii and stops at the ends: from 40 bigger gives 60, from 80 it
// stays 80. The work is left to SetSpotSize, so boxes and viewer follow as after a click.
void CDeSpotSubPanel::ChangeSpotSize(bool bigger) {
  int32_t p = SizeIndex(m_radius);
  if (bigger && p < 4) ++p;
  if (!bigger && p > 0) --p;
  Element* box = Control(kSize1 + static_cast<size_t>(p));
  if (!box) return;
  SetSpotSize(box);
  ISidePanelHost* host = m_owner ? m_owner->GetHost() : nullptr;
  if (host) host->SetSpotCursor(1, box->GetActualY() + box->GetActualHeight() / 2, m_radius);
}

bool CDeSpotSubPanel::CanUndo() const {
  return m_history && m_history->CanUndo();
}

bool CDeSpotSubPanel::CanRedo() const {
  return m_history && m_history->CanRedo();
}

// Tests where the mouse is, over the tool's area or its opener, and not whether the tool is open;
// IsSpotToolOpen answers that.
bool CDeSpotSubPanel::IsToolShown() const {
  Element* area = Control(kArea);
  return (area && area->IsMouseOver()) || (m_opener && m_opener->IsMouseOver());
}

// Revert follows the photo's list, the other three the tool's history. A photo opened with 4
// earlier spots therefore has Revert enabled at once, while Reset, Undo and Redo wait for a first
// entry.
void CDeSpotSubPanel::UpdateButtons() {
  if (!m_history) return;
  CMediaInfo* photo = CurrentPhoto();
  const tagSpotParam* spots = photo ? photo->GetSpotParam(0) : nullptr;
  const bool any = spots && spots->exists && spots->count > 0;
  EnableCommand(Control(kRevert), any);
  EnableCommand(Control(kReset), m_history->HasEntries());
  EnableCommand(Control(kUndo), m_history->CanUndo());
  EnableCommand(Control(kRedo), m_history->CanRedo());
}

void CDeSpotSubPanel::Refresh() {
  ShowSpotSize();
  UpdateButtons();
}

// The order matters: the owner and the host change mode before the photo is looked at, so a return
// of 0 can leave them switched while m_active and the area's visibility are unchanged.
int32_t CDeSpotSubPanel::SetSpotMode(int32_t on) {
  ISidePanelHost* host = m_owner ? m_owner->GetHost() : nullptr;
  if (!host || !host->HasMainFrame()) return 0;
  if (m_owner) m_owner->SetSpotMode(on);
  // The frame's spot layout and the viewer's spot mode; 0 without a viewer.
  if (!host->SetSpotMode(on)) return 0;
  CMediaInfo* photo = CurrentPhoto();
  if (!photo) return 0;
  if (on) {
    const tagSpotParam* spots = photo->GetSpotParam(0);
    // Taken on each entry into spot mode, so Reset goes back to this opening and not to an earlier
    // one. A photo without a list gives an empty snapshot.
    m_snapshot = spots ? *spots : tagSpotParam{};
    // Spot edits start from the result now shown, so only the spots added from here on are filled.
    CImageData* raw = nullptr;
    CAppAutoPtr<CImageData> result;
    if (photo->GetResultImage(&raw) && raw) result.Attach(raw);
    photo->SetSpotImage(result.Get(), &m_snapshot, CurrentBlock(false));
    photo->SetSpotImageStatus(kImageStatusReady);
  } else {
    StoreSpots(photo);
  }
  m_active = on;
  if (Element* area = Control(kArea)) area->SetVisible(on ? 1 : 0);
  SetChecked(m_opener, on != 0);
  if (m_owner) m_owner->RefreshScroll();
  return 1;
}

// The flag is set before the mode changes, so it holds the requested state even when SetSpotMode
// returns early.
void CDeSpotSubPanel::Activate(int32_t flag, int32_t /*argument*/) {
  m_active = flag;
  if (!flag) {
    Collapse();
    return;
  }
  SetSpotMode(1);
  Refresh();
}

// Spot mode ends first, which stores the photo's spots; the tool's history is cleared even when
// there is no current photo, and only the steps after that need one.
void CDeSpotSubPanel::Collapse() {
  SetSpotMode(0);
  if (m_history) m_history->Clear();
  CMediaInfo* photo = CurrentPhoto();
  if (!photo) return;
  // The operation pairs the photo's spot list as it now stands with the current style block. It is
  // added whether or not a spot was changed.
  if (CEditOPHistoryMgr* panelHistory = m_owner ? m_owner->GetHistory() : nullptr) {
    tagStyleParam* block = CurrentBlock(false);
    CAppAutoPtr<CEditOperation> op(new CEditOperation());
    op->SetSpotParam(photo->GetSpotParam(0));
    op->SetStyleParam(block);
    panelHistory->AddOperation(op.Get());
  }
  ISidePanelHost* host = m_owner ? m_owner->GetHost() : nullptr;
  if (host) {
    host->UpdateBinItem(photo->GetPath());
    host->UpdateCommandStates();
  }
}

void CDeSpotSubPanel::Expand() {
  ISidePanelHost* host = m_owner ? m_owner->GetHost() : nullptr;
  if (host) host->ReportUsage(kUsageSpotToolOpened, 1);
  SetSpotMode(1);
}

// The list is set before UpdateButtons, which reads it back from the photo to decide on Revert.
void CDeSpotSubPanel::ApplySpotList(CEditOperation* op) {
  CMediaInfo* photo = CurrentPhoto();
  ISidePanelHost* host = m_owner ? m_owner->GetHost() : nullptr;
  if (!photo || !host) return;
  const tagSpotParam* list = op ? op->SpotParam() : &m_snapshot;
  photo->SetSpotParam(list);
  StoreSpots(photo);
  UpdateButtons();
  // The wait message appears only when the host answers that an edit was started.
  if (host->EditCurrentPhotoSpotsOnly(0)) host->ShowWaitMessage(1, host->LoadString("IDS_PROCESSING"));
}

// The step comes first, then the operation that is now current is applied; if there is none,
// ApplySpotList falls back to the snapshot.
void CDeSpotSubPanel::Undo() {
  if (!CanUndo()) return;
  m_history->StepBack();
  ApplySpotList(m_history->GetCurrentOperation());
}

void CDeSpotSubPanel::Redo() {
  if (!CanRedo()) return;
  m_history->StepForward();
  ApplySpotList(m_history->GetCurrentOperation());
}

void CDeSpotSubPanel::Reset() {
  if (m_history) {
    if (m_history->HasEntries()) m_history->ResetIndex();
    m_history->Clear();
  }
  ApplySpotList(nullptr);
}

// Unlike Reset, this removes the spots that were there before the tool opened as well. The history
// is emptied first, so Undo cannot bring them back. With no spots on the photo only the buttons
// are updated.
void CDeSpotSubPanel::Revert() {
  if (m_history) {
    if (m_history->HasEntries()) m_history->ResetIndex();
    m_history->Clear();
  }
  CMediaInfo* photo = CurrentPhoto();
  ISidePanelHost* host = m_owner ? m_owner->GetHost() : nullptr;
  const tagSpotParam* spots = photo ? photo->GetSpotParam(0) : nullptr;
  if (photo && host && spots && spots->exists && spots->count > 0) {
    photo->SetSpotParam(nullptr);
    StoreSpots(photo);
    host->EditCurrentPhotoSpotsOnly(0);
  }
  UpdateButtons();
}

// The buttons read the history, so the new spot's entry has to be in it before this call. The
// blemish panel is forced to show its on/off box checked.
void CDeSpotSubPanel::OnSpotAdded() {
  UpdateButtons();
  if (m_blemish) m_blemish->SyncSpotState(1);
  StoreSpots(CurrentPhoto());
}

void CDeSpotSubPanel::OnButton(Element* sender) {
  if (sender == Control(kRevert)) {
    Revert();
  } else if (sender == Control(kReset)) {
    Reset();
  } else if (sender == Control(kUndo)) {
    Undo();
  } else if (sender == Control(kRedo)) {
    Redo();
  } else if (sender == Control(kOk)) {
    Activate(0, 0);
  }
}

void CDeSpotSubPanel::OnSizeProc(Object* listener, PubQuillon::EventManager* sender, EventArgs*) {
  if (auto* self = dynamic_cast<CDeSpotSubPanel*>(listener))
    self->SetSpotSize(dynamic_cast<Element*>(sender));
}

void CDeSpotSubPanel::OnHoverProc(Object* listener, PubQuillon::EventManager* sender, EventArgs* args) {
  if (auto* self = dynamic_cast<CDeSpotSubPanel*>(listener))
    self->OnSizeHover(dynamic_cast<Element*>(sender), args);
}

void CDeSpotSubPanel::OnButtonProc(Object* listener, PubQuillon::EventManager* sender, EventArgs* args) {
  // The buttons act only with both a sender and the event's arguments.
  auto* self = dynamic_cast<CDeSpotSubPanel*>(listener);
  if (self && sender && args) self->OnButton(dynamic_cast<Element*>(sender));
}

}  // namespace MyApp
