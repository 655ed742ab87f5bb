// The default makeup model file: a sequence of records, each an i32 type, N anchor points, M values,
// an image head (width, height, code) and the image's planes, every plane an i32 pitch followed by
// pitch x height bytes. All integers are little-endian.
#include <cstring>

#include "engine/makeup/MakeupEngine.h"

namespace {

constexpr int64_t kPointBytes = 8, kWord = 4, kImageHead = 12;

int32_t ReadI32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                              uint32_t{p[3]} << 24);
}

bool Aligned(const uint8_t* p) {
  return reinterpret_cast<uintptr_t>(p) % alignof(int32_t) == 0;
}

// Planes and bytes per pixel of a file image code; 0 planes for "no image".
int32_t PlaneCount(int32_t code) {
  if (code >= KFM_MODEL_GREY1 && code <= KFM_MODEL_GREY4) return code & 0xF;
  return code == KFM_MODEL_BGR24 ? 1 : 0;
}

}  // namespace

int64_t KFM_ParseModelRecord(const uint8_t* payload, int64_t available, KFM_ModelSlot* slot,
                             KFM_ValueList* values) {
  std::memset(slot, 0, sizeof(*slot));
  *values = {nullptr, 0};
  if (available < kWord) return -1;
  const int32_t n = ReadI32(payload);
  if (n < 0 || kWord + n * kPointBytes + kWord > available) return -1;
  int64_t pos = kWord;
  if (n > 0) {
    if (!Aligned(payload + pos)) return -1;
    slot->points = reinterpret_cast<KVX_Point*>(const_cast<uint8_t*>(payload + pos));
  }
  slot->pointCount = n;
  pos += n * kPointBytes;
  const int32_t m = ReadI32(payload + pos);
  pos += kWord;
  if (m < 0 || pos + m * kWord + kImageHead > available) return -1;
  if (m > 0) {
    if (!Aligned(payload + pos)) return -1;
    values->values = reinterpret_cast<const int32_t*>(payload + pos);
  }
  values->count = m;
  pos += m * kWord;
  const int32_t width = ReadI32(payload + pos), height = ReadI32(payload + pos + 4),
                code = ReadI32(payload + pos + 8);
  pos += kImageHead;
  slot->image.width = width;
  slot->image.height = height;
  const int32_t planes = PlaneCount(code);
  // Any other code means no image: the slot stays empty rather than naming a layout it has no
  // planes for.
  if (planes == 0) return pos;
  slot->image.format = static_cast<uint32_t>(code);
  // An image must have a sensible size and rows at least as long as its pixels.
  if (width <= 0 || height <= 0 || width > KFM_MAX_IMAGE_SIDE || height > KFM_MAX_IMAGE_SIDE) return -1;
  const int64_t rowBytes = int64_t{width} * (code == KFM_MODEL_BGR24 ? 3 : 1);
  for (int32_t i = 0; i < planes; ++i) {
    if (pos + kWord > available) return -1;
    const int32_t pitch = ReadI32(payload + pos);
    pos += kWord;
    if (pitch < rowBytes || pitch > 4 * int64_t{KFM_MAX_IMAGE_SIDE}) return -1;
    const int64_t bytes = int64_t{pitch} * height;
    if (pos + bytes > available) return -1;
    slot->image.pitch[i] = pitch;
    slot->image.plane[i] = const_cast<uint8_t*>(payload + pos);
    pos += bytes;
  }
  return pos;
}

KFM_ModelSlot* KFM_ModelSlotOf(KFM_Engine* e, int32_t type) {
  switch (type) {
    case KFM_MODEL_BLUSH:
      return &e->blushModel;
    case KFM_MODEL_LENS:
      return &e->lensModel;
    case KFM_MODEL_IRIS:
      return &e->irisModel;
    case KFM_MODEL_UPPER_LASH:
      return &e->upperLashModel;
    case KFM_MODEL_LOWER_LASH:
      return &e->lowerLashModel;
    case KFM_MODEL_UPPER_LINE:
      return &e->upperLineModel;
    case KFM_MODEL_LOWER_LINE:
      return &e->lowerLineModel;
    case KFM_MODEL_SHADOW:
      return &e->shadowModel;
    case KFM_MODEL_GLITTER:
      return &e->glitterModel;
    case KFM_MODEL_SPARKLE:
      return &e->sparkleModel;
    case KFM_MODEL_LIP_TEMPLATE:
      return &e->lipTemplate;
    case KFM_MODEL_TATTOO:
      return &e->tattooModel;
    case KFM_MODEL_CATCH_LIGHT:
      return &e->lightModel;
    case KFM_MODEL_EYEBROW:
      return &e->browModel;
    case KFM_MODEL_EYE_MASK:
      return &e->eyeMaskTemplate;
    case KFM_MODEL_GLOSS:
      return &e->glossModel;
    default:
      return nullptr;
  }
}

int32_t KFM_SetModelData(KFM_Engine* e, const uint8_t* bytes, int32_t length) {
  if (!e) return KFM_ERR_ARGUMENT;
  if (!bytes || length <= 0) return KFM_OK;
  int64_t pos = 0;
  while (pos < length) {
    if (length - pos < kWord) return KFM_ERR_TEMPLATE_FORMAT;
    const int32_t type = ReadI32(bytes + pos);
    pos += kWord;
    KFM_ModelSlot slot;
    KFM_ValueList values;
    const int64_t used = KFM_ParseModelRecord(bytes + pos, length - pos, &slot, &values);
    if (used < 0) return KFM_ERR_TEMPLATE_FORMAT;
    pos += used;
    KFM_ModelSlot* target = KFM_ModelSlotOf(e, type);
    if (!target) continue;
    const bool colours = type == KFM_MODEL_BLUSH || type == KFM_MODEL_SHADOW;
    // The colour lists hold four layers.
    if (colours && values.count > KFM_MAX_LAYERS) return KFM_ERR_TEMPLATE_FORMAT;
    *target = slot;
    KFM_ImportImage(&target->image, &slot.image);
    if (type == KFM_MODEL_BLUSH) {
      for (int32_t i = 0; i < values.count; ++i) e->blushColor[i] = values.values[i];
      e->blushCount = values.count;
    } else if (type == KFM_MODEL_SHADOW) {
      for (int32_t i = 0; i < values.count; ++i) e->shadowColor[i] = values.values[i];
      e->shadowCount = values.count;
    }
  }
  return KFM_OK;
}

void KFM_CopyModel(KFM_ModelSlot* slot, const KVX_EffectModel* model) {
  std::memcpy(&slot->image, model, sizeof(KFM_Image));
  slot->points = model->points;
  slot->pointCount = model->pointCount;
  KFM_ImportImage(&slot->image, &slot->image);
}
