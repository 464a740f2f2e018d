/*
 * Answers searches over the stored crowd and vehicle statistics, with one finder for each channel.
 * A remote request enters through serviceProc, which looks up the finder in the router, and
 * handleRequest passes it on by method name. startFind has to come first: it checks the condition,
 * counts the matching rows and keeps both under a token. doFind uses that token to read one page,
 * and stopFind drops it. The router has its own shared mutex, while each finder guards its tokens
 * with m_mutex. Summary callbacks take another way, through attach and detach to the managers that
 * serve them.
 */
#include "app/business/videostatistics/CVideoStatisticsService.h"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <shared_mutex>
#include <vector>

#include "app/analyser/FrameworkLog.h"
#include "app/business/crowddistrimap/CrowdDistriDBOpt.h"
#include "app/business/crowddistrimap/CrowdDistriMapManager.h"
#include "app/business/parkingSpace/ParkingServer.h"
#include "app/business/vehiclesDistri/VehiclesDistriDBOpt.h"
#include "app/business/vehiclesDistri/VehiclesDistriManager.h"
#include "app/config/JsonAccess.h"
#include "app/database/DBConfig.h"
#include "app/database/Table.h"
#include "platform/components/PlatformInterfaces.h"
#include "shared/base/Time.h"

namespace Zorvan {
namespace Intelli {

using namespace Database;

namespace {

const char* const kService = "videoStatisticsService";
// Used for reading and for writing, so the times startFind writes into a stored condition can be
// parsed again by doFind.
const char* const kTimeForm = "yyyy-MM-dd HH:mm:ss";
// Largest Count that doFind accepts; a larger one is refused, not reduced.
const int kMaxPage = 64;
// Searches one finder keeps at a time; storing a 128th makes startFind drop one.
const size_t kMaxConditions = 127;
// Names of one search; the tables hold 16 channels of rules or regions.
const unsigned kMaxNames = 64;

// The finders requests reach, by channel. Requests hold it shared while they run; a finder
// leaves it before it goes.
struct Router {
    std::shared_timed_mutex mutex;
    std::array<CVideoStatisticsService*, videoStatisticsChannels> finders{};
};

// The static is set on first use, and C++ does this once even when several threads arrive
// together.
Router& router() {
    static Router* r = new Router;  // process lifetime: relay threads may still call in at exit
    return *r;
}

bool serviceProc(int channel, const std::string&, const std::string& method,
                 const Json::Value& request, const BPTool::CBinaryData&, Json::Value& reply,
                 BPTool::CBinaryData&) {
    // Held until handleRequest has returned, so enlist, which needs the mutex exclusively, waits
    // for running requests. The channel is checked before it is used as an index, because it comes
    // from the caller.
    std::shared_lock<std::shared_timed_mutex> guard(router().mutex);
    if (channel < 0 || channel >= videoStatisticsChannels || router().finders[channel] == nullptr) {
        APP_WARN("videoStatisticsService no finder of channel %d\n", channel);
        return false;
    }
    return router().finders[channel]->handleRequest(method, request, reply);
}

// The finder is put into the router before the relay learns of the procedure, so a request that
// arrives at once can find it. The exclusive lock ends before the relay is called: if the relay
// ran serviceProc from within that call, the shared lock there could not be taken.
void enlist(CVideoStatisticsService* finder) {
    {
        std::unique_lock<std::shared_timed_mutex> guard(router().mutex);
        router().finders[finder->channel()] = finder;
    }
    auto relay = Component::getComponentInstance<AppIntelli::IRPCServerRelay>(
        Component::ClassID::local, Component::ServerInfo::none);
    // Without a relay the finder stays in the router and can still be reached through find.
    if (!relay) return;
    APP_INFO("CVideoStatisticsService setServiceProc\n");
    // One procedure serves every channel; a relay that has it already keeps it.
    relay->setServiceProc(kService, &serviceProc);
}

// Hands out the lasting finder of a channel, so repeated calls give the same pointer and a channel
// out of range gives null.
class CZV3VideoStatisticsServiceFactory
    : public Component::TLocalFactory<IVideoStatisticsService::IFactory> {
public:
    IVideoStatisticsService* create(int channel) override {
        return CVideoStatisticsService::instance(channel);
    }
};

// "yyyy-MM-dd HH:mm:ss" to calendar seconds; only text that formats back to itself is a time.
bool parseTime(const Json::Value& value, int64_t& seconds, int* year = nullptr) {
    if (!value.isString()) return false;
    const std::string text = value.asString();
    Infra::CTime time;
    if (!time.parse(text.c_str(), kTimeForm)) return false;
    char back[32] = {0};
    time.format(back, kTimeForm);
    // Formatting back catches text that a lenient parser might accept: "2024-1-5 0:00:00" would
    // come back as "2024-01-05 00:00:00" and be refused. The outputs are written only after this
    // check.
    if (text != back) return false;
    seconds = static_cast<int64_t>(Infra::CTime::calendarSeconds(time));
    if (year != nullptr) *year = time.year;
    return true;
}

std::string localTime(int64_t seconds) {
    char text[32] = {0};
    // A negative time becomes 0 first; cast to unsigned as it is, it would turn into a huge
    // number.
    Infra::CTime::fromCalendarSeconds(static_cast<uint64_t>(seconds < 0 ? 0 : seconds))
        .format(text, kTimeForm);
    return text;
}

// The names v0, v1 and so on only label the columns. What ties a value to its question mark is its
// position.
ColCfg valueColumn(unsigned i, uint16_t type) {
    ColCfg c{};
    std::snprintf(c.name, sizeof(c.name), "v%u", i);
    c.type = type;
    return c;
}

// Tables come from createTable and have to go back through destroyTable, so a plain delete by
// unique_ptr would be wrong.
struct TableDeleter {
    void operator()(ITable* t) const { destroyTable(t); }
};
typedef std::unique_ptr<ITable, TableDeleter> TablePtr;

}  // namespace

// The mutex and the null check let this be called repeatedly and from several threads while still
// making one factory.
void registerVideoStatisticsServiceFactory() {
    static std::mutex mutex;
    std::lock_guard<std::mutex> guard(mutex);
    static CZV3VideoStatisticsServiceFactory* factory = nullptr;
    if (factory == nullptr) factory = new CZV3VideoStatisticsServiceFactory;  // process lifetime
}

// One parsed search, filled by parseCondition and then only read. The condition and values belong
// together: question mark i takes column i. Because names is declared before values, the texts
// whose pointers were passed to the table outlive it.
struct CVideoStatisticsService::Query {
    int64_t start = 0;
    int64_t end = 0;
    int channel = 0;
    std::string classType;
    std::string granularity;
    std::vector<std::string> names;
    // "Channel=? AND ?<=UTC AND UTC<? AND <name> IN (?, ...)" and its one row of values.
    std::string condition;
    TablePtr values;
};

CVideoStatisticsService* CVideoStatisticsService::instance(int channel) {
    APP_INFO("CVideoStatisticsService instance channel = %d ...\n", channel);
    if (channel < 0 || channel >= videoStatisticsChannels) {
        APP_WARN("CVideoStatisticsService::instance() The channel[%d] is illegal! \n", channel);
        return nullptr;
    }
    static std::mutex mutex;
    static std::array<CVideoStatisticsService*, videoStatisticsChannels> finders{};
    // Held through construction and enlisting, so two threads asking for the same channel get the
    // same finder and it is registered once.
    std::lock_guard<std::mutex> guard(mutex);
    if (finders[channel] == nullptr) {
        finders[channel] =
            new CVideoStatisticsService(channel, CCrowdDistriDBOpt::instance(),
                                        CVehiclesDistriDBOpt::instance());  // process lifetime
        enlist(finders[channel]);
    }
    return finders[channel];
}

// Unlike instance, this never makes a finder: a channel that was not set up yet gives null.
CVideoStatisticsService* CVideoStatisticsService::find(int channel) {
    if (channel < 0 || channel >= videoStatisticsChannels) return nullptr;
    std::shared_lock<std::shared_timed_mutex> guard(router().mutex);
    return router().finders[channel];
}

// Either store may be null; countRows and readPage test for that before use. Tokens start at 0 and
// are counted per finder, so the same number can name different searches on two channels.
CVideoStatisticsService::CVideoStatisticsService(int channel, CCrowdDistriDBOpt* crowd,
                                                 CVehiclesDistriDBOpt* vehicles)
    : m_channel(channel), m_nextToken(0), m_crowd(crowd), m_vehicles(vehicles) {
    APP_INFO("CVideoStatisticsService construction channel = %d ...\n", channel);
}

Infra::CVersion CVideoStatisticsService::getVersion() {
    return Infra::CVersion("VideoStatisticsService", 1, 0, 0, "", __DATE__);
}

// startFind gets only the Condition member of the params, while doFind and stopFind get the params
// themselves. stopFind has nothing to put into the reply, so it returns before the reply is
// logged. An unknown method leaves the reply alone and returns false.
bool CVideoStatisticsService::handleRequest(const std::string& method, const Json::Value& request,
                                            Json::Value& reply) {
    APP_INFO("frServerFunc %s %s\n", method.c_str(), jsonStyled(request).c_str());
    const Json::Value& params = jsonMember(request, "params");
    bool ok = false;
    if (method == "startFind")
        ok = startFind(jsonMember(params, "Condition"), reply);
    else if (method == "doFind")
        ok = doFind(params, reply);
    else if (method == "stopFind")
        return stopFind(params);
    else
        APP_WARN(
            "appwarn videoStatisticsService does not serve \"%s\" (it serves startFind, doFind, "
            "stopFind)\n",
            method.c_str());
    APP_INFO("CVideoStatisticsService outParam:%s\n", jsonStyled(reply).c_str());
    return ok;
}

bool CVideoStatisticsService::attach(const Json::Value& condition, const SummaryProc& proc) {
    APP_INFO("CVideoStatisticsService::attach cond = %s.\n", jsonStyled(condition).c_str());
    // The Type decides who keeps the callback. Types 3 and 5 share the parking server, which is
    // also given the condition; the managers for 1 and 2 get the callback alone.
    switch (jsonInt(jsonMember(condition, "Type"))) {
        case 1:
            return CCrowdDistriMapManager::instance()->attachSummaryProc(m_channel, proc);
        case 2:
            return CVehiclesDistriManager::instance()->attachSummaryProc(m_channel, proc);
        case 3:
        case 5: {
            VideoIntelliParkingServer* server = VideoIntelliParkingServer::instance(m_channel);
            return server != nullptr && server->attachSummaryProc(condition, proc);
        }
        default:
            return false;
    }
}

// The Type alone chooses who is asked to drop the callback, so a caller must pass the same Type as
// it did to attach.
bool CVideoStatisticsService::detach(const Json::Value& condition, const SummaryProc& proc) {
    APP_INFO("CVideoStatisticsService::detach cond = %s.\n", jsonStyled(condition).c_str());
    switch (jsonInt(jsonMember(condition, "Type"))) {
        case 1:
            return CCrowdDistriMapManager::instance()->detachSummaryProc(m_channel, proc);
        case 2:
            return CVehiclesDistriManager::instance()->detachSummaryProc(m_channel, proc);
        case 3:
        case 5: {
            VideoIntelliParkingServer* server = VideoIntelliParkingServer::instance(m_channel);
            return server != nullptr && server->detachSummaryProc(condition, proc);
        }
        default:
            return false;
    }
}

// Runs twice for a search: on the caller's condition in startFind and on the stored one in doFind.
// The query must be fresh, since names are appended to it, and after a false return it may be half
// filled and must not be used.
bool CVideoStatisticsService::parseCondition(const Json::Value& condition, Query& query) {
    int startYear = 0;
    const bool timesRead = parseTime(jsonMember(condition, "StartTime"), query.start, &startYear) &&
                           parseTime(jsonMember(condition, "EndTime"), query.end);
    // The range includes its start but not its end. Equal times would hold nothing and are
    // refused, and two searches that meet at midnight do not share a row.
    if (!timesRead || query.start >= query.end) {
        APP_ERROR("ret=%d startTime=%lld endTime=%lld startTime.year=%d condition error\n",
                  timesRead ? 0 : -1, static_cast<long long>(query.start),
                  static_cast<long long>(query.end), startYear);
        return false;
    }
    // Any channel number: one the tables do not hold counts no row.
    const Json::Value& channel = jsonMember(condition, "Channel");
    // The rows are chosen by this channel, not by the finder's own m_channel.
    if (!channel.isNull() && !channel.isInt()) {
        APP_ERROR("condition error: Channel\n");
        return false;
    }
    query.channel = jsonInt(channel);
    query.classType = jsonText(jsonMember(condition, "ClassType"));
    query.granularity = jsonText(jsonMember(condition, "Granularity"));
    // Any other class reads AreaNameList, even an unknown one. Such a condition passes here, and
    // countRows later gives it a count of 0.
    const char* listName = query.classType == "VehiclesDistri" ? "RuleNameList" : "AreaNameList";
    const Json::Value& list = jsonMember(condition, listName);
    // A missing list is accepted and yields no names. The limit also bounds the statement: 64
    // names and the three fixed values make at most 67 columns.
    if (!list.isNull() && (!list.isArray() || list.size() > kMaxNames)) {
        APP_ERROR("condition error: %s\n", listName);
        return false;
    }
    for (const Json::Value& name : list) {
        if (!name.isString()) {
            APP_ERROR("condition error: %s\n", listName);
            return false;
        }
        query.names.push_back(name.asString());
    }
    // Names and times are bound: nothing of the request becomes statement text.
    const char* column = query.classType == "VehiclesDistri" ? "RuleName" : "RegionName";
    std::vector<ColCfg> cols = {valueColumn(0, COL_TYPE_INTEGER), valueColumn(1, COL_TYPE_BIGINT),
                                valueColumn(2, COL_TYPE_BIGINT)};
    // Two areas give "Channel=? AND ?<=UTC AND UTC<? AND RegionName IN (?,?)" with the values v0
    // to v4. No names give "IN ()", which is never run: countRows returns 0 before querying, and
    // doFind refuses a search whose total is 0.
    query.condition = "Channel=? AND ?<=UTC AND UTC<? AND " + std::string(column) + " IN (";
    for (size_t i = 0; i < query.names.size(); ++i) {
        cols.push_back(valueColumn(static_cast<unsigned>(3 + i), COL_TYPE_VARCHAR));
        query.condition += i == 0 ? "?" : ",?";
    }
    query.condition += ")";
    query.values.reset(createTable());
    // The columns have to be set before values are appended. The chain stops at the first failure,
    // beginning with a table that could not be created.
    bool ok =
        query.values &&
        query.values->setTableAttr(TableAttr{1, static_cast<uint32_t>(cols.size()), cols.data()}) &&
        query.values->appendData(0, query.channel) && query.values->appendData(1, query.start) &&
        query.values->appendData(2, query.end);
    // Columns 0 to 2 hold the channel and the two times, so the first name goes into column 3, the
    // fourth question mark.
    for (size_t i = 0; ok && i < query.names.size(); ++i)
        ok = query.values->appendData(static_cast<uint32_t>(3 + i), query.names[i].c_str());
    if (!ok) APP_ERROR("condition values failed\n");
    return ok;
}

bool CVideoStatisticsService::countRows(const Query& query, int64_t& count) {
    count = 0;
    const bool crowd = query.classType == "CrowdDistriMap";
    const bool vehicles = query.classType == "VehiclesDistri";
    // Day reads the five-minute table, Week and Month the one-hour table. readPage has to choose
    // in the same way, or the total would not belong to the rows it pages through.
    const bool fiveMinute = query.granularity == "Day";
    const bool hour = query.granularity == "Week" || query.granularity == "Month";
    // An unknown class or granularity, or an empty name list, counts as 0 rows and not as a
    // failure.
    if ((!crowd && !vehicles) || (!fiveMinute && !hour) || query.names.empty()) return true;
    if ((crowd && m_crowd == nullptr) || (vehicles && m_vehicles == nullptr)) {
        if (crowd)
            APP_INFO("DBopt is null\n");
        else
            APP_ERROR("DBopt is null\n");
        return true;
    }
    // The query writes into n, and count takes it over only after a successful read; a failed one
    // reports 0.
    int64_t n = 0;
    bool read;
    if (crowd)
        read = fiveMinute ? m_crowd->queryCount5M("Count(UTC)", query.condition.c_str(), n,
                                                  query.values.get())
                          : m_crowd->queryCount1H("Count(UTC)", query.condition.c_str(), n,
                                                  query.values.get());
    else
        read = fiveMinute ? m_vehicles->queryCount5M("Count(UTC)", query.condition.c_str(), n,
                                                     query.values.get())
                          : m_vehicles->queryCount1H("Count(UTC)", query.condition.c_str(), n,
                                                     query.values.get());
    APP_INFO("condStr =%s nCount=%lld\n", query.condition.c_str(), static_cast<long long>(n));
    if (read) count = n;
    return true;
}

bool CVideoStatisticsService::startFind(const Json::Value& condition, Json::Value& reply) {
    APP_DEBUG("startFind begin condition=%s\n", jsonStyled(condition).c_str());
    Query query;
    if (!parseCondition(condition, query)) return false;
    int64_t count = 0;
    // The count is read before m_mutex is taken, so a slow database does not hold up other
    // searches on this finder.
    countRows(query, count);
    Json::Value stored = condition;
    stored["StartTime"] = localTime(query.start);
    stored["EndTime"] = localTime(query.end);
    // Fixes the total as it is now, and doFind limits its pages by it even if rows are added
    // later. A TotalCount sent by the caller is overwritten.
    stored["TotalCount"] = static_cast<Json::Int64>(count);
    int32_t token;
    {
        // Taking the number and storing the condition under one lock keeps two threads from
        // getting the same token.
        std::lock_guard<std::mutex> guard(m_mutex);
        token = m_nextToken++;
        m_conditionMap[token] = stored;
        // Checked after storing: the 128th entry makes the size exceed 127, and the map's first
        // entry goes. A doFind with the dropped token is then told that there is no such token.
        if (m_conditionMap.size() > kMaxConditions) {
            m_conditionMap.erase(m_conditionMap.begin());
            APP_DEBUG("%s[%d][%s] m_conditionMap Count[%d].\n", __FILE__, __LINE__, __func__,
                      static_cast<int>(m_conditionMap.size()));
        }
    }
    reply["TotalCount"] = static_cast<Json::Int64>(count);
    reply["Token"] = token;
    APP_DEBUG("startFind success %lld startTime=%s endTime=%s current2=%s %lld\n",
              static_cast<long long>(count), stored["StartTime"].asCString(),
              stored["EndTime"].asCString(), "", static_cast<long long>(token));
    return true;
}

bool CVideoStatisticsService::doFind(const Json::Value& parameters, Json::Value& reply) {
    APP_DEBUG("doFind begin\n");
    const Json::Value& countValue = jsonMember(parameters, "Count");
    const Json::Value& beginValue = jsonMember(parameters, "BeginNumber");
    const Json::Value& tokenValue = jsonMember(parameters, "Token");
    // The type is tested before asInt, because JsonCpp throws when a text or a list is asked for
    // an integer.
    if (!countValue.isInt() || countValue.asInt() < 1) {
        APP_ERROR("doFind bad parm\n");
        APP_ERROR("count error\n");
        return false;
    }
    if (countValue.asInt() > kMaxPage) {
        APP_ERROR("count error\n");
        return false;
    }
    // Both may be left out. If present they must be integers, and BeginNumber must not be
    // negative.
    if ((!beginValue.isNull() && !beginValue.isUInt()) ||
        (!tokenValue.isNull() && !tokenValue.isInt())) {
        APP_ERROR("doFind bad parm\n");
        return false;
    }
    int count = countValue.asInt();
    const uint32_t begin = jsonUInt(beginValue);
    const int32_t token = jsonInt(tokenValue);
    Json::Value stored;
    {
        // The condition is copied out under the lock, so the page can be read without it and a
        // stopFind or a dropped entry in the meantime does no harm.
        std::lock_guard<std::mutex> guard(m_mutex);
        auto found = m_conditionMap.find(token);
        if (found == m_conditionMap.end()) {
            APP_ERROR("no such token %d\n", token);
            return false;
        }
        stored = found->second;
    }
    const int64_t total = jsonInt64(stored["TotalCount"]);
    // Row numbers start at 0: with a total of 10 the last valid begin is 9. A total of 0 refuses
    // every begin, so an empty search has no page at all.
    if (static_cast<int64_t>(begin) >= total) {
        APP_ERROR("beginnumber invalid %d %d\n", static_cast<int>(begin), static_cast<int>(total));
        return false;
    }
    // The last page is shortened, not refused: a total of 25, begin 20 and count 10 leave a count
    // of 5. The sum is made in 64 bits because begin may be close to the 32-bit limit.
    if (static_cast<int64_t>(begin) + count > total) {
        APP_ERROR("begin(%u) + count(%u) > totalCount(%u)\n", begin, static_cast<unsigned>(count),
                  static_cast<unsigned>(total));
        count = static_cast<int>(total - begin);
    }
    APP_DEBUG("jCond=%s count=%d\n", jsonStyled(stored).c_str(), count);
    Query query;
    // The token keeps only the JSON condition, so the statement text and its bound values are
    // built again for each page.
    if (!parseCondition(stored, query)) return false;
    return readPage(query, begin, count, reply);
}

bool CVideoStatisticsService::readPage(const Query& query, uint32_t begin, int count,
                                       Json::Value& reply) {
    const bool crowd = query.classType == "CrowdDistriMap";
    const bool vehicles = query.classType == "VehiclesDistri";
    const bool fiveMinute = query.granularity == "Day";
    const bool hour = query.granularity == "Week" || query.granularity == "Month";
    // doFind does not get here with an unknown class, since countRows gave it a total of 0.
    if (!crowd && !vehicles) {
        APP_DEBUG("doFind success\n");
        return true;
    }
    if ((crowd && m_crowd == nullptr) || (vehicles && m_vehicles == nullptr)) {
        APP_ERROR("DBopt is null\n");
        return false;
    }
    char page[64];
    // The fixed order by Id keeps pages in step; without it the database could repeat or skip rows
    // between two reads. Begin 20 and count 5 give " ORDER BY Id LIMIT 5 OFFSET 20". Both numbers
    // are formatted from integers, and the longest result is 39 characters, well within the
    // buffer.
    std::snprintf(page, sizeof(page), " ORDER BY Id LIMIT %d OFFSET %u", count, begin);
    const std::string condition = query.condition + page;
    APP_DEBUG("condStr=%s\n", condition.c_str());
    int read = 0;
    if (crowd) {
        // The buffer has exactly count places, and the same number is passed to the query as its
        // limit.
        std::vector<CrowdDistriRow> rows(static_cast<size_t>(count));
        if (fiveMinute || hour)
            read =
                fiveMinute
                    ? m_crowd->query5M(condition.c_str(), rows.data(), count, query.values.get())
                    : m_crowd->query1H(condition.c_str(), rows.data(), count, query.values.get());
        if (read < 0) {
            APP_ERROR(fiveMinute ? "doFind 5m failed\n" : "doFind 1h failed\n");
            return false;
        }
        // The empty array is set before the loop, so DataList is present even when no row was
        // read.
        Json::Value& list = reply["Info"]["CrowdDistriMap"]["CrowdDistriMap"]["DataList"] =
            Json::Value(Json::arrayValue);
        for (int i = 0; i < read; ++i) {
            Json::Value& item = list.append(Json::Value(Json::objectValue));
            item["UTC"] = static_cast<Json::UInt64>(rows[i].UTC);
            item["LocalTime"] = localTime(rows[i].UTC);
            item["AreaName"] = rows[i].RegionName;
            item["PeopleNum"] = rows[i].PeopleNum;
        }
        APP_DEBUG("creatResult2 outSize=%d\n", read);
    } else {
        std::vector<VehiclesDistriInfo> rows(static_cast<size_t>(count));
        VehiclesDistriRequest request{};
        copyText(request.tableName, "VehiclesDistriInfo", sizeof(request.tableName));
        // The vehicle store takes the condition in a fixed field, and one place is needed for the
        // terminator. A cut text would lose the page limit at its end, so a long one is refused
        // instead.
        if (condition.size() >= sizeof(request.condition)) {
            APP_ERROR("condStr too long\n");
            return false;
        }
        copyText(request.condition, condition.c_str(), sizeof(request.condition));
        if (fiveMinute || hour)
            read = fiveMinute
                       ? m_vehicles->query5M(request, rows.data(), count, query.values.get())
                       : m_vehicles->query1H(request, rows.data(), count, query.values.get());
        if (read < 0) {
            APP_ERROR(fiveMinute ? "doFind 5m failed\n" : "doFind 1h failed\n");
            return false;
        }
        Json::Value& info = reply["Info"]["VehiclesDistri"];
        // congestion stays valid while the second list is added, because JsonCpp keeps object
        // members in a std::map, whose elements do not move.
        Json::Value& congestion = info["CongestionDetection"]["DataList"] =
            Json::Value(Json::arrayValue);
        Json::Value& limit = info["VehicleLimitDetection"]["DataList"] =
            Json::Value(Json::arrayValue);
        for (int i = 0; i < read; ++i) {
            // Rows of another RuleType go into neither list but still count in Found. Five rows of
            // types 1, 1, 2, 3 and 2 give DataNum 2 and 2 and Found 5.
            Json::Value* list = rows[i].RuleType == 1   ? &congestion
                                : rows[i].RuleType == 2 ? &limit
                                                        : nullptr;
            if (list == nullptr) continue;
            Json::Value& item = list->append(Json::Value(Json::objectValue));
            item["UTC"] = static_cast<Json::UInt64>(rows[i].UTC);
            item["LocalTime"] = localTime(rows[i].UTC);
            item["RuleName"] = rows[i].RuleName;
            item["VehiclesNum"] = rows[i].VehiclesNum;
        }
        info["CongestionDetection"]["DataNum"] = congestion.size();
        info["VehicleLimitDetection"]["DataNum"] = limit.size();
        APP_DEBUG("creatResult  outSize=%d\n", read);
    }
    // This is the number of rows read, not listed, so a caller can add it to BeginNumber to reach
    // the next page.
    reply["Found"] = read;
    APP_DEBUG("doFind success\n");
    return true;
}

// Here the token must be present, unlike in doFind, so a request without one cannot end a search
// by accident.
bool CVideoStatisticsService::stopFind(const Json::Value& parameters) {
    APP_DEBUG("stopFind begin\n");
    const Json::Value& token = jsonMember(parameters, "Token");
    if (!token.isInt()) {
        APP_ERROR("stopFind bad param\n");
        return false;
    }
    std::lock_guard<std::mutex> guard(m_mutex);
    // Nothing is erased when the token was never given out, was already stopped, or was dropped by
    // startFind to make room. A doFind that has already copied the condition still finishes its
    // page.
    if (m_conditionMap.erase(token.asInt()) == 0) {
        APP_ERROR("stopFind find token\n");
        return false;
    }
    APP_DEBUG("stopFind success\n");
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
