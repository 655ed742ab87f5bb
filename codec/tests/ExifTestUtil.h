/*
 * Assembles Exif and JPEG input byte by byte, so that a test controls each offset and the byte
 * order. A test chains Add calls on a Tiff, lets Build lay the block out, wraps it with ExifApp1
 * and joins it with Soi and ImageTail through Cat. The bytes then go into a MemStream, or through
 * WriteFile to a path that Exiftool can read for comparison. JsonValue picks single values out of
 * that output.
 */
#pragma once
// Helpers of the Exif and JPEG metadata tests: hand-made TIFF blocks in either byte order, JPEG
// headers assembled from segments, fixture files and the exiftool oracle.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec/CodecStream.h"
#include "codec/tests/TestFiles.h"
#include "platform/Thread.h"

namespace exiftest {

using Bytes = std::vector<uint8_t>;

inline Bytes Str(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A TIFF block: IFD0, Exif, interoperability, GPS directories and IFD1, laid out one after the
// other with their data; the pointer entries are added for every non-empty sub-directory.
class Tiff {
 public:
  explicit Tiff(bool le) : le_(le) {}
  enum Dir { Ifd0, Exif, Interop, Gps, Ifd1, DirCount };

  Bytes U16(uint32_t v) const {
    return le_ ? Bytes{uint8_t(v), uint8_t(v >> 8)} : Bytes{uint8_t(v >> 8), uint8_t(v)};
  }
  Bytes U32(uint32_t v) const {
    return le_ ? Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}
               : Bytes{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  }
  Bytes Rat(uint32_t n, uint32_t d) const { return Cat({U32(n), U32(d)}); }

  // The value must already be in the block's byte order, so build it with U16, U32 or Rat of the
  // same object. The count is in elements, not bytes, and is not checked against the value.
  // Entries keep the order of the calls; they are not sorted by tag.
  Tiff& Add(Dir d, uint16_t tag, uint16_t type, uint32_t count, Bytes value) {
    dirs_[d].push_back({tag, type, count, std::move(value)});
    return *this;
  }
  Tiff& Short(Dir d, uint16_t tag, uint16_t v) { return Add(d, tag, 3, 1, U16(v)); }
  Tiff& Ascii(Dir d, uint16_t tag, const std::string& s) {
    Bytes b = Str(s);
    // The terminator is part of the count, so "abc" has count 4 and still fits inside the entry.
    b.push_back(0);
    return Add(d, tag, 2, static_cast<uint32_t>(b.size()), b);
  }
  Tiff& Rational(Dir d, uint16_t tag, uint32_t n, uint32_t den) { return Add(d, tag, 5, 1, Rat(n, den)); }

  // Works in two passes because a directory holds the offsets of later ones, which must be known
  // before it is written.
  Bytes Build() const {
    // Positions first: each directory with its data area right after it.
    size_t pos[DirCount] = {};
    size_t at = 8;
    for (int d = 0; d < DirCount; ++d) {
      const size_t n = Count(d);
      // IFD0 is laid out even when empty, since the header always points to offset 8.
      if (n == 0 && d != Ifd0) continue;
      pos[d] = at;
      // A directory is a two-byte count, 12 bytes per entry, a four-byte link and its data. IFD0
      // with a single Short thus ends at 8 + 2 + 12 + 4 = 26.
      at += 2 + 12 * n + 4 + DataSize(d);
    }
    Bytes out = Cat({Str(le_ ? "II" : "MM"), U16(42), U32(8)});
    for (int d = 0; d < DirCount; ++d) {
      if (Count(d) == 0 && d != Ifd0) continue;
      Bytes dir = U16(static_cast<uint32_t>(Count(d)));
      size_t data = pos[d] + 2 + 12 * Count(d) + 4;
      Bytes area;
      auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, const Bytes& v) {
        Bytes e = Cat({U16(tag), U16(type), U32(count)});
        // Up to four bytes sit in the entry itself, padded on the right in either byte order.
        // Longer values go to the data area, and their offset must be taken before the area grows.
        if (v.size() <= 4) {
          Bytes f = v;
          f.resize(4, 0);
          e = Cat({e, f});
        } else {
          e = Cat({e, U32(static_cast<uint32_t>(data + area.size()))});
          area.insert(area.end(), v.begin(), v.end());
        }
        dir.insert(dir.end(), e.begin(), e.end());
      };
      for (const auto& e : dirs_[d]) entry(e.tag, e.type, e.count, e.value);
      // Interop is reached through Exif, so Interop entries alone also call for an Exif directory
      // and its pointer.
      if (d == Ifd0 && (!dirs_[Exif].empty() || !dirs_[Interop].empty()))
        entry(34665, 4, 1, U32(static_cast<uint32_t>(pos[Exif])));
      if (d == Ifd0 && !dirs_[Gps].empty()) entry(34853, 4, 1, U32(static_cast<uint32_t>(pos[Gps])));
      if (d == Exif && !dirs_[Interop].empty()) entry(40965, 4, 1, U32(static_cast<uint32_t>(pos[Interop])));
      // Only IFD0 links onward, to IFD1; the other directories end with zero.
      Bytes next = U32(d == Ifd0 && !dirs_[Ifd1].empty() ? static_cast<uint32_t>(pos[Ifd1]) : 0);
      dir.insert(dir.end(), next.begin(), next.end());
      out.resize(pos[d]);
      out.insert(out.end(), dir.begin(), dir.end());
      out.insert(out.end(), area.begin(), area.end());
    }
    return out;
  }

 private:
  struct E {
    uint16_t tag, type;
    uint32_t count;
    Bytes value;
  };
  // Must count exactly the pointer entries that Build adds, or the positions from the first pass
  // no longer fit.
  size_t Count(int d) const {
    size_t n = dirs_[d].size();
    if (d == Ifd0)
      n += (dirs_[Exif].empty() && dirs_[Interop].empty() ? 0 : 1) + (dirs_[Gps].empty() ? 0 : 1);
    if (d == Exif) n += dirs_[Interop].empty() ? 0 : 1;
    return n;
  }
  size_t DataSize(int d) const {
    size_t n = 0;
    // Uses the same four-byte limit as the entry writer in Build; the two must change together.
    for (const auto& e : dirs_[d]) n += e.value.size() > 4 ? e.value.size() : 0;
    return n;
  }
  bool le_;
  std::vector<E> dirs_[DirCount];
};

// A segment: marker, big-endian length, body.
inline Bytes Segment(uint8_t marker, const Bytes& body) {
  // The length covers its own two bytes but not the marker, so a body can have at most 65533
  // bytes.
  const size_t len = body.size() + 2;
  return Cat({Bytes{0xFF, marker, uint8_t(len >> 8), uint8_t(len)}, body});
}
inline Bytes ExifApp1(const Bytes& tiff) {
  return Segment(0xE1, Cat({Str("Exif"), Bytes{0, 0}, tiff}));
}
inline Bytes XmpApp1() {
  // The explicit length 41 keeps the text after the embedded zero byte, where a plain literal
  // would end.
  return Segment(0xE1, Str(std::string("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41)));
}
inline Bytes Soi() {
  return {0xFF, 0xD8};
}
// DQT, a 24 x 16 baseline frame header, a tiny scan and EOI: enough for the header readers.
inline Bytes ImageTail(uint16_t w = 24, uint16_t h = 16) {
  Bytes dqt = Segment(0xDB, Bytes(65, 1));
  // Index 4 is the first body byte, after marker and length: it selects 8-bit table 0, leaving 64
  // quantizers of 1.
  dqt[4] = 0;
  // Height comes before width in a frame header.
  Bytes sof = Segment(0xC0, {8, uint8_t(h >> 8), uint8_t(h), uint8_t(w >> 8), uint8_t(w), 1, 1, 0x11, 0});
  Bytes sos = Segment(0xDA, {1, 1, 0, 0, 63, 0});
  return Cat({dqt, sof, sos, Bytes{0x12, 0x34, 0x56, 0xFF, 0xD9}});
}

inline std::string Fixture(const std::string& name) {
  return std::string(LUMETRIX_TESTDATA) + "/codec/exif/" + name;
}

inline Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // A file that cannot be opened gives an empty result, not an error.
  return Bytes(std::istreambuf_iterator<char>(f), {});
}
inline void WriteFile(const std::string& path, const Bytes& b) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A memory stream over an exact-size copy of the bytes (overruns are caught by the sanitizers).
class MemStream {
 public:
  explicit MemStream(const Bytes& b) : data_(b) {
    s_ = CodecStreamOpenMemory(data_.empty() ? nullptr : data_.data(), static_cast<int32_t>(data_.size()));
  }
  // The stream is closed before data_ is released; copying is off because two owners would close
  // it twice.
  ~MemStream() { CodecStreamClose(s_); }
  MemStream(const MemStream&) = delete;
  MemStream& operator=(const MemStream&) = delete;
  CodecStream* get() const { return s_; }
  const Bytes& data() const { return data_; }

 private:
  Bytes data_;
  CodecStream* s_;
};

inline std::string TempPath(const std::string& name) {
  // The process id keeps test processes running side by side from sharing a file.
  return ::testing::TempDir() + "exif-" + std::to_string(plat::CurrentProcessId()) + "-" + name;
}

inline bool HaveExiftool() {
  return std::system("exiftool -ver >/dev/null 2>&1") == 0;
}

// exiftool -n -j -G1 output for a file.
inline std::string Exiftool(const std::string& path) {
  // Group names in the keys give the "Group:Tag" form that JsonValue looks up; error text lands in
  // the same string.
  std::string cmd = "exiftool -n -j -G1 '" + path + "' 2>&1";
  return codectest::Capture(cmd);
}
// The value text of "Group:Tag" in exiftool's JSON (quotes removed), or "<absent>".
inline std::string JsonValue(const std::string& json, const std::string& key) {
  const std::string k = "\"" + key + "\": ";
  const size_t at = json.find(k);
  if (at == std::string::npos) return "<absent>";
  size_t b = at + k.size();
  // The value runs to the next comma or line end: "IFD0:Orientation": 6, gives 6.
  size_t e = json.find_first_of(",\n", b);
  std::string v = json.substr(b, e - b);
  if (v.size() >= 2 && v.front() == '"') v = v.substr(1, v.size() - 2);
  return v;
}

}  // namespace exiftest
