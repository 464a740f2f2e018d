// Business utilities: camera table, operator tables and the operator configuration file.
#include "plugins/ids/host/BusinessUtils.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "plugins/ids/pipeline/JsonNumber.h"
#include "plugins/ids/pipeline/ZvpipeUtil.h"

namespace zvai {

struct BusinessUtils::Impl {
    std::vector<std::string> op_list;
    GraphInfo graph_info;
    zvpipe::ZvpipeUtil* util = nullptr;
    const zvpipe::GraphConfig* ori_graph = nullptr;
    zvpipe::ZvPipe* pipe = nullptr;
    std::map<std::string, OpInfo> op_infos;
    std::map<int32_t, CameraEntry> cameras;
    std::map<std::string, std::vector<CameraOpEntry>> type_table;
    std::map<int32_t, std::set<std::string>> control_table;
    std::map<std::string, nlohmann::json> create_table;

    // The pipeline's inner slot of a camera, taken on first sight as the distribution takes it;
    // the camera id itself when every slot is taken.
    int32_t innerId(int32_t camera_id) const {
        if (camera_id == -1 || !util) return camera_id;
        int32_t inner = camera_id;
        if (util->GetInnerCameraId(camera_id, &inner) != 0) {
            ZVAI_LOG(INFO) << "Can not find inner_id by camera_id: " << camera_id;
            return camera_id;
        }
        return inner;
    }

    void InitializeCameraMap() {
        for (const std::string& name : op_list) {
            const OpInfo& r = op_infos[name];
            const std::string& t = r.op_type;
            // Once a type has its list, every later operator of it "updates" the list, whether it
            // replaces an entry or adds one.
            const bool known = type_table.count(t) != 0;
            std::vector<CameraOpEntry>& list = type_table[t];
            if (r.support_multicam) {
                if (r.camera_id_set.empty()) {
                    list.push_back({-1, name});
                    ZVAI_LOG(INFO)
                        << "insert type:" << t << " camera id:" << -1 << " op name:" << name;
                }
                for (int32_t id : r.camera_id_set) {
                    list.push_back({id, name});
                    ZVAI_LOG(INFO)
                        << "insert type:" << t << " camera id:" << id << " op name:" << name;
                }
                continue;
            }
            for (int32_t id : r.camera_id_set) {
                bool replaced = false;
                for (CameraOpEntry& e : list) {
                    if (e.camera_id != id) continue;
                    e.op_name = name;
                    replaced = true;
                    break;
                }
                if (!replaced) list.push_back({id, name});
                ZVAI_LOG(INFO) << (known ? "update type:" : "insert type:") << t
                               << " camera id:" << id << " node name:" << name;
            }
        }
    }

    int32_t InitNodeAlgconflMap(const PipeInfo& p) {
        const std::string file =
            graph_info.alg_conf_file.empty() ? "alg_conf.json" : graph_info.alg_conf_file;
        std::string dir;
        p.GetModelDir("integration_io", &dir);
        const std::string path = dir + "/" + file;
        std::ifstream in(path);
        if (!in.is_open()) {
            ZVAI_LOG(ERROR) << "open file " << path << "  failed!";
            return ZVAI_EFAIL;
        }
        ZVAI_LOG(INFO) << "open " << path << "ok!";
        nlohmann::json root;
        try {
            in >> root;
        } catch (const nlohmann::json::exception&) {
            ZVAI_LOG(ERROR) << "alg_conf.json json error";
            return ZVAI_EFAIL;
        }
        std::vector<std::string> nodes;
        if (ori_graph)
            for (const zvpipe::GraphConfig_Node& n : ori_graph->node)
                if (n.calculator == "CustomizeOp") nodes.push_back(n.name);
        if (nodes.empty()) {
            ZVAI_LOG(ERROR) << "graph have no op info!";
            return ZVAI_EFAIL;
        }
        std::map<std::string, std::string> type_to_node;
        for (const std::string& n : nodes) {
            if (!root.is_object() || !root.contains(n)) {
                ZVAI_LOG(ERROR) << "alg_conf.json not find node:" << n;
                return ZVAI_EFAIL;
            }
            const nlohmann::json& c = root[n];
            if (!c.is_object() || !c.contains("op_type")) {
                ZVAI_LOG(ERROR) << "alg_conf.json node" << n << "not find op_type";
                return ZVAI_EFAIL;
            }
            if (!c.contains("control")) {
                ZVAI_LOG(ERROR) << "alg_conf.json node" << n << "not find control";
                return ZVAI_EFAIL;
            }
            // Values of the wrong kind are refused like missing ones.
            if (!c["op_type"].is_string() || !c["control"].is_array()) {
                ZVAI_LOG(ERROR) << "alg_conf.json node" << n
                                << "op_type or control of the wrong type";
                return ZVAI_EFAIL;
            }
            const std::string t = c["op_type"].get<std::string>();
            type_to_node.emplace(t, n);
            for (const nlohmann::json& k : c["control"]) {
                int32_t cmd = 0;
                try {
                    if (!k.is_number_integer()) throw std::invalid_argument("not an integer");
                    cmd = zvpipe::JsonNumber<int32_t>(k);
                } catch (const std::exception&) {
                    ZVAI_LOG(ERROR)
                        << "alg_conf.json node" << n << "control value is not a 32-bit integer";
                    return ZVAI_EFAIL;
                }
                control_table[cmd].insert(t);
            }
        }
        for (const std::string& o : op_list) {
            auto it = type_to_node.find(op_infos[o].op_type);
            const std::string n = it == type_to_node.end() ? std::string() : it->second;
            if (!root.contains(n)) {
                ZVAI_LOG(ERROR) << "op_name not find" << n;
                return ZVAI_EFAIL;
            }
            create_table.emplace(o, root[n]);
        }
        return 0;
    }
};

BusinessUtils::BusinessUtils() : impl_(std::make_unique<Impl>()) {}
BusinessUtils::~BusinessUtils() = default;

int32_t BusinessUtils::Init(const std::shared_ptr<PipeInfo>& p) {
    if (!p) return ZVAI_EFAIL;
    Impl& d = *impl_;
    p->GetOpList(d.op_list);
    p->GetGraphInfo(&d.graph_info);
    p->GetZvpipeUtil(&d.util);
    p->GetGraphOriConfig(&d.ori_graph);
    p->GetZvpipeHandle(&d.pipe);
    for (const std::string& name : d.op_list) {
        OpInfo info;
        p->GetOpInfo(name, &info);
        if (name.find("pelk_sp") != std::string::npos) info.support_multicam = false;
        d.op_infos.emplace(name, info);
    }
    d.InitializeCameraMap();
    return d.InitNodeAlgconflMap(*p);
}

bool BusinessUtils::IsCameraIdAttached(int32_t camera_id) const {
    return impl_->cameras.count(camera_id) != 0;
}

int32_t BusinessUtils::AttachCameraId(int32_t camera_id, int32_t enable) {
    Impl& d = *impl_;
    auto it = d.cameras.find(camera_id);
    if (it != d.cameras.end()) {
        int32_t w = 0, h = 0;
        std::memcpy(&w, it->second.image_info, 4);
        std::memcpy(&h, it->second.image_info + 4, 4);
        ZVAI_LOG(WARN) << "CameraId: " << camera_id << " has been attached"
                       << "  enable: " << it->second.enable << " image_info: " << w << "x" << h;
        return ZVAI_EFAIL;
    }
    if (static_cast<int64_t>(d.cameras.size()) >= d.graph_info.max_camera_count) {
        ZVAI_LOG(WARN) << "Attached CameraId failed ! CameraId: " << camera_id
                       << " can not be attached! ";
        ZVAI_LOG(WARN) << "Attached CameraId num has reached the maximum limit ,max_camera_count: "
                       << d.graph_info.max_camera_count;
        return ZVAI_EFAIL;
    }
    CameraEntry e;
    e.enable = enable;
    d.cameras.emplace(camera_id, e);
    ZVAI_LOG(INFO) << "Attach CameraId: " << camera_id << " success!";
    return 0;
}

void BusinessUtils::DetachCameraId(int32_t camera_id) {
    if (impl_->cameras.erase(camera_id))
        ZVAI_LOG(INFO) << "Detach CameraId: " << camera_id << " success!";
}

int32_t BusinessUtils::SetImageInfo(const void* picture, int32_t camera_id) {
    auto it = impl_->cameras.find(camera_id);
    if (it != impl_->cameras.end()) {
        std::memcpy(it->second.image_info, picture, 128);
        ZVAI_LOG(INFO) << "Change the image_info success";
        return 0;
    }
    CameraEntry e;
    e.enable = 1;
    std::memcpy(e.image_info, picture, 128);
    impl_->cameras.emplace(camera_id, e);
    ZVAI_LOG(INFO) << "New create the image_info success";
    return 0;
}

int32_t BusinessUtils::GetImageInfo(int32_t camera_id, uint8_t out[128]) const {
    auto it = impl_->cameras.find(camera_id);
    if (it == impl_->cameras.end()) {
        ZVAI_LOG(ERROR) << "camera_id :" << camera_id << " not been attached!";
        return ZVAI_EFAIL;
    }
    std::memcpy(out, it->second.image_info, 128);
    return 0;
}

int32_t BusinessUtils::CheckImageInfo(const void* picture, int32_t camera_id) const {
    auto it = impl_->cameras.find(camera_id);
    if (it == impl_->cameras.end()) {
        ZVAI_LOG(INFO) << "this camera_id need been SetImageInfo!";
        return 2;
    }
    const auto* now = static_cast<const uint8_t*>(picture);
    const uint8_t* old = it->second.image_info;
    const bool same = std::memcmp(now, old, 12) == 0 && std::memcmp(now + 44, old + 44, 4) == 0;
    return same ? 1 : 3;
}

std::set<std::string> BusinessUtils::GetTypeByControl(int32_t cmd) const {
    auto it = impl_->control_table.find(cmd);
    if (it == impl_->control_table.end()) {
        ZVAI_LOG(WARN) << "Can't find node support control :" << cmd << " return empty set";
        return {};
    }
    ZVAI_LOG(INFO) << "Type Set :";
    int i = 1;
    for (const std::string& t : it->second) ZVAI_LOG(INFO) << "Type " << i++ << " : " << t;
    return it->second;
}

std::string BusinessUtils::GetOpNameByOpType(const std::string& op_type, int32_t camera_id) const {
    const Impl& d = *impl_;
    ZVAI_LOG(INFO) << "param type:" << op_type << " camera id:" << camera_id;
    auto it = d.type_table.find(op_type);
    if (it != d.type_table.end()) {
        for (const CameraOpEntry& e : it->second)
            if (e.camera_id == -1) return e.op_name;
        const int32_t inner = op_type.empty() ? camera_id : d.innerId(camera_id);
        ZVAI_LOG(INFO) << "camera id:" << camera_id << "inner camera id:" << inner;
        for (const CameraOpEntry& e : it->second)
            if (e.camera_id == inner) return e.op_name;
    }
    ZVAI_LOG(WARN) << "Can't find op_name by op_type:" << op_type << " and camera_id: " << camera_id
                   << " return empty string";
    return std::string();
}

std::vector<std::string> BusinessUtils::GetOpNamesByOpCategory(const std::string& category,
                                                               int32_t camera_id) const {
    std::vector<std::string> out;
    for (const std::string& o : impl_->op_list) {
        auto it = impl_->op_infos.find(o);
        if (it == impl_->op_infos.end() || it->second.op_category != category) continue;
        if (GetOpNameByOpType(it->second.op_type, camera_id) == o) out.push_back(o);
    }
    return out;
}

std::vector<std::string> BusinessUtils::GetAllOpNameByCameraId(int32_t camera_id) const {
    const Impl& d = *impl_;
    const int32_t inner = d.innerId(camera_id);
    ZVAI_LOG(INFO) << "camera id:" << camera_id << "inner camera id ==" << inner;
    std::vector<std::string> out;
    if (inner == -1) {
        for (const auto& info : d.op_infos)
            if (info.second.support_multicam) out.push_back(info.first);
        return out;
    }
    for (const auto& list : d.type_table)
        for (const CameraOpEntry& e : list.second) {
            auto it = d.op_infos.find(e.op_name);
            if (e.camera_id == inner && it != d.op_infos.end() && !it->second.support_multicam)
                out.push_back(e.op_name);
        }
    return out;
}

std::string BusinessUtils::GetCreateJson(const std::string& op_name) const {
    auto it = impl_->create_table.find(op_name);
    if (it == impl_->create_table.end()) {
        ZVAI_LOG(ERROR) << "Can't find op_name:" << op_name << " create json   return empty string";
        return std::string();
    }
    // Read only: parallel creation reads the table at once.
    const nlohmann::json& obj = it->second;
    const nlohmann::json value =
        obj.is_object() && obj.contains("create") ? obj["create"] : nlohmann::json();
    const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    ZVAI_LOG(INFO) << "Create Param :" << text;
    return text;
}

}  // namespace zvai
