#pragma once
// The kernel dispatcher: for one stage and one band it picks the whole-rectangle kernel of the
// object's effect id and pixel format, runs it and returns its status; 3 when no kernel serves the
// combination (the row stage then computes the band pixel by pixel). Every kernel takes the same six
// arguments; most read only the first four. Kernels never allocate and keep nothing between calls
// beyond what their effect's set-up left in the object.

#include <cstdint>

#include "imagefx/EffectObject.h"

using ImageEffectKernel = int32_t (*)(ImageEffectObject* object, const ImageEffectRect* rect,
                                      const ImageEffectRows* target, const ImageEffectRows* source,
                                      const ImageEffectRows* auxA, uint8_t** auxBRows);

// The kernel the dispatcher runs for the object's effect id and format; null where the band goes to
// the generic path.
ImageEffectKernel ImageEffectKernelFor(const ImageEffectObject* object);

int32_t ImageEffectDispatch(ImageEffectObject* object, const ImageEffectRect* rect,
                            const ImageEffectRows* target, const ImageEffectRows* source,
                            const ImageEffectRows* auxA, uint8_t** auxBRows);

// Whether some kernel serves the object's effect id and format (set-ups of effects that have no
// per-pixel rule refuse the others).
bool ImageEffectHasKernel(const ImageEffectObject* object);

// The kernels the dispatcher reaches so far: the engine's lookup-table kernels and the semi-planar
// rotation.
int32_t LookupKernelPacked(ImageEffectObject* object, const ImageEffectRect* rect,
                           const ImageEffectRows* target, const ImageEffectRows* source,
                           const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t LookupKernelSemiPlanar(ImageEffectObject* object, const ImageEffectRect* rect,
                               const ImageEffectRows* target, const ImageEffectRows* source,
                               const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t LookupKernelSemiPlanarRgb(ImageEffectObject* object, const ImageEffectRect* rect,
                                  const ImageEffectRows* target, const ImageEffectRows* source,
                                  const ImageEffectRows* auxA, uint8_t** auxBRows);
// Greyscale (the four packed formats; 0 without writing on 4:2:0 planes) and warm tone (0x16000777,
// 0x37000777, 0x37001777), ToneKernels.cpp.
int32_t GreyscaleKernel(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                        const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t WarmToneKernel(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                       const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
// Sharpen (SharpenKernel.cpp): the four packed formats, plane 0 of grey, class 48 and three planes
// with chroma factors 1 or 2.
int32_t SharpenKernel(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                      const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
// Colour tables (ColorTableKernels.cpp): white balance in linear light (the four packed formats),
// the largest-channel curve (the four packed formats), green monochrome (24-bit packed), the sepia
// lightness map (24-bit packed; semi-planar, three-plane 4:2:0 and 4:2:2, which never answer 3).
int32_t LinearColorMatrix(ImageEffectObject* object, const ImageEffectRect* rect,
                          const ImageEffectRows* target, const ImageEffectRows* source,
                          const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t MaxChannelCurve(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                        const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t GreenMonochrome24(ImageEffectObject* object, const ImageEffectRect* rect,
                          const ImageEffectRows* target, const ImageEffectRows* source,
                          const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t LightnessMapKernel24(ImageEffectObject* object, const ImageEffectRect* rect,
                             const ImageEffectRows* target, const ImageEffectRows* source,
                             const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t LightnessMapKernelSemiPlanar(ImageEffectObject* object, const ImageEffectRect* rect,
                                     const ImageEffectRows* target, const ImageEffectRows* source,
                                     const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t LightnessMapKernel420(ImageEffectObject* object, const ImageEffectRect* rect,
                              const ImageEffectRows* target, const ImageEffectRows* source,
                              const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t LightnessMapKernel422(ImageEffectObject* object, const ImageEffectRect* rect,
                              const ImageEffectRows* target, const ImageEffectRows* source,
                              const ImageEffectRows* auxA, uint8_t** auxBRows);
// Pencil sketch (PencilSketchKernels.cpp): 24-bit packed luma, and the first plane of semi-planar and
// three-plane 4:2:0 images.
int32_t PencilSketch24(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                       const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t PencilSketchPlane(ImageEffectObject* object, const ImageEffectRect* rect,
                          const ImageEffectRows* target, const ImageEffectRows* source,
                          const ImageEffectRows* auxA, uint8_t** auxBRows);
// Emboss, edge sketch, line drawing and hatching (ReliefKernels.cpp): the 32-bit kernels take their
// own byte order; the plane kernels answer 3 for packed pixels and for planar layouts other than
// three planes with chroma halved across (halved or full down) or class 48; line drawing serves
// 24-bit pixels in colour and every class but 32 on its first plane; hatching 5:6:5, 24-bit and planes.
int32_t EmbossRgba(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                   const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t EmbossBgra(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                   const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t EmbossPlane(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                    const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t EdgeSketchNv(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                     const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t EdgeSketchRgba(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                       const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t EdgeSketchBgra(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                       const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t EdgeSketchPlane(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                        const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t LineDrawingNv(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                      const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t LineDrawing(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                    const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t Hatching(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                 const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
// Oil paint (OilPaintKernel.cpp): 24-bit packed only.
int32_t OilPaint24(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                   const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
// Colour accent (ColorAccentKernel.cpp): 24-bit packed and class 48.
int32_t ColorAccent(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                    const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
// Box blur (BoxBlurKernels.cpp): 24-bit packed (3 unless 0x16000777 or 0x16001777), 5:6:5, three-plane
// 4:2:0 and semi-planar.
int32_t BoxBlur24(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                  const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t BoxBlur565(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                   const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t BoxBlurYuv420(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                      const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t BoxBlurNv(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                  const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
// Focus blur (FocusBlurKernels.cpp): 24-bit packed, three-plane 4:2:0 and class 48; 4 when the
// weighted method has no memory for its weights.
int32_t FocusBlurPacked24(ImageEffectObject* object, const ImageEffectRect* rect,
                          const ImageEffectRows* target, const ImageEffectRows* source,
                          const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t FocusBlurYuv420(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                        const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t FocusBlurSemiPlanar(ImageEffectObject* object, const ImageEffectRect* rect,
                            const ImageEffectRows* target, const ImageEffectRows* source,
                            const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t RotateZoomKernel(ImageEffectObject* object, const ImageEffectRect* rect,
                         const ImageEffectRows* target, const ImageEffectRows* source,
                         const ImageEffectRows* auxA, uint8_t** auxBRows);
