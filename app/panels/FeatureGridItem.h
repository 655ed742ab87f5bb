#pragma once
// The strips of the makeup sub-panels: CEffectParamTemplateGrid wraps one TemplateGrid (thumbnail
// strip or colour swatch strip) and keeps its two scroll arrows "polarul" and "polardr" enabled as the
// strip's offset allows; CFeatureGridItem is one template thumbnail, CSelectColorGridItem one colour
// swatch of the current template. An item shows its normal, hover and selected looks on the presenter
// it is bound to and tells its owner panel what the user chose.

#include <cstdint>

#include "app/edit/MakeupTemplates.h"
#include "app/window/TemplateGridCtrl.h"
#include "foundation/AppAutoPtr.h"

namespace MyApp {

class CfgTemplate;
class CImageData;

// What a makeup sub-panel hears from the items of its strips.
class IFeatureGridOwner {
 public:
  virtual void OnTemplateSelected(CfgTemplate* chosen) = 0;
  virtual void OnColorSelected(int32_t index, int32_t color) = 0;
  virtual void OnTemplateClicked(CfgTemplate* chosen) = 0;

 protected:
  ~IFeatureGridOwner() = default;
};

class CEffectParamTemplateGrid : public CMyTemplateGridCtrl {
 public:
  CEffectParamTemplateGrid(PubQuillon::TemplateGrid* grid, uint32_t extraFlags, int32_t keepOneSelected,
                           CMyTemplateGridCallBack* owner);
  // The base's customiser and grid events, then the arrows and the scroll and template events.
  int32_t AttachItemCustomizer() override;
  void DetachGrid() override;
  // Arrows: the back one disabled at offset 0, the forward one at the largest offset.
  void OnScrollOffsetChanged();
  // The grid's template was applied: looks the arrows up if none was found yet.
  void OnFinishedApplyTemplate();
  // The panel's own "nothing selected": no item stays selected and the panel hears nothing.
  void UnselectAll();
  // The end of a selection keeps one item selected, except after the panel's own UnselectAll.
  void OnTemplateSelectEnd(EventArgs* args) override;

  Element* GetBackArrow() const { return m_back.Get(); }
  Element* GetForwardArrow() const { return m_forward.Get(); }

 private:
  void FindArrows();
  void BindOwnEvents(bool bind);
  static void OnGridEvent(Object* listener, EventManager* sender, EventArgs* args);

  Ref<Element> m_back;     // "polarul"
  Ref<Element> m_forward;  // "polardr"
  bool m_arrowsFound = false;
  bool m_ownEventsBound = false;
  bool m_clearing = false;
};

// The part shared by thumbnails and swatches: the owner and the presenter's three look elements.
class CFeatureGridItemBase : public CGridItemBase {
 public:
  explicit CFeatureGridItemBase(IFeatureGridOwner* owner) : m_owner(owner) {}

  // The array let the item go: hover tracking stops and the looks are dropped.
  void Detach() override;
  void UnbindItem(Element* grid, int32_t index, Element* presenter) override;
  // Adds or removes the PropertyChanged handler on the bound presenter.
  void TrackHover(bool on);
  void StopHoverTracking() { TrackHover(false); }
  // Shows one look: the hover look only while unselected and under the pointer.
  void ShowLook(bool selected, bool hover);

 protected:
  void Clear() override;
  // Finds the three looks in the presenter.
  void FindLooks(Element* presenter);
  void ReleaseLooks();
  virtual void NotifyOwner(int32_t index) = 0;

  IFeatureGridOwner* m_owner;  // uncounted: the panel owns the grid control, which owns the items
  Ref<Element> m_roll;         // hover look
  Ref<Element> m_select;       // selected look
  Ref<Element> m_norm;         // normal look
  const char* m_rollName = "";
  const char* m_selectName = "";
  const char* m_normName = "";
  bool m_tracking = false;

 private:
  static void OnPresenterChanged(Object* listener, EventManager* sender, EventArgs* args);
};

// One template thumbnail: "img_display" shows the template's thumbnail; looks "Item_Roll",
// "Item_Select", "Item_Norm".
class CFeatureGridItem final : public CFeatureGridItemBase {
 public:
  CFeatureGridItem(IFeatureGridOwner* owner, CfgTemplate* item);

  void UpdateItem(Element* grid, int32_t index, Element* presenter) override;
  void BindItem(Element* grid, int32_t index, Element* presenter, int32_t selected) override;
  void Select(int32_t selected, int32_t index, int32_t notify) override;
  void Clicked(EventManager* sender, EventArgs* args, int32_t index) override;

  std::string GetTemplateName() const;
  // Colours in out[0..3] (0 past the count), the count in out[4].
  void GetTemplateColors(int32_t out[5]) const;
  CfgTemplate* GetTemplate() const { return m_template.Get(); }

 protected:
  void NotifyOwner(int32_t index) override;

 private:
  CAppAutoPtr<CfgTemplate> m_template;
};

// One colour swatch: "Pan_BlushColor" shows the colour over the template's layer image
// "Img_BlushMask", "Txt_Num" its number from 1; looks "_Roll", "_Chk", "_Norm".
class CSelectColorGridItem final : public CFeatureGridItemBase {
 public:
  CSelectColorGridItem(IFeatureGridOwner* owner, int32_t color, CImageData* layer);

  void UpdateItem(Element* grid, int32_t index, Element* presenter) override;
  void BindItem(Element* grid, int32_t index, Element* presenter, int32_t selected) override;
  void UnbindItem(Element* grid, int32_t index, Element* presenter) override;
  void Select(int32_t selected, int32_t index, int32_t notify) override;
  void Detach() override;

  int32_t GetColor() const { return m_color; }

 protected:
  void NotifyOwner(int32_t index) override;

 private:
  int32_t m_color;
  CAppAutoPtr<CImageData> m_layer;
};

}  // namespace MyApp
