#include "engine/frame/StyleTemplate.h"

#include <cstring>

#include "engine/frame/Handle.h"
#include "engine/frame/ParamTable.h"
#include "engine/frame/StyleScramble.h"

namespace {

enum : int32_t {
  kColourBits = 24,
  kGreyBits = 8,
  kNoSlot = -1,
};

constexpr int64_t kWord = 4;

int64_t Pad4(int64_t n) {
  return (n + 3) & ~int64_t{3};
}

// Reads words from a bounded blob; every read checks what is left.
class Cursor {
 public:
  Cursor(const uint8_t* data, int64_t size) : data_(data), size_(size) {}
  int64_t Position() const { return pos_; }
  int64_t Remaining() const { return size_ - pos_; }
  const uint8_t* Here() const { return data_ + pos_; }

  bool Peek(uint32_t* v, int64_t ahead = 0) const {
    if (ahead < 0 || Remaining() - ahead < kWord) return false;
    const uint8_t* p = data_ + pos_ + ahead;
    *v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
    return true;
  }
  bool Word(uint32_t* v) {
    if (!Peek(v)) return false;
    pos_ += kWord;
    return true;
  }
  bool Int(int32_t* v) {
    uint32_t w;
    if (!Word(&w)) return false;
    *v = static_cast<int32_t>(w);
    return true;
  }
  // A count or size word that must lie in [0, limit].
  bool Size(int64_t limit, int64_t* n) {
    int32_t v;
    if (!Int(&v) || v < 0 || v > limit) return false;
    *n = v;
    return true;
  }
  bool Skip(int64_t n) {
    if (n < 0 || n > Remaining()) return false;
    pos_ += n;
    return true;
  }

 private:
  const uint8_t* data_;
  int64_t size_;
  int64_t pos_ = 0;
};

uint8_t* CopyBytes(MemMgr* mgr, const uint8_t* bytes, int64_t n) {
  auto* p = static_cast<uint8_t*>(MemAlloc(mgr, static_cast<uint32_t>(n)));
  if (p) std::memcpy(p, bytes, static_cast<size_t>(n));
  return p;
}

void SetStatus(uint8_t* status, uint32_t word) {
  const uint8_t value = word == KVX_STYLE_STATUS_ENABLED    ? KVX_STATUS_ENABLED
                        : word == KVX_STYLE_STATUS_DISABLED ? KVX_STATUS_DISABLED
                                                            : KVX_STATUS_UNDEFINED;
  std::memset(status, value, KVX_MAX_FACES);
}

// Raw planes of model kind 1 into the fresh record.
int32_t ReadPlanes(MemMgr* mgr, Cursor& in, KVX_EffectModel* model) {
  uint32_t code;
  if (!in.Word(&code)) return KVX_ERR_TEMPLATE;
  if (code == 0) return KVX_OK;
  int32_t width, height;
  if (!in.Int(&width) || !in.Int(&height)) return KVX_ERR_TEMPLATE;
  const bool grey = code >= KVX_MODEL_GREY_PLANES_1 && code <= KVX_MODEL_GREY_PLANES_4;
  if (!grey && code != KVX_MODEL_COLOUR_PLANE) return KVX_OK;  // an unknown code carries no image
  if (width <= 0 || height <= 0) return KVX_ERR_TEMPLATE;
  const int32_t planes = grey ? static_cast<int32_t>(code) - (KVX_MODEL_GREY_PLANES_1 - 1) : 1;
  const int64_t rowBytes = grey ? int64_t{width} : int64_t{3} * width;
  for (int32_t i = 0; i < planes; ++i) {
    int32_t pitch;
    if (!in.Int(&pitch) || pitch < rowBytes) return KVX_ERR_TEMPLATE;
    const int64_t bytes = int64_t{pitch} * height;
    if (bytes > in.Remaining()) return KVX_ERR_TEMPLATE;
    model->plane[i] = CopyBytes(mgr, in.Here(), bytes);
    if (!model->plane[i]) return KVX_ERR_OUT_OF_MEMORY;
    model->pitch[i] = pitch;
    // Grey planes step over their size rounded down to whole words, the colour plane rounded up.
    if (!in.Skip(grey ? (bytes & ~int64_t{3}) : Pad4(bytes))) return KVX_ERR_TEMPLATE;
  }
  model->planeCode = static_cast<int32_t>(code);
  model->width = width;
  model->height = height;
  return KVX_OK;
}

// Embedded image files of model kind 2; a file that fails is logged and left out.
int32_t ReadFiles(MemMgr* mgr, Cursor& in, KVX_EffectModel* model, KVX_DecodeCallback decode) {
  int64_t files;
  if (!in.Size(KVX_STYLE_MAX_FILES, &files)) return KVX_ERR_TEMPLATE;
  int32_t planes = 0;
  for (int64_t i = 0; i < files; ++i) {
    int64_t n;
    if (!in.Size(in.Remaining(), &n) || Pad4(n) > in.Remaining()) return KVX_ERR_TEMPLATE;
    const int32_t result =
        KVX_CreateImgFromFile(mgr, model, planes, in.Here(), static_cast<int32_t>(n), decode);
    if (result == KVX_OK) {
      if (model->plane[planes]) ++planes;  // files of other depths add nothing
    } else {
      KVX_LogError("_CreateImgFromFile", result);
    }
    in.Skip(Pad4(n));
  }
  return KVX_OK;
}

// Moves a freshly read model into the slot when it holds an image or a blob; otherwise the slot keeps
// its earlier model and the fresh record is freed.
void InstallModel(MemMgr* mgr, KVX_EffectModel* slot, KVX_EffectModel* fresh) {
  if (fresh->blob || fresh->planeCode != 0) {
    KVX_FreeEffectModel(mgr, slot);
    *slot = *fresh;
  } else {
    KVX_FreeEffectModel(mgr, fresh);
  }
  std::memset(fresh, 0, sizeof(*fresh));
}

// The model part of a record with a slot into a fresh record: points, then the kind and its data.
// On failure the fresh record is freed.
int32_t ReadModel(MemMgr* mgr, Cursor& in, KVX_EffectModel* fresh, KVX_DecodeCallback decode) {
  int64_t points;
  if (!in.Size(INT32_MAX, &points) || points * 2 * kWord > in.Remaining()) return KVX_ERR_TEMPLATE;
  int32_t result = KVX_OK;
  if (points > 0) {
    fresh->points = reinterpret_cast<KVX_Point*>(CopyBytes(mgr, in.Here(), points * 2 * kWord));
    if (!fresh->points) return KVX_ERR_OUT_OF_MEMORY;
    fresh->pointCount = static_cast<int32_t>(points);
    in.Skip(points * 2 * kWord);
  }
  uint32_t kind;
  if (!in.Word(&kind)) {
    result = KVX_ERR_TEMPLATE;
  } else if (kind == KVX_STYLE_MODEL_PLANES) {
    result = ReadPlanes(mgr, in, fresh);
  } else if (kind == KVX_STYLE_MODEL_FILES) {
    if (!decode) {
      KVX_PrintMessage("Error!!! No decode function set!\n");
      result = KVX_ERR_TEMPLATE;
    } else {
      result = ReadFiles(mgr, in, fresh, decode);
    }
  } else if (kind == KVX_STYLE_MODEL_BLOB) {
    int64_t n;
    if (!in.Size(in.Remaining(), &n) || Pad4(n) > in.Remaining()) {
      result = KVX_ERR_TEMPLATE;
    } else if (n > 0) {
      fresh->blob = CopyBytes(mgr, in.Here(), n);
      fresh->blobLength = static_cast<int32_t>(n);
      if (!fresh->blob) result = KVX_ERR_OUT_OF_MEMORY;
      in.Skip(Pad4(n));
    }
  }
  if (result != KVX_OK) KVX_FreeEffectModel(mgr, fresh);
  return result;
}

// The optional name tag after a record with a model slot.
void ReadNameTag(Cursor& in, KVX_EffectModel* slot) {
  uint32_t word, length;
  if (!in.Peek(&word) || word != KVX_STYLE_NAME_TAG || !in.Peek(&length, kWord)) return;
  const int64_t n = static_cast<int32_t>(length);
  if (n < KVX_STYLE_MIN_TAG_LENGTH || Pad4(n) > in.Remaining() - 2 * kWord) return;
  in.Skip(2 * kWord);
  const int64_t kept = n < static_cast<int64_t>(sizeof(slot->name)) ? n : sizeof(slot->name) - 1;
  std::memset(slot->name, 0, sizeof(slot->name));
  std::memcpy(slot->name, in.Here(), static_cast<size_t>(kept));
  in.Skip(Pad4(n));
}

}  // namespace

// An embedded file that begins with "Vel" is scrambled: the three marker bytes are dropped and the rest
// is unscrambled in a copy before the decoder sees it. The scrambling (StyleScramble.h) is a byte-wise
// xorshift32 keystream keyed by the scrambled length, with cipher-text chaining; the template writer
// applies KVX_ScrambleStyleFile to the file and puts "Vel" in front.
int32_t KVX_CreateImgFromFile(MemMgr* mgr, KVX_EffectModel* model, int32_t plane, const uint8_t* file,
                              int32_t length, KVX_DecodeCallback decode) {
  if (plane < 0 || plane >= KVX_STYLE_MAX_FILES || length <= 0) return KVX_ERR_TEMPLATE;
  uint8_t* copy = CopyBytes(mgr, file, length);
  if (!copy) return KVX_ERR_OUT_OF_MEMORY;
  const uint8_t* bytes = copy;
  int32_t size = length;
  if (KVX_IsScrambledStyleFile(copy, static_cast<size_t>(length))) {
    bytes = copy + KVX_SCRAMBLE_MARKER_BYTES;
    size = length - static_cast<int32_t>(KVX_SCRAMBLE_MARKER_BYTES);
    KVX_UnscrambleStyleFile(copy + KVX_SCRAMBLE_MARKER_BYTES, static_cast<size_t>(size));
  }
  uint8_t* pixels = nullptr;
  int32_t width = 0, height = 0, bits = 0;
  int32_t result = decode(mgr, bytes, size, &pixels, &width, &height, &bits);
  MemFree(mgr, copy);
  if (result != 0) {
    if (pixels) MemFree(mgr, pixels);
    return result;
  }
  // A plane joins the model only when it keeps the model readable: the first plane sets the size,
  // grey planes follow grey planes, and a colour plane stands alone.
  const bool first = plane == 0;
  const int64_t rowBytes = bits == kColourBits ? int64_t{3} * width : int64_t{width};
  const bool fits = width > 0 && height > 0 && pixels && Pad4(rowBytes) * height <= INT32_MAX &&
                    (first || (width == model->width && height == model->height)) &&
                    ((bits == kGreyBits && (first || model->planeCode != KVX_MODEL_COLOUR_PLANE)) ||
                     (bits == kColourBits && first));
  if (!fits) {
    if (pixels) MemFree(mgr, pixels);
    return bits == kGreyBits || bits == kColourBits ? KVX_ERR_TEMPLATE : KVX_OK;
  }
  model->plane[plane] = pixels;
  model->width = width;
  model->height = height;
  if (bits == kGreyBits) {
    model->planeCode = KVX_MODEL_GREY_PLANES_1 + plane;
    model->pitch[plane] = Align4(width);
  } else {
    model->planeCode = KVX_MODEL_COLOUR_PLANE;
    model->pitch[plane] = Align4(3 * width);
  }
  return KVX_OK;
}

int64_t KVX_ParseStyleRecord(MemMgr* mgr, uint8_t* status, KVX_StyleLevel* level, KVX_EffectModel* slot,
                             KVX_StyleColours* colours, const uint8_t* payload, int64_t available,
                             KVX_DecodeCallback decode) {
  Cursor in(payload, available < 0 ? 0 : available);
  uint32_t statusWord;
  int32_t levelValue;
  if (!in.Word(&statusWord) || !in.Int(&levelValue)) return KVX_ERR_TEMPLATE;
  if (status) SetStatus(status, statusWord);
  if (level) *level = {levelValue, true};
  KVX_EffectModel fresh = {};
  if (slot) {
    const int32_t result = ReadModel(mgr, in, &fresh, decode);
    if (result != KVX_OK) return result;
  } else if (!in.Skip(2 * kWord)) {
    return KVX_ERR_TEMPLATE;
  }
  // Colours; a failure here leaves the slot as it was.
  bool ok = true;
  KVX_StyleColours read = {};
  if (colours) {
    int64_t count;
    ok = in.Size(KVX_STYLE_MAX_COLOURS, &count);
    read.count = ok ? static_cast<int32_t>(count) : 0;
    for (int64_t i = 0; ok && i < count; ++i) ok = in.Int(&read.colour[i]);
  } else {
    ok = in.Skip(kWord);
  }
  if (!ok) {
    KVX_FreeEffectModel(mgr, &fresh);
    return KVX_ERR_TEMPLATE;
  }
  if (colours) *colours = read;
  if (slot) {
    InstallModel(mgr, slot, &fresh);
    ReadNameTag(in, slot);
  }
  return in.Position();
}

namespace {

// Where one parameter record type goes in the table and the handle.
struct RecordTarget {
  uint8_t (KVX_ParamTable::*status)[KVX_MAX_FACES];  // null: a scratch array (types 11 and 22)
  int32_t KVX_ParamTable::*level;                    // null: the level is read and not kept
  int32_t KVX_ParamTable::*colour;                   // single colour; null: no colours
  int32_t slot;                                      // template model slot or kNoSlot
  KVX_EffectModel* KVX_ParamTable::*model;           // table field naming the slot; null: never linked
  bool decoder;                                      // embedded files go through the caller's decoder
};

using P = KVX_ParamTable;

constexpr RecordTarget kTargets[KVX_STYLE_SLENDER_FACE + 1] = {
    {},
    {&P::deblemishStatus, nullptr, nullptr, kNoSlot, nullptr, false},
    {&P::depouchStatus, nullptr, nullptr, kNoSlot, nullptr, false},
    {&P::eyeBrightStatus, &P::eyeBrightLevel, nullptr, kNoSlot, nullptr, false},
    {&P::teethWhiteStatus, &P::teethWhiteLevel, nullptr, kNoSlot, nullptr, false},
    {&P::removeShineStatus, &P::removeShineLevel, nullptr, kNoSlot, nullptr, false},
    {&P::skinBrightStatus, &P::skinBrightLevel, nullptr, kNoSlot, nullptr, false},
    {&P::foundationStatus, &P::foundationLevel, &P::foundationColor, kNoSlot, nullptr, false},
    {&P::skinColorStatus, &P::skinColorLevel, nullptr, 0, nullptr, false},
    {&P::skinSoftenStatus, &P::skinSoftenLevel, nullptr, kNoSlot, nullptr, false},
    {&P::eyeBrowStatus, &P::eyeBrowDarken, &P::eyeBrowColor, 1, &P::eyeBrowModel, true},
    {nullptr, &P::eyeBrowThickness, nullptr, kNoSlot, nullptr, false},
    {&P::eyeColorStatus, &P::eyeColorLevel, &P::eyeColorColor, 2, &P::eyeColorModel, true},
    {&P::contactLenStatus, &P::contactLenLevel, nullptr, 3, &P::contactLenModel, true},
    {&P::catchLightStatus, &P::catchLightLevel, nullptr, 4, &P::catchLightModel, true},
    {&P::eyeLinerStatus, &P::eyeLinerLevel, &P::eyeLinerColor, 5, &P::eyeLinerUpperModel, true},
    {&P::eyeLowerLinerStatus, nullptr, nullptr, 6, &P::eyeLinerLowerModel, true},
    {&P::eyeLashStatus, &P::eyeLashLevel, &P::eyeLashColor, 7, &P::eyeLashUpperModel, true},
    {&P::eyeLowerLashStatus, nullptr, nullptr, 8, &P::eyeLashLowerModel, true},
    {&P::eyeShadowStatus, nullptr, nullptr, 9, &P::eyeShadowModel, true},
    {&P::blushStatus, nullptr, nullptr, 12, &P::blushModel, true},
    {&P::lipstickStatus, &P::lipstickLevel, &P::lipstickColor, kNoSlot, nullptr, false},
    {nullptr, &P::lipstickGlossLevel, nullptr, kNoSlot, nullptr, false},
    {&P::lipTattoosStatus, &P::lipTattoosLevel, nullptr, 13, &P::lipTattoosModel, false},
    {&P::noseHighlightStatus, &P::noseHighlightLevel, nullptr, kNoSlot, nullptr, false},
    {&P::eyeEnlargmentStatus, &P::eyeEnlargmentLevel, nullptr, kNoSlot, nullptr, false},
    {&P::smileDefineStatus, &P::smileDefineLevel, nullptr, kNoSlot, nullptr, false},
    {&P::cheekLiftStatus, &P::cheekLiftLevel, nullptr, kNoSlot, nullptr, false},
    {&P::slenderFaceStatus, &P::slenderFaceLevel, nullptr, kNoSlot, nullptr, false},
};

bool HasColourList(int32_t type) {
  return type == KVX_STYLE_EYE_SHADOW || type == KVX_STYLE_BLUSH;
}

// Eye shadow and blush: one intensity (the level) and up to four colours.
void ApplyLayers(const KVX_StyleLevel& level, const KVX_StyleColours& colours, int32_t* levels,
                 int32_t* levelCount, int32_t* colourList, int32_t* colourCount) {
  levels[0] = level.value;
  for (int32_t i = 1; i < KVX_STYLE_MAX_COLOURS; ++i) levels[i] = 0;
  *levelCount = 1;
  for (int32_t i = 0; i < KVX_STYLE_MAX_COLOURS; ++i) colourList[i] = colours.colour[i];
  *colourCount = colours.count;
}

// Reads one parameter record at the cursor into the working table: 0, -1508 or -201.
int32_t ReadParameterRecord(KVX_Handle* h, int32_t type, Cursor& in, KVX_ParamTable& table) {
  const RecordTarget& t = kTargets[type];
  uint8_t scratch[KVX_MAX_FACES];
  uint8_t* status = t.status ? table.*t.status : scratch;
  KVX_EffectModel* slot = t.slot == kNoSlot ? nullptr : &h->templateModel[t.slot];
  const bool takesColours = t.colour || HasColourList(type);
  KVX_StyleLevel level = {};
  KVX_StyleColours colours = {};
  const int64_t read = KVX_ParseStyleRecord(h->mgr, status, &level, slot, takesColours ? &colours : nullptr,
                                            in.Here(), in.Remaining(), t.decoder ? h->model.decode : nullptr);
  if (read < 0) return static_cast<int32_t>(read);
  in.Skip(read);
  // Levels run 0-100: a larger one is cut to 100. A negative one stays: the merge then keeps the
  // engine's own value.
  if (level.value > KVX_MAX_LEVEL) {
    KVX_PrintMessage("Style(Template) record %d: level %d cut to %d\n", type, level.value, KVX_MAX_LEVEL);
    level.value = KVX_MAX_LEVEL;
  }

  if (type == KVX_STYLE_BROW_THICKNESS || type == KVX_STYLE_LIP_GLOSS) {
    // The status only decides whether the level counts: enabled keeps it, anything else gives 0.
    table.*t.level = scratch[0] == KVX_STATUS_ENABLED ? level.value : 0;
  } else if (t.level) {
    table.*t.level = level.value;
  }
  if (type == KVX_STYLE_EYE_SHADOW) {
    ApplyLayers(level, colours, table.eyeShadowLevel, &table.eyeShadowLevelCount, table.eyeShadowColor,
                &table.eyeShadowColorCount);
  } else if (type == KVX_STYLE_BLUSH) {
    ApplyLayers(level, colours, table.blushLevel, &table.blushLevelCount, table.blushColor,
                &table.blushColorCount);
  } else if (t.colour && colours.count == 1) {
    table.*t.colour = colours.colour[0];
  }
  if (t.model) table.*t.model = slot->planeCode != 0 ? slot : nullptr;
  return KVX_OK;
}

// The style name record: a length whose low byte counts, then the text.
int32_t ReadStyleName(KVX_Handle* h, Cursor& in) {
  uint32_t length;
  if (!in.Word(&length)) return KVX_ERR_TEMPLATE;
  const int64_t n = length & 0xFF;
  if (n > in.Remaining()) return KVX_ERR_TEMPLATE;
  const int64_t kept = n < KVX_TEMPLATE_NAME_BYTES ? n : KVX_TEMPLATE_NAME_BYTES - 1;
  std::memcpy(h->templateName, in.Here(), static_cast<size_t>(kept));
  h->templateName[kept] = '\0';
  in.Skip(n);
  KVX_PrintMessage("Style(Template) - %s\n", h->templateName);
  return KVX_OK;
}

}  // namespace

KVX_API int KVX_LoadParamFromConfig(KVX_Handle* handle, KVX_ParamTable* out, const uint8_t* bytes,
                                    int length) {
  KVX_LogBanner("KVX_LoadParamFromConfig");
  if (!handle) return KVX_ERR_NULL_HANDLE;
  if (length <= 0) return KVX_OK;
  if (!out || !bytes) return KVX_ERR_BAD_ARGUMENT;
  std::memset(out, 0, sizeof(*out));
  KVX_ParamTable table = *out;
  Cursor in(bytes, length);
  while (in.Remaining() > 0) {
    uint32_t type;
    if (!in.Word(&type)) return KVX_ERR_TEMPLATE;  // a tail shorter than a word
    int32_t result = KVX_OK;
    if (type >= KVX_STYLE_DEBLEMISH && type <= KVX_STYLE_SLENDER_FACE) {
      result = ReadParameterRecord(handle, static_cast<int32_t>(type), in, table);
    } else if (type == KVX_STYLE_NAME) {
      result = ReadStyleName(handle, in);
    }
    if (result != KVX_OK) return result;
  }
  *out = table;
  return KVX_OK;
}
