// Per-camera detection parameters: size filters for the detector, region filters kept in the
// handle for the frames, the sensitivity (sent, and kept for handles made later), object limits
// and the image information from which a camera's create information is filled before its first
// frame.
#include <cstring>

#include "plugins/ivs/api/src/zvivs_ids_cmd.h"

namespace {

// Upper bound for the filter count of one command; exactly 10 is still accepted.
#define OD_MAX_FILTER_AREA (10)
// Size filter: filters at 8, count at 16, camera at 20; a filter's bounds at 4, 8, 12, 16.
constexpr size_t kSizeFilters = 8, kSizeCount = 16, kSizeCamera = 20, kFilterBytes = 128;
// Region filter: detect at 8, mask at 16, camera at 24, filter type at 40.
constexpr size_t kRegionDetect = 8, kRegionMask = 16, kRegionCamera = 24, kRegionType = 40;
// Size of one complete area list with its count, so a single copy replaces everything that a row
// held.
constexpr size_t kAreaListBytes = sizeof(zvivs_ids_area_list_t);
// Sensitivity: value at 8, camera at 12. Object limits: 8, camera 12, 16, 20. Image info: 8.
constexpr size_t kSenValue = 8, kSenCamera = 12;
constexpr size_t kMaxFirst = 8, kMaxCamera = 12, kMaxSecond = 16, kMaxThird = 20;
constexpr size_t kImageDesc = 8;

}  // namespace

extern "C" {

// Validates every filter of the record, then passes the whole record to the detector. Nothing is
// kept in the handle, so a camera that does not run this detector gets 0 and the filters are not
// applied.
int32_t ZVIVS_IDS_UpdateAlgorithm_SetSizeFilter(zvivs_ids_obj_t* obj, zvivs_vds_algorithm_t* rec) {
    if (!obj || !rec) {
        ZVIVS_IDS_ERR("Parameter pObj(%p) or pSizeFilter(%p) is null\n", (void*)obj, (void*)rec);
        return ZVIVS_VDS_EPARAM;
    }
    // Gives EFAIL and not EPARAM, which lets the host tell a missing set-up from a bad record.
    if (!obj->container) {
        ZVIVS_IDS_ERR(
            "UpdateAlgorithmInfo -> ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT must call first!\n");
        return ZVIVS_VDS_EFAIL;
    }
    int32_t cam = zvivs_i32(rec, kSizeCamera), num = zvivs_i32(rec, kSizeCount);
    const uint8_t* filters = static_cast<const uint8_t*>(zvivs_ptr(rec, kSizeFilters));
    // Accepts 1 to 10 filters; a count of 0 is refused, so this command cannot be used to clear
    // filters. The test has to stand before the loop, which indexes the array by this count.
    if (cam < 0 || num < 1 || num > OD_MAX_FILTER_AREA || !filters) {
        ZVIVS_IDS_ERR(
            "camera_id(%d) < 0 or rect_filter's num(%d) is outof [0, OD_MAX_FILTER_AREA(%d)] or "
            "bbox_filter(%p) is null\n",
            cam, num, OD_MAX_FILTER_AREA, (const void*)filters);
        return ZVIVS_VDS_EPARAM;
    }
    // All filters are checked before the target is looked up. One bad filter refuses the whole
    // command with nothing sent, so a set is never half applied.
    for (int32_t i = 0; i < num; ++i) {
        // Filters lie 128 bytes apart. The third one, i = 2, starts at byte 256 and has its
        // minimum width at 260.
        const uint8_t* f = filters + kFilterBytes * (size_t)i;
        int32_t minW = zvivs_i32(f, 4), maxW = zvivs_i32(f, 8), minH = zvivs_i32(f, 12),
                maxH = zvivs_i32(f, 16);
        // Equal bounds pass, which allows a filter for exactly one width or height.
        if (maxW < minW || maxH < minH) {
            ZVIVS_IDS_ERR(
                "invalid parameter. num=%d width[min:%d, max:%d] height[min:%d, max:%d]\n", num,
                minW, maxW, minH, maxH);
            return ZVIVS_VDS_EPARAM;
        }
    }
    zvivs_ids_cmd_target_t t;
    int32_t st = ZVIVS_IDS_CmdTarget(obj, cam, &t);
    if (st != 0) return st;
    // Points at the host's record, whose filter array is in turn only pointed to; both must stay
    // valid until the send has returned.
    zvivs_sdk_alg_od_control_t c{24, 0, 8, 0, rec, 0, 0};
    if (ZVIVS_IDS_CmdRuns(&t, ZVIVS_VDS_ALGID_OD_IVS_CNN))
        ZVIVS_IDS_CmdAdd(&t, ZVIVS_VDS_ALGID_OD_IVS_CNN, &c);
    if (t.prm.count == 0) return 0;
    st = ZVIVS_IDS_CmdSend(obj, &t);
    if (st < 0)
        ZVIVS_IDS_ERR("Set sise filter failed, CID:%d, type:%d, num:%d, status:%d\n", cam,
                      (int)rec->type, num, st);
    else
        ZVIVS_IDS_WARN("Set sise filter successfully, CID:%d, type:%d, num:%d, status:%d\n", cam,
                       (int)rec->type, num, st);
    return st;
}

// Sends nothing to an engine: it finds the camera's record in the handle's cache, picks a row by
// filter type and overwrites that row. The new regions take effect through the frame path, which
// reads these records.
int32_t ZVIVS_IDS_UpdateAlgorithm_SetRegionFilter(zvivs_ids_obj_t* obj,
                                                  zvivs_vds_algorithm_t* rec) {
    if (!obj || !rec) {
        ZVIVS_IDS_ERR("Parameter pObj(%p) or pRegionFilter(%p) is null\n", (void*)obj, (void*)rec);
        return ZVIVS_VDS_EPARAM;
    }
    int32_t cam = zvivs_i32(rec, kRegionCamera), type = zvivs_i32(rec, kRegionType);
    if (!obj->fq.region_cache) {
        // Before the set-up command there is nowhere to keep it.
        ZVIVS_IDS_ERR(
            "UpdateAlgorithmInfo -> ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT must call first!\n");
        return ZVIVS_VDS_EFAIL;
    }
    // Either list may be null, which means no regions of that kind and is stored as a count of 0.
    auto* detect = static_cast<const zvivs_ids_area_list_t*>(zvivs_ptr(rec, kRegionDetect));
    auto* mask = static_cast<const zvivs_ids_area_list_t*>(zvivs_ptr(rec, kRegionMask));
    // The lists are kept as the host sent them (the frame path cuts their counts to the room of
    // its records). A negative id names no camera: it would match a free record and leave its
    // slots to the next camera that takes that record.
    int32_t idx = cam < 0 ? -1 : ZVIVS_IDS_GetRegionFilterCacheIndex(obj, cam);
    // Covers both a negative camera id and a cache with no record left for another camera.
    if (idx < 0) {
        ZVIVS_IDS_ERR("camID error or channel if full ! camID : %d\n", cam);
        return ZVIVS_VDS_EFAIL;
    }
    zvivs_ids_region_filter_t& r = obj->fq.region_cache[idx];
    ZVIVS_IDS_WARN("region filter update, cam id %d filter type == %d\n", cam, type);
    int32_t slot = -1;
    // Type 0 takes row 0 and cuts the record to that one row, dropping the rows of other types.
    // With rows for types 0, 3 and 5, a new type 0 leaves one row; a type 3 sent afterwards is not
    // found and is appended as row 1.
    if (type == 0) {
        r.row_nr = 1;
        slot = 0;
    } else {
        // A type that is already present reuses its row, so repeated commands for one type replace
        // its regions and do not use up further rows.
        for (int32_t k = 0; k < r.row_nr && slot < 0; ++k)
            if (r.rows[k].filter_type == type) slot = k;
        if (slot < 0) {
            // When all rows are taken by other types the command fails before anything is written,
            // so the rows already stored keep working.
            if (r.row_nr >= ZVIVS_IDS_REGION_ROWS) {
                ZVIVS_IDS_ERR("camID : %d fltIdx=: %d\n", cam, -1);
                return ZVIVS_VDS_EFAIL;
            }
            // The slot is the count before the increase: with 2 rows in use the new one is row 2
            // and the count becomes 3.
            slot = r.row_nr++;
        }
    }
    zvivs_ids_region_row_t& row = r.rows[slot];
    r.camera_id = cam;
    row.camera_id = cam;
    row.value = rec->byte_size;
    // A given list is copied whole, so the host may free its own afterwards. Without one, only the
    // count is cleared; the old polygons stay in the row's memory, so readers must go by the
    // count.
    if (detect) {
        ZVIVS_IDS_WARN("detect region num %d\n", detect->polygon_nr);
        memcpy(row.detect, detect, kAreaListBytes);
    } else {
        row.detect->polygon_nr = 0;
    }
    if (mask) {
        ZVIVS_IDS_WARN("mask region num %d\n", mask->polygon_nr);
        memcpy(row.mask, mask, kAreaListBytes);
    } else {
        row.mask->polygon_nr = 0;
    }
    row.filter_type = type;
    return 0;
}

// Keeps the record for the camera, sends the value to the tracking and motion engines that exist,
// and stores it as the handle's own setting. An engine not yet created is not an error, since it
// gets the value when it is made at the first frame.
int32_t ZVIVS_IDS_UpdateAlgorithm_UpdateAlgSensitivity(zvivs_ids_obj_t* obj,
                                                       zvivs_vds_algorithm_t* rec) {
    if (!obj || !rec || !obj->container) {
        ZVIVS_IDS_ERR("parameter pObj(%p) or algorithm_sensitivity(%p) is null\n", (void*)obj,
                      (void*)rec);
        return ZVIVS_VDS_EPARAM;
    }
    int32_t value = zvivs_i32(rec, kSenValue), cam = zvivs_i32(rec, kSenCamera);
    // The size must be exactly 128 because that many bytes of the record are stored below. Both 0
    // and 100 are valid sensitivities.
    if (rec->byte_size != 128 || cam < 0 || value < 0 || value > 100) {
        ZVIVS_IDS_ERR("algorithm_sensitivity value error! byte_size:%d, camera_id:%d, value:%d\n",
                      (int)rec->byte_size, cam, value);
        return ZVIVS_VDS_EPARAM;
    }
    zvivs_ids_cmd_target_t t;
    int32_t st = ZVIVS_IDS_CmdTarget(obj, cam, &t);
    if (st != 0) return st;
    // Stored before any engine is addressed, so the value is there for engines made later. If
    // storing fails, no engine is changed and the handle keeps its former setting.
    if (ZVIVS_IDS_ChnInfoStore(obj, cam, 4, rec, 128) != 0) return ZVIVS_VDS_EFAIL;
    // Each engine has its own parameter block. Both carry the size 128 at 0 and the value at 8;
    // the tracking block adds 1028 at 4 and the configured scene at 16. The controls point at
    // these arrays, so they have to outlive the send.
    uint8_t p1[128], p2[128];
    memset(p1, 0, sizeof(p1));
    memset(p2, 0, sizeof(p2));
    uint32_t head1[2] = {128, 1028}, head2 = 128;
    memcpy(p1, head1, sizeof(head1));
    memcpy(p1 + 8, &value, 4);
    memcpy(p1 + 16, &obj->cfg.alg_scene, 4);
    memcpy(p2, &head2, 4);
    memcpy(p2 + 8, &value, 4);
    zvivs_sdk_alg_od_control_t cOt{0, 0, 1028, 0, p1, 0, 0};
    zvivs_sdk_alg_od_control_t cMov{0, 0, 4, 0, p2, 0, 0};
    if (ZVIVS_IDS_CmdRuns(&t, ZVIVS_VDS_ALGID_OT_IVS_CNN)) {
        // A missing engine is left alone here, while the measurement commands create theirs at
        // once.
        if (ZVIVS_IDS_CmdMissing(obj, &t, ZVIVS_VDS_ALGID_OT_IVS_CNN))
            ZVIVS_IDS_WARN(
                "OT CNN algHandle haven't been created, sensitivity will be set when process the "
                "first frame.\n");
        else
            ZVIVS_IDS_CmdAdd(&t, ZVIVS_VDS_ALGID_OT_IVS_CNN, &cOt);
    }
    if (ZVIVS_IDS_CmdRuns(&t, ZVIVS_VDS_ALGID_OD_CNN_MOV)) {
        if (ZVIVS_IDS_CmdMissing(obj, &t, ZVIVS_VDS_ALGID_OD_CNN_MOV))
            ZVIVS_IDS_WARN(
                "OD MOV algHandle haven't been created, sensitivity will be set when process the "
                "first frame.\n");
        else
            ZVIVS_IDS_CmdAdd(&t, ZVIVS_VDS_ALGID_OD_CNN_MOV, &cMov);
    }
    // This setting belongs to the whole handle, so the last camera's value replaces that of
    // earlier ones. It is set before the send and stays even when the send fails.
    obj->cfg.alg_sensitivity = value;
    if (t.prm.count == 0) {
        ZVIVS_IDS_WARN("No algotithm's sensitivity has been updated\n");
        return 0;
    }
    st = ZVIVS_IDS_CmdSend(obj, &t);
    if (st < 0)
        ZVIVS_IDS_WARN("update algorithm sensitivity(%d) of CID(%d) failed status=%d\n", value, cam,
                       st);
    else
        ZVIVS_IDS_WARN("update algorithm sensitivity(%d) of CID(%d) successfully\n", value, cam);
    return st;
}

// Repacks three limits from the record into a block for the detection engine and sends it. Nothing
// is stored in the handle.
int32_t ZVIVS_IDS_UpdateAlgorithm_SetMaximumObjectNum(zvivs_ids_obj_t* obj,
                                                      zvivs_vds_algorithm_t* rec) {
    if (!obj || !rec || !obj->container) {
        ZVIVS_IDS_ERR("Parameter pObj(%p) or pMaxObjInfo(%p) is null\n", (void*)obj, (void*)rec);
        return ZVIVS_VDS_EPARAM;
    }
    zvivs_ids_cmd_target_t t;
    int32_t st = ZVIVS_IDS_CmdTarget(obj, zvivs_i32(rec, kMaxCamera), &t);
    if (st != 0) return st;
    uint8_t p3[128];
    memset(p3, 0, sizeof(p3));
    uint32_t head = 128;
    // The limits keep their offsets 8, 16 and 20 in the engine's block. The record's camera id at
    // 12 is left out, so those four bytes stay zero.
    int32_t limits[3] = {zvivs_i32(rec, kMaxFirst), zvivs_i32(rec, kMaxSecond),
                         zvivs_i32(rec, kMaxThird)};
    memcpy(p3, &head, 4);
    memcpy(p3 + 8, &limits[0], 4);
    memcpy(p3 + 16, &limits[1], 4);
    memcpy(p3 + 20, &limits[2], 4);
    zvivs_sdk_alg_od_control_t c{0, 0, 5, 0, p3, 0, 0};
    if (ZVIVS_IDS_CmdRuns(&t, ZVIVS_VDS_ALGID_OD)) ZVIVS_IDS_CmdAdd(&t, ZVIVS_VDS_ALGID_OD, &c);
    if (t.prm.count == 0) return 0;
    st = ZVIVS_IDS_CmdSend(obj, &t);
    if (st < 0) ZVIVS_IDS_WARN("config_channel failed status=%d\n", st);
    return st;
}

// Keeps one image description per camera in a table of max_channel_nr entries: a known camera's
// entry is overwritten, a new camera takes the first free one. No channel or container is needed,
// so it can be called before the first frame.
int32_t ZVIVS_IDS_UpdateAlgorithm_SetImageInfo(zvivs_ids_obj_t* obj, zvivs_vds_algorithm_t* rec) {
    if (!obj || !rec) {
        ZVIVS_IDS_ERR("param pObj(%p) or pVideoInfo(%p) is null!\n", (void*)obj, (void*)rec);
        return ZVIVS_VDS_EPARAM;
    }
    const uint8_t* image = static_cast<const uint8_t*>(zvivs_ptr(rec, kImageDesc));
    if (!image) {
        ZVIVS_IDS_ERR("pimage is NULL!\n");
        return ZVIVS_VDS_EPARAM;
    }
    int32_t width = zvivs_i32(image, 0), height = zvivs_i32(image, 4), cam = zvivs_i32(image, 24);
    int32_t i = 0;
    for (; obj->image_info && i < obj->caps.max_channel_nr; ++i) {
        uint8_t* e = obj->image_info + ZVIVS_IDS_IMAGE_INFO_BYTES * (size_t)i;
        // Entries are filled from the front, so the first one with a zero head ends the search.
        // With cameras 0 and 3 stored, camera 5 stops at entry 2 and takes it, while camera 3
        // matches at entry 1 before that.
        if (zvivs_i32(e, 0) == 0) break;
        if (zvivs_i32(e + ZVIVS_IDS_IMAGE_INFO_DESC, 24) == cam) {
            memcpy(e + ZVIVS_IDS_IMAGE_INFO_DESC, image, 128);
            return 0;
        }
    }
    // The loop also ends at once, with i at 0, when the table does not exist, so both cases are
    // refused here before an entry is addressed.
    if (!obj->image_info || i >= obj->caps.max_channel_nr) {
        ZVIVS_IDS_ERR("Save too many video info!\n");
        return ZVIVS_VDS_EPARAM;
    }
    uint8_t* e = obj->image_info + ZVIVS_IDS_IMAGE_INFO_BYTES * (size_t)i;
    memcpy(e + ZVIVS_IDS_IMAGE_INFO_DESC, image, 128);
    const uint32_t used = 1;
    // The used mark makes later searches go past this entry to the next one; without it the next
    // new camera would overwrite this description.
    memcpy(e, &used, 4);
    ZVIVS_IDS_WARN("Set image info:CID:%d, cp:%d, hw:[%d %d], stri:%d, fps:%d, light:%d, lens%d\n",
                   cam, zvivs_i32(image, 16), height, width, zvivs_i32(image, 8),
                   zvivs_i32(image, 44), (int)(int8_t)image[48], (int)(int8_t)image[49]);
    return 0;
}

}  // extern "C"
