// Fuzzes the style-template reader: the input is loaded as a template twice on one handle (so that
// models of the first reading are replaced or linked again by the second), with the C heap (where
// the leak checker sees every block) or a small block manager (where allocations run out).
//
// Byte 0 picks the manager (bit 0) and whether the handle has a decoder (bit 1); the rest is the
// template. The decoder reads files of the form 'G', width, height, bits, rows of Align4 bytes.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "engine/KarvexFace.h"

namespace {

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  std::vector<uint8_t> arena;
  MemMgr* mgr = nullptr;
  if (data[0] & 1) {
    arena.resize(96 * 1024);
    mgr = MemMgrCreate(arena.data(), static_cast<int32_t>(arena.size()));
  }
  KVX_ModelData model = {};
  if (data[0] & 2) model.decode = Decode;
  KVX_Handle* handle = nullptr;
  if (KVX_Create(mgr, &model, &handle) != 0) return 0;
  // An exact-size copy: a read past the template's end is a heap overflow.
  std::vector<uint8_t> bytes(data + 1, data + size);
  KVX_ParamTable table;
  memset(&table, 0, sizeof(table));  // an empty template leaves the table untouched
  for (int pass = 0; pass < 2; ++pass) {
    const int r = KVX_LoadParamFromConfig(handle, &table, bytes.data(), static_cast<int>(bytes.size()));
    if (r == 0) {
      // Every model the table names must be a readable image.
      KVX_EffectModel* models[] = {
          table.eyeBrowModel,      table.eyeColorModel,      table.contactLenModel,
          table.catchLightModel,   table.eyeLinerUpperModel, table.eyeLinerLowerModel,
          table.eyeLashUpperModel, table.eyeLashLowerModel,  table.eyeShadowModel,
          table.blushModel,        table.lipTattoosModel};
      uint32_t sum = 0;
      for (KVX_EffectModel* m : models) {
        if (!m) continue;
        const int planes = m->planeCode == 51 ? 1 : m->planeCode - 16;
        if (planes < 1 || planes > 4) __builtin_trap();
        const int rowBytes = m->planeCode == 51 ? 3 * m->width : m->width;
        for (int p = 0; p < planes; ++p) {
          if (!m->plane[p] || m->pitch[p] < rowBytes) __builtin_trap();
          sum += m->plane[p][static_cast<size_t>(m->pitch[p]) * (m->height - 1) + rowBytes - 1];
        }
        if (memchr(m->name, 0, sizeof(m->name)) == nullptr) __builtin_trap();
        for (int i = 0; i < m->pointCount; ++i) sum += static_cast<uint32_t>(m->points[i].x);
      }
      if (table.blushColorCount > 4 || table.eyeShadowColorCount > 4) __builtin_trap();
      (void)sum;
    }
    if (memchr(KVX_GetConfigVersion(handle)->version, 0, 64) == nullptr) __builtin_trap();
  }
  KVX_Release(handle);
  return 0;
}
