#pragma once
// The face engine's version, in one place: the engine's own version record is built from it, and
// programs that do not link the engine name the engine they were built with by it.

#define KVX_ENGINE_CODEBASE 2
#define KVX_ENGINE_MAJOR 2
#define KVX_ENGINE_MINOR 0
#define KVX_ENGINE_BUILD 4609
#define KVX_ENGINE_VERSION_TEXT "Velmora_KarvexFace_2.2.0.4609"
