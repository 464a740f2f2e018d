#include "app/config/IntelliConfigTool.h"

#include "app/config/ConfigFiles.h"
#include "app/config/ConfigLog.h"
#include "app/config/JsonAccess.h"
#include "app/config/PlatformComponents.h"
#include "app/infra/File.h"
#include "platform/path/CameraPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace Zorvan {

using namespace Intelli;

namespace {
// The program's brand word in the path of the last-defaults file.
const char kBrandWord[] = "Trovix";
}  // namespace

namespace {
std::mutex& instanceMutex() {
    static std::mutex mutex;
    return mutex;
}
CIntelliConfigTool* g_tool = nullptr;
}  // namespace

CIntelliConfigTool* CIntelliConfigTool::instance() {
    std::lock_guard<std::mutex> guard(instanceMutex());
    if (g_tool == nullptr) g_tool = new CIntelliConfigTool;  // lives to the end of the process
    return g_tool;
}

void CIntelliConfigTool::destroyInstance() {
    std::lock_guard<std::mutex> guard(instanceMutex());
    delete g_tool;
    g_tool = nullptr;
}

CIntelliConfigTool::CIntelliConfigTool() : m_configMgr(Platform::configMgr()) {}

std::string CIntelliConfigTool::lastConfigPath() {
    std::string dir = "/mnt/appdata/";
    if (kBrandWord[0] != 0) {
        dir += kBrandWord;
        const std::string resolved = kv::cameraPath(dir);
        if (!isDirectory(resolved)) {
            // A fresh partition may lack "/mnt/appdata" itself.
            const std::string parent = kv::cameraPath("/mnt/appdata");
            if (!isDirectory(parent)) Infra::CFile::makeDirectories(parent.c_str());
            ::mkdir(resolved.c_str(), 0777);
        }
        dir += "/";
    }
    return kv::cameraPath(dir + "lastConfig");
}

bool CIntelliConfigTool::getCustomConfig(const char* name, Json::Value& out) {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_customConfig.isNull()) {
        std::string text;
        if (!loadFile(kv::cameraPath("./pd/CustomConfig"), text)) {
            CONFIG_ERROR("apperror getCustomConfig file load failed\n");
        } else {
            Json::Value parsed;
            if (jsonParse(text, parsed, nullptr))
                m_customConfig = parsed;
            else
                CONFIG_WARN("appwarn parse %s failed\n", text.c_str());
        }
    }
    if (name == nullptr || !jsonHas(m_customConfig, name)) return false;
    out = m_customConfig[name];
    return true;
}

bool CIntelliConfigTool::readConfigFromFile(const std::string& path, const char* name,
                                            Json::Value& out) {
    if (!fileExists(path)) {
        CONFIG_WARN("access file failed: %s\n", path.c_str());
        return false;
    }
    std::string text;
    if (!loadFile(path, text)) {
        CONFIG_ERROR("apperror read config failed, load failed: %s\n", path.c_str());
        return false;
    }
    Json::Value document;
    if (!jsonParse(text, document, nullptr)) {
        CONFIG_WARN("appwarn read config failed, parse failed: path[%s]\n", path.c_str());
        return false;
    }
    if (name == nullptr || *name == 0) {
        out = document;
        return true;
    }
    if (!jsonHas(document, name)) return false;
    out = document[name];
    return true;
}

bool CIntelliConfigTool::writeConfigFromFile(const std::string& path, const char* name,
                                             const Json::Value& value) {
    Json::Value document;
    if (!readConfigFromFile(path, nullptr, document)) document = Json::Value();
    if (name == nullptr || *name == 0) {
        document = value;
    } else if (Json::Value* member = jsonMakeMember(document, name)) {
        *member = value;
    } else {
        // The file held something other than an object: start it again as one.
        document = Json::Value(Json::objectValue);
        document[name] = value;
    }
    const std::string text = jsonStyled(document);
    // Written beside the file and renamed over it, so a power loss never leaves half a file.
    const std::string temporary = path + ".tmp";
    long written = 0;
    if (!storeFile(temporary, text, &written)) {
        if (written == 0 && !fileExists(temporary)) {
            CONFIG_WARN("open file failed: %s\n", path.c_str());
        } else {
            CONFIG_ERROR("apperror write file go wrong: write len[%ld], str len[%zu], path[%s]\n",
                         written, text.size(), path.c_str());
        }
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        CONFIG_WARN("open file failed: %s\n", path.c_str());
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

void CIntelliConfigTool::layOver(Json::Value& target, const Json::Value& source) {
    if (source.isArray() && !source.empty()) {
        if (!target.isArray()) target = Json::Value(Json::arrayValue);
        for (Json::ArrayIndex i = 0; i < source.size(); ++i) layOver(target[i], source[i]);
    } else if (source.isArray()) {
        if (target.isNull()) target = Json::Value(Json::arrayValue);
    } else if (source.isObject()) {
        if (!target.isObject()) target = Json::Value(Json::objectValue);
        for (const std::string& name : source.getMemberNames()) layOver(target[name], source[name]);
    } else {
        target = source;
    }
}

bool CIntelliConfigTool::XorReplaceConfig(Json::Value& current, const Json::Value& def,
                                          Json::Value& last, bool& defaultChanged,
                                          bool& changed) const {
    auto reset = [&] {
        current = def;
        last = def;
        defaultChanged = true;
        changed = true;
    };
    if (def.type() != last.type()) {
        if (def.isNull()) {
            CONFIG_WARN("%s:%d default config is nullValue.\n", __FILE__, __LINE__);
            return !current.isNull();
        }
        if (!(def.type() == Json::uintValue && last.type() == Json::intValue)) reset();
    } else if (current.isNull()) {
        if (def != last) reset();
    } else if (def.isArray()) {
        if (def.size() != last.size()) {
            reset();
        } else if (current.isArray()) {
            Json::ArrayIndex i = 0;
            for (Json::ArrayIndex j = 0; j < def.size(); ++j) {
                if (XorReplaceConfig(current[i], def[j], last[j], defaultChanged, changed)) ++i;
            }
            if (i < def.size()) current.resize(i);
        } else {
            reset();  // the user's value has another shape than the default: take the default
        }
    } else if (def.isObject()) {
        if (current.isObject()) {
            for (const std::string& name : def.getMemberNames()) {
                Json::Value& lastMember = last[name];
                if (!XorReplaceConfig(current[name], def[name], lastMember, defaultChanged,
                                      changed))
                    current.removeMember(name);
            }
            if (current.empty()) current = Json::Value();
        } else {
            reset();
        }
    }
    if (!current.isNull()) return true;
    if (def.isNull()) return true;
    return last.isNull();
}

bool CIntelliConfigTool::setDefault(const char* name, Json::Value& defaultValue,
                                    const ReplaceProc* proc, bool layOverPlatformValue) {
    if (name == nullptr || *name == 0) {
        CONFIG_ERROR("apperror %s:%d setDefault error with name is null or empty.\n", __FILE__,
                     __LINE__);
        return false;
    }
    Json::Value custom;
    getCustomConfig(name, custom);

    // Resolved at each call, so that a change of the camera root is followed.
    const std::string path = lastConfigPath();
    Json::Value lastDefault;
    const bool bReadSuccess = readConfigFromFile(path, name, lastDefault);

    std::shared_ptr<Json::Value> platformConfig = std::make_shared<Json::Value>();
    if (m_configMgr && !m_configMgr->get(name, platformConfig)) platformConfig.reset();
    Json::Value current = platformConfig ? *platformConfig : Json::Value();

    if (!custom.isNull()) layOver(defaultValue, custom);

    bool defaultChanged = false;
    bool changed = false;
    bool ok;
    if (proc == nullptr || !*proc) {
        CONFIG_DEBUG("appdebug1 proc is empty,use default XorReplaceConfig\n");
        ok = XorReplaceConfig(current, defaultValue, lastDefault, defaultChanged, changed);
    } else {
        ok = (*proc)(current, defaultValue, lastDefault, defaultChanged, changed);
    }
    if (!ok) CONFIG_WARN("appwarn setDefault::setDefault replaceProc faild, name:%s\n", name);

    if (layOverPlatformValue) {
        Json::Value platformValue;
        if (m_configMgr) m_configMgr->getConfigValue(name, platformValue);
        layOver(platformValue, defaultValue);
        defaultValue = platformValue;
    }
    CONFIG_INFO("appinfo setDefaultAndConfig,defaultChanged[%d], changed[%d], bReadSuccess[%d]\n",
                defaultChanged, changed, bReadSuccess);
    if (m_configMgr)
        m_configMgr->setDefaultAndConfig(name, defaultValue,
                                         bReadSuccess && changed ? current : Json::Value());
    if (defaultChanged || !bReadSuccess) {
        // The file is rewritten whole (written aside and renamed, so readers see either
        // version); registrations from other threads must not lose each other's members.
        std::lock_guard<std::mutex> fileGuard(m_fileMutex);
        writeConfigFromFile(path, name, defaultValue);
    }
    return true;
}

int CIntelliConfigTool::getChannelCount() {
    if (!m_configMgr) return 0;
    std::shared_ptr<Json::Value> encode = std::make_shared<Json::Value>();
    if (!m_configMgr->get("Encode", encode) || !encode) return 0;
    return encode->isArray() ? static_cast<int>(encode->size()) : 0;
}

}  // namespace Zorvan
