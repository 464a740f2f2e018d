// A camera of its own for each plate-list case: a private root with a scenario (product items,
// configurations), the stand-in platform's components and the request relay's socket, the
// database components, and helpers that drive the record services as an outside client does.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "app/business/plateList/RecordUpdaterV2.h"
#include "app/business/plateList/TrafficBlackRedList.h"
#include "platform/path/TestRoot.h"

namespace platelist_test {

Json::Value parse(const std::string& text);
std::string compact(const Json::Value& v);

// One connection to the relay's socket.
class RelayClient {
public:
    explicit RelayClient(const std::string& socketPath);
    ~RelayClient();
    RelayClient(const RelayClient&) = delete;
    RelayClient& operator=(const RelayClient&) = delete;
    bool connected() const { return m_fd >= 0; }
    // The answer {"result", "reply", "data"} of one request line; null when none came in time.
    Json::Value call(const Json::Value& request);
    Json::Value call(const std::string& service, const std::string& method,
                     const Json::Value& params, const Json::Value& object = Json::Value(),
                     const std::string& data = std::string());

private:
    int m_fd = -1;
    std::string m_pending;
};

class PlateListTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the stand-in platform on a scenario: product items {"Private": ...} and
    // configurations; the product definition file gets pd.
    void platform(const Json::Value& productItems, const Json::Value& configs = Json::Value(),
                  const Json::Value& pd = Json::Value(Json::objectValue));
    // The plate-list object on the default scenario (both lists offered).
    Zorvan::Intelli::CTrafficBlackRedList& lists();

    std::string root() const { return m_root.path(); }
    std::string socketPath() const { return m_root.path() + "/scenario/rpc.sock"; }
    // A file under the camera root, made with its folders.
    void writeFile(const std::string& cameraPath, const std::string& content);
    std::string readFile(const std::string& cameraPath);
    // The list's rows as sqlite3 sees them (plate numbers in RecNo order).
    std::vector<std::string> plates(const std::string& list);
    std::string scalar(const std::string& list, const std::string& sql);
    // Runs a statement on the list's database beside the program, as an older program left it.
    bool execute(const std::string& list, const std::string& sql);

    Zorvan::Intelli::CRecordUpdaterV2& black() {
        return *Zorvan::Intelli::CRecordUpdaterV2::getInstance("TrafficBlackList");
    }
    Zorvan::Intelli::CRecordUpdaterV2& red() {
        return *Zorvan::Intelli::CRecordUpdaterV2::getInstance("TrafficRedList");
    }

    kv::test::ScopedCameraRoot m_root;
    std::unique_ptr<Zorvan::Intelli::CTrafficBlackRedList> m_lists;
};

// The product item that offers both plate lists.
Json::Value bothLists();

}  // namespace platelist_test
