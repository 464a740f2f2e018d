// The NPU runtime stand-in driven directly: model containers, padded strides, dynamic batch,
// the input stage, and the buffers a model needs beside its tensors.
#include "platform/npu/svp_acl.h"
#include "platform/npu/svp_acl_model.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/dnn/layer.details.hpp>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Reads the raw bytes of a package from the test model folder. A file that cannot be opened gives
// an empty vector, not an error, so a test that expects a refusal first asserts that the bytes are
// there: an empty buffer would be refused too.
std::vector<char> readModel(const char* name) {
    std::ifstream f(std::string(KV_NPU_TEST_MODELS_DIR) + "/" + name, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(f), {});
}

// Each test gets an initialized runtime. The tests create and destroy their datasets; the data
// buffers put into them belong to the fixture and are destroyed in TearDown, after the test body.
class NpuStandin : public testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without the
    // runtime.
    void SetUp() override { ASSERT_EQ(SVP_ACL_SUCCESS, svp_acl_init(nullptr)); }
    void TearDown() override {
        // The buffers go before the runtime is finalized.
        for (auto* b : m_buffers) svp_acl_destroy_data_buffer(b);
        svp_acl_finalize();
    }
    // The data buffer refers to the vector's own storage: tests refill the input and read the
    // output through the vector after this call. The vector must therefore outlive the buffer's
    // use and must not be resized or reassigned once it is wrapped.
    svp_acl_data_buffer* buffer(std::vector<uint8_t>& bytes, size_t stride) {
        m_buffers.push_back(svp_acl_create_data_buffer(bytes.data(), bytes.size(), stride));
        return m_buffers.back();
    }
    // The gray test model's inputs (picture, batch shape, task and work buffers) and outputs.
    void grayDatasets(std::vector<uint8_t>& in, std::vector<uint8_t>& shape,
                      std::vector<uint8_t>& task, std::vector<uint8_t>& work,
                      std::vector<uint8_t>& prob, std::vector<uint8_t>& avg,
                      svp_acl_mdl_dataset*& ins, svp_acl_mdl_dataset*& outs) {
        // The order of the adds is the model's tensor order. The batch shape must be input 1, the
        // index that the tests give to svp_acl_mdl_set_dynamic_batch_size, and the task buffer
        // input 2.
        ins = svp_acl_mdl_create_dataset();
        outs = svp_acl_mdl_create_dataset();
        svp_acl_mdl_add_dataset_buffer(ins, buffer(in, 32));
        svp_acl_mdl_add_dataset_buffer(ins, buffer(shape, 64));
        svp_acl_mdl_add_dataset_buffer(ins, buffer(task, 4096));
        svp_acl_mdl_add_dataset_buffer(ins, buffer(work, 8192));
        svp_acl_mdl_add_dataset_buffer(outs, buffer(prob, 128));
        svp_acl_mdl_add_dataset_buffer(outs, buffer(avg, 16));
    }
    std::vector<svp_acl_data_buffer*> m_buffers;
};

TEST_F(NpuStandin, runsGrayModelWithPaddedRowsAndDynamicBatch) {
    // SetUp has initialized the runtime already, so a second call must be told so.
    EXPECT_EQ(SVP_ACL_ERROR_REPEAT_INITIALIZE, svp_acl_init(nullptr));
    std::vector<char> model = readModel("gray_net.kvm");
    ASSERT_FALSE(model.empty());
    uint32_t id = 0;
    ASSERT_EQ(SVP_ACL_SUCCESS, svp_acl_mdl_load_from_mem(model.data(), model.size(), &id));
    svp_acl_mdl_desc* desc = svp_acl_mdl_create_desc();
    ASSERT_EQ(SVP_ACL_SUCCESS, svp_acl_mdl_get_desc(desc, id));
    ASSERT_EQ(4u, svp_acl_mdl_get_num_inputs(desc));
    ASSERT_EQ(2u, svp_acl_mdl_get_num_outputs(desc));
    EXPECT_STREQ("task_buf", svp_acl_mdl_get_input_name_by_index(desc, 2));
    EXPECT_EQ(256u, svp_acl_mdl_get_input_size_by_index(desc, 0));    // 8 rows of 32 bytes
    // A row holds 16 floats, 64 bytes, and is padded to 128.
    EXPECT_EQ(1024u, svp_acl_mdl_get_output_size_by_index(desc, 0));  // 8 rows of 128 bytes
    EXPECT_EQ(128u, svp_acl_mdl_get_output_default_stride(desc, 0));
    svp_acl_mdl_aipp_info aipp;
    ASSERT_EQ(SVP_ACL_SUCCESS, svp_acl_mdl_get_first_aipp_info(id, 0, &aipp));
    EXPECT_EQ(SVP_ACL_YUV400_U8, aipp.input_format);
    svp_acl_mdl_batch batches;
    ASSERT_EQ(SVP_ACL_SUCCESS, svp_acl_mdl_get_dynamic_batch(desc, &batches));
    EXPECT_EQ(3u, batches.batch_count);

    const int N = 2;
    // The output is filled with 0xEE so that a write into a row's padding shows up afterwards.
    std::vector<uint8_t> in(256 * N, 0), shape(64), task(4096), work(8192), prob(1024 * N, 0xEE),
        avg(16 * N);
    // Pixels go at the padded stride: sample k starts at byte 256 * k, row r 32 * r further on.
    // Values run from 20 to 20 + 50 + 21 + 15 = 106, so they neither wrap in a byte nor fall below
    // 0 when 9 is taken off.
    for (int k = 0; k < N; k++)
        for (int r = 0; r < 8; r++)
            for (int c = 0; c < 16; c++)
                in[size_t(k * 256 + r * 32 + c)] = uint8_t(20 + k * 50 + r * 3 + c);
    svp_acl_mdl_dataset* ins = svp_acl_mdl_create_dataset();
    svp_acl_mdl_dataset* outs = svp_acl_mdl_create_dataset();
    svp_acl_mdl_add_dataset_buffer(ins, buffer(in, 32));
    svp_acl_mdl_add_dataset_buffer(ins, buffer(shape, 64));
    svp_acl_mdl_add_dataset_buffer(ins, buffer(task, 4096));
    svp_acl_mdl_add_dataset_buffer(outs, buffer(prob, 128));
    svp_acl_mdl_add_dataset_buffer(outs, buffer(avg, 16));
    // The dataset has three of the model's four inputs here, so the run is refused; the fourth is
    // added next and the same dataset is then used for the real run.
    EXPECT_EQ(SVP_ACL_ERROR_INVALID_PARAM, svp_acl_mdl_execute(id, ins, outs));  // no work buffer
    svp_acl_mdl_add_dataset_buffer(ins, buffer(work, 8192));
    // 3 is not one of the model's batch sizes.
    EXPECT_EQ(SVP_ACL_ERROR_INVALID_PARAM, svp_acl_mdl_set_dynamic_batch_size(id, ins, 1, 3));
    // Input 0 is the picture; the batch size can be set only through input 1.
    EXPECT_EQ(SVP_ACL_ERROR_INVALID_PARAM, svp_acl_mdl_set_dynamic_batch_size(id, ins, 0, 2));
    // The batch size has to be set before the run, which then handles two samples.
    ASSERT_EQ(SVP_ACL_SUCCESS, svp_acl_mdl_set_dynamic_batch_size(id, ins, 1, 2));
    ASSERT_EQ(SVP_ACL_SUCCESS, svp_acl_mdl_execute(id, ins, outs));
    for (int k = 0; k < N; k++) {
        double sum = 0;
        for (int r = 0; r < 8; r++) {
            const float* row = reinterpret_cast<const float*>(&prob[size_t(k * 1024 + r * 128)]);
            for (int c = 0; c < 16; c++) {
                // The network's first output is the pixel less 9: the first pixel, 20, must come
                // out as 11.
                ASSERT_FLOAT_EQ(float(in[size_t(k * 256 + r * 32 + c)] - 9), row[c])
                    << k << " " << r << " " << c;
                sum += row[c];
            }
            // Byte 64 of a row is the first one after its 16 floats.
            EXPECT_EQ(0xEE, prob[size_t(k * 1024 + r * 128 + 64)]);  // padding is left alone
        }
        float mean;
        // The second output has one float per sample, at steps of 16 bytes. It is the mean of the
        // sample's 8 * 16 = 128 values in the first output, hence the division by 128 below.
        std::memcpy(&mean, &avg[size_t(k * 16)], 4);
        EXPECT_NEAR(sum / 128, mean, 1e-4);
    }
    svp_acl_mdl_destroy_dataset(ins);
    svp_acl_mdl_destroy_dataset(outs);
    svp_acl_mdl_destroy_desc(desc);
    EXPECT_EQ(SVP_ACL_SUCCESS, svp_acl_mdl_unload(id));
    // An id is used up by its unload; a second unload must not find the model.
    EXPECT_EQ(SVP_ACL_ERROR_INVALID_MODEL_ID, svp_acl_mdl_unload(id));
}

// Runs of changing batch sizes each give their own samples' outputs and write nothing past them
// (each batch size has its network of its own).
TEST_F(NpuStandin, batchesOfChangingSizeGiveTheirOwnOutputs) {
    std::vector<char> model = readModel("gray_net.kvm");
    uint32_t id = 0;
    ASSERT_EQ(SVP_ACL_SUCCESS, svp_acl_mdl_load_from_mem(model.data(), model.size(), &id));
    svp_acl_mdl_desc* desc = svp_acl_mdl_create_desc();
    ASSERT_EQ(SVP_ACL_SUCCESS, svp_acl_mdl_get_desc(desc, id));
    svp_acl_mdl_batch batches;
    ASSERT_EQ(SVP_ACL_SUCCESS, svp_acl_mdl_get_dynamic_batch(desc, &batches));
    // The buffers are sized once for the largest batch, so a smaller run leaves whole samples
    // behind its own in which a stray write can be seen.
    uint64_t largest = 0;
    for (size_t i = 0; i < batches.batch_count; i++)
        largest = std::max<uint64_t>(largest, batches.batch[i]);
    const size_t N = size_t(largest);
    std::vector<uint8_t> in(256 * N, 0), shape(64), task(4096), work(8192), prob(1024 * N),
        avg(16 * N);
    svp_acl_mdl_dataset *ins = nullptr, *outs = nullptr;
    grayDatasets(in, shape, task, work, prob, avg, ins, outs);
    // The second round comes back to each batch size after the others have run, so a network kept
    // from the first round must take the new input as well.
    for (int round = 0; round < 2; round++)
        for (size_t i = 0; i < batches.batch_count; i++) {
            const size_t n = size_t(batches.batch[i]);
            SCOPED_TRACE("batch " + std::to_string(n) + " round " + std::to_string(round));
            // Round, batch index and sample each shift the values, so output left from another run
            // or sample does not match. For round 1, i = 2, k = 3, the last pixel is 10 + 7 + 22 +
            // 120 + 21 + 15 = 195, still within a byte. Samples past the batch are filled too, so
            // a run that took them would write output for them.
            for (size_t k = 0; k < N; k++)
                for (int r = 0; r < 8; r++)
                    for (int c = 0; c < 16; c++)
                        in[k * 256 + size_t(r * 32 + c)] =
                            uint8_t(10 + round * 7 + i * 11 + k * 40 + size_t(r) * 3 + size_t(c));
            // Wipes the previous run's results; otherwise a sample that this run should not touch
            // could hold the floats of a larger batch.
            std::fill(prob.begin(), prob.end(), 0xEE);
            ASSERT_EQ(SVP_ACL_SUCCESS, svp_acl_mdl_set_dynamic_batch_size(id, ins, 1, n));
            ASSERT_EQ(SVP_ACL_SUCCESS, svp_acl_mdl_execute(id, ins, outs));
            for (size_t k = 0; k < N; k++)
                for (int r = 0; r < 8; r++) {
                    const float* row =
                        reinterpret_cast<const float*>(&prob[k * 1024 + size_t(r) * 128]);
                    // Samples from n on are not part of the run. The first byte of each of their
                    // rows must still be the fill value.
                    if (k >= n) {
                        EXPECT_EQ(0xEE, prob[k * 1024 + size_t(r) * 128])
                            << "sample " << k << " is not the run's";
                        continue;
                    }
                    for (int c = 0; c < 16; c++)
                        ASSERT_FLOAT_EQ(float(in[k * 256 + size_t(r * 32 + c)] - 9), row[c])
                            << k << " " << r << " " << c;
                }
        }
    svp_acl_mdl_destroy_dataset(ins);
    svp_acl_mdl_destroy_dataset(outs);
    svp_acl_mdl_destroy_desc(desc);
    EXPECT_EQ(SVP_ACL_SUCCESS, svp_acl_mdl_unload(id));
}

TEST_F(NpuStandin, refusesBrokenModels) {
    uint32_t id = 0;
    // This package is refused at its full length, so the bytes must be known to be there before
    // the refusal means anything.
    std::vector<char> shortModel = readModel("short_net.kvm");
    ASSERT_FALSE(shortModel.empty());
    EXPECT_EQ(SVP_ACL_ERROR_PARSE_MODEL,
              svp_acl_mdl_load_from_mem(shortModel.data(), shortModel.size(), &id));
    std::vector<char> model = readModel("gray_net.kvm");
    // The data pointer stays the whole package and only the length given is cut, down to nothing
    // at all.
    for (size_t cut : {size_t(0), size_t(50), size_t(200)})
        EXPECT_EQ(SVP_ACL_ERROR_PARSE_MODEL, svp_acl_mdl_load_from_mem(model.data(), cut, &id))
            << cut;
    std::vector<char> garbled = model;
    garbled[garbled.size() - 40] ^= 0x5A;  // inside the network
    garbled[0] = 'X';
    EXPECT_EQ(SVP_ACL_ERROR_PARSE_MODEL,
              svp_acl_mdl_load_from_mem(garbled.data(), garbled.size(), &id));
    // Dims whose sample size wraps, or that do not fit an int: refused, never sized modulo 2^64.
    const size_t dims = sizeof(kv_npu_model_header) + offsetof(kv_npu_model_blob, dims);
    // Three dims of 2^40 multiply to 2^120, which is 0 modulo 2^64, so an unchecked product would
    // look like a tiny tensor. INT32_MAX + 1 = 2^31 is the smallest value that no longer fits an
    // int.
    for (int64_t huge : {int64_t(1) << 40, int64_t(INT32_MAX) + 1}) {
        std::vector<char> wide = model;
        // The dims are 8 bytes each; the first three of blob 0, which follows the header directly,
        // are replaced.
        for (int d = 0; d < 3; ++d) std::memcpy(&wide[dims + 8 * d], &huge, 8);
        EXPECT_EQ(SVP_ACL_ERROR_PARSE_MODEL,
                  svp_acl_mdl_load_from_mem(wide.data(), wide.size(), &id))
            << huge;
    }
    // None of the refused loads may leave a model registered.
    EXPECT_EQ(0u, kv_npu_loaded_models());
    // The runtime is shut down in mid-test to see that calls without it are refused, even with an
    // intact package.
    svp_acl_finalize();
    EXPECT_EQ(SVP_ACL_ERROR_UNINITIALIZE,
              svp_acl_mdl_load_from_mem(model.data(), model.size(), &id));
    EXPECT_EQ(SVP_ACL_ERROR_UNINITIALIZE, svp_acl_rt_set_device(0));
    // Needed twice over: the next call must fail for its device number and not for the missing
    // runtime, and TearDown finalizes once more.
    svp_acl_init(nullptr);
    EXPECT_EQ(SVP_ACL_ERROR_INVALID_DEVICE, svp_acl_rt_set_device(1));
}

// A copy of a model package with one field of one blob (in file order) replaced.
template <class T>
std::vector<char> withBlobField(std::vector<char> model, size_t blob, size_t offset, T value) {
    // The blob records are an array right behind the header. As many bytes as T has are written,
    // so the caller must pass a value of exactly the field's width, hence the casts such as
    // uint64_t(16). The model is taken by value, so the caller's package stays intact; it must be
    // long enough to hold the blob.
    std::memcpy(&model[sizeof(kv_npu_model_header) + blob * sizeof(kv_npu_model_blob) + offset],
                &value, sizeof value);
    return model;
}

// The same for the batch sizes, which are 8-byte entries in the header itself.
std::vector<char> withBatch(std::vector<char> model, size_t index, uint64_t batch) {
    std::memcpy(&model[offsetof(kv_npu_model_header, batches) + 8 * index], &batch, 8);
    return model;
}

TEST_F(NpuStandin, refusesSizesThatDoNotFitTheirLayout) {
    // gray_net: blob 0 the 8 x 16 gray picture in rows of 32 bytes, 4 the output "prob" in 8 rows
    // of 128 bytes; layout_net: a packed RGB 16 x 16 picture; color_net: an NV21 8 x 16 picture.
    const std::vector<char> gray = readModel("gray_net.kvm");
    const std::vector<char> layout = readModel("layout_net.kvm");
    const std::vector<char> color = readModel("color_net.kvm");
    ASSERT_FALSE(gray.empty());
    ASSERT_FALSE(layout.empty());
    ASSERT_FALSE(color.empty());
    // With these offsets each case spoils one property of a package. A batch of 2^62 times 256
    // input bytes is 2^70, which is 0 modulo 2^64. Where the stride or the dim count is the fault,
    // the size is written as 256 = 8 * 32, which fits the picture, so the size cannot be the
    // reason. A packed RGB row of 16 pixels needs 48 bytes and gets 16. Adding 16 to the dims
    // offset reaches the third dim, the height.
    const size_t size = offsetof(kv_npu_model_blob, size),
                 stride = offsetof(kv_npu_model_blob, stride);
    struct Case {
        const char* what;
        std::vector<char> model;
    } cases[] = {
        {"a batch whose bytes wrap", withBatch(gray, 0, uint64_t(1) << 62)},
        {"a batch of 0", withBatch(gray, 1, 0)},
        {"an output declared smaller than its rows", withBlobField(gray, 4, size, uint64_t(16))},
        {"an input declared smaller than its picture", withBlobField(gray, 0, size, uint64_t(16))},
        {"a stride far beyond the declared size",
         withBlobField(withBlobField(gray, 0, size, uint64_t(256)), 0, stride, uint64_t(1) << 40)},
        {"an image without dims",
         withBlobField(withBlobField(gray, 0, size, uint64_t(256)), 0,
                       offsetof(kv_npu_model_blob, dim_count), uint32_t(0))},
        {"packed RGB rows narrower than their pixels",
         withBlobField(layout, 0, stride, uint64_t(16))},
        {"an NV21 picture of odd height",
         withBlobField(color, 0, offsetof(kv_npu_model_blob, dims) + 16, int64_t(7))},
    };
    for (const Case& c : cases) {
        uint32_t id = 0;
        EXPECT_EQ(SVP_ACL_ERROR_PARSE_MODEL,
                  svp_acl_mdl_load_from_mem(c.model.data(), c.model.size(), &id))
            << c.what;
    }
    // A network tensor declaring more elements than it holds never reaches the importer.
    const std::vector<char> shortTensor = readModel("short_tensor_net.kvm");
    ASSERT_FALSE(shortTensor.empty());
    uint32_t refused = 0;
    EXPECT_EQ(SVP_ACL_ERROR_PARSE_MODEL,
              svp_acl_mdl_load_from_mem(shortTensor.data(), shortTensor.size(), &refused));
    // Checked before the good package is loaded below, since that one would count.
    EXPECT_EQ(0u, kv_npu_loaded_models());
    // The packages themselves load.
    uint32_t id = 0;
    ASSERT_EQ(SVP_ACL_SUCCESS, svp_acl_mdl_load_from_mem(layout.data(), layout.size(), &id));
    EXPECT_EQ(SVP_ACL_SUCCESS, svp_acl_mdl_unload(id));
}

TEST_F(NpuStandin, failuresOfTheNetworkAreErrorCodes) {
    // An input name the network does not know: the input stage fails inside OpenCV.
    std::vector<char> model = withBlobField(readModel("gray_net.kvm"), 0, 0, 'z');
    // Only the first character of the input's name was changed (one char at offset 0 of blob 0).
    // The load accepts that, so the mismatch first shows in the run.
    uint32_t id = 0;
    ASSERT_EQ(SVP_ACL_SUCCESS, svp_acl_mdl_load_from_mem(model.data(), model.size(), &id));
    // Room for a single sample, matching the batch of 1 set below.
    std::vector<uint8_t> in(256, 7), shape(64), task(4096), work(8192), prob(1024), avg(16);
    svp_acl_mdl_dataset *ins = nullptr, *outs = nullptr;
    grayDatasets(in, shape, task, work, prob, avg, ins, outs);
    ASSERT_EQ(SVP_ACL_SUCCESS, svp_acl_mdl_set_dynamic_batch_size(id, ins, 1, 1));
    // The failure must arrive as a return code; an exception leaving the call would end the test
    // here.
    EXPECT_EQ(SVP_ACL_ERROR_EXECUTE, svp_acl_mdl_execute(id, ins, outs));
    svp_acl_mdl_destroy_dataset(ins);
    svp_acl_mdl_destroy_dataset(outs);
    // A failed run leaves the model loaded, and it can still be unloaded.
    EXPECT_EQ(SVP_ACL_SUCCESS, svp_acl_mdl_unload(id));
}

// The threads of this process named as the NPU's cores, with their scheduler states ('S' asleep).
std::vector<char> npuCoreStates() {
    std::vector<char> states;
    std::error_code ec;
    // With the error code given, a folder that cannot be opened yields no entries instead of an
    // exception.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm"), stat(task.path() / "stat");
        std::string name, line;
        // A thread may end between the listing and the reads; its files then give no line and it
        // is left out.
        if (!std::getline(comm, name) || name != "npu_core" || !std::getline(stat, line)) continue;
        // A stat line reads like "123 (npu_core) S 1 ...". The name in parentheses may itself
        // contain spaces or parentheses, so the last ')' is sought; the state letter is two
        // characters after it.
        const size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size())
            states.push_back(line[close + 2]);
    }
    return states;
}

// A model runs on its own bounded set of cores, which sleep between runs and end with the model;
// OpenCV's loops outside a model's run stay on their calling thread.
TEST_F(NpuStandin, modelsRunOnTheirOwnSleepingCores) {
    // Counts are compared with this one, so cores that exist before the load do not matter.
    const size_t before = npuCoreStates().size();
    std::vector<char> model = readModel("gray_net.kvm");
    uint32_t id = 0;
    ASSERT_EQ(SVP_ACL_SUCCESS, svp_acl_mdl_load_from_mem(model.data(), model.size(), &id));
    std::vector<uint8_t> in(256 * 4, 50), shape(64), task(4096), work(8192), prob(1024 * 4),
        avg(16 * 4);
    svp_acl_mdl_dataset *ins = nullptr, *outs = nullptr;
    grayDatasets(in, shape, task, work, prob, avg, ins, outs);
    const uint64_t stripesBefore = kv_npu_stripes_run();
    for (int run = 0; run < 20; run++) {
        // Batches of 1 and 4 alternate, so the networks of two batch sizes run; both must share
        // the model's one worker, as the thread count below shows.
        ASSERT_EQ(SVP_ACL_SUCCESS, svp_acl_mdl_set_dynamic_batch_size(id, ins, 1, run % 2 ? 4 : 1));
        ASSERT_EQ(SVP_ACL_SUCCESS, svp_acl_mdl_execute(id, ins, outs));
    }
    // the work on the cores is counted, so that a long execution is seen to go on
    const uint64_t stripesRun = kv_npu_stripes_run();
    // At least one stripe for each of the 20 runs.
    EXPECT_GE(stripesRun, stripesBefore + 20);
    // the default two cores: the calling thread and one worker, however many runs
    if (std::getenv("KESTRAVO_NPU_CORES") == nullptr &&
        std::getenv("OPENCV_FOR_THREADS_NUM") == nullptr) {
        // The calling thread does not bear the cores' name, so two cores add only one named
        // thread.
        EXPECT_EQ(before + 1, npuCoreStates().size());
    }
    // A worker may still be on its way to sleep when the last run returns, so its state is polled
    // for up to 10 s. A core that spins stays runnable and fails the check after that.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<char> states = npuCoreStates();
    while (std::count(states.begin(), states.end(), 'S') != std::ptrdiff_t(states.size()) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        states = npuCoreStates();
    }
    EXPECT_EQ(std::count(states.begin(), states.end(), 'S'), std::ptrdiff_t(states.size()))
        << "a core spins";

    // The loop body could run on several threads if the expectation fails, so the set is locked.
    std::mutex mutex;
    std::set<std::thread::id> threads;
    cv::parallel_for_(cv::Range(0, 64), [&](const cv::Range&) {
        std::lock_guard<std::mutex> g(mutex);
        threads.insert(std::this_thread::get_id());
    });
    EXPECT_EQ(std::set<std::thread::id>{std::this_thread::get_id()}, threads);
    EXPECT_EQ(stripesRun, kv_npu_stripes_run()) << "a loop outside a model's run counted";

    svp_acl_mdl_destroy_dataset(ins);
    svp_acl_mdl_destroy_dataset(outs);
    EXPECT_EQ(SVP_ACL_SUCCESS, svp_acl_mdl_unload(id));
    // There is no polling here: the worker must have ended by the time the unload returns.
    EXPECT_EQ(before, npuCoreStates().size());
}

// What the probe model's layer saw: its forward pass runs an OpenCV loop of two stripes; each
// stripe notes its thread and waits (at most 10 s) until the other model's loop has begun too and
// both stripes of its own loop run, so two runs side by side each show the threads of their loop.
struct LoopProbe {
    // Guards all the fields while the loops run. The test reads them without it, but only after
    // joining both threads.
    std::mutex mutex;
    std::condition_variable changed;
    int loops = 0;
    std::map<int, std::set<std::thread::id>> threads;  // by loop
    std::map<int, int> stripes;                        // begun, by loop
    bool timedOut = false;
};
// The layer factory passes a layer only its parameters, so the probe reaches it through this
// global. It is set before the running threads start and cleared after they are joined, so the
// pointer itself needs no lock.
LoopProbe* g_probe = nullptr;

// Passes its first input on unchanged. While a probe is set, each forward pass also takes a loop
// number and runs the loop that fills the probe.
class LoopProbeLayer : public cv::dnn::Layer {
public:
    explicit LoopProbeLayer(const cv::dnn::LayerParams& params) : Layer(params) {}
    static cv::Ptr<cv::dnn::Layer> create(cv::dnn::LayerParams& params) {
        return cv::makePtr<LoopProbeLayer>(params);
    }
    void forward(cv::InputArrayOfArrays in, cv::OutputArrayOfArrays out,
                 cv::OutputArrayOfArrays) override {
        std::vector<cv::Mat> inputs, outputs;
        in.getMatVector(inputs);
        out.getMatVector(outputs);
        inputs[0].copyTo(outputs[0]);
        LoopProbe* p = g_probe;
        // Without a probe the layer is a plain copy and does not wait for a second model.
        if (p == nullptr) return;
        int loop = 0;
        {
            std::lock_guard<std::mutex> g(p->mutex);
            // The number is taken under the lock, which is released before the loop starts: the
            // stripes need the same mutex.
            loop = p->loops++;
        }
        cv::parallel_for_(
            cv::Range(0, 2),
            [p, loop](const cv::Range& r) {
                std::unique_lock<std::mutex> lock(p->mutex);
                p->threads[loop].insert(std::this_thread::get_id());
                // Counts the range's size, not 1. If one thread is handed the whole range 0 to 2,
                // the count still reaches 2 and the wait can end; the single thread in the set
                // then gives the failure instead of a timeout.
                p->stripes[loop] += r.size();
                p->changed.notify_all();
                // Waiting releases the mutex, so the other stripes can enter and count themselves.
                // If this loop's stripes run one after the other on one thread, the first waits
                // for a second that cannot start, and the time limit ends it with timedOut set.
                if (!p->changed.wait_for(lock, std::chrono::seconds(10),
                                         [&] { return p->loops >= 2 && p->stripes[loop] == 2; }))
                    p->timedOut = true;
            },
            2);
    }
};

// Models executing side by side (one per channel on a camera) each run their network's loops on
// their own cores: OpenCV on its own would let only one loop of the process at a time use more
// than its calling thread.
TEST_F(NpuStandin, modelsSideBySideEachUseTheirCores) {
    // With a single core set there, a loop could not show two threads.
    if (std::getenv("KESTRAVO_NPU_CORES") != nullptr ||
        std::getenv("OPENCV_FOR_THREADS_NUM") != nullptr)
        GTEST_SKIP() << "the cores of a model are set in the environment";
    // The layer is registered both by its bare type and with the domain in front, and stays so
    // until both runs are over.
    for (const char* type : {"LoopProbe", "kv.test.LoopProbe"})
        cv::dnn::LayerFactory::registerLayer(type, LoopProbeLayer::create);
    // OpenCV warns that it has no table of its own for the layer's domain
    const auto level = cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_ERROR);
    std::vector<char> model = readModel("probe_net.kvm");
    uint32_t ids[2] = {0, 0};
    svp_acl_mdl_dataset *ins[2] = {nullptr, nullptr}, *outs[2] = {nullptr, nullptr};
    std::vector<uint8_t> feat[2], shape[2], task[2], work[2], out[2];
    for (int m = 0; m < 2; m++) {
        // The same package is loaded twice, giving two models with separate ids and so separate
        // cores.
        ASSERT_EQ(SVP_ACL_SUCCESS, svp_acl_mdl_load_from_mem(model.data(), model.size(), &ids[m]));
        // The vectors get their final size before they are wrapped, because assign may move their
        // storage.
        feat[m].assign(32, 0), shape[m].assign(64, 0), task[m].assign(4096, 0);
        work[m].assign(8192, 0), out[m].assign(32, 0);
        ins[m] = svp_acl_mdl_create_dataset();
        outs[m] = svp_acl_mdl_create_dataset();
        svp_acl_mdl_add_dataset_buffer(ins[m], buffer(feat[m], 32));
        svp_acl_mdl_add_dataset_buffer(ins[m], buffer(shape[m], 64));
        svp_acl_mdl_add_dataset_buffer(ins[m], buffer(task[m], 4096));
        svp_acl_mdl_add_dataset_buffer(ins[m], buffer(work[m], 8192));
        svp_acl_mdl_add_dataset_buffer(outs[m], buffer(out[m], 32));
    }
    cv::utils::logging::setLogLevel(level);
    LoopProbe probe;
    g_probe = &probe;
    svp_acl_error results[2] = {SVP_ACL_SUCCESS, SVP_ACL_SUCCESS};
    std::thread runs[2];
    for (int m = 0; m < 2; m++)
        runs[m] =
            std::thread([&, m] { results[m] = svp_acl_mdl_execute(ids[m], ins[m], outs[m]); });
    // Both runs must have ended before the pointer is cleared, as the probe is a local of this
    // test.
    for (std::thread& t : runs) t.join();
    g_probe = nullptr;
    for (const char* type : {"LoopProbe", "kv.test.LoopProbe"})
        cv::dnn::LayerFactory::unregisterLayer(type);

    EXPECT_EQ(SVP_ACL_SUCCESS, results[0]);
    EXPECT_EQ(SVP_ACL_SUCCESS, results[1]);
    // No timeout means that both loops had begun and each had both its stripes counted before its
    // waits ended.
    EXPECT_FALSE(probe.timedOut);
    ASSERT_EQ(2, probe.loops);
    for (int loop = 0; loop < 2; loop++)
        EXPECT_EQ(2u, probe.threads[loop].size()) << "loop " << loop << " ran on one thread";
    for (int m = 0; m < 2; m++) {
        svp_acl_mdl_destroy_dataset(ins[m]);
        svp_acl_mdl_destroy_dataset(outs[m]);
        EXPECT_EQ(SVP_ACL_SUCCESS, svp_acl_mdl_unload(ids[m]));
    }
}

// A race of ours inside an OpenCV loop that a model's cores run (the helper's tasks add to one
// element of a cv::Mat without a lock) is reported in a thread-sanitizer build: no suppression
// hides our code because OpenCV is on the stack.
TEST(NpuStandin_Sanitizer, aRaceOfOursInAnOpenCvLoopIsReported) {
#if !defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "only a thread-sanitizer build sees races";
#else
    // mkstemp replaces the six X in place, so afterwards the string holds the name of the file
    // created.
    std::string output = (std::filesystem::temp_directory_path() / "kestravo-race-XXXXXX").string();
    const int fd = ::mkstemp(output.data());
    ASSERT_GE(fd, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The helper's standard output and error both go to the file; ThreadSanitizer writes its
    // reports to standard error by default.
    posix_spawn_file_actions_adddup2(&actions, fd, 1);
    posix_spawn_file_actions_adddup2(&actions, fd, 2);
    std::string program = KV_NPU_RACY_LOOP_HELPER;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    // posix_spawn returns the error number itself. The child gets this process's environment, so
    // sanitizer options set there apply to it too.
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fd);
    // Comes after the close so that a failed start does not leave the descriptor open; the child
    // has its own copies.
    ASSERT_EQ(spawned, 0);
    int status = 0;
    // The helper's tasks wait at most 30 s for each other, so 120 s leaves room for a slow
    // sanitizer run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    pid_t done = 0;
    // With WNOHANG, 0 means that the child is still running; its pid or -1 ends the loop.
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The helper is killed and then waited for, so that no zombie is left. done stays 0, which
    // makes the assertion below report the timeout.
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    // Read only once the child has ended, so the report is complete.
    std::stringstream text;
    text << std::ifstream(output).rdbuf();
    ::unlink(output.c_str());
    // Stands after the unlink so that the temporary file is removed on a failure too.
    ASSERT_NE(done, 0) << "the helper did not end within 120 s";
    EXPECT_NE(text.str().find("WARNING: ThreadSanitizer: data race"), std::string::npos)
        << text.str();
    // The report must also name the pool, which shows that the race was seen in a loop run on a
    // model's cores.
    EXPECT_NE(text.str().find("CorePool"), std::string::npos) << text.str();
#endif
}

}  // namespace
