#pragma once
// Undo for the brush library: a per-layer history of entries, one entry per stroke group, each
// holding the tile stores of the brushes that painted in it. A tile store keeps the 32 x 32 tiles
// of a layer's planes from before a stroke first touched them; undo and redo swap those tiles with
// the layer's present content.
#include <cstdint>
#include <vector>

#include "app/skinmask/BrushImage.h"

inline constexpr int32_t kBrushTileSide = 32;

// Kinds a brush writes into its tile stores.
enum VelBrushKind : int32_t { kBrushKindMask = 2, kBrushKindPaint = 3, kBrushKindErase = 4 };

// Operations of an entry's callback.
enum VelBrushUndoOp : int32_t { kUndoOpUndo = 0, kUndoOpRedo = 1, kUndoOpRelease = 2 };

// Tiles of one target, 32 x 32 each, tile i at x 32 (i mod columns), y 32 (i / columns), cut at the
// target's right and bottom edges; a null pointer is a tile not saved.
struct VelBrushTileSet {
  CodecRect rect;
  int32_t columns;
  int32_t count;
  CodecImage** color;  // null when the set keeps no colour
  CodecImage** alpha;  // null when the set keeps no alpha
};

// Null when out of room (nothing left allocated).
VelBrushTileSet* TileSetMake(CodecAllocator allocator, const CodecRect& rect, bool withColor, bool withAlpha);
// Saves every tile meeting the rectangle not saved yet; false when nothing was saved. *failed is
// set when a tile could not be allocated (the tiles saved before stay).
bool TileSetSave(CodecAllocator allocator, VelBrushTileSet* set, const VelBrushTarget& target,
                 const CodecRect& rect, bool* failed = nullptr);
// Copies back the part of every saved tile that lies in the rectangle.
bool TileSetRestore(const VelBrushTileSet* set, const VelBrushTarget& target, const CodecRect& rect);
// The two halves of a swap, so that several sets can be swapped all or none: Prepare saves the
// target's present content under every saved tile into a new set (null when out of room), Commit
// copies the old tiles back into the target, reports the union of the swapped squares and leaves
// the set holding the new tiles (freeing the prepared one).
VelBrushTileSet* TileSetPrepareSwap(CodecAllocator allocator, const VelBrushTileSet* set,
                                    const VelBrushTarget& target);
void TileSetCommitSwap(CodecAllocator allocator, VelBrushTileSet* set, VelBrushTileSet* prepared,
                       const VelBrushTarget& target, CodecRect* changed);
void TileSetFree(CodecAllocator allocator, VelBrushTileSet* set);
// Square of tile i, not clipped.
CodecRect TileSetSquare(const VelBrushTileSet* set, int32_t index);

// What a brush hangs on an entry at stroke begin. Brushes that begin in the same stroke group (on
// several tracks) share the one store of the entry.
struct VelBrushTileStore {
  int32_t kind;  // of the brush that made the store
  VelBrushTarget target;
  VelBrushTileSet* tiles;
};

// 1 when done, 0 when the swap could not be made (the planes are then as they were).
using VelBrushUndoCallback = int32_t (*)(CodecAllocator allocator, void* user, int32_t op, CodecRect* rect);

struct VelBrushUndoEntry {
  void* user;  // the newest tile store of the entry, owned
  VelBrushUndoCallback callback;
  int32_t reserved[2];
};

VelBrushUndoEntry* UndoEntryNew(CodecAllocator allocator);
// Runs the release operation and frees the entry; null is ignored.
void UndoEntryRelease(CodecAllocator allocator, VelBrushUndoEntry* entry);
// The entry's store, made on the first call (later calls share it, adding colour tiles when asked
// for); null when out of room.
VelBrushTileStore* TileStoreAttach(CodecAllocator allocator, VelBrushUndoEntry* entry, int32_t kind,
                                   const VelBrushTarget& target, bool withColor);
// The entry callback of tile stores.
int32_t TileStoreCallback(CodecAllocator allocator, void* user, int32_t op, CodecRect* rect);

// A layer's undo history: entries [0, position) are applied, [position, size) can be redone.
struct VelBrushHistory {
  std::vector<VelBrushUndoEntry*> entries;
  int32_t position = 0;
  int32_t depth = 0;
  CodecAllocator allocator = nullptr;
};

// Null when out of room.
VelBrushHistory* HistoryCreate(CodecAllocator allocator, int32_t depth);
void HistoryDestroy(VelBrushHistory* history);
// Drops what could be redone (or, when full, the oldest entry) and appends the entry; null ignored.
void HistoryPush(VelBrushHistory* history, VelBrushUndoEntry* entry);
int32_t HistoryUndo(VelBrushHistory* history, CodecRect* rect, int32_t discard);
int32_t HistoryRedo(VelBrushHistory* history, CodecRect* rect);
bool HistoryCanUndo(const VelBrushHistory* history);
bool HistoryCanRedo(const VelBrushHistory* history);
void HistoryClear(VelBrushHistory* history);
bool HistoryHolds(const VelBrushHistory* history, const VelBrushUndoEntry* entry);
