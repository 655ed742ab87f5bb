// The encode path: caller rows to the encoder, converted in bands when the formats differ.

#include "codec/CodecEncode.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "codec/CodecMemory.h"

namespace {

constexpr int32_t kBandRows = 32;
constexpr int64_t kPipelinePixels = 1 << 20;

// Rounds up, so a plane that keeps one row in two still gets a row for an odd last one: 5 rows at
// factor 2 give 3.
int64_t CeilRows(int64_t rows, int64_t factor) {
  return (rows + factor - 1) / factor;
}

// Owns one allocation, so the early returns in CodecSessionWriteRows release the band memory
// without a cleanup call at each of them.
struct HeapBlock {
  uint8_t* data = nullptr;
  ~HeapBlock() { CodecMemFree(nullptr, data); }
};

// One band buffer's planes and pitches.
struct BandPlanes {
  uint8_t* planes[3];
  int32_t pitches[3];
};

// Converts bands [y, y + 32) on a thread of its own, one band ahead of the encoder, into two band
// buffers taken in turn: the encoder writes band k from one while band k + 1 is converted into the
// other. Each band is converted and written exactly as on one thread.
class BandPipeline {
 public:
  using Convert = CodecStatus (*)(void* context, int32_t y, int32_t k, const BandPlanes& buffer);
  // Copies the plane pointers but not the memory behind them. The buffers and the context must
  // stay alive until Stop has joined the thread.
  BandPipeline(int32_t rows, const BandPlanes buffers[2], Convert convert, void* context)
      : m_rows(rows), m_convert(convert), m_context(context) {
    m_buffers[0] = buffers[0];
    m_buffers[1] = buffers[1];
  }
  ~BandPipeline() { Stop(); }

  // False when no thread could be started (nothing was converted then).
  bool Start() {
    try {
      // A failed start is caught rather than passed on, because the caller can still convert every
      // band itself.
      m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }
  // Waits for band `index`; its status, and on success its buffer.
  CodecStatus Take(int32_t index, const BandPlanes** buffer) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Wakes for a ready band or for a failure. Readiness is tested first below, so when band 3
    // fails, bands 0 to 2 are still handed out and written, as on one thread.
    m_changed.wait(lock, [&] { return m_converted > index || m_status != CodecOk; });
    if (m_converted <= index) return m_status;
    *buffer = &m_buffers[index % 2];
    return CodecOk;
  }
  // The encoder is done with band `index`: its buffer may take the band after next.
  void Release(int32_t index) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_released = index + 1;
    m_changed.notify_all();
  }
  // Can be called twice: the destructor repeats it after an explicit call, and the joinable test
  // skips the second join. The flag is set under the mutex so a worker about to wait cannot miss
  // it.
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stopped = true;
      m_changed.notify_all();
    }
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  void Run() {
    int32_t index = 0;
    for (int32_t y = 0; y < m_rows; y += kBandRows, ++index) {
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Band 2 shares buffer 0 with band 0. With m_released at 0, 2 - 0 is not below 2 and the
        // worker waits; once band 0 is released, 2 - 1 lets it go on.
        m_changed.wait(lock, [&] { return m_stopped || index - m_released < 2; });
        if (m_stopped) return;
      }
      // Runs without the lock, so the encoder can take and release bands during a conversion.
      const CodecStatus status =
          m_convert(m_context, y, std::min(kBandRows, m_rows - y), m_buffers[index % 2]);
      std::lock_guard<std::mutex> lock(m_mutex);
      if (status != CodecOk) {
        // m_converted stays where it was, so Take reports this status only for the failed band and
        // those after it.
        m_status = status;
      } else {
        m_converted = index + 1;
      }
      m_changed.notify_all();
      if (status != CodecOk) return;
    }
  }

  const int32_t m_rows;
  const Convert m_convert;
  void* const m_context;
  BandPlanes m_buffers[2];
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int32_t m_converted = 0;  // bands ready
  int32_t m_released = 0;   // bands the encoder is done with
  CodecStatus m_status = CodecOk;
  bool m_stopped = false;
  std::thread m_thread;
};

}  // namespace

CodecStatus CodecSessionWriteNative(CodecSession* s, const uint8_t* const planes[3], const int32_t pitches[3],
                                    int32_t* rowCount) {
  if (s == nullptr || s->component == nullptr) return CodecBadArgument;
  CodecEncodeRowArgs args{planes, pitches, rowCount};
  return CodecSlotsOf(s->component)->Process(s->component, &args);
}

CodecStatus CodecSessionWriteRows(CodecSession* s, const uint8_t* const planes[3], const int32_t pitches[3],
                                  int32_t* rowCount) {
  if (s == nullptr || s->component == nullptr) return CodecBadArgument;
  if (planes == nullptr || pitches == nullptr || rowCount == nullptr || planes[0] == nullptr)
    return CodecBadArgument;
  const int32_t n = *rowCount;
  const int32_t width = s->rowWidth;
  if (n <= 0 || width <= 0) return CodecBadArgument;

  // Rows for an Index8 target also go to the encoder unconverted, even when the source code
  // differs.
  if (s->targetCode == s->sourceCode || s->targetCode == CodecPixelIndex8) {
    return CodecSessionWriteNative(s, planes, pitches, rowCount);
  }

  if (s->targetLayout[3] == 1 && s->sourceLayout[3] == 24) {
    // Rows of bits are padded to 4 bytes: a width of 33 gives (64 >> 5) * 4 = 8.
    const int32_t pitch = ((width + 31) >> 5) * 4;
    HeapBlock band;
    band.data = static_cast<uint8_t*>(CodecMemAlloc(nullptr, pitch * kBandRows));
    if (band.data == nullptr) return CodecNoMemory;
    for (int32_t y = 0; y < n; y += kBandRows) {
      const int32_t k = std::min(kBandRows, n - y);
      // Bits are only ever set below, so what the previous band left must be cleared first.
      std::memset(band.data, 0, static_cast<size_t>(pitch) * kBandRows);
      for (int32_t r = 0; r < k; ++r) {
        const uint8_t* px = planes[0] + static_cast<int64_t>(y + r) * pitches[0];
        uint8_t* bits = band.data + static_cast<int64_t>(r) * pitch;
        for (int32_t x = 0; x < width; ++x, px += 3) {
          // The weights add up to 257, which puts the threshold at mid-grey: grey 127 gives 32639
          // and stays 0, grey 128 gives 32896 and sets its bit. The leftmost pixel is the top bit,
          // so x = 10 sets 0x20 in byte 1.
          if (77 * px[0] + 151 * px[1] + 29 * px[2] >= 32768)
            bits[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
      }
      const uint8_t* const bandPlanes[3] = {band.data, nullptr, nullptr};
      const int32_t bandPitches[3] = {pitch, 0, 0};
      // Each band passes a count of its own, so the caller's *rowCount is not written when rows
      // are converted.
      int32_t count = k;
      const CodecStatus status = CodecSessionWriteNative(s, bandPlanes, bandPitches, &count);
      if (status != CodecOk) return status;
    }
    return CodecOk;
  }

  CodecConvertImageDesc target{s->targetCode, width, n, 0, nullptr};
  CodecConvertImageDesc source{s->sourceCode, width, n, 0, nullptr};
  CodecConvertOptions options{};
  options.interpolation = (width % 2 == 0 && n % 2 == 0) ? 2 : 1;
  CodecConverterHandle* handle = nullptr;
  CodecConverter* converter = nullptr;
  CodecStatus status = CodecConverterOpen(s->manager, &handle, &target, &source, &options, &converter);
  if (status != CodecOk) return status;

  const int32_t bits = std::max(1, s->targetLayout[3]);
  // Row bytes rounded up to a multiple of 16: 100 pixels of 24 bits are 300 bytes, and the pitch
  // becomes 304.
  const int64_t pitch0 = ((((static_cast<int64_t>(width) * bits + 7) >> 3) + 15) & ~15LL);
  const bool planar = s->targetLayout[2] == 3;
  const int32_t th = std::max(1, s->targetLayout[0]), tv = std::max(1, s->targetLayout[1]);
  const int64_t pitch12 = planar ? pitch0 / th : 0;
  const int64_t rows12 = planar ? CeilRows(kBandRows, tv) : 0;
  // Computed in 64 bits so the comparison with INT32_MAX below sees the true size. A larger size
  // leaves the block null and ends as CodecNoMemory.
  const int64_t bytes = pitch0 * kBandRows + 2 * pitch12 * rows12;
  // Images of many bands convert on a second thread beside the encoder, into a second buffer.
  const bool pipelined = n > 2 * kBandRows && width * static_cast<int64_t>(n) >= kPipelinePixels &&
                         std::thread::hardware_concurrency() > 1;
  const int buffers = pipelined ? 2 : 1;
  HeapBlock band;
  if (bytes * buffers <= INT32_MAX)
    band.data = static_cast<uint8_t*>(CodecMemAlloc(nullptr, static_cast<int32_t>(bytes * buffers)));
  if (band.data == nullptr) {
    CodecConverterClose(handle);
    return CodecNoMemory;
  }
  std::memset(band.data, 0, static_cast<size_t>(bytes * buffers));
  BandPlanes buffer[2] = {};
  for (int b = 0; b < buffers; ++b) {
    uint8_t* base = band.data + bytes * b;
    // Plane 0 comes first, then the two smaller planes back to back. Packed formats get null for
    // those two, which the conversion below tests.
    buffer[b] = {
        {base, planar ? base + pitch0 * kBandRows : nullptr,
         planar ? base + pitch0 * kBandRows + pitch12 * rows12 : nullptr},
        {static_cast<int32_t>(pitch0), static_cast<int32_t>(pitch12), static_cast<int32_t>(pitch12)}};
  }
  // The conversion is passed as a plain function pointer and so cannot capture; what it needs
  // travels here. The pipeline is declared later and destroyed earlier, so its thread never
  // outlives this.
  struct Context {
    CodecConverter* converter;
    const uint8_t* const* planes;
    const int32_t* pitches;
    int32_t width, tv;
    int64_t pitch0, pitch12;
  } context{converter, planes, pitches, width, tv, pitch0, pitch12};
  auto convert = [](void* c, int32_t y, int32_t k, const BandPlanes& into) {
    const Context& x = *static_cast<const Context*>(c);
    // Buffer planes taken so that row y is the buffer's first row.
    uint8_t* at[3] = {into.planes[0] - static_cast<int64_t>(y) * x.pitch0, nullptr, nullptr};
    for (int p = 1; p < 3; ++p) {
      if (into.planes[p] != nullptr) at[p] = into.planes[p] - static_cast<int64_t>(y / x.tv) * x.pitch12;
    }
    // The rectangle is in whole-image rows, which lets the source planes go in unshifted. For y =
    // 64 the converter writes at row 64, and the shifted target pointer makes that row 0 of the
    // buffer.
    const CodecRect rect{0, y, x.width, y + k};
    return CodecConverterRun(x.converter, at, &rect, into.pitches, x.planes, x.pitches);
  };
  auto write = [&](const BandPlanes& from, int32_t k) {
    const uint8_t* const out[3] = {from.planes[0], from.planes[1], from.planes[2]};
    int32_t count = k;
    return CodecSessionWriteNative(s, out, from.pitches, &count);
  };

  BandPipeline pipeline(n, buffer, convert, &context);
  if (pipelined && pipeline.Start()) {
    int32_t index = 0;
    // Steps by the same 32 rows as Run, so index and band height agree on both threads.
    for (int32_t y = 0; y < n && status == CodecOk; y += kBandRows, ++index) {
      const BandPlanes* ready = nullptr;
      status = pipeline.Take(index, &ready);
      if (status == CodecOk) status = write(*ready, std::min(kBandRows, n - y));
      // Also done after a failure; the loop then ends and Stop lets the worker go.
      pipeline.Release(index);
    }
    // The worker may still be converting the next band, so it must be joined before the converter
    // is closed.
    pipeline.Stop();
  } else {
    for (int32_t y = 0; y < n && status == CodecOk; y += kBandRows) {
      const int32_t k = std::min(kBandRows, n - y);
      // One buffer is enough here, since each band is written before the next is converted.
      status = convert(&context, y, k, buffer[0]);
      if (status == CodecOk) status = write(buffer[0], k);
    }
  }
  CodecConverterClose(handle);
  return status;
}
