#pragma once
// The one process-wide object of the UI framework. It owns what every window shares: the render thread's
// display data, the deferred update queues, the element state managers (capture, pointer state,
// mouse-over, focus, pressed), the window list, the application-wide resources, the pre-event filters,
// the popup trackers, the frame pump's words and clock callbacks, the posted-call pool and the options.
// It is itself the outermost modal loop. Everything here runs on the UI thread unless a comment says
// otherwise.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/MessageQueue.h"
#include "ui/core/ElementUpdateQueues.h"
#include "ui/core/EventArgs.h"
#include "ui/window/CallbackList.h"
#include "ui/window/Modal.h"
#include "ui/window/PostedCalls.h"
#include "ui/window/RenderDevice.h"
#include "ui/window/StatusManage.h"

namespace PubQuillon {

class DeviceLostManager;
class Element;
class ImageFileService;
class Resources;
class Tracker;
class Window;

// What the libraries above the window library do for the application object: build element trees and
// dictionaries from markup files, start drag sessions, make clipboard sessions and reach the image-file
// service. The markup library's bootstrap installs them; an operation whose entry is missing fails (0 or
// null). Every entry runs on the UI thread.
struct FrameworkLibraries {
  // The tree of an element file (one reference to the caller in *out), with an optional context
  // dictionary merged into the root's resources; 1/0.
  int32_t (*loadElementFile)(const wchar_t* path, Element** out, Resources* context) = nullptr;
  // The dictionary of a resource file (one reference to the caller); 1/0.
  int32_t (*loadResourceFile)(const wchar_t* path, Resources** out) = nullptr;
  // A drag session of a pointer from a source element, replacing the pointer's earlier one; the caller
  // receives its first reference.
  Object* (*startDragDropSession)(int32_t pointerId, Element* source, int32_t flags) = nullptr;
  // A new session that drags an element's picture out to the desktop or copies it to the clipboard (one
  // reference).
  Object* (*createClipboardSession)() = nullptr;
  // The process's image-file service.
  ImageFileService* (*imageFileLoader)() = nullptr;
};
// Installs the record (null removes it); the caller keeps it alive.
void SetFrameworkLibraries(const FrameworkLibraries* libraries);
const FrameworkLibraries* GetFrameworkLibraries();

// The creator of device-lost managers that the application hands to the device library: each manager
// coordinates the users of one hardware device (ui/render/DeviceLost.h). Not counted: it lives in the
// application.
class DeviceLostMgrCF {
 public:
  // A new manager over the device's reset step (0 on success) in *out; returns 0 in every case, and
  // makes nothing for a null out.
  int32_t Create(std::function<int32_t()> reset, std::unique_ptr<DeviceLostManager>* out);
};

inline constexpr TypeId kTypeApplication = 7;
inline constexpr EventId kEventFrameTick = 0x70000;
inline constexpr EventId kEventLLMouseHook = 0x70002;

// Timer ids on the application's message window.
inline constexpr uint32_t kTimerHoverCheck = 121;
inline constexpr uint32_t kTimerPopupSwitch = 123;
inline constexpr uint32_t kTimerHookRelease = 131;

// Options (Application::SetOption and GetOption).
inline constexpr int32_t kOptionTextRenderingHint = 1;
inline constexpr int32_t kOptionUnitScale = 2;
inline constexpr int32_t kOptionTextAtElementScale = 3;
inline constexpr int32_t kOptionPassOutsideClick = 4;
inline constexpr int32_t kOptionCarouselCheck = 5;
inline constexpr int32_t kOptionFontPoints = 6;
inline constexpr int32_t kOptionBrowserPlacement = 7;
inline constexpr int32_t kOptionPressAnyCapture = 8;
inline constexpr int32_t kOptionMultisampleType = 9;
inline constexpr int32_t kOptionMultisampleQuality = 10;
inline constexpr int32_t kOptionTouchKeyboard = 11;
inline constexpr int32_t kOptionReserved12 = 12;
inline constexpr int32_t kOptionSoftwareOnly = 10000;

// A mouse press anywhere in the process while popups are open or popup tracking runs: its point in
// screen pixels; a handler may ask for the press to be swallowed.
class LLMouseHookEventArgs : public EventArgs {
 public:
  LLMouseHookEventArgs(EventManager* application, uint32_t message, double x, double y)
      : EventArgs(kEventLLMouseHook, application), message_(message), x_(x), y_(y) {}
  uint32_t GetMessage() const { return message_; }
  double GetX() const { return x_; }
  double GetY() const { return y_; }
  void SetSwallow(int32_t on) { swallow_ = on ? 1 : 0; }
  int32_t GetSwallow() const { return swallow_; }

 private:
  uint32_t message_;
  double x_, y_;
  int32_t swallow_ = 0;
};

// One frame tick's time, shared by every clock callback of the tick.
class TimerEventArgs : public EventArgs {
 public:
  explicit TimerEventArgs(EventManager* application);
  void GetCounter(int64_t* out) const { *out = counter_; }
  void GetFrequency(int64_t* out) const { *out = frequency_; }

 private:
  int64_t counter_ = 0;
  int64_t frequency_ = 1;
};

// What the window records of the last mouse move (for the hover re-check).
struct MouseMoveRecord {
  Window* window = nullptr;  // uncounted: the window last under the mouse
  void* trackingHandle = nullptr;
  uint64_t wParam = 0;
  int64_t lParam = 0;
};

// Where the frame pump and the popups talk to the UI thread's message machinery: the message-only
// window's posted messages and timers. The application installs the platform's; tests may install
// their own.
struct LoopMessage {
  void* target = nullptr;  // the receiving window of the message machinery, or null for the thread
  uint32_t message = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;
};
inline constexpr uint32_t kMessageQuit = 0x0012;
inline constexpr uint32_t kMessageUser = 0x0400;

class MessageWindowHost {
 public:
  virtual ~MessageWindowHost() = default;
  // The loops' messages: Get blocks until a message (native input included) is there and returns false
  // for the quit message; Peek takes one if there is one; Dispatch hands it to its receiver.
  virtual bool GetMessage(LoopMessage* out) = 0;
  virtual bool PeekMessage(LoopMessage* out) = 0;
  virtual void DispatchMessage(const LoopMessage& message) = 0;
  virtual void PostQuitMessage(int32_t code) = 0;
  // Posts a message to the application's message window (any thread).
  virtual void PostMessage(uint32_t message, uint64_t wParam, int64_t lParam) = 0;
  // Removes a queued message of that number; true when one was queued.
  virtual bool RemoveQueuedMessage(uint32_t message) = 0;
  virtual bool HasQueuedMessage(uint32_t message) = 0;
  virtual void SetTimer(uint32_t id, uint32_t ms) = 0;
  virtual void KillTimer(uint32_t id) = 0;
  // Arms the one-shot frame timer; its expiry (on the timer thread) calls Application::PostFrameMessage.
  // Returns the timer id, 0 on failure.
  virtual uint32_t ArmFrameTimer(uint32_t ms) = 0;
  virtual void KillFrameTimer(uint32_t id) = 0;
  // Takes a queued message of that number out with its parameters; false when none is queued.
  virtual bool TakeQueuedMessage(uint32_t /*message*/, LoopMessage* /*out*/) { return false; }
  // The message window as a handle other threads can post to, when the host has one.
  virtual plat::HWND GetWindowHandle() const { return nullptr; }
};

class Application : public Modal, public ApplicationServices {
  friend Application* CreateApplicationUnchecked(void*, void*, int32_t, void*);

 public:
  // The arguments of CreateApplication: the program's instance (with the class icon, given to the
  // framework window class), a pointer of the caller's and the show command, both kept unread.
  explicit Application(void* instance = nullptr, void* callerPointer = nullptr, int32_t showCommand = 0,
                       void* classIcon = nullptr);
  ~Application() override;
  TypeId GetTypeId() const override { return kTypeApplication; }
  void Clear() override;

  // ApplicationServices.
  ElementUpdateQueues* GetElementUpdateQueues() override { return &queues_; }
  Resources* GetResources() override;  // reference added
  void RequestFrame() override;
  void StartMouseTrackingCheck() override;
  void WaitForFrame() override { renderThread_.WaitForFrame(); }

  // Windows.
  int32_t CreateWindow(uint32_t style, uint32_t exStyle, const wchar_t* title, int32_t x, int32_t y,
                       int32_t width, int32_t height, Window* parent, Window** out);
  // The same for a window owned by a native window of the desktop (its X11 id, 0 for none) instead of a
  // framework parent: the plug-in edition's main window over its host editor.
  int32_t CreateWindowWithNativeParent(uint32_t style, uint32_t exStyle, const wchar_t* title, int32_t x,
                                       int32_t y, int32_t width, int32_t height, uint64_t parent,
                                       Window** out);
  // Every window takes its client size again and lays its content out anew.
  void UpdateAllWindowLayouts();
  void RemoveWindow(Window* window);
  Window* FindWindowByHandle(const void* handle) const;  // no reference added
  size_t GetWindowCount() const { return windows_.size(); }
  Window* GetWindowAt(size_t i) const { return i < windows_.size() ? windows_[i] : nullptr; }
  int32_t CreateModal(Modal** out);
  // Reads the dots per inch of the monitor a top-level window is on (windows with a parent follow
  // theirs) into the render thread's scale; when the scale changed every window lays out again.
  void TakeMonitorScale(Window* window);

  // Options.
  int32_t SetOption(int32_t id, int32_t value);
  int32_t GetOption(int32_t id) const;

  // Resources.
  Resources* SetResources(Resources* dictionary);  // the previous one, its reference to the caller
  Object* FindResource(const char* key);           // reference added
  void ReapplyResources();
  // A new empty dictionary (one reference).
  Resources* CreateResources();
  // The resource file `name` (in the program folder) becomes the application's dictionary; 1/0.
  int32_t LoadResourcesFile(const wchar_t* name);

  // Fonts of the application's own, for the text engine (fontconfig's application fonts): 1 when the
  // file was added. The collection is the list of files added, null before the first one.
  int32_t AddPrivateFontFile(const wchar_t* path);
  const std::vector<std::wstring>* GetPrivateFontCollection() const { return privateFonts_.get(); }

  // Devices: the software device (the default device when that is the software one, else one of the
  // application's own, made on first use; no reference added), the creator of device-lost managers, and
  // a loss of the default device told to its device-lost service (1 when it has one).
  IRenderDevice* GetGdiplusDevice();
  DeviceLostMgrCF* GetDeviceLostMgrCreator() { return &deviceLostCreator_; }
  int32_t NotifyDeviceLost();
  int32_t SetFrameDelay(int32_t delay) { return renderThread_.SetFrameDelay(delay); }

  // The image-file service (null until the libraries above are installed).
  ImageFileService* GetImageFileLoader() const;
  // A new drag-out and clipboard session (one reference), or null.
  Object* CreateClipboardSession();
  // StartDragDropSession while the application exists.
  Object* StartDragDrop(int32_t pointerId, Element* source, int32_t flags);
  void* GetInstance() const { return instance_; }
  void* GetCallerPointer() const { return callerPointer_; }
  int32_t GetShowCommand() const { return showCommand_; }
  void* GetClassIcon() const { return classIcon_; }

  // Pointer, mouse-over and focus state (elements returned without a reference).
  Element* GetCaptureElement(int32_t pointer) const { return capture_.GetElement(pointer); }
  void SetCaptureElement(int32_t pointer, Element* e) { capture_.SetElement(pointer, e); }
  // Clearing a pointer's capture or press source: null, then the entry removed.
  void ClearCaptureElement(int32_t pointer) {
    capture_.SetElement(pointer, nullptr);
    capture_.RemoveState(pointer);
  }
  Element* GetPressedOnElement(int32_t pointer) const { return pressedOn_.GetElement(pointer); }
  void SetPressedOnElement(int32_t pointer, Element* e) { pressedOn_.SetElement(pointer, e); }
  void ClearPressedOnElement(int32_t pointer) {
    pressedOn_.SetElement(pointer, nullptr);
    pressedOn_.RemoveState(pointer);
  }
  // The holder of a pointer's pressed state (the mouse is -1); null leaves no holder.
  void SetPressedElementForPointer(int32_t pointer, Element* e) { pressed_.SetElement(pointer, e); }
  void SetPressedElement(Element* e) { pressed_.SetElement(-1, e); }
  Element* GetPressedElement(int32_t pointer) const { return pressed_.GetElement(pointer); }
  // 1 while some pointer holds a capture.
  int32_t HasAnyCapture() const { return capture_.HasOtherElement(nullptr); }
  int32_t HasOtherCapture(const Element* e) const { return capture_.HasOtherElement(e); }
  int32_t CountCaptures(const Element* e) const { return capture_.CountElement(e); }
  int32_t IsTouchCaptured(const Element* e) const;
  int32_t IsMouseCaptured(const Element* e) const;
  Element* GetMouseOverElement() const { return mouseOver_.GetElement(-1); }
  void SetMouseOverElement(Element* e) { mouseOver_.SetElement(-1, e); }
  Element* GetMouseOverElementFor(int32_t pointer) const { return mouseOver_.GetElement(pointer); }
  MouseMoveRecord& GetMouseMoveRecord() { return lastMouseMove_; }
  int32_t GetCaptureCount() const { return capture_.GetCount(); }
  int32_t GetCaptureEntry(Element** element, int32_t* pointer, int32_t index) const;
  QulStatusManage& GetCaptureManager() { return capture_; }
  QulStatusManage& GetPressOriginManager() { return pressedOn_; }
  QulStatusManage& GetMouseOverManager() { return mouseOver_; }
  QulStatusManage& GetFocusManager() { return focus_; }
  QulStatusManage& GetPressedManager() { return pressed_; }
  Element* GetFocusedElement() const { return focus_.GetElement(0); }
  void SetFocusedElement(Element* element);
  // Forgets every state an element holds (called when the element is cleared).
  void ForgetElement(const Element* element);

  // Pre-event filters.
  int32_t AddPreEventFilter(const CallbackEntry* entry) { return preFilters_.Add(entry); }
  int32_t RemovePreEventFilter(const CallbackEntry* entry) { return preFilters_.Remove(entry); }
  void RemoveAllPreEventFilters() { preFilters_.RemoveAll(); }
  int32_t PreFilterEvent(EventArgs* args);

  // Frame pump and clocks.
  void RunFramePump();
  void PostFrameMessage();  // any thread: posts the frame message once until the schedule step
  int32_t RegisterClockCallback(const CallbackEntry* entry);
  int32_t UnregisterClockCallback(const CallbackEntry* entry);
  void TickClocks();
  int32_t GetFrameState() const { return frameState_; }
  int32_t IsFrameRequestPending() const { return framePending_; }
  uint32_t GetFrameTimer() const { return frameTimer_; }
  int32_t GetMergeCacheRepeat() const { return mergeCacheRepeat_; }
  // Posted calls from other threads: keeps the pump running for ten more frames.
  void PostWakeUp();
  int32_t GetPostedCallCountdown() const { return countdown_.load(); }
  CallNodePool& GetCallNodePool() { return callPool_; }
  QulThread& GetImageLoaderThread() { return imageLoader_; }
  void DrainImageLoaderCalls() { imageLoader_.DrainPostedCalls(); }
  // The message-window procedure: frame, popup, hook and forwarded-input messages.
  int64_t HandleMessageWindowMessage(uint32_t message, uint64_t wParam, int64_t lParam);
  // The application starts with the platform's host (its own); another installed here replaces it for
  // the loops (tests), null restores the application's own.
  void SetMessageWindowHost(MessageWindowHost* host);
  // The message window's handle (null when the installed host has none).
  plat::HWND GetMessageHwnd() const { return host_ ? host_->GetWindowHandle() : nullptr; }
  // The second UI-message thread: it owns the touch child windows. CreateTouchWindow asks it for a child
  // covering `parent` (a desktop window's handle) and waits for the answer; null when it cannot.
  plat::HWND CreateTouchWindow(plat::HWND parent, uint32_t exStyle);
  plat::HWND GetTouchMessageHwnd() const { return touchMessageWindow_.load(); }
  MessageWindowHost* GetMessageWindowHost() const { return host_; }

  // Popups.
  int32_t GetOrCreateTracker(Object* owner, Tracker** out);
  void ReplacePopups(Tracker* anchor, Tracker* popup, int32_t delayMs);
  void RequestClosePopups(int32_t soon);
  void CancelPendingPopupSwitch();
  int32_t FindPopupForElement(Element* element, Tracker** out);
  // Hit-tests the open popups at a screen point (newest first).
  int32_t HitTestPopups(double screenX, double screenY, Tracker** out);
  int32_t HasOpenPopups() const { return !openPopups_.empty() || pendingPopup_ != nullptr; }
  size_t GetOpenPopupCount() const { return openPopups_.size(); }
  // Tracking starts the popup input hook (made on first use by the installed factory) and counts its
  // users; 10 ms after the last user stopped, the hook is cleared.
  void StartPopupTracking();
  void StopPopupTracking();
  void ReleasePopupHook();
  int32_t IsPopupTrackingActive() const { return trackingUsers_ > 0; }
  int32_t GetPopupTrackingUsers() const { return trackingUsers_; }
  Object* GetPopupHook() const { return popupHook_; }  // no reference added
  // 1 when a screen point lies on a menu item of the window that owns the first open popup.
  int32_t IsOverOwnerMenuItem(double screenX, double screenY);
  // The window of the newest open popup that has one (no reference added), or null.
  Window* GetTopPopupWindow() const;
  // A mouse press anywhere in the process (the stand-in of the low-level hook): closes the popups when
  // it lands outside them; returns 1 when the press is to be swallowed.
  int32_t OnLowLevelMousePress(uint32_t button, double screenX, double screenY);
  void CheckMouseTracking();
  // 1 when the window (or a window it belongs to) is the target of a tracker.
  int32_t IsWindowTracked(const Window* window) const;

  RenderThread& GetRenderThread() { return renderThread_; }
  IRenderDevice* GetDefaultRenderDevice() const { return renderThread_.GetDevice(); }
  // The performance counter of the frame clock.
  static void GetPerformanceCounter(int64_t* out);
  static void GetPerformanceFrequency(int64_t* out);

 private:
  void FrameTick();
  void FramePasses();
  void FrameSchedule();
  void ArmFrameTimer(uint32_t ms);
  void ReleaseWindowDeviceResources();
  void DropForwardedInput();
  void StartSecondThread();
  void EndSecondThread();
  void SecondThreadMain();

  // Options and stored arguments.
  void* instance_ = nullptr;
  void* callerPointer_ = nullptr;
  int32_t showCommand_ = 0;
  void* classIcon_ = nullptr;
  int32_t multisampleType_ = 0;
  int32_t multisampleQuality_ = 0;
  int32_t touchKeyboard_ = 0;
  int32_t textRenderingHint_ = 0;
  uint32_t optionFlags_ = 0;
  int32_t hoverCheckArmed_ = 0;
  RenderThread renderThread_;
  CallNodePool callPool_;
  QulThread imageLoader_;
  // Frame clock.
  CallbackList clocks_;
  int32_t clocksActive_ = 0;
  // State managers.
  QulCaptureManage capture_;
  QulStatusManage pressedOn_;  // the press source: the element hit when the pointer went down
  QulMouseOverManage mouseOver_;
  QulFocusManage focus_;
  QulPressedManage pressed_;
  MouseMoveRecord lastMouseMove_;
  // Frame words.
  std::atomic<int32_t> timerPosted_{0};
  int32_t frameState_ = 2;
  int32_t framePending_ = 0;
  std::atomic<int32_t> countdown_{0};
  std::atomic<int32_t> wakeUpPosted_{0};
  uint32_t frameTimer_ = 0;
  int32_t mergeCacheRepeat_ = 0;
  // Filters, resources, windows, popups.
  CallbackList preFilters_;
  Resources* resources_ = nullptr;  // one reference
  std::vector<Window*> windows_;    // one reference each
  std::vector<Tracker*> trackers_;  // the creation reference
  std::vector<Tracker*> openPopups_;
  Tracker* pendingAnchor_ = nullptr;
  Tracker* pendingPopup_ = nullptr;
  int32_t trackingUsers_ = 0;
  Object* popupHook_ = nullptr;  // one reference while tracking
  ElementUpdateQueues queues_;
  std::unique_ptr<std::vector<std::wstring>> privateFonts_;
  IRenderDevice* softwareDevice_ = nullptr;  // one reference, made on first use
  DeviceLostMgrCF deviceLostCreator_;
  std::unique_ptr<MessageWindowHost> ownHost_;  // the platform's, made with the application
  MessageWindowHost* host_ = nullptr;           // uncounted
  // The second UI-message thread and its message window (written once by that thread).
  std::thread secondThread_;
  std::atomic<plat::HWND> touchMessageWindow_{nullptr};
  std::atomic<bool> secondThreadEnded_{false};
};

// The global application (null before CreateApplication and after its end).
Application* GetApplication();

// The popup input hook: the factory makes an object with one reference and starts it; the hook is
// stopped by clearing it (Object::Dispose). Installed by the input library.
using PopupHookFactory = Object* (*)();
void SetPopupHookFactory(PopupHookFactory factory);
// A filter that sees every native message of the framework's windows before their procedure while
// popups are open; non-zero swallows the message.
using PopupMessageFilter = int32_t (*)(Window* window, uint32_t message, uint64_t wParam, int64_t lParam);
void SetPopupMessageFilter(PopupMessageFilter filter);
PopupMessageFilter GetPopupMessageFilter();
// Creates the application once: the framework's property tables, then the object; a second call
// returns the first application unchanged (no reference added). Null when no rendering device could be
// made. The unchecked form keeps the application without a device.
Application* CreateApplication(void* instance, void* callerPointer, int32_t showCommand, void* classIcon);
Application* CreateApplication();
Application* CreateApplicationUnchecked(void* instance = nullptr, void* callerPointer = nullptr,
                                        int32_t showCommand = 0, void* classIcon = nullptr);

// Markup loading of the application (0 before the application exists): an element file into a tree
// (one reference to the caller in *out) with an optional context dictionary merged into the root's
// resources, and a resource file into a dictionary. The File forms take a name in the program folder
// ("\UI\Main.xml"), which must fit a path buffer with the folder.
int32_t LoadMarkupFile(Application* application, const wchar_t* name, Element** out, Resources* context);
int32_t LoadMarkup(Application* application, const wchar_t* path, Element** out, Resources* context);
int32_t LoadResourceMarkupFile(Application* application, const wchar_t* name, Resources** out);
int32_t LoadResourceMarkup(Application* application, const wchar_t* path, Resources** out);
// Joins `more` to the path in `path` (a buffer of MyApp::kMaxPath characters) with one separator; 1, or
// 0 and the buffer unchanged when the result would not fit.
int32_t PathAppend(wchar_t* path, const wchar_t* more);
// Restricts the calling thread to the processors of `mask`, the mask it had before in *previous; 1, or
// 0 (nothing changed, *previous untouched) when the mask names no processor the thread may use.
int32_t SetCurrentThreadAffinity(uint64_t* previous, uint64_t mask);
void RestoreCurrentThreadAffinity(uint64_t saved);
// A drag session of the process-wide registry (see FrameworkLibraries); null without the libraries.
Object* StartDragDropSession(int32_t pointerId, Element* source, int32_t flags);
// The framework initialiser and finaliser: the property registry and every class's table, and their
// release (the application's own teardown is its Clear; nothing here runs inside it).
// The libraries above the window library register their classes' tables through this hook, which
// InitFramework runs after the element's own table.
void SetFrameworkClassRegistrar(void (*registrar)());
void InitFramework();
void ShutdownFramework();

// The highlight colours of selected text, and the thread on which text drawing asks for the key colours
// (0: none). Replaces the system-colour hooking of the original design: drawing code asks here.
uint32_t GetSysColorOverride(int32_t index);
uint32_t SetSysColorOverrideThread(uint32_t threadId);

}  // namespace PubQuillon
