#pragma once
// The editor's document pictures as PNG files: read un-premultiplied into the editor's planes, and
// written back whole or not at all, so that a write that fails part-way (a full disk, a size limit, a
// killed program) leaves the file that was there, the input picture itself when the editor writes its
// result over it.

#include <string>

#include "tools/filterhost/FilterHost.h"

namespace filterhost {

// R, G, B planes, and a fourth (transparency) when any pixel is not opaque; false when the file is no
// PNG picture.
bool ReadPicture(const std::string& path, HostImage* image);
// Written through a temporary file beside it that replaces it once complete; false when it could not
// be written, the file at the path untouched then and no temporary file left.
bool WritePicture(const std::string& path, const HostImage& image);

}  // namespace filterhost
