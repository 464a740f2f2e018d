// The face library over the relay's socket as a client uses it: groups, tokens, a batch of
// persons with pictures, their extraction, the search and the picture pieces.
#include <list>
#include <thread>

#include "app/business/facelibrary/test/FaceLibraryTestEnv.h"
#include "platform/components/RpcServerRelay.h"
#include "shared/base/LastError.h"
#include "shared/base/ScopedLogLevel.h"

namespace facelib_test {
namespace {

using namespace Zorvan::Intelli;

class ServerRoundTrip : public FaceLibraryTest {
protected:
    std::string createGroup(RelayClient& client, const std::string& name) {
        Json::Value params;
        params["group"]["GroupName"] = name;
        Json::Value answer = client.call("createGroup", params);
        EXPECT_TRUE(answer["result"].asBool()) << compact(answer);
        return answer["reply"]["groupID"].asString();
    }
    // Three persons with pictures in one binary block; answers the reply.
    Json::Value appendThree(RelayClient& client, const std::string& group,
                            std::vector<std::string>& pictures) {
        Json::Value params;
        std::string data;
        const char* names[] = {"O'Brien", "Alice", "Bob"};
        for (int i = 0; i < 3; ++i) {
            pictures.push_back(jpeg(96 + 16 * i, 96, i));
            Json::Value person;
            person["GroupID"] = group;
            person["Name"] = names[i];
            person["Sex"] = i == 1 ? "Female" : "Male";
            person["Birthday"] = "1980-02-0" + std::to_string(i + 1);
            person["Image"][0]["Offset"] = static_cast<Json::UInt>(data.size());
            person["Image"][0]["Length"] = static_cast<Json::UInt>(pictures.back().size());
            data += pictures.back();
            params["person"].append(person);
        }
        return client.call("multiAppend", params, data);
    }
};

TEST_F(ServerRoundTrip, listMethodAnswersTheFortyNamesInOrder) {
    server();
    RelayClient client(socketPath());
    Json::Value answer = client.call("listMethod", Json::Value(Json::objectValue));
    ASSERT_TRUE(answer["result"].asBool());
    const Json::Value& names = answer["reply"]["method"];
    ASSERT_EQ(40u, names.size());
    EXPECT_EQ("faceRecognitionServer.listMethod", names[0].asString());
    EXPECT_EQ("faceRecognitionServer.getFaceParam", names[39].asString());
    for (const Json::Value& name : names) {
        EXPECT_NE("faceRecognitionServer.getAppendToken", name.asString());
        EXPECT_NE("faceRecognitionServer.deleteByUID", name.asString());
    }
    // Listed but without a branch: the error reply.
    // The reason of the refusal is the warning it logs: warnings are shown from here on.
    const kv::test::ScopedLogLevel shown(Zorvan::Infra::logLevelWarn);
    answer = client.call("stopGroupReAbstract", Json::Value(Json::objectValue));
    EXPECT_FALSE(answer["result"].asBool());
    EXPECT_TRUE(answer["reply"]["AppExtraInfos"].isMember("errorcode"));
    EXPECT_EQ(answer["reason"].asString(),
              "faceRecognitionServer does not serve \"stopGroupReAbstract\"")
        << answer;
}

// The handler's conventions: members are taken only in their type, required members are checked
// before the operation runs, and only the reported methods turn a failure into the error reply.
TEST_F(ServerRoundTrip, theHandlerTakesMembersInTheirTypeAndReportsOnlyItsReportedMethods) {
    server();
    RelayClient client(socketPath());
    createGroup(client, "staff");
    createGroup(client, "guests");
    const struct {
        const char* method;
        const char* params;
        bool result;
        bool errorReply;
        const char* absent;  // a reply member the operation would have written
    } cases[] = {
        {"stopFind", R"({"token": "1"})", false, true, nullptr},
        {"putDisposition", R"({"groupID": "1"})", false, true, "report"},
        {"deleteDisposition", R"({"groupID": "1", "list": []})", false, true, "report"},
        {"deleteGroup", R"({"groupID": "999"})", false, false, nullptr},
        {"modifyGroup", R"({"group": {"GroupID": "999", "GroupName": "x"}})", false, false,
         nullptr},
        {"createGroup", R"({"group": {}})", false, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        const Json::Value answer = client.call(c.method, parse(c.params));
        EXPECT_EQ(c.result, answer["result"].asBool()) << compact(answer);
        EXPECT_EQ(c.errorReply, answer["reply"].isMember("AppExtraInfos")) << compact(answer);
        if (c.absent != nullptr) {
            EXPECT_FALSE(answer["reply"].isMember(c.absent));
        }
    }
    // A failed creation still answers its (empty) group ID.
    const Json::Value refused = client.call("createGroup", parse(R"({"group": {}})"));
    EXPECT_TRUE(refused["reply"].isMember("groupID")) << compact(refused);
    // A group ID given as a number is no group ID: every group is listed.
    const Json::Value listed = client.call("findGroup", parse(R"({"groupID": 1})"));
    EXPECT_TRUE(listed["result"].asBool()) << compact(listed);
    EXPECT_EQ(2u, listed["reply"]["GroupList"].size()) << compact(listed);
}

// Without its database the library cannot count its persons: the server is made, but offers no
// request service, and says why in the last error.
TEST_F(ServerRoundTrip, withoutItsDatabaseTheServerOffersNoRequestService) {
    platform(parse("{}"));
    Zorvan::Infra::setLastError(0);
    server();
    EXPECT_EQ(0x1134000E, Zorvan::Infra::getLastError());
    RelayClient client(socketPath());
    const Json::Value answer = client.call("listMethod", Json::Value(Json::objectValue));
    EXPECT_FALSE(answer["result"].asBool()) << compact(answer);
    EXPECT_FALSE(answer["reply"].isMember("method")) << compact(answer);
}

TEST_F(ServerRoundTrip, appendExtractFindAndDownloadInPieces) {
    server();
    ASSERT_TRUE(server().ready());
    RelayClient client(socketPath());
    ASSERT_TRUE(client.connected());
    const std::string group = createGroup(client, "staff");
    ASSERT_FALSE(group.empty());

    Json::Value token = client.call("getAppendToken", Json::Value(Json::objectValue));
    EXPECT_EQ(1u, token["reply"]["Token"].asUInt());
    token = client.call("getAppendToken", Json::Value(Json::objectValue));
    EXPECT_EQ(2u, token["reply"]["Token"].asUInt());

    std::vector<std::string> pictures;
    Json::Value answer = appendThree(client, group, pictures);
    ASSERT_TRUE(answer["result"].asBool()) << compact(answer);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(0, answer["reply"]["ErrCode"][i].asInt());
        EXPECT_NE(0u, answer["reply"]["UID"][i].asUInt());
    }
    settle();
    EXPECT_EQ("3", scalar("select count(*) from FeatureValueTable where FeatureStat=2"));
    EXPECT_EQ("3", scalar("select GroupSize from GroupInfoTable where GroupId=" + group));
    // The feature bytes are those the extraction service answered for each picture.
    EXPECT_EQ(featureOf(pictures[0]) + std::string(1, '\0'), [&] {
        std::string v =
            scalar("select hex(FeatureValue) from FeatureValueTable order by ObjectId limit 1");
        std::string bytes;
        for (size_t i = 0; i + 1 < v.size(); i += 2)
            bytes += static_cast<char>(std::stoi(v.substr(i, 2), nullptr, 16));
        return bytes;
    }());
    ASSERT_TRUE(waitFor([&] {
        for (const Json::Value& e : events())
            if (e.toStyledString().find("FaceFeatureAbstract") != std::string::npos) return true;
        return false;
    }));

    // A name with a quote is found; a condition text never becomes SQL.
    const struct {
        const char* name;
        int count;
    } searches[] = {{"O'Brien", 1}, {"x' OR '1'='1", 0}, {"", 3}};
    for (const auto& s : searches) {
        Json::Value params;
        params["person"] = Json::Value(Json::objectValue);
        if (*s.name != '\0') params["person"]["Name"] = s.name;
        params["options"] = Json::Value(Json::objectValue);
        params["condition"]["GroupID"].append(group);
        Json::Value found = client.call("startFind", params);
        ASSERT_TRUE(found["result"].asBool()) << compact(found);
        EXPECT_EQ(s.count, found["reply"]["totalCount"].asInt()) << s.name;
    }
    Json::Value params;
    params["person"]["Name"] = "O'Brien";
    params["options"] = Json::Value(Json::objectValue);
    params["condition"] = Json::Value(Json::objectValue);
    Json::Value found = client.call("startFind", params);
    Json::Value page;
    page["condition"]["token"] = found["reply"]["token"];
    page["condition"]["beginNumber"] = 0;
    page["condition"]["count"] = 10;
    Json::Value result = client.call("doFind", page);
    ASSERT_TRUE(result["result"].asBool()) << compact(result);
    const Json::Value& person = result["reply"]["results"]["candidates"][0]["Person"];
    EXPECT_EQ("O'Brien", person["Name"].asString());
    EXPECT_EQ("1980-02-01", person["Birthday"].asString());
    EXPECT_EQ("Male", person["Sex"].asString());
    EXPECT_EQ(2u, person["FeatureState"].asUInt());
    EXPECT_EQ("staff", person["GroupName"].asString());
    const std::string file = person["Image"][0]["FilePath"].asString();
    ASSERT_EQ(0u, file.find("/mnt/appdata/IPCPersonData/" + group + "/"));

    // Two pieces give the uploaded picture back.
    std::string joined;
    const uint32_t half = static_cast<uint32_t>(pictures[0].size() / 2);
    for (uint32_t offset : {0u, half}) {
        Json::Value piece;
        piece["fileName"] = file;
        piece["offset"] = offset;
        piece["needLength"] = offset == 0 ? half : 150u * 1024u;
        Json::Value got = client.call("downloadPiece", piece);
        ASSERT_TRUE(got["result"].asBool()) << compact(got);
        EXPECT_EQ(pictures[0].size(), got["reply"]["fileLength"].asUInt64());
        std::string bytes;
        kv::platform::base64Decode(got["data"].asString(), bytes);
        EXPECT_EQ(got["reply"]["packetLength"].asUInt64(), bytes.size());
        joined += bytes;
    }
    EXPECT_EQ(pictures[0], joined);

    // A search by UIDs with one that does not exist answers state 3 for it.
    Json::Value byUid;
    byUid["person"] = Json::Value(Json::objectValue);
    byUid["options"] = Json::Value(Json::objectValue);
    byUid["condition"]["UIDs"].append(std::to_string(answer["reply"]["UID"][1].asUInt()));
    byUid["condition"]["UIDs"].append("999999");
    found = client.call("startFind", byUid);
    ASSERT_TRUE(found["result"].asBool());
    page["condition"]["token"] = found["reply"]["token"];
    page["condition"]["count"] = 2;
    result = client.call("doFind", page);
    ASSERT_TRUE(result["result"].asBool()) << compact(result);
    EXPECT_EQ("Alice", result["reply"]["results"]["candidates"][0]["Person"]["Name"].asString());
    EXPECT_EQ(3u, result["reply"]["results"]["candidates"][1]["Person"]["FeatureState"].asUInt());

    // Lists of persons or groups are written in at most 255 characters: 64 ids of three digits
    // fill them exactly, one digit more is refused.
    for (const bool over : {false, true}) {
        Json::Value list;
        list["person"] = Json::Value(Json::objectValue);
        list["options"] = Json::Value(Json::objectValue);
        for (int i = 0; i < 64; ++i)
            list["condition"]["UIDs"].append(std::to_string(over && i == 0 ? 1000 : 100 + i));
        found = client.call("startFind", list);
        EXPECT_EQ(!over, found["result"].asBool()) << compact(found);
    }
}

// A picture over the library's limit refuses only its person: the others of the batch are
// stored. A slice that does not lie inside the binary data refuses the whole request, before
// any person is looked at.
TEST_F(ServerRoundTrip, anOversizedPictureRefusesItsPersonAndABadSliceTheBatch) {
    server();
    RelayClient client(socketPath());
    const std::string group = createGroup(client, "staff");
    Json::Value caps;
    ASSERT_TRUE(server().getCaps(caps));
    const size_t limit = caps["SinglePicMaxLength"].asUInt() * 1024u;
    ASSERT_GT(limit, 0u);
    const std::string good = jpeg(96, 96, 1);
    const std::string big(limit + 1, '\xff');
    Json::Value params;
    std::string data;
    for (const std::string* picture : {&good, &big}) {
        Json::Value person;
        person["GroupID"] = group;
        person["Name"] = picture == &good ? "fits" : "too big";
        person["Image"][0]["Offset"] = static_cast<Json::UInt>(data.size());
        person["Image"][0]["Length"] = static_cast<Json::UInt>(picture->size());
        data += *picture;
        params["person"].append(person);
    }
    Json::Value answer = client.call("multiAppend", params, data);
    EXPECT_FALSE(answer["result"].asBool()) << compact(answer);
    EXPECT_EQ(0, answer["reply"]["ErrCode"][0].asInt()) << compact(answer);
    EXPECT_EQ(0x1134000C, answer["reply"]["ErrCode"][1].asInt()) << compact(answer);
    EXPECT_NE(0u, answer["reply"]["UID"][0].asUInt());
    settle();
    EXPECT_EQ("fits", scalar("select group_concat(Name) from FaceLikeInfoTable"));

    params["person"][1]["Image"][0]["Length"] = static_cast<Json::UInt>(big.size() + 1);
    answer = client.call("multiAppend", params, data);
    EXPECT_FALSE(answer["result"].asBool());
    EXPECT_FALSE(answer["reply"].isMember("ErrCode")) << compact(answer);
    settle();
    EXPECT_EQ("1", scalar("select count(*) from FaceLikeInfoTable"));
}

// The final reports of a token's runs: {SucceedCnt, FailedCnt} per report, in order.
std::vector<std::pair<int, int>> tokenReports(const std::vector<Json::Value>& events,
                                              unsigned token) {
    std::vector<std::pair<int, int>> reports;
    for (const Json::Value& e : events) {
        const Json::Value& event = e["doc"]["Event"][0];
        if (event["Code"].asString() != "FaceFeatureAbstract") continue;
        for (const Json::Value& info : event["Data"]["Infos"])
            if (info.isMember("Token") && info["Token"].asUInt() == token)
                reports.emplace_back(info["SucceedCnt"].asInt(), info["FailedCnt"].asInt());
    }
    return reports;
}

// A token's persons come in two batches while the first is already being extracted, one of them
// named by a URL that cannot be fetched: the one report of the run counts each person once.
TEST_F(ServerRoundTrip, aTokensReportCountsEachOfItsPersonsOnce) {
    m_idleRounds = 1000000;  // the run ends at its "Stop" item, never by idling
    std::string group;
    ASSERT_TRUE(server().createGroup(parse(R"({"GroupName": "staff"})"), group));
    auto batch = [&](int first, int count, const char* state, const char* url = nullptr) {
        Json::Value list(Json::arrayValue);
        std::list<Zorvan::Memory::CPacket> pictures;
        for (int i = first; i < first + count; ++i) {
            Json::Value person;
            person["GroupID"] = group;
            person["Name"] = "p" + std::to_string(i);
            if (url != nullptr && i == first) {
                person["picUrl"] = url;
                pictures.emplace_back();
            } else {
                const std::string bytes = jpeg(64, 64, i);
                Zorvan::Memory::CPacket packet(bytes.size());
                packet.setLength(0);
                packet.putBuffer(bytes.data(), bytes.size());
                pictures.push_back(packet);
            }
            list.append(person);
        }
        Json::Value info;
        info["Token"] = 7;
        if (state != nullptr) info["State"] = state;
        Json::Value reply;
        return server().multiAppend(list, info, pictures, reply);
    };
    ASSERT_TRUE(batch(0, 2, nullptr, "http://127.0.0.1:1/p.jpg"));
    // One extracted, the download given up: both counted (the status file is rewritten at each).
    ASSERT_TRUE(waitFor([&] { return readFile("/mnt/appdata/power_off") == "7 1 1\n"; }))
        << readFile("/mnt/appdata/power_off");
    ASSERT_TRUE(batch(2, 2, "Stop"));
    ASSERT_TRUE(waitFor([&] { return !tokenReports(events(), 7).empty(); }));
    settle();
    EXPECT_EQ(tokenReports(events(), 7), (std::vector<std::pair<int, int>>{{3, 1}}));
    EXPECT_EQ("3", scalar("select count(*) from FeatureValueTable where FeatureStat=2"));
}

// A batch whose state is "Cancle" ends its run as a "Stop" one does, once the list is empty,
// instead of idling for more work.
TEST_F(ServerRoundTrip, aCancelledBatchEndsItsRunOnceTheListIsEmpty) {
    m_idleRounds = 1000000;  // only the batch's state can end the run
    std::string group;
    ASSERT_TRUE(server().createGroup(parse(R"({"GroupName": "staff"})"), group));
    Json::Value list(Json::arrayValue);
    Json::Value person;
    person["GroupID"] = group;
    person["Name"] = "p0";
    list.append(person);
    const std::string bytes = jpeg(64, 64, 0);
    std::list<Zorvan::Memory::CPacket> pictures(1, Zorvan::Memory::CPacket(bytes.size()));
    pictures.front().setLength(0);
    pictures.front().putBuffer(bytes.data(), bytes.size());
    Json::Value info;
    info["Token"] = 8;
    info["State"] = "Cancle";
    Json::Value reply;
    ASSERT_TRUE(server().multiAppend(list, info, pictures, reply));
    ASSERT_TRUE(waitFor([&] { return !tokenReports(events(), 8).empty(); }));
    settle();
    EXPECT_EQ(tokenReports(events(), 8), (std::vector<std::pair<int, int>>{{1, 0}}));
}

}  // namespace
}  // namespace facelib_test
