#pragma once
// What the UI benchmarks share: the frame pump's passes on an application (device service, layout until
// settled, drawing, layers, present), and for the GTK4 peers the process CPU clock, GTK's start-up on
// the cairo renderer and a count of a window's painted frames to wait on.

#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "ui/window/Application.h"

#ifdef LUMETRIX_BENCH_GTK4
#include <gtk/gtk.h>
#endif

namespace benchframe {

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

#endif

}  // namespace benchframe
