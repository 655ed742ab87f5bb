#pragma once
// A host document in an exchange record, for the edition's tests.

#include <cstring>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "plugin/PluginExchangeRecord.h"

namespace plugintest {

using MyApp::kPluginExchangeRecordSize;
using MyApp::PluginBlockAlloc;
using MyApp::PluginBlockFree;
using MyApp::PluginExchangeRecord;
using MyApp::PluginRowStride;

// A record as the filter module fills it: the source rows R, G, B top-down, the display rows the same
// pixels as a bottom-up B, G, R bitmap. Pixel (x, y) is (x * 10, y * 20, 7 + seed).
struct HostImage {
  PluginExchangeRecord record{};
  std::vector<uint8_t> source;
  HostImage(int32_t width, int32_t height, int32_t interactive, uint8_t seed = 0) {
    record.size = kPluginExchangeRecordSize;
    record.width = width;
    record.height = height;
    record.interactive = interactive;
    record.sourceStride = width * 3;
    source.resize(static_cast<size_t>(record.sourceStride) * height);
    const int32_t stride = static_cast<int32_t>(PluginRowStride(width));
    record.displayStride = stride;
    record.displayBytes = stride * height;
    record.displayRows = PluginBlockAlloc(static_cast<size_t>(record.displayBytes));
    std::memset(record.displayRows, 0, static_cast<size_t>(record.displayBytes));
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t rgb[3] = {static_cast<uint8_t>(x * 10), static_cast<uint8_t>(y * 20),
                                static_cast<uint8_t>(7 + seed)};
        std::memcpy(&source[static_cast<size_t>(y * record.sourceStride + 3 * x)], rgb, 3);
        uint8_t* d = record.displayRows + (height - 1 - y) * stride + 3 * x;
        d[0] = rgb[2], d[1] = rgb[1], d[2] = rgb[0];
      }
    record.sourceRows = source.data();
    record.sourceBytes = record.sourceStride * height;
  }
  ~HostImage() {
    PluginBlockFree(record.displayRows);
    PluginBlockFree(record.resultRows);
  }
};

inline void SetSettingsPath(PluginExchangeRecord* record, const std::string& path) {
  const std::u16string text = plat::Utf8ToUtf16(path);
  std::memset(record->paramFilePath, 0, sizeof record->paramFilePath);
  std::memcpy(record->paramFilePath, text.data(), text.size() * sizeof(char16_t));
}

}  // namespace plugintest
