#include "app/framework/ConfigToSystemSingle.h"

#include "app/analyser/Analyser.h"
#include "app/analyser/FrameworkLog.h"
#include "app/anls/VideoAnalyseRuleConfig.h"
#include "app/framework/IntelliScene.h"
#include "shared/base/Guard.h"

namespace Zorvan {
namespace Intelli {

IConfigToSystemSingle::IConfigToSystemSingle(IIntelliScene* scene)
    : m_analyser(nullptr), m_scene(scene) {}

IConfigToSystemSingle::~IConfigToSystemSingle() {}

void IConfigToSystemSingle::beforeSetScene(unsigned) {}

bool IConfigToSystemSingle::setSceneToSystem() {
    if (m_analyser == nullptr) return false;
    beforeSetScene(m_scene->getChannel());
    Infra::CGuard guard(*m_analyser);
    bool ok = m_analyser->setScene(m_scene->getStructScene());
    if (!ok) APP_ERROR("apperror setScene failed!\n");
    return ok;
}

bool IConfigToSystemSingle::setModuleToSystem() {
    if (m_analyser == nullptr) return false;
    Infra::CGuard guard(*m_analyser);
    bool result = true;
    ModuleStruct* modules = nullptr;
    uint32_t count = 0;
    m_scene->getStructModules(modules, count);
    if (modules != nullptr) result = m_analyser->setModuleConfig(count, modules);
    // A scene without modules logs the line too; only a refused array is a failure.
    if (modules == nullptr || !result) APP_ERROR("apperror setModuleConfig failed!\n");
    delete[] modules;

    ModuleExStruct* extended = nullptr;
    count = 0;
    m_scene->getStructModuleExs(extended, count);
    if (extended != nullptr) {
        result = m_analyser->setModuleConfigEx(count, extended);
        if (!result) APP_ERROR("apperror setModuleConfigEx failed!\n");
    } else {
        APP_ERROR("apperror setModuleConfigEx failed!\n");
    }
    delete[] extended;
    return result;
}

bool IConfigToSystemSingle::setRuleToSystem() {
    if (m_analyser == nullptr) return false;
    Infra::CGuard guard(*m_analyser);
    bool result = true;
    VideoAnalyseRuleConfig* rules = nullptr;
    uint32_t count = 0;
    if (m_scene->getStructRules(rules, count)) {
        result = m_analyser->setRuleConfig(count, rules);
        delete[] rules;
        if (!result) APP_ERROR("apperror setRuleConfig failed!\n");
    }
    return result;
}

bool IConfigToSystemSingle::setClassToSystem() {
    if (m_analyser == nullptr) return false;
    Infra::CGuard guard(*m_analyser);
    bool result = true;
    ClassStruct* record = nullptr;
    if (m_scene->getStructClass(record)) {
        result = m_analyser->setClass(record);
        if (!result) APP_ERROR("apperror setClass failed!\n");
    }
    delete record;
    return result;
}

bool IConfigToSystemSingle::setCalibrateAreaToSystem() {
    if (m_analyser == nullptr) return false;
    Infra::CGuard guard(*m_analyser);
    if (!m_scene->isSupportSceneCap(sceneCapCalibrateArea)) {
        APP_DEBUG("appdebug2 no setCalibrateArea\n");
        return true;
    }
    CalibrateAreaStruct* areas = nullptr;
    uint32_t count = 0;
    m_scene->getStructCalibrateArea(areas, count);
    bool result = m_analyser->setCalibrateArea(count, areas);
    m_scene->releaseStructCalibrateArea(areas, count);
    if (!result) APP_WARN("appwarn set calibrate failed!\n");
    return result;
}

bool IConfigToSystemSingle::setVideoAnalyseFormatToSystem() {
    if (m_scene == nullptr || !m_scene->isSupportSceneCap(sceneCapVideoFormat)) {
        APP_DEBUG("appdebug2 no setVideoAnalyseFormat\n");
        return true;
    }
    // The format mutex is left before the analyser lock is taken.
    VideoAnalyseFormat format = m_scene->getVideoAnalyseFormat();
    if (m_analyser == nullptr) return true;
    bool ok;
    {
        Infra::CGuard guard(*m_analyser);
        ok = m_analyser->setFormat(&format);
    }
    APP_DEBUG(
        "appdebug2 set videoAnalyseFormat, ret[%d], width[%d], height[%d], fps[%f], "
        "flip[%d], mirror[%d], rotate90[%d]\n",
        ok ? 1 : 0, format.width, format.height, static_cast<double>(format.fps), format.flip,
        format.mirror, format.rotate90);
    if (ok) return true;
    APP_WARN("appwarn set videoAnalyseFormat failed!\n");
    return false;
}

// ---- the scene's push sequence ----

bool IIntelliScene::configToSystem() {
    APP_DEBUG("appdebug2 config To System\n");
    // The token keeps deinit from dropping the analyser until the sequence ends.
    std::shared_ptr<ProtectRunning::_AutoFuncProtect> token;
    bool running = m_protectRunning.tryEnter(token);
    IAnalyser* analyser = m_pAnalyser;
    if (!running || analyser == nullptr) {
        APP_WARN("appwarn failed %p\n", static_cast<void*>(analyser));
        return false;
    }
    m_configToSystem->setAnalyser(analyser);
    m_configToSystem->setSceneToSystem();
    m_configToSystem->setModuleToSystem();
    m_configToSystem->setClassToSystem();
    m_configToSystem->setRuleToSystem();
    m_configToSystem->setCalibrateAreaToSystem();
    if (isSupportSceneCap(sceneCapVideoFormat) && updateFromExtConfig())
        m_configToSystem->setVideoAnalyseFormatToSystem();
    attachSomeConfig();
    beforeStartSetting();
    bool started = startAnalyser();
    if (!started) APP_ERROR("apperror start analyser failed!\n");
    {
        Infra::CGuard guard(*analyser);
        analyser->setModuleState(0, 0);
    }
    afterStartSetting();
    return started;
}

}  // namespace Intelli
}  // namespace Zorvan
