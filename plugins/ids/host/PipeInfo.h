// The AI host's read model of one pipeline: deep copies of its graph, the business operators (the
// graph's operator nodes) with one record each, and the model directory of every operator type.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plugins/ids/host/Zvai.h"

namespace zvai {

struct GraphInfo {
    int32_t max_camera_count = 0;
    int32_t async_depth = 0;
    std::string graph_name;
    std::string alg_conf_file;
};

struct OpInfo {
    std::string op_name;
    std::string op_type;
    std::string op_conf_file;
    std::string op_category;
    std::string model_dir;
    bool support_multicam = false;
    std::vector<int32_t> camera_id_set;
    int32_t device_id = -1;
    int32_t frame_size = 0;
    int32_t min_frame_size = 0;
    bool inout_different = false;
    bool bypass = false;
};

struct BusinessOpInfo {
    std::string business_op_name;
    std::string business_op_type;
    std::string business_op_conf_file;
    std::string business_op_conf_dir;
};

struct PipeInfoInitParam {
    const zvpipe::GraphConfig* graph = nullptr;
    const zvpipe::GraphConfig* ori_graph = nullptr;
    const std::map<std::string, std::string>* model_dirs = nullptr;
    zvpipe::ZvpipeUtil* util = nullptr;
    zvpipe::ZvPipe* pipe = nullptr;
};

struct PipeInfoResetParam {
    int32_t reset_opinfo_type = 0;  // 1 model directory (payload: text), 2 expand list
    const void* payload = nullptr;
};

class PipeInfo {
public:
    PipeInfo();
    ~PipeInfo();
    PipeInfo(const PipeInfo&) = delete;
    PipeInfo& operator=(const PipeInfo&) = delete;

    int32_t CheckPipeInfoInited(bool expected) const;
    int32_t Initialize(const PipeInfoInitParam& param);
    int32_t Initialize(const std::string& graph_file, const std::string& graph_name);
    int32_t GetGraphInfo(GraphInfo* out) const;
    int32_t GetZvpipeUtil(zvpipe::ZvpipeUtil** out) const;
    int32_t GetGraphOriConfig(const zvpipe::GraphConfig** out) const;
    int32_t GetZvpipeHandle(zvpipe::ZvPipe** out) const;
    int32_t GetOpList(std::vector<std::string>& out) const;
    int32_t GetModelDir(const std::string& op_type, std::string* out) const;
    int32_t GetBusinessOpInfo(BusinessOpInfo* out) const;
    int32_t GetOpInfo(const std::string& op_name, OpInfo* out) const;
    int32_t ResetPipeInfo(const PipeInfoResetParam& param);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Pixel coordinates {left, top, right, bottom} of a width x height picture onto 1024 x 1024.
int32_t ScaleRectTo1024(int16_t rect[4], int32_t width, int32_t height);

}  // namespace zvai
