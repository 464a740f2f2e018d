/*
 * Tells the analyser whether this business is running, through the first byte of a global record.
 * The running mark follows the base class's start and every configuration update; the stopped mark
 * goes out before the base class stops.
 */
#include "app/business/numberstat/NumberStatBusiness.h"

#include <cstring>

#include "app/analyser/Analyser.h"
#include "app/framework/AnalyserAdapter.h"

namespace Zorvan {
namespace Intelli {

CNumberStatBusiness::CNumberStatBusiness(int channel, const std::string& sceneTypeName)
    : CIntelliBasicBusiness(channel, sceneTypeName) {}

CNumberStatBusiness::~CNumberStatBusiness() {}

void CNumberStatBusiness::updateConfig(const Json::Value& config) {
    CIntelliBasicBusiness::updateConfig(config);
    setGlobalSetting(numberStatGlobalRunning);
}

bool CNumberStatBusiness::start() {
    CIntelliBasicBusiness::start();
    setGlobalSetting(numberStatGlobalRunning);
    return true;
}

void CNumberStatBusiness::stop() {
    setGlobalSetting(numberStatGlobalStopped);
    CIntelliBasicBusiness::stop();
}

void CNumberStatBusiness::setGlobalSetting(uint8_t value) {
    CAnalyserAdapter* adapter = getAnalyserAdapter();
    // Without an adapter or analyser the mark is skipped silently, and start() still returns true.
    if (adapter == nullptr) return;
    IAnalyser* analyser = adapter->getAnalyser();
    if (analyser == nullptr) return;
    uint8_t record[numberStatGlobalSize];
    std::memset(record, 0, sizeof record);
    record[0] = value;
    analyser->setVideoAnalyseGlobal(record);
    // Each analyser obtained must be handed back.
    adapter->releaseAnalyser(analyser);
}

}  // namespace Intelli
}  // namespace Zorvan
