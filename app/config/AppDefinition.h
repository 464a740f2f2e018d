// The product definition: what this camera offers (business lines, rules per channel, capability
// flags and limits). Built once, on first use, from "./pd/ProductDefinition"; every query is
// answered from memory. Single items of the platform's own product definition are asked of the
// platform's product-definition service.
#pragma once

#include <json/json.h>

#include <map>
#include <set>
#include <string>

namespace Zorvan {
namespace Intelli {

class CAppDefinition {
public:
    typedef std::map<unsigned, std::set<std::string>> SupportedRules;

    static CAppDefinition* instance();
    static void destroyInstance();

    virtual ~CAppDefinition() = default;

    // The top-level member `name` (one literal name; a dot is no path separator).
    bool getValue(const char* name, Json::Value& out) const;
    const SupportedRules& getSupportedRules() const { return m_supportedRules; }
    bool getProductDefinitionFromRemote(const char* name, Json::Value& out) const;
    // Merges "./pd/PrivatePD" into the platform's items of the same names and stores them back.
    bool mergePrivatePD();
    bool getSoftwareVersion(std::string& version) const;

    static bool readJsonFile(const char* path, Json::Value& out);

private:
    CAppDefinition();

    SupportedRules m_supportedRules;
    Json::Value m_pd;
    Json::Value m_mergedPd;
    Json::Value m_privatePd;
};

}  // namespace Intelli
}  // namespace Zorvan
