// Five-stage outline fitting on a key sheet: stage 1 fits all 95 points from the start shape, stage 2
// both eyes, stages 3 and 4 one eye each by consensus, stage 5 the lips, and maps the outline back to
// the source image.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "engine/outline/KeySheet.h"
#include "engine/outline/OutlineModel.h"
#include "engine/outline/StartShape.h"

enum : int32_t { LINETH_MODE_SEARCH = 1 };

// Stage 1 takes the 16 key points located on the sheet (keys->result non-zero is returned as the
// stage's result). 0, 2 (no memory), 3 (a record missing), 4 (the sheet cannot be made gray) or the
// locator's code.
int32_t Lineth_FitStage1(Lineth_StageModel* model, MemMgr* mgr, const Lineth_SheetImage* sheet,
                         const Lineth_FaceBox* face, int32_t points[95][2], const Lineth_SearchParams* params,
                         int32_t unused, int32_t mode, const Lineth_SheetKeys* keys);
int32_t Lineth_FitStage2(Lineth_StageModel* model, MemMgr* mgr, const Lineth_SheetImage* sheet,
                         const Lineth_FaceBox* face, int32_t points[95][2], const Lineth_SearchParams* params,
                         int32_t unused, int32_t mode);
int32_t Lineth_FitStage3(Lineth_StageModel* model, MemMgr* mgr, const Lineth_SheetImage* sheet,
                         const Lineth_FaceBox* face, int32_t points[95][2], const Lineth_SearchParams* params,
                         int32_t unused, int32_t mode);
int32_t Lineth_FitStage4(Lineth_StageModel* model, MemMgr* mgr, const Lineth_SheetImage* sheet,
                         const Lineth_FaceBox* face, int32_t points[95][2], const Lineth_SearchParams* params,
                         int32_t unused, int32_t mode);
// The lip stage; in every mode it then maps all 95 points back to the source image.
int32_t Lineth_FitStage5(Lineth_StageModel* model, MemMgr* mgr, const Lineth_SheetImage* sheet,
                         const Lineth_FaceBox* face, int32_t points[95][2], const Lineth_SearchParams* params,
                         int32_t unused, int32_t mode, const Lineth_RotationRecord* rotation,
                         const Lineth_CropRecord* crop);

// The chain: for stages 1 to 5 load the model, fit, free it; the first non-zero result ends it (a
// failed load gives 2, a model file shorter than LINETH_MODEL_FILE_BYTES 4). points receives the 95
// source-image points only on success. keys null: the key-point locator finds them on the sheet
// (Lineth_LocateSheetKeys), and its failure is the chain's result.
// How many cuts of the key sheet the located chain (no caller's keys) is fitted on, 1 to 13 (1 unless
// set): the sheet as given, then the sheets the builder would have cut around the face box moved by
// 3% of its side across, down and both, and scaled by 6% and 12%, each resampled from the sheet. Each
// fit is refined on its own cut; the outline is their mean, and fails only when every fit fails (with
// the given sheet's result). Each cut costs a whole fit. One setting for the process, read at every
// fit.
void Lineth_SetBoxFits(int32_t count);
int32_t Lineth_BoxFits();
// How those fits are combined: false (the default) each point's mean over them, true each
// coordinate's median, which leaves out a fit that lands elsewhere on one cut. With one fit the
// outline is that fit either way. One setting for the process, read at every fit.
void Lineth_SetBoxFitMedian(bool on);
bool Lineth_BoxFitMedian();
// How many cuts of the key sheet (as Lineth_SetBoxFits cuts them) the key-point locator runs on before
// the located chain, 1 to 13 (1 unless set: the locator's keys on the given sheet alone). Above 1 its
// keys on each cut, mapped back onto the sheet, are averaged over the cuts it succeeds on, and the
// stages then run once from them on the sheet as given (with box fits, for the first fit; the further
// fits keep the keys of their own cut). The keys then jump less with the face box. A cut costs a
// locator run and the resampling of the sheet, not a fit: some 2 ms on a narrow sheet, 5 on a wide
// one. One setting for the process, read at every fit.
void Lineth_SetKeyCuts(int32_t count);
int32_t Lineth_KeyCuts();
// The face box the key sheet is cut from, snapped to a grid before the cut: its width and height each
// to the nearest power of `ratio`, its centre to the nearest multiple of `share` of the snapped width
// (at least 2 pixels), so that small moves of a detector box leave the cut as it was. A ratio of 1 or
// less (the default) leaves the box as given; the grid measured is ratio 1.25, share 0.08. With
// `sides` false only the centre is snapped (the grid's step still a share of the snapped width) and
// the box keeps its own width and height. Boxes narrower or lower than `minSide` pixels are left as
// given (0: every box is snapped). One setting for the process, read at every cut.
void Lineth_SetBoxSnap(float ratio, float share, bool sides = true, int32_t minSide = 0);
// The box (l t r b, right and bottom exclusive) snapped as set; unchanged when snapping is off or the
// box is empty.
void Lineth_SnapBox(int32_t box[4]);
// The crop the n-th of those cuts (0: the sheet's own, 1 to 12 the moves) is made of, and where a pixel
// (x, y) of that cut samples the sheet: (map[0] x + map[1], map[0] y + map[2]).
void Lineth_BoxMoveCut(const Lineth_FaceBox& face, const Lineth_RotationRecord& rotation,
                       const Lineth_CropRecord& crop, int32_t move, Lineth_CropRecord* moved, double map[3]);
// The key-point locator's 16 keys on the first `cuts` (1 to 13) of those cuts of a packed sheet turned by
// quarter turns (the sheet itself first), each mapped back onto the sheet, averaged over the cuts it
// succeeds on; keys->result is the sheet's own locator result when it succeeds on none. Returns
// LINETH_ERR_NO_MEMORY when the cut's buffer cannot be had (keys then hold the sheet's own).
int32_t Lineth_AverageCutKeys(MemMgr* mgr, const Lineth_SheetImage& sheet, const Lineth_FaceBox& face,
                              const Lineth_RotationRecord& rotation, const Lineth_CropRecord& crop,
                              int32_t cuts, Lineth_SheetKeys* keys);

// The located keys taken from several face boxes inside the one sheet, with no cut: the locator runs
// in the box as given and in the first `boxes` - 1 moves of the cut list (1 to 13), each applied to
// the box in the sheet's own axes, and each key coordinate is the median over the boxes it succeeds
// in (of an even count the mean of the two middle ones). keys->result is the given box's when it
// succeeds in none. Always LINETH_OK (the locator's own memory failures show in keys->result).
int32_t Lineth_MedianBoxKeys(MemMgr* mgr, const Lineth_SheetImage& sheet, const Lineth_FaceBox& face,
                             int32_t boxes, Lineth_SheetKeys* keys);
// How many face boxes the located chain takes its keys from that way, 1 to 13 (1 unless set: the
// box as given alone); the stages then run once from the combined keys. A box costs one locator
// run. Key cuts above 1 take the place of this setting. One setting for the process, read at every
// fit.
void Lineth_SetKeyBoxes(int32_t count);
int32_t Lineth_KeyBoxes();

// Stages 1 to `lastStage` (1 to 5) of the chain as Lineth_FitOutline runs them (no box fits, no key
// cuts or key boxes, no refinement; keys null: the locator's on the sheet in the given box), for
// measuring the chain part by part: below 5 the points are on the sheet, after 5 in the source
// image. The first failing result, or 0.
int32_t Lineth_FitStagesTo(MemMgr* mgr, const uint8_t* modelBytes, size_t modelSize,
                           const Lineth_SheetImage* sheet, const Lineth_FaceBox* face,
                           const Lineth_RotationRecord* rotation, const Lineth_CropRecord* crop,
                           const Lineth_SheetKeys* keys, int32_t lastStage, int32_t work[95][2]);

int32_t Lineth_FitOutline(MemMgr* mgr, const uint8_t* modelBytes, size_t modelSize,
                          const Lineth_SheetImage* sheet, const Lineth_FaceBox* face,
                          const Lineth_RotationRecord* rotation, const Lineth_CropRecord* crop,
                          const Lineth_SheetKeys* keys, int32_t points[95][2]);

// The lip stage's cascaded search: the box {x0, x1, y0, y1} of the top-left corners an item scans at a
// level of S pixels around its frame point (x, y), or from the box a linked item set (all zero: none);
// the box a found item sets for its linked item; and whether the lips count as closed (depth of the
// lower lip at most its width / 2.5), which picks the lower-lip model.
void Lineth_LipSearchBox(const int32_t linked[4], int32_t item, float x, float y, int32_t S, int32_t out[4]);
void Lineth_LinkedLipBox(int32_t rx, int32_t ry, int32_t level, int32_t out[4]);
bool Lineth_LipsClosed(const Lineth_PointSet* A);

// Shared by the stages: the gray image of the sheet (free it with MemFree); null with *result 2 or 4.
Lineth_GrayImage* Lineth_MakeSheetGray(MemMgr* mgr, const Lineth_SheetImage* sheet, int32_t* result);
// A level image through the similarity T, with its integral and squared-integral images.
void Lineth_MakeLevelImage(const Lineth_GrayImage* gray, const Lineth_Similarity* T, Lineth_GrayImage* level,
                           Lineth_IntegralImage* sum, Lineth_IntegralImage* squares);
// Top-left corners first..end of a search window of half-width K and patch offset h around a level-frame
// coordinate, cut to 0..last (empty when end < first).
void Lineth_SearchRange(float position, int32_t K, int32_t h, int32_t last, int32_t* first, int32_t* end);
// (int)(v + 0.5) in double precision, saturated at the int32 range.
int32_t Lineth_RoundCoordinate(float v);

// What the point classifiers of stages 1 to 4 made of the image on the finest level: for each stage
// and each outline point (0 to 94) it searched, the sum and count of the highest score in the
// point's window (over every fit of the cuts). Recorded for the last Lineth_FitOutline call of the
// calling thread; it never changes the fitted points.
struct Lineth_FitScores {
  double pointSum[4][95];
  int32_t pointCount[4][95];
};
const Lineth_FitScores& Lineth_LastFitScores();
// The mean of stage 1..4's window scores, 0 when it searched no point.
double Lineth_FitStageScore(const Lineth_FitScores& scores, int32_t stage);
// The mean of stage 1..4's window scores at outline point 0..94, 0 when it did not search the point.
double Lineth_FitPointScore(const Lineth_FitScores& scores, int32_t stage, int32_t point);
