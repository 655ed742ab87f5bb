#pragma once
// What a native window is to the desktop, from the styles and the owner it was made with: the window
// manager stacks a menu, a drop-down list, a tool tip or a dialog above the window that owns it (never
// above other programs' windows) and treats each as its kind (no focus taken by a menu, no task-bar
// entry). Only an unowned window that asks for WS_EX_TOPMOST stays above every other window.

#include "platform/NativeWindow.h"

namespace plat {

enum class WindowRole {
  Normal,     // a top-level window: the main window, a free window of its own
  Dialog,     // an owned popup that takes the keyboard: dialogs and message boxes
  PopupMenu,  // a menu of the menu bar or a context menu
  DropDown,   // a combo box's list
  ToolTip,
  DragImage,  // the picture that follows the pointer in a drag
};

// The titles the framework gives the popups it makes for a combo box's list and for tool tips.
inline constexpr wchar_t kComboListTitle[] = L"QulComboDDList";
inline constexpr wchar_t kToolTipTitle[] = L"ToolTips";

inline WindowRole RoleOfWindow(const NativeWindowDesc& desc) {
  if (!(desc.style & WS_POPUP) || !desc.owner) return WindowRole::Normal;
  if (!(desc.exStyle & WS_EX_TOOLWINDOW)) return WindowRole::Dialog;
  if (desc.title == kToolTipTitle) return WindowRole::ToolTip;
  if (desc.title == kComboListTitle) return WindowRole::DropDown;
  // A disabled tool window takes no input: the drag picture.
  return (desc.style & WS_DISABLED) ? WindowRole::DragImage : WindowRole::PopupMenu;
}

// Whether the window stays above all others: asked for, and owned by no window of ours (an owned
// window is kept above its owner by the desktop, and above nothing else).
inline bool StaysOnTop(const NativeWindowDesc& desc) {
  return (desc.exStyle & WS_EX_TOPMOST) && RoleOfWindow(desc) == WindowRole::Normal;
}

}  // namespace plat
