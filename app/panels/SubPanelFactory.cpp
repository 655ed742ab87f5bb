// The creators of the sub-panels of this folder's own files.

#include "app/panels/CustomPanel.h"

namespace MyApp {

SubPanelCreator CoreSubPanelCreator(int32_t /*id*/) {
  return nullptr;
}

}  // namespace MyApp
