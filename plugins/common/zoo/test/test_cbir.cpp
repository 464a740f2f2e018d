// Image-retrieval features: records from the two classifiers, the service's refusals, the
// comparison rules, the record parser's limits, the file commands and the console.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "plugins/common/zoo/Conversions.h"
#include "plugins/common/zoo/test/OcTest.h"
#include "plugins/common/zoo/zvivs_alg_cbir.h"
#include "plugins/common/zoo/zvivs_alg_cmd.h"

namespace {

using namespace zootest;

// Runs the image-retrieval calls against small test models and hand-made records. Producing tests
// go through create(), then ZVIVS_ALG_CBIR_P_GetFeature, and read the records at the addresses put
// in the entries; comparison tests build records with bytes() and feed them to the parser and
// matcher through parsed() and match(). A handle whose creation succeeded is kept in m_cbir until
// releaseAll() or TearDown() releases it. The log level, the print switch and the magic switch
// belong to the process, so a test that changes one affects whatever runs after it unless it is
// put back.
class Zoo_Cbir : public OcTest {
public:
    // Releases the handles made so far.
    void releaseAll() {
        // A release must answer 0, so a test that spoils a handle's memory has to repair it before
        // this loop or the one in TearDown reaches it.
        for (void* h : m_cbir) EXPECT_EQ(0, ZVIVS_ALG_CBIR_P_Release(h));
        // Without the clear, TearDown would release the same handles a second time.
        m_cbir.clear();
    }
    // An empty dir selects the standard model directory; a test that swaps a classifier passes a
    // directory of links instead. A null status means that the caller judges by the returned
    // handle alone.
    void* create(int32_t* status = nullptr, const std::string& dir = std::string());

protected:
    // Puts the module in a known state: level 4, with the old level kept for TearDown, and none of
    // the three variables set, so that a creation is not steered by the shell the tests run in.
    void SetUp() override {
        OcTest::SetUp();
        m_level = alg_log_set_level("balg_cbir", 4);
        for (const char* v :
             {"BALG_CBIR_PRINT", "BALG_CBIR_CHECK_MAGIC_DISABLE", "BALG_CBIR_LOGLEVEL"})
            m_env.unset(v);
    }
    // Handles are released before the base class tears down, since the base's set-up was done
    // before any of them was made.
    void TearDown() override {
        alg_log_set_level("balg_cbir", m_level);
        for (void* h : m_cbir) EXPECT_EQ(0, ZVIVS_ALG_CBIR_P_Release(h));
        m_cbir.clear();
        OcTest::TearDown();
    }
    // Sets the process-wide magic switch through a create, as the camera does.
    void magicSwitch(int value) {
        // The variable is read during creation, so it has to be set before create() and can go
        // straight after. Both values are written out as text: leaving the variable unset would
        // keep the old switch instead of turning it off.
        setenv("BALG_CBIR_CHECK_MAGIC_DISABLE", value ? "1" : "0", 1);
        void* h = create();
        unsetenv("BALG_CBIR_CHECK_MAGIC_DISABLE");
        // An ASSERT in a helper returns from the helper only; the calling test goes on.
        ASSERT_NE(nullptr, h);
        EXPECT_EQ(0, ZVIVS_ALG_CBIR_P_Release(h));
        // This forgets every handle in the list, while just the one made here was released. Call
        // the helper when no other handle is held.
        m_cbir.clear();
    }
    // The creation parameters point at this record and at m_path. As members, both outlive
    // create(), which a local variable would not.
    zvivs_platform_config_t m_platform{};
    std::string m_path;
    std::vector<void*> m_cbir;
    // The level found by SetUp, which TearDown sets again.
    int32_t m_level = 0;
};

// Creates a handle with its console output swallowed. The status goes to the caller if asked for,
// and only a handle created with status 0 joins the release list. The returned pointer starts as
// null, so a refused creation shows as null as long as the service leaves the pointer alone.
void* Zoo_Cbir::create(int32_t* status, const std::string& dir) {
    m_platform.byte_size = sizeof m_platform;
    m_platform.platform_type = 75;
    m_platform.device[1] = 1;
    m_path = dir.empty() ? modelDir() : dir;
    zvivs_alg_cbir_create_t prm{};
    prm.byte_size = 128;
    prm.platform_config = &m_platform;
    prm.weight_path = m_path.c_str();
    void* h = nullptr;
    // GoogleTest allows one capture of standard output at a time, so create() must not be called
    // while a test has its own capture open.
    testing::internal::CaptureStdout();
    const int32_t r = ZVIVS_ALG_CBIR_P_Create(&h, &prm);
    testing::internal::GetCapturedStdout();
    if (status) *status = r;
    if (r == 0) m_cbir.push_back(h);
    return h;
}

// Builds one input object: type 1 is a person, 2 a vehicle, and another value is neither. The
// rectangle is stored as left, top, right, bottom. The picture is only pointed at, so it must live
// until the feature call is done.
zvivs_cbir_obj_t object(const zvivs_pic_t* pic, int type, int id, zvivs_rect_tag r) {
    zvivs_cbir_obj_t o{};
    o.byte_size = 256;
    o.id = id;
    o.image = pic;
    o.person_info.byte_size = 128;
    o.person_info.person_rect[0] = r.ul.x;
    o.person_info.person_rect[1] = r.ul.y;
    o.person_info.person_rect[2] = r.lr.x;
    o.person_info.person_rect[3] = r.lr.y;
    o.person_info.type = type;
    // A fixed score that recordsOfPersonsAndVehicles expects back unchanged in the record's head.
    o.person_info.confidence = 0.8f;
    return o;
}

// The head of the record of one person, made with `person` as the person classifier (linked in a
// directory of its own beside the feature model and the vehicle classifier).
cbir_head_info_t personHead(Zoo_Cbir& t, const char* person, int32_t* feat_channel) {
    // The process id in the name keeps two test runs on one machine from sharing, and deleting,
    // each other's links.
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / ("cbir_one_" + std::to_string(::getpid()));
    // Links left by an earlier run would make create_symlink throw, so the directory is emptied
    // first.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const char* suffix = "_3516dv500_npu.nnx";
    // The first name of each pair is the role the service looks up, the second the model that
    // plays it. Only the person role varies here.
    for (const auto& link :
         {std::make_pair("oc_attr_ped", person), std::make_pair("oc_attr_preid", "oc_attr_preid"),
          std::make_pair("oc_attr_vcc", "oc_attr_vcc")})
        std::filesystem::create_symlink(modelPath(link.second),
                                        dir / (link.first + std::string(suffix)));
    // Stays all zero if creation or the feature call fails, and feat_channel is then not written
    // at all. The caller therefore starts its own variable at 0.
    cbir_head_info_t head{};
    void* h = t.create(nullptr, dir.string());
    EXPECT_NE(nullptr, h);
    if (h) {
        auto pic = nv12(64, 64, {Box{8, 8, 24, 24}});
        zvivs_cbir_obj_t obj = object(&pic->pic, 1, 7, rect(10, 10, 30, 30));
        zvivs_cbir_input_t in{};
        in.obj_num = 1;
        in.obj = &obj;
        zvivs_cbir_feat_entry_t entry{};
        zvivs_cbir_output_t out{};
        // The caller supplies the entries, one per object; the call fills in where each record
        // lies.
        out.pfeat = &entry;
        testing::internal::CaptureStdout();
        const int32_t r = ZVIVS_ALG_CBIR_P_GetFeature(h, &in, &out);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(0, r);
        const auto* rec = reinterpret_cast<const cbir_feat_record_t*>(entry.pmem_addr);
        if (r == 0 && out.obj_num == 1 && rec) {
            // The head is copied by value because the record lies in the handle's own memory,
            // which releaseAll() gives up a few lines further on.
            head = rec->head;
            *feat_channel = rec->feat_channel;
        }
    }
    // The handle goes before the directory its models were loaded from.
    t.releaseAll();
    std::filesystem::remove_all(dir);
    return head;
}

// A person classifier of one attribute group beside the feature model: still mode 1.
TEST_F(Zoo_Cbir, oneAttributeGroupWithAFeatureIsModeOne) {
    // Starts at 0 so that a failed call, which leaves it untouched, cannot pass for 128 channels.
    int32_t channels = 0;
    const cbir_head_info_t head = personHead(*this, "oc_attr_ped_one", &channels);
    EXPECT_EQ(1, head.attr_num);
    EXPECT_EQ(128, channels);
    EXPECT_EQ(1, head.mode);
}

// A person classifier that gives a feature and no attribute group: mode 2, feature only.
TEST_F(Zoo_Cbir, aFeatureWithoutAttributeGroupsIsModeTwo) {
    int32_t channels = 0;
    const cbir_head_info_t head = personHead(*this, "oc_attr_preid", &channels);
    EXPECT_EQ(0, head.attr_num);
    EXPECT_EQ(128, channels);
    EXPECT_EQ(2, head.mode);
}

// Groups beyond the record's room are left out: at most 5 groups and 88 attribute values.
TEST_F(Zoo_Cbir, groupsThatDoNotFitTheRecordAreLeftOut) {
    int32_t channels = 0;
    // The two limits are met separately. Here the third group fails on values, 90 against 88,
    // though group slots are still free; the next check runs out of the 5 group slots instead.
    EXPECT_EQ(2, personHead(*this, "oc_attr_ped_wide", &channels).attr_num)
        << "the third group would end at 90 values";
    EXPECT_EQ(5, personHead(*this, "oc_attr_ped_six", &channels).attr_num);
}

TEST_F(Zoo_Cbir, recordsOfPersonsAndVehicles) {
    void* h = create();
    ASSERT_NE(nullptr, h);
    auto pic = nv12(64, 64, {Box{8, 8, 24, 24}});
    // The fourth object is a valid person placed behind one of type 99. A count of 2 therefore
    // shows that the pass stops at the unknown type; skipping it would give 3.
    std::vector<zvivs_cbir_obj_t> objs = {object(&pic->pic, 1, 7, rect(10, 10, 30, 30)),
                                          object(&pic->pic, 2, 8, rect(40, 40, 60, 60)),
                                          object(&pic->pic, 99, 9, rect(4, 4, 20, 20)),
                                          object(&pic->pic, 1, 10, rect(4, 4, 20, 20))};
    zvivs_cbir_input_t in{};
    in.obj_num = 4;
    in.obj = objs.data();
    std::vector<zvivs_cbir_feat_entry_t> entries(4);
    zvivs_cbir_output_t out{};
    out.pfeat = entries.data();
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, ZVIVS_ALG_CBIR_P_GetFeature(h, &in, &out));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(2, out.obj_num);  // the third object (neither kind) ends the pass
    const auto* person = reinterpret_cast<const cbir_feat_record_t*>(entries[0].pmem_addr);
    const auto* vehicle = reinterpret_cast<const cbir_feat_record_t*>(entries[1].pmem_addr);
    ASSERT_NE(nullptr, person);
    EXPECT_EQ(1024, entries[0].mem_size);
    // The records lie back to back, 1024 bytes each, so the address of one follows from the one
    // before.
    EXPECT_EQ(entries[0].pmem_addr + 1024, entries[1].pmem_addr);
    // The records follow the handle (88 bytes, rounded to 96) and the 32-byte check area.
    EXPECT_EQ(static_cast<uint8_t*>(h) + 128, entries[0].pmem_addr);
    EXPECT_STREQ("V1.2.3.240101", entries[0].version);
    EXPECT_EQ(1, entries[0].bold_type);
    EXPECT_EQ(119, person->head.type);
    // The record's version field: the 13 characters, then zero bytes.
    EXPECT_EQ(std::string("V1.2.3.240101", 13) + std::string(3, '\0'),
              std::string(person->head.version, 16));
    EXPECT_EQ(1, person->head.mode);
    EXPECT_EQ(7, person->head.id);
    // The object's score and rectangle as the classifier gives them back.
    EXPECT_FLOAT_EQ(0.8f, person->head.confidence);
    EXPECT_EQ((std::vector<int16_t>{10, 10, 30, 30}),
              std::vector<int16_t>(person->head.rect, person->head.rect + 4));
    EXPECT_FLOAT_EQ(0.8f, vehicle->head.confidence);
    EXPECT_EQ((std::vector<int16_t>{40, 40, 60, 60}),
              std::vector<int16_t>(vehicle->head.rect, vehicle->head.rect + 4));
    EXPECT_EQ(2, person->head.attr_num);
    EXPECT_EQ(0, person->head.attr_type[0]);
    EXPECT_EQ(1, person->head.attr_type[1]);
    EXPECT_EQ(3, person->head.attr_type_num[0]);
    EXPECT_EQ(4, person->head.attr_type_num[1]);
    // Groups of 2 + 6 and 2 + 8 values from offset 128.
    EXPECT_FLOAT_EQ(3.0f, person->attr[0]);
    // A group is stored as its class count, a flag, then pairs of class number and probability.
    // Three classes take 2 + 2 * 3 = 8 values, indices 0 to 7, so attr[6] is the number of the
    // last class, 2. The next group starts at attr[8] with its count of 4, and its last pair is
    // attr[16] = 3 and attr[17] = 0.5.
    EXPECT_FLOAT_EQ(1.0f, person->attr[1]);
    EXPECT_FLOAT_EQ(2.0f, person->attr[6]);
    EXPECT_FLOAT_EQ(4.0f, person->attr[8]);
    EXPECT_FLOAT_EQ(3.0f, person->attr[16]);
    EXPECT_FLOAT_EQ(0.5f, person->attr[17]);
    EXPECT_EQ(128, person->feat_channel);
    // Counted from 0, "V1.2.3.240101" has 2, 4 and 0 at positions 7, 8 and 9. A version above 10
    // also makes the matcher map the feature cosine upwards.
    EXPECT_EQ(240, person->feat_version);  // characters 7 to 9 of the version text
    // The address points into the record itself. A copy of the record still carries the address of
    // the original's feature.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(person->feat), person->feat_addr);
    // This vehicle classifier gives no feature, so mode, channel count and feature version are all
    // 0, in contrast to the person's record.
    EXPECT_EQ(0, vehicle->head.mode);
    EXPECT_EQ(2, vehicle->head.bold_type);
    EXPECT_EQ(0, vehicle->head.attr_type[0]);
    EXPECT_EQ(0, vehicle->feat_channel);
    EXPECT_EQ(0, vehicle->feat_version);

    // A record compares with itself to 100.
    cbir_feat a{}, b{};
    // The record is parsed twice because the matcher takes two separate sides and may write to the
    // gallery one.
    ASSERT_EQ(0, cbir_parse_feat(entries[0].pmem_addr, &a, -1));
    ASSERT_EQ(0, cbir_parse_feat(entries[0].pmem_addr, &b, -1));
    float s = 0.0f;
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, cbir_feat_match(&a, &b, &s, 1));
    testing::internal::GetCapturedStdout();
    EXPECT_NEAR(100.0f, s, 1e-3);

    uint8_t versions[128] = {};
    zvivs_feature_version_t arr{};
    arr.items = versions;
    ASSERT_EQ(0, ZVIVS_ALG_CBIR_P_Control(h, CBIR_CMD_GET_MODEL_VERSION, &arr));
    EXPECT_EQ(2, arr.item_nr);
    EXPECT_STREQ("V1.2.3.240101", reinterpret_cast<const char*>(arr.items + 8));
    EXPECT_STREQ("V1.2.3.240101", reinterpret_cast<const char*>(arr.items + 128 + 8));
}

TEST_F(Zoo_Cbir, refusals) {
    zvivs_alg_cbir_create_t prm{};
    void* h = nullptr;
    EXPECT_EQ(-15, ZVIVS_ALG_CBIR_P_Create(&h, nullptr));
    prm.platform_config = &m_platform;
    EXPECT_EQ(-15, ZVIVS_ALG_CBIR_P_Create(&h, &prm));  // no weight path
    // A refused creation leaves the caller's pointer as it was, here null.
    EXPECT_EQ(nullptr, h);
    h = create();
    ASSERT_NE(nullptr, h);
    // An unknown command has a code of its own, -2, apart from the -15 given for bad arguments.
    EXPECT_EQ(-2, ZVIVS_ALG_CBIR_P_Control(h, 4242, nullptr));
    // Some commands work without a handle: the flush and the library's version text do, while the
    // model version needs one.
    EXPECT_EQ(0, ZVIVS_ALG_CBIR_P_Control(nullptr, ZVIVS_ALG_CMD_FLUSH, nullptr));
    EXPECT_EQ(-15, ZVIVS_ALG_CBIR_P_Control(nullptr, CBIR_CMD_GET_MODEL_VERSION, nullptr));
    // The library's version text, without a handle.
    zvivs_alg_version_s version{};
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, ZVIVS_ALG_CBIR_P_Control(nullptr, ZVIVS_ALG_CMD_GET_VERSION, &version));
    EXPECT_EQ(-15, ZVIVS_ALG_CBIR_P_Control(nullptr, ZVIVS_ALG_CMD_GET_VERSION, nullptr));
    EXPECT_EQ(balg_ox_version_text(), version.version);
    testing::internal::GetCapturedStdout();
    auto pic = nv12(64, 64, {});
    // One picture serves all 101 objects, so the number of objects is what the first feature call
    // below refuses.
    std::vector<zvivs_cbir_obj_t> objs(101, object(&pic->pic, 1, 1, rect(4, 4, 20, 20)));
    std::vector<zvivs_cbir_feat_entry_t> entries(101);
    zvivs_cbir_input_t in{};
    in.obj = objs.data();
    in.obj_num = 101;
    zvivs_cbir_output_t out{};
    out.pfeat = entries.data();
    EXPECT_EQ(-15, ZVIVS_ALG_CBIR_P_GetFeature(h, &in, &out));
    EXPECT_EQ(-15, ZVIVS_ALG_CBIR_P_GetFeature(h, nullptr, &out));
    // The handle starts with its magic word. Writing through this pointer imitates memory
    // overwritten by someone else.
    int32_t* magic = static_cast<int32_t*>(h);
    *magic = 5;
    EXPECT_EQ(-15, ZVIVS_ALG_CBIR_P_GetFeature(h, &in, &out));
    // A refused release leaves the handle in place. The word is then restored so that TearDown can
    // release it with status 0.
    EXPECT_EQ(-15, ZVIVS_ALG_CBIR_P_Release(h));
    *magic = CBIR_MAGIC_NUM;
    // The check area: the first multiple of 32 after the handle's 88 bytes.
    int32_t* check = reinterpret_cast<int32_t*>(static_cast<uint8_t*>(h) + 96);
    ASSERT_EQ(CBIR_MAGIC_NUM, *check);
    *check = 5;
    // With one object the count is no longer a reason to refuse, so the next -15 comes from the
    // check area alone.
    in.obj_num = 1;
    EXPECT_EQ(-15, ZVIVS_ALG_CBIR_P_GetFeature(h, &in, &out));
    EXPECT_EQ(-15, ZVIVS_ALG_CBIR_P_Release(h));
    *check = CBIR_MAGIC_NUM;
}

// Each record carries the version text of the classifier that made it: a vehicle after a person
// takes the vehicle classifier's.
TEST_F(Zoo_Cbir, aRecordCarriesItsOwnClassifiersVersion) {
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / ("cbir_v2_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const char* suffix = "_3516dv500_npu.nnx";
    // Only the vehicle role gets another model, one with a different version text. Person and
    // feature roles keep their standard models.
    for (const auto& link : {std::make_pair("oc_attr_ped", "oc_attr_ped"),
                             std::make_pair("oc_attr_preid", "oc_attr_preid"),
                             std::make_pair("oc_attr_vcc", "oc_attr_vcc_v2")})
        std::filesystem::create_symlink(modelPath(link.second),
                                        dir / (link.first + std::string(suffix)));
    void* h = create(nullptr, dir.string());
    ASSERT_NE(nullptr, h);
    auto pic = nv12(64, 64, {Box{8, 8, 24, 24}});
    std::vector<zvivs_cbir_obj_t> objs = {object(&pic->pic, 1, 7, rect(10, 10, 30, 30)),
                                          object(&pic->pic, 2, 8, rect(40, 40, 60, 60))};
    zvivs_cbir_input_t in{};
    in.obj_num = 2;
    in.obj = objs.data();
    std::vector<zvivs_cbir_feat_entry_t> entries(2);
    zvivs_cbir_output_t out{};
    out.pfeat = entries.data();
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, ZVIVS_ALG_CBIR_P_GetFeature(h, &in, &out));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(2, out.obj_num);
    EXPECT_STREQ("V1.2.3.240101", entries[0].version);
    // The vehicle follows a person in the same call, so a version text kept from the first record
    // would show here as 240101.
    EXPECT_STREQ("V1.2.3.250202", entries[1].version);
    const auto* vehicle = reinterpret_cast<const cbir_feat_record_t*>(entries[1].pmem_addr);
    EXPECT_EQ(std::string("V1.2.3.250202"), std::string(vehicle->head.version, 13));
    uint8_t versions[128] = {};
    zvivs_feature_version_t arr{};
    arr.items = versions;
    ASSERT_EQ(0, ZVIVS_ALG_CBIR_P_Control(h, CBIR_CMD_GET_MODEL_VERSION, &arr));
    EXPECT_STREQ("V1.2.3.240101", reinterpret_cast<const char*>(arr.items + 8));
    EXPECT_STREQ("V1.2.3.250202", reinterpret_cast<const char*>(arr.items + 128 + 8));
    // The handle is released here instead of in TearDown, so that its models are no longer in use
    // when the links disappear.
    releaseAll();
    std::filesystem::remove_all(dir);
}

// The output room is carved for the larger feature layer of the two classifiers: a vehicle
// classifier whose feature (512 values) is larger than the person's (128) still writes it whole
// and the vehicle's record carries its first 128 values.
TEST_F(Zoo_Cbir, theVehiclesLargerFeatureLayerGetsItsRoom) {
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / ("cbir_wide_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const char* suffix = "_3516dv500_npu.nnx";
    // The vehicle role is played by a model with a feature layer of 512 values, which the standard
    // vehicle model lacks.
    for (const auto& link : {std::make_pair("oc_attr_ped", "oc_attr_ped"),
                             std::make_pair("oc_attr_preid", "oc_attr_preid"),
                             std::make_pair("oc_attr_vcc", "oc_wupin_visible")})
        std::filesystem::create_symlink(modelPath(link.second),
                                        dir / (link.first + std::string(suffix)));
    void* h = create(nullptr, dir.string());
    ASSERT_NE(nullptr, h);
    auto pic = nv12(64, 64, {Box{8, 8, 24, 24}});
    // Two vehicles, so that a feature that overruns its room lands in the next object's.
    std::vector<zvivs_cbir_obj_t> objs = {object(&pic->pic, 2, 7, rect(10, 10, 30, 30)),
                                          object(&pic->pic, 2, 8, rect(40, 40, 60, 60)),
                                          object(&pic->pic, 1, 9, rect(10, 10, 30, 30))};
    zvivs_cbir_input_t in{};
    in.obj_num = 3;
    in.obj = objs.data();
    std::vector<zvivs_cbir_feat_entry_t> entries(3);
    zvivs_cbir_output_t out{};
    out.pfeat = entries.data();
    // The output is kept this time and shown if the call fails, since the call's own text tells
    // more than its status.
    testing::internal::CaptureStdout();
    const int32_t r = ZVIVS_ALG_CBIR_P_GetFeature(h, &in, &out);
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_EQ(0, r) << log;
    ASSERT_EQ(3, out.obj_num);
    const auto* first = reinterpret_cast<const cbir_feat_record_t*>(entries[0].pmem_addr);
    const auto* second = reinterpret_cast<const cbir_feat_record_t*>(entries[1].pmem_addr);
    const auto* person = reinterpret_cast<const cbir_feat_record_t*>(entries[2].pmem_addr);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    ASSERT_NE(nullptr, person);
    // The 512 values are cut to the 128 a record can hold; the channel count states what is
    // stored, not the size of the model's layer.
    EXPECT_EQ(128, first->feat_channel);
    EXPECT_EQ(128, second->feat_channel);
    EXPECT_EQ(128, person->feat_channel);
    // The larger feature repeats the person's pattern: over the same crop the first vehicle's
    // values are the person's; the second vehicle's crop is another.
    EXPECT_EQ(std::vector<float>(person->feat, person->feat + 128),
              std::vector<float>(first->feat, first->feat + 128));
    // Guards the comparison above: if the model gave the same values for every crop, equal
    // features would prove nothing.
    EXPECT_NE(first->feat[0], second->feat[0]);
    releaseAll();
    std::filesystem::remove_all(dir);
}

// A record of one class with attribute groups (code, probabilities) and a feature.
struct Rec {
    // Class 1 is a person and 2 a vehicle; comparisonRules also uses 3 for a class the matcher
    // does not know.
    int bold = 1;
    // The code may be class-local (0, 1, 2 and so on) or global (65, for example). The class count
    // of a group is the length of its vector.
    std::vector<std::pair<int, std::vector<float>>> groups;
    // Empty means no feature; bytes() then stores version 0 as well, whatever the version field
    // says.
    std::vector<float> feat;
    // The default of 5 is below the versions whose cosine gets mapped, so a test sees the plain
    // cosine unless it asks for more.
    int version = 5;
};

// Writes a record in the layout that the parser reads. Nothing is checked here: at most 5 groups,
// 88 attribute values and 128 feature values fit, and a caller that gives more writes outside the
// arrays. Records that break the limits are made by altering a valid one, as in
// parserLimitsAndFiles.
cbir_feat_record_t bytes(const Rec& r) {
    cbir_feat_record_t rec{};
    rec.head.byte_size = 128;
    rec.head.type = BALG_OC_ATTR_MAGIC_NUM_NVR;
    rec.head.bold_type = r.bold;
    rec.head.attr_num = static_cast<int32_t>(r.groups.size());
    // Runs on over all groups, since they are stored without gaps. With groups of 2 and 3 classes
    // the first takes indices 0 to 5 and the second starts at 6.
    int p = 0;
    for (size_t g = 0; g < r.groups.size(); ++g) {
        rec.head.attr_type[g] = r.groups[g].first;
        rec.head.attr_type_num[g] = static_cast<int32_t>(r.groups[g].second.size());
        // Counts and class numbers are stored as floats too, because the attribute area is one
        // float array.
        rec.attr[p++] = static_cast<float>(r.groups[g].second.size());
        // The flag the parser hands on as softmax_flag.
        rec.attr[p++] = 1.0f;
        for (size_t k = 0; k < r.groups[g].second.size(); ++k) {
            rec.attr[p++] = static_cast<float>(k);
            rec.attr[p++] = r.groups[g].second[k];
        }
    }
    rec.feat_channel = static_cast<int32_t>(r.feat.size());
    // A feature needs a positive version to count in a comparison, so a record without one gets 0.
    rec.feat_version = r.feat.empty() ? 0 : r.version;
    for (size_t i = 0; i < r.feat.size(); ++i) rec.feat[i] = r.feat[i];
    return rec;
}

// Turns a description into the form the matcher takes, and fails the test if the parser refuses
// it. The raw record is a local that is gone on return, so callers work with the values held in
// the result.
cbir_feat parsed(const Rec& r) {
    const cbir_feat_record_t rec = bytes(r);
    cbir_feat f{};
    EXPECT_EQ(0, cbir_parse_feat(reinterpret_cast<const uint8_t*>(&rec), &f, -1));
    return f;
}

// Compares q as the query with g as the gallery. Both are parsed anew on each call, so a change
// the matcher makes to the gallery cannot reach the next comparison. The score starts at -1, which
// none of the scores expected here equals; pass status when the comparison may fail.
float match(const Rec& q, const Rec& g, int32_t* status = nullptr) {
    cbir_feat a = parsed(q), b = parsed(g);
    float s = -1.0f;
    const int32_t r = cbir_feat_match(&a, &b, &s, 0);
    if (status) *status = r;
    return s;
}

TEST_F(Zoo_Cbir, comparisonRules) {
    // The product of the two is 2 - 2 + 12 - 12 = 0, so the features stand at right angles and
    // their cosine is 0.
    const std::vector<float> f1 = {1, 2, 3, 4}, f_orth = {2, -1, 4, -3};
    const Rec person{1, {{0, {0.7f, 0.3f}}, {1, {0.2f, 0.5f, 0.3f}}}, f1};
    EXPECT_NEAR(100.0f, match(person, person), 1e-3);
    Rec other = person;
    other.feat = f_orth;
    EXPECT_LT(match(person, other), 60.0f);  // attributes 100, feature cosine 0
    // Attributes and feature count half each here: (100 + 0) / 2 = 50.
    EXPECT_NEAR(50.0f, match(person, other), 1e-3);

    // Attributes only: [0.6, 0.4] against [0.4, 0.6] is the cosine times a penalty of 0.8.
    const Rec qa{1, {{0, {0.6f, 0.4f}}}, {}}, ga{1, {{0, {0.4f, 0.6f}}}, {}};
    // The product is 0.24 + 0.24 = 0.48 and both squared lengths are 0.52, so the cosine is about
    // 0.923. On the scale of 100 and with the penalty of 0.8, about 73.85 remains.
    EXPECT_NEAR(0.48f / 0.52f * 100.0f * 0.8f, match(qa, ga), 1e-3);
    EXPECT_NEAR(0.0f, match(Rec{1, {{0, {1, 0}}}, {}}, Rec{1, {{0, {0, 1}}}, {}}), 1e-6);
    EXPECT_NEAR(100.0f, match(Rec{1, {{0, {0.5f, 0.5f}}}, {}}, Rec{1, {{0, {0.5f, 0.5f}}}, {}}),
                1e-3);
    // Weight 0 (code 68): similarity 0 with the attribute flag set.
    EXPECT_NEAR(0.0f, match(Rec{1, {{4, {0.5f, 0.5f}}}, {}}, Rec{1, {{4, {0.5f, 0.5f}}}, {}}),
                1e-6);

    // Feature version above 10: a cosine of 50 maps to 75, 100 stays 100.
    const float c = std::sqrt(0.75f);
    EXPECT_NEAR(75.0f, match(Rec{1, {}, {1, 0}, 12}, Rec{1, {}, {0.5f, c}, 12}), 1e-2);
    EXPECT_NEAR(100.0f, match(Rec{1, {}, {1, 0}, 12}, Rec{1, {}, {1, 0}, 12}), 1e-3);
    // 11 is the lowest version that is mapped; together with the check for 10 it fixes the
    // boundary from both sides.
    EXPECT_NEAR(75.0f, match(Rec{1, {}, {1, 0}, 11}, Rec{1, {}, {0.5f, c}, 11}), 1e-2);
    EXPECT_NEAR(50.0f, match(Rec{1, {}, {1, 0}, 10}, Rec{1, {}, {0.5f, c}, 10}), 1e-2)
        << "version 10 is not mapped";
    // Groups of one attribute but different class counts are left out of the comparison.
    EXPECT_NEAR(100.0f,
                match(Rec{1, {{0, {0.7f, 0.3f}}, {1, {1, 0}}}, {}},
                      Rec{1, {{0, {0.7f, 0.3f}}, {1, {0, 1, 0}}}, {}}),
                1e-3);
    // A feature similarity below 0, however slightly, becomes 0.
    EXPECT_FLOAT_EQ(0.0f, match(Rec{1, {}, {1, 0}, 5}, Rec{1, {}, {-0.005f, 1}, 5}));
    // A feature of one value compares too (cosine of two positive values).
    EXPECT_NEAR(100.0f, match(Rec{1, {}, {3}, 5}, Rec{1, {}, {2}, 5}), 1e-3);
    // The gallery's version 10000 counts as 1.
    EXPECT_NEAR(100.0f, match(Rec{1, {}, f1, 1}, Rec{1, {}, f1, 10000}), 1e-3);
    // Only 10000 itself: 10001 is another version, and nothing else matches.
    EXPECT_FLOAT_EQ(0.000001f, match(Rec{1, {}, f1, 1}, Rec{1, {}, f1, 10001}));

    // Fixed answers.
    int32_t st = 1;
    // A person against a vehicle is a valid question with a fixed, very small answer: the status
    // stays 0 and is no sign of a match.
    EXPECT_FLOAT_EQ(0.000001f, match(person, Rec{2, {{0, {0.7f, 0.3f}}}, {}}, &st));
    EXPECT_EQ(0, st);
    // The classes differ here as well, yet the answer is 0.2 and not 0.000001: a query of unknown
    // class is decided before the two classes are compared.
    EXPECT_FLOAT_EQ(0.2f, match(Rec{3, {}, f1}, person, &st));
    EXPECT_EQ(0, st);
    // Both sides have one group, but with codes 2 and 3 no attribute is shared, and there is no
    // feature to fall back on.
    EXPECT_FLOAT_EQ(0.000001f, match(Rec{1, {{2, {1, 0}}}, {}}, Rec{1, {{3, {1, 0}}}, {}}));
    // Vehicles compare attributes only, whatever features they carry.
    EXPECT_NEAR(100.0f, match(Rec{2, {{0, {0.7f, 0.3f}}}, f1}, Rec{2, {{0, {0.7f, 0.3f}}}, f_orth}),
                1e-3);
    // Different group counts compare over the shared groups.
    EXPECT_NEAR(
        100.0f,
        match(Rec{1, {{0, {0.7f, 0.3f}}}, {}}, Rec{1, {{0, {0.7f, 0.3f}}, {1, {1, 0}}}, {}}), 1e-3);
    // Two matching groups without classes fail.
    match(Rec{1, {{0, {}}}, {}}, Rec{1, {{0, {}}}, {}}, &st);
    EXPECT_EQ(-15, st);
}

// Each attribute counts by its weight: one group that agrees fully (100) beside one that does
// not agree at all (0) gives 100 * w_agree / (w_agree + w_other).
TEST_F(Zoo_Cbir, attributeWeights) {
    // One-hot vectors at right angles: same against same gives 100, same against opposite gives 0,
    // so the result depends on nothing but the weights.
    const std::vector<float> same = {1, 0}, opposite = {0, 1};
    struct Case {
        int bold, agree, other;
        float weight_agree, weight_other;
    };
    // The first row gives 100 * 0.4 / (0.4 + 0.2) = 66.7, and the second, with the roles swapped,
    // 33.3. In the row for 3 and 4 the disagreeing attribute has weight 0, so the score is 0.12 /
    // 0.12, a full 100. Since the result is divided by the sum, the weights of one pair are
    // checked as a ratio.
    const Case cases[] = {
        {1, 0, 1, 0.4f, 0.2f},   {1, 1, 0, 0.2f, 0.4f},  {1, 2, 3, 0.08f, 0.12f},
        {1, 5, 6, 0.1f, 0.1f},   {1, 3, 4, 0.12f, 0.0f}, {2, 0, 1, 0.67f, 0.33f},
        {2, 1, 0, 0.33f, 0.67f},
    };
    for (const Case& c : cases) {
        const Rec q{c.bold, {{c.agree, same}, {c.other, same}}, {}};
        // The groups stand in the same order on both sides, and only the second one differs from
        // the query.
        const Rec g{c.bold, {{c.agree, same}, {c.other, opposite}}, {}};
        EXPECT_NEAR(100.0f * c.weight_agree / (c.weight_agree + c.weight_other), match(q, g), 1e-3)
            << "class " << c.bold << ", agreeing " << c.agree << ", other " << c.other;
    }
}

// The attribute codes of both numberings, the limits of the scores and the gallery record that a
// comparison leaves behind.
TEST_F(Zoo_Cbir, codesScoreLimitsAndTheChangedGallery) {
    const std::vector<float> p = {0.7f, 0.3f};
    // A type already in the global numbering meets its class-local form; an unknown person or
    // vehicle type counts as the class's first attribute.
    EXPECT_NEAR(100.0f, match(Rec{1, {{65, p}}, {}}, Rec{1, {{1, p}}, {}}), 1e-3);
    // 7 is not a known person type, and neither is 2 a known vehicle type in the next check; both
    // therefore meet code 0.
    EXPECT_NEAR(100.0f, match(Rec{1, {{7, p}}, {}}, Rec{1, {{0, p}}, {}}), 1e-3);
    EXPECT_NEAR(100.0f, match(Rec{2, {{2, p}}, {}}, Rec{2, {{0, p}}, {}}), 1e-3);
    // 64 is a global code already, also in a vehicle's record: it is not the vehicle's 128.
    EXPECT_FLOAT_EQ(0.000001f, match(Rec{2, {{64, p}}, {}}, Rec{2, {{0, p}}, {}}));
    // Probabilities further apart than a penalty can take give 0, never a negative score.
    EXPECT_FLOAT_EQ(0.0f, match(Rec{1, {{0, {1, 1}}}, {}}, Rec{1, {{0, {3, 3}}}, {}}));
    // One attribute with different class counts and no feature: nothing can be compared.
    EXPECT_FLOAT_EQ(0.000001f, match(Rec{1, {{0, {1, 0}}}, {}}, Rec{1, {{0, {1, 0, 0}}}, {}}));
    // Features without length compare as 0.
    EXPECT_FLOAT_EQ(0.0f, match(Rec{1, {}, {0, 0}, 5}, Rec{1, {}, {0, 0}, 5}));

    // The parser takes the feature words from their offsets.
    cbir_feat_record_t rec = bytes(Rec{1, {}, {1, 2}, 7});
    // bytes() leaves this word at 0, so it is set by hand to a value that cannot be mistaken for
    // its neighbours, 2 channels and version 7.
    rec.feat_type = 3;
    cbir_feat f{};
    ASSERT_EQ(0, cbir_parse_feat(reinterpret_cast<const uint8_t*>(&rec), &f, -1));
    EXPECT_EQ(3, f.feat_type);
    EXPECT_EQ(2, f.feat_channel);
    EXPECT_EQ(7, f.feat_version);
    EXPECT_FLOAT_EQ(2.0f, f.feat[1]);
    const cbir_feat groups = parsed(Rec{1, {{0, {0.7f, 0.3f}}, {1, {0.2f, 0.5f, 0.3f}}}, {}});
    ASSERT_EQ(2, groups.attr_group_num);
    EXPECT_EQ(1, groups.attr_group[1].softmax_flag);
    EXPECT_EQ(3, groups.attr_group[1].num);
    // Class numbers were written as 0, 1, 2, so the third entry must read 2, and its probability
    // sits at the same index.
    EXPECT_EQ(2, groups.attr_group[1].class_id[2]);
    EXPECT_FLOAT_EQ(0.5f, groups.attr_group[1].confidence[1]);
    EXPECT_EQ(-15, cbir_parse_feat(nullptr, &f, -1));
    EXPECT_EQ(-15, cbir_parse_feat(reinterpret_cast<const uint8_t*>(&rec), nullptr, -1));

    // A gallery of version 10000 is left with version 1; a negative group count on either side
    // fails the comparison.
    cbir_feat q = parsed(Rec{1, {}, {1, 2}, 1}), g = parsed(Rec{1, {}, {1, 2}, 10000});
    float s = -1.0f;
    ASSERT_EQ(0, cbir_feat_match(&q, &g, &s, 0));
    // The matcher writes to its gallery argument: whoever compares the same parsed gallery again
    // gets version 1, not 10000.
    EXPECT_EQ(1, g.feat_version);
    for (cbir_feat* bad : {&q, &g}) {
        // Each round works on copies, so the spoiled count of one side is gone when the other side
        // is tried. The comparison with &q picks which copy is spoiled.
        cbir_feat a = q, b = g;
        (bad == &q ? a : b).attr_group_num = -1;
        EXPECT_EQ(-15, cbir_feat_match(&a, &b, &s, 0));
    }
    EXPECT_EQ(-15, cbir_control_print_attr_inner(nullptr, &f));
}

// A feature counts only with a positive version and a positive channel count on both sides, and a
// cosine that rounds above 100 is held at 100.
TEST_F(Zoo_Cbir, featureMatchNeedsPositiveVersionAndChannels) {
    // Features without attributes: nothing else can be compared, the fixed 0.000001 answers.
    EXPECT_FLOAT_EQ(0.000001f, match(Rec{1, {}, {1, 2}, 0}, Rec{1, {}, {1, 2}, 0}));
    cbir_feat q = parsed(Rec{1, {}, {1, 2}, 5}), g = q;
    // The opposite case: the version stays 5 and only the channel count is taken away after
    // parsing.
    q.feat_channel = g.feat_channel = 0;
    float s = -1.0f;
    ASSERT_EQ(0, cbir_feat_match(&q, &g, &s, 0));
    EXPECT_FLOAT_EQ(0.000001f, s);
    // Matching attributes beside features of version 0: the attributes alone decide (an
    // orthogonal feature would halve the score).
    const std::vector<float> p = {0.7f, 0.3f};
    // The two features are at right angles, so 100 shows that they were left out. Had they
    // counted, the score would be 50.
    EXPECT_NEAR(100.0f, match(Rec{1, {{0, p}}, {1, 0}, 0}, Rec{1, {{0, p}}, {0, 1}, 0}), 1e-3);
    q = parsed(Rec{1, {{0, p}}, {1, 0}, 5});
    g = parsed(Rec{1, {{0, p}}, {0, 1}, 5});
    q.feat_channel = g.feat_channel = 0;
    ASSERT_EQ(0, cbir_feat_match(&q, &g, &s, 0));
    EXPECT_NEAR(100.0f, s, 1e-3);
    // Parallel features whose float cosine rounds to 100.000015.
    s = match(Rec{1, {}, {0.989690721f, 3.01030922f, 9.93814468f}, 5},
              Rec{1, {}, {5.37260675f, 16.3416786f, 53.9499245f}, 5});
    // Compared exactly and not within a tolerance, because 100.000015 would pass a near check.
    EXPECT_EQ(100.0f, s);
}

TEST_F(Zoo_Cbir, parserLimitsAndFiles) {
    const Rec person{1, {{0, {0.7f, 0.3f}}}, {1, 2, 3}};
    cbir_feat_record_t rec = bytes(person);
    cbir_feat f{};
    struct Case {
        const char* what;
        // A plain function pointer is enough, as none of the lambdas below captures anything.
        void (*spoil)(cbir_feat_record_t&);
    };
    const Case cases[] = {
        {"six groups", [](cbir_feat_record_t& r) { r.head.attr_num = 6; }},
        {"negative groups", [](cbir_feat_record_t& r) { r.head.attr_num = -1; }},
        {"21 classes", [](cbir_feat_record_t& r) { r.attr[0] = 21.0f; }},
        {"data past 480",
         [](cbir_feat_record_t& r) {
             // 20 classes take 2 + 2 * 20 = 42 values, so the second count stands at attr[42] and
             // the third at attr[84]. Each group is within the limit of 20, but together they need
             // 90 values. The area starts at byte 128 and ends at 128 + 88 * 4 = 480.
             r.head.attr_num = 3;  // 42 + 42 + 6 values > 88
             r.attr[0] = r.attr[42] = 20.0f;
             r.attr[84] = 2.0f;
         }},
        {"129 features", [](cbir_feat_record_t& r) { r.feat_channel = 129; }},
    };
    for (const Case& c : cases) {
        // Each case spoils a fresh copy, so one defect at a time is tested.
        cbir_feat_record_t bad = rec;
        c.spoil(bad);
        EXPECT_EQ(-15, cbir_parse_feat(reinterpret_cast<const uint8_t*>(&bad), &f, -1)) << c.what;
    }
    // The head's type word is carried, not judged: the record parses whatever it holds and
    // whatever the magic switch says (the switch is only stored and echoed).
    cbir_feat_record_t foreign = rec;
    foreign.head.type = 7;
    // The order matters: ending with 0 leaves the process-wide switch off for the tests that
    // follow.
    for (int value : {1, 0}) {
        magicSwitch(value);
        cbir_feat parsed{};
        EXPECT_EQ(0, cbir_parse_feat(reinterpret_cast<const uint8_t*>(&foreign), &parsed, -1))
            << value;
        EXPECT_EQ(7, parsed.head_info.type) << value;
        EXPECT_EQ(rec.head.attr_num, parsed.attr_group_num) << value;
    }

    const std::string dir = ::testing::TempDir();
    const std::string good = dir + "/cbir_good.bin", shortf = dir + "/cbir_short.bin";
    {
        // The stream is a temporary, closed at the end of the statement, so the bytes are on disk
        // before the file is read.
        std::ofstream(good, std::ios::binary)
            .write(reinterpret_cast<const char*>(&rec), sizeof rec);
        std::ofstream(shortf, std::ios::binary).write(reinterpret_cast<const char*>(&rec), 1000);
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(
        0, ZVIVS_ALG_CBIR_P_Control(nullptr, CBIR_CMD_PRINT_ATTR, const_cast<char*>(good.c_str())));
    // A short file is reported as -1, unlike the -15 for a missing name.
    EXPECT_EQ(-1, cbir_control_print_attr_inner(shortf.c_str(), &f));
    // The cosine command takes an array of two file names. Giving the same file twice must lead to
    // a total of 100.
    const char* pair[2] = {good.c_str(), good.c_str()};
    EXPECT_EQ(0, ZVIVS_ALG_CBIR_P_Control(nullptr, CBIR_CMD_CALC_COSINE, pair));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, printed.find("total similarity: 100.000"));
    // A file is printed in the short form: the head's line and each group's probabilities.
    EXPECT_NE(std::string::npos, printed.find("[head] id: ")) << printed;
    EXPECT_NE(std::string::npos, printed.find("attr0: 0.700,0.300,")) << printed;
    EXPECT_NE(std::string::npos,
              m_log.text().find("Read error: expected 1024 bytes, got 1000 bytes"));
    // One byte short is short too.
    const std::string oneShort = dir + "/cbir_1023.bin";
    // One byte under the record size, to fix the boundary: 1023 bytes must be refused just as 1000
    // are.
    std::ofstream(oneShort, std::ios::binary)
        .write(reinterpret_cast<const char*>(&rec), sizeof rec - 1);
    EXPECT_EQ(-1, cbir_control_print_attr_inner(oneShort.c_str(), &f));
    // A missing second name is refused before any file is read (the first one here is short).
    const char* noSecond[2] = {oneShort.c_str(), nullptr};
    EXPECT_EQ(-15, ZVIVS_ALG_CBIR_P_Control(nullptr, CBIR_CMD_CALC_COSINE, noSecond));
    const char* noFirst[2] = {nullptr, good.c_str()};
    EXPECT_EQ(-15, ZVIVS_ALG_CBIR_P_Control(nullptr, CBIR_CMD_CALC_COSINE, noFirst));
    std::remove(oneShort.c_str());
    // The first file is good, so the refusal comes from the second, which cannot be opened.
    const char* missing[2] = {good.c_str(), "/nonexistent/cbir.bin"};
    EXPECT_EQ(-15, ZVIVS_ALG_CBIR_P_Control(nullptr, CBIR_CMD_CALC_COSINE, missing));
    std::remove(good.c_str());
    std::remove(shortf.c_str());
}

TEST_F(Zoo_Cbir, console) {
    // Calls the console handler with a word list, as it would arrive from a command line, and
    // gives back status and printed text. The casts only fit the parameter type: the words are
    // literals, so the handler must not write to them.
    auto call = [](std::initializer_list<const char*> words) {
        std::vector<char*> argv;
        for (const char* w : words) argv.push_back(const_cast<char*>(w));
        testing::internal::CaptureStdout();
        const int32_t r = cbir_debug_callback(static_cast<int32_t>(argv.size()), argv.data());
        return std::make_pair(r, testing::internal::GetCapturedStdout());
    };
    // The loglevel word changes the level of the whole process; it is set back below, before the
    // other words are tried.
    const int32_t level = alg_log_get_level("balg_cbir");
    EXPECT_EQ(-2, call({"balg_cbir", "loglevel", "7"}).first);
    // 6 and 0 are the ends of the accepted range; 7 above is the first value refused, and the
    // refusal leaves the level alone.
    EXPECT_EQ(0, call({"balg_cbir", "loglevel", "6"}).first);
    EXPECT_EQ(6, alg_log_get_level("balg_cbir"));
    const auto lowest = call({"balg_cbir", "loglevel", "0"});
    EXPECT_EQ(0, lowest.first);
    EXPECT_NE(std::string::npos, lowest.second.find("[loglevel][balg_cbir]set loglevel:0\n"));
    EXPECT_EQ(0, alg_log_get_level("balg_cbir"));
    alg_log_set_level("balg_cbir", level);
    // The time word needs a value, whereas cmd and help answer 0 without one.
    EXPECT_EQ(-2, call({"balg_cbir", "time"}).first);
    EXPECT_NE(std::string::npos, call({"balg_cbir", "output", "1"}).second.find("output_e:1"));
    EXPECT_EQ(0, call({"balg_cbir", "cmd", "0"}).first);
    EXPECT_EQ(0, call({"balg_cbir", "help"}).first);
    EXPECT_EQ(-2, call({"balg_cbir", "nosuch"}).first);
    EXPECT_EQ(-2, call({"balg_cbir"}).first);
    EXPECT_NE(std::string::npos, call({"balg_cbir", "env"}).second.find("BALG_CBIR_PRINT"));
}

// Every console word: its result, what it prints and what it leaves out.
TEST_F(Zoo_Cbir, consoleWords) {
    struct Case {
        std::vector<const char*> words;
        int32_t result;
        // Every text listed here must be printed; the order is not checked.
        std::vector<std::string> shown;
        // An empty text means that there is nothing to look for.
        std::string absent;
    };
    const std::string help = "[cmd_help]balg_cbir support help \n";
    const std::string helpTail = "[cmd_help]eg: echo ivs_0 alg balg_cbir time 1/0 /var/ivfDebug \n";
    const std::vector<Case> cases = {
        {{"balg_cbir"}, -2, {help, helpTail, "debug cmd argc must >2\n"}, ""},
        {{"balg_cbir", "help"},
         0,
         {help, "[cmd_help]balg_cbir support cmd \n", helpTail},
         "argc must"},
        {{"balg_cbir", "loglevel"},
         -2,
         {"[logger_help]eg: [dsp0 Normal debug] [echo ivs] [echo ivs_0] alg balg_cbir loglevel "
          "help \n",
          "alg balg_cbir loglevel 4/3 \n"},
         "set loglevel"},
        {{"balg_cbir", "loglevel", "-1"}, -2, {"[loglevel]invalid loglevel -1\n"}, "set loglevel"},
        {{"balg_cbir", "loglevel", "help"}, -2, {"loglevel 4/3 \n"}, "set loglevel"},
        {{"balg_cbir", "time", "help"},
         -2,
         {"[time_help]eg: *** alg balg_cbir time help \n",
          "[time_help]eg: *** alg balg_cbir time 1/0  \n"},
         "time_e"},
        {{"balg_cbir", "time", "1"},
         0,
         {"[time]******************************\n[time][balg_cbir]time_e:1\n[time]****"},
         "help"},
        {{"balg_cbir", "param", "abc"}, 0, {"[param][balg_cbir]param_e:0\n"}, "help"},
        {{"balg_cbir", "input", "3"}, 0, {"[input]****", "[input][balg_cbir]input_e:3\n"}, ""},
        {{"balg_cbir", "output"}, -2, {"[output_help]eg: *** alg balg_cbir output 1/0  \n"}, ""},
        {{"balg_cbir", "cmd"}, 0, {"[cmd]eg:   balg_cbir cmd   0 \n"}, ""},
        {{"balg_cbir", "cmd", "5"}, 0, {"[cmd]eg:   balg_cbir cmd   0 \n"}, ""},
        {{"balg_cbir", "env"},
         0,
         {"[env]******************************\n[balg_cbir]support env name list:",
          "\t\t BALG_CBIR_CHECK_MAGIC_DISABLE       \n", "\t\t BALG_CBIR_LOGLEVEL "},
         ""},
        {{"balg_cbir", "sys"}, 0, {"[sys]******************************\n"}, ""},
        {{"balg_cbir", "version"}, 0, {}, "support"},
        {{"balg_cbir", "Help"}, -2, {help, helpTail}, ""},
    };
    const int32_t level = alg_log_get_level("balg_cbir");
    for (const Case& c : cases) {
        std::vector<char*> argv;
        for (const char* w : c.words) argv.push_back(const_cast<char*>(w));
        // Clears the log collected so far, so that each row starts with an empty one.
        m_log.clear();
        testing::internal::CaptureStdout();
        const int32_t r = cbir_debug_callback(static_cast<int32_t>(argv.size()), argv.data());
        const std::string out = testing::internal::GetCapturedStdout();
        // Labels a failed row by its command word; the row without one has no argv[1] to show.
        const std::string words = argv.size() > 1 ? argv[1] : "(none)";
        EXPECT_EQ(c.result, r) << words;
        for (const std::string& t : c.shown) EXPECT_NE(std::string::npos, out.find(t)) << words;
        // Searching for an empty string always succeeds at position 0, so rows without an absent
        // text have to be left out.
        if (!c.absent.empty()) {
            EXPECT_EQ(std::string::npos, out.find(c.absent)) << words;
        }
        // The help names all fifteen slots, the five unused ones empty.
        if (out.find(help) != std::string::npos) {
            size_t n = 0;
            // Counts the slot lines by their common start. Moving on by one character after each
            // hit is enough, as a hit cannot be found twice.
            for (size_t at = out.find("[cmd_help]balg_cbir support "); at != std::string::npos;
                 at = out.find("[cmd_help]balg_cbir support ", at + 1))
                ++n;
            EXPECT_EQ(15u, n) << words;
            EXPECT_NE(std::string::npos, out.find("[cmd_help]balg_cbir support  \n")) << words;
        }
        // No row holds a valid loglevel value, so the level must come through all of them
        // unchanged.
        EXPECT_EQ(level, alg_log_get_level("balg_cbir")) << words;
    }
    // An unknown word is logged with the count of words.
    char* unknown[] = {const_cast<char*>("balg_cbir"), const_cast<char*>("nosuch"),
                       const_cast<char*>("1")};
    m_log.clear();
    testing::internal::CaptureStdout();
    // The logged count, 3, includes the module name and the trailing value, not just the unknown
    // word.
    EXPECT_EQ(-2, cbir_debug_callback(3, unknown));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(m_log.has("please check debug cmd(3) \n")) << m_log.text();
}

// Gives every printed field a recognisable value; the four corner numbers all differ, so a swapped
// pair would show in the text.
cbir_head_info_t sampleHead() {
    cbir_head_info_t h{};
    h.byte_size = 128;
    h.type = 119;
    // Copies the 13 characters without a terminator. The zeroed record supplies it, which the
    // printers need to end the text.
    std::memcpy(h.version, "V1.2.3.240101", 13);
    h.bold_type = 1;
    h.confidence = 0.5f;
    h.rect[0] = 11;
    h.rect[1] = 12;
    h.rect[2] = 13;
    h.rect[3] = 14;
    h.mode = 1;
    h.id = 7;
    h.sub_type = 2;
    h.attr_num = 2;
    h.attr_type[0] = 5;
    h.attr_type_num[0] = 3;
    h.attr_type[1] = 6;
    h.attr_type_num[1] = 4;
    return h;
}

// The head printer: the print switch picks the log, standard output, the table or nothing.
TEST_F(Zoo_Cbir, headPrinter) {
    const cbir_head_info_t h = sampleHead();
    const std::string idLine =
        "[head] id: 7, rect(11,12, 13,14), version: V1.2.3.240101, bold_type: 1, sub_type: 2, "
        "mode: 1, attr_num: 2\n";
    struct Case {
        int32_t print;
        std::vector<std::string> log, out;
    };
    // The short form is not the same text in both places: on standard output it begins with an
    // empty line and ends with a longer rule, so the rows spell out each version.
    const std::vector<Case> cases = {
        {-1, {}, {}},
        {0,
         {"[head]---------------q_cbir_io_head-----------------\n", idLine,
          "[head]---------------q_cbir_io_head_end-------------\n"},
         {}},
        {1,
         {},
         {"\n[head]---------------q_cbir_io_head-----------------\n" + idLine +
          "[head]---------------q_cbir_io_head_end---------------\n"}},
        {2,
         {},
         {"[head]---------------q_cbir_io_head-----------------\n",
          "[head]\tbyte_size             |\t       128|\n",
          "[head]\ttype                  |\t       119|\n",
          "[head]\tversion               |\t       V1.2.3.240101|\n",
          "[head]\tbold_type             |\t       1|\n",
          "[head]\tmode                  |\t       1|\n",
          "[head]\tconfidence            |\t       0.500000|\n",
          "[head]\trect                  |\t       (11,12),(13,14)|\n",
          "[head]\tid                    |\t       7|\n",
          "[head]\tsub_type              |\t       2|\n",
          "[head]\tattr_num              |\t       2|\n",
          "[head]\tattr_id\t      attr_type\t    attr_type_num\t\t\n",
          "[head]\t    0\t\t        5\t       3\t\t\n",
          "[head]\t    1\t\t        6\t       4\t\t\n"}},
    };
    for (const Case& c : cases) {
        m_log.clear();
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, cbir_io_head("q", &h, c.print));
        const std::string out = testing::internal::GetCapturedStdout();
        for (const std::string& t : c.log) EXPECT_TRUE(m_log.has(t)) << c.print << m_log.text();
        for (const std::string& t : c.out)
            EXPECT_NE(std::string::npos, out.find(t)) << c.print << out;
        // The group rows end with the head's attribute count.
        EXPECT_EQ(std::string::npos, out.find("[head]\t    2\t")) << c.print << out;
        // An empty list is a claim too: nothing with the head's mark may be in the log, and
        // standard output must be completely empty.
        if (c.log.empty()) {
            EXPECT_FALSE(m_log.has("[head]")) << c.print;
        }
        if (c.out.empty()) {
            EXPECT_EQ("", out) << c.print;
        }
    }
    m_log.clear();
    EXPECT_EQ(-15, cbir_io_head(nullptr, &h, 1));
    EXPECT_TRUE(m_log.has(" (module != NULL) failed. please check cbir_io_head module\n"));
    // The module name is valid here, so the refusal and its text belong to the missing head.
    EXPECT_EQ(-15, cbir_io_head("q", nullptr, 1));
    EXPECT_TRUE(m_log.has(" (head_info != NULL) failed. please check cbir_io_head head_info\n"));
}

// The attribute printer: the short form at switch 1, or at 0 when the level lets Info through;
// the table above 1; nothing below 0.
TEST_F(Zoo_Cbir, attributePrinter) {
    // A third group lies past the count handed over: no form prints it.
    cbir_attr_group_t g[3] = {};
    g[2].num = 1;
    g[2].confidence[0] = 0.125f;
    g[0].num = 2;
    g[0].softmax_flag = 1;
    // Class numbers 4 and 9 differ from the indices 0 and 1, so the table must show the stored
    // numbers and not the loop counter.
    g[0].class_id[0] = 4;
    g[0].class_id[1] = 9;
    g[0].confidence[0] = 0.25f;
    g[0].confidence[1] = 0.75f;
    g[1].num = 1;
    g[1].confidence[0] = 0.5f;
    // The short form rounds to three decimals and puts a comma behind every value, the last one
    // included.
    const std::string shortForm =
        "[attr]---------------q_cbir_io_attr_simple-----------------\nattr0: 0.250,0.750,\n"
        "attr1: 0.500,\n[attr]---------------cbir_io_attr_simple end -----------------\n";
    struct Case {
        int32_t print, level;
        std::vector<std::string> out;
    };
    // Switch 0 depends on the level: 4 prints and 3 does not. Switch 1 prints even at level 0, and
    // -1 stays silent even at level 6.
    const std::vector<Case> cases = {
        {0, 4, {shortForm}},
        {0, 3, {}},
        {1, 0, {shortForm}},
        {-1, 6, {}},
        {2,
         0,
         {"[attr]---------------q_cbir_io_attr-----------------\n"
          "[attr]---------------cbir_io_attr-----------------\n"
          "[attr]\tsoftmax_flag          |\t       1|\n"
          "[attr]\treal_feat_channel     |\t       2|\n"
          "[attr]\t index\t      bold_type\t    confidence\t\t\n"
          "[attr]\t    0\t\t        4\t       0.250000\t\t\n"
          "[attr]\t    1\t\t        9\t       0.750000\t\t\n"
          "[attr]---------------cbir_io_attr end -----------------\n",
          "[attr]\t    0\t\t        0\t       0.500000\t\t\n"}},
    };
    for (const Case& c : cases) {
        alg_log_set_level("balg_cbir", c.level);
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, cbir_io_attr("q", g, 2, c.print));
        const std::string out = testing::internal::GetCapturedStdout();
        for (const std::string& t : c.out)
            EXPECT_NE(std::string::npos, out.find(t)) << c.print << "/" << c.level << out;
        EXPECT_EQ(std::string::npos, out.find("0.125")) << c.print << "/" << c.level << out;
        EXPECT_EQ(std::string::npos, out.find("attr2: ")) << c.print << "/" << c.level << out;
        if (c.out.empty()) {
            EXPECT_EQ("", out) << c.print << "/" << c.level;
        }
    }
    // The last row left the level at 0. It has to go up again for the refusal messages to reach
    // the log.
    alg_log_set_level("balg_cbir", 4);
    m_log.clear();
    EXPECT_EQ(-15, cbir_io_attr(nullptr, g, 2, 1));
    EXPECT_TRUE(m_log.has(" (module != NULL) failed. please check cbir_io_attr module\n"));
    EXPECT_EQ(-15, cbir_io_attr("q", nullptr, 2, 1));
    EXPECT_TRUE(m_log.has(" (attr_group != NULL) failed. please check cbir_io_attr attr_group\n"));
}

// The switches read at creation: the print switch turns every produced head into the table, the
// level switch reports the old level; an unset variable leaves its switch as it was.
TEST_F(Zoo_Cbir, creationSwitches) {
    auto pic = nv12(64, 64, {Box{8, 8, 24, 24}});
    std::vector<zvivs_cbir_obj_t> objs = {object(&pic->pic, 1, 7, rect(10, 10, 30, 30))};
    zvivs_cbir_input_t in{};
    in.obj_num = 1;
    in.obj = objs.data();
    std::vector<zvivs_cbir_feat_entry_t> entries(1);
    zvivs_cbir_output_t out{};
    out.pfeat = entries.data();
    // Returns what one feature call prints, which shows the print switch at work. Input and output
    // are shared by all calls, so each one overwrites the entry of the one before.
    auto produce = [&](void* h) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, ZVIVS_ALG_CBIR_P_GetFeature(h, &in, &out));
        return testing::internal::GetCapturedStdout();
    };
    // Repeats the steps of create() because the printed text is needed here, which create() throws
    // away. The variables are removed right after the creation, so the next one sees just those it
    // is given.
    auto creating = [&](std::vector<std::pair<const char*, const char*>> env) {
        for (auto& e : env) m_env.set(e.first, e.second);
        m_log.clear();
        zvivs_alg_cbir_create_t prm{};
        m_platform.byte_size = sizeof m_platform;
        m_platform.platform_type = 75;
        m_platform.device[1] = 1;
        m_path = modelDir();
        prm.byte_size = 128;
        prm.platform_config = &m_platform;
        prm.weight_path = m_path.c_str();
        void* h = nullptr;
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, ZVIVS_ALG_CBIR_P_Create(&h, &prm));
        const std::string text = testing::internal::GetCapturedStdout();
        // Added to the fixture's list, so TearDown releases all the handles made by this test.
        if (h) m_cbir.push_back(h);
        for (auto& e : env) m_env.unset(e.first);
        return std::make_pair(h, text);
    };
    auto a = creating({{"BALG_CBIR_PRINT", "2"},
                       {"BALG_CBIR_LOGLEVEL", "5"},
                       {"BALG_CBIR_CHECK_MAGIC_DISABLE", "1"}});
    ASSERT_NE(nullptr, a.first);
    EXPECT_NE(std::string::npos, a.second.find("BALG_CBIR_PRINT:2\n"));
    EXPECT_NE(std::string::npos, a.second.find("BALG_CBIR_CHECK_MAGIC_DISABLE:1\n"));
    // The old level is the 4 that SetUp chose. The creations below build on each other, so their
    // order cannot be changed.
    EXPECT_NE(std::string::npos, a.second.find("BALG_CBIR_LOGLEVEL:5\nold_loglevel:4\n\n"));
    EXPECT_EQ(5, alg_log_get_level("balg_cbir"));
    EXPECT_TRUE(m_log.has("balg_cbir    Info")) << m_log.text();
    EXPECT_TRUE(m_log.has("cbir only for test log level ignore print\n"));
    const std::string table = produce(a.first);
    EXPECT_NE(std::string::npos, table.find("[head]---------------cbir_cbir_io_head--"));
    EXPECT_NE(std::string::npos, table.find("[head]\tid                    |\t       7|\n"));
    // A later creation without the variables keeps the table.
    auto b = creating({});
    ASSERT_NE(nullptr, b.first);
    EXPECT_EQ(std::string::npos, b.second.find("BALG_CBIR_PRINT:"));
    // The empty environment set nothing, yet the table appears: the switch belongs to the process
    // and not to the handle that first asked for it.
    EXPECT_NE(std::string::npos, produce(b.first).find("[head]\tid  "));
    // Level 2 lets Fatal and Error through only; the print switch 1 writes the short head.
    auto c = creating({{"BALG_CBIR_PRINT", "1"}, {"BALG_CBIR_LOGLEVEL", "2"}});
    ASSERT_NE(nullptr, c.first);
    // The level 5 comes from the first creation; the second did not touch it.
    EXPECT_NE(std::string::npos, c.second.find("old_loglevel:5\n"));
    EXPECT_TRUE(m_log.has("balg_cbir   Fatal")) << m_log.text();
    EXPECT_TRUE(m_log.has("balg_cbir   Error")) << m_log.text();
    EXPECT_FALSE(m_log.has("balg_cbir Warning")) << m_log.text();
    const std::string shortHead = produce(c.first);
    // The leading line break marks the short form on standard output, and the missing id row below
    // confirms that the table is off.
    EXPECT_NE(std::string::npos, shortHead.find("\n[head]---------------cbir_cbir_io_head--"));
    EXPECT_EQ(std::string::npos, shortHead.find("[head]\tid"));
    alg_log_set_level("balg_cbir", 4);
    // Giving 0 explicitly is what ends the printing, and it also keeps the switch from reaching
    // later tests. The head then goes to the log and no longer to standard output.
    auto d = creating({{"BALG_CBIR_PRINT", "0"}});
    ASSERT_NE(nullptr, d.first);
    EXPECT_EQ(std::string::npos, produce(d.first).find("[head]"));
}

// Each refusal of the feature call answers -15 with the condition and message it names; an empty
// input needs no output record.
TEST_F(Zoo_Cbir, featureRefusalTexts) {
    void* h = create();
    ASSERT_NE(nullptr, h);
    auto pic = nv12(64, 64, {});
    std::vector<zvivs_cbir_obj_t> objs = {object(&pic->pic, 1, 1, rect(4, 4, 20, 20))};
    std::vector<zvivs_cbir_obj_t> noImage = {object(nullptr, 1, 1, rect(4, 4, 20, 20))};
    std::vector<zvivs_cbir_feat_entry_t> entries(1);
    // Each input lacks one thing: empty has objects but a count of 0, without has a count but no
    // objects, and blank has an object without a picture.
    zvivs_cbir_input_t in{}, empty{}, without{}, blank{};
    in.obj = objs.data();
    in.obj_num = 1;
    empty.obj = objs.data();
    without.obj_num = 1;
    blank.obj = noImage.data();
    blank.obj_num = 1;
    zvivs_cbir_output_t out{}, noFeat{};
    out.pfeat = entries.data();
    // The first word of the handle is its magic word, spoiled at the end of the test.
    int32_t* words = static_cast<int32_t*>(h);
    struct Case {
        const char* name;
        void* handle;
        const zvivs_cbir_input_t* in;
        zvivs_cbir_output_t* out;
        int32_t result;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"no handle", nullptr, &in, &out, -15,
         " (cbir_handle != NULL) failed. ZVIVS_ALG_CBIR_P_GetFeature cbir_handle is null\n"},
        {"no input", h, nullptr, &out, -15,
         " (in != NULL) failed. ZVIVS_ALG_CBIR_P_GetFeature in is null\n"},
        {"no objects", h, &without, &out, -15,
         " (in->obj != NULL) failed. ZVIVS_ALG_CBIR_P_GetFeature in->obj is null\n"},
        {"no picture", h, &blank, &out, -15,
         " (in->obj->image != NULL) failed. ZVIVS_ALG_CBIR_P_GetFeature in->obj->image is "
         "null\n"},
        {"no output", h, &in, nullptr, -15,
         " (cbir_output != NULL) failed. please check  cbir_output\n"},
        {"no entries", h, &in, &noFeat, -15,
         " (cbir_output->pfeat != NULL) failed. please check  cbir_output->pfeat\n"},
        {"empty input, no output", h, &empty, nullptr, 0, ""},
    };
    for (const Case& c : cases) {
        m_log.clear();
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.result, ZVIVS_ALG_CBIR_P_GetFeature(c.handle, c.in, c.out)) << c.name;
        testing::internal::GetCapturedStdout();
        // The row that succeeds has no message to look for.
        if (!c.text.empty()) {
            EXPECT_TRUE(m_log.has(c.text)) << c.name << "\n" << m_log.text();
        }
    }
    // A trampled first word is refused by the feature call and by the release.
    words[0] = 5;
    m_log.clear();
    EXPECT_EQ(-15, ZVIVS_ALG_CBIR_P_GetFeature(h, &in, &out));
    EXPECT_TRUE(
        m_log.has(" (cbir_handle->magic_param == cbir_magic_num) failed. handle or memory "
                  "is trampled\n"))
        << m_log.text();
    EXPECT_EQ(-15, ZVIVS_ALG_CBIR_P_Release(h));
    EXPECT_TRUE(
        m_log.has(" (cbir_handle->magic_param == cbir_magic_num) failed. cbir_handle  "
                  "memory is trampled\n"))
        << m_log.text();
    // Without this the release in TearDown would be refused too, and the handle would stay behind.
    words[0] = CBIR_MAGIC_NUM;
}

// A record slot taken by a later call holds only the later object: nothing of a person's feature
// or attributes stays in the vehicle record written over it.
TEST_F(Zoo_Cbir, reusedRecordSlot) {
    void* h = create();
    ASSERT_NE(nullptr, h);
    auto pic = nv12(64, 64, {Box{8, 8, 24, 24}});
    std::vector<zvivs_cbir_feat_entry_t> entries(1);
    zvivs_cbir_output_t out{};
    out.pfeat = entries.data();
    // Makes the record of one object in the first slot. The returned pointer refers to the
    // handle's memory, so it stays valid after the call but its content changes with the next one.
    auto produce = [&](int type, int id) {
        std::vector<zvivs_cbir_obj_t> objs = {object(&pic->pic, type, id, rect(10, 10, 30, 30))};
        zvivs_cbir_input_t in{};
        in.obj_num = 1;
        in.obj = objs.data();
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, ZVIVS_ALG_CBIR_P_GetFeature(h, &in, &out));
        testing::internal::GetCapturedStdout();
        return reinterpret_cast<const cbir_feat_record_t*>(entries[0].pmem_addr);
    };
    const cbir_feat_record_t* person = produce(1, 7);
    ASSERT_NE(nullptr, person);
    // Must be checked before the second call, which writes over this record. It proves that a
    // feature was there to be cleared.
    ASSERT_EQ(128, person->feat_channel);
    const cbir_feat_record_t* vehicle = produce(2, 8);
    // Equal addresses confirm that the slot really was reused; otherwise the zero checks below
    // would say nothing.
    ASSERT_EQ(person, vehicle);
    EXPECT_EQ(8, vehicle->head.id);
    EXPECT_EQ(0, vehicle->feat_channel);
    // Adds up the values the vehicle's own groups take, two plus two per class. Everything from
    // there to the end of the area must be 0.
    int32_t used = 0;
    for (int32_t g = 0; g < vehicle->head.attr_num; ++g)
        used += 2 + 2 * vehicle->head.attr_type_num[g];
    for (int32_t k = used; k < CBIR_MAX_ATTR_VALUES; ++k) EXPECT_EQ(0.0f, vehicle->attr[k]) << k;
    for (int32_t k = 0; k < CBIR_MAX_FEAT; ++k) EXPECT_EQ(0.0f, vehicle->feat[k]) << k;
    // The unused group slots of the head are checked as well, since a person's codes could
    // otherwise remain there.
    for (int32_t g = vehicle->head.attr_num; g < CBIR_MAX_ATTR_GROUP; ++g) {
        EXPECT_EQ(0, vehicle->head.attr_type[g]) << g;
        EXPECT_EQ(0, vehicle->head.attr_type_num[g]) << g;
    }
}

// What a registrar was handed, and what it answers.
struct Registrar {
    // Static because the service calls a plain function pointer, which has no way to carry an
    // object along.
    static int32_t answer;
    static std::vector<uint8_t> seen;
    // Copies the bytes during the call, as the record may be gone once the registrar returns. The
    // parameter is read as the larger callback record, so the reserved bytes behind the command
    // are seen too.
    static int32_t take(const ZVIVS_SDK_DebugCmd* cmd) {
        const auto* b = reinterpret_cast<const uint8_t*>(cmd);
        seen.assign(b, b + sizeof(zvivs_alg_debug_callback_t));
        return answer;
    }
};
int32_t Registrar::answer = 0;
std::vector<uint8_t> Registrar::seen;

// Control command 8 hands the registrar the module name, the console handler and zero bytes, and
// answers what the registrar answers; a record without a registrar is refused.
TEST_F(Zoo_Cbir, consoleRegistration) {
    struct Case {
        bool record, function;
        int32_t answer, result;
        std::string log;
    };
    // A positive answer counts as success: 3 becomes 0. Only the negative one, -3, is passed on,
    // and it is logged with its code.
    const std::vector<Case> cases = {
        {true, true, 0, 0, ""},
        {true, true, 3, 0, ""},
        {true, true, -3, -3, "debug_reg->cbFunc(&debug_callback) return error! code:-3\n"},
        {true, false, 0, -15, " failed. "},
        {false, false, 0, -15, " failed. "},
    };
    for (const Case& c : cases) {
        // The registrar's state is shared by all rows, so the answer is set and the bytes are
        // cleared before each call.
        Registrar::answer = c.answer;
        Registrar::seen.clear();
        zvivs_alg_debugcmd_reg_t reg{};
        reg.byte_size = 128;
        reg.cbFunc = c.function ? &Registrar::take : nullptr;
        m_log.clear();
        testing::internal::CaptureStdout();
        const int32_t r = ZVIVS_ALG_CBIR_P_Control(nullptr, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC,
                                                   c.record ? &reg : nullptr);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.result, r) << c.answer;
        // The banner is expected in every row, so it is printed before the record is checked, also
        // when the command is then refused.
        EXPECT_NE(std::string::npos, out.find("[debug_reg]**************************!\n"
                                              "[debug_reg]got alg module :balg_cbir\n"
                                              "[debug_reg]**************************!\n"))
            << out;
        if (!c.log.empty()) {
            EXPECT_TRUE(m_log.has(c.log)) << m_log.text();
        }
        // Without a function nothing may have been handed over, and there is no record to look
        // into.
        if (!c.function) {
            EXPECT_TRUE(Registrar::seen.empty());
            continue;
        }
        // The size has to be right before the copy below reads that many bytes.
        ASSERT_EQ(sizeof(zvivs_alg_debug_callback_t), Registrar::seen.size());
        zvivs_alg_debug_callback_t cb;
        std::memcpy(&cb, Registrar::seen.data(), sizeof cb);
        // The name field is 32 bytes: 9 characters and 23 zeros. Comparing all of them also
        // catches leftovers behind the name.
        EXPECT_EQ(std::string("balg_cbir") + std::string(23, '\0'), std::string(cb.cmd.name, 32));
        EXPECT_EQ(&cbir_debug_callback, cb.cmd.func);
        EXPECT_EQ(std::vector<uint8_t>(88, 0), std::vector<uint8_t>(cb.reserved, cb.reserved + 88));
    }
}

}  // namespace
