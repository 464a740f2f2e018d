// The IDS business operator on the real AI host and pipeline: a camera root per case with the
// graph, the node table and the business configuration written into it, stub operators that record
// what they are created and fed with, and host pictures whose releases are counted.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/path/TestRoot.h"
#include "plugins/ids/business/BusinessIDS.h"
#include "plugins/ids/business/IdsCreateRecords.h"
#include "plugins/ids/business/test/IdsLog.h"
#include "plugins/ids/host/IdsFrameRecords.h"
#include "plugins/ids/host/Zvai.h"
#include "shared/vds/zvivs_vds_api.h"

namespace idstest {

// An input record over num items from items, as the host hands one to the business operator.
inline zvai::IdsInputRecord InputRecord(zvai::IdsInputItem* items, int32_t num) {
    zvai::IdsInputRecord rec{};
    rec.byte_size = sizeof rec;
    rec.num = num;
    rec.data_pool = items;
    return rec;
}
inline zvai::IdsInputRecord InputRecord(std::vector<zvai::IdsInputItem>& items) {
    return InputRecord(items.data(), static_cast<int32_t>(items.size()));
}

// What one stub operator instance was created with.
struct StubCreate {
    std::string type;
    std::vector<uint8_t> record;     // the creation record's first 128 bytes (or empty)
    zvpipe_create_base_t base{};     // the base it points to, when it has one
    zvivs_platform_config_t plat{};  // the base's platform configuration
    std::string model_path;
    uint32_t image_width = 0;  // tracker records: picture information
    uint32_t image_height = 0;
    const void* host_create = nullptr;  // result records: the lent host creation record
};

// One frame a stub operator processed.
struct StubFrame {
    std::string type;
    int32_t camera;
    int32_t frame;
    std::vector<std::string> inputs;
    int32_t od_num = -1;    // objects of the first "od_out" entry; -1 without one
    int32_t rule_num = -1;  // rules of the first "rule_cfg" entry
};

// Shared by the stubs of one case; emptied when a case begins.
struct StubLog {
    std::mutex mutex;
    std::vector<StubCreate> created;
    std::vector<StubFrame> frames;
    std::vector<std::pair<std::string, int32_t>> controls;
    void Reset();
    std::vector<StubFrame> FramesOf(const std::string& type);
};
StubLog& Stubs();

// The pictures the business operator gave back through the host's release callback.
struct ReleaseLog {
    std::atomic<int> count{0};
    std::mutex mutex;
    std::multiset<const void*> pictures;
    void Reset();
    size_t Times(const void* picture);
};
ReleaseLog& Released();

// A node of the graph: its name, operator type, category and whether it serves all cameras.
struct NodeSpec {
    std::string name;
    std::string type;
    std::string category;
    bool multicam = true;
    nlohmann::json create = nullptr;             // the node's "create" entry
    std::vector<std::string> extra_inputs = {};  // entries it takes beside the frame
};

class IdsHostTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the files of a chain of nodes (frame in, the last node's "detect_result" out) and the
    // business configuration.
    void WriteGraph(const std::vector<NodeSpec>& nodes, const nlohmann::json& business_cfg,
                    int32_t max_camera_count = 4, int32_t async_depth = 2);
    // The instance on that graph; the custom creation record says source_mode, 24 alarms, 16
    // channels and host_max_obj objects.
    void Create(int32_t host_max_obj = 0, int32_t source_mode = ZVIVS_SOURCE_VIDEO);
    void FillCustomCreate(int32_t host_max_obj, int32_t source_mode);
    // Gives every node of the written graph the cameras it serves, as the host's expansion would.
    void ServeCameras(const std::vector<int32_t>& cameras);
    // The business operator alone on the graph's pipe information (no pipeline), created and
    // given the release callbacks; the custom creation record as Create() builds it.
    std::unique_ptr<zvai::BusinessIDS> MakeDirect(int32_t host_max_obj = 0,
                                                  int32_t source_mode = ZVIVS_SOURCE_VIDEO);
    // Drains the results, releases them and waits until every picture went back.
    void DrainResults(size_t expected);
    zvivs_pic_v2_t* Picture(int32_t camera, uint32_t index, int32_t width = 1920,
                            int32_t height = 1080);

    std::unique_ptr<kv::test::ScopedCameraRoot> m_root;
    std::unique_ptr<IdsLog> m_log;
    std::string m_graph_file;
    zvai_interface_tag* m_handle = nullptr;
    uint8_t m_cus_create[1024 + 4] = {};
    // The host's alert limit that the next creation hands in.
    int32_t m_max_alert_nr = 24;
    struct {
        uint64_t word0;
        const uint8_t* cus;
    } m_adapter{};
    std::vector<std::unique_ptr<zvivs_pic_v2_t>> m_pictures;
    std::shared_ptr<zvai::PipeInfo> m_pipe_info;
    zvai_create_t m_create{};
};

}  // namespace idstest
