#pragma once
// The colour picker that an effect sub-panel hangs into a placeholder element of its own markup: it
// loads "ColorSelector.xml" from the program folder's "UI", draws the saturation/value field of the
// current hue itself, and lets the user pick by dragging the spot over the field, moving the hue strip
// or typing red, green and blue. Colours are style colours 0x00BBGGRR. A new colour that the user made
// reaches the owner through its colour-changed callback; a colour the owner sets never does.

#include <cstdint>
#include <string>

#include "app/panels/HsvColor.h"
#include "app/window/AppLogicBase.h"
#include "foundation/AppAutoPtr.h"

namespace PubQuillon {
class Application;
}

namespace MyApp {

class CImageData;
class CQuillonImageData;

// (colour, owner): the preview colour changed through the user's action.
using ColorChangedProc = void (*)(int32_t color, Object* owner);
// (minimum, maximum, owner): a number box holds a text that is not a whole number in range.
using InvalidNumberProc = void (*)(int32_t minimum, int32_t maximum, Object* owner);

// Entries of the selector's control table, in lookup order.
enum ColorSelectorControl : int32_t {
  kSelPanel,      // "Pan_SelfDraw": the selector's panel
  kSelPreview,    // "Pan_SelColor": its BkColor shows the colour
  kSelField,      // "Img_ColorSelect": the saturation/value field
  kSelSpot,       // "Pan_Spot": the marker, placed by Canvas.Left / Canvas.Top
  kSelSpotImage,  // "Img_Spot": the marker's picture
  kSelHueStrip,   // "Scr_ColorSeries": the hue strip
  kSelRed,        // "Edt_R"
  kSelGreen,      // "Edt_G"
  kSelBlue,       // "Edt_B"
  kSelControlCount
};

class CColorSelector : public CAppLogicBase {
 public:
  // Neither is owned: the application loads nothing itself here, the parent keeps the placeholder.
  CColorSelector(PubQuillon::Application* application, Element* parent);

  // Stores all three only when all three are given.
  void SetCallbacks(ColorChangedProc colorChanged, InvalidNumberProc invalidNumber, Object* owner);
  // Loads the markup file (the host's "ColorSelector.xml", whichever program the panels run in: the
  // framework's instance handle is no way to it, the plug-in edition's being an address inside its
  // library), attaches it under the parent, computes the colour from the markup's spot at hue 0 and
  // binds the handlers; 1, or 0 without an application, a parent or the markup.
  int32_t Create(const std::wstring& markupFile);
  // Shows the owner's colour; never calls the owner back.
  void SetColor(int32_t color);
  // Unbinds, detaches and disposes the loaded tree.
  void Destroy();

  int32_t GetColor() const { return m_color; }
  // While the owner is told of a colour picked by a drag (a press held on the field, or the hue strip's
  // thumb dragged, up to and with its release): a number of that drag, the same for every colour it
  // picks and different from every other drag's; 0 for a colour picked any other way.
  int32_t DragSerial() const { return m_notifyingDrag; }
  double GetHuePosition() const { return m_huePosition; }
  int32_t IsAttached() const { return m_attached; }
  Element* GetControl(ColorSelectorControl which) const { return m_controls[which].Get(); }
  const CColorFieldModel& GetFieldModel() const { return m_field; }
  CQuillonImageData* GetFieldImage() const { return m_fieldImage.Get(); }

  // The picking steps (public for the owner's tests; the handlers call them).
  void PickAt(double x, double y);
  void UpdateFromHue(double position, bool notify);

  void BindElements() override;

 protected:
  void Clear() override;

 private:
  void FindControls();
  void AttachToParent();
  void DetachFromParent();
  void ReleaseControls();
  void SyncFromColor(bool notify);
  void DrawColorField(double hue);
  void UpdatePreview(bool notify);
  void UpdateNumberBoxes();
  void MoveSpot(double left, double top);
  int32_t ParseComponent(int32_t current, const wchar_t* text, int32_t minimum, int32_t maximum,
                         int32_t* error);
  void OnComponentKillFocus(Element* box, int32_t shift, int32_t* reentry);

  static void OnFieldPointer(Object* listener, EventManager* sender, EventArgs* args);
  static void OnHueScroll(Object* listener, EventManager* sender, EventArgs* args);
  static void OnNumberKillFocus(Object* listener, EventManager* sender, EventArgs* args);

  PubQuillon::Application* m_application;  // uncounted: the UI application outlives every panel
  Ref<Element> m_parent;                   // the owner's placeholder
  int32_t m_attached = 0;
  InvalidNumberProc m_invalidNumber = nullptr;
  ColorChangedProc m_colorChanged = nullptr;
  Object* m_owner = nullptr;  // uncounted: the owning sub-panel
  Ref<Element> m_controls[kSelControlCount];
  CAppAutoPtr<CQuillonImageData> m_fieldImage;  // the field element's image source
  CAppAutoPtr<CImageData> m_fieldBitmap;        // its pixels, rewritten in place at each hue
  CColorFieldModel m_field;
  double m_huePosition = 0;
  double m_pressX = 0;
  double m_pressY = 0;
  bool m_pressed = false;
  int32_t m_fieldDrag = 0;      // the serial of the press held on the field, 0 when none
  int32_t m_hueDrag = 0;        // the serial of the hue strip's drag in progress, 0 when none
  int32_t m_notifyingDrag = 0;  // the drag whose colour the owner is being told of
  int32_t m_color = 0;
};

}  // namespace MyApp
