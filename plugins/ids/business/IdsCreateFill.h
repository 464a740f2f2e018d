// The shared fill of the base-carrying creation records: the base from the memory handle, the
// node's "create" entry, and what the business operator knows of the operator, graph and host.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "plugins/ids/business/IdsCreateMem.h"
#include "plugins/ids/host/PipeInfo.h"

namespace zvai {

// What the base draws from the graph and the host creation record; fixed once the business
// operator is created.
struct IdsCreateHost {
    int32_t async_depth = 0;
    int32_t max_channel_nr = 0;
    int32_t source_mode = 0;
    int32_t sub_solu_type = 0;
    uint32_t chip_id = 0;
    int32_t max_obj_num = 0;  // the adapter's maximum object number; 0: none
    int32_t max_rule_nr = 0;  // 0: no limit
    int32_t max_alert_nr = 0;
    // Printed in the result operator's summary.
    int32_t schedule_mode = 0;
    int32_t batch_size = 0;
    int32_t scene_mask = 0;
    // The business operator's copy of the host creation record, lent to the result record.
    const void* host_create = nullptr;
};

// Completes a base whose JSON was read: frame depth and its check, model path and configuration
// file name copies, the scene's stream type, the host's object limit and the custom scene.
// 0, or -3 when a copy finds no memory.
int32_t CompleteCreateBase(ZVIVS_SDK_Utils_MemHndl hndl, zvpipe_create_base_t& base,
                           const OpInfo& op, const IdsCreateHost& host, const std::string& node);

// Makes a 128-byte record of a base-only or sensitivity kind (every kind but "sp", "tba" and "ot")
// from the node's "create" text. The pointer's deleter gives everything back to hndl, which must
// outlive it; empty with error lines when no record could be made.
std::shared_ptr<void> FillBaseCreate(ZVIVS_SDK_Utils_MemHndl hndl, IdsCreateKind kind,
                                     const std::string& create_text, const OpInfo& op,
                                     const IdsCreateHost& host, const std::string& node);

// The records with nested parts. picture (or null) is read as a host picture record: width,
// height, stride, colour space and fps come from its leading block. "tba" without a picture gets
// 1920 x 1080, stride 1920, fps 1200, camera -1; its rule and alarm counts are lowered to the
// host's caps.
std::shared_ptr<void> FillOtCreate(ZVIVS_SDK_Utils_MemHndl hndl, const std::string& create_text,
                                   const OpInfo& op, const IdsCreateHost& host,
                                   const std::string& node, const void* picture);
std::shared_ptr<void> FillTbaCreate(ZVIVS_SDK_Utils_MemHndl hndl, const std::string& create_text,
                                    const OpInfo& op, const IdsCreateHost& host,
                                    const std::string& node, const void* picture);
std::shared_ptr<void> FillSpCreate(ZVIVS_SDK_Utils_MemHndl hndl, const std::string& create_text,
                                   const OpInfo& op, const IdsCreateHost& host,
                                   const std::string& node, const void* picture);

// The result operator's record: max_obj_num from the IDS configuration, frame depth async depth x
// channels whatever the operator says, the host creation record lent.
std::shared_ptr<void> FillResultCreate(ZVIVS_SDK_Utils_MemHndl hndl, const OpInfo& op,
                                       const IdsCreateHost& host, int32_t cfg_max_obj_num,
                                       const std::string& node);

// The filler of an operator category. "adapter_pelk" gets the adapter's record (with its
// sensitivity); the general-filter record has no category.
struct IdsFillerEntry {
    bool result = false;  // the result operator's record
    IdsCreateKind kind = IdsCreateKind::kOd;
};
const std::map<std::string, IdsFillerEntry>& IdsFillerTable();
// Whether the category has a filler; a missing one logs "Failed to find <category> in
// algCreateMap!!!".
bool GetFillAlgCreateFunc(const std::string& category, IdsFillerEntry& entry);
// Runs the category's filler; empty when there is none or it failed.
std::shared_ptr<void> FillCreateByCategory(ZVIVS_SDK_Utils_MemHndl hndl,
                                           const std::string& category,
                                           const std::string& create_text, const OpInfo& op,
                                           const IdsCreateHost& host, int32_t cfg_max_obj_num,
                                           const std::string& node, const void* picture);

}  // namespace zvai
