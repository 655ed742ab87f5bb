#include "engine/detect/CandidateList.h"

#include <string.h>

namespace {

constexpr int32_t kLink = 16;
constexpr int32_t kChunkHeader = 32;
constexpr int32_t kElem = static_cast<int32_t>(sizeof(QuorvelCandidate));
constexpr int32_t kListHeader = 96;

uint8_t* FreePointer(const CandStorage* s) { return s->top + (s->blockSize - kLink) - s->freeSpace; }

bool NextBlock(CandStorage* s)
{
    // One aligned block: MemAlloc of the size plus the alignment slack of a large aligned block.
    auto* raw = static_cast<uint8_t*>(MemAlloc(s->mgr, static_cast<uint32_t>(s->blockSize + 80)));
    if (!raw) return false;
    memcpy(raw, &s->rawBlocks, sizeof(uint8_t*));
    s->rawBlocks = raw;
    auto aligned = (reinterpret_cast<uintptr_t>(raw) + 48) & ~uintptr_t{31};
    s->top = reinterpret_cast<uint8_t*>(aligned) + kLink;
    s->freeSpace = s->blockSize - kLink;
    return true;
}

uint8_t* AllocSpace(CandStorage* s, int32_t size)
{
    if (!s->top || s->freeSpace < size) {
        if (size > ((s->blockSize - kLink) & ~7)) return nullptr;
        if (!NextBlock(s)) return nullptr;
    }
    uint8_t* p = FreePointer(s);
    s->freeSpace = (s->freeSpace - size) & ~7;
    return p;
}

void Link(CandList* list, CandChunk* c)
{
    c->next = nullptr;
    c->count = 0;
    if (list->last)
        list->last->next = c;
    else
        list->first = c;
    list->last = c;
}

bool Grow(CandList* list)
{
    CandStorage* s = list->storage;
    if (list->freeChunks) {
        CandChunk* c = list->freeChunks;
        list->freeChunks = c->next;
        Link(list, c);
        return true;
    }
    if (s->top && list->last) {
        uint8_t* end = reinterpret_cast<uint8_t*>(list->last->data + list->last->capacity);
        uint8_t* freePtr = FreePointer(s);
        if (end <= freePtr && freePtr - end < 8 && s->freeSpace >= kElem) {
            int32_t add = s->freeSpace / kElem;
            if (add > kCandChunkElements) add = kCandChunkElements;
            list->last->capacity += add;
            uint8_t* newEnd = end + add * kElem;
            s->freeSpace = static_cast<int32_t>((s->top + (s->blockSize - kLink)) - newEnd) & ~7;
            return true;
        }
    }
    int32_t want = kElem * kCandChunkElements + kChunkHeader;
    if (!s->top || s->freeSpace < want) {
        if (s->top && s->freeSpace >= kElem * (kCandChunkElements / 3) + 40) {
            want = kElem * ((s->freeSpace - kChunkHeader) / kElem) + kChunkHeader;
        } else {
            if (!NextBlock(s)) return false;
            if (s->freeSpace < want) return false;
        }
    }
    uint8_t* p = AllocSpace(s, want);
    if (!p) return false;
    auto* c = reinterpret_cast<CandChunk*>(p);
    c->data = reinterpret_cast<QuorvelCandidate*>(p + kChunkHeader);
    c->capacity = (want - kChunkHeader) / kElem;
    Link(list, c);
    return true;
}

}  // namespace

CandStorage* CandStorageCreate(MemMgr* mgr)
{
    auto* s = static_cast<CandStorage*>(MemAlloc(mgr, sizeof(CandStorage)));
    if (!s) return nullptr;
    memset(s, 0, sizeof(*s));
    s->mgr = mgr;
    s->blockSize = kCandStorageBlock;
    return s;
}

void CandStorageRelease(CandStorage* s)
{
    if (!s) return;
    uint8_t* raw = s->rawBlocks;
    while (raw) {
        uint8_t* next;
        memcpy(&next, raw, sizeof(uint8_t*));
        MemFree(s->mgr, raw);
        raw = next;
    }
    MemFree(s->mgr, s);
}

CandList* CandListCreate(CandStorage* storage)
{
    if (!storage) return nullptr;
    auto* list = reinterpret_cast<CandList*>(AllocSpace(storage, kListHeader));
    if (!list) return nullptr;
    memset(list, 0, sizeof(*list));
    list->storage = storage;
    return list;
}

bool CandListPush(CandList* list, const QuorvelCandidate& c)
{
    if (!list) return false;
    if (!list->last || list->last->count == list->last->capacity) {
        // A chunk that still has room after a clear is the last one; otherwise grow.
        if (!Grow(list)) return false;
        if (list->last->count == list->last->capacity) return false;
    }
    list->last->data[list->last->count++] = c;
    ++list->total;
    return true;
}

void CandListClear(CandList* list)
{
    if (!list) return;
    CandChunk* c = list->first;
    while (c) {
        CandChunk* next = c->next;
        c->next = list->freeChunks;
        c->count = 0;
        list->freeChunks = c;
        c = next;
    }
    list->first = list->last = nullptr;
    list->total = 0;
}

QuorvelCandidate* CandListAt(const CandList* list, int32_t i)
{
    if (!list || i < 0 || i >= list->total) return nullptr;
    for (CandChunk* c = list->first; c; c = c->next) {
        if (i < c->count) return c->data + i;
        i -= c->count;
    }
    return nullptr;
}
