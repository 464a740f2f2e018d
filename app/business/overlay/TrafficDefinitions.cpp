/*
 * Answers what the overlay items ask about an event document: when the picture was taken, which
 * vehicle class applies and which field of a list to show. The functions work on what the caller
 * hands in and do not depend on an order of calls. getSeparatedField() appends to its output, so a
 * caller that wants the field alone must pass an empty string. translateJsonTexts() changes the
 * document in place through the recursive translateValue(). Just the software version is kept
 * between calls, under a mutex.
 */
#include "app/business/overlay/TrafficDefinitions.h"

#include <sys/time.h>

#include <cstdint>
#include <cstring>
#include <mutex>

#include "app/analyser/FrameworkLog.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/framework/Locales.h"
#include "app/rules/ColorTable.h"

namespace Zorvan {
namespace Intelli {

CaptureTime getCapTime(const Json::Value& data, const Json::Value& extra) {
    CaptureTime capture;
    const Json::Value& capTime = jsonMember(extra, "CapTime");
    if (!capTime.isNull() && jsonReal(capTime) > 1) {
        // Half a millisecond is added before the cut, so the time is rounded and the carry reaches
        // the seconds. 100.9996 becomes 101.0001 and gives second 101 with 0 ms. Both parts must
        // come from this same sum, or they could disagree.
        const double t = jsonReal(capTime) + 0.0005;
        const uint64_t seconds = static_cast<uint64_t>(t);
        capture.time = Infra::CTime(seconds);
        capture.milliSecond = static_cast<int>(static_cast<uint64_t>(t * 1000) % 1000);
        APP_DEBUG("appdebug3 input cap time!!!\n");
        return capture;
    }
    const Json::Value& utcMs = jsonMember(data, "UTCMS");
    // "UTCMS" is the member that decides: data with "UTC" alone falls through to the system clock.
    if (!utcMs.isNull()) {
        capture.time = Infra::CTime(static_cast<uint64_t>(jsonUInt(jsonMember(data, "UTC"))));
        capture.milliSecond = jsonInt(utcMs);
        return capture;
    }
    struct timeval now;
    gettimeofday(&now, nullptr);
    capture.time = Infra::CTime(static_cast<uint64_t>(now.tv_sec));
    // tv_usec counts microseconds below 1000000, so the result stays within 0 to 999.
    capture.milliSecond = static_cast<int>(now.tv_usec / 1000);
    APP_DEBUG("appdebug3 input get time of day!!!\n");
    return capture;
}

// For "a|b", n = 1 appends "b" and returns 0, while n = 2 meets the end in field 1 and returns -2
// with nothing appended. An empty text has one empty field, so n = 0 succeeds.
int getSeparatedField(const char* text, int n, std::string& out) {
    if (text == nullptr || n < 0) return -1;
    out.reserve(out.size() + 32);
    int field = 0;
    for (const char* p = text;; ++p) {
        if (*p == '|' || *p == '\0') {
            // Must stand before the test for the end of the text, because the last field is closed
            // by the terminator and would otherwise be reported as missing.
            if (field == n) return 0;
            if (*p == '\0') return -2;
            ++field;
            continue;
        }
        if (field == n) out += *p;
    }
}

// Names are compared exactly, with case. A category not listed here counts as a motor vehicle, so
// a new non-motor category has to be added to the list.
int getVehicleCategoryClass(const std::string& category) {
    static const char* const nonMotor[] = {"Motorcycle",
                                           "Twocycle",
                                           "Tricycle",
                                           "Bicycle",
                                           "VanTricycle",
                                           "MannedConvertibleTricycle",
                                           "NoMannedConvertibleTricycle",
                                           "Electricbike"};
    if (category.empty()) return vehicleClassNone;
    if (category == "Passerby") return vehicleClassPedestrian;
    for (const char* name : nonMotor)
        if (category == name) return vehicleClassNonMotor;
    return vehicleClassMotor;
}

int getVehicleSizeClass(const Json::Value& data) {
    static const char* const large[] = {"Yellow", "DoubleYellow", "PureNewEnergyLargeCar",
                                        "MixedNewEnergyLargeCar"};
    const Json::Value& plate = jsonMember(jsonMember(data, "Object"), "Category");
    const Json::Value& vehicle = jsonMember(jsonMember(data, "Vehicle"), "Category");
    if (!plate.isString()) return 2;
    // Checked before the plate list, so a "Yellow" plate on a "Motorcycle" gives 2. Without a
    // vehicle category the same plate gives 1.
    if (vehicle.isString() && vehicle.asString() == "Motorcycle") return 2;
    for (const char* name : large)
        if (plate.asString() == name) return 1;
    return 2;
}

const std::string& getCachedSoftwareVersion() {
    // The mutex and the string are created on first use and not deleted, so the returned reference
    // stays valid while other static objects are destroyed at exit.
    static std::mutex* mutex = new std::mutex;
    static std::string* version = new std::string;
    static bool obtained = false;
    std::lock_guard<std::mutex> guard(*mutex);
    // As long as the definition is absent or gives no version, the flag stays false, the caller
    // gets an empty string and the next call asks again.
    if (!obtained) {
        if (CAppDefinition* definition = CAppDefinition::instance()) {
            std::string text;
            obtained = definition->getSoftwareVersion(text);
            if (obtained) *version = text;
        }
    }
    return *version;
}

// A rectangle without width or height is invalid, the default one with four zeros included.
// Negative coordinates are accepted.
bool isValidRect(const TrafficRect& rect) {
    return rect.right > rect.left && rect.bottom > rect.top;
}

namespace {

// Texts are matched by their member name, so a string standing directly in an array is left alone,
// while objects within arrays are walked.
void translateValue(Json::Value& value, const std::vector<LanguageTextField>& fields) {
    if (value.isArray()) {
        for (Json::ArrayIndex i = 0; i < value.size(); ++i) translateValue(value[i], fields);
        return;
    }
    if (!value.isObject()) return;
    // getMemberNames() returns a separate list of names, so assigning to members inside the loop
    // does not disturb it.
    for (const std::string& name : value.getMemberNames()) {
        Json::Value& member = value[name];
        if (member.isObject() || member.isArray()) {
            translateValue(member, fields);
            continue;
        }
        if (!member.isString()) continue;
        for (const LanguageTextField& field : fields) {
            // With partialMatch the field "Color" also matches a member "PlateColor"; without it,
            // just "Color".
            bool match = field.partialMatch ? name.find(field.name) != std::string::npos
                                            : name == field.name;
            if (!match) continue;
            // translate() may hand back its own argument, so the text must outlive the call.
            const std::string text = member.asString();
            const char* translated = Manager::CLocales::translate(text.c_str());
            member = field.prefix + (translated != nullptr ? translated : "") + field.suffix;
        }
    }
}

}  // namespace

bool translateJsonTexts(Json::Value& document, const std::vector<LanguageTextField>& fields) {
    translateValue(document, fields);
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
