// Default bodies of the business-operator interface: the older forms report that the operation is
// not supported (Unimplemented), the V2 forms and the creation and destruction follow-ups answer
// OK with `supported` false, so the host falls back or goes on with no options.
#include "plugins/ids/host/BusinessOp.h"

#include <cstring>

#include "plugins/ids/host/HostUtils.h"
#include "plugins/ids/host/Zvai.h"
#include "plugins/ids/pipeline/Log.h"

namespace zvai {

namespace {

zvpipe::Status notSupportedV1(const char* name, int line) {
    ZVAI_LOG(TRACE) << name << " not supported!";
    return zvpipe::Status(zvpipe::kUnimplemented,
                          zvpipe::StrCat("not supported! at ", name, ":", line));
}

zvpipe::Status notSupportedV2(const char* name, bool& supported) {
    supported = false;
    ZVAI_LOG(TRACE) << name << " not supported!";
    return zvpipe::OkStatus;
}

zvpipe::Status notSupportedPost(const char* name) {
    ZVAI_LOG(TRACE) << name << " not supported!";
    return zvpipe::OkStatus;
}

}  // namespace

BusinessBase::~BusinessBase() = default;

zvpipe::Status BusinessBase::Create(const BusinessOpCreate*, std::vector<BusinessOpActive>&) {
    return notSupportedV1("Create", __LINE__);
}
zvpipe::Status BusinessBase::CreateV2(const BusinessOpCreate*, std::vector<BusinessOpOption>&,
                                      bool& supported) {
    return notSupportedV2("CreateV2", supported);
}
zvpipe::Status BusinessBase::CheckInput(const zvivs_input_tag*, std::vector<BusinessOpActive>&) {
    return notSupportedV1("CheckInput", __LINE__);
}
zvpipe::Status BusinessBase::CheckInputV2(const zvivs_input_tag*, std::vector<BusinessOpOption>&,
                                          bool& supported) {
    return notSupportedV2("CheckInputV2", supported);
}
zvpipe::Status BusinessBase::CheckInput(const std::vector<const zvivs_input_tag*>&,
                                        std::vector<BusinessOpActive>&) {
    return notSupportedV1("CheckInput", __LINE__);
}
zvpipe::Status BusinessBase::CheckInputV2(const std::vector<const zvivs_input_tag*>&,
                                          std::vector<BusinessOpOption>&, bool& supported) {
    return notSupportedV2("CheckInputV2", supported);
}
zvpipe::Status BusinessBase::CheckInput(const zvvis_pic_v2_tag*, std::vector<BusinessOpActive>&) {
    return notSupportedV1("CheckInput", __LINE__);
}
zvpipe::Status BusinessBase::CheckInputV2(const zvvis_pic_v2_tag*, std::vector<BusinessOpOption>&,
                                          bool& supported) {
    return notSupportedV2("CheckInputV2", supported);
}
zvpipe::Status BusinessBase::CheckInput(const std::vector<const zvvis_pic_v2_tag*>&,
                                        std::vector<BusinessOpActive>&) {
    return notSupportedV1("CheckInput", __LINE__);
}
zvpipe::Status BusinessBase::CheckInputV2(const std::vector<const zvvis_pic_v2_tag*>&,
                                          std::vector<BusinessOpOption>&, bool& supported) {
    return notSupportedV2("CheckInputV2", supported);
}
zvpipe::Status BusinessBase::PostCreate(const BusinessOpActive&, std::vector<BusinessOpCtrl>&) {
    return notSupportedPost("PostCreate");
}
zvpipe::Status BusinessBase::PostCreateV2(const BusinessOpActive&, std::vector<BusinessOpOption>&,
                                          bool& supported) {
    return notSupportedV2("PostCreateV2", supported);
}
zvpipe::Status BusinessBase::PostCreateList(const std::vector<BusinessOpActive>&,
                                            std::vector<BusinessOpOption>&) {
    return notSupportedPost("PostCreateList");
}
zvpipe::Status BusinessBase::PostDestroy(const BusinessOpActive&, std::vector<BusinessOpOption>&) {
    return notSupportedPost("PostDestroy");
}
zvpipe::Status BusinessBase::PostDestroyList(const std::vector<BusinessOpActive>&,
                                             std::vector<BusinessOpOption>&) {
    return notSupportedPost("PostDestroyList");
}
zvpipe::Status BusinessBase::DistributeInput(const zvivs_input_tag*, BusinessOpInput&) {
    return notSupportedV1("DistributeInput", __LINE__);
}
zvpipe::Status BusinessBase::DistributeInput(const std::vector<const zvivs_input_tag*>&,
                                             std::vector<BusinessOpInput>&) {
    return notSupportedV1("DistributeInput", __LINE__);
}
zvpipe::Status BusinessBase::DistributeInput(const zvvis_pic_v2_tag*, BusinessOpInput&) {
    return notSupportedV1("DistributeInput", __LINE__);
}
zvpipe::Status BusinessBase::DistributeInput(const std::vector<const zvvis_pic_v2_tag*>&,
                                             std::vector<BusinessOpInput>&) {
    return notSupportedV1("DistributeInput", __LINE__);
}
zvpipe::Status BusinessBase::DistributeCtrl(int32_t, void*, std::vector<BusinessOpCtrl>&) {
    return notSupportedV1("DistributeCtrl", __LINE__);
}
zvpipe::Status BusinessBase::DistributeCtrlV2(int32_t, void*, std::vector<BusinessOpOption>&,
                                              bool& supported) {
    return notSupportedV2("DistributeCtrlV2", supported);
}

struct BusinessBase::Impl {
    void* mem = nullptr;
    std::shared_ptr<ZVIVS_SDK_Utils_MemHndlObj> mem_owner;
    zvai_interface_tag* context = nullptr;
};

BusinessBase::BusinessBase() {
    auto impl = std::make_shared<Impl>();
    zvivs_mem_cfg_t cfg;
    std::memset(&cfg, 0, sizeof cfg);
    cfg.track = 1;
    std::strncpy(cfg.name, "BusinessBase_Impl_mem", sizeof cfg.name - 1);
    impl->mem_owner = CommCreateMemHndl(cfg);
    impl->mem = impl->mem_owner.get();
    impl_ = std::move(impl);
}

void* BusinessBase::MemHandle() const {
    return impl_->mem;
}

int32_t BusinessBase::SetContext(zvai_interface_tag* context) {
    impl_->context = context;
    return 0;
}

zvai_interface_tag* BusinessBase::GetContext() {
    return impl_->context;
}

int32_t BusinessBase::CallContext(zvai_async_task_func_info_t* task) {
    zvai_interface_tag* context = impl_->context;
    if (!context || !context->AsyncProcessTaskFunc) {
        ZVAI_LOG(ERROR) << "aihndl is null pls check!!";
        return ZVAI_EFAIL;
    }
    return context->AsyncProcessTaskFunc(context, task);
}

zvpipe::StatusOr<std::unique_ptr<BusinessBase>> CreateBusinessOpByName(const std::string& name) {
    BusinessOpRegistry* registry = BusinessOpRegistry::Global();
    const std::string key = registry->ResolveName("", name);
    auto created = registry->CreateByName(key);
    if (!created.ok())
        return zvpipe::Status(
            zvpipe::StatusBuilder(created.status(), "business_op_create", __LINE__));
    return created;
}

}  // namespace zvai
