// The overlay texts of the face analysis scene picture. They are the overlay items of the
// non-traffic lines, placed in fixed slots of "Osd" (time title 0, channel title 1, location 2,
// user title 3) so that a slot whose title is off keeps what the description already has.
#include "app/business/faceanalysis/FaceAnalysisSnapRule.h"
#include "app/config/JsonAccess.h"

namespace Zorvan {
namespace Intelli {

namespace {

// The longest time title the snapshot service takes.
const size_t kTimeTitleLength = 126;

}  // namespace

bool CFaceAnalysisSnapRule::getOSDInfo(const SnapTaskPtr& task, const Json::Value& event,
                                       Json::Value& scene) {
    Json::Value items(Json::objectValue);
    INormalSnapRule::getOSDInfo(task, event, items);
    const Json::Value& made = jsonMember(items, "Osd");
    if (!made.isArray() || made.empty()) return true;
    if (!jsonMember(scene, "Osd").isArray()) scene["Osd"] = Json::Value(Json::arrayValue);
    Json::Value& osd = scene["Osd"];
    for (const Json::Value& item : made) {
        const Json::ArrayIndex slot = jsonUInt(jsonMember(item, "Index"));
        if (slot > 3) continue;
        Json::Value& target = osd[slot];
        if (!target.isObject()) target = Json::Value(Json::objectValue);
        for (const std::string& key : item.getMemberNames())
            if (key != "Index" || slot == 3) target[key] = item[key];
        target["MarginAdaptEnable"] = jsonBool(jsonMember(item, "MarginAdaptEnable")) ? 1u : 0u;
        if (slot == 0 && target["Text"].isArray() && target["Text"][0].isString()) {
            const std::string text = target["Text"][0].asString();
            if (text.size() > kTimeTitleLength)
                target["Text"][0] = text.substr(0, kTimeTitleLength);
        }
    }
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
