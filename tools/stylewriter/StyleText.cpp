/*
 * Turns a style description, one effect a line, into the bytes of a style template.
 * ParseDescription runs a Parser over the text, which checks each line against the effect table,
 * loads the model files it names and appends a record; the first bad line ends the run.
 * WriteTemplate then lays the records out through a Writer. It checks nothing and cannot fail, so
 * it relies on the limits the parser has enforced. Model data is held in memory between the two
 * steps, and the files are not needed again.
 */
#include "tools/stylewriter/StyleText.h"

#include <stdio.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "codec/facade/ImageIOTools.h"
#include "engine/frame/StyleScramble.h"
#include "platform/Text.h"

namespace style {

namespace {

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Absolute names, and all names when there is no base directory, pass through unchanged; others
// are taken relative to baseDir.
std::string Resolve(const std::string& baseDir, const std::string& name) {
  if (name.empty() || name[0] == '/' || baseDir.empty()) return name;
  return baseDir + "/" + name;
}

// Accepts an optional minus and decimal digits, nothing else: "+5", "-" and "5x" fail. Failure is
// also how Line learns that a word is not a number.
bool ParseInt(const std::string& text, int32_t* out) {
  // Nine characters reach at most 999999999, which fits int32_t, so the loop needs no overflow
  // check.
  if (text.empty() || text.size() > 9) return false;
  size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  int32_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  *out = text[0] == '-' ? -v : v;
  return true;
}

// The image decoded into one 8-bit grey plane, rows of Align4(width) bytes.
// Gives back one reference. Not inlined: inlined, the object's delete through its second base reads to
// GCC's -Wfree-nonheap-object as freeing a pointer into the object.
[[gnu::noinline]] void ReleaseReference(MyApp::IUnknown* object) {
  if (object != nullptr) object->Release();
}

bool LoadGreyPlane(const std::string& path, ModelPart* model, std::string* why) {
  auto* io = new MyApp::CImageIOTools();
  io->AddRef();
  MyApp::CImageData* image = nullptr;
  const bool loaded = io->LoadImage(plat::Utf8ToWide(path).c_str(), &image, 0, CodecPixelGrey8) != 0;
  // Dropped before the result is tested, so both outcomes give the reference back; the image is
  // used after this and released on its own.
  ReleaseReference(io);
  if (!loaded) {
    *why = "cannot read the image " + path;
    return false;
  }
  MyApp::SIZE size{};
  image->GetSize(&size);
  // Rows are rounded up to a multiple of 4 bytes: a width of 5 gives a pitch of 8, a width of 8
  // stays 8.
  const int32_t pitch = (size.cx + 3) & ~3;
  // Multiplied in 64 bits so that a large image cannot wrap around and pass the size test below.
  const uint64_t bytes = static_cast<uint64_t>(pitch) * static_cast<uint64_t>(size.cy);
  // The pixels start 40 bytes into the data, which is why the size test adds 40 as well. The
  // pointer is read through only once that test has passed.
  const auto* rows = static_cast<const uint8_t*>(image->GetData()) + 40;
  const bool fits = bytes <= INT32_MAX && image->GetDataSize() >= 40 + bytes;
  if (fits) {
    model->width = size.cx, model->height = size.cy, model->pitch = pitch;
    model->plane.assign(rows, rows + bytes);
  }
  // The plane has been copied into the model by now, so the image can go before the result is
  // reported.
  ReleaseReference(image);
  if (!fits) *why = path + ": image too large for a model";
  return fits;
}

// Carries the line number, the current effect and the failure text, so that the nested checks need
// only return false; Run puts the source and line in front of the message.
class Parser {
 public:
  Parser(const std::string& baseDir, const std::string& source) : m_base(baseDir), m_source(source) {}

  // Stops at the first bad line. Records from the lines before it remain in *out, so a caller
  // should not use the description after a false return.
  bool Run(const std::string& text, StyleDescription* out, std::string* error) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      ++m_line;
      if (!Line(line, out)) {
        *error = m_source + ":" + std::to_string(m_line) + ": " + m_why;
        return false;
      }
    }
    return true;
  }

 private:
  // Returns false so that a check can store its message and leave in one statement.
  bool Fail(const std::string& why) {
    m_why = why;
    return false;
  }

  bool Line(const std::string& line, StyleDescription* out) {
    std::istringstream words(line);
    std::string first;
    // '#' opens a comment only as the first character that is not blank. Further right it starts a
    // colour, so "teeth on 50 # note" fails with a bad colour.
    if (!(words >> first) || first[0] == '#') return true;
    if (first == "style") return StyleName(line, out);
    const Effect* effect = FindEffect(first);
    if (effect == nullptr) return Fail("unknown effect \"" + first + "\"");
    // Comparing pointers is enough, as FindEffect hands out the address of the effect's single
    // table row.
    for (const StyleRecord& r : out->records)
      if (r.effect == effect)
        return Fail(std::string(effect->name) + " already given on line " + std::to_string(r.line));
    StyleRecord record;
    record.effect = effect;
    // ModelWord reads this to decide whether the effect accepts image files, so it must be set
    // before the words are gone through.
    m_effect = effect;
    record.line = m_line;
    std::string status;
    if (!(words >> status)) return Fail(std::string(effect->name) + ": expected a status: on, off or keep");
    if (status == "on") {
      record.status = kStatusWordOn;
    } else if (status == "off") {
      record.status = kStatusWordOff;
    } else if (status == "keep") {
      record.status = kStatusWordKeep;
    } else {
      return Fail("bad status \"" + status + "\" (on, off or keep)");
    }
    std::vector<std::string> rest;
    for (std::string w; words >> w;) rest.push_back(w);
    for (size_t i = 0; i < rest.size(); ++i) {
      const std::string& w = rest[i];
      const bool hasArgument = i + 1 < rest.size();
      int32_t value = 0;
      // Numbers are tried first. A negative one such as -1 is parsed and then refused by the range
      // test, so kLevelDefault in a record means that no level was given.
      if (ParseInt(w, &value)) {
        if (!effect->level) return Fail(std::string(effect->name) + " takes no level");
        if (record.level != kLevelDefault || i != 0)
          return Fail("the level comes once, right after the status");
        if (value < 0 || value > kMaxLevel) return Fail("level " + w + " outside 0-100");
        record.level = value;
      } else if (w[0] == '#') {
        int32_t colour = 0;
        if (!ParseColour(w, &colour)) return Fail("bad colour \"" + w + "\" (expected #RRGGBB)");
        if (effect->colours == 0) return Fail(std::string(effect->name) + " takes no colour");
        if (static_cast<int32_t>(record.colours.size()) == effect->colours)
          return Fail(std::string(effect->name) + " takes at most " + std::to_string(effect->colours) +
                      (effect->colours == 1 ? " colour" : " colours"));
        record.colours.push_back(colour);
      } else if (w == "point" || w == "image" || w == "scrambled" || w == "planes" || w == "blob" ||
                 w == "name") {
        if (!effect->model) return Fail(std::string(effect->name) + " has no model");
        if (!hasArgument) return Fail(w + ": expected " + (w == "point" ? "<x>,<y>" : "a value"));
        // The increment consumes the argument, so the loop does not read it as a word of its own;
        // hasArgument has made sure that it exists.
        if (!ModelWord(w, rest[++i], &record.model)) return false;
      } else {
        return Fail("unexpected \"" + w + "\"");
      }
    }
    // Reached only when the whole line was accepted, so a half-read record is never added.
    out->records.push_back(std::move(record));
    return true;
  }

  // Works on the raw line instead of its words, so blanks inside the name survive: "style Soft
  // Glow" names it "Soft Glow". A '#' in the name is kept too.
  bool StyleName(const std::string& line, StyleDescription* out) {
    const size_t at = line.find("style") + 5;
    const size_t begin = line.find_first_not_of(" \t", at);
    // Also trims the carriage return of a CRLF line. For "style" followed by just that character,
    // begin is 5 and end is 4, which the next test reports as a missing name.
    const size_t end = line.find_last_not_of(" \t\r");
    if (begin == std::string::npos || end < begin) return Fail("style: expected a name");
    if (!out->name.empty()) return Fail("the style is named twice");
    const std::string name = line.substr(begin, end + 1 - begin);
    if (name.size() > static_cast<size_t>(kMaxStyleName))
      return Fail("style name longer than " + std::to_string(kMaxStyleName) + " bytes");
    out->name = name;
    return true;
  }

  // Records the kind on first use and refuses a different one later. Image files may repeat, up to
  // the limit ModelWord checks, while planes and blob have room for a single file.
  bool Kind(ModelPart* model, uint32_t kind) {
    if (model->kind != kModelNone && model->kind != kind)
      return Fail("image/scrambled, planes and blob exclude each other");
    if (kind != kModelFiles && model->kind == kind) return Fail("one planes or blob file per model");
    model->kind = kind;
    return true;
  }

  bool ModelWord(const std::string& word, const std::string& arg, ModelPart* model) {
    if (word == "point") {
      // The argument is one word, so the point has no blanks: "12,-3" is accepted. In "1,2,3" the
      // second part is "2,3", which ParseInt refuses.
      const size_t comma = arg.find(',');
      int32_t x = 0, y = 0;
      if (comma == std::string::npos || !ParseInt(arg.substr(0, comma), &x) ||
          !ParseInt(arg.substr(comma + 1), &y))
        return Fail("bad point \"" + arg + "\" (expected <x>,<y>)");
      model->points.push_back(KVX_Point{x, y});
      return true;
    }
    if (word == "name") {
      if (!model->name.empty()) return Fail("the model is named twice");
      if (arg.size() < static_cast<size_t>(kMinModelName) || arg.size() > static_cast<size_t>(kMaxModelName))
        return Fail("model name \"" + arg + "\" not " + std::to_string(kMinModelName) + "-" +
                    std::to_string(kMaxModelName) + " bytes long");
      model->name = arg;
      return true;
    }
    // From here on the argument is a file name; point and name have already returned.
    const std::string path = Resolve(m_base, arg);
    if (word == "planes") {
      if (!Kind(model, kModelPlanes)) return false;
      std::string why;
      return LoadGreyPlane(path, model, &why) || Fail(why);
    }
    const bool file = word == "image" || word == "scrambled";
    // Tested before the kind is set and the file read, so the message names the real cause and not
    // a file error.
    if (file && !m_effect->decoder)
      return Fail(std::string(m_effect->name) + " models are read without a decoder: use planes or blob");
    if (!Kind(model, file ? kModelFiles : kModelBlob)) return false;
    if (file && static_cast<int32_t>(model->files.size()) == kMaxModelFiles)
      return Fail("at most " + std::to_string(kMaxModelFiles) + " image files per model");
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, &bytes)) return Fail("cannot read " + path);
    // The upper limit keeps the size within the int32 count that WriteModel puts in front of the
    // data, with room for the scramble marker.
    if (bytes.empty() || bytes.size() > INT32_MAX / 2) return Fail(path + ": empty or too large");
    if (!file) {
      model->blob = std::move(bytes);
      return true;
    }
    if (word == "scrambled") {
      // Scrambled in place first, then prefixed: the marker itself has to stay in plain form, and
      // inserting it earlier would scramble it too.
      KVX_ScrambleStyleFile(bytes.data(), bytes.size());
      bytes.insert(bytes.begin(), KVX_SCRAMBLE_MARKER, KVX_SCRAMBLE_MARKER + KVX_SCRAMBLE_MARKER_BYTES);
    }
    model->files.push_back(std::move(bytes));
    return true;
  }

  std::string m_base, m_source, m_why;
  const Effect* m_effect = nullptr;
  int32_t m_line = 0;
};

// Little-endian words and padded byte runs.
class Writer {
 public:
  // Written byte by byte, lowest first, so the result does not depend on the host's byte order:
  // 0x01020304 becomes 04 03 02 01.
  void Word(uint32_t v) {
    for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Int(int32_t v) { Word(static_cast<uint32_t>(v)); }
  void Raw(const uint8_t* p, size_t n) { m_bytes.insert(m_bytes.end(), p, p + n); }
  // A run of 5 bytes gets 3 zeros, one of 8 gets none. The count written before the run is the
  // unpadded length, so a reader has to round it up to find the next word.
  void Bytes(const uint8_t* p, size_t n) {
    Raw(p, n);
    m_bytes.insert(m_bytes.end(), (4 - n % 4) % 4, 0);  // padded by the run's own length
  }
  // Moves the bytes out, so it is meant to be the last call on a writer.
  std::vector<uint8_t> Take() { return std::move(m_bytes); }

 private:
  std::vector<uint8_t> m_bytes;
};

// Points come first and do not depend on the kind, so a model may consist of points alone. With
// kModelNone nothing follows the kind word.
void WriteModel(Writer& w, const ModelPart& m) {
  w.Int(static_cast<int32_t>(m.points.size()));
  for (const KVX_Point& p : m.points) w.Int(p.x), w.Int(p.y);
  w.Word(m.kind);
  switch (m.kind) {
    case kModelPlanes:
      w.Int(kPlaneCodeGrey1);
      w.Int(m.width);
      w.Int(m.height);
      w.Int(m.pitch);
      w.Bytes(m.plane.data(), m.plane.size());  // pitch is a multiple of 4: nothing is padded
      break;
    case kModelFiles:
      w.Int(static_cast<int32_t>(m.files.size()));
      for (const std::vector<uint8_t>& f : m.files) {
        w.Int(static_cast<int32_t>(f.size()));
        w.Bytes(f.data(), f.size());
      }
      break;
    case kModelBlob:
      w.Int(static_cast<int32_t>(m.blob.size()));
      w.Bytes(m.blob.data(), m.blob.size());
      break;
    default:
      break;
  }
}

// Part order is fixed: type, status, level, model, colours, then the optional name. "teeth on 50"
// becomes the six words 4, 1, 50, 0, 0, 0, which is 24 bytes.
void WriteRecord(Writer& w, const StyleRecord& r) {
  const Effect& e = *r.effect;
  w.Word(e.type);
  w.Word(r.status);
  // An omitted level goes out as -1 for effects that have one; the others write 0.
  w.Int(e.level ? r.level : 0);
  if (e.model) {
    WriteModel(w, r.model);
  } else {
    w.Int(0);  // point count and model kind, skipped by the reader
    w.Word(kModelNone);
  }
  if (e.colours > 0) {
    // No colour given: one colour the engine merges as "keep yours".
    const std::vector<int32_t> keep{kLevelDefault};
    const std::vector<int32_t>& colours = r.colours.empty() ? keep : r.colours;
    // "foundation on 40" without a colour therefore writes a count of 1 followed by -1.
    w.Int(static_cast<int32_t>(colours.size()));
    for (int32_t c : colours) w.Int(c);
  } else {
    w.Int(0);
  }
  // The tag is left out for an unnamed model. Its length word is 3 to 31, while the word after a
  // teeth record's type is a status of 0 to 2, which keeps the two apart although both open with
  // 4.
  if (!r.model.name.empty()) {
    w.Word(kNameTag);
    w.Int(static_cast<int32_t>(r.model.name.size()));
    w.Bytes(reinterpret_cast<const uint8_t*>(r.model.name.data()), r.model.name.size());
  }
}

}  // namespace

// Clears *out first, so nothing of an earlier description is merged in. baseDir is used to find
// model files, source just to label messages.
bool ParseDescription(const std::string& text, const std::string& baseDir, const std::string& source,
                      StyleDescription* out, std::string* error) {
  *out = StyleDescription{};
  Parser parser(baseDir, source);
  return parser.Run(text, out, error);
}

std::vector<uint8_t> WriteTemplate(const StyleDescription& style) {
  Writer w;
  // The name comes before the records. Being unpadded, a name of 5 bytes puts the first record at
  // offset 13, so words in a template need not lie on 4-byte boundaries.
  if (!style.name.empty()) {
    w.Word(kRecordStyleName);
    w.Int(static_cast<int32_t>(style.name.size()));
    w.Raw(reinterpret_cast<const uint8_t*>(style.name.data()), style.name.size());  // not padded
  }
  // The teeth record goes out ahead of the others because its type word 4 is also the name tag.
  // Written first, it never follows a record whose name tag could be expected there.
  for (const StyleRecord& r : style.records)
    if (r.effect->type == kRecordTeethWhite) WriteRecord(w, r);
  // The remaining records keep the order of the description.
  for (const StyleRecord& r : style.records)
    if (r.effect->type != kRecordTeethWhite) WriteRecord(w, r);
  return w.Take();
}

}  // namespace style
