/*
 * Sends host control codes to the business layer and checks the list of options it answers with:
 * kind 1 creates an operator, kind 2 hands it a command, and a creation comes before the command
 * that needs it. Build sets up the operator graph and the commands each node lists, Created marks
 * an operator as existing for a camera, and Ctrl sends one code with a host record, so they are
 * used in that order. Host records are raw bytes filled by offset, and the offset of the camera id
 * differs from code to code. A few tests run a complete host instead and read what reached the
 * stub operators. Log texts are compared exactly, down to their odd spacing.
 */
#include <cstring>
#include <fstream>
#include <functional>

#include "plugins/ids/business/IdsCreateRecords.h"
#include "plugins/ids/business/test/IdsCtrlTest.h"

namespace {

using idstest::HostRec;
using idstest::IdsCtrlTest;
using idstest::Opt;
using idstest::Summary;
using idstest::Word;
using zvai::BusinessOpOption;

TEST_F(IdsCtrlTest, SensitivityGoesOnlyToTheOperatorThatListsItsCommand) {
    // Command 7 is what host code 8205 is translated to. The graph holds many operators, but only
    // od0 lists 7, so the others must not show up in the result.
    Build(idstest::AllNodes(), {{"od0", {7}}});
    HostRec<64> r;
    // For code 8205 byte 8 holds the sensitivity and byte 12 the camera.
    r.I32(8, 5).I32(12, 3);
    // Not created yet: its activation with a creation record comes first.
    std::vector<BusinessOpOption> list = Ctrl(8205, r.get());
    ASSERT_EQ((std::vector<Opt>{{1, "od0", 0}, {2, "od0", 7}}), Summary(list));
    EXPECT_EQ(3, list[0].active.camera_id);
    EXPECT_EQ(1, list[0].active.cmd);
    EXPECT_NE(nullptr, list[0].active.op_param);
    EXPECT_TRUE(m_log->Contains("No image info in camera: 3"));
    EXPECT_TRUE(m_log->Contains("Distribute ctrl begin, cmd: 8205"));

    Created("od", 3);
    // Failures are counted from this mark on, so lines logged by the first call do not disturb the
    // count for the second.
    const size_t mark = LogMark();
    list = Ctrl(8205, r.get());
    ASSERT_EQ((std::vector<Opt>{{2, "od0", 7}}), Summary(list));
    EXPECT_EQ(r.get(), list[0].ctrl.op_param.get());  // the host's record itself
    EXPECT_EQ(0, list[0].ctrl.op_is_cont_ctrl);
    EXPECT_EQ(0u, FailedStepsSince(mark));
}

// The operator a command needs does not exist and its creation entry cannot be read: the
// activation still comes first, with an empty creation record, for the host to refuse.
TEST_F(IdsCtrlTest, AnActivationWhoseFillerFailsComesWithAnEmptyRecord) {
    std::vector<idstest::NodeSpec> nodes = idstest::AllNodes();
    // A string for "sensity" makes the entry unreadable, which is how the filler is made to fail.
    // The index relies on od0 being the first node that AllNodes returns.
    nodes[0].create = {{"base", nlohmann::json::object()}, {"sensity", "high"}};  // od0
    Build(nodes, {{"od0", {7}}});
    HostRec<64> r;
    r.I32(8, 5).I32(12, 3);
    std::vector<BusinessOpOption> list = Ctrl(8205, r.get());
    ASSERT_EQ((std::vector<Opt>{{1, "od0", 0}, {2, "od0", 7}}), Summary(list));
    // The null creation record is the only difference from a normal activation: camera and command
    // are filled in, and the log holds the reason.
    EXPECT_EQ(nullptr, list[0].active.op_param);
    EXPECT_EQ(3, list[0].active.camera_id);
    EXPECT_EQ(1, list[0].active.cmd);
    EXPECT_TRUE(m_log->Contains("Failed to fill create param, opName: od0"));
}

TEST_F(IdsCtrlTest, RefusalsAndUnknownCodesKeepTheHostCallWorking) {
    Build(idstest::AllNodes(), {});
    // One entry is put in beforehand to show that a null record returns before the list is
    // cleared. The support flag starts as false and has to come back true even though the call is
    // refused.
    std::vector<BusinessOpOption> list(1);
    bool supported = false;
    EXPECT_EQ(zvpipe::kInvalidArgument,
              m_biz->DistributeCtrlV2(8205, nullptr, list, supported).code());
    EXPECT_TRUE(supported);
    EXPECT_EQ(1u, list.size());  // untouched
    EXPECT_TRUE(m_log->Contains("param is nullptr!!!"));

    HostRec<256> r;
    EXPECT_TRUE(Ctrl(0x2006, r.get()).empty());
    EXPECT_TRUE(m_log->Contains("Invalid cmd: 8198"));
    EXPECT_TRUE(Ctrl(8192, r.get()).empty());
    // With a record, what the caller's list held before is gone, whatever the code.
    for (int32_t code : {0x2006, 8192}) {
        // Two stale entries show that the list is emptied even for codes that produce nothing. A
        // caller that wants to collect options over several calls has to copy them out first.
        list.assign(2, BusinessOpOption{});
        EXPECT_TRUE(m_biz->DistributeCtrlV2(code, r.get(), list, supported).ok()) << code;
        EXPECT_TRUE(list.empty()) << code;
    }

    // No node lists the commands: each translation says which command nobody supports, the
    // failure is logged with the code's text, the answer is OK; commands whose translations
    // only warn log no failure.
    const std::string head = "Can't find alg support cmd: ";
    const std::string tail = ", please check the alg_config's control array!";
    const std::string per_cmd =
        "Can't find alg support cmd, please check the alg_config's control array! cmd(";
    // A null failure text marks a translation that only warns, and the loop then expects no failed
    // step at all. The numbers in the texts are operator commands, the same ones a node's control
    // list holds: 8205 misses 7.
    struct Row {
        int32_t code;
        const char* failure;
        std::vector<std::string> missing;
    } rows[] = {
        {8205, "Failed to fill the alg sensity config!!!", {head + "SET_SENSITY(7)" + tail}},
        {32777, "Failed to fill rule!!!", {head + "UPDATE_RULE(16)" + tail}},
        {8217, "Failed to fill the FillCameraCfg!!!", {head + "SET_STREAM_INFO(27)" + tail}},
        {8297, "Failed to fill DialCaliParam config!!!", {head + "SET_DIAL_CALI_INFO" + tail}},
        {8286, "Failed to fill the ad_alg_handle config!!!", {head + "SET_FORMAT(18001)" + tail}},
        {32, "Failed to fill the FillXraySwitchGear!!!", {head + "SET_SCENE(5)" + tail}},
        {45059,
         "Failed to fill the xrayod ip cfg path!!!",
         {head + "ZVPIPE_FUNC_CMD_UPDATE_XRAY_SET_CFG_PATH(4009)" + tail}},
        {4008,
         "Failed to fill the FillUpdateXrayOdInfo!!!",
         {head + "ZVPIPE_FUNC_CMD_UPDATE_XRAY_ALGORITHM_INFO(4008)" + tail}},
        {8196, "Failed to fill scene!!!", {head + "SET_SCENE_TYPE(30)" + tail}},
        {8300,
         "Failed to fill the qbic_alg_handle config!!!",
         {head + "TBA_UPDATE_EXTRACT_FEATURE_HANDLE(6019)" + tail}},
        {8315, "Failed to fill the pFuncParamInfo!!!", {head + "VQA_CMD_SET_FUNC_PARAM" + tail}},
        {8317, "Failed to fill the pFuncEnableInfo!!!", {head + "VQA_CMD_SET_FUNC_ENABLE" + tail}},
        {8340, "Failed to fill the region cfg!!!", {head + "SET_REGION(9)" + tail}},
        {8318, "Failed to fill calibrate param !!!", {head + "calibrate(35)" + tail}},
        {8331,
         "Failed to fill the FillVlmConfig!!!",
         {head + "ZVPIPE_CMD_VLM_SET_PROMPT_INFO(51001)" + tail}},
        {8206, nullptr, {per_cmd + "SET_DB_INFO): 1012", per_cmd + "SET_DB_INFO): 2006"}},
        {8210,
         nullptr,
         {per_cmd + "SET_QBIC_HANDLE): 1013", per_cmd + "SET_QBIC_HANDLE): 6018",
          per_cmd + "SET_QBIC_HANDLE): 2005"}},
        {8253, nullptr, {head + "ZVPIPE_CMD_OC_FMOC_SET_COMPARE_CFG_INFO(1014)" + tail}},
        {8347,
         nullptr,
         {per_cmd + "SET_MEDICAL_TEACHING_INFO): 4010",
          per_cmd + "SET_MEDICAL_TEACHING_INFO): 1049"}},
        {8231,
         nullptr,
         {head + "ZVPIPE_CMD_OD_RESTART(2008)" + tail,
          head + "ZVPIPE_CMD_OC_RESTART(1044)" + tail}},
    };
    HostRec<256> rules_rule;
    for (const Row& row : rows) {
        HostRec<256> rec;
        // One record serves all the codes. Those that walk a list, such as 8340, find a pointer at
        // byte 8 and the count 1 at byte 16, and the zeroed rest gives camera 0.
        rec.Ptr(8, rules_rule.get()).I32(16, 1);  // a rule set whose one rule has camera 0
        const size_t mark = LogMark();
        list = Ctrl(row.code, rec.get());
        EXPECT_TRUE(list.empty()) << row.code;
        // The count runs over the whole log of this test, so a text may belong to one row only. A
        // new row that repeats an earlier text would find it twice and fail.
        for (const std::string& text : row.missing)
            EXPECT_EQ(1u, m_log->Count(text)) << row.code << ": " << text;
        EXPECT_EQ(row.failure ? 1u : 0u, FailedStepsSince(mark)) << row.code;
        if (row.failure) {
            EXPECT_EQ(1u, m_log->Count(row.failure)) << row.code;
        }
    }

    // Image information of a picture.
    HostRec<128> info;
    // Width 640 at byte 0, height 480 at 4, stride 640 at 8, camera 2 at 24 and 2500 at 44. The
    // log prints the height first, hence "[480, 640]".
    info.I32(0, 640).I32(4, 480).I32(8, 640).I32(16, 12).I32(24, 2).I32(44, 2500);
    HostRec<64> cmd;
    zvpipe::Status st;
    // The command record is still zeroed, so its picture pointer at byte 8 is null. Unlike the
    // commands in the table above, this one answers with an error status.
    list = Ctrl(8223, cmd.get(), &st);
    EXPECT_EQ(zvpipe::kInvalidArgument, st.code());
    EXPECT_TRUE(m_log->Contains("pimage is nullptr!"));
    cmd.Ptr(8, info.get());
    list = Ctrl(8223, cmd.get());
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(m_log->Contains("Set image info:CID:2, cp:12, hw:[480, 640], stri:640, fps:2500"));
    uint8_t stored[128] = {};
    ASSERT_EQ(0, m_biz->Utils()->GetImageInfo(2, stored));
    // All 128 bytes are compared, so the stored information has to be the host's record unchanged
    // and not just the fields that were logged.
    EXPECT_EQ(0, std::memcmp(stored, info.b, 128));
    // A business that has not been created has no camera table to keep it in: refused.
    zvai::BusinessIDS bare;
    std::vector<BusinessOpOption> none;
    const zvpipe::Status refused = bare.DistributeCtrlV2(8223, cmd.get(), none, supported);
    EXPECT_EQ(zvpipe::kInvalidArgument, refused.code());
    EXPECT_TRUE(m_log->Contains("Failed to set image info, status: -1"));
}

// A camera no operator instance serves: the camera-information and audio translations name the
// type right after the camera id, the others with "'s " between; the command logs its own
// failure text and still answers OK.
TEST_F(IdsCtrlTest, EmptyReceiverNamesByTranslation) {
    const nlohmann::json base = {{"base", nlohmann::json::object()}};
    // od0 lists every command used below. Without that the translations would stop at the message
    // that nobody supports the command and would not get as far as looking up an operator for
    // camera 999.
    Build({{"od0", "od", "od", false, base}, {"res0", "res", "integration_op_result_pelk", true}},
          {{"od0",
            {27, 18001, 7, 4009, 4008, 5, 1014, 30, 4010, 1012, 12003, 6019, 4007, 12001, 1013, 9,
             35}}});
    // camera_at is the byte offset at which the code's record holds the camera, for example 12 for
    // 8205 and 28 for 4008. A wrong offset leaves camera 0 in the record, and the expected text
    // with 999 is not logged. A null failure text means only that none is looked for.
    struct Row {
        int32_t code;
        int camera_at;
        const char* text;
        const char* failure;
    } rows[] = {
        {8217, 8, "camera 999odopName is empty!!!", "Failed to fill the FillCameraCfg!!!"},
        {8286, 24, "camera 999odopName is empty!!!", "Failed to fill the ad_alg_handle config!!!"},
        {8205, 12, "Camera 999, opType: od, opName is empty!!!",
         "Failed to fill the alg sensity config!!!"},
        {45059, 24, "camera 999's odopName is empty!!!",
         "Failed to fill the xrayod ip cfg path!!!"},
        {4008, 28, "camera 999's odopName is empty!!!",
         "Failed to fill the FillUpdateXrayOdInfo!!!"},
        {32, 28, "camera 999's odopName is empty!!!", "Failed to fill the FillXraySwitchGear!!!"},
        {8253, 8, "camera 999's odopName is empty!!!",
         "Failed to fill the qbic_alg_handle config!!!"},
        {45058, 8, "camera 999's odopName is empty!!!",
         "Failed to fill the qbic_alg_handle config!!!"},
        {8300, 16, "camera 999's odopName is empty!!!",
         "Failed to fill the qbic_alg_handle config!!!"},
        {8196, 8, "Camera 999, opType: od, opName is empty!!!", nullptr},
        {8347, 28, "camera 999's odopName is empty!!!", nullptr},
        {8206, 20, "camera 999's odopName is empty!!!", nullptr},
        {8317, 8, "camera 999's odopName is empty!!!", nullptr},
        {8297, 24, "camera 999's odopName is empty!!!", "Failed to fill DialCaliParam config!!!"},
        {8315, 24, "camera 999's odopName is empty!!!", "Failed to fill the pFuncParamInfo!!!"},
        {8210, 16, "camera 999's odopName is empty!!!", nullptr},
    };
    // Many rows share the same text, so the lambda compares the counts before and after the call.
    // A plain search would already be satisfied by an earlier row.
    auto expect = [this](const Row& row, HostRec<256>& rec) {
        const size_t before = m_log->Count(row.text);
        const size_t failed = row.failure ? m_log->Count(row.failure) : 0;
        zvpipe::Status st;
        EXPECT_TRUE(Ctrl(row.code, rec.get(), &st).empty()) << row.code;
        EXPECT_TRUE(st.ok()) << row.code;
        EXPECT_EQ(before + 1, m_log->Count(row.text)) << row.code;
        if (row.failure) {
            EXPECT_EQ(failed + 1, m_log->Count(row.failure)) << row.code;
        }
    };
    for (const Row& row : rows) {
        HostRec<256> rec;
        rec.I32(row.camera_at, 999);
        expect(row, rec);
    }
    // Regions take the camera from their first entry; calibration from its command record.
    HostRec<256> entry, service, regions, cali;
    // These two codes need linked records, so they are built by hand, and the camera_at of 0 in
    // their rows is not used. The region entry has its camera at byte 12, while the calibration
    // command has it at byte 8, followed by 275, the value for which a service record is handed
    // on.
    entry.I32(12, 999);
    regions.Ptr(8, entry.get()).I32(16, 1);
    expect({8340, 0, "camera 999's odopName is empty!!!", "Failed to fill the region cfg!!!"},
           regions);
    cali.I32(8, 999).I32(12, 275).Ptr(16, service.get());
    expect({8318, 0, "camera 999's odopName is empty!!!", "Failed to fill calibrate param !!!"},
           cali);
}

// Every host code reaches, in order, the operators that list its commands, with the payload its
// translation builds.
TEST_F(IdsCtrlTest, HostCodeTable) {
    // Commands such as 22, 5006, 6003 and 6016 are expected below although no list here has them:
    // their receivers are chosen by operator type. Removing a listed number, by contrast, makes
    // the row that uses it lose an option.
    Build(idstest::AllNodes(), {{"od0", {7, 2008, 2006, 2005, 4008, 4009, 16, 9}},
                                {"oc0", {1044, 1012, 1013, 1014, 1049}},
                                {"tba0", {6018, 6019, 16, 27}},
                                {"image_cache0", {12019}},
                                {"vqa0", {12001, 12003}},
                                {"ad0", {18001}},
                                {"func_ocr0", {4005, 13, 4010, 35, 4007, 5}}});
    // With every receiver already created for cameras 0 and 1, the rows get commands only and no
    // activations. Camera 0 is needed for the codes that ignore the camera in the record.
    for (const char* t :
         {"od", "oc", "ot", "tba", "func_ocr", "image_generate", "image_cache", "ad", "vqa"})
        for (int32_t camera : {0, 1}) Created(t, camera);
    HostRec<1024> service, lines, region;
    lines.I32(0, 11).I32(4, 22);
    region.I32(12, 1);
    zvivs_pic_v2_t pic{};
    pic.width = 704;
    pic.camera_id = 1;
    pic.index = 77;
    // The picture addresses 0x1000 and 0x2000 are markers that are compared as values; no memory
    // stands behind them.
    pic.buffer_addr1.addr1 = reinterpret_cast<decltype(pic.buffer_addr1.addr1)>(0x1000);
    // The words the base-map block copies by their picture offsets: 32 and 34 (16-bit), 36, 40
    // and the second image's first plane at 256.
    auto put = [&pic](size_t at, uint64_t v, size_t n) {
        std::memcpy(reinterpret_cast<uint8_t*>(&pic) + at, &v, n);
    };
    put(32, 0x1234, 2), put(34, 0x5678, 2), put(36, 0x0A0B0C0D, 4), put(40, 0x01020304, 4);
    put(256, 0x2000, 8);
    using Check = std::function<void(const std::vector<BusinessOpOption>&, void*)>;
    // The option has to carry the address of the host's record itself. No copy is made, so the
    // record must outlive the use of the list. On an empty list this check has nothing to compare.
    const Check borrowed = [](const std::vector<BusinessOpOption>& l, void* rec) {
        for (const auto& o : l) EXPECT_EQ(rec, o.ctrl.op_param.get());
    };
    // A row gives the code, a function that fills the zeroed host record, the expected type and
    // command pairs in order, and a check of the payload. "@0" after a type means camera 0's
    // operator, otherwise camera 1's is meant. Two rows may share a code when a word of the record
    // picks the command: for 8197 a 1 at byte 4 gives 6004 and a 0 gives 6005.
    struct Row {
        int32_t code;
        std::function<void(HostRec<2048>&)> fill;
        std::vector<std::pair<std::string, int32_t>> expected;
        Check check;
    } rows[] = {
        {32,
         [](HostRec<2048>& r) { r.I32(20, 3).I32(28, 1); },
         {{"func_ocr", 5}},
         [](const std::vector<BusinessOpOption>& l, void*) {
             // The receiver gets a newly built scene record of 256 bytes. The host's sensitivity 3
             // moves from byte 20 of its record to byte 68 of the scene.
             EXPECT_EQ(256, Word(l[0].ctrl.op_param, 0));
             EXPECT_EQ(25, Word(l[0].ctrl.op_param, 12));
             EXPECT_EQ(3, Word(l[0].ctrl.op_param, 68));
         }},
        {4008, [](HostRec<2048>& r) { r.I32(28, 1); }, {{"od", 4008}}, borrowed},
        {45059, [](HostRec<2048>& r) { r.I32(24, 1); }, {{"od", 4009}}, borrowed},
        {8195, [](HostRec<2048>& r) { r.I32(1824, 1); }, {{"tba", 6003}}, borrowed},
        {8197, [](HostRec<2048>& r) { r.I32(4, 1).I32(20, 1); }, {{"tba", 6004}}, borrowed},
        {8197, [](HostRec<2048>& r) { r.I32(20, 1); }, {{"tba", 6005}}, borrowed},
        {8202,
         [](HostRec<2048>& r) { r.I32(8, 9).I32(12, 1); },
         {{"tba", 6012}},
         [](const std::vector<BusinessOpOption>& l, void*) {
             // The heat map also gets a record of its own, 64 bytes long: its switch word at byte
             // 8 is on, and the host's 9 moves from byte 8 to byte 12.
             EXPECT_EQ(64, Word(l[0].ctrl.op_param, 0));
             EXPECT_EQ(1, Word(l[0].ctrl.op_param, 8));
             EXPECT_EQ(9, Word(l[0].ctrl.op_param, 12));
         }},
        {8202,  // a filter whose fifth word is set turns the heat map's switch word off
         [](HostRec<2048>& r) { r.I32(8, 9).I32(12, 1).I32(16, 1); },
         {{"tba", 6012}},
         [](const std::vector<BusinessOpOption>& l, void*) {
             EXPECT_EQ(0, Word(l[0].ctrl.op_param, 8));
             EXPECT_EQ(9, Word(l[0].ctrl.op_param, 12));
         }},
        {8204,
         [](HostRec<2048>& r) { r.I32(8, 1).I32(12, 2); },
         {{"od", 22}, {"tba", 22}},
         borrowed},
        {8206, [](HostRec<2048>& r) { r.I32(20, 1); }, {{"oc", 1012}, {"od", 2006}}, borrowed},
        {45057, [](HostRec<2048>& r) { r.I32(20, 1); }, {{"oc", 1012}, {"od", 2006}}, borrowed},
        {8210,
         [](HostRec<2048>& r) { r.I32(16, 1); },
         {{"oc", 1013}, {"tba", 6018}, {"od", 2005}},
         borrowed},
        {45056,
         [](HostRec<2048>& r) { r.I32(16, 1); },
         {{"oc", 1013}, {"tba", 6018}, {"od", 2005}},
         borrowed},
        {8216,
         [&](HostRec<2048>& r) { r.I32(0, 128).Ptr(8, &pic); },
         {{"tba", 6016}, {"image_cache", 12019}},
         [&](const std::vector<BusinessOpOption>& l, void* rec) {
             // The first receiver gets a new wrapper whose pointer at byte 8 leads to a block
             // built from the picture, while the second gets the host's wrapper unchanged.
             EXPECT_EQ(128, Word(l[0].ctrl.op_param, 0));
             const void* block = zvai::HostPtr(l[0].ctrl.op_param.get(), 8);
             ASSERT_NE(nullptr, block);
             EXPECT_EQ(704, zvai::HostI32(block, 0));
             EXPECT_EQ(1, zvai::HostI32(block, 24));
             EXPECT_EQ(77, zvai::HostI32(block, 36));
             EXPECT_EQ(reinterpret_cast<void*>(0x1000), zvai::HostPtr(block, 40));
             // Two 16-bit words read as one: 0x1234 at byte 32 is the low half and 0x5678 at byte
             // 34 the high half. The picture's words at 36 and 40 do not keep their offsets and
             // end up at 88 and 92 of the block.
             EXPECT_EQ(0x56781234, zvai::HostI32(block, 32));
             EXPECT_EQ(0x0A0B0C0D, zvai::HostI32(block, 88));
             EXPECT_EQ(0x01020304, zvai::HostI32(block, 92));
             EXPECT_EQ(reinterpret_cast<void*>(0x2000), zvai::HostPtr(block, 64));
             EXPECT_EQ(rec, l[1].ctrl.op_param.get());
         }},
        {8217,
         [](HostRec<2048>& r) { r.I32(8, 1).I32(12, 42); },
         {{"tba", 27}},
         [](const std::vector<BusinessOpOption>& l, void*) {
             // Size 64, then the operator command 27, then the stream value 42, which the host had
             // at byte 12 and the operator finds at byte 8.
             EXPECT_EQ(64, Word(l[0].ctrl.op_param, 0));
             EXPECT_EQ(27, Word(l[0].ctrl.op_param, 4));
             EXPECT_EQ(42, Word(l[0].ctrl.op_param, 8));
         }},
        {8221,
         [](HostRec<2048>& r) { r.I32(8, 6).I32(12, 1); },
         {{"ot", 5006}, {"tba", 5006}},
         [](const std::vector<BusinessOpOption>& l, void*) {
             // Each receiver has its own record, so one of them can change or release its record
             // without touching the other's. Both hold the size 128, the command 5006 and the
             // host's 6.
             EXPECT_NE(l[0].ctrl.op_param.get(), l[1].ctrl.op_param.get());
             for (const auto& o : l) {
                 EXPECT_EQ(128, Word(o.ctrl.op_param, 0));
                 EXPECT_EQ(5006, Word(o.ctrl.op_param, 4));
                 EXPECT_EQ(6, Word(o.ctrl.op_param, 8));
             }
         }},
        {8231,
         [](HostRec<2048>& r) { r.I32(8, 86).I32(12, 1).I32(24, 5); },
         {{"od", 2008}, {"oc", 1044}},
         [](const std::vector<BusinessOpOption>& l, void*) {
             for (const auto& o : l) {
                 // A restart carries a creation record, so the values sit two pointers down, in
                 // the scene of its base. The host's 86 at byte 8 arrives at scene byte 80, and
                 // the 5 at byte 24 arrives at byte 88.
                 const auto* base =
                     static_cast<const zvpipe_create_base_only_t*>(o.ctrl.op_param.get())->base;
                 ASSERT_NE(nullptr, base);
                 ASSERT_NE(nullptr, base->scene);
                 EXPECT_EQ(86, zvai::HostI32(base->scene, 80));
                 EXPECT_EQ(5, zvai::HostI32(base->scene, 88));
             }
         }},
        {8237,
         [&](HostRec<2048>& r) { r.I32(8, 1).I32(12, 1).Ptr(16, lines.get()); },
         {{"func_ocr", 4005}},
         [](const std::vector<BusinessOpOption>& l, void* rec) {
             EXPECT_NE(rec, l[0].ctrl.op_param.get());  // the camera's saved copy
             EXPECT_EQ(1, Word(l[0].ctrl.op_param, 12));
             // The lines are reached through the pointer at byte 16 of the saved record; 22 is the
             // second value of the lines filled in above.
             EXPECT_EQ(22, zvai::HostI32(zvai::HostPtr(l[0].ctrl.op_param.get(), 16), 4));
         }},
        {8253, [](HostRec<2048>& r) { r.I32(8, 1); }, {{"oc", 1014}}, borrowed},
        {45058, [](HostRec<2048>& r) { r.I32(8, 1); }, {{"oc", 1014}}, borrowed},
        {8282, [](HostRec<2048>&) {}, {{"func_ocr@0", 4001}}, borrowed},
        {8288, [](HostRec<2048>&) {}, {{"image_generate@0", 14004}}, borrowed},
        {8286, [](HostRec<2048>& r) { r.I32(24, 1); }, {{"ad", 18001}}, borrowed},
        {8297, [](HostRec<2048>& r) { r.I32(24, 1); }, {{"func_ocr", 4007}}, borrowed},
        {8300, [](HostRec<2048>& r) { r.I32(16, 1); }, {{"tba", 6019}}, borrowed},
        {8315, [](HostRec<2048>& r) { r.I32(24, 1); }, {{"vqa", 12001}}, borrowed},
        {8317, [](HostRec<2048>& r) { r.I32(8, 1); }, {{"vqa", 12003}}, borrowed},
        {8318,
         [&](HostRec<2048>& r) { r.I32(8, 1).I32(12, 275).Ptr(16, service.get()); },
         {{"func_ocr", 35}},
         [&](const std::vector<BusinessOpOption>& l, void*) {
             // The operator gets the service record that the command points to at byte 16, not the
             // command. The row after this one has 274 in place of 275 at byte 12 and expects
             // neither an option nor a failure.
             EXPECT_EQ(service.get(), l[0].ctrl.op_param.get());
         }},
        {8318,
         [&](HostRec<2048>& r) { r.I32(8, 1).I32(12, 274).Ptr(16, service.get()); },
         {},
         borrowed},
        {8340, [&](HostRec<2048>& r) { r.Ptr(8, region.get()).I32(16, 1); }, {{"od", 9}}, borrowed},
        {8347,
         [](HostRec<2048>& r) { r.I32(28, 1); },
         {{"func_ocr", 4010}, {"oc", 1049}},
         borrowed},
        {16585, [](HostRec<2048>& r) { r.I32(8, 1); }, {{"oc", 1035}}, borrowed},
    };
    for (const Row& row : rows) {
        // A fresh zeroed record per row, so that a word set for one code cannot steer the next.
        HostRec<2048> rec;
        row.fill(rec);
        const size_t mark = LogMark();
        std::vector<BusinessOpOption> list = Ctrl(row.code, rec.get());
        std::vector<Opt> want;
        for (const auto& e : row.expected) {
            // "func_ocr@0" is split into the type "func_ocr" and camera 0. Without the mark find
            // returns npos, substr then keeps the whole type, and the name of camera 1's operator
            // is looked up.
            const size_t at = e.first.find('@');
            const bool cam0 = at != std::string::npos;
            want.push_back({2, Name(e.first.substr(0, at), cam0 ? 0 : 1), e.second});
        }
        // This has to stop the test when the lists differ, because the checks that follow index
        // the list directly and would read past the end of a shorter one.
        ASSERT_EQ(want, Summary(list)) << "host code " << row.code;
        row.check(list, rec.get());
        EXPECT_EQ(0u, FailedStepsSince(mark)) << row.code;
    }
}

// Calibration lines need the camera's rule engine: without one the lines fail and the line test
// passes over the camera; a rule engine not created yet refuses the test.
TEST_F(IdsCtrlTest, CalibrationLinesWithoutTheCamerasRuleEngine) {
    const nlohmann::json base = {{"base", nlohmann::json::object()}};
    // This graph has a node of type "tba", but no instance of it serves camera 5. The second half
    // of the test builds a graph in which one does.
    Build(
        {{"tba0", "tba", "tba", false, base}, {"res0", "res", "integration_op_result_pelk", true}},
        {});
    HostRec<2048> lines;
    // Code 8195 has its camera far into the record, at byte 1824. The line test, code 8197, has it
    // at byte 20.
    lines.I32(1824, 5);
    size_t mark = LogMark();
    EXPECT_TRUE(Ctrl(8195, lines.get()).empty());
    // The message for the lines has "5's" and the one for the line test "5 's". The space is all
    // that tells the two codes apart in the log, so tidying either text breaks the test.
    EXPECT_EQ(1u, m_log->Count("camera 5's tba opName is empty!!!"));
    EXPECT_EQ(1u, FailedStepsSince(mark));
    EXPECT_EQ(1u, m_log->Count("Failed to fill the calibrate line param config!!!"));
    HostRec<128> test;
    test.I32(4, 1).I32(20, 5);
    mark = LogMark();
    EXPECT_TRUE(Ctrl(8197, test.get()).empty());
    EXPECT_EQ(1u, m_log->Count("camera 5 's tba opName is empty!!!"));
    EXPECT_EQ(0u, FailedStepsSince(mark));
    // Breeding parameters without a classifier for the camera: logged, and no failure.
    HostRec<128> no_oc;
    no_oc.I32(8, 5);
    mark = LogMark();
    EXPECT_TRUE(Ctrl(16585, no_oc.get()).empty());
    EXPECT_EQ(1u, m_log->Count("camera 5 's oc opName is empty!"));
    EXPECT_EQ(0u, FailedStepsSince(mark));
    // From here on camera 5 has a rule engine by name, but it has not been created. The line test,
    // which was passed over before without a failure, now counts as one failed step.
    Build(idstest::AllNodes(), {});
    mark = LogMark();
    EXPECT_TRUE(Ctrl(8197, test.get()).empty());
    EXPECT_EQ(1u, m_log->Count("camera  5 's tba channel handle hasn't been created, is illegal to "
                               "call calibrate line test!!!"));
    EXPECT_EQ(1u, FailedStepsSince(mark));
    EXPECT_EQ(1u, m_log->Count("Failed to fill the calibrate line test param config!!!"));
    // The lines themselves activate the rule engine for their camera first; breeding parameters
    // for a classifier not created are refused.
    const std::vector<BusinessOpOption> list = Ctrl(8195, lines.get());
    ASSERT_EQ((std::vector<Opt>{{1, "tba0", 0}, {2, "tba0", 6003}}), Summary(list));
    EXPECT_EQ(5, list[0].active.camera_id);
    EXPECT_EQ(lines.get(), list[1].ctrl.op_param.get());
    HostRec<128> breed;
    breed.I32(8, 5);
    mark = LogMark();
    EXPECT_TRUE(Ctrl(16585, breed.get()).empty());
    EXPECT_EQ(1u, m_log->Count("camera  5 's oc channel handle hasn't been created!"));
    // A classifier that exists by name but is not created gives a failed step. With no classifier
    // in the graph, the same code only logged a line.
    EXPECT_EQ(1u, FailedStepsSince(mark));
    EXPECT_EQ(1u, m_log->Count("Failed to fill AnimalBreedParam config!!!"));
}

// A base map activates both of its receivers first when neither is created.
TEST_F(IdsCtrlTest, ABaseMapActivatesBothReceiversFirst) {
    Build(idstest::AllNodes(), {{"image_cache0", {12019}}});
    zvivs_pic_v2_t pic{};
    // The wrapper has no camera of its own. The picture it points to names camera 5, so both
    // receivers are looked up for that camera.
    pic.camera_id = 5;
    HostRec<128> wrap;
    wrap.I32(0, 128).Ptr(8, &pic);
    // Each activation stands directly before the command of its own operator; the two are not
    // gathered at the front. tba0 receives 6016 without listing it, whereas image_cache0 is found
    // through its listed 12019.
    EXPECT_EQ(
        (std::vector<Opt>{
            {1, "tba0", 0}, {2, "tba0", 6016}, {1, "image_cache0", 0}, {2, "image_cache0", 12019}}),
        Summary(Ctrl(8216, wrap.get())));
}

// A calibration parameter for an operator not created yet activates it first, for the command's
// camera, and then hands it the service record the command points to.
TEST_F(IdsCtrlTest, CalibrationActivatesTheOperatorForTheCommandsCamera) {
    Build(idstest::AllNodes(), {{"func_ocr0", {35}}});
    HostRec<64> service;
    HostRec<64> rec;
    // Byte 8 is the camera, byte 12 the kind of calibration and byte 16 the pointer to the service
    // record.
    rec.I32(8, 3).I32(12, 275).Ptr(16, service.get());
    const std::vector<BusinessOpOption> list = Ctrl(8318, rec.get());
    ASSERT_EQ((std::vector<Opt>{{1, "func_ocr0", 0}, {2, "func_ocr0", 35}}), Summary(list));
    EXPECT_EQ(3, list[0].active.camera_id);
    EXPECT_EQ(1, list[0].active.cmd);
    EXPECT_EQ(service.get(), list[1].ctrl.op_param.get());
}

// On the real host: the command reaches the pipeline's operators, and a detach frees the camera's
// slot and operators (its next picture creates them again).
TEST_F(IdsCtrlTest, HostAppliesSensitivityAndDetachesTheCamera) {
    const nlohmann::json base = {{"base", nlohmann::json::object()}};
    // Graph and controls are written before Create, which builds the host from them. Changing them
    // afterwards would not reach a host that is already running.
    WriteGraph({{"od0", "od", "od", false, base},
                {"ot0", "ot", "ot", false, base},
                {"res0", "res", "integration_op_result_pelk", true}},
               nlohmann::json::object());
    SetControls({{"od0", {7}}});
    Create();
    // The first picture of camera 2 is what makes the host create that camera's operators. Waiting
    // for its result below makes sure this has happened before the stubs are counted.
    ASSERT_EQ(
        0, m_handle->PutImage(m_handle, reinterpret_cast<const zvvis_pic_v2_tag*>(Picture(2, 1))));
    DrainResults(1);
    // Counts the creations of one type that the stubs recorded. The lock guards the record, which
    // the host's operators fill while the test runs.
    const auto createdOf = [](const std::string& type) {
        std::lock_guard<std::mutex> lock(idstest::Stubs().mutex);
        size_t n = 0;
        for (const auto& c : idstest::Stubs().created) n += c.type == type;
        return n;
    };
    ASSERT_EQ(1u, createdOf("od"));
    HostRec<64> r;
    r.I32(8, 4).I32(12, 2);
    ASSERT_EQ(0, ZVAI_Control(m_handle, 8205, r.get()));
    {
        std::lock_guard<std::mutex> lock(idstest::Stubs().mutex);
        // Only command 7 is picked out, so other commands the host may have sent do not matter.
        // Exactly one entry, for "od", shows that the tracker did not get the sensitivity.
        std::vector<std::pair<std::string, int32_t>> sensity;
        for (const auto& c : idstest::Stubs().controls)
            if (c.second == 7) sensity.push_back(c);
        EXPECT_EQ((std::vector<std::pair<std::string, int32_t>>{{"od", 7}}), sensity);
    }
    HostRec<16> detach;
    // The detach record has the camera at byte 12.
    detach.I32(12, 2);
    ASSERT_EQ(0, ZVAI_Control(m_handle, 32788, detach.get()));
    EXPECT_EQ(1u, m_log->Count("Release pCamId memory"));
    ASSERT_EQ(
        0, m_handle->PutImage(m_handle, reinterpret_cast<const zvvis_pic_v2_tag*>(Picture(2, 2))));
    // The number is the total of results since the start, not the number of new ones: one from
    // before the detach and one after it.
    DrainResults(2);
    // Two creations for one camera: had the detach kept the operators, the second picture would
    // have reused them and the count would still be 1.
    EXPECT_EQ(2u, createdOf("od"));
    EXPECT_EQ(2u, createdOf("ot"));
}

}  // namespace

namespace {

// Tracking reaches only the tracker of the record's camera, and a detached camera gives its place
// to a new one: the detach payload names the camera that the host takes out of the pipeline.
// Tracking and image type go on to the behaviour analysis when the camera has no tracker or
// detector, or its tracker is not created yet; the image type is addressed to the camera the record
// names at byte 8 (the tracking and behaviour operators here serve camera 3 only).
TEST_F(IdsCtrlTest, TrackingAndImageTypeGoOnToTheRuleEngineWithoutTheFirstType) {
    const nlohmann::json base = {{"base", nlohmann::json::object()}};
    struct Case {
        const char* what;
        std::vector<idstest::NodeSpec> nodes;
    };
    const Case cases[] = {
        {"no tracker, no detector", {{"tba0", "tba", "tba", true, base}}},
        {"tracker not created",
         {{"ot0", "ot", "ot", true, base}, {"tba0", "tba", "tba", true, base}}},
    };
    for (const Case& c : cases) {
        WriteGraph(c.nodes, nlohmann::json::object());
        ServeCameras({3});
        // Each case replaces the business object after the graph and the served cameras are set,
        // so nothing marked as created in one case carries over to the next.
        m_biz = MakeDirect();
        Created("tba", 3);
        HostRec<64> track;
        // Tracking has its value 6 at byte 8 and the camera at byte 12, the reverse of the image
        // type record below.
        track.I32(8, 6).I32(12, 3);
        const auto tracking = Ctrl(8221, track.get());
        EXPECT_EQ((std::vector<Opt>{{2, "tba0", 5006}}), Summary(tracking)) << c.what;
        ASSERT_EQ(1u, tracking.size());
        EXPECT_EQ(128, Word(tracking[0].ctrl.op_param, 0));
        EXPECT_EQ(5006, Word(tracking[0].ctrl.op_param, 4));
        EXPECT_EQ(6, Word(tracking[0].ctrl.op_param, 8));
        HostRec<64> image;
        // Camera 3 at byte 8 and type 5 at byte 12. If the two were read the wrong way round, the
        // camera would be 5, which is not served here, and the list would come back empty.
        image.I32(8, 3).I32(12, 5);
        EXPECT_EQ((std::vector<Opt>{{2, "tba0", 22}}), Summary(Ctrl(8204, image.get()))) << c.what;
    }
}

// The X-ray commands: the switch gear configures even an operator not created yet (no
// activation), the two detector commands activate it first; the path command stops at the first
// image generator not created, and the anomaly command without any "func_ocr" is not found.
TEST_F(IdsCtrlTest, XrayCommandsActivateOnlyWhereTheirTranslationSays) {
    const nlohmann::json base = {{"base", nlohmann::json::object()}};
    // The two image generators are entered under different types, so marking "image_generate" as
    // created leaves ig1 uncreated. That is what stops the path command half way.
    Build({{"od0", "od", "od", true, base},
           {"ig0", "image_generate", "image_generate", true, base},
           {"ig1", "image_generate_b", "image_generate", true, base}},
          {{"od0", {5, 4009, 4008}}});
    Created("image_generate", 0);
    HostRec<64> gear;
    gear.I32(20, 3);
    // The camera word at byte 28 stays 0. od0 has not been marked as created, yet the command
    // comes without an activation.
    EXPECT_EQ((std::vector<Opt>{{2, "od0", 5}}), Summary(Ctrl(32, gear.get())));
    HostRec<64> text;
    EXPECT_EQ((std::vector<Opt>{{1, "od0", 0}, {2, "od0", 4009}}),
              Summary(Ctrl(45059, text.get())));
    HostRec<64> info;
    EXPECT_EQ((std::vector<Opt>{{1, "od0", 0}, {2, "od0", 4008}}), Summary(Ctrl(4008, info.get())));
    // The translations are called directly here to see their own status, because the dispatcher
    // answers OK for many failed translations and only logs them.
    zvai::IdsCtrl ctrl(*m_biz);
    std::vector<BusinessOpOption> paths;
    EXPECT_EQ(zvpipe::kInvalidArgument, ctrl.FillXrayIpCfgPathCfg(text.get(), paths).code());
    // The option for ig0 was added before ig1 stopped the command and stays in the list. A caller
    // has to look at the status, since a list with entries does not mean success.
    EXPECT_EQ((std::vector<Opt>{{2, "ig0", 14004}}), Summary(paths));
    std::vector<BusinessOpOption> anomaly;
    EXPECT_EQ(zvpipe::kNotFound, ctrl.FillAnomalyFeaturesCfg(text.get(), anomaly).code());
    EXPECT_TRUE(anomaly.empty());
}

// Every operator type that takes the switch gear gets a scene record of its own, each with the
// record's sensitivity; the host's record is not handed on.
TEST_F(IdsCtrlTest, EachSwitchGearReceiverGetsItsOwnSceneRecord) {
    const nlohmann::json base = {{"base", nlohmann::json::object()}};
    Build({{"od0", "od", "od", true, base}, {"func_ocr0", "func_ocr", "func_ocr", true, base}},
          {{"od0", {5}}, {"func_ocr0", {5}}});
    HostRec<64> gear;
    gear.I32(20, 3);
    const std::vector<BusinessOpOption> list = Ctrl(32, gear.get());
    // The lists were given with od0 first, but the receivers come back sorted by type name, and
    // "func_ocr" sorts before "od".
    ASSERT_EQ((std::vector<Opt>{{2, "func_ocr0", 5}, {2, "od0", 5}}), Summary(list));  // set order
    EXPECT_NE(list[0].ctrl.op_param.get(), list[1].ctrl.op_param.get());
    for (const auto& o : list) {
        // The payloads are built from the host's record and do not refer to it, so these options
        // stay usable after the host's record is gone.
        EXPECT_NE(gear.get(), o.ctrl.op_param.get());
        EXPECT_EQ(256, Word(o.ctrl.op_param, 0));
        EXPECT_EQ(25, Word(o.ctrl.op_param, 12));
        EXPECT_EQ(3, Word(o.ctrl.op_param, 68));
    }
}

// The image-generation path and the anomaly parameters always address camera 0's operators,
// whatever camera the host record names.
TEST_F(IdsCtrlTest, XrayPathAndAnomalyCommandsAddressCameraZero) {
    const nlohmann::json base = {{"base", nlohmann::json::object()}};
    WriteGraph({{"ig0", "image_generate", "image_generate", false, base},
                {"ocr0", "func_ocr", "func_ocr", false, base}},
               nlohmann::json::object());
    ServeCameras({0});
    m_biz = MakeDirect();
    Created("image_generate", 0);
    Created("func_ocr", 0);
    HostRec<64> rec;
    // All sixteen words are set to 1, so whichever word a translation might take for the camera,
    // it would get camera 1 and find no operator. Only an address fixed at camera 0 gives the
    // options expected below.
    for (size_t at = 0; at < 64; at += 4) rec.I32(at, 1);  // a camera no operator serves
    EXPECT_EQ((std::vector<Opt>{{2, "ig0", 14004}}), Summary(Ctrl(8288, rec.get())));
    EXPECT_EQ((std::vector<Opt>{{2, "ocr0", 4001}}), Summary(Ctrl(8282, rec.get())));
}

TEST_F(IdsCtrlTest, TrackingAndDetachAddressTheRecordsCamera) {
    const nlohmann::json base = {{"base", nlohmann::json::object()}};
    // With room for two cameras, the pictures of cameras 1 and 2 fill the table. Camera 3 can come
    // in later only if the detach really frees a place.
    WriteGraph(
        {{"ot0", "ot", "ot", false, base}, {"res0", "res", "integration_op_result_pelk", true}},
        nlohmann::json::object(), /*max_camera_count=*/2);
    Create();
    for (int32_t camera : {1, 2})
        ASSERT_EQ(0, m_handle->PutImage(
                         m_handle, reinterpret_cast<const zvvis_pic_v2_tag*>(Picture(camera, 1))));
    DrainResults(2);
    // Command 0 asks for the number of created operators of the type; another number asks how
    // often that command reached the type.
    const auto count = [](const std::string& type, int32_t cmd) {
        std::lock_guard<std::mutex> lock(idstest::Stubs().mutex);
        size_t n = 0;
        for (const auto& c : idstest::Stubs().controls) n += c == std::make_pair(type, cmd);
        for (const auto& c : idstest::Stubs().created) n += cmd == 0 && c.type == type;
        return n;
    };
    ASSERT_EQ(2u, count("ot", 0));
    HostRec<64> track;
    track.I32(8, 6).I32(12, 256);  // a camera without a tracker
    // The host call still returns 0 for a camera without a tracker, so only the stub's count shows
    // that no tracker was reached, neither camera 1's nor camera 2's.
    ASSERT_EQ(0, ZVAI_Control(m_handle, 8221, track.get()));
    EXPECT_EQ(0u, count("ot", 5006));
    track.I32(12, 1);
    ASSERT_EQ(0, ZVAI_Control(m_handle, 8221, track.get()));
    EXPECT_EQ(1u, count("ot", 5006));
    HostRec<16> detach;
    // Frees camera 2's place. The picture of camera 3 below then has to be accepted.
    detach.I32(12, 2);
    ASSERT_EQ(0, ZVAI_Control(m_handle, 32788, detach.get()));
    ASSERT_EQ(
        0, m_handle->PutImage(m_handle, reinterpret_cast<const zvvis_pic_v2_tag*>(Picture(3, 1))));
    DrainResults(3);
    // One tracker each for cameras 1, 2 and 3. The count includes the one that was detached, since
    // the stubs keep a record of creations and not of living operators.
    EXPECT_EQ(3u, count("ot", 0));
    EXPECT_EQ(3u, idstest::Stubs().FramesOf("ot").size());  // the new camera's frame too
}

// A camera that no operator serves is detached all the same: no option, a success, and its
// image information is gone.
TEST_F(IdsCtrlTest, DetachingACameraNoOperatorServesSucceedsWithoutOptions) {
    Build(idstest::AllNodes(), {});
    // Storing image information is enough to attach a camera, without any operator for it. The
    // read that follows confirms the starting state, so the failing read after the detach means
    // something.
    ASSERT_EQ(0, m_biz->Utils()->SetImageInfo(Picture(77, 1), 77));
    uint8_t info[128];
    ASSERT_EQ(0, m_biz->Utils()->GetImageInfo(77, info));
    HostRec<16> detach;
    detach.I32(12, 77);
    zvai::IdsCtrl ctrl(*m_biz);
    std::vector<BusinessOpOption> list;
    const zvpipe::Status st = ctrl.FillDetachCfg(detach.get(), list);
    EXPECT_TRUE(st.ok()) << st.message();
    EXPECT_TRUE(list.empty());
    // Detaching removes both traces of the camera, its stored image information and its attached
    // state, although there was no operator to address an option to.
    EXPECT_NE(0, m_biz->Utils()->GetImageInfo(77, info));
    EXPECT_FALSE(m_biz->Utils()->IsCameraIdAttached(77));
}

// The runtime's queries of the business operator: only codes 1 and 4 answer, each into its own
// words of the query record; the others leave every byte as it was.
TEST_F(IdsCtrlTest, BusinessQueriesAnswerOnlyTheirWords) {
    Build(idstest::AllNodes(), {});
    // Mirrors the query record: four 32-bit words take 16 bytes, so the table pointer that follows
    // is aligned without padding on a 64-bit platform. Changing the order or width of a member
    // would move the answers to other words.
    struct Query {
        uint32_t pipeline_version;
        uint32_t word4;
        uint32_t own_id;
        uint32_t version;
        const zvai::DependEntry* entries;
        uint32_t count;
    };
    struct Case {
        int32_t code;
        const char* log;  // nullptr: no line
    };
    const Case cases[] = {{1, nullptr},
                          {4, nullptr},
                          {3, "Not support this zvai cmd: 3"},
                          {5, "Not support this zvai cmd: 5"},
                          {2, "Invalid cmd: 2"},
                          {-1, "Invalid cmd: -1"}};
    for (const Case& c : cases) {
        Query q;
        // A pattern instead of zeros, so that a stray write of 0 shows as well. It also gives the
        // entries pointer a meaningless value, which is compared but not followed unless the query
        // is code 1.
        std::memset(&q, 0x5A, sizeof q);
        // The expected state starts as a copy of the patterned record, and each code then changes
        // only the words it is meant to answer.
        Query before = q;
        // The status is OK even for codes that are not supported, so a caller learns of the
        // refusal from the untouched record or the log.
        EXPECT_TRUE(m_biz->BusinessCtrl(c.code, &q).ok()) << c.code;
        if (c.code == 1) {
            before.own_id = 8;
            before.version = 0x12000000u;
            // The address of the table is not known in advance, so it is taken over from the
            // answer here and checked further down against the static information.
            before.entries = q.entries;
            before.count = 14;
            ASSERT_NE(nullptr, q.entries);
            EXPECT_EQ(1, q.entries[0].id);
            EXPECT_EQ(0x09010000u, q.entries[0].version);
            // Index 13 is the last of the 14 entries, so both ends of the table are pinned.
            EXPECT_EQ(52, q.entries[13].id);
            EXPECT_EQ(0x02000000u, q.entries[13].version);
            zvai::BusinessStaticInfo info{};
            ASSERT_EQ(0, zvai::GetIDSStaticInfo(&info));
            EXPECT_EQ(info.depend.entries, q.entries);  // the static information's own table
        } else if (c.code == 4) {
            before.pipeline_version = 0x09000000u;
        }
        EXPECT_EQ(before.pipeline_version, q.pipeline_version) << c.code;
        EXPECT_EQ(before.word4, q.word4) << c.code;
        EXPECT_EQ(before.own_id, q.own_id) << c.code;
        EXPECT_EQ(before.version, q.version) << c.code;
        EXPECT_EQ(before.entries, q.entries) << c.code;
        EXPECT_EQ(before.count, q.count) << c.code;
        if (c.log) {
            EXPECT_TRUE(m_log->Contains(c.log)) << c.code;
        }
    }
}

}  // namespace

namespace {

// An operator created for a command gets the camera's stored picture format, or the default
// format for a camera no picture has come from.
TEST_F(IdsCtrlTest, DefaultCreationTakesTheCamerasPictureFormat) {
    // Command 7 is listed by the tracker here, because its creation record holds the picture
    // format that this test reads back.
    Build(idstest::AllNodes(), {{"ot0", {7}}});
    struct Case {
        int32_t camera;
        bool attached;
        int32_t width, height, stride, fps;
    };
    // Camera 3 has sent nothing and gets the default of 1920 by 1080 with a stride of 1920 and an
    // fps value of 1200. Camera 4 uses a stride of 704 beside a width of 640, so taking one for
    // the other would be noticed.
    const Case cases[] = {{3, false, 1920, 1080, 1920, 1200}, {4, true, 640, 480, 704, 25}};
    for (const Case& c : cases) {
        if (c.attached) {
            HostRec<128> info;
            info.I32(0, c.width).I32(4, c.height).I32(8, c.stride).I32(24, c.camera).I32(44, c.fps);
            HostRec<64> cmd;
            // Code 8223 stores the format for the camera and creates nothing, so the tracker is
            // still missing when the sensitivity command follows.
            cmd.Ptr(8, info.get());
            ASSERT_TRUE(Ctrl(8223, cmd.get()).empty());
        }
        HostRec<64> r;
        r.I32(8, 5).I32(12, c.camera);
        const std::vector<BusinessOpOption> list = Ctrl(8205, r.get());
        ASSERT_EQ((std::vector<Opt>{{1, "ot0", 0}, {2, "ot0", 7}}), Summary(list)) << c.camera;
        EXPECT_EQ(c.camera, list[0].active.camera_id);
        // The cast is valid because ot0 is the only node that lists the command, so the activation
        // carries a tracker's creation record.
        const auto* rec = static_cast<const zvpipe_create_mot_tag*>(list[0].active.op_param.get());
        ASSERT_NE(nullptr, rec) << c.camera;
        EXPECT_EQ(c.width, rec->image_info.width) << c.camera;
        EXPECT_EQ(c.height, rec->image_info.height) << c.camera;
        EXPECT_EQ(c.stride, rec->image_info.stride) << c.camera;
        EXPECT_EQ(c.fps, rec->image_info.fps) << c.camera;
        // The warning must appear exactly when the default is used. The camera number is part of
        // the text, so the line logged for camera 3 cannot stand in for camera 4.
        EXPECT_EQ(!c.attached,
                  m_log->Contains("No image info in camera: " + std::to_string(c.camera)));
    }
}

}  // namespace

// The base-map block carries every picture word the operator reads, byte for byte from the
// picture's own offsets, and its last eight bytes stay zero; a wrap record without a picture is
// refused by both receivers.
TEST_F(IdsCtrlTest, ABaseMapBlockCopiesEveryPictureWord) {
    Build(idstest::AllNodes(), {{"image_cache0", {12019}}});
    Created("tba", 1);
    Created("image_cache", 1);
    zvivs_pic_v2_t pic{};
    auto* raw = reinterpret_cast<uint8_t*>(&pic);
    // Seven is odd, so the byte values repeat only after 256 bytes and a word copied from a
    // neighbouring offset differs. Byte 36, for instance, becomes 255 and byte 37 becomes 6.
    for (size_t i = 0; i < sizeof pic; ++i) raw[i] = static_cast<uint8_t>(i * 7 + 3);
    // Set after the pattern, which would otherwise leave a meaningless camera id that no operator
    // serves.
    pic.camera_id = 1;
    HostRec<128> wrap;
    wrap.I32(0, 128).Ptr(8, &pic);
    const std::vector<BusinessOpOption> list = Ctrl(8216, wrap.get());
    ASSERT_EQ((std::vector<Opt>{{2, "tba0", 6016}, {2, "image_cache0", 12019}}), Summary(list));
    const auto* block = static_cast<const uint8_t*>(zvai::HostPtr(list[0].ctrl.op_param.get(), 8));
    ASSERT_NE(nullptr, block);
    // (block offset, picture offset, bytes)
    const struct {
        size_t at, from, n;
    } spans[] = {{0, 0, 32},   {32, 32, 2},  {34, 34, 2},  {36, 412, 4}, {40, 128, 8}, {48, 136, 8},
                 {56, 144, 8}, {64, 256, 8}, {72, 264, 8}, {80, 272, 8}, {88, 36, 4},  {92, 40, 4}};
    for (const auto& s : spans)
        EXPECT_EQ(0, std::memcmp(block + s.at, raw + s.from, s.n)) << "block offset " << s.at;
    // With the 96 copied bytes before them, these eight make the block 104 bytes long.
    for (size_t i = 96; i < 104; ++i) EXPECT_EQ(0, block[i]) << "block offset " << i;

    wrap.Ptr(8, nullptr);
    const size_t mark = LogMark();
    EXPECT_TRUE(Ctrl(8216, wrap.get()).empty());
    // One failed step for each receiver: the refusal by the first does not keep the second from
    // being tried, and neither leaves an option behind.
    EXPECT_EQ(2u, FailedStepsSince(mark));
}
