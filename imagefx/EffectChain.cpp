// The effect interface: create (objects per descriptor, set-ups, merging of table effects, the
// row-pointer pool), apply (pointers back to the image origin, then the band runner) and destroy.

#include <bit>

#include "codec/CodecMemory.h"
#include "imagefx/EffectObject.h"

// Columns weight red, green and blue, and the last one is added. The luma weights sum to 1 and
// those of each chroma row to 0, so a grey of 100, 100, 100 gives 100, 128, 128. Every object
// points at this one table, so a changed weight reaches all of them.
const float kEffectRgbToYuv[3][4] = {
    {0.299f, 0.587f, 0.114f, 0.0f},
    {-0.1686f, -0.3311f, 0.4997f, 128.0f},
    {0.4998f, -0.4185f, -0.0813f, 128.0f},
};

namespace {

constexpr uint32_t kSemiPlanarCrCbCodes[] = {0x70000002, 0x70001002};
constexpr uint32_t kSemiPlanarCbCrCodes[] = {0x70000003, 0x70001003};

// DecodeEffectFormat knows just the two replacement codes for paired chroma, so the aliases must
// be mapped before it runs. Any other code passes through unchanged and is judged there.
uint32_t ReplaceSemiPlanarCode(uint32_t code) {
  for (uint32_t c : kSemiPlanarCrCbCodes)
    if (code == c) return EffectFormatSemiPlanarCrCb;
  for (uint32_t c : kSemiPlanarCbCrCodes)
    if (code == c) return EffectFormatSemiPlanarCbCr;
  return code;
}

// std::countr_zero gives 32 for zero, which is no valid shift for a 32-bit value, so an empty mask
// reports 0.
uint32_t LowestBit(uint32_t mask) {
  return mask == 0 ? 0 : static_cast<uint32_t>(std::countr_zero(mask));
}

// Each width is stored as one less than its bit count. The caller must have checked that the three
// widths fit the pixel: as each is at least 1 and their sum at most 32, the shifts below stay
// under 32.
void SetPackedChannels(uint32_t code, ImageEffectObject* o) {
  const uint32_t w1 = ((code >> 8) & 0xF) + 1, w2 = ((code >> 4) & 0xF) + 1, w3 = (code & 0xF) + 1;
  auto ones = [](uint32_t n) { return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u; };
  uint32_t m1, m2, m3;
  // Bit 12 picks which end the first channel sits at. Low bits 0x454 mean widths 5, 6, 5: with the
  // bit clear the masks are 0xF800, 0x7E0, 0x1F, and with it set 0x1F, 0x7E0, 0xF800.
  if ((code & 0x1000) == 0) {
    m1 = ones(w1) << (w2 + w3);
    m2 = ones(w2) << w3;
    m3 = ones(w3);
  } else {
    m1 = ones(w1);
    m2 = ones(w2) << w1;
    m3 = ones(w3) << (w1 + w2);
  }
  const uint32_t masks[3] = {m1, m2, m3};
  for (int c = 0; c < 3; ++c) {
    o->channelMask[c] = masks[c];
    o->channelBits[c] = static_cast<uint32_t>(std::popcount(masks[c]));
    o->channelShift[c] = LowestBit(masks[c]);
  }
}

// The factors are divisors wherever rows and columns are turned into plane positions, so they must
// not be zero. Plane 0 is never subsampled.
void SetPlaneGeometry(ImageEffectObject* o, uint32_t planes, int32_t bytes0, int32_t xf, int32_t yf,
                      int32_t chromaBytes) {
  o->planeCount = planes;
  o->sampleBytes[0] = bytes0;
  o->xFactor[0] = o->yFactor[0] = 1;
  for (int p = 1; p < 3; ++p) {
    o->sampleBytes[p] = chromaBytes;
    o->xFactor[p] = xf;
    o->yFactor[p] = yf;
  }
}

// Returns a complete object or null. Both blocks are zeroed, so the owned pointers start out null
// and an object can be released after any later step fails.
ImageEffectObject* AllocEffectObject(uint32_t stageCount) {
  auto* o = static_cast<ImageEffectObject*>(CodecMemAlloc(nullptr, sizeof(ImageEffectObject)));
  if (o == nullptr) return nullptr;
  CodecMemSet(o, 0, sizeof(ImageEffectObject));
  const int32_t stageBytes = static_cast<int32_t>(sizeof(ImageEffectStage) * stageCount);
  o->stages = static_cast<ImageEffectStage*>(CodecMemAlloc(nullptr, stageBytes));
  if (o->stages == nullptr) {
    CodecMemFree(nullptr, o);
    return nullptr;
  }
  CodecMemSet(o->stages, 0, stageBytes);
  return o;
}

// Frees just what each object owns by itself. The line buffers and the row-pointer pool are shared
// by the stages and hang from the first object, so ReleaseImageEffect frees those.
void ReleaseObject(ImageEffectObject* o) {
  if (o == nullptr) return;
  CodecMemFree(nullptr, o->table.data);
  CodecMemFree(nullptr, o->secondBlock);
  CodecMemFree(nullptr, o->stages);
  CodecMemFree(nullptr, o);
}

void ReleaseImageEffect(ImageEffect* effect) {
  if (effect == nullptr) return;
  ImageEffectObject* first = effect->slotCount > 0 ? effect->slots[0] : nullptr;
  if (first != nullptr) {
    // All stages' line buffers are cut from one block that starts at stage 0's first buffer. It is
    // reached through the stages array, so it has to go before ReleaseObject frees that array.
    if (first->stages != nullptr) CodecMemFree(nullptr, first->stages[0].lineBuffer[0]);
    CodecMemFree(nullptr, first->rowPointerPool);
  }
  for (uint32_t i = 0; i < effect->slotCount; ++i) {
    ReleaseObject(effect->slots[i]);
    effect->slots[i] = nullptr;
  }
  CodecMemFree(nullptr, effect->slots);
  CodecMemFree(nullptr, effect);
}

// Removes slot `index` (released) and moves the slots behind it down.
void RemoveSlot(ImageEffect* effect, uint32_t index) {
  ReleaseObject(effect->slots[index]);
  for (uint32_t i = index; i + 1 < effect->slotCount; ++i) effect->slots[i] = effect->slots[i + 1];
  // The last entry was either removed or copied down, so clearing it leaves no second pointer to
  // an object that is still in use.
  effect->slots[--effect->slotCount] = nullptr;
}

}  // namespace

// Fills in class and plane layout from the bit fields of the code. A refused code has changed
// nothing in the object but its format field.
int32_t DecodeEffectFormat(uint32_t code, ImageEffectObject* o) {
  o->format = code;
  const uint32_t family = code >> 28, size = (code >> 24) & 0xF;
  // Size codes 4 to 7 stand for 8, 16, 24 and 32 bits; any other gives 0, which the packed RGB and
  // grey branches refuse.
  const uint32_t bits = size >= 4 && size <= 7 ? 8 * (size - 3) : 0;
  if (family == 1 || family == 3) {
    if (bits < 16) return ImageEffectBadArgument;
    // Channels of more than 8 bits, or wider together than the pixel, cannot be read as bytes.
    const uint32_t w1 = ((code >> 8) & 0xF) + 1, w2 = ((code >> 4) & 0xF) + 1, w3 = (code & 0xF) + 1;
    if (w1 > 8 || w2 > 8 || w3 > 8 || w1 + w2 + w3 > bits) return ImageEffectBadArgument;
    o->formatClass = EffectClassPackedRgb;
    o->bitsPerPixel = bits;
    SetPackedChannels(code, o);
    SetPlaneGeometry(o, 1, static_cast<int32_t>(bits / 8), 1, 1, 0);
    return ImageEffectOk;
  }
  if (family == 5 && ((code >> 8) & 0xF) == 8) {
    o->formatClass = EffectClassPlanarYuv << ((code >> 12) & 3);
    o->bitsPerPixel = 8;
    // Each subsampling factor is its nibble plus 1: a code ending in 0x811 halves the chroma both
    // ways, 0x810 across only, and 0x800 not at all.
    SetPlaneGeometry(o, 3, 1, static_cast<int32_t>(((code >> 4) & 0xF) + 1),
                     static_cast<int32_t>((code & 0xF) + 1), 1);
    return ImageEffectOk;
  }
  if (code == 0x50000410) {
    o->formatClass = EffectClassPackedYuv;
    SetPlaneGeometry(o, 1, 1, 2, 1, 2);
    return ImageEffectOk;
  }
  if (family == 6) {
    if (bits != 8) return ImageEffectBadArgument;
    o->formatClass = EffectClassGray8;
    o->bitsPerPixel = 8;
    SetPlaneGeometry(o, 1, 1, 1, 1, 0);
    return ImageEffectOk;
  }
  if (code == EffectFormatSemiPlanarCrCb || code == EffectFormatSemiPlanarCbCr) {
    o->formatClass =
        code == EffectFormatSemiPlanarCrCb ? EffectClassSemiPlanarCrCb : EffectClassSemiPlanarCbCr;
    // Horizontal factor (bits 4-7 + 1) / 2 = 1: the pair of pixel x sits at byte x & ~1.
    SetPlaneGeometry(o, 3, 1, 1, 2, 1);
    return ImageEffectOk;
  }
  return ImageEffectBadArgument;
}

bool EffectAbsorbsNext(uint32_t id) {
  switch (id) {
    case 0x1300:
    case 0x1600:
    case 0x1800:
    case 0x1F00:
    case 0x2100:
    case 0x2D00:
    case 0x3000:
    case 0x4500:
    case 0x4600:
    case 0x4800:
    case 0x4900:
      return true;
    default:
      return false;
  }
}

// Three ids can start a run but not be folded into one: 0x1600 followed by 0x1300 merges, while
// 0x1300 followed by 0x1600 stays two stages.
bool EffectIsAbsorbable(uint32_t id) {
  return EffectAbsorbsNext(id) && id != 0x1600 && id != 0x4500 && id != 0x4600;
}

// Validates, allocates one object per descriptor, sets them up while merging neighbours, then
// sizes the row pointers. The out pointer is written on success only; every failure releases what
// was built so far.
int32_t ImageEffectBuild(const ImageEffectGeometry* target, const ImageEffectGeometry* source,
                         const ImageEffectGeometry* auxA, const ImageEffectGeometry* auxB,
                         const ImageEffectDescList* list, ImageEffect** out) {
  // 1. Records, sizes and formats.
  if (target == nullptr || source == nullptr || list == nullptr || out == nullptr)
    return ImageEffectBadArgument;
  if (target->format != source->format || target->height < 0 || target->width < 0 ||
      target->width != source->width || target->height != source->height)
    return ImageEffectBadArgument;
  if (auxA != nullptr && (auxA->format != source->format || auxA->width < 0 || auxA->height < 0))
    return ImageEffectBadArgument;
  if (auxB != nullptr && (auxB->width < 0 || auxB->height < 0)) return ImageEffectBadArgument;
  // An empty list is refused before anything is allocated.
  if (list->count == 0 || list->items == nullptr || list->count > 1024) return ImageEffectBadArgument;

  // 2. The handle: one slot per descriptor.
  auto* effect = static_cast<ImageEffect*>(CodecMemAlloc(nullptr, sizeof(ImageEffect)));
  if (effect == nullptr) return ImageEffectNoMemory;
  const int32_t slotBytes = static_cast<int32_t>(sizeof(ImageEffectObject*) * list->count);
  effect->slots = static_cast<ImageEffectObject**>(CodecMemAlloc(nullptr, slotBytes));
  if (effect->slots == nullptr) {
    // The handle is not zeroed and its slotCount is not set yet, so ReleaseImageEffect cannot be
    // used here.
    CodecMemFree(nullptr, effect);
    return ImageEffectNoMemory;
  }
  // Empty slots must read as null, because a failure partway through the object loop releases all
  // slotCount entries.
  CodecMemSet(effect->slots, 0, slotBytes);
  effect->slotCount = list->count;
  auto fail = [&](int32_t status) {
    ReleaseImageEffect(effect);
    return status;
  };

  // 3, 4. One object per descriptor with the format read.
  const uint32_t code = ReplaceSemiPlanarCode(target->format);
  for (uint32_t j = 0; j < list->count; ++j) {
    // Room for one stage per descriptor covers the case where nothing merges. The runners and the
    // set-up loop use the first object's array.
    ImageEffectObject* o = AllocEffectObject(list->count);
    if (o == nullptr) return fail(ImageEffectNoMemory);
    effect->slots[j] = o;
    o->targetHeight = target->height;
    o->targetWidth = target->width;
    o->sourceHeight = source->height;
    o->sourceWidth = source->width;
    if (auxA != nullptr) {
      o->auxAHeight = auxA->height;
      o->auxAWidth = auxA->width;
      o->auxAPresent = true;
    }
    if (auxB != nullptr) {
      o->auxBHeight = auxB->height;
      o->auxBWidth = auxB->width;
      o->auxBPresent = true;
    }
    o->rgbToYuv = kEffectRgbToYuv;
    const int32_t status = DecodeEffectFormat(code, o);
    if (status != ImageEffectOk) return fail(status);
  }

  // 5, 6. Set-ups, folding runs of table effects into one object and stage.
  ImageEffectObject* first = effect->slots[0];
  // Slot and stage of descriptor j are both j - merges. With three descriptors where the second
  // folds into the first, set-up runs on slot 0, slot 0 again, then slot 1, and two stages result.
  uint32_t merges = 0;
  for (uint32_t j = 0; j < list->count; ++j) {
    ImageEffectObject* o = effect->slots[j - merges];
    // During set-up this is the descriptor's index in the list; once a run ends it becomes the
    // stage's index.
    o->stageIndex = j;
    const int32_t status = ImageEffectSetup(o, list, &first->rowBudget, &first->stages[j - merges]);
    if (status != ImageEffectOk) return fail(status);
    if (j + 1 < list->count && EffectAbsorbsNext(list->items[j].id) &&
        EffectIsAbsorbable(list->items[j + 1].id)) {
      // The slot must be computed before merges grows. Afterwards j + 1 maps to the same slot as
      // j, so the next descriptor is set up in the object that absorbs it.
      RemoveSlot(effect, j + 1 - merges);
      ++merges;
    } else {
      o->stageIndex = j - merges;
      // Holds the index of the last stage, not a count, until the loop is over. The last
      // descriptor always comes through here, as it has no successor to absorb.
      first->stageCount = j - merges;
    }
  }
  // 7. Stages counted; chains exist only for packed RGB.
  first->stageCount += 1;
  // RunStageChain links its stages and writes the target through plane 0 alone, so formats with
  // more planes cannot be chained.
  if (first->stageCount > 1 && first->formatClass != EffectClassPackedRgb)
    return fail(ImageEffectUnsupported);
  // Auxiliary images are read by one blend on its own: a chain's later stages have no rows of them,
  // and an effect that reads none would read rows past a smaller image.
  if (auxA != nullptr || auxB != nullptr) {
    if (first->stageCount > 1) return fail(ImageEffectUnsupported);
    if (!first->fitToAux) return fail(ImageEffectBadArgument);
  }

  // 8. Row pointers.
  const int32_t status = AllocRowPointerPool(effect, source->height);
  // The pool's size depends on the final stage count and on each stage's rows above and below, so
  // it is allocated after all set-ups.
  if (status != ImageEffectOk) return fail(status);
  *out = effect;
  return ImageEffectOk;
}

int32_t ImageEffectCreate(const ImageEffectGeometry* target, const ImageEffectGeometry* source,
                          const ImageEffectDescList* list, ImageEffect** out) {
  return ImageEffectBuild(target, source, nullptr, nullptr, list, out);
}

namespace {

// Works on a copy, so moving the pointers to the image origin leaves the caller's planes as they
// were.
EffectPlaneBinding Binding(const ImageEffectPlanes& planes) {
  EffectPlaneBinding b{};
  for (int p = 0; p < 3; ++p) {
    b.pitch[p] = planes.pitch[p];
    b.plane[p] = planes.plane[p];
  }
  return b;
}

}  // namespace

int32_t ImageEffectApplyAux(ImageEffect* effect, const ImageEffectPlanes* target,
                            const ImageEffectPlanes* source, const ImageEffectPlanes* auxA,
                            const ImageEffectPlanes* auxB, ImageEffectAuxRect* rect) {
  if (effect == nullptr || target == nullptr || source == nullptr || effect->slotCount == 0)
    return ImageEffectBadArgument;
  const ImageEffectObject* first = effect->slots[0];
  for (uint32_t p = 0; p < first->planeCount; ++p)
    if (target->plane[p] == nullptr || source->plane[p] == nullptr) return ImageEffectBadArgument;
  EffectPlaneBinding t = Binding(*target), s = Binding(*source);
  if (rect != nullptr) {
    // Back to the image origin; the byte step of plane 0 serves every plane. The auxiliary images
    // are addressed from their own corners (the runner places them).
    const ImageEffectRect& band = rect->band;
    for (uint32_t p = 0; p < first->planeCount; ++p) {
      // For 4:2:0 planes with pitches 640 and 320 and a band at left 32, top 16, luma moves back
      // 16 * 640 + 32 = 10272 bytes and chroma 8 * 320 + 16 = 2576. Target and source pitches may
      // differ, hence two offsets.
      const int64_t back = int64_t{t.pitch[p]} * (band.top / first->yFactor[p]) +
                           int64_t{first->sampleBytes[0]} * (band.left / first->xFactor[p]);
      const int64_t backSource = int64_t{s.pitch[p]} * (band.top / first->yFactor[p]) +
                                 int64_t{first->sampleBytes[0]} * (band.left / first->xFactor[p]);
      if (t.plane[p] != nullptr) t.plane[p] -= back;
      if (s.plane[p] != nullptr) s.plane[p] -= backSource;
    }
  }
  EffectPlaneBinding a{}, b{};
  if (auxA != nullptr) a = Binding(*auxA);
  if (auxB != nullptr) b = Binding(*auxB);
  // An image that was not given stays a null pointer, which OpenBand tests when the effect reads
  // one.
  const EffectPlaneBinding* aa = auxA != nullptr ? &a : nullptr;
  const EffectPlaneBinding* bb = auxB != nullptr ? &b : nullptr;
  if (first->stageCount > 1) return RunStageChain(effect, t, s, aa, bb, rect);
  return RunSingleStage(effect, t, s, aa, bb, rect);
}

// The rectangle goes in as the band and comes back as the part actually written, which can be
// smaller or empty when the kernel needs rows of the next band. A null one means the whole image.
int32_t ImageEffectApply(ImageEffect* effect, const ImageEffectPlanes* target,
                         const ImageEffectPlanes* source, ImageEffectRect* rect) {
  if (rect == nullptr) return ImageEffectApplyAux(effect, target, source, nullptr, nullptr, nullptr);
  ImageEffectAuxRect band{*rect, 0, 0, 0, 0};
  const int32_t status = ImageEffectApplyAux(effect, target, source, nullptr, nullptr, &band);
  *rect = band.band;
  return status;
}

// Returns null so that a caller can clear its handle in the same statement; a null handle is
// accepted.
ImageEffect* ImageEffectDestroy(ImageEffect* effect) {
  ReleaseImageEffect(effect);
  return nullptr;
}
