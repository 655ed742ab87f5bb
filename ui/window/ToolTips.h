#pragma once
// The least of the tool tip an element shows while the pointer rests on it: its text, show delay and
// owner, and whether it is up. The popup window, its timers and placement come with the input-services
// library, which derives from this class.

#include <string>

#include "ui/window/Element.h"
#include "ui/window/ToolTipTimers.h"

namespace PubQuillon {

inline constexpr PropertyId kPropToolTipContent = 0x760001;

// The tip's property table. Its type id is shared with the edit presenter, whose table the framework
// registers first, so the tip reads its defaults from this table rather than from the registry.
const PropertyTableRow* GetToolTipsPropertyRows(size_t* count);

class ToolTips : public Element {
 public:
  ToolTips() = default;
  ~ToolTips() override { ReleaseRef(owner_); }
  const PropertyTableRow* GetOwnPropertyRows(size_t* count) const override {
    return GetToolTipsPropertyRows(count);
  }
  void Clear() override {
    if (GetCurrentToolTips() == this) {
      KillToolTipTimers();
      SetCurrentToolTips(nullptr);
    }
    ReleaseRef(owner_);
    Element::Clear();
  }
  void SetOwner(Element* owner) { ReplaceRef(owner_, owner); }
  Element* GetOwner() const { return owner_; }
  void SetContent(const wchar_t* text) {
    content_ = text ? text : L"";
    SetValue(kPropToolTipContent, kKindWString, &text);
  }
  const std::wstring& GetContent() const { return content_; }
  void SetShowDelay(int32_t ms) { showDelay_ = ms; }
  int32_t GetShowDelay() const { return showDelay_; }
  // Prepares the tip below the cursor: this becomes the current manager and the show delay starts
  // (0: shown at once).
  virtual void Popup() {
    ++popups_;
    SetCurrentToolTips(this);
    StartToolTipShowTimer(showDelay_ > 0 ? static_cast<uint32_t>(showDelay_) : 0);
  }
  // The show delay has passed: the tip goes up and the auto-hide timer starts.
  virtual void ShowNow() {
    shown_ = true;
    StartToolTipAutoHideTimer();
  }
  // Stops both timers and hides the tip.
  virtual void HideTip() {
    if (GetCurrentToolTips() != this) {
      shown_ = false;
      return;
    }
    KillToolTipTimers();
    ToolTipHideTimerProc(nullptr, 0, 0, 0);
  }
  // Hides the tip and lets go of being the current manager.
  virtual void HideNow() {
    shown_ = false;
    if (GetCurrentToolTips() == this) SetCurrentToolTips(nullptr);
  }
  bool IsTipShown() const { return shown_; }
  int32_t GetPopupCount() const { return popups_; }

 private:
  Element* owner_ = nullptr;  // one reference
  std::wstring content_;
  int32_t showDelay_ = 0;
  bool shown_ = false;
  int32_t popups_ = 0;
};

}  // namespace PubQuillon
