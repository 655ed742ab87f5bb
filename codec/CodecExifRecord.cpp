/*
 * Keeps Exif values in memory, one slot per table entry, and copies them in and out as raw bytes.
 * Get, set and mark look a tag up in the table and branch on its form. Fixed-size values sit
 * inside the slot, while text, shorts and blobs sit in a heap buffer that the slot owns. A stored
 * value is reported only once the slot's present field is nonzero: set ends by marking the tag,
 * but the Put helpers and CodecExifStoreText leave that field alone, so code using them has to
 * mark the tag itself.
 */
#include "codec/CodecExifRecord.h"

#include <cstring>

#include "codec/CodecMemory.h"

namespace {

using F = CodecExifForm;

// In the order of CodecExifSlotIndex.
constexpr CodecExifSlotInfo kSlots[kExifSlotCount] = {
    {256, F::Short},
    {257, F::Short},
    {270, F::Text},
    {271, F::Text},
    {272, F::Text},
    {274, F::Short},
    {282, F::Rational},
    {283, F::Rational},
    {296, F::Word},
    {305, F::Text},
    {306, F::Date},
    {531, F::Short},
    {33432, F::Text},
    {34665, F::Offset},
    {33434, F::Rational},
    {33437, F::Rational},
    {34850, F::Short},
    {34855, F::Shorts},
    {34856, F::Text},
    {36864, F::Bytes4},
    {36867, F::Date},
    {36868, F::Date},
    {37121, F::Bytes4},
    {37122, F::Rational},
    {37377, F::SRational},
    {37378, F::Rational},
    {37379, F::SRational},
    {37380, F::SRational},
    {37381, F::Rational},
    {37382, F::Rational},
    {37383, F::Word},
    {37384, F::Short},
    {37385, F::Short},
    {37386, F::Rational},
    {37500, F::Blob},
    {37510, F::Text},
    {40960, F::Bytes4},
    {40961, F::Short},
    {40962, F::Short},
    {40963, F::Short},
    {40964, F::Text},
    {40965, F::Offset},
    {41483, F::Rational},
    {41484, F::Text},
    {41492, F::TwoShorts},
    {41493, F::Rational},
    {41495, F::Short},
    {41728, F::Byte},
    {41729, F::Byte},
    {41985, F::Short},
    {41986, F::Short},
    {41987, F::Short},
    {41988, F::Rational},
    {41989, F::Short},
    {41990, F::Short},
    {41991, F::Short},
    {41992, F::Short},
    {41993, F::Short},
    {41994, F::Short},
    {42016, F::Id33},
    {0, F::Bytes4},
    {1, F::Char},
    {2, F::Rational3},
    {3, F::Char},
    {4, F::Rational3},
    {5, F::Byte},
    {6, F::Rational},
    {28, F::Text},
    {CodecMetaInteropIndex, F::Text},
    {CodecMetaInteropVersion, F::Bytes4},
    {513, F::ReadOnlyWord},
    {514, F::ReadOnlyWord},
    {CodecMetaThumbnailOrientation, F::SetOnlyShort},
};

// These sizes are also the contract for callers: CodecExifSetTag accepts a fixed form only at
// exactly this length, so a Date must be passed as 20 bytes. The 0 for variable forms is no usable
// length; both accessors handle those forms before asking here.
int32_t FixedSize(F form) {
  switch (form) {
    case F::Short:
    case F::SetOnlyShort:
      return 2;
    case F::Word:
    case F::Bytes4:
    case F::Offset:
    case F::TwoShorts:
    case F::ReadOnlyWord:
      return 4;
    case F::Rational:
    case F::SRational:
      return 8;
    case F::Byte:
    case F::Char:
      return 1;
    case F::Date:
      return 20;
    case F::Id33:
      return 33;
    case F::Rational3:
      return 24;
    default:
      return 0;  // variable forms
  }
}

bool IsVariable(F form) {
  return form == F::Text || form == F::Shorts || form == F::Blob;
}

// Clears the length and flags along with the pointer, so that neither the length helper nor the
// presence test sees a value whose buffer is gone.
void FreeSlot(CodecExifSlot* slot) {
  CodecMemFree(nullptr, slot->buffer);
  slot->buffer = nullptr;
  slot->count = 0;
  slot->present = 0;
  slot->counted = false;
}

// Copies four characters without a terminator and leaves count at its old value; in a freshly
// zeroed slot that is 0, which stands for all four bytes being given.
void SetBytes4(CodecExifSlot* slot, const char* four) {
  std::memcpy(slot->value, four, 4);
}

}  // namespace

const CodecExifSlotInfo* CodecExifSlotOf(int32_t index) {
  return index >= 0 && index < kExifSlotCount ? &kSlots[index] : nullptr;
}

// Linear search in which the first match wins, so tags 0 to 6 and 28 resolve to the GPS entries.
int32_t CodecExifSlotIndexOf(uint32_t tag) {
  for (int32_t i = 0; i < kExifSlotCount; ++i) {
    if (kSlots[i].tag == tag) return i;
  }
  return -1;
}

// Clears *outRecord before anything can fail, so the caller holds either a full record or null. A
// kind other than 0 or 1 is reported as CodecNoMemory, the same status as a failed allocation.
CodecStatus CodecExifRecordCreate(CodecExifRecord** outRecord, int32_t kind) {
  if (outRecord == nullptr) return CodecBadArgument;
  *outRecord = nullptr;
  if (kind != 0 && kind != 1) return CodecNoMemory;
  auto* r =
      static_cast<CodecExifRecord*>(CodecMemAlloc(nullptr, static_cast<int32_t>(sizeof(CodecExifRecord))));
  if (r == nullptr) return CodecNoMemory;
  // Zeroing gives each slot a null buffer and present 0, which later frees and presence tests rely
  // on.
  std::memset(r, 0, sizeof(*r));
  r->kind = kind;
  // The defaults for either kind are written without setting present. A get therefore still
  // answers CodecTagNotPresent until the tag is set or marked, though code reading the slot
  // directly sees the value.
  if (kind == 1) {
    SetBytes4(&r->slots[kExifExifVersion], "0210");
    CodecExifPutShort(&r->slots[kExifColorSpace], 1);
    SetBytes4(&r->slots[kExifComponentsConfiguration], "0021");
    SetBytes4(&r->slots[kExifFlashpixVersion], "0100");
    CodecExifPutShort(&r->slots[kExifPixelX], 1);
    CodecExifPutShort(&r->slots[kExifPixelY], 1);
  } else {
    CodecExifPutRational(&r->slots[kExifXResolution], 0, 300, 1);
    CodecExifPutRational(&r->slots[kExifYResolution], 0, 300, 1);
    CodecExifPutWord(&r->slots[kExifResolutionUnit], 2);
  }
  *outRecord = r;
  return CodecOk;
}

// Leaves a record of kind 1 whatever it was before, with none of the defaults that creation
// writes.
void CodecExifRecordReset(CodecExifRecord* record) {
  if (record == nullptr) return;
  for (auto& slot : record->slots) CodecMemFree(nullptr, slot.buffer);
  // Must follow the loop above, since it wipes the only pointers to the buffers.
  std::memset(record, 0, sizeof(*record));
  record->kind = 1;
}

void CodecExifRecordDestroy(CodecExifRecord* record) {
  if (record == nullptr) return;
  if (record->kind == 1) {
    for (auto& slot : record->slots) CodecMemFree(nullptr, slot.buffer);
  }
  CodecMemFree(nullptr, record);
}

// True is no proof that data exists: a tag missing from the table also gives true, which lets
// CodecExifGetTag go on to report it as unsupported instead of not present.
bool CodecExifHasTag(const CodecExifRecord* record, uint32_t tag) {
  if (record == nullptr) return false;
  const int32_t i = CodecExifSlotIndexOf(tag);
  if (i < 0 || kSlots[i].form == F::SetOnlyShort) return true;  // no flag: get answers for itself
  return record->slots[i].present != 0;
}

// Meant to be called twice: a null dst only reports the needed byte count in *size, then a second
// call with a buffer of that size copies the value.
CodecStatus CodecExifGetTag(const CodecExifRecord* record, uint32_t tag, void* dst, int32_t* size) {
  if (record == nullptr || size == nullptr) return CodecBadArgument;
  if (!CodecExifHasTag(record, tag)) return CodecTagNotPresent;
  const int32_t i = CodecExifSlotIndexOf(tag);
  if (i < 0) return CodecUnsupported;
  const CodecExifSlot& slot = record->slots[i];
  const F form = kSlots[i].form;
  switch (form) {
    case F::SetOnlyShort:
      return CodecUnsupported;
    case F::Text: {
      const uint32_t len = CodecExifTextLength(slot);
      // Empty text succeeds with size 0 even when dst is given, and no terminator is written to
      // dst.
      if (len == 0) {
        *size = 0;
        return CodecOk;
      }
      if (dst == nullptr) {
        *size = static_cast<int32_t>(len + 1);
        return CodecOk;
      }
      // The negative test has to come before the cast, because -1 as unsigned would be 4294967295
      // and pass as a huge buffer. Text "abc" needs 4 bytes, terminator included.
      if (*size < 0 || static_cast<uint32_t>(*size) < len + 1) return CodecBadArgument;
      std::memcpy(dst, slot.buffer, len);
      static_cast<uint8_t*>(dst)[len] = 0;
      *size = static_cast<int32_t>(len + 1);
      return CodecOk;
    }
    case F::Shorts: {
      // More than two values can be stored, but this call refuses them, even when only the size is
      // asked for.
      if (slot.count > 2) return CodecBadArgument;
      if (slot.count == 0 || slot.buffer == nullptr) {
        *size = 0;
        return CodecOk;
      }
      const int32_t bytes = static_cast<int32_t>(slot.count * 2);
      if (dst == nullptr) {
        *size = bytes;
        return CodecOk;
      }
      // A larger buffer is accepted and *size is left as passed: with one value and *size 4, two
      // bytes are copied and *size stays 4.
      if (*size < bytes) return CodecBadArgument;
      std::memcpy(dst, slot.buffer, static_cast<size_t>(bytes));
      return CodecOk;
    }
    case F::Blob: {
      const int32_t bytes = static_cast<int32_t>(slot.count);
      if (dst == nullptr) {
        *size = bytes;
        return CodecOk;
      }
      // Unlike text and shorts, a blob needs the exact size; a larger buffer is refused too.
      if (*size != bytes) return CodecBadArgument;
      if (bytes > 0) std::memcpy(dst, slot.buffer, static_cast<size_t>(bytes));
      return CodecOk;
    }
    default: {
      const int32_t n = FixedSize(form);
      // Four bytes of which the file gave fewer: that many are asked for, or all four.
      const int32_t given = form == F::Bytes4 && slot.count > 0 && slot.count < 4 ? int32_t(slot.count) : n;
      if (dst == nullptr) {
        *size = given;
        return CodecOk;
      }
      // With count 2, a size query answers 2, and the caller may then pass 2 for just those bytes
      // or 4 for the whole field. Other fixed forms have given equal to n, so a single size fits.
      if (*size != n && *size != given) return CodecBadArgument;
      if (*size == given && given != n) {
        std::memcpy(dst, slot.value, static_cast<size_t>(given));
        return CodecOk;
      }
      std::memcpy(dst, slot.value, static_cast<size_t>(n));
      return CodecOk;
    }
  }
}

namespace {

bool IsGpsVersionDependent(uint32_t tag) {
  return (tag >= 1 && tag <= 6) || tag == 28;
}

// Supplies the version value that must accompany GPS or interoperability data, and marks it
// present directly. A version already present is kept, so callers may set version and data in
// either order.
void ApplyDefaults(CodecExifRecord* record, uint32_t tag) {
  if (IsGpsVersionDependent(tag) && record->slots[kExifGpsVersion].present == 0) {
    CodecExifSlot& v = record->slots[kExifGpsVersion];
    const uint8_t version[4] = {2, 2, 0, 0};
    std::memcpy(v.value, version, 4);
    v.present = 1;
  }
  if (tag == CodecMetaInteropIndex && record->slots[kExifInteropVersion].present == 0) {
    CodecExifSlot& v = record->slots[kExifInteropVersion];
    SetBytes4(&v, "0100");
    v.present = 1;
  }
}

}  // namespace

// The new value is copied before the old buffer is released, so a failed allocation leaves the
// slot as it was.
CodecStatus CodecExifSetTag(CodecExifRecord* record, uint32_t tag, const void* src, int32_t size) {
  if (record == nullptr) return CodecBadArgument;
  const int32_t i = CodecExifSlotIndexOf(tag);
  if (i < 0) return CodecUnsupported;
  const F form = kSlots[i].form;
  if (form == F::Offset || form == F::ReadOnlyWord) return CodecUnsupported;
  CodecExifSlot& slot = record->slots[i];
  if (IsVariable(form)) {
    // For variable forms, null or empty input deletes the value and succeeds; for fixed forms the
    // same input is an error further down.
    if (src == nullptr || size < 1) {
      FreeSlot(&slot);
      return CodecOk;
    }
    if (form == F::Blob && size > 65535) return CodecBadArgument;  // the count is 16 bits
    if (form == F::Shorts && size / 2 > 65535) return CodecBadArgument;
    if (form == F::Text) {
      // size + 1 below would overflow int32_t.
      if (size == INT32_MAX) return CodecNoMemory;
      auto* buf = static_cast<uint8_t*>(CodecMemAlloc(nullptr, size + 1));
      if (buf == nullptr) return CodecNoMemory;
      // Runs only after the allocation has succeeded, so a failed set adds no version default
      // either.
      ApplyDefaults(record, tag);
      std::memcpy(buf, src, static_cast<size_t>(size));
      buf[size] = 0;
      CodecMemFree(nullptr, slot.buffer);
      slot.buffer = buf;
      slot.count = static_cast<uint32_t>(size);
      slot.counted = false;
    } else {
      // An odd trailing byte is dropped: size 5 copies 4 bytes and gives count 2. Size 1 gives
      // count 0, so a one-byte buffer is allocated and the tag ends up not present.
      const int32_t n = form == F::Shorts ? (size / 2) * 2 : size;
      auto* buf = static_cast<uint8_t*>(CodecMemAlloc(nullptr, n > 0 ? n : 1));
      if (buf == nullptr) return CodecNoMemory;
      if (n > 0) std::memcpy(buf, src, static_cast<size_t>(n));
      CodecMemFree(nullptr, slot.buffer);
      slot.buffer = buf;
      slot.count = static_cast<uint32_t>(form == F::Shorts ? size / 2 : size);
    }
    return CodecExifMarkTag(record, tag);
  }
  const int32_t n = FixedSize(form);
  if (src == nullptr || size != n) return CodecBadArgument;
  ApplyDefaults(record, tag);
  std::memcpy(slot.value, src, static_cast<size_t>(n));
  // Forgets a short count left from earlier, so that a get returns all four new bytes.
  if (form == F::Bytes4) slot.count = 0;
  // Returns here because CodecExifMarkTag rejects this form, which would turn a successful set
  // into an error.
  if (form == F::SetOnlyShort) return CodecOk;
  return CodecExifMarkTag(record, tag);
}

// Recomputes present from what the slot holds now. Text stores its length there, so a text that
// starts with a zero byte counts as absent. Fixed forms are marked without a look at the value, so
// it must be in place first.
CodecStatus CodecExifMarkTag(CodecExifRecord* record, uint32_t tag) {
  if (record == nullptr) return CodecBadArgument;
  const int32_t i = CodecExifSlotIndexOf(tag);
  if (i < 0 || kSlots[i].form == F::SetOnlyShort) return CodecUnsupported;
  CodecExifSlot& slot = record->slots[i];
  switch (kSlots[i].form) {
    case F::Text:
      slot.present = CodecExifTextLength(slot);
      break;
    case F::Shorts:
    case F::Blob:
      slot.present = slot.count != 0 ? 1 : 0;
      break;
    default:
      slot.present = 1;
  }
  return CodecOk;
}

// Relies on the slots between the two indexes being consecutive. Storing any of tags 1 to 6 or 28
// through CodecExifSetTag also makes the version present, so the first slot usually decides.
bool CodecExifHasGps(const CodecExifRecord* record) {
  if (record == nullptr) return false;
  for (int32_t i = kExifGpsVersion; i <= kExifGpsAltitude; ++i) {
    if (record->slots[i].present != 0) return true;
  }
  return false;
}

// The interoperability version alone does not count; either the index or the directory pointer
// must be present.
bool CodecExifHasInterop(const CodecExifRecord* record) {
  if (record == nullptr) return false;
  return record->slots[kExifInteropIndex].present != 0 || record->slots[kExifInteropPointer].present != 0;
}

// A negative length is stored as empty text. On false the slot still holds its old text.
bool CodecExifStoreText(CodecExifSlot* slot, const uint8_t* bytes, int32_t length) {
  if (length < 0) length = 0;
  if (length == INT32_MAX) return false;
  auto* buf = static_cast<uint8_t*>(CodecMemAlloc(nullptr, length + 1));
  if (buf == nullptr) return false;
  if (length > 0) std::memcpy(buf, bytes, static_cast<size_t>(length));
  buf[length] = 0;
  CodecMemFree(nullptr, slot->buffer);
  slot->buffer = buf;
  slot->count = static_cast<uint32_t>(length);
  slot->counted = false;
  return true;
}

// For bytes "ab", zero, "cd" with count 5 the length is 2, or 5 if the slot is counted, which
// keeps embedded zeros. The strnlen bound stops the scan at count when no zero is found.
uint32_t CodecExifTextLength(const CodecExifSlot& slot) {
  if (slot.buffer == nullptr) return 0;
  if (slot.counted) return slot.count;
  return static_cast<uint32_t>(strnlen(reinterpret_cast<const char*>(slot.buffer), slot.count));
}

// This and the helpers below use memcpy, so value needs no particular alignment; numbers are held
// in the host's byte order.
uint16_t CodecExifShortOf(const CodecExifSlot& slot) {
  uint16_t v;
  std::memcpy(&v, slot.value, 2);
  return v;
}

uint32_t CodecExifWordOf(const CodecExifSlot& slot) {
  uint32_t v;
  std::memcpy(&v, slot.value, 4);
  return v;
}

void CodecExifPutShort(CodecExifSlot* slot, uint16_t v) {
  std::memcpy(slot->value, &v, 2);
}
void CodecExifPutWord(CodecExifSlot* slot, uint32_t v) {
  std::memcpy(slot->value, &v, 4);
}

// Each rational takes 8 bytes, numerator first, so index 2 fills bytes 16 to 23 of a Rational3.
// The index is not checked: use 0 to 2 there and 0 for a single rational.
void CodecExifPutRational(CodecExifSlot* slot, int32_t index, uint32_t num, uint32_t den) {
  std::memcpy(slot->value + index * 8, &num, 4);
  std::memcpy(slot->value + index * 8 + 4, &den, 4);
}

// part is 0 for the numerator and 1 for the denominator; index 1 with part 1 reads from byte 12.
uint32_t CodecExifRationalPart(const CodecExifSlot& slot, int32_t index, int32_t part) {
  uint32_t v;
  std::memcpy(&v, slot.value + index * 8 + part * 4, 4);
  return v;
}
