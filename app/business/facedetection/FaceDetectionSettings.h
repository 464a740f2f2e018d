// What the face detection line hands to the analyser and to the application adapter: its two
// bytes of the face snapshot strategy, the face part of the algorithm scene record, the face
// beautification record and the snapshot scene mode. The scene applies them at its start and
// on every strategy change.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <functional>

#include "app/config/FaceSnapShot.h"
#include "platform/components/PlatformInterfaces.h"

namespace Zorvan {
namespace Intelli {

// The product definition's "FaceDetection": "MaxCutoutFaceNum" (integer) and
// "PrivacyMaskSupport" (bool).
struct FaceDetectionProduct {
    uint32_t maxCutoutFaceNum = 0;
    bool privacyMaskSupport = false;
    static FaceDetectionProduct read();
    static FaceDetectionProduct from(const Json::Value& faceDetection);
};

// Byte 0 (maximum cut-out faces, when that is not 0) and byte 3 (snapshot off unless the first
// rule's "EventHandler"."SnapshotEnable" is true) of the 256-byte strategy; without a rule list
// (null, empty, or a null first rule) the strategy passes unchanged.
void applyFaceSnapStrategy(uint8_t strategy[256], const Json::Value& rules,
                           uint32_t maxCutoutFaceNum);

// Bytes 40 (1), 44 (the roll) and, with privacy masking supported, 48 (enable) and 52 (the
// object-type bit mask) of the 216-byte algorithm scene record, from the scene configuration's
// "Scene" object; roll carries the face roll between calls.
void fillFaceSceneDetail(const Json::Value& scene, uint8_t record[216], bool privacyMaskSupport,
                         int8_t& roll);

// The 16-byte face beautification record of "FaceBeautification" (size 16 first).
void makeFaceBeautification(const Json::Value& beautification, uint8_t record[16]);

// The snapshot scene mode: 0 none, 2 face scene ("SnapSceneType" "Face" of the first module),
// 4 beautification on. beautify is set when the first "FaceDetection" rule's
// "FaceBeautification"."Enable" is a bool (the record is then sent).
// ruleType: the rule "Type" whose "Config" holds the beautification.
int faceSnapSceneMode(const Json::Value& modules, const Json::Value& rules, bool& beautify,
                      Json::Value& beautification, const char* ruleType = "FaceDetection");

// The object-type bit mask of a "PrivacyMaskTypes" list (unknown names skipped). moduloBits: codes
// of 32 and more set bit (code mod 32); otherwise they set no bit.
uint32_t privacyTypeMask(const Json::Value& names, bool moduloBits);

// The steps both face scenes share with the application adapter and the strategy signal.
// After the start: the beautification record (when the rule of ruleType has a bool "Enable") and
// the snapshot scene mode. At the stop: the channel's mode cleared, beautification off. Either is
// skipped without an adapter.
void sendFaceAdapterStart(const Component::TComPtr<AppIntelli::IIntelliAppAdapter>& adapter,
                          unsigned channel, const Json::Value& modules, const Json::Value& rules,
                          const char* ruleType);
void sendFaceAdapterStop(const Component::TComPtr<AppIntelli::IIntelliAppAdapter>& adapter,
                         unsigned channel);
// Applies the channel's current strategy of name, then attaches apply under name with id (a
// previous attachment of id is dropped first). The signal, or null when the channel has none.
ISnapStrategySignal* attachFaceStrategy(unsigned channel, const char* name, const void* id,
                                        ISnapStrategySignal* previous,
                                        const std::function<void(const FaceSnapStrategy*)>& apply);

}  // namespace Intelli
}  // namespace Zorvan
