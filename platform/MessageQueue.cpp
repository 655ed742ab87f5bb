#include "platform/MessageQueue.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <queue>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/Thread.h"

namespace plat {
namespace {

struct Queue;

// A message sent from another thread; the sender waits until `done`, which its own queue's mutex guards.
struct SentMessage {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  bool done = false;
  std::weak_ptr<Queue> sender;
};

struct TimerKey {
  HWND hwnd = nullptr;  // null for a thread timer
  UINT_PTR id = 0;
  bool operator<(const TimerKey& o) const { return hwnd != o.hwnd ? hwnd < o.hwnd : id < o.id; }
  bool operator==(const TimerKey& o) const { return hwnd == o.hwnd && id == o.id; }
};

struct TimerRecord {
  UINT elapseMs = USER_TIMER_MINIMUM;
  TIMERPROC proc = nullptr;
  uint64_t deadlineMs = 0;
  uint64_t generation = 0;  // matches the one live heap entry of this timer
};

// A heap entry is stale once its timer was killed or restarted (its generation moved on).
struct HeapEntry {
  uint64_t deadlineMs = 0;
  uint64_t generation = 0;
  TimerKey key;
  bool operator>(const HeapEntry& o) const {
    return deadlineMs != o.deadlineMs ? deadlineMs > o.deadlineMs : generation > o.generation;
  }
};

struct Queue {
  explicit Queue(uint32_t id) : threadId(id) {}
  const uint32_t threadId;

  std::mutex mutex;
  std::condition_variable changed;
  // Guarded by `mutex`:
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::map<TimerKey, TimerRecord> timers;
  std::priority_queue<HeapEntry, std::vector<HeapEntry>, std::greater<HeapEntry>> deadlines;
  uint64_t nextGeneration = 1;
  bool quit = false;
  int32_t quitCode = 0;
  bool alive = true;
  MessageSource* source = nullptr;

  // Called with `mutex` held whenever something arrives. The source is woken only from other threads:
  // the owning thread is not waiting in it while it posts, and looks at its queue before waiting again.
  void Notify() {
    changed.notify_all();
    if (source && CurrentThreadId() != threadId) source->Wake();
  }
};

struct WindowRecord {
  uint32_t threadId = 0;
  WNDPROC proc = nullptr;
  LONG_PTR userData = 0;
  HWND parent = nullptr;
  std::wstring className;
  std::wstring title;
  void* platformData = nullptr;
  bool destroying = false;
};

std::mutex g_queuesMutex;
std::unordered_map<uint32_t, std::shared_ptr<Queue>> g_queues;

std::mutex g_windowsMutex;
std::unordered_map<HWND, WindowRecord> g_windows;
std::map<std::wstring, WNDPROC> g_classes;
std::atomic<uintptr_t> g_nextHandle{0x10000};
std::atomic<UINT_PTR> g_nextThreadTimerId{0x7FF0};

thread_local uint32_t t_lastMessageTime = 0;
thread_local int t_inSendDepth = 0;

void CompleteSent(const std::shared_ptr<SentMessage>& sent, LRESULT result);

// Ends a thread's queue when the thread ends: senders waiting on it get 0, its windows go away.
struct QueueHolder {
  std::shared_ptr<Queue> queue;
  ~QueueHolder() {
    if (!queue) return;
    {
      std::lock_guard<std::mutex> g(g_queuesMutex);
      g_queues.erase(queue->threadId);
    }
    std::deque<std::shared_ptr<SentMessage>> orphans;
    {
      std::lock_guard<std::mutex> g(queue->mutex);
      queue->alive = false;
      queue->source = nullptr;
      orphans.swap(queue->sent);
    }
    for (auto& s : orphans) CompleteSent(s, 0);
    std::lock_guard<std::mutex> g(g_windowsMutex);
    std::erase_if(g_windows, [&](const auto& w) { return w.second.threadId == queue->threadId; });
  }
};
thread_local QueueHolder t_queue;

Queue& OwnQueue() {
  if (!t_queue.queue) {
    auto q = std::make_shared<Queue>(CurrentThreadId());
    std::lock_guard<std::mutex> g(g_queuesMutex);
    g_queues[q->threadId] = q;
    t_queue.queue = std::move(q);
  }
  return *t_queue.queue;
}

std::shared_ptr<Queue> QueueOfThread(uint32_t threadId) {
  if (threadId == CurrentThreadId()) {
    OwnQueue();
    return t_queue.queue;
  }
  std::lock_guard<std::mutex> g(g_queuesMutex);
  auto it = g_queues.find(threadId);
  return it == g_queues.end() ? nullptr : it->second;
}

uint32_t WindowThread(HWND hwnd) {
  std::lock_guard<std::mutex> g(g_windowsMutex);
  auto it = g_windows.find(hwnd);
  return it == g_windows.end() ? 0 : it->second.threadId;
}

WNDPROC WindowProc(HWND hwnd) {
  std::lock_guard<std::mutex> g(g_windowsMutex);
  auto it = g_windows.find(hwnd);
  return it == g_windows.end() ? nullptr : it->second.proc;
}

void CompleteSent(const std::shared_ptr<SentMessage>& sent, LRESULT result) {
  auto sender = sent->sender.lock();
  if (!sender) return;
  std::lock_guard<std::mutex> g(sender->mutex);
  sent->result = result;
  sent->done = true;
  sender->Notify();
}

// Runs every message sent to this thread from elsewhere, in the order they came.
void HandleSentMessages(Queue& q) {
  for (;;) {
    std::shared_ptr<SentMessage> s;
    {
      std::lock_guard<std::mutex> g(q.mutex);
      if (q.sent.empty()) return;
      s = std::move(q.sent.front());
      q.sent.pop_front();
    }
    LRESULT result = 0;
    if (WNDPROC proc = WindowProc(s->hwnd)) {
      ++t_inSendDepth;
      result = proc(s->hwnd, s->message, s->wParam, s->lParam);
      --t_inSendDepth;
    }
    CompleteSent(s, result);
  }
}

bool PassesFilter(HWND msgHwnd, UINT message, HWND filter, UINT minMessage, UINT maxMessage) {
  if (filter == HWND_THREAD_ONLY) {
    if (msgHwnd != nullptr) return false;
  } else if (filter != nullptr && msgHwnd != filter) {
    return false;
  }
  if (minMessage == 0 && maxMessage == 0) return true;
  return message >= minMessage && message <= maxMessage;
}

void PushDeadline(Queue& q, const TimerKey& key, TimerRecord& timer) {
  timer.generation = q.nextGeneration++;
  q.deadlines.push(HeapEntry{timer.deadlineMs, timer.generation, key});
}

// Drops stale entries off the top of the heap; the top is then the next live deadline.
const HeapEntry* NextDeadline(Queue& q) {
  while (!q.deadlines.empty()) {
    const HeapEntry& top = q.deadlines.top();
    auto it = q.timers.find(top.key);
    if (it != q.timers.end() && it->second.generation == top.generation) return &top;
    q.deadlines.pop();
  }
  return nullptr;
}

// The earliest due timer that passes the filters (mutex held).
std::map<TimerKey, TimerRecord>::iterator DueTimer(Queue& q, uint64_t now, HWND filter, UINT minMessage,
                                                   UINT maxMessage) {
  const HeapEntry* next = NextDeadline(q);
  if (!next || next->deadlineMs > now) return q.timers.end();
  if (PassesFilter(next->key.hwnd, WM_TIMER, filter, minMessage, maxMessage)) return q.timers.find(next->key);
  auto best = q.timers.end();
  for (auto it = q.timers.begin(); it != q.timers.end(); ++it) {
    if (it->second.deadlineMs > now) continue;
    if (!PassesFilter(it->first.hwnd, WM_TIMER, filter, minMessage, maxMessage)) continue;
    if (best == q.timers.end() || it->second.deadlineMs < best->second.deadlineMs) best = it;
  }
  return best;
}

// Takes the next message for the filters: sent messages are handled on the way, then posted ones, then
// WM_QUIT, then a due timer. With `wait` it blocks until one comes; without it returns false at once.
bool TakeMessage(MSG* out, HWND filter, UINT minMessage, UINT maxMessage, bool remove, bool wait) {
  Queue& q = OwnQueue();
  bool pumped = false;
  for (;;) {
    HandleSentMessages(q);
    std::unique_lock<std::mutex> lock(q.mutex);
    if (!q.sent.empty()) continue;

    auto posted = std::find_if(q.posted.begin(), q.posted.end(), [&](const MSG& m) {
      return PassesFilter(m.hwnd, m.message, filter, minMessage, maxMessage);
    });
    if (posted != q.posted.end()) {
      *out = *posted;
      if (remove) q.posted.erase(posted);
      t_lastMessageTime = out->time;
      return true;
    }
    if (q.quit) {
      *out = MSG{};
      out->message = WM_QUIT;
      out->wParam = static_cast<WPARAM>(static_cast<int64_t>(q.quitCode));
      out->time = GetTickCount();
      if (remove) q.quit = false;
      t_lastMessageTime = out->time;
      return true;
    }
    const uint64_t now = CurrentClock().NowMs();
    auto due = DueTimer(q, now, filter, minMessage, maxMessage);
    if (due != q.timers.end()) {
      *out = MSG{};
      out->hwnd = due->first.hwnd;
      out->message = WM_TIMER;
      out->wParam = due->first.id;
      out->lParam = static_cast<LPARAM>(reinterpret_cast<uintptr_t>(due->second.proc));
      out->time = static_cast<uint32_t>(now);
      if (remove) {
        due->second.deadlineMs = now + due->second.elapseMs;
        PushDeadline(q, due->first, due->second);
      }
      t_lastMessageTime = out->time;
      return true;
    }

    const HeapEntry* next = NextDeadline(q);
    MessageSource* source = q.source;
    if (source) {
      if (!wait && pumped) return false;
      uint32_t waitMs = 0;
      if (wait) {
        waitMs = INFINITE;
        if (next) waitMs = static_cast<uint32_t>(std::min<uint64_t>(next->deadlineMs - now, INFINITE - 1));
      }
      lock.unlock();
      source->Pump(waitMs);
      pumped = true;
      continue;
    }
    if (!wait) return false;
    if (next) {
      CurrentClock().WaitUntil(q.changed, lock, next->deadlineMs);
    } else {
      q.changed.wait(lock);
    }
  }
}

bool PostTo(const std::shared_ptr<Queue>& q, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!q) return false;
  MSG m;
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = GetTickCount();
  std::lock_guard<std::mutex> g(q->mutex);
  if (!q->alive) return false;
  q->posted.push_back(m);
  q->Notify();
  return true;
}

// Drops a destroyed window's timers and queued messages.
void ForgetWindowInQueue(HWND hwnd, uint32_t threadId) {
  auto q = QueueOfThread(threadId);
  if (!q) return;
  std::lock_guard<std::mutex> g(q->mutex);
  std::erase_if(q->posted, [&](const MSG& m) { return m.hwnd == hwnd; });
  std::erase_if(q->timers, [&](const auto& t) { return t.first.hwnd == hwnd; });
}

}  // namespace

// --- Window classes and handles --------------------------------------------------------------------

bool RegisterClassW(const wchar_t* className, WNDPROC proc) {
  if (!className || !*className || !proc) return false;
  std::lock_guard<std::mutex> g(g_windowsMutex);
  return g_classes.emplace(className, proc).second;
}

bool UnregisterClassW(const wchar_t* className) {
  if (!className) return false;
  std::lock_guard<std::mutex> g(g_windowsMutex);
  return g_classes.erase(className) > 0;
}

HWND CreateWindowExW(uint32_t exStyle, const wchar_t* className, const wchar_t* windowName, uint32_t style,
                     int32_t x, int32_t y, int32_t width, int32_t height, HWND parent, void* /*menu*/,
                     void* /*instance*/, void* param) {
  if (!className || !*className) return nullptr;
  if (parent && parent != HWND_MESSAGE && !IsWindow(parent)) return nullptr;
  OwnQueue();
  const HWND hwnd = reinterpret_cast<HWND>(g_nextHandle.fetch_add(1));
  {
    std::lock_guard<std::mutex> g(g_windowsMutex);
    WindowRecord w;
    w.threadId = CurrentThreadId();
    auto cls = g_classes.find(className);
    w.proc = cls != g_classes.end() ? cls->second : &DefWindowProcW;
    w.parent = parent == HWND_MESSAGE ? nullptr : parent;
    w.className = className;
    if (windowName) w.title = windowName;
    g_windows.emplace(hwnd, std::move(w));
  }
  CREATESTRUCTW cs;
  cs.lpCreateParams = param;
  cs.hwndParent = parent;
  cs.style = style;
  cs.exStyle = exStyle;
  cs.x = x;
  cs.y = y;
  cs.cx = width;
  cs.cy = height;
  cs.lpszName = windowName;
  cs.lpszClass = className;
  const LPARAM csParam = static_cast<LPARAM>(reinterpret_cast<uintptr_t>(&cs));
  if (SendMessageW(hwnd, WM_NCCREATE, 0, csParam) == 0) {
    SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
    std::lock_guard<std::mutex> g(g_windowsMutex);
    g_windows.erase(hwnd);
    return nullptr;
  }
  if (SendMessageW(hwnd, WM_CREATE, 0, csParam) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  return hwnd;
}

bool DestroyWindow(HWND hwnd) {
  uint32_t threadId = 0;
  {
    std::lock_guard<std::mutex> g(g_windowsMutex);
    auto it = g_windows.find(hwnd);
    if (it == g_windows.end() || it->second.destroying) return false;
    if (it->second.threadId != CurrentThreadId()) return false;
    it->second.destroying = true;
    threadId = it->second.threadId;
  }
  SendMessageW(hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  {
    std::lock_guard<std::mutex> g(g_windowsMutex);
    for (const auto& [h, w] : g_windows) {
      if (w.parent == hwnd) children.push_back(h);
    }
  }
  for (HWND child : children) DestroyWindow(child);
  SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
  {
    std::lock_guard<std::mutex> g(g_windowsMutex);
    g_windows.erase(hwnd);
  }
  ForgetWindowInQueue(hwnd, threadId);
  return true;
}

bool IsWindow(HWND hwnd) {
  std::lock_guard<std::mutex> g(g_windowsMutex);
  return g_windows.count(hwnd) > 0;
}

uint32_t GetWindowThreadProcessId(HWND hwnd, uint32_t* processId) {
  const uint32_t thread = WindowThread(hwnd);
  if (processId) *processId = thread ? CurrentProcessId() : 0;
  return thread;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int32_t index) {
  std::lock_guard<std::mutex> g(g_windowsMutex);
  auto it = g_windows.find(hwnd);
  if (it == g_windows.end()) return 0;
  if (index == GWLP_USERDATA) return it->second.userData;
  if (index == GWLP_WNDPROC) return static_cast<LONG_PTR>(reinterpret_cast<uintptr_t>(it->second.proc));
  return 0;
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int32_t index, LONG_PTR value) {
  std::lock_guard<std::mutex> g(g_windowsMutex);
  auto it = g_windows.find(hwnd);
  if (it == g_windows.end()) return 0;
  if (index == GWLP_USERDATA) return std::exchange(it->second.userData, value);
  if (index == GWLP_WNDPROC) {
    if (value == 0) return 0;
    const WNDPROC proc = reinterpret_cast<WNDPROC>(static_cast<uintptr_t>(value));
    return static_cast<LONG_PTR>(reinterpret_cast<uintptr_t>(std::exchange(it->second.proc, proc)));
  }
  return 0;
}

HWND GetParent(HWND hwnd) {
  std::lock_guard<std::mutex> g(g_windowsMutex);
  auto it = g_windows.find(hwnd);
  return it == g_windows.end() ? nullptr : it->second.parent;
}

std::wstring GetClassNameW(HWND hwnd) {
  std::lock_guard<std::mutex> g(g_windowsMutex);
  auto it = g_windows.find(hwnd);
  return it == g_windows.end() ? std::wstring() : it->second.className;
}

std::wstring GetWindowTextW(HWND hwnd) {
  std::lock_guard<std::mutex> g(g_windowsMutex);
  auto it = g_windows.find(hwnd);
  return it == g_windows.end() ? std::wstring() : it->second.title;
}

HWND FindWindowW(const wchar_t* className, const wchar_t* windowName) {
  std::lock_guard<std::mutex> g(g_windowsMutex);
  HWND found = nullptr;
  for (const auto& [h, w] : g_windows) {
    if (w.destroying) continue;
    if (className && w.className != className) continue;
    if (windowName && w.title != windowName) continue;
    if (!found || h < found) found = h;  // the oldest handle, so the answer does not depend on hashing
  }
  return found;
}

bool SetWindowPlatformData(HWND hwnd, void* data) {
  std::lock_guard<std::mutex> g(g_windowsMutex);
  auto it = g_windows.find(hwnd);
  if (it == g_windows.end()) return false;
  it->second.platformData = data;
  return true;
}

void* GetWindowPlatformData(HWND hwnd) {
  std::lock_guard<std::mutex> g(g_windowsMutex);
  auto it = g_windows.find(hwnd);
  return it == g_windows.end() ? nullptr : it->second.platformData;
}

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM /*wParam*/, LPARAM /*lParam*/) {
  if (message == WM_NCCREATE) return 1;
  if (message == WM_CLOSE) DestroyWindow(hwnd);
  return 0;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

// --- Messages --------------------------------------------------------------------------------------

bool PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!hwnd) return PostTo(QueueOfThread(CurrentThreadId()), nullptr, message, wParam, lParam);
  const uint32_t thread = WindowThread(hwnd);
  if (!thread) return false;
  return PostTo(QueueOfThread(thread), hwnd, message, wParam, lParam);
}

bool PostThreadMessageW(uint32_t threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  if (threadId == 0) return false;
  return PostTo(QueueOfThread(threadId), nullptr, message, wParam, lParam);
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const uint32_t thread = WindowThread(hwnd);
  if (!thread) return 0;
  if (thread == CurrentThreadId()) {
    WNDPROC proc = WindowProc(hwnd);
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
  }
  auto target = QueueOfThread(thread);
  if (!target) return 0;
  Queue& self = OwnQueue();
  auto sent = std::make_shared<SentMessage>();
  sent->hwnd = hwnd;
  sent->message = message;
  sent->wParam = wParam;
  sent->lParam = lParam;
  sent->sender = t_queue.queue;
  {
    std::lock_guard<std::mutex> g(target->mutex);
    if (!target->alive) return 0;
    target->sent.push_back(sent);
    target->Notify();
  }
  // While waiting, messages sent to this thread are handled, so two threads sending to each other
  // do not block each other.
  for (;;) {
    HandleSentMessages(self);
    std::unique_lock<std::mutex> lock(self.mutex);
    if (sent->done) return sent->result;
    if (!self.sent.empty()) continue;
    self.changed.wait(lock);
  }
}

int32_t GetMessageW(MSG* msg, HWND hwnd, UINT minMessage, UINT maxMessage) {
  if (!msg) return -1;
  if (hwnd && hwnd != HWND_THREAD_ONLY && !IsWindow(hwnd)) return -1;
  TakeMessage(msg, hwnd, minMessage, maxMessage, true, true);
  return msg->message == WM_QUIT ? 0 : 1;
}

bool PeekMessageW(MSG* msg, HWND hwnd, UINT minMessage, UINT maxMessage, UINT removeFlags) {
  if (!msg) return false;
  if (hwnd && hwnd != HWND_THREAD_ONLY && !IsWindow(hwnd)) return false;
  return TakeMessage(msg, hwnd, minMessage, maxMessage, (removeFlags & PM_REMOVE) != 0, false);
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    // Only a timer that still exists with that procedure is called: a forged WM_TIMER runs nothing.
    const TIMERPROC proc = reinterpret_cast<TIMERPROC>(static_cast<uintptr_t>(msg->lParam));
    bool live = false;
    {
      Queue& q = OwnQueue();
      std::lock_guard<std::mutex> g(q.mutex);
      auto it = q.timers.find(TimerKey{msg->hwnd, msg->wParam});
      live = it != q.timers.end() && it->second.proc == proc;
    }
    if (live) proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  if (WindowThread(msg->hwnd) != CurrentThreadId()) return 0;
  WNDPROC proc = WindowProc(msg->hwnd);
  return proc ? proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

bool TranslateMessage(const MSG* /*msg*/) {
  return false;
}

void PostQuitMessage(int32_t exitCode) {
  Queue& q = OwnQueue();
  std::lock_guard<std::mutex> g(q.mutex);
  q.quit = true;
  q.quitCode = exitCode;
  q.Notify();
}

uint32_t GetMessageTime() {
  return t_lastMessageTime;
}

bool InSendMessage() {
  return t_inSendDepth > 0;
}

// --- Window timers ---------------------------------------------------------------------------------

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  std::shared_ptr<Queue> q;
  TimerKey key{hwnd, id};
  if (hwnd) {
    if (id == 0) return 0;
    q = QueueOfThread(WindowThread(hwnd));
    if (!q) return 0;
  } else {
    OwnQueue();
    q = t_queue.queue;
  }
  std::lock_guard<std::mutex> g(q->mutex);
  if (!hwnd && (id == 0 || !q->timers.count(key))) {
    // A thread timer gets a fresh id unless an existing one of the caller's is restarted.
    do {
      key.id = g_nextThreadTimerId.fetch_add(1);
    } while (key.id == 0 || q->timers.count(key));
  }
  TimerRecord& timer = q->timers[key];
  timer.elapseMs = std::max(elapseMs, USER_TIMER_MINIMUM);
  timer.proc = proc;
  timer.deadlineMs = CurrentClock().NowMs() + timer.elapseMs;
  PushDeadline(*q, key, timer);
  q->Notify();
  return key.id;
}

bool KillTimer(HWND hwnd, UINT_PTR id) {
  std::shared_ptr<Queue> q = hwnd ? QueueOfThread(WindowThread(hwnd)) : QueueOfThread(CurrentThreadId());
  if (!q) return false;
  std::lock_guard<std::mutex> g(q->mutex);
  return q->timers.erase(TimerKey{hwnd, id}) > 0;
}

// --- Outside events --------------------------------------------------------------------------------

void SetMessageSource(MessageSource* source) {
  Queue& q = OwnQueue();
  std::lock_guard<std::mutex> g(q.mutex);
  q.source = source;
}

}  // namespace plat
