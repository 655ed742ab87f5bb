#pragma once
// The push button (markup "Button") and the check box (markup "CheckBox"). A button takes pointer
// presses, is the pressed element of the pointer while a press lasts (its IsPressed is 1) and raises
// the routed event Clicked when the press ends over it. Its look is its control template; whatever the
// template, its Content goes into a text block inside the template's content presenter, bound to the
// button's text settings. A check box also flips IsChecked on every click and raises Checked or
// Unchecked just before Clicked.

#include <cstdint>

#include "ui/window/Element.h"

namespace PubQuillon {

class MarkupLoader;
class TextBlock;

inline constexpr TypeId kTypeButton = 3;
inline constexpr PropertyId kPropContent = 0x30001;
inline constexpr PropertyId kPropRouteUpTouch = 0x30002;
inline constexpr EventId kEventClicked = 0x30000;

inline constexpr TypeId kTypeCheckBox = 33;
inline constexpr PropertyId kPropIsChecked = 0x210001;
inline constexpr EventId kEventChecked = 0x210000;
inline constexpr EventId kEventUnchecked = 0x210001;

class Button : public Element {
 public:
  Button();
  ~Button() override;

  TypeId GetTypeId() const override { return kTypeButton; }
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  void Clear() override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  PropertyId GetPropertyId(const char* name) override;
  // Parses "Content" and "RouteUpTouch" text of setters and triggers.
  int32_t ParseValue(const char* name, const wchar_t* text, QulValue** out) override;
  EventId GetEventIdByName(const char* name) override;
  int32_t ApplyTemplate(Object* templateObject) override;
  DPOINT MeasureOverride(const DPOINT& available) override;
  void ArrangeOverride(const DRect& finalRect) override;
  int32_t IsAffectedByChildChange(Element* child, uint32_t mask) override;
  void OnTouchDown(EventArgs* args) override;
  void OnTouchUp(EventArgs* args) override;
  void OnTouchMove(EventArgs* args) override;
  void OnQueryTouchStatus(EventArgs* args) override;
  int32_t GetClipBound() override;
  // The look of the states: the ground lightens under the pointer and changes while pressed (unless the
  // markup's own triggers give the button a look for them), and a focus ring shows while the button has
  // the keyboard focus and the keyboard is in use.
  void RenderBackground() override;
  int32_t GetClipRect(DRect* out) override;
  void OnIsMouseOverChanged() override { RepaintState(); }
  void OnIsPressedChanged() override { RepaintState(); }
  void OnPropertyChanged(PropertyId id) override;
  // The ground the button draws in its state now.
  uint32_t GetStateGround() const;
  bool ShowsFocusRingNow() const;
  // Runs just before Clicked is raised (a check box toggles here).
  virtual void OnClick() {}

  int32_t SetContent(const wchar_t* text);
  int32_t GetContent(wchar_t* buffer, int32_t length);
  void SetHotkeyPrefix(int32_t on);
  int32_t GetHotkeyPrefix() const { return hotkeyPrefix_; }
  int32_t SetRouteUpTouch(int32_t on) { return SetBoolProperty(kPropRouteUpTouch, on ? 1 : 0); }
  int32_t GetRouteUpTouch() const { return GetBoolProperty(kPropRouteUpTouch); }
  // A click from code: OnClick, then Clicked at the centre of the laid-out rectangle for the mouse.
  void PerformClick();
  TextBlock* GetContentTextBlock() const { return content_.Get(); }

  static const PropertyTableRow* GetPropertyRows(size_t* count);

 private:
  bool HasOwnStateLook() const;
  void RepaintState();

  Ref<TextBlock> content_;  // made by ApplyTemplate, the presenter's last child
  int32_t hotkeyPrefix_ = 0;
};

class CheckBox : public Button {
 public:
  CheckBox() = default;
  TypeId GetTypeId() const override { return kTypeCheckBox; }
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  PropertyId GetPropertyId(const char* name) override;
  int32_t ParseValue(const char* name, const wchar_t* text, QulValue** out) override;
  EventId GetEventIdByName(const char* name) override;
  void OnClick() override;

  int32_t GetIsChecked() const { return GetBoolProperty(kPropIsChecked); }
  // Raises neither Checked nor Unchecked.
  int32_t SetIsChecked(int32_t on) { return SetBoolProperty(kPropIsChecked, on ? 1 : 0); }

  static const PropertyTableRow* GetPropertyRows(size_t* count);
};

}  // namespace PubQuillon
