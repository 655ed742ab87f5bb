#pragma once
// The base of every effect sub-panel of the custom panel: a logic object over a group of named
// controls inside the custom panel's scrollable content. A sub-panel shows the fields of its effect
// in the current photo's style block, writes the user's changes back and asks the custom panel for a
// re-edit. The base holds the control table (found by name in the class's table order), the
// expand/collapse rules and the standard slider protocol (on/off check box, intensity scroll bar,
// number box, low/medium/high presets), which the slider panels use unchanged and the others build on.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/edit/StyleParam.h"
#include "app/window/UIComponentBase.h"

namespace PubQuillon {
class CheckBox;
class ScrollBar;
class Edit2;
class ScrollEventArgs;
}  // namespace PubQuillon

namespace MyApp {

class CCustomPanel;

// One control name of a sub-panel's table: ASCII, zero-padded.
using SubPanelControlName = char[32];

// Fixed roles of the first table entries.
enum SubPanelControl : size_t {
  kSubExpand = 0,   // expand check box: checked while the content is shown
  kSubOnOff = 1,    // on/off check box of the effect
  kSubContent = 2,  // content element, shown only while expanded
  kSubScroll = 3,   // intensity scroll bar
  kSubNumber = 4,   // number box of the intensity
  kSubLow = 5,      // preset check boxes (slider panels)
  kSubMedium = 6,
  kSubHigh = 7,
};

// The group whose switch an effect sets and whose check box it synchronises.
enum class SubPanelGroup : int32_t { kSkin = 0, kCleanup = 1, kMakeup = 2 };

// Preset levels.
inline constexpr int32_t kPresetLow = 0;
inline constexpr int32_t kPresetMedium = 1;
inline constexpr int32_t kPresetHigh = 2;
inline constexpr int32_t kPresetCustom = 3;
// The intensity of a preset level (25, 50, 75); -1 for the custom level.
int32_t PresetIntensity(int32_t level);
// The level an intensity shows: 25, 50 and 75 their presets, anything else custom.
int32_t PresetLevelOf(int32_t intensity);

// The group switch of a block.
int32_t* GroupSwitch(tagStyleParam* block, SubPanelGroup group);

class CDIYSubPanelBase : public CUIComponentBase {
 public:
  // `content` is the custom panel's scrollable content ("Dpl_EditContent"); `names` the class's
  // control table (static storage), `count` its length.
  CDIYSubPanelBase(IAPPFramework* framework, CMainWndMgr* manager, Element* content, CCustomPanel* owner,
                   int32_t id, SubPanelGroup group, const SubPanelControlName* names, size_t count);
  ~CDIYSubPanelBase() override;

  // Standard slider protocol: "Clicked" of the expand and on/off boxes, "Scroll" of the scroll bar,
  // "KillFocus" of the number box, "Clicked" of the presets; each only when found.
  void BindElements() override;
  // 0 without a root element; else FindControls, BindElements and 1.
  int32_t Create() override;
  // Unbinds, drops every control and the root element.
  void Destroy() override;
  // Stores the flag, expands or collapses with it and refreshes when it is set.
  void Activate(int32_t flag, int32_t argument) override;
  // Sets the controls from the current block (standard slider form).
  virtual void Refresh();
  // Makeup panels: a template item or a colour swatch was chosen; empty here.
  virtual void OnTemplateSelected(const char* /*templateName*/) {}
  virtual void OnColorSelected(int32_t /*index*/, int32_t /*color*/) {}
  virtual void OnTemplateClicked(const char* /*templateName*/) {}
  virtual void Collapse();
  // Activates the panel's id at the owner, then shows the content.
  virtual void Expand();
  // Slider panels: checks the box of the level and shows its intensity (25, 50, 75); nothing at all
  // unless all three preset boxes exist. Panels without presets override it.
  virtual void SetPresetLevel(int32_t level);

  int32_t IsCreated() const { return m_created; }
  int32_t GetSubPanelId() const { return m_id; }
  SubPanelGroup GetGroup() const { return m_group; }
  int32_t GetPresetLevel() const { return m_presetLevel; }
  CCustomPanel* GetOwner() const { return m_owner; }

  // Shows or hides the content, sets the expand box to the same state and re-lays out the scroll
  // panel.
  void SetExpanded(bool expanded);
  // The number box shows `value` ("%d").
  void SetIntensityText(int32_t value);
  // The scroll bar takes `value` and the number box shows it; nothing without a scroll bar.
  void SetIntensity(int32_t value);

  // The control of a table entry (null when absent or out of the table).
  Element* Control(size_t index) const;
  PubQuillon::CheckBox* CheckControl(size_t index) const;
  PubQuillon::ScrollBar* ScrollControl() const;
  PubQuillon::Edit2* NumberControl() const;
  size_t ControlCount() const { return m_controls.size(); }
  const char* ControlName(size_t index) const { return index < m_nameCount ? m_names[index] : ""; }

  // Check box helpers that accept null.
  static int32_t IsChecked(Element* box);
  static void SetChecked(Element* box, bool on);
  // The scroll bar's value truncated toward zero (0 without one).
  int32_t ScrollValue() const;

 protected:
  // Looks every table name up under the root, then the standard initial state: both boxes unchecked,
  // content hidden, scroll bar 0..100 step 1, intensity 25 and the low preset.
  virtual void FindControls();
  // Looks the table names up only.
  void LookUpControls();
  // FindControls without the intensity and the preset.
  void LookUpAndReset();
  // Writes the panel's state into the current block and requests a re-edit (standard slider form).
  virtual void Apply(int32_t on, int32_t recordUndo);
  virtual void OnCheckClicked(Element* sender);
  virtual void OnPresetClicked(Element* sender);
  virtual void OnIntensityScroll(PubQuillon::ScrollEventArgs* args);
  virtual void OnNumberKillFocus(Element* sender, EventArgs* args);

  // The enable and intensity fields the standard protocol edits; null in the base.
  virtual int32_t* EnableField(tagStyleParam* /*block*/) const { return nullptr; }
  virtual int32_t* IntensityField(tagStyleParam* /*block*/) const { return nullptr; }
  // The re-entry flag of the number box check: one per class, shared by its instances.
  virtual int32_t* ReentryFlag() const;

  // The owner's current block (create: the photo first gets its own copy of its style), or null.
  tagStyleParam* CurrentBlock(bool create) const;
  // The owner's re-edit with one undo step.
  void RequestEdit() const;
  // Asks the owner to synchronise the group check box of the panel's group.
  void SyncGroupCheck() const;
  // Binds "Clicked" of a control to OnCheckClicked / OnPresetClicked, "Scroll" to
  // OnIntensityScroll, "KillFocus" to OnNumberKillFocus (each only when the control exists).
  void BindCheck(size_t index);
  void BindPreset(size_t index);
  void BindScroll(size_t index);
  void BindNumber(size_t index);
  // Releases every control pointer.
  void ReleaseControls();

  CCustomPanel* m_owner;  // uncounted: the custom panel owns its sub-panels
  int32_t m_id;
  SubPanelGroup m_group;
  int32_t m_presetLevel = kPresetMedium;
  int32_t m_created = 0;
  const SubPanelControlName* m_names;
  size_t m_nameCount;
  std::vector<Ref<Element>> m_controls;

 private:
  static void OnCheckProc(Object* listener, PubQuillon::EventManager* sender, EventArgs* args);
  static void OnPresetProc(Object* listener, PubQuillon::EventManager* sender, EventArgs* args);
  static void OnScrollProc(Object* listener, PubQuillon::EventManager* sender, EventArgs* args);
  static void OnKillFocusProc(Object* listener, PubQuillon::EventManager* sender, EventArgs* args);
};

}  // namespace MyApp
