#include "app/business/plateList/RecordFileLayout.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/analyser/FrameworkLog.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/config/PlatformComponents.h"
#include "app/framework/Locales.h"
#include "shared/base/Time.h"

namespace Zorvan {
namespace Intelli {

namespace {

using Manager::CLocales;

struct TitleRow {
    const char* key;
    const char* title;
    const char* fallback;  // used when the language tables lack the first title key
    int lists;             // 1 black list, 2 red list, 3 both
};

const TitleRow kPlateTitles[] = {
    {"PlateNumber", "ivs_PlateNumber", "ivs.LicensePlateNo", 3},
    {"MasterOfCar", "ivs.CarOwner", nullptr, 3},
    {"PlateColor", "ivs_osd.TitleBit9", "ivs.PlateColor", 3},
    {"PlateType", "w_carBigSmall", "ivs.PlateType", 3},
    {"VehicleType", "w_carType", "ivs.VehicleTypeTitle", 3},
    {"VehicleColor", "w_carColor", "ivs.CarColor", 3},
    {"BeginTime", "w_beginTime", "StartTime", 3},
    {"CancelTime", "w_endTime", "EndTime", 3},
    {"ControlledType", "ivs.Monitor", "ivs.ControlledType", 1},
    {"AuthorityList", "manager.authority_list", "sys.Authority", 2},
    {"DepartMent", "manager.department", "Department", 2},
    {"TelephoneNumber", "manager.telephone_number", "TelephoneNumber", 2},
    {"CardID", "manager.card_id", "CardNo", 2},
};

const char* const kTrafficFlowTitles[][2] = {
    {"StatisticsTime", "StartTime"},
    {"Period", "Period"},
    {"Channel", "w_Channel"},
    {"Lane", "w_carWay"},
    {"Vehicles", "FlowCount"},
    {"AverageSpeed", "AvgSpeed"},
    {"TimeOccupyRatio", "TimePercentage"},
    {"TimeHeadway", "TimeHeadDist"},
    {"PassengerCarVehicles", "manager.passengercarvehicles"},
    {"LargeTruckVehicles", "manager.largetruckvehicles"},
    {"MidTruckVehicles", "manager.midtruckvehicles"},
    {"SaloonCarVehicles", "manager.salooncarvehicles"},
    {"MicrobusVehicles", "manager.microbusvehicles"},
    {"MicroTruckVehicles", "manager.microtruckvehicles"},
    {"TricycleVehicles", "manager.tricyclevehicles"},
    {"MotorcycleVehicles", "manager.motorcyclevehicles"},
    {"PasserbyVehicles", "manager.passerbyvehicles"},
    {"BackOfQueue", "manager.backofqueue"},
};

// The keys whose older titles are the pieces of one translated text, by their index there.
const char* const kOldTitleKeys[] = {
    "PlateNumber", "MasterOfCar",   "VehicleType",     "VehicleColor", "BeginTime",
    "CancelTime",  "AuthorityList", "TelephoneNumber", "CardID",       "ControlledType"};

const char* const kReducedKeys[] = {"PlateColor",   "PlateType",       "VehicleType",
                                    "VehicleColor", "ControlledType",  "AuthorityList",
                                    "DepartMent",   "TelephoneNumber", "CardID"};

const char* const kPlateColors[] = {"YellowbottomBlackText",
                                    "BluebottomWhiteText",
                                    "BlackBottomWhiteText",
                                    "WhiteBottomBlackText",
                                    "Black",
                                    "Blue",
                                    "Green",
                                    "Red",
                                    "ShadowGreen",
                                    "White",
                                    "YellowGreen",
                                    "Yellow",
                                    "Orange"};

const char* const kPlateTypes[] = {"OfficialCar",
                                   "PersonalCar",
                                   "WarCar",
                                   "Agri",
                                   "Armed",
                                   "Black",
                                   "Normal",
                                   "Embassy",
                                   "Cyan",
                                   "DoubleMilitary",
                                   "DoubleYellow",
                                   "MarginalCar",
                                   "Emergency",
                                   "ForeignCar",
                                   "Military",
                                   "MixedNewEnergyLargeCar",
                                   "MixedNewEnergyMicroCar",
                                   "Moto",
                                   "AreaoutCar",
                                   "Personal",
                                   "Police",
                                   "PureNewEnergyLargeCar",
                                   "PureNewEnergyMicroCar",
                                   "Red",
                                   "SAR",
                                   "Tractor",
                                   "Trainning",
                                   "Yellow",
                                   "White"};

const char* const kVehicleTypes[] = {"LargeCar",
                                     "MicroCar",
                                     "EmbassyCar",
                                     "MarginalCar",
                                     "AreaoutCar",
                                     "ForeignCar",
                                     "DualTriWheelMotorcycle",
                                     "LightMotorcycle",
                                     "EmbassyMotorcycle",
                                     "MarginalMotorcycle",
                                     "AreaoutMotorcycle",
                                     "ForeignMotorcycle",
                                     "FarmTransmitCar",
                                     "Tractor",
                                     "Trailer",
                                     "CoachCar",
                                     "CoachMotorcycle",
                                     "TrialCar",
                                     "TrialMotorcycle",
                                     "TemporaryEntryCar",
                                     "TemporaryEntryMotorcycle",
                                     "TemporarySteerCar",
                                     "Bus",
                                     "LargeTruck",
                                     "MPV",
                                     "MicroTruck",
                                     "Microbus",
                                     "MidPassengerCar",
                                     "MidTruck",
                                     "MiniCarriage",
                                     "Motorcycle",
                                     "NormalTankTrunk",
                                     "PassengerCar",
                                     "Pickup",
                                     "SUV",
                                     "SaloonCar",
                                     "SUV-MPV",
                                     "Taxi",
                                     "Tricycle",
                                     "Unknown",
                                     "Ambulance",
                                     "ConcreteMixerTruck",
                                     "DregsCar",
                                     "FireEngine",
                                     "General",
                                     "MachineshopTruck",
                                     "OilTankTruck",
                                     "Police",
                                     "PowerLotVehicle",
                                     "SlotTankCar",
                                     "SuctionSewageTruck",
                                     "TankCar",
                                     "WateringCar"};

const char* const kVehicleColors[][2] = {
    {"White", "A"},      {"Gray", "B"},        {"Yellow", "C"},         {"Pink", "D"},
    {"Red", "E"},        {"Purple", "F"},      {"Green", "G"},          {"Blue", "H"},
    {"Brown", "I"},      {"Black", "J"},       {"Other", "Z"},          {"Chartreuse", "K"},
    {"Cyan", "L"},       {"DarkBlue", "M"},    {"DarkBrown", "N"},      {"DarkCyan", "O"},
    {"DarkGold", "P"},   {"DarkGreen", "Q"},   {"DarkOliveGreen", "R"}, {"DarkOrange", "S"},
    {"DarkPink", "T"},   {"DarkPurple", "U"},  {"DarkRed", "V"},        {"DarkViolet", "W"},
    {"DarkYellow", "X"}, {"DeepSkyBlue", "Y"}, {"DimGray", "a"},        {"ForestGreen", "b"},
    {"Gold", "c"},       {"GreenYellow", "d"}, {"Maroon", "e"},         {"MistyRose", "f"},
    {"Olive", "g"},      {"Orange", "h"},      {"SeaGreen", "i"},       {"Silver", "j"},
    {"Tomato", "k"},     {"WhiteSmoke", "l"}};

const char* const kControlledTypes[] = {"OverdueNoCheck", "BrigandageCar", "CausetroubleEscape",
                                        "Breaking",       "Other",         "OverdueParking"};

template <size_t N>
Json::Value positionTable(const char* const (&names)[N]) {
    Json::Value table(Json::objectValue);
    for (size_t i = 0; i < N; ++i) table[names[i]] = std::to_string(i + 1);
    return table;
}

Json::Value productValue(const char* name) {
    Json::Value value;
    CAppDefinition::instance()->getValue(name, value);
    return value;
}

std::string loaded(const char* key) {
    const char* text = CLocales::loadString(key);
    return text != nullptr ? text : "";
}

// The reduced column set of gate and parking products.
bool reducedColumns() {
    const Json::Value multi = productValue("MultiTraffic");
    const std::string alias = jsonText(jsonMember(jsonElement(multi, 0), "ClassAlias"));
    if (alias == "Gate" || alias == "VehicleDetect") return true;
    return !productValue("ParkVehicleDetect").isNull();
}

Json::Value plateTitles(const std::string& listName) {
    const bool black = listName == "TrafficBlackList";
    const int list = black ? 1 : 2;
    Json::Value titles(Json::objectValue);
    for (const TitleRow& row : kPlateTitles) {
        if ((row.lists & list) == 0) continue;
        titles[row.key] =
            row.fallback != nullptr ? CLocales::preferKnownKey(row.title, row.fallback) : row.title;
    }
    if (reducedColumns())
        for (const char* key : kReducedKeys) titles.removeMember(key);

    const Json::Value supported = jsonMember(productValue("TrafficSnapshot"),
                                             black ? "SupportedBlackKey" : "SupportedRedKey");
    if (supported.isArray() && !supported.empty()) {
        Json::Value kept(Json::objectValue);
        for (const Json::Value& name : supported) {
            const std::string key = jsonText(name);
            if (!key.empty() && titles.isMember(key)) {
                kept[key] = titles[key];
            } else {
                APP_LOG(4, "CRecordUpdater::createBlackRecordPairs SupportedKey Invalid(%s) key\n",
                        key.c_str());
            }
        }
        return kept;
    }
    APP_LOG(5, "CRecordUpdaterV2::createRecordPairsConfig TrafficBlackList use default key\n");
    return titles;
}

// Older titles that an import accepts beside the current ones; none without the language text.
Json::Value oldTitles(const Json::Value& titles) {
    Json::Value old(Json::objectValue);
    const char* collection = "&VrxOldStringsCollections";
    if (!CLocales::hasTranslation(collection)) return old;
    const std::string text = CLocales::translate(collection);
    std::vector<std::string> pieces;
    for (size_t start = 0;;) {
        size_t bar = text.find('|', start);
        pieces.push_back(
            text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    for (size_t i = 0; i < sizeof kOldTitleKeys / sizeof kOldTitleKeys[0]; ++i) {
        if (i >= pieces.size() || pieces[i].empty()) continue;
        const std::string key = kOldTitleKeys[i];
        std::string title = pieces[i];
        const std::string current = loaded(jsonText(jsonMember(titles, key)).c_str());
        if (current == title) {
            if (key == "BeginTime") title = loaded("com.LogStartTime");
            if (key == "VehicleType") title = loaded("vrx.CarType");
            if (key == "VehicleColor") title = loaded("VehicleColor");
        }
        old[key] = title;
    }
    return old;
}

// Reads "%d" and literal characters of pattern from text as the C scanner does ("d" a number,
// " " any white space); the numbers read before the first mismatch.
int scanNumbers(const char* text, const char* pattern, int* out, int max) {
    int count = 0;
    const char* p = text;
    for (const char* f = pattern; *f != '\0'; ++f) {
        if (*f == ' ') {
            while (std::isspace(static_cast<unsigned char>(*p))) ++p;
        } else if (*f == 'd') {
            while (std::isspace(static_cast<unsigned char>(*p))) ++p;
            char* end = nullptr;
            errno = 0;
            long v = std::strtol(p, &end, 10);
            if (end == p || errno == ERANGE || v < INT_MIN || v > INT_MAX || count >= max)
                return count;
            out[count++] = static_cast<int>(v);
            p = end;
        } else if (*p == *f) {
            ++p;
        } else {
            return count;
        }
    }
    return count;
}

bool leapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// A calendar time whose fields all lie in range (nothing would carry into another field).
bool fieldsInRange(const int (&v)[6]) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (v[1] < 1 || v[1] > 12 || v[3] < 0 || v[3] > 23 || v[4] < 0 || v[4] > 59 || v[5] < 0 ||
        v[5] > 59)
        return false;
    int last = days[v[1] - 1] + (v[1] == 2 && leapYear(v[0]) ? 1 : 0);
    return v[2] >= 1 && v[2] <= last;
}

// The configured time format of the locale, when the locale names one (even an empty one).
bool configuredTimeFormat(std::string& format) {
    format.clear();
    std::shared_ptr<IExtConfigMgr> manager = Platform::configMgr();
    Json::Value locales;
    if (!manager || !currentConfig(*manager, "Locales", locales) || !locales.isObject() ||
        !locales.isMember("TimeFormat"))
        return false;
    format = jsonText(locales["TimeFormat"]);
    return true;
}

}  // namespace

Json::Value recordValueTables() {
    Json::Value tables(Json::objectValue);
    tables["PlateColor"] = positionTable(kPlateColors);
    tables["PlateType"] = positionTable(kPlateTypes);
    tables["VehicleType"] = positionTable(kVehicleTypes);
    Json::Value colors(Json::objectValue);
    for (const auto& row : kVehicleColors) colors[row[0]] = row[1];
    tables["VehicleColor"] = colors;

    Json::Value controlled(Json::objectValue);
    const Json::Value snapshot = productValue("TrafficSnapshot");
    const Json::Value supported = jsonMember(snapshot, "SupportedControlledType");
    if (supported.isArray() && !supported.empty()) {
        for (Json::ArrayIndex i = 0; i < supported.size(); ++i) {
            const std::string name = jsonText(supported[i]);
            if (!name.empty()) controlled[name] = std::to_string(i + 1);
        }
    } else {
        controlled = positionTable(kControlledTypes);
        APP_LOG(
            5,
            "CRecordUpdaterV2::setControlledTypeConfig SupportedControlledType use default key\n");
    }
    tables["ControlledType"] = controlled;

    Json::Value authority(Json::objectValue);
    authority["OpenGate"] = loaded("manager.authority_OpenGate");
    authority["none"] = loaded("manager.authority_None");
    tables["AuthorityList"] = authority;

    Json::Value yesNo(Json::objectValue);
    yesNo["0"] = "N";
    yesNo["1"] = "Y";
    tables["RedAttribute"] = yesNo;
    tables["BlackAttribute"] = yesNo;
    Json::Value direction(Json::objectValue);
    direction["0"] = loaded("manager.Obverse");
    direction["1"] = loaded("manager.Reverse");
    direction["2"] = loaded("Unknown");
    tables["JunctionDirection"] = direction;
    return tables;
}

CRecordFileLayout::CRecordFileLayout(const std::string& listName)
    : m_listName(listName), m_titles(Json::objectValue), m_oldTitles(Json::objectValue) {
    if (plateList()) {
        m_titles = plateTitles(listName);
        m_oldTitles = oldTitles(m_titles);
    } else if (listName == "TrafficFlow") {
        for (const auto& row : kTrafficFlowTitles) m_titles[row[0]] = row[1];
    }
    // Looked up for every cell of a file: kept as plain maps both ways.
    const Json::Value tables = recordValueTables();
    for (const std::string& key : tables.getMemberNames()) {
        TextTable& toText = m_toText[key];
        TextTable& toStored = m_toStored[key];
        for (const std::string& stored : tables[key].getMemberNames()) {
            const std::string text = jsonText(tables[key][stored]);
            toText.emplace(stored, text);
            toStored.emplace(text, stored);  // the first stored value in byte order keeps a text
        }
    }
    m_keys = m_titles.getMemberNames();
    std::sort(m_keys.begin(), m_keys.end());
}

const CRecordFileLayout::TextTable* CRecordFileLayout::table(
    const std::map<std::string, TextTable>& tables, const std::string& key) const {
    auto found = tables.find(key);
    return found != tables.end() ? &found->second : nullptr;
}

bool CRecordFileLayout::plateList() const {
    return m_listName == "TrafficBlackList" || m_listName == "TrafficRedList";
}

std::string CRecordFileLayout::titleText(const std::string& key) const {
    return loaded(jsonText(jsonMember(m_titles, key)).c_str());
}

std::string CRecordFileLayout::oldTitle(const std::string& key) const {
    return jsonText(jsonMember(m_oldTitles, key));
}

std::string CRecordFileLayout::headLine() const {
    std::string line;
    for (size_t i = 0; i < m_keys.size(); ++i) line += (i == 0 ? "" : ",") + titleText(m_keys[i]);
    return line;
}

std::string CRecordFileLayout::cellText(const std::string& key, const Json::Value& value) const {
    const TextTable* texts = table(m_toText, key);
    auto textOf = [texts](const std::string& stored) {
        auto found = texts->find(stored);
        return found != texts->end() ? found->second : std::string();
    };
    if (key == "AuthorityList" && texts != nullptr) {
        std::string names;
        for (const std::string& name : authorities())
            if (jsonBool(jsonMember(value, name)))
                names += (names.empty() ? "" : "\\") + textOf(name);
        return names.empty() ? textOf("none") : names;
    }
    if (texts != nullptr) return textOf(jsonText(value));
    char buffer[64];
    switch (value.type()) {
        case Json::stringValue:
            return value.asString();
        case Json::intValue:
        case Json::uintValue: {
            const int64_t number = jsonInt64(value);
            if (m_listName == "TrafficFlow" && key == "StatisticsTime") {
                char text[32] = {};
                Infra::CTime(static_cast<uint64_t>(number < 0 ? 0 : number)).format(text);
                return text;
            }
            std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(number));
            return buffer;
        }
        case Json::realValue:
            std::snprintf(buffer, sizeof buffer, "%f", value.asDouble());
            return buffer;
        default:
            APP_LOG(4, "CRecordUpdaterV2::convertDataToString unknow type\n");
            return std::string();
    }
}

bool CRecordFileLayout::readCell(const std::string& key, const std::string& text,
                                 Json::Value& record, CellFailure& failure) const {
    const TextTable* stored = table(m_toStored, key);
    if (key == "AuthorityList" && stored != nullptr) {
        Json::Value list(Json::objectValue);
        for (size_t start = 0;;) {
            size_t slash = text.find('\\', start);
            const std::string piece =
                text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            auto found = stored->find(piece);
            if (found == stored->end()) {
                APP_LOG(4, "CRecordUpdater::importFile undefined authority = %s\n", piece.c_str());
            } else if (found->second == "none") {
                for (const std::string& decided : list.getMemberNames()) list[decided] = false;
                break;
            } else {
                list[found->second] = true;
            }
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        record["AuthorityList"] = list;
        return true;
    }
    // An empty cell is a value left out (the export writes one for each): it reads back empty.
    if (text.empty()) {
        record[key] = std::string();
        return true;
    }
    if (stored != nullptr) {
        auto found = stored->find(text);
        if (found == stored->end()) {
            failure.reason = 6;
            return false;
        }
        record[key] = found->second;
        return true;
    }
    std::string value = text;
    if (!checkText(key, value, failure)) return false;
    record[key] = value;
    return true;
}

std::string CRecordFileLayout::uncarriedMember(const Json::Value& record, std::string* why) const {
    if (!record.isObject()) return std::string();
    for (const std::string& key : m_keys) {
        const Json::Value* value = record.find(key.data(), key.data() + key.size());
        if (value == nullptr) continue;
        const TextTable* texts = table(m_toText, key);
        if (texts == nullptr) {
            if (value->isString() &&
                value->asString().find_first_of(",\r\n") != std::string::npos) {
                if (why != nullptr) *why = "holds a ',' or a line end";
                return key;
            }
            continue;
        }
        // A value with a table is written as its table text, which never holds them; a value
        // left out (null or empty) is an empty cell and reads back so. The authorities are
        // names that the table either knows or skips.
        if (key == "AuthorityList" || value->isNull() ||
            (value->isString() && value->asString().empty()))
            continue;
        if (!value->isString() || texts->find(value->asString()) == texts->end()) {
            if (why != nullptr) *why = jsonCompact(*value) + " is none of the values it may take";
            return key;
        }
    }
    return std::string();
}

bool CRecordFileLayout::checkText(const std::string& key, std::string& text,
                                  CellFailure& failure) const {
    if (!plateList()) {
        APP_LOG(4, "CheckTextValid error, m_recordName(%s) not support\n", m_listName.c_str());
        return true;
    }
    if (key == "PlateNumber" || key == "MasterOfCar") {
        const uint32_t limit = key == "PlateNumber" ? 24 : 90;
        if (text.size() <= limit) return true;
        failure.reason = 5;
        failure.limit = limit;
        return false;
    }
    if (key == "BeginTime" || key == "CancelTime") {
        for (int form = 0; form <= 4; ++form)
            if (checkTimeValid(form, text)) return true;
        failure.reason = configuredTimeFormat(failure.timeFormat) ? 4 : 5;
        failure.limit = 0;
        return false;
    }
    return true;
}

bool CRecordFileLayout::checkTimeValid(int form, std::string& text) {
    int v[6] = {0, 0, 0, 0, 0, 0};
    int n[6] = {0, 0, 0, 0, 0, 0};
    const char* s = text.c_str();
    switch (form) {
        case 0:
            if (scanNumbers(s, "d-d-d d:d:d", v, 6) != 6) return false;
            break;
        case 1:
            if (scanNumbers(s, "d-d-d d:d", v, 5) != 5) return false;
            break;
        case 2:
            if (scanNumbers(s, "d/d/d d:d:d", v, 6) != 6) return false;
            break;
        case 3:
            if (scanNumbers(s, "d/d/d d:d", v, 5) != 5) return false;
            break;
        case 4: {
            if (scanNumbers(s, "d/d/d d:d", n, 5) != 5 && scanNumbers(s, "d-d-d d:d", n, 5) != 5)
                return false;
            const int order = Infra::CTime::getDateOrder();
            const int y = order == 1 || order == 2 ? 2 : 0;
            const int m = order == 1 ? 0 : 1;
            const int d = order == 1 ? 1 : order == 2 ? 0 : 2;
            v[0] = n[y];
            v[1] = n[m];
            v[2] = n[d];
            v[3] = n[3];
            v[4] = n[4];
            break;
        }
        default:
            return false;
    }
    if (!fieldsInRange(v)) return false;
    const int low[6] = {2000, 1, 1, 0, 0, 0};
    const int high[6] = {2038, 1, 1, 0, 0, 0};
    if (std::lexicographical_compare(v, v + 6, low, low + 6) ||
        std::lexicographical_compare(high, high + 6, v, v + 6))
        return false;
    char normalised[32];
    int written = std::snprintf(normalised, sizeof normalised, "%04d-%02d-%02d %02d:%02d:%02d",
                                v[0], v[1], v[2], v[3], v[4], v[5]);
    if (written == 19) {
        text = normalised;
    } else {
        APP_LOG(4, "CRecordUpdaterV2::CheckTimeValid ResetFormat Time failed time:%s, line:%d\n",
                text.c_str(), __LINE__);
    }
    return true;
}

bool CRecordFileLayout::checkRecord(const Json::Value& record) const {
    if (!plateList()) {
        APP_LOG(4, "CheckRecordValid error, m_recordName(%s) not support\n", m_listName.c_str());
        return true;
    }
    const Json::Value& begin = jsonMember(record, "BeginTime");
    const Json::Value& cancel = jsonMember(record, "CancelTime");
    if (jsonText(begin).empty() || jsonText(cancel).empty()) return true;  // one left out
    return jsonText(cancel) >= jsonText(begin);
}

const std::vector<std::string>& CRecordFileLayout::authorities() {
    static const std::vector<std::string> names = {"OpenGate"};
    return names;
}

void CRecordFileLayout::encodeAuthority(Json::Value& record) {
    const Json::Value& list = jsonMember(record, "AuthorityList");
    if (!list.isObject() || list.empty()) return;
    uint32_t mask = 0;
    const std::vector<std::string>& names = authorities();
    for (size_t i = 0; i < names.size(); ++i) {
        const Json::Value& flag = jsonMember(list, names[i]);
        if (flag.isBool()) mask |= (flag.asBool() ? 3u : 1u) << (2 * i);
    }
    record["AuthorityMask"] = mask;
}

void CRecordFileLayout::decodeAuthority(Json::Value& row) {
    const Json::Value& mask = jsonMember(row, "AuthorityMask");
    if (!mask.isIntegral()) return;
    const uint64_t bits = static_cast<uint64_t>(jsonInt64(mask));
    const std::vector<std::string>& names = authorities();
    for (size_t i = 0; i < names.size(); ++i)
        row["AuthorityList"][names[i]] = ((bits >> (2 * i)) & 3u) == 3u;
}

}  // namespace Intelli
}  // namespace Zorvan
