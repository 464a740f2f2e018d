// The instance-segmentation model: a YOLO detector whose network also gives per detection cell a
// row of mask coefficients and a set of mask prototypes. Each decoded object's mask is its
// coefficient row times the prototypes, turned into an outline of at most 30 picture pixels; the
// OS output's instances carry rectangle, score, types and outline. A size filter (command 1033)
// drops objects before their mask is made. The elevator step folds every instance into the rule
// region of the first door instance (type 0): the minimum-area rectangle around the minimum-area
// rectangles of all instance outlines, left as the only instance.
//
// Every table a frame fills (the decoded objects, the instances and their outlines, the mask) is
// the object's own and carved at Create: a caller reads the instances of its own model, valid
// until that model's next frame.
#ifndef KV_PLUGIN_ZOO_YOLO_SEG_H
#define KV_PLUGIN_ZOO_YOLO_SEG_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "plugins/common/zoo/MaskPolygon.h"
#include "plugins/common/zoo/OsBase.h"
#include "plugins/common/zoo/YoloRows.h"
#include "plugins/common/zoo/ZooRecords.h"
#include "plugins/common/zoo/zvivs_alg_cmd.h"

#define BALG_OS_BUSINESS_ELEVATOR 1
#define BALG_OS_MAX_INSTANCES 200
#define BALG_OS_MAX_SIZE_FILTERS 10
#define BALG_OS_SIZE_FILTER_ROOM 18

class YoloSeg : public OsBase {
public:
    ~YoloSeg() override;
    int32_t Create(const std::string& alg_type, const std::string& node_name,
                   balg_ox_model_t* model) override;
    int32_t Control(int32_t cmd, void* prm) override;
    int32_t Destroy() override;
    int32_t PostProcess(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output,
                        int32_t bs) override;
    int32_t parse_alg_param() override;
#ifndef KV_ZOO_OS_NO_BUSINESS
    int32_t BusinessLogic(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output,
                          int32_t bs) override;
#endif

    int32_t build_static_inner_od_results(int32_t bs);
    int32_t build_static_outer_os_results(zvivs_alg_os_output_t* os_output);
    // The mask images at the prototype size W x H (and 2W x 2H): made on the first frame; -2 once
    // the prototype size differs from theirs or they have no memory.
    int32_t create_inner_img_first_frames(int32_t W, int32_t H, int32_t W2, int32_t H2);

    std::vector<std::string> masksc_;
    std::vector<std::string> maskkp_;
    std::vector<std::string> det_names_;
    std::vector<int32_t> pre_layer_num_;
    std::vector<float> max_num_scale_;
    std::vector<std::vector<float>> src_thresh_;
    int32_t business_logic_ = 0;
    int32_t max_od_num_ = 0;
    zvivs_bbox_filter_s* bbox_filter_ = nullptr;  // in the block, room for 18 entries
    int32_t bbox_filter_num_ = 0;
    int32_t bbox_filter_camera_id_ = -1;

private:
    // One object's mask: its coefficient row (column `column`) times the prototypes into mask_.
    int32_t get_cof_from_mat_new(zvop_matrix_t masksc, zvop_matrix_t maskkp, int64_t column);
    void release_matrices();

    balg_mask_polygon_state_t images_{};
    balg_yolo_bad_rects_t bad_rects_;  // the decoded boxes that were no box, told once per run
    int32_t inner_created_ = 0;
    zvivs_od_output_v2_t temp_yolo_obj_{};
    zvivs_alg_os_instance_t* instances_ = nullptr;  // BALG_OS_MAX_INSTANCES, each with its outline
    zvivs_alg_polygon_t* polygons_ = nullptr;
    float* mask_ = nullptr;  // one mask of the prototype size seen at Create
    int64_t mask_capacity_ = 0;
    std::vector<float> cof_;              // the current object's coefficients (sized at Create)
    std::vector<int64_t> layer_offsets_;  // first coefficient column of each detection layer
    zvop_matrix_t cof_mat_ = nullptr;     // views re-pointed per object, made once
    zvop_matrix_t proto_mat_ = nullptr;
    zvop_matrix_t mask_mat_ = nullptr;
    std::vector<std::array<float, BALG_OX_MAX_CLASS_PER_HEAD>> src_thresh_buf_;
};

// Whether the size filter drops an object of rectangle r in a picture of Wp x Hp: at least one
// entry applies and every applied entry rejects its width or height (in 1/1024 of the picture).
bool yolo_seg_size_filtered(const zvivs_bbox_filter_s* entries, int32_t num,
                            const zvivs_rect_tag& r, int32_t Wp, int32_t Hp);

// 0 (also when there is no region: the result is emptied), -15 on a null record or more than
// BALG_OD_MAX_DETECT_NUM instances, else the failing geometry call's code.
int32_t elevator_segment_postprocess(zvivs_alg_os_output_t* output,
                                     const balg_ox_nnx_input_t* input, int32_t flags);

#endif
