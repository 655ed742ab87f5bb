#pragma once
// The image editor's filter plug-in interface as this filter module uses it: the records, procedure
// tables, suites, selectors and result codes that the editor (the host) and the module exchange. These
// are our own declarations of what the module relies on, not the editor's headers; the host program
// tools/filterhost fills them the way an editor does.

#include <cstdint>

extern "C" {

using PSOSErr = int16_t;
using PSBoolean = uint8_t;
using PSHandle = struct PSHandleRecord*;  // opaque, owned by the host
using PSBufferID = struct PSBufferRecord*;
using PSDescriptor = void*;  // a descriptor of the host's action machinery
using PSReadToken = void*;   // a descriptor being read
using PSWriteToken = void*;  // a descriptor being written
using PSFourCC = uint32_t;   // four characters, the first one in the high byte
using PSFixed = int32_t;     // 16.16 fixed point

// Selectors: what the host asks for in one call of ENTRYPOINT.
inline constexpr int16_t kFilterSelectorAbout = 0;
inline constexpr int16_t kFilterSelectorParameters = 1;
inline constexpr int16_t kFilterSelectorPrepare = 2;
inline constexpr int16_t kFilterSelectorStart = 3;
inline constexpr int16_t kFilterSelectorContinue = 4;
inline constexpr int16_t kFilterSelectorFinish = 5;

// Result codes left in the host's result variable.
inline constexpr PSOSErr kNoErr = 0;
inline constexpr PSOSErr kFilterBadParameters = -30100;
inline constexpr PSOSErr kFilterBadMode = -30101;
inline constexpr PSOSErr kMemFullErr = -108;
inline constexpr PSOSErr kUserCanceledErr = -128;
inline constexpr PSOSErr kErrPlugInHostInsufficient = -30900;
inline constexpr PSOSErr kErrMissingParameter = -1715;

// Image modes.
inline constexpr int16_t kModeBitmap = 0;
inline constexpr int16_t kModeGrayScale = 1;
inline constexpr int16_t kModeIndexedColor = 2;
inline constexpr int16_t kModeRGBColor = 3;
inline constexpr int16_t kModeCMYKColor = 4;
inline constexpr int16_t kModeHSLColor = 5;
inline constexpr int16_t kModeHSBColor = 6;
inline constexpr int16_t kModeMultichannel = 7;
inline constexpr int16_t kModeDuotone = 8;
inline constexpr int16_t kModeLabColor = 9;
inline constexpr int16_t kModeGray16 = 10;
inline constexpr int16_t kModeRGB48 = 11;
inline constexpr int16_t kModeLab48 = 12;
inline constexpr int16_t kModeCMYK64 = 13;
inline constexpr int16_t kModeDeepMultichannel = 14;
inline constexpr int16_t kModeDuotone16 = 15;

// How a played action asks for the dialog, and how a recorded one may show it.
inline constexpr int16_t kPlugInDialogOptional = 0;
inline constexpr int16_t kPlugInDialogDisplay = 1;
inline constexpr int16_t kPlugInDialogSilent = 2;

struct PSRect {  // 16-bit rectangle
  int16_t top, left, bottom, right;
};
struct PSVRect {  // 32-bit rectangle
  int32_t top, left, bottom, right;
};
struct PSPoint {
  int16_t v, h;
};
struct PSVPoint {
  int32_t v, h;
};

// Memory handles that the host keeps between calls.
struct PSHandleProcs {
  PSHandle (*newProc)(int32_t size);
  void (*disposeProc)(PSHandle handle);
  int32_t (*getSizeProc)(PSHandle handle);
  PSOSErr (*setSizeProc)(PSHandle handle, int32_t size);
  uint8_t* (*lockProc)(PSHandle handle, PSBoolean moveHigh);
  void (*unlockProc)(PSHandle handle);
};

// Scratch buffers of the host.
struct PSBufferProcs {
  PSOSErr (*allocateProc)(int32_t size, PSBufferID* buffer);
  uint8_t* (*lockProc)(PSBufferID buffer, PSBoolean moveHigh);
  void (*unlockProc)(PSBufferID buffer);
  void (*freeProc)(PSBufferID buffer);
  int32_t (*spaceProc)();
};

// 32-bit coordinates: when the module sets PluginUsing32BitCoordinates, the host reads and writes the
// rectangles here instead of the 16-bit fields of the filter record.
struct PSBigDocument {
  int32_t PluginUsing32BitCoordinates;
  PSVPoint imageSize32;
  PSVRect filterRect32;
  PSVRect inRect32;
  PSVRect outRect32;
  PSVRect maskRect32;
};

// Rows handed to the host's display rendering.
struct PSPixelMap {
  int32_t version;  // 1
  PSVRect bounds;
  int32_t imageMode;
  int32_t rowBytes;
  int32_t colBytes;
  int32_t planeBytes;
  void* baseAddr;
  void* mat;
  void* masks;
  int32_t maskPhaseRow;
  int32_t maskPhaseCol;
};

// The drawing target of displayPixels: a 24-bit bottom-up bitmap (B, G, R; rows `stride` apart, the
// last image row first in memory). The host draws source rectangle's pixels with its top-left corner
// at (dstRow, dstCol) of the image.
struct PSDisplayBitmap {
  uint8_t* pixels;
  int32_t width;
  int32_t height;
  int32_t stride;
};
using PSDisplayPixelsProc = PSOSErr (*)(const PSPixelMap* source, const PSVRect* srcRect, int32_t dstRow,
                                        int32_t dstCol, void* platformContext);

// The host's window and screen. `setWindowEnabled` disables the host window while the edition's window
// is open and enables and raises it afterwards (may be null); `screenWidth`/`screenHeight` are the
// primary screen's size in pixels (0 when unknown), the tile size of the display rendering.
struct PSPlatformData {
  void* hwnd;
  void (*setWindowEnabled)(void* hwnd, int32_t enabled);
  int32_t screenWidth;
  int32_t screenHeight;
};

struct PSDocumentInfo {
  const char* fileSpec;  // the document's file path (system code page, terminated), null when none
};

// The host's suite directory.
struct PSBasicSuite {
  int32_t (*AcquireSuite)(const char* name, int32_t version, const void** suite);
  int32_t (*ReleaseSuite)(const char* name, int32_t version);
};

// Descriptor registry suite: descriptors kept under a key, across host restarts when persistent.
inline constexpr const char* kPSDescriptorRegistrySuite = "61e608b0-40fd-11d1-8da3-00c04fd5f7ee";
inline constexpr int32_t kPSDescriptorRegistrySuiteVersion = 1;
struct PSDescriptorRegistrySuite {
  int32_t (*Register)(const char* key, PSDescriptor descriptor, PSBoolean persistent);
  int32_t (*Erase)(const char* key);
  int32_t (*Get)(const char* key, PSDescriptor* descriptor);
};

// Action descriptor suite: making and reading descriptors.
inline constexpr const char* kPSActionDescriptorSuite = "df135115-c769-11d0-8079-00c04fd7ec47";
inline constexpr int32_t kPSActionDescriptorSuiteVersion = 3;
struct PSActionDescriptorSuite {
  int32_t (*Make)(PSDescriptor* descriptor);
  int32_t (*Free)(PSDescriptor descriptor);
  int32_t (*PutString)(PSDescriptor descriptor, PSFourCC key, const char* text);
  int32_t (*GetString)(PSDescriptor descriptor, PSFourCC key, char* buffer, uint32_t maxLength);
};

// Reading and writing the recorded action's descriptor. Strings are length-prefixed: one length
// byte, the characters, a terminating zero (at most 260 bytes in all).
struct PSReadDescriptorProcs {
  PSReadToken (*openReadDescriptorProc)(PSHandle descriptor, const PSFourCC* keys);
  PSOSErr (*closeReadDescriptorProc)(PSReadToken token);
  PSBoolean (*getKeyProc)(PSReadToken token, PSFourCC* key, PSFourCC* type, int32_t* flags);
  PSOSErr (*getStringProc)(PSReadToken token, uint8_t* text);
};
struct PSWriteDescriptorProcs {
  PSWriteToken (*openWriteDescriptorProc)();
  PSOSErr (*closeWriteDescriptorProc)(PSWriteToken token, PSHandle* descriptor);
  PSOSErr (*putStringProc)(PSWriteToken token, PSFourCC key, const uint8_t* text);
};
struct PSDescriptorParameters {
  int16_t descriptorParametersVersion;
  int16_t playInfo;
  int16_t recordInfo;
  PSHandle descriptor;
  PSWriteDescriptorProcs* writeDescriptorProcs;
  PSReadDescriptorProcs* readDescriptorProcs;
};

// The record of selectors 1 to 5.
struct PSFilterRecord {
  // Persistent parameters and the image.
  PSHandle parameters;
  PSPoint imageSize;
  int16_t planes;
  int16_t imageMode;
  PSRect filterRect;
  // Memory: what the module asks for at prepare.
  int32_t bufferSpace;
  int32_t maxSpace;
  // The request the module makes at start and the rows the host delivers for it.
  PSRect inRect;
  int16_t inLoPlane, inHiPlane;
  PSRect outRect;
  int16_t outLoPlane, outHiPlane;
  PSRect maskRect;
  PSBoolean wantsAbsolute;
  PSBoolean supportsPadding;
  PSFixed inputRate;
  int16_t inputPadding, outputPadding, maskPadding;
  void* inData;
  int32_t inRowBytes;
  void* outData;
  int32_t outRowBytes;
  void* maskData;
  int32_t maskRowBytes;
  PSOSErr (*advanceState)();
  // The host's services.
  PSDisplayPixelsProc displayPixels;
  PSBufferProcs* bufferProcs;
  PSHandleProcs* handleProcs;
  PSPlatformData* platformData;
  PSDocumentInfo* documentInfo;
  PSDescriptorParameters* descriptorParameters;
  PSBasicSuite* sSPBasic;
  PSBigDocument* bigDocumentData;  // null when the host has no 32-bit coordinates
};

// The record of selector 0.
struct PSAboutRecord {
  PSPlatformData* platformData;
  PSBasicSuite* sSPBasic;
};

// The module's entry point, named by its property list: `record` is a PSFilterRecord* (selectors 1-5)
// or a PSAboutRecord* (selector 0); `data` holds the module's data handle between calls; `result` the
// outcome.
using PSFilterEntryProc = void (*)(int16_t selector, void* record, intptr_t* data, int16_t* result);
inline constexpr const char* kFilterEntryPointName = "ENTRYPOINT";

// How an editor finds a filter: every module of its plug-in folders that exports kPluginResourcesName
// is asked for its resources; the property list (type 'PIPL') says what kind of plug-in it is, its menu
// item and category, the name of its entry point and the image modes it takes; the scripting
// terminology (type 'AETE') names its event and parameters. The bytes stay valid while the module is
// loaded.
struct PSPluginResource {
  PSFourCC type;
  int32_t id;
  const uint8_t* data;
  int32_t size;
};
using PSPluginResourcesProc = const PSPluginResource* (*)(int32_t* count);
inline constexpr const char* kPluginResourcesName = "PSPluginResources";
}

// 'Path' and the like: the first character in the high byte.
constexpr PSFourCC PSFourCharCode(const char (&code)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8) | static_cast<uint8_t>(code[3]);
}
