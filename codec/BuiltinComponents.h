#pragma once
// The built-in file-format components: thin adapters that put the BMP, PNG and TIFF codec cores
// behind the framework's component slots (codec/bmp, codec/png, codec/tiff).

#include "codec/bmp/BmpComponents.h"
#include "codec/png/PngComponents.h"
#include "codec/tiff/TiffComponents.h"
