// The business operator's fillers and releases of the operators' creation records: one member per
// record type, each a thin door to the shared fill and release of its kind.
#include "plugins/ids/business/BusinessIDS.h"

namespace zvai {

// Shared body of the per-kind fillers below. It looks up the operator's info and creation text by
// op_name, passes both to the free fill function for the kind and returns that function's result
// as it comes, without testing it for an empty pointer.
std::shared_ptr<void> BusinessIDS::FillKindCreate(IdsCreateKind kind, const void* picture,
                                                  const std::string& op_name) {
    // A name missing from the map is not an error: the fill goes on with a default-built OpInfo.
    // find is used because operator[] would insert an empty entry for the unknown name.
    auto it = m_op_info.find(op_name);
    const OpInfo op = it == m_op_info.end() ? OpInfo{} : it->second;
    // Without m_utils the text stays empty, and the fill function still runs and receives that
    // empty text.
    const std::string text = m_utils ? m_utils->GetCreateJson(op_name) : std::string();
    // Three kinds have fill functions of their own that receive the picture. Every other kind goes
    // to FillBaseCreate, which is told the kind but gets no picture, so a kind whose fill needs
    // the picture must have a case here.
    switch (kind) {
        case IdsCreateKind::kOt:
            // The zvai:: qualifier is needed. Inside the class a plain FillOtCreate finds the
            // two-argument member of the same name first, which hides the free function, and the
            // call would not compile.
            return zvai::FillOtCreate(m_mem_hndl, text, op, CreateHost(), op_name, picture);
        case IdsCreateKind::kTba:
            return zvai::FillTbaCreate(m_mem_hndl, text, op, CreateHost(), op_name, picture);
        case IdsCreateKind::kSp:
            return zvai::FillSpCreate(m_mem_hndl, text, op, CreateHost(), op_name, picture);
        default:
            return FillBaseCreate(m_mem_hndl, kind, text, op, CreateHost(), op_name);
    }
}

// Each kind has its own member so that all share the Filler signature and FillerOf can hand out
// their addresses. Here picture goes no further than FillKindCreate, because kOd takes the default
// branch.
std::shared_ptr<void> BusinessIDS::FillOdCreate(const void* picture, const std::string& op_name) {
    return FillKindCreate(IdsCreateKind::kOd, picture, op_name);
}
std::shared_ptr<void> BusinessIDS::FillOcCreate(const void* picture, const std::string& op_name) {
    return FillKindCreate(IdsCreateKind::kOc, picture, op_name);
}
std::shared_ptr<void> BusinessIDS::FillMdCreate(const void* picture, const std::string& op_name) {
    return FillKindCreate(IdsCreateKind::kMd, picture, op_name);
}
std::shared_ptr<void> BusinessIDS::FillAdapterCreate(const void* picture,
                                                     const std::string& op_name) {
    return FillKindCreate(IdsCreateKind::kAdapter, picture, op_name);
}
std::shared_ptr<void> BusinessIDS::FillGeneralFilterCreate(const void* picture,
                                                           const std::string& op_name) {
    return FillKindCreate(IdsCreateKind::kGeneralFilter, picture, op_name);
}
std::shared_ptr<void> BusinessIDS::FillRpcCreate(const void* picture, const std::string& op_name) {
    return FillKindCreate(IdsCreateKind::kRpc, picture, op_name);
}
std::shared_ptr<void> BusinessIDS::FillImageCacheCreate(const void* picture,
                                                        const std::string& op_name) {
    return FillKindCreate(IdsCreateKind::kImageCache, picture, op_name);
}
std::shared_ptr<void> BusinessIDS::FillOsCreate(const void* picture, const std::string& op_name) {
    return FillKindCreate(IdsCreateKind::kOs, picture, op_name);
}
std::shared_ptr<void> BusinessIDS::FillFuncOcrCreate(const void* picture,
                                                     const std::string& op_name) {
    return FillKindCreate(IdsCreateKind::kFuncOcr, picture, op_name);
}
std::shared_ptr<void> BusinessIDS::FillFuncBaCreate(const void* picture,
                                                    const std::string& op_name) {
    return FillKindCreate(IdsCreateKind::kFuncBa, picture, op_name);
}
std::shared_ptr<void> BusinessIDS::FillIgCreate(const void* picture, const std::string& op_name) {
    return FillKindCreate(IdsCreateKind::kIg, picture, op_name);
}
std::shared_ptr<void> BusinessIDS::FillVqaCreate(const void* picture, const std::string& op_name) {
    return FillKindCreate(IdsCreateKind::kVqa, picture, op_name);
}
std::shared_ptr<void> BusinessIDS::FillAdCreate(const void* picture, const std::string& op_name) {
    return FillKindCreate(IdsCreateKind::kAd, picture, op_name);
}
std::shared_ptr<void> BusinessIDS::FillVlmCreate(const void* picture, const std::string& op_name) {
    return FillKindCreate(IdsCreateKind::kVlm, picture, op_name);
}
std::shared_ptr<void> BusinessIDS::FillKeyPointCreate(const void* picture,
                                                      const std::string& op_name) {
    return FillKindCreate(IdsCreateKind::kKeyPoint, picture, op_name);
}
std::shared_ptr<void> BusinessIDS::FillVotePelkCreate(const void* picture,
                                                      const std::string& op_name) {
    return FillKindCreate(IdsCreateKind::kVotePelk, picture, op_name);
}
// Sp, Tba and Ot are the three kinds whose picture reaches the fill function itself.
std::shared_ptr<void> BusinessIDS::FillSpCreate(const void* picture, const std::string& op_name) {
    return FillKindCreate(IdsCreateKind::kSp, picture, op_name);
}
std::shared_ptr<void> BusinessIDS::FillTbaCreate(const void* picture, const std::string& op_name) {
    return FillKindCreate(IdsCreateKind::kTba, picture, op_name);
}
std::shared_ptr<void> BusinessIDS::FillOtCreate(const void* picture, const std::string& op_name) {
    return FillKindCreate(IdsCreateKind::kOt, picture, op_name);
}

// The result record goes round FillKindCreate: no creation text is fetched, and the object limit
// of the configuration is passed instead. The unused picture parameter stays so that the signature
// still matches Filler.
std::shared_ptr<void> BusinessIDS::FillResultCreate(const void* /*picture*/,
                                                    const std::string& op_name) {
    auto it = m_op_info.find(op_name);
    const OpInfo op = it == m_op_info.end() ? OpInfo{} : it->second;
    return zvai::FillResultCreate(m_mem_hndl, op, CreateHost(), m_cfg.max_obj_num, op_name);
}

// Turns a table entry into the member that fills its record. The result is a pointer to member, so
// it needs an object to be called on, as in (ids.*filler)(picture, op_name). An entry with kind
// kOd and result unset gives FillOdCreate.
BusinessIDS::Filler BusinessIDS::FillerOf(const IdsFillerEntry& entry) {
    // The result flag wins over the kind, so the kind of a result entry is not looked at.
    if (entry.result) return &BusinessIDS::FillResultCreate;
    // The switch has no default, which lets a compiler that warns about unhandled enum values
    // point out a kind added without a case.
    switch (entry.kind) {
        case IdsCreateKind::kOd:
            return &BusinessIDS::FillOdCreate;
        case IdsCreateKind::kOc:
            return &BusinessIDS::FillOcCreate;
        case IdsCreateKind::kMd:
            return &BusinessIDS::FillMdCreate;
        case IdsCreateKind::kAdapter:
            return &BusinessIDS::FillAdapterCreate;
        case IdsCreateKind::kGeneralFilter:
            return &BusinessIDS::FillGeneralFilterCreate;
        case IdsCreateKind::kRpc:
            return &BusinessIDS::FillRpcCreate;
        case IdsCreateKind::kImageCache:
            return &BusinessIDS::FillImageCacheCreate;
        case IdsCreateKind::kOs:
            return &BusinessIDS::FillOsCreate;
        case IdsCreateKind::kFuncOcr:
            return &BusinessIDS::FillFuncOcrCreate;
        case IdsCreateKind::kFuncBa:
            return &BusinessIDS::FillFuncBaCreate;
        case IdsCreateKind::kIg:
            return &BusinessIDS::FillIgCreate;
        case IdsCreateKind::kVqa:
            return &BusinessIDS::FillVqaCreate;
        case IdsCreateKind::kAd:
            return &BusinessIDS::FillAdCreate;
        case IdsCreateKind::kVlm:
            return &BusinessIDS::FillVlmCreate;
        case IdsCreateKind::kKeyPoint:
            return &BusinessIDS::FillKeyPointCreate;
        case IdsCreateKind::kVotePelk:
            return &BusinessIDS::FillVotePelkCreate;
        case IdsCreateKind::kSp:
            return &BusinessIDS::FillSpCreate;
        case IdsCreateKind::kTba:
            return &BusinessIDS::FillTbaCreate;
        case IdsCreateKind::kOt:
            return &BusinessIDS::FillOtCreate;
    }
    // Reached by a kind that has no case. The caller has to test for null before calling through
    // the pointer.
    return nullptr;
}

// Common body of the typed releases. T only types the caller's pointer, while the kind alone tells
// ReleaseCreateRecord what it frees, so a wrong pairing of kind and record type still compiles.
// The template is defined in this source file, so the members that use it belong here as well.
template <typename T>
void BusinessIDS::ReleaseKindCreateMem(IdsCreateKind kind, T** record) const {
    if (!record) return;
    // A T** does not convert to void**, so the address travels through a local. Whatever the
    // callee writes into p stays local, which is why the caller's pointer is cleared separately
    // afterwards.
    void* p = *record;
    ReleaseCreateRecord(m_mem_hndl, kind, &p);
    *record = nullptr;
}

void BusinessIDS::ReleaseOdCreateMem(zvpipe_create_od_tag** record) const {
    ReleaseKindCreateMem(IdsCreateKind::kOd, record);
}
void BusinessIDS::ReleaseOcCreateMem(zvpipe_create_oc_tag** record) const {
    ReleaseKindCreateMem(IdsCreateKind::kOc, record);
}
void BusinessIDS::ReleaseMdCreateMem(zvpipe_md_create_tag** record) const {
    ReleaseKindCreateMem(IdsCreateKind::kMd, record);
}
void BusinessIDS::ReleaseAdapterCreateMem(zvpipe_create_adapter_tag** record) const {
    ReleaseKindCreateMem(IdsCreateKind::kAdapter, record);
}
void BusinessIDS::ReleaseGeneralFilterCreateMem(zvpipe_create_general_filter_tag** record) const {
    ReleaseKindCreateMem(IdsCreateKind::kGeneralFilter, record);
}
void BusinessIDS::ReleaseRpcCreateMem(zvpipe_create_rpc_tag** record) const {
    ReleaseKindCreateMem(IdsCreateKind::kRpc, record);
}
// Kind and record type differ in name here: kImageCache goes with the cache tag, just as kVotePelk
// goes with the vote tag and kOt with the mot tag.
void BusinessIDS::ReleaseImageCacheCreateMem(zvpipe_create_cache_tag** record) const {
    ReleaseKindCreateMem(IdsCreateKind::kImageCache, record);
}
void BusinessIDS::ReleaseOsCreateMem(zvpipe_create_os_tag** record) const {
    ReleaseKindCreateMem(IdsCreateKind::kOs, record);
}
void BusinessIDS::ReleaseFuncOcrCreateMem(zvpipe_create_func_ocr_tag** record) const {
    ReleaseKindCreateMem(IdsCreateKind::kFuncOcr, record);
}
void BusinessIDS::ReleaseFuncBaCreateMem(zvpipe_create_func_ba_tag** record) const {
    ReleaseKindCreateMem(IdsCreateKind::kFuncBa, record);
}
void BusinessIDS::ReleaseIgCreateMem(zvpipe_create_ig_tag** record) const {
    ReleaseKindCreateMem(IdsCreateKind::kIg, record);
}
void BusinessIDS::ReleaseVqaCreateMem(zvpipe_create_vqa_tag** record) const {
    ReleaseKindCreateMem(IdsCreateKind::kVqa, record);
}
void BusinessIDS::ReleaseAdCreateMem(zvpipe_create_ad_tag** record) const {
    ReleaseKindCreateMem(IdsCreateKind::kAd, record);
}
void BusinessIDS::ReleaseVlmCreateMem(zvpipe_create_vlm_tag** record) const {
    ReleaseKindCreateMem(IdsCreateKind::kVlm, record);
}
void BusinessIDS::ReleaseKeyPointCreateMem(zvpipe_create_keypoint_tag** record) const {
    ReleaseKindCreateMem(IdsCreateKind::kKeyPoint, record);
}
void BusinessIDS::ReleaseVotePelkCreateMem(zvpipe_create_vote_tag** record) const {
    ReleaseKindCreateMem(IdsCreateKind::kVotePelk, record);
}
void BusinessIDS::ReleaseSpCreateMem(zvpipe_create_sp_tag** record) const {
    ReleaseKindCreateMem(IdsCreateKind::kSp, record);
}
void BusinessIDS::ReleaseTbaCreateMem(zvpipe_create_tba_tag** record) const {
    ReleaseKindCreateMem(IdsCreateKind::kTba, record);
}
void BusinessIDS::ReleaseOtCreateMem(zvpipe_create_mot_tag** record) const {
    ReleaseKindCreateMem(IdsCreateKind::kOt, record);
}

// Releases the common base block, which has no kind. Unlike the typed releases it passes the
// caller's address straight on, and neither tests nor clears it itself.
void BusinessIDS::ReleaseBaseCreateMem(zvpipe_create_base_t** base) const {
    ReleaseCreateBase(m_mem_hndl, base);
}

}  // namespace zvai
