// The stand-in storage devices: the cards of "<scenario>/storage.json", mounted and unmounted in
// memory (nothing on this machine is mounted). Every call lands as one line of
// "<scenario>/out/storage.jsonl"; the scenario's notices come on a thread of their own.
#include "platform/sdk/zvop_storage.h"

#include "shared/base/JsonParse.h"

#include <json/json.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/path/CameraPath.h"
#include "platform/scenario/OutputFiles.h"

namespace {

struct Card {
    std::string name;
    uint16_t state = ZVOP_STORAGE_STATE_MOUNTABLE;
    uint16_t partitions = 1;
    uint32_t total = 0, remain = 0;
    std::string mountPath;
    bool mountFails = false, umountFails = false, infoFails = false;
    bool mounted = false;
};

struct Notice {
    int afterMs;
    std::string name;
    uint16_t status;
};

struct Storage {
    std::mutex mutex;
    bool loaded = false;
    bool listFails = false, listenFails = false;
    std::map<std::string, Card> cards;  // listed in name order
    std::vector<Notice> notices;
    ZVOP_STORAGE_STATUS_CB callback = nullptr;
};

Storage& storage() {
    static Storage* s = new Storage;
    return *s;
}

std::string scenarioDir() {
    const char* dir = std::getenv("KESTRAVO_SCENARIO");
    if (dir != nullptr && *dir != '\0') return dir;
    std::string root = kv::cameraRoot();
    return root.empty() ? std::string() : root + "/scenario";
}

const Json::Value& member(const Json::Value& v, const char* name) {
    static const Json::Value null;
    return v.isObject() && v.isMember(name) ? v[name] : null;
}

bool flag(const Json::Value& v, const char* name) {
    const Json::Value& m = member(v, name);
    return m.isBool() && m.asBool();
}

uint32_t number(const Json::Value& v, const char* name, uint32_t fallback) {
    const Json::Value& m = member(v, name);
    return m.isUInt() ? m.asUInt() : fallback;
}

// Called with the mutex held.
void load(Storage& s) {
    if (s.loaded) return;
    s.loaded = true;
    std::string dir = scenarioDir();
    std::ifstream in(dir + "/storage.json");
    Json::Value doc;
    if (dir.empty() || !in) return;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string errors;
    if (!Zorvan::Infra::parseJson(text, doc, &errors, false) || !doc.isObject()) {
        std::fprintf(stderr, "stand-in storage: storage.json ignored: %s\n", errors.c_str());
        return;
    }
    s.listFails = flag(doc, "listFails");
    s.listenFails = flag(doc, "listenFails");
    for (const Json::Value& c : member(doc, "cards")) {
        const Json::Value& name = member(c, "name");
        if (!name.isString() || name.asString().empty() || name.asString().size() >= 40) continue;
        Card card;
        card.name = name.asString();
        card.state = static_cast<uint16_t>(number(c, "state", ZVOP_STORAGE_STATE_MOUNTABLE));
        card.partitions = static_cast<uint16_t>(number(c, "partitions", 1));
        card.total = number(c, "total", 0);
        card.remain = number(c, "remain", 0);
        const Json::Value& path = member(c, "mountPath");
        card.mountPath = path.isString() ? path.asString() : "/mnt/sd/" + card.name;
        card.mountFails = flag(c, "mountFails");
        card.umountFails = flag(c, "umountFails");
        card.infoFails = flag(c, "infoFails");
        s.cards[card.name] = card;
    }
    for (const Json::Value& n : member(doc, "notices")) {
        const Json::Value& name = member(n, "name");
        if (!name.isString()) continue;
        s.notices.push_back({static_cast<int>(number(n, "afterMs", 0)), name.asString(),
                             static_cast<uint16_t>(number(n, "status", 0))});
    }
}

void record(const char* call, const char* name, int result) {
    Json::Value line(Json::objectValue);
    line["call"] = call;
    if (name != nullptr) line["name"] = name;
    line["result"] = result;
    std::string dir = scenarioDir();
    if (dir.empty()) return;
    std::string out = dir + "/out";
    ::mkdir(out.c_str(), 0755);
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    static std::mutex* fileMutex = new std::mutex;
    std::lock_guard<std::mutex> lock(*fileMutex);
    kv::scenario::appendLineOrSay("zvop", out + "/storage.jsonl",
                                  Json::writeString(writer, line) + "\n");
}

int result(const char* call, const char* name, int value) {
    record(call, name, value);
    return value;
}

// Mounting and unmounting only change the card's state here.
int setMounted(const char* call, const char* name, bool mounted) {
    Storage& s = storage();
    std::lock_guard<std::mutex> lock(s.mutex);
    load(s);
    auto it = name != nullptr ? s.cards.find(name) : s.cards.end();
    bool fails = it == s.cards.end() || (mounted ? it->second.mountFails : it->second.umountFails);
    if (fails) return result(call, name, -1);
    it->second.mounted = mounted;
    return result(call, name, 0);
}

void sendNotice(ZVOP_STORAGE_STATUS_CB callback, const std::string& name, uint16_t status) {
    ZVOP_STORAGE_STATUS_NOTICE notice;
    std::memset(&notice, 0, sizeof notice);
    notice.statusType = status;
    std::snprintf(notice.name, sizeof notice.name, "%s", name.c_str());
    callback(&notice);
}

}  // namespace

extern "C" {

int ZVOP_STORAGE_startListenStatus(int devType, ZVOP_STORAGE_STATUS_CB callback) {
    Storage& s = storage();
    std::vector<Notice> notices;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        load(s);
        if (devType != ZVOP_STORAGE_TYPE_SDCARD || callback == nullptr || s.listenFails)
            return result("startListenStatus", nullptr, -1);
        s.callback = callback;
        notices = s.notices;
    }
    // The scenario's notices, in their own time, as the platform sends them.
    for (const Notice& n : notices) {
        std::thread([n, callback] {
            std::this_thread::sleep_for(std::chrono::milliseconds(n.afterMs));
            sendNotice(callback, n.name, n.status);
        }).detach();
    }
    return result("startListenStatus", nullptr, 0);
}

int ZVOP_STORAGE_getDevList(int devType, ZVOP_STORAGE_DEV_ENTRY* list, int* count) {
    Storage& s = storage();
    std::lock_guard<std::mutex> lock(s.mutex);
    load(s);
    if (devType != ZVOP_STORAGE_TYPE_LIST || list == nullptr || count == nullptr || *count < 0 ||
        s.listFails)
        return result("getDevList", nullptr, -1);
    int filled = 0;
    for (const auto& entry : s.cards) {
        if (filled >= *count) break;
        if (list[filled].size != sizeof(ZVOP_STORAGE_DEV_ENTRY))
            return result("getDevList", nullptr, -1);
        std::snprintf(list[filled].name, sizeof list[filled].name, "%s", entry.first.c_str());
        ++filled;
    }
    *count = filled;
    return result("getDevList", nullptr, 0);
}

int ZVOP_STORAGE_getDevInfo(const char* name, ZVOP_STORAGE_DEV_INFO* info) {
    Storage& s = storage();
    std::lock_guard<std::mutex> lock(s.mutex);
    load(s);
    if (name == nullptr || info == nullptr || info->size != sizeof(ZVOP_STORAGE_DEV_INFO))
        return result("getDevInfo", name, -1);
    auto it = s.cards.find(name);
    if (it == s.cards.end() || it->second.infoFails) return result("getDevInfo", name, -1);
    const Card& c = it->second;
    std::memset(reinterpret_cast<uint8_t*>(info) + 2, 0, sizeof *info - 2);
    info->state = c.state;
    // The partitions and the mount path show once the card is mounted.
    info->partitionNum = c.mounted ? c.partitions : 0;
    info->totalCapacity = c.total;
    info->remainCapacity = c.remain;
    if (c.mounted)
        std::snprintf(info->mountPath, sizeof info->mountPath, "%s", c.mountPath.c_str());
    return result("getDevInfo", name, 0);
}

int ZVOP_STORAGE_mount(const char* name) {
    return setMounted("mount", name, true);
}

int ZVOP_STORAGE_umount(const char* name) {
    return setMounted("umount", name, false);
}

void ZVOP_STORAGE_reset(void) {
    Storage& s = storage();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.loaded = false;
    s.listFails = s.listenFails = false;
    s.cards.clear();
    s.notices.clear();
    s.callback = nullptr;
}

int ZVOP_STORAGE_notify(const char* name, uint16_t statusType) {
    ZVOP_STORAGE_STATUS_CB callback;
    {
        Storage& s = storage();
        std::lock_guard<std::mutex> lock(s.mutex);
        callback = s.callback;
    }
    if (callback == nullptr || name == nullptr) return -1;
    sendNotice(callback, name, statusType);
    return 0;
}

}  // extern "C"
