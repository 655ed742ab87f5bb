#pragma once
// What every makeup sub-panel of the custom panel shares (contact lens, iris colour, eye shadow, eye
// lashes, eye liner, eyebrows, lipstick, blush): its template strips with their name-to-index maps and
// the selection guard, the colour selector it hosts, the colour swatch strip of the panels whose
// templates carry several colours, and its slider pairs (scroll bar and number box). A panel class
// gives its control table, its strips and sliders, and its own Apply and Refresh.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/panels/ColorSelector.h"
#include "app/panels/DIYSubPanelBase.h"
#include "app/panels/FeatureGridItem.h"

namespace MyApp {

class CCfgTemplateArray;
class CLumetrixEditResLoader;
class ISidePanelHost;

// Template kinds of the edit-resource loader.
enum MakeupTemplateKind : int32_t {
  kKindEyeLinerLower = 0,
  kKindEyeLinerUpper = 1,
  kKindEyeLashLower = 2,
  kKindEyeLashUpper = 3,
  kKindIrisColor = 4,
  kKindContactLens = 5,
  kKindEyeShadow = 6,
  kKindBlush = 7,
  kKindEyeBrow = 8,
};

// The colour slots of a makeup block.
inline constexpr int32_t kMakeupColorSlots = 4;
// A colour count read from a block or a template, cut into 0..4; a count above the slots is logged.
int32_t BoundColorCount(int32_t count, const char* where);

// (minimum, maximum, panel): the invalid-number message of a colour selector's number box over the
// main window. Does nothing without a panel or without its custom panel's host.
void ShowInvalidNumberMessage(int32_t minimum, int32_t maximum, Object* panel);

class CMakeupSubPanel : public CDIYSubPanelBase, public IFeatureGridOwner {
 public:
  // One template strip: its grid control, the current template name and the map from a template's
  // name without extension (exact case) to its item index.
  struct TemplateStrip {
    size_t control = 0;  // index of the strip in the control table
    int32_t kind = 0;
    bool sized = false;  // the strip's width follows its count (at most three columns)
    Ref<CEffectParamTemplateGrid> grid;
    std::string name;
    std::map<std::string, int32_t> keys;
  };
  // One slider: its scroll bar and number box in the control table and the number box's re-entry flag
  // (one per box, shared by every panel of the class).
  struct SliderPair {
    size_t scroll = 0;
    size_t number = 0;
    int32_t* reentry = nullptr;
  };

  CMakeupSubPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* content, CCustomPanel* owner,
                  int32_t id, const SubPanelControlName* names, size_t count);

  // FindControls, BindElements, then the panel's own steps; 0 without a root element.
  int32_t Create() override;
  void Destroy() override;
  void BindElements() override;
  // As the base; a panel opened by either then hands its pictures to their images once more.
  void Activate(int32_t flag, int32_t argument) override;
  void Expand() override;
  // Makeup panels have no presets: the level is only stored.
  void SetPresetLevel(int32_t level) override { m_presetLevel = level; }

  // The base's name-only notifications stay as they are; the strips send the template itself.
  using CDIYSubPanelBase::OnTemplateClicked;
  using CDIYSubPanelBase::OnTemplateSelected;
  // Strip notifications (guarded, see the panel classes for what each panel takes from a template).
  void OnTemplateSelected(CfgTemplate* chosen) override;
  void OnTemplateClicked(CfgTemplate* chosen) override;
  void OnColorSelected(int32_t index, int32_t color) override;

  // State for the owner's tests and the contact sheet.
  const TemplateStrip* Strip(size_t i) const { return i < m_strips.size() ? &m_strips[i] : nullptr; }
  CColorSelector* GetColorSelector() const { return m_selector.Get(); }
  CEffectParamTemplateGrid* GetColorGrid() const { return m_colorGrid.Get(); }
  int32_t GetColor() const { return m_color; }
  int32_t GetColorCount() const { return m_colorCount; }
  int32_t GetColorAt(int32_t i) const { return i >= 0 && i < kMakeupColorSlots ? m_colors[i] : 0; }
  int32_t GetColorIndex() const { return m_colorIndex; }
  // The value a slider shows (its scroll bar truncated; 0 without one).
  int32_t SliderValue(size_t pair) const;

 protected:
  // The panel's own Create steps after FindControls and BindElements; their AND is Create's result.
  virtual int32_t CreateParts() { return 1; }
  // Panels that need a template (and colours) before a slider may move.
  virtual bool CanMoveSliders() const { return true; }
  // What a panel takes from a chosen template before it applies; false stops the choice.
  virtual bool TakeTemplate(CfgTemplate* chosen);
  // The colour selector's new colour: ignores -1 and the current colour, else shows it on the patch
  // and applies.
  virtual void OnColorChosen(int32_t color);
  // Picking the colour of the current swatch: replaces it, refills the swatches and applies.
  void ChooseSwatchColor(int32_t color);

  // Lookup and initial state: both check boxes unchecked, the body hidden, the wheel strips
  // registered, every slider 0..100 step 1. `stopAtMissing` ends the lookup at the first missing name.
  void FindMakeupControls(bool stopAtMissing);
  void ReleaseMakeupControls();

  // Strip work.
  int32_t FillTemplateGrid(TemplateStrip& strip);
  // Shows a name in the strip: its item selected silently and scrolled into view, or nothing selected.
  void ShowTemplate(TemplateStrip& strip, const std::string& name);
  // Silently selects item i of the strip.
  void SelectStripItem(TemplateStrip& strip, int32_t i);
  // The template item i of a strip, or null.
  CFeatureGridItem* StripItem(const TemplateStrip& strip, int32_t i) const;
  // The current template becomes item i of the first strip (when it has one); 1 when it did.
  virtual int32_t SelectTemplateByIndex(int32_t i);
  // The first item of the strip whose template name equals `name` without regard to case.
  CFeatureGridItem* FindStripItemNoCase(const TemplateStrip& strip, const std::string& name) const;

  // Colour selector and patch.
  int32_t CreateColorSelector(size_t host);
  void ShowColorPatch(size_t patch, int32_t color);

  // Colour swatches (eye shadow, blush).
  int32_t CreateColorGrid(size_t control);
  int32_t FillColorGrid(bool keepSelector);
  // Takes the colours of a template item (count bounded), index 0, and refills the swatches.
  void TakeItemColors(CFeatureGridItem* item);
  // The colours of the first strip item named `name` (any case); false, nothing changed, without one.
  bool TakeTemplateColors(const std::string& name);
  // Item i of the first strip becomes the current template with its colours; 1 when there is one.
  int32_t SelectTemplateAndColors(int32_t i);
  // Loads the colours of the block's slots (count bounded into 0..4).
  void LoadBlockColors(const int32_t* colors, int32_t count);
  void StoreBlockColors(int32_t* colors, int32_t* count) const;

  // Sliders.
  void SetSliderValue(size_t pair, int32_t value);
  void SetSliderText(size_t pair, int32_t value);

  // The custom panel's host, its edit-resource loader, the makeup block.
  ISidePanelHost* Host() const;
  CLumetrixEditResLoader* ResLoader() const;
  // Writes `name` into a 32-byte template field (cut to 31 characters); reads one (never past it).
  static void CopyName(char* field, const std::string& name);
  static std::string NameOf(const char* field);

  // After the block was written: one undo step and a re-edit.
  void Reprocess() const;
  // The on/off box shows the result, the makeup group box follows the block.
  void ShowOnOff(bool on);

  std::vector<TemplateStrip> m_strips;
  std::vector<SliderPair> m_sliders;
  std::vector<size_t> m_wheelStrips;    // strips registered as wheel elements
  std::vector<size_t> m_visibleOnFind;  // controls made visible by FindControls
  bool m_lookupStopsAtMissing = false;
  bool m_swatchesKeptWhenEmpty = false;  // no colours or no template: the swatches stay as they are
  size_t m_colorPatch = SIZE_MAX;        // the patch that shows m_color, if the panel has one
  bool m_guard = false;
  Ref<CColorSelector> m_selector;
  int32_t m_color = 0;
  // Swatch panels: the colour list of the current template or block.
  Ref<CEffectParamTemplateGrid> m_colorGrid;
  int32_t m_colors[kMakeupColorSlots] = {0, 0, 0, 0};
  int32_t m_colorCount = 0;
  int32_t m_colorIndex = 0;

 private:
  void OnSliderScroll(Element* sender, PubQuillon::ScrollEventArgs* args);
  void OnSliderKillFocus(Element* sender, EventArgs* args);
  static void OnScrollProc(Object* listener, EventManager* sender, EventArgs* args);
  static void OnKillFocusProc(Object* listener, EventManager* sender, EventArgs* args);
  static void OnColorChosenProc(int32_t color, Object* owner);
};

}  // namespace MyApp
