// Photo files for the detector tools: PNG and JPEG reading into RGB, PNG writing, the conversion to
// the detector's 4:2:0 input and one detection run.
#pragma once

#include <stdint.h>

#include <array>
#include <string>
#include <vector>

#include "engine/detect/Detector.h"

struct RgbPhoto {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes per pixel, rows without padding
};

struct FoundFace {
  int32_t left, top, right, bottom;  // inclusive, photo pixels
  int32_t roll;                      // roll code
  int32_t degrees;
  // Diagnostics: the face's score and window hits, whether the turned scans alone found it and
  // on which turned images (QuorvelFace::turns), and whether it passed on the photo's own image
  // (QuorvelFace::upright, with DetectSettings::turnUprightVerdicts or turnVerifyUpright).
  int32_t score = 0, hits = 0;
  bool turned = false;
  int32_t turns = 0;
  bool upright = false;
  int32_t turnedRoll = 0;  // its roll in the photo, counter-clockwise (QuorvelFace::turnedRoll)
  // With DetectSettings::patches, the face cut upright from the work image
  // (Quorvel_UprightPatch at its roll, kUprightPatchSide squared); empty otherwise.
  std::vector<uint8_t> patch = {};
  int32_t patchRoll = 0;
  float look = 0.0f;        // a turned-only face's second look (QuorvelFace::look), 0 when not taken
  bool pooled = false;      // made by the pooling of windows that nearly pass (QuorvelFace::pooled)
  float pooledLook = 0.0f;  // the pooled faces' look at it (QuorvelFace::pooledLook)
};

// Reads a PNG or JPEG file; false with a message on failure.
bool LoadPhoto(const std::string& path, RgbPhoto* out, std::string* error);
// Writes through the image-file facade's safe save: a failed write leaves the target as it was.
bool SavePng(const std::string& path, const RgbPhoto& photo, std::string* error);
// True when both name one existing file (same path, hard link or symbolic link).
bool SameFile(const std::string& a, const std::string& b);

// How the evaluation tools may run the detector besides the engine's way (mode 2, the normalised
// passes on, 4:2:0 input). `yuyv` feeds it as the engine's own callers do (retouch and the
// application: one packed 4:2:2 plane, full range, converted by the codec). The other settings are
// diagnostics: they tell where a face is lost (the skin-tone mask, the normalised passes, the roll
// families), they are not the engine's detector.
struct DetectSettings {
  int32_t faceScale = 36;
  int32_t mode = 2;  // 1 to 6
  bool normalisedPass = true;
  bool grey = false;    // the luma plane alone (8-bit grey input: every mask pixel is 1)
  bool noMask = false;  // every chroma sample set to one skin colour: the mask admits every window,
                        // the luma and the normalised passes as in the engine's run
  bool yuyv = false;    // packed Y0 U Y1 V, full range, instead of studio-range I420
  // When set, the windows the scan's view jobs classified (every pass, every level) are added here:
  // a count of the scan's work that does not move with the machine's load.
  int64_t* classified = nullptr;
  int64_t* verified = nullptr;  // the same for the windows the verification cascades classified
  // The pooling of view 11's windows that nearly pass (the engine's own rule unless a tool changes it).
  bool nearMisses = QuorvelNearMissRule{}.on;
  int32_t nearDepth = QuorvelNearMissRule{}.depth;
  int32_t nearMembers = QuorvelNearMissRule{}.members;
  int32_t nearLevels = QuorvelNearMissRule{}.levels;
  float nearLookLine = QuorvelNearMissRule{}.lookLine;      // the look a pooled face needs
  int32_t nearWideShare = QuorvelNearMissRule{}.wideShare;  // the wide pools' rule
  int32_t nearWideMembers = QuorvelNearMissRule{}.wideMembers;
  int32_t nearWideDepth = QuorvelNearMissRule{}.wideDepth;
  // Diagnostics: the scale from which every level is scanned in full (0 none); below 0 the engine's own.
  double fullScanFrom = -1.0;
  bool openTopFaces = false;         // with it, faces of the full top levels left open for one level
  bool fullScanMends = false;        // with it, the full levels' verification mends (QuorvelState)
  bool verifyRejectedAgain = false;  // with it, a candidate rejected once is verified again
  int32_t levelReach = -1;           // level pixels windows may hang over the edge; below 0 the engine's own
  int32_t turnDegrees = -1;          // the upright family's turned scans (0 off); below 0 the engine's own
  // A second pair of turned scans (QuorvelState::turnDegreesWide; below 0 the engine's own), and
  // the second look's line for the faces only they found (below -100 the engine's own).
  int32_t turnDegreesWide = -1;
  float turnWideSecondLookLine = -1000.0f;
  int32_t turnMinHits = -1;  // the hits a face the turned scans alone found needs; below 0 the engine's own
  int32_t turnMinScore = INT32_MIN;  // the score it needs; INT32_MIN the engine's own
  bool turnBothWays = false;         // with it, such a face needs both turned images (QuorvelState)
  // Such a face rolled at most this much must pass on the photo's own image; below 0 the engine's own.
  int32_t turnVerifyUpright = -1;
  bool turnUprightVerdicts = false;  // with it, that verdict is recorded (FoundFace::upright) only
  // With turnSecondLook, a face the turned scans alone found needs a second look of at least
  // turnSecondLookLine (QuorvelState), and -100 or below takes the look off; without it the
  // engine's own.
  bool turnSecondLook = false;
  float turnSecondLookLine = 0.0f;
  // With plainSecondLook the plain scan's faces need a second look of at least plainSecondLookLine
  // (-100 or below: no look); without it the engine's own.
  bool plainSecondLook = false;
  float plainSecondLookLine = 0.0f;
  // With plainLookFamilies the turned families' faces need a look of at least plainLookFamilyLine
  // (-100 or below: no look); without it the engine's own.
  bool plainLookFamilies = false;
  float plainLookFamilyLine = 0.0f;
  // Views 1/2 verified by the upright verifier, and left alone by the plain look (QuorvelState's
  // turnedViewsUprightVerify and plainLookSkipsTurnedViews); without them the engine's own.
  bool turnedViewsUprightVerify = false;
  bool plainLookSkipsTurnedViews = false;
  bool patches = false;  // with it, every face's upright patch (FoundFace::patch)
  // Diagnostics: a verifier that knows the true faces (photo pixels, right and bottom exclusive).
  // 1: a candidate the detector would take that lies on no true face (its centre inside the box,
  // its side half to twice the box's) is turned down, at the verification, the groups accepted on
  // their own hits and the rescue; 2: also every candidate the upright verification rejects that
  // lies on one is taken; 3: every candidate is taken, whatever the detector's verdict (for
  // harvesting the face-like windows of photos without a face). 0 off.
  int32_t oracle = 0;
  const std::vector<std::array<int32_t, 4>>* truth = nullptr;
};

// Runs the detector (mode 2, face scale 36, up to 32 faces) on the photo. Returns the detector's
// result code.
int32_t DetectInPhoto(const RgbPhoto& photo, std::vector<FoundFace>* faces, int32_t faceScale = 36);
int32_t DetectInPhoto(const RgbPhoto& photo, std::vector<FoundFace>* faces, const DetectSettings& settings);
