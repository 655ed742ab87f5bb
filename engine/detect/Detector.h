// The engine's face detector: multi-view boosted cascades over a scale pyramid of a reduced work
// image, grouping, verification on a 50 x 50 patch and a face list.
//
// Results: 0 done, 1 a built-in model cannot be loaded, 2 bad argument, 4 out of memory.
#pragma once

#include <stdint.h>
#include <atomic>

#include "engine/KarvexFace.h"
#include "engine/MemMgr.h"
#include "engine/detect/CandidateList.h"
#include "engine/detect/Cascade.h"

struct QuorvelPool;

enum : int32_t {
  QUORVEL_OK = 0,
  QUORVEL_MODEL = 1,
  QUORVEL_BAD_ARGUMENT = 2,
  QUORVEL_NO_MEMORY = 4,
  // Largest face scale: rows of the integral images hold 1024 entries and window positions pack
  // the column into 10 bits, so 20 * scale + 1 must stay within 1024.
  QUORVEL_MAX_FACE_SCALE = 51,
  QUORVEL_SUBPOOL_BYTES = 362016,
};

struct QuorvelResult {
  int32_t (*rects)[4];  // left, top, right, bottom (inclusive, input pixels)
  int32_t count;
  int32_t* rolls;
};

struct QuorvelFace {
  int32_t rect[4];  // left, top, right, bottom (inclusive, work pixels)
  int32_t code;
  int32_t score;
  int32_t hits;      // window hits behind the face: on equal scores the better-supported box wins
  int32_t enlarged;  // 1 when grouping or verification enlarged its square already
  // Above 0 while the face is open: its box reaches the work image's edge while windows may hang over
  // it, so the next two levels may still give it a smaller box inside the photo.
  int32_t open;
  // Set on the turned scans' faces only: which turned scans found it, 1 the turn by +turnDegrees,
  // 2 the one by -turnDegrees, 3 both (a face of the other turn overlaps it); 4 and 8 the second
  // pair's turns by +turnDegreesWide and -turnDegreesWide.
  int32_t turns;
  // Set on the turned scans' faces when QuorvelState::turnVerifyUpright or turnUprightVerdicts asks
  // for it: 1 when the verification of the view of its roll accepted it on the photo's own image;
  // and that roll in degrees, counter-clockwise (the view's roll less the turn).
  int32_t upright;
  int32_t turnedRoll;
  // Set on the turned scans' faces with QuorvelState::turnSecondLook or turnUprightVerdicts: the
  // second look's logit of its upright patch (Quorvel_SecondLookScore).
  float look;
  // 1 when the pooling of windows that nearly pass made it (QuorvelNearMissRule), with the pooled
  // faces' look at its upright patch in the photo (set once it was looked at).
  int32_t pooled;
  float pooledLook;
};

// Whether a candidate or face of (score, hits) takes the place of a face it overlaps.
inline bool Quorvel_Outranks(int32_t score, int32_t hits, const QuorvelFace& f) {
  return score > f.score || (score == f.score && hits > f.hits);
}

struct QuorvelFaceList {
  int32_t count;
  int32_t capacity;
  QuorvelFace* faces;
};

struct QuorvelVersion {
  int32_t major, minor, build, revision;
  const char* text;
  const char* date;
  const char* notice;
};

// An 8-bit plane of the work block.
struct QuorvelPlane {
  uint8_t* data;
  int32_t step;
  int32_t width;
  int32_t height;
};

struct QuorvelState;

// A window of view 11 that passed many stages of its cascade without passing them all (or all of
// them: a hit), kept for the pooling after the final phase. Work pixels; level counts the pyramid's
// levels from the first.
struct QuorvelNearMiss {
  int32_t x, y, side;
  int16_t level;
  uint8_t family;
  uint8_t depth;       // stages passed (the cascade's stage count for a hit)
  uint8_t normalised;  // 1 when found on the lighting-normalised level
  uint8_t taken;       // scratch of the pooling
  uint16_t unused;
};

// When the windows that nearly pass make a candidate: at least members windows that passed depth
// stages or more, on one face (as grouping tells it) and on levels levels of the pyramid or more.
// On in the engine at 7 stages, 8 windows, one level, with the pooled faces' look at -1 and wide
// pools (a fifth of the work image's shorter side) of 4 windows (the tuning runs of
// docs/detector-eval.md chose them: more faces found at no more false faces than before).
struct QuorvelNearMissRule {
  bool on = true;
  int32_t depth = 7;
  int32_t members = 8;
  int32_t levels = 1;
  // A pooled face stays only when the pooled faces' look at its upright patch in the photo
  // (Quorvel_PooledLookScore) gives at least lookLine (-100 or below: every one stays); its logit
  // is kept on the face either way. The plain scan's pooled faces are looked at right after their
  // verification, the turned scans' with the turned scans' holds, at their roll in the photo.
  float lookLine = -1.0f;
  // A pool whose seed is at least wideShare per mille of the work image's shorter side becomes a
  // candidate with wideMembers windows or more that passed wideDepth stages or more (wideMembers 0:
  // such a pool is held to the rule above). A face that fills much of the photo is scanned on the
  // pyramid's few top levels, where fewer windows lie on it.
  int32_t wideShare = 200;
  int32_t wideMembers = 4;
  int32_t wideDepth = 7;
};

// Whether a pool (or a window) of this side is a wide one in a work image of this shorter side.
inline bool Quorvel_WidePool(const QuorvelNearMissRule& rule, int32_t side, int32_t shortSide) {
  return rule.wideMembers > 0 && shortSide > 0 &&
         static_cast<int64_t>(side) * 1000 >= static_cast<int64_t>(rule.wideShare) * shortSide;
}

// Whether the pooled faces' look keeps a pooled face of this logit.
inline bool Quorvel_PooledLookKeeps(const QuorvelNearMissRule& rule, float look) {
  return rule.lookLine <= -100.0f || look >= rule.lookLine;
}

// The cost of one view pass of the scan, for benchmarks: the level (its scale and size), the roll
// family, the kind (0 normal, 1 first level, 2 normalised), whether the level re-checks saved
// windows, the windows the pass scans, the windows its view jobs classified (summed over the
// jobs: the listed windows they did not skip, or the saved ones they re-checked), its wall time and
// the summed time of its sixteen (or ten) view jobs (the work the workers did, whichever ran them).
struct QuorvelPassTime {
  double scale;
  int32_t Q, R;
  int32_t family;
  int32_t kind;
  bool recheck;
  int32_t windows;
  int64_t classified;
  int64_t wallNanos;
  int64_t jobNanos;
};

// Where a Detect records its passes when a caller set QuorvelState::trace (passes past capacity are
// counted in count but not written), and the windows its verification cascades classified.
struct QuorvelScanTrace {
  QuorvelPassTime* passes;
  int32_t capacity;
  int32_t count;
  int64_t verifyWindows = 0;
};

// One view job of a batch.
struct QuorvelJob {
  MemMgr* mgr;
  QuorvelFaceList* faces;
  PointCascade* model;
  int32_t modelIndex;
  PointWindow* positions;
  int32_t family;
  int32_t count;
  CandList* out;
  QuorvelState* state;
  int32_t skip;
  int32_t subView;
  QuorvelResult* result;
};

struct QuorvelState {
  // The caller's view: the face list and the result the detector fills.
  QuorvelFaceList* faces;
  QuorvelResult result;
  // Settings of the handle and the current call.
  int32_t mode;         // 1-6
  int32_t family;       // current roll family, 1-3
  int32_t maxFaces;     // face-list capacity
  bool normalisedPass;  // this call also scans the lighting-normalised image
  int32_t faceScale;    // face-size scale s
  int32_t setupSide;    // s * 20: side of the level images
  // Input and work image: W x H work pixels, r input pixels per work pixel.
  KVX_Image input;
  int32_t W, H;
  float r;
  // Scan state. P is the current level scale; the level is (int)(W / P) by (int)(H / P) pixels, held
  // with a border of margin pixels on every side (Q by R with it); U counts the family scans that
  // found faces.
  double P;
  double startScale;
  double firstLevel;    // the start scale when the number of levels is odd, else 0
  double minScale;      // smallest scale, initially 0.9999999999999998
  int32_t largestFace;  // width of the largest face found
  int32_t U;
  bool finalPhase;
  bool recheck;       // re-check flag of the level loop
  int32_t nextId;     // next candidate id
  int32_t scaleCode;  // (int)(P * 1024)
  int32_t Q, R;
  // Windows may hang over the level's edge by up to levelReach level pixels (at most 3; the edge
  // pixels repeated), so that a face whose window is a little larger than the room the photo leaves
  // around it (a portrait cut close) is still tried at its own size. Every window wholly inside the
  // level is the same as without the border, tried in the same order. A level gets the border where
  // its buffers have room for it (all but the largest level or two). A face whose box then reaches
  // the photo's edge stays open for the next two levels (QuorvelFace::open), so that a border window
  // larger than the face does not keep its box. 0 switches both off.
  int32_t levelReach = 3;
  // Heads rolled between the views: after the plain scan the upright family (its upright views and
  // those rolled by 15 and 30 degrees) scans the work image again, turned about its centre by
  // +turnDegrees and by -turnDegrees, on the skin mask the plain scan left (so the faces it found
  // are not tried again; the corners the turn moves out of the frame are not scanned), down to the
  // smallest scale the plain scan's faces left (a quarter of the widest face's width). A face found
  // on a turned image is turned back into the photo's frame, upright at its size, keeps its view's
  // roll code, and joins the list unless it overlaps a face already there (the plain scan's faces
  // first, then the turned scans' by score). With 15, every roll up to 45 degrees lies within a
  // few degrees of a view. 0 switches the turned scans off (they cost two more scans of one family).
  int32_t turnDegrees = 15;
  // A second pair of turned scans after the first, at +turnDegreesWide and -turnDegreesWide (0
  // switches it off): view 11, the upright family's strongest view, then also serves the heads
  // rolled about 24 to 36 degrees, which the first pair leaves to the views trained at 15 and 30.
  // Their faces join the list as the first pair's do (QuorvelFace::turns 4 and 8); one that only
  // they found (no face of the first pair overlaps it) is held by the second look at
  // turnWideSecondLookLine instead of turnSecondLookLine. In the engine at 30, its line 0 (chosen on
  // the tuning photos with the first pair's line, docs/detector-eval.md); the two more scans take
  // the detection to about 1.4 times the windows and 1.5 times the time.
  int32_t turnDegreesWide = 30;
  float turnWideSecondLookLine = 0.0f;
  // A face the turned scans alone found stays in the list only with at least turnMinHits window
  // hits behind it and a score of at least turnMinScore; one that falls short is dropped after the
  // turned faces have taken their places (the weaker turned faces it overlapped do not come back in
  // its place). 0 and INT32_MIN keep every one. With turnBothWays it must also have been found
  // on both turned images (QuorvelFace::turns 3). Off in the engine: every hold that keeps the
  // turned scans' false faces of the tuning photos away also drops the rolled sample portrait.
  int32_t turnMinHits = 0;
  int32_t turnMinScore = INT32_MIN;
  bool turnBothWays = false;
  // With turnVerifyUpright a face the turned scans alone found stays only when it passes again on
  // the photo's own (unturned) work image: its box there, verified with the verification cascade
  // of the view of its roll in the photo (the roll of the view that found it less the turn: the
  // upright view 11, the pair 12/13 at 15 degrees or 14/15 at 30; one rolled beyond 30 at the
  // view of 30). The setting is the largest roll checked, in degrees either way: a face rolled
  // further stays unchecked; 0 checks none. A face that fails leaves its place empty as with the
  // holds above. turnUprightVerdicts records the verdict and the roll on every
  // such face (QuorvelFace::upright, turnedRoll) without dropping any, for the tools. Off in the
  // engine: the second look below parts the turned scans' true faces from their false ones better,
  // and with it on the plain scan's faces too the check only costs faces.
  int32_t turnVerifyUpright = 0;
  bool turnUprightVerdicts = false;
  // With turnSecondLook a face the turned scans alone found stays only when the second look at its
  // upright patch (Quorvel_UprightPatch at its roll, scored by Quorvel_SecondLookScore: a linear
  // model of the patch's gradient histograms learnt on the training photos' true and false faces)
  // gives at least turnSecondLookLine; one that falls short leaves its place empty as with the holds
  // above. On in the engine at the line -1.5 (-2.5 before the second pair of turned scans came).
  bool turnSecondLook = true;
  float turnSecondLookLine = -1.5f;
  // With plainSecondLook a face of the upright family that the plain scan found stays only when
  // the second look at its upright patch (at its view's roll) gives at least plainSecondLookLine;
  // the faces after it move up. On in the engine at the line -2.5 (the real faces of the tuning
  // photos and of our own lie above it, blurs and textures the plain scan takes for faces below).
  bool plainSecondLook = true;
  float plainSecondLookLine = -2.5f;
  // With plainSecondLookFamilies the plain look also reads the faces of the families of photos
  // turned by 90 and 270, at plainSecondLookFamilyLine. On in the engine at -3.
  bool plainSecondLookFamilies = true;
  float plainSecondLookFamilyLine = -3.0f;
  // With turnedViewsUprightVerify the candidates of views 1/2 (heads turned aside) are verified by
  // the upright verifier (model 0) rather than by their pair's (models 1/2, frontal faces rolled 15
  // degrees, which stay the verifiers of views 12/13). With plainLookSkipsTurnedViews the plain
  // second look leaves the faces of views 1/2 alone (it was learnt on faces that look at the
  // camera). Both off in the engine: its views 1/2 accept no window.
  bool turnedViewsUprightVerify = false;
  bool plainLookSkipsTurnedViews = false;
  // After a run, where the turned scans' faces begin in the face list (its count when they found
  // none or did not run): the faces before it are the plain scan's.
  int32_t turnedFrom = 0;
  bool turnedRun = false;  // true while a turned scan runs
  int32_t margin;          // the running level's border, 0 or 3 (when levelReach is above 0)
  int32_t nextMargin;      // the next level's, which the windows saved for it are mapped into
  int32_t phase;           // normalised-pass phase counter of the run (starts at 2)
  int32_t savedTotal;      // running total of saved positions
  bool progressGiven;
  // Work block: the work images, level images, verification patch, integral images and the
  // scratch the scan kernels and table building use.
  uint8_t* workBlock;
  int32_t planeStep;
  QuorvelPlane work, normalised, normLevel, mask;
  uint8_t* levels;  // four planes of planeStep * setupSide bytes
  int32_t levelPlaneBytes;
  uint8_t* patch;     // 50 x 50, step 52
  int32_t* patchSum;  // 51 x 51
  uint32_t* patchSq;  // 51 x 51
  int32_t* workSum;   // rows of 1024, side + 3 rows
  int32_t* normSum;
  uint16_t* level16;  // rows of 1024
  uint32_t* levelSq;  // rows of 1024
  int32_t* resizeScratch[2];
  uint16_t* aux16;     // 37 x 39
  uint8_t* patches36;  // four 36 x 36 planes
  // Window positions of the view passes: V = (int)((s * 20 - 21) / 2)^2 positions (at least 1),
  // four scratch slots for the jobs, and 26 saved-position areas.
  int32_t V;
  PointWindow* positions;  // 3V
  int32_t positionCount;
  uint8_t* clearMarks;  // 3V: windows sub-view 0 skipped during the running batch
  int32_t* scanList;    // 3V: the positions the running batch's full-scan jobs scan, by index
  int32_t scanCount;
  PointWindow* slots[4];  // 3V each
  std::atomic<int32_t> slotBusy[4];
  PointWindow* saveAreas;  // 26 areas of V / 25
  int32_t saveCapacity;    // V / 25
  int32_t savedCount[3][26];
  int32_t marginSaved[3][26];  // of those, the windows that hang over the level's edge
  // Sub-pools of the worker jobs.
  uint8_t* subBlocks[16];
  MemMgr* subPools[16];
  // Models: the sixteen view cascades and the eleven verification cascades.
  PointCascade* views[16];
  RectCascade* verify[11];
  // Candidate lists of the run.
  CandStorage* runStorage;
  CandStorage* viewStorage[16];
  CandList* viewLists[26];
  CandList* familyLists[3];
  CandList* otherList;
  CandList* inFamilyList;
  CandList* queue;
  CandList* facesAtLevel;
  CandList* rejected;
  CandList* splitLists[3];  // the final phase's per-family temporaries
  // Worker jobs and their pool.
  QuorvelJob* jobs;
  QuorvelPool* pool;
  // How long each sub-view's job took at its last run on a full-scan level (row 0) and on a
  // re-check level (row 1), in nanoseconds, written only by that job:
  // a batch hands out its longest jobs first, so that no worker is left with a long job at the
  // end while the others idle. Which worker runs a job does not change what the job finds.
  int64_t viewNanos[2][26];
  // How many windows each sub-view's job classified at its last run (rows as viewNanos).
  int32_t viewWindows[2][26];
  // Null unless a benchmark asks for the cost of each pass.
  QuorvelScanTrace* trace;
  // Windows that nearly pass: the rule (a caller may change it or switch it off between calls),
  // the run's records and each recording job's records of the running pass (view 11 on the level,
  // view 11 on the normalised level).
  QuorvelNearMissRule nearRule;
  QuorvelNearMiss* nearMisses;
  int32_t nearCount;
  int32_t nearCapacity;
  QuorvelNearMiss* nearPass[2];
  int32_t nearPassCount[2];
  int32_t nearPassCapacity;
  int32_t levelIndex;
  // Levels of at least this scale are all scanned in full (none of them only re-checks the windows
  // the level above saved, none is skipped), so on the small top levels a large face is tried at
  // every scale of the pyramid; 0 keeps the plain alternation everywhere. Off in the engine: it
  // finds large faces a level early, in boxes too large for them (docs/detector-eval.md).
  double fullScanFrom;
  // With the full top levels: a face added on one of them stays open for the next level (its mask
  // not yet blanked, its windows classified there), and a smaller candidate over it there takes its
  // box. Faces [openBegin, openEnd) of the list are open on the running level; faces from
  // levelFaceStart on were added on it. Off in the engine.
  bool openTopFaces;
  int32_t openBegin, openEnd, levelFaceStart;
  // With the full top levels: a candidate of two or more hits, at least as large as their windows
  // (20 x fullScanFrom), that its verification grid rejects is tried on the one-hit grid as well
  // (the full levels pool hits the plain scan keeps apart, and the finer grid's windows are not
  // those of the coarser one). Off in the engine.
  bool fullScanMends;
  // A candidate rejected once in the run (the same code, box and hits) keeps its verdict and is
  // not verified again (Quorvel_VerifyQueue says why the verdict cannot change). True verifies it
  // again, for the record; off in the engine.
  bool verifyRejectedAgain;
  CandList* verifiedOut;  // the candidates rejected in the run
  // When set, every candidate on its way into the face list is handed here with its verdict, and the
  // verdict it returns is the one kept: at the verification with its 50 x 50 patch (rows 52 bytes
  // apart), its verification model and family; the groups accepted on their own hits and the
  // rescue's candidates with model -1 and no patch. For measuring what a verifier that knew the
  // true faces would decide. Null in the engine.
  bool (*verdictHook)(void* value, const QuorvelState* st, const uint8_t* patch, int32_t model,
                      int32_t family, const QuorvelCandidate& candidate, bool accepted);
  void* verdictHookValue;
};

struct QuorvelHandle {
  QuorvelState* state;
  QuorvelFaceList* faces;
  QuorvelResult* result;
};

using QuorvelProgress = int32_t (*)(QuorvelResult* facesSoFar, void* value);

int32_t Quorvel_Init(MemMgr* mgr, QuorvelHandle** out, int32_t mode, int32_t faceScale, int32_t maxFaces);
int32_t Quorvel_Detect(MemMgr* mgr, QuorvelHandle* handle, KVX_Image* image, int32_t normalisedPass,
                       QuorvelResult* result, QuorvelProgress progress, void* progressValue);
int32_t Quorvel_Release(MemMgr* mgr, QuorvelHandle* handle);
const QuorvelVersion* Quorvel_GetVersion();

// --- internal steps, reachable for the tests ---------------------------------------------------

// Input conversion: fills the work image and the skin mask (and the normalised image for 0x601
// input with the switch on). Returns false for a format the detector does not convert.
bool Quorvel_PrepareWorkImage(QuorvelState* st);
bool Quorvel_ConvertsFormat(uint32_t format);
void Quorvel_Blur(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pitch,
                  int32_t taps, const int32_t* kernel);
bool Quorvel_NormaliseLighting(const uint8_t* work, uint8_t* scratch, uint8_t* out, int32_t w, int32_t h,
                               int32_t pitch, const uint8_t* table);
// Turns a w x h plane about its centre onto dst: every pixel takes the source pixel at the point
// turned by (cosine c, sine s); bilinear, or the nearest pixel when nearest. Pixels whose source
// lies outside the plane get outside. The plain form computes pixel by pixel; both give the same
// bytes.
void Quorvel_TurnPlane(const uint8_t* src, uint8_t* dst, int32_t w, int32_t h, int32_t step, float c, float s,
                       bool nearest, uint8_t outside);
void Quorvel_TurnPlanePlain(const uint8_t* src, uint8_t* dst, int32_t w, int32_t h, int32_t step, float c,
                            float s, bool nearest, uint8_t outside);
// Skin-tone test of one chroma pair: false when the pair is not skin-coloured.
bool Quorvel_SkinTone(int32_t u, int32_t v);

int32_t Quorvel_SameFace(const QuorvelCandidate* a, const QuorvelCandidate* b);
bool Quorvel_Overlap(const int32_t a[4], const int32_t b[4]);
QuorvelCandidate Quorvel_EnlargeCandidate(const QuorvelCandidate& c, float factor, const QuorvelState* st);
void Quorvel_EnlargeRect(int32_t rect[4], int32_t W, int32_t H);
// Groups source into destination; returns 1 when the face list reached maxFaces.
int32_t Quorvel_GroupCandidates(MemMgr* mgr, CandList* source, CandList* destination, QuorvelState* st,
                                int32_t minimumHits, QuorvelFaceList* faces);
int32_t Quorvel_QueueCandidates(QuorvelFaceList* faces, QuorvelState* st, CandList* familyList, MemMgr* mgr,
                                QuorvelResult* result, QuorvelProgress progress, void* value);
void Quorvel_MergeFaces(QuorvelFaceList* faces);
int32_t Quorvel_Rescue(MemMgr* mgr, CandList* candidates, QuorvelFaceList* faces, QuorvelState* st);
void Quorvel_VerifyQueue(MemMgr* mgr, QuorvelFaceList* faces, QuorvelState* st, QuorvelProgress progress,
                         void* value);
// The roll in the photo, in degrees counter-clockwise, of face f found on the work image turned
// counter-clockwise by turn degrees: its family's roll (0, or 90 and -90 for the families of photos
// turned by 90 and 270) and its view's, less the turn.
int32_t Quorvel_TurnedRoll(const QuorvelFace& f, int32_t turn);
// Whether face f, turned back into the photo's frame, passes the verification of the view nearest
// roll (degrees, counter-clockwise; 30 for one beyond) on the photo's own work image (see
// QuorvelState::turnVerifyUpright). Needs the photo's work image and integrals.
bool Quorvel_VerifyTurnedUpright(QuorvelState* st, const QuorvelFace& f, int32_t roll);
// Face f cut from the photo's own work image and turned upright: kUprightPatchSide squared luma
// samples (bilinear, 128 outside the image) over a square of 1.2 times the face's side about its
// centre, its rows along the face turned by roll degrees counter-clockwise. Needs the work image.
constexpr int32_t kUprightPatchSide = 32;
void Quorvel_UprightPatch(const QuorvelState* st, const QuorvelFace& f, int32_t roll, uint8_t* out);
// The second look's logit of an upright patch (kUprightPatchSide squared luma): above 0 the
// training photos' faces, below their false faces. Its gradient histograms: per cell of
// kSecondLookCell pixels the gradient magnitudes in 9 orientation bins over 180 degrees, each cell
// scaled by the root of the squared sums of the 3 x 3 cells about it, the root of each value.
float Quorvel_SecondLookScore(const uint8_t* patch);
// The same features scored by a model learnt on the faces the pooling of windows that nearly pass
// made (QuorvelNearMissRule::lookLine reads it).
float Quorvel_PooledLookScore(const uint8_t* patch);
void Quorvel_FacesToResult(const QuorvelState* st, const QuorvelFaceList* faces, QuorvelResult* out);
int32_t Quorvel_Scan(MemMgr* mgr, QuorvelHandle* handle, QuorvelProgress progress, void* value);
void Quorvel_ScanPass(MemMgr* mgr, QuorvelState* st, int kind);  // 0 normal, 1 first level, 2 normalised
// Pools the records of one roll family that the rule keeps into candidates of view 11 (score 0,
// two hits, the mean square of the members), deepest windows first; returns how many it wrote
// (at most capacity). Reorders the records and uses their scratch byte.
// shortSide: the work image's shorter side (for the rule's wide pools; 0: none is wide).
int32_t Quorvel_PoolNearMisses(QuorvelNearMiss* records, int32_t count, int32_t family,
                               const QuorvelNearMissRule& rule, QuorvelCandidate* out, int32_t capacity,
                               int32_t shortSide = 0);
// After the final phase and the rescue: the pools of near misses the rule keeps, verified as
// candidates of their family.
void Quorvel_VerifyNearMisses(MemMgr* mgr, QuorvelFaceList* faces, QuorvelState* st, QuorvelProgress progress,
                              void* value);
// Whether face i of the list is open on the running level (see QuorvelState::openTopFaces).
inline bool Quorvel_FaceOpen(const QuorvelState* st, int32_t i) {
  return (st->openTopFaces && i >= st->openBegin && i < st->openEnd) || st->faces->faces[i].open > 0;
}
// Whether a candidate square sq over face i takes its box: it outranks the face, or the face is
// open and the square is smaller.
bool Quorvel_TakesFace(const QuorvelState* st, int32_t i, const int32_t sq[4], int32_t score, int32_t hits,
                       const QuorvelFace& f);
// Blanks the mask under a face's square so that no window centred there is tried again.
void Quorvel_BlankFace(QuorvelState* st, const int32_t rect[4]);
// Appends a face and blanks the mask under it (an open face of a full top level later).
void Quorvel_AddFace(QuorvelState* st, QuorvelFaceList* faces, const QuorvelCandidate& c,
                     bool enlarged = false);
