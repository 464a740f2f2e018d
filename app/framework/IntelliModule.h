// One detection module of a scene: what to look for and where (object type, attributes, regions,
// size filters, sensitivity and algorithm switches), read from its JSON configuration.
#pragma once

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/anls/ModuleRecords.h"
#include "app/config/AlgRecords.h"
#include "app/config/ValueRefusal.h"
#include "app/infra/NameValue.h"

namespace Zorvan {
namespace Intelli {

class IIntelliScene;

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
    // grid, a text where a number goes, a name its tables do not hold); nothing refused when it
    // took them all.
    const CValueRefusal& refusal() const { return m_refusal; }
    // The members a module document may hold at a level ("" the module itself, "SizeFilter",
    // "ObjectFilter[]" each element of a list): those the module, its scene and the business
    // lines read; sorted. Empty for a level nothing reads members of.
    static std::vector<std::string> knownMembers(const std::string& level);

protected:
    // What a scene's module takes beyond the common checks (a shorter region, say): a refusal goes
    // into refusal as the common ones do. Runs after them, on every configuration.
    virtual void checkSceneValues(const Json::Value& config, CValueRefusal& refusal);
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
