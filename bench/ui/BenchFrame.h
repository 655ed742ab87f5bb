#pragma once
// What the UI benchmarks share: the frame pump's passes on an application (device service, layout until
// settled, drawing, layers, present), and for the GTK4 peers the process CPU clock, GTK's start-up on
// the cairo renderer, a count of a window's painted frames to wait on, a scrollable view shown in a
// window of its own and a store of numbered strings; for our item views, a list that only counts.

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "ui/items/DataContainer.h"
#include "ui/window/Application.h"

#ifdef LUMETRIX_BENCH_GTK4
#include <gtk/gtk.h>
#endif

namespace benchframe {

// An item list of n items that holds no objects: the views only ask for the count. Not reference
// counted (it lives on the bench's stack).
class CountList : public PubQuillon::QulArray {
 public:
  explicit CountList(int32_t n) : n_(n) {}
  MyApp::HRESULT QueryInterface(plat::REFIID, void**) override { return plat::E_NOINTERFACE; }
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  int32_t GetCount() override { return n_; }
  MyApp::IUnknown* GetAt(int32_t) override { return nullptr; }
  void Grow() { ++n_; }

 private:
  int32_t n_;
};

inline void RunFrame(PubQuillon::Application* app) {
  PubQuillon::ElementUpdateQueues* q = app->GetElementUpdateQueues();
  app->GetRenderThread().ServiceDevice();
  for (int pass = 0; pass < 8 && q->RunUpdatePass(); ++pass) {
  }
  q->RunRenderPass();
  q->RunLayerPass();
  q->RunRenderPass();
}

#ifdef LUMETRIX_BENCH_GTK4

inline double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline bool InitGtk() {
  setenv("GSK_RENDERER", "cairo", 0);
  return gtk_init_check();
}

inline void OnAfterPaint(GdkFrameClock*, gpointer paints) {
  ++*static_cast<int64_t*>(paints);
}

// Counts the realised window's painted frames in *paints.
inline void CountPaints(GtkWidget* window, int64_t* paints) {
  g_signal_connect(gtk_widget_get_frame_clock(window), "after-paint", G_CALLBACK(OnAfterPaint), paints);
}

// Runs the main loop until the next frame has been painted.
inline void WaitForPaint(const int64_t* paints) {
  const int64_t before = *paints;
  while (*paints == before) g_main_context_iteration(nullptr, TRUE);
}

// Puts the view in a scrolled window in a new w x h window, shows it and waits for its first painted
// frame; the window's painted frames are counted in *paints.
inline GtkWidget* ShowScrolled(GtkWidget* view, int w, int h, int64_t* paints) {
  GtkWidget* scrolled = gtk_scrolled_window_new();
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), view);
  GtkWidget* window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), w, h);
  gtk_window_set_child(GTK_WINDOW(window), scrolled);
  gtk_widget_realize(window);
  CountPaints(window, paints);
  gtk_window_present(GTK_WINDOW(window));
  WaitForPaint(paints);
  return window;
}

inline void CloseWindow(GtkWidget* window) {
  gtk_window_destroy(GTK_WINDOW(window));
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

// A store of n string objects "0" to "n - 1".
inline GListStore* MakeStringStore(int32_t n) {
  GListStore* store = g_list_store_new(GTK_TYPE_STRING_OBJECT);
  std::vector<gpointer> objects;
  objects.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) objects.push_back(gtk_string_object_new(std::to_string(i).c_str()));
  g_list_store_splice(store, 0, 0, objects.data(), static_cast<guint>(n));
  for (gpointer o : objects) g_object_unref(o);
  return store;
}

#endif

}  // namespace benchframe
