// The application object: start-up and teardown, windows, options, resources, focus and the pre-event
// filters. The frame pump is in FramePump.cpp, the popups in Popups.cpp.

#include "ui/window/Application.h"

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <new>

#include "foundation/PathUtils.h"
#include "platform/Clock.h"
#include "platform/NativeWindow.h"
#include "platform/Text.h"
#include "platform/TextLayout.h"
#include "platform/Thread.h"
#include "platform/ThreadAffinity.h"
#include "ui/core/MemoryAllocator.h"
#include "ui/core/PropertyRegistry.h"
#include "ui/core/Resources.h"
#include "ui/render/DeviceLost.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/ControlLook.h"
#include "ui/window/Element.h"
#include "ui/window/PlatformHost.h"
#include "ui/window/TouchInput.h"
#include "ui/window/Tracker.h"
#include "ui/window/Window.h"

namespace PubQuillon {
namespace {

Application* g_application = nullptr;
// The software-rendering flag is process-wide: the render thread reads it without an application.
std::atomic<int32_t> g_softwareOnly{0};
// Re-entrancy guard of SetFocusedElement.
int32_t g_focusGuard = 1;
std::atomic<uint32_t> g_overrideThread{0};
bool g_frameworkInitialised = false;
void (*g_classRegistrar)() = nullptr;
const FrameworkLibraries* g_libraries = nullptr;

// Option bits of the flag word.
uint32_t OptionBit(int32_t id) {
  switch (id) {
    case kOptionUnitScale:
      return 0x1;
    case kOptionTextAtElementScale:
      return 0x2;
    case kOptionPassOutsideClick:
      return 0x4;
    case kOptionCarouselCheck:
      return 0x8;
    case kOptionFontPoints:
      return 0x10;
    case kOptionBrowserPlacement:
      return 0x20;
    case kOptionPressAnyCapture:
      return 0x40;
    case kOptionReserved12:
      return 0x80;
    default:
      return 0;
  }
}

}  // namespace

Application* GetApplication() {
  return g_application;
}

void SetFrameworkClassRegistrar(void (*registrar)()) {
  g_classRegistrar = registrar;
}

void InitFramework() {
  if (g_frameworkInitialised) return;
  g_frameworkInitialised = true;
  CreatePropertyRegistry();
  InitElementProperties();
  if (g_classRegistrar) g_classRegistrar();
}

void ShutdownFramework() {
  if (!g_frameworkInitialised) return;
  g_frameworkInitialised = false;
  DestroyPropertyRegistry();
}

void SetFrameworkLibraries(const FrameworkLibraries* libraries) {
  g_libraries = libraries;
}

const FrameworkLibraries* GetFrameworkLibraries() {
  return g_libraries;
}

Application* CreateApplicationUnchecked(void* instance, void* callerPointer, int32_t showCommand,
                                        void* classIcon) {
  if (g_application) return g_application;
  InitFramework();
  auto* app = new (std::nothrow) Application(instance, callerPointer, showCommand, classIcon);
  if (!app) return nullptr;
  app->ownHost_ = CreatePlatformMessageHost();
  app->SetMessageWindowHost(nullptr);
  return app;
}

Application* CreateApplication(void* instance, void* callerPointer, int32_t showCommand, void* classIcon) {
  if (g_application) return g_application;
  Application* app = CreateApplicationUnchecked(instance, callerPointer, showCommand, classIcon);
  if (app && !app->GetDefaultRenderDevice()) {
    Object::Dispose(app);
    return nullptr;
  }
  return app;
}

Application* CreateApplication() {
  return CreateApplication(nullptr, nullptr, 0, nullptr);
}

int32_t DeviceLostMgrCF::Create(std::function<int32_t()> reset, std::unique_ptr<DeviceLostManager>* out) {
  if (out) *out = std::make_unique<DeviceLostManager>(std::move(reset));
  return 0;
}

// ---- Markup loading, paths and the performance-counter helpers ----

int32_t LoadMarkup(Application* /*application*/, const wchar_t* path, Element** out, Resources* context) {
  if (!g_application || !path || !out || !g_libraries || !g_libraries->loadElementFile) return 0;
  return g_libraries->loadElementFile(path, out, context);
}

int32_t LoadResourceMarkup(Application* /*application*/, const wchar_t* path, Resources** out) {
  if (!g_application || !path || !out || !g_libraries || !g_libraries->loadResourceFile) return 0;
  return g_libraries->loadResourceFile(path, out);
}

namespace {

// The name in the program folder, in a path buffer; false when it does not fit.
bool ProgramPath(const wchar_t* name, wchar_t (&buffer)[MyApp::kMaxPath]) {
  if (!name || !MyApp::GetModuleDirectory(nullptr, buffer) || !buffer[0]) return false;
  return PathAppend(buffer, name) != 0;
}

}  // namespace

int32_t LoadMarkupFile(Application* application, const wchar_t* name, Element** out, Resources* context) {
  if (!g_application) return 0;
  wchar_t path[MyApp::kMaxPath] = {};
  if (!ProgramPath(name, path)) return 0;
  return LoadMarkup(application, path, out, context);
}

int32_t LoadResourceMarkupFile(Application* application, const wchar_t* name, Resources** out) {
  if (!g_application) return 0;
  wchar_t path[MyApp::kMaxPath] = {};
  if (!ProgramPath(name, path)) return 0;
  return LoadResourceMarkup(application, path, out);
}

int32_t PathAppend(wchar_t* path, const wchar_t* more) {
  if (!path || !more) return 0;
  // A part longer than a path buffer never fits (the join would drop it rather than fail).
  if (std::wcslen(path) >= MyApp::kMaxPath || std::wcslen(more) >= MyApp::kMaxPath) return 0;
  const std::wstring joined = MyApp::AppendPath(path, more);
  // AppendPath answers an empty text for a result that does not fit.
  if (joined.empty() && (path[0] || more[0])) return 0;
  if (joined.size() >= MyApp::kMaxPath) return 0;
  std::copy(joined.begin(), joined.end(), path);
  path[joined.size()] = L'\0';
  return 1;
}

int32_t SetCurrentThreadAffinity(uint64_t* previous, uint64_t mask) {
  const uint64_t before = plat::SetThreadAffinityMask(mask);
  if (!before) return 0;
  if (previous) *previous = before;
  return 1;
}

void RestoreCurrentThreadAffinity(uint64_t saved) {
  if (saved) plat::SetThreadAffinityMask(saved);
}

Object* StartDragDropSession(int32_t pointerId, Element* source, int32_t flags) {
  if (!g_libraries || !g_libraries->startDragDropSession) return nullptr;
  return g_libraries->startDragDropSession(pointerId, source, flags);
}

TimerEventArgs::TimerEventArgs(EventManager* application) : EventArgs(kEventFrameTick, application) {
  Application::GetPerformanceCounter(&counter_);
  Application::GetPerformanceFrequency(&frequency_);
}

void Application::GetPerformanceCounter(int64_t* out) {
  // Milliseconds of the injectable clock, so that tests decide how time passes.
  if (out) *out = static_cast<int64_t>(plat::GetTickCount64());
}

void Application::GetPerformanceFrequency(int64_t* out) {
  if (out) *out = 1000;
}

Application::Application(void* instance, void* callerPointer, int32_t showCommand, void* classIcon)
    : instance_(instance),
      callerPointer_(callerPointer),
      showCommand_(showCommand),
      classIcon_(classIcon),
      imageLoader_(&callPool_) {
  callPool_.Init(256);
  g_application = this;
  SetApplicationServices(this);
  resources_ = new Resources;
  RegisterFrameworkWindowClass(instance_, classIcon_);
  renderThread_.CreateDevice();
  ResetTouchInputState();
  SetKeyboardInUse(false);     // a new application has seen no key yet
  RegisterTouchWindowClass();  // false when an earlier application registered it
  StartSecondThread();
}

Application::~Application() {
  EndSecondThread();
  ReleaseRef(resources_);
  ReleaseRef(softwareDevice_);
  if (g_application == this) {
    g_application = nullptr;
    SetApplicationServices(nullptr);
  }
}

void Application::Clear() {
  Ref<Application> self(this);
  if (frameTimer_ && host_) host_->KillFrameTimer(frameTimer_);
  frameTimer_ = 0;
  renderThread_.StopTimers();
  RemoveAllPreEventFilters();
  // Popups and their trackers.
  CancelPendingPopupSwitch();
  std::vector<Tracker*> open;
  open.swap(openPopups_);
  for (Tracker* t : open) Object::Dispose(t);
  std::vector<Tracker*> trackers;
  trackers.swap(trackers_);
  for (Tracker* t : trackers) t->Release();
  trackingUsers_ = 0;
  ReleasePopupHook();
  ReleaseRef(resources_);
  privateFonts_.reset();
  DropForwardedInput();
  // Drag sessions hold elements of the windows: they end first.
  if (const DragRouting* drag = GetDragRouting(); drag && drag->endAll) drag->endAll();
  // Windows: each window's own Clear removes it from the list.
  std::vector<Window*> windows(windows_.begin(), windows_.end());
  for (Window* w : windows) w->AddRef();
  for (Window* w : windows) Object::Dispose(w);
  for (Window* w : windows_) w->Release();
  windows_.clear();
  ReleaseRef(softwareDevice_);
  capture_.Clear();
  pressedOn_.Clear();
  mouseOver_.Clear();
  focus_.Clear();
  pressed_.Clear();
  // The double-click state names the last pressed element without holding it: the element goes with
  // the windows, and a later application's element made at its address must not finish its click.
  ResetDoubleClickState();
  clocks_.RemoveAll();
  queues_.Clear();
  Modal::Clear();
  // The windows took their touch children with them; the thread that owned them ends now.
  EndSecondThread();
  SetMessageWindowHost(nullptr);
  DropForwardedInput();
  host_ = nullptr;
  SetApplicationMessageHwnd(nullptr);
  ownHost_.reset();
  // The framework's registry goes after the application's own teardown, never inside it: the property
  // defaults are released while the pools still exist, then the pools.
  if (g_application == this) {
    g_application = nullptr;
    SetApplicationServices(nullptr);
  }
  ShutdownFramework();
  ClearGlobalRegistry();
}

Resources* Application::GetResources() {
  return AddRefed(resources_);
}

Resources* Application::SetResources(Resources* dictionary) {
  Resources* previous = resources_;
  if (dictionary == previous) return AddRefed(previous);
  resources_ = AddRefed(dictionary);
  ReapplyResources();
  return previous;
}

Object* Application::FindResource(const char* key) {
  if (!resources_) return nullptr;
  Object* out = nullptr;
  if (resources_->FindObject(key, &out)) return out;
  return resources_->Find(key);
}

void Application::ReapplyResources() {
  std::vector<Ref<Window>> windows(windows_.begin(), windows_.end());
  for (auto& w : windows)
    if (Ref<Element> root = Adopt(w->GetContent())) root->NotifyResourcesChangedTree();
}

Resources* Application::CreateResources() {
  return new (std::nothrow) Resources;
}

int32_t Application::LoadResourcesFile(const wchar_t* name) {
  Resources* loaded = nullptr;
  if (!LoadResourceMarkupFile(this, name, &loaded) || !loaded) {
    ReleaseRef(loaded);
    return 0;
  }
  Resources* previous = SetResources(loaded);
  loaded->Release();  // SetResources took its own reference
  ReleaseRef(previous);
  return 1;
}

int32_t Application::AddPrivateFontFile(const wchar_t* path) {
  if (!path || !path[0]) return 0;
  if (!privateFonts_) privateFonts_ = std::make_unique<std::vector<std::wstring>>();
  if (!plat::AddPrivateFontFile(plat::WideToUtf8(path))) return 0;
  privateFonts_->push_back(path);
  return 1;
}

IRenderDevice* Application::GetGdiplusDevice() {
  IRenderDevice* device = GetDefaultRenderDevice();
  if (device && dynamic_cast<SoftwareRenderDevice*>(device)) return device;
  if (!softwareDevice_) softwareDevice_ = new (std::nothrow) SoftwareRenderDevice;
  return softwareDevice_;
}

int32_t Application::NotifyDeviceLost() {
  IRenderDevice* device = GetDefaultRenderDevice();
  IDeviceLost* service = device ? device->GetDeviceLost() : nullptr;
  if (!service) return 0;
  service->NotifyLost();
  return 1;
}

ImageFileService* Application::GetImageFileLoader() const {
  return g_libraries && g_libraries->imageFileLoader ? g_libraries->imageFileLoader() : nullptr;
}

Object* Application::CreateClipboardSession() {
  return g_libraries && g_libraries->createClipboardSession ? g_libraries->createClipboardSession() : nullptr;
}

Object* Application::StartDragDrop(int32_t pointerId, Element* source, int32_t flags) {
  if (g_application != this) return nullptr;
  return StartDragDropSession(pointerId, source, flags);
}

void Application::UpdateAllWindowLayouts() {
  std::vector<Ref<Window>> windows(windows_.begin(), windows_.end());
  for (auto& w : windows) {
    if (Element* content = w->PeekContent()) content->InvalidateMeasure();
    w->UpdateLayout();
  }
}

int32_t Application::CreateWindowWithNativeParent(uint32_t style, uint32_t exStyle, const wchar_t* title,
                                                  int32_t x, int32_t y, int32_t width, int32_t height,
                                                  uint64_t parent, Window** out) {
  if (!out || g_application != this) return 0;
  *out = new (std::nothrow) Window(exStyle, style, title, x, y, width, height, nullptr, parent);
  if (*out) {
    (*out)->AddRef();
    windows_.push_back(*out);
    TakeMonitorScale(*out);
  }
  return 1;
}

int32_t Application::CreateWindow(uint32_t style, uint32_t exStyle, const wchar_t* title, int32_t x,
                                  int32_t y, int32_t width, int32_t height, Window* parent, Window** out) {
  if (!out) return 0;
  *out = new (std::nothrow) Window(exStyle, style, title, x, y, width, height, parent);
  if (*out) {
    (*out)->AddRef();
    windows_.push_back(*out);
    if (!parent) {
      TakeMonitorScale(*out);
    } else {
      renderThread_.UpdateMonitorInfo(GetOption(kOptionUnitScale) != 0, this);
    }
  }
  return 1;
}

void Application::TakeMonitorScale(Window* window) {
  plat::MonitorDesc m;
  if (window && window->GetHwnd() && plat::GetWindowSystem().GetMonitorOfWindow(window->GetHwnd(), &m))
    renderThread_.SetMonitorDpi(m.dpiX, m.dpiY);
  const double sx = renderThread_.GetScaleX(), sy = renderThread_.GetScaleY();
  renderThread_.UpdateMonitorInfo(GetOption(kOptionUnitScale) != 0, this);
  if (sx == renderThread_.GetScaleX() && sy == renderThread_.GetScaleY()) return;
  const std::vector<Window*> windows = windows_;
  for (Window* w : windows) {
    Ref<Window> hold(w);
    w->OnDisplayScaleChanged();
  }
}

void Application::RemoveWindow(Window* window) {
  auto it = std::find(windows_.begin(), windows_.end(), window);
  if (it == windows_.end()) return;
  windows_.erase(it);
  // The record is uncounted: the hover re-check must not reach a window that is gone.
  if (lastMouseMove_.window == window) lastMouseMove_ = MouseMoveRecord();
  window->Release();
}

Window* Application::FindWindowByHandle(const void* handle) const {
  if (!handle) return nullptr;
  for (Window* w : windows_)
    if (w->GetHwnd() && (w->GetHwnd() == handle || w->GetHwnd()->PeekHandle() == handle)) return w;
  return nullptr;
}

int32_t Application::CreateModal(Modal** out) {
  if (!out) return 0;
  *out = nullptr;
  Modal* inner = GetInnermostModal();
  if (!inner || !inner->IsRunning()) return 0;
  auto* loop = new (std::nothrow) Modal;
  if (!loop) return 0;
  inner->SetChildModal(loop);
  loop->SetParentModal(inner);
  *out = loop;
  return 1;
}

int32_t Application::SetOption(int32_t id, int32_t value) {
  const int32_t previous = GetOption(id);
  switch (id) {
    case kOptionTextRenderingHint:
      textRenderingHint_ = value;
      break;
    case kOptionMultisampleQuality:
      multisampleQuality_ = value;
      break;
    case kOptionTouchKeyboard:
      touchKeyboard_ = value;
      break;
    case kOptionMultisampleType:
      // Only 0 is accepted without asking a hardware device; the null and software devices have none.
      if (value == 0 || (GetDefaultRenderDevice() && GetDefaultRenderDevice()->IsHardware()))
        multisampleType_ = value;
      break;
    case kOptionSoftwareOnly:
      g_softwareOnly.store(value ? 1 : 0);
      break;
    default:
      if (const uint32_t bit = OptionBit(id)) {
        if (value)
          optionFlags_ |= bit;
        else
          optionFlags_ &= ~bit;
      }
      break;
  }
  if (id == kOptionUnitScale && value) renderThread_.SetScale(1.0, 1.0);
  return previous;
}

int32_t Application::GetOption(int32_t id) const {
  switch (id) {
    case kOptionTextRenderingHint:
      return textRenderingHint_;
    case kOptionMultisampleType:
      return multisampleType_;
    case kOptionMultisampleQuality:
      return multisampleQuality_;
    case kOptionTouchKeyboard:
      return touchKeyboard_;
    case kOptionSoftwareOnly:
      return g_softwareOnly.load();
    default: {
      const uint32_t bit = OptionBit(id);
      return bit && (optionFlags_ & bit) ? 1 : 0;
    }
  }
}

int32_t Application::IsTouchCaptured(const Element* e) const {
  return capture_.HasElement(e);
}

int32_t Application::IsMouseCaptured(const Element* e) const {
  Element* holder = capture_.GetElement(-1);
  return holder && (!e || holder == e) ? 1 : 0;
}

int32_t Application::GetCaptureEntry(Element** element, int32_t* pointer, int32_t index) const {
  if (index < 0) return 0;
  return capture_.GetEntry(element, pointer, static_cast<uint32_t>(index));
}

void Application::SetFocusedElement(Element* element) {
  if (!g_focusGuard || !g_focusChangeAllowed) return;
  g_focusGuard = 0;
  g_focusChangeAllowed = 0;
  if (!element)
    focus_.SetElement(0, nullptr);
  else if (element->GetFocusable())
    focus_.SetElement(0, element);
  g_focusChangeAllowed = 1;
  g_focusGuard = 1;
}

void Application::ForgetElement(const Element* element) {
  capture_.ForgetElement(element);
  pressedOn_.ForgetElement(element);
  mouseOver_.ForgetElement(element);
  focus_.ForgetElement(element);
  pressed_.ForgetElement(element);
  if (lastMouseMove_.window && !lastMouseMove_.window->IsAlive()) lastMouseMove_ = MouseMoveRecord();
}

int32_t Application::PreFilterEvent(EventArgs* args) {
  if (preFilters_.IsEmpty()) return 0;
  auto wrapper = Make<PreEventsArgs>(this, args);
  preFilters_.Walk(nullptr, wrapper.Get(), [&] { return wrapper->GetHandled() != 0; });
  return wrapper->GetResult();
}

// ---- System colours of selected text ----

uint32_t SetSysColorOverrideThread(uint32_t threadId) {
  return g_overrideThread.exchange(threadId);
}

uint32_t GetSysColorOverride(int32_t index) {
  constexpr int32_t kColorHighlight = 13;
  constexpr int32_t kColorHighlightText = 14;
  const uint32_t thread = g_overrideThread.load();
  if (thread != 0 && thread == plat::CurrentThreadId()) {
    if (index == kColorHighlight) return 0xFF00FF;
    if (index == kColorHighlightText) return 0xFF0000;
  }
  // The desktop's selection colours (0x00BBGGRR).
  if (index == kColorHighlight) return 0xD77800;
  if (index == kColorHighlightText) return 0xFFFFFF;
  return 0;
}

}  // namespace PubQuillon
