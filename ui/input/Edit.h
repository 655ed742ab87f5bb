#pragma once
// The framework's plain text-entry element (markup "Edit"): a native edit control (platform/
// EditControl.h) in a static host window kept over the element's laid-out rectangle. Keys and
// characters typed into the control are offered to the element tree first; the framework's keyboard
// focus and the control's follow each other; text changes come back as the routed "EditTextChanged".
// The element owns the font and the ground brush it hands the control, and frees each once.

#include "platform/EditControl.h"
#include "ui/window/Element.h"

namespace PubQuillon {

inline constexpr TypeId kTypeEdit = 22;
// "EditTextChanged" of the native edit element (the text box has its own id under the same name).
inline constexpr EventId kEventNativeEditTextChanged = 0x160000;

class Edit : public Element {
 public:
  Edit();
  ~Edit() override { DestroyWindows(); }
  TypeId GetTypeId() const override { return kTypeEdit; }
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  void Clear() override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  void OnPropertyChanged(PropertyId id) override;
  EventId GetEventIdByName(const char* name) override;
  DPOINT MeasureOverride(const DPOINT& available) override;
  void ArrangeOverride(const DRect& finalRect) override;
  void OnArranged() override;
  void PreviewEvent(EventArgs* args) override;
  void OnIsVisibleChanged() override;
  void OnIsEnableChanged() override;
  void OnAttachedToWindow() override;
  void OnRenderTransformChanged() override { QueueArrangedNotification(); }
  // The control's own picture (platform text drawing) over the element's rectangle.
  void RenderBackground() override;

  // No control: 0. Null buffer: the text's length. Otherwise the buffer (capacity characters) is
  // zero-filled and gets at most capacity - 1 characters; their count is returned.
  int32_t GetText(wchar_t* buffer, int32_t capacity);
  // Creates the controls when needed; sets the text only when it differs (null: the empty text).
  void SetText(const wchar_t* text);
  plat::HWND GetWindowHandle() const { return control_; }
  plat::HWND GetHostHandle() const { return host_; }
  plat::HWND EnsureWindow();
  uint32_t GetStyle() const { return style_; }
  plat::HFONT GetFont() const { return font_; }
  plat::HBRUSH GetGroundBrush() const { return brush_; }

 private:
  static plat::LRESULT HostProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam,
                                plat::LPARAM lParam);
  static plat::LRESULT ControlProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam,
                                   plat::LPARAM lParam);
  void UpdateFont();
  void DestroyWindows();
  const void* SurfaceHandle() const;

  plat::HWND host_ = nullptr;
  plat::HWND control_ = nullptr;
  plat::WNDPROC savedProc_ = nullptr;
  uint32_t style_;
  plat::HFONT font_ = nullptr;    // owned: the font the control was last given
  plat::HBRUSH brush_ = nullptr;  // owned: the ground brush last handed out
};

}  // namespace PubQuillon
