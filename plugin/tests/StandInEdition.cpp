// A stand-in for the plug-in edition library, for tests of the filter module and the host program
// only: it exports the edition's class factory, and its Run inverts the image instead of opening the
// application. What it does is chosen by the environment:
//   LX_STANDIN_ACTION    "ok" (default), "cancel" (no result), "norows" (a result flag without rows)
//   LX_STANDIN_SETTINGS  folder where a confirmed run saves its settings file ("<n>.ini"), and where a
//                        replay notes the settings file it was given ("replayed.txt")
// A run with `interactive` 1 works on the display rows (bottom-up B, G, R), as the edition's window
// does; a replay (0) works on the source rows (R, G, B) and needs the settings file it is given.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plugin/PluginInterface.h"

namespace {

using MyApp::PluginExchangeRecord;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string Utf16Field(const char16_t* field) {
  std::string out;  // the tests use ASCII paths
  for (int i = 0; i < MyApp::kPluginPathCapacity && field[i]; ++i) out.push_back(static_cast<char>(field[i]));
  return out;
}

bool FileExists(const std::string& path) {
  FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

// The inverted image as the edition hands it back: top-down B, G, R rows padded to 4 bytes.
bool WriteInvertedResult(PluginExchangeRecord* r, bool fromDisplay) {
  const int64_t stride = MyApp::PluginRowStride(r->width);
  const int64_t bytes = MyApp::PluginBlockBytes(stride, r->height);
  if (bytes <= 0) return false;
  uint8_t* out = MyApp::PluginBlockAlloc(static_cast<size_t>(bytes));
  if (!out) return false;
  std::memset(out, 0, static_cast<size_t>(bytes));
  for (int64_t y = 0; y < r->height; ++y) {
    uint8_t* dst = out + y * stride;
    for (int32_t x = 0; x < r->width; ++x) {
      uint8_t bgr[3];
      if (fromDisplay) {
        const uint8_t* p = r->displayRows + (r->height - 1 - y) * int64_t{r->displayStride} + 3 * x;
        std::memcpy(bgr, p, 3);
      } else {
        const uint8_t* p = r->sourceRows + y * int64_t{r->sourceStride} + 3 * x;
        bgr[0] = p[2], bgr[1] = p[1], bgr[2] = p[0];
      }
      for (int k = 0; k < 3; ++k) dst[3 * x + k] = static_cast<uint8_t>(255 - bgr[k]);
    }
  }
  r->resultRows = out;
  r->resultWidth = r->width;
  r->resultHeight = r->height;
  r->resultStride = static_cast<int32_t>(stride);
  r->resultBytes = static_cast<int32_t>(bytes);
  return true;
}

void SaveSettings(PluginExchangeRecord* r) {
  const std::string folder = Env("LX_STANDIN_SETTINGS");
  if (folder.empty()) return;
  for (int n = 1; n < 1000; ++n) {
    const std::string path = folder + "/" + std::to_string(n) + ".ini";
    if (FileExists(path)) continue;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fputs("[CustomInfo]\nCustomName=LastPSDIY\n", f);
    std::fclose(f);
    if (path.size() >= MyApp::kPluginPathCapacity) return;
    std::memset(r->paramFilePath, 0, sizeof r->paramFilePath);
    for (size_t i = 0; i < path.size(); ++i) r->paramFilePath[i] = static_cast<char16_t>(path[i]);
    return;
  }
}

void StandInStartup(void*, PluginExchangeRecord* r) {
  const std::string action = Env("LX_STANDIN_ACTION");
  const bool interactive = r->interactive != 0;
  // The edition copies the display rows at once and gives them back.
  bool done = false;
  if (action == "cancel") {
    r->resultPresent = 0;
  } else if (action == "norows") {
    r->resultPresent = 1;
  } else if (interactive) {
    r->resultPresent = 1;
    done = r->displayRows && WriteInvertedResult(r, true);
    if (done) SaveSettings(r);
  } else {
    // A replay without its settings file ends with no result (the flag left at 0).
    const std::string settings = Utf16Field(r->paramFilePath);
    if (FileExists(settings) && r->sourceRows && WriteInvertedResult(r, false)) r->resultPresent = 1;
    // Which settings file the replay was given, for the tests to see.
    const std::string folder = Env("LX_STANDIN_SETTINGS");
    if (FILE* f = folder.empty() ? nullptr : std::fopen((folder + "/replayed.txt").c_str(), "wb")) {
      std::fputs(settings.c_str(), f);
      std::fclose(f);
    }
  }
  MyApp::PluginBlockFree(r->displayRows);
  r->displayRows = nullptr;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) MyApp::HRESULT MyDllGetClassObject(const plat::CLSID* clsid,
                                                                                     const plat::IID* iid,
                                                                                     void** out) {
  return MyApp::PluginGetClassObject(clsid, iid, out, nullptr, StandInStartup);
}

extern "C" __attribute__((visibility("default"))) MyApp::HRESULT MyDllCanUnloadNow() {
  return 0;
}
