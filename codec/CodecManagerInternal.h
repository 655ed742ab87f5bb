#pragma once
// Internal to the codec framework: manager operations that no public caller needs.

#include <cstdint>

#include "codec/CodecManager.h"

namespace codec_detail {

// Adds a service entry (the data is copied; size 0 keeps the pointer as it is).
CodecStatus ManagerAddService(CodecManager* manager, uint32_t id, const void* data, int32_t size);

// Withdraws every registration whose factory satisfies the predicate; the number withdrawn.
int32_t ManagerWithdraw(CodecManager* manager,
                        bool (*predicate)(CodecComponentFactory factory, void* context), void* context);

}  // namespace codec_detail
