#pragma once
// The desktop's text input panel (an on-screen keyboard and handwriting pad that attaches to the edit
// window in focus). A desktop that offers one installs its provider; without one no panel can be made
// and the framework's windows simply go without (the panel is optional everywhere).
//
// The panel's settings follow the tablet panel the framework was written against: whether it shows by
// itself when an edit area takes the focus, the state it opens in and the input area it opens with.

#include <cstdint>
#include <memory>

#include "platform/Result.h"

namespace plat {

class NativeWindow;

inline constexpr int32_t kInPlaceStateAuto = 0;
inline constexpr int32_t kInPlaceStateCollapsed = 1;
inline constexpr int32_t kInPlaceStateExpanded = 2;
inline constexpr int32_t kInputAreaCurrent = 0;
inline constexpr int32_t kInputAreaKeyboard = 1;
inline constexpr int32_t kInputAreaWriting = 2;

class TextInputPanel {
 public:
  virtual ~TextInputPanel() = default;
  // The window whose edit areas the panel serves (null detaches it).
  virtual HRESULT PutAttachedEditWindow(NativeWindow* window) = 0;
  virtual HRESULT PutInPlaceVisibleOnFocus(bool visible) = 0;
  virtual HRESULT PutDefaultInPlaceState(int32_t state) = 0;
  virtual HRESULT PutDefaultInputArea(int32_t area) = 0;
  // Shows or hides the panel at once.
  virtual HRESULT SetInPlaceVisibility(bool visible) = 0;
};

// Makes a panel, or null when the desktop offers none (the provider's answer; no provider: null).
using TextInputPanelProvider = std::unique_ptr<TextInputPanel> (*)();
std::unique_ptr<TextInputPanel> CreateTextInputPanel();
// Installs the provider (null: none); returns the previous one.
TextInputPanelProvider SetTextInputPanelProvider(TextInputPanelProvider provider);

}  // namespace plat
