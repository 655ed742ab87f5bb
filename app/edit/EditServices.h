#pragma once
// The edit side's place in the application framework: the edit processor and the edit resource
// loader, started and stopped with the program.

#include "app/edit/EditProcessorMgr.h"
#include "app/edit/EditResLoader.h"
#include "app/framework/FrameworkServices.h"

namespace MyApp {

class IEditProcessorService : public IFrameworkService {
 public:
  virtual CEditProcessorMgr* GetEditProcessor() = 0;  // no reference added
};

class IEditResLoaderService : public IFrameworkService {
 public:
  virtual CLumetrixEditResLoader* GetEditResLoader() = 0;  // no reference added
};

// Registers both with the framework (call before it starts).
void RegisterEditServices();

}  // namespace MyApp
