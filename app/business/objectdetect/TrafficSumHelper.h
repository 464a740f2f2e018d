// The traffic checkpoint form of object-detection events: receivers that expect a traffic
// junction event get, beside the object-detection event, a "TrafficJunction"/"Pulse" event with
// the traffic-car block, its fixed defaults, the vehicle sign and type indexes of the car index
// file, the pictures by role ("Image") and only the attributes the product allows per channel.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/analyser/IntelliSnap.h"

namespace Zorvan {
namespace Intelli {

class CTrafficSumHelper {
public:
    // The process-wide helper, made on first use (product definition and car index file are
    // read then).
    static CTrafficSumHelper* getInstance();

    // A "TrafficJunction" event without non-motor data: the motor conversion into out; true.
    bool getMotorUploadInfo(const SnapTaskPtr& task, unsigned channel, const Json::Value& event,
                            Json::Value& out);
    // The conversion chosen by the first event of the list; false when none applies.
    bool convertEventSummery(const SnapTaskPtr& task, unsigned channel, const Json::Value& events,
                             Json::Value& out);
    // Adds one picture entry of the role to images unless the role (for "ImageInfo": the role
    // with the picture's flag) is listed already.
    static bool tryAddImageInfo(const std::string& type, const Json::Value& picture,
                                Json::Value& images);

    // The sign and type indexes of a "TrafficCar" block (0 when not found).
    void getVehicleSignInfo(const Json::Value& car, unsigned& sign, unsigned& type) const;
    // The vehicle attribute filter of the channel on an outgoing event's "Data".
    void splitVehicle(unsigned channel, Json::Value& data) const;

    // The person and non-motor conversions and their attribute filters.
    void convertHumanTraitSummery(const SnapTaskPtr& task, unsigned channel,
                                  const Json::Value& events, Json::Value& out);
    void convertNonMotorSummery(const SnapTaskPtr& task, unsigned channel,
                                const Json::Value& events, Json::Value& out);
    void splitHumanTrait(unsigned channel, Json::Value& data) const;
    void splitNonMotor(unsigned channel, Json::Value& data) const;

    // A helper over the given product section and car index file (tests; getInstance uses the
    // product definition and the camera's file).
    CTrafficSumHelper(const Json::Value& objectDetect, const std::string& carIndexPath);

    const Json::Value& vehicleTypes() const { return m_vehicleType; }
    const Json::Value& vehicleSigns() const { return m_vehicleSign; }

    // ---- the car index tables: the first value given for a key stays ----
    void addVehicleNameInfo(const std::string& key, const std::string& name);
    void addVehicleTypeInfo(const std::string& key, const std::string& type);
    void addVehicleSignInfo(const std::string& key, const std::string& sign);
    // False for a missing key or a null entry (index untouched).
    bool getVehicleTypeIndex(const std::string& key, uint32_t& index) const;
    bool getVehicleSignIndex(const std::string& key, uint32_t& index) const;

    // ---- attribute helpers of the summaries ----
    static bool hasNonNullMember(const Json::Value& object, const char* name);
    // The first count names the source has (a null member counts) copied to the destination.
    static void copyPresentMembers(Json::Value& to, const Json::Value& from,
                                   const char* const* names, int count);
    // "CarrierBag", "ShoulderBag", "MessengerBag", "HasBag" and, with a bag, "Bag".
    static void convertBagInfo(const Json::Value& from, Json::Value& to);
    static int getAgeSeg(int age);
    static void convertFaceAttributes(Json::Value& to, const Json::Value& from);
    // A plate box that is not all zero and a non-empty plate text.
    static bool hasValidPlate(const Json::Value& object);

private:
    void loadCarIndexFile(const std::string& path);
    void parseCarIndexLine(const std::string& line);
    void convertMotorSummery(const SnapTaskPtr& task, unsigned channel, const Json::Value& in,
                             Json::Value& out);

    Json::Value m_objectDetect;
    Json::Value m_vehicleName;
    Json::Value m_vehicleType;
    Json::Value m_vehicleSign;
};

// Age segments of the summaries: 0, 2, 10, 28, 50, 60.
int ageSegmentOf(int age);
// The colour name of an RGBA array ("Unknown" for a code without a name).
std::string colorNameOf(const Json::Value& rgba);

}  // namespace Intelli
}  // namespace Zorvan
