// Creation of the business operator from a graph's pipe information: what ends it, what it sets
// up, and the operators it prepares for all cameras.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

#include "plugins/common/data/alg_log.h"
#include "plugins/ids/business/BusinessIDS.h"
#include "plugins/ids/business/test/IdsHostFixture.h"
#include "plugins/ids/host/BusinessUtils.h"

namespace {

using idstest::IdsHostTest;
using idstest::NodeSpec;

zvpipe::Status CreateOn(zvai::BusinessIDS& b, const std::shared_ptr<zvai::PipeInfo>& pipe,
                        zvai_create_t* record, std::vector<zvai::BusinessOpOption>& options) {
    zvai::BusinessOpCreate create;
    create.pipe_info = pipe;
    create.create = record;
    bool supported = false;
    const zvpipe::Status st = b.CreateV2(&create, options, supported);
    EXPECT_TRUE(supported);
    return st;
}

TEST_F(IdsHostTest, CreationPreparesTheOperatorsOfAllCamerasThatHaveAFiller) {
    WriteGraph({{"od0", "od", "od", true, {{"base", nlohmann::json::object()}}},
                {"ot0", "ot", "ot", false, {{"base", nlohmann::json::object()}}},
                {"zz0", "zz", "zz", true},
                {"res0", "res", "integration_op_result_pelk", true}},
               {{"platform_init_cfg_file", "NULL"}});
    FillCustomCreate(0, ZVIVS_SOURCE_VIDEO);
    auto pipe = std::make_shared<zvai::PipeInfo>();
    ASSERT_EQ(0, pipe->Initialize(m_graph_file, "ids"));
    zvai::BusinessIDS b;
    std::vector<zvai::BusinessOpOption> options(3);  // cleared first
    ASSERT_TRUE(CreateOn(b, pipe, &m_create, options).ok());
    std::vector<std::string> names;
    for (const auto& o : options) {
        EXPECT_EQ(1, o.type);
        EXPECT_EQ(1, o.active.cmd);
        EXPECT_EQ(-1, o.active.camera_id);
        EXPECT_TRUE(o.active.op_param);
        names.push_back(o.active.op_name);
    }
    // The per-camera tracker waits for its camera; the category without a filler is logged.
    EXPECT_EQ((std::vector<std::string>{"od0", "res0"}), names);
    EXPECT_TRUE(m_log->Contains("Failed to find zz in algCreateMap!!!"));
    EXPECT_TRUE(m_log->Contains("Call ZVIVS_SDK_PlatformInit OK."));
    EXPECT_EQ(100, b.Cfg().max_obj_num);  // 0 in the file
    EXPECT_TRUE(b.Destroy().ok());
    EXPECT_TRUE(m_log->Contains("Call ZVIVS_SDK_PlatformDeinit OK."));
}

// A named platform file is looked for in the model directory of the "integration_io" operator
// type; a platform that does not come up is only logged.
TEST_F(IdsHostTest, ThePlatformFileIsTakenFromTheIoOperatorsModelDirectory) {
    WriteGraph({{"od0", "od", "od", true, {{"base", nlohmann::json::object()}}},
                {"io0", "integration_io", "integration_io", false}},
               {{"platform_init_cfg_file", "plat.cfg"}});
    FillCustomCreate(0, ZVIVS_SOURCE_VIDEO);
    auto pipe = std::make_shared<zvai::PipeInfo>();
    ASSERT_EQ(0, pipe->Initialize(m_graph_file, "ids"));
    std::string dir;
    ASSERT_EQ(0, pipe->GetModelDir("integration_io", &dir));
    zvai::BusinessIDS b;
    std::vector<zvai::BusinessOpOption> options;
    ASSERT_TRUE(CreateOn(b, pipe, &m_create, options).ok());
    EXPECT_TRUE(m_log->Contains("Platform init cfg path: " + dir + "/plat.cfg")) << dir;
    EXPECT_TRUE(b.Destroy().ok());
}

// The file's levels become the pipeline's default mask and the algorithm library's level; the
// environment's mask wins over the file, and a library level outside 0..6 leaves it alone.
TEST_F(IdsHostTest, CreationAppliesTheLogLevelsOfTheFileAndTheEnvironment) {
    struct Case {
        const char* what;
        int32_t loglevel;
        int32_t algloglevel;
        const char* env;  // IVS_IDS_LOG_LEVEL, or none
        int32_t mask;
        int32_t alg_level;
    };
    const Case cases[] = {
        {"both from the file", 5, 4, nullptr, 5, 4},
        {"library level out of range", 9, 7, nullptr, 9, 2},
        {"library level left at its default", 1, -1, nullptr, 1, 2},
        {"mask from the environment", 5, 0, "12", 12, 0},
    };
    const char* old_env = std::getenv("IVS_IDS_LOG_LEVEL");
    const std::string saved_env = old_env ? old_env : "";
    for (const Case& c : cases) {
        const int32_t saved = alg_log_set_level("AlgBaseFunc", 2);
        if (c.env)
            setenv("IVS_IDS_LOG_LEVEL", c.env, 1);
        else
            unsetenv("IVS_IDS_LOG_LEVEL");
        WriteGraph({{"od0", "od", "od", true, {{"base", nlohmann::json::object()}}}},
                   {{"loglevel", c.loglevel}, {"algloglevel", c.algloglevel}});
        FillCustomCreate(0, ZVIVS_SOURCE_VIDEO);
        auto pipe = std::make_shared<zvai::PipeInfo>();
        ASSERT_EQ(0, pipe->Initialize(m_graph_file, "ids"));
        zvai::BusinessIDS b;
        std::vector<zvai::BusinessOpOption> options;
        EXPECT_TRUE(CreateOn(b, pipe, &m_create, options).ok()) << c.what;
        EXPECT_EQ(c.mask, zvpipe::GetDefaultLogLevel()) << c.what;
        EXPECT_EQ(c.alg_level, alg_log_get_level("AlgBaseFunc")) << c.what;
        alg_log_set_level("AlgBaseFunc", saved);
        zvpipe::SetDefaultLogLevel(0x7f);
    }
    if (old_env)
        setenv("IVS_IDS_LOG_LEVEL", saved_env.c_str(), 1);
    else
        unsetenv("IVS_IDS_LOG_LEVEL");
}

TEST_F(IdsHostTest, CreationEndsOnAConfigurationItCannotServe) {
    struct Case {
        const char* what;
        int32_t async_depth;
        const char* cfg_text;  // the business configuration file
    };
    const Case cases[] = {
        {"configuration not JSON", 2, "{bad"},
        {"negative object limit", 2, R"({"max_obj_num": -1})"},
        {"value of the wrong kind", 2, R"({"convert_per_frame_obj": 1})"},
    };
    for (const Case& c : cases) {
        WriteGraph({{"od0", "od", "od", true, {{"base", nlohmann::json::object()}}}},
                   nlohmann::json::object(), 4, c.async_depth);
        std::ofstream(m_root->path() + "/model/ids_business/ids_business.json") << c.cfg_text;
        FillCustomCreate(0, ZVIVS_SOURCE_VIDEO);
        auto pipe = std::make_shared<zvai::PipeInfo>();
        ASSERT_EQ(0, pipe->Initialize(m_graph_file, "ids"));
        zvai::BusinessIDS b;
        std::vector<zvai::BusinessOpOption> options(2);  // cleared first, also on failure
        EXPECT_EQ(zvpipe::kInternal, CreateOn(b, pipe, &m_create, options).code()) << c.what;
        EXPECT_TRUE(options.empty()) << c.what;
    }
    EXPECT_TRUE(m_log->Contains("Failed to initialize!!!"));
    // Without a platform file nothing is shut down.
    zvai::BusinessIDS b;
    EXPECT_TRUE(b.Destroy().ok());
    EXPECT_FALSE(m_log->Contains("ZVIVS_SDK_PlatformDeinit"));
}

// The default object limit belongs to a file that was read: without the file the configuration
// keeps its zero state, and policy 1 without entries is switched off either way.
TEST_F(IdsHostTest, CreationGivesTheDefaultObjectLimitOnlyToAFileItRead) {
    struct Case {
        const char* what;
        bool file;
        int32_t max_obj_num;
        size_t warn_lines;
    };
    const Case cases[] = {
        {"limit 0 in the file", true, 100, 1},
        {"no file", false, 0, 0},
    };
    for (const Case& c : cases) {
        const size_t before = m_log->Count("Using ids defult max_obj_num: 100");
        WriteGraph({{"od0", "od", "od", true, {{"base", nlohmann::json::object()}}}},
                   {{"max_obj_num", 0}, {"extract_policy", 1}});
        const std::string file = m_root->path() + "/model/ids_business/ids_business.json";
        if (!c.file) std::remove(file.c_str());
        FillCustomCreate(0, ZVIVS_SOURCE_VIDEO);
        auto pipe = std::make_shared<zvai::PipeInfo>();
        ASSERT_EQ(0, pipe->Initialize(m_graph_file, "ids"));
        zvai::BusinessIDS b;
        std::vector<zvai::BusinessOpOption> options;
        ASSERT_TRUE(CreateOn(b, pipe, &m_create, options).ok()) << c.what;
        EXPECT_EQ(c.max_obj_num, b.Cfg().max_obj_num) << c.what;
        EXPECT_EQ(0, b.Cfg().extract_policy) << c.what;
        EXPECT_EQ(c.warn_lines, m_log->Count("Using ids defult max_obj_num: 100") - before)
            << c.what;
        EXPECT_TRUE(b.Destroy().ok());
    }
}

// A graph whose information the pipe information refuses (no frame depth) leaves that member empty
// and creation goes on with the operators it has.
TEST_F(IdsHostTest, CreationGoesOnWithoutGraphInformation) {
    WriteGraph({{"od0", "od", "od", true, {{"base", nlohmann::json::object()}}}},
               nlohmann::json::object(), 4, 0);
    std::ofstream(m_root->path() + "/model/ids_business/ids_business.json") << "{}";
    FillCustomCreate(0, ZVIVS_SOURCE_VIDEO);
    auto pipe = std::make_shared<zvai::PipeInfo>();
    ASSERT_EQ(0, pipe->Initialize(m_graph_file, "ids"));
    zvai::BusinessIDS b;
    std::vector<zvai::BusinessOpOption> options;
    ASSERT_TRUE(CreateOn(b, pipe, &m_create, options).ok());
    ASSERT_EQ(1u, options.size());
    EXPECT_EQ("od0", options[0].active.op_name);
    EXPECT_FALSE(m_log->Contains("Failed to initialize!!!"));
    EXPECT_TRUE(b.Destroy().ok());
}

// A creation entry that its filler cannot read still gives the operator's activation, with an
// empty creation record, and the host refuses it: the instance's creation fails for an operator
// of all cameras, and a camera's first picture fails for an operator of the camera.
TEST_F(IdsHostTest, ACreationWhoseFillerFailsIsNotMade) {
    const nlohmann::json bad = {{"base", nlohmann::json::object()}, {"sensity", "high"}};
    const nlohmann::json good = {{"base", nlohmann::json::object()}};
    WriteGraph(
        {{"od0", "od", "od", true, bad}, {"res0", "res", "integration_op_result_pelk", true}},
        nlohmann::json::object());
    FillCustomCreate(0, ZVIVS_SOURCE_VIDEO);
    {
        auto pipe = std::make_shared<zvai::PipeInfo>();
        ASSERT_EQ(0, pipe->Initialize(m_graph_file, "ids"));
        zvai::BusinessIDS b;
        std::vector<zvai::BusinessOpOption> options;
        EXPECT_TRUE(CreateOn(b, pipe, &m_create, options).ok());
        EXPECT_TRUE(m_log->Contains("Invalid create param, opName: od0"));
        EXPECT_TRUE(m_log->Contains("Failed to fill create param, opName: od0"));
        ASSERT_EQ(2u, options.size());
        EXPECT_EQ("od0", options[0].active.op_name);
        EXPECT_EQ(1, options[0].type);
        EXPECT_EQ(1, options[0].active.cmd);
        EXPECT_EQ(-1, options[0].active.camera_id);
        EXPECT_EQ(nullptr, options[0].active.op_param);
        EXPECT_NE(nullptr, options[1].active.op_param);  // res0
    }
    // Through the host: the instance is not made and no operator of it was created.
    zvai_interface_tag* handle = nullptr;
    EXPECT_NE(0, ZVAI_Create(&handle, &m_create));
    EXPECT_EQ(nullptr, handle);
    {
        std::lock_guard<std::mutex> lock(idstest::Stubs().mutex);
        for (const auto& c : idstest::Stubs().created) EXPECT_NE("od", c.type);
    }

    // Per camera: the camera's detector comes without its record; the camera's first picture
    // fails with the refusal, no detector is made, and the camera's later pictures go on.
    WriteGraph({{"od0", "od", "od", false, bad},
                {"ot0", "ot", "ot", false, good},
                {"res0", "res", "integration_op_result_pelk", true}},
               nlohmann::json::object(), /*max_camera_count=*/2);
    Create();
    EXPECT_NE(
        0, m_handle->PutImage(m_handle, reinterpret_cast<const zvvis_pic_v2_tag*>(Picture(7, 1))));
    EXPECT_TRUE(m_log->Contains("Failed to fill create param, opName: od0_0 camera_id: 7"));
    {
        std::lock_guard<std::mutex> lock(idstest::Stubs().mutex);
        for (const auto& c : idstest::Stubs().created) EXPECT_NE("od", c.type);
    }
    ASSERT_EQ(
        0, m_handle->PutImage(m_handle, reinterpret_cast<const zvvis_pic_v2_tag*>(Picture(7, 2))));
    DrainResults(1);
}

// The operator configuration file's command lists: a command number a 32-bit code cannot hold, a
// number beyond every type, a list nested 1000 deep and a text refuse the file.
TEST_F(IdsHostTest, OperatorCommandListsRefuseNumbersTheyCannotHold) {
    WriteGraph({{"od0", "od", "od", true, {{"base", nlohmann::json::object()}}}},
               nlohmann::json::object());
    auto pipe = std::make_shared<zvai::PipeInfo>();
    ASSERT_EQ(0, pipe->Initialize(m_graph_file, "ids"));
    const std::string deep = std::string(1000, '[') + std::string(1000, ']');
    struct Case {
        std::string control;
        int32_t rc;
        const char* log;
    };
    const Case cases[] = {
        {"[5, 6]", 0, nullptr},
        {"[4294967296]", -1, "control value is not a 32-bit integer"},
        {"[-2147483649]", -1, "control value is not a 32-bit integer"},
        {"[1e999]", -1, "alg_conf.json json error"},
        {"[" + deep + "]", -1, "control value is not a 32-bit integer"},
        {R"(["7"])", -1, "control value is not a 32-bit integer"},
        {deep, -1, "control value is not a 32-bit integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control.substr(0, 40));
        std::ofstream(m_root->path() + "/model/integration_io/alg_conf.json")
            << R"({"od0": {"op_type": "od", "control": )" + c.control + "}}";
        zvai::BusinessUtils utils;
        EXPECT_EQ(c.rc, utils.Init(pipe));
        if (c.log) {
            EXPECT_TRUE(m_log->Contains(c.log));
        }
    }
}

TEST_F(IdsHostTest, TheCustomCreationRecordIsCopiedFromTheAdapter) {
    WriteGraph({{"od0", "od", "od", true, {{"base", nlohmann::json::object()}}}},
               nlohmann::json::object());
    FillCustomCreate(/*host_max_obj=*/30, ZVIVS_SOURCE_PICTURE);
    auto pipe = std::make_shared<zvai::PipeInfo>();
    ASSERT_EQ(0, pipe->Initialize(m_graph_file, "ids"));
    {
        zvai::BusinessIDS b;
        std::vector<zvai::BusinessOpOption> options;  // its records go before their business
        ASSERT_TRUE(CreateOn(b, pipe, &m_create, options).ok());
        EXPECT_EQ(ZVIVS_SOURCE_PICTURE, b.CusCreate().source_mode);
        EXPECT_EQ(16, b.CusCreate().max_channel_nr);
        EXPECT_EQ(30, b.CusMaxObjNum());
    }
    // No adapter block: nothing copied, creation still goes on.
    m_create.business_cfg = nullptr;
    zvai::BusinessIDS b;
    std::vector<zvai::BusinessOpOption> options;
    ASSERT_TRUE(CreateOn(b, pipe, &m_create, options).ok());
    EXPECT_EQ(0, b.CusCreate().source_mode);
    EXPECT_EQ(0, b.CusMaxObjNum());

    // No host creation record at all: nothing to copy from either.
    zvai::BusinessIDS bare;
    std::vector<zvai::BusinessOpOption> none;
    EXPECT_TRUE(CreateOn(bare, pipe, nullptr, none).ok());
    EXPECT_EQ(0, bare.CusCreate().source_mode);
    EXPECT_EQ(0, bare.CusMaxObjNum());
}

}  // namespace

namespace {

TEST_F(IdsHostTest, VideoInformationGoesToTheRuleEngineOnNewAndChangedFormatsInVideoMode) {
    WriteGraph({{"od0", "od", "od", true, {{"base", nlohmann::json::object()}}},
                {"tba0", "tba", "tba", true, {{"base", nlohmann::json::object()}}}},
               nlohmann::json::object());
    for (const int32_t mode : {ZVIVS_SOURCE_VIDEO, ZVIVS_SOURCE_PICTURE}) {
        auto b = MakeDirect(0, mode);
        struct Step {
            int32_t width;
            size_t video_infos;  // expected in video mode
        };
        for (const Step s : {Step{1920, 1}, Step{1920, 0}, Step{1280, 1}}) {
            zvivs_pic_v2_t* p = Picture(3, 1, s.width, 720);
            p->index = 99;  // other fields do not count as a change
            std::vector<zvai::BusinessOpOption> options;
            bool supported = false;
            ASSERT_TRUE(
                b->CheckInputV2(reinterpret_cast<const zvvis_pic_v2_tag*>(p), options, supported)
                    .ok());
            const size_t want = mode == ZVIVS_SOURCE_VIDEO ? s.video_infos : 0;
            ASSERT_EQ(want, options.size()) << mode << " " << s.width;
            if (want == 0) continue;
            EXPECT_EQ(2, options[0].type);
            EXPECT_EQ(15, options[0].ctrl.cmd);
            EXPECT_EQ("tba0", options[0].ctrl.op_name);
            const auto* info = static_cast<const int32_t*>(options[0].ctrl.op_param.get());
            EXPECT_EQ(s.width, info[0]);
            EXPECT_EQ(3, info[6]);     // camera
            EXPECT_EQ(2500, info[9]);  // frame rate at byte 36
        }
        EXPECT_TRUE(b->Utils()->IsCameraIdAttached(3));
    }
    EXPECT_TRUE(m_log->Contains("Channel image info is changed"));
    EXPECT_TRUE(m_log->Contains("Release videoInfo mem"));
}

// The options of the picture check per camera: a new camera creates its per-camera operators
// (a category without a filler is passed over, the rest still come); a changed format in video
// mode re-creates them except existing exempt ones, and in picture mode re-creates nothing. A
// multi-data item of a new camera creates only the operators that do not exist yet.
TEST_F(IdsHostTest, InputChecksCreateAndRecreateThePerCameraOperators) {
    WriteGraph({{"zz0", "zz", "zz", false},
                {"ot0", "ot", "ot", false, {{"base", nlohmann::json::object()}}},
                {"oc0", "oc", "oc", false, {{"base", nlohmann::json::object()}}},
                {"rp0", "rp", "regional_proportion", false, {{"base", nlohmann::json::object()}}}},
               {{"input_type", 2}});
    // Without the host's expansion every per-camera node is given the cameras it serves.
    ServeCameras({3, 5});
    using Names = std::vector<std::string>;
    auto check = [](zvai::BusinessIDS& b, const zvivs_pic_v2_t* p, int32_t cmd) {
        std::vector<zvai::BusinessOpOption> options;
        bool supported = false;
        EXPECT_TRUE(
            b.CheckInputV2(reinterpret_cast<const zvvis_pic_v2_tag*>(p), options, supported).ok());
        Names names;
        for (const auto& o : options) {
            EXPECT_EQ(1, o.type);
            EXPECT_EQ(cmd, o.active.cmd);
            EXPECT_EQ(static_cast<int32_t>(p->camera_id), o.active.camera_id);
            names.push_back(o.active.op_name);
        }
        return names;
    };
    for (const int32_t mode : {ZVIVS_SOURCE_VIDEO, ZVIVS_SOURCE_PICTURE}) {
        auto b = MakeDirect(0, mode);
        EXPECT_EQ((Names{"ot0", "oc0", "rp0"}), check(*b, Picture(3, 1), 1)) << mode;
        for (const char* name : {"ot0", "oc0"}) {  // the host made these two
            zvai::BusinessOpActive active;
            active.op_name = name;
            active.camera_id = 3;
            std::vector<zvai::BusinessOpOption> options;
            bool supported = false;
            ASSERT_TRUE(b->PostCreateV2(active, options, supported).ok());
        }
        // The proportion operator is exempt only once it exists.
        const Names recreated = mode == ZVIVS_SOURCE_VIDEO ? Names{"ot0", "rp0"} : Names{};
        EXPECT_EQ(recreated, check(*b, Picture(3, 2, 1280, 720), 3)) << mode;
        zvai::IdsInputItem item{};
        item.data_type = zvai::kIdsDataPicture;
        item.data_ptr = Picture(5, 1);
        zvai::IdsInputRecord rec = idstest::InputRecord(&item, 1);
        std::vector<zvai::BusinessOpOption> options;
        bool supported = false;
        ASSERT_TRUE(
            b->CheckInputV2(reinterpret_cast<const zvivs_input_tag*>(&rec), options, supported)
                .ok());
        ASSERT_EQ(1u, options.size()) << mode;
        EXPECT_EQ("rp0", options[0].active.op_name);
        EXPECT_EQ(5, options[0].active.camera_id);
        EXPECT_TRUE(b->Utils()->IsCameraIdAttached(5));
    }
    EXPECT_TRUE(m_log->Contains("Failed to find zz in algCreateMap!!!"));
}

// Each kind of multi-data item hands the tracker's filler its own record: a picture item to be
// checked (3328) its picture, an infrared image or a composite record itself, a plain picture
// item none. The tracker copies that record's format into its image information.
TEST_F(IdsHostTest, MultiDataItemsHandTheFillerTheRecordOfTheirKind) {
    WriteGraph({{"ot0", "ot", "ot", false, {{"base", nlohmann::json::object()}}}},
               {{"input_type", 2}});
    ServeCameras({3, 5, 7, 9});
    auto b = MakeDirect(0, ZVIVS_SOURCE_VIDEO);
    auto words = [](uint8_t* at, int32_t width, int32_t fps) {
        std::memcpy(at, &width, 4);
        std::memcpy(at + 44, &fps, 4);
    };
    uint8_t ir[256] = {};
    words(ir, 640, 15);
    const int32_t ir_camera = 7;
    std::memcpy(ir + 36, &ir_camera, 4);
    uint8_t lists[64] = {};
    words(lists, 4321, 9);
    const int32_t one = 1;
    const zvivs_pic_v2_t* first = Picture(9, 1);
    std::memcpy(lists + 12, &one, 4);
    std::memcpy(lists + 16, &first, sizeof first);
    std::vector<zvai::IdsInputItem> items(4);
    items[0].data_type = zvai::kIdsDataCheckPicture;
    items[0].data_ptr = Picture(3, 1, 1280, 720);
    items[1].data_type = zvai::kIdsDataPicture;
    items[1].data_ptr = Picture(5, 1, 1280, 720);
    items[2].data_type = zvai::kIdsDataIr;
    items[2].data_ptr = ir;
    items[3].data_type = zvai::kIdsDataPictureLists;
    items[3].data_ptr = lists;
    zvai::IdsInputRecord rec = idstest::InputRecord(items);
    std::vector<zvai::BusinessOpOption> options;
    bool supported = false;
    ASSERT_TRUE(
        b->CheckInputV2(reinterpret_cast<const zvivs_input_tag*>(&rec), options, supported).ok());
    struct Want {
        int32_t camera;
        uint32_t width, fps;
    };
    const Want want[] = {{3, 1280, 2500}, {5, 0, 0}, {7, 640, 15}, {9, 4321, 9}};
    ASSERT_EQ(4u, options.size());
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(1, options[i].type);
        EXPECT_EQ(1, options[i].active.cmd);
        EXPECT_EQ(want[i].camera, options[i].active.camera_id);
        const auto* ot =
            static_cast<const zvpipe_create_mot_tag*>(options[i].active.op_param.get());
        ASSERT_NE(nullptr, ot);
        EXPECT_EQ(want[i].width, static_cast<uint32_t>(ot->image_info.width));
        EXPECT_EQ(want[i].fps, static_cast<uint32_t>(ot->image_info.fps));
        EXPECT_TRUE(b->Utils()->IsCameraIdAttached(want[i].camera));
    }
}

// The list checks hand back every input's options in input order, and every check starts from an
// empty list. An attached camera of a multi-data item queues nothing again; an ignored item is
// passed over without a word.
TEST_F(IdsHostTest, InputListsGatherTheOptionsOfEachInputAndKnownCamerasAddNone) {
    WriteGraph({{"ot0", "ot", "ot", false, {{"base", nlohmann::json::object()}}}},
               {{"input_type", 2}});
    ServeCameras({3, 5, 7, 9});
    auto b = MakeDirect(0, ZVIVS_SOURCE_VIDEO);
    auto cameras = [](const std::vector<zvai::BusinessOpOption>& options) {
        std::vector<int32_t> out;
        for (const auto& o : options) out.push_back(o.active.camera_id);
        return out;
    };
    std::vector<zvai::BusinessOpOption> options(2);  // left over from the caller: dropped
    bool supported = false;
    const std::vector<const zvvis_pic_v2_tag*> pictures = {
        reinterpret_cast<const zvvis_pic_v2_tag*>(Picture(3, 1)),
        reinterpret_cast<const zvvis_pic_v2_tag*>(Picture(5, 1))};
    ASSERT_TRUE(b->CheckInputV2(pictures, options, supported).ok());
    EXPECT_TRUE(supported);
    EXPECT_EQ((std::vector<int32_t>{3, 5}), cameras(options));
    // The same pictures again: nothing changed, nothing to do.
    options.resize(1);
    ASSERT_TRUE(b->CheckInputV2(pictures[0], options, supported).ok());
    EXPECT_TRUE(options.empty());
    options.resize(1);
    ASSERT_TRUE(b->CheckInputV2(pictures, options, supported).ok());
    EXPECT_TRUE(options.empty());

    std::vector<zvai::IdsInputItem> first(2), second(1);
    first[0].data_type = zvai::kIdsDataIgnored;
    first[1].data_type = zvai::kIdsDataPicture;
    first[1].data_ptr = Picture(7, 1);
    second[0].data_type = zvai::kIdsDataPicture;
    second[0].data_ptr = Picture(9, 1);
    const zvai::IdsInputRecord a = idstest::InputRecord(first), c = idstest::InputRecord(second);
    const std::vector<const zvivs_input_tag*> inputs = {
        reinterpret_cast<const zvivs_input_tag*>(&a), reinterpret_cast<const zvivs_input_tag*>(&c)};
    options.resize(1);
    ASSERT_TRUE(b->CheckInputV2(inputs, options, supported).ok());
    EXPECT_EQ((std::vector<int32_t>{7, 9}), cameras(options));
    ASSERT_TRUE(b->CheckInputV2(inputs[0], options, supported).ok());
    EXPECT_TRUE(options.empty());  // camera 7 is attached now
    EXPECT_FALSE(m_log->Contains("unsupport data_type:"));
}

// Inputs of a kind other than a picture or a multi-data record are not checked at all.
TEST_F(IdsHostTest, AnInputOfAnotherKindIsNotChecked) {
    for (const int32_t input_type : {1, 3}) {
        SCOPED_TRACE(input_type);
        WriteGraph({{"ot0", "ot", "ot", false, {{"base", nlohmann::json::object()}}}},
                   {{"input_type", input_type}});
        ServeCameras({3});
        auto b = MakeDirect(0, ZVIVS_SOURCE_VIDEO);
        zvai::IdsInputItem item{};
        item.data_type = zvai::kIdsDataPicture;
        item.data_ptr = Picture(3, 1);
        zvai::IdsInputRecord rec = idstest::InputRecord(&item, 1);
        std::vector<zvai::BusinessOpOption> options(1);
        bool supported = false;
        ASSERT_TRUE(
            b->CheckInputV2(reinterpret_cast<const zvivs_input_tag*>(&rec), options, supported)
                .ok());
        EXPECT_TRUE(supported);
        EXPECT_TRUE(options.empty());
        EXPECT_FALSE(b->Utils()->IsCameraIdAttached(3));
    }
}

// A multi-data record that names more new cameras than the graph can take: the camera that
// cannot be attached keeps the options queued for it, and the items after it are not checked.
TEST_F(IdsHostTest, AMultiDataCameraOverTheLimitEndsTheCheck) {
    WriteGraph({{"ot0", "ot", "ot", false, {{"base", nlohmann::json::object()}}}},
               {{"input_type", 2}}, 2);
    ServeCameras({3, 5, 7, 9});
    auto b = MakeDirect(0, ZVIVS_SOURCE_VIDEO);
    auto check = [&](const std::vector<int32_t>& cameras) {
        std::vector<zvai::IdsInputItem> items(cameras.size());
        for (size_t i = 0; i < cameras.size(); ++i) {
            items[i].data_type = zvai::kIdsDataPicture;
            items[i].data_ptr = Picture(cameras[i], 1);
        }
        zvai::IdsInputRecord rec = idstest::InputRecord(items);
        std::vector<zvai::BusinessOpOption> options;
        bool supported = false;
        EXPECT_TRUE(
            b->CheckInputV2(reinterpret_cast<const zvivs_input_tag*>(&rec), options, supported)
                .ok());
        std::vector<int32_t> queued;
        for (const auto& o : options) queued.push_back(o.active.camera_id);
        return queued;
    };
    EXPECT_EQ((std::vector<int32_t>{3}), check({3}));
    // Camera 5 fills the graph; camera 7 is one too many and camera 9 is not looked at.
    EXPECT_EQ((std::vector<int32_t>{5, 7}), check({5, 7, 9}));
    EXPECT_TRUE(b->Utils()->IsCameraIdAttached(5));
    EXPECT_FALSE(b->Utils()->IsCameraIdAttached(7));
    EXPECT_FALSE(b->Utils()->IsCameraIdAttached(9));
    EXPECT_TRUE(m_log->Contains("Failed to Attach CameraId!!!"));
}

// A picture's check: a camera past the graph's limit creates nothing and stays unattached; a
// missing picture is refused.
TEST_F(IdsHostTest, PictureChecksCreateNothingPastTheLimit) {
    WriteGraph({{"ot0", "ot", "ot", false, {{"base", nlohmann::json::object()}}}},
               {{"input_type", 2}}, 2);
    ServeCameras({3, 5, 7});
    auto b = MakeDirect(0, ZVIVS_SOURCE_VIDEO);
    std::vector<zvai::BusinessOpOption> options;
    bool supported = false;
    auto checkPicture = [&](const zvivs_pic_v2_t* p) {
        std::vector<zvai::BusinessOpOption> made;
        bool s = false;
        EXPECT_TRUE(b->CheckInputV2(reinterpret_cast<const zvvis_pic_v2_tag*>(p), made, s).ok());
        return made.size();
    };
    EXPECT_EQ(1u, checkPicture(Picture(3, 1)));
    EXPECT_EQ(1u, checkPicture(Picture(5, 1)));  // fills the graph
    const size_t before = m_log->Count("Failed to Attach CameraId!!!");
    EXPECT_EQ(0u, checkPicture(Picture(7, 1)));
    EXPECT_EQ(before + 1, m_log->Count("Failed to Attach CameraId!!!"));
    EXPECT_FALSE(b->Utils()->IsCameraIdAttached(7));
    EXPECT_EQ(
        zvpipe::kInvalidArgument,
        b->CheckInputV2(static_cast<const zvvis_pic_v2_tag*>(nullptr), options, supported).code());
    EXPECT_TRUE(supported);
}

}  // namespace

namespace {

template <typename T, void (zvai::BusinessIDS::*Release)(T**) const>
void ReleaseAs(const zvai::BusinessIDS& b, void** record) {
    T* r = static_cast<T*>(*record);
    (b.*Release)(&r);
    *record = r;
}

// Every record type has its own filler and release member: the registry's category reaches the
// filler of its type, and each filler and release does its own type's work.
TEST_F(IdsHostTest, EveryRecordTypeHasItsOwnFillerAndRelease) {
    using B = zvai::BusinessIDS;
    using K = zvai::IdsCreateKind;
    struct Row {
        const char* category;  // "" when no category names the filler
        K kind;
        B::Filler filler;
        const char* title;
        void (*release)(const B&, void**);
        const char* release_text;
    };
    const Row rows[] = {
        {"od", K::kOd, &B::FillOdCreate, "[od create info]:",
         &ReleaseAs<zvpipe_create_od_tag, &B::ReleaseOdCreateMem>, "Release od create param mem"},
        {"oc", K::kOc, &B::FillOcCreate, "[oc create info]:",
         &ReleaseAs<zvpipe_create_oc_tag, &B::ReleaseOcCreateMem>, "Release oc create param mem"},
        {"md", K::kMd, &B::FillMdCreate, "[md create info]:",
         &ReleaseAs<zvpipe_md_create_tag, &B::ReleaseMdCreateMem>, "Release md create param mem"},
        {"adapter_pelk", K::kAdapter, &B::FillAdapterCreate, "[adapter create info]:",
         &ReleaseAs<zvpipe_create_adapter_tag, &B::ReleaseAdapterCreateMem>,
         "Release mov adapter create param mem"},
        {"", K::kGeneralFilter, &B::FillGeneralFilterCreate, "[general filter create info]:",
         &ReleaseAs<zvpipe_create_general_filter_tag, &B::ReleaseGeneralFilterCreateMem>,
         "Release general filter create param mem"},
        {"regional_proportion", K::kRpc, &B::FillRpcCreate,
         "[rpc create info]:", &ReleaseAs<zvpipe_create_rpc_tag, &B::ReleaseRpcCreateMem>,
         "Release rpc create param mem"},
        {"image_cache", K::kImageCache, &B::FillImageCacheCreate,
         "[ic create info]:", &ReleaseAs<zvpipe_create_cache_tag, &B::ReleaseImageCacheCreateMem>,
         "Release ImageCache create param"},
        {"os", K::kOs, &B::FillOsCreate, "[os create info]:",
         &ReleaseAs<zvpipe_create_os_tag, &B::ReleaseOsCreateMem>, "Release os create param mem"},
        {"func_ocr", K::kFuncOcr, &B::FillFuncOcrCreate, "[func ocr create info]:",
         &ReleaseAs<zvpipe_create_func_ocr_tag, &B::ReleaseFuncOcrCreateMem>,
         "Release func_ocr create param mem"},
        {"func_ba", K::kFuncBa, &B::FillFuncBaCreate, "[func ba create info]:",
         &ReleaseAs<zvpipe_create_func_ba_tag, &B::ReleaseFuncBaCreateMem>,
         "Release func_ba create param mem"},
        {"image_generate", K::kIg, &B::FillIgCreate, "[ig create info]:",
         &ReleaseAs<zvpipe_create_ig_tag, &B::ReleaseIgCreateMem>, "Release ig create param mem"},
        {"vqa", K::kVqa, &B::FillVqaCreate,
         "[vqa create info]:", &ReleaseAs<zvpipe_create_vqa_tag, &B::ReleaseVqaCreateMem>,
         "Release vqa create param mem"},
        {"ad", K::kAd, &B::FillAdCreate, "[Ad create info]:",
         &ReleaseAs<zvpipe_create_ad_tag, &B::ReleaseAdCreateMem>, "Release ad create param mem"},
        {"inference_loop", K::kVlm, &B::FillVlmCreate,
         "[Vlm create info]:", &ReleaseAs<zvpipe_create_vlm_tag, &B::ReleaseVlmCreateMem>,
         "Release vlm create param mem"},
        {"keypoint", K::kKeyPoint, &B::FillKeyPointCreate, "[keypoint create info]:",
         &ReleaseAs<zvpipe_create_keypoint_tag, &B::ReleaseKeyPointCreateMem>,
         "Release keypoint create param mem"},
        {"vote_pelk", K::kVotePelk, &B::FillVotePelkCreate, "[vote_pelk create info]:",
         &ReleaseAs<zvpipe_create_vote_tag, &B::ReleaseVotePelkCreateMem>,
         "Release ReleaseVotePelkCreateMem"},
        {"sp", K::kSp, &B::FillSpCreate, "[sp create info]:",
         &ReleaseAs<zvpipe_create_sp_tag, &B::ReleaseSpCreateMem>, "Release SP create param"},
        {"tba", K::kTba, &B::FillTbaCreate,
         "[tba create info]:", &ReleaseAs<zvpipe_create_tba_tag, &B::ReleaseTbaCreateMem>,
         "Release tba create param mem"},
        {"ot", K::kOt, &B::FillOtCreate, "[mot create info]:",
         &ReleaseAs<zvpipe_create_mot_tag, &B::ReleaseOtCreateMem>, "Release ot create param mem"},
    };
    WriteGraph({{"n0", "n", "zz", false, {{"base", nlohmann::json::object()}}}},
               nlohmann::json::object());
    auto b = MakeDirect();
    zvivs_pic_v2_t* picture = Picture(0, 1);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.title);
        if (*r.category) {
            zvai::IdsFillerEntry entry;
            ASSERT_TRUE(zvai::GetFillAlgCreateFunc(r.category, entry));
            EXPECT_TRUE(B::FillerOf(entry) == r.filler);
        }
        {
            idstest::IdsLog log;
            std::shared_ptr<void> rec = ((*b).*r.filler)(picture, "n0");
            ASSERT_TRUE(rec);
            EXPECT_TRUE(log.Contains(r.title));
            rec.reset();
            EXPECT_TRUE(log.Contains(r.release_text));
        }
        // A record of the type, bare: the release gives it back and empties the pointer; its text
        // is an INFO line, a DEBUG one for "keypoint" and "vote_pelk".
        const bool debug_only = r.kind == K::kKeyPoint || r.kind == K::kVotePelk;
        for (const int mask : {0x7, 0xF}) {
            idstest::IdsLog log;
            zvpipe::SetModuleLogLevel("IDS", mask);
            void* record = ZVIVS_SDK_Utils_Mem_CallocCpu(b->IdsMemHandle(), 256);
            ASSERT_NE(nullptr, record);
            r.release(*b, &record);
            EXPECT_EQ(nullptr, record);
            EXPECT_EQ(mask == 0xF || !debug_only, log.Contains(r.release_text)) << mask;
            r.release(*b, &record);  // empty: nothing
        }
    }
    // The result operator's record has a filler of its own.
    zvai::IdsFillerEntry entry;
    ASSERT_TRUE(zvai::GetFillAlgCreateFunc("integration_op_result_pelk", entry));
    EXPECT_TRUE(B::FillerOf(entry) == &B::FillResultCreate);
    idstest::IdsLog log;
    EXPECT_TRUE(b->FillResultCreate(nullptr, "n0"));
    EXPECT_TRUE(log.Contains("[result create info]:"));
    zvpipe_create_base_t* base = zvai::MallocCreateBase(b->IdsMemHandle());
    ASSERT_NE(nullptr, base);
    b->ReleaseBaseCreateMem(&base);
    EXPECT_EQ(nullptr, base);
    EXPECT_TRUE(b->Destroy().ok());
}

}  // namespace
