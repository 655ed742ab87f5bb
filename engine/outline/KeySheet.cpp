#include "engine/outline/KeySheet.h"

#include <stddef.h>
#include <string.h>

#include <algorithm>

namespace {

constexpr int32_t kFixedHalf = 512;  // half a sample in 22.10 fixed point
constexpr int32_t kFixedShift = 10;

// The crop of the source and the sheet it becomes.
struct CropPlan {
  int32_t cx0, cy0;        // clamped top-left corner in the source
  int32_t cropW, cropH;    // crop size in source pixels
  int32_t sheetW, sheetH;  // S and T
  int64_t step;            // source pixels per sheet sample, 22.10
};

// Crop geometry: a square of twice the even face width centred on the face, cut back at the borders.
// False when the crop is empty or the sheet would not fit the caller's buffer.
bool PlanCrop(const Lineth_FaceBox& face, int32_t W, int32_t H, CropPlan* plan) {
  const int64_t evenW = static_cast<int64_t>(face.width) - face.width % 2;
  const int64_t half = evenW / 2;
  int64_t x0 = face.x - half;
  if (x0 & 1) x0 -= 1;
  const int64_t y0 = face.y - half;
  const int64_t right = std::min<int64_t>(x0 + 2 * evenW, W - 1);
  const int64_t bottom = std::min<int64_t>(y0 + 2 * evenW, H - 1);
  const int64_t cx0 = std::max<int64_t>(x0, 0), cy0 = std::max<int64_t>(y0, 0);
  const int64_t cropW = right - cx0, cropH = bottom - cy0;
  if (cropW <= 0 || cropH <= 0) return false;
  const int32_t S = face.width <= LINETH_SHEET_NARROW ? LINETH_SHEET_NARROW : LINETH_SHEET_WIDE;
  const int64_t T = cropH * S / cropW;
  if (T <= 0 || 2 * S * T > LINETH_SHEET_BUFFER_BYTES) return false;
  *plan = {static_cast<int32_t>(cx0),
           static_cast<int32_t>(cy0),
           static_cast<int32_t>(cropW),
           static_cast<int32_t>(cropH),
           S,
           static_cast<int32_t>(T),
           cropW * 1024 / S};
  return true;
}

// One source plane: base, row pitch, element size and the number of elements and rows it holds.
struct Plane {
  const uint8_t* base;
  int64_t pitch;
  int32_t elem;  // bytes per sampled element (1 for planes, 2 for packed pixels and chroma pairs)
  int32_t cols, rows;
};

// Checks a plane and fills in a pitch of 0 as tightly packed rows.
bool UsePlane(const uint8_t* base, int32_t pitch, int32_t elem, int32_t cols, int32_t rows, Plane* out) {
  if (!base || cols <= 0 || rows <= 0) return false;
  const int64_t rowBytes = static_cast<int64_t>(cols) * elem;
  const int64_t p = pitch == 0 ? rowBytes : pitch;
  if (p < rowBytes) return false;
  *out = {base, p, elem, cols, rows};
  return true;
}

// Sample positions of the nearest-neighbour rule with its half-sample offset: start + ((512 + j * step)
// >> shift), held inside the plane (the rule only reaches the plane's edge, never beyond, for a valid
// crop; the bound keeps odd sizes safe).
void SampleTable(int64_t start, int64_t step, int32_t shift, int32_t count, int32_t limit, int32_t* out) {
  for (int32_t j = 0; j < count; ++j) {
    const int64_t v = start + ((kFixedHalf + j * step) >> shift);
    out[j] = static_cast<int32_t>(std::clamp<int64_t>(v, 0, limit - 1));
  }
}

// Lineth_ResamplePlane and Lineth_SplitChromaPairs in one: gathers byte `offset` of the elements at
// the sampled positions of one plane.
void GatherPlane(const Plane& p, int32_t offset, int64_t startCol, int64_t startRow, int64_t step,
                 int32_t shift, int32_t cols, int32_t rows, uint8_t* dst, int32_t dstPitch, int32_t* colTab,
                 int32_t* rowTab) {
  SampleTable(startCol, step, shift, cols, p.cols, colTab);
  SampleTable(startRow, step, shift, rows, p.rows, rowTab);
  for (int32_t i = 0; i < rows; ++i) {
    const uint8_t* row = p.base + rowTab[i] * p.pitch + offset;
    uint8_t* d = dst + static_cast<ptrdiff_t>(i) * dstPitch;
    for (int32_t j = 0; j < cols; ++j) d[j] = row[static_cast<ptrdiff_t>(colTab[j]) * p.elem];
  }
}

// Packed sources (0x501 and 0x506): luma from byte 2x, chroma from the pair that holds x(2k).
void SplitPacked(const Plane& p, bool swapped, const CropPlan& c, uint8_t* luma, uint8_t* u, uint8_t* v,
                 int32_t* colTab, int32_t* rowTab) {
  const int32_t S = c.sheetW, T = c.sheetH, half = S / 2, pairs = p.cols / 2;
  GatherPlane(p, 0, c.cx0, c.cy0, c.step, kFixedShift, S, T, luma, S, colTab, rowTab);
  for (int32_t i = 0; i < T; ++i) {
    const uint8_t* row = p.base + rowTab[i] * p.pitch;
    uint8_t* l = luma + static_cast<ptrdiff_t>(i) * S;
    if (swapped) {
      // Y1 V Y0 U: the two lumas of each output pair are taken crosswise.
      for (int32_t k = 0; k < half; ++k) std::swap(l[2 * k], l[2 * k + 1]);
    }
    for (int32_t k = 0; k < half; ++k) {
      const ptrdiff_t pair = std::min(colTab[2 * k] / 2, pairs - 1) * 4;
      u[static_cast<ptrdiff_t>(i) * half + k] = row[pair + (swapped ? 3 : 1)];
      v[static_cast<ptrdiff_t>(i) * half + k] = row[pair + (swapped ? 1 : 3)];
    }
  }
}

// Lineth_PackYuyv.
void PackYuyv(const uint8_t* luma, const uint8_t* u, const uint8_t* v, int32_t S, int32_t T, uint8_t* sheet) {
  const int32_t half = S / 2;
  for (int32_t i = 0; i < T; ++i) {
    uint8_t* d = sheet + static_cast<ptrdiff_t>(i) * 2 * S;
    const uint8_t* l = luma + static_cast<ptrdiff_t>(i) * S;
    for (int32_t k = 0; k < half; ++k) {
      d[4 * k] = l[2 * k];
      d[4 * k + 1] = u[static_cast<ptrdiff_t>(i) * half + k];
      d[4 * k + 2] = l[2 * k + 1];
      d[4 * k + 3] = v[static_cast<ptrdiff_t>(i) * half + k];
    }
  }
}

// Quarter planes (half-height chroma) to full height: quarter row i serves sheet rows 2i and 2i + 1.
void DoubleRows(const uint8_t* quarter, int32_t half, int32_t T, uint8_t* full) {
  for (int32_t i = 0; i < T; ++i)
    memcpy(full + static_cast<ptrdiff_t>(i) * half, quarter + static_cast<ptrdiff_t>(i / 2) * half, half);
}

// Half-height chroma: the quarter plane holds (T + 1) / 2 rows. When T is odd the last sheet row has no
// sampled quarter row of its own and repeats the one above it (the edge row).
void FillOddQuarterRow(uint8_t* quarter, int32_t half, int32_t T) {
  if (T % 2 == 1 && T > 1)
    memcpy(quarter + static_cast<ptrdiff_t>(T / 2) * half, quarter + static_cast<ptrdiff_t>(T / 2 - 1) * half,
           half);
}

// A face lying on its side or upside down is cut from its upright frame: the source turned by the
// sheet's turn (codes 2, 3 and 4), so that the crop, its sampling grid and the face box in the sheet
// are those of the same photo standing upright and the fit sees the same sheet whatever the turn.
bool IsTurn(int32_t code) {
  return code == LINETH_TURN_90 || code == LINETH_TURN_270 || code == LINETH_TURN_180;
}

// The source pixel under upright-frame pixel (ux, uy) of a W x H source.
void UprightToSource(int32_t code, int32_t W, int32_t H, int32_t ux, int32_t uy, int32_t* sx, int32_t* sy) {
  switch (code) {
    case LINETH_TURN_90:  // source right -> sheet down
      *sx = uy, *sy = H - 1 - ux;
      break;
    case LINETH_TURN_270:  // source right -> sheet up
      *sx = W - 1 - uy, *sy = ux;
      break;
    default:  // half turn
      *sx = W - 1 - ux, *sy = H - 1 - uy;
      break;
  }
}

// The face box (exclusive on its right and bottom) in the upright frame.
Lineth_FaceBox UprightBox(int32_t code, int32_t W, int32_t H, const Lineth_FaceBox& f) {
  switch (code) {
    case LINETH_TURN_90:
      return {H - f.y - f.height, f.x, f.height, f.width};
    case LINETH_TURN_270:
      return {f.y, W - f.x - f.width, f.height, f.width};
    default:
      return {W - f.x - f.width, H - f.y - f.height, f.width, f.height};
  }
}

// The records of a sheet cut from the upright frame. The turn is about the sheet's origin, so the
// unturned sheet's points are the sheet's own negated along the turned axes; the crop record's
// division truncates toward zero on both signs, which makes every mapped point the source pixel
// under the upright frame's point (cx0 + size u / S, cy0 + size v / S) exactly.
void TurnedRecords(int32_t code, int32_t W, int32_t H, const CropPlan& c, Lineth_RotationRecord* rotation,
                   Lineth_CropRecord* crop) {
  const int32_t size = c.cropW, S = c.sheetW;
  switch (code) {
    case LINETH_TURN_90:
      *rotation = {0, 1, 0, -1, 0, 0};
      *crop = {c.cy0, H - 1 - c.cx0, size, S};
      break;
    case LINETH_TURN_270:
      *rotation = {0, -1, 0, 1, 0, 0};
      *crop = {W - 1 - c.cy0, c.cx0, size, S};
      break;
    default:
      *rotation = {-1, 0, 0, 0, -1, 0};
      *crop = {W - 1 - c.cx0, H - 1 - c.cy0, size, S};
      break;
  }
}

// One source pixel's luma and the chroma that covers it, in any of the builder's formats.
struct Yuv {
  uint8_t y, u, v;
};

Yuv FetchPixel(uint32_t format, const Plane& luma, const Plane& a, const Plane& b, int32_t x, int32_t y) {
  auto at = [](const Plane& p, int32_t col, int32_t row, int32_t byte) {
    col = std::min(col, p.cols - 1), row = std::min(row, p.rows - 1);
    return p.base[row * p.pitch + static_cast<ptrdiff_t>(col) * p.elem + byte];
  };
  switch (format) {
    case KVX_FMT_YUYV:
    case KVX_FMT_YVYU_SWAP: {
      // The pair that holds x (an odd width's last pixel has none of its own and takes the last pair).
      const uint8_t* row = luma.base + y * luma.pitch;
      const bool inPair = x / 2 < luma.cols / 2;
      const ptrdiff_t pair = static_cast<ptrdiff_t>(inPair ? x / 2 : luma.cols / 2 - 1) * 4;
      const int32_t second = inPair ? (x & 1) : 1;
      if (format == KVX_FMT_YUYV) return {row[pair + 2 * second], row[pair + 1], row[pair + 3]};
      // Pairs Y1 V Y0 U: the left pixel's luma is the third byte.
      return {row[pair + (second ? 0 : 2)], row[pair + 3], row[pair + 1]};
    }
    case KVX_FMT_I420:
      return {at(luma, x, y, 0), at(a, x / 2, y / 2, 0), at(b, x / 2, y / 2, 0)};
    case KVX_FMT_I422:
      return {at(luma, x, y, 0), at(a, x / 2, y, 0), at(b, x / 2, y, 0)};
    case KVX_FMT_NV12:
      return {at(luma, x, y, 0), at(a, x / 2, y / 2, 0), at(a, x / 2, y / 2, 1)};
    case KVX_FMT_NV21:
      return {at(luma, x, y, 0), at(a, x / 2, y / 2, 1), at(a, x / 2, y / 2, 0)};
    default:  // KVX_FMT_NV16
      return {at(luma, x, y, 0), at(a, x / 2, y, 0), at(a, x / 2, y, 1)};
  }
}

// The sheet's planes sampled from the upright frame by the nearest-neighbour rule: luma of every
// sample, chroma of each output pair from the pixel of its first sample.
void GatherTurned(int32_t code, uint32_t format, const Plane& luma, const Plane& a, const Plane& b, int32_t W,
                  int32_t H, const CropPlan& c, uint8_t* Y, uint8_t* U, uint8_t* V, int32_t* colTab,
                  int32_t* rowTab) {
  const bool quarter = code != LINETH_TURN_180;
  const int32_t S = c.sheetW, T = c.sheetH, half = S / 2;
  SampleTable(c.cx0, c.step, kFixedShift, S, quarter ? H : W, colTab);
  SampleTable(c.cy0, c.step, kFixedShift, T, quarter ? W : H, rowTab);
  for (int32_t i = 0; i < T; ++i)
    for (int32_t j = 0; j < S; ++j) {
      int32_t sx, sy;
      UprightToSource(code, W, H, colTab[j], rowTab[i], &sx, &sy);
      const Yuv p = FetchPixel(format, luma, a, b, sx, sy);
      Y[static_cast<ptrdiff_t>(i) * S + j] = p.y;
      if (j % 2 == 0) {
        U[static_cast<ptrdiff_t>(i) * half + j / 2] = p.u;
        V[static_cast<ptrdiff_t>(i) * half + j / 2] = p.v;
      }
    }
}

enum class Turn { k90, k270, k180 };

int32_t TurnSheet(Turn turn, const Lineth_SheetImage* src, Lineth_SheetImage* dst, int32_t cx, int32_t cy,
                  Lineth_RotationRecord* rotation) {
  if (!src || !dst) return -1;
  if (src->width != dst->width || src->height != dst->height || src->pitch != dst->pitch) return -2;
  if (!src->pixels || !dst->pixels) return -1;
  const int32_t S = src->width, T = src->height, pitch = src->pitch;
  memset(dst->pixels, 0, static_cast<size_t>(pitch) * T);
  for (int32_t y = 0; y < T; ++y) {
    uint8_t* d = dst->pixels + static_cast<ptrdiff_t>(y) * pitch;
    for (int32_t x = 0; x < S; ++x) {
      int32_t xs, ys;
      switch (turn) {
        case Turn::k90:
          xs = cx - cy + y, ys = cx + cy - x;
          break;
        case Turn::k270:
          xs = cx + cy - y, ys = cy - cx + x;
          break;
        default:
          xs = 2 * cx - x, ys = 2 * cy - y;
          break;
      }
      if (xs <= 0 || xs >= S || ys <= 0 || ys >= T) continue;
      const uint8_t* s = src->pixels + static_cast<ptrdiff_t>(ys) * pitch;
      d[2 * x] = s[2 * xs];
      if (turn == Turn::k180 || x % 2 == 0) {
        const ptrdiff_t dp = (x / 2) * 4, sp = (xs / 2) * 4;
        d[dp + 1] = s[sp + 1];
        d[dp + 3] = s[sp + 3];
      }
    }
  }
  if (rotation) {
    switch (turn) {
      case Turn::k90:
        *rotation = {0, 1, cx, -1, 0, cy};
        break;
      case Turn::k270:
        *rotation = {0, -1, cx, 1, 0, cy};
        break;
      default:
        *rotation = {-1, 0, cx, 0, -1, cy};
        break;
    }
  }
  return 0;
}

// Temporary buffers of one sheet, all from the manager and all returned by the destructor.
struct Temporaries {
  MemMgr* mgr;
  uint8_t* block[8] = {};
  int32_t count = 0;
  explicit Temporaries(MemMgr* m) : mgr(m) {}
  ~Temporaries() {
    for (int32_t i = count - 1; i >= 0; --i) MemFree(mgr, block[i]);
  }
  uint8_t* Take(int64_t bytes) {
    if (bytes <= 0 || bytes > 0x7FFFFFFF) return nullptr;
    uint8_t* p = static_cast<uint8_t*>(MemAlloc(mgr, static_cast<uint32_t>(bytes)));
    if (p) block[count++] = p;
    return p;
  }
};

}  // namespace

int32_t Lineth_RotateSheet90(const Lineth_SheetImage* src, Lineth_SheetImage* dst, int32_t cx, int32_t cy,
                             Lineth_RotationRecord* rotation) {
  return TurnSheet(Turn::k90, src, dst, cx, cy, rotation);
}
int32_t Lineth_RotateSheet270(const Lineth_SheetImage* src, Lineth_SheetImage* dst, int32_t cx, int32_t cy,
                              Lineth_RotationRecord* rotation) {
  return TurnSheet(Turn::k270, src, dst, cx, cy, rotation);
}
int32_t Lineth_RotateSheet180(const Lineth_SheetImage* src, Lineth_SheetImage* dst, int32_t cx, int32_t cy,
                              Lineth_RotationRecord* rotation) {
  return TurnSheet(Turn::k180, src, dst, cx, cy, rotation);
}

int32_t Lineth_MakeKeySheet(MemMgr* mgr, const KVX_Image* source, Lineth_SheetImage* sheet,
                            int32_t rotationCode, const Lineth_FaceBox* face, Lineth_FaceBox* faceInSheet,
                            Lineth_RotationRecord* rotation, Lineth_CropRecord* crop) {
  if (!source || !sheet || !sheet->pixels || !face || !faceInSheet || !rotation || !crop)
    return LINETH_ERR_MISSING;
  const int32_t W = source->width, H = source->height;
  if (W < 2 || H < 2) return LINETH_ERR_CONVERT;
  const uint32_t format = source->format;

  // The source planes, each addressed with its own pitch.
  Plane luma{}, chromaA{}, chromaB{};
  bool ok = false;
  switch (format) {
    case KVX_FMT_YUYV:
    case KVX_FMT_YVYU_SWAP:
      ok = UsePlane(source->plane[0], source->pitch[0], 2, W, H, &luma);
      break;
    case KVX_FMT_I420:
    case KVX_FMT_I422: {
      const int32_t ch = format == KVX_FMT_I420 ? H / 2 : H;
      ok = UsePlane(source->plane[0], source->pitch[0], 1, W, H, &luma) &&
           UsePlane(source->plane[1], source->pitch[1], 1, W / 2, ch, &chromaA) &&
           UsePlane(source->plane[2], source->pitch[2], 1, W / 2, ch, &chromaB);
      break;
    }
    case KVX_FMT_NV12:
    case KVX_FMT_NV21:
    case KVX_FMT_NV16: {
      const int32_t ch = format == KVX_FMT_NV16 ? H : H / 2;
      ok = UsePlane(source->plane[0], source->pitch[0], 1, W, H, &luma) &&
           UsePlane(source->plane[1], source->pitch[1], 2, W / 2, ch, &chromaA);
      break;
    }
    default:
      break;  // 0x604 and every other format: no conversion to the sheet
  }
  if (!ok) return LINETH_ERR_CONVERT;

  // A turned face is cut from its upright frame (the source turned, W and H swapped by a quarter turn).
  const bool turned = IsTurn(rotationCode);
  const bool quarter = turned && rotationCode != LINETH_TURN_180;
  const Lineth_FaceBox upright = turned ? UprightBox(rotationCode, W, H, *face) : *face;
  CropPlan c;
  if (!PlanCrop(upright, quarter ? H : W, quarter ? W : H, &c)) return LINETH_ERR_CONVERT;
  const int32_t S = c.sheetW, T = c.sheetH, half = S / 2, quarterRows = (T + 1) / 2;
  // Half-height chroma is sampled into quarter planes (the upright cut samples every pixel itself).
  const bool halfHeight =
      !turned && (format == KVX_FMT_I420 || format == KVX_FMT_NV12 || format == KVX_FMT_NV21);

  Temporaries tmp(mgr);
  uint8_t* packed = tmp.Take(2LL * S * T);
  uint8_t* Y = tmp.Take(static_cast<int64_t>(S) * T);
  uint8_t* U = tmp.Take(static_cast<int64_t>(half) * T);
  uint8_t* V = tmp.Take(static_cast<int64_t>(half) * T);
  uint8_t* qU = halfHeight ? tmp.Take(static_cast<int64_t>(half) * quarterRows) : nullptr;
  uint8_t* qV = halfHeight ? tmp.Take(static_cast<int64_t>(half) * quarterRows) : nullptr;
  // Index tables of the sampling rule: S columns, then T rows.
  int32_t* colTab = static_cast<int32_t*>(static_cast<void*>(tmp.Take(4LL * (S + T))));
  if (!packed || !Y || !U || !V || (halfHeight && (!qU || !qV)) || !colTab) return LINETH_ERR_NO_MEMORY;
  int32_t* rowTab = colTab + S;

  const int64_t step = c.step, step2 = 2 * c.step;
  if (turned) {
    GatherTurned(rotationCode, format, luma, chromaA, chromaB, W, H, c, Y, U, V, colTab, rowTab);
  } else {
    switch (format) {
      case KVX_FMT_YUYV:
      case KVX_FMT_YVYU_SWAP:
        SplitPacked(luma, format == KVX_FMT_YVYU_SWAP, c, Y, U, V, colTab, rowTab);
        break;
      case KVX_FMT_I420:
      case KVX_FMT_I422:
        GatherPlane(luma, 0, c.cx0, c.cy0, step, kFixedShift, S, T, Y, S, colTab, rowTab);
        if (format == KVX_FMT_I422) {
          GatherPlane(chromaA, 0, c.cx0 / 2, c.cy0, step, kFixedShift, half, T, U, half, colTab, rowTab);
          GatherPlane(chromaB, 0, c.cx0 / 2, c.cy0, step, kFixedShift, half, T, V, half, colTab, rowTab);
        } else {
          const int32_t sampled = std::max(1, T / 2);
          GatherPlane(chromaA, 0, c.cx0 / 2, c.cy0 / 2, step, kFixedShift, half, sampled, qU, half, colTab,
                      rowTab);
          GatherPlane(chromaB, 0, c.cx0 / 2, c.cy0 / 2, step, kFixedShift, half, sampled, qV, half, colTab,
                      rowTab);
        }
        break;
      default: {  // two-plane formats: chroma sampled by pairs with the doubled step
        GatherPlane(luma, 0, c.cx0, c.cy0, step, kFixedShift, S, T, Y, S, colTab, rowTab);
        const int32_t first = format == KVX_FMT_NV21 ? 1 : 0;  // byte of the pair that goes to U
        uint8_t* du = halfHeight ? qU : U;
        uint8_t* dv = halfHeight ? qV : V;
        const int32_t rows = halfHeight ? std::max(1, T / 2) : T;
        const int64_t startRow = halfHeight ? c.cy0 / 2 : c.cy0;
        GatherPlane(chromaA, first, c.cx0 / 2, startRow, step2, kFixedShift + 1, half, rows, du, half, colTab,
                    rowTab);
        GatherPlane(chromaA, 1 - first, c.cx0 / 2, startRow, step2, kFixedShift + 1, half, rows, dv, half,
                    colTab, rowTab);
        break;
      }
    }
  }
  if (halfHeight) {
    FillOddQuarterRow(qU, half, T);
    FillOddQuarterRow(qV, half, T);
    DoubleRows(qU, half, T, U);
    DoubleRows(qV, half, T, V);
  }
  PackYuyv(Y, U, V, S, T, packed);

  // Finishing: the sheet record, the face in the sheet, the turn and the crop record.
  const int64_t cropW = c.cropW;
  const Lineth_FaceBox box{static_cast<int32_t>((static_cast<int64_t>(upright.x) - c.cx0) * S / cropW),
                           static_cast<int32_t>((static_cast<int64_t>(upright.y) - c.cy0) * S / cropW),
                           static_cast<int32_t>(static_cast<int64_t>(S) * upright.width / cropW),
                           static_cast<int32_t>(static_cast<int64_t>(S) * upright.height / cropW)};
  memcpy(sheet->pixels, packed, static_cast<size_t>(2) * S * T);
  sheet->format = LINETH_FMT_YUYV;
  sheet->width = S;
  sheet->height = T;
  sheet->pitch = 2 * S;
  *faceInSheet = box;
  const int32_t cx = box.x + box.width / 2, cy = box.y + box.height / 2;
  if (turned) {
    TurnedRecords(rotationCode, W, H, c, rotation, crop);
    return LINETH_OK;
  }
  int32_t result = LINETH_OK;
  if (rotationCode == LINETH_TURN_NONE)
    *rotation = {1, 0, cx, 0, 1, cy};
  else
    result = LINETH_ERR_ROTATION;
  *crop = {c.cx0, c.cy0, c.cropW, S};
  return result;
}

void Lineth_UnrotatePoints(const int32_t in[95][2], int32_t out[95][2], const Lineth_RotationRecord* r) {
  for (int32_t i = 0; i < LINETH_OUTLINE_POINTS; ++i) {
    // 32-bit integer arithmetic that wraps like the sheet's int32 coordinates.
    const uint32_t dx = static_cast<uint32_t>(in[i][0]) - static_cast<uint32_t>(r->tx);
    const uint32_t dy = static_cast<uint32_t>(in[i][1]) - static_cast<uint32_t>(r->ty);
    const uint32_t a = static_cast<uint32_t>(r->a), b = static_cast<uint32_t>(r->b);
    out[i][0] = static_cast<int32_t>(dx * a + dy * b + static_cast<uint32_t>(r->tx));
    out[i][1] = static_cast<int32_t>(dy * a - dx * b + static_cast<uint32_t>(r->ty));
  }
}
