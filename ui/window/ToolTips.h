#pragma once
// The least of the tool tip an element shows while the pointer rests on it: its text, show delay and
// owner, and whether it is up. The popup window, its timers and placement come with the input-services
// library, which derives from this class.

#include <string>

#include "ui/window/Element.h"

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
  // Prepares the tip below the cursor and starts the show delay (0: shown at once).
  virtual void Popup() {
    ++popups_;
    if (showDelay_ <= 0) shown_ = true;
  }
  virtual void HideTip() { shown_ = false; }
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
