#include "app/config/CountryInfo.h"

#include "app/config/ConfigFiles.h"
#include "app/config/ConfigLog.h"
#include "app/config/JsonAccess.h"
#include "app/config/PlatformComponents.h"
#include "platform/path/CameraPath.h"

#include <memory>
#include <mutex>

namespace Zorvan {
namespace Intelli {

std::string getCountry() {
    std::shared_ptr<IExtConfigMgr> manager = Platform::configMgr();
    if (!manager) return std::string();
    std::shared_ptr<Json::Value> config = std::make_shared<Json::Value>();
    if (!manager->get("Country", config) || !config) return std::string();
    const std::string country = jsonText(jsonMember(*config, "Country"));
    CONFIG_INFO("Country[%s]\n", country.c_str());
    return country;
}

bool isCountryValid(const std::string& country) {
    static std::mutex mutex;
    static Json::Value countryInfo;
    static std::string loadedFrom;  // the list belongs to the camera root it was read under
    std::lock_guard<std::mutex> guard(mutex);
    const std::string path = kv::cameraPath("./data/Nation2Language/countryList");
    if (loadedFrom != path) {
        countryInfo = Json::Value();
        loadedFrom = path;
    }
    if (countryInfo.isNull()) {
        std::string text;
        if (loadFile(path, text)) {
            std::string errors;
            Json::Value parsed;
            if (jsonParse(text, parsed, &errors))
                countryInfo = parsed;
            else
                CONFIG_WARN("countryInfo parse file failed:%s\n%s", path.c_str(), errors.c_str());
        }
    }
    if (countryInfo.isNull()) {
        CONFIG_WARN("%s:%d, get country Info failed!\n", __FILE__, __LINE__);
        return false;
    }
    for (const std::string& name : jsonMemberNames(countryInfo)) {
        const Json::Value& first = jsonElement(countryInfo[name], 0);
        if (first.isString() && first.asString() == country) return true;
    }
    return false;
}

}  // namespace Intelli
}  // namespace Zorvan
