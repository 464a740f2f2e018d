// The texts of the user-interface language the camera is set to: a table from text key to
// translated text, loaded from one JSON language file per language ("<dir>/<Language>.txt", a
// UTF-8 byte-order mark and one object of strings). The language follows the platform's
// "Language" configuration, provided the product definition's "Languages" list names it.
//
// Keys may carry one leading "&": GetParsedString finds the entry without it. Texts returned
// point into the table and stay valid until the next SetLanguage; callers copy them at once.
#pragma once

#include <json/value.h>

#include <map>
#include <memory>
#include <string>

#include "app/config/ExtConfigAccess.h"
#include "app/infra/File.h"
#include "shared/base/Mutex.h"

namespace Zorvan {
namespace Manager {

class CLocales {
public:
    static CLocales* instance();
    virtual ~CLocales();

    // Reads "StringDir" (directories separated by ";", default "./web/lang"), the supported
    // languages, follows "Language" and "Country" and loads the current language. A language the
    // product definition lacks logs an error and the default (first supported) language is used.
    bool config(const Json::Value& config);
    bool SetLanguage(const char* language);
    // The text of the key (one leading "&" ignored), or the key itself.
    const char* GetParsedString(const char* key);
    // The same without the "&" rule.
    const char* LoadString(const char* key);

    static const char* translate(const char* key) { return instance()->GetParsedString(key); }
    static const char* loadString(const char* key) { return instance()->LoadString(key); }
    // Copies taken under the table's lock: safe while another thread changes the language.
    static std::string translateText(const char* key);
    static std::string loadText(const char* key);
    // The key (after one leading "&") has an entry of its own.
    static bool hasTranslation(const char* key);
    // The key when it has a translation, else the fallback.
    static const char* preferKnownKey(const char* key, const char* fallback);

private:
    CLocales();
    CLocales(const CLocales&) = delete;
    CLocales& operator=(const CLocales&) = delete;

    void onLanguage(const char* name, const std::shared_ptr<Json::Value>& config);
    void onCountry(const char* name, const std::shared_ptr<Json::Value>& config);
    void parseLanguageFiles(const uint8_t* data, uint32_t length);

    std::map<std::string, std::string> m_strings;
    Infra::CMutex m_mutex;
    Infra::CFile m_file;
    Json::Value m_supportLanguages;
    Json::Value m_cfgCountry;
    Component::TComPtr<AppIntelli::IExtConfigMgr> m_configMgr;
};

}  // namespace Manager
}  // namespace Zorvan
