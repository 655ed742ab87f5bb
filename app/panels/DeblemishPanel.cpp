/*
 * Drives the blemish sub-panel, which combines an automatic removal switch with the manual spot
 * tool. Clicks on the boxes lead to Apply, which writes both switches into the style block, marks
 * the photo's spot list and asks for a re-edit if a switch changed. Refresh goes the other way and
 * sets the boxes from the block and the spots. The spot tool is made at its first opening, is kept
 * for later ones and reports back through SyncSpotState.
 */
#include "app/panels/DeblemishPanel.h"

#include "app/library/MediaInfo.h"
#include "app/panels/CustomPanel.h"
#include "app/panels/DeSpotSubPanel.h"
#include "app/panels/PanelHost.h"
#include "ui/controls/Button.h"
#include "ui/window/ElementIds.h"

namespace MyApp {

namespace {

// The first three entries keep the base's expand, on/off and content roles, but entry 3 is a check
// box and not a scroll bar, so the panel replaces the slider parts of the base protocol.
constexpr SubPanelControlName kNames[] = {"Chk_BLOpen",  "Chk_BLOnOff",      "Dpl_BL",
                                          "Chk_DEOnOff", "Chk_BLManualOpen", "Dpl_ManualSpot"};

}  // namespace

CDeblemishPanel::CDeblemishPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* content,
                                 CCustomPanel* owner)
    : CDIYSubPanelBase(framework, manager, content, owner, kSubDeblemish, SubPanelGroup::kCleanup, kNames,
                       std::size(kNames)) {}

CDeblemishPanel::~CDeblemishPanel() = default;

void CDeblemishPanel::FindControls() {
  LookUpControls();
  SetChecked(Control(kOpen), false);
  SetChecked(Control(kOnOff), false);
  if (Element* e = Control(kManualSpot)) e->SetVisible(0);
  if (Element* e = Control(kBody)) e->SetVisible(0);
}

int32_t CDeblemishPanel::Create() {
  if (!GetRootElement()) return 0;
  FindControls();
  BindElements();
  return 1;
}

void CDeblemishPanel::BindElements() {
  BindCheck(kOpen);
  BindCheck(kOnOff);
  BindElement(Control(kAutomatic), PubQuillon::kEventClicked, &CDeblemishPanel::OnAutoProc);
  BindElement(Control(kManualOpen), PubQuillon::kEventClicked, &CDeblemishPanel::OnManualOpenProc);
}

// The tool goes first because it holds uncounted pointers to this panel and to the opener box,
// which the base call releases.
void CDeblemishPanel::Destroy() {
  if (m_spotTool) m_spotTool->Destroy();
  m_spotTool = nullptr;
  CDIYSubPanelBase::Destroy();
}

// The expand box only opens or closes the content; a click on the on/off box writes both switches,
// with the automatic one as it stands.
void CDeblemishPanel::OnCheckClicked(Element* sender) {
  Element* open = Control(kOpen);
  if (!open || !Control(kOnOff)) return;
  if (sender == open) {
    if (IsChecked(open))
      Expand();
    else
      Collapse();
    return;
  }
  Apply(IsChecked(Control(kOnOff)), IsChecked(Control(kAutomatic)));
}

void CDeblemishPanel::OnAutoClicked() {
  if (!Control(kAutomatic) || !Control(kOnOff)) return;
  const int32_t automatic = IsChecked(Control(kAutomatic));
  // Switching the automatic removal on switches blemish removal on too; off leaves it.
  Apply(automatic ? 1 : IsChecked(Control(kOnOff)), automatic);
}

// Replaces the base's slider form, and the second argument is the automatic switch here, not an
// undo flag. The group switch is only ever turned on: other effects may share it, so switching
// blemish removal off leaves it alone.
void CDeblemishPanel::Apply(int32_t blemish, int32_t automatic) {
  if (tagStyleParam* block = CurrentBlock(true)) {
    if (blemish) block->enableCleanup = 1;
    // Compared before the fields are overwritten. With 1 and 0 stored, a call with 1 and 1 counts
    // as changed, while a repeat of 1 and 0 asks for no re-edit.
    const bool changed = block->deBlemishTotalEnable != blemish || block->deBlemishEnable != automatic;
    block->deBlemishTotalEnable = blemish;
    block->deBlemishEnable = automatic;
    ISidePanelHost* host = m_owner ? m_owner->GetHost() : nullptr;
    if (CMediaInfo* photo = host ? host->GetCurrentPhoto() : nullptr) {
      if (tagSpotParam* spots = photo->GetSpotParam(0)) {
        // Only the mark changes and the spots stay in the list, so switching blemish removal on
        // again brings them back.
        spots->exists = blemish;
        if (m_owner) m_owner->StoreSpots(photo);
      }
      if (changed && m_owner) m_owner->ChangeCurrentFaceEditParam(1, 0, 1);
    }
  }
  SetChecks(blemish, automatic);
}

void CDeblemishPanel::SetChecks(int32_t blemish, int32_t automatic) {
  SetChecked(Control(kOnOff), blemish != 0);
  SetChecked(Control(kAutomatic), automatic != 0);
  if (m_owner) m_owner->SyncCleanupGroupCheck();
}

// Touches the boxes and the group check only; nothing is written to the style block.
void CDeblemishPanel::SyncSpotState(int32_t force) {
  SetChecks(force ? 1 : IsChecked(Control(kOnOff)), IsChecked(Control(kAutomatic)));
}

void CDeblemishPanel::Refresh() {
  tagStyleParam* block = CurrentBlock(false);
  int32_t blemish = 0;
  int32_t automatic = 0;
  if (block && block->deBlemishEnable) {
    blemish = automatic = 1;
  } else {
    ISidePanelHost* host = m_owner ? m_owner->GetHost() : nullptr;
    CMediaInfo* photo = host ? host->GetCurrentPhoto() : nullptr;
    const tagSpotParam* spots = photo ? photo->GetSpotParam(0) : nullptr;
    // Without automatic removal the spots decide: a marked list of 3 spots checks the on/off box
    // alone, a marked but empty list leaves both boxes unchecked.
    blemish = spots && spots->exists && spots->count > 0 ? 1 : 0;
  }
  if (m_spotTool) m_spotTool->Refresh();
  SetChecks(blemish, automatic);
}

void CDeblemishPanel::ShowContent(int32_t show) {
  if (Element* body = Control(kBody)) body->SetVisible(show ? 1 : 0);
  SetChecked(Control(kOpen), show != 0);
  if (!show && m_spotTool) m_spotTool->SetSpotMode(0);
  if (m_owner) m_owner->RefreshScroll();
}

void CDeblemishPanel::Activate(int32_t flag, int32_t /*argument*/) {
  m_active = flag;
  ShowContent(flag);
  if (flag) Refresh();
}

void CDeblemishPanel::Collapse() {
  if (Element* body = Control(kBody)) body->SetVisible(0);
  SetChecked(Control(kOpen), false);
  if (m_spotTool) m_spotTool->SetSpotMode(0);
  if (m_owner) m_owner->RefreshScroll();
}

// The owner is told first, so the content and the box set afterwards are what remains shown.
void CDeblemishPanel::Expand() {
  if (m_owner) m_owner->ActivateSubPanel(kSubDeblemish);
  if (Element* body = Control(kBody)) body->SetVisible(1);
  SetChecked(Control(kOpen), true);
  if (m_owner) m_owner->RefreshScroll();
}

void CDeblemishPanel::OnManualOpenClicked() {
  OpenSpotTool(IsChecked(Control(kManualOpen)));
}

// A close request before any opening finds no tool and does nothing. As the same tool is reused,
// the chosen spot size lasts from one opening to the next.
void CDeblemishPanel::OpenSpotTool(int32_t open) {
  if (!m_spotTool && open) {
    Ref<CDeSpotSubPanel> tool = PubQuillon::Make<CDeSpotSubPanel>(
        m_framework, m_manager, Control(kManualSpot), m_owner, Control(kManualOpen), this);
    tool->Create();  // without its history it still opens and closes, with nothing to undo
    m_spotTool = tool;
  }
  if (m_spotTool) m_spotTool->Activate(open, 0);
}

void CDeblemishPanel::OnAutoProc(Object* listener, PubQuillon::EventManager*, EventArgs*) {
  if (auto* self = dynamic_cast<CDeblemishPanel*>(listener)) self->OnAutoClicked();
}

void CDeblemishPanel::OnManualOpenProc(Object* listener, PubQuillon::EventManager*, EventArgs*) {
  if (auto* self = dynamic_cast<CDeblemishPanel*>(listener)) self->OnManualOpenClicked();
}

}  // namespace MyApp
