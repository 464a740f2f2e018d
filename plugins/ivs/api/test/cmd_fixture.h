// A handle driven through its slots with the real container, the link framework and the test link
// objects, and what reaches those objects: every control record with its kind, command, type and
// the parts of its parameter a test asks about, in the order the links received them. The host's
// log lines are kept for the tests that look for a line.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/path/TestRoot.h"
#include "plugins/ivs/api/src/zvivs_ids_cmd.h"
#include "plugins/ivs/api/test/ivs_test_algs.h"
#include "plugins/ivs/api/test/ivs_test_host.h"

extern "C" IvsTestProbe* ZVIVS_TEST_Probe(void);

namespace ivstest {

// The seven entry points of the linked-in business layer.
Entries linkedEntries();

struct Seen {
    uint32_t alg;
    uint32_t size, kind, cmd, type;       // the control record's byte size and words
    std::vector<zvivs_rule_cfg_t> rules;  // the behaviour engine's rule list (command 1024, type 7)
    std::vector<uint8_t> param;           // the first 128 bytes of the parameter
};

class CmdRecord {
public:
    static CmdRecord& get();
    void clear();
    std::vector<Seen> all();
    // What the algorithm saw, as "id:kind:cmd:type" words in order.
    std::string trace(bool skipVideo = true);
    void add(Seen s);

private:
    std::mutex m_mutex;
    std::vector<Seen> m_seen;
};

class LogLines {
public:
    static int32_t write(void* user, int32_t category, const char* format, va_list args);
    bool has(const std::string& part);
    int count(const std::string& part);
    void clear();

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// A command record of the given size and code; payload words by offset.
struct Record {
    std::vector<uint8_t> bytes;
    Record(uint32_t size, uint32_t code);
    template <typename T>
    Record& at(size_t off, T v) {
        memcpy(bytes.data() + off, &v, sizeof(T));
        return *this;
    }
    template <typename T>
    T get(size_t off) const {
        T v;
        memcpy(&v, bytes.data() + off, sizeof(T));
        return v;
    }
    zvivs_vds_algorithm_t* head() { return reinterpret_cast<zvivs_vds_algorithm_t*>(bytes.data()); }
};

class IvsCommands : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Creates the handle (async, `cameras` cameras) and registers the log; set-up when asked.
    ivs_handle_t* handle(int32_t cameras = 2, bool setUp = true);
    int32_t send(Record& r) { return m_h->common.UpdateAlgorithmInfo(&m_h->common, r.head()); }
    // A first frame of the camera binds its algorithms; waits until it was packed.
    void firstFrame(uint32_t camera, uint32_t frame = 1);
    zvivs_ids_obj_t* obj() { return ZVIVS_IDS_GetObj(m_h); }

    kv::test::ScopedCameraRoot m_root;
    std::function<void(std::string&)> m_edit;
    std::unique_ptr<Host> m_host;
    ivs_handle_t* m_h = nullptr;
    LogLines m_log;
    int m_done = 0;
};

}  // namespace ivstest
