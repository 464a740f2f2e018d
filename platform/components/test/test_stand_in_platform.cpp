#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/components/DevInfoMgr.h"
#include "platform/components/ExtConfigMgr.h"
#include "platform/components/PdService.h"
#include "platform/components/PlatformInterfaces.h"
#include "platform/components/RpcServerRelay.h"
#include "platform/components/StandInPlatform.h"
#include "platform/components/test/RelaySocket.h"
#include "platform/path/TestRoot.h"

using kv::platform::CRpcServerRelay;

namespace {

// The registry's component of interface T, as the program looks it up.
template <class T>
Zorvan::Component::TComPtr<T> component() {
    // The class id and server info are the same for each lookup, so the interface type alone
    // selects the component.
    return Zorvan::Component::getComponentInstance<T>(Zorvan::Component::ClassID::local,
                                                      Zorvan::Component::ServerInfo::none);
}

// The parser's status is dropped, so a text that does not parse is noticed only by the checks on
// the value's members.
Json::Value parse(const std::string& text) {
    Json::Value v;
    Json::Reader().parse(text, v);
    return v;
}

// Hands its arguments back in the reply, so a test can see what the relay passed on. It accepts a
// request by the mere presence of "ok", whatever its value, and without that member it refuses.
bool echo(int channel, const std::string& service, const std::string& method,
          const Json::Value& request, const BPTool::CBinaryData& data, Json::Value& reply,
          BPTool::CBinaryData& replyData) {
    reply["channel"] = channel;
    reply["call"] = service + "." + method;
    reply["params"] = request;
    reply["bytes"] = static_cast<unsigned>(data.len());
    // Static, so the bytes outlive the call however the binary data holds them.
    static const uint8_t answer[] = {1, 2, 3};
    replyData.setData(answer, sizeof answer, BPTool::CBinaryData::Release());
    return request.isMember("ok");
}

// Reads one byte at a time so that nothing after the newline is consumed: a second answer already
// waiting in the socket stays there for the next call. At end of stream or on an error it returns
// what it has, possibly an empty string.
std::string readLine(int fd) {
    std::string line;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

}  // namespace

TEST(Platform_Relay, requestsAndAnswersOverTheSocket) {
    kv::test::ScopedCameraRoot root;
    CRpcServerRelay relay;
    EXPECT_TRUE(relay.setFunctionProc("svc", "echo", echo));
    EXPECT_FALSE(relay.setFunctionProc("svc", "echo", echo));  // one handler per pair
    EXPECT_FALSE(relay.setFunctionProc("svc", "empty", BPTool::TFunction()));
    std::string path = root.path() + "/rpc.sock";
    ASSERT_TRUE(relay.listen(path));

    int fd = kv::test::connectToRelay(path);
    ASSERT_GE(fd, 0);
    // Two requests in one write, answered in order on the same connection.
    std::string requests =
        R"({"service":"svc","method":"echo","channel":2,"params":{"ok":1},"data":"AAEC"})"
        "\n"
        R"({"service":"svc","method":"nothing"})"
        "\n";
    // Comparing the full length makes a short write fail here rather than as a puzzling answer
    // later.
    ASSERT_EQ(::write(fd, requests.data(), requests.size()), static_cast<ssize_t>(requests.size()));
    Json::Value first = parse(readLine(fd));
    Json::Value second = parse(readLine(fd));
    ::close(fd);
    // "AAEC" is base64 for the bytes 0, 1, 2, so the handler counts 3. Its own answer 1, 2, 3
    // comes back as "AQID".
    EXPECT_TRUE(first["result"].asBool());
    EXPECT_EQ(first["reply"]["channel"].asInt(), 2);
    EXPECT_EQ(first["reply"]["call"].asString(), "svc.echo");
    EXPECT_EQ(first["reply"]["bytes"].asUInt(), 3u);
    EXPECT_EQ(first["data"].asString(), "AQID");
    EXPECT_FALSE(second["result"].asBool());
    EXPECT_TRUE(second.isMember("error"));

    // A false result alone is an answer from the handler. The "error" member marks a request that
    // failed in the relay: no method, data that is not base64, an array in place of an object, or
    // an empty line.
    struct Case {
        const char* line;
        bool result;
        bool error;
    } cases[] = {
        {R"({"service":"svc","method":"echo"})", false, false},  // the handler's own refusal
        {R"({"service":"svc","method":"echo","params":{"ok":true}})", true, false},
        {R"({"service":"svc"})", false, true},
        {R"({"service":"svc","method":"echo","data":"***"})", false, true},
        {"[1,2]", false, true},
        {"", false, true},
    };
    for (const Case& c : cases) {
        Json::Value a = parse(relay.call(c.line));
        EXPECT_EQ(a["result"].asBool(), c.result) << c.line;
        EXPECT_EQ(a.isMember("error"), c.error) << c.line;
    }
    relay.setFunctionProc(
        "svc", "throws",
        [](int, const std::string&, const std::string&, const Json::Value& request,
           const BPTool::CBinaryData&, Json::Value&, BPTool::CBinaryData&) {
            return request["no"]["such"].asBool();  // throws on a non-object "no"
        });
    // The exception must not leave call(): it becomes an answer with a false result and an error,
    // like a request that could not be delivered.
    Json::Value failed =
        parse(relay.call(R"({"service":"svc","method":"throws","params":{"no":1}})"));
    EXPECT_FALSE(failed["result"].asBool());
    EXPECT_TRUE(failed.isMember("error"));
    EXPECT_TRUE(relay.removeFunctionProc("svc", "echo"));
    EXPECT_FALSE(relay.removeFunctionProc("svc", "echo"));
    // After the close nobody accepts on the path any more, so a new connection fails.
    relay.close();
    EXPECT_LT(kv::test::connectToRelay(path), 0);
}

// A business removes its handler in its destructor: the removal must not return while the
// handler still runs on the relay's thread, or the handler goes on in a business that is gone.
TEST(Platform_Relay, removalWaitsForTheCallsInProgress) {
    CRpcServerRelay relay;
    // The handler sets inside when it starts, waits for release, and sets finished as its last
    // step before the reply. The removal can thus tell whether it returned before the handler was
    // through.
    std::atomic<bool> inside{false}, release{false}, finished{false};
    ASSERT_TRUE(relay.setFunctionProc(
        "svc", "slow",
        [&](int, const std::string&, const std::string&, const Json::Value&,
            const BPTool::CBinaryData&, Json::Value& reply, BPTool::CBinaryData&) {
            inside = true;
            // The loop is bounded, 10000 sleeps of at least 1 ms, so a test that fails before
            // setting release still comes to an end.
            for (int i = 0; i < 10000 && !release; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            finished = true;
            reply["done"] = true;
            return true;
        }));
    // A handler that removes handlers, its own among them, does not wait for itself.
    ASSERT_TRUE(relay.setFunctionProc(
        "svc", "self",
        [&](int, const std::string&, const std::string&, const Json::Value&,
            const BPTool::CBinaryData&, Json::Value&,
            BPTool::CBinaryData&) { return relay.removeFunctionProc("svc", "self"); }));
    // A true result means that the removal succeeded from inside the handler it removes. If it
    // waited for the calls in progress without leaving out its own, this call would never return.
    EXPECT_NE(relay.call(R"({"service":"svc","method":"self"})").find("\"result\":true"),
              std::string::npos);

    auto answer = std::async(std::launch::async,
                             [&] { return relay.call(R"({"service":"svc","method":"slow"})"); });
    // The handler has to be running before the removal starts. Otherwise the removal could come
    // first, find no call in progress and return at once, and the wait would not be tested.
    for (int i = 0; i < 10000 && !inside; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(inside);
    // Reads finished right after the removal returns, so a removal that succeeds too early still
    // gives false.
    auto removal = std::async(std::launch::async, [&] {
        bool removed = relay.removeFunctionProc("svc", "slow");
        return removed && finished.load();
    });
    // The timeout is the wanted outcome: the handler is held until release is set, so the removal
    // must still be blocked after 50 ms.
    EXPECT_EQ(removal.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    release = true;
    EXPECT_TRUE(removal.get());
    // The call that was in progress still delivers its reply although its handler is being
    // removed.
    EXPECT_NE(answer.get().find("\"done\":true"), std::string::npos);
    EXPECT_FALSE(relay.removeFunctionProc("svc", "slow"));
}

// Lengths 0 to 4 cover each remainder of a division by 3, and so each amount of padding: one byte
// gives two '=' signs, two give one, three give none. The last text has an explicit length because
// it starts with a zero byte, which would otherwise end it.
TEST(Platform_Relay, base64RoundTrip) {
    for (const std::string& text :
         std::vector<std::string>{"", "a", "ab", "abc", "abcd", std::string("\0\xff\x10", 3)}) {
        std::string encoded =
            kv::platform::base64Encode(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        std::string decoded;
        ASSERT_TRUE(kv::platform::base64Decode(encoded, decoded)) << encoded;
        EXPECT_EQ(decoded, text);
    }
    std::string out;
    // Three characters are no whole group of four, and in the second text the padding stands
    // before further characters.
    EXPECT_FALSE(kv::platform::base64Decode("abc", out));
    EXPECT_FALSE(kv::platform::base64Decode("a=bc", out));
}

TEST(Platform_Components, configurationComponentServesBothForms) {
    kv::test::ScopedCameraRoot root;
    kv::platform::resetStandInPlatform();
    std::string dir = root.path() + "/scenario";
    std::filesystem::create_directories(dir);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // library is initialised.
    std::ofstream(dir + "/platform.json")
        << R"({"configs": {"Encode": {"Fps": 25}}, "missingComponents": ["IRPCServerRelay"], "videoChannels": 2,
               "productDefinition": {"IntelliTracker": {"Support": true}}})";
    initBCPClientComponentLibrary();
    initIntelliAppDevInfo("x");

    // Two interfaces share the name IExtConfigMgr in different namespaces. Both are looked up
    // because they must serve the same values: what is pushed below is read back through each of
    // them.
    auto registryForm = component<Zorvan::AppIntelli::IExtConfigMgr>();
    ASSERT_TRUE(registryForm);
    auto toolForm = component<Zorvan::Intelli::IExtConfigMgr>();
    ASSERT_TRUE(toolForm);
    std::shared_ptr<Json::Value> value;
    ASSERT_TRUE(registryForm->get("Encode", value));
    EXPECT_EQ((*value)["Fps"].asInt(), 25);
    EXPECT_FALSE(registryForm->get("Missing", value));

    // Keeps the number of calls and the last value apart, so a callback that did not come differs
    // from one with the wrong document.
    struct Listener {
        int calls = 0;
        int fps = 0;
        void onChange(const char*, const std::shared_ptr<Json::Value>& v) {
            ++calls;
            fps = (*v)["Fps"].asInt();
        }
    } listener;
    Zorvan::AppIntelli::IExtConfigMgr::Proc proc(&Listener::onChange, &listener);
    // attach and detach answer 0 for success, while get answers true.
    EXPECT_EQ(registryForm->attach("Encode", proc, &listener), 0);
    EXPECT_EQ(kv::platform::configObservers("Encode"), 1u);
    // The listener's count is checked with no wait, so the test relies on pushConfig calling its
    // observers before it returns.
    kv::platform::pushConfig("Encode", parse(R"({"Fps": 30})"));
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(listener.fps, 30);
    EXPECT_EQ(registryForm->detach("Encode", proc, &listener), 0);
    EXPECT_EQ(kv::platform::configObservers("Encode"), 0u) << "the registration is gone";
    // A push without observers still replaces the stored value: the listener stays at 1 call, but
    // get now answers 31.
    kv::platform::pushConfig("Encode", parse(R"({"Fps": 31})"));
    EXPECT_EQ(listener.calls, 1);
    ASSERT_TRUE(registryForm->get("Encode", value));
    EXPECT_EQ((*value)["Fps"].asInt(), 31);
    std::shared_ptr<Json::Value> stored;
    ASSERT_TRUE(toolForm->get("Encode", stored));
    EXPECT_EQ((*stored)["Fps"].asInt(), 31);

    auto devInfo = component<Zorvan::Intelli::IDevInfoMgr>();
    ASSERT_TRUE(devInfo);
    EXPECT_EQ(devInfo->getVideoChannelCount(), 2);
    auto pd = component<Zorvan::Intelli::IPdService>();
    ASSERT_TRUE(pd);
    Json::Value reply;
    ASSERT_TRUE(pd->getProductDefinition("IntelliTracker", reply));
    EXPECT_TRUE(reply["Result"].asBool());
    EXPECT_TRUE(reply["PdValue"]["Support"].asBool());
    // The call succeeds for an unknown name too. Whether there is a definition is told by "Result"
    // in the reply, so a caller has to check both.
    ASSERT_TRUE(pd->getProductDefinition("Nothing", reply));
    EXPECT_FALSE(reply["Result"].asBool());
    auto client = Zorvan::Component::getComponentInstance<Zorvan::BCP_CLIENT::IBCPClient>(
        Zorvan::Component::ClassID::local, Zorvan::Component::ServerInfo::none);
    ASSERT_TRUE(client);
    client->announce("App", 0, R"({"LimitCondition":null})");
    std::ifstream out(dir + "/out/platform.jsonl");
    std::string line;
    Json::Value announce;
    // The output holds one JSON document per line. Lines for other events are skipped, and the
    // last announce wins.
    while (std::getline(out, line))
        if (parse(line)["event"].asString() == "announce") announce = parse(line);
    EXPECT_EQ(announce["app"].asString(), "App");
    EXPECT_TRUE(announce["runup"]["LimitCondition"].isNull());
}

// An owner with two procedures on one name detaches the one it names: the other is still called.
TEST(Platform_Components, detachRemovesOnlyTheNamedProcedureOfItsOwner) {
    kv::test::ScopedCameraRoot root;
    kv::platform::resetStandInPlatform();
    std::filesystem::create_directories(root.path() + "/scenario");
    std::ofstream(root.path() + "/scenario/platform.json") << R"({"configs": {"Encode": {}}})";
    initBCPClientComponentLibrary();
    auto manager = component<Zorvan::AppIntelli::IExtConfigMgr>();
    ASSERT_TRUE(manager);
    // Both procedures belong to one object, so the owner pointer alone cannot tell them apart.
    struct Owner {
        int first = 0, second = 0;
        void onFirst(const char*, const std::shared_ptr<Json::Value>&) { ++first; }
        void onSecond(const char*, const std::shared_ptr<Json::Value>&) { ++second; }
    } owner;
    Zorvan::AppIntelli::IExtConfigMgr::Proc first(&Owner::onFirst, &owner);
    Zorvan::AppIntelli::IExtConfigMgr::Proc second(&Owner::onSecond, &owner);
    ASSERT_EQ(manager->attach("Encode", first, &owner), 0);
    ASSERT_EQ(manager->attach("Encode", second, &owner), 0);
    // Names the procedure attached last. A detach that went by the owner alone could take the
    // first one instead, or both, and the counts after the push would show it.
    EXPECT_EQ(manager->detach("Encode", second, &owner), 0);
    kv::platform::pushConfig("Encode", parse(R"({"Fps": 5})"));
    EXPECT_EQ(owner.first, 1);
    EXPECT_EQ(owner.second, 0);
    EXPECT_EQ(manager->detach("Encode", first, &owner), 0);
}

TEST(Platform_Components, eventFramesAndSnapshotsLandInTheOutputFolder) {
    kv::test::ScopedCameraRoot root;
    kv::platform::resetStandInPlatform();
    std::string dir = root.path() + "/scenario";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/platform.json") << R"({"missingComponents": ["IRPCServerRelay"]})";
    initBCPClientComponentLibrary();
    using namespace Zorvan::AppIntelli;
    auto frames = Zorvan::Component::getComponentInstance<IEventFrameMgr>(
        Zorvan::Component::ClassID::local, Zorvan::Component::ServerInfo::none);
    auto snaps = Zorvan::Component::getComponentInstance<ISnapService>(
        Zorvan::Component::ClassID::local, Zorvan::Component::ServerInfo::none);
    ASSERT_TRUE(frames);
    ASSERT_TRUE(snaps);
    frames->event(1, parse(R"({"Event":[{"Code":"CrossLineDetection"}],"Rule":[]})"));
    frames->frameEvents(1, parse(R"({"Event":[]})"));

    // Collects the group id of each result, so a missing or repeated result shows in the vector's
    // length.
    struct Results {
        std::vector<unsigned> groups;
        void onResult(const Json::Value& r) { groups.push_back(r["Data"]["GroupID"].asUInt()); }
    } results;
    ISnapService::ResultProc proc(&Results::onResult, &results);
    EXPECT_TRUE(snaps->attachResultProc(proc));
    std::vector<BPTool::CBinaryData> pictures;
    static const uint8_t jpeg[] = {0xff, 0xd8, 0xff, 0xd9};
    static const uint8_t record[] = {0xff, 0xfe, 0x00, 0x01, 0x02};  // a record, no picture
    // The record goes first on purpose: the number in a file name is the position in this list,
    // counted over both kinds. Position 0 becomes snap_1_0.bin and position 1 snap_1_1.jpg.
    pictures.emplace_back(record, sizeof record);
    pictures.emplace_back(jpeg, sizeof jpeg);
    EXPECT_TRUE(snaps->sendSnap(parse(R"({"TaskInfo":{"GroupID":12}})"), pictures));
    // The result has to have arrived when sendSnap returns, as nothing waits for it here.
    EXPECT_EQ(results.groups, std::vector<unsigned>{12});
    EXPECT_TRUE(snaps->detachResultProc(proc));
    EXPECT_FALSE(snaps->detachResultProc(proc));

    std::ifstream events(dir + "/out/events.jsonl");
    std::string line;
    // The event was sent before the frame events, so it is the first line of the file.
    ASSERT_TRUE(std::getline(events, line));
    EXPECT_EQ(parse(line)["doc"]["Event"][0]["Code"].asString(), "CrossLineDetection");
    std::ifstream picture(dir + "/out/snap_1_1.jpg", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being read as the declaration
    // of a function.
    std::string bytes((std::istreambuf_iterator<char>(picture)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.size(), sizeof jpeg);
    // What is no picture lands beside the pictures under its own name.
    std::ifstream snapshots(dir + "/out/snapshots.jsonl");
    ASSERT_TRUE(std::getline(snapshots, line));
    const Json::Value snapshot = parse(line);
    EXPECT_EQ(snapshot["pictures"], parse(R"(["snap_1_1.jpg"])"));
    EXPECT_EQ(snapshot["attachments"], parse(R"(["snap_1_0.bin"])"));
    // The attachment is stored whole, all 5 bytes of the record.
    EXPECT_EQ(std::filesystem::file_size(dir + "/out/snap_1_0.bin"), sizeof record);
}
