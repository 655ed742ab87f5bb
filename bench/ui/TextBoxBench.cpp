// Keystroke to finished frame in a multi-line text box holding 10k and 100k characters (lines of about 70
// characters in words, the caret at the end): one typed character, then the update and render passes of a
// 640x480 headless window on the software device. Beside it GtkTextView with the same text in a
// 640x480 window: one character inserted at the cursor, then the view allocated (which validates the
// shown lines) and its picture snapshotted and drawn into a cairo image surface of the same size; GTK
// needs a display (Xvfb serves). Same run, same texts, Liberation Sans at 15 pixels on both sides.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/NativeWindow.h"
#include "ui/controls/Edit2.h"
#include "ui/controls/EditPresenter.h"
#include "ui/core/ElementUpdateQueues.h"
#include "ui/markup/ElementFactories.h"
#include "ui/markup/MarkupFile.h"
#include "ui/window/Application.h"
#include "ui/window/Window.h"

#ifdef LUMETRIX_BENCH_GTK4
#include <gtk/gtk.h>
#endif

namespace {

using namespace PubQuillon;

constexpr int32_t kWindowW = 640, kWindowH = 480;

// Words of a retouching log, a line feed after about every 70 characters.
std::wstring MakeText(size_t length) {
  static const wchar_t* const kWords[] = {L"face",   L"softened", L"brightened", L"eyes",  L"style",
                                          L"export", L"folder",   L"portrait",   L"skin",  L"smooth",
                                          L"the",    L"and",      L"every",      L"photo", L"warm"};
  std::wstring text;
  size_t line = 0, i = 0;
  while (text.size() < length) {
    const std::wstring word = kWords[(i * 7 + i / 3) % 15];
    ++i;
    text += word;
    line += word.size();
    if (line > 70) {
      text += L'\n';
      line = 0;
    } else {
      text += L' ';
      ++line;
    }
  }
  text.resize(length);
  return text;
}

void BM_OurTextBox(benchmark::State& state) {
  plat::HeadlessWindowSystem screen{1280, 1024};
  plat::SetWindowSystem(&screen);
  InitMarkupFramework();
  Application* app = CreateApplication();
  app->SetOption(kOptionUnitScale, 1);
  Window* window = nullptr;
  app->CreateWindow(plat::WS_VISIBLE, 0, L"text box", 0, 0, kWindowW, kWindowH, nullptr, &window);
  MarkupFileLoader loader;
  Element* raw = nullptr;
  loader.LoadElementFile(L"/tmp/textbox-bench.xml", &raw,
                         R"(<Edit2 FontFamily="Arial" FontSize="15" MultiLine="True" VAutoScroll="True">
                              <EditPresenter TextFore="#FF202020" TextBack="#FFFFFFFF"/>
                            </Edit2>)");
  auto* box = dynamic_cast<Edit2*>(raw);
  if (!box) {
    state.SkipWithError("the text box markup does not load");
    return;
  }
  window->SetContent(box, 1);
  box->Release();
  ElementUpdateQueues* q = app->GetElementUpdateQueues();
  auto settle = [&] {
    for (int pass = 0; pass < 6; ++pass) q->RunUpdatePass();
    q->RunRenderPass();
  };
  settle();
  box->SetText(MakeText(static_cast<size_t>(state.range(0))).c_str());
  app->SetFocusedElement(box);
  settle();
  for (auto _ : state) {
    screen.KeyDown(0, false, L'x');
    screen.PumpEvents();
    settle();
  }
  state.counters["chars"] = static_cast<double>(box->GetDisplayText().size());
  Object::Dispose(window);
  Object::Dispose(app);
  plat::SetWindowSystem(nullptr);
}

#ifdef LUMETRIX_BENCH_GTK4
void BM_GtkTextView(benchmark::State& state) {
  if (!gtk_init_check()) {
    state.SkipWithError("GTK4 finds no display");
    return;
  }
  GtkWidget* window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), kWindowW, kWindowH);
  GtkWidget* view = gtk_text_view_new();
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "textview { font: 15px \"Liberation Sans\"; }", -1);
  gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_window_set_child(GTK_WINDOW(window), view);
  gtk_window_present(GTK_WINDOW(window));
  const std::wstring wide = MakeText(static_cast<size_t>(state.range(0)));
  const std::string text(wide.begin(), wide.end());  // ASCII
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  gtk_text_buffer_set_text(buffer, text.c_str(), static_cast<int>(text.size()));
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(buffer, &end);
  gtk_text_buffer_place_cursor(buffer, &end);
  gtk_widget_grab_focus(view);
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWindowW, kWindowH);
  cairo_t* cr = cairo_create(surface);
  GdkPaintable* paintable = gtk_widget_paintable_new(view);
  for (auto _ : state) {
    gtk_text_buffer_insert_at_cursor(buffer, "x", 1);
    gtk_widget_allocate(view, kWindowW, kWindowH, -1, nullptr);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, kWindowW, kWindowH);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    if (node) {
      gsk_render_node_draw(node, cr);
      gsk_render_node_unref(node);
    }
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
  }
  state.counters["chars"] = static_cast<double>(gtk_text_buffer_get_char_count(buffer));
  g_object_unref(paintable);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  gtk_window_destroy(GTK_WINDOW(window));
  g_object_unref(css);
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}
#endif

}  // namespace

BENCHMARK(BM_OurTextBox)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
#ifdef LUMETRIX_BENCH_GTK4
BENCHMARK(BM_GtkTextView)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK_MAIN();
