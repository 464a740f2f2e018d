// Pictures that reach the face library from outside: request slices, uploads by "modify",
// downloads by URL and the picture pieces a client reads back. Anything refused stores and
// opens nothing.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/business/facelibrary/test/FaceLibraryTestEnv.h"

namespace facelib_test {
namespace {

using namespace Zorvan::Intelli;

// A local HTTP server on 127.0.0.1 answering every request with the same status and body;
// it notes when each request came.
class HttpServer {
public:
    // The socket is bound and listening before the thread starts and before the constructor
    // returns, so a client may connect to url() at once; its connection waits in the queue until
    // run() accepts it.
    HttpServer(int status, std::string body) : m_status(status), m_body(std::move(body)) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zeroed, so sin_port stays 0 and the system picks a free port. Several servers can then
        // run side by side in one test.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        // getsockname() overwrites addr with the address really bound, which is the only way to
        // learn the chosen port. It has to follow bind().
        socklen_t len = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        ::listen(m_fd, 8);
        m_thread = std::thread([this] { run(); });
    }
    ~HttpServer() {
        // The thread is joined before the descriptor is closed, so run() never polls a closed or
        // reused one.
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    std::string url(const std::string& path = "/p.jpg") const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    // Answers a copy taken under the lock, so a test can walk it while the server thread goes on
    // adding.
    std::vector<std::chrono::steady_clock::time_point> requests() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

private:
    // Serves one connection at a time: accept, read the request's head, note the time, answer,
    // close.
    void run() {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            // The 20 ms timeout bounds how long an idle server takes to see m_stop; a wait without
            // end would hang the join in the destructor.
            if (::poll(&p, 1, 20) <= 0) continue;
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0) continue;
            std::string request;
            char buffer[2048];
            // The blank line ends the request's head. The whole text gathered so far is searched,
            // so an end mark split over two reads is still found. A client that closes or stays
            // silent for 2 seconds ends the loop too, and is still noted and answered.
            while (request.find("\r\n\r\n") == std::string::npos) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 2000) <= 0) break;
                const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<size_t>(n));
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Noted before the answer goes out, so once a client has its answer the request is
                // already counted.
                m_requests.push_back(std::chrono::steady_clock::now());
            }
            // For status 404 and body "no" the head says "HTTP/1.1 404 X" and Content-Length 2, so
            // the client knows where the body ends.
            const std::string head = "HTTP/1.1 " + std::to_string(m_status) +
                                     " X\r\nContent-Length: " + std::to_string(m_body.size()) +
                                     "\r\nConnection: close\r\n\r\n";
            // The client may hang up before the whole body is sent. MSG_NOSIGNAL turns that into a
            // failed send instead of a SIGPIPE that would end the test process.
            const std::string answer = head + m_body;
            ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(c);
        }
    }

    int m_status;
    std::string m_body;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::chrono::steady_clock::time_point> m_requests;
    std::thread m_thread;
};

class Pictures : public FaceLibraryTest {
protected:
    std::string m_group;
    // Run by the download thread as it ends (set by a case before its first download).
    std::function<void()> m_onDownloadLeaving;
    void SetUp() override {
        FaceLibraryTest::SetUp();
        // The hook looks at m_onDownloadLeaving each time it runs, so a case can set it after
        // SetUp(). The check matters because calling an empty std::function throws.
        m_deps.downloadThreadLeaving = [this] {
            if (m_onDownloadLeaving) m_onDownloadLeaving();
        };
        std::string id;
        Json::Value g;
        g["GroupName"] = "staff";
        ASSERT_TRUE(server().createGroup(g, id));
        m_group = id;
    }
    // Counts the regular files lying directly in the group's directory. A missing directory counts
    // as 0, since the directory iterator would throw on it.
    size_t storedPictures() {
        const std::string dir = real("/mnt/appdata/IPCPersonData/" + m_group);
        if (!std::filesystem::exists(dir)) return 0;
        size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            n += e.is_regular_file() ? 1 : 0;
        return n;
    }
    // Sends one person with one slice of data and answers the reply unjudged. Offset and length
    // are 64 bits wide so that a case can send values that overflow.
    Json::Value append(RelayClient& client, uint64_t offset, uint64_t length,
                       const std::string& data, const std::string& url = std::string()) {
        Json::Value params;
        Json::Value person;
        person["GroupID"] = m_group;
        person["Name"] = "p";
        if (!url.empty()) person["picUrl"] = url;
        person["Image"][0]["Offset"] = static_cast<Json::UInt64>(offset);
        person["Image"][0]["Length"] = static_cast<Json::UInt64>(length);
        params["person"].append(person);
        return client.call("multiAppend", params, data);
    }
};

TEST_F(Pictures, refusedSlicesAndPicturesStoreNothing) {
    RelayClient client(socketPath());
    const std::string picture = jpeg(64, 64);
    const uint32_t limit = server().maxPicSize();
    std::string big = jpeg(64, 64);
    big.resize(limit + 1, '\0');  // a valid head, one byte over the limit
    std::string atLimit = jpeg(64, 64);
    atLimit.resize(limit, '\0');
    // In the overflowing case the offset is 2^64 - 5. Adding the length 10 wraps round to 5, which
    // lies inside the data, so a check on the plain sum would let it pass.
    const struct {
        const char* what;
        uint64_t offset;
        uint64_t length;
        std::string data;
        bool stored;
    } cases[] = {
        {"slice past the data", 10, picture.size(), picture, false},
        {"slice offset overflowing", ~0ull - 4, 10, picture, false},
        {"not a JPEG", 0, 64, std::string(64, 'j'), false},
        {"a JPEG cut in half", 0, picture.size() / 2, picture, false},
        {"one byte over the limit", 0, big.size(), big, false},
        {"exactly the limit", 0, atLimit.size(), atLimit, true},
    };
    // The running total over all cases. Only the last one raises it to 1, so a file or row left
    // behind by a refused case shows at that case.
    size_t expected = 0;
    for (const auto& c : cases) {
        Json::Value answer = append(client, c.offset, c.length, c.data);
        EXPECT_EQ(c.stored, answer["result"].asBool()) << c.what << compact(answer);
        settle();
        expected += c.stored ? 1 : 0;
        EXPECT_EQ(expected, storedPictures()) << c.what;
        EXPECT_EQ(std::to_string(expected), scalar("select count(*) from FaceInfoTable")) << c.what;
    }
}

TEST_F(Pictures, piecesOnlyFromRegularJpegsInsideThePictureRoot) {
    RelayClient client(socketPath());
    const std::string picture = jpeg(64, 64);
    ASSERT_TRUE(append(client, 0, picture.size(), picture)["result"].asBool());
    settle();
    const std::string stored = scalar("select ImagePath from FaceInfoTable");
    writeFile("/mnt/appdata/secret.jpg", "secret");
    writeFile("/mnt/appdata/IPCPersonData/" + m_group + "/note.png", "png");
    // The link has a proper name and lies inside the picture root; only its target is outside. A
    // check of the path's text alone would accept it.
    std::filesystem::create_symlink(real("/mnt/appdata/secret.jpg"),
                                    real("/mnt/appdata/IPCPersonData/" + m_group + "/link.jpg"));
    const std::string root = "/mnt/appdata/IPCPersonData/";
    // A file past the picture limit (150 KiB here) is no picture of the library.
    writeFile(root + m_group + "/big.jpg", std::string(150 * 1024 + 1, 'b'));
    // These bytes are no JPEG, yet the piece is expected to be served: reading back goes by place,
    // name and size, not by content.
    writeFile(root + m_group + "/limit.jpg", std::string(150 * 1024, 'l'));
    const struct {
        std::string name;
        uint32_t offset;
        uint32_t need;
        bool ok;
        // The error expected of a refused row that names none; the oversized file has a code of
        // its own.
        int error = 0x11340008;
    } cases[] = {
        {root + m_group + "/big.jpg", 0, 10, false, 0x1134000C},
        {root + m_group + "/limit.jpg", 0, 10, true},  // exactly the limit: still a picture
        {stored, 0, 1u << 20, true},  // more than the picture limit asked: the whole file
        {stored, static_cast<uint32_t>(picture.size()) + 1, 10, false},
        {stored, static_cast<uint32_t>(picture.size()), 10, true},
        {root + m_group + "/../../secret.jpg", 0, 10, false},
        {root + m_group + "/link.jpg", 0, 10, false},
        {root + m_group + "/note.png", 0, 10, false},
        {"/mnt/appdata/secret.jpg", 0, 10, false},
        {stored, 0, 100, true},
    };
    for (const auto& c : cases) {
        Json::Value params;
        params["fileName"] = c.name;
        params["offset"] = c.offset;
        params["needLength"] = c.need;
        Json::Value answer = client.call("downloadPiece", params);
        EXPECT_EQ(c.ok, answer["result"].asBool()) << c.name << " " << c.offset;
        if (c.ok && c.offset == 0 && c.need > picture.size()) {
            EXPECT_EQ(answer["reply"]["packetLength"], answer["reply"]["fileLength"]) << answer;
            EXPECT_EQ(answer["reply"]["packetLength"].asUInt64(), picture.size()) << answer;
        }
        // limit.jpg is left out here because its size is not that of the uploaded picture.
        if (c.ok && c.name == stored) {
            // The piece is what was asked for, cut at the end of the file.
            const uint64_t rest = picture.size() - c.offset;
            // At an offset equal to the file's size the rest is 0, so the request succeeds with an
            // empty piece; one byte further on is refused.
            EXPECT_EQ(answer["reply"]["packetLength"].asUInt64(), std::min<uint64_t>(c.need, rest))
                << c.offset << " " << c.need;
        }
        if (!c.ok) {
            EXPECT_EQ(c.error, answer["reply"]["AppExtraInfos"]["errorcode"].asInt()) << c.name;
            EXPECT_FALSE(answer.isMember("data"));
        }
    }
}

TEST_F(Pictures, modifyWritesTheNewPictureBeforeTheOldGoes) {
    RelayClient client(socketPath());
    // The two pictures differ in width and in the last argument, so comparing the stored bytes
    // with the second one tells which was kept.
    const std::string first = jpeg(64, 64, 1), second = jpeg(80, 64, 2);
    Json::Value answer = append(client, 0, first.size(), first);
    ASSERT_TRUE(answer["result"].asBool());
    settle();
    const std::string uid = std::to_string(answer["reply"]["UID"][0].asUInt());
    const std::string before = scalar("select ImagePath from FaceInfoTable");
    Json::Value params;
    params["person"]["UID"] = uid;
    params["person"]["GroupID"] = m_group;
    params["person"]["Name"] = "renamed";
    // A non-JPEG upload changes nothing.
    answer = client.call("modify", params, "not a picture");
    EXPECT_FALSE(answer["result"].asBool());
    EXPECT_EQ(before, scalar("select ImagePath from FaceInfoTable"));
    EXPECT_TRUE(std::filesystem::exists(real(before)));
    answer = client.call("modify", params, second);
    ASSERT_TRUE(answer["result"].asBool()) << compact(answer);
    settle();
    const std::string after = scalar("select ImagePath from FaceInfoTable");
    // The new picture gets a path of its own, so writing it cannot overwrite the old file.
    EXPECT_NE(before, after);
    EXPECT_FALSE(std::filesystem::exists(real(before)));
    EXPECT_EQ(second, readFile(after));
    EXPECT_EQ("renamed", scalar("select Name from FaceLikeInfoTable"));
    // One file is left in all: the old one is gone and the refused upload left nothing behind.
    EXPECT_EQ(1u, storedPictures());
}

TEST_F(Pictures, downloadsTakePlainHttpWithinTheLimitAndGiveUpOtherwise) {
    const std::string picture = jpeg(64, 64, 3);
    HttpServer good(200, picture);
    HttpServer missing(404, "no");
    HttpServer oversized(200, std::string(server().maxPicSize() + 100, 'x'));
    RelayClient client(socketPath());
    const struct {
        std::string url;
        bool downloaded;
    } cases[] = {{good.url(), true},
                 {missing.url(), false},
                 {oversized.url(), false},
                 {"https://127.0.0.1:1/p.jpg", false},
                 {"ftp://127.0.0.1:1/p.jpg", false}};
    for (const auto& c : cases) {
        // The slice is empty and the picture is named by URL only. The request succeeds even for
        // URLs that fail later, because the download is not part of the answer.
        Json::Value answer = append(client, 0, 0, std::string(), c.url);
        ASSERT_TRUE(answer["result"].asBool()) << c.url << compact(answer);
    }
    ASSERT_TRUE(waitFor([&] { return server().workersIdle(); }, 30000));
    // All five persons were accepted, but only the one with the good URL may have a picture path.
    EXPECT_EQ("1", scalar("select count(*) from FaceInfoTable where ImagePath<>''"));
    EXPECT_EQ(picture, readFile(scalar("select ImagePath from FaceInfoTable where ImagePath<>''")));
    // The downloaded picture goes on to the extraction: its person gets a feature.
    EXPECT_EQ("1", scalar("select count(*) from FeatureValueTable where FeatureStat=2"));
    EXPECT_EQ(scalar("select FaceId from FaceInfoTable where ImagePath<>''"),
              scalar("select ObjectId from FeatureValueTable where FeatureStat=2"));
    EXPECT_EQ(1u, good.requests().size());
    const auto tries = missing.requests();
    ASSERT_EQ(3u, tries.size());
    // Three tries give two gaps. Only a lower bound is checked, so a slow machine cannot fail the
    // test.
    for (size_t i = 1; i < tries.size(); ++i)
        EXPECT_GE(
            std::chrono::duration_cast<std::chrono::milliseconds>(tries[i] - tries[i - 1]).count(),
            190);
    // A body over the limit is tried three times, just as the 404 is.
    EXPECT_EQ(3u, oversized.requests().size());
    EXPECT_EQ(1u, storedPictures());
}

// A person whose picture is to be downloaded, added while the download thread, having found
// nothing left, is on its way out, still gets its picture.
TEST_F(Pictures, aDownloadAskedForWhileTheThreadEndsIsMade) {
    const std::string picture = jpeg(64, 64, 5);
    HttpServer good(200, picture);
    std::atomic<bool> held{false}, reached{false};
    m_onDownloadLeaving = [&] {
        // Only the first ending of the thread is held up; exchange() answers false once and true
        // from then on.
        if (held.exchange(true)) return;
        // Tells the test that the thread is now inside the hook, so the second person is added at
        // exactly that moment.
        reached = true;
        // Keeps the thread in the hook until the second person's row is in the table, which makes
        // the overlap certain rather than a matter of timing.
        waitFor([&] { return scalar("select count(*) from FaceInfoTable") == "2"; });
    };
    RelayClient client(socketPath());
    ASSERT_TRUE(append(client, 0, 0, std::string(), good.url())["result"].asBool());
    ASSERT_TRUE(waitFor([&] { return reached.load(); }));
    ASSERT_TRUE(append(client, 0, 0, std::string(), good.url())["result"].asBool());
    EXPECT_TRUE(waitFor(
        [&] { return scalar("select count(*) from FaceInfoTable where ImagePath<>''") == "2"; }));
    settle();
    // The hook refers to locals of this test, which end before the fixture does, so it must not
    // stay set.
    m_onDownloadLeaving = nullptr;
}

}  // namespace
}  // namespace facelib_test
