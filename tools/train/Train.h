// Trainer of the face detector's cascades: sample extraction, look-up-table boosting with
// bootstrapped negatives, and the writers of cascade blocks and of the whole model area.
//
// Every feature value, normalisation factor and bin is computed with the engine's own image
// kernels (integral images, box averages, rectangle geometry, square roots) and the engine's
// integer arithmetic, so a score the trainer computes for a window is the score the detector's
// kernels compute for it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/detect/Cascade.h"

namespace train {

constexpr int32_t kWindow = 20;

struct GrayImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> px;  // rows without padding
  uint8_t At(int32_t x, int32_t y) const {
    return px[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

// --- manifests and samples ------------------------------------------------------------------

struct FaceBox {
  int32_t x, y, w, h;  // pixels, top-left and size
  double yaw = 0;      // head pose in degrees where a teacher gave it (0 otherwise)
  double roll = 0;
};

enum class PhotoKind { Faces, Crop, Negative, Unlabelled };

struct ManifestEntry {
  std::string path;  // resolved against the manifest's folder when relative
  PhotoKind kind = PhotoKind::Faces;
  std::vector<FaceBox> faces;
};

// Reads a manifest, one photo a line; blank lines and lines starting with '#' are skipped. Two
// forms:
//  - "path<TAB>x y w h [x y w h ...]": the boxes as top-left and size; a line without a tab (or
//    without boxes) names a negative image;
//  - the collection's rows "path<TAB>split<TAB>kind<TAB>source<TAB>boxes" with the boxes as
//    "left top right bottom" (right and bottom exclusive) and kind faces, crop, negative or
//    unlabelled. Rows of the held-out split are returned only when heldOut is set, and then
//    only they.
bool ReadManifest(const std::string& path, std::vector<ManifestEntry>* out, std::string* error,
                  bool heldOut = false);
bool ParseManifest(const std::string& text, const std::string& baseDir, std::vector<ManifestEntry>* out,
                   std::string* error, bool heldOut = false);

// Reads a PNG, JPEG or binary PGM file as gray (ITU-R 601 luma).
bool LoadGray(const std::string& path, GrayImage* out, std::string* error);
// The same photo as a camera would see it under coloured light: each channel times its gain
// (clamped at 255) before the luma. A grey photo (PGM) gets the mean gain.
bool LoadGrayCast(const std::string& path, const double gains[3], GrayImage* out, std::string* error);
// Gains of a random colour cast of strength up to `strength`: a zero-mean direction in RGB (blue,
// orange, green, magenta light and everything between), each gain exp(strength * t * v_c), t in
// [0.5, 1].
void RandomCast(double strength, std::mt19937& rng, double gains[3]);
// A face window laid onto another background: the pixels outside an ellipse around the face (the
// window's centre, semi-axes 0.44 and 0.5 of its side, a 2-pixel feathered edge) are taken from
// `background` (a window of the same size).
GrayImage PasteOnBackground(const GrayImage& face, const GrayImage& background);
// Image files of a folder (png, jpg, jpeg, pgm), sorted by name.
std::vector<std::string> ListImages(const std::string& dir);

// Resamples the square of side `side` centred on (cx, cy), turned by `degrees` (counter-clockwise
// as seen on screen) and optionally mirrored, into a kWindow x kWindow window (up to 4 x 4 bilinear
// samples per pixel, one per source pixel; outside the image the nearest edge pixel). The mirror
// flips the window after the turn, which also turns the roll the other way (a face rolled +30 comes
// out rolled -30); with `mirrorFace` it flips the square in the photo before the turn instead, so the
// mirrored window keeps the roll.
GrayImage CutWindow(const GrayImage& img, double cx, double cy, double side, double degrees, bool mirror,
                    bool mirrorFace = false);

struct Augment {
  int32_t copies = 4;         // windows per face box (the first one unjittered)
  double rotation = 0;        // base turn of the view in degrees (90, 270, 30, -30 ...)
  double rotJitter = 6;       // +- degrees
  double scaleJitter = 0.08;  // +- fraction of the side
  double shiftJitter = 0.05;  // +- fraction of the side
  bool mirror = true;         // also every window mirrored
  bool mirrorFace = false;    // mirrored in the photo before the turn (keeps a rolled view's roll)
  double gainJitter = 0.25;   // contrast: factor in [1 - g, 1 + g]
  int32_t offsetJitter = 24;  // brightness: +- grey levels
  double windowScale = 1.0;   // window side / face box side
  double blur = 0;            // share of jittered windows blurred (Gaussian, sigma 0.4 to 1.2 pixels)
  double jpeg = 0;            // share of jittered windows recompressed as JPEG (quality 30 to 90)
  double gamma = 0;           // tone curve: exponent in [1 / (1 + g), 1 + g] on every jittered window
  double gradient = 0;        // share lit from one side (a linear ramp of up to +-48 grey levels across)
  double noise = 0;           // share with Gaussian pixel noise (sigma 2 to 8 grey levels)
  double lowRes = 0;          // share brought down to 8..15 pixels and back up (small, soft faces)
  int32_t cropCopies = 0;     // windows per aligned crop (0: as copies)
  double lowLight = 0;        // share underexposed: levels scaled by 0.25..0.6, then sensor noise
  double flat = 0;            // share washed out towards grey: contrast scaled by 0.35..0.7
  double rollShare = 0;       // share of jittered windows rolled up to +-rollMax instead of rotJitter
  double rollMax = 30;        // degrees
  int32_t smallFaces = 0;     // extra jittered windows a face cut from the whole photo brought down
  double glasses = 0;         // share of jittered windows cut after glasses are drawn on the face
};

// The image turned by a quarter, clockwise or counter-clockwise. A face photo turned so serves as
// a negative for upright and slightly rolled views: its faces lie on their side there.
GrayImage TurnQuarter(const GrayImage& img, bool clockwise);

// A Gaussian blur of a window (edges repeated) and a JPEG round trip of it at a quality.
GrayImage BlurWindow(const GrayImage& w, double sigma);
GrayImage JpegWindow(const GrayImage& w, int32_t quality);

// The tone and resolution changes of the augmentation, each on its own: a gamma curve (0..255
// kept), a linear lighting ramp of `amount` grey levels from the centre to the edge in the
// direction `degrees`, Gaussian noise of sigma `sigma`, and a round trip through a side x side
// image (area average down, bilinear up).
GrayImage GammaWindow(const GrayImage& w, double exponent);
GrayImage RampWindow(const GrayImage& w, double degrees, double amount);
GrayImage NoiseWindow(const GrayImage& w, double sigma, std::mt19937& rng);
GrayImage LowResWindow(const GrayImage& w, int32_t side);
// Underexposure (every level times `level`, 0..1) and a contrast cut towards the window's mean
// (deviations times `keep`, 0..1).
GrayImage DarkWindow(const GrayImage& w, double level);
GrayImage FlatWindow(const GrayImage& w, double keep);

// Keeps at most `cap` face photos of each folder (spread evenly over the folder's photos in
// manifest order); crops, negatives and the other rows stay. The frames of one video sit in one
// folder, and a few people filmed hundreds of times would otherwise outweigh every distinct face.
// Returns the photos dropped. cap <= 0 keeps everything.
size_t CapFacePhotosPerFolder(std::vector<ManifestEntry>* entries, int32_t cap);

// Positive windows of one face box with augmentation.
void CutPositives(const GrayImage& img, const FaceBox& box, const Augment& aug, std::mt19937& rng,
                  std::vector<GrayImage>* out);
// `aug.smallFaces` positive windows of one face box, each cut from the whole photo brought down
// with the detector's area downscale (Downscale) until the face spans kWindow to 1.5 kWindow
// pixels: small faces as the detector's pyramid shows them, with the aliasing and the context of
// a downscaled photo rather than of an upscaled crop. A face already that small is cut as it is.
void CutSmallFaces(const GrayImage& img, const FaceBox& box, const Augment& aug, std::mt19937& rng,
                   std::vector<GrayImage>* out);
// Positive windows of an aligned face crop (the whole image is the face).
void CutCrop(const GrayImage& crop, const Augment& aug, std::mt19937& rng, std::vector<GrayImage>* out);

// --- engine views of a window ---------------------------------------------------------------

// The four level planes (box averages of side 1, 2, 4, 8 with their top-left at each pixel) and
// the normalisation factor of a point-cascade window.
struct PointSample {
  uint8_t level[4][kWindow * kWindow];
  int32_t factor;
};

// The 32-bit integral image of a window (21 x 21) and its rectangle-cascade factor at scale 1
// (0 = flat window).
struct RectSample {
  int32_t sum[(kWindow + 1) * (kWindow + 1)];
  int32_t factor;
};

// Builds the engine images of windows; keeps its scratch between calls (one per thread).
class SampleMaker {
 public:
  SampleMaker();
  ~SampleMaker();
  SampleMaker(const SampleMaker&) = delete;
  SampleMaker& operator=(const SampleMaker&) = delete;
  void Point(const GrayImage& window, PointSample* out);
  void Rect(const GrayImage& window, RectSample* out);

 private:
  std::vector<uint8_t> block_;
  std::vector<uint16_t> sum16_;
  std::vector<uint32_t> sq_;
  std::vector<uint8_t> patch_;
  std::vector<uint8_t> normBytes_;  // the loaded record references its tables
  PointCascade* normaliser_;
};

// --- weak learners and cascades -------------------------------------------------------------

struct PointFeature {
  int32_t samples;    // 2, 4, 6 or 8
  uint16_t codes[8];  // level << 10 | row << 5 | column
};

struct RectWeak {
  int32_t category;  // 1..11
  RectFeature f;
};

struct Weak {
  PointFeature point{};
  RectWeak rect{};
  int32_t offset = 0;  // as the kernel adds it (the rectangle block stores 8192 - offset)
  int32_t scale = 0;
  int16_t table[kCascadeBins] = {};
};

struct Stage {
  int32_t threshold = 0;
  std::vector<Weak> weaks;
};

struct Cascade {
  bool rect = false;
  std::vector<Stage> stages;
};

// Feature value F of a window, exactly as the kernels form it.
int32_t PointValue(const PointFeature& f, const PointSample& s);
int32_t RectValue(const RectWeak& f, const RectSample& s);
// The weak learner's bin (32-bit wrapping arithmetic, clamped to 0..47).
int32_t WeakBin(int32_t factor, int32_t value, int32_t offset, int32_t scale);
int32_t StageScore(const Stage& st, bool rect, const PointSample* ps, const RectSample* rs);
// 1 accepted, -k rejected by stage k (0 for the first); score = mean margin as the kernels give it
// (the rectangle cascade rejects a flat window with result 0 and score 0; score is left alone
// on a rejection by a rectangle cascade).
int32_t Classify(const Cascade& c, const PointSample* ps, const RectSample* rs, int32_t* score);

// Mirror images of features for the second model of a pair.
uint16_t MirrorCode(uint16_t code);
RectWeak MirrorRect(const RectWeak& f);
// A sample block within the window, a rectangle feature whose geometry the kernels accept.
bool ValidCode(uint16_t code);
bool ValidRect(const RectWeak& f);

// --- boosting -------------------------------------------------------------------------------

struct TrainParams {
  bool rect = false;
  int32_t stages = 8;
  double hitRate = 0.995;          // per stage, on the positives that reached it
  double falseAlarm = 0.5;         // a stage ends once its false-alarm rate is at most this
  int32_t maxFeatures = 60;        // per stage (the first stage has exactly 3)
  int32_t pool = 600;              // random candidate features tried per weak learner
  int32_t smooth = 0;              // passes of SmoothBins over each weak learner's bin weights
  int32_t negatives = 4000;        // negatives per stage
  int64_t mineAttempts = 4000000;  // windows tried per stage when mining negatives
  // Keep the negatives of a stage that it accepts for the next stage, and mine only the rest:
  // deep stages, where one window in millions still passes, then start from a third to a half of
  // what they need.
  bool keepNegatives = false;
  uint32_t seed = 1;
  bool verbose = false;
  int32_t threads = 0;  // worker threads for the feature search (0 = up to 8)
  // Byte limits of the first and the mirrored second block (0 = none): the feature search keeps
  // every stage within its share so that all stages fit their slot.
  size_t firstBytes = 0;
  size_t secondBytes = 0;
  // When negative mining runs out, the remaining stages pass every window, so the cascade
  // still has the stage count its slot holds.
  bool fillStages = false;
  // Stages the detector runs (0 = all): the ones past it are written as stages that pass every
  // window, one feature each, so the block keeps its slot's stage count and the features and bytes
  // go to the stages that run.
  int32_t runStages = 0;
  // Called after every trained stage with the cascade so far, its later stages passing every
  // window (so it has the full stage count): a long training can be looked at, or used, before it
  // ends.
  std::function<void(const Cascade&)> afterStage;
};

// One pass (per `passes`) of a [1/4 1/2 1/4] kernel over `count` bins, the edge bins counting
// themselves in place of the missing neighbour, so the total weight stays the same. Boosting
// smooths the positives' and negatives' weights per bin before it scores a candidate feature and
// fills its table: with a few thousand positives a lone bin's weight is mostly chance, and a
// table fitted to it learns those very windows rather than faces.
void SmoothBins(double* bins, int32_t count, int32_t passes);

// Bytes a weak learner adds to the first and to the second block of a pair.
size_t WeakBytes(const Weak& w, bool rect, bool second);

// Windows at random positions of the 1.2-factor pyramids (the engine's area downscale) of
// negative images, every window position equally likely. `avoid`, when given, holds for each
// image the face boxes its windows must keep clear of (the background of a face photo): a window
// between half and twice a box's side that overlaps the box by a quarter (intersection over
// union) or more is never returned; smaller and larger windows there are. `overlap` sets that
// quarter: with a half, windows that hold a face but are too large or too far off to be reported
// as it are drawn too, so that a cascade learns to reject them.
class NegativeSource {
 public:
  // `weights`, when given, holds a weight per image: its windows are drawn that many times as
  // often as those of an image of weight 1.
  explicit NegativeSource(std::vector<GrayImage> images, uint32_t seed,
                          const std::vector<std::vector<FaceBox>>& avoid = {}, double overlap = 0.25,
                          const std::vector<double>& weights = {});
  // No window to give (no images, or every window lies over a face).
  bool Empty() const { return !clear_; }
  GrayImage Next();
  // Next() in two steps: where the next window lies (drawn in order, as Next draws it), and the
  // window at such a place, which any thread may cut.
  struct Place {
    size_t level;
    int32_t x, y;
  };
  Place NextPlace();
  void Cut(const Place& at, GrayImage* window) const;

 private:
  std::vector<GrayImage> images_;            // every pyramid level
  std::vector<std::vector<FaceBox>> avoid_;  // per level, in its pixels (empty: none)
  double overlap_;                           // the least overlap with a face that is avoided
  bool clear_ = false;                       // some level has a window clear of faces
  std::vector<double> weights_;
  std::discrete_distribution<size_t> pick_;
  std::mt19937 rng_;
};

struct TrainReport {
  struct StageInfo {
    int32_t features;
    double hitRate;     // on the positives it was trained with
    double falseAlarm;  // on its mined negatives
    int32_t negatives;  // it was trained with
    int32_t kept;       // of them kept from the stage before (TrainParams::keepNegatives)
  };
  std::vector<StageInfo> stages;
  bool exhausted = false;  // negative mining ran out before all stages were trained
};

Cascade TrainCascade(const std::vector<GrayImage>& positives, NegativeSource& negatives, const TrainParams& p,
                     TrainReport* report);

// A cascade of the given stage count that accepts no window: its first stage (three features with
// all-zero tables) has threshold 0, so every window scores 0 and is rejected there; the later
// stages hold one such feature each. It keeps a slot for which no training data exists silent.
Cascade RejectAllCascade(bool rect, int32_t stages);

// Scans a photo with one cascade over its 1.2-factor pyramid (window step 1 level pixel, or 2 on
// levels wider than 400) and compares the accepted windows with the true face boxes: a face is
// found when an accepted window overlaps its square by at least half (intersection over union);
// an accepted window that overlaps no face by a third is a false positive.
struct ScanResult {
  int32_t faces = 0;
  int32_t found = 0;
  int64_t windows = 0;
  int64_t accepted = 0;
  int64_t falsePositives = 0;
};
ScanResult ScanPhoto(const Cascade& c, const GrayImage& img, const std::vector<FaceBox>& faces);
// Intersection over union of the window square (ax, ay, side as) and the square of side
// max(w, h) centred on the face box.
double WindowOverlap(double ax, double ay, double as, const FaceBox& b);
// The levels of a 1.2 pyramid of img as the scans walk it (img itself first, then Downscale), each
// with its step back to img's pixels, until a level is smaller than the window.
void ForEachPyramidLevel(const GrayImage& img,
                         const std::function<void(const GrayImage& level, double back)>& visit);
// The window of a level at (x, y) into win (kWindow x kWindow).
void CopyWindow(const GrayImage& level, int32_t x, int32_t y, GrayImage* win);

// --- writers --------------------------------------------------------------------------------

// A point or rectangle block in the loaders' format. The second model of a pair holds the
// mirrored geometry of `c` (point: codes only; rectangle: features, parameters and set A).
std::vector<uint8_t> WriteBlock(const Cascade& c, bool second, int32_t sizeTag);
// Reads the first model of a block back (size bytes, from a file: every count, size and code is
// checked). False with a message when the bytes are not a block of that kind.
bool ReadBlock(const uint8_t* bytes, size_t size, bool rect, Cascade* out, std::string* error);
// The mirrored cascade (rectangle set-A tables remapped for the sign the mirror gives them).
Cascade MirrorCascade(const Cascade& c);
size_t BlockSize(const Cascade& c, bool second);

// Lighting tables: index blurred * 256 + pixel.
// The shadow-lifting form: each pixel moves by `pull` times its neighbourhood's distance from
// mid-grey (pixel + pull x (128 - blurred), rounded and clamped), so a dark or bright surround
// comes nearer the middle while the detail within it keeps its contrast. `pull` from 0 (the
// identity) to 1.
std::vector<uint8_t> ShiftLightingTable(double pull);
// The pull of the area's own table (tools/train/tune-record.tsv, the lighting rows).
constexpr double kAreaLightingPull = 0.4;
// The area's table: ShiftLightingTable(kAreaLightingPull).
std::vector<uint8_t> LightingTable();
// The table derived from photos: for every blurred value b (the detector's 27-tap blur of the
// photo), the row maps a pixel to 255 x its rank among the photos' pixels whose neighbourhood
// blurs to about b (the conditional distribution's mid-rank), so that a face under any lighting
// comes out with the same spread of values. Rows are smoothed over neighbouring b and lightly
// pulled towards the identity where the photos hold few pixels; every row is non-decreasing.
std::vector<uint8_t> LightingTableFrom(const std::vector<GrayImage>& photos);
// Pixels of the regions of a photo that the table is derived from: the squares of twice the face
// boxes' side around each box (the whole photo when it has none).
GrayImage LightingRegion(const GrayImage& photo, const FaceBox& box);
// The table derived from the face boxes of manifests (LightingTableFrom over every box's region);
// `regions` gets the number of boxes. False with a message when a manifest cannot be read or
// holds no face box.
bool LightingTableFromManifests(const std::vector<std::string>& manifests, std::vector<uint8_t>* table,
                                size_t* regions, std::string* error);
// The image as the detector's lighting-normalised pass sees it: brought down (area average) to
// at most `maxSide` on its longer side, as the detector's work image is, then normalised with
// `table` exactly as the detector does. `scale` gets the new side over the old one. False when the
// image is too small or the table is not a lighting table.
bool NormalisedCopy(const GrayImage& img, const std::vector<uint8_t>& table, int32_t maxSide, GrayImage* out,
                    double* scale);
// The engine's area-averaging downscale of img to width w (the height follows at the same step).
GrayImage Downscale(const GrayImage& img, int32_t w);
// img brought down (Downscale) to at most `maxSide` on its longer side into `out`, `scale` the new
// side over the old one; false (out untouched, scale 1) when it is no larger than that already.
bool BringDown(const GrayImage& img, int32_t maxSide, GrayImage* out, double* scale);

// How much the area's assembly raises a block's stage thresholds (score units), to trade hits for
// fewer false windows without training again: `all` for every stage after the detector's
// three-stage pre-test, and with `from` >= 3 `late` instead for the stages from `from` on (the
// last stages learn from the fewest negatives). Written "D" or "D,N:E".
struct Strictness {
  double all = 0;
  int32_t from = -1;
  double late = 0;
};
// False for text of another form, a value outside -100..100 or N below 3.
bool ParseStrictness(const std::string& text, Strictness* out);
// Stages that pass every window stay as they are.
void ApplyStrictness(Cascade* c, const Strictness& s);

// The area as a C++ source file defining ModelAreaSize() and ModelArea() over one string
// literal (printable bytes as they are, others as octal escapes).
std::string AreaSource(const std::vector<uint8_t>& area, const std::string& origin);

// Writes the whole area: the lighting table and the first model of every slot, the mirrored
// second blocks made from their first model. views[k] for view model k and verify[k] for VR k
// (entries of second models are ignored). False with a message when a cascade has another stage
// count than its slot or its blocks overrun the next block.
bool WriteModelArea(const std::vector<Cascade>& views, const std::vector<Cascade>& verify,
                    std::vector<uint8_t>* area, std::string* error);
// The same with a given lighting table (65,536 bytes).
bool WriteModelArea(const std::vector<Cascade>& views, const std::vector<Cascade>& verify,
                    const std::vector<uint8_t>& lighting, std::vector<uint8_t>* area, std::string* error);

// For measuring a view 11 block larger than its slot (buildarea --appended-view11): the block is
// written at this offset after the area, and only the evaluation program detectevalwide reads it
// there. The detector's own layout never reaches it.
constexpr uint32_t kAppendedView11Offset = 4u << 20;

}  // namespace train
