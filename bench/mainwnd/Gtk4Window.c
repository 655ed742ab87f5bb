/* The GTK4 peer of the start-up benchmark: a maximised window in the main window's background colour,
 * the same as an application's start page would open; given a folder, it lists the folder's files and
 * shows the first of them (name order) in a picture, as the main window shows the first photo of an
 * opened folder. It runs until it is killed. */
#include <gtk/gtk.h>
#include <stdlib.h>
#include <string.h>

static char* g_folder = NULL;

static int CompareNames(const void* a, const void* b) {
  return strcmp(*(char* const*)a, *(char* const*)b);
}

static char* FirstFile(const char* folder) {
  GDir* dir = g_dir_open(folder, 0, NULL);
  if (!dir) return NULL;
  GPtrArray* names = g_ptr_array_new_with_free_func(g_free);
  const char* name;
  while ((name = g_dir_read_name(dir)) != NULL) g_ptr_array_add(names, g_strdup(name));
  g_dir_close(dir);
  char* first = NULL;
  if (names->len > 0) {
    qsort(names->pdata, names->len, sizeof(char*), CompareNames);
    first = g_build_filename(folder, (const char*)g_ptr_array_index(names, 0), NULL);
  }
  g_ptr_array_free(names, TRUE);
  return first;
}

static void Activate(GtkApplication* app, gpointer data) {
  (void)data;
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_title(GTK_WINDOW(window), "GTK4 peer");
  /* Without a window manager (the benchmark's Xvfb) maximising does nothing: the window takes the
   * monitor's size itself, as the main window takes the work area. */
  GListModel* monitors = gdk_display_get_monitors(gdk_display_get_default());
  GdkMonitor* monitor = GDK_MONITOR(g_list_model_get_item(monitors, 0));
  GdkRectangle area = {0, 0, 1088, 690};
  if (monitor) {
    gdk_monitor_get_geometry(monitor, &area);
    g_object_unref(monitor);
  }
  gtk_window_set_default_size(GTK_WINDOW(window), area.width, area.height);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window { background: #1f2024; }", -1);
  gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  if (g_folder) {
    char* first = FirstFile(g_folder);
    if (first) {
      GtkWidget* picture = gtk_picture_new_for_filename(first);
      gtk_window_set_child(GTK_WINDOW(window), picture);
      g_free(first);
    }
  }
  gtk_window_maximize(GTK_WINDOW(window));
  gtk_widget_show(window);
}

int main(int argc, char** argv) {
  if (argc > 1) g_folder = argv[1];
  GtkApplication* app = gtk_application_new(NULL, G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(Activate), NULL);
  char* args[] = {argv[0], NULL};
  const int status = g_application_run(G_APPLICATION(app), 1, args);
  g_object_unref(app);
  return status;
}
