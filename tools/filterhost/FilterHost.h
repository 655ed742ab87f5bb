#pragma once
// A small image editor's side of the filter plug-in interface: it loads a filter module by its
// absolute path and runs the selectors on an image the way an editor does, with its handles, scratch
// buffers, 32-bit coordinates for big images, its screen rendering of rows, a selection mask, the
// descriptor registry and recorded actions. The program filterhost and the filter module's tests use it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugin/shell/FilterApi.h"
#include "tools/filterhost/FilterCatalog.h"

namespace filterhost {

// The editor's document: interleaved 8-bit planes (3: R, G, B; 4: R, G, B and transparency), rows
// width * planes bytes apart.
struct HostImage {
  int32_t width = 0;
  int32_t height = 0;
  int32_t planes = 3;
  int16_t mode = kModeRGBColor;
  std::vector<uint8_t> pixels;
};

// How the editor lays out what it delivers.
struct HostLayout {
  int32_t inRowPadding = 0;   // bytes past the row's 4-byte rounding, input rows
  int32_t outRowPadding = 0;  // the same for output rows
  bool bigDocument = false;   // offer 32-bit coordinates (always offered above 32,767 rows or columns)
  const std::vector<uint8_t>* mask = nullptr;  // selection, one byte a pixel, width apart; null: none
  std::string documentPath;                    // the document's file, empty when it has none
  int32_t screenWidth = 1920;
  int32_t screenHeight = 1080;
};

// What the editor keeps across runs and restarts.
struct HostState {
  std::string registeredPath;  // the filter's persistent descriptor ('Path', full path)
  std::string recordedName;    // the last recorded action's 'Path' (a file name)
};

enum class RunKind {
  Menu,    // the filter's menu command: parameters, then the run, recorded as an action
  Repeat,  // the editor's "repeat last filter": no parameters selector
  Replay,  // the recorded action played without its dialog
};

class FilterHost {
 public:
  FilterHost();
  ~FilterHost();
  FilterHost(const FilterHost&) = delete;
  FilterHost& operator=(const FilterHost&) = delete;

  // Loads the module (absolute path), reads its property list and binds the entry point it names;
  // false with a reason when it is no filter or lacks that entry point.
  bool Load(const std::string& modulePath, std::string* error);
  // One filter run on the image; the result code of the start selector (or of the first selector
  // that failed). The image holds the filter's output afterwards (its transparency is kept).
  int16_t Run(HostImage& image, RunKind kind, const HostLayout& layout = {});
  // Calls one selector directly (tests); the record is the host's current filter record.
  int16_t Call(int16_t selector);
  // The filter's about box (its menu item under the editor's Help menu), owned by the editor's X11
  // window when one is given; returns when the box has closed.
  int16_t About(uint64_t editorWindow = 0);

  HostState state;
  FilterListing filter;  // what the loaded module's resources say of it
  // What the last run did: selectors called, display tiles the module asked for, the host window's
  // enabled changes (0 disabled, 1 enabled).
  std::vector<int16_t> selectors;
  int32_t displayTiles = 0;
  std::vector<int32_t> windowEnabled;
  PSFilterRecord& record();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace filterhost
