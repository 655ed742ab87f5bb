/*
 * Gives one stream interface to three kinds of backing: a plain file, memory, and a file whose
 * writes are collected in buffers and written by a second thread. The public functions switch on
 * the kind stored in the record and pass the work to the helpers for it. In a write-behind stream
 * the caller fills a ring of buffers and WriterThread empties it in the same order; seek, size,
 * flush and close first go through Drain, so that the file holds all accepted bytes. Records are
 * built by placement new in CodecMemAlloc blocks, so FreeRecord runs the destructors by hand.
 * Positions have no lock, so a stream takes one calling thread at a time.
 */
#include "codec/CodecStream.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <new>
#include <string_view>

#include "codec/CodecMemory.h"
#include "codec/CodecSync.h"
#include "platform/File.h"

namespace {

// The step by which a memory stream grows.
constexpr int32_t kChunkBytes = 16384;
constexpr int32_t kBehindBufferBytes = 131072;
// The writer thread looks after one full buffer as 131072 / 2048 = 64 writes of this size.
constexpr int32_t kBehindPieceBytes = 2048;
constexpr int kBehindBuffers = 3;

// A piece of a memory stream. length is the room in bytes, not the amount written;
// CodecStream::dataSize tells how much of the chain is valid.
struct MemChunk {
  int32_t length;
  MemChunk* next;
  uint8_t* bytes;
};

// State shared by the calling thread and WriterThread. A buffer belongs to the caller while it is
// being filled and to the writer once it is counted in waiting; level and buffer are not atomic
// and depend on that hand-over. Both indices run round the ring in the same direction, so they are
// equal when nothing waits.
struct WriteBehind {
  CodecThread thread = nullptr;
  CodecLock lock = nullptr;
  CodecEvent work = nullptr;
  // Position as the caller sees it, counting bytes that are still in a buffer.
  int32_t logicalPos = 0;
  // Set by the close and by a failed write. Once set it stays set, and further writes and drains
  // report failure.
  std::atomic<int32_t> stop{0};
  std::atomic<int32_t> writeIndex{0};
  std::atomic<int32_t> fillIndex{0};
  // Number of full buffers not yet written, 0 to kBehindBuffers.
  std::atomic<int32_t> waiting{0};
  int32_t level[kBehindBuffers] = {0, 0, 0};
  // Three buffers of 131072 bytes make 393216, so the structure is placed in a heap block.
  uint8_t buffer[kBehindBuffers][kBehindBufferBytes];
};

}  // namespace

// One record for the three kinds; kind tells which group of fields is in use. For memory streams
// the position is currentStart + offset, and dataSize does not exceed capacity.
struct CodecStream {
  // Stays 0 until an opener sets it; the public functions treat 0 as no stream.
  int32_t kind = 0;
  plat::FileHandle file = plat::kInvalidFile;  // kinds 1 and 3
  // Kind 2.
  MemChunk* head = nullptr;  // first chunk
  // May stand at its very end, offset equal to length, until the next byte is needed.
  MemChunk* current = nullptr;
  int32_t currentStart = 0;  // bytes in the chunks before the current one
  int32_t offset = 0;        // inside the current chunk
  bool own = false;          // chunks belong to the stream
  int32_t dataSize = 0;
  // Sum of the chunk lengths.
  int32_t capacity = 0;
  MemChunk callerChunk{};  // the one chunk over a caller buffer
  // Kind 3: lives in the same heap block, right behind the record.
  WriteBehind* behind = nullptr;
};

namespace {

// ----- files ------------------------------------------------------------------------------

bool ModeFor(uint16_t mode, plat::FileAccess* access, plat::FileCreation* creation, bool* atEnd) {
  using plat::FileAccess;
  using plat::FileCreation;
  *atEnd = false;
  switch (mode) {
    case 1:
      *access = FileAccess::Read, *creation = FileCreation::OpenExisting;
      break;
    case 2:
    case 7:
      *access = FileAccess::Write, *creation = FileCreation::CreateAlways;
      break;
    // The existing content is kept and writing goes on behind it. There is no handle here yet, so
    // atEnd asks the opener to do the seek.
    case 3:
      *access = FileAccess::Write, *creation = FileCreation::OpenAlways, *atEnd = true;
      break;
    case 4:
      *access = FileAccess::ReadWrite, *creation = FileCreation::OpenExisting;
      break;
    case 5:
      *access = FileAccess::ReadWrite, *creation = FileCreation::CreateAlways;
      break;
    case 6:
      *access = FileAccess::ReadWrite, *creation = FileCreation::OpenAlways, *atEnd = true;
      break;
    // An unknown mode opens an existing file for reading, so there is no failing case and the
    // caller can ignore the result.
    default:
      *access = FileAccess::Read, *creation = FileCreation::OpenExisting;
      break;
  }
  return true;
}

// An error becomes 0, so callers cannot tell it from the end of the file; what they check is
// whether the count came back in full.
int32_t FileReadCount(plat::FileHandle file, void* buffer, int32_t count) {
  if (count <= 0 || buffer == nullptr) return 0;
  const int64_t n = plat::FileRead(file, buffer, static_cast<size_t>(count));
  return n < 0 ? 0 : static_cast<int32_t>(n);
}

int32_t FileWriteCount(plat::FileHandle file, const void* buffer, int32_t count) {
  if (count <= 0 || buffer == nullptr) return 0;
  const int64_t n = plat::FileWrite(file, buffer, static_cast<size_t>(count));
  return n < 0 ? 0 : static_cast<int32_t>(n);
}

// An origin other than end or current means the beginning, which agrees with the base of 0 in
// FileSeekTo.
plat::FileOrigin OriginFor(int16_t origin) {
  if (origin == CodecSeekEnd) return plat::FileOrigin::End;
  if (origin == CodecSeekCurrent) return plat::FileOrigin::Current;
  return plat::FileOrigin::Begin;
}

// The position after the move, or -1. A target outside 0 .. INT32_MAX is refused before the
// file pointer moves.
int64_t FileSeekTo(plat::FileHandle file, int16_t origin, int32_t offset) {
  int64_t base = 0;
  if (origin == CodecSeekEnd) {
    base = plat::FileSize(file);
  } else if (origin == CodecSeekCurrent) {
    base = plat::FileTell(file);
  }
  if (base < 0) return -1;
  // Summed in 64 bits, so it cannot overflow. With a size of 100, origin end and offset -120 the
  // target is -20 and the file pointer stays put.
  const int64_t target = base + offset;
  if (target < 0 || target > INT32_MAX) return -1;
  return plat::FileSeek(file, offset, OriginFor(origin));
}

// Positions and sizes are 32-bit in the interface. A 3 GB file reports -1 instead of a wrapped
// number.
int32_t Fits31(int64_t v) {
  return v < 0 || v > INT32_MAX ? -1 : static_cast<int32_t>(v);
}

// ----- memory streams ---------------------------------------------------------------------

MemChunk* NewChunk(int32_t length) {
  // Header and bytes share one block, so a single free releases both.
  void* block = CodecMemAlloc(nullptr, static_cast<int32_t>(sizeof(MemChunk)) + length);
  if (block == nullptr) return nullptr;
  auto* chunk = static_cast<MemChunk*>(block);
  chunk->length = length;
  chunk->next = nullptr;
  chunk->bytes = reinterpret_cast<uint8_t*>(chunk + 1);
  return chunk;
}

int32_t MemPosition(const CodecStream* s) {
  return s->currentStart + s->offset;
}

// Moves to the next chunk when the current one is used up; false at the last chunk.
bool MemStepChunk(CodecStream* s) {
  if (s->current->next == nullptr) return false;
  // Has to be added while current is still the old chunk. The position stays the same across the
  // step only if offset had reached that chunk's length, which the callers check first.
  s->currentStart += s->current->length;
  s->current = s->current->next;
  s->offset = 0;
  return true;
}

// Copies across chunk borders and returns the number of bytes copied, which is less than asked at
// the end of the data.
int32_t MemRead(CodecStream* s, void* buffer, int32_t count) {
  if (buffer == nullptr || count <= 0) return 0;
  // Measured against dataSize, not capacity, so bytes that were allocated but not written are not
  // handed out.
  const int32_t left = s->dataSize - MemPosition(s);
  if (left <= 0) return 0;
  count = std::min(count, left);
  auto* out = static_cast<uint8_t*>(buffer);
  int32_t done = 0;
  while (done < count) {
    // The step is put off until a byte is needed: a position of 16384 may still be at the end of
    // the first chunk and becomes offset 0 of the second here.
    if (s->offset >= s->current->length && !MemStepChunk(s)) break;
    const int32_t n = std::min(count - done, s->current->length - s->offset);
    CodecMemCopy(out + done, s->current->bytes + s->offset, n);
    s->offset += n;
    done += n;
  }
  return done;
}

// Overwrites from the current position and appends chunks when the chain runs out. Writing 20000
// bytes to a new stream with a 16384-byte first chunk fills that chunk, puts 3616 bytes in a
// second, and leaves capacity 32768 and dataSize 20000.
int32_t MemWrite(CodecStream* s, const void* buffer, int32_t count) {
  if (buffer == nullptr || count <= 0) return 0;
  const auto* in = static_cast<const uint8_t*>(buffer);
  int32_t done = 0;
  while (done < count) {
    if (s->offset >= s->current->length && !MemStepChunk(s)) {
      // Only own streams grow, and never past what a signed 32-bit size can count.
      if (!s->own || s->capacity > INT32_MAX - kChunkBytes) break;
      MemChunk* chunk = NewChunk(kChunkBytes);
      // Bytes already copied stay in the stream, and the returned count tells how many.
      if (chunk == nullptr) break;
      // Linked before the step below, which follows next and so cannot fail here.
      s->current->next = chunk;
      s->capacity += kChunkBytes;
      MemStepChunk(s);
    }
    const int32_t n = std::min(count - done, s->current->length - s->offset);
    CodecMemCopy(s->current->bytes + s->offset, in + done, n);
    s->offset += n;
    done += n;
  }
  // Writing inside the existing data must not shrink it: 10 bytes written at 20 in a stream of 100
  // leave the size at 100.
  s->dataSize = std::max(s->dataSize, MemPosition(s));
  return done;
}

// Unlike the file kinds, which refuse a bad target, this pulls it into 0 .. dataSize and reports
// success: offset 500 in a stream of 100 bytes lands at 100. An unknown origin returns 1 and moves
// nothing.
int32_t MemSeek(CodecStream* s, int16_t origin, int32_t offset) {
  int64_t target;
  switch (origin) {
    case CodecSeekStart:
      target = offset;
      break;
    case CodecSeekEnd:
      target = int64_t{s->dataSize} + offset;
      break;
    case CodecSeekCurrent:
      target = int64_t{MemPosition(s)} + offset;
      break;
    default:
      return 1;
  }
  target = std::clamp<int64_t>(target, 0, s->dataSize);
  auto remaining = static_cast<int32_t>(target);
  // The chain has no backward links, so the walk starts at the head each time.
  MemChunk* chunk = s->head;
  int32_t start = 0;
  // With > a target on a chunk border stays at the end of the earlier chunk, the state that
  // MemRead and MemWrite resolve by stepping on. For 20000 the walk passes one chunk of 16384 and
  // stops at offset 3616.
  while (remaining > chunk->length && chunk->next != nullptr) {
    remaining -= chunk->length;
    start += chunk->length;
    chunk = chunk->next;
  }
  s->current = chunk;
  s->currentStart = start;
  s->offset = remaining;
  return 0;
}

void MemFreeChunks(CodecStream* s) {
  // Over a caller's buffer the head is callerChunk, which lies inside the record and is no block
  // of its own.
  if (!s->own) return;
  MemChunk* chunk = s->head->next;
  while (chunk != nullptr) {
    // Fetched before the chunk that holds it is freed.
    MemChunk* next = chunk->next;
    CodecMemFree(nullptr, chunk);
    chunk = next;
  }
  CodecMemFree(nullptr, s->head);
}

// ----- write-behind files -----------------------------------------------------------------

void FreeRecord(CodecStream* s) {
  // WriteBehind goes first, while the record that points to it still exists. Both lie in one
  // block, hence the single free. Chunks and file handle are not touched here, so callers release
  // those beforehand.
  if (s->behind != nullptr) s->behind->~WriteBehind();
  s->~CodecStream();
  CodecMemFree(nullptr, s);
}

// Body of the writer thread: sleeps on the work event, writes the waiting buffers in ring order
// and ends when stop is set.
uint32_t WriterThread(void* parameter) {
  auto* s = static_cast<CodecStream*>(parameter);
  WriteBehind& wb = *s->behind;
  while (wb.stop.load() == 0) {
    CodecEventWait(wb.work, CodecInfinite);
    while (wb.waiting.load() > 0 && wb.stop.load() == 0) {
      const int32_t index = wb.writeIndex.load();
      const uint8_t* bytes = wb.buffer[index];
      const int32_t total = wb.level[index];
      for (int32_t at = 0; at < total; at += kBehindPieceBytes) {
        const int32_t piece = std::min(kBehindPieceBytes, total - at);
        // A short write ends the thread for good. stop must be stored before waiting drops to 0:
        // callers loop on waiting and afterwards look at stop, and in the other order they could
        // take the failure for a finished write.
        if (FileWriteCount(s->file, bytes + at, piece) != piece) {
          wb.stop.store(1);
          wb.waiting.store(0);
          return 1;
        }
      }
      // Cleared before waiting is lowered, because the lower count allows the caller to fill this
      // buffer again.
      wb.level[index] = 0;
      CodecLockEnter(wb.lock);
      wb.writeIndex.store(index == kBehindBuffers - 1 ? 0 : index + 1);
      wb.waiting.fetch_sub(1);
      CodecLockLeave(wb.lock);
      CodecSleep(0, 1);
    }
    // Reset under the lock so that a buffer handed over in between is not missed.
    CodecLockEnter(wb.lock);
    if (wb.waiting.load() == 0) CodecEventReset(wb.work);
    CodecLockLeave(wb.lock);
    CodecSleep(0, 1);
  }
  return 0;
}

// Writes out every waiting buffer and the partly filled one, then flushes the file: 1 or 0.
int32_t Drain(CodecStream* s) {
  WriteBehind& wb = *s->behind;
  // Polls until the writer has caught up, setting the event on each round in case the thread is
  // asleep.
  while (wb.waiting.load() > 0) {
    if (wb.stop.load() != 0) return 0;
    CodecEventSet(wb.work);
    CodecSleep(0, 5);
  }
  // Needed again after the loop, since a failing writer also brings waiting to 0.
  if (wb.stop.load() != 0) return 0;
  // With nothing waiting the writer leaves the file alone, so this thread may write to it
  // directly. The partly filled buffer holds the newest bytes and therefore goes last.
  const int32_t index = wb.fillIndex.load();
  const int32_t level = wb.level[index];
  if (level > 0) {
    if (FileWriteCount(s->file, wb.buffer[index], level) != level) {
      wb.stop.store(1);
      return 0;
    }
    // The buffer is reused from its start; the indices do not move, so they stay equal.
    wb.level[index] = 0;
  }
  return plat::FileFlush(s->file) ? 1 : 0;
}

// Returns count as soon as the bytes are in a buffer, before they reach the file, so a failure of
// the writer only shows in a later call.
int32_t BehindWrite(CodecStream* s, const void* buffer, int32_t count) {
  if (buffer == nullptr || count <= 0) return 0;
  WriteBehind& wb = *s->behind;
  wb.logicalPos = static_cast<int32_t>(std::min<int64_t>(int64_t{wb.logicalPos} + count, INT32_MAX));
  if (wb.stop.load() != 0) return 0;
  // Too big for one buffer, so it goes straight to the file, after a drain that keeps the bytes in
  // order.
  if (count > kBehindBufferBytes) {
    if (Drain(s) == 0) return -1;
    return FileWriteCount(s->file, buffer, count);
  }
  const auto* in = static_cast<const uint8_t*>(buffer);
  int32_t index = wb.fillIndex.load();
  // Above 0, because a buffer is handed over as soon as it is full. With 131000 bytes in it and
  // count 200, first is 72 and 128 are left for the next buffer.
  const int32_t room = kBehindBufferBytes - wb.level[index];
  const int32_t first = std::min(count, room);
  CodecMemCopy(wb.buffer[index] + wb.level[index], in, first);
  wb.level[index] += first;
  if (wb.level[index] < kBehindBufferBytes) return count;

  // The buffer is full: hand it to the writer.
  CodecLockEnter(wb.lock);
  wb.fillIndex.store(index == kBehindBuffers - 1 ? 0 : index + 1);
  const int32_t waiting = wb.waiting.fetch_add(1) + 1;
  CodecLockLeave(wb.lock);
  // The ring is full and the new fill buffer is still waiting to be written. Copying the rest now
  // would overwrite it, so this blocks until the writer frees one.
  if (waiting >= kBehindBuffers) {
    while (wb.waiting.load() >= kBehindBuffers) {
      CodecEventSet(wb.work);
      CodecSleep(0, 1);
      if (wb.stop.load() != 0) return 0;
    }
  } else {
    CodecEventSet(wb.work);
    CodecSleep(0, 1);
  }
  const int32_t rest = count - first;
  // At most count - 1 bytes, so the rest cannot fill the next buffer and one hand-over per call is
  // enough.
  if (rest > 0) {
    index = wb.fillIndex.load();
    CodecMemCopy(wb.buffer[index], in + first, rest);
    wb.level[index] = rest;
  }
  return count;
}

// On failure the file is left open; CodecStreamOpenFile, which opened it, closes it.
CodecStream* OpenWriteBehind(plat::FileHandle file) {
  const int32_t bytes = static_cast<int32_t>(sizeof(CodecStream) + sizeof(WriteBehind));
  void* block = CodecMemAlloc(nullptr, bytes);
  if (block == nullptr) return nullptr;
  CodecMemSet(block, 0, bytes);
  auto* s = new (block) CodecStream;
  s->file = file;
  s->behind = new (static_cast<uint8_t*>(block) + sizeof(CodecStream)) WriteBehind;
  WriteBehind& wb = *s->behind;
  wb.work = CodecEventCreate(CodecEventManualReset);
  if (wb.work != nullptr) CodecEventReset(wb.work);
  wb.lock = CodecLockCreate();
  // The thread works on file, behind, lock and event, so these are set before it is created.
  if (wb.work != nullptr && wb.lock != nullptr) wb.thread = CodecThreadCreate(WriterThread, s);
  // Also covers a missing event or lock, as the thread is then not created.
  if (wb.thread == nullptr) {
    CodecEventDestroy(wb.work);
    CodecLockDestroy(wb.lock);
    FreeRecord(s);
    return nullptr;
  }
  s->kind = CodecStreamKindWriteBehind;
  CodecThreadResume(wb.thread);
  return s;
}

int32_t CloseWriteBehind(CodecStream* s) {
  WriteBehind& wb = *s->behind;
  // Data that never reached the file makes the close fail, as a failed file close would.
  const bool drained = Drain(s) != 0;
  // Only after the drain, since the writer gives up waiting buffers once it sees stop. The event
  // is set after stop, so that the woken thread finds the flag and leaves.
  wb.stop.store(1);
  CodecEventSet(wb.work);
  // The thread uses the lock, the event and the record until it returns, so nothing may be
  // destroyed before this wait ends.
  CodecThreadWait(wb.thread, CodecInfinite);
  CodecThreadClose(wb.thread);
  CodecEventDestroy(wb.work);
  CodecLockDestroy(wb.lock);
  const bool closed = plat::FileClose(s->file);
  FreeRecord(s);
  return drained && closed ? 1 : 0;
}

}  // namespace

// Returns null on any failure. Once the file is open, each failing path closes it again.
CodecStream* CodecStreamOpenFile(const wchar_t* path, uint16_t mode) {
  if (path == nullptr) return nullptr;
  plat::FileAccess access;
  plat::FileCreation creation;
  bool atEnd;
  ModeFor(mode, &access, &creation, &atEnd);
  const plat::FileHandle file = plat::FileOpen(std::wstring_view(path), access, creation);
  if (file == plat::kInvalidFile) return nullptr;
  if (atEnd && plat::FileSeek(file, 0, plat::FileOrigin::End) < 0) {
    plat::FileClose(file);
    return nullptr;
  }
  if (mode == CodecStreamModeWriteBehind) {
    CodecStream* s = OpenWriteBehind(file);
    if (s == nullptr) plat::FileClose(file);
    return s;
  }
  void* block = CodecMemAlloc(nullptr, static_cast<int32_t>(sizeof(CodecStream)));
  if (block == nullptr) {
    plat::FileClose(file);
    return nullptr;
  }
  auto* s = new (block) CodecStream;
  s->kind = CodecStreamKindFile;
  s->file = file;
  return s;
}

// Takes over the handle: closing the stream closes it, and so does a failed allocation here. A
// negative handle is refused untouched.
CodecStream* CodecStreamOpenHandle(int32_t fileHandle) {
  if (fileHandle < 0) return nullptr;
  void* block = CodecMemAlloc(nullptr, static_cast<int32_t>(sizeof(CodecStream)));
  if (block == nullptr) {
    plat::FileClose(fileHandle);
    return nullptr;
  }
  auto* s = new (block) CodecStream;
  s->kind = CodecStreamKindFile;
  s->file = fileHandle;
  return s;
}

// With a buffer the stream covers exactly length bytes, all counted as data, and cannot grow; the
// buffer stays the caller's and must outlive the stream. Without one the stream starts empty and
// grows.
CodecStream* CodecStreamOpenMemory(void* buffer, int32_t length) {
  if (buffer != nullptr && length < 0) return nullptr;
  void* block = CodecMemAlloc(nullptr, static_cast<int32_t>(sizeof(CodecStream)));
  if (block == nullptr) return nullptr;
  auto* s = new (block) CodecStream;
  s->kind = CodecStreamKindMemory;
  if (buffer != nullptr) {
    s->callerChunk = MemChunk{length, nullptr, static_cast<uint8_t*>(buffer)};
    // Points into the record itself, so the record must not be moved or copied.
    s->head = &s->callerChunk;
    s->dataSize = s->capacity = length;
  } else {
    // Only a hint for the first chunk: 1000 gives 1000 bytes, while 0, a negative length or
    // anything from 16384 up gives 16384.
    const int32_t first = length > 0 && length < kChunkBytes ? length : kChunkBytes;
    s->head = NewChunk(first);
    if (s->head == nullptr) {
      FreeRecord(s);
      return nullptr;
    }
    s->own = true;
    s->capacity = first;
  }
  s->current = s->head;
  return s;
}

// Returns 1 on success and 0 on failure. Even when a file kind returns 0 the record has been
// freed, so the pointer must not be used again.
int32_t CodecStreamClose(CodecStream* stream) {
  if (stream == nullptr) return 0;
  switch (stream->kind) {
    case CodecStreamKindFile: {
      const bool ok = plat::FileClose(stream->file);
      FreeRecord(stream);
      return ok ? 1 : 0;
    }
    case CodecStreamKindMemory:
      // The chunk list hangs on the record, so it has to go first.
      MemFreeChunks(stream);
      FreeRecord(stream);
      return 1;
    case CodecStreamKindWriteBehind:
      return CloseWriteBehind(stream);
    default:
      return 0;
  }
}

int32_t CodecStreamRead(CodecStream* stream, void* buffer, int32_t count) {
  if (stream == nullptr) return 0;
  switch (stream->kind) {
    case CodecStreamKindFile:
    case CodecStreamKindWriteBehind:
      return FileReadCount(stream->file, buffer, count);
    case CodecStreamKindMemory:
      return MemRead(stream, buffer, count);
    default:
      return 0;
  }
}

int32_t CodecStreamWrite(CodecStream* stream, const void* buffer, int32_t count) {
  if (stream == nullptr) return 0;
  switch (stream->kind) {
    case CodecStreamKindFile:
      return FileWriteCount(stream->file, buffer, count);
    case CodecStreamKindMemory:
      return MemWrite(stream, buffer, count);
    case CodecStreamKindWriteBehind:
      return BehindWrite(stream, buffer, count);
    default:
      return 0;
  }
}

int32_t CodecStreamFlush(CodecStream* stream) {
  if (stream == nullptr) return 0;
  switch (stream->kind) {
    case CodecStreamKindFile:
      return plat::FileFlush(stream->file) ? 1 : 0;
    case CodecStreamKindMemory:
      return 1;
    case CodecStreamKindWriteBehind:
      return Drain(stream);
    default:
      return 0;
  }
}

// 0 means success; callers should test for non-zero, since memory streams fail with 1 and the
// others with -1.
int32_t CodecStreamSeek(CodecStream* stream, int16_t origin, int32_t offset) {
  if (stream == nullptr) return -1;
  switch (stream->kind) {
    case CodecStreamKindFile:
      return FileSeekTo(stream->file, origin, offset) < 0 ? -1 : 0;
    case CodecStreamKindMemory:
      return MemSeek(stream, origin, offset);
    case CodecStreamKindWriteBehind: {
      // Buffered bytes belong at the old file position, and a seek from the end needs the full
      // size, so they are written before the pointer moves.
      if (Drain(stream) == 0) return -1;
      const int64_t pos = FileSeekTo(stream->file, origin, offset);
      if (pos < 0) return -1;
      stream->behind->logicalPos = static_cast<int32_t>(pos);
      return 0;
    }
    default:
      return -1;
  }
}

int32_t CodecStreamTell(CodecStream* stream) {
  if (stream == nullptr) return -1;
  switch (stream->kind) {
    case CodecStreamKindFile:
      return Fits31(plat::FileTell(stream->file));
    case CodecStreamKindMemory:
      return MemPosition(stream);
    case CodecStreamKindWriteBehind:
      // The file pointer lags behind while bytes wait in buffers, so the separate count is
      // reported.
      return stream->behind->logicalPos;
    default:
      return -1;
  }
}

int32_t CodecStreamGetSize(CodecStream* stream) {
  if (stream == nullptr) return -1;
  switch (stream->kind) {
    case CodecStreamKindFile:
      return Fits31(plat::FileSize(stream->file));
    case CodecStreamKindMemory:
      return stream->dataSize;
    case CodecStreamKindWriteBehind:
      // Buffered bytes are not part of the file's size until they are written. Asking for the size
      // can therefore take as long as a flush.
      if (Drain(stream) == 0) return -1;
      return Fits31(plat::FileSize(stream->file));
    default:
      return -1;
  }
}

CodecStreamKind CodecStreamGetKind(const CodecStream* stream) {
  return stream == nullptr ? static_cast<CodecStreamKind>(0) : static_cast<CodecStreamKind>(stream->kind);
}

int32_t CodecStreamGetCapacity(const CodecStream* stream) {
  return stream != nullptr && stream->kind == CodecStreamKindMemory ? stream->capacity : 0;
}

// Stores the two bytes in stream order without swapping and returns the byte count, whereas
// CodecStreamReadBE16 converts and returns a status.
int32_t CodecStreamReadU16(CodecStream* stream, void* buffer) {
  return CodecStreamRead(stream, buffer, 2);
}

int32_t CodecStreamReadU32(CodecStream* stream, void* buffer) {
  return CodecStreamRead(stream, buffer, 4);
}

// The bytes FF D8 give 0xFFD8 on any host. On failure value keeps its old content, though a single
// byte may have been consumed.
CodecStatus CodecStreamReadBE16(CodecStream* stream, uint16_t* value) {
  if (stream == nullptr || value == nullptr) return CodecBadArgument;
  uint8_t bytes[2];
  if (CodecStreamRead(stream, bytes, 2) != 2) return CodecBadData;
  *value = static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
  return CodecOk;
}
