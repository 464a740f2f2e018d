#include "plugins/ids/pipeline/GraphCheck.h"

#include <set>
#include <string>

#include "plugins/ids/pipeline/Log.h"

namespace zvpipe {
namespace {

const char kCustomizeOp[] = "CustomizeOp";

Status CheckNodeName(const GraphConfig& config) {
    if (config.graph_name.empty()) {
        ZVPIPE_LOG(ERROR) << "pipeline must have name!";
        return Status(kNotFound, "every pipeline must have graph_name!");
    }
    std::set<std::string> names;
    for (const auto& node : config.node) {
        if (!names.insert(node.name).second)
            return Status(kAlreadyExists, "node name:" + node.name +
                                              "in graph:" + config.graph_name + " already exist!");
    }
    return Status();
}

Status CheckNodeCameraIdSet(const GraphConfig& config, GraphConfig_Node& node) {
    OperatorOptions& op = *node.operator_options;
    if (!op.camera_id_set) op.camera_id_set = std::make_shared<OperatorOptions_camera_set>();
    const std::vector<int32_t>& ids = op.camera_id_set->id;
    if (op.expand_mode == 3 && ids.size() != 1)
        return Status(kInvalidArgument, StrCat("Node:", node.name, " error camera_id_set.id_size[",
                                               ids.size(), "]:", " must be = 1"));
    std::set<int32_t> camera_id;
    for (int32_t id : ids) {
        if (camera_id.count(id) != 0)
            return RetCheckFailSlowPath(__LINE__, __FILE__, "0 == camera_id.count(id)")
                   << StrCat("Node:", node.name, "camera_id:", id, "has been setted.");
        if (id >= config.max_camera_count)
            return Status(kInvalidArgument, StrCat("Node:", node.name, "camera_id:", id,
                                                   " must be < ", config.max_camera_count));
        camera_id.insert(id);
    }
    return Status();
}

Status CheckNodeCameraExpandSet(const GraphConfig& config, const GraphConfig_Node& node) {
    const OperatorOptions_camera_expand& ex = *node.operator_options->camera_expand_set;
    const int32_t e = ex.expand_cnt;
    if (e == 1) return Status(kInvalidArgument, node.name + "camera_expand must have expand_cnt");
    if (e < 1) {
        ZVPIPE_LOG(INFO) << node.name << "camera_expand_cnt" << e;
        return Status();
    }
    const size_t g = ex.group_set.size();
    if (g != 0 && g != static_cast<size_t>(e))
        return Status(kInvalidArgument,
                      node.name + "camera_expand group_set_size must be expand_cnt");
    int64_t sum = 0;
    for (int32_t entry : ex.group_set) {
        if (entry < 1)
            return Status(kInvalidArgument,
                          node.name + "camera_expand group_set must be bigger than 0");
        sum += entry;
    }
    if (sum != 0 && sum > config.max_camera_count)
        return Status(kInvalidArgument,
                      StrCat(node.name, " camera_expand instance_cnt[", sum,
                             "] >  max_camera_count[", config.max_camera_count, "]"));
    if (sum != 0 && sum < config.max_camera_count)
        ZVPIPE_LOG(WARN) << node.name << " camera_expand instance_cnt[" << sum
                         << "] not equal max_camera_count[" << config.max_camera_count << "]";
    return Status();
}

}  // namespace

Status CheckGraphConfig(GraphConfig& config) {
    ZVPIPE_LOG(INFO) << "default graph_name:" << config.graph_name;
    ZVPIPE_LOG(INFO) << "default async_depth:" << config.async_depth;
    ZVPIPE_LOG(INFO) << "default max_camera_count:" << config.max_camera_count;
    ZVPIPE_RETURN_IF_ERROR(CheckNodeName(config));
    for (auto& node : config.node) {
        if (node.calculator != kCustomizeOp) continue;
        if (!node.operator_options)
            return RetCheckFailSlowPath(__LINE__, __FILE__, "node.has_operator_options()")
                   << " CustomizeOp must set operator_options\n ";
        const OperatorOptions& op = *node.operator_options;
        if (op.input_name.empty())
            return Status(kInvalidArgument, node.name + " must have input_name");
        if (op.op_category.empty())
            return Status(kInvalidArgument, node.name + " must have non-empty op_category");
        if (op.expand_mode >= 2) {
            Status st = CheckNodeCameraIdSet(config, node);
            if (!st.ok()) return st;
        }
        if (op.camera_expand_set) {
            Status st = CheckNodeCameraExpandSet(config, node);
            if (!st.ok()) return st;
        }
    }
    return Status();
}

Status AdjustFrameSize(GraphConfig& config) {
    for (auto& node : config.node) {
        if (node.calculator != kCustomizeOp) continue;
        if (!node.operator_options) node.operator_options = std::make_shared<OperatorOptions>();
        OperatorOptions& op = *node.operator_options;
        if (op.min_frame_size > config.async_depth) {
            ZVPIPE_LOG(WARN) << "node name:" << node.name << "min_frame_size > async_depth!";
            op.min_frame_size = config.async_depth;
        }
        if (op.frame_size < op.min_frame_size) {
            ZVPIPE_LOG(WARN) << "node name:" << node.name << "frame_size: max < min !";
            op.frame_size = op.min_frame_size;
        }
    }
    return Status();
}

}  // namespace zvpipe
