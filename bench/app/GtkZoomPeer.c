/* The peer of the edit screen's zoom benchmark: a GTK4 window of the same size with a GtkPicture of the
 * same JPEG in a GtkScrolledWindow, zoomed through the same scales, one scale a frame, as the edit
 * screen's animation set them (read from a file, one number a line). Prints one line:
 *   load <ms> first-frame <ms> frames <n> interval-median <ms> interval-worst <ms> paint-median <ms> paint-worst <ms>
 * load: decoding the file into a texture; first-frame: from the start of the decode to the end of the
 * first frame that shows it; interval: between the ends of successive zoom frames; paint: from the frame
 * clock's layout phase to the end of its paint, per zoom frame. The renderer is GTK's choice or the one
 * GSK_RENDERER names (the benchmark runs it with "cairo" and with "gl").
 *
 * gtk_zoom_peer <photo.jpg> <scales.txt> <width> <height> */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

typedef struct {
  GtkWidget* window;
  GtkWidget* picture;
  int photoW, photoH;
  double* scales;
  int count, next;
  gint64 start, layoutAt, lastEnd;
  double firstFrame, load;
  double* intervals;
  double* paints;
  int measured;
  gboolean shown, done;
} Peer;

static int CompareDoubles(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

static void Spread(double* v, int n, double* median, double* worst) {
  *median = *worst = 0;
  if (n <= 0) return;
  qsort(v, (size_t)n, sizeof(double), CompareDoubles);
  *median = v[n / 2];
  *worst = v[n - 1];
}

static void OnLayout(GdkFrameClock* clock, Peer* p) {
  (void)clock;
  p->layoutAt = g_get_monotonic_time();
}

static void OnAfterPaint(GdkFrameClock* clock, Peer* p) {
  const gint64 now = g_get_monotonic_time();
  if (!p->shown) {
    p->shown = TRUE;
    p->firstFrame = (double)(now - p->start) / 1000.0;
    p->lastEnd = now;
  } else if (p->next > 0 && p->measured < p->count) {
    p->intervals[p->measured] = (double)(now - p->lastEnd) / 1000.0;
    p->paints[p->measured] = (double)(now - p->layoutAt) / 1000.0;
    p->measured++;
    p->lastEnd = now;
  }
  if (p->next < p->count) {
    const double s = p->scales[p->next++];
    gtk_widget_set_size_request(p->picture, (int)(p->photoW * s), (int)(p->photoH * s));
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_LAYOUT);
  } else if (p->measured >= p->count && !p->done) {
    p->done = TRUE;
    gtk_window_destroy(GTK_WINDOW(p->window));
  }
}

static void OnRealize(GtkWidget* window, Peer* p) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
  g_signal_connect(clock, "layout", G_CALLBACK(OnLayout), p);
  g_signal_connect(clock, "after-paint", G_CALLBACK(OnAfterPaint), p);
}

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  Peer p = {0};
  FILE* f = fopen(argv[2], "r");
  if (!f) return 2;
  p.scales = malloc(sizeof(double) * 4096);
  while (p.count < 4096 && fscanf(f, "%lf", &p.scales[p.count]) == 1) p.count++;
  fclose(f);
  p.intervals = calloc((size_t)p.count + 1, sizeof(double));
  p.paints = calloc((size_t)p.count + 1, sizeof(double));
  gtk_init();
  p.start = g_get_monotonic_time();
  GError* error = NULL;
  GdkTexture* texture = gdk_texture_new_from_filename(argv[1], &error);
  if (!texture) return 3;
  p.load = (double)(g_get_monotonic_time() - p.start) / 1000.0;
  p.photoW = gdk_texture_get_width(texture);
  p.photoH = gdk_texture_get_height(texture);
  p.window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(p.window), atoi(argv[3]), atoi(argv[4]));
  GtkWidget* scroller = gtk_scrolled_window_new();
  p.picture = gtk_picture_new_for_paintable(GDK_PAINTABLE(texture));
  gtk_picture_set_can_shrink(GTK_PICTURE(p.picture), TRUE);
  gtk_picture_set_content_fit(GTK_PICTURE(p.picture), GTK_CONTENT_FIT_FILL);
  gtk_widget_set_halign(p.picture, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(p.picture, GTK_ALIGN_CENTER);
  if (p.count > 0)
    gtk_widget_set_size_request(p.picture, (int)(p.photoW * p.scales[0]), (int)(p.photoH * p.scales[0]));
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), p.picture);
  gtk_window_set_child(GTK_WINDOW(p.window), scroller);
  g_signal_connect(p.window, "realize", G_CALLBACK(OnRealize), &p);
  gtk_window_present(GTK_WINDOW(p.window));
  const gint64 give_up = g_get_monotonic_time() + 120 * G_USEC_PER_SEC;
  while (!p.done && g_list_model_get_n_items(gtk_window_get_toplevels()) > 0 &&
         g_get_monotonic_time() < give_up)
    g_main_context_iteration(NULL, TRUE);
  double im, iw, pm, pw;
  Spread(p.intervals, p.measured, &im, &iw);
  Spread(p.paints, p.measured, &pm, &pw);
  printf(
      "load %.1f first-frame %.1f frames %d interval-median %.1f interval-worst %.1f paint-median %.1f "
      "paint-worst %.1f\n",
      p.load, p.firstFrame, p.measured, im, iw, pm, pw);
  g_object_unref(texture);
  return p.measured == p.count ? 0 : 1;
}
