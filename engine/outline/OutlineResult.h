// Result codes of the outline library: the fitting's and the key-point locator's, which share 0 and
// give 2 and 4 their own meanings (the boundaries between them map one onto the other).
#pragma once

#include <stdint.h>

enum : int32_t {
  LINETH_OK = 0,
  // The fitting (key sheet, model loaders, stages).
  LINETH_ERR_NO_MEMORY = 2,
  LINETH_ERR_MISSING = 3,  // a record or model is missing
  LINETH_ERR_CONVERT = 4,  // input the library cannot convert (format, geometry, sizes)
  LINETH_ERR_ROTATION = 5,
  // The locator and its eye-pair finder.
  LINETH_NO_MEMORY = 2,     // the outline library's out-of-memory code as the locator passes it on
  LINETH_BAD_ARGUMENT = 2,  // the locator's and the eye-pair finder's refused arguments
  LINETH_MISSING_ARGUMENT = 3,
  LINETH_LOCATOR_NO_MEMORY = 4,  // the locator's (and the eye-pair finder's) out-of-memory code
  LINETH_STOPPED = 6,            // the progress function asked to stop
};
