#pragma once
// The tool tip an element shows while the pointer rests on it, and at the same time the process-wide
// tool-tip manager: one tip at a time is pending or shown (the current tip), with a show-delay timer and
// a 5000 ms auto-hide timer (ToolTipTimers.h). The tip lives in a popup window of its own from Popup to
// HideNow and is placed below the cursor once laid out. Its default content (a text block showing the
// tip's Content) is made by the builder the controls library installs.

#include <string>

#include "ui/window/Element.h"
#include "ui/window/ToolTipTimers.h"

namespace PubQuillon {

class Window;

inline constexpr TypeId kTypeToolTips = 0x76;
inline constexpr PropertyId kPropToolTipContent = 0x760001;

// The tip's property table. Its type id is shared with the edit presenter, whose table the framework
// registers first, so the tip reads its defaults from this table rather than from the registry.
const PropertyTableRow* GetToolTipsPropertyRows(size_t* count);

class ToolTips;
// Builds the default content under the tip (children templated by the tip) and returns the text element
// in it (no reference added), or null. The controls library installs one; without one a tip shows only
// its template.
using ToolTipContentBuilder = Element* (*)(ToolTips* tip, int32_t hotkeyPrefix);
void SetToolTipContentBuilder(ToolTipContentBuilder builder);

class ToolTips : public Element {
 public:
  ToolTips();
  ~ToolTips() override;
  TypeId GetTypeId() const override { return kTypeToolTips; }
  Object* Clone() override;
  void Clear() override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  PropertyId GetPropertyId(const char* name) override;
  const PropertyTableRow* GetOwnPropertyRows(size_t* count) const override {
    return GetToolTipsPropertyRows(count);
  }
  // A key resolves through the owner's scope first, then in the tip's own resources.
  QulValue* FindOwnResource(const char* key) override;
  void OnResourcesChanged() override { BuildDefaultContent(); }
  DPOINT MeasureOverride(const DPOINT& available) override;
  void ArrangeOverride(const DRect& finalRect) override;
  void OnArranged() override { PlacePopup(); }
  int32_t IsAffectedByChildChange(Element* child, uint32_t mask) override;
  int32_t GetClipBound() override { return Element::GetClipBound() ? 2 : 0; }

  void SetOwner(Element* owner) { ReplaceRef(owner_, owner); }
  Element* GetOwner() const { return owner_; }
  void SetContent(const wchar_t* text) { SetValue(kPropToolTipContent, kKindWString, &text); }
  // No string: 0. With a buffer of size >= 1: min(length, size - 1) characters copied and terminated;
  // without a buffer or with size 0: the full length.
  int32_t GetContent(wchar_t* buffer, int32_t size);
  std::wstring GetContentText();
  void SetHotkeyPrefix(int32_t on);
  void SetShowDelay(int32_t ms) { showDelay_ = ms; }
  int32_t GetShowDelay() const { return showDelay_; }

  // Prepares the tip at the cursor and starts the show delay (0: shown at once). A running delay is not
  // restarted: it counts from the first Popup.
  void Popup();
  // Shows the tip at once at (x, y), the owner window's logical units; only the auto-hide timer or
  // HideTip end it.
  void PopupAt(int32_t x, int32_t y);
  // Shows the prepared popup and starts the auto-hide timer.
  void ShowNow();
  // Hides the current tip, whichever element owns it.
  void HideTip();
  // Hides and destroys this tip's popup window.
  void HideNow();

  bool IsTipShown() const { return shown_; }
  Window* GetPopupWindow() const { return popup_; }
  DPOINT GetPosition() const { return position_; }
  Element* GetDefaultText() const { return defaultText_; }
  int32_t GetPopupCount() const { return popups_; }

 private:
  static void OnOwnerPressed(Object* listener, EventManager* sender, EventArgs* args);
  bool CreatePopupWindow();
  void PlacePopup();
  void BuildDefaultContent();
  void RemoveOwnerHandler();
  DPOINT CursorBelow() const;

  Element* defaultText_ = nullptr;     // one reference
  Element* defaultContent_ = nullptr;  // the default content among the children; no reference
  Window* popup_ = nullptr;            // one reference
  int32_t hotkeyPrefix_ = 0;
  int32_t screenWidth_ = 0, screenHeight_ = 0;
  int32_t pinned_ = 0;
  int32_t showDelay_ = 0;
  Element* owner_ = nullptr;   // one reference
  bool pressHandler_ = false;  // the owner's TouchDown handler is registered
  DPOINT position_{0, 0};
  bool shown_ = false;
  int32_t popups_ = 0;
};

}  // namespace PubQuillon
