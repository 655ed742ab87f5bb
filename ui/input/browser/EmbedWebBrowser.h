#pragma once
// The web-browser element (markup "EmbedWebBrowser"): a page of the program's own content shown through
// the browser container (ShowWebContain.h) in a child window ("EmbedWebBrowserwnd") kept over the
// element's laid-out rectangle. The page renders off screen, so the element always draws the page's
// latest snapshot: in live mode (0) pointer and key input go on to the page; in snapshot mode (1) the
// element turns presses, drags and double clicks on the picture into its own events. Its operations are
// called from code only.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Graphics.h"
#include "ui/core/EventArgs.h"
#include "ui/input/browser/ShowWebContain.h"
#include "ui/window/Element.h"

namespace PubQuillon {

class ImagePri;

inline constexpr TypeId kTypeEmbedWebBrowser = 15;

inline constexpr EventId kEventBrowserArranged = 0xf0000;
inline constexpr EventId kEventBrowserDocumentComplete = 0xf0001;
inline constexpr EventId kEventBrowserNavigateComplete = 0xf0002;
inline constexpr EventId kEventBrowserExternalCall = 0xf0003;
inline constexpr EventId kEventBrowserClick = 0xf0004;
inline constexpr EventId kEventBrowserDoubleClick = 0xf0005;
inline constexpr EventId kEventBrowserDrag = 0xf0006;
inline constexpr EventId kEventBrowserClose = 0xf0007;
inline constexpr EventId kEventBrowserViewChanged = 0xf0014;

class EBDWBEventArgs : public EventArgs {
 public:
  // The parameter block is copied (and has-parameters set) only when one is given.
  EBDWBEventArgs(EventId id, EventManager* sender, const char* name, const WebDispParams* params,
                 uint32_t flags, plat::WebValue* result, double value1, double value2);
  int32_t HasParameters() const { return hasParameters_; }
  const WebDispParams& GetParameters() const { return parameters_; }
  plat::WebValue* GetResult() const { return result_; }
  uint32_t GetFlags() const { return flags_; }
  const char* GetName() const { return name_; }
  double GetValue1() const { return value1_; }
  double GetValue2() const { return value2_; }

 private:
  int32_t hasParameters_ = 0;
  int32_t reserved_ = 0;
  WebDispParams parameters_;
  plat::WebValue* result_;
  uint32_t flags_;
  const char* name_;
  double value1_, value2_;
};

// What an external handler may implement (the element asks with dynamic_cast and does without).
class IEmbedWebBrowserHandler {
 public:
  virtual ~IEmbedWebBrowserHandler() = default;
  // Every browser event before the container's own handling; *handled 1 makes the container stop.
  virtual int32_t OnBrowserEvent(int32_t dispId, uint32_t flags, WebDispParams* params,
                                 plat::WebValue* result, CShowWebContain* container, int32_t* handled) = 0;
  virtual int32_t GetDropTarget(void* offered, void** out) = 0;
};
// The page's doc-host commands (kOleCmdIdShowScriptError, kOleCmdIdShowPrint).
class IEmbedWebBrowserCommandHandler {
 public:
  virtual ~IEmbedWebBrowserCommandHandler() = default;
  virtual int32_t Exec(uint32_t commandId, uint32_t option, const plat::WebValue* in,
                       plat::WebValue* out) = 0;
};

class EmbedWebBrowser : public Element {
 public:
  EmbedWebBrowser();
  ~EmbedWebBrowser() override;
  TypeId GetTypeId() const override { return kTypeEmbedWebBrowser; }
  void Clear() override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  void OnPropertyChanged(PropertyId id) override;
  void GetRelativeSize(double* width, double* height) override;
  void RenderBackground() override;
  void OnDeviceRestoredCore() override;
  void OnDeviceLostCore() override;
  void ArrangeOverride(const DRect& finalRect) override;
  void OnArranged() override;
  void OnTouchDown(EventArgs* args) override;
  void OnTouchUp(EventArgs* args) override;
  void OnTouchMove(EventArgs* args) override;
  void OnMouseWheel(EventArgs* args) override;
  void OnKeyDown(EventArgs* args) override;
  void OnKeyUp(EventArgs* args) override;
  void OnQueryTouchStatus(EventArgs* args) override;
  void OnRenderTransformChanged() override { QueueArrangedNotification(); }
  void PreviewEvent(EventArgs* args) override;
  // A packed 24-bit bottom-up DIB of the page (40-byte header, rows padded to 4 bytes), or null.
  std::unique_ptr<uint8_t[]> TakeSnapshot();

  // 0 success, 1 failure (no window to attach to, or no browser).
  int32_t CreateBrowser(uint32_t hostFlags);
  int32_t DestroyBrowser();
  int32_t Navigate(const wchar_t* url, int32_t postFlag, const uint8_t* post, uint32_t postLength);
  int32_t CallScript(const wchar_t* name, const plat::WebValue* args, int32_t count);
  int32_t GetBodyHtml(void** buffer, uint32_t* length);
  int32_t AddExternalName(const wchar_t* name);
  int32_t ResizeBrowser(const WebRect& rect);
  int32_t QueryBrowserInterface(uint32_t interfaceId, void** out);
  void FocusDocument();
  void SetExternalHandler(Object* handler);
  void SetSnapshotMode(int32_t mode);
  // The container's events for the element: a view change only queues a new layout and snapshot; the
  // others are routed, a completed document first taking a snapshot and re-applying the zoom.
  static void RaiseBrowserEvent(EmbedWebBrowser* element, EBDWBEventArgs* args);
  // The external handler's OnBrowserEvent; 0 with *handled untouched without one.
  static int32_t ForwardBrowserEvent(EmbedWebBrowser* element, int32_t dispId, uint32_t flags,
                                     WebDispParams* params, plat::WebValue* result,
                                     CShowWebContain* container, int32_t* handled);
  // The external handler's GetDropTarget; kWebNotImpl without one.
  static int32_t GetDropTarget(EmbedWebBrowser* element, void* offered, void** out);
  // The external handler's Exec; kWebCommandNotSupported without one.
  static int32_t ExecCommand(EmbedWebBrowser* element, uint32_t commandId, uint32_t option,
                             const plat::WebValue* in, plat::WebValue* out);

  int32_t GetSnapshotMode() const { return snapshotMode_; }
  CShowWebContain* GetContainer() const { return container_.get(); }
  plat::HWND GetWindowHandle() const { return window_; }
  bool IsBrowserWindowShown() const { return windowShown_; }
  const WebRect& GetWindowRect() const { return windowRect_; }
  double GetZoomScale() const { return zoomScale_; }
  bool GetSupportAutoScale() const { return supportAutoScale_; }
  ImagePri* GetSnapshot() const { return snapshot_; }

 private:
  static plat::LRESULT WindowProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam,
                                  plat::LPARAM lParam);
  static void OnRenderTransformEvent(Object* listener, EventManager* sender, EventArgs* args);
  static void PumpTimer(plat::HWND hwnd, plat::UINT message, plat::UINT_PTR id, uint32_t tick);
  void EnsureWindow();
  void ShowBrowserWindow(bool show);
  void UpdateWindowPosition();
  void RefreshSnapshot();
  void BuildSnapshotImage();
  void ApplyZoom();
  void Raise(EventId id, double value1, double value2);
  // Element coordinates to the view's pixels.
  DPOINT ToView(const DPOINT& windowPoint) const;

  std::unique_ptr<plat::GraphicsSurface> snapshotTexture_;
  std::unique_ptr<CShowWebContain> container_;
  plat::HWND window_ = nullptr;
  Object* externalHandler_ = nullptr;
  int32_t snapshotMode_ = 0;
  uint32_t pressTick_ = 0;
  uint32_t lastClickTick_ = 0;
  uint32_t pointerState_ = 0;
  DPOINT pressPoint_{0, 0};
  DPOINT previousPressPoint_{0, 0};
  double zoomScale_ = 1.0;
  bool supportAutoScale_ = false;
  ImagePri* snapshot_ = nullptr;
  bool handlerAdded_ = false;
  bool windowShown_ = false;
  bool livePress_ = false;
  WebRect windowRect_;
  plat::UINT_PTR pumpTimer_ = 0;
};

}  // namespace PubQuillon
