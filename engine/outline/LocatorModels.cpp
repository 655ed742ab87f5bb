#include "engine/outline/LocatorModels.h"

#include <vector>

#include "engine/outline/CascadeBlobGen.h"

const LocatorModels& LocatorBuiltinModels() {
  // Generated once; not trained (see the header).
  static const std::vector<uint8_t> nose = MakeFeatureCascadeBlob(NoseBlobLayout());
  static const std::vector<uint8_t> mouth = MakeFeatureCascadeBlob(MouthBlobLayout());
  static const std::vector<uint8_t> eye = MakeEyeCascadeBlob(EyeBlobLayout());
  static const LocatorModels models{nose.data(),  nose.size(), mouth.data(),
                                    mouth.size(), eye.data(),  eye.size()};
  return models;
}
