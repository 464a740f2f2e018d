#include "app/business/flowstat/ParkingFlowStat.h"

#include "app/business/flowstat/StatCommon.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "app/analyser/FrameworkLog.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/config/PlatformComponents.h"
#include "app/framework/Locales.h"
#include "platform/components/ExtConfigMgr.h"
#include "platform/components/PlatformInterfaces.h"

namespace Zorvan {
namespace Intelli {

namespace {

const int kParkingOsdKind = 5;
const int kChannels = 16;

class CFlowStatFactory : public Component::TLocalFactory<IFlowStat::IFactory> {
public:
    IFlowStat* create() override { return CFlowStat::instance(); }
};

}  // namespace

void registerFlowStatFactory() {
    static std::mutex mutex;
    std::lock_guard<std::mutex> guard(mutex);
    static CFlowStatFactory* factory = nullptr;
    if (factory == nullptr) factory = new CFlowStatFactory;  // process lifetime
}

// ---- one parking channel ------------------------------------------------------------------------

CIntelliParkingFlowStat* CIntelliParkingFlowStat::instance(int channel) {
    if (channel < 0 || channel >= kChannels) return nullptr;
    static std::mutex mutex;
    static std::array<CIntelliParkingFlowStat*, kChannels> objects{};
    std::lock_guard<std::mutex> guard(mutex);
    if (objects[channel] == nullptr) {
        objects[channel] = new CIntelliParkingFlowStat(channel, nullptr);  // process lifetime
        APP_INFO("%s[%d][%s] %p.\n", __FILE__, __LINE__, __func__,
                 static_cast<void*>(objects[channel]));
    }
    return objects[channel];
}

CIntelliParkingFlowStat::CIntelliParkingFlowStat(int channel, Clock clock, bool useTimer)
    : m_channel(channel),
      m_clock(clock ? std::move(clock) : Clock(&localClockSeconds)),
      m_refresh(false),
      m_titles(Json::arrayValue),
      m_useTimer(useTimer),
      m_timerOn(false),
      m_timer("NoNamed"),
      // Known before the configuration below can start the timer, whose thread reads it.
      m_lastDay(static_cast<int>(m_clock() / 86400)),
      m_totalNum(0),
      m_totalRemainNum(0),
      m_curScene(0) {
    APP_INFO("CIntelliParkingFlowStat::CIntelliParkingFlowStat\n");
    m_configMgr = Platform::configMgr();
    if (!m_configMgr) APP_WARN("m_configMgr is NULL\n");
    if (m_configMgr) {
        m_configMgr->attach(
            "VideoWidget",
            AppIntelli::IExtConfigMgr::Proc(&CIntelliParkingFlowStat::onConfigVideoWidget, this),
            this);
        m_configMgr->attach("VideoAnalyseGlobal",
                            AppIntelli::IExtConfigMgr::Proc(
                                &CIntelliParkingFlowStat::onConfigVideoAnalyseGlobal, this),
                            this);
        Json::Value widget;
        currentConfig(*m_configMgr, "VideoWidget", widget);
        onConfigVideoWidget("VideoWidget", std::make_shared<Json::Value>(widget));
        Json::Value global;
        if (currentConfig(*m_configMgr, "VideoAnalyseGlobal", global))
            onConfigVideoAnalyseGlobal("VideoAnalyseGlobal", std::make_shared<Json::Value>(global));
    }
}

CIntelliParkingFlowStat::~CIntelliParkingFlowStat() {
    if (m_configMgr) {
        m_configMgr->detach(
            "VideoWidget",
            AppIntelli::IExtConfigMgr::Proc(&CIntelliParkingFlowStat::onConfigVideoWidget, this),
            this);
        m_configMgr->detach("VideoAnalyseGlobal",
                            AppIntelli::IExtConfigMgr::Proc(
                                &CIntelliParkingFlowStat::onConfigVideoAnalyseGlobal, this),
                            this);
    }
    m_timer.StopAndWait();
}

Json::Value CIntelliParkingFlowStat::title() {
    std::lock_guard<std::mutex> guard(m_configMutex);
    return jsonElement(m_titles, static_cast<Json::ArrayIndex>(m_channel));
}

bool CIntelliParkingFlowStat::osdEnable() {
    return jsonBool(jsonMember(title(), "EncodeBlend"));
}

void CIntelliParkingFlowStat::onConfigVideoWidget(const char*,
                                                  const std::shared_ptr<Json::Value>& config) {
    {
        std::lock_guard<std::mutex> guard(m_configMutex);
        m_titles = Json::Value(Json::arrayValue);
        const Json::Value& doc = config ? *config : Json::Value::nullSingleton();
        for (Json::ArrayIndex i = 0; doc.isArray() && i < doc.size() && i < kChannels; ++i)
            m_titles[i] = jsonMember(doc[i], "ParkingFlowTitle");
    }
    std::lock_guard<std::mutex> guard(m_flagMutex);
    m_refresh = true;
    updateAllScenesOsd(false);
}

void CIntelliParkingFlowStat::onConfigVideoAnalyseGlobal(
    const char*, const std::shared_ptr<Json::Value>& config) {
    const Json::Value& doc = config ? *config : Json::Value::nullSingleton();
    const Json::Value& scene =
        jsonMember(jsonElement(doc, static_cast<Json::ArrayIndex>(m_channel)), "Scene");
    bool parking = false;
    for (const Json::Value& type : jsonMember(scene, "TypeList")) {
        const std::string name = jsonText(type);
        parking = parking || name == "IntelliParking" || name == "ParkingSpace";
    }
    const std::string type = jsonText(jsonMember(scene, "Type"));
    parking = parking || type == "IntelliParking" || type == "ParkingSpace";
    m_curScene = parking ? 1 : 0;
    APP_INFO("m_curScene = %d.\n", m_curScene.load());
    {
        std::lock_guard<std::mutex> guard(m_flagMutex);
        m_refresh = true;
    }
    if (m_curScene == 1) {
        updateAllScenesOsd(false);
        startTimer();
    } else {
        if (m_timerOn.exchange(false)) {
            if (m_useTimer) m_timer.Stop();
            APP_INFO("%s[%d]  StopTimer\n", __FILE__, __LINE__);
        }
        updateAllScenesOsd(true);
    }
}

void CIntelliParkingFlowStat::startTimer() {
    APP_DEBUG("%s[%d] Will StartTimer\n", __FILE__, __LINE__);
    if (m_timerOn.exchange(true)) return;
    if (m_useTimer) m_timer.Start(&CIntelliParkingFlowStat::onTimer, this, 0, 2000, 0, 60000);
    APP_INFO("%s[%d] StartTimer\n", __FILE__, __LINE__);
}

void CIntelliParkingFlowStat::onTimer(unsigned long) {
    APP_DEBUG("CIntelliParkingFlowStat::onTimer .\n");
    const int today = static_cast<int>(m_clock() / 86400);
    if (today != m_lastDay) {
        {
            std::lock_guard<std::mutex> guard(m_countMutex);
            m_totalNum = 0;
            m_totalRemainNum = 0;
        }
        std::lock_guard<std::mutex> guard(m_flagMutex);
        m_refresh = true;
    }
    m_lastDay = today;
    bool refresh;
    {
        std::lock_guard<std::mutex> guard(m_flagMutex);
        refresh = m_refresh;
        m_refresh = false;
    }
    // The overlay is sent outside the flag lock.
    if (refresh) setOsd();
}

bool CIntelliParkingFlowStat::changeFlowStat(const FlowStatChange& change) {
    {
        std::lock_guard<std::mutex> guard(m_countMutex);
        m_totalNum = change.counts & 0xffff;
        m_totalRemainNum = change.counts >> 16;
        APP_INFO("changeFlowStat totalNum = %d, totalRemainNum = %d.\n",
                 static_cast<int>(m_totalNum), static_cast<int>(m_totalRemainNum));
    }
    if (osdEnable()) {
        std::lock_guard<std::mutex> guard(m_flagMutex);
        m_refresh = true;
    }
    startTimer();
    return true;
}

std::string CIntelliParkingFlowStat::getParkingFlowStatTitleString() {
    const Json::Value element = title();
    if (!jsonBool(jsonMember(element, "EncodeBlend"))) {
        APP_DEBUG("CIntelliParkingFlowStat::getParkingFlowStatTitleString EncodeBlend=false\n");
        return std::string();
    }
    uint32_t total, remain;
    {
        std::lock_guard<std::mutex> guard(m_countMutex);
        total = m_totalNum;
        remain = m_totalRemainNum;
    }
    std::string text;
    char piece[128];  // each part at most 128 bytes
    if (jsonBool(jsonMember(element, "ShowTotalNum"))) {
        std::snprintf(piece, sizeof piece, "%s: %u|", Manager::CLocales::translate("&com.CarNum"),
                      total);
        text += piece;
    }
    if (jsonBool(jsonMember(element, "ShowRemainderNum"))) {
        std::snprintf(piece, sizeof piece, "%s: %u|",
                      Manager::CLocales::translate("&RemainingParkSpace"), remain);
        text += piece;
    }
    if (!text.empty()) text.pop_back();
    APP_DEBUG("ret = %s.\n", text.c_str());
    return text;
}

void CIntelliParkingFlowStat::setOsd() {
    const std::string text = getParkingFlowStatTitleString();
    APP_DEBUG("appdebug3 titles:%s\n", text.c_str());
    {
        std::lock_guard<std::mutex> guard(m_textMutex);
        if (text == m_lastText) {
            APP_DEBUG("appdebug3 osd text equal %s\n", text.c_str());
            return;
        }
        m_lastText = text;
    }
    sendOverlayText(static_cast<unsigned>(m_channel), kParkingOsdKind, title(), text);
}

void CIntelliParkingFlowStat::updateAllScenesOsd(bool remove) {
    {
        std::lock_guard<std::mutex> guard(m_textMutex);
        m_lastText.clear();
    }
    APP_DEBUG("appdebug3 updateAllScenesOsd enter:%d\n", remove ? 1 : 0);
    const bool enabled = osdEnable();
    if (!remove && m_curScene == 1 && enabled) {
        setOsd();
        return;
    }
    // Removing the overlay is setting its text empty.
    sendOverlayText(static_cast<unsigned>(m_channel), kParkingOsdKind, Json::Value(),
                    std::string());
    APP_DEBUG("appdebug3 updateAllScenesOsd leave : %d, sceneType : %d , osd enable : %d\n",
              remove ? 1 : 0, m_curScene.load(), enabled ? 1 : 0);
}

// ---- the service --------------------------------------------------------------------------------

CFlowStat* CFlowStat::instance() {
    static std::mutex mutex;
    static CFlowStat* object = nullptr;
    std::lock_guard<std::mutex> guard(mutex);
    if (object == nullptr) {
        object = new CFlowStat;  // process lifetime
        APP_INFO("%s[%d][%s] %p.\n", __FILE__, __LINE__, __func__, static_cast<void*>(object));
    }
    return object;
}

CFlowStat::CFlowStat() : m_supported(false) {
    Json::Value parking;
    CAppDefinition::instance()->getValue("IntelliParkingFlowStat", parking);
    m_supported = jsonBool(jsonMember(parking, "SupportDetection"));
    if (!m_supported) return;
    const int channels = Platform::videoChannelCount();
    for (int i = 0; i < channels && i < kChannels; ++i) CIntelliParkingFlowStat::instance(i);
}

Infra::CVersion CFlowStat::getVersion() {
    return Infra::CVersion("Intelli::CFlowStat", 1, 0, 0, "", __DATE__);
}

bool CFlowStat::queryFlowStat(const Json::Value& info, FlowStatQueryResult& result) {
    if (jsonText(jsonMember(info, "class")) != "IntelliParking" || !m_supported) return false;
    const Json::Value& channel = jsonMember(info, "channel");
    if (!channel.isInt() || CIntelliParkingFlowStat::instance(channel.asInt()) == nullptr)
        return false;
    std::memset(result.bytes, 0, sizeof result.bytes);
    result.bytes[0] = 3;
    return true;
}

bool CFlowStat::changeFlowStat(const FlowStatChange& change) {
    if (change.type != 1) return false;
    if (!m_supported) return false;
    CIntelliParkingFlowStat* channel = CIntelliParkingFlowStat::instance(change.channel);
    if (channel != nullptr) channel->changeFlowStat(change);
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
