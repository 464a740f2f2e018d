// One detection module of a scene: what to look for and where (object type, attributes, regions,
// size filters, sensitivity and algorithm switches), read from its JSON configuration.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <vector>

#include "app/config/AlgRecords.h"
#include "app/infra/NameValue.h"

namespace Zorvan {
namespace Intelli {

class IIntelliScene;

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

    virtual void resetCoordinateMode();
    // Appends every element that is an array of two numbers as (x / 8, y / 8).
    virtual bool reloadDetectRegion(std::vector<AlgPoint>& points, const Json::Value& region);
    virtual bool parselModuleConfig(const Json::Value& config);
    virtual bool reloadAttributes(const Json::Value& names);
    virtual bool check();

    void setConfig(const Json::Value& config);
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
    struct {
        int32_t x, y, hAngle, vAngle;
        uint32_t mount;
    } m_fisheye;
    uint8_t m_fisheyeIntelliMode;
    uint8_t m_objectFeature;
    uint8_t m_yellowLineSensitivity;
    IIntelliScene* m_scene;
    unsigned m_channel;
};

}  // namespace Intelli
}  // namespace Zorvan
