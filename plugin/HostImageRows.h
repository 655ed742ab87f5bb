#pragma once
// The host image crossing the exchange record inside the plug-in edition: the record's rows made into
// the edition's working images (a 40-byte bitmap header followed by top-down B, G, R rows padded to 4
// bytes, in a CImageData), and a result image copied back into the record for the filter module.

#include "foundation/ImageData.h"
#include "plugin/PluginExchangeRecord.h"

namespace MyApp {

// The host's screen rendering (bottom-up B, G, R display rows) as a top-down working image. The display
// rows are freed and displayRows set to null as soon as they are copied (displayBytes keeps its value).
// E_FAIL without a record, an out pointer or rows, for a stride shorter than a row of pixels, or for
// rows (stride times height) that run past the block the record's byte count gives; E_OUTOFMEMORY
// when the image cannot be allocated (also first, whatever the rows, for one too large for its 32-bit
// byte count).
HRESULT LoadOriginalImgFromPS(PluginExchangeRecord* record, CImageData** out);

// The document's own pixels (source rows R, G, B) as a working image; the source rows stay as they are.
// E_FAIL and E_OUTOFMEMORY as above.
HRESULT LoadOrgImageDataFromPSIndata(const PluginExchangeRecord* record, CImageData** out);

// Copies a working image's rows into a new block of the shared heap and describes it in the record's
// result fields. E_FAIL for a missing record or image, or an image whose block does not hold its rows;
// E_OUTOFMEMORY (the record untouched) when the block cannot be had.
HRESULT CopyResultToHostRecord(const CImageData* image, PluginExchangeRecord* record);

}  // namespace MyApp
