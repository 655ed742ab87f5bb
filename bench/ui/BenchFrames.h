#pragma once
// What the UI benchmarks that measure frames share: an application drawing on the software device of
// a headless screen, a window showing a markup text, one frame of our frame pump's passes; and for the
// GTK4 peers (built with LUMETRIX_BENCH_GTK4) the process CPU clock, GTK's start on the cairo renderer,
// a store of numbered strings and waiting until its frame clock has painted.

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/NativeWindow.h"
#include "ui/core/ElementUpdateQueues.h"
#include "ui/markup/ElementFactories.h"
#include "ui/markup/MarkupFile.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/Application.h"
#include "ui/window/Element.h"
#include "ui/window/RenderDevice.h"
#include "ui/window/Window.h"

#ifdef LUMETRIX_BENCH_GTK4
#include <gtk/gtk.h>
#endif

namespace benchframes {

// The frame pump's passes: device service, layout until settled, drawing, layers, present.
inline void RunFrame(PubQuillon::Application* app) {
  PubQuillon::ElementUpdateQueues* q = app->GetElementUpdateQueues();
  app->GetRenderThread().ServiceDevice();
  for (int pass = 0; pass < 8 && q->RunUpdatePass(); ++pass) {
  }
  q->RunRenderPass();
  q->RunLayerPass();
  q->RunRenderPass();
}

struct SoftwareBench {
  plat::HeadlessWindowSystem screen{1280, 1024};
  PubQuillon::Application* app = nullptr;
  SoftwareBench() {
    plat::SetWindowSystem(&screen);
    PubQuillon::RenderThread::SetDeviceFactory(
        []() -> PubQuillon::IRenderDevice* { return new PubQuillon::SoftwareRenderDevice; });
    PubQuillon::InitMarkupFramework();
    app = PubQuillon::CreateApplication();
    app->SetOption(PubQuillon::kOptionUnitScale, 1);
  }
  ~SoftwareBench() {
    PubQuillon::Object::Dispose(app);
    PubQuillon::RenderThread::SetDeviceFactory(nullptr);
    plat::SetWindowSystem(nullptr);
  }
  SoftwareBench(const SoftwareBench&) = delete;
  SoftwareBench& operator=(const SoftwareBench&) = delete;
  // A window of the given size showing the markup; the element of the given name (no reference added).
  PubQuillon::Element* Open(const wchar_t* file, const char* markup, int32_t width, int32_t height,
                            const char* name, PubQuillon::Window** window) {
    app->CreateWindow(plat::WS_VISIBLE, 0, L"bench", 0, 0, width, height, nullptr, window);
    PubQuillon::MarkupFileLoader loader;
    PubQuillon::Element* root = nullptr;
    loader.LoadElementFile(file, &root, markup);
    (*window)->SetContent(root, 1);
    PubQuillon::Element* found = nullptr;
    root->FindName(name, &found);
    if (found) found->Release();  // the tree holds it
    root->Release();
    return found;
  }
};

#ifdef LUMETRIX_BENCH_GTK4

inline GListStore* MakeNumberStore(int32_t n) {
  GListStore* store = g_list_store_new(GTK_TYPE_STRING_OBJECT);
  std::vector<gpointer> objects;
  objects.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) objects.push_back(gtk_string_object_new(std::to_string(i).c_str()));
  g_list_store_splice(store, 0, 0, objects.data(), static_cast<guint>(n));
  for (gpointer o : objects) g_object_unref(o);
  return store;
}

inline double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline bool InitGtk() {
  setenv("GSK_RENDERER", "cairo", 0);
  return gtk_init_check();
}

// Counts the window's painted frames once connected to its frame clock.
inline void OnAfterPaint(GdkFrameClock*, gpointer paints) {
  ++*static_cast<int64_t*>(paints);
}

inline void CountPaints(GtkWidget* window, int64_t* paints) {
  g_signal_connect(gtk_widget_get_frame_clock(window), "after-paint", G_CALLBACK(OnAfterPaint), paints);
}

inline void WaitForPaint(const int64_t* paints) {
  const int64_t before = *paints;
  while (*paints == before) g_main_context_iteration(nullptr, TRUE);
}

inline void CloseGtkWindow(GtkWidget* window) {
  gtk_window_destroy(GTK_WINDOW(window));
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

#endif

}  // namespace benchframes
