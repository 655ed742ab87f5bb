// The contact sheet of the tone, colour-adjust and curve effects: the sample portrait (24-bit BGR)
// through each effect at slider values -100, -50, 0, 50 and 100 (columns), in bands of 37 rows, one
// effect a row with its name. Usage: imagefx_tone_sheet PHOTO OUT.png

#include <cstdio>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "imagefx/ImageEffect.h"
#include "tools/common/ToolCli.h"
#include "tools/imagefx/ToneSliders.h"

namespace {

// Builds one large image from a photo by running every entry of the slider table at five values
// and pasting each shrunken result into a grid. The main loop makes a slider block per cell, Apply
// pushes the full-size photo through a newly created effect band by band, and the result is scaled
// down into its cell. The sheet is written only after the last cell, so a failing effect ends the
// run with no output file.
const toolcli::Tool kTool{
    "imagefx_tone_sheet",
    "Usage: imagefx_tone_sheet PHOTO OUT.png",
    "Writes the contact sheet of the tone, colour-adjust and curve effects: the photo through each\n"
    "effect at slider values -100, -50, 0, 50 and 100.",
    {}};

// A cell takes its thumbnail plus kShim pixels each way: a 300 x 400 photo gives 90 x 120
// thumbnails, so columns start at 150, 244, 338 and so on, and rows at 30, 154, 278.
constexpr int kBand = 37, kLabel = 150, kShim = 4;
constexpr double kScale = 0.3;

// The effect over `src` in bands; the status.
int32_t Apply(const tone_sliders::ToneSlider& s, const cv::Mat& src, cv::Mat& dst) {
  // The descriptor only borrows the block held in s, so s must outlive the create call.
  const ImageEffectDesc desc{s.Id(), s.Block(), s.Bytes()};
  const ImageEffectDescList list{&desc, 1, 0};
  const ImageEffectGeometry g{0x16000777, src.cols, src.rows};
  ImageEffect* e = nullptr;
  int32_t status = ImageEffectCreate(&g, &g, &list, &e);
  if (status != ImageEffectOk) return status;
  int32_t next = 0;
  for (int32_t top = 0; top < src.rows && status == ImageEffectOk; top += kBand) {
    // The last band is cut at the photo's end: 100 rows go as 0-37, 37-74 and 74-100.
    ImageEffectRect r{0, top, src.cols, std::min(top + kBand, src.rows)};
    const ImageEffectPlanes t{{dst.ptr(next), nullptr, nullptr}, {int32_t(dst.step), 0, 0}};
    const ImageEffectPlanes p{{const_cast<uint8_t*>(src.ptr(top)), nullptr, nullptr},
                              {int32_t(src.step), 0, 0}};
    status = ImageEffectApply(e, &t, &p, &r);
    // The effect gets r by address, so its bottom is read back after the call to place the next
    // output band; an empty r leaves the write position where it was.
    if (r.bottom > r.top) next = r.bottom;
  }
  // A failing band ends the loop through its condition, not a return, so the effect is still
  // destroyed here.
  ImageEffectDestroy(e);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  if (argc != 3) return toolcli::UsageError(kTool, "expected a photo and an output file");
  // IMREAD_COLOR yields three 8-bit channels even for grey files, matching the CV_8UC3 output.
  const cv::Mat photo = cv::imread(argv[1], cv::IMREAD_COLOR);
  if (photo.empty()) return std::fprintf(stderr, "%s: cannot read\n", argv[1]), 1;
  const int values[5] = {-100, -50, 0, 50, 100};
  const int tw = int(photo.cols * kScale), th = int(photo.rows * kScale);
  const int rows = int(std::size(tone_sliders::kSheetRows));
  cv::Mat sheet(30 + rows * (th + kShim), kLabel + 5 * (tw + kShim), CV_8UC3, cv::Scalar(255, 255, 255));
  for (int c = 0; c < 5; ++c)
    cv::putText(sheet, std::to_string(values[c]), cv::Point(kLabel + c * (tw + kShim) + tw / 2 - 15, 20),
                cv::FONT_HERSHEY_SIMPLEX, 0.55, cv::Scalar(0, 0, 0), 1, cv::LINE_AA);
  cv::Mat out(photo.rows, photo.cols, CV_8UC3), small;
  for (int r = 0; r < rows; ++r) {
    const auto& row = tone_sliders::kSheetRows[r];
    const int y = 30 + r * (th + kShim);
    cv::putText(sheet, row.label, cv::Point(6, y + th / 2), cv::FONT_HERSHEY_SIMPLEX, 0.45,
                cv::Scalar(0, 0, 0), 1, cv::LINE_AA);
    for (int c = 0; c < 5; ++c) {
      const tone_sliders::ToneSlider s(row.id, values[c]);
      const int32_t status = Apply(s, photo, out);
      if (status != ImageEffectOk)
        return std::fprintf(stderr, "%s at %d failed: %d\n", row.label, values[c], status), 1;
      // Area averaging blends the source pixels under each thumbnail pixel, which keeps fine
      // patterns such as the halftone from aliasing.
      cv::resize(out, small, cv::Size(tw, th), 0, 0, cv::INTER_AREA);
      // The rectangle must be exactly tw x th: on a size mismatch copyTo would reallocate the
      // temporary view and leave the sheet untouched.
      small.copyTo(sheet(cv::Rect(kLabel + c * (tw + kShim), y, tw, th)));
    }
  }
  if (!cv::imwrite(argv[2], sheet)) return std::fprintf(stderr, "%s: cannot write\n", argv[2]), 1;
  std::printf("%s\n", argv[2]);
  return 0;
}
