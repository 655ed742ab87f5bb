// Style descriptions: the small text form a style is written in, and the template bytes (.cng) the
// engine's template reader takes.
//
// A description is read line by line. Blank lines and lines whose first non-blank character is '#'
// are skipped. Every other line is one of:
//
//   style <name>                  the style's name (the rest of the line, 1-63 bytes)
//   <effect> <status> [<level>] [<#RRGGBB>...] [<model part>...]
//
// <effect> is a name of StyleEffects.h (soften, lipstick, blush, ...); each effect at most once.
// <status> is on (enabled), off (disabled) or keep (the engine keeps its own state).
// <level> is 0-100; without one the engine keeps its own level. For eyebrow the level is the
// darkening, for shadow and blush the intensity of the first colour.
// Colours are #RRGGBB, one for the single-colour effects and up to four for shadow and blush;
// without one the engine keeps its own colour.
// Model parts, for the effects with a model slot (file names relative to the description):
//   point <x>,<y>      a model point (repeatable)
//   image <file>       an image file embedded as it is, decoded when the style is loaded (up to 4)
//   scrambled <file>   the same, stored scrambled ("Vel" form, engine/frame/StyleScramble.h)
//   planes <file>      the image decoded now and stored as one 8-bit grey plane
//   blob <file>        the file's bytes as a raw model
//   name <text>        the model's name, 3-31 bytes without blanks ("actual" in a contact-lens
//                      model's name draws the lens as an actual-colour lens)
// image/scrambled, planes and blob exclude each other. skin-colour and lip-tattoo models are read
// without a decoder, so they take planes or blob only.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "tools/stylewriter/StyleEffects.h"

namespace style {

struct ModelPart {
  std::vector<KVX_Point> points;
  uint32_t kind = kModelNone;
  std::vector<std::vector<uint8_t>> files;   // kModelFiles: the bytes as stored (scrambled ones included)
  int32_t width = 0, height = 0, pitch = 0;  // kModelPlanes: one grey plane
  std::vector<uint8_t> plane;                // pitch x height bytes
  std::vector<uint8_t> blob;                 // kModelBlob
  std::string name;                          // empty: no name tag
};

struct StyleRecord {
  const Effect* effect = nullptr;
  uint32_t status = kStatusWordKeep;
  int32_t level = kLevelDefault;
  std::vector<int32_t> colours;  // colour words 0x00BBGGRR
  ModelPart model;
  int32_t line = 0;  // of the description
};

struct StyleDescription {
  std::string name;  // empty: no name record
  std::vector<StyleRecord> records;
};

// Reads a description. baseDir is where model file names are looked up; source names the
// description in messages. False with "source:line: message" on the first fault.
bool ParseDescription(const std::string& text, const std::string& baseDir, const std::string& source,
                      StyleDescription* out, std::string* error);

// The template bytes of a description: the name record first, then the teeth record when there is
// one, then the other records in the description's order. A teeth record's type word equals the word
// that opens a name tag, so it never follows another parameter record.
std::vector<uint8_t> WriteTemplate(const StyleDescription& style);

}  // namespace style
