// Keeps named blobs, each a BufferInfo whose lists run in parallel: the position of a node's name
// is also the index of its matrix, image list and secondary matrix. init_buffer has to come first
// for a blob, because the setters and getters fail on an unknown name. Setters store handles under
// a node, getters look the node up and fall back to another node's entry, and the batch and dump
// methods build on those lookups. The destructor releases the BufferInfo records and the two
// utility handles, and makes no call to destroy matrices or images.
#define KV_SOURCE_NAME "include/inner/core/Workspace"

#include "plugins/common/nn/Workspace.h"

#include <cstring>

#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/Context.h"
#include "plugins/common/nn/NnxDump.h"
#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/Node.h"
#include "plugins/common/os/zvivs_utils_mem.h"

namespace ZVOP {
namespace NNX {

namespace {

// The entry registered for the node, else the first registered one; NULL when none is.
template <class T>
const T* entryFor(const std::vector<T>& list, const BufferInfo& buf, const std::string& node,
                  bool (*present)(const T&)) {
    // An unknown node gets position 0 here, so it receives the first entry if that one is present.
    // With mats {null, A, B}, the node at position 2 gets B, while the node at 0 and an unknown
    // node both get A through the scan. The result points into the list, so it does not survive a
    // resize.
    const size_t k = bufferPosition(buf, node);
    if (k < list.size() && present(list[k])) return &list[k];
    for (const T& e : list)
        if (present(e)) return &e;
    return nullptr;
}

// A null handle is a gap: a node that is registered for the blob but has no matrix in this list.
bool matrixPresent(const zvop_matrix_t& m) {
    return m != nullptr;
}

// An empty inner list is the gap for images, as a null handle is for matrices.
bool imagesPresent(const std::vector<zvop_image_t>& l) {
    return !l.empty();
}

template <class T>
bool anyPresent(const std::vector<T>& list, bool (*present)(const T&)) {
    // The size of the list cannot answer this, since putAt and putImagesAt may leave a list that
    // has entries in front which are all gaps.
    for (const T& e : list)
        if (present(e)) return true;
    return false;
}

// Index of the node's name, or -1.
long findNode(const BufferInfo& buf, const std::string& node) {
    for (size_t k = 0; k < buf.node_names.size(); ++k)
        if (buf.node_names[k] == node) return static_cast<long>(k);
    return -1;
}

template <class T>
void putAt(std::vector<T>& list, size_t k, const T& value) {
    // Growing may skip positions: storing at k = 2 in an empty list gives three entries, with null
    // handles at 0 and 1. This keeps the index equal to the node's position even when earlier
    // nodes have no entry of this sort.
    if (list.size() <= k) list.resize(k + 1);
    list[k] = value;
}

// The list at k takes the handles; it keeps its room, so a list as long as before allocates
// nothing.
void putImagesAt(std::vector<std::vector<zvop_image_t>>& lists, size_t k,
                 const zvop_image_t* images, size_t count) {
    if (lists.size() <= k) lists.resize(k + 1);
    // The source range must not lie inside lists[k] itself, which assign does not allow.
    lists[k].assign(images, images + count);
}

}  // namespace

// A result of 0 does not prove that the node is registered, as "not found" is folded into it. The
// setters call findNode instead, because they have to tell the two cases apart.
size_t bufferPosition(const BufferInfo& buf, const std::string& node) {
    const long k = findNode(buf, node);
    return k < 0 ? 0 : static_cast<size_t>(k);
}

// Failures do not throw. They are recorded in m_status, so the creator has to check it before
// using the workspace; the handle that failed stays null and the destructor skips it.
CWorkspace::CWorkspace(const std::string& name, Context* ctx) : m_name(name) {
    const char* fn = "CWorkspace";
    // The "##" prefix counts towards the 127 characters, so a name longer than 125 is cut.
    const std::string handle_name = ("##" + name).substr(0, 127);
    zvivs_mem_cfg_t cfg;
    std::memset(&cfg, 0, sizeof cfg);
    cfg.track = 1;
    // Copying one byte less than the field holds keeps the final zero written by memset, so the
    // name is terminated even when it is cut.
    std::strncpy(cfg.name, handle_name.c_str(), sizeof cfg.name - 1);
    cfg.memType = ZVIVS_SDK_MEMORY_TYPE_ANY;
    ZVIVS_SDK_Utils_MemHndl mem = nullptr;
    if (ZVIVS_SDK_Utils_Mem_Create(&mem, &cfg) != 0) {
        NNX_LOGE_FN(fn, "SDK_Utils_Mem_Create failed\n");
        m_status = ZVOP_NNX_EFAIL;
        mem = nullptr;
    }
    m_mem = mem;
    ZVIVS_ALG_Utils_CreatePrm prm;
    std::memset(&prm, 0, sizeof prm);
    prm.platform_config = ctx ? &ctx->platform_config : nullptr;
    prm.handle_name = handle_name.c_str();
    prm.mem_handle = m_mem;
    // A null ctx fails here without calling the create function. A memory handle that failed above
    // does not stop this step, and nothing sets m_status back afterwards.
    if (!ctx || ZVIVS_ALG_Utils_Create(&m_alg_utils, &prm) < 0) {
        NNX_LOGE_FN(fn, "ALG_Utils_Create failed.\n");
        m_alg_utils = nullptr;
        m_status = ZVOP_NNX_EFAIL;
    }
}

CWorkspace::~CWorkspace() {
    for (auto& e : m_buffers) delete e.second;
    m_buffers.clear();
    // The utility handle was created with m_mem as its memory source, so it goes first and m_mem
    // last.
    if (m_alg_utils) ZVIVS_ALG_Utils_Destroy(m_alg_utils);
    if (m_mem) ZVIVS_SDK_Utils_Mem_Delete(static_cast<ZVIVS_SDK_Utils_MemHndl>(m_mem));
}

int32_t CWorkspace::init_buffer(const std::string& blob) {
    // A second call for the same blob succeeds and keeps the existing record with all its
    // registrations; nothing is reset.
    if (m_buffers.count(blob)) {
        NNX_LOGW_FN("init_buffer", "Buffer for %s is already exist.\n", blob.c_str());
        return 0;
    }
    BufferInfo* buf = new BufferInfo;
    buf->name = blob;
    m_buffers.emplace(blob, buf);
    NNX_LOGI_FN("init_buffer", "add buffer %s\n", blob.c_str());
    return 0;
}

// The workspace keeps ownership of the returned record, and callers must not delete it. A missing
// blob is logged as an error, so code that merely asks whether a blob exists looks in m_buffers
// instead.
BufferInfo* CWorkspace::get_buffer(const std::string& blob) const {
    auto it = m_buffers.find(blob);
    if (it == m_buffers.end()) {
        NNX_LOGE_FN("get_buffer", "Buffer for %s does not exist.\n", blob.c_str());
        return nullptr;
    }
    return it->second;
}

int32_t CWorkspace::set_buffer_matrix(const std::string& blob, const std::string& node,
                                      zvop_matrix_t matrix) {
    if (!ZVOP_Matrix_Is_Valid(matrix)) return ZVOP_NNX_EFAIL;
    BufferInfo* buf = get_buffer(blob);
    if (!buf) {
        NNX_LOGE_FN("set_buffer_matrix", "%s\n", "(NULL != (buf))");
        return ZVOP_NNX_EFAIL;
    }
    // The first call for a node appends its name and uses that new last index. A later call finds
    // the name and replaces the handle in place; the old handle is not destroyed here.
    long k = findNode(*buf, node);
    if (k < 0) {
        buf->node_names.push_back(node);
        k = static_cast<long>(buf->node_names.size()) - 1;
    }
    putAt(buf->mats, static_cast<size_t>(k), matrix);
    return 0;
}

int32_t CWorkspace::set_buffer_image(const std::string& blob, const std::string& node,
                                     const std::vector<zvop_image_t>& images) {
    // data() may be null for an empty vector, which is harmless because the overload rejects a
    // count of 0 before reading the pointer.
    return set_buffer_image(blob, node, images.data(), images.size());
}

int32_t CWorkspace::set_buffer_image(const std::string& blob, const std::string& node,
                                     const zvop_image_t* images, size_t count) {
    const char* fn = "set_buffer_image";
    if (count == 0) {
        NNX_LOGE_FN(fn, "%s\n", "image.size() > 0");
        return ZVOP_NNX_EFAIL;
    }
    // All handles are checked before anything is stored, so a bad one at the end of the array
    // leaves the buffer unchanged.
    for (size_t i = 0; i < count; ++i)
        if (!ZVOP_Image_Is_Valid(images[i])) return ZVOP_NNX_EFAIL;
    BufferInfo* buf = get_buffer(blob);
    if (!buf) {
        NNX_LOGE_FN(fn, "%s\n", "(NULL != (buf))");
        return ZVOP_NNX_EFAIL;
    }
    const long k = findNode(*buf, node);
    if (k >= 0) {
        // A node that is already registered can have its images set only when some node of the
        // blob holds images. If the blob was filled through set_buffer_matrix alone, the name is
        // found but there are no images, and the call is refused. A node name that is new to the
        // blob does not go through this test.
        if (!anyPresent(buf->images, &imagesPresent)) {
            NNX_LOGE_FN(fn,
                        "error: set_image fail; m_images size is 0!\n maybe nnx_json preproc node "
                        "has same bottom and top name, user except skip image preprocess, now "
                        "can't call api ZVOP_NNX_Engine_SetInputImg! please use "
                        "ZVOP_NNX_Engine_SetInput instead!\n");
            return ZVOP_NNX_EFAIL;
        }
        putImagesAt(buf->images, static_cast<size_t>(k), images, count);
        return 0;
    }
    buf->node_names.push_back(node);
    putImagesAt(buf->images, buf->node_names.size() - 1, images, count);
    return 0;
}

int32_t CWorkspace::set_buffer_secondary_matrix(const std::string& blob, const std::string& node,
                                                zvop_matrix_t matrix) {
    const char* fn = "set_buffer_secondary_matrix";
    if (!ZVOP_Matrix_Is_Valid(matrix)) return ZVOP_NNX_EFAIL;
    BufferInfo* buf = get_buffer(blob);
    if (!buf) {
        NNX_LOGE_FN(fn, "%s\n", "(NULL != (buf))");
        return ZVOP_NNX_EFAIL;
    }
    // Unlike the other setters this one does not register a node, so the node must already be
    // known from a matrix or image. An empty node name means the first registered node: with names
    // {"a", "b"}, "" gives 0, "b" gives 1, and "c" fails.
    long k = node.empty() ? (buf->node_names.empty() ? -1 : 0) : findNode(*buf, node);
    if (k < 0) {
        NNX_LOGE_FN(fn, "can't find producer %s\n", node.c_str());
        return ZVOP_NNX_EFAIL;
    }
    putAt(buf->secondary, static_cast<size_t>(k), matrix);
    return 0;
}

int32_t CWorkspace::get_buffer_matrix(const std::string& blob, const std::string& node,
                                      zvop_matrix_t* out) const {
    const char* fn = "get_buffer_matrix";
    BufferInfo* buf = get_buffer(blob);
    if (!buf) {
        NNX_LOGE_FN(fn, "%s\n", "(NULL != (buf))");
        return ZVOP_NNX_EFAIL;
    }
    // Success does not prove that this node set a matrix, since another node's may be returned.
    // With a null out the call serves as a test for whether the blob has a matrix at all.
    const zvop_matrix_t* m = entryFor(buf->mats, *buf, node, &matrixPresent);
    if (!m) {
        NNX_LOGE_FN("get_matrix", "m_mats is empty, please call set_matrix first (node_name:%s)\n",
                    node.c_str());
        return ZVOP_NNX_EFAIL;
    }
    if (out) *out = *m;
    return 0;
}

int32_t CWorkspace::get_buffer_secondary_matrix(const std::string& blob, const std::string& node,
                                                zvop_matrix_t* out) const {
    BufferInfo* buf = get_buffer(blob);
    if (!buf) {
        NNX_LOGE_FN("get_buffer_secondary_matrix", "%s\n", "(NULL != (buf))");
        return ZVOP_NNX_EFAIL;
    }
    const zvop_matrix_t* m = entryFor(buf->secondary, *buf, node, &matrixPresent);
    // Having no secondary matrix fails without a log line, unlike a missing primary matrix or
    // image.
    if (!m) return ZVOP_NNX_EFAIL;
    if (out) *out = *m;
    return 0;
}

int32_t CWorkspace::get_buffer_image(const std::string& blob, const std::string& node,
                                     std::vector<zvop_image_t>* out) const {
    BufferInfo* buf = get_buffer(blob);
    if (!buf) {
        NNX_LOGE_FN("get_buffer_image", "%s\n", "(NULL != (buf))");
        return ZVOP_NNX_EFAIL;
    }
    const std::vector<zvop_image_t>* l = entryFor(buf->images, *buf, node, &imagesPresent);
    if (!l) {
        NNX_LOGE_FN("get_buffer_image", "m_images is empty, please call set_image first\n");
        return ZVOP_NNX_EFAIL;
    }
    if (out) *out = *l;
    return 0;
}

int32_t CWorkspace::get_buffer_info(const std::string& blob, BufferInfo* out) const {
    auto it = m_buffers.find(blob);
    // Called for its log line alone; the result is dropped, and the check below reports the
    // failure.
    if (it == m_buffers.end()) get_buffer(blob);  // its own line first
    if (it == m_buffers.end() || !it->second) {
        NNX_LOGE_FN("get_buffer_info", "get_buffer_info %s 's buff is null\n", blob.c_str());
        return ZVOP_NNX_EFAIL;
    }
    if (!out) {
        NNX_LOGE_FN("get_buffer_info", "get_buffer_info param error pInfois null\n");
        return ZVOP_NNX_EFAIL;
    }
    // Name, node names and matrices are copied. The images and secondary lists in out keep
    // whatever they held before.
    out->name = it->second->name;
    out->node_names = it->second->node_names;
    out->mats = it->second->mats;
    return 0;
}

int32_t CWorkspace::get_attr_matrix(const std::string& name, zvop_matrix_t* out) const {
    auto it = m_attr_matrices.find(name);
    if (it == m_attr_matrices.end()) {
        NNX_LOGE_FN("get_attr_matrix", "get_attr_matrix %s failed\n", name.c_str());
        return ZVOP_NNX_EFAIL;
    }
    if (out) *out = it->second;
    return 0;
}

void CWorkspace::set_attr_matrix(const std::string& name, zvop_matrix_t matrix) {
    // Replaces an earlier handle of the same name without destroying it. The handle is not
    // validated here, in contrast to the buffer setters.
    m_attr_matrices[name] = matrix;
}

// Returns the batch size shared by the node's inputs, skipping the names in exempt. For a matrix
// it is the active length along dimension 0, for images their number: a matrix with 4 active rows
// and a list of 4 images give 4, while 4 and 3 fail. If every input is exempt the result is -1.
int32_t CWorkspace::get_bottom_batch(
    INode* node, const std::unordered_map<std::string, std::string>* exempt) const {
    const char* fn = "get_bottom_batch";
    if (!node || node->m_bottom_name.empty()) return ZVOP_NNX_EFAIL;
    bool first = true;
    int32_t batch = -1;
    for (const std::string& bottom : node->m_bottom_name) {
        if (exempt && exempt->count(bottom)) continue;
        int32_t n = 0;
        BufferInfo* buf = get_buffer(bottom);
        // A blob that holds both matrices and images is measured by its matrix.
        if (buf && anyPresent(buf->mats, &matrixPresent)) {
            zvop_matrix_t syncMatrix = nullptr;
            get_buffer_matrix(bottom, node->m_name, &syncMatrix);
            if (!ZVOP_Matrix_Is_Valid(syncMatrix)) {
                NNX_LOGE_FN(fn, "%s\n", "ZVOP_Matrix_Is_Valid(syncMatrix)");
                return ZVOP_NNX_EFAIL;
            }
            int32_t start = 0;
            if (ZVOP_Matrix_GetActiveRange(syncMatrix, 0, &start, &n) != 0) {
                NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
                return ZVOP_NNX_EFAIL;
            }
        } else {
            std::vector<zvop_image_t> syncImages;
            if (!buf || get_buffer_image(bottom, node->m_name, &syncImages) != 0) {
                if (!buf) NNX_LOGE_FN("get_buffer_image", "%s\n", "(NULL != (buf))");
                NNX_LOGE_FN(fn, "%s\n", "((s32Ret) == (0))");
                return ZVOP_NNX_EFAIL;
            }
            for (zvop_image_t im : syncImages) {
                if (!ZVOP_Image_Is_Valid(im)) {
                    NNX_LOGE_FN(fn, "%s\n", "ZVOP_Image_Is_Valid(syncImages[j])");
                    return ZVOP_NNX_EFAIL;
                }
            }
            n = static_cast<int32_t>(syncImages.size());
        }
        if (first) {
            // The first input that is not exempt sets the reference, and the later ones are
            // compared with it.
            batch = n;
            first = false;
        } else if (n != batch) {
            NNX_LOGE_FN(fn,
                        "verify the ndim failed(preN:%d, current bottom(%s):%d!!! please make sure "
                        "bottom 's ndim is equal\n",
                        batch, bottom.c_str(), n);
            return ZVOP_NNX_EFAIL;
        }
    }
    return batch;
}

// The dump name mode picks the blob to look up: negative dumps nothing, zero uses the output's
// plain name, and a positive value appends the suffix.
void CWorkspace::dump_top(INode* node, const std::string& dir, int index, int format,
                          const std::string& suffix, const std::string& prefix) const {
    for (const std::string& top : node->m_top_name) {
        if (node->m_dump_name_mode < 0) return;
        const std::string name = node->m_dump_name_mode != 0 ? top + suffix : top;
        zvop_matrix_t m = nullptr;
        // Outputs without a matrix, including those that hold images, are skipped and the loop
        // goes on to the next one.
        if (get_buffer_matrix(name, node->m_name, &m) != 0) continue;
        dump_blob(dir, index, name, m, format, true, prefix);
        BufferInfo* buf = m_buffers.count(name) ? m_buffers.at(name) : nullptr;
        // Asking first keeps the getter from being called for the many blobs that simply have no
        // secondary matrix.
        if (buf && anyPresent(buf->secondary, &matrixPresent)) {
            zvop_matrix_t s = nullptr;
            if (get_buffer_secondary_matrix(name, node->m_name, &s) == 0)
                dump_blob(dir, index, name, s, format, true, prefix);
        }
    }
}

void CWorkspace::dump_bottom(INode* node, const std::string& dir, int index, int format,
                             const std::string& suffix, const std::string& prefix) const {
    for (const std::string& bottom : node->m_bottom_name) {
        if (node->m_bottom_dump_name_mode < 0) return;
        const std::string name = node->m_bottom_dump_name_mode != 0 ? bottom + suffix : bottom;
        BufferInfo* buf = get_buffer(name);
        if (!buf) continue;
        if (anyPresent(buf->mats, &matrixPresent)) {
            zvop_matrix_t m = nullptr;
            if (get_buffer_matrix(name, node->m_name, &m) == 0)
                dump_blob(dir, index, name, m, format, false, prefix);
            // Images are dumped only for a blob without any matrix, even if fetching the matrix
            // failed.
            continue;
        }
        std::vector<zvop_image_t> images;
        if (get_buffer_image(name, node->m_name, &images) != 0) continue;
        // The image number is placed above the low four bits of the index: index 3 with j = 2
        // gives 3 | 32 = 35. The two parts stay apart as long as index is below 16.
        for (size_t j = 0; j < images.size(); ++j)
            dump_blob(dir, index | static_cast<int>(j << 4), name, images[j], format, false,
                      prefix);
    }
}

}  // namespace NNX
}  // namespace ZVOP
