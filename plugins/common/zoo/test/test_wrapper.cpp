// The model wrapper: batched processing, creation from packages (keys, parameter sources,
// classes), destruction of partly built records, versions, the register table and the
// parameter readers.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <typeinfo>
#include <utility>

#include "plugins/common/zoo/Clip.h"
#include "plugins/common/zoo/Detr.h"
#include "plugins/common/zoo/GraphParams.h"
#include "plugins/common/zoo/OcBase.h"
#include "plugins/common/zoo/OdBase.h"
#include "plugins/common/zoo/OsBase.h"
#include "plugins/common/zoo/YoloSeg.h"
#include "plugins/common/zoo/test/ZooTest.h"

namespace {

using namespace zootest;

// A model class that only records what the wrapper hands it.
class RecordingAlg : public AlgBase {
public:
    int32_t Create(const std::string&, const std::string&, balg_ox_model_t*) override { return 0; }
    // Records the chunk size before deciding the result, so a failing call is counted too. fail_at
    // counts from 1: with 2, the first call returns 0 and the second -7, with both in forwards.
    // The default 0 matches no call, because the list holds at least one entry by then.
    int32_t Forward(balg_ox_nnx_input_t*, balg_ox_nnx_output_t*, int32_t bs) override {
        forwards.push_back(bs);
        return fail_at == static_cast<int>(forwards.size()) ? -7 : 0;
    }
    int32_t Control(int32_t, void*) override { return 0; }
    int32_t Destroy() override { return 0; }
    int32_t Show() override { return 0; }
    int32_t PreProcess(balg_ox_nnx_input_t*, int32_t) override { return 0; }
    int32_t PostProcess(balg_ox_nnx_input_t*, balg_ox_nnx_output_t*, int32_t) override { return 0; }
    std::vector<int32_t> forwards;
    int fail_at = 0;
};

// Pairs are stored as (end, start), the order of the callback's parameters. The list is global
// because the callback is a plain function without access to the fixture, so a test has to clear
// it before each request it checks.
std::vector<std::pair<int32_t, int32_t>> g_calls;

// The 0 lets the wrapper go on with the chunk; the test reads the ranges from g_calls afterwards.
int32_t recordConvert(balg_ox_model_t*, balg_ox_in_out_t*, int32_t end, int32_t start) {
    g_calls.emplace_back(end, start);
    return 0;
}

// Owns the model sets of a test, so that a test left early by a failed ASSERT still gives back its
// engines and memory.
class Zoo_Wrapper : public ZooTest {
protected:
    // A set with num above 0 still counts as created and is destroyed here. A test that destroys a
    // set itself must put num to 0 afterwards, or it is destroyed a second time. The sets go
    // before the base class takes down what they were created under.
    void TearDown() override {
        for (balg_ox_models_t* m : m_models) {
            if (m->num > 0) balg_ox_models_destroy(m);
            delete m;
        }
        ZooTest::TearDown();
    }
    // Makes a set with one model path per name and leaves the creation to the test. The set is
    // registered in m_models at once and stays owned by the fixture, so callers must not delete
    // it. A path longer than its slot is cut.
    balg_ox_models_t* models(const std::vector<std::string>& names) {
        auto* m = new balg_ox_models_t();
        m_models.push_back(m);
        m->num = static_cast<int32_t>(names.size());
        for (size_t i = 0; i < names.size(); ++i)
            std::snprintf(m->pp_model_path[i], sizeof m->pp_model_path[i], "%s", names[i].c_str());
        return m;
    }
    // The creation parameters shared by the tests. The batch size 4 and the object limit 100 are
    // expected again in the created model record, so changing them here changes those checks.
    balg_ox_param_t param() {
        balg_ox_param_t p{};
        p.plat_config.byte_size = sizeof p.plat_config;
        p.plat_config.platform_type = 75;
        p.plat_config.device[1] = 4;
        p.max_obj_num = 100;
        p.batch_size = 4;
        return p;
    }
    std::vector<balg_ox_models_t*> m_models;
    // Filled by param(), which reads no member and so does not depend on the order of
    // initialisation.
    balg_ox_param_t m_param = param();
};

// Each chunk runs from the current start to the smaller of start + batch and end. The callback
// sees that range, and Forward gets only its length.
TEST_F(Zoo_Wrapper, requestsAreCutIntoChunksOfTheBatchSize) {
    struct Case {
        int32_t batch, start, end;
        std::vector<std::pair<int32_t, int32_t>> calls;
        std::vector<int32_t> forwards;
    };
    // With batch 32, the range 0..70 ends its chunks at 32, 64 and 70, giving lengths 32, 32 and
    // 6. With batch 4, the range 2..7 gives 2..6 and 6..7: chunks count from the request's start,
    // not from multiples of the batch size.
    const Case cases[] = {
        {32, 0, 70, {{32, 0}, {64, 32}, {70, 64}}, {32, 32, 6}},
        {4, 0, 4, {{4, 0}}, {4}},
        {4, 2, 7, {{6, 2}, {7, 6}}, {4, 1}},
        {4, 5, 5, {}, {}},  // end <= start: nothing runs
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "batch " << c.batch << " " << c.start << ".." << c.end);
        balg_ox_model_t model;
        auto* alg = new RecordingAlg;
        model.alg = alg;
        model.batch_size = c.batch;
        balg_od_debug_param_t debug{};
        balg_ox_in_out_t in_out;
        in_out.start = c.start;
        in_out.end = c.end;
        in_out.debug_param = &debug;
        // Without this the ranges of the case before would still be in the list.
        g_calls.clear();
        EXPECT_EQ(0, balg_ox_model_process(&model, &in_out, recordConvert));
        EXPECT_EQ(g_calls, c.calls);
        EXPECT_EQ(alg->forwards, c.forwards);
        // A processed request is left with start moved up to end. For an empty range nothing is
        // asked about the two fields.
        if (c.end > c.start) {
            EXPECT_EQ(in_out.start, c.end);
            EXPECT_EQ(in_out.end, c.end);
        }
        delete alg;
    }
}

TEST_F(Zoo_Wrapper, disforwardRunsNothingAndAFailedForwardEndsTheRequest) {
    balg_ox_model_t model;
    RecordingAlg alg;
    model.alg = &alg;
    model.batch_size = 32;
    balg_od_debug_param_t debug{};
    // The request would take three chunks of at most 32, yet neither the callback nor Forward may
    // run, and the answer is still 0.
    debug.disforward = 1;
    balg_ox_in_out_t in_out;
    in_out.end = 70;
    in_out.debug_param = &debug;
    g_calls.clear();
    EXPECT_EQ(0, balg_ox_model_process(&model, &in_out, recordConvert));
    EXPECT_TRUE(g_calls.empty());
    EXPECT_TRUE(alg.forwards.empty());
    EXPECT_TRUE(m_log.has("now pass model forward:1"));

    debug.disforward = 0;
    // The same request is used again. Two forwards with a batch of 32 need more than 32 pictures
    // in the range, so this also shows that the skipped call did not use the request up.
    alg.fail_at = 2;
    EXPECT_EQ(-7, balg_ox_model_process(&model, &in_out, recordConvert));
    // The failing second chunk is recorded, the third (64..70) is not started, and the class's own
    // code -7 comes back unchanged.
    EXPECT_EQ(alg.forwards.size(), 2u);
    EXPECT_TRUE(m_log.has("basealg->Forward(input, output, bs) return error! code:-7"));
    EXPECT_EQ(-1, balg_ox_model_forward(nullptr, nullptr, nullptr, 1));
    // alg is declared after model and so dies first; clearing the pointer keeps the record from
    // holding a dead object.
    model.alg = nullptr;
}

// A model record without its class instance refuses commands and features with -1.
TEST_F(Zoo_Wrapper, aModelWithoutItsClassRefusesCommandsAndFeatures) {
    balg_ox_model_t model;
    // One picture is asked for below, which is within this batch size, so the refusal comes from
    // the missing class and not from the picture count.
    model.batch_size = 4;
    EXPECT_EQ(-1, balg_ox_model_control(&model, ZVOP_CMD_GET_OBJ_TYPE, nullptr));
    EXPECT_TRUE(m_log.has("balg_ox_model_control model->alg is null"));
    EXPECT_EQ(-1, balg_ox_model_get_feat(&model, 0, nullptr, 1));
    EXPECT_TRUE(m_log.has("balg_ox_model_get_feat model->alg is null"));
}

// Follows one package through its whole life: creation, the fields filled from the package and
// from m_param, the limits of the feature call, and destruction.
TEST_F(Zoo_Wrapper, aModelFileNamesItsClassAndTheWrapperBuildsIt) {
    balg_ox_models_t* m = models({modelPath("planted")});
    ASSERT_EQ(0, balg_ox_models_create(m, nntest::modelKey().c_str(), &m_param)) << m_log.text();
    const balg_ox_model_t& model = m->p_model[0];
    // The test passes no class name; the type of the instance shows that it was taken from the
    // package.
    ASSERT_NE(dynamic_cast<YoloCommon*>(model.alg), nullptr);
    EXPECT_EQ(model.alg->node_name_, "param_cfg");  // the only parameter node
    EXPECT_EQ(model.width, 64);
    EXPECT_EQ(model.height, 64);
    EXPECT_EQ(model.batch_size, 4);
    EXPECT_EQ(model.max_obj_num, 100);
    EXPECT_STREQ(model.version, "V1.2.3.240101");
    EXPECT_EQ(model.input_names, std::vector<std::string>{"data"});
    EXPECT_EQ(model.preproc_names, std::vector<std::string>{"pre"});
    EXPECT_EQ(model.inference_names, std::vector<std::string>{"net"});
    // The listing goes to standard output and not to the log, so it has to be captured.
    testing::internal::CaptureStdout();
    print_support_model();
    const std::string listing = testing::internal::GetCapturedStdout();
    EXPECT_NE(listing.find("SUPPORT MODEL START"), std::string::npos);
    EXPECT_NE(listing.find("planted_3516dv500_npu.nnx|"), std::string::npos);
    // A null record answers -15 here, while a record without its class answers -1.
    EXPECT_EQ(-15, balg_ox_model_get_feat(nullptr, 0, nullptr, 1));
    EXPECT_EQ(-15, balg_ox_model_get_feat(&m->p_model[0], 0, nullptr, 5))
        << "more pictures than the batch size";
    EXPECT_TRUE(m_log.has("get feature num must be <= model->batch_szie"));
    // The refusal just above is still in the log and would make the next check fail.
    m_log.clear();
    // The result is left out on purpose: only the count check matters here, and 4 pictures with a
    // batch size of 4 must pass it.
    balg_ox_model_get_feat(&m->p_model[0], 0, nullptr, 4);
    EXPECT_FALSE(m_log.has("get feature num must be")) << "as many pictures as the batch size";
    EXPECT_EQ(0, balg_ox_models_destroy(m));
    // Destroying empties the records but leaves the set itself readable, as the fixture allocated
    // it.
    EXPECT_EQ(m->p_model[0].alg, nullptr);
    EXPECT_EQ(m->p_model[0].hEngine, nullptr);
    EXPECT_EQ(m->p_model[0].hGraph, nullptr);
    EXPECT_EQ(m->p_model[0].hCtx, nullptr);
    EXPECT_TRUE(m->p_model[0].input_names.empty()) << "the name lists are released";
    EXPECT_TRUE(m->p_model[0].output_names.empty());
    EXPECT_TRUE(m->p_model[0].inference_names.empty());
    // Tells TearDown that this set is already destroyed.
    m->num = 0;
}

// The profiling frequency follows the highest set bit of the switch's low byte.
TEST(Zoo_WrapperProfile, frequencyFromTheLowByte) {
    // Only bits 0x40 and 0x80 give a frequency. 0x3F has neither and gives 0; 0xC1 has both and
    // the higher wins with 50; 0x100 has an empty low byte and gives 0, while 0x140 keeps 0x40 and
    // gives 40. Decimal 101 is 0x65, so its highest bit is 0x40 as well.
    const struct {
        int32_t s_witch, frequency;
    } cases[] = {{0, 0},     {1, 0},     {0x20, 0},  {0x3F, 0},   {0x40, 40}, {0x7F, 40},
                 {0x80, 50}, {0xC1, 50}, {0x100, 0}, {0x140, 40}, {101, 40}};
    for (const auto& c : cases)
        EXPECT_EQ(c.frequency, model_debug_profile_frequency(c.s_witch)) << c.s_witch;
}

// Every case passes the same key to the creation; the package and the environment decide which key
// and which parameter source are used in the end. After each case the record must come apart
// cleanly, however far its creation got.
TEST_F(Zoo_Wrapper, keysParameterSourcesAndClassesOfTheModelFile) {
    struct Case {
        const char* what;
        std::string path;
        std::vector<std::pair<const char*, const char*>> env;
        // 0 means created and -15 is compared exactly; -1 stands for any negative code.
        int32_t result;
        const char* node;  // the parameter node of the class, when created
    };
    const std::string dir = m_root.path() + "/models";
    std::filesystem::create_directories(dir);
    // The key-file package once more, beside an empty key file.
    const std::string emptyKey = dir + "/keyfile_3516dv500_npu.nnx";
    // A key file belongs to a model by its name: same directory and stem, with .key in place of
    // .nnx. Copying under a new stem therefore gives the same package a different key file.
    // copy_file throws if the target is already there.
    std::filesystem::copy_file(modelPath("keyfile"), emptyKey);
    {
        // Opening for writing and closing at once leaves a file of zero bytes.
        FILE* f = std::fopen((dir + "/keyfile_3516dv500_npu.key").c_str(), "w");
        std::fclose(f);
    }
    // And beside its own key written as a text line, ended by CR LF.
    const std::string crlfKey = dir + "/crlf_3516dv500_npu.nnx";
    std::filesystem::copy_file(modelPath("keyfile"), crlfKey);
    {
        const std::vector<uint8_t> bytes =
            nntest::readFile(modelDir() + "/keyfile_3516dv500_npu.key");
        const std::string key(bytes.begin(), bytes.end());
        // Cuts the key at its first CR or LF, or takes all of it if it has none, and then adds
        // exactly one CR LF. The package opens only if the reader drops these two bytes again.
        const std::string line = key.substr(0, key.find_first_of("\r\n")) + "\r\n";
        FILE* f = std::fopen((dir + "/crlf_3516dv500_npu.key").c_str(), "w");
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
    // The cases work in pairs. The keyfile package fails with the passed key and opens with
    // KEY_FILE set, so the file must have been used. The json_mode package loads in mode 1 and
    // fails in mode 2, so the mode alone picks the parameter source.
    const Case cases[] = {
        {"the service's key does not open a package of another key",
         modelPath("keyfile"),
         {},
         -1,
         nullptr},
        {"KEY_FILE takes the key beside the model",
         modelPath("keyfile"),
         {{"KEY_FILE", "1"}},
         0,
         "param_cfg"},
        {"KEY_FILE without a key beside the model keeps the service's",
         modelPath("planted"),
         {{"KEY_FILE", "1"}},
         0,
         "param_cfg"},
        {"an empty key file gives an empty key", emptyKey, {{"KEY_FILE", "1"}}, -1, nullptr},
        {"the key file's line end is not part of the key",
         crlfKey,
         {{"KEY_FILE", "1"}},
         0,
         "param_cfg"},
        {"two parameter nodes: the zoo's is balg_ox", modelPath("two_constants"), {}, 0, "balg_ox"},
        {"JSON parameter mode",
         modelPath("json_mode"),
         {{"PARSE_CONST_PARAM_MODE", "1"}},
         0,
         "json"},
        {"mode 2 reads the graph, which has no parameter node",
         modelPath("json_mode"),
         {{"PARSE_CONST_PARAM_MODE", "2"}},
         -15,
         nullptr},
        {"an unregistered class", modelPath("unknown_class"), {}, -15, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop so that the variables of one case end with it and do not reach
        // the next.
        nntest::ScopedEnv env;
        for (const auto& e : c.env) env.set(e.first, e.second);
        balg_ox_models_t* m = models({c.path});
        // The complaint about an empty key file goes to standard output, and the key is searched
        // for there as well as in the log.
        testing::internal::CaptureStdout();
        const int32_t r = balg_ox_models_create(m, nntest::modelKey().c_str(), &m_param);
        const std::string out = testing::internal::GetCapturedStdout();
        if (c.result < 0) {
            EXPECT_LT(r, 0);
            if (c.result == -15) {
                EXPECT_EQ(r, -15);
            }
        } else {
            EXPECT_EQ(r, 0) << m_log.text();
        }
        // The test of r keeps a creation that failed against expectation from being followed into
        // a null class.
        if (c.node && r == 0) {
            EXPECT_EQ(m->p_model[0].alg->node_name_, c.node);
        }
        if (c.path == emptyKey) {
            EXPECT_NE(out.find("文件为空或读取失败"), std::string::npos);
        }
        // The key is never printed.
        EXPECT_EQ(out.find(nntest::modelKey()), std::string::npos);
        EXPECT_FALSE(m_log.has(nntest::modelKey()));
        // Both facts have to be read before the destruction below, which clears the pointers.
        const bool classMade = m->p_model[0].alg != nullptr;
        const bool engineMade = m->p_model[0].hEngine != nullptr;
        // A record that failed before its class is destroyed with -1, its handles released.
        EXPECT_EQ(balg_ox_models_destroy(m), classMade ? 0 : -1);
        EXPECT_EQ(m->p_model[0].hEngine, nullptr);
        EXPECT_EQ(m->p_model[0].hGraph, nullptr);
        EXPECT_EQ(m->p_model[0].hCtx, nullptr);
        // The class is looked up after the engine is built, so this case really has handles to
        // release; without this check the null handles above could mean that none were ever made.
        if (std::string(c.what) == "an unregistered class") {
            EXPECT_TRUE(engineMade);
        }
        m->num = 0;
    }
    balg_ox_models_t none;
    // A newly constructed set is refused with -15, unlike the negative count below, which is
    // answered with 0.
    EXPECT_EQ(-15, balg_ox_models_destroy(&none));
    // A count below 0 (a selection that failed) leaves nothing to destroy.
    none.num = -1;
    EXPECT_EQ(0, balg_ox_models_destroy(&none));
}

// The merge works character by character, so the result can be a version that no model has.
// "V1.2.3.240101" and "V0.9.4.230102" give "V1.9.4.240102": the 1 and the 24 come from the first,
// the 9, the 4 and the final 2 from the second.
TEST_F(Zoo_Wrapper, versionsMergeByTheLargerCharacter) {
    balg_ox_model_t model;
    uint8_t item[128] = {};
    zvivs_feature_version_t array{};
    // The caller provides the item's memory. The item starts with its size as a 32-bit number, and
    // the text begins at byte 8.
    array.items = item;
    std::snprintf(model.version, sizeof model.version, "V1.2.3.240101");
    EXPECT_EQ(0, balg_ox_model_version(&model, &array));
    EXPECT_EQ(array.item_nr, 1);
    uint32_t size = 0;
    // Copied out because a byte array need not be aligned for a 32-bit read.
    std::memcpy(&size, item, 4);
    EXPECT_EQ(size, 128u);
    // The explicit length of 13 compares just the version and does not rely on a terminator after
    // it.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(item + 8), 13), "V1.2.3.240101");
    std::snprintf(model.version, sizeof model.version, "V0.9.4.230102");
    EXPECT_EQ(0, balg_ox_model_version(&model, &array));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(item + 8), 13), "V1.9.4.240102");
    // This text has 12 characters. It is refused before the merge, so its larger digits leave no
    // trace in the stored version.
    std::snprintf(model.version, sizeof model.version, "V9.9.9.99999");
    EXPECT_EQ(-15, balg_ox_model_version(&model, &array));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(item + 8), 13), "V1.9.4.240102");
    EXPECT_TRUE(m_log.has("model version len must bu 13"));
}

TEST_F(Zoo_Wrapper, theRegisterTableCreatesByNameAndReplacesEntries) {
    // Every class of the start-up table, each name serving its own class.
    const std::pair<const char*, const std::type_info*> classes[] = {
        {"YoloCommon", &typeid(YoloCommon)},
        {"YoloMd", &typeid(YoloMd)},
        {"YoloMMd", &typeid(YoloMMd)},
        {"YoloWorld", &typeid(YoloWorld)},
        {"YoloChange", &typeid(YoloChange)},
        {"YoloOdMd", &typeid(YoloOdMd)},
        {"ConceptDetr", &typeid(ConceptDetr)},
        {"Detr", &typeid(Detr)},
        {"OsSem", &typeid(OsSem)},
        {"YoloSeg", &typeid(YoloSeg)},
        {"OcCommon", &typeid(OcCommon)},
        {"OcAttr", &typeid(OcAttr)},
        {"OCRNN", &typeid(OCRNN)},
        {"OcFeature", &typeid(OcFeature)},
        {"ClipImage", &typeid(ClipImage)},
        {"ClipText", &typeid(ClipText)},
        {"OcFeaCls", &typeid(OcFeaCls)},
    };
    for (const auto& c : classes) {
        AlgBase* a = create_alg_by_name(c.first);
        ASSERT_NE(a, nullptr) << c.first;
        // Compares the exact dynamic type. A dynamic_cast would also accept a class derived from
        // the expected one and miss a swapped entry.
        EXPECT_TRUE(typeid(*a) == *c.second) << c.first;
        // The caller owns what the table creates.
        delete a;
    }
    EXPECT_EQ(create_alg_by_name("NoSuchClass"), nullptr);
    EXPECT_TRUE(m_log.has("can not find instance for name NoSuchClass"));
    register_alg("TestOnly", [] { return static_cast<AlgBase*>(new RecordingAlg); });
    AlgBase* a = create_alg_by_name("TestOnly");
    EXPECT_NE(dynamic_cast<RecordingAlg*>(a), nullptr);
    delete a;
    // Registering a name again replaces its creator. The new one returns null, so an instance
    // coming back would mean that the first entry was still in use.
    register_alg("TestOnly", [] { return static_cast<AlgBase*>(nullptr); });
    EXPECT_EQ(create_alg_by_name("TestOnly"), nullptr);
}

// The readers check the stored type and, if the last argument is not 0, the exact array length. A
// refused read through zvop_get_value returns -2 and leaves the destination as it was.
TEST_F(Zoo_Wrapper, parametersAreReadWithTheirTypeAndLength) {
    balg_ox_models_t* m = models({modelPath("two_constants")});
    ASSERT_EQ(0, balg_ox_models_create(m, nntest::modelKey().c_str(), &m_param)) << m_log.text();
    void* g = m->p_model[0].hGraph;
    int32_t num = 0;
    EXPECT_EQ(0, zvop_get_value(g, "balg_ox", "/param/classes/num", ZVOP_ValueInt, &num, 0));
    EXPECT_EQ(num, 4);
    // The 7 is a marker: the parameter is an integer, so the float read must fail without touching
    // it.
    float f = 7.0f;
    EXPECT_EQ(-2, zvop_get_value(g, "balg_ox", "/param/classes/num", ZVOP_ValueFloat, &f, 0));
    EXPECT_EQ(f, 7.0f);
    EXPECT_TRUE(m_log.has("data type:2 is not right, desired type is 1"));
    // The nines show whether a refused read wrote anything. Lengths 5 and 3 are both refused, so
    // the length has to match exactly.
    int32_t types[4] = {9, 9, 9, 9};
    EXPECT_EQ(
        -2, zvop_get_value(g, "balg_ox", "/param/classes/obj_type", ZVOP_ValueArrayInt, types, 5));
    EXPECT_EQ(types[0], 9);
    EXPECT_EQ(-2,
              zvop_get_value(g, "balg_ox", "/param/classes/obj_type", ZVOP_ValueArrayInt, types, 3))
        << "a longer array than asked for would overrun the destination";
    EXPECT_EQ(types[0], 9);
    EXPECT_EQ(
        0, zvop_get_value(g, "balg_ox", "/param/classes/obj_type", ZVOP_ValueArrayInt, types, 0));
    // Length 0 switches the length check off; the caller must then know that the destination is
    // large enough, as these four elements are.
    EXPECT_EQ(types[3], 3);
    char text[BALG_OX_PARAM_TEXT_LEN];
    EXPECT_EQ(0, zvop_get_value(g, "balg_ox", "/param/long_text", ZVOP_ValueString, text, 0));
    // A text too long for the buffer is not an error: it is cut to 127 characters and the
    // terminator.
    EXPECT_EQ(std::string(text), std::string(127, 'x'));
    // Each text of a text array is cut into its own buffer; the list reader keeps them whole.
    char first[BALG_OX_PARAM_TEXT_LEN + 80];
    // The 80 spare bytes in first give the uncut text of 200 characters room to land, so a missing
    // cut shows as a wrong string and not as damage to other memory.
    char second[BALG_OX_PARAM_TEXT_LEN];
    // With no zero byte left in the buffer, the end of the string can only come from the reader.
    std::memset(first, 'q', sizeof first);
    char* texts[2] = {first, second};
    EXPECT_EQ(0,
              zvop_get_value(g, "balg_ox", "/param/long_texts", ZVOP_ValueArrayString, texts, 2));
    EXPECT_EQ(std::string(first), std::string(127, 'y'));
    EXPECT_EQ(std::string(second), "z");
    // The old entry must be gone afterwards: the list readers replace the contents and do not
    // append.
    std::vector<std::string> whole = {"old"};
    EXPECT_EQ(0, zvop_get_batch_string_value(g, "balg_ox", "/param/long_texts", whole));
    EXPECT_EQ(whole, (std::vector<std::string>{std::string(200, 'y'), "z"}));
    std::vector<int32_t> ints = {1};
    // The scales are floats, so the integer reader refuses them. Unlike zvop_get_value it answers
    // -15, and it empties the list even though it fails.
    EXPECT_EQ(-15, zvop_get_batch_int_value(g, "balg_ox", "/param/scales", ints));
    EXPECT_TRUE(ints.empty());
    std::vector<float> floats;
    EXPECT_EQ(0, zvop_get_batch_float_value(g, "balg_ox", "/param/scales", floats));
    EXPECT_EQ(floats, (std::vector<float>{0.5f, 0.25f}));
    float scales[2] = {9.0f, 9.0f};
    EXPECT_EQ(0, zvop_get_value(g, "balg_ox", "/param/scales", ZVOP_ValueArrayFloat, scales, 2));
    EXPECT_EQ(scales[0], 0.5f);
    EXPECT_EQ(scales[1], 0.25f);
    EXPECT_EQ(-2, zvop_get_value(g, "balg_ox", "/param/missing", ZVOP_ValueInt, &num, 0));
    EXPECT_TRUE(m_log.has("can not find key(/param/missing)"));
    // The YOLO nodes of the running engine.
    zvop_engine_t e = m->p_model[0].hEngine;
    const std::vector<std::string> bottoms = {"dets"};
    // A node without a place to write to is refused with -6. With an empty node list, as in the
    // next call, the null destination does not matter.
    EXPECT_EQ(-6, zvop_yolo_det_params_operator(e, bottoms, ZVOP_CMD_GET_SRC_THRESH, nullptr));
    EXPECT_EQ(0, zvop_yolo_det_params_operator(e, {}, ZVOP_CMD_GET_SRC_THRESH, nullptr));
    EXPECT_EQ(0, zvop_yolo_det_num_update(e, bottoms, {0.25f}, 100));
    yolo_det_params p[1];
    EXPECT_EQ(0, zvop_yolo_det_params_operator(e, bottoms, ZVOP_CMD_GET_MODEL_DET_PARAMS, p));
    // The node's limit is its share of the total: 0.25 x 100 = 25.
    EXPECT_EQ(p[0].max_obj_num, 25);
    EXPECT_EQ(p[0].classes, 4);
    // There must be one share per node; two shares for one node are refused.
    EXPECT_EQ(-15, zvop_yolo_det_num_update(e, bottoms, {0.5f, 0.5f}, 100));
    // The count is truncated, not rounded.
    EXPECT_EQ(0, zvop_yolo_det_num_update(e, bottoms, {0.337f}, 100));
    EXPECT_EQ(0, zvop_yolo_det_params_operator(e, bottoms, ZVOP_CMD_GET_MODEL_DET_PARAMS, p));
    // 0.337 x 100 is 33.7, which rounding would have turned into 34.
    EXPECT_EQ(p[0].max_obj_num, 33);
}

// Nodes, shares and records are matched by position: index 0 is "motion" and index 1 is "dets"
// throughout, so the limits are 0.5 x 100 = 50 and 0.25 x 100 = 25.
TEST_F(Zoo_Wrapper, eachOutputNodeTakesItsOwnShareOfTheDetectionMaximum) {
    balg_ox_models_t* m = models({modelPath("recurrent")});
    ASSERT_EQ(0, balg_ox_models_create(m, nntest::modelKey().c_str(), &m_param)) << m_log.text();
    zvop_engine_t e = m->p_model[0].hEngine;
    const std::vector<std::string> bottoms = {"motion", "dets"};
    EXPECT_EQ(0, zvop_yolo_det_num_update(e, bottoms, {0.5f, 0.25f}, 100));
    yolo_det_params p[2];
    EXPECT_EQ(0, zvop_yolo_det_params_operator(e, bottoms, ZVOP_CMD_GET_MODEL_DET_PARAMS, p));
    EXPECT_EQ(p[0].max_obj_num, 50);
    EXPECT_EQ(p[1].max_obj_num, 25);
    // More nodes than shares is refused before any node changes.
    EXPECT_EQ(-15, zvop_yolo_det_num_update(e, bottoms, {0.1f}, 100));
    EXPECT_EQ(0, zvop_yolo_det_params_operator(e, bottoms, ZVOP_CMD_GET_MODEL_DET_PARAMS, p));
    EXPECT_EQ(p[0].max_obj_num, 50);
    EXPECT_EQ(p[1].max_obj_num, 25);
    // A node already at its share is not written again.
    m_log.clear();
    EXPECT_EQ(0, zvop_yolo_det_num_update(e, bottoms, {0.5f, 0.25f}, 100));
    EXPECT_FALSE(m_log.has("set the same max_obj_num")) << m_log.text();
    // Three old entries for two nodes: the reader has to replace the list and also shorten it.
    std::vector<std::vector<float>> src = {{9.0f}, {9.0f}, {9.0f}};
    EXPECT_EQ(0, zvop_get_model_src_thresh(e, bottoms, src));
    ASSERT_EQ(src.size(), 2u);
    EXPECT_EQ(src[1], (std::vector<float>{0.5f, 0.5f}));
    // New thresholds: each node takes its own record.
    float motion[2] = {0.125f, 0.25f};
    float dets[2] = {0.75f, 0.625f};
    balg_od_thresh_param_t t[2] = {};
    t[0].class_num = 2;
    t[0].thresh = motion;
    t[1].class_num = 2;
    t[1].thresh = dets;
    EXPECT_EQ(0, zvop_yolo_det_params_operator(e, bottoms, ZVOP_CMD_SET_MODEL_THRESH, t));
    EXPECT_EQ(0, zvop_get_model_src_thresh(e, bottoms, src));
    ASSERT_EQ(src.size(), 2u);
    EXPECT_EQ(src[0], (std::vector<float>{0.125f, 0.25f}));
    EXPECT_EQ(src[1], (std::vector<float>{0.75f, 0.625f}));
    // Each node reads its own record's class count: one that is not the node's is refused there,
    // after the nodes before it took theirs.
    float again[2] = {0.5f, 0.5f};
    t[0].thresh = again;
    // The record still points at just two floats, so the wrong count has to be refused before the
    // thresholds are read.
    t[1].class_num = 3;
    EXPECT_NE(0, zvop_yolo_det_params_operator(e, bottoms, ZVOP_CMD_SET_MODEL_THRESH, t));
    EXPECT_EQ(0, zvop_get_model_src_thresh(e, bottoms, src));
    ASSERT_EQ(src.size(), 2u);
    // A refused command is not rolled back: the first node keeps its new thresholds while the
    // second still has those of the call before.
    EXPECT_EQ(src[0], (std::vector<float>{0.5f, 0.5f}));
    EXPECT_EQ(src[1], (std::vector<float>{0.75f, 0.625f}));
}

TEST_F(Zoo_Wrapper, theJsonDocumentIsReadByWholeKeys) {
    nntest::ScopedEnv env;
    // Has to be set before the creation, which chooses the parameter source by it.
    env.set("PARSE_CONST_PARAM_MODE", "1");
    balg_ox_models_t* m = models({modelPath("json_mode")});
    ASSERT_EQ(0, balg_ox_models_create(m, nntest::modelKey().c_str(), &m_param)) << m_log.text();
    // In this mode the parameters come from the JSON document, and its handle takes the place that
    // hGraph has in the graph mode. The same readers and the same key paths work on both.
    void* doc = m->p_model[0].hJson;
    ASSERT_NE(doc, nullptr);
    int32_t num = 0;
    EXPECT_EQ(0, zvop_get_value(doc, "json", "/param/classes/num", ZVOP_ValueInt, &num, 0));
    EXPECT_EQ(num, 4);
    std::vector<std::string> bottoms;
    EXPECT_EQ(0, zvop_get_batch_string_value(doc, "json", "/param/bottom", bottoms));
    EXPECT_EQ(bottoms, std::vector<std::string>{"dets"});
}

}  // namespace
