/*
 * Connects the skin-tone controls and a colour selector to three fields of the current style
 * block. User changes go through Apply, which copies slider value and m_color into the block and
 * requests an edit. Refresh goes the other way, from block to controls. m_color is the panel's own
 * copy of the colour, so it has to be set before Apply runs.
 */
#include "app/panels/SkinToneSubPanel.h"

#include "app/framework/Interfaces.h"
#include "app/panels/ColorSelector.h"
#include "app/panels/CustomPanel.h"
#include "app/panels/MakeupSubPanel.h"
#include "app/panels/PanelHost.h"
#include "ui/controls/ScrollBar.h"
#include "ui/window/Application.h"

namespace MyApp {

namespace {

// Looked up by position, so the order matters; kColorPlace (5) is the last entry, the element that
// hosts the selector.
constexpr SubPanelControlName kSkinToneNames[] = {
    "Chk_ChangeSTOpen", "Chk_ChangeSTOnOff", "Dpl_ChangeST", "Scr_ST", "Edt_STNum", "Dpl_ChangeSTColorPie"};
constexpr size_t kColorPlace = 5;

// Static, so the flag is shared by every instance of the class.
int32_t g_skinToneFlag = 0;

}  // namespace

CSkinToneSubPanel::CSkinToneSubPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* content,
                                     CCustomPanel* owner)
    : CDIYSubPanelBase(framework, manager, content, owner, kSubSkinTone, SubPanelGroup::kSkin, kSkinToneNames,
                       6) {}

CSkinToneSubPanel::~CSkinToneSubPanel() {
  // Destroy() clears m_selector, so this acts only when the panel is deleted without it.
  if (m_selector) m_selector->Destroy();
}

int32_t* CSkinToneSubPanel::ReentryFlag() const {
  return &g_skinToneFlag;
}

void CSkinToneSubPanel::FindControls() {
  LookUpAndReset();
  // The selector may not exist yet at this point; SetIntensityAndColor skips whichever control is
  // missing.
  SetPresetLevel(kPresetMedium);
}

int32_t CSkinToneSubPanel::Create() {
  if (!CDIYSubPanelBase::Create()) return 0;
  // The result is ignored: without a place for the selector the panel still works as a slider.
  CreateColorSelector();
  return 1;
}

void CSkinToneSubPanel::BindElements() {
  BindCheck(kSubExpand);
  BindCheck(kSubOnOff);
  BindScroll(kSubScroll);
  BindNumber(kSubNumber);
}

int32_t CSkinToneSubPanel::CreateColorSelector() {
  Element* place = Control(kColorPlace);
  // The second test keeps a repeated call from replacing a live selector.
  if (!place || m_selector) return 0;
  place->SetVisible(1);
  ISidePanelHost* host = m_owner ? m_owner->GetHost() : nullptr;
  m_selector = PubQuillon::Make<CColorSelector>(host ? host->GetUIApplication() : nullptr, place);
  // `this` comes back to the static callbacks as an Object pointer, which OnColorChosen casts to
  // the panel again.
  m_selector->SetCallbacks(&CSkinToneSubPanel::OnColorChosen, &CSkinToneSubPanel::OnInvalidNumber, this);
  m_selector->Create(host ? host->GetUiFile(L"ColorSelector.xml") : std::wstring());
  return 1;
}

void CSkinToneSubPanel::Destroy() {
  UnbindAllHandlers();
  if (m_selector) {
    m_selector->Destroy();
    m_selector = nullptr;
  }
  ReleaseControls();
  SetRootElement(nullptr);
}

// Leaves m_color alone; callers that change the colour set it themselves.
void CSkinToneSubPanel::SetIntensityAndColor(int32_t color, int32_t intensity) {
  if (PubQuillon::ScrollBar* bar = ScrollControl()) {
    bar->SetValue(intensity);
    SetIntensityText(intensity);
  }
  if (m_selector) m_selector->SetColor(color);
}

void CSkinToneSubPanel::SetPresetLevel(int32_t level) {
  const int32_t intensity = PresetIntensity(level);
  // A negative intensity means the level has no preset, and the slider then stays where it is.
  if (intensity >= 0) SetIntensityAndColor(m_color, intensity);
  m_presetLevel = level;
}

void CSkinToneSubPanel::Apply(int32_t on, int32_t /*recordUndo*/) {
  tagStyleParam* block = nullptr;
  if (ScrollControl()) block = CurrentBlock(true);
  if (!block) {
    on = 0;
  } else {
    const int32_t x = ScrollValue();
    // Switching on also enables the skin group; switching off leaves the group flag as it is.
    if (on) block->enableSkin = 1;
    // However many fields differ, one edit is requested, and none if all match: stored intensity
    // 40 with the slider at 40 and the same colour and state does nothing.
    bool changed = false;
    if ((block->skinToneEnable != 0) != (on != 0)) {
      block->skinToneEnable = on ? 1 : 0;
      changed = true;
    }
    if (block->skinToneIntensity != x) {
      block->skinToneIntensity = x;
      changed = true;
    }
    if (block->skinToneColor != m_color) {
      block->skinToneColor = m_color;
      changed = true;
    }
    if (changed) RequestEdit();
  }
  SetChecked(Control(kSubOnOff), on != 0);
  SyncGroupCheck();
}

void CSkinToneSubPanel::Refresh() {
  // Reset first, so that after a refresh of a switched-off effect the next Apply stores the
  // default tone and not the previous photo's colour.
  m_color = kDefaultSkinToneColor;
  tagStyleParam* block = CurrentBlock(false);
  bool on = false;
  if (block && block->skinToneEnable) {
    m_color = block->skinToneColor;
    SetIntensityAndColor(m_color, block->skinToneIntensity);
    on = true;
  } else if (m_selector) {
    m_selector->SetColor(kDefaultSkinToneColor);
  }
  SetChecked(Control(kSubOnOff), on);
  SyncGroupCheck();
}

void CSkinToneSubPanel::OnColorChosen(int32_t color, Object* panel) {
  auto* self = dynamic_cast<CSkinToneSubPanel*>(panel);
  // Choosing the current colour again is ignored, so it causes no edit and does not switch the
  // effect on.
  if (color == -1 || !self || color == self->m_color) return;
  // Holds the panel until the function returns; declared before the drag object, it is released
  // after it.
  Ref<CSkinToneSubPanel> keep(self);
  self->m_color = color;
  // Must exist before Apply and live through it, so that the edit falls inside the drag change.
  const CCustomPanel::DragChange drag(self->m_owner, self->m_selector ? self->m_selector->DragSerial() : 0);
  self->Apply(1, 1);
}

void CSkinToneSubPanel::OnInvalidNumber(int32_t minimum, int32_t maximum, Object* panel) {
  ShowInvalidNumberMessage(minimum, maximum, panel);
}

}  // namespace MyApp
