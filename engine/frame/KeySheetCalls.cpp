// The key sheet of one face and the outline fitted on it.
//
// Faces rolled by a quarter turn go to the sheet builder as they are; other rolls are first turned
// upright into an 800 x 800 packed Y0 U Y1 V de-rotation image, and the inverse map takes the fitted
// points back to the input image. A head rolled between the detector's 30-degree steps is turned by
// the roll its eyes show on the first sheet, and the sheet is made again.
#include <cmath>
#include <cstring>

#include "engine/frame/Handle.h"
#include "engine/outline/OutlineFit.h"
#include "engine/outline/SheetKeys.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr int32_t kHalfSide = KVX_DEROTATION_SIDE / 2;

enum : uint8_t { kWhiteY = 255, kNeutralChroma = 128 };

// Rounds half away from zero, saturated to the int32 range (NaN gives 0).
int32_t RoundAway(float v) {
  if (!(v == v)) return 0;
  const float r = std::round(v);
  if (r >= 2147483520.0f) return INT32_MAX;
  if (r <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(r);
}

// Sheet rotation code of a quarter-turn roll; 0 for any other roll.
int32_t QuarterTurnCode(int32_t roll) {
  switch (roll) {
    case 0:
      return LINETH_TURN_NONE;
    case 90:
      return LINETH_TURN_90;
    case 180:
      return LINETH_TURN_180;
    case 270:
      return LINETH_TURN_270;
    default:
      return 0;
  }
}

struct Yuv {
  uint8_t y, u, v;
};

// One pixel's Y, U and V; the image is one KVX_CheckImage accepted.
Yuv FetchPixel(const KVX_Image& im, int32_t x, int32_t y) {
  auto at = [&](int plane, int32_t row, int64_t byte) {
    return im.plane[plane][static_cast<int64_t>(row) * im.pitch[plane] + byte];
  };
  const int64_t pair = 4 * static_cast<int64_t>(x / 2);
  const int64_t chroma = 2 * static_cast<int64_t>(x / 2);
  switch (im.format) {
    case KVX_FMT_YUYV:
      return {at(0, y, 2 * static_cast<int64_t>(x)), at(0, y, pair + 1), at(0, y, pair + 3)};
    case KVX_FMT_YVYU_SWAP:
      // Pairs Y1 V Y0 U: the left pixel's luma is the third byte, the right pixel's the first.
      return {at(0, y, pair + ((x & 1) ? 0 : 2)), at(0, y, pair + 3), at(0, y, pair + 1)};
    case KVX_FMT_I420:
      return {at(0, y, x), at(1, y / 2, x / 2), at(2, y / 2, x / 2)};
    case KVX_FMT_I422:
      return {at(0, y, x), at(1, y, x / 2), at(2, y, x / 2)};
    case KVX_FMT_I444:
      return {at(0, y, x), at(1, y, x), at(2, y, x)};
    case KVX_FMT_NV12:
      return {at(0, y, x), at(1, y / 2, chroma), at(1, y / 2, chroma + 1)};
    case KVX_FMT_NV21:
      return {at(0, y, x), at(1, y / 2, chroma + 1), at(1, y / 2, chroma)};
    default:  // KVX_FMT_NV16
      return {at(0, y, x), at(1, y, chroma), at(1, y, chroma + 1)};
  }
}

// The input pixel that de-rotation position (x', y') maps to, or white outside the image.
Yuv SampleAt(const KVX_Image& im, const float* m, int32_t xs, int32_t ys) {
  const float fx = static_cast<float>(xs), fy = static_cast<float>(ys);
  const int32_t x = RoundAway(m[0] * fx + m[1] * fy + m[2]);
  const int32_t y = RoundAway(m[3] * fx + m[4] * fy + m[5]);
  if (x < 0 || y < 0 || x >= im.width || y >= im.height) return {kWhiteY, kNeutralChroma, kNeutralChroma};
  return FetchPixel(im, x, y);
}

// Fills the de-rotation image pixel pair by pixel pair through the inverse map.
void ResampleToSheet(const KVX_Image& im, const float* inverse, uint8_t* out) {
  for (int32_t ys = 0; ys < KVX_DEROTATION_SIDE; ++ys) {
    uint8_t* row = out + static_cast<int64_t>(ys) * KVX_DEROTATION_PITCH;
    for (int32_t xs = 0; xs < KVX_DEROTATION_SIDE; xs += 2) {
      const Yuv p0 = SampleAt(im, inverse, xs, ys);
      const Yuv p1 = SampleAt(im, inverse, xs + 1, ys);
      row[2 * xs] = p0.y;
      row[2 * xs + 1] = static_cast<uint8_t>((p0.u + p1.u) / 2);
      row[2 * xs + 2] = p1.y;
      row[2 * xs + 3] = static_cast<uint8_t>((p0.v + p1.v) / 2);
    }
  }
}

struct Affine {
  float s, cosT, sinT;
  int32_t ex, ey;
};

// The forward map from the input image into the de-rotation image.
void Forward(const Affine& A, float x, float y, float* xs, float* ys) {
  const float dx = x - static_cast<float>(A.ex), dy = y - static_cast<float>(A.ey);
  *xs = A.s * (A.cosT * dx - A.sinT * dy) + static_cast<float>(kHalfSide);
  *ys = A.s * (A.sinT * dx + A.cosT * dy) + static_cast<float>(kHalfSide);
}

// The widened, even rectangle around the face and the maps of the de-rotation; false when the
// rectangle is empty.
bool BuildKeySheetAffine(const KVX_Rect& r, int32_t roll, int32_t width, int32_t height, Affine* A,
                         float* inverse) {
  const int32_t dx = (r.right - r.left) / 4, dy = (r.bottom - r.top) / 4;
  int32_t L = r.left - dx < 0 ? 0 : r.left - dx;
  int32_t T = r.top - dy < 0 ? 0 : r.top - dy;
  int32_t R = r.right + dx < (width & ~1) - 1 ? r.right + dx : (width & ~1) - 1;
  int32_t B = r.bottom + dy < height - 1 ? r.bottom + dy : height - 1;
  L &= ~1, T &= ~1, R &= ~1, B &= ~1;
  const int32_t side = R - L > B - T ? R - L : B - T;
  if (side <= 0) return false;
  A->s = static_cast<float>(KVX_DEROTATION_SIDE) / static_cast<float>(side);
  const float theta = static_cast<float>(roll) * kPi / 180.0f;
  A->cosT = std::cos(theta);
  A->sinT = std::sin(theta);
  A->ex = (L + R) / 2;
  A->ey = (T + B) / 2;
  // x = (cos (x' - 400) + sin (y' - 400)) / s + ex, y = (-sin (x' - 400) + cos (y' - 400)) / s + ey.
  const float a = A->cosT / A->s, b = A->sinT / A->s, d = -A->sinT / A->s, e = A->cosT / A->s;
  const float h = static_cast<float>(kHalfSide);
  inverse[0] = a;
  inverse[1] = b;
  inverse[2] = static_cast<float>(A->ex) - a * h - b * h;
  inverse[3] = d;
  inverse[4] = e;
  inverse[5] = static_cast<float>(A->ey) - d * h - e * h;
  return true;
}

void SetIdentity(float* m) {
  const float identity[6] = {1, 0, 0, 0, 1, 0};
  std::memcpy(m, identity, sizeof(identity));
}

}  // namespace

void KVX_FreeKeySheet(KVX_Handle* h) {
  if (h->derotationPixels) MemFree(h->mgr, h->derotationPixels);
  h->derotationPixels = nullptr;
  h->derotation.plane[0] = nullptr;
  if (h->keySheet.image.pixels) MemFree(h->mgr, h->keySheet.image.pixels);
  h->keySheet.image.pixels = nullptr;
}

namespace {

// Builds the key sheet of `face` turned upright by `roll` degrees (counter-clockwise on screen): the
// sheet builder's own turn for quarter turns, the de-rotation image for other rolls. No sheet
// pixels (freed) when it cannot be made.
void MakeSheet(KVX_Handle* h, int32_t face, int32_t roll) {
  // The cut is made around the face box snapped as the outline's setting asks (as given by default).
  int32_t snapped[4] = {h->faceRect[face].left, h->faceRect[face].top, h->faceRect[face].right,
                        h->faceRect[face].bottom};
  Lineth_SnapBox(snapped);
  const KVX_Rect rect = {snapped[0], snapped[1], snapped[2], snapped[3]};
  int32_t rotationCode = QuarterTurnCode(roll);
  const KVX_Image* source = &h->image;
  Lineth_FaceBox box = {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
  SetIdentity(h->sheetInverse);

  if (rotationCode == 0) {
    // Turn the face upright into the de-rotation image; the sheet is then made from it, unturned.
    Affine A;
    if (KVX_CheckImage(&h->image) != KVX_OK) {
      KVX_LogError("KVX_ResampleToSheet", KVX_ERR_PIXEL_FORMAT);
      return;
    }
    if (!BuildKeySheetAffine(rect, roll, h->image.width, h->image.height, &A, h->sheetInverse)) {
      KVX_LogError("KVX_BuildKeySheetAffine", KVX_ERR_BAD_ARGUMENT);
      SetIdentity(h->sheetInverse);
      return;
    }
    float cx, cy;
    Forward(A, static_cast<float>((rect.left + rect.right) / 2),
            static_cast<float>((rect.top + rect.bottom) / 2), &cx, &cy);
    const int32_t X = static_cast<int32_t>(cx), Y = static_cast<int32_t>(cy);
    const int32_t hw = RoundAway(A.s * static_cast<float>(rect.right - rect.left)) / 2;
    const int32_t hh = RoundAway(A.s * static_cast<float>(rect.bottom - rect.top)) / 2;
    box = {X - hw, Y - hh, 2 * hw, 2 * hh};
    h->derotationPixels = static_cast<uint8_t*>(MemAlloc(h->mgr, KVX_DEROTATION_BYTES));
    if (!h->derotationPixels) return;
    ResampleToSheet(h->image, h->sheetInverse, h->derotationPixels);
    h->derotation = KVX_Image{};
    h->derotation.format = KVX_FMT_YUYV;
    h->derotation.width = KVX_DEROTATION_SIDE;
    h->derotation.height = KVX_DEROTATION_SIDE;
    h->derotation.plane[0] = h->derotationPixels;
    h->derotation.pitch[0] = KVX_DEROTATION_PITCH;
    source = &h->derotation;
    rotationCode = LINETH_TURN_NONE;
  }

  KVX_KeySheet& sheet = h->keySheet;
  sheet.image = Lineth_SheetImage{};
  sheet.image.pixels = static_cast<uint8_t*>(MemAlloc(h->mgr, LINETH_SHEET_BUFFER_BYTES));
  if (!sheet.image.pixels) return;
  const int32_t rc = Lineth_MakeKeySheet(h->mgr, source, &sheet.image, rotationCode, &box, &sheet.faceBox,
                                         &sheet.rotation, &sheet.crop);
  if (rc != LINETH_OK) {
    // No usable sheet: the outline call then reports the missing sheet.
    KVX_LogError("Lineth_MakeKeySheet", rc);
    MemFree(h->mgr, sheet.image.pixels);
    sheet.image.pixels = nullptr;
  }
}

// The detector's rolls come in steps of 30 degrees; a head rolled between them reaches the sheet
// still rolled. What is left of its roll is read from the eyes the key-point locator finds on the
// sheet: the turn (degrees, counter-clockwise on screen) from the line through the two eyes' centres
// to the level, or 0 when the locator finds no eyes or leaves less than kMinResidualRoll.
constexpr double kMinResidualRoll = 8.0;
constexpr double kMaxResidualRoll = 40.0;

int32_t ResidualRoll(KVX_Handle* h) {
  const KVX_KeySheet& sheet = h->keySheet;
  if (!sheet.image.pixels) return 0;
  int32_t keys[LINETH_KEY_POINTS][2];
  if (Lineth_LocateSheetKeys(h->mgr, &sheet.image, &sheet.faceBox, keys) != LINETH_OK) return 0;
  const double ax = (keys[LINETH_KEY_LEFT_EYE_OUTER][0] + keys[LINETH_KEY_LEFT_EYE_INNER][0]) / 2.0;
  const double ay = (keys[LINETH_KEY_LEFT_EYE_OUTER][1] + keys[LINETH_KEY_LEFT_EYE_INNER][1]) / 2.0;
  const double bx = (keys[LINETH_KEY_RIGHT_EYE_INNER][0] + keys[LINETH_KEY_RIGHT_EYE_OUTER][0]) / 2.0;
  const double by = (keys[LINETH_KEY_RIGHT_EYE_INNER][1] + keys[LINETH_KEY_RIGHT_EYE_OUTER][1]) / 2.0;
  if (!(bx > ax)) return 0;
  // The sheet's y axis points down: an eye line falling to the right is a head turned clockwise.
  const double degrees = -std::atan2(by - ay, bx - ax) * 180.0 / 3.14159265358979323846;
  const double size = std::fabs(degrees);
  if (size < kMinResidualRoll || size > kMaxResidualRoll) return 0;
  return static_cast<int32_t>(std::lround(degrees));
}

}  // namespace

KVX_API KVX_KeySheet* KVX_KeySheetToServer(KVX_Handle* handle, int face) {
  KVX_LogBanner("KVX_KeySheetToServer");
  if (!handle || face < 0 || face >= handle->faceCount || face >= KVX_MAX_FACES) return nullptr;
  KVX_Handle* h = handle;
  // A sheet left over from a call without its outline call is not needed any more.
  KVX_FreeKeySheet(h);
  h->sheetFace = face;
  const int32_t roll = h->faceRoll[face];
  MakeSheet(h, face, roll);
  // The sheet follows the head's own roll where the detector's is coarser than it.
  const int32_t residual = ResidualRoll(h);
  if (residual != 0) {
    KVX_FreeKeySheet(h);
    MakeSheet(h, face, ((roll + residual) % 360 + 360) % 360);
  }
  return &h->keySheet;
}

KVX_API int KVX_OutlineByKeySheet(KVX_Handle* handle, KVX_OutlineRef* out) {
  KVX_LogBanner("KVX_OutlineByKeySheet");
  if (!handle) return KVX_ERR_BAD_ARGUMENT;
  KVX_Handle* h = handle;
  int32_t result = KVX_OK;
  const int32_t f = h->sheetFace;
  if (h->model.outlineModel && f >= 0 && f < KVX_MAX_FACES) {
    KVX_KeySheet& sheet = h->keySheet;
    int32_t points[KVX_OUTLINE_POINTS][2];
    // The fit works on its own copy: the face's outline block changes only when every stage succeeded.
    const int32_t rc =
        sheet.image.pixels
            ? Lineth_FitOutline(
                  h->mgr, h->model.outlineModel,
                  static_cast<size_t>(h->model.outlineModelSize > 0 ? h->model.outlineModelSize : 0),
                  &sheet.image, &sheet.faceBox, &sheet.rotation, &sheet.crop, nullptr, points)
            : LINETH_ERR_MISSING;
    if (rc == LINETH_OK) {
      const Lineth_FitScores& scores = Lineth_LastFitScores();
      for (int32_t s = 0; s < 4; ++s) {
        h->fitStageScore[f][s] = Lineth_FitStageScore(scores, s + 1);
        for (int32_t i = 0; i < KVX_OUTLINE_POINTS; ++i)
          h->fitPointScore[f][s][i] = static_cast<float>(Lineth_FitPointScore(scores, s + 1, i));
      }
      h->fitScored[f] = 1;
      const float* m = h->sheetInverse;
      KVX_OutlinePoints& block = h->outline[f];
      const int32_t maxX = h->image.width - 2, maxY = h->image.height - 2;
      for (int32_t i = 0; i < KVX_OUTLINE_POINTS; ++i) {
        const float px = static_cast<float>(points[i][0]), py = static_cast<float>(points[i][1]);
        int32_t x = RoundAway(m[0] * px + m[1] * py + m[2]);
        int32_t y = RoundAway(m[3] * px + m[4] * py + m[5]);
        x = x < 1 ? 1 : x > maxX ? maxX : x;
        y = y < 1 ? 1 : y > maxY ? maxY : y;
        block.point[i] = {x, y};
      }
      block.count = KVX_OUTLINE_POINTS;
      if (out) *out = {block.point, KVX_OUTLINE_POINTS};
    } else {
      KVX_LogError("Lineth_FitOutline", rc);
      result = KVX_ERR_NO_OUTLINE;
    }
  }
  KVX_FreeKeySheet(h);
  return result;
}
