#include "platform/components/EventLog.h"

#include "platform/components/JsonMember.h"
#include "shared/base/Log.h"

namespace kv {
namespace platform {

namespace {

std::string textOf(const Json::Value& v) {
    if (v.isString()) return v.asString();
    if (v.isIntegral()) return std::to_string(v.asLargestInt());
    if (v.isNull()) return std::string();
    std::string text = v.toStyledString().substr(0, 40);
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

void logEvent(const Json::Value& event, const Json::Value& channel, const std::string& pictures) {
    const Json::Value& data = memberOf(event, "Data");
    const Json::Value& object = memberOf(data, "Object");
    std::string objectText = textOf(memberOf(object, "ObjectType"));
    const std::string id = textOf(memberOf(object, "ObjectID"));
    if (!id.empty()) objectText += (objectText.empty() ? "id " : " ") + id;
    if (objectText.empty()) objectText = "none";
    std::string where;
    const Json::Value& direction = memberOf(data, "Direction");
    if (direction.isString() && !direction.asString().empty()) where = ", " + direction.asString();
    std::string frame = textOf(memberOf(data, "FrameSequence"));
    if (frame.empty()) frame = "-";
    KV_LOG(Zorvan::Infra::logLevelInfo, "Platform",
           "event %s %s: rule \"%s\"%s, object %s, frame %s, channel %s%s%s\n",
           textOf(memberOf(event, "Code")).c_str(), textOf(memberOf(event, "Action")).c_str(),
           textOf(memberOf(data, "Name")).c_str(), where.c_str(), objectText.c_str(), frame.c_str(),
           textOf(channel).c_str(), pictures.empty() ? "" : ", ", pictures.c_str());
}

}  // namespace

void logSnapshotEvents(const Json::Value& doc, const std::string& pictures) {
    const Json::Value& element = doc.isArray() && !doc.empty() ? doc[0] : doc;
    for (const Json::Value& info : memberOf(element, "NormalInfo")) {
        const Json::Value& events = memberOf(memberOf(info, "Event"), "Events");
        for (const Json::Value& event : events)
            logEvent(event, memberOf(info, "Channel"), pictures);
    }
}

void logNotifiedEvents(unsigned channel, const Json::Value& doc) {
    for (const Json::Value& event : memberOf(doc, "Event"))
        logEvent(event, Json::Value(channel), std::string());
}

}  // namespace platform
}  // namespace kv
