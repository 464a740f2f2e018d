// The catalogue of overlay items: the order tokens of the overlay configuration and the type
// numbers they stand for, the time tokens, the category group of every type and the making of
// one instance of every item class for a channel.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "app/infra/NameValue.h"

namespace Zorvan {
namespace Intelli {

class COSDBase;

// Order token -> type number, looked up with getIndex. Row 0 is the whole time pattern
// "%y-%M-%d %h:%m:%s.%S" (type 0), which no token of a split order string can be.
extern const Infra::NameValue sg_osdTypeAttr[];

enum { osdTimeTokenCount = 13, osdTypeNotFound = 185 };
// "%y", "%M", "%d", "%h", "%m", "%s", "%S", "%y-", "%M-", "%d ", "%h:", "%m:", "%s.".
extern const char* const g_osdTimeTokens[osdTimeTokenCount];
bool isOSDTimeToken(const std::string& token);

enum OSDGroup {
    osdGroupNone = 0,
    osdGroupVehicle = 1,
    osdGroupHuman = 2,
    osdGroupNonMotor = 3,
};
// The category group of a type number (type 5, which has no item, is a vehicle type).
OSDGroup getOSDGroup(int32_t type);

typedef std::map<int32_t, COSDBase*> OSDItemMap;
// One new item of every class of the catalogue for channel, by type number (the caller owns
// them); 108 and 141 are two instances of one class.
void createOSDItems(int channel, OSDItemMap& items);

// The item families (one source file each).
void addPersonItems(int channel, OSDItemMap& items);
void addSceneItems(int channel, OSDItemMap& items);
void addVehicleItems(int channel, OSDItemMap& items);
void addTrafficEventItems(int channel, OSDItemMap& items);
void addCabinItems(int channel, OSDItemMap& items);
void addPlaceItems(int channel, OSDItemMap& items);

template <class Item>
void addOSDItem(OSDItemMap& items, int32_t type, int channel) {
    items[type] = new Item(channel);
}

}  // namespace Intelli
}  // namespace Zorvan
