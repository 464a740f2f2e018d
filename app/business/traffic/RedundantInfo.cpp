/*
 * Turns a traffic event's JSON into a fixed binary block: fillVideoInfo writes the video part,
 * getRedundantExternInfo the extern part from offset 2048. Both read the event, the snapshot task
 * and the current configuration and write at fixed offsets; a field whose source is missing is
 * often left as it was, so the block's earlier content matters. The extern part makes m_externId
 * for a new frame and the video part writes the latest one, so the id belongs to the frame only if
 * the extern part came first. Callbacks keep the upload addresses, the file tables and the
 * device's own address up to date under m_cfgMutex, with m_ftpMutex taken inside it for the server
 * maps.
 */
#include "app/business/traffic/RedundantInfo.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/analyser/FrameworkLog.h"
#include "app/business/overlay/TrafficDefinitions.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/framework/Locales.h"
#include "app/infra/Md5.h"
#include "shared/base/Guard.h"
#include "shared/base/TextConvert.h"
#include "shared/base/Time.h"

namespace Zorvan {
namespace Intelli {

namespace {

// ---- little-endian, unaligned writes into the block ----

void put8(RedundantInfoBlock& b, size_t at, unsigned v) {
    // The cast keeps the low eight bits, so a negative number cast by a caller ends up as its
    // two's complement byte.
    b.bytes[at] = static_cast<uint8_t>(v);
}
void put16(RedundantInfoBlock& b, size_t at, unsigned v) {
    // 0x1234 is stored as 34 12; bits above the sixteenth are dropped.
    b.bytes[at] = static_cast<uint8_t>(v);
    b.bytes[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(RedundantInfoBlock& b, size_t at, uint32_t v) {
    // Byte i takes the bits from 8 * i up, so 0x12345678 is stored as 78 56 34 12 whatever the
    // processor's byte order.
    for (int i = 0; i < 4; ++i) b.bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// The first bytes of text into the field; terminated unless the text fills it (terminated false).
void putText(RedundantInfoBlock& b, size_t at, size_t width, const std::string& text,
             bool terminated = true) {
    // With width 16 a terminated text keeps at most 15 bytes, an unterminated one all 16.
    size_t n = std::min(text.size(), terminated ? width - 1 : width);
    // Clearing the whole field first supplies the terminator and removes the rest of a longer
    // earlier text.
    std::memset(b.bytes + at, 0, width);
    std::memcpy(b.bytes + at, text.data(), n);
}
// The text in the two-byte Chinese code page, cut to the field (whole characters only).
void putGbk(RedundantInfoBlock& b, size_t at, size_t width, const std::string& utf8) {
    // An empty text therefore leaves a field of zeros, not the earlier content.
    std::memset(b.bytes + at, 0, width);
    if (utf8.empty()) return;
    utf8ToGbk(utf8.c_str(), b.bytes + at, static_cast<int>(utf8.size()), static_cast<int>(width));
}

// ---- reading the event ----

const Json::Value& member(const Json::Value& v, const char* name) {
    return jsonMember(v, name);
}
// The configuration's value, or a shared null one.
const Json::Value& valueOf(const std::shared_ptr<Json::Value>& value) {
    // A static null lets the function return a reference in both cases. The reference to a real
    // value lasts only as long as some shared_ptr holds it.
    static const Json::Value none;
    return value ? *value : none;
}
// Present: the member exists and is not a numeric 0.
bool present(const Json::Value& v, const char* name) {
    const Json::Value& m = jsonMember(v, name);
    if (m.isNull()) return false;
    if (m.isNumeric()) return m.asDouble() != 0;
    return true;
}
std::string text(const Json::Value& v, const char* name) {
    return jsonText(jsonMember(v, name));
}
// An integer given as a number or a decimal text.
uint32_t number(const Json::Value& v) {
    // strtoul stops at the first character that is no digit: "1039A" gives 1039, and a text
    // without leading digits gives 0.
    if (v.isString()) return static_cast<uint32_t>(std::strtoul(v.asCString(), nullptr, 10));
    return static_cast<uint32_t>(jsonInt64(v));
}
bool contains(const Json::Value& array, const char* item) {
    // Elements that are not texts are passed over, and a value that is no array contains nothing.
    if (!array.isArray()) return false;
    for (const Json::Value& e : array)
        if (e.isString() && e.asString() == item) return true;
    return false;
}
// A name that is missing or no text gets the fallback without a table lookup.
int tableValue(const NameValue* table, const Json::Value& name, int fallback) {
    return name.isString() ? nameTableValue(table, name.asString(), fallback) : fallback;
}
// The match is exact; a colour off by one in a component does not match, and a fourth component is
// ignored.
bool rgbIs(const Json::Value& color, int r, int g, int b) {
    return jsonInt(jsonElement(color, 0)) == r && jsonInt(jsonElement(color, 1)) == g &&
           jsonInt(jsonElement(color, 2)) == b;
}
// Gives the address in host byte order, and 0 when the text is no valid IPv4 address.
uint32_t ipv4(const std::string& address) {
    in_addr a{};
    return inet_pton(AF_INET, address.c_str(), &a) == 1 ? ntohl(a.s_addr) : 0;
}

// The packed time of t (seconds with a fraction) and its milliseconds.
void packSeconds(double t, uint32_t& packed, int& milliSecond) {
    // Half a millisecond is added before both cuts, so seconds and milliseconds round together:
    // 9.9996 becomes second 10 with 0 ms, not second 9 with 1000.
    const double rounded = t + 0.0005;
    Infra::CTime time(static_cast<uint64_t>(rounded));
    packed = CRedundantInfo::packTime(time);
    milliSecond = static_cast<int>(static_cast<uint64_t>(rounded * 1000) % 1000);
}

// The element of "GlobalLanes" whose "Number" equals "Lane" (else the one at that index).
const Json::Value& numberedLane(const Json::Value& data) {
    // JSON values are compared, so a "Number" given as a text does not match a numeric "Lane".
    // Without a match, "Lane" serves as a position in the array.
    const Json::Value& lanes = member(data, "GlobalLanes");
    const Json::Value& lane = member(data, "Lane");
    if (lanes.isArray())
        for (const Json::Value& l : lanes)
            if (!lane.isNull() && member(l, "Number") == lane) return l;
    return jsonElement(lanes, jsonUInt(lane));
}

// The main seat may stand anywhere in the array; the first one counts. The static null is returned
// when there is none, so callers need no check before reading members.
const Json::Value& mainSeat(const Json::Value& data) {
    static const Json::Value none;
    const Json::Value& seats = member(member(data, "CommInfo"), "Seat");
    if (seats.isArray())
        for (const Json::Value& s : seats)
            if (text(s, "Type") == "Main") return s;
    return none;
}

}  // namespace

// ---- construction ----

CRedundantInfo::CRedundantInfo()
    : m_ftpServerMaps(3),
      m_lastFrameSequence(0),
      m_groupCounter(0),
      m_utf8Text(false),
      m_configMgr(AppIntelli::getExtConfigMgr()) {
    // Besides subscribing, this runs the five handlers once, so the object starts with the current
    // configuration.
    attachConfigs();
}

CRedundantInfo::~CRedundantInfo() {
    detachConfigs();
}

namespace {

// Ties a configuration's name to its handler, so that attaching, first loading and detaching work
// from the same rows.
struct ConfigCallback {
    const char* name;
    void (CRedundantInfo::*proc)(const char*, const std::shared_ptr<Json::Value>&);
};

// Row order counts twice. detachConfigs addresses the rows by position, so a new row needs its
// number there. On first loading, SFTP comes after NAS, and its enabled server replaces the upload
// address set from NAS.
const ConfigCallback kCallbacks[] = {
    {"Network", &CRedundantInfo::onNetwork}, {"CoilDetector", &CRedundantInfo::onCoilDetector},
    {"NAS", &CRedundantInfo::onNas},         {"TrafficNAS", &CRedundantInfo::onTrafficNas},
    {"SFTP", &CRedundantInfo::onSftp},
};

}  // namespace

void CRedundantInfo::attachConfigs() {
    if (!m_configMgr) return;
    for (const ConfigCallback& c : kCallbacks)
        m_configMgr->attach(c.name, AppIntelli::IExtConfigMgr::Proc(c.proc, this), this);
    // The current values are read after attaching, so a change made in between is not missed; at
    // worst a handler runs twice with the same value.
    for (const ConfigCallback& c : kCallbacks)
        (this->*c.proc)(c.name, AppIntelli::getCurrentConfig(m_configMgr, c.name));
}

void CRedundantInfo::detachConfigs() {
    if (!m_configMgr) return;
    static const int order[] = {2, 3, 0, 1, 4};  // "NAS", "TrafficNAS", "Network", ...
    // The same name, handler and object as in attachConfigs are passed, so the call names the
    // registration made there.
    for (int i : order)
        m_configMgr->detach(kCallbacks[i].name,
                            AppIntelli::IExtConfigMgr::Proc(kCallbacks[i].proc, this), this);
}

std::shared_ptr<Json::Value> CRedundantInfo::config(const char* name) {
    // Asks the manager anew on each call, so configurations without a handler here, such as
    // "General" or "Encode", are current when a block is filled.
    return AppIntelli::getCurrentConfig(m_configMgr, name);
}

// ---- configuration callbacks ----

void CRedundantInfo::onNetwork(const char*, const std::shared_ptr<Json::Value>& value) {
    Infra::CGuard guard(m_cfgMutex);
    m_networkConfig = value ? *value : Json::Value();
    // The address depends on both configurations, so this handler and onNas both recompute it.
    getIpAddr(m_networkConfig, m_nasConfig);
}

void CRedundantInfo::onCoilDetector(const char*, const std::shared_ptr<Json::Value>& value) {
    Infra::CGuard guard(m_cfgMutex);
    Json::Value next = value ? *value : Json::Value();
    if (next != m_coilDetectorConfig) m_coilDetectorConfig = next;
}

// Builds the address prefix of an enabled server. Address "host", Directory "a" and an empty
// SubDirectory append "host/a/" to the scheme. Without an enabled server of the protocol, url
// keeps its value and the answer is false.
bool CRedundantInfo::serverUrl(const Json::Value& servers, const char* protocol, const char* scheme,
                               std::string& url) {
    bool found = false;
    if (!servers.isArray()) return false;
    for (const Json::Value& s : servers) {
        if (!jsonBool(member(s, "Enable")) || text(s, "Protocol") != protocol) continue;
        // Assigning, not appending, starts afresh for each server, so the last enabled one in the
        // array decides.
        url = scheme;
        for (const char* part : {"Address", "Directory", "SubDirectory"}) {
            const Json::Value& p = member(s, part);
            if (p.isString() && !p.asString().empty()) url += p.asString() + "/";
        }
        found = true;
    }
    return found;
}

void CRedundantInfo::onNas(const char*, const std::shared_ptr<Json::Value>& value) {
    Infra::CGuard guard(m_cfgMutex);
    Json::Value next = value ? *value : Json::Value();
    // An unchanged configuration skips the rebuilding of the tables.
    if (next != m_nasConfig) {
        m_nasConfig = next;
        updateViolationsFTPInfo();
        updateFTPInfo();
        serverUrl(m_nasConfig, "FTP", "ftp://", m_ftpUrl);
    }
    // Must follow updateViolationsFTPInfo, because it compares the server addresses that function
    // stores in m_ftpEntries.
    getIpAddr(m_networkConfig, m_nasConfig);
}

void CRedundantInfo::onTrafficNas(const char*, const std::shared_ptr<Json::Value>& value) {
    Infra::CGuard guard(m_cfgMutex);
    Json::Value next = value ? *value : Json::Value();
    // Both tables join "NAS" and "TrafficNAS" by position, so a change in either rebuilds both.
    if (next == m_trafficNasConfig) return;
    m_trafficNasConfig = next;
    updateViolationsFTPInfo();
    updateFTPInfo();
}

void CRedundantInfo::onSftp(const char*, const std::shared_ptr<Json::Value>& value) {
    Infra::CGuard guard(m_cfgMutex);
    // A null value, or one without an enabled SFTP server, leaves the address set from NAS in
    // place.
    if (value) serverUrl(*value, "SFTP", "ftps://", m_ftpUrl);
}

// Takes the default interface's address first, then prefers an "eth" interface in the same subnet
// as an upload server. The handlers that call it hold m_cfgMutex, which guards the members read
// and written here.
void CRedundantInfo::getIpAddr(const Json::Value& network, const Json::Value& nas) {
    const std::string defaultInterface = text(network, "DefaultInterface");
    m_ipAddress = defaultInterface.empty()
                      ? std::string()
                      : text(member(network, defaultInterface.c_str()), "IPAddress");
    if (nas.isArray() && !nas.empty()) {
        bool chosen = false;
        // Once an interface is chosen the remaining names are passed over, so the first match
        // stands.
        for (const std::string& name : jsonMemberNames(network)) {
            const Json::Value& itf = network[name];
            if (chosen || !itf.isObject() || name.find("eth") == std::string::npos ||
                !itf.isMember("IPAddress") || !itf.isMember("SubnetMask"))
                continue;
            const uint32_t address = ipv4(text(itf, "IPAddress"));
            const uint32_t mask = ipv4(text(itf, "SubnetMask"));
            for (const FtpEntry& e : m_ftpEntries) {
                // The xor leaves the bits in which the two addresses differ, and the mask keeps
                // those of the network part; 0 means the same subnet. Last bytes 5 and 20 differ
                // in 17, which a mask ending in 0 clears.
                if (e.address.empty() || ((ipv4(e.address) ^ address) & mask) != 0) continue;
                m_ipAddress = text(itf, "IPAddress");
                APP_DEBUG("appdebug3 CSummaryManager::getIpAddr use %s\n", name.c_str());
                chosen = true;
                break;
            }
        }
    }
    APP_DEBUG("appdebug3 CSummaryManager::getIpAddr ipAddr(%s)\n", m_ipAddress.c_str());
}

// Packs what to upload for a violation into one bit per file kind. Types "jpg" and "dav" with the
// flag "Event" give bits 0 and 7, which is 0x81. Types or Flags that are no arrays give 0.
uint16_t CRedundantInfo::fileBits(const Json::Value& violation) {
    const Json::Value& types = member(violation, "Types");
    const Json::Value& flags = member(violation, "Flags");
    if (!types.isArray() || !flags.isArray()) return 0;
    uint16_t bits = 0;
    const bool jpg = contains(types, "jpg");
    if (jpg && contains(flags, "Event")) bits |= 1u << 0;
    if (jpg && contains(flags, "Mosaic")) bits |= 1u << 1;
    if (jpg && contains(flags, "Cutout")) {
        const Json::Value& cutouts = member(violation, "CutoutTypes");
        if (!cutouts.isArray()) {
            // No list of cutouts means all six kinds of the table below: bits 2 to 6 and bit 12.
            // An empty list, by contrast, sets none.
            bits |= 0x107c;
        } else {
            static const struct {
                const char* name;
                int bit;
            } kinds[] = {{"Plate", 2}, {"DriverFace", 3},   {"CodriverFace", 4},
                         {"Face", 5},  {"NonMotorFace", 6}, {"VehicleBodyFeature", 12}};
            for (const auto& k : kinds)
                if (contains(cutouts, k.name)) bits |= 1u << k.bit;
        }
    }
    // The video and the text information need no particular flag, unlike the pictures above.
    if (contains(types, "dav")) bits |= 1u << 7;
    if (contains(types, "TextInfo")) bits |= 1u << 8;
    return bits;
}

// Builds the table that gives each violation its FTP server, joining the two configurations by
// position. Runs with m_cfgMutex held by the handlers. When several servers name the same
// violation, the later one stands.
void CRedundantInfo::updateViolationsFTPInfo() {
    // Clearing first drops the servers of violations that are no longer configured.
    for (FtpEntry& e : m_ftpEntries) e = FtpEntry();
    const Json::ArrayIndex nasSize = m_nasConfig.isArray() ? m_nasConfig.size() : 0;
    const Json::ArrayIndex trafficSize =
        m_trafficNasConfig.isArray() ? m_trafficNasConfig.size() : 0;
    if (nasSize != trafficSize)
        APP_WARN(
            "appwarn CRedundantInfo::updateViolationsFTPInfo, \"NAS\" size and \"TrafficNAS\" "
            "size not equal\n");
    // A server listed in just one of the two configurations has no partner and is left out.
    const Json::ArrayIndex n = std::min(nasSize, trafficSize);
    for (Json::ArrayIndex i = 0; i < n; ++i) {
        const Json::Value& nas = m_nasConfig[i];
        if (text(nas, "Protocol") != "FTP" || !jsonBool(member(nas, "Enable"))) continue;
        const Json::Value& violations =
            member(jsonElement(member(m_trafficNasConfig[i], "TrafficFiles"), 0), "Violations");
        // These bits are numbered by sg_cfgUploadFlag, not as in fileBits(), though they are
        // stored in the entry's fileBits. Unknown flag names are skipped.
        auto flagsOf = [](const Json::Value& v) {
            uint16_t flags = 0;
            for (const Json::Value& f : member(v, "Flags")) {
                int bit = tableValue(sg_cfgUploadFlag, f, -1);
                if (bit >= 0) flags |= static_cast<uint16_t>(1u << bit);
            }
            return flags;
        };
        auto entryOf = [&](uint16_t flags) {
            FtpEntry e;
            e.address = text(nas, "Address");
            e.userName = text(nas, "UserName");
            e.password = text(nas, "Password");
            e.fileBits = flags;
            return e;
        };
        if (!violations.isArray()) continue;
        // An "All" event is looked for before the single ones, wherever it stands in the list. It
        // gives this server to all violations and ends the search, so servers further on are not
        // read.
        for (const Json::Value& v : violations) {
            if (text(v, "Event") != "All") continue;
            uint16_t flags = flagsOf(v);
            if (flags == 0) return;
            for (FtpEntry& e : m_ftpEntries) e = entryOf(flags);
            return;
        }
        for (const Json::Value& v : violations) {
            uint16_t flags = flagsOf(v);
            int index = tableValue(sg_cfgViolationIndex, member(v, "Event"), -1);
            // A violation without a known flag, or with a name outside the table, leaves its entry
            // alone.
            if (flags == 0 || index < 0 || index >= violationIndexCount) continue;
            m_ftpEntries[index] = entryOf(flags);
        }
    }
}

// Builds one map per upload server from {violation index, file bit} to whether that file goes
// there. The handlers call it with m_cfgMutex held, so the lock order is m_cfgMutex, then
// m_ftpMutex; taking them the other way round elsewhere could deadlock.
void CRedundantInfo::updateFTPInfo() {
    Infra::CGuard guard(m_ftpMutex);
    const Json::ArrayIndex nasSize = m_nasConfig.isArray() ? m_nasConfig.size() : 0;
    const Json::ArrayIndex trafficSize =
        m_trafficNasConfig.isArray() ? m_trafficNasConfig.size() : 0;
    if (nasSize != trafficSize)
        APP_WARN(
            "appwarn CFTPInfoManager::updateFTPInfo, \"NAS\" size and \"TrafficNAS\" size not "
            "equal\n");
    const Json::ArrayIndex n = std::min(nasSize, trafficSize);
    size_t j = 0;
    // j counts just the FTP and SFTP servers, so a map's number is not the position in "NAS": with
    // another protocol at 0 and FTP at 1, the FTP server gets map 0. Servers beyond the three maps
    // are not read.
    for (Json::ArrayIndex i = 0; i < n && j < m_ftpServerMaps.size(); ++i) {
        const Json::Value& nas = m_nasConfig[i];
        const std::string protocol = text(nas, "Protocol");
        if (protocol != "FTP" && protocol != "SFTP") continue;
        FtpServerMap& map = m_ftpServerMaps[j++];
        // A disabled server still takes its map, which is left empty; the numbers of the servers
        // after it do not shift when it is switched off.
        map.clear();
        const Json::Value& files = member(m_trafficNasConfig[i], "TrafficFiles");
        const Json::Value& violations = member(jsonElement(files, 0), "Violations");
        if (!jsonBool(member(nas, "Enable")) || !files.isArray() || !violations.isArray() ||
            violations.empty())
            continue;
        bool all = false;
        for (const Json::Value& v : violations) {
            if (text(v, "Event") != "All") continue;
            // The bits of "All" are copied to each violation index. 0x81 makes {index, 0} and
            // {index, 7} true and writes false for the other bits up to 12.
            uint16_t bits = fileBits(v);
            for (int index = 0; index < violationIndexCount; ++index)
                for (int bit = 0; bit <= 12; ++bit)
                    map[std::make_pair(index, bit)] = ((bits >> bit) & 1u) != 0;
            all = true;
            break;
        }
        // Single events are not read once "All" was found, so they cannot override it.
        if (all) continue;
        for (const Json::Value& v : violations) {
            int index = tableValue(sg_cfgViolationIndex, member(v, "Event"), -1);
            if (index < 0) continue;
            uint16_t bits = fileBits(v);
            for (int bit = 0; bit <= 12; ++bit)
                map[std::make_pair(index, bit)] = ((bits >> bit) & 1u) != 0;
        }
    }
}

FtpEntry CRedundantInfo::ftpEntry(int violation) {
    // Returns a copy, which stays valid when a callback rebuilds the table after the lock is
    // released. An index outside the table gives an empty entry.
    Infra::CGuard guard(m_cfgMutex);
    return violation >= 0 && violation < violationIndexCount ? m_ftpEntries[violation] : FtpEntry();
}

CRedundantInfo::FtpServerMap CRedundantInfo::ftpServerMap(size_t server) {
    // The copy is made under m_ftpMutex alone, so readers of the maps do not wait for the whole of
    // a configuration handler.
    Infra::CGuard guard(m_ftpMutex);
    return server < m_ftpServerMaps.size() ? m_ftpServerMaps[server] : FtpServerMap();
}

std::string CRedundantInfo::ftpUrl() {
    Infra::CGuard guard(m_cfgMutex);
    return m_ftpUrl;
}

std::string CRedundantInfo::ipAddress() {
    Infra::CGuard guard(m_cfgMutex);
    return m_ipAddress;
}

// ---- conversions ----

uint32_t CRedundantInfo::packTime(const Infra::CTime& t) {
    // From the lowest bit: second 6 bits, minute 6, hour 5, day 5, month 4, and the two-digit year
    // 6. 07:08:09 gives 7 << 12 | 8 << 6 | 9 = 0x7209 in the low 17 bits. putCaptureTime takes the
    // fields apart with the same shifts, so both must change together.
    return (static_cast<uint32_t>(t.second) & 0x3F) |
           (static_cast<uint32_t>(t.minute) & 0x3F) << 6 |
           (static_cast<uint32_t>(t.hour) & 0x1F) << 12 |
           (static_cast<uint32_t>(t.day) & 0x1F) << 17 |
           (static_cast<uint32_t>(t.month) & 0x0F) << 22 |
           (static_cast<uint32_t>(t.year % 100) & 0x3F) << 26;
}

int CRedundantInfo::getActiveLanesNumber(const Json::Value& lanes) {
    uint32_t mask = 0;
    for (Json::ArrayIndex i = 0; i < 5 && lanes.isArray() && i < lanes.size(); ++i) {
        const Json::Value& lane = lanes[i];
        const int number = jsonInt(member(lane, "Number"));
        // The mask has one bit for each of lanes 0 to 4; a number outside that range is skipped
        // before the shift.
        if (number > 4) {
            APP_WARN("appwarn cfgVideoAnalyseGlobal laneNumber[%d] is too big\n", number);
            continue;
        }
        if (number < 0) continue;
        const Json::Value& enable = member(lane, "Enable");
        // A lane without an "Enable" member counts as enabled.
        if (enable.isNull() || jsonBool(enable)) mask |= 1u << number;
    }
    int count = 0;
    for (int i = 0; i <= 4; ++i)
        if ((mask >> i) != 0) ++count;
    return count;
}

// The category of a new energy plate goes before its colour, but a plate without "MainColor" gives
// 0 even then. A colour that is in no row also gives 0, the same code as the first row.
int CRedundantInfo::getPlateColor(const Json::Value& plate) {
    const Json::Value& color = member(plate, "MainColor");
    if (color.isNull()) return 0;
    const std::string category =
        text(plate, "ObjectType") == "Plate" ? text(plate, "Category") : "";
    if (category == "PureNewEnergyMicroCar" || category == "MixedNewEnergyMicroCar") return 6;
    if (category == "PureNewEnergyLargeCar" || category == "MixedNewEnergyLargeCar") return 7;
    static const struct {
        int r, g, b, code;
    } rows[] = {{0, 0, 255, 0},     {255, 255, 0, 1}, {255, 255, 255, 2}, {0, 0, 0, 3},
                {144, 238, 144, 6}, {127, 255, 0, 7}, {0, 255, 0, 8}};
    for (const auto& r : rows)
        if (rgbIs(color, r.r, r.g, r.b)) return r.code;
    return 0;
}

// The first number is the plate's count of text rows, the second its type. A plate of an unknown
// category gives {1, 2}, an object that is no plate {0, 0}.
std::pair<int, int> CRedundantInfo::getPlateInfo(const Json::Value& object) {
    if (text(object, "ObjectType") != "Plate") return std::make_pair(0, 0);
    const std::string category = text(object, "Category");
    int rows = category == "DoubleYellow" || category == "DoubleMilitary" ? 2 : 1;
    return std::make_pair(rows, tableValue(sg_cfgTrafficPlateType, member(object, "Category"), 2));
}

int CRedundantInfo::getBrandIndex(const Json::Value& vehicle) {
    if (text(vehicle, "ObjectType") != "Vehicle" || member(vehicle, "Text").isNull()) return 0;
    // A logo that is not in the table is turned into 0, the same answer as for a vehicle without a
    // logo text.
    int index = getIndex(sg_cfgCarLogo, text(vehicle, "Text").c_str());
    return index < 0 ? 0 : index;
}

int CRedundantInfo::getVehicleColor(const Json::Value& data, int& darkness) {
    // -1 tells the caller that there is no darkness to write; it stays so for a pedestrian, who
    // leaves the switch early.
    darkness = -1;
    const Json::Value& category = member(member(data, "Vehicle"), "Category");
    // Stays null for a missing category or one of another class, and RGB2Color then gets that null
    // value.
    Json::Value color;
    if (category.isString()) {
        switch (getVehicleCategoryClass(category.asString())) {
            case vehicleClassPedestrian:
                return 39;
            case vehicleClassNonMotor:
                color = member(member(data, "NonMotorFeature"), "MainColor");
                break;
            case vehicleClassMotor:
                color = member(member(data, "Vehicle"), "MainColor");
                break;
            default:
                break;
        }
    }
    int code = RGB2Color(color);
    darkness = code == 0 || code == 3 || code == 4 || code == 7 || code == 12 ? 0 : 1;
    return code;
}

// Gives {percent over, percent under}, at most one of them not 0. With limits 60 and 100 and
// margins of 10 and 5, a speed of 120 gives {20, 0} and 45 gives {0, 25}. The margin decides
// whether there is a violation; the percentage is counted from the limit itself.
std::pair<int, int> CRedundantInfo::speedPercents(const Json::Value& data) {
    const Json::Value& vehicle = member(data, "Vehicle");
    if (vehicle.isNull() || member(vehicle, "Speed").isNull()) return std::make_pair(0, 0);
    const double speed = jsonReal(member(data, "Speed"));
    const double lower = jsonReal(jsonElement(member(data, "SpeedLimit"), 0));
    const double upper = jsonReal(jsonElement(member(data, "SpeedLimit"), 1));
    // The margins count for a "TrafficGate" event or one without a code; for other codes the bare
    // limits decide.
    const bool margins = text(data, "Code") == "TrafficGate" || !jsonHas(data, "Code");
    const double over = margins ? jsonReal(member(data, "OverSpeedMargin")) : 0;
    const double under = margins ? jsonReal(member(data, "UnderSpeedMargin")) : 0;
    // At least 1, so that a small excess still shows: 100.5 at a limit of 100 is 0.5 percent,
    // which the cast would turn into 0.
    if (upper != 0 && speed > upper + over)
        return std::make_pair(std::max(1, static_cast<int>((speed - upper) * 100 / upper)), 0);
    // A speed of 0 is not taken as too slow, and a limit of 0 means that there is none.
    if (lower != 0 && speed != 0 && speed < lower - under)
        return std::make_pair(0, std::max(1, static_cast<int>((lower - speed) * 100 / lower)));
    return std::make_pair(0, 0);
}

std::string CRedundantInfo::getPresetName(int index, const Json::Value& event) {
    const Json::Value& data = member(event, "Data");
    const Json::Value& extra = member(event, "ExtraData");
    int id = 0;
    // The event's own "PtzID" wins over the preset of the extra data, even when its value is 0 and
    // the name ends up unknown.
    if (jsonHas(data, "PtzID"))
        id = jsonInt(member(data, "PtzID"));
    else if (member(extra, "PtzPresetId").isIntegral())
        id = jsonInt(member(extra, "PtzPresetId"));
    const std::string unknown = Manager::CLocales::translate("&Unknown");
    if (id < 1) return unknown;
    // Held in a variable because preset below is a reference into this value.
    std::shared_ptr<Json::Value> presets = config("PtzPreset");
    const Json::Value& preset =
        jsonElement(jsonElement(valueOf(presets), static_cast<Json::ArrayIndex>(index)),
                    static_cast<Json::ArrayIndex>(id - 1));
    std::string name = text(preset, "Name");
    return name.empty() ? unknown : name;
}

// ---- the video part ----

namespace {

// What the steps of the video part read: the frame's members, its task and the camera model.
struct VideoSources {
    // Most members are references into the event and into locals of fillVideoInfo, so the struct
    // must not outlive that call.
    const SnapTaskPtr& task;
    const Json::Value& data;
    const Json::Value& extra;
    const Json::Value& object;
    const Json::Value& vehicle;
    const Json::Value& lane;      // "GlobalLanes" at the index "Lane"
    const Json::Value& numbered;  // the lane whose "Number" is "Lane"
    const Json::Value& taskInfo;
    // 1 selects the combined picture's data and 4 the single picture's; putUploadPath treats other
    // values as a normal picture.
    unsigned type;
    int eventType;
    bool deviceR;  // a radar model: its name has an R
};

void putChannelHead(RedundantInfoBlock& b, const VideoSources& s, const Json::Value& titles,
                    int channel, const std::string& externId) {
    put32(b, 0, 0xfe07feffu);
    put32(b, 4, 0xee001001u);
    std::string title =
        utf8ToGbk(text(jsonElement(titles, static_cast<Json::ArrayIndex>(channel)), "Name"));
    putText(b, redundantChannelTitle, 100, title.substr(0, 99));
    // The field holds 99 bytes and a terminator. A title of 120 bytes keeps 99 here and puts the
    // other 21 into the task's container under "wfdd2".
    if (title.size() >= 100 && s.task) s.task->getContainerString("wfdd2") = title.substr(99);
    putText(b, redundantRecordId, 16, externId);
    put8(b, 486, 1);
}

// The roadway number, the plate, the speed and the size class.
void putPlateRows(RedundantInfoBlock& b, const VideoSources& s) {
    // A missing or zero roadway number is written as 1.
    put32(b, 20, std::max<uint32_t>(1, jsonUInt(member(s.numbered, "RoadwayNumber"))));
    if (s.eventType != 38) putGbk(b, redundantPlateText, 20, text(s.object, "Text"));
    put32(b, 44, static_cast<uint32_t>(CRedundantInfo::getPlateInfo(s.object).second));
    int plateColor = 0;
    if (!s.object.isNull()) {
        // 255 marks an object without a plate text, and any object of event type 12. With no
        // object at all the code stays 0.
        if (s.eventType == 12 || text(s.object, "Text").empty())
            plateColor = 255;
        else
            plateColor = CRedundantInfo::getPlateColor(s.object);
    }
    put32(b, 48, static_cast<uint32_t>(plateColor));
    // The fraction is cut off. The step through int32_t keeps a negative speed well defined, since
    // casting it straight to unsigned would not be.
    if (s.eventType != 38)
        put32(b, 76,
              static_cast<uint32_t>(static_cast<int32_t>(jsonReal(member(s.vehicle, "Speed")))));
    // 1 is the default. Event type 12 gives 2; an object with a colour gives 0 when the vehicle's
    // size class is 1.
    int size = 1;
    if (s.eventType == 12)
        size = 2;
    else if (present(s.object, "MainColor"))
        size = getVehicleSizeClass(s.data) == 1 ? 0 : 1;
    put32(b, 80, static_cast<uint32_t>(size));
}

// The upload address followed by the picture's path of the task's "FTPPath".
void putUploadPath(RedundantInfoBlock& b, const VideoSources& s, const std::string& url) {
    if (!jsonHas(s.data, "IndexInGroup")) return;
    const char* kind = s.type == 4 ? "SinglePic" : s.type == 1 ? "CombinePicture" : "NormalPicture";
    const Json::Value& paths = member(member(s.taskInfo, "FTPPath"), kind);
    // "IndexInGroup" counts from 1, so index 2 takes paths[1]. Testing n >= 1 first keeps n - 1
    // from wrapping round; outside the list the field is left alone.
    const unsigned n = jsonUInt(member(s.data, "IndexInGroup"));
    if (paths.isArray() && n >= 1 && n - 1 < paths.size())
        putText(b, 84, 100, url + jsonText(paths[n - 1]));
}

void putLaneDirection(RedundantInfoBlock& b, const VideoSources& s) {
    const Json::Value& roadway = member(s.numbered, "RoadwayDirection");
    std::string direction;
    // Number 9 takes the lane's own text. Other numbers pick a field of the translated list, with
    // "Just Go" when the list has no such field.
    if (jsonInt(roadway) == 9 && !roadway.isNull()) {
        direction = text(s.numbered, "CustomRoadwayDirection");
    } else {
        const char* list = Manager::CLocales::translate("&traffic_title.direction_type");
        if (getSeparatedField(list, jsonInt(roadway), direction) != 0) direction = "Just Go";
    }
    putGbk(b, 284, 20, direction);
}

void putObjectBox(RedundantInfoBlock& b, const VideoSources& s) {
    const Json::Value& box = member(s.object, "OriginalBoundingBox");
    if (!box.isArray()) return;
    // The box comes as two corners and is written as corner and size: [100, 200, 300, 260] becomes
    // 100, 200, width 200, height 60.
    const int x = jsonInt(jsonElement(box, 0)), y = jsonInt(jsonElement(box, 1));
    put32(b, redundantBoxX, static_cast<uint32_t>(x));
    put32(b, redundantBoxY, static_cast<uint32_t>(y));
    put32(b, redundantBoxWidth, static_cast<uint32_t>(jsonInt(jsonElement(box, 2)) - x));
    put32(b, redundantBoxHeight, static_cast<uint32_t>(jsonInt(jsonElement(box, 3)) - y));
}

// The device code, the item kind, the radar word and the vehicle's length.
void putDeviceMarks(RedundantInfoBlock& b, const VideoSources& s, const std::string& deviceName) {
    put8(b, 366, static_cast<unsigned>(nameTableValue(sg_cfgTrafficDeviceCode, deviceName, 0)));
    // Only the low four bits are kept here; for type 4 putFixedMarks clears them again at the end.
    put8(b, 367, s.type & 0x0F);
    if (s.deviceR) put32(b, 368, 0xfe4fe2ffu);
    if (present(s.vehicle, "carLength")) put32(b, 380, jsonUInt(member(s.vehicle, "carLength")));
}

// The violation code number and the group id (the next of the counter when the event has none).
void putViolationAndGroup(RedundantInfoBlock& b, const VideoSources& s, int& groupCounter) {
    // The conditional makes a value of its own, and the reference keeps it alive until the
    // function ends.
    const Json::Value& violationCfg =
        s.task ? s.task->getContainerValue("ViolationCodeCfg") : Json::Value();
    // A single picture takes its code from the task's "SinglePic". For the others a code is
    // written just when the event has one, else the field stays as it was.
    if (s.type == 4)
        put32(b, 404, number(member(member(s.taskInfo, "SinglePic"), "CodeNum")));
    else if (jsonHas(s.data, "Code"))
        put32(b, 404, number(member(violationCfg, "Code")));
    // The counter moves on only when a number is taken from it, so events with their own group id
    // leave no gaps.
    if (s.type == 4)
        put32(b, redundantGroupId, jsonUInt(member(member(s.taskInfo, "SinglePic"), "GroupID")));
    else if (present(s.data, "GroupID"))
        put32(b, redundantGroupId, jsonUInt(member(s.data, "GroupID")));
    else
        put32(b, redundantGroupId, static_cast<uint32_t>(groupCounter++));
}

// The picture's index in its group and the group's count.
void putGroupPosition(RedundantInfoBlock& b, const VideoSources& s) {
    const Json::Value& data = s.data;
    const bool remote = jsonHas(data, "RemoteCountInGroup") && jsonHas(data, "RemoteIndexInGroup");
    // A missing or zero index or count is written as 1.
    unsigned index = present(data, "IndexInGroup") ? jsonUInt(member(data, "IndexInGroup")) : 1;
    unsigned count = present(data, "CountInGroup") ? jsonUInt(member(data, "CountInGroup")) : 1;
    // The remote pair replaces the local one only when both members exist, so index and count come
    // from the same source.
    if (remote) {
        index = jsonUInt(member(data, "RemoteIndexInGroup"));
        count = jsonUInt(member(data, "RemoteCountInGroup"));
    }
    if (s.type == 4) index = count = 1;
    put8(b, 485, index);
    put8(b, 505, count);
}

void putRedLightTime(RedundantInfoBlock& b, const VideoSources& s) {
    uint32_t packed = 0;
    int ms = 0;
    // "RedLightUTC" has whole seconds with the milliseconds beside it; "RedTime" is one number
    // with a fraction, which packSeconds splits. With neither, the field stays untouched, and a
    // warning is logged for the red and yellow light codes.
    if (present(s.data, "RedLightUTC")) {
        packed = CRedundantInfo::packTime(
            Infra::CTime(static_cast<uint64_t>(jsonUInt(member(s.data, "RedLightUTC")))));
        ms = jsonInt(member(s.data, "RedLightUTCMS"));
        put32(b, 488, packed);
        put16(b, 492, static_cast<unsigned>(ms));
    } else if (present(s.extra, "RedTime")) {
        packSeconds(jsonReal(member(s.extra, "RedTime")), packed, ms);
        APP_DEBUG(
            "appdebug3 CSummaryManager::getRedLightTime The RedLightTime is read "
            "RedTime!!!\n ");
        put32(b, 488, packed);
        put16(b, 492, static_cast<unsigned>(ms));
    } else {
        const std::string code = text(s.data, "Code");
        if (code == "TrafficRunRedLight" || code == "TrafficRunYellowLight" ||
            code == "TrafficNonMotorRunRedLight")
            APP_WARN("appwarn No RedLightTime!!!\n ");
    }
}

// The packed capture time of the frame and its milliseconds; false when the frame carries none.
bool getCaptureTimeCode(const Json::Value& data, const Json::Value& extra, uint32_t& packed,
                        int& ms) {
    // Stays negative when the frame has no usable time; packed and ms are then not touched.
    // "CapTime" goes before the event's UTC members.
    double t = -1;
    if (present(extra, "CapTime"))
        t = jsonReal(member(extra, "CapTime"));
    else if (present(data, "UTCMS"))
        t = jsonReal(member(data, "UTC")) + jsonReal(member(data, "UTCMS")) / 1000;
    if (t < 0) return false;
    packSeconds(t, packed, ms);
    return true;
}

// The traffic event table's value of the event code, 0 when the frame has none.
int getTrafficEventType(const Json::Value& data) {
    return tableValue(sg_cfgTrafficEventType, member(data, "Code"), 0);
}

// The capture time, packed with its milliseconds and as text.
void putCaptureTime(RedundantInfoBlock& b, const VideoSources& s) {
    uint32_t packed = 0;
    int ms = 0;
    // Without a capture time neither the packed number nor the text is written.
    if (!getCaptureTimeCode(s.data, s.extra, packed, ms)) return;
    put32(b, redundantCaptureTime, packed);
    put16(b, 500, static_cast<unsigned>(ms));
    char when[24];
    // The text is made from the packed number, so the two always agree. It has 19 characters and
    // with its terminator exactly fills the 20 bytes.
    std::snprintf(when, sizeof when, "20%02d-%02d-%02d %02d:%02d:%02d",
                  static_cast<int>((packed >> 26) & 0x3F), static_cast<int>((packed >> 22) & 0x0F),
                  static_cast<int>((packed >> 17) & 0x1F), static_cast<int>((packed >> 12) & 0x1F),
                  static_cast<int>((packed >> 6) & 0x3F), static_cast<int>(packed & 0x3F));
    putText(b, redundantCaptureText, 20, when);
}

void putVehicleColour(RedundantInfoBlock& b, const VideoSources& s) {
    if (s.vehicle.isNull()) {
        put8(b, 506, 1);
        put8(b, 507, 1);
        return;
    }
    int darkness = -1;
    put8(b, 506, static_cast<unsigned>(CRedundantInfo::getVehicleColor(s.data, darkness)));
    // For a pedestrian the darkness is -1 and this byte keeps its earlier value.
    if (darkness >= 0) put8(b, 507, static_cast<unsigned>(darkness));
}

// The first two driver faces in pixels of the channel's encoded snapshot.
void putDriverFaces(RedundantInfoBlock& b, const VideoSources& s, const Json::Value& encode,
                    int channel) {
    const Json::Value& video = member(
        jsonElement(
            member(jsonElement(encode, static_cast<Json::ArrayIndex>(channel)), "SnapFormat"), 0),
        "Video");
    // 64-bit sizes keep the products below from overflowing before the division by 8192.
    const int64_t w = jsonInt(member(video, "Width")), h = jsonInt(member(video, "Height"));
    const Json::Value& faces = member(s.vehicle, "DriverFace");
    for (Json::ArrayIndex k = 0; faces.isArray() && k < 2 && k < faces.size(); ++k) {
        const Json::Value& f = faces[k];
        // Face corners are given on a scale of 0 to 8192. At a width of 1920 the coordinate 4096
        // becomes pixel 960.
        const int64_t x = w * jsonInt(jsonElement(f, 0)) / 8192;
        const int64_t y = h * jsonInt(jsonElement(f, 1)) / 8192;
        // Each face takes eight bytes, the first at 516 and the second at 524.
        const size_t at = 516 + 8 * k;
        put16(b, at, static_cast<unsigned>(x));
        put16(b, at + 2, static_cast<unsigned>(y));
        // The scaled left edge is subtracted from the scaled right one; scaling the difference
        // instead could be off by a pixel after rounding.
        put16(b, at + 4, static_cast<unsigned>(w * jsonInt(jsonElement(f, 2)) / 8192 - x));
        put16(b, at + 6, static_cast<unsigned>(h * jsonInt(jsonElement(f, 3)) / 8192 - y));
    }
}

// The parking time of a combined picture, else the seconds since the group's previous frame.
void putTimeValue(RedundantInfoBlock& b, const VideoSources& s) {
    if (s.type == 1) {
        put16(b, 538, static_cast<unsigned>(jsonInt(member(s.data, "ParkingTime"))));
        return;
    }
    if (s.type == 4 || !present(s.data, "IndexInGroup") || !s.task) return;
    const unsigned n = jsonUInt(member(s.data, "IndexInGroup"));
    // The first picture has no predecessor, and the frame at n - 1 must exist in the task.
    if (n == 1 || n - 1 >= s.task->getFrameCount()) return;
    auto utcOf = [&](unsigned i) {
        std::shared_ptr<Json::Value> frame;
        SnapContext context;
        if (!s.task->getFrameInfo(i, frame, context) || !frame) return int64_t(0);
        return static_cast<int64_t>(jsonUInt(member(member(*frame, "Data"), "UTC")));
    };
    // Frames count from 0 and n from 1: for the third picture this is the time of frame 2 minus
    // that of frame 1.
    put16(b, 538, static_cast<unsigned>(utcOf(n - 1) - utcOf(n - 2)));
}

// The object flag, the brand, the driver seat's belt and sun shade, and the vehicle type.
void putVehicleKinds(RedundantInfoBlock& b, const VideoSources& s) {
    put8(b, 546, 0x30u | (s.object.isNull() ? 0u : 1u));
    const int brand = CRedundantInfo::getBrandIndex(s.vehicle);
    // A brand number needs more than a byte: 300 is 0x12C, so 0x2C goes here and 1 to offset 558.
    // Up to 255 the high byte is not written.
    put8(b, 547, static_cast<unsigned>(brand) & 0xFF);
    if (brand > 255) put8(b, 558, static_cast<unsigned>(brand >> 8));
    const Json::Value& seat = mainSeat(s.data);
    // Bit 2 is fixed, the belt takes bits 4 and 5, the sun shade bits 8 and 9. Belt 1 and shade 2
    // give 0x214. Masking with 3 keeps a larger table value out of the neighbouring bits.
    unsigned bits = 1u << 2;
    bits |= static_cast<unsigned>(tableValue(sg_cfgSafeBelt, member(seat, "SafeBelt"), 0) & 3) << 4;
    bits |= static_cast<unsigned>(tableValue(sg_cfgSunShade, member(seat, "SunShade"), 0) & 3) << 8;
    put16(b, 552, bits);
    put16(b, 554,
          static_cast<unsigned>(
              tableValue(sg_cfgVideoAnalyseVehicleType, member(s.vehicle, "Category"), 0)));
    put8(b, 559, s.type == 4 ? 1 : 0);
}

// The country, the driving direction and the lane's flow direction for it.
void putLaneBlock(RedundantInfoBlock& b, const VideoSources& s) {
    const std::string country = text(member(s.data, "CommInfo"), "Country");
    // Three letters fill the field, so it has no terminator.
    putText(b, 612, 3, country, false);
    const Json::Value& extraVehicle = member(s.vehicle, "Extra");
    // The xor swaps the two directions: 1 becomes 2 and 2 becomes 1, while a missing value becomes
    // 3.
    const unsigned directionRun =
        (jsonHas(extraVehicle, "directionRun") ? jsonUInt(member(extraVehicle, "directionRun"))
                                               : 0) ^
        3u;
    put8(b, 694, directionRun);
    // The swapped direction less one picks the text: a run of 1 takes element 1, a run of 2
    // element 0.
    const Json::Value& flows = member(s.lane, "CustomFlowDirection");
    if (flows.isArray())
        putGbk(b, 695, 64, jsonText(jsonElement(flows, (directionRun & 0xFF) - 1)));
}

// The vehicle's electronic tag, and whether the event carries one.
void putElectronicTag(RedundantInfoBlock& b, const Json::Value& comm) {
    // Without a tag its fields keep their content, and the byte at 1464 tells a reader whether
    // they count.
    const Json::Value& tag = member(comm, "RFIDEleTagInfo");
    if (tag.isObject()) {
        putText(b, 1164, 64, text(tag, "TID"));
        putText(b, 1228, 16, text(tag, "CardID"));
        put32(b, 1244, number(member(tag, "CardType")));
        put32(b, 1248, number(member(tag, "CardProvince")));
        putText(b, 1252, 8, text(tag, "PlateCode"));
        // Splits a text of year, dash and month into two numbers, the year at the offset and the
        // month four bytes on. Nothing is written unless both are read.
        auto yearMonth = [&](const char* name, size_t at) {
            int year = 0, month = 0;
            if (std::sscanf(text(tag, name).c_str(), "%04d-%02d", &year, &month) == 2) {
                put32(b, at, static_cast<uint32_t>(year));
                put32(b, at + 4, static_cast<uint32_t>(month));
            }
        };
        yearMonth("StCCRQ", 1260);
        putText(b, 1268, 4, text(tag, "CarType"));
        put32(b, 1272, number(member(tag, "Power")));
        put32(b, 1276, number(member(tag, "Displacement")));
        put8(b, 1280, number(member(tag, "AntennaID")));
        putText(b, 1281, 3, text(tag, "PlateType"));
        putText(b, 1284, 16, text(tag, "PlateSN"));
        yearMonth("InspectionValidity", 1300);
        put32(b, 1312, number(member(tag, "MandatoryRetirement")));
        put32(b, 1316, number(member(tag, "CarColor")));
        put32(b, 1320, number(member(tag, "ApprovedCapacity")));
        put32(b, 1324, number(member(tag, "ApprovedTotalQuality")));
        Infra::CTime through;
        if (through.parse(text(tag, "ThroughTime").c_str(), "yyyy-MM-dd HH:mm:ss")) {
            // Keeps the 26 bits from second to month and replaces the year by one counted from
            // 2000 modulo 64: 2000 + 48 is 2048, which leaves 0.
            uint32_t packed = CRedundantInfo::packTime(through) & 0x03FFFFFFu;
            packed |= (static_cast<uint32_t>(through.year + 48) % 64) << 26;
            put32(b, 1328, packed);
        }
        const std::string use = text(tag, "UseProperty");
        // The field is a single byte, so just the text's first one is kept.
        if (!use.empty()) put8(b, 1336, static_cast<uint8_t>(use[0]));
    }
    put8(b, 1464, !comm.isNull() && tag.isObject() ? 1 : 0);
}

// The riders of a non-motor vehicle, the software version and the object's id.
void putRidersVersionAndId(RedundantInfoBlock& b, const VideoSources& s) {
    const Json::Value& humans = member(member(s.data, "NonMotorFeature"), "humanNum");
    // Written only for a number that is not negative, and cut to four bits.
    if (humans.isUInt()) put8(b, 1465, humans.asUInt() & 0x0F);
    const std::string version = getCachedSoftwareVersion();
    if (!version.empty()) putText(b, 1672, 32, version);
    const Json::Value& body = jsonElement(member(s.data, "HumanBody"), 0);
    // A person on foot has the id in the first "HumanBody"; otherwise the id is the vehicle's.
    const bool passerby = text(s.vehicle, "Category") == "Passerby";
    put32(b, 1668, jsonUInt(member(passerby ? body : s.vehicle, "ObjectID")));
}

void putTimeZone(RedundantInfoBlock& b, const Json::Value& ntp) {
    put8(b, 1704, static_cast<unsigned>(jsonInt(member(ntp, "TimeZone"))));
    const int dst = Infra::CTime::getCurrentTime().isdst;
    // A negative isdst means that it is not known whether summer time applies; that is written as
    // 0.
    put8(b, 1705, dst < 0 ? 0 : static_cast<unsigned>(dst));
}

// The first four faces with an age; answers how many were written.
unsigned putHumanFaces(RedundantInfoBlock& b, const Json::Value& data) {
    unsigned written = 0;
    const Json::Value& faces = member(data, "HumanFace");
    for (Json::ArrayIndex i = 0; faces.isArray() && i < 4 && i < faces.size(); ++i) {
        const Json::Value& f = faces[i];
        if (!jsonHas(f, "Age")) continue;
        // The slot follows the face's place in the list, not the number written. If face 0 has no
        // age, face 1 still goes to 1536 and the first slot is left alone.
        const size_t at = 1520 + 16 * i;
        // Gender takes bits 0 and 1, mask bits 2 and 3, glasses the upper four. Values 1, 2 and 3
        // give 0x39.
        put8(b, at,
             (jsonUInt(member(f, "Gender")) & 3) | (jsonUInt(member(f, "Mask")) & 3) << 2 |
                 (jsonUInt(member(f, "Glass")) & 0x0F) << 4);
        put8(b, at + 1, jsonUInt(member(f, "Age")));
        put8(b, at + 2,
             (jsonUInt(member(f, "ArgFS")) & 7) | (jsonUInt(member(f, "Beard")) & 3) << 3);
        put8(b, at + 3, jsonUInt(member(f, "Express")));
        ++written;
    }
    return written;
}

// The first body when it has an age; answers the number of bodies (0 without one).
unsigned putHumanBody(RedundantInfoBlock& b, const Json::Value& data) {
    const Json::Value& body = jsonElement(member(data, "HumanBody"), 0);
    if (!jsonHas(body, "Age")) return 0;
    // Cuts a value to its mask before shifting, so that a too large one cannot spill into the next
    // field.
    auto field = [&](const char* name, unsigned mask, int shift) {
        return (jsonUInt(member(body, name)) & mask) << shift;
    };
    // The fields lie side by side up to bit 17; bits 18 to 23 stay 0 and the two clothes fields
    // fill the top byte.
    put32(b, 1584,
          field("Gender", 3, 0) | field("Age", 7, 2) | field("HairStyle", 7, 5) |
              field("Bag", 3, 8) | field("CarrierBag", 3, 10) | field("HasHat", 3, 12) |
              field("Helmet", 3, 14) | field("Umbrella", 3, 16) | field("UpClothes", 0x0F, 24) |
              field("DownClothes", 0x0F, 28));
    for (Json::ArrayIndex c = 0; c < 3; ++c) {
        // Each colour has three bytes starting on a multiple of four; the fourth byte is not
        // written.
        put8(b, 1588 + c, jsonUInt(jsonElement(member(body, "UpperBodyColor"), c)));
        put8(b, 1592 + c, jsonUInt(jsonElement(member(body, "LowerBodyColor"), c)));
    }
    // Cut to three bits, so putDriverHabits can shift it to bit 11 without overflowing its 16-bit
    // field; eight bodies would give 0.
    return member(data, "HumanBody").size() & 7;
}

// Smoking and calling of the driver's seat with the counts of faces and bodies, and the
// vehicle types of the common information.
void putDriverHabits(RedundantInfoBlock& b, const Json::Value& comm, unsigned faces,
                     unsigned bodies) {
    unsigned habits = 0;
    const Json::Value& seat0 = jsonElement(member(comm, "Seat"), 0);
    // Unlike mainSeat, only the first seat is looked at. If it is not the main one, the habits
    // stay 0.
    if (text(seat0, "Type") == "Main") {
        // Element 0 is the calling state and element 1 the smoking state, while the result has
        // smoking in its lowest bits.
        const Json::Value& status = member(seat0, "Status");
        // max turns a negative table value into 0; masking it with 3 alone could give a false
        // state.
        habits |= static_cast<unsigned>(
                      std::max(0, tableValue(sg_cfgSmoking, jsonElement(status, 1), 0))) &
                  3;
        habits |= (static_cast<unsigned>(
                       std::max(0, tableValue(sg_cfgCalling, jsonElement(status, 0), 0))) &
                   3)
                  << 2;
        habits |= (static_cast<unsigned>(std::max(
                       0, tableValue(sg_cfgCallingType, member(seat0, "CallingType"), 0))) &
                   3)
                  << 4;
    }
    // Faces take bits 8 to 10, bodies the bits from 11. Smoking 1, calling 1, two faces and one
    // body give 0x0A05.
    put16(b, 1616, habits | (faces & 7) << 8 | bodies << 11);
    const Json::Value& standard = member(comm, "StandardVehicleType");
    if (standard.isString())
        put8(b, 1618,
             static_cast<unsigned>(tableValue(sg_cfgVideoAnalyseVehicleType, standard, 0)));
    const Json::Value& byFunction = member(comm, "VehicleTypeByFunc");
    if (byFunction.isString())
        put8(b, 1619,
             static_cast<unsigned>(tableValue(sg_cfgVideoAnalyseVehicleType, byFunction, 0)));
}

// Last: the marks that no field above may change.
void putFixedMarks(RedundantInfoBlock& b, unsigned type) {
    put8(b, 533, 1);
    // Sets bits 2 and 3 of this byte to 01 and leaves its other bits, the seat belt's among them,
    // as putVehicleKinds wrote them.
    b.bytes[552] = static_cast<uint8_t>((b.bytes[552] & ~0x0Cu) | 0x04u);
    if (type == 4) b.bytes[367] &= 0xF0;
}

}  // namespace

// Gathers the sources once and lets each step write its own offsets. Steps skip fields without
// data, so the block should be prepared before the call.
void CRedundantInfo::fillVideoInfo(const SnapTaskPtr& task, RedundantInfoBlock& b,
                                   const Json::Value& data, const Json::Value& extra, int channel,
                                   unsigned type) {
    Json::Value device;
    if (CAppDefinition* definition = CAppDefinition::instance())
        definition->getProductDefinitionFromRemote("Device", device);
    // The definition may be the name itself or an object with a "Device" member; both forms are
    // accepted.
    const std::string deviceName = device.isString() ? device.asString() : text(device, "Device");
    std::string url;
    {
        // The address is copied so that the lock is not held while the block is filled and further
        // configurations are read.
        Infra::CGuard guard(m_cfgMutex);
        url = m_ftpUrl;
    }
    // A local copy, because the references in VideoSources need it to live until the last step.
    const Json::Value taskInfo = task ? task->getTaskInfo() : Json::Value();
    const VideoSources s{task,
                         data,
                         extra,
                         member(data, "Object"),
                         member(data, "Vehicle"),
                         jsonElement(member(data, "GlobalLanes"), jsonUInt(member(data, "Lane"))),
                         numberedLane(data),
                         taskInfo,
                         type,
                         getTrafficEventType(data),
                         deviceName.find('R') != std::string::npos};

    // The temporary shared_ptr from config() lives until the call ends, which keeps the titles
    // valid inside it; the later calls with valueOf rely on the same.
    putChannelHead(b, s, valueOf(config("ChannelTitle")), channel, m_externId);
    putPlateRows(b, s);
    putUploadPath(b, s, url);
    putLaneDirection(b, s);
    putObjectBox(b, s);
    putDeviceMarks(b, s, deviceName);
    putViolationAndGroup(b, s, m_groupCounter);
    putText(b, 420, 64, text(valueOf(config("General")), "MachineName"));
    putGroupPosition(b, s);
    putRedLightTime(b, s);
    putCaptureTime(b, s);
    putVehicleColour(b, s);
    putDriverFaces(b, s, valueOf(config("Encode")), channel);
    put8(b, redundantEventType, static_cast<unsigned>(s.eventType));
    if (s.deviceR)
        put8(b, 535, static_cast<unsigned>(getActiveLanesNumber(member(data, "GlobalLanes"))));
    put8(b, 537, static_cast<unsigned>(getPlateInfo(s.object).first));
    putTimeValue(b, s);
    putVehicleKinds(b, s);
    putLaneBlock(b, s);
    const Json::Value& comm = member(data, "CommInfo");
    putElectronicTag(b, comm);
    putRidersVersionAndId(b, s);
    putTimeZone(b, valueOf(config("NTP")));
    // Both counts are needed by putDriverHabits, so the faces and bodies are written before it.
    const unsigned faces = putHumanFaces(b, data);
    const unsigned bodies = putHumanBody(b, data);
    putDriverHabits(b, comm, faces, bodies);
    // Has to stay last, since it changes bytes 367 and 552 that earlier steps wrote.
    putFixedMarks(b, type);
}

// ---- the extern part ----

void CRedundantInfo::makeExternId(const Json::Value& data, const Json::Value& extra,
                                  unsigned type) {
    // The id is a digest of group, second, millisecond, picture index and a flag for types 0 and
    // 4, so the same picture gives the same id again.
    CaptureTime capture = getCapTime(data, extra);
    char source[64];
    std::snprintf(source, sizeof source, "%010u%02u%03u%u%u", jsonUInt(member(data, "GroupID")),
                  static_cast<unsigned>(capture.time.second),
                  static_cast<unsigned>(capture.milliSecond),
                  jsonUInt(member(data, "IndexInGroup")), type == 0 || type == 4 ? 1u : 0u);
    // With a one-digit index the text has exactly 17 characters: group 12, second 5, 7 ms, index 1
    // and type 0 give "00000000120500711". Longer ones are cut to that length.
    std::string cut(source, std::min<size_t>(std::strlen(source), 17));
    Utils::CMd5 md5;
    md5.init();
    md5.update(cut.data(), static_cast<unsigned>(cut.size()));
    char hex[33] = {};
    md5.hex(hex);
    // Takes the middle 16 of the 32 hex digits, then turns them into capitals.
    std::string id(hex + 8, 16);
    for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    m_externId = id;
}

void CRedundantInfo::getRedundantExternInfo(const SnapTaskPtr& task, RedundantInfoBlock& b,
                                            const Json::Value& event, int, unsigned type) {
    const Json::Value& data = member(event, "Data");
    const Json::Value& extra = member(event, "ExtraData");
    const uint32_t sequence = jsonUInt(member(data, "FrameSequence"));
    // The id is made once per frame sequence, so further calls for the same frame keep it, even
    // with another picture type.
    if (sequence != m_lastFrameSequence) {
        m_lastFrameSequence = sequence;
        makeExternId(data, extra, type);
    }
    const Json::Value& vehicle = member(data, "Vehicle");
    // The lane at that position in the array; the video part's numberedLane searches by "Number"
    // first.
    const Json::Value& lane =
        jsonElement(member(data, "GlobalLanes"), jsonUInt(member(data, "Lane")));
    // Kept as a local copy because single below refers into it.
    Json::Value taskInfo = task ? task->getTaskInfo() : Json::Value();
    static const Json::Value none;
    const Json::Value& violation = task ? task->getContainerValue("ViolationCodeCfg") : none;
    const Json::Value& osdCfg = task ? task->getContainerValue("OSDCfg") : none;
    const Json::Value& imageCfg = task ? task->getContainerValue("ImageCfg") : none;
    const Json::Value& single = member(taskInfo, "SinglePic");

    put32(b, 2048, 0x5e0afeffu);
    // Six characters without a terminator; the next byte has a value of its own.
    std::memcpy(b.bytes + 2052, "ZV-QTX", 6);
    put8(b, 2058, 1);
    {
        // The shared_ptr holds the configuration while g refers to it.
        std::shared_ptr<Json::Value> general = config("General");
        const Json::Value& g = general ? *general : none;
        if (!member(g, "MachineGroup").isNull()) putText(b, 2092, 64, text(g, "MachineGroup"));
        put8(b, 2156, 0);
        // "MachineName1" goes before "MachineName". With neither, the empty text still clears the
        // field.
        std::string name;
        if (!member(g, "MachineName1").isNull())
            name = text(g, "MachineName1");
        else if (!member(g, "MachineName").isNull())
            name = text(g, "MachineName");
        putText(b, 2157, 16, name);
    }
    const Json::Value& indexValue = member(data, "IndexInGroup");
    if (indexValue.isUInt()) {
        const unsigned n = indexValue.asUInt();
        // Stays empty for types other than 0, 1 and 3, and the field is then cleared. The sixteen
        // bytes have no terminator; a longer code keeps its first sixteen.
        std::string code;
        if (type == 0 || type == 3) {
            code = jsonText(jsonElement(member(taskInfo, "NormalMD5"), n));
            APP_DEBUG("appdebug3 getRedundantExternInfo  NormalPicture defendCode: %s\n",
                      code.c_str());
        } else if (type == 1) {
            code = jsonText(jsonElement(member(taskInfo, "CombineMD5"), n));
            APP_DEBUG("appdebug3 getRedundantExternInfo CombinePicture defendCode: %s\n",
                      code.c_str());
        }
        putText(b, 2173, 16, code, false);
    }
    putText(b, 2189, 16, jsonText(member(member(member(osdCfg, "OSD"), "OSDOrder"), "RouteCode")),
            false);
    putGbk(b, 2221, 30, type == 4 ? text(single, "ViolationName") : text(violation, "ShowName"));
    // The description and the code number need a "Code" in the event, while the name above is
    // written without that test.
    if (type == 4)
        putGbk(b, 2316, 32, text(single, "ViolationDesc"));
    else if (jsonHas(data, "Code"))
        putGbk(b, 2316, 32, text(violation, "Desc"));
    if (type == 4)
        putText(b, 2348, 16, jsonText(member(single, "CodeNum")));
    else if (jsonHas(data, "Code"))
        putText(b, 2348, 16, jsonText(member(violation, "Code")));
    // One call gives both percentages; the one over the limit goes here, the one under it to
    // offset 2375.
    std::pair<int, int> percents = speedPercents(data);
    put16(b, 2368, static_cast<unsigned>(percents.first));
    {
        const Json::Value& run = member(member(vehicle, "Extra"), "directionRun");
        unsigned direction;
        if (jsonUInt(run) == 1 && !run.isNull())
            direction = 0;
        else if (jsonUInt(run) == 2)
            direction = 1;
        else {
            // Without a known run the lane's left line decides: 1 if its first point has a smaller
            // second coordinate than its second point, as with 100 and 700, else 0.
            const Json::Value& left = member(lane, "LeftLine");
            direction = jsonInt(jsonElement(jsonElement(left, 0), 1)) <
                                jsonInt(jsonElement(jsonElement(left, 1), 1))
                            ? 1
                            : 0;
        }
        put8(b, 2370, direction);
    }
    put8(b, 2371, text(data, "Code") == "Retrograde" ? 8 : 4);
    put8(b, 2373, jsonUInt(member(data, "OverSpeedMargin")));
    put8(b, 2374, jsonUInt(member(data, "UnderSpeedMargin")));
    put8(b, 2375, static_cast<unsigned>(percents.second));
    put8(b, 2376, jsonUInt(member(lane, "RoadwayDirection")));
    const Json::Value& flows = member(lane, "CustomFlowDirection");
    if (!jsonElement(flows, 0).isNull()) putText(b, 2377, 16, jsonText(jsonElement(flows, 0)));
    if (!jsonElement(flows, 1).isNull()) putText(b, 2393, 16, jsonText(jsonElement(flows, 1)));
    {
        const Json::Value& picture = member(data, "Picture");
        // Bit 1 says that there is a combined picture, bit 0 a normal one. Beside a combined
        // picture the normal one counts only if "UploadSnap" is set: both sequences give 3 with it
        // and 2 without.
        const bool merged = jsonUInt(member(picture, "MergeSequence")) != 0;
        const bool normal =
            jsonUInt(member(picture, "NormalSequence")) != 0 &&
            (!merged || jsonBool(member(member(imageCfg, "NormalSnap"), "UploadSnap")));
        put16(b, 2450, (merged ? 2u : 0u) | (normal ? 1u : 0u));
    }
    // A combined picture has its own overlay settings. The black region and the device address
    // test below both read this choice, while the route code above always comes from "OSD".
    const Json::Value& osd = member(osdCfg, type == 1 ? "MergeOSD" : "OSD");
    const Json::Value& region = member(osd, "OSDBlackRegion");
    put16(b, 2484, static_cast<unsigned>(jsonInt(member(region, "Height"))));
    // A position other than "TOP", a missing one included, is written as 2; for the remaining
    // types the byte is not touched.
    if (type == 0 || type == 1 || type == 4)
        put8(b, 2486, text(region, "OSDPosition") == "TOP" ? 1 : 2);
    put16(b, 2492,
          jsonHas(data, "RedLightPeriod")
              ? static_cast<unsigned>(jsonInt(member(data, "RedLightPeriod")) % 1000)
              : 0u);
    {
        unsigned members = 0;
        const char* names[] = {"AnnualInspection", "Attachment", "Paperbox", "Perfumebox"};
        // Two bits per item, 1 for found and 2 for not found, so neither case is 0. With just
        // "Attachment" found the byte is 0xA6.
        for (int i = 0; i < 4; ++i) members |= (jsonHas(vehicle, names[i]) ? 1u : 2u) << (2 * i);
        put8(b, 2494, members);
    }
    if (jsonHas(data, "ParkingTime"))
        put16(b, 2496, static_cast<unsigned>(jsonInt(member(data, "ParkingTime"))));
    {
        // The buffer limits the name to 98 bytes and a terminator before it is converted.
        char name[99];
        std::snprintf(name, sizeof name, "%s",
                      getPresetName(jsonInt(member(extra, "Index")), event).c_str());
        putGbk(b, 4117, 99, name);
    }
    // The overlay settings decide whether the address is written; its text comes from the task's
    // container, so without a task there is none.
    if (jsonHas(osd, "DeviceAddress") && task)
        putText(b, 4217, 100, task->getContainerString("fAddrGB2312"));
}

}  // namespace Intelli
}  // namespace Zorvan
