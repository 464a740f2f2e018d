// scenarios/people-counting on the real program with the stereo people-counting stand-in: four
// walkers go through the doorway's counting line (three in, one out). The counting line raises
// its threshold events as the counts reach them, the scene puts its counts into the stream as
// data frames, the statistics server's minute pass writes the counts into its hour and one-minute
// rows, and its request service answers a search with them.
#include <ctime>
#include <map>

#include "camera/test/ScenarioRequest.h"
#include "camera/test/ScenarioRun.h"

namespace {

using namespace kv::e2e;

const uint32_t kFrames = 300;
const int kLineX = 4096;     // the counting line, on the 0..8191 grid
const uint32_t kWindow = 6;  // frames an event may follow the truth's crossing
const char* const kHourDb = "mnt/appdata/Database/intelli.db";
const char* const kMinuteDb = "mnt/appdata/Database/intelli_1Min.db";

struct Passage {
    uint32_t frame;
    bool entering;  // left to right
};

// Every moment a walker's centre goes through the line, in frame order.
std::vector<Passage> truthPassages(const ScenarioRun& s) {
    std::vector<Passage> out;
    std::map<int, int> side;  // object index -> -1 left of the line, 1 right of it
    for (const Json::Value& line : s.truth(0))
        for (const Json::Value& o : line["objects"]) {
            const Json::Value& g = o["grid"];
            const int x = (g[0].asInt() + g[2].asInt()) / 2;
            const int now = x < kLineX ? -1 : 1;
            auto it = side.find(o["index"].asInt());
            if (it != side.end() && it->second != now)
                out.push_back({line["seq"].asUInt(), now > 0});
            side[o["index"].asInt()] = now;
        }
    return out;
}

// The threshold events the rule's "Config" asks for, as the truth's passages reach them.
std::vector<std::pair<std::string, uint32_t>> expectedEvents(const std::vector<Passage>& passages,
                                                             const Json::Value& config) {
    std::vector<std::pair<std::string, uint32_t>> out;
    int in = 0, outCount = 0;
    for (const Passage& p : passages) {
        const int inside0 = std::max(in - outCount, 0);
        (p.entering ? in : outCount) += 1;
        const int inside1 = std::max(in - outCount, 0);
        const struct {
            const char* key;
            const char* type;
            int before, after;
        } checks[3] = {{"EnterThreshold", "EnterOver", in - (p.entering ? 1 : 0), in},
                       {"ExitThreshold", "ExitOver", outCount - (p.entering ? 0 : 1), outCount},
                       {"InsideThreshold", "InsideOver", inside0, inside1}};
        for (const auto& c : checks) {
            const int t = config[c.key].asInt();
            if (t != 0 && c.before < t && c.after >= t) out.push_back({c.type, p.frame});
        }
    }
    return out;
}

std::string timeText(time_t t) {
    char buf[32];
    std::tm tm{};
    localtime_r(&t, &tm);
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// The counts of the period rows, or (`section`) of the time-section row, whose begin is 0.
bool sums(const ScenarioRun& s, const char* db, int& in, int& out, std::string& error,
          bool section = false) {
    std::vector<Json::Value> rows;
    if (!queryRows(s, db,
                   std::string("SELECT total(PeopleIn) AS i, total(PeopleOut) AS o FROM "
                               "PeopleHourStat WHERE BeginTime ") +
                       (section ? "= 0" : "> 0"),
                   rows, error) ||
        rows.size() != 1)
        return false;
    in = rows[0]["i"].asInt();
    out = rows[0]["o"].asInt();
    return true;
}

// The entered and exited counts of area 1 of preset 0 in the scene's statistics packet (type 13,
// its length, then blocks {preset, 0, type, 0, length} of 8-byte items {area, kind, 0, value}):
// kinds 1 and 2 of the counting block (type 16). False when the packet is not so made.
bool frameCounts(const std::string& p, int& in, int& out) {
    in = out = -1;
    if (frameField(p, 0, 2) != 13 || frameField(p, 4, 4) != p.size()) return false;
    for (size_t at = 8; at < p.size();) {
        const size_t length = frameField(p, at + 6, 2);
        if (length < 8 || at + length > p.size()) return false;
        for (size_t item = at + 8; frameField(p, at + 2, 2) == 16 && item + 8 <= at + length;
             item += 8)
            if (static_cast<uint8_t>(p[at]) == 0 && static_cast<uint8_t>(p[item]) == 1) {
                const int kind = static_cast<uint8_t>(p[item + 1]);
                if (kind == 1) in = static_cast<int>(frameField(p, item + 4, 4));
                if (kind == 2) out = static_cast<int>(frameField(p, item + 4, 4));
            }
        at += length;
    }
    return in >= 0 && out >= 0;
}

TEST(Scenario, peopleCounting) {
    ScenarioRun s("people-counting");
    // The statistics server writes its rows once a minute: the run lasts until the counts are
    // there, and the request service is asked while the program still runs.
    int wantIn = 0, wantOut = 0;
    Json::Value found;
    std::string requestError;
    auto counted = [&] {
        int in = 0, out = 0;
        std::string error;
        if (!sums(s, kHourDb, in, out, error) || in + out == 0) return false;
        if (!sums(s, kHourDb, in, out, error, true) || in + out == 0) return false;
        const time_t now = std::time(nullptr);
        Json::Value condition;
        condition["StartTime"] = timeText(now - 7200);
        condition["EndTime"] = timeText(now + 3600);
        condition["Granularity"] = "Hour";
        Json::Value params, answer;
        params["condition"] = condition;
        if (!scenarioRequest(s, "videoStatServer", "startFind", params, answer, requestError))
            return true;
        Json::Value page;
        page["token"] = answer["reply"]["token"];
        page["count"] = answer["reply"]["totalCount"];
        scenarioRequest(s, "videoStatServer", "doFind", page, found, requestError);
        return true;
    };
    ASSERT_TRUE(s.play(kFrames, ScenarioRun::kPlayLimit, counted)) << s.error();
    expectRunChecks(s, kFrames);

    const std::vector<Passage> passages = truthPassages(s);
    for (const Passage& p : passages) (p.entering ? wantIn : wantOut) += 1;
    ASSERT_EQ(wantIn, 3);
    ASSERT_EQ(wantOut, 1);

    // The counting line's threshold events, each soon after the passage that reached it.
    const Json::Value config = s.platform()["businesses"][0]["config"]["Rule"][0]["Config"];
    const auto expected = expectedEvents(passages, config);
    ASSERT_EQ(expected.size(), 3u);
    std::vector<SeenEvent> seen;
    for (const SeenEvent& e : seenEvents(s.run()))
        if (e.code == "NumberStat") seen.push_back(e);
    ASSERT_EQ(seen.size(), expected.size()) << describe(seenEvents(s.run()));
    for (size_t i = 0; i < seen.size(); ++i) {
        const SeenEvent& e = seen[i];
        EXPECT_EQ(e.action, "Start");
        EXPECT_EQ(e.rule, "doorway");
        EXPECT_EQ(e.data["Type"].asString(), expected[i].first) << describe({e});
        EXPECT_GE(e.frame, expected[i].second) << describe({e});
        EXPECT_LE(e.frame, expected[i].second + kWindow) << describe({e});
    }
    EXPECT_EQ(seen.back().data["EnteredNumber"].asInt(), wantIn);
    EXPECT_EQ(seen.back().data["ExitedNumber"].asInt(), wantOut);

    // The scene's counting data in the stream: numbered frames whose counts only grow, up to the
    // run's.
    std::vector<DataFrame> frames;
    ASSERT_TRUE(insertedDataFrames(s, frames));
    ASSERT_FALSE(frames.empty()) << "no data frame left the camera";
    int lastIn = 0, lastOut = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].sequence, i);
        EXPECT_EQ(frames[i].channel, 0);
        int in = -1, out = -1;
        ASSERT_TRUE(frameCounts(frames[i].payload, in, out)) << "frame " << i;
        EXPECT_GE(in, lastIn) << "frame " << i;
        EXPECT_GE(out, lastOut) << "frame " << i;
        lastIn = in, lastOut = out;
    }
    EXPECT_EQ(lastIn, wantIn);
    EXPECT_EQ(lastOut, wantOut);

    // The hour rows and the one-minute rows hold the same counts.
    EXPECT_TRUE(s.reached()) << "no counts in the hour rows within the run";
    for (const char* db : {kHourDb, kMinuteDb}) {
        int in = -1, out = -1;
        std::string error;
        ASSERT_TRUE(sums(s, db, in, out, error)) << db << ": " << error;
        EXPECT_EQ(in, wantIn) << db;
        EXPECT_EQ(out, wantOut) << db;
    }

    // The channel's time-section row holds the counts since the section began: the run's.
    {
        int in = -1, out = -1;
        std::string error;
        ASSERT_TRUE(sums(s, kHourDb, in, out, error, true)) << error;
        EXPECT_EQ(in, wantIn) << "time section";
        EXPECT_EQ(out, wantOut) << "time section";
    }

    // The search over the hours around the run finds them.
    ASSERT_TRUE(requestError.empty()) << requestError;
    ASSERT_TRUE(found["result"].asBool()) << found.toStyledString();
    ASSERT_GE(found["reply"]["info"].size(), 3u) << "three hours searched";
    int in = 0, out = 0;
    for (const Json::Value& item : found["reply"]["info"]) {
        EXPECT_EQ(item["RuleName"].asString(), "NumberStat");
        in += item["EnteredSubtotal"].asInt();
        out += item["ExitedSubtotal"].asInt();
    }
    EXPECT_EQ(in, wantIn) << found.toStyledString();
    EXPECT_EQ(out, wantOut) << found.toStyledString();
}

}  // namespace
