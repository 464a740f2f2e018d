// Turns the JSON configuration of one analysis module into the flat records ModuleStruct and
// ModuleExStruct. init keeps a copy of the configuration, lets checkValues collect what is wrong
// with it, has parselModuleConfig fill the members through the reload methods, and then builds
// both records. The order matters, because the records combine those parsed members with values
// read straight from m_config. setConfig repeats the check and the parse only. A ModuleStruct owns
// some of its arrays and borrows others from the module, so it has to be released by
// freeStructModule and must not outlive the module.
#define KV_SOURCE_NAME "Src/public/IntelliModule"

#include "app/framework/IntelliModule.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "app/analyser/FrameworkLog.h"
#include "app/config/JsonAccess.h"
#include "app/config/SceneTypeTables.h"
#include "app/config/SizeFilter.h"
#include "app/config/ValueTables.h"
#include "platform/components/PlatformInterfaces.h"

namespace Zorvan {
namespace Intelli {

// Each value is a single bit, because reloadAttributes ORs them together: "Category" and "Action"
// give 1 | 32 = 33. Rows are found by name, so their order is free, and "NormalVehicleType" is a
// second name for the bit of "VehicleType". The null row ends the table, which is passed around
// without a length.
const Infra::NameValue g_moduleAttributeTable[] = {{"Category", 1},
                                                   {"Size", 2},
                                                   {"Color", 4},
                                                   {"Speed", 8},
                                                   {"Sign", 16},
                                                   {"Action", 32},
                                                   {"VehicleType", 64},
                                                   {"DriverFace", 128},
                                                   {"SafeBelt", 256},
                                                   {"SunShade", 512},
                                                   {"CarSeries", 1024},
                                                   {"YellowLine", 2048},
                                                   {"CarWindow", 4096},
                                                   {"AnnualInspection", 8192},
                                                   {"Attachment", 16384},
                                                   {"TissueBox", 65536},
                                                   {"PerfumeBox", 131072},
                                                   {"Pendant", 1048576},
                                                   {"HighBeam", 2097152},
                                                   {"HumanAttribute", 8388608},
                                                   {"NonMotorAttribute", 16777216},
                                                   {"Plate", 524288},
                                                   {"FaceAttribute", 67108864},
                                                   {"SpecialVehicleType", 33554432},
                                                   {"NormalVehicleType", 64},
                                                   {nullptr, 0}};

// Unlike the attribute values these are bit positions: reloadCategory shifts 1 by them. They must
// therefore stay below 32 and distinct, and "Unknown" takes bit 0.
const Infra::NameValue g_moduleCategoryTable[] = {
    {"Unknown", 0}, {"Motor", 1},      {"Non-Motor", 2},       {"Bus", 3},
    {"Bicycle", 4}, {"Motorcycle", 5}, {"UnlicensedMotor", 6}, {nullptr, 0}};

// These values are bits again, ORed as they stand: both names together give 3.
const Infra::NameValue g_moduleActionTable[] = {
    {"DriverSmoking", 1}, {"DriverCalling", 2}, {nullptr, 0}};

// "ByLength" and "ByWidthHeight" share the value 0, so the record does not tell them apart.
// checkSizeFilterType also lists these names in its refusal.
const Infra::NameValue g_moduleSizeFilterTable[] = {
    {"ByLength", 0}, {"ByArea", 1}, {"ByWidthHeight", 0}, {nullptr, 0}};

namespace {
// The two attribute bits must equal the "Category" and "Action" rows of g_moduleAttributeTable,
// since reloadCategory and reloadAction test for them in the mask built from that table.
enum { objectTypeVehicle = 2, attributeCategory = 1u << 0, attributeAction = 1u << 5 };
// Size classes of a "SizeClassifier": more are refused, and never allocated.
constexpr int kSizeClassLimit = 1024;
}  // namespace

// These defaults matter beyond construction: parselModuleConfig changes a member only when the
// configuration holds a usable value for it, so whatever is left out keeps the value given here.
IIntelliModule::IIntelliModule()
    : m_coordinateMode(0),
      m_sizeFilter{0, 0, 0, 0, 0},
      m_objectType(objectTypeVehicle),
      m_attributeMask(0),
      m_categoryMask(0),
      m_sensitivity(0),
      m_plateAnalyseMode(0),
      m_lineByte1(0),
      m_lineByte2(0),
      m_plateDiffZeroOrD(false),
      m_actionMask(0),
      m_maxTrackZoom(0.0f),
      m_speedSource(0),
      m_fisheye{0, 0, 0, 0, 0},
      m_fisheyeIntelliMode(0),
      m_objectFeature(0),
      m_yellowLineSensitivity(0),
      m_scene(nullptr),
      m_channel(0) {
    // The records must start as zeros, because freeStructModule reads their pointers, both on the
    // first getStructModule and in the destructor of a module that was never initialised.
    std::memset(&m_module, 0, sizeof m_module);
    std::memset(&m_moduleEx, 0, sizeof m_moduleEx);
}

IIntelliModule::~IIntelliModule() {
    freeStructModule(m_module);
    freeStructModuleEx(m_moduleEx);
}

// Returns the member names known at one level of the configuration. A level is written as a path:
// "" is the top, a dot enters an object and "[]" stands for the elements of a list, as in
// "ObjectFilter[].SizeFilter". A level that is not listed gives an empty vector. The table is
// built once, at the first call.
std::vector<std::string> IIntelliModule::knownMembers(const std::string& level) {
    static const std::map<std::string, std::vector<std::string>> levels = [] {
        const std::vector<std::string> sizeFilter = {
            "AreaCalibrateBoxs",  "BySize",   "ByArea",       "ByRatio",
            "CalibrateBoxs",      "MaxArea",  "MaxAreaSize",  "MaxRatio",
            "MaxRatioSize",       "MaxSize",  "MeasureMode",  "MinArea",
            "MinAreaSize",        "MinRatio", "MinRatioSize", "MinSize",
            "RatioCalibrateBoxs", "Type"};
        const std::vector<std::string> box = {"CenterPoint", "Ratio"};
        std::map<std::string, std::vector<std::string>> m = {
            {"",
             {"Accuracy",
              "Action",
              "AntiDisturbance",
              "Attributes",
              "Backlight",
              "BottomSnapEnable",
              "Category",
              "CloseTrackFrame",
              "DetectBalance",
              "DetectRegion",
              "Disturbance",
              "ExcludeRegion",
              "FilterYellowPlateSmallCar",
              "FisheyeDetectRegion",
              "LengthFilter",
              "MaxSpeed",
              "MaxTrackZoom",
              "ObjectDetectLinkLocation",
              "ObjectFilter",
              "ObjectImageSize",
              "ObjectType",
              "PlateAnalyseMode",
              "PlateConfidenceThresh",
              "PlateDiffZeroOrD",
              "PrivacyProtection",
              "QueueSpace",
              "Sensitivity",
              "Shadow",
              "SizeClassifier",
              "SizeFilter",
              "SnapSceneType",
              "SnapShot",
              "SpecialDetectRegion",
              "SpeedAdjustEnable",
              "SpeedAdjustWaitTime",
              "SwapMainDriverSeat",
              "TrackRegion",
              "Type",
              "VehTypeConfidenceThresh",
              "YellowLineDetect"}},
            {"FisheyeDetectRegion",
             {"FisheyeIntelliMode", "HAngle", "IntelliPlaceHolder", "VAngle", "X", "Y"}},
            {"LengthFilter", {"DetectType", "MaxLen", "MinLen", "Type"}},
            {"ObjectDetectLinkLocation", {"LocateDirection"}},
            {"ObjectDetectLinkLocation.LocateDirection", {"Back", "RemoveDuplication"}},
            {"ObjectFilter[]", {"ObjectType", "SizeFilter"}},
            {"ObjectImageSize", {"Height", "Width"}},
            {"PrivacyProtection", {"Enable", "Type"}},
            {"SizeClassifier", {"Number", "Values"}},
            {"SpecialDetectRegion[]", {"Property", "SpecialRegion"}},
            {"YellowLineDetect", {"Sensitivity"}},
        };
        // Both places that hold a size filter get the same member lists. Each filter also gets
        // three box levels, for example "ObjectFilter[].SizeFilter.CalibrateBoxs[]" with
        // "CenterPoint" and "Ratio".
        for (const char* filter : {"SizeFilter", "ObjectFilter[].SizeFilter"}) {
            m[filter] = sizeFilter;
            for (const char* boxes : {"CalibrateBoxs", "AreaCalibrateBoxs", "RatioCalibrateBoxs"})
                m[std::string(filter) + "." + boxes + "[]"] = box;
        }
        // Sorting comes after all levels are in place, so each list is returned in ascending order
        // even where it is written otherwise above: "BySize" stands before "ByArea" in the
        // size-filter list.
        for (auto& level : m) std::sort(level.second.begin(), level.second.end());
        return m;
    }();
    auto found = levels.find(level);
    return found != levels.end() ? found->second : std::vector<std::string>();
}

// Gives the bit position of an object type in the class mask sent to the app adapter, or -1 for a
// type that has none. Types 6 and 1 give bits 1 and 2, so both together make the mask 2 | 4 = 6.
int privacyClassBit(int objectType) {
    static const std::map<int, int> classes = {{6, 1}, {1, 2}};
    auto it = classes.find(objectType);
    return it == classes.end() ? -1 : it->second;
}

// Refusals do not stop the run: they are kept in m_refusal, and the values are parsed and the
// records built all the same. The channel has to be set before the last step, which passes it to
// the app adapter.
void IIntelliModule::init(IIntelliScene* scene, unsigned channel, const Json::Value& config) {
    m_scene = scene;
    m_channel = channel;
    m_config = config;
    checkValues(m_config);
    parselModuleConfig(m_config);
    getStructModule(m_module);
    getStructModuleEx(m_moduleEx);
}

// Returns a new array that the caller owns and releases with delete[]; freeStructModule does so
// for the arrays placed in a record. A list that is empty or no list gives null and a count of 0.
// Otherwise each element gives one point, so count ends equal to the size of the list.
AlgPoint* IIntelliModule::copyPoints(const Json::Value& list, uint32_t& count) const {
    count = 0;
    if (!list.isArray() || list.empty()) return nullptr;
    AlgPoint* points = new AlgPoint[list.size()];
    for (const Json::Value& p : list) {
        int x = jsonInt(jsonElement(p, 0));
        int y = jsonInt(jsonElement(p, 1));
        // In any coordinate mode but 1 the values are scaled down by 8 with the fraction dropped:
        // [4096, 804] becomes (512, 100).
        if (m_coordinateMode != 1) {
            x /= 8;
            y /= 8;
        }
        points[count++] = AlgPoint{x, y};
    }
    return points;
}

// Releases what getStructModule allocated and clears the pointers, so a second call finds nothing
// to free. The record must have been zeroed or filled before, never left uninitialised. Some
// counts keep their value, which has no effect here because their loops run only while the array
// pointer is set.
void IIntelliModule::freeStructModule(ModuleStruct& r) {
    if (r.maskRegions != nullptr) {
        // The point lists go before the array that holds their addresses. A region without points
        // has a null pointer here, which delete[] accepts.
        for (uint32_t i = 0; i < r.maskRegionCount; ++i) delete[] r.maskRegions[i].points;
        delete[] r.maskRegions;
        r.maskRegions = nullptr;
    }
    r.maskRegionCount = 0;
    delete[] r.trackRegionPoints;
    r.trackRegionPoints = nullptr;
    if (r.specialRegions != nullptr) {
        for (uint8_t i = 0; i < r.specialRegionCount; ++i) delete[] r.specialRegions[i].points;
        delete[] r.specialRegions;
        r.specialRegions = nullptr;
    }
    if (r.objectFilters != nullptr) {
        for (uint8_t i = 0; i < r.objectFilterCount; ++i)
            freeSizeFilter(&r.objectFilters[i].sizeFilter);
        delete[] r.objectFilters;
        r.objectFilters = nullptr;
    }
    if (r.sizeClassifier != nullptr) {
        delete[] r.sizeClassifier->values;
        delete r.sizeClassifier;
        r.sizeClassifier = nullptr;
    }
    delete[] r.objectImageSize;
    r.objectImageSize = nullptr;
    freeSizeFilter(&r.sizeFilterRecord);
    // The detection region, fisheye region and yellow-line byte belong to the module itself.
    r.detectRegionPoints = nullptr;
    r.fisheyeDetectRegion = nullptr;
    r.yellowLineSensitivity = nullptr;
}

// getStructModuleEx puts no allocated memory into its record, so there is nothing to release. An
// owning pointer added to it would have to be freed here, and also before that method's memset.
void IIntelliModule::freeStructModuleEx(ModuleExStruct&) {}

void IIntelliModule::fillSpecialDetectRegion(const Json::Value& config, ModuleStruct& r) {
    const Json::Value& regions = jsonMember(config, "SpecialDetectRegion");
    r.specialRegionCount = 0;
    r.specialRegions = nullptr;
    if (!regions.isArray() || regions.empty()) return;
    // The count is stored in one byte. Without the cap, 300 regions would be recorded as 44; with
    // it the first 255 are used and the rest are dropped.
    Json::ArrayIndex count = std::min<Json::ArrayIndex>(regions.size(), 255);
    r.specialRegionCount = static_cast<uint8_t>(count);
    // The parentheses zero the array, so a region without a recognised property keeps property 0.
    r.specialRegions = new ModuleSpecialRegion[count]();
    static const Infra::NameValue properties[] = {
        {"Highlight", 1}, {"RegularBlink", 2}, {"IrregularBlink", 4}, {nullptr, 0}};
    for (Json::ArrayIndex i = 0; i < count; ++i) {
        const Json::Value& region = regions[i];
        ModuleSpecialRegion& out = r.specialRegions[i];
        out.points = copyPoints(jsonMember(region, "SpecialRegion"), out.pointNumber);
        for (const Json::Value& p : jsonMember(region, "Property")) {
            int index = Infra::getIndex(properties, jsonText(p).c_str());
            if (index < 0) continue;
            // The property is overwritten, not combined, so the last recognised name wins:
            // ["Highlight", "IrregularBlink"] first sets 21 and ends with 20.
            switch (properties[index].value) {
                case 1:
                    out.property = 21;
                    break;
                case 2:
                    out.property = 22;
                    break;
                case 4:
                    out.property = 20;
                    break;
            }
        }
    }
}

// Rebuilds the whole record from the parsed members and m_config. It frees the record's old arrays
// first, so it can be called again on the same record, but a new one has to be zeroed beforehand.
// Problems with single values are logged or left as zeros, and the method returns true regardless.
bool IIntelliModule::getStructModule(ModuleStruct& r) {
    freeStructModule(r);
    // Must follow the release above: clearing first would wipe the only pointers to the old
    // arrays. The zeros also serve as the values of the optional parts that are skipped further
    // down.
    std::memset(&r, 0, sizeof r);
    const Json::Value& c = m_config;
    r.type = static_cast<uint8_t>(m_objectType);
    r.sensitivity = m_sensitivity;
    r.sizeFilterType = static_cast<uint32_t>(m_sizeFilter.type);
    r.sizeFilterMinSize[0] = m_sizeFilter.minWidth;
    r.sizeFilterMinSize[1] = m_sizeFilter.minHeight;
    r.sizeFilterMaxSize[0] = m_sizeFilter.maxWidth;
    r.sizeFilterMaxSize[1] = m_sizeFilter.maxHeight;
    r.attributes = m_attributeMask;
    r.categoryMask = m_categoryMask;
    r.detectRegionPointNumber = static_cast<uint32_t>(m_detectRegion.size());
    // Borrowed from the vector, not copied. Once m_detectRegion changes, this pointer and the
    // count above no longer describe it until the record is built again. The points were already
    // divided by 8 in reloadDetectRegion.
    r.detectRegionPoints = m_detectRegion.empty() ? nullptr : m_detectRegion.data();
    r.plateAnalyseMode = m_plateAnalyseMode;
    r.plateAnalyseModeEx = m_lineByte2;
    // The record's flag has the opposite sense of the configuration's: true is stored as 0, false
    // as 1.
    r.diffZeroOrD = m_plateDiffZeroOrD ? 0 : 1;
    r.forbidSnapOneMore = m_lineByte1;
    r.accuracy = static_cast<uint8_t>(jsonUInt(jsonMember(c, "Accuracy")));
    r.snapShot = jsonBool(jsonMember(c, "SnapShot")) ? 1 : 0;
    const Json::Value& imageSize = jsonMember(c, "ObjectImageSize");
    // Allocated even when the configuration has no "ObjectImageSize", so the pointer is set in
    // each finished record. Width comes first, then height.
    r.objectImageSize = new int32_t[2];
    r.objectImageSize[0] = jsonInt(jsonMember(imageSize, "Width"));
    r.objectImageSize[1] = jsonInt(jsonMember(imageSize, "Height"));
    r.featureExtractEnable = m_objectFeature;
    APP_DEBUG("appdebug3 module.featureExtractEnable:%d\n", static_cast<int>(m_objectFeature));
    r.queueSpace = jsonInt(jsonMember(c, "QueueSpace"));

    const Json::Value& exclude = jsonMember(c, "ExcludeRegion");
    if (exclude.isArray() && !exclude.empty()) {
        r.maskRegionCount = exclude.size();
        // The count is not capped as it is for special regions, because this field is 32 bits
        // wide. An empty region keeps its place in the array with a null pointer and a count of 0.
        r.maskRegions = new AlgPointArray[exclude.size()]();
        for (Json::ArrayIndex i = 0; i < exclude.size(); ++i)
            r.maskRegions[i].points = copyPoints(exclude[i], r.maskRegions[i].count);
    }
    r.trackRegionPoints = copyPoints(jsonMember(c, "TrackRegion"), r.trackRegionPointNumber);
    fillSpecialDetectRegion(c, r);

    // A result of 0 means that the filter could not be read. That is only logged, and the rest of
    // the record is still built.
    if (jsonHas(c, "SizeFilter") &&
        GetSizeFilterNew(&r.sizeFilterRecord, jsonMember(c, "SizeFilter")) == 0)
        APP_DEBUG("appdebug3 GetSizeFilterNew failed\n");
    if (jsonHas(c, "LengthFilter")) {
        const Json::Value& length = jsonMember(c, "LengthFilter");
        // Allocated as the size-filter parser allocates, so that freeSizeFilter releases either.
        if (r.sizeFilterRecord == nullptr)
            r.sizeFilterRecord = static_cast<AlgSizeFilter*>(std::calloc(1, sizeof(AlgSizeFilter)));
        APP_DEBUG("appdebug3 m_cfgModule.LengthFilter=%s \n", jsonStyled(length).c_str());
        // The length values go to fixed offsets in the record: byte 96 the type, byte 97 the
        // detection type, bytes 98-99 the minimum and bytes 100-101 the maximum. Bit 19 of the
        // first word (0x80000) is ORed in, so flags that the size-filter parser has set there
        // survive. memcpy avoids any demand on alignment.
        uint8_t* bytes = reinterpret_cast<uint8_t*>(r.sizeFilterRecord);
        uint32_t word;
        std::memcpy(&word, bytes, 4);
        word |= 0x80000;
        std::memcpy(bytes, &word, 4);
        bytes[96] = static_cast<uint8_t>(jsonUInt(jsonMember(length, "Type")));
        bytes[97] = static_cast<uint8_t>(jsonUInt(jsonMember(length, "DetectType")));
        uint16_t minLen = static_cast<uint16_t>(jsonUInt(jsonMember(length, "MinLen")));
        uint16_t maxLen = static_cast<uint16_t>(jsonUInt(jsonMember(length, "MaxLen")));
        std::memcpy(bytes + 98, &minLen, 2);
        std::memcpy(bytes + 100, &maxLen, 2);
    }
    const Json::Value& filters = jsonMember(c, "ObjectFilter");
    if (filters.isArray() && !filters.empty()) {
        // Limited to 255 for the same reason as the special regions: the count is one byte.
        Json::ArrayIndex count = std::min<Json::ArrayIndex>(filters.size(), 255);
        r.objectFilterCount = static_cast<uint8_t>(count);
        r.objectFilters = new ModuleObjectFilter[count]();
        for (Json::ArrayIndex i = 0; i < count; ++i) {
            const Json::Value& f = filters[i];
            int index =
                Infra::getIndex(sg_cfgObjectType, jsonText(jsonMember(f, "ObjectType")).c_str());
            // An unknown type leaves its entry zeroed but still counted, so entry i of the record
            // remains entry i of the configuration.
            if (index < 0) continue;
            r.objectFilters[i].objectType = static_cast<uint8_t>(sg_cfgObjectType[index].value);
            if (GetSizeFilterNew(&r.objectFilters[i].sizeFilter, jsonMember(f, "SizeFilter")) == 0)
                r.objectFilters[i].sizeFilter = nullptr;
        }
    }
    if (jsonHas(c, "SizeClassifier")) {
        const Json::Value& classifier = jsonMember(c, "SizeClassifier");
        // A negative number becomes 0, and so does one above the limit: 2000 gives no classes, not
        // 1024. This bounds the allocation below.
        int number = std::max(0, jsonInt(jsonMember(classifier, "Number")));
        if (number > kSizeClassLimit) number = 0;
        r.sizeClassifier = new ModuleSizeClassifier();
        r.sizeClassifier->number = number;
        // At least one element is allocated, so values is not null even with no classes. number,
        // not the length of "Values", decides how many are read, and further values are ignored.
        r.sizeClassifier->values = new float[number > 0 ? number : 1]();
        const Json::Value& values = jsonMember(classifier, "Values");
        for (int i = 0; i < number; ++i)
            r.sizeClassifier->values[i] =
                static_cast<float>(jsonReal(jsonElement(values, static_cast<Json::ArrayIndex>(i))));
    }
    // The pointer itself tells whether a fisheye region is configured: it stays null from the
    // memset otherwise. It refers to the module's own member, as does the yellow-line byte below,
    // and neither is freed with the record.
    if (jsonMember(c, "FisheyeDetectRegion").isObject()) {
        r.fisheyeDetectRegion = &m_fisheye;
        r.fisheyeIntelliMode = m_fisheyeIntelliMode;
    }
    const Json::Value& yellow = jsonMember(c, "YellowLineDetect");
    if (yellow.isObject() && jsonMember(yellow, "Sensitivity").isInt())
        r.yellowLineSensitivity = &m_yellowLineSensitivity;
    struct ByteDefault {
        const char* key;
        unsigned fallback;
        uint8_t ModuleStruct::*field;
    };
    // Pairs each one-byte setting with its fallback and its field, so that a single loop fills
    // them all. "Disturbance" is the one with a fallback other than 0. A setting added here needs
    // its range check in checkValues as well.
    static const ByteDefault bytes[] = {
        {"AntiDisturbance", 0, &ModuleStruct::antiDisturbance},
        {"Shadow", 0, &ModuleStruct::shadow},
        {"Backlight", 0, &ModuleStruct::backlight},
        {"Disturbance", 50, &ModuleStruct::disturbance},
        {"DetectBalance", 0, &ModuleStruct::detectBalance},
        {"MaxSpeed", 0, &ModuleStruct::maxSpeed},
        {"SwapMainDriverSeat", 0, &ModuleStruct::swapMainDriverSeat},
    };
    for (const ByteDefault& b : bytes)
        r.*b.field = static_cast<uint8_t>(jsonUInt(jsonMember(c, b.key), b.fallback));
    r.speedSource = m_speedSource;
    r.speedAdjustEnable = jsonBool(jsonMember(c, "SpeedAdjustEnable")) ? 1 : 0;
    r.speedAdjustWaitTime = static_cast<uint16_t>(jsonUInt(jsonMember(c, "SpeedAdjustWaitTime")));
    r.bottomSnapEnable = jsonBool(jsonMember(c, "BottomSnapEnable")) ? 1 : 0;
    r.closeTrackFrame = jsonBool(jsonMember(c, "CloseTrackFrame")) ? 1 : 0;
    if (jsonHas(c, "Type")) {
        int code = getClassCode(jsonText(jsonMember(c, "Type")).c_str());
        // A type name without a class code leaves classType at the 0 set by the memset.
        if (code < 0) {
            APP_WARN("appwarn index error\n");
        } else {
            r.classType = static_cast<uint8_t>(code);
            APP_DEBUG("appdebug3 set class type to [%d]\n", code);
        }
    }
    return true;
}

// Besides filling the record this sends the privacy setting to the app adapter, so each call has
// an effect outside the module. It clears the record without freeing anything, since the record
// owns no memory.
bool IIntelliModule::getStructModuleEx(ModuleExStruct& r) {
    std::memset(&r, 0, sizeof r);
    const Json::Value& c = m_config;
    r.plateConfidenceThresh =
        static_cast<uint8_t>(jsonUInt(jsonMember(c, "PlateConfidenceThresh")));
    r.filterYellowPlateSmallCar = jsonBool(jsonMember(c, "FilterYellowPlateSmallCar")) ? 1 : 0;
    r.vehTypeConfidenceThresh =
        static_cast<uint8_t>(jsonUInt(jsonMember(c, "VehTypeConfidenceThresh")));
    const Json::Value& privacy = jsonMember(c, "PrivacyProtection");
    uint32_t classMask = 0;
    if (privacy.isObject()) {
        r.privacyEnable = jsonBool(jsonMember(privacy, "Enable")) ? 1 : 0;
        for (const Json::Value& t : jsonMember(privacy, "Type")) {
            int index = Infra::getIndex(sg_cfgObjectType, jsonText(t).c_str());
            if (index < 0) continue;
            int type = sg_cfgObjectType[index].value;
            // Two masks are built from the same names. This one uses the object type as its bit
            // position, the class mask the position from privacyClassBit: type 6 sets 64 here and
            // 2 there. The remainder keeps the shift below 32, beyond which it would be undefined.
            r.privacyTypeMask |= 1u << (static_cast<unsigned>(type) % 32);
            int bit = privacyClassBit(type);
            // A type without a class bit still counts in privacyTypeMask, but does not reach the
            // adapter.
            if (bit >= 0) classMask |= 1u << bit;
        }
        APP_DEBUG("appdebug3 PrivacyProtection: enable=%d, typeMask=%d\n",
                  static_cast<int>(r.privacyEnable), static_cast<int>(r.privacyTypeMask));
    }
    // The adapter's record has 16 bytes: its own size in bytes 0-1, the enable flag in byte 2 and
    // the class mask in bytes 4-7; the others stay zero. Privacy enabled for types 6 and 1 gives
    // flag 1 and mask 6.
    uint8_t record[16];
    std::memset(record, 0, sizeof record);
    uint16_t size = 16;
    std::memcpy(record, &size, 2);
    record[2] = r.privacyEnable;
    std::memcpy(record + 4, &classMask, 4);
    auto adapter = Component::getComponentInstance<AppIntelli::IIntelliAppAdapter>(
        Component::ClassID::local, Component::ServerInfo::none);
    // Also sent when the configuration has no "PrivacyProtection", with flag and mask 0, so taking
    // the member out is passed on as switched off. Without an adapter the step is skipped and the
    // method still succeeds.
    if (adapter) adapter->setPrivacy(m_channel, record);
    return true;
}

// Mode 0 makes copyPoints divide coordinates by 8. parselModuleConfig calls this before reading
// anything else.
void IIntelliModule::resetCoordinateMode() {
    m_coordinateMode = 0;
}

bool IIntelliModule::check() {
    return true;
}

// Looks a name up and returns its value, or -1 if the table does not hold it. Callers test for a
// negative result, so tables used here must not contain negative values; 0 is an ordinary value,
// as for "Unknown".
int IIntelliModule::getValue(const Infra::NameValue* table, const char* name) {
    int i = Infra::getIndex(table, name);
    if (i < 0) {
        APP_ERROR("apperror get value error, %d\n", -1);
        return -1;
    }
    return table[i].value;
}

// Takes over a new configuration for the same scene and channel. The records are not rebuilt here:
// new values reach one when getStructModule or getStructModuleEx is called.
void IIntelliModule::setConfig(const Json::Value& config) {
    m_config = config;
    checkValues(m_config);
    parselModuleConfig(m_config);
}

namespace {

// A size filter of a type the module's table does not hold, or of none, was dropped whole: its
// sizes never reached the detector, in a run that counted as configured.
void checkSizeFilterType(const Json::Value& filter, CValueRefusal& refusal) {
    // A configuration without a size filter is fine; the type is demanded only once a filter
    // object is there.
    if (!filter.isObject()) return;
    const Json::Value& type = jsonMember(filter, "Type");
    if (type.isNull())
        refusal.refuse(
            "SizeFilter", filter,
            "a size filter with its \"Type\" (" + oneOfNames(g_moduleSizeFilterTable) + ")");
    else
        checkName(type, g_moduleSizeFilterTable, "SizeFilter.Type", refusal);
}

// A region drawn on one line, or of no area, reached the detector and watched nothing, in a run
// that counted as configured. An empty list, or one of zero points only, is no region drawn.
void checkRegion(const Json::Value& points, const std::string& member, CValueRefusal& refusal) {
    if (!points.isArray() || points.empty()) return;
    bool blank = true;
    // A coordinate that cannot be read counts as 1, not 0, so a malformed point does not make a
    // list look blank. Three points [0, 0] are passed over, while [[0, 0], [100, 100]] goes on to
    // the shape check.
    for (const Json::Value& point : points)
        blank = blank && jsonInt64(jsonElement(point, 0), 1) == 0 &&
                jsonInt64(jsonElement(point, 1), 1) == 0;
    if (!blank) checkShape(points, DrawnShape::region, member, refusal);
}

}  // namespace

// Collects the refusals of one configuration and changes no setting. The list is cleared first, so
// afterwards it describes this configuration alone. Members that getStructModule narrows to a byte
// or a short are checked here, because the casts there cut off high bits silently.
void IIntelliModule::checkValues(const Json::Value& c) {
    m_refusal.clear();
    CValueRefusal& r = m_refusal;
    // What the module looks for: a name the table does not hold left the module at the type it
    // had (Vehicle for a new one) in a run that counted as configured.
    const Json::Value& objectType = jsonMember(c, "ObjectType");
    // isString has to come first, because asCString on another kind of value raises an error. A
    // missing type is no refusal: the module keeps the one it has.
    if (!objectType.isNull() &&
        (!objectType.isString() || Infra::getIndex(sg_cfgObjectType, objectType.asCString()) < 0))
        r.refuse("ObjectType", objectType, "a name of the object-type table");
    checkGridPoints(jsonMember(c, "DetectRegion"), "DetectRegion", r);
    checkRegion(jsonMember(c, "DetectRegion"), "DetectRegion", r);
    // The tracking region, like the special regions below, is checked point by point only. The
    // shape check is for the detection and exclusion regions.
    checkGridPoints(jsonMember(c, "TrackRegion"), "TrackRegion", r);
    const Json::Value& exclude = jsonMember(c, "ExcludeRegion");
    if (!exclude.isNull() && !exclude.isArray())
        r.refuse("ExcludeRegion", exclude, "a list of regions [[[x, y], ...], ...]");
    // The array test sits in the loop condition because a value that is no list was refused just
    // above without returning, and must not be indexed.
    for (Json::ArrayIndex i = 0; exclude.isArray() && i < exclude.size(); ++i) {
        checkGridPoints(exclude[i], memberPath("ExcludeRegion", i), r);
        checkRegion(exclude[i], memberPath("ExcludeRegion", i), r);
    }
    const Json::Value& special = jsonMember(c, "SpecialDetectRegion");
    for (Json::ArrayIndex i = 0; special.isArray() && i < special.size(); ++i)
        checkGridPoints(jsonMember(special[i], "SpecialRegion"),
                        memberPath(memberPath("SpecialDetectRegion", i), "SpecialRegion"), r);
    // The type is checked against the module's table only for the filter that reloadSizeFilter
    // reads. The filters inside "ObjectFilter" do not use that table and get the general check
    // alone.
    checkSizeFilterType(jsonMember(c, "SizeFilter"), r);
    checkSizeFilter(jsonMember(c, "SizeFilter"), "SizeFilter", r);
    const Json::Value& filters = jsonMember(c, "ObjectFilter");
    for (Json::ArrayIndex i = 0; filters.isArray() && i < filters.size(); ++i)
        checkSizeFilter(jsonMember(filters[i], "SizeFilter"),
                        memberPath(memberPath("ObjectFilter", i), "SizeFilter"), r);
    // Values stored in a byte.
    for (const char* key :
         {"Sensitivity", "PlateAnalyseMode", "Accuracy", "AntiDisturbance", "Shadow", "Backlight",
          "Disturbance", "DetectBalance", "MaxSpeed", "SwapMainDriverSeat", "PlateConfidenceThresh",
          "VehTypeConfidenceThresh"})
        checkFits<uint8_t>(jsonMember(c, key), key, r);
    checkFits<uint8_t>(jsonMember(jsonMember(c, "YellowLineDetect"), "Sensitivity"),
                       "YellowLineDetect.Sensitivity", r);
    checkFits<uint16_t>(jsonMember(c, "SpeedAdjustWaitTime"), "SpeedAdjustWaitTime", r);
    checkFits<int32_t>(jsonMember(c, "QueueSpace"), "QueueSpace", r);
    const Json::Value& imageSize = jsonMember(c, "ObjectImageSize");
    for (const char* key : {"Width", "Height"})
        checkFits<int32_t>(jsonMember(imageSize, key), memberPath("ObjectImageSize", key), r);
    const Json::Value& length = jsonMember(c, "LengthFilter");
    for (const char* key : {"Type", "DetectType"})
        checkFits<uint8_t>(jsonMember(length, key), memberPath("LengthFilter", key), r);
    for (const char* key : {"MinLen", "MaxLen"})
        checkFits<uint16_t>(jsonMember(length, key), memberPath("LengthFilter", key), r);
    const Json::Value& classifier = jsonMember(c, "SizeClassifier");
    // Uses the same limit as getStructModule, which treats a larger number as 0, so that case
    // shows up as a refusal.
    checkInteger(jsonMember(classifier, "Number"), 0, kSizeClassLimit, "SizeClassifier.Number", r);
    const Json::Value& values = jsonMember(classifier, "Values");
    // The bounds lie just inside the range of a float (about 3.403e38), so the cast in
    // getStructModule cannot overflow for an accepted value.
    for (Json::ArrayIndex i = 0; values.isArray() && i < values.size(); ++i)
        checkNumber(values[i], -3.4e38, 3.4e38, memberPath("SizeClassifier.Values", i), r);
    checkNumber(jsonMember(c, "MaxTrackZoom"), 0.0, 3.4e38, "MaxTrackZoom", r);
    const Json::Value& fisheye = jsonMember(c, "FisheyeDetectRegion");
    for (const char* key : {"X", "Y", "HAngle", "VAngle", "IntelliPlaceHolder"})
        checkFits<int32_t>(jsonMember(fisheye, key), memberPath("FisheyeDetectRegion", key), r);
    checkSceneValues(c, r);
}

// Makes no checks itself. checkValues calls it last and passes the same refusal list, so anything
// reported here is added to the module's other refusals.
void IIntelliModule::checkSceneValues(const Json::Value&, CValueRefusal&) {}

// Appends to the vector, so the caller has to clear it first. An element that is not a pair of
// numbers is skipped, and the region then has fewer points than the list. The division by 8
// applies whatever the coordinate mode: [4096, 804] is stored as (512, 100).
bool IIntelliModule::reloadDetectRegion(std::vector<AlgPoint>& points, const Json::Value& region) {
    for (const Json::Value& p : region) {
        if (!p.isArray() || p.size() != 2 || !p[0].isNumeric() || !p[1].isNumeric()) continue;
        points.push_back(AlgPoint{jsonInt(p[0]) / 8, jsonInt(p[1]) / 8});
    }
    return true;
}

bool IIntelliModule::reloadobjectType(const Json::Value& type) {
    // A name the table does not hold is the module's refusal (checkValues), whose line names the
    // channel, the module and the name: the type is left as it was.
    const int index = Infra::getIndex(sg_cfgObjectType, jsonText(type).c_str());
    if (index < 0) return false;
    m_objectType = static_cast<uint32_t>(sg_cfgObjectType[index].value);
    return true;
}

// Rebuilds the mask from nothing and stops at the first unknown name, keeping the bits collected
// so far: ["Size", "Other", "Color"] leaves 2 and returns false. The mask decides afterwards
// whether categories and actions are read at all.
bool IIntelliModule::reloadAttributes(const Json::Value& names) {
    m_attributeMask = 0;
    for (const Json::Value& n : names) {
        std::string name = jsonText(n);
        int value = getValue(g_moduleAttributeTable, name.c_str());
        if (value < 0) {
            APP_ERROR(
                "apperror IntelliModuleConfig::reloadAttributes, unknown "
                "VideoAnalyseObjectAttribute:%s\n",
                name.c_str());
            return false;
        }
        m_attributeMask |= static_cast<uint32_t>(value);
    }
    return true;
}

bool IIntelliModule::reloadCategory(const Json::Value& names) {
    // Categories apply only to vehicles with the "Category" attribute. For any other module the
    // names are ignored, which counts as success.
    if (m_objectType != objectTypeVehicle || (m_attributeMask & attributeCategory) == 0)
        return true;
    m_categoryMask = 0;
    for (const Json::Value& n : names) {
        std::string name = jsonText(n);
        int value = getValue(g_moduleCategoryTable, name.c_str());
        if (value < 0) {
            APP_ERROR("apperror IntelliModuleConfig::reloadCategory get category failed. %s\n",
                      name.c_str());
            return false;
        }
        // The table value is a position here: "Motor" and "Bicycle" give (1 << 1) | (1 << 4) = 18.
        // The remainder keeps the shift within the 32 bits of the mask.
        m_categoryMask |= 1u << (static_cast<unsigned>(value) % 32);
        APP_DEBUG("appdebug3 category: %d, m_categoryMsk: %d\n", value,
                  static_cast<int>(m_categoryMask));
    }
    APP_DEBUG("appdebug3 IntelliModuleConfig::reloadCategory m_categoryMsk:%d\n",
              static_cast<int>(m_categoryMask));
    return true;
}

bool IIntelliModule::reloadAction(const Json::Value& names) {
    // Cleared before the test below, so a module that is not of type Vehicle, or lacks the
    // "Action" attribute, ends up with no actions.
    m_actionMask = 0;
    if (m_objectType != objectTypeVehicle || (m_attributeMask & attributeAction) == 0) return true;
    for (const Json::Value& n : names) {
        std::string name = jsonText(n);
        int value = getValue(g_moduleActionTable, name.c_str());
        if (value < 0) {
            APP_WARN("appwarn get action failed. %d\n", value);
            return false;
        }
        m_actionMask |= static_cast<uint32_t>(value);
        APP_DEBUG("appdebug3 action:%d\n", value);
    }
    return true;
}

bool IIntelliModule::reloadSizeFilter(const Json::Value& filter) {
    // A type the table does not hold, or none, is the module's refusal (checkValues), as above.
    const int index =
        Infra::getIndex(g_moduleSizeFilterTable, jsonText(jsonMember(filter, "Type")).c_str());
    // Returns before anything is stored, so with an unknown type the earlier type and sizes stay
    // together unchanged.
    if (index < 0) return false;
    m_sizeFilter.type = g_moduleSizeFilterTable[index].value;
    const Json::Value& maxSize = jsonMember(filter, "MaxSize");
    const Json::Value& minSize = jsonMember(filter, "MinSize");
    // Each size is a pair with the width first. The numbers are kept as configured, without the
    // division by 8 used for points. They fill the record's plain size fields, while
    // sizeFilterRecord is read separately from the same JSON.
    m_sizeFilter.maxWidth = jsonInt(jsonElement(maxSize, 0));
    m_sizeFilter.maxHeight = jsonInt(jsonElement(maxSize, 1));
    m_sizeFilter.minWidth = jsonInt(jsonElement(minSize, 0));
    m_sizeFilter.minHeight = jsonInt(jsonElement(minSize, 1));
    return true;
}

// Copies the configuration into the members. A member that is missing or of the wrong kind is
// skipped and keeps its earlier value, so a later configuration does not reset what it leaves out.
// The results of the reload methods are not passed on: one that fails does not stop the others.
bool IIntelliModule::parselModuleConfig(const Json::Value& config) {
    resetCoordinateMode();
    const Json::Value& objectType = jsonMember(config, "ObjectType");
    // The type and then the attributes have to be read before the category and the action, whose
    // methods look at m_objectType and m_attributeMask to decide whether they apply.
    if (objectType.isString()) reloadobjectType(objectType);
    const Json::Value& attributes = jsonMember(config, "Attributes");
    if (attributes.isArray()) reloadAttributes(attributes);
    const Json::Value& category = jsonMember(config, "Category");
    if (category.isArray()) reloadCategory(category);
    const Json::Value& action = jsonMember(config, "Action");
    if (action.isArray()) reloadAction(action);
    const Json::Value& sensitivity = jsonMember(config, "Sensitivity");
    if (sensitivity.isIntegral()) m_sensitivity = static_cast<uint8_t>(jsonInt64(sensitivity));
    const Json::Value& plateMode = jsonMember(config, "PlateAnalyseMode");
    if (plateMode.isIntegral()) m_plateAnalyseMode = static_cast<uint8_t>(jsonInt64(plateMode));
    const Json::Value& plateDiff = jsonMember(config, "PlateDiffZeroOrD");
    if (plateDiff.isBool()) m_plateDiffZeroOrD = plateDiff.asBool();
    const Json::Value& region = jsonMember(config, "DetectRegion");
    if (region.isArray()) {
        // reloadDetectRegion only appends, so the old points must go first. An empty list thereby
        // removes the region, while a missing one leaves it as it was.
        m_detectRegion.clear();
        reloadDetectRegion(m_detectRegion, region);
    }
    const Json::Value& sizeFilter = jsonMember(config, "SizeFilter");
    if (sizeFilter.isObject()) reloadSizeFilter(sizeFilter);
    const Json::Value& zoom = jsonMember(config, "MaxTrackZoom");
    if (zoom.type() == Json::realValue) m_maxTrackZoom = static_cast<float>(zoom.asDouble());
    const Json::Value& yellow = jsonMember(jsonMember(config, "YellowLineDetect"), "Sensitivity");
    if (yellow.isInt()) m_yellowLineSensitivity = static_cast<uint8_t>(yellow.asInt());
    const Json::Value& fisheye = jsonMember(config, "FisheyeDetectRegion");
    if (fisheye.isObject()) {
        m_fisheye.x = jsonInt(jsonMember(fisheye, "X"));
        m_fisheye.y = jsonInt(jsonMember(fisheye, "Y"));
        m_fisheye.hAngle = jsonInt(jsonMember(fisheye, "HAngle"));
        m_fisheye.vAngle = jsonInt(jsonMember(fisheye, "VAngle"));
        m_fisheye.mountMode =
            static_cast<int32_t>(jsonUInt(jsonMember(fisheye, "IntelliPlaceHolder")));
        // The mode is optional inside the fisheye object; without it the earlier mode remains.
        if (jsonHas(fisheye, "FisheyeIntelliMode")) {
            std::string mode = jsonText(jsonMember(fisheye, "FisheyeIntelliMode"));
            if (mode == "Original") {
                m_fisheyeIntelliMode = 0;
            } else if (mode == "Calibrate") {
                m_fisheyeIntelliMode = 1;
            } else {
                APP_ERROR("apperror unknow FisheyeIntelliMode mode, value == %s\n", mode.c_str());
                // The one early exit of this method. The position and angles above are already
                // stored, and the duplicate-removal setting below is not read.
                return false;
            }
            APP_DEBUG(
                "appdebug3 cfgFisheye[\"FisheyeIntelliMode\"] == %s, "
                "m_fisheyeIntelliMode == %d\n ",
                mode.c_str(), static_cast<int>(m_fisheyeIntelliMode));
        }
    } else {
        APP_DEBUG("appdebug3 json has no member \"FisheyeDetectRegion\"  \n");
    }
    const Json::Value& dedup =
        jsonMember(jsonMember(jsonMember(config, "ObjectDetectLinkLocation"), "LocateDirection"),
                   "RemoveDuplication");
    if (dedup.isBool()) {
        // Becomes featureExtractEnable in the record, so asking for the removal of duplicates is
        // what turns feature extraction on.
        m_objectFeature = dedup.asBool() ? 1 : 0;
        APP_DEBUG("appdebug3 m_objectFeature:%d\n", static_cast<int>(m_objectFeature));
    }
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
