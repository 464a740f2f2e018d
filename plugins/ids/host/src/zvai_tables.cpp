// Constant tables of the host: output keys and their structure names, operator-type names by id
// and the classes of control commands.
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "plugins/ids/host/Zvai.h"

namespace zvai {

namespace {

const char* const kOutputKeys[] = {"od_out",
                                   "oc_out",
                                   "os_out",
                                   "ot_out",
                                   "com_obj_out",
                                   "tba_out",
                                   "pretba_out",
                                   "func_out",
                                   "keypoint_out",
                                   "md_out",
                                   "frame",
                                   "frame_rect",
                                   "its_out",
                                   "json_file",
                                   "sp_out",
                                   "tba_callback",
                                   "vqa_out",
                                   "cache_out",
                                   "ig_out",
                                   "frame_background",
                                   "tu_out",
                                   "qbic_out",
                                   "rpc_out",
                                   "point_cloud",
                                   "calib_out",
                                   "audio",
                                   "ad_out",
                                   "vote_out",
                                   "traffic_rule_out",
                                   "frame_ir",
                                   "rule_cfg",
                                   "obj_multi",
                                   "os_seq_seg_out",
                                   "sp_seq_out",
                                   "general_filter",
                                   "rb_out",
                                   "db_cfg_info",
                                   "frame_signal",
                                   "frame_region",
                                   "color_range",
                                   "multisensor_fusion_out",
                                   "multisensor_predict_out",
                                   "rsi_frame",
                                   "rsi_os_out",
                                   "rsi_cd_out",
                                   "rsi_preproc_out",
                                   "rsi_postproc_out",
                                   "rsi_elevation_out",
                                   "rsi_fusion_out",
                                   "background_out",
                                   "trascene_reconstruct_out",
                                   "stereo_out",
                                   "passenger_flow_batch_out",
                                   "worldmodeling_out",
                                   "multidata_out",
                                   "multisensor_calib_refine_out",
                                   "rv_flow_out",
                                   "radar_ot_out",
                                   "ora_out",
                                   "frame_radar",
                                   "frame_ais",
                                   "traffic_result_manage_out",
                                   "func_out_ba",
                                   "rsi_func_out",
                                   "rsi_obj_location_out",
                                   "rsi_match_out",
                                   "rsi_tile_compose_out",
                                   "rsi_tile_generate_out",
                                   "rsi_tile_select_out",
                                   "rsi_vector_dissolve_out",
                                   "rsi_vector_region_transform_out",
                                   "rsi_vectorize_out",
                                   "rsi_multi_bands",
                                   "frame_improc",
                                   "uav_calibrate_out"};

const std::pair<const char*, const char*> kOutputExceptions[] = {
    {"ot_out", "zvpipe_output_mot_fused_t"},
    {"tba_out", "zvpipe_event_t"},
    {"pretba_out", "zvpipe_pre_event_t"},
    {"func_out", "zvpipe_output_func_ocr_t"},
    {"frame", "zvivs_pic_v2_t"},
    {"frame_rect", "zvpipe_rect_t"},
    {"json_file", "string"},
    {"tba_callback", "zvpipe_tba_callback_infor_t"},
    {"frame_background", "zvivs_pic_v2_t"},
    {"point_cloud", "zvpipe_output_point_cloud_t"},
    {"audio", "zvivs_audio_buffer_t"},
    {"frame_ir", "zvivs_ir_image_t"},
    {"rule_cfg", "zvivs_rule_cfg_t"},
    {"obj_multi", "zvpipe_obj_multi_t"},
    {"os_seq_seg_out", "zvivs_alg_obj_seq_seg_output_t"},
    {"general_filter", "zvpipe_output_general_filter_t"},
    {"rb_out", "zvpipe_output_relation_t"},
    {"db_cfg_info", "zvivs_algorithm_active_db_s"},
    {"frame_signal", "zvivs_signal_1d_t"},
    {"frame_region", "zvivs_region_cfg_t"},
    {"color_range", "zvivs_color_component_range_t"},
    {"rsi_frame", "zvivs_rsi_frame_in_t"},
    {"multidata_out", "zvivs_input_t"},
    {"frame_radar", "zvivs_radar_frame_t"},
    {"frame_ais", "zvivs_ais_frame_t"},
    {"func_out_ba", "zvpipe_output_func_ba_t"},
    {"rsi_multi_bands", "zvivs_rsi_multi_band_data_s"},
    {"frame_improc", "zvivs_pic_v2_t"}};

const char* const kOpTypeNames[] = {"unknow",
                                    "od",
                                    "ot",
                                    "oc",
                                    "os",
                                    "keypoint",
                                    "sp",
                                    "tba",
                                    "integration_op_pre_pelk",
                                    "integration_op_result_pelk",
                                    "func_ocr",
                                    "md",
                                    "tba_pre",
                                    "tba_pre_filter",
                                    "its",
                                    "qbic",
                                    "adapter_pelk",
                                    "vqa",
                                    "C3D",
                                    "image_cache",
                                    "mtmc",
                                    "ig",
                                    "multisensor_fusion",
                                    "tu",
                                    "rpc",
                                    "calibration",
                                    "ad",
                                    "vote_pelk",
                                    "traffic_rule_pelk",
                                    "rb",
                                    "rsi_cd",
                                    "rsi_elevation",
                                    "rsi_fusion",
                                    "background",
                                    "scene",
                                    "rsi_preproc",
                                    "rsi_postproc",
                                    "rsi_os",
                                    "stereo",
                                    "passenger_flow_batch",
                                    "ora",
                                    "func_ba",
                                    "rsi_func",
                                    "rsi_obj_location",
                                    "rsi_match",
                                    "rsi_tile_select",
                                    "rsi_tile_compose",
                                    "rsi_tile_generate",
                                    "rsi_ector_dissolve",
                                    "rsi_vectorize",
                                    "rsi_vector_region_transform",
                                    "uav_calibrate"};
static_assert(sizeof(kOpTypeNames) / sizeof(kOpTypeNames[0]) == 52, "op-type ids 0 to 51");

const std::unordered_map<std::string, std::string>& outputTable() {
    static const std::unordered_map<std::string, std::string> table = [] {
        std::unordered_map<std::string, std::string> t;
        for (const auto& e : kOutputExceptions) t.emplace(e.first, e.second);
        for (const char* key : kOutputKeys) {
            const std::string k = key;
            const size_t n = k.size();
            if (n > 4 && k.compare(n - 4, 4, "_out") == 0)
                t.emplace(k, "zvpipe_output_" + k.substr(0, n - 4) + "_t");
        }
        return t;
    }();
    return table;
}

// Read by every version print; row 52 is the one addition after load.
struct OpTypeTable {
    std::shared_mutex mutex;
    std::unordered_map<int32_t, std::string> rows;
    OpTypeTable() {
        for (int32_t i = 0; i < 52; ++i) rows.emplace(i, kOpTypeNames[i]);
    }
};
OpTypeTable& opTypeTable() {
    static OpTypeTable table;
    return table;
}

}  // namespace

std::string OpTypeName(int32_t id) {
    OpTypeTable& t = opTypeTable();
    std::shared_lock<std::shared_mutex> lock(t.mutex);
    auto it = t.rows.find(id);
    return it == t.rows.end() ? std::string() : it->second;
}

void AddOperatorIoRow() {
    OpTypeTable& t = opTypeTable();
    std::unique_lock<std::shared_mutex> lock(t.mutex);
    t.rows.emplace(52, "operator_io");
}

std::string OutputStructName(const std::string& key) {
    auto it = outputTable().find(key);
    return it == outputTable().end() ? std::string() : it->second;
}

bool IsNoInstanceCommand(int32_t cmd) {
    return cmd == 0x8015 || cmd == 0x8016 || cmd == 0x801A;
}
bool IsInstanceCommand(int32_t cmd) {
    return cmd == 0x8010 || cmd == 0x8011 || cmd == 0x8017 || cmd == 0x8019;
}
bool IsHostOperatorCommand(int32_t cmd) {
    return cmd == 0x8011 || cmd == 0x8015 || cmd == 0x8018;
}

}  // namespace zvai
