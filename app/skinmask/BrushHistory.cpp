/*
 * Keeps the pixels a stroke is about to change, in 32 x 32 tiles, and swaps them back on undo and
 * redo. TileStoreAttach hangs a tile store on an undo entry, TileSetSave fills it while the stroke
 * paints, and TileStoreCallback later exchanges saved and current pixels, so one entry serves both
 * directions. The history is a list with a position: entries before it can be undone, those from
 * it on can be redone. An entry owns its store through the callback, and the history owns the
 * entries pushed to it.
 */
#include "app/skinmask/BrushHistory.h"

#include <algorithm>
#include <new>

namespace {

// The array is zeroed because a null slot means that the tile has not been saved. A count of 0 or
// less, or one whose size passes 32 bits, gives null just as a failed allocation does.
CodecImage** AllocTileArray(CodecAllocator allocator, int32_t count) {
  const int64_t bytes = static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(CodecImage*));
  if (bytes <= 0 || bytes > INT32_MAX) return nullptr;
  auto** array = static_cast<CodecImage**>(CodecMemAlloc(allocator, static_cast<int32_t>(bytes)));
  if (array != nullptr) CodecMemSet(array, 0, static_cast<int32_t>(bytes));
  return array;
}

void FreeTileArray(CodecAllocator allocator, CodecImage** array, int32_t count) {
  if (array == nullptr) return;
  // Slots that were never saved are passed on as null.
  for (int32_t i = 0; i < count; ++i) BrushFreeImage(allocator, array[i]);
  CodecMemFree(allocator, array);
}

const CodecImage* TargetPlane(const VelBrushTarget& target, bool color) {
  return color ? target.color : target.alpha;
}

// Copies the part `area` (target coordinates, inside both) between a plane and a tile whose corner
// is at `corner`.
void CopyArea(const CodecImage* plane, CodecImage* tile, const CodecRect& area, int32_t cornerX,
              int32_t cornerY, bool intoTile) {
  const int32_t bpp = BrushPixelBytes(plane);
  const int32_t bytes = (area.right - area.left) * bpp;
  for (int32_t y = area.top; y < area.bottom; ++y) {
    // The plane is addressed in target coordinates and the tile from its own corner: with
    // area.left 40 and a corner at 32, plane column 40 meets tile column 8. One pixel size serves
    // both, since tiles are allocated in the plane's format.
    uint8_t* p =
        plane->plane[0] + static_cast<int64_t>(y) * plane->pitch[0] + static_cast<int64_t>(area.left) * bpp;
    uint8_t* t = tile->plane[0] + static_cast<int64_t>(y - cornerY) * tile->pitch[0] +
                 static_cast<int64_t>(area.left - cornerX) * bpp;
    if (intoTile)
      CodecMemCopy(t, p, bytes);
    else
      CodecMemCopy(p, t, bytes);
  }
}

// Tile index range meeting a rectangle: rows and columns of 32-aligned squares.
struct TileSpan {
  int32_t col0, col1, row0, row1;  // exclusive ends
};

TileSpan SpanOf(const VelBrushTileSet* set, const CodecRect& rect) {
  // Clipping first keeps the offsets below from going negative, where division would round the
  // wrong way.
  const CodecRect r = BrushRectIntersect(rect, set->rect);
  const int32_t rows = set->columns > 0 ? set->count / set->columns : 0;
  if (BrushRectEmpty(r)) return TileSpan{0, 0, 0, 0};
  const int32_t ox = set->rect.left, oy = set->rect.top;
  // Start rounds down and end rounds up, so partly covered tiles count. In a set starting at 0,
  // columns 30 to 70 give 30 / 32 = 0 and (70 + 31) / 32 = 3, that is tiles 0, 1 and 2.
  return TileSpan{(r.left - ox) / kBrushTileSide,
                  std::min((r.right - ox + kBrushTileSide - 1) / kBrushTileSide, set->columns),
                  (r.top - oy) / kBrushTileSide,
                  std::min((r.bottom - oy + kBrushTileSide - 1) / kBrushTileSide, rows)};
}

}  // namespace

// Tiles are numbered row by row: with 4 columns and a corner at 0, 0, index 5 is column 1 of row
// 1, the square from 32, 32 to 64, 64. The square is always full size, so at the right and bottom
// edges it can pass the set's rectangle and callers clip it.
CodecRect TileSetSquare(const VelBrushTileSet* set, int32_t index) {
  const int32_t x = set->rect.left + kBrushTileSide * (index % set->columns);
  const int32_t y = set->rect.top + kBrushTileSide * (index / set->columns);
  return CodecRect{x, y, x + kBrushTileSide, y + kBrushTileSide};
}

VelBrushTileSet* TileSetMake(CodecAllocator allocator, const CodecRect& rect, bool withColor,
                             bool withAlpha) {
  // In 64 bits, so that extreme corners cannot overflow. A 100 x 50 rectangle gives 4 columns and
  // 2 rows, 8 tiles.
  const int64_t w = int64_t{rect.right} - rect.left, h = int64_t{rect.bottom} - rect.top;
  if (w <= 0 || h <= 0) return nullptr;
  const int64_t columns = (w + kBrushTileSide - 1) / kBrushTileSide;
  const int64_t count = columns * ((h + kBrushTileSide - 1) / kBrushTileSide);
  // Keeps an array of 8-byte pointers within a 32-bit byte count.
  if (count > INT32_MAX / 8) return nullptr;
  auto* set = static_cast<VelBrushTileSet*>(CodecMemAlloc(allocator, sizeof(VelBrushTileSet)));
  if (set == nullptr) return nullptr;
  *set = VelBrushTileSet{rect, static_cast<int32_t>(columns), static_cast<int32_t>(count), nullptr, nullptr};
  if (withColor) set->color = AllocTileArray(allocator, set->count);
  if (withAlpha) set->alpha = AllocTileArray(allocator, set->count);
  // TileSetFree can take the half-built set because both array pointers were set to null before
  // the allocations.
  if ((withColor && set->color == nullptr) || (withAlpha && set->alpha == nullptr)) {
    TileSetFree(allocator, set);
    return nullptr;
  }
  return set;
}

void TileSetFree(CodecAllocator allocator, VelBrushTileSet* set) {
  if (set == nullptr) return;
  FreeTileArray(allocator, set->color, set->count);
  FreeTileArray(allocator, set->alpha, set->count);
  CodecMemFree(allocator, set);
}

// Saves each touched tile once: a filled slot is skipped, so later dabs cannot replace the old
// pixels with painted ones. Returns true if at least one tile was added.
bool TileSetSave(CodecAllocator allocator, VelBrushTileSet* set, const VelBrushTarget& target,
                 const CodecRect& rect, bool* failed) {
  bool saved = false;
  const TileSpan span = SpanOf(set, rect);
  for (int32_t row = span.row0; row < span.row1; ++row) {
    for (int32_t col = span.col0; col < span.col1; ++col) {
      const int32_t i = row * set->columns + col;
      const CodecRect square = TileSetSquare(set, i);
      // The whole tile is saved, not just the part under the rectangle. A later dab elsewhere on
      // the same tile finds the slot filled and saves nothing, so the rest must already be there.
      const CodecRect clip = BrushRectIntersect(square, set->rect);
      for (int32_t k = 0; k < 2; ++k) {
        CodecImage** array = k == 0 ? set->color : set->alpha;
        const CodecImage* plane = TargetPlane(target, k == 0);
        if (array == nullptr || plane == nullptr || array[i] != nullptr) continue;
        CodecImage* tile = BrushAllocImage(allocator, plane->format, kBrushTileSide, kBrushTileSide);
        if (tile == nullptr) {
          // The loop goes on after a failure, and tiles already saved stay in the set. The caller
          // learns of it only through *failed.
          if (failed) *failed = true;
          continue;
        }
        CopyArea(plane, tile, clip, square.left, square.top, true);
        array[i] = tile;
        saved = true;
      }
    }
  }
  return saved;
}

bool TileSetRestore(const VelBrushTileSet* set, const VelBrushTarget& target, const CodecRect& rect) {
  bool restored = false;
  const TileSpan span = SpanOf(set, rect);
  for (int32_t row = span.row0; row < span.row1; ++row) {
    for (int32_t col = span.col0; col < span.col1; ++col) {
      const int32_t i = row * set->columns + col;
      const CodecRect square = TileSetSquare(set, i);
      // Unlike saving, this copies only the part inside the rectangle. The tiles stay in the set,
      // so the same area can be restored again, as the paint brush does for each dab at a stroke
      // opacity.
      const CodecRect area = BrushRectIntersect(BrushRectIntersect(square, set->rect), rect);
      for (int32_t k = 0; k < 2; ++k) {
        CodecImage** array = k == 0 ? set->color : set->alpha;
        const CodecImage* plane = TargetPlane(target, k == 0);
        if (array == nullptr || plane == nullptr || array[i] == nullptr) continue;
        CopyArea(plane, array[i], area, square.left, square.top, false);
        restored = true;
      }
    }
  }
  return restored;
}

// Copies the present pixels of the tiles it picks into a fresh set. This is the half of a swap
// that can run out of memory, so it touches neither the planes nor the old set, and on failure it
// frees what it made and returns null.
VelBrushTileSet* TileSetPrepareSwap(CodecAllocator allocator, const VelBrushTileSet* set,
                                    const VelBrushTarget& target) {
  VelBrushTileSet* fresh = TileSetMake(allocator, set->rect, set->color != nullptr, set->alpha != nullptr);
  if (fresh == nullptr) return nullptr;
  CodecImage** const* marks = set->color ? &set->color : &set->alpha;
  for (int32_t i = 0; i < set->count; ++i) {
    if ((*marks)[i] == nullptr) continue;
    bool failed = false;
    TileSetSave(allocator, fresh, target, TileSetSquare(set, i), &failed);
    if (failed) {
      TileSetFree(allocator, fresh);
      return nullptr;
    }
  }
  return fresh;
}

// Allocates nothing, so once the prepared set exists the swap runs to its end. It takes over the
// prepared set and frees it.
void TileSetCommitSwap(CodecAllocator allocator, VelBrushTileSet* set, VelBrushTileSet* prepared,
                       const VelBrushTarget& target, CodecRect* changed) {
  CodecRect swapped{0, 0, 0, 0};
  CodecImage** marks = set->color ? set->color : set->alpha;
  for (int32_t i = 0; i < set->count; ++i) {
    if (marks[i] == nullptr) continue;
    const CodecRect square = TileSetSquare(set, i);
    TileSetRestore(set, target, square);
    swapped = BrushRectUnion(swapped, square);
  }
  // The pixels just replaced move into the set and the old tiles leave with the prepared one. If
  // the set held A and the plane B, the plane now shows A and the set holds B, ready for the
  // opposite step.
  std::swap(set->color, prepared->color);
  std::swap(set->alpha, prepared->alpha);
  TileSetFree(allocator, prepared);
  if (changed) *changed = swapped;
}

VelBrushUndoEntry* UndoEntryNew(CodecAllocator allocator) {
  auto* entry = static_cast<VelBrushUndoEntry*>(CodecMemAlloc(allocator, sizeof(VelBrushUndoEntry)));
  // Callback and user start out null, and HistoryUndo and HistoryRedo step over an entry without a
  // callback as a success.
  if (entry != nullptr) *entry = VelBrushUndoEntry{};
  return entry;
}

void UndoEntryRelease(CodecAllocator allocator, VelBrushUndoEntry* entry) {
  if (entry == nullptr) return;
  // Must run before the entry is freed, because the callback frees the store that only entry->user
  // leads to.
  if (entry->callback) entry->callback(allocator, entry->user, kUndoOpRelease, nullptr);
  CodecMemFree(allocator, entry);
}

VelBrushTileStore* TileStoreAttach(CodecAllocator allocator, VelBrushUndoEntry* entry, int32_t kind,
                                   const VelBrushTarget& target, bool withColor) {
  // Brushes beginning in one stroke group share the entry's store: a tile is kept once, as it was
  // before any of them touched it, so that one swap undoes the whole group.
  if (auto* shared = static_cast<VelBrushTileStore*>(entry->user)) {
    VelBrushTileSet* set = shared->tiles;
    // The first brush of the group may not have needed colour, so the array is added when a
    // painting brush joins. The store keeps the kind and target of the first brush.
    if (withColor && set->color == nullptr) {
      set->color = AllocTileArray(allocator, set->count);
      if (set->color == nullptr) return nullptr;
    }
    return shared;
  }
  auto* store = static_cast<VelBrushTileStore*>(CodecMemAlloc(allocator, sizeof(VelBrushTileStore)));
  if (store == nullptr) return nullptr;
  // Alpha is always kept, colour only on request.
  store->tiles = TileSetMake(allocator, target.rect, withColor, true);
  if (store->tiles == nullptr) {
    CodecMemFree(allocator, store);
    return nullptr;
  }
  store->kind = kind;
  // Copies the target with its plane pointers, not the pixels. The planes must therefore still
  // exist when the entry is undone or redone.
  store->target = target;
  // The entry is changed only once the store is complete, so a failed attach leaves it without a
  // store. From here on, releasing the entry frees the store.
  entry->user = store;
  entry->callback = TileStoreCallback;
  return store;
}

int32_t TileStoreCallback(CodecAllocator allocator, void* user, int32_t op, CodecRect* rect) {
  auto* store = static_cast<VelBrushTileStore*>(user);
  // Having nothing to do counts as success. A 0 would keep the history from moving past this
  // entry.
  if (store == nullptr || op < 0) return 1;
  if (op == kUndoOpRelease) {
    TileSetFree(allocator, store->tiles);
    CodecMemFree(allocator, store);
    return 1;
  }
  // The swap is prepared in full before any pixel moves: without room the planes stay as they are.
  VelBrushTileSet* fresh = TileSetPrepareSwap(allocator, store->tiles, store->target);
  if (fresh == nullptr) return 0;
  // Undo and redo both come here, since swapping twice brings back the first state.
  TileSetCommitSwap(allocator, store->tiles, fresh, store->target, rect);
  return 1;
}

VelBrushHistory* HistoryCreate(CodecAllocator allocator, int32_t depth) {
  void* block = CodecMemAlloc(allocator, sizeof(VelBrushHistory));
  if (block == nullptr) return nullptr;
  // The block is raw memory, and the entry list inside it needs its constructor run before use.
  auto* history = new (block) VelBrushHistory{};
  history->depth = depth;
  history->allocator = allocator;
  return history;
}

void HistoryDestroy(VelBrushHistory* history) {
  if (history == nullptr) return;
  HistoryClear(history);
  // Read out before the destructor ends the object's life, as the allocator is still needed to
  // free the block.
  CodecAllocator allocator = history->allocator;
  history->~VelBrushHistory();
  CodecMemFree(allocator, history);
}

// The history takes over the entry, except when the history is null: then the entry stays with the
// caller. With depth 3 and A, B, C all undoable, pushing D releases A and leaves B, C, D at
// position 3. After one undo the position is 2, so the same push releases C and leaves A, B, D.
void HistoryPush(VelBrushHistory* history, VelBrushUndoEntry* entry) {
  if (history == nullptr || entry == nullptr) return;
  auto& list = history->entries;
  if (history->position >= history->depth && !list.empty()) {
    UndoEntryRelease(history->allocator, list.front());
    list.erase(list.begin());
    history->position -= 1;
  }
  // A new stroke ends the redo branch: those entries hold pixels for a picture that no longer
  // follows from the present one.
  while (static_cast<int32_t>(list.size()) > history->position) {
    UndoEntryRelease(history->allocator, list.back());
    list.pop_back();
  }
  list.push_back(entry);
  history->position += 1;
}

int32_t HistoryUndo(VelBrushHistory* history, CodecRect* rect, int32_t discard) {
  if (history == nullptr || history->position <= 0) return 0;
  VelBrushUndoEntry* entry = history->entries[history->position - 1];
  CodecRect changed{0, 0, 0, 0};
  // When the swap fails the position stays, so the same undo can be tried again.
  if (entry->callback && entry->callback(history->allocator, entry->user, kUndoOpUndo, &changed) == 0)
    return 0;
  history->position -= 1;
  if (discard != 0) {
    // Discarding frees the entry and its store for good, so this step cannot be redone. A brush
    // still bound to that entry has to drop it through ForgetEntry.
    UndoEntryRelease(history->allocator, entry);
    history->entries.erase(history->entries.begin() + history->position);
  }
  if (rect) *rect = changed;
  return 1;
}

int32_t HistoryRedo(VelBrushHistory* history, CodecRect* rect) {
  if (history == nullptr || history->position >= static_cast<int32_t>(history->entries.size())) return 0;
  // The entry at the position is the one undone last. Its tiles now hold the painted pixels, which
  // the callback swaps back in.
  VelBrushUndoEntry* entry = history->entries[history->position];
  CodecRect changed{0, 0, 0, 0};
  if (entry->callback && entry->callback(history->allocator, entry->user, kUndoOpRedo, &changed) == 0)
    return 0;
  history->position += 1;
  if (rect) *rect = changed;
  return 1;
}

bool HistoryCanUndo(const VelBrushHistory* history) {
  return history != nullptr && history->position > 0;
}

bool HistoryCanRedo(const VelBrushHistory* history) {
  return history != nullptr && history->position < static_cast<int32_t>(history->entries.size());
}

// Releases undoable and redoable entries alike. The history itself stays usable and starts again
// at position 0.
void HistoryClear(VelBrushHistory* history) {
  if (history == nullptr) return;
  while (!history->entries.empty()) {
    UndoEntryRelease(history->allocator, history->entries.back());
    history->entries.pop_back();
  }
  history->position = 0;
}

bool HistoryHolds(const VelBrushHistory* history, const VelBrushUndoEntry* entry) {
  if (history == nullptr || entry == nullptr) return false;
  // Compares addresses and does not read the entry, so a brush's pointer can be checked after the
  // history has let go of it.
  return std::find(history->entries.begin(), history->entries.end(), entry) != history->entries.end();
}
