/*
 * Serves settings from two ini parsers, one for the program and one for the user. Init creates
 * both and Save closes and drops them; outside that span getters give the caller's default and
 * setters return 0. Only the user's parser is ever written through this class.
 */
#include "app/framework/ProfileHelp.h"

#include "platform/File.h"

namespace MyApp {

int32_t CProfileHelp::Init(const std::wstring& programConfig, const std::wstring& userConfig,
                           bool readOnlyUser) {
  if (programConfig.empty() || userConfig.empty()) return 0;
  m_program = std::make_unique<CMyIniParser>(true);
  m_program->Load(programConfig);
  if (!readOnlyUser) {
    // The temporary file of a write-back that a killed run left behind.
    const size_t slash = userConfig.rfind(L'/');
    // Done before loading, and skipped for a read-only user so that the folder is left untouched.
    // For "/home/a/UserConfig.set" the folder passed is "/home/a"; a path without a slash skips
    // the step.
    if (slash != std::wstring::npos) plat::RemoveAtomicWriteLeftovers(userConfig.substr(0, slash));
  }
  m_user = std::make_unique<CMyIniParser>(readOnlyUser);
  m_user->Load(userConfig);
  return 1;
}

bool CProfileHelp::Save() {
  bool ok = true;
  if (m_program) m_program->Close();
  // The result reflects the user file alone. Both parsers are gone afterwards, so a second call,
  // such as the destructor's, does nothing and returns true.
  if (m_user) ok = m_user->Close();
  m_program.reset();
  m_user.reset();
  return ok;
}

HRESULT CProfileHelp::InternalQueryInterface(REFIID iid, void** out) {
  if (!out) return E_FAIL;
  if (iid == IID_IUnknown || iid == IID_IAPPProfile) {
    // Converted to the interface type before it becomes a void pointer, because the caller casts
    // it straight back to that interface. The caller owns the reference added here.
    IAPPProfile* self = this;
    *out = self;
    AddRef();
    return S_OK;
  }
  return E_FAIL;
}

namespace {
int32_t StringFrom(const CMyIniParser* p, const char* section, const char* key, const char* def,
                   std::string& value) {
  // A null default counts as empty text. The return value is the length in bytes, so a stored "en"
  // gives 2, while 0 means either not found or found empty.
  value = def ? def : "";
  if (!p || !p->GetString(section, key, def, value)) return 0;
  return static_cast<int32_t>(value.size());
}
}  // namespace

int32_t CProfileHelp::GetAppInt(const char* section, const char* key, int32_t defaultValue) {
  return m_program ? m_program->GetInt(section, key, defaultValue) : defaultValue;
}
int32_t CProfileHelp::GetAppString(const char* section, const char* key, const char* defaultValue,
                                   std::string& value) {
  return StringFrom(m_program.get(), section, key, defaultValue, value);
}
int32_t CProfileHelp::GetUserInt(const char* section, const char* key, int32_t defaultValue) {
  return m_user ? m_user->GetInt(section, key, defaultValue) : defaultValue;
}
int32_t CProfileHelp::GetUserString(const char* section, const char* key, const char* defaultValue,
                                    std::string& value) {
  return StringFrom(m_user.get(), section, key, defaultValue, value);
}
int32_t CProfileHelp::SetUserInt(const char* section, const char* key, int32_t value) {
  return m_user ? m_user->SetInt(section, key, value) : 0;
}
int32_t CProfileHelp::SetUserString(const char* section, const char* key, const char* value) {
  return m_user ? m_user->SetString(section, key, value) : 0;
}
bool CProfileHelp::FlushUser() {
  // With no user parser there is nothing to write, which counts as success.
  return !m_user || m_user->Flush();
}

}  // namespace MyApp
