// The scene type of the illegal-parking business line. Of it this program holds the conversion
// of the user's per-preset snapshot configuration ("SceneSnapShotWithRule") into the snapshot rule
// records that the analyser hands to the algorithm; the road-damage line asks its scene for it.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <map>

#include "app/framework/IntelliScene.h"

namespace Zorvan {
namespace Intelli {

// One effective rule's snapshot settings as the algorithm takes them.
struct SnapShotRuleRecord {
    int32_t repeatInterval;  // seconds
    int32_t ruleType;        // the algorithm's rule type
    uint32_t pictureCount;
    uint8_t reserved0[4];
    int32_t* pictureTypes;      // pictureCount codes: 0 near (or feature), 1 far, 2 medium
    int32_t* pictureIntervals;  // pictureCount values in milliseconds
    uint8_t snapMode;
    uint8_t featureRatio;
    uint8_t sysRuleId;
    uint8_t mediumRatio;
    uint8_t reserved1[44];
};
static_assert(sizeof(SnapShotRuleRecord) == 80, "snapshot rule record");

class CTrafficIllegalScene : public IIntelliScene {
public:
    explicit CTrafficIllegalScene(IIntelliComponent* owner);
    ~CTrafficIllegalScene() override;

    bool fillDetailSceneStruct(const Json::Value& scene) override;

    // Fills records[i] (zeroed by the caller) for effective rule i from the channel's presets of
    // snapshotConfig; the picture arrays are allocated here with new[], the caller frees them.
    // False without records or without the channel's configuration or "IntelliTour".
    bool getSnapShotConfig(const Json::Value* snapshotConfig, const Json::Value& effectiveRules,
                           const std::map<uint16_t, IIntelliRule*>& ruleTable,
                           SnapShotRuleRecord* records);

    // System rule ID -> pictures of one snapshot, as the last conversion counted them.
    const std::map<uint16_t, uint32_t>& getSnapCountTable() const { return m_snapCountTable; }

private:
    std::map<uint16_t, uint32_t> m_snapCountTable;
};

}  // namespace Intelli
}  // namespace Zorvan
