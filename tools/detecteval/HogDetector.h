// dlib's HOG frontal face detector on a grey photo, boxes in photo pixels. A peer and a labelling
// teacher for the tools only; nothing of it reaches the engine.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "tools/detecteval/EvalData.h"

class HogDetector {
 public:
  HogDetector();
  ~HogDetector();
  // grey: width * height bytes, rows without padding. The photo is doubled once first, as dlib's
  // face detection example does: without it faces below about 80 pixels are missed.
  // `adjust` lowers (negative) or raises the detector's score threshold: below zero it also
  // boxes doubtful faces, for masking faces out rather than labelling them.
  std::vector<Box> Detect(const uint8_t* grey, int32_t width, int32_t height, double adjust = 0);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
