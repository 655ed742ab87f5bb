/*
 * Runs the brushes, pictures and undo histories of up to four layers behind the plain function
 * interface. A stroke begun while no other is active opens one undo entry per layer, and the
 * chosen brush of each layer then receives the points, scaled from canvas to layer coordinates.
 * Moves and ends find that brush again through the track, and Paint_Flush makes it paint what it
 * has queued. Brushes and the canvas keep plain pointers to undo entries, so code that takes
 * entries out of a history must call ForgetReleased afterwards.
 */
#include "app/skinmask/VelBrush.h"

#include <algorithm>
#include <memory>
#include <new>

#include "app/skinmask/BlendTables.h"
#include "app/skinmask/Brush2.h"
#include "app/skinmask/BrushHistory.h"
#include "app/skinmask/Pict.h"

// Brushes, layer targets and histories. Allocated from the context's allocator; owns the brushes
// and the histories.
struct VelBrushCanvas {
  std::unique_ptr<CBrush2> brushes[kVelBrushMaxBrushes][kVelBrushMaxLayers];  // slot (id - 1) x layer
  // Copies of the pictures' targets, handed to brushes and used to clip reported rectangles. They
  // must be renewed whenever a layer's picture is replaced.
  VelBrushTarget targets[kVelBrushMaxLayers]{};
  int32_t scale[kVelBrushMaxLayers][2]{};  // per layer: canvas width, target width
  int32_t brushCount = 0;
  int32_t width = 0, height = 0;
  VelBrushHistory* histories[kVelBrushMaxLayers]{};  // null when the undo depth is 0
  VelBrushUndoEntry* open[kVelBrushMaxLayers]{};     // entry of the stroke group in progress
  // Kept apart from the history pointer so that a history that could not be created is told from
  // one that was not requested: the first blocks painting, the second paints without undo.
  bool wantsHistory[kVelBrushMaxLayers]{};           // an undo depth was asked for
  bool openFailed[kVelBrushMaxLayers]{};             // this group's entry could not be made
  int32_t layerCount = 0;
  CodecAllocator allocator = nullptr;
};

// The opaque painting context. Allocated from its allocator; owns the canvas and the pictures.
struct VelBrushContext {
  VelBrushCanvas* canvas = nullptr;
  std::unique_ptr<CPict> pictures[kVelBrushMaxLayers];
  // Strokes begun and not yet ended, over all tracks. A begin that finds 0 starts a new undo
  // group.
  int32_t activeStrokes = 0;
  int32_t layerCount = 0;
  // Brush id of the latest stroke on each track. It starts as 0, which BrushAt refuses, so a track
  // without a stroke reaches no brush.
  int32_t trackBrushes[kVelBrushTracks]{};
  CodecAllocator allocator = nullptr;
};

namespace {

// Placement new on a block from the allocator, so the object must go back through DeleteIn with
// the same allocator, not through delete. Null when the block cannot be had.
template <typename T>
T* NewIn(CodecAllocator allocator) {
  void* block = CodecMemAlloc(allocator, static_cast<int32_t>(sizeof(T)));
  return block ? new (block) T{} : nullptr;
}

// The allocator comes by value because callers read it from the very object that is destroyed
// here.
template <typename T>
void DeleteIn(CodecAllocator allocator, T* object) {
  if (object == nullptr) return;
  object->~T();
  CodecMemFree(allocator, object);
}

VelBrushCanvas* CanvasOf(VelBrushContext* context) {
  return context ? context->canvas : nullptr;
}

bool LayerOk(const VelBrushCanvas* canvas, int32_t layer) {
  return canvas != nullptr && layer >= 0 && layer < canvas->layerCount;
}

// Ids count from 1 and slots from 0. Null also stands for a slot no brush has been added to, so
// callers need just this one check.
CBrush2* BrushAt(VelBrushCanvas* canvas, int32_t brushId, int32_t layer) {
  if (!LayerOk(canvas, layer) || brushId < 1 || brushId > kVelBrushMaxBrushes) return nullptr;
  return canvas->brushes[brushId - 1][layer].get();
}

// Layer coordinates: canvas coordinates times target width / canvas width (both axes by the width).
VelBrushPoint ScaledPoint(const VelBrushCanvas* canvas, int32_t layer, int32_t x, int32_t y, int32_t pressure,
                          int32_t time) {
  // The product is formed in 64 bits because a coordinate times a width can exceed 32 bits. With a
  // canvas 4000 wide and a layer 1000 wide, x = 1000 becomes 250. Division truncates toward zero,
  // so x = -3 becomes 0. A layer that has not been set has a canvas width of 0 here and takes the
  // point unscaled.
  const int64_t cw = canvas->scale[layer][0], tw = canvas->scale[layer][1];
  if (cw <= 0) return VelBrushPoint{x, y, pressure, time};
  return VelBrushPoint{BrushClamp(int64_t{x} * tw / cw, INT32_MIN, INT32_MAX),
                       BrushClamp(int64_t{y} * tw / cw, INT32_MIN, INT32_MAX), pressure, time};
}

// The same ratio as in ScaledPoint, for brush parameters: 1000 over 4000 gives 0.25.
float ScaleFactor(const VelBrushCanvas* canvas, int32_t layer) {
  const int32_t cw = canvas->scale[layer][0], tw = canvas->scale[layer][1];
  return cw > 0 ? static_cast<float>(tw) / static_cast<float>(cw) : 1.0f;
}

// After entries left the layer's history, nothing may point at them any more.
void ForgetReleased(VelBrushCanvas* canvas, int32_t layer) {
  const VelBrushHistory* history = canvas->histories[layer];
  if (canvas->open[layer] && !HistoryHolds(history, canvas->open[layer])) canvas->open[layer] = nullptr;
  // Looks at this layer's column in each brush slot, since a brush may still hold the entry of an
  // earlier group.
  for (auto& slot : canvas->brushes) {
    CBrush2* brush = slot[layer].get();
    if (brush && brush->undoEntry() && !HistoryHolds(history, brush->undoEntry())) brush->ForgetEntry();
  }
}

// Opens the undo entry of a new stroke group on every layer that keeps a history.
void OpenStrokeGroup(VelBrushCanvas* canvas) {
  for (int32_t layer = 0; layer < canvas->layerCount; ++layer) {
    canvas->open[layer] = nullptr;
    canvas->openFailed[layer] = false;
    if (!canvas->wantsHistory[layer]) continue;
    // A missing history and a failed entry are treated alike. The failure is recorded per layer,
    // so the other layers still open their entries.
    VelBrushUndoEntry* entry = canvas->histories[layer] ? UndoEntryNew(canvas->allocator) : nullptr;
    if (entry == nullptr) {
      canvas->openFailed[layer] = true;  // the group paints nothing it could not undo
      continue;
    }
    HistoryPush(canvas->histories[layer], entry);
    // Set before ForgetReleased so that the new entry goes through the same check as the pointers
    // the brushes hold, in case the push made the history drop older entries.
    canvas->open[layer] = entry;
    ForgetReleased(canvas, layer);
  }
}

// Makes one brush with the defaults of its type. The nothrow form turns lack of memory into a null
// result, and a brush that does not report Ready is destroyed on return.
std::unique_ptr<CBrush2> MakeBrush(int32_t type, CodecAllocator allocator) {
  std::unique_ptr<CBrush2> brush;
  switch (type) {
    case kVelBrushPaint:
      brush.reset(new (std::nothrow) CPaintBrushs(allocator));
      if (brush) {
        brush->SetSize(8);
        brush->SetHardness(100);
        brush->SetColor(0x0000FF00);
      }
      break;
    case kVelBrushErase:
      brush.reset(new (std::nothrow) CEraseBrushs(allocator));
      if (brush) brush->SetSize(15), brush->SetHardness(40);
      break;
    case kVelBrushMask:
      brush.reset(new (std::nothrow) CMaskBrush(allocator));
      if (brush) brush->SetSize(5), brush->SetHardness(80);
      break;
    default:
      return nullptr;
  }
  if (!brush || !brush->Ready()) return nullptr;
  // The defaults are committed at once, so the brush has been committed even if the caller sets no
  // parameter.
  brush->Commit();
  return brush;
}

}  // namespace

VelBrushContext* VelBrushCreate(CodecAllocator allocator, int32_t width, int32_t height, int32_t layerCount,
                                int32_t undoDepth) {
  // Each context holds one reference to the shared tables. The failure path below gives it back,
  // otherwise VelBrushDestroy does.
  if (!VelBrushInitTables(allocator)) return nullptr;
  VelBrushContext* context = NewIn<VelBrushContext>(allocator);
  if (context == nullptr) {
    VelBrushReleaseTables();
    return nullptr;
  }
  context->allocator = allocator;
  // A count of 7 becomes 4 and -1 becomes 0. With 0 layers LayerOk refuses every layer.
  context->layerCount = std::clamp(layerCount, 0, kVelBrushMaxLayers);
  VelBrushCanvas* canvas = NewIn<VelBrushCanvas>(allocator);
  // The table reference stays with the inert context, because the caller still has to pass it to
  // VelBrushDestroy.
  if (canvas == nullptr) return context;  // inert
  canvas->allocator = allocator;
  canvas->width = width;
  canvas->height = height;
  canvas->layerCount = context->layerCount;
  for (int32_t layer = 0; layer < canvas->layerCount; ++layer) {
    // Recorded from the requested depth, not from the result of HistoryCreate, so that
    // OpenStrokeGroup can notice a history that is missing.
    canvas->wantsHistory[layer] = undoDepth > 0;
    if (undoDepth > 0) canvas->histories[layer] = HistoryCreate(allocator, undoDepth);
  }
  context->canvas = canvas;
  return context;
}

void VelBrushDestroy(VelBrushContext* context) {
  if (context == nullptr) return;
  for (auto& picture : context->pictures) picture.reset();
  if (VelBrushCanvas* canvas = context->canvas) {
    // Brushes go before the histories, whose entries they may point at. The canvas goes after
    // both, as it holds the pointers to them.
    for (auto& slot : canvas->brushes)
      for (auto& brush : slot) brush.reset();
    for (VelBrushHistory* history : canvas->histories) HistoryDestroy(history);
    DeleteIn(canvas->allocator, canvas);
  }
  DeleteIn(context->allocator, context);
  VelBrushReleaseTables();
}

// The new picture is built and sized before anything is changed, so a failure leaves picture,
// history, target and scale as they were. Every mode other than kVelLayerBackground makes a
// CDrtPict.
void VelBrushSetLayer(VelBrushContext* context, int32_t layer, int32_t mode, int32_t width, int32_t height) {
  VelBrushCanvas* canvas = CanvasOf(context);
  if (!LayerOk(canvas, layer)) return;
  std::unique_ptr<CPict> picture;
  if (mode == kVelLayerBackground)
    picture.reset(new (std::nothrow) CBkgPict(context->allocator));
  else
    picture.reset(new (std::nothrow) CDrtPict(context->allocator));
  if (!picture || picture->SetSize(width, height) == 0) return;  // the old picture stays
  // The history and the brushes' target copies describe the old planes, which go now.
  HistoryClear(canvas->histories[layer]);
  // Must follow the clearing: it drops the pointers to entries the history no longer holds.
  ForgetReleased(canvas, layer);
  for (auto& slot : canvas->brushes)
    if (slot[layer]) slot[layer]->ForgetTarget();
  context->pictures[layer] = std::move(picture);
  // The target copy is renewed right after the swap, since the old one describes the planes of the
  // picture just destroyed.
  canvas->targets[layer] = *context->pictures[layer]->GetTarget();
  // These two widths are the ratio ScaledPoint and ScaleFactor use. The layer's height plays no
  // part in it.
  canvas->scale[layer][0] = canvas->width;
  canvas->scale[layer][1] = width;
}

int32_t VelBrushAddBrush(VelBrushContext* context, int32_t type) {
  VelBrushCanvas* canvas = CanvasOf(context);
  if (canvas == nullptr || canvas->brushCount >= kVelBrushMaxBrushes) return 0;
  if (type != kVelBrushPaint && type != kVelBrushErase && type != kVelBrushMask) return 0;
  // Brushes are first made in a local array and moved into the canvas once all layers have theirs.
  // A failure halfway destroys those already made and uses up no id.
  std::unique_ptr<CBrush2> made[kVelBrushMaxLayers];
  for (int32_t layer = 0; layer < canvas->layerCount; ++layer) {
    made[layer] = MakeBrush(type, canvas->allocator);
    if (!made[layer]) return 0;  // nothing added
  }
  for (int32_t layer = 0; layer < canvas->layerCount; ++layer)
    canvas->brushes[canvas->brushCount][layer] = std::move(made[layer]);
  // The slot filled was the old count, and the id is that count plus one: with two brushes
  // present, slot 2 is filled and 3 is returned.
  return ++canvas->brushCount;
}

void VelBrushSetBrushParam(VelBrushContext* context, int32_t brushId, int32_t layer, int32_t param,
                           intptr_t value, int32_t byteCount) {
  VelBrushCanvas* canvas = CanvasOf(context);
  // BrushAt has checked canvas and layer by the time ScaleFactor reads the layer's widths.
  if (CBrush2* brush = BrushAt(canvas, brushId, layer))
    brush->SetParam(param, value, byteCount, ScaleFactor(canvas, layer));
}

void VelBrushCommitBrush(VelBrushContext* context, int32_t brushId, int32_t layer) {
  if (CBrush2* brush = BrushAt(CanvasOf(context), brushId, layer)) brush->Commit();
}

void VelBrushStrokeBegin(VelBrushContext* context, int32_t x, int32_t y, int32_t pressure, int32_t brushId,
                         int32_t time, int32_t track) {
  VelBrushCanvas* canvas = CanvasOf(context);
  if (canvas == nullptr || track < 0 || track >= kVelBrushTracks) return;
  // Overlapping strokes share one undo step. A begin on track 0 opens the group and raises the
  // count to 1, and a begin on track 1 makes it 2 without a new entry. The next group opens once
  // both have ended.
  if (context->activeStrokes <= 0) {
    context->activeStrokes = 0;
    OpenStrokeGroup(canvas);
  }
  // Counted even when the id names no brush, so that the matching end keeps the count balanced.
  context->activeStrokes += 1;
  for (int32_t layer = 0; layer < canvas->layerCount; ++layer) {
    CBrush2* brush = BrushAt(canvas, brushId, layer);
    if (brush == nullptr) continue;
    // The brush gets target, undo entry and failure flag before its first point, so that what it
    // paints can be tied to this group.
    brush->BeginTarget(canvas->targets[layer], canvas->open[layer], canvas->openFailed[layer]);
    brush->TrackBegin(track, ScaledPoint(canvas, layer, x, y, pressure, time));
  }
  // Moves and ends carry no brush id and look it up here.
  context->trackBrushes[track] = brushId;
}

void VelBrushStrokeMove(VelBrushContext* context, int32_t x, int32_t y, int32_t pressure, int32_t time,
                        int32_t track) {
  VelBrushCanvas* canvas = CanvasOf(context);
  if (canvas == nullptr || track < 0 || track >= kVelBrushTracks || context->activeStrokes <= 0) return;
  for (int32_t layer = 0; layer < canvas->layerCount; ++layer)
    if (CBrush2* brush = BrushAt(canvas, context->trackBrushes[track], layer))
      brush->TrackMove(track, ScaledPoint(canvas, layer, x, y, pressure, time));
}

void VelBrushStrokeEnd(VelBrushContext* context, int32_t x, int32_t y, int32_t pressure, int32_t time,
                       int32_t track) {
  VelBrushCanvas* canvas = CanvasOf(context);
  if (canvas == nullptr || track < 0 || track >= kVelBrushTracks || context->activeStrokes <= 0) return;
  for (int32_t layer = 0; layer < canvas->layerCount; ++layer)
    if (CBrush2* brush = BrushAt(canvas, context->trackBrushes[track], layer))
      brush->TrackEnd(track, ScaledPoint(canvas, layer, x, y, pressure, time));
  // Lowered once per stroke, not per layer. The open entry is left in place until the next group
  // replaces it, as dabs may still wait for Paint_Flush.
  context->activeStrokes -= 1;
}

int32_t Paint_Flush(VelBrushContext* context, int32_t brushId, int32_t layer, CodecRect* rect) {
  VelBrushCanvas* canvas = CanvasOf(context);
  CBrush2* brush = BrushAt(canvas, brushId, layer);
  if (brush == nullptr) return 0;
  CodecRect painted{};
  if (brush->Flush(&painted) == 0) return 0;
  // A dab can reach over the edge. With a target of {0, 0, 100, 100}, a painted {-5, -5, 10, 10}
  // is reported as {0, 0, 10, 10}. Callers that don't need the area may pass null.
  if (rect) *rect = BrushRectIntersect(painted, canvas->targets[layer].rect);
  return 1;
}

void VelBrushClearLayer(VelBrushContext* context, int32_t layer) {
  VelBrushCanvas* canvas = CanvasOf(context);
  if (!LayerOk(canvas, layer)) return;
  if (CPict* picture = context->pictures[layer].get()) {
    // Alpha is cleared first, so that the recomposition works from the emptied plane.
    picture->ClearAlpha();
    picture->Recomposite(nullptr);
  }
  // Older entries would put tiles from before the clearing back into the layer.
  HistoryClear(canvas->histories[layer]);
  ForgetReleased(canvas, layer);
}

namespace {

// Shared end of undo and redo. The caller's rectangle is written only on success, and any empty
// intersection is turned into plain zeros, so callers can test for one form.
int32_t Swapped(VelBrushCanvas* canvas, int32_t layer, int32_t result, const CodecRect& changed,
                CodecRect* rect) {
  if (result == 0) return 0;
  if (rect) {
    const CodecRect clipped = BrushRectIntersect(changed, canvas->targets[layer].rect);
    *rect = BrushRectEmpty(clipped) ? CodecRect{0, 0, 0, 0} : clipped;
  }
  return 1;
}

}  // namespace

int32_t VelBrushUndo(VelBrushContext* context, CodecRect* rect, int32_t layer, int32_t discard) {
  VelBrushCanvas* canvas = CanvasOf(context);
  if (!LayerOk(canvas, layer) || canvas->histories[layer] == nullptr) return 0;
  CodecRect changed{0, 0, 0, 0};
  const int32_t result = HistoryUndo(canvas->histories[layer], &changed, discard);
  // Only a discarding undo needs this step, because the undone entry may then be gone while a
  // brush still points at it.
  if (result && discard) ForgetReleased(canvas, layer);
  return Swapped(canvas, layer, result, changed, rect);
}

int32_t VelBrushRedo(VelBrushContext* context, CodecRect* rect, int32_t layer) {
  VelBrushCanvas* canvas = CanvasOf(context);
  if (!LayerOk(canvas, layer) || canvas->histories[layer] == nullptr) return 0;
  CodecRect changed{0, 0, 0, 0};
  const int32_t result = HistoryRedo(canvas->histories[layer], &changed);
  return Swapped(canvas, layer, result, changed, rect);
}

int32_t VelBrushCanUndo(VelBrushContext* context, int32_t layer) {
  VelBrushCanvas* canvas = CanvasOf(context);
  return LayerOk(canvas, layer) && HistoryCanUndo(canvas->histories[layer]) ? 1 : 0;
}

int32_t VelBrushCanRedo(VelBrushContext* context, int32_t layer) {
  VelBrushCanvas* canvas = CanvasOf(context);
  return LayerOk(canvas, layer) && HistoryCanRedo(canvas->histories[layer]) ? 1 : 0;
}

CodecImage* VelBrushGetLayerImage(VelBrushContext* context, int32_t layer) {
  // LayerOk fails for a null context too, which is why the context can be read after it.
  if (!LayerOk(CanvasOf(context), layer) || !context->pictures[layer]) return nullptr;
  return context->pictures[layer]->GetAlphaPlane();
}
