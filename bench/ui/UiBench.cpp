// The window library's costs on the headless window system: the first layout of a tree of 1k and of
// 10k elements (a vertical stack of groups of leaves), one leaf's width changed and the tree laid out
// again, and calls posted to the UI thread from four threads per second beside a std::mutex + deque
// queue drained the same way.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/NativeWindow.h"
#include "ui/window/Application.h"
#include "ui/window/Element.h"
#include "ui/window/PostedCalls.h"
#include "ui/window/Window.h"

namespace {

using namespace PubQuillon;

// Children one under another, each as tall as it wants.
class StackPanel : public Element {
 public:
  DPOINT MeasureOverride(const DPOINT& available) override {
    double height = 0, width = 0;
    for (int32_t i = 0; i < GetChildCount(); ++i) {
      Element* c = GetChildAt(i);
      c->Measure(available.x, INFINITY);
      height += c->GetDesiredHeightWithMargin();
      width = std::max(width, c->GetDesiredWidthWithMargin());
    }
    return {width, height};
  }
  void ArrangeOverride(const DRect& rect) override {
    Element::ArrangeOverride(rect);
    double y = GetActualY();
    for (int32_t i = 0; i < GetChildCount(); ++i) {
      Element* c = GetChildAt(i);
      const double h = c->GetDesiredHeightWithMargin();
      c->Arrange(GetActualX(), y, GetActualX() + GetActualWidth(), y + h);
      y += h;
    }
  }
};

struct Bench {
  Bench() {
    plat::SetWindowSystem(&screen);
    app = CreateApplication();
    app->SetOption(kOptionUnitScale, 1);
    app->CreateWindow(plat::WS_VISIBLE, 0, L"bench", 100, 100, 400, 300, nullptr, &window);
  }
  ~Bench() {
    Object::Dispose(window);
    Object::Dispose(app);
    plat::SetWindowSystem(nullptr);
  }
  void Settle() {
    ElementUpdateQueues* q = app->GetElementUpdateQueues();
    for (int i = 0; i < 50; ++i) {
      q->RunUpdatePass();
      bool any = false;
      for (int k = 0; k < kQueueCount; ++k) any = any || q->GetQueueLength(k) > 0;
      if (!any) return;
    }
  }
  // A stack of about sqrt(n) groups of leaves, n elements in all; `leaf` gets one leaf.
  Element* BuildTree(int n, Element** leaf) {
    auto* root = new StackPanel;
    const int groups = static_cast<int>(std::sqrt(static_cast<double>(n)));
    int made = 1;
    for (int g = 0; g < groups && made < n; ++g) {
      auto* group = new StackPanel;
      ++made;
      const int leaves = (n - 1) / groups - 1;
      for (int i = 0; i < leaves && made < n; ++i, ++made) {
        auto* e = new Element;
        e->SetHeight(2);
        e->SetWidth(50 + i % 7);
        group->InsertChild(-1, e);
        if (leaf && !*leaf) *leaf = e;
        e->Release();  // the group holds it
      }
      root->InsertChild(-1, group);
      group->Release();
    }
    return root;
  }

  plat::HeadlessWindowSystem screen{1280, 1024};
  Application* app = nullptr;
  Window* window = nullptr;
};

Bench& TheBench() {
  static Bench bench;
  return bench;
}

void BM_FirstLayout(benchmark::State& state) {
  Bench& b = TheBench();
  for (auto _ : state) {
    state.PauseTiming();
    Element* root = b.BuildTree(static_cast<int>(state.range(0)), nullptr);
    state.ResumeTiming();
    b.window->SetContent(root, 1);
    b.Settle();
    state.PauseTiming();
    b.window->SetContent(nullptr, 1);
    b.Settle();
    Object::Dispose(root);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FirstLayout)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_RelayoutOneWidth(benchmark::State& state) {
  Bench& b = TheBench();
  Element* leaf = nullptr;
  Element* root = b.BuildTree(static_cast<int>(state.range(0)), &leaf);
  b.window->SetContent(root, 1);
  b.Settle();
  double width = 60;
  for (auto _ : state) {
    width = width == 60 ? 61 : 60;
    leaf->SetWidth(width);
    b.Settle();
  }
  if (leaf->GetActualWidth() != width) state.SkipWithError("the leaf was not laid out again");
  b.window->SetContent(nullptr, 1);
  b.Settle();
  Object::Dispose(root);
}
BENCHMARK(BM_RelayoutOneWidth)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

constexpr int kThreads = 4;
constexpr int kCallsPerThread = 20000;
std::atomic<int64_t> g_runs{0};

// Four threads post; the UI thread drains until every call ran.
void BM_PostedCallsFromFourThreads(benchmark::State& state) {
  Bench& b = TheBench();
  QulThread& thread = b.app->GetImageLoaderThread();
  auto* target = new Element;
  for (auto _ : state) {
    g_runs = 0;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
      posters.emplace_back([&thread, target, t] {
        for (int i = 0; i < kCallsPerThread; ++i) {
          const int payload[2] = {t, i};
          while (!thread.PostCall(
              target, [](Object*, int32_t, const void*) { ++g_runs; }, payload, sizeof payload)) {
            std::this_thread::yield();  // the node pool is full until the UI thread drains
          }
        }
      });
    while (g_runs.load() < kThreads * kCallsPerThread) thread.DrainPostedCalls();
    for (auto& p : posters) p.join();
  }
  state.SetItemsProcessed(state.iterations() * kThreads * kCallsPerThread);
  Object::Dispose(target);
}
BENCHMARK(BM_PostedCallsFromFourThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: the same calls through a std::mutex + std::deque, drained by swapping the deque out.
void BM_MutexDequeFromFourThreads(benchmark::State& state) {
  struct Call {
    void (*fn)(const int*);
    int payload[2];
  };
  std::mutex mutex;
  std::deque<Call> queue;
  for (auto _ : state) {
    g_runs = 0;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
      posters.emplace_back([&, t] {
        for (int i = 0; i < kCallsPerThread; ++i) {
          std::lock_guard<std::mutex> lock(mutex);
          queue.push_back({[](const int*) { ++g_runs; }, {t, i}});
        }
      });
    std::deque<Call> taken;
    while (g_runs.load() < kThreads * kCallsPerThread) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        taken.swap(queue);
      }
      for (const Call& c : taken) c.fn(c.payload);
      taken.clear();
    }
    for (auto& p : posters) p.join();
  }
  state.SetItemsProcessed(state.iterations() * kThreads * kCallsPerThread);
}
BENCHMARK(BM_MutexDequeFromFourThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
