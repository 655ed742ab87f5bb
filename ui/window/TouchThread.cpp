// The second UI-message thread and the touch child windows it owns: a child covers its framework
// window's client area, receives the window's pointer, touch and gesture input on this thread and posts
// it back to the window's queue (TouchWindowProc); paints go to the UI thread's message window.

#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

#include "ui/window/Application.h"
#include "ui/window/TouchInput.h"
#include "ui/window/Window.h"

namespace PubQuillon {
namespace {

std::atomic<plat::HWND> g_uiMessageHwnd{nullptr};

constexpr wchar_t kSecondThreadWindowClass[] = L"LumetrixSecondUiThreadWindow";
constexpr uint32_t kWsClipSiblings = 0x04000000u;
constexpr uint32_t kWsClipChildren = 0x02000000u;
constexpr int kAttempts = 100;
constexpr auto kAttemptWait = std::chrono::milliseconds(5);

// The second thread's message window: WM_USER+52 makes a touch child for the parent in wParam with the
// extended style in lParam. The thread's list of children is in the window's user data.
plat::LRESULT SecondThreadWindowProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam,
                                     plat::LPARAM lParam) {
  if (message == plat::WM_NCCREATE) return 1;
  if (message != kMessageCreateTouchWindow) return plat::DefWindowProcW(hwnd, message, wParam, lParam);
  const auto parent = reinterpret_cast<plat::HWND>(static_cast<uintptr_t>(wParam));
  if (!parent) return 0;
  const plat::HWND child =
      plat::CreateWindowExW(static_cast<uint32_t>(lParam), kTouchWindowClass, L"",
                            plat::WS_CHILD | plat::WS_VISIBLE | kWsClipSiblings | kWsClipChildren, 0, 0, 0, 0,
                            parent, nullptr, nullptr, nullptr);
  if (!child) return 0;
  plat::RegisterTouchWindow(child, 0);
  if (auto* children =
          reinterpret_cast<std::vector<plat::HWND>*>(plat::GetWindowLongPtrW(hwnd, plat::GWLP_USERDATA)))
    children->push_back(child);
  return static_cast<plat::LRESULT>(reinterpret_cast<uintptr_t>(child));
}

}  // namespace

plat::HWND GetApplicationMessageHwnd() {
  return g_uiMessageHwnd.load();
}

void SetApplicationMessageHwnd(plat::HWND hwnd) {
  g_uiMessageHwnd.store(hwnd);
}

void Application::SetMessageWindowHost(MessageWindowHost* host) {
  host_ = host ? host : ownHost_.get();
  SetApplicationMessageHwnd(host_ ? host_->GetWindowHandle() : nullptr);
}

void Application::DropForwardedInput() {
  // Forwarded input nobody will handle any more: the window references and blocks the messages carry.
  if (!host_) return;
  LoopMessage m;
  for (uint32_t message : {kMessageForwardedTouch, kMessageForwardedGesture})
    while (host_->TakeQueuedMessage(message, &m)) {
      if (auto* window = reinterpret_cast<Window*>(static_cast<uintptr_t>(m.wParam))) window->Release();
      std::free(reinterpret_cast<void*>(static_cast<uintptr_t>(m.lParam)));
    }
  while (host_->TakeQueuedMessage(kMessageTouchChildPaint, &m))
    if (m.wParam) std::free(reinterpret_cast<void*>(static_cast<uintptr_t>(m.lParam)));
}

void Application::StartSecondThread() {
  plat::RegisterClassW(kSecondThreadWindowClass, SecondThreadWindowProc);  // false when registered before
  secondThreadEnded_.store(false);
  try {
    secondThread_ = std::thread([this] { SecondThreadMain(); });
  } catch (const std::system_error&) {
    secondThreadEnded_.store(true);  // no touch children; windows take touch themselves
  }
}

void Application::SecondThreadMain() {
  std::vector<plat::HWND> children;
  const plat::HWND window = plat::CreateWindowExW(0, kSecondThreadWindowClass, L"", 0, 0, 0, 0, 0,
                                                  plat::HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (window) {
    plat::SetWindowLongPtrW(window, plat::GWLP_USERDATA, reinterpret_cast<plat::LONG_PTR>(&children));
    touchMessageWindow_.store(window);
    plat::MSG msg;
    while (plat::GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (msg.message == kMessageEndSecondThread) break;
      plat::TranslateMessage(&msg);
      plat::DispatchMessageW(&msg);
    }
    // Children whose windows did not end them go with the thread that owns them.
    for (plat::HWND child : children)
      if (plat::IsWindow(child)) plat::DestroyWindow(child);
    plat::SetWindowLongPtrW(window, plat::GWLP_USERDATA, 0);
    plat::DestroyWindow(window);
  }
  secondThreadEnded_.store(true);
}

void Application::EndSecondThread() {
  if (!secondThread_.joinable()) return;
  for (int i = 0; i < kAttempts; ++i) {
    if (const plat::HWND w = touchMessageWindow_.load()) {
      plat::PostMessageW(w, kMessageEndSecondThread, 0, 0);
      break;
    }
    if (secondThreadEnded_.load()) break;
    std::this_thread::sleep_for(kAttemptWait);
  }
  secondThread_.join();
  touchMessageWindow_.store(nullptr);
}

plat::HWND Application::CreateTouchWindow(plat::HWND parent, uint32_t exStyle) {
  for (int i = 0; i < kAttempts; ++i) {
    if (const plat::HWND w = touchMessageWindow_.load())
      return reinterpret_cast<plat::HWND>(static_cast<uintptr_t>(
          plat::SendMessageW(w, kMessageCreateTouchWindow, reinterpret_cast<uintptr_t>(parent),
                             static_cast<plat::LPARAM>(exStyle))));
    if (secondThreadEnded_.load()) return nullptr;
    std::this_thread::sleep_for(kAttemptWait);
  }
  return nullptr;
}

// ---- Window ----

void Window::RegisterForTouch() {
  if (!native_) return;
  const plat::HWND handle = native_->GetHandle();
  if (touchChildWanted_)
    if (Application* app = GetApplication())
      touchChild_ = app->CreateTouchWindow(handle, exStyle_ & plat::WS_EX_ACCEPTFILES);
  // Without a child (or when it could not be made) the window takes its touch input itself.
  if (!touchChild_) plat::RegisterTouchWindow(handle, 0);
}

void Window::DestroyTouchChild() {
  if (!touchChild_) return;
  // The child belongs to the second thread, which destroys it (its default handling of a close).
  plat::SendMessageW(touchChild_, plat::WM_CLOSE, 0, 0);
  touchChild_ = nullptr;
}

}  // namespace PubQuillon
