#pragma once
// The brush library: soft round dabs painted along pointer strokes into 8-bit mask layers (and,
// for the paint brush, a colour plane), with undo per layer. A plain function interface over an
// opaque painting context: VelBrushCreate returns the context, every other function takes it first,
// painting calls return nothing and do nothing for a null context. UI thread only: the library
// has no locks and keeps its blend tables and tip cache process-wide.
//
// Calling order: create; set every layer; add brushes; set their parameters on each layer and
// commit; then strokes (one begin, any moves, one end on one track) queue dabs, and Paint_Flush for
// a brush and layer paints them and reports the changed rectangle. Undo, redo and clearing work per
// layer between strokes.
#include <cstdint>

#include "codec/CodecMemory.h"
#include "codec/CodecTypes.h"

struct VelBrushContext;

// Public brush types of VelBrushAddBrush.
enum VelBrushType : int32_t { kVelBrushPaint = 1, kVelBrushErase = 2, kVelBrushMask = 3 };
// Layer modes of VelBrushSetLayer.
enum VelBrushLayerMode : int32_t { kVelLayerBackground = 1, kVelLayerDirect = 2 };

inline constexpr int32_t kVelBrushMaxLayers = 4;
inline constexpr int32_t kVelBrushMaxBrushes = 4;
inline constexpr int32_t kVelBrushTracks = 16;

// Null allocator: the C heap. Layer count 1 to 4 (more is taken as 4); an undo depth of 0 keeps no
// history. Null when the context (or the shared tables) cannot be allocated; a context whose
// canvas could not be allocated is returned inert (every call does nothing, queries answer 0).
VelBrushContext* VelBrushCreate(CodecAllocator allocator, int32_t width, int32_t height, int32_t layerCount,
                                int32_t undoDepth);
void VelBrushDestroy(VelBrushContext* context);

// A fresh picture of width x height for the layer (alpha 0). The layer's undo history is emptied:
// it described the old planes. A size that cannot be allocated leaves the old picture in place.
void VelBrushSetLayer(VelBrushContext* context, int32_t layer, int32_t mode, int32_t width, int32_t height);
// Brush ids 1 to 4 in order of addition; 0 for a fifth brush, an unknown type or no room.
int32_t VelBrushAddBrush(VelBrushContext* context, int32_t type);
// Parameter ids as in Brush2.h (kParam...). Parameter 28 takes the address of an 8-bit tip
// CodecImage in `value` and requires byteCount == sizeof(CodecImage); for every other parameter the
// byte count has no effect.
void VelBrushSetBrushParam(VelBrushContext* context, int32_t brushId, int32_t layer, int32_t param,
                           intptr_t value, int32_t byteCount);
void VelBrushCommitBrush(VelBrushContext* context, int32_t brushId, int32_t layer);

// Strokes on tracks 0 to 15; pressure 1024 is full.
void VelBrushStrokeBegin(VelBrushContext* context, int32_t x, int32_t y, int32_t pressure, int32_t brushId,
                         int32_t time, int32_t track);
void VelBrushStrokeMove(VelBrushContext* context, int32_t x, int32_t y, int32_t pressure, int32_t time,
                        int32_t track);
void VelBrushStrokeEnd(VelBrushContext* context, int32_t x, int32_t y, int32_t pressure, int32_t time,
                       int32_t track);

// Paints the dabs queued on that brush and layer; 1 with the changed rectangle (clipped to the
// layer) when any dab touched the layer, else 0 with the rectangle untouched.
int32_t Paint_Flush(VelBrushContext* context, int32_t brushId, int32_t layer, CodecRect* rect);

// Alpha to 0 and the layer's history emptied (the clearing itself cannot be undone).
void VelBrushClearLayer(VelBrushContext* context, int32_t layer);
// Undo and redo of the newest stroke group; 1 with the union of the swapped 32 x 32 tiles clipped to
// the layer ({0, 0, 0, 0} for a group that painted nothing), 0 when there is nothing to undo or
// redo, or no room to keep the tiles swapped out (the layer is then as it was).
int32_t VelBrushUndo(VelBrushContext* context, CodecRect* rect, int32_t layer, int32_t discard);
int32_t VelBrushRedo(VelBrushContext* context, CodecRect* rect, int32_t layer);
int32_t VelBrushCanUndo(VelBrushContext* context, int32_t layer);
int32_t VelBrushCanRedo(VelBrushContext* context, int32_t layer);

// The layer's 8-bit alpha plane (pitch: width rounded up to 4), owned by the library; the caller
// may read and write its pixels between calls. Null without a picture.
CodecImage* VelBrushGetLayerImage(VelBrushContext* context, int32_t layer);
