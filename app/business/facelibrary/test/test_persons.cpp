// Adding and modifying persons of the face library: a full library and the room the passer-by
// library makes, batches with a person that cannot be converted, refusals while the library is
// busy or upgrading, modifying a person that does not exist, and which old pictures a new one
// replaces.
#include <atomic>
#include <climits>
#include <filesystem>
#include <functional>
#include <list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/business/facelibrary/test/FaceLibraryTestEnv.h"
#include "shared/base/LastError.h"

namespace Zorvan {
namespace Intelli {
// What no request can reach: the upgrade flag.
struct FaceServerAccess {
    static void setUpgrading(CObjectCompareServerJson& server, bool on) { server.m_upgrading = on; }
};
}  // namespace Intelli
}  // namespace Zorvan

namespace facelib_test {
namespace {

using namespace Zorvan::Intelli;
using Server = CObjectCompareServerJson;

// A last error no path of the library sets: a call that sets none leaves it.
const int kUntouched = 0x7e57;

Zorvan::Memory::CPacket packetOf(const std::string& bytes) {
    Zorvan::Memory::CPacket packet(bytes.size());
    packet.setLength(0);
    packet.putBuffer(bytes.data(), bytes.size());
    return packet;
}

class Persons : public FaceLibraryTest {
protected:
    // A library of at most maxPersons persons with one group; the passer-by library answers
    // passerbyDeletes to each deletion it is asked for.
    void start(unsigned maxPersons = 10000, Json::UInt64 storageMiB = 64) {
        Json::Value product = defaultProduct();
        product["FaceRecognitionDB"]["PersonNumber"] = maxPersons;
        product["FaceRecognitionDB"]["StorageSpace"] = storageMiB;
        platform(product);
        ASSERT_TRUE(server().createGroup(parse(R"({"GroupName": "staff"})"), m_group));
        server().setPasserbyDeleter([this](uint32_t n) {
            m_deleteAsks.push_back(n);
            return m_passerbyDeletes;
        });
    }
    void TearDown() override {
        m_double.holdStart = false;  // a held run would keep the server from ending
        FaceLibraryTest::TearDown();
    }
    Json::Value person(int i) const {
        Json::Value p;
        p["GroupID"] = m_group;
        p["Name"] = "p" + std::to_string(i);
        return p;
    }
    // count persons from the seed on, each with its own picture.
    bool append(int seed, int count, Json::Value& reply) {
        Json::Value list(Json::arrayValue);
        std::list<Zorvan::Memory::CPacket> pictures;
        for (int i = seed; i < seed + count; ++i) {
            list.append(person(i));
            pictures.push_back(packetOf(jpeg(64, 64, i)));
        }
        reply = Json::Value();
        Zorvan::Infra::setLastError(kUntouched);
        return server().multiAppend(list, Json::Value(), pictures, reply);
    }
    // One page of a search's results from `begin` on, the pictures' descriptions in `pictures`.
    bool findPage(uint32_t token, int begin, int count, Json::Value& results,
                  Json::Value& pictures) {
        Json::Value condition;
        condition["token"] = token;
        condition["beginNumber"] = begin;
        condition["count"] = count;
        std::list<Zorvan::Memory::CPacket> packets;
        return server().doFind(condition, results, pictures, packets);
    }
    // One stored person with its feature; its UID.
    uint32_t storeOne(int seed) {
        Json::Value reply;
        EXPECT_TRUE(append(seed, 1, reply)) << compact(reply);
        settle();
        return reply["UID"][0].asUInt();
    }
    // The final extraction reports of a token: {SucceedCnt, FailedCnt} each, in order.
    std::vector<std::pair<int, int>> tokenReports(unsigned token) {
        std::vector<std::pair<int, int>> reports;
        for (const Json::Value& e : events()) {
            const Json::Value& event = e["doc"]["Event"][0];
            if (event["Code"].asString() != "FaceFeatureAbstract") continue;
            for (const Json::Value& info : event["Data"]["Infos"])
                if (info.isMember("Token") && info["Token"].asUInt() == token)
                    reports.emplace_back(info["SucceedCnt"].asInt(), info["FailedCnt"].asInt());
        }
        return reports;
    }
    // The group listing's feature counts: waiting, failed, extracted, unavailable.
    std::vector<int> groupFeatureCounts() {
        Json::Value list;
        EXPECT_TRUE(server().findGroup(m_group, list));
        std::vector<int> out;
        for (const Json::Value& n : list[0]["FeatureState"]) out.push_back(n.asInt());
        return out;
    }
    // Asks for the persons' extraction again and waits until the token's final report is out.
    void reAbstractUntilReported(const Json::Value& persons, unsigned token) {
        ASSERT_TRUE(server().reAbstract(persons));
        ASSERT_TRUE(waitFor([&] { return !tokenReports(token).empty(); }));
        settle();
    }
    // Every event information entry about a token, of any event, oldest first.
    std::vector<Json::Value> tokenInfos(unsigned token) {
        std::vector<Json::Value> infos;
        for (const Json::Value& e : events())
            for (const Json::Value& info : e["doc"]["Event"][0]["Data"]["Infos"])
                if (info["Token"].asUInt() == token) infos.push_back(info);
        return infos;
    }
    std::string rows() { return scalar("select count(*) from FaceInfoTable"); }
    std::string imagePath(uint32_t uid) {
        return scalar("select ImagePath from FaceInfoTable where FaceId=" + std::to_string(uid));
    }
    size_t storedPictures() {
        const std::string dir = real("/mnt/appdata/IPCPersonData/" + m_group);
        size_t n = 0;
        if (std::filesystem::exists(dir))
            for (const auto& e : std::filesystem::directory_iterator(dir))
                n += e.is_regular_file() ? 1 : 0;
        return n;
    }

    std::string m_group;
    uint32_t m_passerbyDeletes = 0;
    std::vector<uint32_t> m_deleteAsks;
};

// ---- pictures ----------------------------------------------------------------------------------

// A picture refused in a batch refuses only its person: the others are stored.
TEST_F(Persons, aPictureOverTheLimitOrMissingRefusesOnlyItsPerson) {
    start();
    const uint32_t limit = server().maxPicSize();
    std::string atLimit = jpeg(64, 64, 1), over = jpeg(64, 64, 2);
    atLimit.resize(limit, '\0');  // a whole JPEG followed by padding
    over.resize(limit + 1, '\0');
    const struct {
        const char* what;
        std::vector<std::string> pictures;  // fewer than persons: the last go without
        std::vector<int> codes;
    } cases[] = {
        {"one byte over the limit", {atLimit, over, jpeg(64, 64, 3)}, {0, Server::errPicture, 0}},
        {"no picture for the last", {jpeg(64, 64, 4), jpeg(64, 64, 5)}, {0, 0, Server::errPicture}},
    };
    int stored = 0, seed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json::Value list(Json::arrayValue);
        std::list<Zorvan::Memory::CPacket> pictures;
        for (size_t i = 0; i < c.codes.size(); ++i) list.append(person(seed++));
        for (const std::string& bytes : c.pictures) pictures.push_back(packetOf(bytes));
        Json::Value reply;
        Zorvan::Infra::setLastError(kUntouched);
        EXPECT_FALSE(server().multiAppend(list, Json::Value(), pictures, reply));
        EXPECT_EQ(Server::errPicture, Zorvan::Infra::getLastError());
        settle();
        for (size_t i = 0; i < c.codes.size(); ++i) {
            EXPECT_EQ(c.codes[i], reply["ErrCode"][static_cast<int>(i)].asInt()) << i;
            const uint32_t uid = reply["UID"][static_cast<int>(i)].asUInt();
            EXPECT_EQ(c.codes[i] == 0, uid != 0) << i;
            if (uid != 0) {
                EXPECT_EQ(c.pictures[i], readFile(imagePath(uid))) << i;
                ++stored;
            }
        }
        EXPECT_EQ(std::to_string(stored), rows());
        EXPECT_EQ(static_cast<size_t>(stored), storedPictures());
    }
    // The same limit for a modified person's picture.
    Json::Value change = person(0);
    change["UID"] = std::to_string(storeOne(90));
    Zorvan::Infra::setLastError(kUntouched);
    EXPECT_FALSE(server().modifyPerson(change, packetOf(over)));
    EXPECT_EQ(Server::errPicture, Zorvan::Infra::getLastError());
    EXPECT_TRUE(server().modifyPerson(change, packetOf(atLimit)));
    settle();
    EXPECT_EQ(atLimit, readFile(imagePath(std::stoul(change["UID"].asString()))));
    EXPECT_EQ(static_cast<size_t>(stored + 1), storedPictures());
}

// ---- the feature channels ---------------------------------------------------------------------

TEST_F(Persons, withoutEitherFeatureChannelNobodyIsAddedOrModified) {
    start();
    const uint32_t uid = storeOne(0);
    const std::string picture = imagePath(uid);
    for (const MissingChannel& c : kMissingChannels) {
        SCOPED_TRACE(c.what);
        withoutChannel(c);
        Json::Value list(Json::arrayValue);
        list.append(person(1));
        Json::Value reply;
        Zorvan::Infra::setLastError(kUntouched);
        EXPECT_FALSE(server().multiAppend(list, Json::Value(), {packetOf(jpeg(64, 64, 1))}, reply));
        EXPECT_EQ(Server::errChannels, Zorvan::Infra::getLastError());
        Json::Value change = person(2);
        change["UID"] = std::to_string(uid);
        Zorvan::Infra::setLastError(kUntouched);
        EXPECT_FALSE(server().modifyPerson(change, packetOf(jpeg(64, 64, 2))));
        EXPECT_EQ(Server::errChannels, Zorvan::Infra::getLastError());
        Zorvan::Infra::setLastError(kUntouched);
        EXPECT_FALSE(server().modifyPersonByToken(change, parse(R"({"Token": 3})"),
                                                  packetOf(jpeg(64, 64, 3))));
        EXPECT_EQ(Server::errChannels, Zorvan::Infra::getLastError());
        settle();
        EXPECT_EQ(0u, m_regData->size());
        EXPECT_EQ("1", rows());
        EXPECT_EQ("p0", scalar("select Name from FaceLikeInfoTable"));
        EXPECT_EQ(picture, imagePath(uid));
        EXPECT_EQ(1u, storedPictures());
    }
}

TEST_F(Persons, withoutEitherFeatureChannelNobodyIsDeletedNoSearchStoppedAndNoTokenGiven) {
    start();
    const uint32_t uid = storeOne(0);
    for (const MissingChannel& c : kMissingChannels) {
        SCOPED_TRACE(c.what);
        withoutChannel(c);
        Json::Value doc;
        doc["UID"] = std::to_string(uid);
        Zorvan::Infra::setLastError(kUntouched);
        EXPECT_FALSE(server().deletePerson(doc));
        EXPECT_EQ(Server::errChannels, Zorvan::Infra::getLastError());
        Json::Value uids(Json::arrayValue), reply;
        uids.append(std::to_string(uid));
        Zorvan::Infra::setLastError(kUntouched);
        EXPECT_FALSE(server().deleteByUID(uids, reply));
        EXPECT_EQ(Server::errChannels, Zorvan::Infra::getLastError());
        Zorvan::Infra::setLastError(kUntouched);
        EXPECT_FALSE(server().stopFind(1));
        EXPECT_EQ(Server::errChannels, Zorvan::Infra::getLastError());
        Json::Value results, pictures;
        Zorvan::Infra::setLastError(kUntouched);
        EXPECT_FALSE(findPage(1, 0, 1, results, pictures));
        EXPECT_EQ(Server::errChannels, Zorvan::Infra::getLastError());
        uint32_t token = 0;
        Zorvan::Infra::setLastError(kUntouched);
        EXPECT_FALSE(server().getAppendToken(token));
        EXPECT_EQ(kUntouched, Zorvan::Infra::getLastError());
        EXPECT_EQ("1", rows());
    }
    dropServer();
    CFeatureAnalyser* analyser = m_analyser.get();
    CFeatureCompare* compare = m_compare.get();
    m_deps.analyser = [analyser] { return analyser; };
    m_deps.compare = [compare](int) { return compare; };
    // A search stops once; then its token is unknown.
    Json::Value params = parse(R"({"person": {}, "options": {}, "condition": {}})");
    uint32_t found = 0;
    int total = 0;
    ASSERT_TRUE(server().startFind(params, found, total));
    EXPECT_EQ(1, total);
    EXPECT_TRUE(server().stopFind(found));
    Zorvan::Infra::setLastError(kUntouched);
    EXPECT_FALSE(server().stopFind(found));
    EXPECT_EQ(Server::errToken, Zorvan::Infra::getLastError());
    uint32_t first = 0, second = 0;
    ASSERT_TRUE(server().getAppendToken(first));
    ASSERT_TRUE(server().getAppendToken(second));
    EXPECT_EQ(1u, first);
    EXPECT_EQ(2u, second);
}

// Texts of a search are matched as texts: quotes inside them are a part of the text, whichever
// the column and the kind of match.
TEST_F(Persons, searchTextsWithQuotesMatchOnlyThemselves) {
    start();
    Json::Value doc = person(0);
    doc["Name"] = "O'Neil";
    doc["Province"] = "Val d'Aosta";
    doc["City"] = "L'Aquila";
    Json::Value list(Json::arrayValue), reply;
    list.append(doc);
    ASSERT_TRUE(server().multiAppend(list, Json::Value(), {packetOf(jpeg(64, 64, 1))}, reply))
        << compact(reply);
    settle();
    const struct {
        const char* key;
        const char* text;
        int count;
    } cases[] = {
        {"Name", "O'Neil", 1},     {"Name", "'", 1},
        {"Name", "O''Neil", 0},    {"Province", "Val d'Aosta", 1},
        {"Province", "Val d'", 0}, {"Province", "V", 0},
        {"City", "'Aq", 1},        {"City", "x' or '1'='1", 0},
    };
    for (const auto& c : cases) {
        Json::Value params = parse(R"({"person": {}, "options": {}, "condition": {}})");
        params["person"][c.key] = c.text;
        uint32_t token = 0;
        int total = -1;
        ASSERT_TRUE(server().startFind(params, token, total)) << c.key << " " << c.text;
        EXPECT_EQ(c.count, total) << c.key << " " << c.text;
    }
}

// A birthday range finds the birthdays between its ends, both ends included; an end not given
// is the first or last day the calendar keeps, and no range at all finds every person.
TEST_F(Persons, aBirthdayRangeFindsTheBirthdaysBetweenItsEnds) {
    start();
    Json::Value list(Json::arrayValue), reply;
    std::list<Zorvan::Memory::CPacket> pictures;
    int seed = 0;
    for (const char* birthday : {"1980-05-01", "1990-05-01", "2000-05-01", ""}) {
        Json::Value doc = person(seed);
        if (birthday[0] != '\0') doc["Birthday"] = birthday;
        list.append(doc);
        pictures.push_back(packetOf(jpeg(64, 64, seed++)));
    }
    ASSERT_TRUE(server().multiAppend(list, Json::Value(), pictures, reply)) << compact(reply);
    settle();
    const struct {
        const char* from;
        const char* to;
        int count;
    } cases[] = {
        {"1985-01-01", "1995-12-31", 1}, {"1980-05-01", "1990-05-01", 2},
        {"1980-05-02", "1990-04-30", 0}, {"", "1985-01-01", 1},
        {"1995-01-01", "", 1},           {"", "", 4},
    };
    for (const auto& c : cases) {
        Json::Value params = parse(R"({"person": {}, "options": {}, "condition": {}})");
        params["condition"]["BirthdayRange"].append(c.from);
        params["condition"]["BirthdayRange"].append(c.to);
        uint32_t token = 0;
        int total = -1;
        ASSERT_TRUE(server().startFind(params, token, total)) << c.from << " " << c.to;
        EXPECT_EQ(c.count, total) << c.from << " " << c.to;
    }
}

// A page keeps to the total its search counted, also when persons came in since; it names a
// vector of another algorithm as unavailable (4) and numbers its pictures from 1.
TEST_F(Persons, aPageKeepsToItsSearchsTotalAndNamesOutdatedVectors) {
    start();
    std::vector<uint32_t> uids;
    for (int i = 0; i < 3; ++i) uids.push_back(storeOne(i));
    ASSERT_TRUE(execute("update FeatureValueTable set Algorithm='0|1' where ObjectId=" +
                        std::to_string(uids[1])));
    uint32_t token = 0;
    int total = 0;
    ASSERT_TRUE(server().startFind(parse(R"({"person": {}, "options": {}, "condition": {}})"),
                                   token, total));
    ASSERT_EQ(3, total);
    storeOne(3);
    Json::Value results, pictures;
    ASSERT_TRUE(findPage(token, 1, 10, results, pictures));
    EXPECT_EQ(2, results["found"].asInt()) << results;
    ASSERT_TRUE(findPage(token, 0, 3, results, pictures));
    ASSERT_EQ(3, results["found"].asInt()) << results;
    for (Json::ArrayIndex i = 0; i < 3; ++i) {
        const Json::Value& person = results["candidates"][i]["Person"];
        const bool outdated = person["UID"].asString() == std::to_string(uids[1]);
        EXPECT_EQ(outdated ? 4 : 2, person["FeatureState"].asInt()) << person;
        EXPECT_EQ(static_cast<int>(i) + 1, pictures[i]["BigID"].asInt()) << pictures;
    }
}

// A page by UIDs places each person at its UID's position, whatever order the rows come in, and
// a UID no row answers stays "not found" (3); a picture never downloaded reads as waiting (1),
// and every candidate carries its fixed members, its names and an empty unknown birthday.
TEST_F(Persons, aPageByUidsPlacesEachPersonAtItsUidAndNamesItsCodes) {
    start();
    writeFile("/app/data/Nation2Language/countryList", R"({"China": ["CN"]})");
    Json::Value list(Json::arrayValue), reply;
    Json::Value a = person(0), b = person(1);
    a["Country"] = "CN";
    a["CertificateType"] = "Passport";
    a["Sex"] = "Female";
    b["Birthday"] = "1980-02-03";
    list.append(a);
    list.append(b);
    ASSERT_TRUE(server().multiAppend(list, Json::Value(),
                                     {packetOf(jpeg(64, 64, 0)), packetOf(jpeg(64, 64, 1))}, reply))
        << compact(reply);
    settle();
    const uint32_t first = reply["UID"][0].asUInt(), second = reply["UID"][1].asUInt();
    ASSERT_TRUE(execute("update FeatureValueTable set FeatureStat=7 where ObjectId=" +
                        std::to_string(first)));
    ASSERT_TRUE(execute("update FeatureValueTable set FeatureStat=8 where ObjectId=" +
                        std::to_string(second)));
    ASSERT_TRUE(execute("update FeatureValueTable set ErrorCode=5 where ObjectId=" +
                        std::to_string(second)));
    Json::Value params = parse(R"({"person": {}, "options": {}, "condition": {}})");
    for (uint32_t uid : {second, 999999u, first})
        params["condition"]["UIDs"].append(std::to_string(uid));
    uint32_t token = 0;
    int total = 0;
    ASSERT_TRUE(server().startFind(params, token, total));
    EXPECT_EQ(2, total);
    EXPECT_EQ(1u, token) << "the first search of a server";
    Json::Value results, pictures;
    ASSERT_TRUE(findPage(token, 0, 3, results, pictures));
    EXPECT_EQ(2, results["found"].asInt());
    const Json::Value& c = results["candidates"];
    ASSERT_EQ(3u, c.size()) << results;
    EXPECT_EQ(std::to_string(second), c[0]["Person"]["UID"].asString());
    EXPECT_EQ("999999", c[1]["Person"]["UID"].asString());
    EXPECT_EQ(3u, c[1]["Person"]["FeatureState"].asUInt());
    EXPECT_FALSE(c[1].isMember("Channel")) << c[1];
    EXPECT_EQ(std::to_string(first), c[2]["Person"]["UID"].asString());
    struct Want {
        Json::ArrayIndex index;
        const char *name, *sex, *cert, *birthday;
        int err;
    } wants[] = {{2, "p0", "Female", "Passport", "", 0},
                 {0, "p1", "Unknown", "Unknown", "1980-02-03", 5}};
    for (const Want& w : wants) {
        const Json::Value& cand = c[w.index];
        const Json::Value& p = cand["Person"];
        EXPECT_EQ(w.name, p["Name"].asString()) << cand;
        EXPECT_EQ(w.sex, p["Sex"].asString()) << cand;
        EXPECT_EQ(w.cert, p["CertificateType"].asString()) << cand;
        EXPECT_EQ(w.birthday, p["Birthday"].asString()) << cand;
        EXPECT_EQ(1u, p["FeatureState"].asUInt()) << cand;
        EXPECT_EQ(w.err, p["FeatureErrCode"].asInt()) << cand;
        EXPECT_EQ(m_group, p["GroupID"].asString()) << cand;
        EXPECT_EQ("staff", p["GroupName"].asString()) << cand;
        EXPECT_FALSE(p["Imagepath"].asString().empty()) << cand;
        EXPECT_EQ(p["Imagepath"], pictures[w.index]["FilePath"]) << pictures;
        for (const char* zero : {"Channel", "Similarity", "SmallID"})
            EXPECT_EQ(Json::Value(0), cand[zero]) << zero;
        for (const char* empty : {"Range", "Time", "Address"})
            EXPECT_EQ(Json::Value(""), cand[empty]) << empty;
    }
    // the rows come in UID order: the first read is numbered 1 wherever it is placed
    EXPECT_EQ(1, pictures[2]["BigID"].asInt()) << pictures;
    EXPECT_EQ(2, pictures[0]["BigID"].asInt()) << pictures;
    // the person's sex and certificate type narrow a search like its texts do
    const struct {
        const char *key, *value;
        int count;
    } filters[] = {{"Sex", "Female", 1},
                   {"Sex", "Male", 0},
                   {"CertificateType", "Passport", 1},
                   {"CertificateType", "Unknown", 1},
                   {"CertificateType", "Military", 0},
                   {"Country", "CN", 1}};
    for (const auto& f : filters) {
        Json::Value byPerson = parse(R"({"person": {}, "options": {}, "condition": {}})");
        byPerson["person"][f.key] = f.value;
        total = -1;
        ASSERT_TRUE(server().startFind(byPerson, token, total)) << f.key << " " << f.value;
        EXPECT_EQ(f.count, total) << f.key << " " << f.value;
    }
    // a person asked for by UID counts also when it has no feature row
    ASSERT_TRUE(execute("delete from FeatureValueTable where ObjectId=" + std::to_string(first)));
    Json::Value byUid = parse(R"({"person": {}, "options": {}, "condition": {}})");
    for (uint32_t uid : {first, second}) byUid["condition"]["UIDs"].append(std::to_string(uid));
    total = -1;
    ASSERT_TRUE(server().startFind(byUid, token, total));
    EXPECT_EQ(2, total);
}

// A batch stores a missing certificate type as 0 and only the countries the country list
// knows; its persons wait for their vectors in the group's counts from the moment they are in.
TEST_F(Persons, aBatchStoresItsRulesValuesAndCountsItsPersonsAsWaiting) {
    start();
    writeFile("/app/data/Nation2Language/countryList", R"({"China": ["CN"]})");
    Json::Value list(Json::arrayValue), reply;
    Json::Value a = person(0), b = person(1);
    a["Country"] = "CN";
    b["Country"] = "ZZ";
    b["CertificateType"] = "Passport";
    list.append(a);
    list.append(b);
    m_double.holdStart = true;
    const bool stored = server().multiAppend(
        list, Json::Value(), {packetOf(jpeg(64, 64, 0)), packetOf(jpeg(64, 64, 1))}, reply);
    Json::Value groups;
    const bool listed = server().findGroup(m_group, groups);
    m_double.holdStart = false;
    settle();
    ASSERT_TRUE(stored) << compact(reply);
    ASSERT_TRUE(listed);
    EXPECT_EQ(2, groups[0]["FeatureState"][0].asInt()) << groups;
    const struct {
        int index;
        const char* values;  // CertType|Country
    } cases[] = {{0, "0|CN"}, {1, "2|"}};
    for (const auto& c : cases)
        EXPECT_EQ(c.values,
                  scalar("select CertType || '|' || ifnull(Country, '') from FaceInfoTable where "
                         "FaceId=" +
                         std::to_string(reply["UID"][c.index].asUInt())))
            << c.index;
}

// A search by feature state finds the persons of that state only.
TEST_F(Persons, searchByFeatureStateFindsThatStateOnly) {
    start();
    Json::Value list(Json::arrayValue), reply;
    list.append(person(0));
    list.append(person(1));
    ASSERT_TRUE(server().multiAppend(list, Json::Value(),
                                     {packetOf(jpeg(64, 64, 1)), packetOf(jpeg(64, 64, 2))}, reply))
        << compact(reply);
    settle();
    ASSERT_EQ("2,2", scalar("select group_concat(FeatureStat) from FeatureValueTable"));
    ASSERT_TRUE(
        execute("update FeatureValueTable set FeatureStat=4 where ID=(select max(ID) "
                "from FeatureValueTable)"));
    const struct {
        const char* state;
        int count;
    } cases[] = {{"2", 1}, {"4", 1}, {"3", 0}, {"1", 0}};
    for (const auto& c : cases) {
        Json::Value params = parse(R"({"person": {}, "options": {}, "condition": {}})");
        params["person"]["FeatureState"] = parse(c.state);
        uint32_t token = 0;
        int total = -1;
        ASSERT_TRUE(server().startFind(params, token, total)) << c.state;
        EXPECT_EQ(c.count, total) << c.state;
    }
}

// A search that cannot be set up, or a page outside it, is refused with its own code; a search
// without filters is paged like any other, a page running past the total is shortened to it, and
// the 1025th open search pushes out the oldest.
TEST_F(Persons, searchesAndPagesOutsideTheirBoundsAreRefusedWithTheirCodes) {
    start();
    for (int i = 0; i < 3; ++i) storeOne(i);
    const struct {
        const char* params;
        int code;
    } refused[] = {
        {R"({"person": [], "options": {}, "condition": {}})", Server::errBadParam},
        {R"({"person": {}, "condition": {}})", Server::errBadParam},
        {R"({"person": {}, "options": {}, "condition": "x"})", Server::errBadParam},
        {R"({"person": {"UID": "11111111111111111111111111111111"}, "options": {},
             "condition": {}})",
         Server::errBadParam},
        {R"({"person": {}, "options": {},
             "condition": {"BirthdayRange": ["1990-01-01", "1980-01-01"]}})",
         Server::errBirthday},
        {R"({"person": {}, "options": {}, "condition": {"BirthdayRange": ["1990", ""]}})",
         Server::errBirthday},
        {R"({"person": {}, "options": {},
             "condition": {"BirthdayRange": ["1990-01-02", "1990-01-01"]}})",
         Server::errBirthday},
    };
    for (const auto& r : refused) {
        uint32_t token = 0;
        int total = -1;
        Zorvan::Infra::setLastError(kUntouched);
        EXPECT_FALSE(server().startFind(parse(r.params), token, total)) << r.params;
        EXPECT_EQ(r.code, Zorvan::Infra::getLastError()) << r.params;
    }
    const Json::Value all = parse(R"({"person": {}, "options": {}, "condition": {}})");
    uint32_t first = 0;
    int total = 0;
    ASSERT_TRUE(server().startFind(all, first, total));
    ASSERT_EQ(3, total);
    auto page = [&](uint32_t token, int begin, int count, int& found) {
        Json::Value results, pictures;
        Zorvan::Infra::setLastError(kUntouched);
        const bool ok = findPage(token, begin, count, results, pictures);
        found = ok ? results["found"].asInt() : -1;
        if (ok) {
            EXPECT_EQ(static_cast<Json::ArrayIndex>(found), results["candidates"].size());
        }
        return ok ? 0 : Zorvan::Infra::getLastError();
    };
    const struct {
        uint32_t token;
        int begin, count;
        int code;
        int found;
    } pages[] = {{first, 0, 2, 0, 2},
                 {first, 1, 10, 0, 2},
                 {first, 1, INT_MAX, 0, 2},  // the rest, not a sum that overflowed
                 {first, 3, 1, Server::errBegin, -1},
                 {first + 100, 0, 1, Server::errToken, -1}};
    for (const auto& p : pages) {
        int found = 0;
        EXPECT_EQ(p.code, page(p.token, p.begin, p.count, found)) << p.token << " " << p.begin;
        EXPECT_EQ(p.found, found) << p.token << " " << p.begin;
    }
    // A person deleted after the search: the page holds the persons read, fewer than its total.
    int found = 0;
    ASSERT_TRUE(
        execute("delete from FaceInfoTable where FaceId=(select min(FaceId) from FaceInfoTable)"));
    EXPECT_EQ(0, page(first, 0, 3, found));
    EXPECT_EQ(2, found);
    uint32_t last = first;
    for (int i = 0; i < 1024; ++i) ASSERT_TRUE(server().startFind(all, last, total));
    EXPECT_EQ(first + 1024, last);
    EXPECT_EQ(Server::errToken, page(first, 0, 1, found)) << "the oldest search is gone";
    EXPECT_EQ(0, page(first + 1, 0, 1, found));
    EXPECT_EQ(0, page(last, 0, 1, found));
}

// A page names each certificate type and sex of its persons.
TEST_F(Persons, aPageNamesTheCertificateTypesAndSexes) {
    start();
    Json::Value list(Json::arrayValue), reply;
    const char* const types[] = {"IC", "Passport", "Military"};
    for (int i = 0; i < 3; ++i) {
        Json::Value p = person(i);
        p["CertificateType"] = types[i];
        p["Sex"] = "Male";
        p["HomeAddress"] = std::string("street ") + types[i];
        list.append(p);
    }
    ASSERT_TRUE(server().multiAppend(
        list, Json::Value(),
        {packetOf(jpeg(64, 64, 0)), packetOf(jpeg(64, 64, 1)), packetOf(jpeg(64, 64, 2))}, reply))
        << compact(reply);
    settle();
    uint32_t token = 0;
    int total = 0;
    ASSERT_TRUE(server().startFind(parse(R"({"person": {}, "options": {}, "condition": {}})"),
                                   token, total));
    ASSERT_EQ(3, total);
    Json::Value results, pictures;
    ASSERT_TRUE(findPage(token, 0, 3, results, pictures));
    std::set<std::string> named;
    for (const Json::Value& c : results["candidates"]) {
        named.insert(c["Person"]["CertificateType"].asString());
        EXPECT_EQ("Male", c["Person"]["Sex"].asString()) << c;
        EXPECT_EQ("street " + c["Person"]["CertificateType"].asString(),
                  c["Person"]["HomeAddress"].asString())
            << c;
    }
    EXPECT_EQ((std::set<std::string>{"IC", "Passport", "Military"}), named) << results;
}

// A birthday is stored as its calendar day number; an empty one, "0-0-0" or a text that is no
// date is stored as unknown (0).
TEST_F(Persons, birthdaysAreStoredAsDayNumbersOrUnknown) {
    start();
    const char* birthdays[] = {"1904-03-01", "", "0-0-0", "1980", "1900-01-01"};
    Json::Value list(Json::arrayValue), reply;
    std::list<Zorvan::Memory::CPacket> pictures;
    int i = 0;
    for (const char* b : birthdays) {
        Json::Value doc = person(i);
        doc["Birthday"] = b;
        list.append(doc);
        pictures.push_back(packetOf(jpeg(64, 64, i++)));
    }
    ASSERT_TRUE(server().multiAppend(list, Json::Value(), pictures, reply)) << compact(reply);
    settle();
    EXPECT_EQ("1521,0,0,0,1",
              scalar("select group_concat(Brithday, ',') from (select Brithday from FaceInfoTable "
                     "order by FaceId)"));
}

// The groups of a search's condition narrow it to their persons: one group, a list of them, or
// every group when none is named.
TEST_F(Persons, aSearchTakesThePersonsOfTheGroupsItsConditionNames) {
    start();
    std::string other;
    ASSERT_TRUE(server().createGroup(parse(R"({"GroupName": "guests"})"), other));
    Json::Value list(Json::arrayValue), reply;
    std::list<Zorvan::Memory::CPacket> pictures;
    for (int i = 0; i < 3; ++i) {
        Json::Value doc = person(i);
        if (i > 0) doc["GroupID"] = other;
        list.append(doc);
        pictures.push_back(packetOf(jpeg(64, 64, i)));
    }
    ASSERT_TRUE(server().multiAppend(list, Json::Value(), pictures, reply)) << compact(reply);
    settle();
    const struct {
        std::vector<std::string> groups;
        int count;
    } cases[] = {{{m_group}, 1}, {{other}, 2}, {{m_group, other}, 3}, {{}, 3}, {{"999"}, 0}};
    for (const auto& c : cases) {
        Json::Value params = parse(R"({"person": {}, "options": {}, "condition": {}})");
        for (const std::string& g : c.groups) params["condition"]["GroupID"].append(g);
        uint32_t token = 0;
        int total = -1;
        ASSERT_TRUE(server().startFind(params, token, total)) << compact(params);
        EXPECT_EQ(c.count, total) << compact(params);
    }
    // A group number of two digits is read as a decimal number.
    ASSERT_TRUE(execute("update FaceInfoTable set FaceGroupId=12 where FaceGroupId=" + other));
    Json::Value params =
        parse(R"({"person": {}, "options": {}, "condition": {"GroupID": ["12"]}})");
    uint32_t token = 0;
    int total = -1;
    ASSERT_TRUE(server().startFind(params, token, total));
    EXPECT_EQ(2, total);
}

// ---- a full library ----------------------------------------------------------------------------

struct FullCase {
    const char* what;
    int before;              // persons stored first (the library holds 5)
    uint32_t passerbyFrees;  // what the passer-by library answers it deleted
    int batch;
    int stored;  // the first ones of the batch that go in
    bool asked;  // the passer-by library was asked for its 5 oldest
    bool result;
};

void PrintTo(const FullCase& c, std::ostream* os) {
    *os << c.what;
}

class FullLibrary : public Persons, public ::testing::WithParamInterface<FullCase> {};

TEST_P(FullLibrary, theFirstPersonsThatFitGoInAndTheRestAreRefused) {
    const FullCase& c = GetParam();
    start(5);
    for (int i = 0; i < c.before; ++i) storeOne(100 + i);
    ASSERT_EQ(std::to_string(c.before), rows());
    m_passerbyDeletes = c.passerbyFrees;
    Json::Value reply;
    EXPECT_EQ(c.result, append(0, c.batch, reply)) << compact(reply);
    settle();
    EXPECT_EQ(c.asked ? std::vector<uint32_t>{5} : std::vector<uint32_t>{}, m_deleteAsks);
    ASSERT_EQ(static_cast<unsigned>(c.batch), reply["ErrCode"].size()) << compact(reply);
    ASSERT_EQ(static_cast<unsigned>(c.batch), reply["UID"].size()) << compact(reply);
    for (int i = 0; i < c.batch; ++i) {
        const bool in = i < c.stored;
        EXPECT_EQ(in ? 0 : Server::errFull, reply["ErrCode"][i].asInt()) << i;
        EXPECT_EQ(in, reply["UID"][i].asUInt() != 0) << i;
        if (in) {
            EXPECT_EQ("p" + std::to_string(i),
                      scalar("select Name from FaceLikeInfoTable where LikeFaceId=" +
                             std::to_string(reply["UID"][i].asUInt())));
        }
    }
    EXPECT_EQ(std::to_string(c.before + c.stored), rows());
    EXPECT_EQ(static_cast<size_t>(c.before + c.stored), storedPictures());
    if (c.stored < c.batch) {
        EXPECT_EQ(Server::errFull, Zorvan::Infra::getLastError());
    }
}

const FullCase kFullCases[] = {
    {"the batch just fits", 2, 0, 3, 3, false, true},
    {"room for 3 of 5, no passer-by to delete", 2, 0, 5, 3, true, true},
    {"full, no passer-by to delete", 5, 0, 2, 0, true, false},
    {"full, two passers-by deleted", 5, 2, 5, 2, true, true},
    {"passers-by deleted make room for all", 4, 3, 2, 2, true, true},
};
INSTANTIATE_TEST_SUITE_P(Cases, FullLibrary, ::testing::ValuesIn(kFullCases),
                         [](const ::testing::TestParamInfo<FullCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

// More storage than the volume has: no free space can be found.
TEST_F(Persons, withoutFreeStorageEachPersonAsksThePasserbyLibraryForOneAndIsRefused) {
    start(10000, 4000000000ull);
    Json::Value reply;
    EXPECT_FALSE(append(0, 3, reply));
    EXPECT_EQ(Server::errNoSpace, Zorvan::Infra::getLastError());
    EXPECT_EQ((std::vector<uint32_t>{1, 1, 1}), m_deleteAsks);
    ASSERT_EQ(3u, reply["ErrCode"].size()) << compact(reply);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Server::errNoSpace, reply["ErrCode"][i].asInt()) << i;
        EXPECT_EQ(0u, reply["UID"][i].asUInt()) << i;
    }
    EXPECT_TRUE(server().workersIdle());
    EXPECT_EQ("0", rows());
    EXPECT_EQ(0u, storedPictures());
}

// ---- refusals that store nothing --------------------------------------------------------------

TEST_F(Persons, aBatchWithOnePersonThatCannotBeConvertedStoresNobody) {
    start();
    const struct {
        const char* what;
        const char* key;
        std::string value;  // empty: the key is removed
        int code;
    } cases[] = {
        {"UID of 32 characters", "UID", std::string(32, '1'), Server::errPerson},
        {"birthday of 12 characters", "Birthday", "1980-02-0100", Server::errBirthday},
        {"name of 64 characters", "Name", std::string(64, 'n'), Server::errTextField},
        {"comment of 100 characters", "Comment", std::string(100, 'c'), Server::errTextField},
        {"no group", "GroupID", "", Server::errParam},
        {"a group that is not a number", "GroupID", "staff", Server::errParam},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json::Value list(Json::arrayValue);
        std::list<Zorvan::Memory::CPacket> pictures;
        for (int i = 0; i < 3; ++i) {
            Json::Value p = person(i);
            if (i == 1) {
                if (c.value.empty())
                    p.removeMember(c.key);
                else
                    p[c.key] = c.value;
            }
            list.append(p);
            pictures.push_back(packetOf(jpeg(64, 64, i)));
        }
        Json::Value reply;
        Zorvan::Infra::setLastError(kUntouched);
        EXPECT_FALSE(server().multiAppend(list, Json::Value(), pictures, reply));
        EXPECT_EQ(Server::errBadParam, Zorvan::Infra::getLastError());
        ASSERT_EQ(3u, reply["ErrCode"].size()) << compact(reply);
        EXPECT_EQ(0, reply["ErrCode"][0].asInt());
        EXPECT_EQ(c.code, reply["ErrCode"][1].asInt());
        EXPECT_EQ(0, reply["ErrCode"][2].asInt());
        for (int i = 0; i < 3; ++i) EXPECT_EQ(0u, reply["UID"][i].asUInt()) << i;
        EXPECT_TRUE(server().workersIdle());
        EXPECT_EQ(0u, m_regData->size());
        EXPECT_EQ("0", rows());
        EXPECT_EQ(0u, storedPictures());
    }
}

TEST_F(Persons, noListIsAnEmptyBatchAndWhatIsNotAListIsRefused) {
    start();
    const struct {
        const char* what;
        Json::Value persons;
        bool result;
    } cases[] = {
        {"no list", Json::Value(), true},
        {"an empty list", Json::Value(Json::arrayValue), true},
        {"one person not in a list", person(0), false},
        {"a text", Json::Value("p0"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json::Value reply;
        Zorvan::Infra::setLastError(kUntouched);
        EXPECT_EQ(c.result, server().multiAppend(c.persons, Json::Value(), {}, reply));
        EXPECT_EQ(c.result ? kUntouched : Server::errBadParam, Zorvan::Infra::getLastError());
        if (c.result) {
            EXPECT_EQ(0u, reply["ErrCode"].size());
            EXPECT_EQ(0u, reply["UID"].size());
        }
        EXPECT_TRUE(server().workersIdle());
        EXPECT_EQ("0", rows());
    }
}

// The refused batch would overflow the library: even the passer-by library is left alone.
TEST_F(Persons, whileBusyOrUpgradingABatchStoresNothingAndAfterwardsOneGoesIn) {
    start(3);
    int stored = 1;
    storeOne(100);
    const struct {
        const char* what;
        std::function<void()> enter;
        std::function<void()> leave;
        int error;  // the last error the refusal leaves
    } cases[] = {
        {"a group re-extraction pending",
         [this] {
             // The run is held before it takes its groups: they stay pending.
             m_double.holdStart = true;
             Json::Value groups(Json::arrayValue);
             groups.append(m_group);
             ASSERT_TRUE(server().groupReAbstract(groups, 0));
         },
         [this] {
             m_double.holdStart = false;
             settle();
         },
         Server::errBusy},
        {"upgrading", [this] { FaceServerAccess::setUpgrading(server(), true); },
         [this] { FaceServerAccess::setUpgrading(server(), false); }, kUntouched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.enter();
        Json::Value reply;
        EXPECT_FALSE(append(stored, 3, reply));
        EXPECT_EQ(c.error, Zorvan::Infra::getLastError());
        EXPECT_TRUE(m_deleteAsks.empty());
        EXPECT_EQ(0u, m_regData->size());
        EXPECT_EQ(std::to_string(stored), rows());
        EXPECT_EQ(static_cast<size_t>(stored), storedPictures());
        c.leave();
        EXPECT_TRUE(append(stored, 1, reply)) << compact(reply);
        settle();
        ++stored;
        EXPECT_EQ(std::to_string(stored), rows());
    }
}

// A library whose tables cannot be used refuses persons: group sizes that cannot be summed refuse
// the batch (0x1134000E); a person row that cannot be written keeps no picture on the flash.
TEST_F(Persons, aLibraryWhoseTablesFailRefusesPersonsAndKeepsNoPicture) {
    start();
    settle();
    ASSERT_TRUE(execute("alter table GroupInfoTable rename to GroupInfoHeld"));
    Json::Value reply;
    EXPECT_FALSE(append(0, 1, reply));
    EXPECT_EQ(Server::errFull, Zorvan::Infra::getLastError());
    EXPECT_EQ(0u, storedPictures());
    ASSERT_TRUE(execute("alter table GroupInfoHeld rename to GroupInfoTable"));
    storeOne(1);
    ASSERT_TRUE(execute("alter table FaceInfoTable rename to FaceInfoHeld"));
    EXPECT_FALSE(append(2, 1, reply));
    EXPECT_EQ(Server::errDatabase, Zorvan::Infra::getLastError());
    EXPECT_EQ(Server::errDatabase, reply["ErrCode"][0].asInt()) << compact(reply);
    EXPECT_EQ(1u, storedPictures());
    ASSERT_TRUE(execute("alter table FaceInfoHeld rename to FaceInfoTable"));
    EXPECT_EQ("1", rows());
}

TEST_F(Persons, modifyingAnAbsentPersonChangesNothing) {
    start();
    const uint32_t uid = storeOne(0);
    const std::string picture = imagePath(uid);
    const int extractions = m_double.extractions.load();
    const struct {
        const char* what;
        bool packet;
        const char* url;
    } cases[] = {
        {"with a picture", true, nullptr},
        {"with a picture URL", false, "http://127.0.0.1:1/p.jpg"},
        {"without a picture", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json::Value p = person(9);
        p["UID"] = std::to_string(uid + 1000);
        if (c.url != nullptr) p["picUrl"] = c.url;
        Zorvan::Memory::CPacket upload;
        if (c.packet) upload = packetOf(jpeg(64, 64, 9));
        Zorvan::Infra::setLastError(kUntouched);
        EXPECT_FALSE(server().modifyPerson(p, upload));
        EXPECT_EQ(Server::errPerson, Zorvan::Infra::getLastError());
        settle();
        EXPECT_EQ(0u, m_regData->size());
        EXPECT_EQ(1u, storedPictures());
        EXPECT_EQ("1", rows());
        EXPECT_EQ("p0", scalar("select Name from FaceLikeInfoTable"));
        EXPECT_EQ(picture, imagePath(uid));
        EXPECT_EQ(extractions, m_double.extractions.load());
        EXPECT_EQ(1u, m_double.library[static_cast<uint32_t>(std::stoul(m_group))].count(uid));
    }
}

// "modify" counts the new picture's extraction for a token only when "Info" gives it as a number.
TEST_F(Persons, modifyCountsItsExtractionForTheNumericTokenOfItsInfoOnly) {
    start();
    RelayClient client(socketPath());
    const uint32_t uid = storeOne(0);
    const struct {
        const char* what;
        const char* info;  // null: no "Info"
        bool counted;
    } cases[] = {
        {"no Info", nullptr, false},
        {"Info without a token", R"({"State": "Stop"})", false},
        {"a token as text", R"({"Token": "9"})", false},
        {"a token", R"({"Token": 9})", true},
    };
    int seed = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json::Value params;
        params["person"] = person(0);
        params["person"]["UID"] = std::to_string(uid);
        if (c.info != nullptr) params["Info"] = parse(c.info);
        const int extractions = m_double.extractions.load();
        Json::Value answer = client.call("modify", params, jpeg(64, 64, seed++));
        EXPECT_TRUE(answer["result"].asBool()) << compact(answer);
        settle();
        EXPECT_EQ(extractions + 1, m_double.extractions.load());
        // A report sent for a case that counts none would make two at the last one.
        if (c.counted) {
            ASSERT_TRUE(waitFor([&] { return !tokenReports(9).empty(); }));
            EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 0}}), tokenReports(9));
        } else {
            EXPECT_TRUE(tokenReports(9).empty());
        }
    }
}

// ---- the old picture a new one replaces -------------------------------------------------------

TEST_F(Persons, aNewPictureReplacesTheOldFileUnlessItNeverReachedTheFlash) {
    start();
    const uint32_t group = static_cast<uint32_t>(std::stoul(m_group));
    const struct {
        int state;  // the stored feature state
        bool oldFileKept;
    } cases[] = {{7, true}, {8, true}, {2, false}, {1, false}};
    int seed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("state " + std::to_string(c.state));
        const uint32_t uid = storeOne(seed++);
        const std::string before = imagePath(uid);
        ASSERT_TRUE(execute("update FeatureValueTable set FeatureStat=" + std::to_string(c.state) +
                            " where ObjectId=" + std::to_string(uid)));
        Json::Value p = person(seed);
        p["UID"] = std::to_string(uid);
        const std::string bytes = jpeg(80, 64, 50 + seed);
        EXPECT_TRUE(server().modifyPerson(p, packetOf(bytes)));
        settle();
        const std::string after = imagePath(uid);
        EXPECT_NE(before, after);
        EXPECT_EQ(bytes, readFile(after));
        EXPECT_EQ(c.oldFileKept, std::filesystem::exists(real(before)));
        EXPECT_EQ("2", scalar("select FeatureStat from FeatureValueTable where ObjectId=" +
                              std::to_string(uid)));
        EXPECT_EQ(1u, m_double.library[group].count(uid));
    }
}

// A change with a new picture takes the person's old vector out of the comparison library until
// the new one is extracted, and keeps the certificate type it does not give.
TEST_F(Persons, aNewPictureWithdrawsTheOldVectorAndKeepsWhatTheChangeDoesNotGive) {
    start();
    const uint32_t group = static_cast<uint32_t>(std::stoul(m_group));
    Json::Value list(Json::arrayValue), reply;
    Json::Value doc = person(0);
    doc["CertificateType"] = "IC";
    list.append(doc);
    ASSERT_TRUE(server().multiAppend(list, Json::Value(), {packetOf(jpeg(64, 64, 0))}, reply));
    settle();
    const uint32_t uid = reply["UID"][0].asUInt();
    ASSERT_EQ(1u, m_double.library[group].count(uid));
    Json::Value change = person(1);
    change["UID"] = std::to_string(uid);
    m_double.holdStart = true;
    const bool modified = server().modifyPerson(change, packetOf(jpeg(80, 64, 1)));
    const size_t whileQueued = m_double.library[group].count(uid);
    m_double.holdStart = false;
    settle();
    EXPECT_TRUE(modified);
    EXPECT_EQ(0u, whileQueued);
    EXPECT_EQ(1u, m_double.library[group].count(uid));
    EXPECT_EQ("1|p1", scalar("select CertType || '|' || Name from FaceInfoTable join "
                             "FaceLikeInfoTable on LikeFaceId=FaceId where FaceId=" +
                             std::to_string(uid)));
}

TEST_F(Persons, anOldPictureThatCannotBeDeletedIsReportedAndTheNewOneStillExtracted) {
    start();
    const uint32_t uid = storeOne(0);
    const uint32_t group = static_cast<uint32_t>(std::stoul(m_group));
    // The stored picture is a directory with a file in it: it cannot be removed.
    const std::string stuck = "/mnt/appdata/IPCPersonData/" + m_group + "/stuck.jpg";
    writeFile(stuck + "/inside", "x");
    ASSERT_TRUE(execute("update FaceInfoTable set ImagePath='" + stuck +
                        "' where FaceId=" + std::to_string(uid)));
    const int extractions = m_double.extractions.load();
    Json::Value p = person(0);
    p["UID"] = std::to_string(uid);
    const std::string bytes = jpeg(80, 64, 7);
    Zorvan::Infra::setLastError(kUntouched);
    EXPECT_FALSE(server().modifyPerson(p, packetOf(bytes)));
    EXPECT_EQ(Server::errDeletePic, Zorvan::Infra::getLastError());
    settle();
    EXPECT_EQ(bytes, readFile(imagePath(uid)));
    EXPECT_TRUE(std::filesystem::exists(real(stuck + "/inside")));
    EXPECT_EQ(extractions + 1, m_double.extractions.load());
    EXPECT_EQ("2", scalar("select FeatureStat from FeatureValueTable where ObjectId=" +
                          std::to_string(uid)));
    EXPECT_EQ(1u, m_double.library[group].count(uid));
}

TEST_F(Persons, deletingAPersonRemovesItsPictureRowsAndLibraryEntryOnce) {
    start();
    const uint32_t uid = storeOne(0);
    const uint32_t group = static_cast<uint32_t>(std::stoul(m_group));
    const std::string picture = imagePath(uid);
    ASSERT_TRUE(std::filesystem::exists(real(picture)));
    Json::Value p;
    p["UID"] = std::to_string(uid);
    p["GroupID"] = m_group;
    EXPECT_TRUE(server().deletePerson(p));
    EXPECT_FALSE(std::filesystem::exists(real(picture)));
    EXPECT_EQ("0", rows());
    EXPECT_EQ("0", scalar("select count(*) from FeatureValueTable where ObjectId=" +
                          std::to_string(uid)));
    EXPECT_EQ(0u, m_double.library[group].count(uid)) << "the comparison library forgets it";
    // Gone, or a document that does not convert: nothing to delete.
    Json::Value longUid;
    longUid["UID"] = std::string(32, '1');
    for (const Json::Value& doc : {p, longUid}) {
        Zorvan::Infra::setLastError(kUntouched);
        EXPECT_FALSE(server().deletePerson(doc)) << compact(doc);
        EXPECT_EQ(Server::errPerson, Zorvan::Infra::getLastError()) << compact(doc);
    }
}

// A deleted person's room in a full library is free for the next batch at once, also while an
// extraction run (which counts the library again when it ends) is still going.
TEST_F(Persons, aDeletedPersonsRoomTakesTheNextPerson) {
    start(2);
    const uint32_t uid = storeOne(0);
    m_double.holdStart = true;
    Json::Value reply;
    ASSERT_TRUE(append(1, 1, reply)) << compact(reply);
    Json::Value p;
    p["UID"] = std::to_string(uid);
    p["GroupID"] = m_group;
    ASSERT_TRUE(server().deletePerson(p));
    const bool taken = append(2, 1, reply);
    m_double.holdStart = false;
    settle();
    EXPECT_TRUE(taken) << compact(reply);
    EXPECT_EQ(0, reply["ErrCode"][0].asInt()) << compact(reply);
    EXPECT_EQ("2", rows());
}

// Deleting by UID keeps the append path's count of a full library: the room it frees is taken
// only once that count is made again, here at the end of the next extraction run.
TEST_F(Persons, roomFreedByUidIsTakenOnlyAfterTheNextExtractionRun) {
    start(2);
    const uint32_t first = storeOne(0);
    const uint32_t second = storeOne(1);
    Json::Value reply;
    ASSERT_FALSE(append(2, 1, reply)) << compact(reply);
    ASSERT_EQ(Server::errFull, Zorvan::Infra::getLastError());
    Json::Value uids(Json::arrayValue), answer;
    uids.append(std::to_string(first));
    ASSERT_TRUE(server().deleteByUID(uids, answer));
    ASSERT_EQ("[0]", compact(answer));
    ASSERT_EQ("1", rows());

    EXPECT_FALSE(append(3, 1, reply)) << compact(reply);
    EXPECT_EQ(Server::errFull, reply["ErrCode"][0].asInt()) << compact(reply);
    EXPECT_EQ(Server::errFull, Zorvan::Infra::getLastError());
    EXPECT_EQ("1", rows());

    ASSERT_TRUE(execute("update FeatureValueTable set FeatureStat=1 where ObjectId=" +
                        std::to_string(second)));
    Json::Value again(Json::arrayValue);
    again.append(Json::Value());
    again[0]["UID"] = std::to_string(second);
    ASSERT_TRUE(server().reAbstract(again));
    settle();
    EXPECT_TRUE(append(4, 1, reply)) << compact(reply);
    EXPECT_EQ(0, reply["ErrCode"][0].asInt()) << compact(reply);
    settle();
    EXPECT_EQ("2", rows());
}

TEST_F(Persons, aPictureThatCannotBeDeletedKeepsThePersonAndItsRows) {
    start();
    const uint32_t uid = storeOne(0);
    const std::string stuck = "/mnt/appdata/IPCPersonData/" + m_group + "/stuck.jpg";
    writeFile(stuck + "/inside", "x");
    ASSERT_TRUE(execute("update FaceInfoTable set ImagePath='" + stuck +
                        "' where FaceId=" + std::to_string(uid)));
    Json::Value p;
    p["UID"] = std::to_string(uid);
    p["GroupID"] = m_group;
    Zorvan::Infra::setLastError(kUntouched);
    EXPECT_FALSE(server().deletePerson(p));
    EXPECT_EQ(Server::errDeletePerson, Zorvan::Infra::getLastError());
    EXPECT_EQ("1", rows());
}

// ---- the extraction thread ---------------------------------------------------------------------

// A person added while the extraction thread, having found nothing left, is on its way out still
// gets its feature, without waiting for the next person.
TEST_F(Persons, aPersonAddedWhileTheExtractionThreadEndsGetsItsFeature) {
    std::atomic<bool> held{false}, reached{false};
    m_deps.abstractThreadLeaving = [&] {
        if (held.exchange(true)) return;
        reached = true;
        // Out once the next person is queued (its start comes right after).
        waitFor([&] { return m_regData->size() != 0; });
    };
    start();
    Json::Value first, second;
    ASSERT_TRUE(append(0, 1, first)) << compact(first);
    ASSERT_TRUE(waitFor([&] { return reached.load(); }));
    ASSERT_TRUE(append(1, 1, second)) << compact(second);
    EXPECT_TRUE(waitFor([&] { return m_double.extractions.load() == 2; }));
    settle();
    EXPECT_EQ("2", scalar("select count(*) from FeatureValueTable where FeatureStat=2"));
    std::lock_guard<std::mutex> lock(m_double.mutex);
    EXPECT_EQ(1u, m_double.library[static_cast<uint32_t>(std::stoul(m_group))].count(
                      second["UID"][0].asUInt()));
}

// ---- re-extraction -----------------------------------------------------------------------------

class ReExtraction : public Persons {
protected:
    // Three stored persons with a vector of the current algorithm, then one made outdated and
    // one failed in the file.
    void SetUp() override {
        Persons::SetUp();
        start();
        for (int i = 0; i < 3; ++i) m_uids.push_back(storeOne(i));
        ASSERT_TRUE(execute("update FeatureValueTable set Algorithm='0|1' where ObjectId=" +
                            std::to_string(m_uids[0])));
        ASSERT_TRUE(execute("update FeatureValueTable set FeatureStat=1 where ObjectId=" +
                            std::to_string(m_uids[1])));
    }
    std::string stateOf(uint32_t uid) {
        return scalar(
            "select FeatureStat || ' ' || Algorithm from FeatureValueTable where "
            "ObjectId=" +
            std::to_string(uid));
    }
    std::vector<uint32_t> m_uids;
};

// Only persons whose stored vector is not a valid one of the current algorithm are extracted
// again; a person without a feature row is not one the joined query finds.
TEST_F(ReExtraction, namedPersonsWithoutAValidCurrentVectorAreExtractedAgain) {
    // A person row with its picture but no feature row (as a power loss leaves it).
    FacePersonInfo bare{};
    bare.GroupId = static_cast<uint32_t>(std::stoul(m_group));
    std::snprintf(bare.ImagePath, sizeof bare.ImagePath, "%s", imagePath(m_uids[2]).c_str());
    uint64_t bareId = 0;
    ASSERT_TRUE(m_dbServer->insertFace(bare, bareId));
    const struct {
        const char* what;
        std::vector<uint64_t> uids;
        int token;
        bool result;
        int error;      // the last error a refusal leaves
        int extracted;  // extractions the run makes
    } cases[] = {
        {"nobody", {}, 0, false, Server::errPerson, 0},
        {"a current vector", {m_uids[2]}, 0, false, Server::errNothing, 0},
        {"no feature row", {bareId}, 0, false, Server::errNothing, 0},
        {"outdated, failed and current", {m_uids[2], m_uids[0], m_uids[1]}, 4, true, kUntouched, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json::Value persons(Json::arrayValue);
        for (uint64_t uid : c.uids) {
            Json::Value p;
            p["UID"] = std::to_string(uid);
            if (c.token != 0) p["Token"] = c.token;
            persons.append(p);
        }
        const int before = m_double.extractions.load();
        Zorvan::Infra::setLastError(kUntouched);
        EXPECT_EQ(c.result, server().reAbstract(persons));
        EXPECT_EQ(c.error, Zorvan::Infra::getLastError());
        settle();
        EXPECT_EQ(before + c.extracted, m_double.extractions.load());
    }
    ASSERT_TRUE(waitFor([&] { return !tokenReports(4).empty(); }));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{2, 0}}), tokenReports(4));
    for (uint32_t uid : m_uids) EXPECT_EQ("2 1|2", stateOf(uid)) << uid;
    EXPECT_EQ("0", scalar("select count(*) from FeatureValueTable where ObjectId=" +
                          std::to_string(bareId)));
}

// A token whose only person failed carries that person's error code as "State"; one with a
// success does not.
TEST_F(ReExtraction, aTokensOnlyFailureReportsItsCodeAsState) {
    std::filesystem::remove(real(imagePath(m_uids[1])));  // the extraction fails with -4
    const struct {
        std::vector<uint32_t> uids;
        unsigned token;
        int succeeded, failed;
        const char* state;  // null: none
    } cases[] = {{{m_uids[1]}, 5, 0, 1, "4"},
                 {{m_uids[0]}, 6, 1, 0, nullptr},
                 {{m_uids[0], m_uids[1]}, 7, 1, 1, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        // The first person's vector is outdated again, so each case extracts it.
        ASSERT_TRUE(execute("update FeatureValueTable set Algorithm='0|1' where ObjectId=" +
                            std::to_string(m_uids[0])));
        Json::Value persons(Json::arrayValue);
        for (uint32_t uid : c.uids) {
            Json::Value person;
            person["UID"] = std::to_string(uid);
            person["Token"] = c.token;
            persons.append(person);
        }
        ASSERT_NO_FATAL_FAILURE(reAbstractUntilReported(persons, c.token));
        for (const Json::Value& e : events())
            for (const Json::Value& info : e["doc"]["Event"][0]["Data"]["Infos"]) {
                if (info["Token"].asUInt() != c.token) continue;
                EXPECT_EQ(c.succeeded, info["SucceedCnt"].asInt());
                EXPECT_EQ(c.failed, info["FailedCnt"].asInt());
                if (c.state != nullptr)
                    EXPECT_EQ(c.state, info["State"].asString());
                else
                    EXPECT_FALSE(info.isMember("State"));
            }
        // The stored row: failed with the status's error code, or extracted without one.
        for (uint32_t uid : c.uids)
            EXPECT_EQ(uid == m_uids[1] ? "1 4" : "2 0",
                      scalar("select FeatureStat || ' ' || ErrorCode from FeatureValueTable "
                             "where ObjectId=" +
                             std::to_string(uid)));
    }
}

// A person that cannot be read refuses the request before anything is queued. The run's token is
// the first whole-number "Token" other than 0 (a text is none), whoever carries it: every queued
// person is counted for it, and a later token gets nothing.
TEST_F(ReExtraction, theFirstNumericTokenNamesTheRunAndABadPersonRefusesIt) {
    auto uidOf = [](const std::string& uid, const Json::Value& token) {
        Json::Value p;
        p["UID"] = uid;
        if (!token.isNull()) p["Token"] = token;
        return p;
    };
    const int before = m_double.extractions.load();
    Json::Value refused(Json::arrayValue);
    refused.append(uidOf(std::to_string(m_uids[0]), 3));
    refused.append(uidOf(std::string(32, '1'), Json::Value()));
    Zorvan::Infra::setLastError(kUntouched);
    EXPECT_FALSE(server().reAbstract(refused));
    EXPECT_EQ(Server::errBadParam, Zorvan::Infra::getLastError());
    settle();
    EXPECT_EQ(before, m_double.extractions.load());
    EXPECT_EQ(0u, m_regData->size());
    EXPECT_EQ("2 0|1", stateOf(m_uids[0])) << "still outdated";

    Json::Value persons(Json::arrayValue);
    persons.append(uidOf(std::to_string(m_uids[0]), "7"));
    persons.append(uidOf(std::to_string(m_uids[1]), 0));
    persons.append(uidOf(std::to_string(m_uids[2]), 8));  // current: not queued, its token counts
    persons.append(uidOf("999999", 9));                   // no such person
    ASSERT_NO_FATAL_FAILURE(reAbstractUntilReported(persons, 8));
    EXPECT_EQ(before + 2, m_double.extractions.load());
    EXPECT_EQ((std::vector<std::pair<int, int>>{{2, 0}}), tokenReports(8));
    EXPECT_TRUE(tokenReports(9).empty());
    EXPECT_TRUE(tokenReports(7).empty());
    EXPECT_TRUE(tokenReports(3).empty());
}

// A person whose record names no picture (and no address to fetch one from) is given up with
// code 7: counted as its token's failure, nothing extracted, its group's failed count kept.
TEST_F(ReExtraction, aPersonWithoutAPictureFailsWithCode7) {
    auto counts = [this] {
        std::array<int32_t, 4> state{};
        EXPECT_TRUE(server().queryGroupFeatureState(m_group.c_str(), state));
        return state;
    };
    uint64_t bare = 0;
    ASSERT_NO_FATAL_FAILURE(
        storeFeaturedPerson(static_cast<uint32_t>(std::stoul(m_group)), 1, bare, "", ""));
    const std::array<int32_t, 4> before = counts();
    const int extractions = m_double.extractions.load();
    Json::Value persons(Json::arrayValue);
    Json::Value p;
    p["UID"] = std::to_string(bare);
    p["Token"] = 11;
    persons.append(p);
    ASSERT_NO_FATAL_FAILURE(reAbstractUntilReported(persons, 11));
    EXPECT_EQ(extractions, m_double.extractions.load());
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 1}}), tokenReports(11));
    std::string state;
    for (const Json::Value& info : tokenInfos(11)) state = info["State"].asString();
    EXPECT_EQ("7", state);
    const std::array<int32_t, 4> after = counts();
    EXPECT_EQ(before[0], after[0]);
    EXPECT_EQ(before[1], after[1]) << "left the failed persons when queued, back once given up";
    EXPECT_EQ(before[2], after[2]);

    // Two such failures of one token: its report carries no single code.
    Json::Value two(Json::arrayValue);
    for (int i = 0; i < 2; ++i) {
        uint64_t person = 0;
        ASSERT_NO_FATAL_FAILURE(
            storeFeaturedPerson(static_cast<uint32_t>(std::stoul(m_group)), 1, person, "", ""));
        Json::Value q;
        q["UID"] = std::to_string(person);
        q["Token"] = 12;
        two.append(q);
    }
    ASSERT_NO_FATAL_FAILURE(reAbstractUntilReported(two, 12));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 2}}), tokenReports(12));
    for (const Json::Value& info : tokenInfos(12)) EXPECT_FALSE(info.isMember("State"));
}

// The group listing's feature counts follow a run: the queued persons leave the failed count
// and wait, then each result moves one of them to extracted or back to failed.
TEST_F(ReExtraction, theGroupsFeatureCountsFollowEachResultOfARun) {
    const std::vector<int> before = groupFeatureCounts();
    ASSERT_EQ(4u, before.size());
    // The failed person's picture is gone: its extraction fails again.
    ASSERT_TRUE(std::filesystem::remove(real(imagePath(m_uids[1]))));
    Json::Value persons(Json::arrayValue);
    for (uint32_t uid : {m_uids[0], m_uids[1]}) {
        Json::Value p;
        p["UID"] = std::to_string(uid);
        persons.append(p);
    }
    const uint32_t group = static_cast<uint32_t>(std::stoul(m_group));
    auto compared = [&](uint32_t uid) {
        std::lock_guard<std::mutex> lock(m_double.mutex);
        return m_double.library[group].count(uid) > 0;
    };
    ASSERT_TRUE(compared(m_uids[1])) << "its earlier vector is still compared";
    ASSERT_TRUE(server().reAbstract(persons));
    settle();
    const std::vector<int> after = groupFeatureCounts();
    ASSERT_EQ(4u, after.size());
    const int change[4] = {0, -1, 1, 0};  // waiting, failed, extracted, unavailable
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(before[k] + change[k], after[k]) << k;
    // The failed person's vector leaves the comparison; the extracted one is compared.
    EXPECT_FALSE(compared(m_uids[1]));
    EXPECT_TRUE(compared(m_uids[0]));
}

// While a group run is held inside its third extraction of three, the progress events report
// the two persons taken of the three queued: 66 %.
TEST_F(ReExtraction, progressEventsReportThePersonsTakenOfTheQueued) {
    ASSERT_TRUE(execute("update FeatureValueTable set Algorithm='0|1' where ObjectId=" +
                        std::to_string(m_uids[2])));
    const int stored = std::stoi(scalar("select sum(GroupSize) from GroupInfoTable"));
    m_double.holdAfter = m_double.extractions.load() + 1;
    Json::Value groups(Json::arrayValue);
    groups.append(m_group);
    ASSERT_TRUE(server().groupReAbstract(groups, 0));
    const bool seen = waitFor([&] {
        for (const Json::Value& e : events()) {
            const Json::Value& info = e["doc"]["Event"][0]["Data"]["Infos"][0];
            if (info["Process"].asInt() == 66 && info["GroupID"].asString() == m_group) return true;
        }
        return false;
    });
    // The person still queued counts as used in the library's room.
    Json::Value space;
    const bool answered = server().getGroupSpaceInfo(space);
    // The group's feature state counts it as still waiting: one of the three queued.
    std::array<int32_t, 4> state{};
    const bool listed = server().queryGroupFeatureState(m_group.c_str(), state);
    m_double.holdAfter = -1;
    settle();
    EXPECT_TRUE(seen);
    ASSERT_TRUE(listed);
    EXPECT_EQ(1, state[0]);
    ASSERT_TRUE(answered);
    EXPECT_EQ(space["totalCount"].asInt() - stored - 1, space["freeCount"].asInt()) << space;
}

// Vectors still waiting for their extraction keep room in the library by the vector length the
// extraction tells (with a margin): held inside its first extraction, a run of 32 vectors of
// 65535 bytes has 31 waiting, and they take more than 2 MiB from the free room.
TEST_F(Persons, waitingExtractionsKeepRoomByTheExtractionsVectorLength) {
    m_double.featureLen = 65535;
    start();
    const std::string picture = imagePath(storeOne(0));
    const uint32_t group = static_cast<uint32_t>(std::stoul(m_group));
    for (int i = 0; i < 32; ++i) {
        uint64_t person = 0;
        ASSERT_NO_FATAL_FAILURE(storeFeaturedPerson(group, 1, person, "", picture));
    }
    Json::Value before;
    ASSERT_TRUE(server().getGroupSpaceInfo(before));
    m_double.holdAfter = m_double.extractions.load();
    Json::Value groups(Json::arrayValue);
    groups.append(m_group);
    ASSERT_TRUE(server().groupReAbstract(groups, 0));
    std::array<int32_t, 4> state{};
    const bool held = waitFor(
        [&] { return server().queryGroupFeatureState(m_group.c_str(), state) && state[0] == 31; });
    Json::Value during;
    const bool answered = server().getGroupSpaceInfo(during);
    m_double.holdAfter = -1;
    settle();
    ASSERT_TRUE(held) << state[0];
    ASSERT_TRUE(answered);
    EXPECT_GE(before["freeSize"].asInt() - during["freeSize"].asInt(), 2) << before << during;
}

// A group's persons are read a hundred at a time; the persons that failed stay among those the
// condition finds, so the next page starts past them: of 105 persons whose first three have no
// picture file, each is extracted once and the token counts 102 extracted and 3 failed.
TEST_F(Persons, aGroupRunPagesPastThePersonsThatFailed) {
    start();
    const std::string picture = imagePath(storeOne(0));
    const uint32_t group = static_cast<uint32_t>(std::stoul(m_group));
    for (int i = 0; i < 105; ++i) {
        uint64_t person = 0;
        ASSERT_NO_FATAL_FAILURE(storeFeaturedPerson(
            group, 1, person, "", i < 3 ? "/mnt/appdata/IPCPersonData/none.jpg" : picture));
    }
    const std::vector<int> before = groupFeatureCounts();
    ASSERT_EQ(4u, before.size());
    Json::Value groups(Json::arrayValue);
    groups.append(m_group);
    ASSERT_TRUE(server().groupReAbstract(groups, 21));
    ASSERT_TRUE(waitFor([&] { return !tokenReports(21).empty(); }, 60000));
    settle();
    EXPECT_EQ((std::vector<std::pair<int, int>>{{102, 3}}), tokenReports(21));
    // The group's listing: the 105 left the failed count, 102 of them are extracted now.
    const std::vector<int> after = groupFeatureCounts();
    ASSERT_EQ(4u, after.size());
    const int change[4] = {0, -102, 102, 0};  // waiting, failed, extracted, unavailable
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(before[k] + change[k], after[k]) << k;
    // The 102 and the person stored first.
    EXPECT_EQ("103", scalar("select count(*) from FeatureValueTable where FeatureStat=2"));
}

// A group is extracted again for its outdated and failed vectors only; an unknown group beside
// it is reported and the rest still goes; the token gets one report, no token a 100 % event.
TEST_F(ReExtraction, groupsAreExtractedAgainForTheirOutdatedAndFailedVectors) {
    Json::Value groups(Json::arrayValue);
    groups.append(m_group);
    groups.append("999");
    Zorvan::Infra::setLastError(kUntouched);
    ASSERT_TRUE(server().groupReAbstract(groups, 6));
    EXPECT_EQ(Server::errDatabase, Zorvan::Infra::getLastError());
    ASSERT_TRUE(waitFor([&] { return !tokenReports(6).empty(); }));
    settle();
    EXPECT_EQ(2, m_double.extractions.load() - 3);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{2, 0}}), tokenReports(6));
    for (uint32_t uid : m_uids) EXPECT_EQ("2 1|2", stateOf(uid)) << uid;
    // Nothing is left to extract: no token, a 100 % event for the group.
    groups = Json::Value(Json::arrayValue);
    groups.append(m_group);
    const size_t before = events().size();
    ASSERT_TRUE(server().groupReAbstract(groups, 0));
    ASSERT_TRUE(waitFor([&] { return events().size() > before; }));
    settle();
    EXPECT_EQ(5, m_double.extractions.load());
    const Json::Value last = events().back()["doc"]["Event"][0]["Data"]["Infos"][0];
    EXPECT_EQ(100, last["Process"].asInt());
    EXPECT_EQ(m_group, std::to_string(last["GroupID"].asUInt()));
    EXPECT_FALSE(last.isMember("Token"));
    // Only unknown groups: nothing to do, and no run starts.
    groups = Json::Value(Json::arrayValue);
    groups.append("999");
    const size_t quiet = events().size();
    Zorvan::Infra::setLastError(kUntouched);
    EXPECT_FALSE(server().groupReAbstract(groups, 7));
    EXPECT_EQ(Server::errNothing, Zorvan::Infra::getLastError());
    settle();
    EXPECT_EQ(5, m_double.extractions.load());
    EXPECT_EQ(quiet, events().size());
}

}  // namespace
}  // namespace facelib_test
