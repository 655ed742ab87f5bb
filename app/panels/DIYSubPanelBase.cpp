/*
 * Gives an effect sub-panel its shared behaviour: an expand box, an on/off box, a slider with a
 * number box, and three preset boxes. User input first moves the slider, then Apply copies the
 * slider's value into the photo's block and asks the owner for a render; Refresh goes the other
 * way, from block to controls. The block comes from the owner on each use and is not stored here.
 * Which of its fields belong to the effect is decided by EnableField and IntensityField. Create
 * looks up the controls before binding them, and missing ones are tolerated as null.
 */
#include "app/panels/DIYSubPanelBase.h"

#include <cstdio>
#include <cwchar>

#include "app/panels/CustomPanel.h"
#include "ui/controls/Button.h"
#include "ui/controls/Edit2.h"
#include "ui/controls/ScrollBar.h"
#include "ui/window/ElementIds.h"
#include "ui/window/InputEventArgs.h"

namespace MyApp {

using PubQuillon::CheckBox;
using PubQuillon::Edit2;
using PubQuillon::ScrollBar;
using PubQuillon::ScrollEventArgs;

// Must stay the inverse of PresetLevelOf: Medium gives 50 and 50 gives Medium. The custom level
// has no fixed intensity and gives -1, which SetPresetLevel avoids by asking only for Low to High.
int32_t PresetIntensity(int32_t level) {
  switch (level) {
    case kPresetLow:
      return 25;
    case kPresetMedium:
      return 50;
    case kPresetHigh:
      return 75;
    default:
      return -1;
  }
}

// Only an exact match counts as a preset: 50 is Medium, 51 is custom.
int32_t PresetLevelOf(int32_t intensity) {
  switch (intensity) {
    case 25:
      return kPresetLow;
    case 50:
      return kPresetMedium;
    case 75:
      return kPresetHigh;
    default:
      return kPresetCustom;
  }
}

// Returns the address of the switch so that callers can both read and set it. A null block gives
// null, which a caller has to test unless it already knows the block is there.
int32_t* GroupSwitch(tagStyleParam* block, SubPanelGroup group) {
  if (!block) return nullptr;
  switch (group) {
    case SubPanelGroup::kSkin:
      return &block->enableSkin;
    case SubPanelGroup::kCleanup:
      return &block->enableCleanup;
    case SubPanelGroup::kMakeup:
      return &block->enableMakeup;
  }
  return nullptr;
}

// A null name table counts as zero controls. Members are initialised in the order of their
// declaration, so m_nameCount has to be declared before m_controls, which takes its size from it.
CDIYSubPanelBase::CDIYSubPanelBase(IAPPFramework* framework, CMainWndMgr* manager, Element* content,
                                   CCustomPanel* owner, int32_t id, SubPanelGroup group,
                                   const SubPanelControlName* names, size_t count)
    : CUIComponentBase(framework, manager, content),
      m_owner(owner),
      m_id(id),
      m_group(group),
      m_names(names),
      m_nameCount(names ? count : 0),
      m_controls(m_nameCount) {}

CDIYSubPanelBase::~CDIYSubPanelBase() = default;

// An index past the panel's own name table gives null, so the shared code also runs for a panel
// with fewer controls. The typed getters below also give null for a control of another class.
Element* CDIYSubPanelBase::Control(size_t index) const {
  return index < m_controls.size() ? m_controls[index].Get() : nullptr;
}

CheckBox* CDIYSubPanelBase::CheckControl(size_t index) const {
  return dynamic_cast<CheckBox*>(Control(index));
}

ScrollBar* CDIYSubPanelBase::ScrollControl() const {
  return dynamic_cast<ScrollBar*>(Control(kSubScroll));
}

Edit2* CDIYSubPanelBase::NumberControl() const {
  return dynamic_cast<Edit2*>(Control(kSubNumber));
}

int32_t CDIYSubPanelBase::IsChecked(Element* box) {
  auto* check = dynamic_cast<CheckBox*>(box);
  return check && check->GetIsChecked() ? 1 : 0;
}

void CDIYSubPanelBase::SetChecked(Element* box, bool on) {
  if (auto* check = dynamic_cast<CheckBox*>(box)) check->SetIsChecked(on ? 1 : 0);
}

// Without a slider this is 0, the same as a slider at its minimum; Apply therefore tests
// ScrollControl itself.
int32_t CDIYSubPanelBase::ScrollValue() const {
  ScrollBar* bar = ScrollControl();
  return bar ? static_cast<int32_t>(bar->GetValue()) : 0;
}

void CDIYSubPanelBase::LookUpControls() {
  for (size_t i = 0; i < m_nameCount; ++i) m_controls[i] = FindUnderRoot(m_names[i]);
}

void CDIYSubPanelBase::ReleaseControls() {
  for (auto& c : m_controls) c = nullptr;
}

void CDIYSubPanelBase::LookUpAndReset() {
  LookUpControls();
  SetChecked(Control(kSubExpand), false);
  SetChecked(Control(kSubOnOff), false);
  if (Element* content = Control(kSubContent)) content->SetVisible(0);
  if (ScrollBar* bar = ScrollControl()) {
    bar->SetSmallChange(1);
    bar->SetMinimum(0);
    bar->SetMaximum(100);
  }
}

// SetPresetLevel sets 25 too, but returns early when a preset box is missing; the direct call
// covers panels without presets.
void CDIYSubPanelBase::FindControls() {
  LookUpAndReset();
  SetIntensity(25);
  SetPresetLevel(kPresetLow);
}

int32_t CDIYSubPanelBase::Create() {
  if (!GetRootElement()) return 0;
  FindControls();
  BindElements();
  return 1;
}

void CDIYSubPanelBase::BindCheck(size_t index) {
  BindElement(Control(index), PubQuillon::kEventClicked, &CDIYSubPanelBase::OnCheckProc);
}
void CDIYSubPanelBase::BindPreset(size_t index) {
  BindElement(Control(index), PubQuillon::kEventClicked, &CDIYSubPanelBase::OnPresetProc);
}
void CDIYSubPanelBase::BindScroll(size_t index) {
  BindElement(Control(index), PubQuillon::kEventScroll, &CDIYSubPanelBase::OnScrollProc);
}
void CDIYSubPanelBase::BindNumber(size_t index) {
  BindElement(Control(index), PubQuillon::kEventKillFocus, &CDIYSubPanelBase::OnKillFocusProc);
}

void CDIYSubPanelBase::BindElements() {
  BindCheck(kSubExpand);
  BindCheck(kSubOnOff);
  BindScroll(kSubScroll);
  BindNumber(kSubNumber);
  BindPreset(kSubLow);
  BindPreset(kSubMedium);
  BindPreset(kSubHigh);
}

void CDIYSubPanelBase::Destroy() {
  UnbindAllHandlers();
  ReleaseControls();
  SetRootElement(nullptr);
}

// Deactivating just folds the panel; activating also reloads the controls from the block, which
// may have changed meanwhile.
void CDIYSubPanelBase::Activate(int32_t flag, int32_t /*argument*/) {
  m_active = flag;
  SetExpanded(flag != 0);
  if (flag) Refresh();
}

void CDIYSubPanelBase::Collapse() {
  SetExpanded(false);
}

// ActivateSubPanel does nothing when this panel is already the current one, and Collapse leaves it
// current. The second call is what opens it again in that case.
void CDIYSubPanelBase::Expand() {
  if (m_owner) m_owner->ActivateSubPanel(m_id);
  SetExpanded(true);
}

// The scroll panel is measured again last, once the content's visibility has changed.
void CDIYSubPanelBase::SetExpanded(bool expanded) {
  if (Element* content = Control(kSubContent)) content->SetVisible(expanded ? 1 : 0);
  if (Element* box = Control(kSubExpand)) SetChecked(box, expanded);
  if (m_owner) m_owner->RefreshScroll();
}

void CDIYSubPanelBase::SetIntensityText(int32_t value) {
  Edit2* box = NumberControl();
  if (!box) return;
  // The longest value, -2147483648, takes 11 characters and the terminator, so 16 are enough.
  wchar_t text[16];
  std::swprintf(text, 16, L"%d", value);
  box->SetText(text);
}

void CDIYSubPanelBase::SetIntensity(int32_t value) {
  ScrollBar* bar = ScrollControl();
  if (!bar) return;
  bar->SetValue(value);
  SetIntensityText(value);
}

// Keeps the three boxes exclusive by clearing them and then checking one. A preset level also
// moves the slider and the number; the custom level leaves both alone. The level is used as an
// array index, so Low to High must be 0 to 2 in the order of `boxes`.
void CDIYSubPanelBase::SetPresetLevel(int32_t level) {
  Element* boxes[3] = {Control(kSubLow), Control(kSubMedium), Control(kSubHigh)};
  if (!boxes[0] || !boxes[1] || !boxes[2]) return;
  for (Element* b : boxes) SetChecked(b, false);
  if (level >= kPresetLow && level <= kPresetHigh) {
    SetChecked(boxes[level], true);
    SetIntensity(PresetIntensity(level));
  }
  m_presetLevel = level;
}

// Pass true before writing: the photo then gets its own style copy, and the write does not reach a
// style kept elsewhere.
tagStyleParam* CDIYSubPanelBase::CurrentBlock(bool create) const {
  tagStyleParam* block = nullptr;
  if (!m_owner || !m_owner->GetCurrentEditParam(&block, create ? 1 : 0)) return nullptr;
  return block;
}

void CDIYSubPanelBase::RequestEdit() const {
  if (m_owner) m_owner->ChangeCurrentFaceEditParam(1, 0, 0);
}

void CDIYSubPanelBase::SyncGroupCheck() const {
  if (m_owner) m_owner->SyncGroupCheck(m_group);
}

// The static makes this one flag for every panel that uses this version, not one per object.
int32_t* CDIYSubPanelBase::ReentryFlag() const {
  static int32_t flag = 0;
  return &flag;
}

// Takes the intensity from the slider, so callers must move the slider first. If the slider, the
// block or one of its fields is missing, nothing is requested and the box is shown as off.
void CDIYSubPanelBase::Apply(int32_t on, int32_t /*recordUndo*/) {
  tagStyleParam* block = nullptr;
  if (!ScrollControl()) {
    on = 0;
  } else {
    const int32_t x = ScrollValue();
    block = CurrentBlock(true);
    int32_t* enable = EnableField(block);
    int32_t* intensity = IntensityField(block);
    if (!block || !enable || !intensity) {
      on = 0;
    } else {
      // Switching an effect on switches its group on as well; switching it off leaves the group
      // alone.
      if (on) *GroupSwitch(block, m_group) = 1;
      bool changed = false;
      if ((*enable != 0) != (on != 0)) {
        *enable = on ? 1 : 0;
        changed = true;
      }
      if (*intensity != x) {
        *intensity = x;
        changed = true;
      }
      // With 25 stored and the slider at 50 this sends one request; applying 50 again sends none
      // and so adds no empty undo step.
      if (changed) RequestEdit();
    }
  }
  SetChecked(Control(kSubOnOff), on != 0);
  SyncGroupCheck();
}

// EnableField and IntensityField are called before the block is tested, so overrides have to
// accept null. A stored 50 shows as Medium, a stored 60 as custom with the slider at 60. An effect
// that is off shows 25 and Low, whatever intensity the block holds.
void CDIYSubPanelBase::Refresh() {
  tagStyleParam* block = CurrentBlock(false);
  int32_t* enable = EnableField(block);
  int32_t* intensity = IntensityField(block);
  int32_t level = kPresetLow;
  bool on = false;
  if (enable && *enable && intensity) {
    SetIntensity(*intensity);
    level = PresetLevelOf(*intensity);
    on = true;
  } else if (ScrollControl()) {
    SetIntensity(25);
  }
  SetPresetLevel(level);
  SetChecked(Control(kSubOnOff), on);
  SyncGroupCheck();
}

// Expanding and collapsing never touch the block; any sender other than the expand box is taken as
// the on/off box.
void CDIYSubPanelBase::OnCheckClicked(Element* sender) {
  Element* expand = Control(kSubExpand);
  Element* onOff = Control(kSubOnOff);
  if (!expand || !onOff) return;
  if (sender == expand) {
    if (IsChecked(expand))
      Expand();
    else
      Collapse();
    return;
  }
  Apply(IsChecked(onOff), 1);
}

void CDIYSubPanelBase::OnPresetClicked(Element* sender) {
  Element* boxes[3] = {Control(kSubLow), Control(kSubMedium), Control(kSubHigh)};
  if (!boxes[0] || !boxes[1] || !boxes[2]) return;
  for (int32_t level = 0; level < 3; ++level) {
    if (sender != boxes[level]) continue;
    // This moves the slider to the preset's value, which Apply then reads; the 1 also switches the
    // effect on.
    SetPresetLevel(level);
    Apply(1, 1);
    return;
  }
}

// During a drag only the number and the preset boxes follow. Apply waits for the end of the drag,
// so a drag from 25 over 40 to 60 gives one render and one undo step.
void CDIYSubPanelBase::OnIntensityScroll(ScrollEventArgs* args) {
  if (!args) return;
  SetIntensityText(static_cast<int32_t>(args->GetValue()));
  SetPresetLevel(kPresetCustom);
  if (args->GetScrollKind() == PubQuillon::kScrollDragEnd) Apply(1, 1);
}

void CDIYSubPanelBase::OnNumberKillFocus(Element* sender, EventArgs* args) {
  int32_t* reentry = ReentryFlag();
  Edit2* box = NumberControl();
  if (!sender || !args || !box || box->IsFocused() || *reentry) return;
  wchar_t text[20] = {};
  box->GetText(text, 20);
  text[19] = 0;
  const int32_t current = ScrollValue();
  int32_t value = current;
  // The flag doubles as the error output of the check. While it is not 0, another loss of focus
  // returns at the top; it is cleared at the end. The present slider value is the fallback.
  if (m_owner) value = m_owner->ParseNumberInRange(current, text, 0, 100, nullptr, reentry);
  SetIntensityText(value);
  SetPresetLevel(kPresetCustom);
  if (value != current) {
    // Apply reads the slider, so the typed value has to be put there first. An unchanged number
    // asks for no edit.
    if (ScrollBar* bar = ScrollControl()) bar->SetValue(value);
    Apply(1, 1);
  }
  *reentry = 0;
}

// The four static handlers turn a bound event into a member call. A cast that fails gives null,
// and the member called deals with a null sender or null arguments.
void CDIYSubPanelBase::OnCheckProc(Object* listener, PubQuillon::EventManager* sender, EventArgs* /*args*/) {
  if (auto* self = dynamic_cast<CDIYSubPanelBase*>(listener))
    self->OnCheckClicked(dynamic_cast<Element*>(sender));
}

void CDIYSubPanelBase::OnPresetProc(Object* listener, PubQuillon::EventManager* sender, EventArgs* /*args*/) {
  if (auto* self = dynamic_cast<CDIYSubPanelBase*>(listener))
    self->OnPresetClicked(dynamic_cast<Element*>(sender));
}

void CDIYSubPanelBase::OnScrollProc(Object* listener, PubQuillon::EventManager* /*sender*/, EventArgs* args) {
  if (auto* self = dynamic_cast<CDIYSubPanelBase*>(listener))
    self->OnIntensityScroll(dynamic_cast<ScrollEventArgs*>(args));
}

void CDIYSubPanelBase::OnKillFocusProc(Object* listener, PubQuillon::EventManager* sender, EventArgs* args) {
  if (auto* self = dynamic_cast<CDIYSubPanelBase*>(listener))
    self->OnNumberKillFocus(dynamic_cast<Element*>(sender), args);
}

}  // namespace MyApp
