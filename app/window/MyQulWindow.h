#pragma once
// The base of every top-level window of the application (dialogs, the main window, the message box,
// free windows). It owns one framework Window whose content is loaded from a markup file, and gives that
// borderless window its own frame: caption areas and caption buttons are ordinary elements of the
// markup bound by name, the resize borders are computed from the window rectangle (the desktop asks
// through WM_NCHITTEST), the window keeps a minimum size, can be maximised to the work area and
// restored, centres itself over its owner and remembers the focused element across focus changes.
//
// Sizes given to the window (placement, minimum size, caption grips) are logical units; the window
// converts them with the display scale, so the frame works at any scale.

#include <cstdint>
#include <string>
#include <vector>

#include "app/window/AppLogicBase.h"
#include "app/window/WindAnimationHelp.h"
#include "foundation/AppAutoPtr.h"
#include "platform/MessageQueue.h"
#include "platform/NativeWindow.h"
#include "ui/core/Resources.h"

namespace PubQuillon {
class Application;
class Modal;
class Resources;
class Window;
}  // namespace PubQuillon

namespace MyApp {

using PubQuillon::Application;
using PubQuillon::Modal;
using PubQuillon::Resources;
using PubQuillon::Window;

// Window messages of the frame beyond the platform's (the desktop's numbers).
inline constexpr uint32_t WM_GETMINMAXINFO = 0x0024;
inline constexpr uint32_t WM_NCHITTEST = 0x0084;
inline constexpr uint32_t WM_NCLBUTTONDBLCLK = 0x00A3;

// Hit-test codes.
inline constexpr int32_t HTNOWHERE = 0;
inline constexpr int32_t HTCLIENT = 1;
inline constexpr int32_t HTCAPTION = 2;
inline constexpr int32_t HTLEFT = 10;
inline constexpr int32_t HTRIGHT = 11;
inline constexpr int32_t HTTOP = 12;
inline constexpr int32_t HTTOPLEFT = 13;
inline constexpr int32_t HTTOPRIGHT = 14;
inline constexpr int32_t HTBOTTOM = 15;
inline constexpr int32_t HTBOTTOMLEFT = 16;
inline constexpr int32_t HTBOTTOMRIGHT = 17;

// Show commands.
inline constexpr int32_t SW_HIDE = 0;
inline constexpr int32_t SW_SHOWNORMAL = 1;
inline constexpr int32_t SW_SHOWMAXIMIZED = 3;
inline constexpr int32_t SW_SHOW = 5;
inline constexpr int32_t SW_MINIMIZE = 6;
inline constexpr int32_t SW_RESTORE = 9;

// Window style flags of the application's windows.
inline constexpr uint32_t kStyleResizable = 1;
inline constexpr uint32_t kStyleFlag2 = 2;
inline constexpr uint32_t kStyleFlag4 = 4;
inline constexpr uint32_t kStyleMaximizeBox = 8;
inline constexpr uint32_t kStyleMinimizeBox = 16;
inline constexpr uint32_t kStyleDefault = kStyleResizable | kStyleMaximizeBox | kStyleMinimizeBox;

// Kinds of BindCaptionButton.
inline constexpr int32_t kCaptionClose = 1;
inline constexpr int32_t kCaptionMinimize = 2;
inline constexpr int32_t kCaptionMaxRestore = 4;
inline constexpr int32_t kCaptionArea = 8;
inline constexpr int32_t kCaptionGrip = 16;
inline constexpr int32_t kCaptionExclude = 32;

// Kinds of CenterWindow.
inline constexpr int32_t kCenterNatural = 1;
inline constexpr int32_t kCenterOnWindow = 2;

// A rectangle of screen pixels (left, top, right, bottom).
struct ScreenRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool Contains(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool operator==(const ScreenRect&) const = default;
};

// The resize-border hit test of a resizable window: the eight edge and corner bands around `window`
// (each `band` pixels either side of the edge; the bottom-right corner `grip` pixels), tested in a fixed
// order. HTNOWHERE when the point lies on none of them.
int32_t FrameEdgeHitTest(const ScreenRect& window, int32_t x, int32_t y, int32_t band, int32_t gripW,
                         int32_t gripH);

// The minimum and maximum tracking sizes of a window (device pixels).
struct MinMaxInfo {
  int32_t minWidth = 0, minHeight = 0;
  int32_t maxX = 0, maxY = 0, maxWidth = 0, maxHeight = 0;
};

// A mask bitmap that cuts a corner out of the window's shape: key flags (1 left, 2 top, 4 right, 8
// bottom, 16 centre), the bitmap file and the key colour (0x00BBGGRR) of the pixels that are cut.
struct WindowShapeRecord {
  uint32_t keyFlags = 0;
  std::wstring path;
  uint32_t keyColour = 0;
};
inline constexpr uint32_t kShapeLeft = 1;
inline constexpr uint32_t kShapeTop = 2;
inline constexpr uint32_t kShapeRight = 4;
inline constexpr uint32_t kShapeBottom = 8;
inline constexpr uint32_t kShapeCentre = 16;

// Where a mask of w x h is placed in a window of W x H for its key flags; false when the flags are not
// a valid combination (the record is ignored).
bool ShapeAnchorOffset(uint32_t keyFlags, int32_t W, int32_t H, int32_t w, int32_t h, int32_t* dx,
                       int32_t* dy);

// A mask bitmap read from an uncompressed 24- or 32-bit BMP file: colours 0x00BBGGRR, top row first.
struct MaskBitmap {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
};
bool ReadMaskBitmap(const std::wstring& path, MaskBitmap* out);

class CMyQulWindow : public CAppLogicBase {
 public:
  CMyQulWindow();
  ~CMyQulWindow() override;

  // Creates the framework window at `rect` (screen, logical units), loads the markup into it (a full
  // path with fullPath 1, else relative to the program folder) and calls OnBeforeLoadMarkup and
  // DidCreate around the load. 1 or 0; a failure leaves the object reusable.
  int32_t CreateFromMarkup(uint32_t exStyle, uint32_t style, const wchar_t* markupPath, const wchar_t* title,
                           const ScreenRect& rect, Application* application, Window* owner,
                           Resources* resourceContext, int32_t fullPath);
  // Detaches the filters, disposes the content and the framework window; 0 when refused.
  int32_t Close();
  virtual void CloseWindow();
  uint32_t SetWindowStyleFlags(uint32_t flags);
  uint32_t GetStyleFlags() const { return m_styleFlags; }
  void CenterWindow(int32_t kind, Window* reference);
  int32_t BindCaptionButton(const char* name, int32_t kind);
  void UnbindCaptionButton(const char* name, int32_t kind);
  void SetMinimumSize(int32_t width, int32_t height);
  int32_t GetMinimumWidth() const { return m_minWidth; }
  int32_t GetMinimumHeight() const { return m_minHeight; }
  std::vector<WindowShapeRecord>& GetShapeList() { return m_shapes; }

  Window* GetWindow() const { return m_window.Get(); }
  Element* GetContent() const { return m_content.Get(); }
  Application* GetApplicationObject() const { return m_application; }
  Window* GetOwnerWindowObject() const { return m_owner; }
  plat::NativeWindow* GetNative() const;

  // The window's screen rectangle (device pixels); empty without a native window.
  ScreenRect GetWindowRect() const;
  void MoveWindow(const ScreenRect& rect);
  int32_t IsMaximized() const { return m_maximized ? 1 : 0; }
  int32_t IsMinimized() const { return m_minimized ? 1 : 0; }
  // The rectangle the window returns to when it is restored.
  ScreenRect GetRestoredRect() const { return m_maximized ? m_restoreRect : GetWindowRect(); }
  void SetRestoredRect(const ScreenRect& r) { m_restoreRect = r; }
  // The display scale (device pixels per logical unit).
  double GetScale() const;

  virtual int32_t ShowWindow(int32_t command);
  virtual int32_t UpdateMaxRestoreButton();
  virtual int32_t UpdateWindowRegion();
  // The cut-out mask of the last region build: one byte per window pixel, 1 where the window is cut
  // away (empty when nothing is cut).
  const std::vector<uint8_t>& GetRegionMask() const { return m_regionMask; }
  int32_t GetRegionWidth() const { return m_regionWidth; }

  // The message hooks, in the order the window sees a message.
  static int64_t WindowMessageProc(Window* window, uint32_t message, uint64_t wParam, int64_t lParam,
                                   int32_t* handled);
  virtual int64_t OnWindowMessage(Window* window, uint32_t message, uint64_t wParam, int64_t lParam,
                                  int32_t* handled);
  // Keys and mouse presses of the window before the framework routes them; non-zero consumes the message.
  virtual int32_t OnPreviewMessage(const plat::MSG& message);
  virtual void OnPreEvent(EventManager* sender, EventArgs* args);
  virtual void OnModalOwnerEnable(int32_t /*enabled*/) {}
  virtual void OnSetFocus();
  virtual void OnKillFocus();
  virtual int32_t OnFrameChanged() { return 0; }
  virtual int32_t CanClose() { return 1; }
  virtual void OnBeforeLoadMarkup() {}
  // A native window of another program that owns this one when it has no framework owner (its X11 id;
  // the plug-in edition's host editor), 0 for none.
  virtual uint64_t GetNativeOwner() const { return 0; }
  virtual void DidCreate();
  virtual void DidClose();
  virtual void OnSizeType(uint64_t /*sizeType*/) {}
  virtual void GetWorkArea(ScreenRect* out);
  // The rectangle moved inside the work area, and shrunk to it where it is larger.
  ScreenRect FitToWorkArea(const ScreenRect& rect);
  // The animated show: shown, then a storyboard of the window's resources on the named element and a
  // move from `start` (or where the window is) to `end` (none: no move). Stops a show under way first.
  void ShowAnimated(const AnimationPoint* start, const AnimationPoint* end, const char* storyboardKey,
                    const char* elementName);
  // Stops and lets go the show under way (its object calls this when both parts have finished).
  virtual void StopAnimation();
  CWindAnimationHelp* GetAnimation() const { return m_animation.Get(); }

  // What kind of window this is (the close paths differ).
  virtual bool IsDialogWindow() const { return false; }
  virtual bool IsMainWindowKind() const { return false; }

  int64_t HitTest(int32_t screenX, int32_t screenY, int32_t* handled);
  void FillMinMaxInfo(MinMaxInfo* info);
  void ToggleMaximize();
  void Maximize();
  void Restore();
  void Minimize();

 protected:
  void Clear() override;
  // The close path of WM_CLOSE and the close caption button.
  virtual void OnCloseRequest();
  void DetachAndDispose();

 private:
  class PreEventLogic;
  static void PreEventFilterProc(Object* listener, EventManager* sender, EventArgs* args);
  static void OnCloseButtonClick(Object* listener, EventManager* sender, EventArgs* args);
  static void OnMinimizeButtonClick(Object* listener, EventManager* sender, EventArgs* args);
  static void OnMaxRestoreButtonClick(Object* listener, EventManager* sender, EventArgs* args);
  bool IsOverElements(const std::vector<std::string>& names, int32_t screenX, int32_t screenY);
  void EnforceMinimumSize();

  Application* m_application = nullptr;  // uncounted: given at creation
  Ref<Window> m_window;
  Window* m_owner = nullptr;  // uncounted: the owner outlives its dialogs
  Ref<Resources> m_resourceContext;
  CAppAutoPtr<CWindAnimationHelp> m_animation;
  Ref<Object> m_preEvents;
  Ref<Element> m_content;
  int32_t m_minWidth = 0, m_minHeight = 0;
  std::vector<std::string> m_captionNames;
  std::vector<std::string> m_excludeNames;
  std::string m_gripName;
  std::string m_maxButtonName;
  uint32_t m_styleFlags = kStyleDefault;
  std::vector<WindowShapeRecord> m_shapes;
  std::vector<uint8_t> m_regionMask;
  int32_t m_regionWidth = 0;
  Ref<Element> m_savedFocus;
  bool m_maximized = false;
  bool m_minimized = false;
  bool m_inPlacement = false;
  ScreenRect m_restoreRect;
};

}  // namespace MyApp
