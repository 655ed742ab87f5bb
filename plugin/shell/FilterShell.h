#pragma once
// The filter module LumetrixPlusShell64: the image editor loads it and calls ENTRYPOINT once per step
// of a filter run. The start hands the editor's image to the plug-in edition library (found in the
// "bin" folder beside this module) through a PluginExchangeRecord and writes the edition's result back
// into the editor's document. This header is the module's inside, for its own files and its tests.

#include <cstdint>
#include <string>

#include "plugin/PluginExchangeRecord.h"
#include "plugin/shell/FilterApi.h"

// The module's entry point (see FilterApi.h for its arguments); PluginResources.h has its other export.
extern "C" void ENTRYPOINT(int16_t selector, void* record, intptr_t* data, int16_t* result);

namespace LumetrixShell {

inline constexpr int32_t kShellParametersSize = 260;  // the parameters handle: ShellParameters
inline constexpr int32_t kShellDataSize = 1;          // the data handle: showDialog
inline constexpr const char* kEditionFolder = "bin";
inline constexpr const char* kEditionLibrary = "libLumetrixPlusDll.so";
// The screen assumed for the display rendering's tiles when the host does not give its own.
inline constexpr int32_t kDefaultScreenWidth = 1920;
inline constexpr int32_t kDefaultScreenHeight = 1080;

// The context of the current call (the host calls on one thread, one call at a time).
struct ShellContext {
  PSFilterRecord* filter = nullptr;  // selectors 1 to 5
  PSAboutRecord* about = nullptr;    // selector 0
  intptr_t* data = nullptr;          // holds the data handle
  int16_t* result = nullptr;
  PSBasicSuite* basic = nullptr;
  char* parameters = nullptr;     // ShellParameters while locked: the last confirmed run's settings file
  uint8_t* showDialog = nullptr;  // while locked: 1 when the next start shows the edition's window
  MyApp::PluginExchangeRecord* record = nullptr;  // the running start's record
};
ShellContext& Context();

void SetResult(int16_t code);
int16_t Result();

// Handles (entry selectors).
void LockHandles();
void UnlockHandles();
void DoParameters();
void DoPrepare();
void DoStart();
void DoContinue();
void DoFinish();
void DoAbout();
// The about box's version line for the edition library ("Version: 3.1.0.0"): empty without the library,
// "Version: 1.0.0.0" when its version record cannot be read.
std::string AboutVersionText();
std::string AboutVersionText(const std::string& libraryPath);

// Rectangles in their 32-bit form (from the 32-bit fields when the host offers them).
PSVRect GetFilterRect();
PSVRect GetInRect();
void SetInRect(const PSVRect& rect);
void SetOutRect(const PSVRect& rect);
void SetMaskRect(const PSVRect& rect);

// Start steps.
int16_t FilterSetup();
void FillExchangeRecord();
// The display rendering into a new 24-bit bottom-up bitmap (PluginRowStride(width) apart), drawn by
// the host in tiles of at most tileWidth x tileHeight; null on failure (free with PluginBlockFree).
// `tiles` counts the host's drawing calls.
uint8_t* RenderForDisplay(const uint8_t* rows, int32_t rowBytes, int32_t width, int32_t height,
                          int32_t tileWidth, int32_t tileHeight, int32_t* tiles);
// Moves the rectangle (left, top, right, bottom; image rows) of a bottom-up bitmap to (x, y).
bool MoveTileInBitmap(uint8_t* pixels, int32_t width, int32_t height, const PSVRect& rect, int32_t x,
                      int32_t y);
int32_t DisplayImageMode(int32_t mode);
// The 4-plane source copy: RGBA rows composited over white into 24-bit rows.
void CompositeOverWhite(const uint8_t* in, int32_t inRowBytes, int32_t width, int32_t height, uint8_t* out,
                        int32_t outStride);
// One result channel blended with its source channel by a mask value m (1..254).
uint8_t MaskBlend(uint8_t source, uint8_t result, uint8_t m);
int16_t SetResPicDatatoPS(const uint8_t* resultRows);
void FreeExchangeRecord(MyApp::PluginExchangeRecord* record);
void FreeResultRows(MyApp::PluginExchangeRecord* record);

// The folder of this module's file (kept after the first use); empty when it cannot be found.
std::string PluginFolder();
// <plugin folder>/bin/libLumetrixPlusDll.so
std::string EditionLibraryPath();

// Scripting and the persistent registry ('Path').
int16_t ReadRegistryParams();
int16_t ReadScriptParams(uint8_t* decision);
int16_t WriteScriptParams();
int16_t WriteRegistryParams();
inline constexpr const char* kPluginUniqueKey = "606EF682-62F8-4f65-8AA3-7498642B882E";
inline constexpr PSFourCC kKeyPath = PSFourCharCode("Path");

}  // namespace LumetrixShell
