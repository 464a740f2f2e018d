#define KV_SOURCE_NAME "Src/tool/AppDefinition"

#include "app/config/AppDefinition.h"

#include "app/config/ConfigFiles.h"
#include "app/config/ConfigLog.h"
#include "app/config/JsonAccess.h"
#include "app/config/PlatformComponents.h"
#include "app/infra/ProductDefinitionMerge.h"
#include "platform/path/CameraPath.h"

#include <mutex>

namespace Zorvan {
namespace Intelli {

namespace {

std::mutex& instanceMutex() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

CAppDefinition* g_definition = nullptr;

}  // namespace

CAppDefinition* CAppDefinition::instance() {
    std::lock_guard<std::mutex> guard(instanceMutex());
    if (g_definition == nullptr) g_definition = new CAppDefinition;
    return g_definition;
}

void CAppDefinition::destroyInstance() {
    std::lock_guard<std::mutex> guard(instanceMutex());
    delete g_definition;
    g_definition = nullptr;
}

CAppDefinition::CAppDefinition() {
    CONFIG_INFO("appinfo CAppDefinition constuct\n");
    readJsonFile(kv::cameraPath("./pd/ProductDefinition").c_str(), m_pd);

    const Json::Value& multi = jsonMember(jsonMember(m_pd, "MultiVideoAnalyse"), "VideoAnalyse");
    if (jsonHas(m_pd, "MultiVideoAnalyse") && multi.isArray()) {
        for (Json::ArrayIndex i = 0; i < multi.size(); ++i)
            for (const std::string& rule : jsonMemberNames(jsonMember(multi[i], "SupportedRules")))
                m_supportedRules[i].insert(rule);
    } else if (jsonHas(m_pd, "VideoAnalyse")) {
        for (const std::string& rule :
             jsonMemberNames(jsonMember(m_pd["VideoAnalyse"], "SupportedRules")))
            m_supportedRules[0].insert(rule);
    } else {
        CONFIG_WARN("appwarn pd has no member VideoAnalyse or MultiVideoAnalyse\n");
    }

    if (readJsonFile(kv::cameraPath("./pd/MergedPD").c_str(), m_mergedPd) &&
        6 <= Infra::getLogLevel())
        CONFIG_DEBUG("appdebug1 CAppDefinition readJsonFile m_mergedPd: %s\n",
                     jsonStyled(m_mergedPd).c_str());
}

bool CAppDefinition::readJsonFile(const char* path, Json::Value& out) {
    CONFIG_DEBUG("appdebug1 CAppDefinition readJsonFile path: %s\n", path != nullptr ? path : "");
    if (path == nullptr) return false;
    if (!fileReadable(path)) {
        CONFIG_WARN("appwarn file %s isn't access\n", path);
        return false;
    }
    std::string text;
    if (!loadFile(path, text)) {
        CONFIG_WARN("appwarn file load failed\n");
        return false;
    }
    std::string errors;
    const bool ok = jsonParse(text, out, &errors);
    if (!ok) CONFIG_WARN("appwarn failed,reader.getFormatedErrorMessages=%s\n", errors.c_str());
    return ok;
}

bool CAppDefinition::getValue(const char* name, Json::Value& out) const {
    if (!jsonHas(m_pd, name)) return false;
    out = m_pd[name];
    return true;
}

bool CAppDefinition::getProductDefinitionFromRemote(const char* name, Json::Value& out) const {
    std::shared_ptr<IPdService> service = Platform::pdService();
    if (!service) {
        CONFIG_WARN("appwarn pdServicePtr is nullptr \n");
        return false;
    }
    Json::Value reply;
    if (name == nullptr || !service->getProductDefinition(name, reply)) {
        CONFIG_WARN("appwarn failed to getProductDefinition \n");
        return false;
    }
    const Json::Value& result = jsonMember(reply, "Result");
    if (reply.isNull() || (result.isBool() && !result.asBool())) {
        CONFIG_WARN("appwarn namePd is null \n");
        return false;
    }
    if (!jsonHas(reply, "PdValue")) {
        CONFIG_WARN("appwarn %s has no PdValue \n", name);
        return false;
    }
    out = reply["PdValue"];
    return true;
}

bool CAppDefinition::mergePrivatePD() {
    if (!readJsonFile(kv::cameraPath("./pd/PrivatePD").c_str(), m_privatePd)) return false;
    if (6 <= Infra::getLogLevel())
        CONFIG_DEBUG("appdebug1 CAppDefinition readJsonFile privatePD %s\n",
                     jsonStyled(m_privatePd).c_str());
    if (!m_privatePd.isObject()) return false;

    Json::Value remote(Json::objectValue);
    for (const std::string& name : m_privatePd.getMemberNames()) {
        if (name == "__DealDimension") continue;
        Json::Value item;
        if (!getProductDefinitionFromRemote(name.c_str(), item)) continue;
        remote[name] = item;
        if (6 <= Infra::getLogLevel())
            CONFIG_DEBUG("appdebug1 remotePD before merge %s: %s\n", name.c_str(),
                         jsonStyled(item).c_str());
    }
    for (const std::string& name : m_privatePd.getMemberNames())
        if (!remote.isMember(name)) m_privatePd.removeMember(name);

    Infra::mergeByDealDimension(remote, m_privatePd);

    std::shared_ptr<IPdService> service = Platform::pdService();
    for (const std::string& name : jsonMemberNames(remote)) {
        if (service) service->setProductDefinition(name, remote[name]);
        if (6 <= Infra::getLogLevel())
            CONFIG_DEBUG("appdebug1 remotePD after merge %s: %s\n", name.c_str(),
                         jsonStyled(remote[name]).c_str());
    }
    return true;
}

bool CAppDefinition::getSoftwareVersion(std::string& version) const {
    std::shared_ptr<IPdService> service = Platform::pdService();
    if (!service) return false;
    Json::Value info;
    if (!service->getVersionInfo(info)) return false;
    const Json::Value& text = jsonMember(jsonMember(info, "SoftwareVersion"), "Version");
    if (text.isString()) version = text.asString();
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
