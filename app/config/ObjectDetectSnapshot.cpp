#include "app/config/ObjectDetectSnapshot.h"

#include "app/config/ConfigLog.h"
#include "app/config/JsonAccess.h"
#include "app/config/PlatformComponents.h"

namespace Zorvan {
namespace Intelli {

INorShareCfg* createObjectDetectSnapshot() {
    return new CObjectDetectSnapshot;
}

CObjectDetectSnapshot::CObjectDetectSnapshot()
    : m_configMgr(Platform::configMgr()), m_refreshTimer("ObjectDetectSnapShotTimer") {
    // Without the configuration component the object only ever holds a null document.
    if (!m_configMgr) CONFIG_ERROR("m_pIConfigManager is null, ObjectDetectSnapshot unusable\n");
}

CObjectDetectSnapshot::~CObjectDetectSnapshot() {
    m_refreshTimer.stopAndWait();
}

void* CObjectDetectSnapshot::getInterface(int id, unsigned) {
    if (id != norShareCfgSignalId) return nullptr;
    return static_cast<NorShareCfgBaseSignal*>(this);
}

void CObjectDetectSnapshot::refresh() {
    std::shared_ptr<Json::Value> current = std::make_shared<Json::Value>();
    if (m_configMgr && !m_configMgr->get("ObjectDetectSnapshot", current)) current.reset();
    updateConfig(current ? *current : Json::Value());
}

void CObjectDetectSnapshot::onTimer(unsigned long) {
    CONFIG_INFO("CObjectDetectSnapshot::onTimer\n");
    refresh();
}

void CObjectDetectSnapshot::start() {
    CONFIG_INFO("ObjectDetectSnapshot start\n");
    refresh();
    m_refreshTimer.start(Infra::CTimer::Proc(&CObjectDetectSnapshot::onTimer, this), 2000, 0, 0,
                         60000);
    if (!m_configMgr) return;
    m_configMgr->attach("ObjectDetectSnapshot", configProc(), this);
    m_configMgr->attachVerifyProc(
        "ObjectDetectSnapshot", [this](const Json::Value& c, int& r) { onVerify(c, r); }, this);
}

void CObjectDetectSnapshot::stop() {
    if (!m_configMgr) return;
    m_configMgr->detach("ObjectDetectSnapshot", configProc(), this);
    m_configMgr->detachVerifyProc("ObjectDetectSnapshot", this);
}

AppIntelli::IExtConfigMgr::Proc CObjectDetectSnapshot::configProc() {
    return AppIntelli::IExtConfigMgr::Proc(&CObjectDetectSnapshot::onConfigChanged, this);
}

void CObjectDetectSnapshot::onConfigChanged(const char*,
                                            const std::shared_ptr<Json::Value>& config) {
    onConfig(config);
}

void CObjectDetectSnapshot::onConfig(std::shared_ptr<Json::Value> config) {
    updateConfig(config ? *config : Json::Value());
}

void CObjectDetectSnapshot::onVerify(const Json::Value& config, int& result) {
    if (!config.isArray()) {
        CONFIG_WARN("cfgObjectDetectSnapshot is not legal\n");
        result |= 0x20;
        return;
    }
    for (const Json::Value& element : config) {
        for (const std::string& name : jsonMemberNames(element)) {
            const Json::Value& separator = jsonMember(element[name], "Seperater");
            if (separator.isString() && separator.asString().size() > 1) result |= 0x20;
        }
    }
}

}  // namespace Intelli
}  // namespace Zorvan
