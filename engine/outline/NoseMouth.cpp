// Nose and mouth search: regions, search images, the cascade runs and the estimates from the eyes.
#include "engine/outline/NoseMouth.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

#include "engine/kit/Resample.h"

namespace {

// Finds the nose and the mouth below known eye points and hands the result to the mouth corner
// search. For both features a region is derived from the eye geometry, cropped and resized to a
// fixed width, scanned by a cascade, and the best candidate is mapped back to image coordinates.
// Lineth_FindNoseAndMouth keeps the order: the nose points must be filled first, by detection or
// by an estimate from the eyes, because the mouth guard and the mouth box read them. Counts carry
// a sign, negative for a fall-back result, which later steps treat differently. The guard's two
// limits are shared by the whole process.
int32_t Rnd(double v) {
  return static_cast<int32_t>(v + 0.5);
}

// Gives the midpoint between the outer eye corners and their distance, truncated to whole pixels;
// the search regions are sized in units of that distance.
void EyeFrame(const Lineth_LocatorPoints& pts, int32_t* mx, int32_t* my, int32_t* d) {
  const Lineth_LocatorPoint a = pts.p[LP_EYE_A_OUTER], b = pts.p[LP_EYE_B_OUTER];
  *mx = (a.x + b.x) / 2;
  *my = (a.y + b.y) / 2;
  const double dx = b.x - a.x, dy = b.y - a.y;
  *d = static_cast<int32_t>(std::sqrt(dx * dx + dy * dy));
}

// Room for the crop plus the resized image, with row padding and slack. The region must not be
// empty, as its width is a divisor. A region of 72 x 90 at width 36 needs 80 * 90 + 44 * 47 + 256
// = 9524 bytes.
int32_t SearchBytes(const int32_t region[4], int32_t width) {
  const int64_t w = region[2] - region[0] + 1, h = region[3] - region[1] + 1;
  const int64_t sh = h * width / w + 2;
  return static_cast<int32_t>(std::min<int64_t>((w + 8) * h + (width + 8) * sh + 256, 0x3FFFFFFF));
}

// The two limits are stored and loaded separately, so a search running while they are being
// changed may see one old and one new value.
std::atomic<float> gMouthBelow{0.0f}, gMouthAside{0.0f};

// Whether the mouth candidate (search-image pixels) lies where the guard allows a mouth: its centre
// at least gMouthBelow eye widths below the nose point and at most gMouthAside of them from the
// eyes' mid-line, in the frame of the outer eye corners. Always with the guard off.
bool MouthWhereAMouthCanBe(const Lineth_LocatorPoints& pts, const CandidateBox& b, const SearchImage& si) {
  const double below = gMouthBelow.load(std::memory_order_relaxed);
  const double aside = gMouthAside.load(std::memory_order_relaxed);
  if (below <= 0.0 && aside <= 0.0) return true;
  const Lineth_LocatorPoint e0 = pts.p[LP_EYE_A_OUTER], e1 = pts.p[LP_EYE_B_OUTER], nose = pts.p[LP_NOSE];
  const double ux = e1.x - e0.x, uy = e1.y - e0.y, d = std::hypot(ux, uy);
  // Eye corners that nearly coincide give no usable direction, and dividing by their distance
  // would blow up, so the candidate is accepted.
  if (d < 1.0) return true;
  // Along the eyes, and across them pointing down the sheet.
  const double ax = ux / d, ay = uy / d;
  // The perpendicular is flipped when the eye points run right to left, so it points toward larger
  // y in both cases.
  const double downX = ax >= 0 ? -ay : ay, downY = ax >= 0 ? ax : -ax;
  // The half pixel moves to the centre of the search pixel before scaling: a box from 10 to 20
  // with q = 2 and left = 30 has its centre at 15.5 * 2 + 30 = 61.
  const double cx = ((b.x0 + b.x1) * 0.5 + 0.5) * si.q + si.left,
               cy = ((b.y0 + b.y1) * 0.5 + 0.5) * si.q + si.top;
  const double mx = (e0.x + e1.x) * 0.5, my = (e0.y + e1.y) * 0.5;
  // The offset from the nose is projected on the downward axis, so the test holds for a tilted
  // head too. With eyes 100 apart and below = 0.3 the centre must be at least 30 pixels down.
  if (below > 0.0 && ((cx - nose.x) * downX + (cy - nose.y) * downY) < below * d) return false;
  if (aside > 0.0 && std::fabs((cx - mx) * ax + (cy - my) * ay) > aside * d) return false;
  return true;
}

}  // namespace

void Lineth_SetMouthGuard(float below, float aside) {
  // Negative limits are stored as 0, which switches that side of the check off.
  gMouthBelow.store(std::max(0.0f, below), std::memory_order_relaxed);
  gMouthAside.store(std::max(0.0f, aside), std::memory_order_relaxed);
}

bool Lineth_NoseRegion(const Lineth_LocatorPoints& pts, int32_t gw, int32_t gh, int32_t region[4]) {
  int32_t mx, my, d;
  EyeFrame(pts, &mx, &my, &d);
  const int32_t dx = pts.p[7].x - pts.p[0].x, dy = pts.p[7].y - pts.p[0].y;
  // The angle is measured from the vertical, so level eyes give a quarter turn; that case is set
  // directly because the quotient would divide by zero.
  const double a = dy == 0
                       ? std::numbers::pi / 2
                       : std::atan(std::fabs(static_cast<double>(dx)) / std::fabs(static_cast<double>(dy)));
  const double c = std::cos(a), s = std::sin(a);
  auto axisX = [&](double k) { return dy < 0 ? Rnd(mx + c * k * d) : Rnd(mx - c * k * d); };
  auto axisY = [&](double k) { return Rnd(my + s * k * d); };
  // The region follows the perpendicular through the eyes' midpoint from 0.2 to 1.1 eye widths
  // down, with half an eye width on both sides. Level eyes 100 apart around (200, 150) give
  // columns 150..250 and rows 170..260, before clipping to the image.
  const int32_t xa = axisX(0.2), xb = axisX(1.1), ya = axisY(0.2), yb = axisY(1.1);
  region[0] = std::max(0, Rnd(std::min(xa, xb) - 0.5 * s * d));
  region[2] = std::min(gw - 1, Rnd(std::max(xa, xb) + 0.5 * s * d));
  region[1] = std::max(0, Rnd(ya - 0.5 * c * d));
  region[3] = std::min(gh - 1, Rnd(yb + 0.5 * c * d));
  return region[0] <= region[2] && region[1] <= region[3];
}

bool Lineth_MouthRegion(const Lineth_LocatorPoints& pts, int32_t gw, int32_t gh, int32_t side,
                        int32_t region[4]) {
  int32_t mx, my, d;
  EyeFrame(pts, &mx, &my, &d);
  const int32_t D = gh - side;
  region[0] = 3 * gw / 20;
  region[2] = 17 * gw / 20;
  int32_t top = my + d / 2;
  // Eyes placed so low that the region would start in the last quarter of the image are not
  // followed; the search then starts at half height.
  if (top >= 75 * gh / 100) top = gh / 2;
  // The lower edge is the deeper of 1.8 eye widths below the eyes and a position computed from the
  // image size. With gw = 200, gh = 300, side = 100, my = 120 and d = 60 these are 228 and 161 +
  // 20 + 26 = 207, so 228 is used.
  int32_t bottom = std::max(my + 18 * d / 10, Rnd(0.806 * D) + Rnd(0.1 * D) + Rnd(Rnd(0.3 * gw) / 2 * 0.875));
  if (bottom >= gh) bottom = gh - 1;
  region[1] = std::max(0, top);
  region[3] = bottom;
  return region[0] <= region[2] && region[1] <= region[3] && region[3] >= 0;
}

bool Lineth_SearchImage(MemMgr* mgr, const ImageHeader* g, const int32_t region[4], int32_t width,
                        FlatStorage* st, SearchImage* out) {
  ImageHeader* crop = ImageCrop(g, region, st);
  if (!crop) return false;
  // One factor serves both directions and keeps the proportions: a region of 72 x 90 at width 36
  // has q = 2 and becomes 36 x 45.
  out->q = (region[2] - region[0] + 1) / static_cast<double>(width);
  out->left = region[0];
  out->top = region[1];
  const int32_t w = Rnd(crop->width / out->q), h = std::max(1, Rnd(crop->height / out->q));
  // The image belongs to st, so the caller must finish scanning before it frees that storage.
  out->image =
      ImageCreate(static_cast<uint64_t>(w) | (static_cast<uint64_t>(h) << 32), DEPTH_8U, 1, st, true);
  if (!out->image) return false;
  Resize(mgr, crop, out->image, RESIZE_NEAREST);
  return true;
}

// Insertion into a list of two, sorted by falling neighbour count. The strict comparison lets the
// earlier candidate win a tie: with counts 5 and 3 a candidate of 4 replaces the 3, while another
// 3 is dropped. The caller must start with *count = 0.
void Lineth_KeepBestTwo(const ScanCandidate& c, CandidateBox boxes[2], int32_t counts[2], int32_t* count) {
  const CandidateBox b{c.x, c.y, c.x + c.width, c.y + c.height};
  int32_t at = *count;
  for (int32_t k = 0; k < *count; ++k)
    if (counts[k] < c.neighbours) {
      at = k;
      break;
    }
  if (at >= 2) return;  // would land third
  // The old best moves to second place before it is overwritten.
  if (at == 0 && *count > 0) boxes[1] = boxes[0], counts[1] = counts[0];
  boxes[at] = b;
  counts[at] = c.neighbours;
  *count = std::min(*count + 1, 2);
}

int32_t Lineth_RunFeatureCascade(MemMgr* mgr, const ImageHeader* image, FeatureCascade* cascade,
                                 CandidateBox boxes[2], int32_t mode, int32_t kept[2]) {
  MemStorage* storage = StorageCreate(0, mgr, KitSetting::Outline);
  if (!storage) return 0;
  StorageRewind(storage, mgr);
  const double step = mode == 1 ? 1.5 : (mode >= 2 && mode <= 4) ? 1.3 : 1.2;
  int32_t found = 0;
  Seq* list = FeatureCascadeScan(mgr, image, cascade, storage, step, mode, &found);
  int32_t count = 0;
  int32_t counts[2] = {0, 0};
  // The candidates are copied out here because the list goes away with its storage below.
  for (int32_t i = 0; list && i < list->total; ++i)
    Lineth_KeepBestTwo(*SeqAt<ScanCandidate>(list, i), boxes, counts, &count);
  if (kept) kept[0] = counts[0], kept[1] = counts[1];
  StorageRelease(&storage, mgr);
  // The sign tells callers where the boxes came from: a test for non-zero accepts fall-back
  // candidates, a test for positive does not.
  return found ? count : -count;
}

int32_t Lineth_FindNose(MemMgr* mgr, FeatureCascade* nose, const ImageHeader* g, Lineth_LocatorPoints* pts,
                        int32_t* rc) {
  Lineth_LocatorPoint* P = pts->p;
  const int32_t gw = g->width, gh = g->height;
  int32_t count = 0;
  int32_t region[4];
  // An empty region is not an error; it skips the scan and leads to the estimate below.
  if (Lineth_NoseRegion(*pts, gw, gh, region)) {
    FlatStorage* st = FlatStorageCreate(SearchBytes(region, NOSE_SEARCH_WIDTH), mgr, true);
    SearchImage si{};
    if (!st || !Lineth_SearchImage(mgr, g, region, NOSE_SEARCH_WIDTH, st, &si)) {
      StorageFree(&st);
      *rc = LINETH_LOCATOR_NO_MEMORY;
      return 0;
    }
    CandidateBox boxes[2]{};
    count = Lineth_RunFeatureCascade(mgr, si.image, nose, boxes, FEATURE_SCAN_NOSE, nullptr);
    if (count != 0) {
      const CandidateBox& b = boxes[0];
      P[LP_NOSE] = {static_cast<int32_t>(((b.x0 + b.x1) * 0.5 + 0.5) * si.q + si.left),
                    static_cast<int32_t>(((b.y0 + b.y1) * 0.5 + 0.5) * si.q + si.top)};
      P[LP_NOSE_A] = {static_cast<int32_t>(b.x0 * si.q + si.left), P[LP_NOSE].y};
      P[LP_NOSE_B] = {static_cast<int32_t>(b.x1 * si.q + si.left), P[LP_NOSE].y};
    }
    StorageFree(&st);
  }
  // Without a candidate the nose is estimated from the eye points, so later steps have positions
  // to work with. P[0] = (50, 80) and P[7] = (150, 80) give the nose at (100, 160) and its sides
  // at x = 90 and 110. The returned count stays 0.
  if (count == 0) {
    const int32_t dx = P[7].x - P[0].x;
    P[LP_NOSE] = {(P[0].x + P[7].x) / 2, (P[0].y + P[7].y) / 2 + 8 * dx / 10};
    P[LP_NOSE_A] = {P[LP_NOSE].x - dx / 10, P[LP_NOSE].y};
    P[LP_NOSE_B] = {P[LP_NOSE].x + dx / 10, P[LP_NOSE].y};
  }
  P[LP_NOSE].y = std::min(P[LP_NOSE].y, gh - 1);
  P[LP_NOSE_A].x = std::max(P[LP_NOSE_A].x, 0);
  P[LP_NOSE_B].x = std::min(P[LP_NOSE_B].x, gw - 1);
  return count;
}

int32_t Lineth_FindMouth(MemMgr* mgr, FeatureCascade* mouth, const ImageHeader* g, Lineth_LocatorPoints* pts,
                         int32_t side, MouthBox* box, int32_t* rc) {
  int32_t region[4];
  if (!Lineth_MouthRegion(*pts, g->width, g->height, side, region)) return 0;
  FlatStorage* st = FlatStorageCreate(SearchBytes(region, MOUTH_SEARCH_WIDTH), mgr, true);
  SearchImage si{};
  if (!st || !Lineth_SearchImage(mgr, g, region, MOUTH_SEARCH_WIDTH, st, &si)) {
    StorageFree(&st);
    *rc = LINETH_LOCATOR_NO_MEMORY;
    return 0;
  }
  CandidateBox boxes[2]{};
  int32_t count = Lineth_RunFeatureCascade(mgr, si.image, mouth, boxes, FEATURE_SCAN_MOUTH, nullptr);
  // Needs the nose point from Lineth_FindNose. Only the best candidate is judged; when it fails,
  // the second one is not tried and the box stays untouched.
  if (count != 0 && !MouthWhereAMouthCanBe(*pts, boxes[0], si)) count = 0;
  if (count != 0) {
    const CandidateBox& b = boxes[0];
    pts->p[LP_MOUTH_CENTRE] = {static_cast<int32_t>(((b.x0 + b.x1) * 0.5 + 0.5) * si.q + si.left),
                               static_cast<int32_t>(((b.y0 + b.y1) * 0.5 + 0.5) * si.q + si.top)};
    *box = MouthBox{static_cast<int32_t>(b.x0 * si.q + si.left), static_cast<int32_t>(b.y0 * si.q + si.top),
                    static_cast<int32_t>(b.x1 * si.q + si.left), static_cast<int32_t>(b.y1 * si.q + si.top)};
  }
  StorageFree(&st);
  return count;
}

int32_t Lineth_FindNoseAndMouth(MemMgr* mgr, const LocatorModels& models, const ImageHeader* g,
                                Lineth_LocatorPoints* pts, int32_t side, Lineth_ProgressFn progress,
                                void* user, int32_t base) {
  if (progress && progress(3 * base / 4, 0, user) != 0) return LINETH_STOPPED;
  int32_t rc = LINETH_OK;
  FeatureCascade* nose = FeatureCascadeLoad(mgr, models.nose, models.noseSize);
  if (!nose) return LINETH_LOCATOR_NO_MEMORY;
  const int32_t n = Lineth_FindNose(mgr, nose, g, pts, &rc);
  // Released before rc is looked at, so an error does not leak it, and before the mouth cascade is
  // loaded, so the two are not held in memory together.
  FeatureCascadeRelease(&nose, mgr);
  if (rc != LINETH_OK) return rc;
  FeatureCascade* mouth = FeatureCascadeLoad(mgr, models.mouth, models.mouthSize);
  if (!mouth) return LINETH_LOCATOR_NO_MEMORY;
  MouthBox box{};
  const int32_t m = Lineth_FindMouth(mgr, mouth, g, pts, side, &box, &rc);
  FeatureCascadeRelease(&mouth, mgr);
  if (rc != LINETH_OK) return rc;
  // Runs even when no mouth was found: with m = 0 the zeroed box is ignored and the search box
  // comes from the nose points. On success it replaces the mouth centre set above with a refined
  // one.
  return Lineth_PlaceMouthCorners(mgr, g, pts, m, n, box);
}
