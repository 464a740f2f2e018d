// The business-operator interface of the AI host: the records by which a business operator tells
// the host what to do to the pipeline's operators, and the base class every business operator
// derives from. The host calls the operations in the order of the table below; the newer ("V2")
// forms come first, and a default V2 body answers "not supported" so that the host falls back to
// the older form.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plugins/ids/host/zvai_records.h"
#include "plugins/ids/pipeline/FunctionRegistry.h"
#include "plugins/ids/pipeline/OperatorIO.h"
#include "plugins/ids/pipeline/Status.h"
#include "plugins/ids/pipeline/StatusOr.h"
#include "plugins/ids/pipeline/ZvPipe.h"

struct zvai_interface_tag;
struct zvivs_input_tag;   // one data record of the application
struct zvvis_pic_v2_tag;  // one picture of the application

namespace zvai {

class PipeInfo;

// Operator type -> its entry table.
using SolutionOperatorMap = std::map<std::string, zvpipe::OperatorFunc>;
// Files a console command with the instance's pipe (flag true) or removes it.
using DebugRegisterFunc = std::function<zvpipe::Status(
    const std::string& name, zvpipe::DebugCmdHandler handler, std::string usage, bool flag)>;

// What the business operator is created with.
struct BusinessOpCreate {
    std::shared_ptr<PipeInfo> pipe_info;
    const zvai_create_t* create = nullptr;
    DebugRegisterFunc debug_register;
    SolutionOperatorMap op_map;
};

// One operator input made from an application input. The packet built from it takes the payload;
// a payload no packet took is freed with the record (its inputs go back to the application).
struct BusinessOpInput {
    std::vector<std::string> stream_names{std::string()};  // first empty: every graph input
    std::unique_ptr<zvpipe::OperatorIO> io;
    uint32_t priority = 0;
    int32_t batch_group = 0;  // 0: a batch of its own
};

// One header an operator or business was built against: its id and version word.
struct DependEntry {
    int32_t id = 0;
    uint32_t version = 0;
};

// Answer of an operator to ZVPIPE_CMD_COMM_GET_DEPEND_VERSION (zeroed by the asker).
struct DependVersion {
    uint64_t reserved = 0;
    int32_t own_id = 0;  // 0: not filled
    uint32_t own_version = 0;
    const DependEntry* entries = nullptr;
    int32_t count = 0;
};

// What a business class tells about itself through its registered filler.
struct BusinessStaticInfo {
    uint64_t reserved = 0;
    uint32_t business_version = 0;
    uint32_t pipeline_version = 0;
    DependVersion depend;
    uint64_t reserved2[4] = {};
    int32_t revision = 0;
};

// One operator activation: 1 create, 2 destroy, 3 re-create, 4 bypass.
struct BusinessOpActive {
    std::string op_name;
    std::shared_ptr<void> op_param;
    int32_t camera_id = -1;
    int32_t cmd = 0;
    void* op_handle = nullptr;
    uint64_t reserved[5] = {};
};

// One operator control: the command and its parameter block for the named operator; what a
// failure does (op_is_cont_ctrl) and the result written back.
struct BusinessOpCtrl {
    std::string op_name;
    int32_t cmd = 0;
    std::shared_ptr<void> op_param;
    int32_t op_is_cont_ctrl = 0;
    int32_t op_ret = 0;
    bool op_ret_valid = false;
};

// One option: type 1 reads `active`, 2 reads `ctrl`; other types are skipped.
struct BusinessOpOption {
    int32_t type = 0;
    BusinessOpActive active;
    BusinessOpCtrl ctrl;
};

// Node name -> the pipeline callback record of that node.
using OpCallbackMap = zvpipe::OpCallbackMap;

class BusinessBase {
public:
    BusinessBase();
    BusinessBase(const BusinessBase&) = delete;
    BusinessBase& operator=(const BusinessBase&) = delete;
    virtual ~BusinessBase();

    virtual zvpipe::Status Create(const BusinessOpCreate* create,
                                  std::vector<BusinessOpActive>& actives);
    virtual zvpipe::Status CreateV2(const BusinessOpCreate* create,
                                    std::vector<BusinessOpOption>& options, bool& supported);
    virtual zvpipe::Status SetReleaseFrameCallBack(const zvai_release_cb_t* record) = 0;
    virtual zvpipe::Status CheckInput(const zvivs_input_tag* data,
                                      std::vector<BusinessOpActive>& actives);
    virtual zvpipe::Status CheckInputV2(const zvivs_input_tag* data,
                                        std::vector<BusinessOpOption>& options, bool& supported);
    virtual zvpipe::Status CheckInput(const std::vector<const zvivs_input_tag*>& data,
                                      std::vector<BusinessOpActive>& actives);
    virtual zvpipe::Status CheckInputV2(const std::vector<const zvivs_input_tag*>& data,
                                        std::vector<BusinessOpOption>& options, bool& supported);
    virtual zvpipe::Status CheckInput(const zvvis_pic_v2_tag* picture,
                                      std::vector<BusinessOpActive>& actives);
    virtual zvpipe::Status CheckInputV2(const zvvis_pic_v2_tag* picture,
                                        std::vector<BusinessOpOption>& options, bool& supported);
    virtual zvpipe::Status CheckInput(const std::vector<const zvvis_pic_v2_tag*>& pictures,
                                      std::vector<BusinessOpActive>& actives);
    virtual zvpipe::Status CheckInputV2(const std::vector<const zvvis_pic_v2_tag*>& pictures,
                                        std::vector<BusinessOpOption>& options, bool& supported);
    virtual zvpipe::Status PostCreate(const BusinessOpActive& active,
                                      std::vector<BusinessOpCtrl>& ctrls);
    virtual zvpipe::Status PostCreateV2(const BusinessOpActive& active,
                                        std::vector<BusinessOpOption>& options, bool& supported);
    virtual zvpipe::Status PostCreateList(const std::vector<BusinessOpActive>& actives,
                                          std::vector<BusinessOpOption>& options);
    virtual zvpipe::Status PostDestroy(const BusinessOpActive& active,
                                       std::vector<BusinessOpOption>& options);
    virtual zvpipe::Status PostDestroyList(const std::vector<BusinessOpActive>& actives,
                                           std::vector<BusinessOpOption>& options);
    virtual zvpipe::Status DistributeInput(const zvivs_input_tag* data, BusinessOpInput& input);
    virtual zvpipe::Status DistributeInput(const std::vector<const zvivs_input_tag*>& data,
                                           std::vector<BusinessOpInput>& inputs);
    virtual zvpipe::Status DistributeInput(const zvvis_pic_v2_tag* picture, BusinessOpInput& input);
    virtual zvpipe::Status DistributeInput(const std::vector<const zvvis_pic_v2_tag*>& pictures,
                                           std::vector<BusinessOpInput>& inputs);
    virtual zvpipe::Status DistributeCtrl(int32_t cmd, void* param,
                                          std::vector<BusinessOpCtrl>& ctrls);
    virtual zvpipe::Status DistributeCtrlV2(int32_t cmd, void* param,
                                            std::vector<BusinessOpOption>& options,
                                            bool& supported);
    virtual zvpipe::Status PostDistributeCtrl(const std::vector<BusinessOpCtrl>& ctrls, int32_t cmd,
                                              void* param) = 0;
    virtual zvpipe::Status BusinessCtrl(int32_t type, void* record) = 0;
    virtual OpCallbackMap GetPostProcessCallbacks() = 0;
    virtual OpCallbackMap GetOpApiCallbacks() { return {}; }
    virtual OpCallbackMap GetPreProcessCallbacks() { return {}; }
    // The instance's entry table; the instance set-up calls it once, before anything else.
    virtual int32_t SetContext(zvai_interface_tag* context);
    virtual zvai_interface_tag* GetContext();
    // Runs the task on the instance's background pool (the table's AsyncProcessTaskFunc entry).
    virtual int32_t CallContext(zvai_async_task_func_info_t* task);
    virtual zvpipe::Status Destroy() = 0;

    // The operator's own memory pool "BusinessBase_Impl_mem"; null when the SDK refused it.
    void* MemHandle() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

using BusinessOpRegistry = zvpipe::FunctionRegistry<std::unique_ptr<BusinessBase>>;
using BusinessStaticInfoRegistry = zvpipe::FunctionRegistry<int, BusinessStaticInfo*>;

// A new business operator by its registered name (a leading "." and "." parts are qualified).
zvpipe::StatusOr<std::unique_ptr<BusinessBase>> CreateBusinessOpByName(const std::string& name);

}  // namespace zvai
