/* A plain C program on the shared library alone, as an application outside the engine uses it:
 * detection, key sheet and outline, installation, a style template and a full retouch of a photo.
 *
 *   karvexface_c_program <photo.ppm or -> <outline.dat> <makeup_basic.dat> <style.cng>
 *
 * The photo is a binary PPM (P6, maxval 255) with one face; the test feeds it the sample portrait
 * decoded by djpeg. Prints what failed and exits 1; 0 when every check holds. */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/KarvexFace.h"

static int failures = 0;

#define CHECK(cond)                                                            \
  do {                                                                         \
    if (!(cond)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                              \
    }                                                                          \
  } while (0)

/* The engine's log, kept whole. */
static char logText[1 << 20];
static size_t logLength = 0;
static void Collect(const char* text) {
  size_t n = strlen(text);
  if (n > sizeof(logText) - 1 - logLength) n = sizeof(logText) - 1 - logLength;
  memcpy(logText + logLength, text, n);
  logLength += n;
  logText[logLength] = '\0';
}

static int progressCalls = 0, lastPercent = -1;
static int Progress(int percent, int reserved, void* context) {
  (void)reserved;
  ++*(int*)context;
  ++progressCalls;
  lastPercent = percent;
  return 0;
}

/* A whole file (or stdin for "-"); null when it cannot be read. */
static uint8_t* ReadAll(const char* path, size_t* size) {
  FILE* f = strcmp(path, "-") == 0 ? stdin : fopen(path, "rb");
  uint8_t* bytes = NULL;
  size_t used = 0, room = 0;
  if (!f) return NULL;
  for (;;) {
    size_t n;
    if (used == room) {
      uint8_t* grown;
      room = room ? room * 2 : 1 << 16;
      grown = (uint8_t*)realloc(bytes, room);
      if (!grown) {
        free(bytes);
        bytes = NULL;
        break;
      }
      bytes = grown;
    }
    n = fread(bytes + used, 1, room - used, f);
    if (n == 0) break;
    used += n;
  }
  if (f != stdin) fclose(f);
  *size = used;
  return bytes;
}

/* The next decimal number of a PPM header, skipping white space and comments; -1 for none. */
static long HeaderNumber(const uint8_t* b, size_t size, size_t* at) {
  long v = -1;
  while (*at < size) {
    if (b[*at] == '#') {
      while (*at < size && b[*at] != '\n') ++*at;
    } else if (b[*at] == ' ' || b[*at] == '\t' || b[*at] == '\r' || b[*at] == '\n') {
      ++*at;
    } else {
      break;
    }
  }
  while (*at < size && b[*at] >= '0' && b[*at] <= '9' && v < 100000)
    v = (v < 0 ? 0 : v * 10) + (b[(*at)++] - '0');
  return v;
}

static uint8_t Luma(int r, int g, int b) {
  return (uint8_t)(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}
static uint8_t ChromaU(int r, int g, int b) {
  return (uint8_t)(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
}
static uint8_t ChromaV(int r, int g, int b) {
  return (uint8_t)(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
}

/* The PPM as packed Y0 U Y1 V (BT.601 studio range, each pair's chroma from its first pixel), the
 * width and height rounded down to even. */
static uint8_t* ToYuyv(const uint8_t* ppm, size_t size, int32_t* width, int32_t* height) {
  size_t at = 2;
  long w, h, maxv;
  int32_t x, y;
  uint8_t* out;
  const uint8_t* px;
  if (size < 2 || ppm[0] != 'P' || ppm[1] != '6') return NULL;
  w = HeaderNumber(ppm, size, &at);
  h = HeaderNumber(ppm, size, &at);
  maxv = HeaderNumber(ppm, size, &at);
  if (w < 2 || h < 2 || w > 8192 || h > 8192 || maxv != 255 || at >= size) return NULL;
  px = ppm + at + 1;
  if ((uint64_t)(size - at - 1) < (uint64_t)w * (uint64_t)h * 3u) return NULL;
  *width = (int32_t)(w & ~1L);
  *height = (int32_t)(h & ~1L);
  out = (uint8_t*)malloc((size_t)*width * (size_t)*height * 2u);
  if (!out) return NULL;
  for (y = 0; y < *height; ++y) {
    for (x = 0; x < *width; x += 2) {
      const uint8_t* p = px + ((size_t)y * (size_t)w + (size_t)x) * 3u;
      uint8_t* q = out + ((size_t)y * (size_t)*width + (size_t)x) * 2u;
      q[0] = Luma(p[0], p[1], p[2]);
      q[1] = ChromaU(p[0], p[1], p[2]);
      q[2] = Luma(p[3], p[4], p[5]);
      q[3] = ChromaV(p[0], p[1], p[2]);
    }
  }
  return out;
}

/* The box around outline points first .. last. */
static KVX_Rect PointBox(const KVX_Point* points, int first, int last) {
  KVX_Rect r = {points[first].x, points[first].y, points[first].x, points[first].y};
  int i;
  for (i = first + 1; i <= last; ++i) {
    if (points[i].x < r.left) r.left = points[i].x;
    if (points[i].x > r.right) r.right = points[i].x;
    if (points[i].y < r.top) r.top = points[i].y;
    if (points[i].y > r.bottom) r.bottom = points[i].y;
  }
  return r;
}

/* Over the pixel pairs of a box: the mean change of V and the share of pairs with any byte changed. */
static void BoxChange(const uint8_t* before, const uint8_t* after, int32_t pitch, KVX_Rect r, double* dv,
                      double* changed) {
  long sum = 0, n = 0, moved = 0;
  int32_t x, y;
  for (y = r.top; y < r.bottom; ++y) {
    for (x = r.left & ~1; x < r.right; x += 2) {
      const size_t at = (size_t)y * (size_t)pitch + (size_t)x * 2u;
      sum += after[at + 3] - before[at + 3];
      moved += memcmp(after + at, before + at, 4) != 0;
      ++n;
    }
  }
  *dv = n ? (double)sum / (double)n : 0;
  *changed = n ? (double)moved / (double)n : 0;
}

int main(int argc, char** argv) {
  size_t ppmSize = 0, outlineSize = 0, makeupSize = 0, styleSize = 0;
  uint8_t *ppm, *outlineModel, *makeupModel, *style, *pixels, *retouched;
  int32_t width = 0, height = 0;
  KVX_ModelData data;
  KVX_Handle* h = NULL;
  KVX_Image image, destination;
  KVX_FaceRects faces;
  KVX_OutlineRef fitted = {NULL, 0};
  KVX_Point outline[KVX_OUTLINE_POINTS];
  KVX_OutlineRef outlines[1];
  KVX_ParamTable params, styled;
  KVX_FaceInfo info;
  KVX_Rect lips, eyes, face;
  double dv = 0, changed = 0;
  int result, i, heard = 0;

  if (argc != 5) {
    fprintf(stderr, "usage: %s <photo.ppm or -> <outline.dat> <makeup_basic.dat> <style.cng>\n", argv[0]);
    return 2;
  }
  ppm = ReadAll(argv[1], &ppmSize);
  outlineModel = ReadAll(argv[2], &outlineSize);
  makeupModel = ReadAll(argv[3], &makeupSize);
  style = ReadAll(argv[4], &styleSize);
  if (!ppm || !outlineModel || !makeupModel || !style) {
    fprintf(stderr, "cannot read the photo, the model files or the style\n");
    return 1;
  }
  pixels = ToYuyv(ppm, ppmSize, &width, &height);
  if (!pixels) {
    fprintf(stderr, "%s is not a binary PPM\n", argv[1]);
    return 1;
  }
  memset(&image, 0, sizeof(image));
  image.format = KVX_FMT_YUYV;
  image.width = width;
  image.height = height;
  image.plane[0] = pixels;
  image.pitch[0] = width * 2;

  KVX_SetPrintf(Collect);
  data.outlineModel = outlineModel;
  data.outlineModelSize = (int32_t)outlineSize;
  data.makeupModel = makeupModel;
  data.makeupModelSize = (int32_t)makeupSize;
  data.decode = NULL;
  CHECK(KVX_Create(NULL, &data, &h) == KVX_OK && h != NULL);
  if (!h) return 1;
  CHECK(strstr(logText, "=============KVX_Create============\n") != NULL);

  /* One face, found where the portrait has it. */
  memset(&faces, 0, sizeof(faces));
  CHECK(KVX_FaceDetect(h, &image, 36, &faces) == KVX_OK);
  CHECK(faces.count == 1);
  if (faces.count < 1) return 1;
  face = faces.rect[0];
  CHECK(face.left < 260 && face.right > 260 && face.top < 230 && face.bottom > 230);

  /* The outline fitted on the face's key sheet: eyes above the lips, all inside the face. */
  CHECK(KVX_KeySheetToServer(h, 0) != NULL);
  CHECK(KVX_OutlineByKeySheet(h, &fitted) == KVX_OK);
  CHECK(fitted.points != NULL && fitted.count == KVX_OUTLINE_POINTS);
  if (!fitted.points || fitted.count != KVX_OUTLINE_POINTS) return 1;
  memcpy(outline, fitted.points, sizeof(outline));
  eyes = PointBox(outline, 39, 62);
  lips = PointBox(outline, 75, 94);
  CHECK(eyes.bottom < lips.top);
  CHECK(eyes.left >= face.left - 20 && eyes.right <= face.right + 20 && lips.bottom <= face.bottom + 40);

  /* Installation with that outline: every item disabled for the face. */
  outlines[0].points = outline;
  outlines[0].count = KVX_OUTLINE_POINTS;
  memset(&info, 0, sizeof(info));
  CHECK(KVX_ResetFaceInImage(h, &image, &faces, outlines, &params, &info, 0) == KVX_OK);
  CHECK(info.faceCount == 1);
  CHECK(KVX_Get_Status(params.lipstickStatus, 0) == KVX_STATUS_DISABLED);

  /* The style: its lipstick #A0202E arrives as the colour word 0x2E20A0 (red in the low byte). */
  CHECK(KVX_LoadParamFromConfig(h, &styled, style, (int)styleSize) == KVX_OK);
  CHECK(KVX_Get_Status(styled.lipstickStatus, 0) == KVX_STATUS_ENABLED);
  CHECK(styled.lipstickColor == 0x2E20A0);
  CHECK(KVX_Get_Status(styled.slenderFaceStatus, 0) == KVX_STATUS_UNDEFINED);

  /* A full retouch: the style and every other effect on (the lower liner and lash as the style has
   * them), into another image. */
  {
    uint8_t* const all[] = {styled.deblemishStatus,     styled.eyeBrightStatus,   styled.depouchStatus,
                            styled.teethWhiteStatus,    styled.removeShineStatus, styled.skinSoftenStatus,
                            styled.skinBrightStatus,    styled.foundationStatus,  styled.skinMendStatus,
                            styled.eyeColorStatus,      styled.contactLenStatus,  styled.catchLightStatus,
                            styled.eyeLinerStatus,      styled.eyeShadowStatus,   styled.eyeLashStatus,
                            styled.blushStatus,         styled.lipstickStatus,    styled.noseHighlightStatus,
                            styled.eyeEnlargmentStatus, styled.smileDefineStatus, styled.cheekLiftStatus,
                            styled.slenderFaceStatus,   styled.eyeBrowStatus,     styled.lipTattoosStatus};
    for (i = 0; i < (int)(sizeof(all) / sizeof(all[0])); ++i) {
      if (KVX_Get_Status(all[i], 0) == KVX_STATUS_UNDEFINED) KVX_Set_Status(all[i], KVX_STATUS_ENABLED, 0);
    }
  }
  retouched = (uint8_t*)calloc((size_t)width * (size_t)height * 2u, 1);
  if (!retouched) return 1;
  destination = image;
  destination.plane[0] = retouched;
  logLength = 0;
  result = KVX_Process(h, &image, &styled, NULL, &destination, Progress, &heard);
  CHECK(result == KVX_OK);
  if (result != KVX_OK) fprintf(stderr, "KVX_Process answered %d\n%s\n", result, logText);
  CHECK(heard == progressCalls && progressCalls >= 25 && lastPercent == 100);
  CHECK(strstr(logText, "19----Face(0) Lipstick OK!") != NULL);
  CHECK(strstr(logText, "25----Face(0) SlenderFace OK!") != NULL);
  CHECK(strstr(logText, "Error") == NULL);

  /* The lips redder, the eyes painted, the top rows (far from the face) as they were. The portrait's
   * lips are a thin red line inside the fitted lip box: the colour stays on that line and leaves the
   * pale skin around it, so the box's mean change is small. */
  BoxChange(pixels, retouched, image.pitch[0], lips, &dv, &changed);
  printf("lips: mean V change %.1f, %.0f%% of the pairs changed\n", dv, 100 * changed);
  CHECK(dv > 1.0 && changed > 0.5);
  BoxChange(pixels, retouched, image.pitch[0], eyes, &dv, &changed);
  printf("eyes: %.0f%% of the pairs changed\n", 100 * changed);
  CHECK(changed > 0.3);
  CHECK(memcmp(pixels, retouched, (size_t)image.pitch[0] * 40u) == 0);

  CHECK(KVX_Release(h) == KVX_OK);
  KVX_SetPrintf(NULL);
  free(retouched);
  free(pixels);
  free(ppm);
  free(outlineModel);
  free(makeupModel);
  free(style);
  if (failures) {
    fprintf(stderr, "%d checks failed\n", failures);
    return 1;
  }
  printf("all checks passed\n");
  return 0;
}
