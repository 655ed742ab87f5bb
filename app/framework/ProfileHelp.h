#pragma once
// The settings profile: "AppConfig.set" of the program folder, read only, and the user's
// "UserConfig.set", read at start-up and written back by Save.

#include <memory>
#include <string>

#include "app/framework/IniParser.h"
#include "app/framework/Interfaces.h"

namespace MyApp {

class CProfileHelp final : public CUnknownObject<IAPPProfile> {
 public:
  CProfileHelp() = default;
  // 1, or 0 when either path is empty (nothing is made then). A read-only user configuration is
  // read but never written back (the modes without a window leave the user's settings alone).
  int32_t Init(const std::wstring& programConfig, const std::wstring& userConfig, bool readOnlyUser = false);
  // Writes the user configuration back and closes both; false when the write-back failed.
  bool Save();

  int32_t GetAppInt(const char* section, const char* key, int32_t defaultValue) override;
  int32_t GetAppString(const char* section, const char* key, const char* defaultValue,
                       std::string& value) override;
  int32_t GetUserInt(const char* section, const char* key, int32_t defaultValue) override;
  int32_t GetUserString(const char* section, const char* key, const char* defaultValue,
                        std::string& value) override;
  int32_t SetUserInt(const char* section, const char* key, int32_t value) override;
  int32_t SetUserString(const char* section, const char* key, const char* value) override;
  bool FlushUser() override;

 protected:
  HRESULT InternalQueryInterface(REFIID iid, void** out) override;

 private:
  ~CProfileHelp() override { Save(); }
  std::unique_ptr<CMyIniParser> m_program;
  std::unique_ptr<CMyIniParser> m_user;
};

}  // namespace MyApp
