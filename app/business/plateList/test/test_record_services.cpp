// The record request services driven over the stand-in relay's socket, as an outside client
// drives them: method lists, object ids, record changes, searches, files up and down, and
// clients that change a list at the same time.
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/business/plateList/test/PlateListTestEnv.h"
#include "platform/components/RpcServerRelay.h"
#include "shared/base/ComPtr.h"
#include "shared/base/Log.h"
#include "shared/base/ScopedLogLevel.h"

using namespace platelist_test;

namespace {

// Flattens a JSON array of strings in its own order, so that comparing the result with a literal
// vector checks names, order and count in one step. A null list has nothing to iterate over and
// gives an empty vector, so a reply without the expected member shows up as a plain mismatch.
std::vector<std::string> texts(const Json::Value& list) {
    std::vector<std::string> out;
    for (const Json::Value& v : list) out.push_back(v.asString());
    return out;
}

// File contents travel as base64 text in the answer's own "data" member, beside "reply" and not
// inside it. Use it for downloads that were answered; the refused ones are checked with
// isMember("data") instead, since an empty result here would not tell a missing member from an
// empty one.
std::string dataOf(const Json::Value& answer) {
    std::string out;
    kv::platform::base64Decode(answer["data"].asString(), out);
    return out;
}

// Sends the requests of the cases through one socket client and keeps the ids of the two lists.
// The red id is fetched through RecordUpdater and the black one through RecordFinder, yet both are
// used with either service below: an id stands for the list, not for the service that handed it
// out.
class PlateList_Services : public PlateListTest {
protected:
    void SetUp() override {
        PlateListTest::SetUp();
        lists();
        // The client comes after the base set-up and lists(), as in restartWith, and before the
        // two factory calls, which already travel over it.
        m_client.reset(new RelayClient(socketPath()));
        ASSERT_TRUE(m_client->connected());
        Json::Value params(Json::objectValue);
        params["name"] = "TrafficRedList";
        m_red = call("RecordUpdater", "factory.instance", params)["reply"]["result"];
        params["name"] = "TrafficBlackList";
        m_black = call("RecordFinder", "factory.create", params)["reply"]["result"];
        // Nearly every request below carries one of these ids as its "object". A fatal failure in
        // SetUp keeps the test body from running, so a list that cannot be found is reported here
        // and not as a string of refused inserts.
        ASSERT_TRUE(m_red.isUInt());
        ASSERT_TRUE(m_black.isUInt());
    }
    // The defaults stand for a request that addresses no list and carries no file bytes: a null
    // "object" and empty data. Factory and listMethod calls are made that way, and so are the
    // cases that want the refusal for a missing list.
    Json::Value call(const std::string& service, const std::string& method,
                     const Json::Value& params, const Json::Value& object = Json::Value(),
                     const std::string& data = std::string()) {
        return m_client->call(service, method, params, object, data);
    }
    // The services again, on a platform with these configurations.
    void restartWith(const Json::Value& configs) {
        // The old connection is dropped before the platform under it is replaced; then the list
        // component is built on the new platform, and the new client comes last. Only the black
        // list's id is fetched again: m_red still holds the id from before the restart, so a case
        // that restarts works on the black list.
        m_client.reset();
        platform(bothLists(), configs);
        m_lists.reset(new Zorvan::Intelli::CTrafficBlackRedList);
        m_client.reset(new RelayClient(socketPath()));
        ASSERT_TRUE(m_client->connected());
        m_black = call("RecordFinder", "factory.create",
                       parse(R"({"name": "TrafficBlackList"})"))["reply"]["result"];
        ASSERT_TRUE(m_black.isUInt());
    }
    // Goes through the red list's id, because uploadFile has to address a list like the other
    // updater methods. Where the file lands is settled by "fileName" and "Path" in the parameters,
    // with /mnt/appdata/anpr2.0 as the folder when no "Path" is given.
    Json::Value upload(const Json::Value& params, const std::string& data) {
        return call("RecordUpdater", "uploadFile", params, m_red, data);
    }
    // Held by pointer so that restartWith can close the connection early and open a new one later.
    std::unique_ptr<RelayClient> m_client;
    // Kept as JSON values so that they go back into a request exactly as the factory answered
    // them.
    Json::Value m_red, m_black;
};

}  // namespace

TEST_F(PlateList_Services, methodListsAndObjects) {
    // The list is compared whole and letter by letter, so a method added, dropped, renamed or
    // moved in the service has to be changed here too. Being listed does not mean being served:
    // "get" is listed and refused further down, "import2" is served and not listed.
    Json::Value answer = call("RecordUpdater", "listMethod", Json::Value());
    EXPECT_TRUE(answer["result"].asBool());
    EXPECT_EQ(texts(answer["reply"]["method"]),
              (std::vector<std::string>{"RecordUpdater.import",
                                        "RecordUpdater.insert",
                                        "RecordUpdater.insertEx",
                                        "RecordUpdater.get",
                                        "RecordUpdater.getEx",
                                        "RecordUpdater.update",
                                        "RecordUpdater.updateEx",
                                        "RecordUpdater.remove",
                                        "RecordUpdater.removeEx",
                                        "RecordUpdater.clear",
                                        "RecordUpdater.importFile",
                                        "RecordUpdater.getFileImportState",
                                        "RecordUpdater.getFileImportData",
                                        "RecordUpdater.exportFile",
                                        "RecordUpdater.exportAsyncFile",
                                        "RecordUpdater.getFileExportState",
                                        "RecordUpdater.getSchema",
                                        "RecordUpdater.exportFileEncrypt",
                                        "RecordUpdater.importFileEncrypt",
                                        "RecordUpdater.uploadFile",
                                        "RecordUpdater.downloadTemplate",
                                        "RecordUpdater.exportAsyncFileByConditon"}));
    answer = call("RecordFinder", "listMethod", Json::Value());
    EXPECT_EQ(texts(answer["reply"]["method"]),
              (std::vector<std::string>{"RecordFinder.factory.create", "RecordFinder.getCaps",
                                        "RecordFinder.startFind", "RecordFinder.doFind",
                                        "RecordFinder.doSeekFind", "RecordFinder.stopFind",
                                        "RecordFinder.getQuerySize"}));
    // The listed name begins with "RecordComprehensive" although the service is addressed as
    // "RecordUpdaterComprehensive"; the two prefixes are not interchangeable.
    answer = call("RecordUpdaterComprehensive", "listMethod", Json::Value());
    EXPECT_EQ(texts(answer["reply"]["method"]),
              (std::vector<std::string>{"RecordComprehensive.blockAllowRoleSwitch"}));

    // Small stable ids; the one of "TrafficRedList" addresses the red list.
    answer = call("RecordUpdater", "factory.instance", parse(R"({"name": "TrafficRedList"})"));
    // SetUp has asked for both names already. Asking again must give the same ids, since a client
    // may call the factory as often as it likes and go on using an earlier answer.
    EXPECT_TRUE(answer["result"].asBool()) << answer;
    EXPECT_EQ(answer["reply"]["result"], m_red);
    answer = call("RecordFinder", "factory.create", parse(R"({"name": "TrafficBlackList"})"));
    EXPECT_TRUE(answer["result"].asBool()) << answer;
    EXPECT_EQ(answer["reply"]["result"], m_black);
    EXPECT_NE(m_red.asUInt(), m_black.asUInt());
    // The bound keeps ids small. Other requests use 12345 and 777 as ids that belong to no list,
    // which works only as long as lists are not given numbers of that size.
    EXPECT_LT(m_red.asUInt(), 100u);
    answer = call("RecordUpdater", "insert", parse(R"({"record": {"PlateNumber": "S1"}})"), m_red);
    EXPECT_TRUE(answer["result"].asBool());
    EXPECT_GE(answer["reply"]["recno"].asUInt(), 1u);
    EXPECT_EQ(plates("TrafficRedList"), (std::vector<std::string>{"S1"}));
    answer = call("RecordUpdater", "insert", parse(R"({"record": {"PlateNumber": "S1"}})"), m_red);
    EXPECT_FALSE(answer["result"].asBool());  // a failed insert still tells its number and the code
    EXPECT_TRUE(answer["reply"]["recno"].isUInt());
    EXPECT_TRUE(answer["reply"]["AppExtraInfos"]["errorcode"].isInt());

    answer = call("RecordUpdater", "factory.instance", parse(R"({"name": "NoSuchList"})"));
    EXPECT_FALSE(answer["result"].asBool());
    EXPECT_TRUE(answer["reply"]["AppExtraInfos"].isMember("errorcode"));
    answer =
        call("RecordUpdater", "get", Json::Value(Json::objectValue), m_red);  // listed, not served
    EXPECT_FALSE(answer["result"].asBool());
    EXPECT_TRUE(answer["reply"]["AppExtraInfos"].isMember("errorcode"));
    answer =
        call("RecordUpdater", "import2", parse(R"({"records": [{"PlateNumber": "S2"}]})"), m_red);
    EXPECT_TRUE(answer["result"].asBool());  // served, not listed
    answer = call("RecordUpdater", "remove", parse(R"({"recno": 9999})"), Json::Value(12345));
    EXPECT_FALSE(answer["result"].asBool());
    EXPECT_TRUE(
        answer["reply"]["AppExtraInfos"].isMember("errorcode"));  // no list: the error reply
    answer = call("RecordUpdater", "import", parse(R"({"records": "x"})"), m_red);
    EXPECT_FALSE(answer["result"].asBool());
    EXPECT_FALSE(answer["reply"].isMember("AppExtraInfos"));  // the component's answer as it is
    // No "object" is sent. The finder answers this with a null or empty reply, unlike the updater,
    // whose refusal of an unknown id just above carries an "errorcode".
    answer = call("RecordFinder", "doFind", parse(R"({"count": 5})"));
    EXPECT_FALSE(answer["result"].asBool());
    EXPECT_TRUE(answer["reply"].isNull() || answer["reply"].empty());
    answer = call("RecordUpdater", "getSchema", Json::Value(), m_black);
    EXPECT_EQ(answer["reply"]["key"].size(), 9u);

    // The comprehensive service answers for the plate-list object itself.
    answer = call("RecordUpdaterComprehensive", "factory.instance", Json::Value());
    EXPECT_TRUE(answer["reply"]["result"].isUInt());
    // An id of its own, none of a list's.
    EXPECT_NE(answer["reply"]["result"].asUInt(), 0u);
    EXPECT_NE(answer["reply"]["result"].asUInt(), m_black.asUInt());
    EXPECT_NE(answer["reply"]["result"].asUInt(), m_red.asUInt());
    // S1 was put on the red list by the insert above, and this request with Action 1 brings it
    // onto the black list. The call sends no "object": the service works on the plate-list object
    // itself, not on one list.
    answer = call("RecordUpdaterComprehensive", "blockAllowRoleSwitch",
                  parse(R"({"recordList": [{"PlateNumber": "S1", "Action": 1}]})"));
    EXPECT_TRUE(answer["result"].asBool());
    EXPECT_EQ(plates("TrafficBlackList"), (std::vector<std::string>{"S1"}));
    // A refused switch tells the client why, in the reply's "result".
    answer = call("RecordUpdaterComprehensive", "blockAllowRoleSwitch",
                  parse(R"({"recordList": [{"PlateNumber": "S9", "Action": 2}]})"));
    EXPECT_FALSE(answer["result"].asBool());
    EXPECT_EQ(answer["reply"]["result"]["FailCount"].asInt(), 1) << answer;
    EXPECT_EQ(answer["reply"]["result"]["FailCodes"].size(), 1u) << answer;
    answer = call("RecordUpdaterComprehensive", "nothing", Json::Value());
    EXPECT_FALSE(answer["result"].asBool());
    EXPECT_TRUE(answer["reply"]["AppExtraInfos"].isMember("errorcode"));
}

// An import with a refused record among good ones tells the client which records were taken and
// which refused, as import2 does; the records taken stay.
TEST_F(PlateList_Services, importTellsWhichRecordsWereTaken) {
    // Five entries, three of them bad in different ways: a plate repeated within the same request,
    // an owner's name with a comma in it, and a bare number where a record belongs. Good ones
    // stand at both ends, so the import must carry on after a refusal.
    Json::Value answer = call("RecordUpdater", "import",
                              parse(R"({"records": [{"PlateNumber": "I1"}, {"PlateNumber": "I1"},
                              {"PlateNumber": "I2", "MasterOfCar": "Lee, Kim"}, 5,
                              {"PlateNumber": "I3"}]})"),
                              m_red);
    // False means that not everything was taken, not that nothing was: I1 and I3 are on the list
    // afterwards. A client has to read "FailCodes" before it sends the records again.
    EXPECT_FALSE(answer["result"].asBool()) << answer;
    const Json::Value& result = answer["reply"]["result"];
    // One code for each entry, in the order of the request, with 0 for a record that was taken.
    // Here positions 0 and 4 are 0 and positions 1, 2 and 3 are not, which makes the "FailCount"
    // of 3. ASSERT, because the lines below index into the array.
    ASSERT_EQ(result["FailCodes"].size(), 5u) << answer;
    EXPECT_EQ(result["FailCodes"][0].asInt(), 0);
    EXPECT_NE(result["FailCodes"][1].asInt(), 0);  // the plate is taken already
    EXPECT_EQ(result["FailCodes"][2].asInt(), Zorvan::Manager::managerErrorFormInfo);
    EXPECT_EQ(result["FailCodes"][3].asInt(), Zorvan::Manager::managerErrorRecordsForm);
    EXPECT_EQ(result["FailCodes"][4].asInt(), 0);
    EXPECT_EQ(result["FailCount"].asUInt(), 3u);
    EXPECT_EQ(plates("TrafficRedList"), (std::vector<std::string>{"I1", "I3"}));

    answer =
        call("RecordUpdater", "import", parse(R"({"records": [{"PlateNumber": "I4"}]})"), m_red);
    EXPECT_TRUE(answer["result"].asBool()) << answer;
    // When every record is taken there is no list of codes at all: "result" is null. The codes
    // come only with a refusal.
    EXPECT_TRUE(answer["reply"]["result"].isNull()) << answer;
    // "records" that is no array counts as one failed entry, so even this refusal has a
    // "FailCount" and leaves the list as it was.
    answer = call("RecordUpdater", "import", parse(R"({"records": "x"})"), m_red);
    EXPECT_FALSE(answer["result"].asBool());
    EXPECT_EQ(answer["reply"]["result"]["FailCount"].asUInt(), 1u) << answer;
    EXPECT_EQ(plates("TrafficRedList"), (std::vector<std::string>{"I1", "I3", "I4"}));
}

// Requests of a search carry only the list's id, so the condition and the read position are kept
// with the list between calls. startFind sets both, doFind reads on from the position, doSeekFind
// reads from a given offset and stopFind ends the search. The steps below depend on that order.
TEST_F(PlateList_Services, searchesShareOnePositionPerList) {
    // Found rows are expected in this order of insertion. For the search text "A12", XA123 has it
    // in the middle and A12 is equal to it, while A1 is too short, B12 differs in its first letter
    // and ZZ has nothing in common with it.
    for (const char* p : {"XA123", "A12", "A1", "B12", "ZZ"}) {
        Json::Value params(Json::objectValue);
        params["record"]["PlateNumber"] = p;
        ASSERT_TRUE(call("RecordUpdater", "insert", params, m_black)["result"].asBool());
    }
    // Before startFind there is no search to count, so the size is refused and not answered as 0.
    EXPECT_FALSE(call("RecordFinder", "getQuerySize", Json::Value(), m_black)["result"].asBool());
    ASSERT_TRUE(call("RecordFinder", "startFind",
                     parse(R"({"condition": {"PlateNumberVague": "A12", "PlateNumber": "ZZ"}})"),
                     m_black)["result"]
                    .asBool());
    Json::Value answer = call("RecordFinder", "getQuerySize", Json::Value(), m_black);
    // Two rows show that the vague condition alone decides. Had "PlateNumber" been applied as
    // well, nothing would match; had either been enough, ZZ would make it three.
    EXPECT_EQ(answer["reply"]["count"].asUInt(), 2u);
    answer = call("RecordFinder", "doFind", parse(R"({"count": 10})"), m_black);
    ASSERT_TRUE(answer["result"].asBool());
    EXPECT_EQ(answer["reply"]["found"].asUInt(), 2u);
    std::vector<std::string> found;
    for (const Json::Value& r : answer["reply"]["records"])
        found.push_back(r["PlateNumber"].asString());
    EXPECT_EQ(found, (std::vector<std::string>{"XA123", "A12"}));
    // The search is used up after its two rows. Reading on is still a success with "found" 0,
    // which is how a client paging through the rows learns that it has reached the end.
    answer = call("RecordFinder", "doFind", parse(R"({"count": 10})"), m_black);
    EXPECT_TRUE(answer["result"].asBool());
    EXPECT_EQ(answer["reply"]["found"].asUInt(), 0u);
    answer = call("RecordFinder", "doFind", parse(R"({"count": 0})"), m_black);
    EXPECT_TRUE(answer["result"].asBool());
    EXPECT_TRUE(answer["reply"]["records"].isArray() && answer["reply"]["records"].empty());

    // An empty condition matches all five plates. The earlier search was not stopped: a new
    // startFind simply takes its place and sets the position back to the first row.
    ASSERT_TRUE(call("RecordFinder", "startFind", parse(R"({"condition": {}})"), m_black)["result"]
                    .asBool());
    // A page reads as many rows as it asks for: none, then one, from the start of the search.
    answer = call("RecordFinder", "doFind", parse(R"({"count": 0})"), m_black);
    EXPECT_TRUE(answer["result"].asBool());
    EXPECT_EQ(answer["reply"]["found"].asUInt(), 0u);
    EXPECT_TRUE(answer["reply"]["records"].isArray() && answer["reply"]["records"].empty());
    answer = call("RecordFinder", "doFind", parse(R"({"count": 1})"), m_black);
    EXPECT_EQ(answer["reply"]["found"].asUInt(), 1u);
    ASSERT_EQ(answer["reply"]["records"].size(), 1u);
    EXPECT_EQ(answer["reply"]["records"][0]["PlateNumber"].asString(), "XA123");
    // The offset counts from the start of the search, not from the current position. Of five rows,
    // offset 3 leaves the fourth and fifth, so 2 are found; counted from the position after the
    // one row read above, only 1 would be left.
    answer = call("RecordFinder", "doSeekFind", parse(R"({"offset": 3, "count": 10})"), m_black);
    EXPECT_TRUE(answer["result"].asBool());
    EXPECT_EQ(answer["reply"]["found"].asUInt(), 2u);
    // An offset past the end is no error. "records" is null here, while a doFind that asks for 0
    // rows answers an empty array, so a client has to cope with both forms.
    answer = call("RecordFinder", "doSeekFind", parse(R"({"offset": 50, "count": 10})"), m_black);
    EXPECT_TRUE(answer["result"].asBool());
    EXPECT_EQ(answer["reply"]["found"].asUInt(), 0u);
    EXPECT_TRUE(answer["reply"]["records"].isNull());
    EXPECT_TRUE(call("RecordFinder", "stopFind", Json::Value(), m_black)["result"].asBool());
    EXPECT_TRUE(call("RecordFinder", "destroy", Json::Value(), m_black)["result"].asBool());
    // Listed by listMethod but not served. It is refused for that reason even with a valid list,
    // as the case about refusal reasons shows with the same id.
    EXPECT_FALSE(call("RecordFinder", "getCaps", Json::Value(), m_black)["result"].asBool());
}

// Runs through one growing set of files: refused uploads first, then the limits, whole and
// piecewise uploads, and downloads at the end. Later steps rely on what earlier ones left on disk,
// so a step moved or a file name used again can change what a later check means.
TEST_F(PlateList_Services, filesGoUpAndComeDownOnlyInsideTheDataArea) {
    // Each row is an upload to refuse: names that climb out of the folder or lack a record file's
    // extension, folders outside the data area, and lengths that are missing, no number or out of
    // range. "/mnt/appdata2" begins with the text "/mnt/appdata", so comparing prefixes without
    // the closing slash would let it in. 4194305 is one byte over the 4 MiB that is taken further
    // down.
    struct Refused {
        const char* params;
    } refused[] = {
        {R"({"fileName": "../x.csv", "fileLength": 3})"},
        {R"({"fileName": "a.txt", "fileLength": 3})"},
        {R"({"fileName": "noext", "fileLength": 3})"},
        {R"({"fileName": "x.csv", "fileLength": 3, "Path": "/etc"})"},
        {R"({"fileName": "x.csv", "fileLength": 3, "Path": "/mnt/appdata2"})"},
        {R"({"fileName": "x.csv", "fileLength": 3, "Path": "/mnt/appdata/../etc"})"},
        {R"({"fileName": "x.csv", "fileLength": 4194305})"},
        {R"({"fileName": "x.csv", "fileLength": 0})"},
        {R"({"fileName": "x.csv"})"},
        {R"({"fileName": "x.csv", "fileLength": "3"})"},
        {R"({"fileName": "x.csv", "fileLength": -1})"},
        {R"({"fileName": "x.csv", "fileLength": 3, "Path": 5})"},
        {R"({"fileName": "TrafficBlackList.db", "fileLength": 3, "Path": "/mnt/appdata/database"})"},
    };
    for (const Refused& r : refused)
        EXPECT_FALSE(upload(parse(r.params), "abc")["result"].asBool()) << r.params;
    // A name of 128 bytes is taken, one of 129 refused.
    for (size_t length : {128u, 129u}) {
        Json::Value params(Json::objectValue);
        // The extension counts towards the length: 124 letters and ".csv" make 128, 125 make 129.
        params["fileName"] = std::string(length - 4, 'n') + ".csv";
        params["fileLength"] = 3;
        EXPECT_EQ(upload(params, "abc")["result"].asBool(), length == 128) << length;
    }
    // A refusal must leave nothing behind either. Many of the rows above share the name x.csv, so
    // one look at the default folder covers them; this has to stay ahead of the upload below that
    // does store an x.csv there.
    EXPECT_FALSE(std::filesystem::exists(root() + "/etc/x.csv"));
    EXPECT_FALSE(std::filesystem::exists(root() + "/mnt/appdata/anpr2.0/x.csv"));
    // A folder of the data area named by the client.
    ASSERT_TRUE(upload(parse(R"({"fileName": "own.csv", "fileLength": 3, "Path": "/mnt/appdata"})"),
                       "abc")["result"]
                    .asBool());
    EXPECT_EQ(readFile("/mnt/appdata/own.csv"), "abc");

    // A name that is its extension only is a record file too; the default folder is made when
    // it is missing.
    std::filesystem::remove_all(root() + "/mnt/appdata/anpr2.0");
    ASSERT_TRUE(
        upload(parse(R"({"fileName": ".csv", "fileLength": 3})"), "abc")["result"].asBool());
    EXPECT_EQ(readFile("/mnt/appdata/anpr2.0/.csv"), "abc");

    // Exactly the largest length taken, 4 MiB. The name also shows that the extension is matched
    // without regard to case and that the file keeps the client's spelling on disk.
    std::string big(4194304, 'b');
    Json::Value bigAnswer = upload(parse(R"({"fileName": "Big.CSV", "fileLength": 4194304})"), big);
    ASSERT_TRUE(bigAnswer["result"].asBool()) << compact(bigAnswer);
    EXPECT_EQ(std::filesystem::file_size(root() + "/mnt/appdata/anpr2.0/Big.CSV"), 4194304u);

    // The announced length is not held against what came: what came is stored.
    ASSERT_TRUE(
        upload(parse(R"({"fileName": "x.csv", "fileLength": 4})"), "abc")["result"].asBool());
    EXPECT_EQ(readFile("/mnt/appdata/anpr2.0/x.csv"), "abc");
    ASSERT_TRUE(
        upload(parse(R"({"fileName": "one.backup", "fileLength": 1})"), "1")["result"].asBool());
    EXPECT_EQ(readFile("/mnt/appdata/anpr2.0/one.backup"), "1");
    ASSERT_TRUE(
        upload(parse(R"({"fileName": "one.backup", "fileLength": 1})"), "")["result"].asBool());
    EXPECT_EQ(readFile("/mnt/appdata/anpr2.0/one.backup"), "") << "no data: an empty file";

    // In several requests. A client that restarts an interrupted upload begins again at once.
    auto step = [&](const char* name, const char* status, const std::string& data) {
        // One step of a piecewise upload: "Begin" opens it, "Uploading" appends its data and "End"
        // closes it. Every step announces 6 bytes for the whole file, whatever the piece holds.
        Json::Value params(Json::objectValue);
        params["fileName"] = name;
        params["fileLength"] = 6;
        params["Status"] = status;
        return upload(params, data)["result"].asBool();
    };
    ASSERT_TRUE(step("p.backup", "Begin", ""));
    EXPECT_TRUE(step("p.backup", "Uploading", "abc"));
    ASSERT_TRUE(step("p.backup", "Begin", ""));
    EXPECT_TRUE(step("p.backup", "Uploading", "abc"));
    EXPECT_TRUE(step("p.backup", "Uploading", "def"));
    EXPECT_TRUE(step("p.backup", "End", ""));
    // The first "abc" is gone: the second "Begin" started the file afresh. Had it gone on with the
    // open upload, the file would hold "abcabcdef".
    EXPECT_EQ(readFile("/mnt/appdata/anpr2.0/p.backup"), "abcdef");
    EXPECT_FALSE(step("p.backup", "Uploading", "x"));  // no upload open
    EXPECT_FALSE(step("p.backup", "End", ""));
    // More or fewer bytes than announced (6), or another file's "Begin" taking the upload over:
    // what came is kept.
    auto whole = [&](const char* name, const std::string& data) {
        // The chain stops at the first step refused, so true means that all three were taken.
        return step(name, "Begin", "") && step(name, "Uploading", data) && step(name, "End", "");
    };
    EXPECT_TRUE(whole("r.csv", "abcdefgh"));
    EXPECT_TRUE(whole("s.csv", "ab"));
    ASSERT_TRUE(step("t.csv", "Begin", ""));
    EXPECT_TRUE(step("t.csv", "Uploading", "one"));
    EXPECT_TRUE(whole("u.csv", "two"));
    for (const auto& file : std::vector<std::pair<const char*, const char*>>{
             {"r.csv", "abcdefgh"}, {"s.csv", "ab"}, {"t.csv", "one"}, {"u.csv", "two"}})
        EXPECT_EQ(readFile(std::string("/mnt/appdata/anpr2.0/") + file.first), file.second)
            << file.first;
    // A new upload of a name replaces the earlier, longer file whole.
    EXPECT_TRUE(whole("r.csv", "xy"));
    EXPECT_EQ(readFile("/mnt/appdata/anpr2.0/r.csv"), "xy");
    // A "Status" other than the three steps is refused, even for a file that was uploaded before.
    EXPECT_FALSE(step("s.csv", "Later", ""));

    // Down: record files of the data area and bare-name templates, nothing else.
    writeFile("/app/data/anpr2.0/BlackListTemplate.csv", "\xEF\xBB\xBFhead\n");
    writeFile("/mnt/appdata/anpr2.0/plain.csv", "plain\n");
    // A record file by its name, but in the sibling folder that shares the data area's text
    // prefix.
    writeFile("/mnt/appdata2/x.csv", "other\n");
    writeFile("/mnt/appdata/secret.txt", "secret\n");
    // The link's own name and folder would pass; what it points to is a .txt file, which may not
    // be read by its own name. Checking the path as text only would hand out its contents.
    std::filesystem::create_symlink(root() + "/mnt/appdata/secret.txt",
                                    root() + "/mnt/appdata/anpr2.0/link.csv");
    // A folder whose name looks like a record file: it exists and passes the name check, but it is
    // no regular file to read.
    std::filesystem::create_directories(root() + "/mnt/appdata/anpr2.0/dir.csv");
    std::ofstream(root() + "/mnt/appdata/anpr2.0/empty.csv").close();
    auto download = [&](const std::string& name) {
        Json::Value params(Json::objectValue);
        params["fileName"] = name;
        return call("RecordUpdater", "downloadTemplate", params, m_red);
    };
    Json::Value answer = download("BlackListTemplate.csv");
    ASSERT_TRUE(answer["result"].asBool());
    // The template was written with a UTF-8 byte order mark, and the answer comes without it.
    EXPECT_EQ(dataOf(answer), "head\n");
    // A folder outside the data area is dropped and only the bare name is looked up among the
    // templates, so a client may send the full path from its own machine. The Windows form with
    // backslashes is cut in the same way.
    answer = download("/some/where/BlackListTemplate.csv");
    EXPECT_EQ(dataOf(answer), "head\n");
    answer = download("C:\\some\\BlackListTemplate.csv");
    EXPECT_EQ(dataOf(answer), "head\n") << "a client's own folder, written with backslashes";
    answer = download("/mnt/appdata/anpr2.0/plain.csv");
    EXPECT_EQ(dataOf(answer), "plain\n");
    // A record file of the data area that is not there: the template of its name.
    answer = download("/mnt/appdata/anpr2.0/BlackListTemplate.csv");
    ASSERT_TRUE(answer["result"].asBool());
    EXPECT_EQ(dataOf(answer), "head\n");
    for (const char* name :
         {"/mnt/appdata/database/TrafficRedList.db", "..", "/mnt/appdata/anpr2.0/..",
          "/mnt/appdata/anpr2.0/link.csv", "/mnt/appdata2/x.csv", "/mnt/appdata/secret.txt",
          "/mnt/appdata/anpr2.0/dir.csv", "/mnt/appdata/anpr2.0/../secret.txt",
          "/mnt/appdata/anpr2.0/empty.csv"}) {
        // None of these may fall back to something else that has the same name. An x.csv was
        // uploaded to the default folder earlier in this case, so answering the path in
        // /mnt/appdata2 from there would fail here. The empty file is refused as well, not
        // answered with empty data.
        answer = download(name);
        EXPECT_FALSE(answer["result"].asBool()) << name;
        EXPECT_FALSE(answer.isMember("data")) << name;
    }
    answer =
        call("RecordUpdater", "downloadTemplate", parse(R"({"name": "TrafficRedList"})"), m_red);
    EXPECT_FALSE(answer["result"].asBool()) << "no file name";
    EXPECT_FALSE(answer.isMember("data"));
    answer = call("RecordUpdater", "downloadTemplate",
                  parse(R"({"fileName": "plain.csv", "name": "NeverMadeList"})"), m_red);
    EXPECT_FALSE(answer["result"].asBool());  // a name override only picks a list the services know
    // Looking up an unknown name must not make a list of that name as a side effect.
    EXPECT_EQ(Zorvan::Intelli::CRecordUpdaterV2::findInstance("NeverMadeList"), nullptr);
    // The list's name stands for its id here, and only here.
    answer = call("RecordUpdater", "downloadTemplate",
                  parse(R"({"fileName": "BlackListTemplate.csv", "name": "TrafficRedList"})"));
    ASSERT_TRUE(answer["result"].asBool()) << answer;
    EXPECT_EQ(dataOf(answer), "head\n");
    // An insert goes by the id alone. "name" points to the black list and "object" to the red one:
    // N1 has to be on the red list and the black one has to stay empty.
    answer = call("RecordUpdater", "insert",
                  parse(R"({"record": {"PlateNumber": "N1"}, "name": "TrafficBlackList"})"), m_red);
    ASSERT_TRUE(answer["result"].asBool()) << answer;
    EXPECT_EQ(
        scalar("TrafficRedList", "select count(*) from TrafficRedList where PlateNumber = 'N1'"),
        "1");
    EXPECT_TRUE(plates("TrafficBlackList").empty());
}

// A write that fails (a full card, here a file size limit) is not answered as stored and leaves
// no file for an import to read; a piecewise upload ends with it, so its "End" is refused too.
TEST_F(PlateList_Services, anUploadWhoseWriteFailsKeepsNoFile) {
    // Like the step of the case before, but with 8 bytes announced, and a null status leaves the
    // member out, which makes it a whole upload in one request.
    auto step = [&](const char* name, const char* status, const std::string& data) {
        Json::Value params(Json::objectValue);
        params["fileName"] = name;
        params["fileLength"] = 8;
        if (status) params["Status"] = status;
        return upload(params, data)["result"].asBool();
    };
    // Opened before the limit is set, so that the failure met below is the one of writing a piece
    // and not one of opening the file.
    ASSERT_TRUE(step("w.csv", "Begin", ""));
    rlimit before{};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &before));
    // Writing past the file size limit raises SIGXFSZ, whose default action ends the process.
    // Ignored, the signal leaves the write to fail with an error, which is what the service has to
    // deal with.
    void (*const sigxfsz)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // Only the soft limit is lowered; with the hard limit untouched, the old value can be set
    // again afterwards. Of the 8 bytes sent at most 4 fit, so the write breaks off inside the
    // data.
    small.rlim_cur = 4;
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &small));
    // The limit holds for the whole process, the test's own output files included. The results are
    // therefore kept and checked only after limit and signal handler are restored; a fatal check
    // in between would also leave them changed for the cases that follow.
    const bool whole = step("v.csv", nullptr, "abcdefgh");
    const bool piece = step("w.csv", "Uploading", "abcdefgh");
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, sigxfsz);
    EXPECT_FALSE(whole);
    EXPECT_FALSE(piece);
    EXPECT_FALSE(std::filesystem::exists(root() + "/mnt/appdata/anpr2.0/v.csv"));
    EXPECT_FALSE(std::filesystem::exists(root() + "/mnt/appdata/anpr2.0/w.csv"));
    EXPECT_FALSE(step("w.csv", "End", ""));
    // A target that cannot be opened for writing (a folder of that name) is refused at "Begin".
    std::filesystem::create_directories(root() + "/mnt/appdata/anpr2.0/d.csv");
    EXPECT_FALSE(step("d.csv", "Begin", ""));
    // A refused "Begin" opens nothing, so the piece that follows has no upload to go to.
    EXPECT_FALSE(step("d.csv", "Uploading", "x"));
    // So is one in a folder that is not there.
    Json::Value missing = parse(R"({"fileName": "m.csv", "fileLength": 1, "Status": "Begin",
                                    "Path": "/mnt/appdata/missing"})");
    EXPECT_FALSE(upload(missing, "")["result"].asBool());
    EXPECT_FALSE(step("m.csv", "Uploading", "x"));
}

// Follows the black list through its file methods. Import and export act on the list at once,
// while getFileImportData and getFileImportState tell about the import before them, so those
// requests must come right after the import they check. The table is dropped at the very end
// because nothing works on the list after that.
TEST_F(PlateList_Services, filesThroughTheServices) {
    for (const char* p : {"T1", "T2"}) {
        Json::Value params(Json::objectValue);
        params["record"] =
            parse(R"({"BeginTime": "2021-01-01 00:00:00", "CancelTime": "2022-01-01 00:00:00",
            "ControlledType": "Other", "MasterOfCar": "M", "PlateColor": "Blue", "PlateType": "Red",
            "VehicleColor": "Red", "VehicleType": "Bus"})");
        params["record"]["PlateNumber"] = p;
        ASSERT_TRUE(call("RecordUpdater", "insert", params, m_black)["result"].asBool());
    }
    // The same parameters serve the export and the import, so path, scheme and key are bound to
    // match on the way back.
    Json::Value params =
        parse(R"({"filename": "/mnt/appdata/anpr2.0/b.csv", "format": "csv", "code": "utf-8",
                                   "encrypt": {"scheme": "AES", "key": "k"}, "isBlock": true})");
    Json::Value answer = call("RecordUpdater", "exportFileEncrypt", params, m_black);
    ASSERT_TRUE(answer["result"].asBool());
    EXPECT_EQ(answer["reply"]["succCount"].asInt(), 2);
    // Emptied in between, so the two plates found afterwards can only have come out of the file.
    answer = call("RecordUpdater", "clear", Json::Value(), m_black);
    ASSERT_TRUE(answer["result"].asBool());
    answer = call("RecordUpdater", "importFileEncrypt", params, m_black);
    ASSERT_TRUE(answer["result"].asBool());
    EXPECT_EQ(answer["reply"]["succCount"].asInt(), 2);
    EXPECT_EQ(plates("TrafficBlackList"), (std::vector<std::string>{"T1", "T2"}));

    Json::Value tooLong = params;
    // At 11 characters this is longer than the field for the scheme and is refused as a bad
    // parameter, before any cipher is asked. "AES-256E" below has 8, fits, and so fails one stage
    // later with a different code.
    tooLong["encrypt"]["scheme"] = "AES-256-ECB";
    answer = call("RecordUpdater", "importFileEncrypt", tooLong, m_black);
    EXPECT_FALSE(answer["result"].asBool());
    EXPECT_EQ(answer["reply"]["AppExtraInfos"]["errorcode"].asInt(),
              Zorvan::Manager::managerErrorParamsInvalid);
    // A scheme that fills its field reaches the cipher, which knows only "AES".
    tooLong["encrypt"]["scheme"] = "AES-256E";
    answer = call("RecordUpdater", "importFileEncrypt", tooLong, m_black);
    EXPECT_FALSE(answer["result"].asBool());
    EXPECT_EQ(answer["reply"]["AppExtraInfos"]["errorcode"].asInt(),
              Zorvan::Manager::managerErrorCipher);
    tooLong = params;
    // The edge for the key lies between 248 and 249 characters, and both sides are tried. The
    // export with 248 succeeds and writes b.csv anew, so the plain import that follows still meets
    // an encrypted file.
    tooLong["encrypt"]["key"] = std::string(249, 'k');
    answer = call("RecordUpdater", "exportFileEncrypt", tooLong, m_black);
    EXPECT_EQ(answer["reply"]["AppExtraInfos"]["errorcode"].asInt(),
              Zorvan::Manager::managerErrorParamsInvalid);
    tooLong["encrypt"]["key"] = std::string(248, 'k');
    EXPECT_TRUE(call("RecordUpdater", "exportFileEncrypt", tooLong, m_black)["result"].asBool());

    answer = call("RecordUpdater", "importFile", parse(R"({"filename": "/mnt/appdata/anpr2.0/b.csv",
                                                          "format": "csv", "code": "utf-8"})"),
                  m_black);
    EXPECT_FALSE(answer["result"].asBool());  // the file is the encrypted form
    answer = call("RecordUpdater", "getFileImportData", Json::Value(), m_black);
    ASSERT_TRUE(answer["result"].asBool());
    for (const char* member : {"state", "succCount", "failCount", "failedReson", "failedRowNo",
                               "failedColNo", "valueLimitedTip", "timeFormatErrTip"})
        EXPECT_TRUE(answer["reply"].isMember(member)) << member;
    // The reason differs with the cause: 9 for this encrypted file read as a plain one, 6 for the
    // unknown colour further down, and 4 for an unreadable time in the next case.
    EXPECT_EQ(answer["reply"]["failedReson"].asInt(), 9);
    answer = call("RecordUpdater", "getFileImportState", Json::Value(), m_black);
    EXPECT_EQ(answer["reply"]["state"].asInt(), 2);
    answer = call("RecordUpdater", "getFileExportState", Json::Value(), m_black);
    EXPECT_TRUE(answer["reply"]["state"].isInt());
    // The target is the list's own database file. Taking the path would write the export over the
    // stored records, so it is refused as a bad parameter.
    answer = call("RecordUpdater", "exportFile",
                  parse(R"({"filename": "/mnt/appdata/database/TrafficBlackList.db",
                                                          "format": "csv", "code": "utf-8"})"),
                  m_black);
    EXPECT_FALSE(answer["result"].asBool());
    EXPECT_EQ(answer["reply"]["AppExtraInfos"]["errorcode"].asInt(),
              Zorvan::Manager::managerErrorParamsInvalid);
    // Neither the refused import of the encrypted file nor the refused export has touched the
    // list.
    EXPECT_EQ(plates("TrafficBlackList"), (std::vector<std::string>{"T1", "T2"}));
    // A plain file with two good lines and a last one whose plate colour is in no table: the client
    // learns the reason, the line and the column.
    writeFile("/mnt/appdata/anpr2.0/bad.csv",
              "\xEF\xBB\xBF"
              "StartTime,EndTime,ivs.ControlledType,ivs.CarOwner,ivs.PlateColor,"
              "ivs.LicensePlateNo,ivs.PlateType,ivs.CarColor,ivs.VehicleTypeTitle\n"
              "2021-01-01 00:00:00,2030-01-01 00:00:00,2,Owner,6,U1,7,Q,36\n"
              "2021-01-01 00:00:00,2030-01-01 00:00:00,2,Owner,6,U3,7,Q,36\n"
              "2021-01-01 00:00:00,2030-01-01 00:00:00,2,Owner,99,U2,7,Q,36\n");
    answer =
        call("RecordUpdater", "importFile", parse(R"({"filename": "/mnt/appdata/anpr2.0/bad.csv",
                                                          "format": "csv", "code": "utf-8"})"),
             m_black);
    // The import as a whole is answered as done although one line fails; only getFileImportData
    // tells about that line.
    ASSERT_TRUE(answer["result"].asBool()) << answer;
    answer = call("RecordUpdater", "getFileImportData", Json::Value(), m_black);
    ASSERT_TRUE(answer["result"].asBool());
    EXPECT_EQ(answer["reply"]["succCount"].asInt(), 2);
    EXPECT_EQ(answer["reply"]["failCount"].asInt(), 1);
    EXPECT_EQ(answer["reply"]["failedReson"].asInt(), 6);
    // Lines are counted from 1 without the header: U2 stands on the fourth line of the file, which
    // is row 3. Columns count from 1 as well, and the 99 is in the fifth, "ivs.PlateColor".
    EXPECT_EQ(answer["reply"]["failedRowNo"].asInt(), 3);
    EXPECT_EQ(answer["reply"]["failedColNo"].asInt(), 5);
    // The good lines before the bad one are kept. T1 and T2 are gone: an import puts the file's
    // plates in place of the list's and does not add to them.
    EXPECT_EQ(plates("TrafficBlackList"), (std::vector<std::string>{"U1", "U3"}));

    // A removal the database refuses is the component's answer as it is, without an error code.
    ASSERT_TRUE(execute("TrafficBlackList", "drop table TrafficBlackList"));
    answer = call("RecordUpdater", "remove", parse(R"({"recno": 1})"), m_black);
    EXPECT_FALSE(answer["result"].asBool()) << answer;
    EXPECT_FALSE(answer["reply"].isMember("AppExtraInfos")) << answer;
}

// A file line whose time has no known form tells the client the time format it should have had.
TEST_F(PlateList_Services, aBadTimeInAFileTellsTheExpectedFormat) {
    // The platform is started again with a configured time format, so that the text of the tip is
    // known and can be compared exactly.
    restartWith(parse(R"({"Locales": {"TimeFormat": "yyyy-MM-dd HH:mm:ss"}})"));
    // This file has no byte order mark, unlike bad.csv in the case before; the import reads both.
    // The header has to be recognised either way for rows and columns to be counted correctly.
    writeFile("/mnt/appdata/anpr2.0/time.csv",
              "StartTime,EndTime,ivs.ControlledType,ivs.CarOwner,ivs.PlateColor,"
              "ivs.LicensePlateNo,ivs.PlateType,ivs.CarColor,ivs.VehicleTypeTitle\n"
              "2021-01-01 00:00:00,2030-01-01 00:00:00,2,Owner,6,W1,7,Q,36\n"
              "yesterday,2030-01-01 00:00:00,2,Owner,6,W2,7,Q,36\n");
    Json::Value answer =
        call("RecordUpdater", "importFile", parse(R"({"filename": "/mnt/appdata/anpr2.0/time.csv",
                                                      "format": "csv", "code": "utf-8"})"),
             m_black);
    ASSERT_TRUE(answer["result"].asBool()) << answer;
    answer = call("RecordUpdater", "getFileImportData", Json::Value(), m_black);
    ASSERT_TRUE(answer["result"].asBool()) << answer;
    EXPECT_EQ(answer["reply"]["failedReson"].asInt(), 4) << answer;
    // "yesterday" stands in the second line after the header, in the first column, "StartTime". W1
    // on the line before it is stored all the same.
    EXPECT_EQ(answer["reply"]["failedRowNo"].asInt(), 2) << answer;
    EXPECT_EQ(answer["reply"]["failedColNo"].asInt(), 1) << answer;
    EXPECT_EQ(answer["reply"]["timeFormatErrTip"].asString(), "yyyy-MM-dd HH:mm:ss") << answer;
    EXPECT_EQ(plates("TrafficBlackList"), (std::vector<std::string>{"W1"}));
}

// Two clients of the socket and two callers of the relay insert 500 plates each at the same
// time; every plate lands once.
TEST_F(PlateList_Services, clientsChangingOneListAtOnce) {
    auto relay = Zorvan::Component::getComponentInstance<Zorvan::AppIntelli::IRPCServerRelay>(
        Zorvan::Component::ClassID::local, Zorvan::Component::ServerInfo::none);
    auto* direct = dynamic_cast<kv::platform::CRpcServerRelay*>(relay.get());
    ASSERT_NE(direct, nullptr);
    // A copy of the id that the threads only read, so that they share no fixture member.
    const Json::Value object = m_red;
    // One counter for each client, all made before the first thread starts. Each thread writes
    // only its own element and the vector is not resized, so no lock is needed.
    std::vector<int> stored(4, 0);
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c) {
        // The client's number is captured by value because the loop goes on changing its variable
        // while the thread runs. The rest is captured by reference, which holds because all
        // threads are joined before these locals go out of scope.
        clients.emplace_back([&, c] {
            // Opened inside the thread, so the clients use connections of their own and m_client
            // is not shared between threads.
            RelayClient client(socketPath());
            for (int i = 0; i < 500; ++i) {
                Json::Value request(Json::objectValue);
                request["service"] = "RecordUpdater";
                request["method"] = "insert";
                request["object"] = object;
                // The client's number is part of the plate, from "C0-0" to "C3-499", so no insert
                // may be refused as a duplicate: 4 times 500 makes 2000 different plates.
                request["params"]["record"]["PlateNumber"] =
                    "C" + std::to_string(c) + "-" + std::to_string(i);
                // Clients 0 and 1 use the socket, 2 and 3 the relay directly, so both ways in
                // compete for the same list.
                Json::Value answer =
                    c < 2 ? client.call(request) : parse(direct->call(compact(request)));
                if (answer["result"].asBool()) ++stored[c];
            }
        });
    }
    for (auto& t : clients) t.join();
    EXPECT_EQ(stored, (std::vector<int>{500, 500, 500, 500}));
    // The two counts catch different errors: a lost insert lowers both, while a plate stored twice
    // makes the second larger than the first.
    EXPECT_EQ(scalar("TrafficRedList",
                     "select count(distinct PlateNumber) || '/' || count(*) from TrafficRedList"),
              "2000/2000");
}

// A value that its column's table has no text for is refused, with the member and the value
// named: the list's file would carry an empty cell, and the value would come back empty from an
// export imported again. The values of the tables make that round trip.
TEST_F(PlateList_Services, valuesTheListsFileCannotCarryAreRefused) {
    // The reason of a refusal is the warning it logs: warnings are shown while the case runs.
    const kv::test::ScopedLogLevel shown(Zorvan::Infra::logLevelWarn);
    // Every value here is one its column's table knows. Each refused record below is this one with
    // a single member exchanged, so that member alone can be the cause.
    const Json::Value record = parse(R"({"PlateNumber": "AB123", "PlateColor": "Blue",
        "PlateType": "PersonalCar", "VehicleType": "SaloonCar", "VehicleColor": "White",
        "MasterOfCar": "Lee", "ControlledType": "BrigandageCar",
        "BeginTime": "2026-01-01 00:00:00", "CancelTime": "2027-12-31 23:59:59"})");
    // The values miss in different ways: words the table does not have, "white", which differs
    // from the accepted "White" only in case, and the number 6 as a colour. A file line may carry
    // 6 as its plate colour, as in bad.csv, but a record has to give the text.
    const struct {
        const char* key;
        Json::Value value;
    } kUncarried[] = {{"ControlledType", "Stolen"},
                      {"PlateType", "Small"},
                      {"VehicleType", "Car"},
                      {"PlateColor", 6},
                      {"VehicleColor", "white"}};
    for (const auto& u : kUncarried) {
        SCOPED_TRACE(u.key);
        Json::Value params;
        params["record"] = record;
        params["record"][u.key] = u.value;
        Json::Value answer = call("RecordUpdater", "insert", params, m_black);
        EXPECT_FALSE(answer["result"].asBool()) << answer;
        EXPECT_EQ(answer["reply"]["AppExtraInfos"]["errorcode"].asInt(),
                  Zorvan::Manager::managerErrorFormInfo);
        // The value is quoted as JSON, so a number appears bare and a text in quotes, for
        // instance: "PlateColor" 6 is none of the values.
        EXPECT_NE(answer["reason"].asString().find("\"" + std::string(u.key) + "\" " +
                                                   compact(u.value) + " is none of the values"),
                  std::string::npos)
            << answer;
        // The same record as a batch of one. import2 must apply the same rule, but it tells the
        // code in "FailCodes" and not in "AppExtraInfos".
        Json::Value batch;
        batch["records"].append(params["record"]);
        answer = call("RecordUpdater", "import2", batch, m_black);
        EXPECT_EQ(answer["reply"]["result"]["FailCodes"][0].asInt(),
                  Zorvan::Manager::managerErrorFormInfo)
            << answer;
    }
    EXPECT_TRUE(plates("TrafficBlackList").empty());

    Json::Value params;
    params["record"] = record;
    ASSERT_TRUE(call("RecordUpdater", "insert", params, m_black)["result"].asBool());
    Json::Value file = parse(R"({"filename": "/mnt/appdata/black.csv", "format": "csv",
                                 "code": "utf-8"})");
    // The list is not cleared between export and import. Since an import replaces the list's
    // plates, the record read back below comes from the file and is not refused as a duplicate of
    // itself.
    ASSERT_TRUE(call("RecordUpdater", "exportFile", file, m_black)["result"].asBool());
    ASSERT_TRUE(call("RecordUpdater", "importFile", file, m_black)["result"].asBool());
    ASSERT_TRUE(call("RecordFinder", "startFind", parse(R"({"condition": {}})"), m_black)["result"]
                    .asBool());
    Json::Value found = call("RecordFinder", "doFind", parse(R"({"count": 10})"), m_black);
    ASSERT_EQ(found["reply"]["found"].asUInt(), 1u) << found;
    // Compares the members that were sent, whatever else the found record carries. An empty cell
    // in the file would show up here as a member that came back changed.
    for (const std::string& key : record.getMemberNames())
        EXPECT_EQ(found["reply"]["records"][0][key], record[key]) << key;
    call("RecordFinder", "stopFind", Json::Value(), m_black);
}

// A plate-list record without a plate is refused with the record-form code (an empty plate would
// be stored and refuse every later plate-less record as a duplicate); a plate that is on the list
// already is refused with the database's code. Each answer says which.
TEST_F(PlateList_Services, recordsWithoutPlateOrWithATakenOneSayWhy) {
    // The reason of a refusal is the warning it logs: warnings are shown while the case runs.
    const kv::test::ScopedLogLevel shown(Zorvan::Infra::logLevelWarn);
    Json::Value answer =
        call("RecordUpdater", "insert", parse(R"({"record": {"PlateNumber": "AB123"}})"), m_black);
    ASSERT_TRUE(answer["result"].asBool()) << answer;
    // The number of the stored record, put into the parameters of the update requests below so
    // that they address a record that exists.
    const std::string recNo = std::to_string(answer["reply"]["recno"].asUInt());
    const int noPlate = Zorvan::Manager::managerErrorRecordsForm;
    const int taken = 0x100E0004;
    const std::string missing = "refused: the record has no \"PlateNumber\"";
    const std::string onList = "refused: the plate \"AB123\" is already on the list";
    // Runs the same two mistakes, no plate and a plate already taken, through the ways a record
    // can come in. For a single insert the expected reason goes on with the value in brackets:
    // (missing), ("") or (5). The batch and update rows check only the part before it.
    const struct {
        const char* method;
        std::string params;
        int code;
        std::string reason;
    } kRefused[] = {
        {"insert", R"({"record": {"PlateColor": "Blue"}})", noPlate, missing + " (missing)"},
        {"insert", R"({"record": {"PlateNumber": ""}})", noPlate, missing + " (\"\")"},
        {"insert", R"({"record": {"PlateNumber": 5}})", noPlate, missing + " (5)"},
        {"insert", R"({"record": {"PlateNumber": "AB123"}})", taken, onList},
        {"import", R"({"records": [{"PlateColor": "Blue"}]})", noPlate, missing},
        {"import", R"({"records": [{"PlateNumber": "AB123"}]})", taken, onList},
        {"import2", R"({"records": [{"PlateNumber": null}]})", noPlate, missing},
        {"import2", R"({"records": [{"PlateNumber": "AB123"}]})", taken, onList},
        {"update", R"({"recno": )" + recNo + R"(, "record": {"PlateNumber": ""}})", noPlate,
         missing},
    };
    for (const auto& c : kRefused) {
        SCOPED_TRACE(c.method + std::string(" ") + c.params);
        answer = call("RecordUpdater", c.method, parse(c.params), m_black);
        EXPECT_FALSE(answer["result"].asBool()) << answer;
        const Json::Value& reply = answer["reply"];
        // Single-record methods tell their code in "AppExtraInfos", import and import2 in the
        // first entry of "FailCodes". The reply is read through a const reference, so looking for
        // a member that is absent yields null and does not add it.
        const Json::Value& code = reply.isMember("AppExtraInfos")
                                      ? reply["AppExtraInfos"]["errorcode"]
                                      : reply["result"]["FailCodes"][0];
        EXPECT_EQ(code.asInt(), c.code) << answer;
        EXPECT_NE(answer["reason"].asString().find(c.reason), std::string::npos) << answer;
    }
    // No refused request has stored anything, and the update with an empty plate has not wiped the
    // plate of the existing record.
    EXPECT_EQ(plates("TrafficBlackList"), (std::vector<std::string>{"AB123"}));
    // A change that leaves the plate alone is no record without one.
    answer =
        call("RecordUpdater", "update",
             parse(R"({"recno": )" + recNo + R"(, "record": {"MasterOfCar": "Lee"}})"), m_black);
    EXPECT_TRUE(answer["result"].asBool()) << answer;
    EXPECT_EQ(scalar("TrafficBlackList", "select MasterOfCar from TrafficBlackList"), "Lee");
}

// A request that reaches no record list, names no list or asks for a method the service does not
// serve is refused with that reason.
TEST_F(PlateList_Services, requestsWithoutAListOrMethodSayWhy) {
    // The reason of a refusal is the warning it logs: warnings are shown while the case runs.
    const kv::test::ScopedLogLevel shown(Zorvan::Infra::logLevelWarn);
    const Json::Value none;
    // An id of the right type that no list was given, as opposed to the null of a request without
    // an "object".
    const Json::Value unknownId(777u);
    const struct {
        const char* service;
        const char* method;
        const char* params;
        // A reference, so the rows have to name values that outlive the table: the two locals
        // above and the fixture's ids.
        const Json::Value& object;
        std::string reason;
    } kRefused[] = {
        {"RecordUpdater", "insert", R"({"record": {"PlateNumber": "AB1"}})", none,
         R"(RecordUpdater.insert addresses no record list: "object" is null, not the id of a )"
         R"(list ("factory.instance" answers them))"},
        {"RecordUpdater", "clear", "{}", unknownId,
         R"(RecordUpdater.clear addresses no record list: "object" is 777, not the id of a list )"
         R"(("factory.instance" answers them))"},
        {"RecordUpdater", "uploadFile", R"({"name": "OtherList"})", m_red,
         R"(RecordUpdater.uploadFile: "name" "OtherList" is no record list)"},
        {"RecordUpdater", "factory.instance", R"({"name": "OtherList"})", none,
         R"(RecordUpdater.factory.instance: no record list is named "OtherList")"},
        {"RecordUpdater", "get", "{}", m_red, R"(RecordUpdater does not serve "get")"},
        {"RecordFinder", "doFind", R"({"count": 1})", none,
         R"(RecordFinder.doFind addresses no record list: "object" is null, not the id of a list )"
         R"(("factory.instance" answers them))"},
        {"RecordFinder", "factory.create", "{}", none,
         "RecordFinder.factory.create: no record list is named null"},
        {"RecordFinder", "getCaps", "{}", m_black, R"(RecordFinder does not serve "getCaps")"},
        {"RecordUpdaterComprehensive", "switch", "{}", none,
         R"(RecordUpdaterComprehensive does not serve "switch")"},
    };
    // The rows fail at different stages: a missing or unknown id, a "name" that is no list even
    // though the id is valid, a factory call with an unknown name or none, and a method that is
    // not served although the id is fine.
    for (const auto& r : kRefused) {
        SCOPED_TRACE(std::string(r.service) + "." + r.method);
        Json::Value answer = call(r.service, r.method, parse(r.params), r.object);
        EXPECT_FALSE(answer["result"].asBool()) << answer;
        // Compared whole, not searched for a part, so the wording is fixed: clients get this text.
        // A missing value is written as null, as for factory.create without a name.
        EXPECT_EQ(answer["reason"].asString(), r.reason) << answer;
    }
    // The refused insert and clear must not have fallen back to one of the known lists.
    EXPECT_TRUE(plates("TrafficRedList").empty());
    EXPECT_TRUE(plates("TrafficBlackList").empty());
}
