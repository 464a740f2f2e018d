// The business operator alone on a graph whose "alg_conf.json" nodes list operator commands,
// host command records laid out byte by byte, and the option lists the operator answers.
#pragma once

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/ids/business/IdsCtrlOption.h"
#include "plugins/ids/business/test/IdsHostFixture.h"

namespace idstest {

// A host record of N bytes, zeroed, written by offset.
template <size_t N>
struct HostRec {
    alignas(8) uint8_t b[N] = {};
    HostRec& I32(size_t off, int32_t v) {
        std::memcpy(b + off, &v, sizeof v);
        return *this;
    }
    HostRec& I16(size_t off, int16_t v) {
        std::memcpy(b + off, &v, sizeof v);
        return *this;
    }
    HostRec& Ptr(size_t off, const void* p) {
        std::memcpy(b + off, &p, sizeof p);
        return *this;
    }
    void* get() { return b; }
};

inline int32_t Word(const std::shared_ptr<void>& p, size_t off) {
    return zvai::HostI32(p.get(), off);
}

// One option as (type, operator name, command) for comparing lists.
struct Opt {
    int32_t type;
    std::string name;
    int32_t cmd;
    bool operator==(const Opt& o) const { return type == o.type && name == o.name && cmd == o.cmd; }
};
inline std::ostream& operator<<(std::ostream& os, const Opt& o) {
    return os << "{" << o.type << "," << o.name << "," << o.cmd << "}";
}
inline std::vector<Opt> Summary(const std::vector<zvai::BusinessOpOption>& list) {
    std::vector<Opt> out;
    for (const auto& o : list)
        out.push_back(o.type == 1 ? Opt{1, o.active.op_name, 0}
                                  : Opt{o.type, o.ctrl.op_name, o.ctrl.cmd});
    return out;
}

// Blocks of a named memory handle not given back.
inline int64_t LiveBlocksOf(const char* name) {
    uint32_t n = 0;
    ZVIVS_SDK_Utils_Mem_GetDebugStats(nullptr, &n);
    std::vector<ZVIVS_SDK_Utils_MemStat> v(n);
    ZVIVS_SDK_Utils_Mem_GetDebugStats(v.data(), &n);
    for (uint32_t i = 0; i < n; ++i)
        if (v[i].name && std::string(name) == v[i].name)
            return int64_t{v[i].allocCnt} - v[i].freeCnt;
    return -1;
}

class IdsCtrlTest : public IdsHostTest {
protected:
    void TearDown() override {
        m_biz.reset();
        IdsHostTest::TearDown();
    }
    // Writes the graph with each node's "control" list and makes the business operator on it.
    void Build(const std::vector<NodeSpec>& nodes,
               const std::map<std::string, std::vector<int32_t>>& controls,
               const nlohmann::json& cfg = nlohmann::json::object(), int32_t cameras = 4) {
        WriteGraph(nodes, cfg, cameras);
        SetControls(controls);
        m_biz = MakeDirect();
    }
    void SetControls(const std::map<std::string, std::vector<int32_t>>& controls) {
        const std::string path = m_root->path() + "/model/integration_io/alg_conf.json";
        nlohmann::json alg;
        std::ifstream(path) >> alg;
        for (const auto& c : controls) alg[c.first]["control"] = c.second;
        std::ofstream(path) << alg.dump(2);
    }
    std::vector<zvai::BusinessOpOption> Ctrl(int32_t cmd, void* record,
                                             zvpipe::Status* status = nullptr) {
        std::vector<zvai::BusinessOpOption> list;
        bool supported = false;
        const zvpipe::Status st = m_biz->DistributeCtrlV2(cmd, record, list, supported);
        EXPECT_TRUE(supported);
        if (status)
            *status = st;
        else
            EXPECT_TRUE(st.ok()) << st.ToString();
        return list;
    }
    // What the business operator replays when an operator is reported created for a camera.
    std::vector<zvai::BusinessOpOption> Replay(const std::string& op_name, int32_t camera) {
        zvai::BusinessOpActive a;
        a.op_name = op_name;
        a.camera_id = camera;
        std::vector<zvai::BusinessOpOption> replay;
        bool supported = false;
        EXPECT_TRUE(m_biz->PostCreateV2(a, replay, supported).ok()) << op_name;
        return replay;
    }
    // The operator of a type serving a camera, reported created.
    std::string Created(const std::string& type, int32_t camera) {
        const std::string name = m_biz->Utils()->GetOpNameByOpType(type, camera);
        Replay(name, camera);
        return name;
    }
    std::string Name(const std::string& type, int32_t camera) {
        return m_biz->Utils()->GetOpNameByOpType(type, camera);
    }
    // Where the log stands, and the ERROR lines of failed steps of host commands written since:
    // each step that fails writes its code's line once (the command still succeeds).
    size_t LogMark() { return m_log->text().size(); }
    size_t FailedStepsSince(size_t mark) {
        static const char* const kFailures[] = {
            "Failed to fill the FillXraySwitchGear!!!",
            "Failed to fill the FillUpdateXrayOdInfo!!!",
            "Failed to save rectFilter!!!",
            "Failed to save regionFilter!!!",
            "Failed to fill regionFilter!!!",
            "Failed to fill the calibrate line param config!!!",
            "Failed to save scene!!!",
            "Failed to fill scene!!!",
            "Failed to fill the calibrate line test param config!!!",
            "Failed to fill the heatmap setting config!!!",
            "Failed to fill the image type config!!!",
            "Failed to fill the alg sensity config!!!",
            "Failed to fill the base map info config!!!",
            "Failed to fill the FillCameraCfg!!!",
            "Failed to SetMultipleAlgParams!!!",
            "Failed to fill the alg trackInfo config!!!",
            "Failed to FillCompareLineParamCfg!!!",
            "Failed to fill the qbic_alg_handle config!!!",
            "Failed to SetXrayAnomalyFeatures!!!",
            "Failed to fill the ad_alg_handle config!!!",
            "Failed to SetXrayIpCfgPath!!!",
            "Failed to fill DialCaliParam config!!!",
            "Failed to fill the pFuncParamInfo!!!",
            "Failed to fill the pFuncEnableInfo!!!",
            "Failed to fill calibrate param !!!",
            "Failed to fill the FillVlmConfig!!!",
            "Failed to fill the region cfg!!!",
            "Failed to fill AnimalBreedParam config!!!",
            "Failed to fill rule!!!",
            "Failed to fill the detach setting config!!!",
            "Failed to fill the xrayod ip cfg path!!!",
        };
        const std::string text = m_log->text().substr(mark);
        size_t n = 0;
        for (const char* line : kFailures)
            for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
                ++n;
        return n;
    }

    std::unique_ptr<zvai::BusinessIDS> m_biz;
};

// Nodes of every category the tests address (each serving every camera: the business operator
// alone has no pipeline to give per-camera nodes their cameras).
inline std::vector<NodeSpec> AllNodes() {
    const nlohmann::json base = {{"base", nlohmann::json::object()}};
    std::vector<NodeSpec> nodes;
    for (const char* t :
         {"od", "oc", "ot", "tba", "func_ocr", "image_generate", "image_cache", "ad", "vqa"})
        nodes.push_back({std::string(t) + "0", t, t, true, base});
    nodes.push_back({"res0", "res", "integration_op_result_pelk", true});
    return nodes;
}

}  // namespace idstest
