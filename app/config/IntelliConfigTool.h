// Registers the program's default of every configuration name with the platform's configuration
// component and reconciles it with what the camera holds: the product's overrides in
// "./pd/CustomConfig", the defaults registered last time ("/mnt/appdata/<brand>/lastConfig") and
// a replace procedure that decides which parts of the user's configuration follow a changed
// default.
#pragma once

#include "platform/components/ExtConfigMgr.h"

#include <json/json.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Zorvan {

class CIntelliConfigTool {
public:
    // (current, new default, last default, defaultChanged, changed) -> false when it failed.
    typedef std::function<bool(Json::Value&, const Json::Value&, Json::Value&, bool&, bool&)>
        ReplaceProc;

    static CIntelliConfigTool* instance();
    // Tests only: the next instance() is made afresh and takes the configuration component anew.
    static void destroyInstance();
    virtual ~CIntelliConfigTool() = default;

    // False only for a null or empty name. defaultValue is updated in place.
    bool setDefault(const char* name, Json::Value& defaultValue, const ReplaceProc* proc,
                    bool layOverPlatformValue);
    // Number of elements of the platform's "Encode" configuration.
    int getChannelCount();
    bool getCustomConfig(const char* name, Json::Value& out);

    static bool readConfigFromFile(const std::string& path, const char* name, Json::Value& out);
    static bool writeConfigFromFile(const std::string& path, const char* name,
                                    const Json::Value& value);

    // The default replace procedure; returns whether `current` stays in its parent.
    bool XorReplaceConfig(Json::Value& current, const Json::Value& def, Json::Value& last,
                          bool& defaultChanged, bool& changed) const;

    // Lays source over target (the override rule of custom configurations).
    static void layOver(Json::Value& target, const Json::Value& source);

    // The last-defaults file: "/mnt/appdata/" + brand + "/lastConfig" (through the camera path).
    static std::string lastConfigPath();

private:
    CIntelliConfigTool();

    std::shared_ptr<Intelli::IExtConfigMgr> m_configMgr;
    std::mutex m_mutex;
    Json::Value m_customConfig;
    std::mutex m_fileMutex;  // serialises the rewrites of the last-defaults file
};

}  // namespace Zorvan
