/*
 * Keeps one colour, m_color, in step with a hue strip, a spot on a saturation/value field, a
 * preview and three number boxes. Dragging the spot or moving the strip computes the colour from
 * the hue and spot positions; typing a number or calling SetColor runs the other way, placing
 * strip and spot from the colour. Each route passes through UpdatePreview, the one place that
 * reports a new colour to the owner. Create must find the controls before it computes the first
 * colour, and Destroy unbinds the handlers before it takes the tree apart.
 */
#include "app/panels/ColorSelector.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cwchar>

#include "app/view/DisplayLayer.h"
#include "codec/facade/ImageIOTools.h"
#include "foundation/ImageData.h"
#include "ui/controls/Edit2.h"
#include "ui/controls/Image.h"
#include "ui/controls/ScrollBar.h"
#include "ui/markup/MarkupFile.h"
#include "ui/window/Application.h"
#include "ui/window/ElementIds.h"
#include "ui/window/InputEventArgs.h"

namespace MyApp {
namespace {

using PubQuillon::Edit2;
using PubQuillon::Image;
using PubQuillon::QueryTouchStatusEventArgs;
using PubQuillon::ScrollBar;
using PubQuillon::ScrollEventArgs;
using PubQuillon::TouchEventArgs;

// The order must match ColorSelectorControl, because FindControls stores the element found for
// name i in entry i.
constexpr const char* kControlNames[kSelControlCount] = {"Pan_SelfDraw", "Pan_SelColor", "Img_ColorSelect",
                                                         "Pan_Spot",     "Img_Spot",     "Scr_ColorSeries",
                                                         "Edt_R",        "Edt_G",        "Edt_B"};
constexpr int32_t kComponentMaximum = 255;
constexpr size_t kNumberBufferChars = 20;
constexpr uint32_t kBitmapHeaderBytes = 40;

// One re-entry flag per number box, shared by every selector: the message box's focus change must not
// report the same text twice.
int32_t g_redReentry = 0;
int32_t g_greenReentry = 0;
int32_t g_blueReentry = 0;

void WriteNumber(Element* box, int32_t value) {
  if (auto* edit = dynamic_cast<Edit2*>(box)) edit->SetText(std::to_wstring(value).c_str());
}

// Drags are numbered across every selector of the program, so two drags never share a number. UI thread
// only.
int32_t NextDragSerial() {
  static int32_t serial = 0;
  // Wraps to 1 and not to 0, because 0 stands for no drag.
  serial = serial == INT32_MAX ? 1 : serial + 1;
  return serial;
}

}  // namespace

CColorSelector::CColorSelector(PubQuillon::Application* application, Element* parent)
    : m_application(application), m_parent(parent) {}

void CColorSelector::SetCallbacks(ColorChangedProc colorChanged, InvalidNumberProc invalidNumber,
                                  Object* owner) {
  // A partial set leaves the earlier callbacks and owner in force.
  if (!colorChanged || !invalidNumber || !owner) return;
  m_colorChanged = colorChanged;
  m_invalidNumber = invalidNumber;
  m_owner = owner;
}

int32_t CColorSelector::Create(const std::wstring& markupFile) {
  if (!m_application || !m_parent || markupFile.empty()) return 0;
  PubQuillon::MarkupFileLoader loader;
  Element* root = nullptr;
  if (!loader.LoadElementFile(markupFile, &root) || !root) return 0;
  Ref<Element> held = Adopt(root);
  SetRootElement(root);
  FindControls();
  AttachToParent();
  UpdateFromHue(m_huePosition, false);
  // Bound last, so the values set on the strip and boxes during setup cannot reach these handlers.
  BindElements();
  return 1;
}

void CColorSelector::FindControls() {
  for (auto& control : m_controls) control = nullptr;
  for (int32_t i = 0; i < kSelControlCount; ++i) {
    Element* found = FindElementByName(GetRootElement(), kControlNames[i]);
    // If "Edt_R" is missing, the green and blue boxes stay null too, even when the markup has
    // them. The other methods therefore test an entry before using it.
    if (!found) break;  // later names stay unfound
    m_controls[i] = found;
  }
  if (auto* strip = dynamic_cast<ScrollBar*>(m_controls[kSelHueStrip].Get())) {
    strip->SetSmallChange(kHueStripStep);
    strip->SetMinimum(0);
    strip->SetMaximum(kHueStripMaximum);
    strip->SetValue(m_huePosition);
  }
  // Starts from the model's present measures, so a missing field or spot picture leaves its part
  // unchanged.
  double width = m_field.GetWidth(), height = m_field.GetHeight(), radius = m_field.GetSpotRadius();
  if (Element* field = m_controls[kSelField].Get()) {
    width = field->GetWidth();
    height = field->GetHeight();
  }
  if (Element* spot = m_controls[kSelSpotImage].Get()) radius = spot->GetWidth() / 2;
  m_field = CColorFieldModel(width, height, radius);
}

void CColorSelector::AttachToParent() {
  if (!m_parent || !GetRootElement() || m_attached) return;
  m_parent->InsertChild(-1, GetRootElement());
  m_attached = 1;
}

void CColorSelector::DetachFromParent() {
  if (!m_attached) return;
  if (m_parent && GetRootElement()) m_parent->RemoveChild(GetRootElement());
  m_attached = 0;
}

void CColorSelector::ReleaseControls() {
  for (auto& control : m_controls) control = nullptr;
}

// The spot's picture and the field share one handler, so a drag may begin on either. The handler
// measures from the field's corner whichever of them sent the event.
void CColorSelector::BindElements() {
  for (ColorSelectorControl which : {kSelSpotImage, kSelField}) {
    Element* e = m_controls[which].Get();
    if (!e) continue;
    for (EventId id : {PubQuillon::kEventQueryTouchStatus, PubQuillon::kEventTouchDown,
                       PubQuillon::kEventTouchUp, PubQuillon::kEventTouchMove})
      BindElement(e, id, &CColorSelector::OnFieldPointer);
  }
  if (Element* strip = m_controls[kSelHueStrip].Get())
    BindElement(strip, PubQuillon::kEventScroll, &CColorSelector::OnHueScroll);
  for (ColorSelectorControl which : {kSelRed, kSelGreen, kSelBlue})
    if (Element* box = m_controls[which].Get())
      BindElement(box, PubQuillon::kEventKillFocus, &CColorSelector::OnNumberKillFocus);
}

void CColorSelector::OnFieldPointer(Object* listener, EventManager* /*sender*/, EventArgs* args) {
  auto* self = static_cast<CColorSelector*>(listener);
  if (!args) return;
  // Keeps the selector alive until the handler ends: the owner's callback runs inside PickAt, and
  // members are still written after it.
  Ref<Object> hold(self);
  args->SetHandled(1);
  if (auto* query = dynamic_cast<QueryTouchStatusEventArgs*>(args)) {
    query->SetStatus(query->GetStatus());
    return;
  }
  auto* touch = dynamic_cast<TouchEventArgs*>(args);
  Element* field = self->m_controls[kSelField].Get();
  if (!touch || !field) return;
  const EventId id = args->GetEventId();
  if (id == PubQuillon::kEventTouchDown) {
    // The field's top left corner in the window coordinates that pointer events carry.
    const PubQuillon::DPOINT origin = field->LocalToWindow({field->GetActualX(), field->GetActualY()});
    // These hold the field's corner at the time of the press, not the pointer. With the corner at
    // (100, 50), a pointer at (130, 70) is at (30, 20) in the field at scale 1.
    self->m_pressX = origin.x;
    self->m_pressY = origin.y;
    self->m_pressed = true;
    self->m_fieldDrag = NextDragSerial();
    self->m_hueDrag = 0;
  } else if (!self->m_pressed) {
    return;  // a move or release without our press
  }
  // Window pixels to the field's logical units (the same at scale 1).
  const PubQuillon::DPOINT& at = touch->GetPosition();
  const PubQuillon::DPOINT local = field->WindowToLocalSize(at.x - self->m_pressX, at.y - self->m_pressY);
  // Set just around the pick, so DragSerial answers 0 again once the owner has been told.
  self->m_notifyingDrag = self->m_fieldDrag;
  self->PickAt(local.x, local.y);
  self->m_notifyingDrag = 0;
  // The release is picked first and ends the drag afterwards, so its colour still carries the
  // drag's serial.
  if (id == PubQuillon::kEventTouchUp) {
    self->m_pressed = false;
    self->m_fieldDrag = 0;
  }
}

// Clamping comes first, so a drag that leaves the field goes on picking along its edge. The field
// is not redrawn, since the hue stays the same.
void CColorSelector::PickAt(double x, double y) {
  m_field.ClampPoint(&x, &y);
  MoveSpot(m_field.SpotLeftOf(x), m_field.SpotTopOf(y));
  m_color = m_field.PickColor(m_huePosition, x, y);
  UpdateNumberBoxes();
  UpdatePreview(true);
}

void CColorSelector::OnHueScroll(Object* listener, EventManager* /*sender*/, EventArgs* args) {
  auto* self = static_cast<CColorSelector*>(listener);
  auto* scroll = dynamic_cast<ScrollEventArgs*>(args);
  if (!scroll) return;
  Ref<Object> hold(self);
  // The thumb dragged (its moves and the release that ends them) is one drag; a step of the arrows or
  // the page areas is a pick of its own.
  const int32_t kind = scroll->GetScrollKind();
  const bool dragging = kind == PubQuillon::kScrollDrag || kind == PubQuillon::kScrollDragEnd;
  // The first event of a thumb drag takes a serial and the later ones reuse it.
  if (dragging && !self->m_hueDrag) self->m_hueDrag = NextDragSerial();
  self->m_notifyingDrag = dragging ? self->m_hueDrag : 0;
  self->m_huePosition = scroll->GetValue();
  self->UpdateFromHue(self->m_huePosition, true);
  self->m_notifyingDrag = 0;
  // Cleared after the update, so the event that ends the drag is still reported under its serial.
  if (kind != PubQuillon::kScrollDrag) self->m_hueDrag = 0;
}

// The spot stays where it is; its position is read back to give saturation and value under the new
// hue.
void CColorSelector::UpdateFromHue(double position, bool notify) {
  const double hue = HueOfPosition(position);
  double left = 0, top = 0;
  if (Element* spot = m_controls[kSelSpot].Get()) {
    left = spot->GetCanvasLeft();
    top = spot->GetCanvasTop();
  }
  m_color = HsvToRgb(hue, m_field.SaturationAt(left), m_field.ValueAt(top));
  DrawColorField(hue);
  UpdatePreview(notify);
  UpdateNumberBoxes();
}

void CColorSelector::SetColor(int32_t color) {
  m_color = color;
  UpdateNumberBoxes();
  SyncFromColor(false);
}

// m_color is not recomputed from the HSV values, so rounding there cannot alter the colour that
// was typed or set. A grey has no hue, and the strip then keeps its position.
void CColorSelector::SyncFromColor(bool notify) {
  const HsvColor hsv = RgbToHsv(m_color);
  if (hsv.h != kNoHue) {
    const double position = PositionOfHue(hsv.h);
    if (auto* strip = dynamic_cast<ScrollBar*>(m_controls[kSelHueStrip].Get())) {
      m_huePosition = position;
      strip->SetValue(position);
    }
  }
  DrawColorField(hsv.h);
  UpdatePreview(notify);
  MoveSpot(m_field.SpotLeftFor(hsv.s), m_field.SpotTopFor(hsv.v));
}

void CColorSelector::DrawColorField(double hue) {
  if (!m_fieldImage) {
    m_fieldImage = new CQuillonImageData();
    if (hue == kNoHue) hue = 0;  // the first picture of a grey is the red field
  } else if (hue == kNoHue) {
    return;  // a grey keeps the field it has
  }
  const double fw = m_field.GetWidth(), fh = m_field.GetHeight();
  // Written as a negation so that NaN is refused too. The upper limit also keeps the byte count
  // within the 32 bits that Attach is given: at most 16383 * 16383 * 4 + 40.
  if (!(fw >= 1 && fh >= 1 && fw < 16384 && fh < 16384)) return;
  const auto width = static_cast<int32_t>(fw), height = static_cast<int32_t>(fh);
  const uint64_t stride = CImageData::RowBytes(32, static_cast<uint32_t>(width));
  const uint64_t size = stride * static_cast<uint64_t>(height) + kBitmapHeaderBytes;
  auto* block = static_cast<uint8_t*>(m_fieldBitmap ? m_fieldBitmap->GetData() : nullptr);
  // A bitmap of the same byte size has its pixels overwritten in place; otherwise a new block with
  // its own header is built.
  const bool fresh = block == nullptr || m_fieldBitmap->GetDataSize() != size;
  if (fresh) {
    block = static_cast<uint8_t*>(std::malloc(size));
    if (!block) return;
    InitBitmapInfoHeader(block, width, height, 32);
  }
  // Columns run saturation 0..1, rows value 1..0 (the top row first).
  const double lastColumn = width > 1 ? width - 1 : 1, lastRow = height > 1 ? height - 1 : 1;
  // Dividing by the last index makes the edges exact: with 101 columns, column 50 has saturation
  // 0.5 and column 100 has 1. A single row or column divides by 1, not by 0.
  for (int32_t i = 0; i < height; ++i) {
    uint8_t* row = block + kBitmapHeaderBytes + stride * static_cast<uint64_t>(i);
    for (int32_t j = 0; j < width; ++j) {
      const auto c = static_cast<uint32_t>(HsvToRgb(hue, j / lastColumn, 1 - i / lastRow));
      // The colour has blue in its high byte and the bitmap wants blue first, so 0x00332211 is
      // stored as 33 22 11 FF.
      row[4 * j] = static_cast<uint8_t>(c >> 16);
      row[4 * j + 1] = static_cast<uint8_t>(c >> 8);
      row[4 * j + 2] = static_cast<uint8_t>(c);
      row[4 * j + 3] = 255;
    }
  }
  if (fresh) {
    CAppAutoPtr<CImageData> image(new CImageData());
    // Until this succeeds the block belongs to this function, which frees it on failure.
    if (!image->Attach(block, static_cast<uint32_t>(size), width, height, 1, 0)) {
      std::free(block);
      return;
    }
    m_fieldBitmap = image;
    m_fieldImage->SetImageData(image.Get());
  }
  if (auto* picture = dynamic_cast<Image*>(m_controls[kSelField].Get())) {
    // m_fieldImage is the same object at each hue and just its pixels differ, so it is taken off
    // and set again to count as a new picture.
    picture->SetImageThumb(nullptr);
    picture->SetImageThumb(m_fieldImage.Get());
  }
}

void CColorSelector::UpdatePreview(bool notify) {
  Element* preview = m_controls[kSelPreview].Get();
  if (!preview) return;
  // The element's colour is opaque with red above blue: 0x00332211 becomes 0xFF112233.
  const uint32_t wanted = 0xFF000000u | SwapRedBlue(static_cast<uint32_t>(m_color));
  // An unchanged preview means no report, so drag moves that give the same colour are silent.
  // SetColor updates the preview as well, so picking the colour just set is silent too.
  if (preview->GetBkColor() == wanted) return;
  preview->SetBkColor(wanted);
  if (notify && m_colorChanged && m_owner) m_colorChanged(m_color, m_owner);
}

void CColorSelector::UpdateNumberBoxes() {
  const auto c = static_cast<uint32_t>(m_color);
  WriteNumber(m_controls[kSelRed].Get(), static_cast<int32_t>(c & 0xFF));
  WriteNumber(m_controls[kSelGreen].Get(), static_cast<int32_t>((c >> 8) & 0xFF));
  WriteNumber(m_controls[kSelBlue].Get(), static_cast<int32_t>((c >> 16) & 0xFF));
}

void CColorSelector::MoveSpot(double left, double top) {
  Element* spot = m_controls[kSelSpot].Get();
  if (!spot) return;
  spot->SetCanvasLeft(left);
  spot->SetCanvasTop(top);
}

// Returns the parsed number, or current with *error set to 1. For 0 to 255, "300", "12a" and an
// empty text are all rejected; a number too long for a long is clamped by wcstol and then fails
// the range check.
int32_t CColorSelector::ParseComponent(int32_t current, const wchar_t* text, int32_t minimum, int32_t maximum,
                                       int32_t* error) {
  *error = 0;
  bool bad = !text || !*text;
  long value = 0;
  if (!bad) {
    wchar_t* end = nullptr;
    value = std::wcstol(text, &end, 10);
    bad = end == text || (end && *end != 0) || value < minimum || value > maximum;
  }
  if (!bad) return static_cast<int32_t>(value);
  *error = 1;
  // *error is already 1 here. The caller passes its re-entry flag as error, so a focus change
  // caused by the owner's message finds the flag raised.
  if (m_owner && m_invalidNumber) m_invalidNumber(minimum, maximum, m_owner);
  return current;
}

void CColorSelector::OnNumberKillFocus(Object* listener, EventManager* sender, EventArgs* args) {
  auto* self = static_cast<CColorSelector*>(listener);
  auto* box = dynamic_cast<Element*>(sender);
  if (!box || !args) return;
  Ref<Object> hold(self);
  if (box == self->m_controls[kSelRed].Get())
    self->OnComponentKillFocus(box, 0, &g_redReentry);
  else if (box == self->m_controls[kSelGreen].Get())
    self->OnComponentKillFocus(box, 8, &g_greenReentry);
  else if (box == self->m_controls[kSelBlue].Get())
    self->OnComponentKillFocus(box, 16, &g_blueReentry);
}

void CColorSelector::OnComponentKillFocus(Element* box, int32_t shift, int32_t* reentry) {
  auto* edit = dynamic_cast<Edit2*>(box);
  // A box that still has the focus is not read, and neither is one whose rejected text is being
  // reported.
  if (!edit || edit->IsFocused() || *reentry) return;
  wchar_t text[kNumberBufferChars] = {};
  edit->GetText(text, static_cast<int32_t>(kNumberBufferChars));
  const auto bits = static_cast<uint32_t>(m_color);
  const auto old = static_cast<int32_t>((bits >> shift) & 0xFF);
  const int32_t value = ParseComponent(old, text, 0, kComponentMaximum, reentry);
  // Rewrites the box in either case: "007" becomes 7, and a rejected text gives way to the old
  // value.
  WriteNumber(box, value);
  if (value != old) {
    // Replaces one byte and keeps the other two: with shift 8 and value 255, 0x00332211 is cut to
    // 0x00330011 and becomes 0x0033FF11.
    const uint32_t kept = bits & 0x00FFFFFFu & ~(0xFFu << shift);
    m_color = static_cast<int32_t>(kept | static_cast<uint32_t>(value) << shift);
    SyncFromColor(true);
  }
  *reentry = 0;
}

void CColorSelector::Destroy() {
  UnbindAllHandlers();
  DetachFromParent();
  ReleaseControls();
  m_fieldImage = nullptr;
  m_fieldBitmap = nullptr;
  if (Element* root = GetRootElement()) {
    // Holds the root while the selector lets go of it, then hands that reference to Dispose. A
    // second Destroy finds no root and disposes nothing.
    Ref<Element> held(root);
    SetRootElement(nullptr);
    Object::Dispose(held.Detach());
  }
}

// Drops the references without detaching or disposing the tree, which Destroy does.
void CColorSelector::Clear() {
  ReleaseControls();
  m_parent = nullptr;
  m_fieldImage = nullptr;
  m_fieldBitmap = nullptr;
  CAppLogicBase::Clear();
}

}  // namespace MyApp
