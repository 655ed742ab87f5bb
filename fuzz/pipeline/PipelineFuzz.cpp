// Fuzzes the whole retouch pipeline through the exported interface: a style template and a makeup
// model (the shipped one with damage, or the input's bytes) go through KVX_Create, the template
// reader, the installation of a face with its 95-point outline on a small photo-like image and
// KVX_Process with whatever the template enables. Levels, colours, counts and models of every
// effect come from the input, so the sanitizers see every effect run with untrusted values.
//
// Input: byte 0 flags (bit 0: patch the shipped makeup model instead of using the input's bytes as
// the model; bit 1: enable every effect whatever the template says); bytes 1-2 the template's
// length n (little-endian); n template bytes; the rest is the makeup model, or with bit 0 a 4-byte
// offset and the bytes written into a copy of the shipped model there.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/KarvexFace.h"

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  fclose(f);
  return bytes;
}

// Files of the form 'G', width, height, bits, rows of Align4 bytes (as the template fuzzer's).
int Decode(MemMgr* mgr, const uint8_t* bytes, int length, uint8_t** pixels, int* width, int* height,
           int* bits) {
  if (length < 4 || bytes[0] != 'G') return 9;
  *width = bytes[1];
  *height = bytes[2];
  *bits = bytes[3];
  const int32_t rows = Align4(*width * (*bits / 8)) * *height;
  if (rows <= 0 || length - 4 < rows) return 8;
  *pixels = static_cast<uint8_t*>(MemAlloc(mgr, static_cast<uint32_t>(rows)));
  if (!*pixels) return 4;
  memcpy(*pixels, bytes + 4, static_cast<size_t>(rows));
  return 0;
}

// The sample portrait's hand-placed outline moved onto a small picture of a face-coloured oval with
// some texture, and the shipped makeup model.
struct Fixture {
  std::vector<uint8_t> makeup = ReadAll(LUMETRIX_SOURCE_DIR "/data/makeup_basic.dat");
  std::vector<KVX_Point> outline;
  KVX_Rect face{};
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;

  Fixture() {
    FILE* f = fopen(LUMETRIX_SOURCE_DIR "/testdata/engine/outline/grace_hopper.txt", "r");
    char line[256];
    while (f && fgets(line, sizeof(line), f)) {
      int x, y;
      if (line[0] != '#' && sscanf(line, "%d %d", &x, &y) == 2) outline.push_back({x, y});
    }
    if (f) fclose(f);
    if (outline.size() != KVX_OUTLINE_POINTS || makeup.empty()) {
      fprintf(stderr, "fixture files missing below %s\n", LUMETRIX_SOURCE_DIR);
      abort();
    }
    KVX_Rect r = {150, 120, 375, 345};  // the portrait's face
    int32_t minX = r.left, minY = r.top, maxX = r.right, maxY = r.bottom;
    for (const KVX_Point& p : outline) {
      minX = std::min(minX, p.x), minY = std::min(minY, p.y);
      maxX = std::max(maxX, p.x), maxY = std::max(maxY, p.y);
    }
    const int32_t dx = 16 - minX, dy = 16 - minY;
    for (KVX_Point& p : outline) p = {p.x + dx, p.y + dy};
    face = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    width = (maxX + dx + 16 + 1) & ~1;
    height = maxY + dy + 16;
    pixels.resize(static_cast<size_t>(2 * width) * height);
    const int32_t cx = (face.left + face.right) / 2, cy = (face.top + face.bottom) / 2;
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const int32_t ex = (x - cx) * 100 / (face.right - face.left),
                      ey = (y - cy) * 100 / (face.bottom - face.top);
        const bool skin = ex * ex + ey * ey < 2500;
        uint8_t* p = &pixels[static_cast<size_t>(y) * 2 * width + 2 * x];
        p[0] = static_cast<uint8_t>((skin ? 150 : 60) + ((x * 7 + y * 13) % 23));
        p[1] = static_cast<uint8_t>(x % 2 ? (skin ? 150 : 128) : (skin ? 110 : 128));
      }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fx;
  if (size < 3 || size > (1u << 20)) return 0;
  const uint8_t flags = data[0];
  const size_t styleLength = std::min<size_t>(data[1] | data[2] << 8, size - 3);
  // Exact-size copies: a read past either shows as a heap overflow.
  const std::vector<uint8_t> style(data + 3, data + 3 + styleLength);
  const uint8_t* rest = data + 3 + styleLength;
  const size_t restLength = size - 3 - styleLength;
  std::vector<uint8_t> makeup;
  if (flags & 1) {
    makeup = fx.makeup;
    if (restLength >= 4) {
      uint32_t offset;
      memcpy(&offset, rest, 4);
      const size_t at = offset % makeup.size();
      memcpy(makeup.data() + at, rest + 4, std::min(restLength - 4, makeup.size() - at));
    }
  } else {
    makeup.assign(rest, rest + restLength);
  }

  KVX_ModelData model = {nullptr, 0, makeup.empty() ? nullptr : makeup.data(),
                         static_cast<int32_t>(makeup.size()), Decode};
  KVX_Handle* h = nullptr;
  if (KVX_Create(nullptr, &model, &h) != KVX_OK) return 0;
  KVX_ParamTable table;
  memset(&table, 0, sizeof(table));
  if (KVX_LoadParamFromConfig(h, &table, style.data(), static_cast<int>(style.size())) == KVX_OK) {
    std::vector<uint8_t> source = fx.pixels, out(fx.pixels.size());
    KVX_Image image{};
    image.format = KVX_FMT_YUYV;
    image.width = fx.width;
    image.height = fx.height;
    image.plane[0] = source.data();
    image.pitch[0] = 2 * fx.width;
    KVX_Image destination = image;
    destination.plane[0] = out.data();
    KVX_FaceRects faces{};
    faces.count = 1;
    faces.rect[0] = fx.face;
    faces.roll[0] = 0;
    std::vector<KVX_Point> points = fx.outline;
    const KVX_OutlineRef outlines[1] = {{points.data(), KVX_OUTLINE_POINTS}};
    if (KVX_ResetFaceInImage(h, &image, &faces, outlines, nullptr, nullptr, 0) == KVX_OK) {
      if (flags & 2) {
        // Every status array of the table: 32 bytes at the offsets the header names.
        for (uint8_t* s : {table.deblemishStatus,     table.eyeBrightStatus,     table.depouchStatus,
                           table.teethWhiteStatus,    table.removeShineStatus,   table.skinSoftenStatus,
                           table.skinBrightStatus,    table.foundationStatus,    table.skinMendStatus,
                           table.skinColorStatus,     table.eyeBrowStatus,       table.eyeColorStatus,
                           table.contactLenStatus,    table.catchLightStatus,    table.eyeLinerStatus,
                           table.eyeLowerLinerStatus, table.eyeShadowStatus,     table.eyeLashStatus,
                           table.eyeLowerLashStatus,  table.blushStatus,         table.lipstickStatus,
                           table.lipTattoosStatus,    table.noseHighlightStatus, table.eyeEnlargmentStatus,
                           table.smileDefineStatus,   table.cheekLiftStatus,     table.slenderFaceStatus}) {
          KVX_Set_Status(s, KVX_STATUS_ENABLED, -1);
        }
      }
      KVX_Process(h, &image, &table, nullptr, &destination, nullptr, nullptr);
    }
  }
  KVX_Release(h);
  return 0;
}
