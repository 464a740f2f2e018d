/*
 * Translates text keys through the string table of the current language and follows changes of
 * language and country. config must run first, because it sets the search directories and the list
 * of supported languages that SetLanguage checks against. SetLanguage then replaces the table with
 * the first language file it finds, both at start and when onLanguage reports a change. The
 * lookups fall back to the key itself when there is no translation. One mutex guards the table,
 * the language list and the country value.
 */
#include "app/framework/Locales.h"

#include "app/analyser/FrameworkLog.h"
#include "app/config/AppDefinition.h"
#include "platform/path/CameraPath.h"
#include "shared/base/Guard.h"
#include "shared/base/JsonParse.h"
#include "shared/base/Log.h"

#include <json/value.h>
#include <json/writer.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace Zorvan {
namespace Manager {
namespace {

constexpr size_t kMaxPath = 260;
// One directory or several separated by semicolons, searched from left to right by SetLanguage.
char g_stringDir[kMaxPath] = "./web/lang";

std::mutex& instanceMutex() {
    static std::mutex mutex;
    return mutex;
}
// Read without the lock once made: the release store publishes the finished object.
std::atomic<CLocales*> g_instance{nullptr};

std::string styled(const Json::Value& value) {
    return Json::StyledWriter().write(value);
}

// Drops a single leading ampersand, so "&Open" is looked up as "Open". The result points into key
// and lives as long as it does; key must not be null.
const char* withoutAmpersand(const char* key) {
    return key[0] == '&' ? key + 1 : key;
}

// A language name becomes part of a file path: it names one file inside the directories.
bool plainFileName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

}  // namespace

CLocales* CLocales::instance() {
    CLocales* made = g_instance.load(std::memory_order_acquire);
    if (made == nullptr) {
        // Two threads may both have seen null above, so the pointer is tested again under the lock
        // and one object is made. The relaxed load suffices here because the mutex already orders
        // it after the other thread's store.
        std::lock_guard<std::mutex> guard(instanceMutex());
        made = g_instance.load(std::memory_order_relaxed);
        if (made == nullptr) {
            made = new CLocales;
            g_instance.store(made, std::memory_order_release);
        }
    }
    return made;
}

CLocales::CLocales() : m_configMgr(AppIntelli::getExtConfigMgr()) {}

CLocales::~CLocales() = default;

bool CLocales::config(const Json::Value& config) {
    // find takes the start and end of the name; 9 is the length of "StringDir" and has to change
    // with it.
    const Json::Value* dir =
        config.isObject() ? config.find("StringDir", "StringDir" + 9) : nullptr;
    // The size must stay below 260 to leave room for the terminator. A missing, non-text or too
    // long value selects the default directory.
    if (dir != nullptr && dir->isString() && dir->asString().size() < kMaxPath) {
        std::snprintf(g_stringDir, sizeof g_stringDir, "%s", dir->asCString());
    } else {
        if (dir != nullptr && dir->isString())
            APP_LOG(2, "apperror StringDir of %u bytes is too long, the default is used\n",
                    static_cast<unsigned>(dir->asString().size()));
        std::snprintf(g_stringDir, sizeof g_stringDir, "%s", "./web/lang");
    }

    Json::Value languages;
    Intelli::CAppDefinition::instance()->getValue("Languages", languages);
    {
        // The block ends the lock before SetLanguage below takes the same mutex. The list has to
        // be in place before onLanguage is attached, since a callback is checked against it.
        Infra::CGuard guard(m_mutex);
        m_supportLanguages = languages;
    }
    APP_LOG(4, "appinfo supportLanguages:\n%s\n", styled(languages).c_str());

    if (m_configMgr) {
        m_configMgr->attach("Language",
                            AppIntelli::IExtConfigMgr::Proc(&CLocales::onLanguage, this), this);
    } else {
        APP_LOG(2, "apperror configuration component missing, language changes are not followed\n");
    }
    Json::Value language;
    std::shared_ptr<Json::Value> current = AppIntelli::getCurrentConfig(m_configMgr, "Language");
    if (current) {
        APP_LOG(4, "appinfo current Language:%s\n", styled(*current).c_str());
        language = *current;
    } else {
        APP_LOG(2, "apperror get Language config failed\n");
    }

    bool matched = false;
    if (languages.isArray()) {
        for (const Json::Value& supported : languages) {
            // The text test keeps asCString from being called on another kind of value that
            // happens to equal a list entry.
            if (supported == language && language.isString()) {
                SetLanguage(language.asCString());
                matched = true;
                break;
            }
        }
    }
    if (!matched) {
        // Outside configuration does not end the program: the product's first language serves.
        const Json::Value fallback =
            languages.isArray() && !languages.empty() ? languages[0] : Json::Value();
        APP_LOG(2, "apperror not support %s, use default language %s\n",
                language.isString() ? language.asCString() : "",
                fallback.isString() ? fallback.asCString() : "(none)");
        if (fallback.isString()) SetLanguage(fallback.asCString());
    }

    if (m_configMgr)
        m_configMgr->attach("Country", AppIntelli::IExtConfigMgr::Proc(&CLocales::onCountry, this),
                            this);
    std::shared_ptr<Json::Value> country = AppIntelli::getCurrentConfig(m_configMgr, "Country");
    if (country) {
        Infra::CGuard guard(m_mutex);
        m_cfgCountry = *country;
    }
    return true;
}

bool CLocales::SetLanguage(const char* language) {
    if (language == nullptr) {
        APP_LOG(3, "appwarn CLocales::SetLanguage point is Invaild!\n");
        return false;
    }
    // Held during the whole load, so the lookups wait and do not see a half-filled table.
    Infra::CGuard guard(m_mutex);
    bool supported = false;
    if (m_supportLanguages.isArray())
        for (const Json::Value& item : m_supportLanguages)
            if (item.isString() && item.asString() == language) supported = true;
    if (!supported || !plainFileName(language)) {
        APP_LOG(3, "appwarn CLocales::SetLanguage don't support language '%s'!\n", language);
        return false;
    }

    std::vector<std::string> dirs;
    const std::string list = g_stringDir;
    // Splits the list at semicolons: "a;b" gives "a" and "b", and text without a semicolon gives
    // one entry.
    for (size_t start = 0;;) {
        size_t end = list.find(';', start);
        dirs.push_back(
            list.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }

    // The old strings go before the new file is known to load. After a failure the table is empty
    // and lookups return their keys.
    m_file.unload();
    m_strings.clear();
    char path[kMaxPath] = {};
    for (const std::string& dir : dirs) {
        // snprintf reports the length it wanted to write, so a result of 260 or more means the
        // path was cut and this directory is skipped.
        const int written = std::snprintf(path, sizeof path, "%s/%s.txt", dir.c_str(), language);
        if (written < 0 || static_cast<size_t>(written) >= sizeof path) {
            APP_LOG(3, "appwarn SetLanguage(%s) path in %s is too long\n", language, dir.c_str());
            continue;
        }
        APP_LOG(4, "appinfo SetLanguage(%s) load file:%s\n", language, path);
        const uint8_t* data = m_file.load(kv::cameraPath(path).c_str());
        if (data == nullptr) {
            m_file.unload();
            continue;
        }
        APP_LOG(6, "appdebug3 CLocales::SetLanguage()===============>>>%s\n", path);
        const uint32_t length = m_file.getLength();
        // The file must begin with the UTF-8 byte order mark. The length test comes first so the
        // three reads stay inside the data. A file without the mark ends the search; later
        // directories are not tried.
        if (length < 3 || data[0] != 0xEF || data[1] != 0xBB || data[2] != 0xBF) {
            APP_LOG(3, "appwarn CLocales::SetLanguage Strings File Format Error!\n");
            m_file.unload();
            m_file.close();
            return false;
        }
        // data belongs to m_file, so parsing has to finish before unload.
        parseLanguageFiles(data, length);
        m_file.unload();
        m_file.close();
        return true;
    }
    APP_LOG(3, "appwarn CLocales::SetLanguage Load Strings File %s Failed!\n", path);
    return false;
}

// Takes no lock itself; SetLanguage calls it with m_mutex held. The three mark bytes are skipped,
// so a length of 10 leaves 7 bytes of JSON, and values that are not text are ignored.
void CLocales::parseLanguageFiles(const uint8_t* data, uint32_t length) {
    if (data == nullptr) {
        APP_LOG(3, "appwarn CLocales::parseLanguageFiles buf is NULL!\n");
        return;
    }
    if (length <= 3) {
        APP_LOG(3, "appwarn CLocales::parseLanguageFiles Strings File Format Error!\n");
        return;
    }
    Json::Value root;
    std::string errors;
    const char* begin = reinterpret_cast<const char*>(data) + 3;
    if (!Infra::parseJson(begin, begin + (length - 3), root, &errors)) {
        APP_LOG(3, "appwarn CLocales::SetLanguage parse Failed,Error :%s!\n", errors.c_str());
        return;
    }
    if (!root.isObject()) return;
    for (const std::string& name : root.getMemberNames()) {
        const Json::Value& text = root[name];
        if (text.isString()) m_strings.emplace(name, text.asString());  // the first entry stays
    }
}

// A miss returns key unchanged, with its ampersand. A hit points into m_strings and is valid until
// the next SetLanguage clears it; translateText returns a copy instead.
const char* CLocales::GetParsedString(const char* key) {
    KV_ASSERT(key);
    Infra::CGuard guard(m_mutex);
    auto found = m_strings.find(withoutAmpersand(key));
    if (found != m_strings.end()) return found->second.c_str();
    APP_LOG(6, "appdebug3 load std::string '%s' failed!\n", key);
    return key;
}

// Looks the key up exactly as given, without dropping an ampersand.
const char* CLocales::LoadString(const char* key) {
    if (key == nullptr) return key;
    Infra::CGuard guard(m_mutex);
    auto found = m_strings.find(key);
    return found != m_strings.end() ? found->second.c_str() : key;
}

std::string CLocales::translateText(const char* key) {
    KV_ASSERT(key);
    CLocales* self = instance();
    Infra::CGuard guard(self->m_mutex);
    auto found = self->m_strings.find(withoutAmpersand(key));
    if (found != self->m_strings.end()) return found->second;
    APP_LOG(6, "appdebug3 load std::string '%s' failed!\n", key);
    return key;
}

// The copy is made under the lock, so it outlasts a language change. A null key gives an empty
// string.
std::string CLocales::loadText(const char* key) {
    if (key == nullptr) return std::string();
    CLocales* self = instance();
    Infra::CGuard guard(self->m_mutex);
    auto found = self->m_strings.find(key);
    return found != self->m_strings.end() ? found->second : std::string(key);
}

bool CLocales::hasTranslation(const char* key) {
    if (key == nullptr || key[0] == '\0') return false;
    const char* plain = withoutAmpersand(key);
    // Compares addresses, not text: an unknown key is expected back as the same pointer. A
    // translation that reads the same as its key therefore still counts.
    return loadString(plain) != plain;
}

const char* CLocales::preferKnownKey(const char* key, const char* fallback) {
    return hasTranslation(key) ? key : fallback;
}

void CLocales::onLanguage(const char* /*name*/, const std::shared_ptr<Json::Value>& config) {
    if (config && !config->isNull()) {
        if (config->isString())
            SetLanguage(config->asCString());
        else
            APP_LOG(3, "appwarn onLanguage language is not a text!\n");
        return;
    }
    APP_LOG(3, "appwarn onLanguage json is null!\n");
}

void CLocales::onCountry(const char* /*name*/, const std::shared_ptr<Json::Value>& config) {
    if (!config) return;
    Infra::CGuard guard(m_mutex);
    // Logs the old value, before it is replaced.
    APP_LOG(6, "appdebug1 m_cfgCountry: %s\n", styled(m_cfgCountry).c_str());
    if (*config != m_cfgCountry) m_cfgCountry = *config;
}

}  // namespace Manager
}  // namespace Zorvan
