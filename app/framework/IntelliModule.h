// One detection module of a scene: what to look for and where (object type, attributes, regions,
// size filters, sensitivity and algorithm switches), read from its JSON configuration.
#pragma once

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/config/AlgRecords.h"
#include "app/config/ValueRefusal.h"
#include "app/infra/NameValue.h"

namespace Zorvan {
namespace Intelli {

class IIntelliScene;

// The module records handed to the algorithm (little-endian; pointers into module-owned memory).
struct ModuleObjectFilter {
    uint8_t objectType;
    uint8_t reserved1[7];
    AlgSizeFilter* sizeFilter;
    uint8_t reserved16[24];
};
static_assert(sizeof(ModuleObjectFilter) == 40, "algorithm record layout");

struct ModuleSpecialRegion {
    uint32_t pointNumber;
    uint32_t reserved4;
    AlgPoint* points;
    uint32_t property;  // 20, 21 or 22; 0 without a known property
    uint8_t reserved20[20];
};
static_assert(sizeof(ModuleSpecialRegion) == 40, "algorithm record layout");

struct ModuleSizeClassifier {
    int32_t number;
    int32_t reserved4;
    float* values;
};

struct ModuleFisheyeRegion {
    int32_t x, y, hAngle, vAngle;
    int32_t mountMode;
};

struct ModuleStruct {
    uint8_t type;
    uint8_t sensitivity;
    uint8_t snapShot;
    uint8_t backgroud;
    uint8_t reserved4[4];
    uint32_t detectRegionPointNumber;
    uint32_t reserved12;
    AlgPoint* detectRegionPoints;
    uint32_t maskRegionCount;
    uint32_t reserved28;
    AlgPointArray* maskRegions;
    uint32_t trackRegionPointNumber;
    uint32_t reserved44;
    AlgPoint* trackRegionPoints;
    uint32_t sizeFilterType;
    int32_t sizeFilterMinSize[2];
    int32_t sizeFilterMaxSize[2];
    uint32_t attributes;
    ModuleSizeClassifier* sizeClassifier;
    uint8_t maxSpeed;
    uint8_t antiDisturbance;
    uint8_t shadow;
    uint8_t backlight;
    uint32_t categoryMask;
    uint8_t disturbance;
    uint8_t detectBalance;
    uint8_t accuracy;
    uint8_t contourAssistantTrack;
    uint8_t reserved100[4];
    AlgSizeFilter* sizeFilterRecord;
    ModuleObjectFilter* objectFilters;
    uint8_t objectFilterCount;
    uint8_t specialRegionCount;
    uint8_t effects;
    uint8_t forbidSnapOneMore;
    uint8_t reserved124[4];
    int32_t* objectImageSize;  // width, height
    ModuleSpecialRegion* specialRegions;
    uint8_t plateAnalyseMode;
    uint8_t plateAnalyseModeEx;
    uint8_t diffZeroOrD;
    uint8_t fisheyeIntelliMode;
    uint32_t actionMask;
    uint8_t* yellowLineSensitivity;
    ModuleFisheyeRegion* fisheyeDetectRegion;
    uint8_t* detectSensitivity;
    uint8_t reserved176[2];
    uint8_t classType;
    uint8_t speedSource;
    uint8_t reserved180;
    uint8_t speedAdjustEnable;
    uint16_t speedAdjustWaitTime;
    int32_t queueSpace;
    uint8_t featureExtractEnable;
    uint8_t swapMainDriverSeat;
    uint8_t bottomSnapEnable;
    uint8_t closeTrackFrame;
    uint8_t reserved192[8];
};
static_assert(sizeof(ModuleStruct) == 200, "algorithm record layout");
static_assert(offsetof(ModuleStruct, maskRegions) == 32, "algorithm record layout");
static_assert(offsetof(ModuleStruct, sizeFilterType) == 56, "algorithm record layout");
static_assert(offsetof(ModuleStruct, sizeFilterRecord) == 104, "algorithm record layout");
static_assert(offsetof(ModuleStruct, objectImageSize) == 128, "algorithm record layout");
static_assert(offsetof(ModuleStruct, plateAnalyseMode) == 144, "algorithm record layout");
static_assert(offsetof(ModuleStruct, yellowLineSensitivity) == 152, "algorithm record layout");
static_assert(offsetof(ModuleStruct, classType) == 178, "algorithm record layout");
static_assert(offsetof(ModuleStruct, queueSpace) == 184, "algorithm record layout");
static_assert(offsetof(ModuleStruct, closeTrackFrame) == 191, "algorithm record layout");

struct ModuleExStruct {
    uint8_t objInitFrameNum;
    uint8_t hkPlateEnable;
    uint8_t preciseModeEnable;
    uint8_t reserved3;
    uint8_t privacyEnable;
    uint8_t reserved5[3];
    uint32_t privacyTypeMask;
    uint8_t reserved12[52];
    uint8_t plateConfidenceThresh;
    uint8_t filterYellowPlateSmallCar;
    uint8_t vehTypeConfidenceThresh;
    uint8_t reserved67[445];
};
static_assert(sizeof(ModuleExStruct) == 512, "algorithm record layout");
static_assert(offsetof(ModuleExStruct, plateConfidenceThresh) == 64, "algorithm record layout");

// Privacy-protection object types to their privacy class bit (HumanFace 6 -> 1, Human 1 -> 2).
int privacyClassBit(int objectType);

extern const Infra::NameValue g_moduleAttributeTable[];
extern const Infra::NameValue g_moduleCategoryTable[];
extern const Infra::NameValue g_moduleActionTable[];
extern const Infra::NameValue g_moduleSizeFilterTable[];

class IIntelliModule {
public:
    IIntelliModule();
    virtual ~IIntelliModule();
    IIntelliModule(const IIntelliModule&) = delete;
    IIntelliModule& operator=(const IIntelliModule&) = delete;

    virtual void fillSpecialDetectRegion(const Json::Value& config, ModuleStruct& record);
    virtual void resetCoordinateMode();
    // Appends every element that is an array of two numbers as (x / 8, y / 8).
    virtual bool reloadDetectRegion(std::vector<AlgPoint>& points, const Json::Value& region);
    virtual bool getStructModule(ModuleStruct& record);
    virtual bool getStructModuleEx(ModuleExStruct& record);
    virtual bool parselModuleConfig(const Json::Value& config);
    virtual bool reloadAttributes(const Json::Value& names);
    virtual bool check();

    // Keeps the scene, its channel and the configuration, parses it and fills both records.
    void init(IIntelliScene* scene, unsigned channel, const Json::Value& config);
    void setConfig(const Json::Value& config);
    static void freeStructModule(ModuleStruct& record);
    static void freeStructModuleEx(ModuleExStruct& record);
    const ModuleStruct& getModuleStruct() const { return m_module; }
    const ModuleExStruct& getModuleExStruct() const { return m_moduleEx; }
    // The number of name in table, or -1 after the error line.
    static int getValue(const Infra::NameValue* table, const char* name);

    uint32_t getObjectType() const { return m_objectType; }
    uint32_t getAttributeMask() const { return m_attributeMask; }
    uint32_t getCategoryMask() const { return m_categoryMask; }
    uint32_t getActionMask() const { return m_actionMask; }
    uint8_t getSensitivity() const { return m_sensitivity; }
    float getMaxTrackZoom() const { return m_maxTrackZoom; }
    const std::vector<AlgPoint>& getDetectRegion() const { return m_detectRegion; }
    int getCoordinateMode() const { return m_coordinateMode; }
    const Json::Value& getConfig() const { return m_config; }
    // The first value of the module's configuration that it cannot take (a region point off the
    // grid, a text where a number goes); nothing refused when it took them all.
    const CValueRefusal& refusal() const { return m_refusal; }

protected:
    bool reloadobjectType(const Json::Value& type);
    bool reloadCategory(const Json::Value& names);
    bool reloadAction(const Json::Value& names);
    bool reloadSizeFilter(const Json::Value& filter);

    std::vector<AlgPoint> m_detectRegion;
    int m_coordinateMode;
    struct {
        int type, minWidth, minHeight, maxWidth, maxHeight;
    } m_sizeFilter;
    uint32_t m_objectType;
    uint32_t m_attributeMask;
    uint32_t m_categoryMask;
    uint8_t m_sensitivity;
    uint8_t m_plateAnalyseMode;
    uint8_t m_lineByte1;
    uint8_t m_lineByte2;
    bool m_plateDiffZeroOrD;
    Json::Value m_config;
    uint32_t m_actionMask;
    float m_maxTrackZoom;
    uint8_t m_speedSource;
    ModuleFisheyeRegion m_fisheye;
    uint8_t m_fisheyeIntelliMode;
    uint8_t m_objectFeature;
    uint8_t m_yellowLineSensitivity;
    IIntelliScene* m_scene;
    ModuleStruct m_module;
    ModuleExStruct m_moduleEx;
    unsigned m_channel;

private:
    // Points of a region list in the algorithm's grid (divided by 8 unless coordinate mode 1).
    AlgPoint* copyPoints(const Json::Value& list, uint32_t& count) const;
    // Fills m_refusal from the values of config the records are filled from.
    void checkValues(const Json::Value& config);

    CValueRefusal m_refusal;
};

}  // namespace Intelli
}  // namespace Zorvan
