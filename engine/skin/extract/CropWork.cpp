/*
 * Prepares a reduced image of one face and carries coordinates and results between it and the full
 * picture. A face rectangle and roll give an enlarged crop, the crop and face size give a scale of
 * at least 1, and both drive the cutting and resampling into a work image. Rectangles are then
 * mapped with an origin and scale, which must match those of the cut or positions drift, and a
 * finished face plane is merged into a mask. The angle functions read two constant quarter-degree
 * tables, so results are coarse but repeatable. No mutable state is shared; images are allocated
 * through the caller's memory manager and handed back to it.
 */
#include "engine/skin/extract/CropWork.h"

#include <cstdlib>
#include <cstring>

#include "engine/skin/BlemishRemove.h"
#include "engine/skin/extract/ColourConvert.h"

namespace {

// sin(k / 4 degrees) x 1024, truncated, k = 0..360.
constexpr uint16_t kSinTable[361] = {
    0,    4,    8,    13,   17,   22,   26,   31,   35,   40,   44,   49,   53,   58,   62,   66,   71,
    75,   80,   84,   89,   93,   98,   102,  107,  111,  115,  120,  124,  129,  133,  138,  142,  146,
    151,  155,  160,  164,  169,  173,  177,  182,  186,  191,  195,  199,  204,  208,  212,  217,  221,
    225,  230,  234,  239,  243,  247,  252,  256,  260,  265,  269,  273,  277,  282,  286,  290,  295,
    299,  303,  307,  312,  316,  320,  324,  329,  333,  337,  341,  346,  350,  354,  358,  362,  366,
    371,  375,  379,  383,  387,  391,  395,  400,  404,  408,  412,  416,  420,  424,  428,  432,  436,
    440,  444,  448,  452,  456,  460,  464,  468,  472,  476,  480,  484,  488,  492,  496,  500,  504,
    508,  511,  515,  519,  523,  527,  531,  535,  538,  542,  546,  550,  553,  557,  561,  565,  568,
    572,  576,  579,  583,  587,  590,  594,  598,  601,  605,  609,  612,  616,  619,  623,  626,  630,
    633,  637,  640,  644,  647,  651,  654,  658,  661,  665,  668,  671,  675,  678,  681,  685,  688,
    691,  695,  698,  701,  704,  708,  711,  714,  717,  720,  724,  727,  730,  733,  736,  739,  742,
    745,  748,  751,  754,  757,  760,  763,  766,  769,  772,  775,  778,  781,  784,  787,  790,  792,
    795,  798,  801,  804,  806,  809,  812,  815,  817,  820,  823,  825,  828,  831,  833,  836,  838,
    841,  843,  846,  848,  851,  853,  856,  858,  861,  863,  866,  868,  870,  873,  875,  877,  880,
    882,  884,  886,  889,  891,  893,  895,  897,  899,  902,  904,  906,  908,  910,  912,  914,  916,
    918,  920,  922,  924,  926,  928,  929,  931,  933,  935,  937,  939,  940,  942,  944,  946,  947,
    949,  951,  952,  954,  955,  957,  959,  960,  962,  963,  965,  966,  968,  969,  971,  972,  973,
    975,  976,  977,  979,  980,  981,  983,  984,  985,  986,  987,  989,  990,  991,  992,  993,  994,
    995,  996,  997,  998,  999,  1000, 1001, 1002, 1003, 1004, 1005, 1006, 1006, 1007, 1008, 1009, 1009,
    1010, 1011, 1012, 1012, 1013, 1014, 1014, 1015, 1015, 1016, 1016, 1017, 1017, 1018, 1018, 1019, 1019,
    1020, 1020, 1020, 1021, 1021, 1021, 1022, 1022, 1022, 1022, 1023, 1023, 1023, 1023, 1023, 1023, 1023,
    1023, 1023, 1023, 1024,
};
// cos(k / 4 degrees) x 1024, truncated.
constexpr uint16_t kCosTable[361] = {
    1024, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1022, 1022, 1022, 1022, 1021, 1021,
    1021, 1020, 1020, 1020, 1019, 1019, 1018, 1018, 1017, 1017, 1016, 1016, 1015, 1015, 1014, 1014, 1013,
    1012, 1012, 1011, 1010, 1009, 1009, 1008, 1007, 1006, 1006, 1005, 1004, 1003, 1002, 1001, 1000, 999,
    998,  997,  996,  995,  994,  993,  992,  991,  990,  989,  987,  986,  985,  984,  983,  981,  980,
    979,  977,  976,  975,  973,  972,  971,  969,  968,  966,  965,  963,  962,  960,  959,  957,  955,
    954,  952,  951,  949,  947,  946,  944,  942,  940,  939,  937,  935,  933,  931,  929,  928,  926,
    924,  922,  920,  918,  916,  914,  912,  910,  908,  906,  904,  902,  899,  897,  895,  893,  891,
    889,  886,  884,  882,  880,  877,  875,  873,  870,  868,  866,  863,  861,  858,  856,  853,  851,
    848,  846,  843,  841,  838,  836,  833,  831,  828,  825,  823,  820,  817,  815,  812,  809,  806,
    804,  801,  798,  795,  792,  790,  787,  784,  781,  778,  775,  772,  769,  766,  763,  760,  757,
    754,  751,  748,  745,  742,  739,  736,  733,  730,  727,  724,  720,  717,  714,  711,  708,  704,
    701,  698,  695,  691,  688,  685,  681,  678,  675,  671,  668,  665,  661,  658,  654,  651,  647,
    644,  640,  637,  633,  630,  626,  623,  619,  616,  612,  609,  605,  601,  598,  594,  590,  587,
    583,  579,  576,  572,  568,  565,  561,  557,  553,  550,  546,  542,  538,  535,  531,  527,  523,
    519,  515,  512,  508,  504,  500,  496,  492,  488,  484,  480,  476,  472,  468,  464,  460,  456,
    452,  448,  444,  440,  436,  432,  428,  424,  420,  416,  412,  408,  404,  400,  395,  391,  387,
    383,  379,  375,  371,  366,  362,  358,  354,  350,  346,  341,  337,  333,  329,  324,  320,  316,
    312,  307,  303,  299,  295,  290,  286,  282,  277,  273,  269,  265,  260,  256,  252,  247,  243,
    239,  234,  230,  225,  221,  217,  212,  208,  204,  199,  195,  191,  186,  182,  177,  173,  169,
    164,  160,  155,  151,  146,  142,  138,  133,  129,  124,  120,  115,  111,  107,  102,  98,   93,
    89,   84,   80,   75,   71,   66,   62,   58,   53,   49,   44,   40,   35,   31,   26,   22,   17,
    13,   8,    4,    0,
};

// Single-precision value for the float angle functions; Dermisk_Sin and Dermisk_Cos convert back
// with the same constant, so a roll turned into radians returns to nearly the same degrees.
constexpr float kPiF = 3.1415927f;
constexpr double kPi = 3.141592653589793;
constexpr int32_t kCosSearchLast = 359;

// Expects lo <= hi. With an empty range such as lo = 0, hi = -1, a value of 0 or more comes out as
// -1, so callers that index with the result need a size of at least 1.
int32_t Clamp(int32_t v, int32_t lo, int32_t hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// Entry of b degrees (0 <= b <= 90) divided by 1024.
float SinOf(float b) {
  // Adding 0.5 before truncation picks the nearest quarter degree: b = 30 gives index 120, entry
  // 511, result about 0.499. The truncated entries make results slightly low rather than high.
  return static_cast<float>(kSinTable[static_cast<int32_t>(4.0 * b + 0.5)]) / 1024.0f;
}

// The row offset is computed in 64 bits because y times pitch can exceed 32 bits on large images.
// y and plane are not checked, so callers must keep them in range.
uint8_t* Row(const Dermisk_Image* im, int32_t plane, int32_t y) {
  return im->plane[plane] + static_cast<int64_t>(y) * im->pitch[plane];
}

// These two formats keep luma in plane 0 and interleaved chroma pairs in plane 1; they differ only
// in which chroma byte comes first.
bool TwoPlane(int32_t format) {
  return format == DERMISK_FMT_NV21 || format == DERMISK_FMT_NV12;
}

// The size of dst decides the size of the window, and x0, y0 its corner in src. A window that
// sticks out is refused as a whole instead of being clipped, so dst is either filled completely or
// left as it was.
int32_t CopyBgrWindow(const Dermisk_Image* src, int32_t x0, int32_t y0, Dermisk_Image* dst) {
  if (x0 < 0 || y0 < 0 || x0 + dst->width > src->width || y0 + dst->height > src->height)
    return DERMISK_ERR_NO_DATA;
  // Copies row by row because the two pitches may differ; 3 bytes per pixel are moved and row
  // padding is left alone.
  for (int32_t y = 0; y < dst->height; ++y)
    std::memcpy(Row(dst, 0, y), Row(src, 0, y0 + y) + 3 * x0, static_cast<size_t>(3 * dst->width));
  return DERMISK_OK;
}

// Nearest-neighbour resample of a non-empty plane into a non-empty one, each axis with its own 16.16
// step, so any pair of sizes works.
void SampleBytePlane(const Dermisk_Plane* source, Dermisk_Plane* target) {
  const int32_t sw = source->width, sh = source->height, tw = target->width, th = target->height;
  // A step is source pixels per target pixel, and the loops add half a unit (32768) before
  // shifting. Enlarging 2 pixels to 4 gives a step of 32768; the last sample is (32768 + 3 *
  // 32768) >> 16 = 2, one past the end, which the clamp turns into 1.
  const int64_t sx = static_cast<int64_t>(sw) * 65536 / tw, sy = static_cast<int64_t>(sh) * 65536 / th;
  for (int32_t i = 0; i < th; ++i) {
    // Upscaling can round the last sample onto the edge; it stays inside.
    const uint8_t* in = source->rows[Clamp(static_cast<int32_t>((32768 + i * sy) >> 16), 0, sh - 1)];
    uint8_t* out = target->rows[i];
    for (int32_t j = 0; j < tw; ++j)
      out[j] = in[Clamp(static_cast<int32_t>((32768 + j * sx) >> 16), 0, sw - 1)];
  }
}

// Y0 U Y1 V of a two-plane image whose chroma pairs hold U at byte u and V at the other. Each chroma row
// serves its two luma rows; an odd last row has no row of its own and takes the one above's.
void TwoPlaneToYuyv(const Dermisk_Image* source, Dermisk_Image* destination, int32_t u) {
  const int32_t chromaRows = source->height / 2;
  // A single-row image has no chroma row, so nothing is written to the destination.
  if (chromaRows == 0) return;
  for (int32_t yy = 0; yy < source->height; ++yy) {
    // With a height of 5 there are 2 chroma rows: luma rows 0 and 1 use row 0, rows 2 and 3 use
    // row 1, and row 4 falls back to row 1 instead of reading row 2.
    const uint8_t* c = Row(source, 1, yy / 2 < chromaRows ? yy / 2 : chromaRows - 1);
    const uint8_t* y = Row(source, 0, yy);
    uint8_t* out = Row(destination, 0, yy);
    for (int32_t k = 0; k < source->width / 2; ++k) {
      out[4 * k] = y[2 * k];
      // u is 0 or 1, so u and 1 - u address the two bytes of the pair; the same loop serves both
      // chroma orders.
      out[4 * k + 1] = c[2 * k + u];
      out[4 * k + 2] = y[2 * k + 1];
      out[4 * k + 3] = c[2 * k + 1 - u];
    }
  }
}

}  // namespace

// Out-of-range indices give 0, which is also the true entry for k = 0, so the result alone does
// not reveal a bad index.
int32_t Dermisk_SinEntry(int32_t k) {
  return k >= 0 && k <= 360 ? kSinTable[k] : 0;
}

// Gives 0 for an index outside 0..360; entry 360, the cosine of 90 degrees, is 0 as well.
int32_t Dermisk_CosEntry(int32_t k) {
  return k >= 0 && k <= 360 ? kCosTable[k] : 0;
}

// Takes radians, brings the angle into 0..360 degrees by repeated steps of a full turn, and folds
// it into the first quarter, the only one the table holds. 210 degrees becomes -SinOf(30). The
// loops run once per full turn, so the function suits angles of a few turns, not huge ones.
float Dermisk_Sin(float t) {
  float a = t * 180.0f / kPiF;
  while (a > 360.0f) a -= 360.0f;
  while (a < 0.0f) a += 360.0f;
  // The quarter turns return exact values, which callers rely on when they compare a sine or
  // cosine with 0.
  if (a == 0.0f || a == 180.0f) return 0.0f;
  if (a == 90.0f) return 1.0f;
  if (a == 270.0f) return -1.0f;
  if (a <= 90.0f) return SinOf(a);
  if (a <= 180.0f) return SinOf(180.0f - a);
  if (a <= 270.0f) return -SinOf(a - 180.0f);
  // 360 itself (reached by rounding) is the entry of 0.
  return -SinOf(360.0f - a);
}

// Derives the cosine from the table sine, so that the squares of the two add up to about 1. The
// sine never exceeds 1 in size, which keeps the root's argument from going negative.
float Dermisk_Cos(float t) {
  const float s = Dermisk_Sin(t);
  const float r = Dermisk_Sqrt(1.0f - s * s);
  // The root has lost the sign, so it is taken from the whole degrees. Dropping the angle's sign
  // is allowed because cosine is even: -120 degrees becomes 120, within 91..269, and the result is
  // negative.
  const int32_t k = std::abs(static_cast<int32_t>(t * 180.0f / kPiF)) % 360;
  return k >= 91 && k <= 269 ? -r : r;
}

// Binary search in a falling table for the index whose entry is nearest to v. For v = 725 the
// first middle is 179 (entry 727); 725 lies between that and entry 180 (724), so the search stops
// there and returns 180, which is 45 degrees.
int32_t Dermisk_CosTableSearch(int32_t v) {
  int32_t lo = 0, hi = kCosSearchLast;
  while (hi > lo + 1) {
    // The loop runs only while hi is at least lo + 2, so mid lies strictly between them and both
    // mid - 1 and mid + 1 are valid indices below.
    const int32_t mid = (lo + hi) >> 1;
    const int32_t e = kCosTable[mid];
    // Neighbouring entries can be equal, above all near 0 degrees, so an exact match may be one of
    // several indices with the same value.
    if (v == e) return mid;
    // A larger value means a smaller index, the reverse of a search in a rising table; swapping
    // the two branches would send the search the wrong way.
    if (v > e) {
      if (v < static_cast<int32_t>(kCosTable[mid - 1])) {
        lo = mid - 1;
        hi = mid;
        break;
      }
      hi = mid;
    } else {
      if (v > static_cast<int32_t>(kCosTable[mid + 1])) {
        lo = mid;
        hi = mid + 1;
        break;
      }
      lo = mid;
    }
  }
  // lo and hi now bracket v, and the nearer entry wins; on a tie the lower index, the smaller
  // angle, is returned. Values above 1024 end up at index 0.
  return (static_cast<int32_t>(kCosTable[lo]) - v) > (v - static_cast<int32_t>(kCosTable[hi])) ? hi : lo;
}

// Searches with the absolute value, since the table covers 0..90 degrees only, and mirrors the
// result for negative input. t = -0.5 gives 512, index 240, 60 degrees, then 180 - 60 = 120
// degrees, returned in radians.
float Dermisk_Acos(float t) {
  const float m = std::abs(t) * 1024.0f;
  const int32_t i = Dermisk_CosTableSearch(static_cast<int32_t>(static_cast<double>(m) + 0.5));
  float d = static_cast<float>(i) * 0.25f;
  if (t < 0.0f) d = 180.0f - d;
  return d * kPiF / 180.0f;
}

// Uses the identity atan(|t|) = acos(1 / sqrt(1 + t * t)) and restores the sign afterwards. t = 1
// leads to the value 724, index 180 and 45 degrees; very large t levels off at 89.75 degrees
// because of the search limit.
float Dermisk_Atan(float t) {
  const float a = t * t + 1.0f;
  const float b = Dermisk_Sqrt(a);
  const float r = Dermisk_Acos(1.0f / b);
  return t < 0.0f ? -r : r;
}

// Enlarges the face rectangle (left, top, right, bottom) for a roll near a quarter turn. One side
// grows by the face's full length, the opposite one by 0.6 of it and the two others by a quarter.
// For a face of 100, 100, 200, 200 at roll 0 in a large image the crop is 75, 40, 225, 300.
int32_t Dermisk_CropRectAxis(const int32_t* face, int32_t roll, int32_t width, int32_t height,
                             int32_t* crop) {
  if (face == nullptr || crop == nullptr) return DERMISK_ERR_NO_DATA;
  const int32_t l = face[0], t = face[1], r = face[2], b = face[3];
  const int32_t w = r - l, h = b - t;
  const int32_t w25 = static_cast<int32_t>(0.25 * w), h25 = static_cast<int32_t>(0.25 * h);
  const int32_t w6 = static_cast<int32_t>(0.6 * w), h6 = static_cast<int32_t>(0.6 * h);
  // As an unsigned number a negative roll becomes very large and falls into the first branch, the
  // one for an upright face.
  const auto u = static_cast<uint32_t>(roll);
  // The full extension goes to the bottom here, to the top around 180, to the right for 46..134
  // and to the left for 226..314, so it turns with the face.
  if (u < 46 || u > 314) {
    crop[0] = l - w25, crop[2] = r + w25, crop[1] = t - h6, crop[3] = b + h;
  } else if (u >= 135 && u <= 225) {
    crop[0] = l - w25, crop[2] = r + w25, crop[1] = t - h, crop[3] = b + h6;
  } else if (u <= 134) {
    crop[0] = l - w6, crop[2] = r + w, crop[1] = t - h25, crop[3] = b + h25;
  } else {
    crop[0] = l - w, crop[2] = r + w6, crop[1] = t - h25, crop[3] = b + h25;
  }
  // Each edge is limited only on the side it was pushed towards, and right and bottom stop at the
  // last pixel index, not at the width or height. A rectangle that lies outside the image can
  // therefore come out inverted.
  crop[0] = crop[0] < 0 ? 0 : crop[0];
  crop[1] = crop[1] < 0 ? 0 : crop[1];
  crop[2] = crop[2] > width - 1 ? width - 1 : crop[2];
  crop[3] = crop[3] > height - 1 ? height - 1 : crop[3];
  return DERMISK_OK;
}

// Uses the fixed proportions when the roll is close to a quarter turn and otherwise stretches the
// face along its actual direction. At 30 degrees a 100 x 100 face grows by 57 to the right, about
// 100 downwards, 19 to the left and 33 upwards, before the limits of the image apply.
int32_t Dermisk_CropRect(const int32_t* face, int32_t roll, int32_t width, int32_t height, int32_t tolerance,
                         int32_t* crop) {
  if (face == nullptr || crop == nullptr) return DERMISK_ERR_NO_DATA;
  // 360 is tested besides 0 so that a roll such as 355 counts as nearly upright. The comparison is
  // strict, so a tolerance of 0 matches nothing, not even an exact quarter turn.
  for (int32_t axis = 0; axis <= 360; axis += 90)
    if (std::abs(roll - axis) < tolerance) return Dermisk_CropRectAxis(face, roll, width, height, crop);
  const int32_t w = face[2] - face[0], h = face[3] - face[1];
  // A face without height has no length to extend by; its crop is the face itself.
  if (w <= 0 || h <= 0) return Dermisk_CropRectAxis(face, 0, width, height, crop);
  const auto l = static_cast<float>(roll * kPi / 180.0);
  // The angle between the vertical axis and the rectangle's diagonal; it decides which edge a line
  // through the centre crosses.
  const float t = Dermisk_Atan(static_cast<float>(w) / static_cast<float>(h));
  const float pi = kPiF;
  const float s = Dermisk_Sin(l), c = Dermisk_Cos(l);
  // Between t and pi - t, and again half a turn further, the line at angle l leaves through the
  // left or right edge, so its length follows from the width and the sine. Elsewhere it leaves
  // through top or bottom, and height and cosine apply.
  const bool bySide = (t < l && l < pi - t) || (t + pi < l && l < 2 * pi - t);
  const float divisor = std::abs(bySide ? s : c);
  // Only a tolerance of 0 reaches a quarter turn here; the axis table serves it without dividing by 0.
  if (divisor == 0.0f) return Dermisk_CropRectAxis(face, roll, width, height, crop);
  // Length of the line through the centre from edge to opposite edge, so m plays the part that the
  // face height plays for an upright face.
  const float m = static_cast<float>(bySide ? w : h) / divisor;
  const float cm = c * m, sm = s * m;
  // The forward shift is the whole length and the backward shift a third of it with the opposite
  // sign; both are truncated towards zero.
  const auto dy1 = static_cast<int32_t>(cm);
  const auto dy2 = static_cast<int32_t>(static_cast<double>(cm) * (-1.0 / 3.0));
  const auto dx1 = static_cast<int32_t>(sm);
  const auto dx2 = static_cast<int32_t>(static_cast<double>(sm) * (-1.0 / 3.0));
  // The two shifts have opposite signs or are 0, so the smaller one moves the left edge outwards
  // and the larger one the right edge, whichever way the face leans. The face stays inside the
  // crop until the image limits cut it.
  crop[0] = face[0] + (dx1 < dx2 ? dx1 : dx2);
  crop[2] = face[2] + (dx1 > dx2 ? dx1 : dx2);
  crop[1] = face[1] + (dy1 < dy2 ? dy1 : dy2);
  crop[3] = face[3] + (dy1 > dy2 ? dy1 : dy2);
  crop[0] = crop[0] < 0 ? 0 : crop[0];
  crop[1] = crop[1] < 0 ? 0 : crop[1];
  crop[2] = crop[2] > width - 1 ? width - 1 : crop[2];
  crop[3] = crop[3] > height - 1 ? height - 1 : crop[3];
  return DERMISK_OK;
}

// Finds the upright box around a rotated rectangle by rotating its two diagonals and taking the
// larger extent per axis. It works on the spans w - 1 and h - 1 and does not add the 1 back: 101 x
// 51 at 90 degrees gives 50 x 100.
int32_t Dermisk_RotatedSize(int32_t w, int32_t h, int32_t roll, int32_t* outWidth, int32_t* outHeight) {
  if (outWidth == nullptr || outHeight == nullptr) return DERMISK_ERR_NULL;
  const float l = static_cast<float>(roll) * kPiF / 180.0f;
  const float c = Dermisk_Cos(l), s = Dermisk_Sin(l);
  const auto fw = static_cast<float>(w - 1), fh = static_cast<float>(h - 1);
  const float a = std::abs(fw * c - fh * s), b = std::abs(fw * c + fh * s);
  const float d = std::abs(fh * c + fw * s), e = std::abs(fh * c - fw * s);
  *outWidth = static_cast<int32_t>((a > b ? a : b) + 0.5f);
  *outHeight = static_cast<int32_t>((d > e ? d : e) + 0.5f);
  return DERMISK_OK;
}

// Picks the strongest of three demands: the face size divided by 65, the root of crop pixels over
// the permitted area, and 1, so the result never enlarges. A face size of 130 asks for 2; a 600 x
// 300 crop with area 20000 asks for 3, and 3 wins. An area of 0 or less switches that demand off.
int32_t Dermisk_WorkScale(const int32_t* crop, int32_t faceSize, int32_t roll, int32_t area, float* scale) {
  if (crop == nullptr || scale == nullptr) return DERMISK_ERR_NO_DATA;
  int32_t cw = crop[2] - crop[0], ch = crop[3] - crop[1];
  // For a clearly tilted face the rotated box is measured instead of the crop. Width and height
  // are passed by value, so the results may overwrite the same variables.
  if (!(roll < 20 || roll > 340)) Dermisk_RotatedSize(cw, ch, roll, &cw, &ch);
  float s = static_cast<float>(faceSize) / 65.0f;
  // An inverted crop (of a face rectangle given inside out) has no area to take the root of.
  const int64_t pixels = static_cast<int64_t>(cw) * ch;
  const float byArea =
      area > 0 && pixels > 0 ? Dermisk_Sqrt(static_cast<float>(pixels) / static_cast<float>(area)) : 1.0f;
  s = byArea > s ? byArea : s;
  *scale = s > 1.0f ? s : 1.0f;
  return DERMISK_OK;
}

// Bilinear scaling of B G R pixels with 8-bit fractions on each axis; source and target sizes are
// independent, and an empty image on either side leaves the target untouched.
void Dermisk_ScaleBgr24(const Dermisk_Image* source, Dermisk_Image* target) {
  const int32_t sw = source->width, sh = source->height, tw = target->width, th = target->height;
  if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0) return;
  for (int32_t i = 0; i < th; ++i) {
    // Source position in 1/256 rows. Going from 300 rows to 200, row 1 lies at 384, that is row 1
    // with fraction 128, halfway to row 2. i < th keeps y0 below sh.
    const int64_t e = static_cast<int64_t>(i) * sh * 256 / th;
    const auto y0 = static_cast<int32_t>(e >> 8), fy = static_cast<int32_t>(e & 255);
    const uint8_t* r0 = Row(source, 0, y0);
    // The last row has no successor, so it stands in for one with weight 0; this avoids a read
    // past the image. Columns are treated alike below.
    const uint8_t* r1 = y0 + 1 < sh ? Row(source, 0, y0 + 1) : r0;
    const int32_t wy1 = y0 + 1 < sh ? fy : 0, wy0 = 256 - fy;
    uint8_t* out = Row(target, 0, i);
    for (int32_t j = 0; j < tw; ++j) {
      const int64_t g = static_cast<int64_t>(j) * sw * 256 / tw;
      const auto x0 = static_cast<int32_t>(g >> 8), fx = static_cast<int32_t>(g & 255);
      const int32_t x1 = x0 + 1 < sw ? x0 + 1 : x0;
      const int32_t wx1 = x0 + 1 < sw ? fx : 0, wx0 = 256 - fx;
      for (int32_t k = 0; k < 3; ++k) {
        const int32_t v = wx0 * wy0 * r0[3 * x0 + k] + wx1 * wy0 * r0[3 * x1 + k] +
                          wx0 * wy1 * r1[3 * x0 + k] + wx1 * wy1 * r1[3 * x1 + k];
        // Away from the last row and column the four weights add up to 65536, hence this divisor.
        // The sum is at most 65536 * 255, which fits 32 bits.
        out[3 * j + k] = static_cast<uint8_t>(v / 65536);
      }
    }
  }
}

// Cuts and resamples Y0 U Y1 V in one pass by taking the nearest pixel at or before each position,
// without blending. The target must already have its size and buffer, and an odd target width
// leaves the last column unwritten.
void Dermisk_CropScaleYuyv(const Dermisk_Image* source, const int32_t* crop, Dermisk_Image* target) {
  const int32_t w = source->width, h = source->height, tw = target->width, th = target->height;
  if (w <= 0 || h <= 0 || tw <= 0 || th <= 0) return;
  const int32_t l = Clamp(crop[0], 0, w - 1), r = Clamp(crop[2], 0, w - 1);
  const int32_t t = Clamp(crop[1], 0, h - 1), b = Clamp(crop[3], 0, h - 1);
  const int64_t sx = (static_cast<int64_t>(r - l) << 16) / tw;
  const int64_t sy = (static_cast<int64_t>(b - t) << 16) / th;
  // Starts on an even column, the first pixel of a pair, because chroma is shared by two pixels.
  const int32_t start = 2 * (l / 2);
  for (int32_t i = 0; i < th; ++i) {
    const uint8_t* src = Row(source, 0, Clamp(t + static_cast<int32_t>((i * sy) >> 16), 0, h - 1));
    uint8_t* out = Row(target, 0, i);
    for (int32_t k = 0; k < tw / 2; ++k) {
      const int32_t x0 = Clamp(start + static_cast<int32_t>((2 * k * sx) >> 16), 0, w - 1);
      const int32_t x1 = Clamp(start + static_cast<int32_t>(((2 * k + 1) * sx) >> 16), 0, w - 1);
      // Both chroma bytes come from the pair that holds the second pixel, so U and V belong
      // together. With start 10, a step of 2 and k = 3 the pixels are 22 and 24: luma at bytes 44
      // and 48, chroma at 49 and 51.
      const int32_t pair1 = 4 * (x1 / 2);
      out[4 * k] = src[2 * x0];
      out[4 * k + 1] = src[pair1 + 1];
      out[4 * k + 2] = src[2 * x1];
      out[4 * k + 3] = src[pair1 + 3];
    }
  }
}

// Copies one channel of a two-plane image into a separate plane: 0 is luma, 1 and 2 are the first
// and second byte of each chroma pair. rect is in that channel's own pixels, with right and bottom
// exclusive, and must match the plane's size. A refused call returns silently and leaves the plane
// as it was.
void Dermisk_GetPlaneChannel(const Dermisk_Image* image, Dermisk_Plane* plane, const int32_t* rect,
                             int32_t channel) {
  if (image == nullptr || plane == nullptr || rect == nullptr || plane->rows == nullptr || channel < 0 ||
      channel > 2)
    return;
  const int32_t pw = channel == 0 ? image->width : image->width / 2;
  const int32_t ph = channel == 0 ? image->height : image->height / 2;
  const int32_t l = rect[0], t = rect[1], r = rect[2], b = rect[3];
  if (l < 0 || l >= pw || t < 0 || t >= ph || r > pw || b > ph || r - l != plane->width ||
      b - t != plane->height)
    return;
  for (int32_t y = 0; y < plane->height; ++y) {
    uint8_t* out = plane->rows[y];
    if (channel == 0) {
      std::memcpy(out, Row(image, 0, t + y) + l, static_cast<size_t>(plane->width));
    } else {
      const uint8_t* in = Row(image, 1, t + y) + 2 * l + (channel - 1);
      for (int32_t x = 0; x < plane->width; ++x) out[x] = in[2 * x];
    }
  }
}

// Counterpart of Dermisk_GetPlaneChannel with the same checks. For chroma it writes only every
// second byte, so channels 1 and 2 can be put in either order without overwriting each other, and
// the image's own chroma order is kept.
void Dermisk_PutPlaneChannel(Dermisk_Image* image, const Dermisk_Plane* plane, const int32_t* rect,
                             int32_t channel) {
  if (image == nullptr || plane == nullptr || rect == nullptr || plane->rows == nullptr || channel < 0 ||
      channel > 2)
    return;
  const int32_t pw = channel == 0 ? image->width : image->width / 2;
  const int32_t ph = channel == 0 ? image->height : image->height / 2;
  const int32_t l = rect[0], t = rect[1], r = rect[2], b = rect[3];
  if (l < 0 || l >= pw || t < 0 || t >= ph || r > pw || b > ph || r - l != plane->width ||
      b - t != plane->height)
    return;
  for (int32_t y = 0; y < plane->height; ++y) {
    const uint8_t* in = plane->rows[y];
    if (channel == 0) {
      std::memcpy(Row(image, 0, t + y) + l, in, static_cast<size_t>(plane->width));
    } else {
      uint8_t* out = Row(image, 1, t + y) + 2 * l + (channel - 1);
      for (int32_t x = 0; x < plane->width; ++x) out[2 * x] = in[x];
    }
  }
}

// Accepts only sizes whose whole-number ratios agree on both axes: 100 x 90 to 30 x 40 gives 3 and
// 2 and is refused.
int32_t Dermisk_ScaleBytePlane(const Dermisk_Plane* source, Dermisk_Plane* target) {
  if (source == nullptr || target == nullptr || source->rows == nullptr || target->rows == nullptr)
    return DERMISK_ERR_NO_DATA;
  const int32_t sw = source->width, sh = source->height, tw = target->width, th = target->height;
  if (tw <= 0 || th <= 0 || sw <= 0 || sh <= 0 || sw / tw != sh / th) return DERMISK_ERR_NO_DATA;
  SampleBytePlane(source, target);
  return DERMISK_OK;
}

// Splits the crop into luma and two chroma planes, resamples them one by one and joins them in a
// newly allocated target of the source's format. On success the caller owns the target.
int32_t Dermisk_CropScaleTwoPlane(MemMgr* mgr, const Dermisk_Image* source, float scale, const int32_t* crop,
                                  Dermisk_Image* target) {
  // Clamped into the image as the one-plane crop is (a window beyond it would be cut as nothing).
  const int32_t w = source->width, h = source->height;
  if (w <= 0 || h <= 0) return DERMISK_ERR_NO_DATA;
  const int32_t l = Clamp(crop[0], 0, w - 1), t = Clamp(crop[1], 0, h - 1);
  // Right and bottom are exclusive here, so they may equal the width and height, unlike left and
  // top, which must name an existing pixel.
  const int32_t r = Clamp(crop[2], 0, w), b = Clamp(crop[3], 0, h);
  const auto tw = static_cast<int32_t>(static_cast<float>(r - l) / scale);
  const auto th = static_cast<int32_t>(static_cast<float>(b - t) / scale);
  if (r <= l || b <= t || tw <= 0 || th <= 0) return DERMISK_ERR_NO_DATA;
  const int32_t lumaRect[4] = {l, t, r, b};
  // Halving each edge, not the size, keeps chroma aligned with the image's pairs: a crop from 1 to
  // 101 reads chroma columns 0 to 49.
  const int32_t chromaRect[4] = {l / 2, t / 2, r / 2, b / 2};
  const int32_t outLuma[4] = {0, 0, tw, th};
  const int32_t outChroma[4] = {0, 0, tw / 2, th / 2};
  Dermisk_Plane* in[3] = {Dermisk_CreatePlane(mgr, r - l, b - t, 8, 1),
                          Dermisk_CreatePlane(mgr, r / 2 - l / 2, b / 2 - t / 2, 8, 1),
                          Dermisk_CreatePlane(mgr, r / 2 - l / 2, b / 2 - t / 2, 8, 1)};
  Dermisk_Plane* out[3] = {Dermisk_CreatePlane(mgr, tw, th, 8, 1),
                           Dermisk_CreatePlane(mgr, tw / 2, th / 2, 8, 1),
                           Dermisk_CreatePlane(mgr, tw / 2, th / 2, 8, 1)};
  int32_t result = DERMISK_OK;
  // Errors are recorded instead of returned from here on, so that the shared release of the six
  // planes at the end is reached on each path.
  for (int32_t c = 0; c < 3; ++c)
    if (in[c] == nullptr || out[c] == nullptr) result = DERMISK_ERR_MEMORY;
  if (result == DERMISK_OK) {
    for (int32_t c = 0; c < 3; ++c) Dermisk_GetPlaneChannel(source, in[c], c == 0 ? lumaRect : chromaRect, c);
    // Width and height are truncated apart (and halved again for the chroma), so their integer ratios
    // often differ although the crop scales fine: each plane is resampled with its own two steps, as the
    // one-plane crop is. Only a chroma target without a chroma window to read (a crop inside one pixel
    // pair scaled up) cannot be made, and is a failure.
    for (int32_t c = 0; c < 3 && result == DERMISK_OK; ++c) {
      // A target one pixel wide or high has no chroma to fill; it is skipped and does not count as
      // a failure.
      if (out[c]->width == 0 || out[c]->height == 0) continue;
      if (in[c]->width == 0 || in[c]->height == 0)
        result = DERMISK_ERR_NO_DATA;
      else
        SampleBytePlane(in[c], out[c]);
    }
  }
  // The target is allocated only after resampling has succeeded, so an earlier failure leaves it
  // untouched.
  if (result == DERMISK_OK) result = Dermisk_AllocImage(mgr, target, source->format, tw, th);
  if (result == DERMISK_OK) {
    for (int32_t c = 0; c < 3; ++c)
      if (out[c]->width > 0 && out[c]->height > 0)
        Dermisk_PutPlaneChannel(target, out[c], c == 0 ? outLuma : outChroma, c);
  }
  for (int32_t c = 0; c < 3; ++c) {
    Dermisk_FreePlane(mgr, &in[c]);
    Dermisk_FreePlane(mgr, &out[c]);
  }
  return result;
}

// Cuts the crop out of the image and shrinks it by s, choosing the method by format; out keeps the
// format of the input. The crop is given in full-size coordinates.
int32_t Dermisk_CropScale(MemMgr* mgr, const Dermisk_Image* in, float s, const int32_t* crop,
                          Dermisk_Image* out) {
  if (in == nullptr || crop == nullptr || out == nullptr) return DERMISK_ERR_NULL;
  // Written as a negation so that a NaN scale is refused together with zero and negative ones.
  if (!(s > 0.0f)) return DERMISK_ERR_NO_DATA;
  const int32_t w = in->width, h = in->height;
  if (in->format == DERMISK_FMT_BGR24) {
    if (static_cast<int32_t>(w / s) <= 0 || static_cast<int32_t>(h / s) <= 0) return DERMISK_ERR_NO_DATA;
    // For B G R the whole image is scaled first and the window is cut from the result: at s = 2, a
    // 300-pixel-wide image becomes 150 and a crop from 50 to 250 becomes 25 to 125. The temporary
    // image is released on each way out.
    Dermisk_Image whole{};
    int32_t rc = Dermisk_AllocImage(mgr, &whole, DERMISK_FMT_BGR24, static_cast<int32_t>(w / s),
                                    static_cast<int32_t>(h / s));
    if (rc != DERMISK_OK) {
      Dermisk_FreeImage(mgr, &whole);
      return rc;
    }
    Dermisk_ScaleBgr24(in, &whole);
    const auto l = static_cast<int32_t>(crop[0] / s), t = static_cast<int32_t>(crop[1] / s);
    const auto r = static_cast<int32_t>(crop[2] / s), b = static_cast<int32_t>(crop[3] / s);
    // A crop that scales to nothing has no work image (and is no allocation failure).
    rc = r > l && b > t ? Dermisk_AllocImage(mgr, out, DERMISK_FMT_BGR24, r - l, b - t)
                        : int32_t{DERMISK_ERR_NO_DATA};
    // This crop is not clamped beforehand; a window that leaves the scaled image fails here, and
    // the output allocated for it is released.
    if (rc == DERMISK_OK) rc = CopyBgrWindow(&whole, l, t, out);
    if (rc != DERMISK_OK) Dermisk_FreeImage(mgr, out);
    Dermisk_FreeImage(mgr, &whole);
    return rc;
  }
  if (in->format == DERMISK_FMT_YUYV) {
    const int32_t l = Clamp(crop[0], 0, w - 1), t = Clamp(crop[1], 0, h - 1);
    const int32_t r = Clamp(crop[2], 0, w), b = Clamp(crop[3], 0, h);
    // The target size comes from the clamped crop, while the resampler receives the original one
    // and clamps it again itself.
    const auto tw = static_cast<int32_t>((r - l) / s), th = static_cast<int32_t>((b - t) / s);
    if (tw <= 0 || th <= 0) return DERMISK_ERR_NO_DATA;
    const int32_t rc = Dermisk_AllocImage(mgr, out, DERMISK_FMT_YUYV, tw, th);
    if (rc != DERMISK_OK) {
      Dermisk_FreeImage(mgr, out);
      return rc;
    }
    Dermisk_CropScaleYuyv(in, crop, out);
    return DERMISK_OK;
  }
  if (TwoPlane(in->format)) return Dermisk_CropScaleTwoPlane(mgr, in, s, crop, out);
  return DERMISK_ERR_FORMAT;
}

// Produces the image that later steps work on: two-plane input ends as Y0 U Y1 V, B G R and Y0 U
// Y1 V input keep their format. out is reset without being released, so it must not own a buffer
// on entry.
int32_t Dermisk_MakeWorkImage(MemMgr* mgr, const Dermisk_Image* in, float scale, const int32_t* crop,
                              Dermisk_Image* out) {
  if (in == nullptr || crop == nullptr || out == nullptr) return DERMISK_ERR_NULL;
  if (scale == 0.0f) return DERMISK_ERR_NO_DATA;
  *out = Dermisk_Image{};
  // For this format the call succeeds but makes no image; callers have to expect an empty out.
  if (in->format == DERMISK_FMT_YUV24) return DERMISK_OK;
  if (!TwoPlane(in->format)) return Dermisk_CropScale(mgr, in, scale, crop, out);
  Dermisk_Image temp{};
  int32_t rc = Dermisk_CropScale(mgr, in, scale, crop, &temp);
  // Under two rows or columns the two-plane crop holds no chroma to turn into Y0 U Y1 V.
  if (rc == DERMISK_OK && (temp.width < 2 || temp.height < 2)) rc = DERMISK_ERR_NO_DATA;
  // Created with the size of the cut image, since the conversion refuses images of different
  // sizes.
  if (rc == DERMISK_OK) rc = Dermisk_AllocImage(mgr, out, DERMISK_FMT_YUYV, temp.width, temp.height);
  if (rc == DERMISK_OK) rc = Dermisk_ConvertImage(&temp, out);
  // A failed conversion releases the output and clears it, so callers see either a finished image
  // or an empty one.
  if (rc != DERMISK_OK) {
    Dermisk_FreeImage(mgr, out);
    *out = Dermisk_Image{};
  }
  Dermisk_FreeImage(mgr, &temp);
  return rc;
}

// U is the first byte of each chroma pair in this layout.
void Dermisk_Nv12ToYuyv(const Dermisk_Image* source, Dermisk_Image* destination) {
  TwoPlaneToYuyv(source, destination, 0);
}

// V comes first in this layout, so U is read at byte 1.
void Dermisk_Nv21ToYuyv(const Dermisk_Image* source, Dermisk_Image* destination) {
  TwoPlaneToYuyv(source, destination, 1);
}

// Converts between images of equal size whose buffers the caller has allocated. Success is also
// returned for equal formats, a null first plane and pairs not listed below, and in these cases
// the destination keeps its old content.
int32_t Dermisk_ConvertImage(const Dermisk_Image* source, Dermisk_Image* destination) {
  if (source == nullptr || destination == nullptr) return DERMISK_ERR_NULL;
  if (source->width != destination->width || source->height != destination->height)
    return DERMISK_ERR_NO_DATA;
  const int32_t sf = source->format, df = destination->format;
  if (sf == df || source->plane[0] == nullptr || destination->plane[0] == nullptr) return DERMISK_OK;
  const uint8_t* s = source->plane[0];
  uint8_t* d = destination->plane[0];
  const auto sp = static_cast<uint32_t>(source->pitch[0]), dp = static_cast<uint32_t>(destination->pitch[0]);
  const int32_t w = source->width, h = source->height;
  if (sf == DERMISK_FMT_BGR24 && df == DERMISK_FMT_YUV24)
    KFS_Bgr24ToYuv24(s, sp, d, dp, w, h);
  else if (sf == DERMISK_FMT_BGR24 && df == DERMISK_FMT_YUYV)
    KFS_Bgr24ToYuyv(s, sp, d, dp, w, h);
  else if (sf == DERMISK_FMT_YUV24 && df == DERMISK_FMT_BGR24)
    KFS_Yuv24ToBgr24(s, sp, d, dp, w, h);
  else if (sf == DERMISK_FMT_YUYV && df == DERMISK_FMT_BGR24)
    KFS_YuyvToBgr24(s, sp, d, dp, w, h);
  else if (sf == DERMISK_FMT_NV12 && df == DERMISK_FMT_YUYV && source->plane[1] != nullptr)
    Dermisk_Nv12ToYuyv(source, destination);
  else if (sf == DERMISK_FMT_NV21 && df == DERMISK_FMT_YUYV && source->plane[1] != nullptr)
    Dermisk_Nv21ToYuyv(source, destination);
  return DERMISK_OK;
}

// Moves a rectangle from full-size to work-image coordinates by subtracting the origin and
// dividing by the scale. With origin 100, 50 and scale 2, the rectangle 120, 80, 220, 200 becomes
// 10, 15, 60, 75 in a 100 x 100 image. Right and bottom may equal the size because they are
// exclusive.
int32_t Dermisk_MapRect(const int32_t* source, int32_t* out, int32_t width, int32_t height, int32_t originX,
                        int32_t originY, float scale) {
  if (source == nullptr || out == nullptr || !(scale > 0.0f)) return DERMISK_ERR_NULL;
  out[0] = Clamp(static_cast<int32_t>(static_cast<float>(source[0] - originX) / scale), 0, width - 1);
  out[1] = Clamp(static_cast<int32_t>(static_cast<float>(source[1] - originY) / scale), 0, height - 1);
  out[2] = Clamp(static_cast<int32_t>(static_cast<float>(source[2] - originX) / scale), 0, width);
  out[3] = Clamp(static_cast<int32_t>(static_cast<float>(source[3] - originY) / scale), 0, height);
  return DERMISK_OK;
}

// Here right and bottom are pixel indices, so they stop at size - 1 like the other edges. Width
// and height must be at least 1.
void Dermisk_ClampRegion(Dermisk_FaceRegion* region, int32_t width, int32_t height) {
  if (region == nullptr) return;
  region->left = Clamp(region->left, 0, width - 1);
  region->right = Clamp(region->right, 0, width - 1);
  region->top = Clamp(region->top, 0, height - 1);
  region->bottom = Clamp(region->bottom, 0, height - 1);
  if (region->points == nullptr) return;
  // Points are stored as x, y pairs, so the array holds twice pointCount values.
  for (int32_t k = 0; k < region->pointCount; ++k) {
    region->points[2 * k] = Clamp(region->points[2 * k], 0, width - 1);
    region->points[2 * k + 1] = Clamp(region->points[2 * k + 1], 0, height - 1);
  }
}

// Stretches the face plane over the crop in the mask by nearest sampling. The step comes from the
// widths alone and serves both axes, which keeps the plane's proportions; rows beyond the plane's
// end are not painted.
int32_t Dermisk_PasteFaceMask(const Dermisk_Plane* face, const int32_t* crop, Dermisk_Mask* mask) {
  if (face == nullptr || crop == nullptr || mask == nullptr || face->rows == nullptr ||
      mask->pixels == nullptr)
    return DERMISK_ERR_NULL;
  const int32_t pw = face->width, ph = face->height, mw = mask->width, mh = mask->height;
  const int32_t a = crop[0], b = crop[1], c = crop[2], d = crop[3];
  // An empty crop or plane has nothing to paste (and would divide by zero below).
  if (pw <= 0 || ph <= 0 || mw <= 0 || mh <= 0 || c <= a) return DERMISK_OK;
  const int32_t x0 = Clamp(a, 0, mw - 1), x1 = Clamp(c, 0, mw), y0 = Clamp(b, 0, mh - 1);
  const int32_t rows = (d < mh ? d : mh) - y0;
  // Plane pixels per mask pixel in units of 1/1024. A 100-wide plane over a 200-wide crop gives
  // 512, so mask offset 3 reads plane column 1536 >> 10 = 1. The 64-bit type keeps the products
  // below from overflowing.
  const int64_t q = static_cast<int32_t>(1024.0f / (static_cast<float>(c - a) / static_cast<float>(pw)));
  // rows is 0 or negative when the crop ends above the first usable mask row, and the loop then
  // does nothing.
  for (int32_t i = 0; i < rows && ((i * q) >> 10) < ph; ++i) {
    const uint8_t* src = face->rows[(i * q) >> 10];
    uint8_t* dst = mask->pixels + static_cast<int64_t>(y0 + i) * mask->pitch;
    for (int32_t x = x0; x < x1; ++x) {
      const int64_t u = (x - x0) * q;
      if ((u >> 10) >= pw) continue;
      const uint8_t v = src[u >> 10];
      // Keeps the larger value, so where the crops of several faces overlap, a later paste cannot
      // erase an earlier one and their order does not matter.
      if (v > dst[x]) dst[x] = v;
    }
  }
  return DERMISK_OK;
}
