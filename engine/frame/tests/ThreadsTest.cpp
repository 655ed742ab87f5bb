// Handles on separate threads, as the engine allows: three handles each load styles of their own,
// install faces and retouch on their own thread while a fourth thread switches the process-wide log
// and clock hooks. Each handle must only ever see its own style name; under the thread sanitizer
// (the "tsan" preset) the run must report no race.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/KarvexFace.h"

namespace {

constexpr int32_t kWidth = 96, kHeight = 96;

std::atomic<int> gLines{0};
std::atomic<int> gTicks{0};
void CountLine(const char*) {
  gLines.fetch_add(1, std::memory_order_relaxed);
}
void OtherLine(const char* text) {
  if (text && text[0]) gLines.fetch_add(1, std::memory_order_relaxed);
}
int32_t Clock() {
  return gTicks.fetch_add(1, std::memory_order_relaxed);
}

// A template naming itself and enabling skin softening and eye brightening.
std::vector<uint8_t> NamedStyle(const std::string& name) {
  std::vector<uint8_t> t;
  auto word = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) t.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  word(29), word(static_cast<uint32_t>(name.size()));
  t.insert(t.end(), name.begin(), name.end());
  for (uint32_t type : {9u, 3u}) word(type), word(1), word(60), word(0), word(0), word(0);
  return t;
}

// One handle's life on one thread; the number of times it saw a name that was not its own.
int RunHandle(int index, std::atomic<bool>* failed) {
  std::vector<uint8_t> pixels(static_cast<size_t>(2 * kWidth) * kHeight);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<uint8_t>(i % 2 ? 128 : 60 + (i / 7) % 120);
  KVX_Image image{};
  image.format = KVX_FMT_YUYV;
  image.width = kWidth;
  image.height = kHeight;
  image.plane[0] = pixels.data();
  image.pitch[0] = 2 * kWidth;
  std::vector<uint8_t> out(pixels.size());
  KVX_Image destination = image;
  destination.plane[0] = out.data();

  KVX_Handle* h = nullptr;
  if (KVX_Create(nullptr, nullptr, &h) != KVX_OK) {
    failed->store(true);
    return 0;
  }
  int foreign = 0;
  for (int round = 0; round < 4; ++round) {
    const std::string name = "Style " + std::to_string(index) + "." + std::to_string(round);
    const std::vector<uint8_t> style = NamedStyle(name);
    KVX_ParamTable table;
    if (KVX_LoadParamFromConfig(h, &table, style.data(), static_cast<int>(style.size())) != KVX_OK)
      failed->store(true);
    for (int read = 0; read < 2000; ++read) {
      const KVX_Version* v = KVX_GetConfigVersion(h);
      if (!v || name != v->version) ++foreign;
    }
    // The shared records read while the other handles are made and released.
    if (!KVX_GetOutlineVersion()->version[0] || !KVX_GetJuvenaVersion()->version[0]) failed->store(true);
    KVX_FaceRects faces{};
    faces.count = 1;
    faces.rect[0] = {20, 20, 76, 76};
    if (KVX_ResetFaceInImage(h, &image, &faces, nullptr, nullptr, nullptr, 2) != KVX_OK) failed->store(true);
    const int rc = KVX_Process(h, &image, &table, nullptr, &destination, nullptr, nullptr);
    if (rc != KVX_OK && !(rc <= KVX_ERR_STEP_FAILED && rc >= KVX_ERR_STEP_FAILED_LAST)) failed->store(true);
  }
  KVX_Release(h);
  return foreign;
}

TEST(Threads, HandlesOnSeparateThreadsShareNothingWritable) {
  std::atomic<bool> failed{false};
  std::atomic<bool> done{false};
  std::atomic<int> foreign{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < 3; ++i) {
    workers.emplace_back([i, &failed, &foreign] { foreign += RunHandle(i, &failed); });
  }
  std::thread hooks([&done] {
    for (int n = 0; !done.load(); ++n) {
      KVX_SetPrintf(n % 3 == 0 ? CountLine : n % 3 == 1 ? OtherLine : nullptr);
      KVX_SetTimer(n % 2 ? Clock : nullptr);
      std::this_thread::yield();
    }
  });
  for (std::thread& t : workers) t.join();
  done.store(true);
  hooks.join();
  // Whether a line met the counting hook while it was being switched depends on timing (a fast
  // build can finish every handle before the switcher has run); after the switching, one more
  // handle must reach the hook that is set.
  KVX_SetPrintf(CountLine);
  foreign += RunHandle(3, &failed);
  KVX_SetPrintf(nullptr);
  KVX_SetTimer(nullptr);
  EXPECT_FALSE(failed.load());
  EXPECT_EQ(foreign.load(), 0);
  EXPECT_GT(gLines.load(), 0);
}

}  // namespace
