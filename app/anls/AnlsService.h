// The frame every service object of the analysis service layer shares: the head words of its
// private record (read by the video analyser and the result delivery), the creator signature, the
// command messages it sends to its workflow, and the bounded reader of result blocks.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <cstring>
#include <mutex>
#include <new>

#include "app/anls/VideoAnalyse.h"
#include "app/dsp/anls_cfg.h"
#include "app/dsp/ivf.h"
#include "app/dsp/ivf_fmm.h"
#include "app/workflows/wkfl_records.h"
#include "platform/osa/osa.h"

extern "C" {

/* packetFlags bits. */
#define ANLS_PACKET_RT 0x1u  /* a real-time packet is due */
#define ANLS_PACKET_NRT 0x2u /* the packet also goes the not-real-time way */

/* One analyser's state as sendAnalyserState receives it, 32 bytes. */
typedef struct {
    uint32_t index;
    uint32_t enable;
    uint32_t algType;
    uint32_t channel;
    uint8_t reserved[16];
} ANLS_ANALYSER_STATE;
#define ANLS_STATE_MAX 8

/* The first words of every service's private record. */
typedef struct {
    int (*onResult)(VideoAnalyser* svc, void* body); /* body: the "IRST" body behind the header */
    int (*loadFeatureLib)(VideoAnalyser* svc, const void* entries, uint32_t count);
    void* reserved;
    int (*prepareNonRealTime)(VideoAnalyser* svc, VideoAnalysePacket* packet);
    int (*sendAnalyserState)(VideoAnalyser* svc, const ANLS_ANALYSER_STATE* states, uint32_t num,
                             const ANLS_ANALYSER_STATE* own);
    uint32_t packetFlags;
    uint32_t enable; /* 1 after start, 0 after stop */
} ANLS_SVC_HEAD;

/* Creation parameters: word 0 is the algorithm (scene) type. */
typedef struct {
    uint64_t algType;
} ANLS_SVC_PARAM;

/* A region of at most 30 points in the algorithms' 1024 x 1024 space, 124 bytes: the record the
 * workflows read (app/workflows/wkfl_records.h). */
typedef WKFL_POINT16 AnlsPoint16;
#define ANLS_REGION_POINTS WKFL_REGION_POINTS
typedef WKFL_REGION30 AnlsRegion30;

/* A creator row: the interface slot and the creator of one service. */
typedef struct {
    uint32_t slot;
    ANLS_IF_CREATOR creator;
} ANLS_IF_ROW;

}  // extern "C"

static_assert(sizeof(ANLS_ANALYSER_STATE) == 32, "analyser state");
static_assert(sizeof(AnlsRegion30) == 124, "region of 30 points");
static_assert(offsetof(ANLS_SVC_HEAD, packetFlags) == 40, "service flags word");

namespace anls {

inline ANLS_SVC_HEAD* svcHead(VideoAnalyser* svc) {
    return svc == nullptr ? nullptr : static_cast<ANLS_SVC_HEAD*>(svc->priv);
}

// A command message built on the caller's stack: the 32-byte header and the body, zero-filled.
template <typename Body>
struct Cmd {
    IVF_CMD_HDR hdr;
    Body body;
    Cmd() { std::memset(static_cast<void*>(this), 0, sizeof *this); }
};

// Fills the header (tag, body length, buffer size 0) and posts the message; the transmit status.
int cmdPost(IVF_NODE* node, uint32_t tag, void* msg, uint32_t bodyLen);
// The same, waiting for the answer; the result code and the answer are in msg afterwards. Returns
// the transmit status; the caller reads the result code.
int cmdExecute(IVF_NODE* node, uint32_t tag, void* msg, uint32_t bodyLen);
// The coprocessor rule of every scene setting: with the product configuration's coprocessor flag
// at 1, a scene is set only when the coprocessor reports itself present and ready. 0, or -1 after
// "<who> fail: please check coprocessor!".
int checkCoprocessor(uint32_t coprocFlag, const char* who);
// Tag as text for log lines ("ISET").
struct TagText {
    char text[5];
    explicit TagText(uint32_t tag) {
        std::memcpy(text, &tag, 4);
        text[4] = '\0';
    }
};

class CSection;

// Reads an "IRST" body: {uint32 total, uint32 offset, fmm block}. Every section and every record
// read from it is checked against the section's length, so counts from a plug-in never lead a
// copy past the block.
class CFmmReader {
public:
    enum { kMaxSections = 16 };
    // Opens the block; 0, or the failing step's status (logged by the caller).
    int open(const void* body);
    // The fmm handle's last status of the area-header read (for the caller's log).
    int close();
    // Section data by id, or null; len receives its length.
    const uint8_t* section(uint16_t id, uint32_t* len) const;
    // The bounded view of a section; an invalid view when the block has none.
    CSection view(uint16_t id) const;
    // The same for the last section of that id in the block's table.
    CSection lastView(uint16_t id) const;
    bool has(uint16_t id) const;
    // True when every section of the block has this id (also for a block without sections).
    bool onlyId(uint16_t id) const {
        for (uint32_t i = 0; i < m_num; ++i)
            if (m_secs[i].id != id) return false;
        return true;
    }
    int headerStatus() const { return m_ahdrStatus; }
    // The area type of the block's header, and the id of the last section in its table.
    uint16_t areaType() const { return m_areaType; }
    int lastId() const { return m_num == 0 ? -1 : m_secs[m_num - 1].id; }
    int sectionStatus() const { return m_shdrStatus; }

private:
    struct Sec {
        uint16_t id;
        const uint8_t* addr;
        uint32_t len;
    };
    IVF_FMM_HANDLE m_handle = nullptr;
    Sec m_secs[kMaxSections] = {};
    uint32_t m_num = 0;
    int m_ahdrStatus = 0;
    int m_shdrStatus = 0;
    uint16_t m_areaType = 0;
};

// A bounded view of one section.
class CSection {
public:
    CSection() = default;
    CSection(const uint8_t* data, uint32_t len) : m_data(data), m_len(len) {}
    bool valid() const { return m_data != nullptr; }
    uint32_t length() const { return m_len; }
    const uint8_t* data() const { return m_data; }
    // A record at offset, or null when it does not fit.
    template <typename T>
    const T* at(uint32_t offset) const {
        if (m_data == nullptr || offset > m_len || m_len - offset < sizeof(T)) return nullptr;
        return reinterpret_cast<const T*>(m_data + offset);
    }
    // How many records of size recSize starting at offset fit, at most want.
    uint32_t fit(uint32_t offset, uint32_t recSize, uint32_t want) const {
        if (m_data == nullptr || recSize == 0 || offset > m_len) return 0;
        uint32_t room = (m_len - offset) / recSize;
        return want < room ? want : room;
    }

private:
    const uint8_t* m_data = nullptr;
    uint32_t m_len = 0;
};

inline CSection CFmmReader::view(uint16_t id) const {
    uint32_t len = 0;
    const uint8_t* data = section(id, &len);
    return CSection(data, len);
}

inline CSection CFmmReader::lastView(uint16_t id) const {
    for (uint32_t i = m_num; i-- > 0;)
        if (m_secs[i].id == id) return CSection(m_secs[i].addr, m_secs[i].len);
    return CSection();
}

// Copies a list of {int32 x, int32 y} points, narrowed to 16 bits, into a 30-point region; false
// (nothing copied) when the list has more points. A null list copies none.
bool copyRegion30(AnlsRegion30& r, uint32_t num, const void* pts);
// The same into a workflow's record of the region's layout (its plug-in polyline).
template <typename R>
bool copyRegion30(R& out, uint32_t num, const void* pts) {
    static_assert(sizeof(R) == sizeof(AnlsRegion30), "a region record of 30 points");
    AnlsRegion30 r;
    std::memcpy(&r, &out, sizeof r);
    if (!copyRegion30(r, num, pts)) return false;
    std::memcpy(&out, &r, sizeof r);
    return true;
}

// Values at byte positions of application and workflow records (any alignment).
template <typename T>
T readAt(const void* base, uint32_t off) {
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(base) + off, sizeof v);
    return v;
}
template <typename T>
void writeAt(void* base, uint32_t off, T v) {
    std::memcpy(static_cast<uint8_t*>(base) + off, &v, sizeof v);
}

// A service's method table with its second table, zero-filled; null (nothing left behind) after
// the log line naming the table that could not be had.
VideoAnalyser* newServiceTable(const char* tableFail, const char* exFail);
// Frees both tables of newServiceTable.
void freeServiceTable(VideoAnalyser* table);

// Executes "STAT": the state of the answer; a refused command gives state 0 and 0, a failed send
// its status.
int stateByStat(IVF_NODE* node, uint32_t* state);

// getPacket of the services that deliver real time for data A and not real time for events:
// under lock, the pending packet (resultData set) goes out once and marks its ways.
int takePacket(OSA_MutexHndl lock, VideoAnalysePacket& pending, ANLS_SVC_HEAD& head,
               VideoAnalysePacket* out);

// Copies at most dstCap bytes; returns the count copied.
inline uint32_t boundedCopy(void* dst, uint32_t dstCap, const void* src, uint32_t len) {
    uint32_t n = len < dstCap ? len : dstCap;
    if (n != 0 && src != nullptr) std::memcpy(dst, src, n);
    return n;
}

// The debug words of "GNRL": at most 10 words of 15 characters each.
struct GnrlBody {
    uint32_t argc;
    char argv[10][16];
};
static_assert(sizeof(GnrlBody) == 164, "GNRL body");
// Fills the body from argc words; false when there are more than 10.
bool fillGnrl(GnrlBody& body, int argc, char** argv);

// Prints help lines padded to a width, each followed by a new line.
void printHelp(const char* const* lines, size_t num, size_t width);

// The console of the scene services whose words are "start", "stop", "print <what>", "debug
// <words>" (sent on as "GNRL", at most 10) and otherwise the help.
struct SceneConsole {
    const char* name;  // the console's name in its lines: "ANLS_ptdConsole"
    void (*help)();
    bool debugLine;  // "<name> debug ....." before the words go out
    bool strict;     // a missing start or stop operation and a failed send answer -1
};
// print takes the word after "print" and answers whether it is one of the service's.
int sceneConsole(VideoAnalyser* thiz, IVF_NODE* node, int argc, char** argv, const SceneConsole& c,
                 bool (*print)(void* user, const char* what), void* user);

// One synchronous request at a time against a workflow that answers each request once, in order:
// the requester waits a bounded time; an answer that comes after its requester gave up is
// dropped instead of becoming the next request's answer. The intake stores under lock().
class CAnswerWait {
public:
    int init();
    void deinit();
    // Before sending a request: nothing stale is left to wake it.
    void arm();
    // 0 when the answer came within ms; -1 on time-out (its answer is then dropped on arrival).
    int wait(int32_t ms);
    // The intake: true when the answer is awaited (store it under lock() first, then call post());
    // false for the late answer of a request that timed out (logged, counted off).
    bool accept();
    int post();
    std::mutex& lock() { return m_lock; }
    uint32_t late() const { return m_late; }

private:
    OSA_SemHndl m_sem = nullptr;
    std::mutex m_lock;
    uint32_t m_late = 0;
};

// ---- the common part of the scene services' private records ------------------------------------

// What every scene service keeps after the head: its node, the video-source value, the lock its
// intake and getPacket take, the packet getPacket hands out, and its method table.
struct SvcCore {
    ANLS_SVC_HEAD head{};
    IVF_NODE* node = nullptr;
    uint32_t videoSource = 0;
    OSA_MutexHndl lock = nullptr;
    VideoAnalysePacket packet{};
    VideoAnalyser* table = nullptr;
};

template <typename P>
P* privAs(VideoAnalyser* thiz) {
    return thiz == nullptr ? nullptr : static_cast<P*>(thiz->priv);
}

// Allocates the private record (a SvcCore first), its lock and its method table and ties them
// together; null after the log line (failText; "ASSERT" too where the failure is a fatal one).
SvcCore* initSvc(SvcCore* p, void* node, const char* failText, bool fatal);
template <typename P>
P* newSvc(void* node, const char* failText, bool fatal) {
    P* p = new (std::nothrow) P();
    if (p == nullptr) {
        initSvc(nullptr, node, failText, fatal);
        return nullptr;
    }
    if (initSvc(p, node, failText, fatal) == nullptr) {
        delete p;
        return nullptr;
    }
    return p;
}
// Deletes the lock and the table of a record initSvc filled (the caller deletes the record).
void finiSvc(SvcCore* p);
// The private record of a service object T (a table with priv); null after the line nullFmt or
// privFmt (each a format of at most the one text arg) naming what is missing.
template <typename P, typename T>
P* privLogged(T* thiz, const char* nullFmt, const char* privFmt, const char* arg = nullptr) {
    if (thiz == nullptr) {
        OSA_logWriteV2(OSA_LOG_ERR, "libiva", __FILE__, __LINE__, nullFmt, arg);
        return nullptr;
    }
    if (thiz->priv == nullptr) {
        OSA_logWriteV2(OSA_LOG_ERR, "libiva", __FILE__, __LINE__, privFmt, arg);
        return nullptr;
    }
    return static_cast<P*>(thiz->priv);
}
template <typename P>
int releaseSvc(VideoAnalyser* thiz, const char* nullText, const char* privText) {
    if (thiz == nullptr) {
        OSA_logWriteV2(OSA_LOG_ERR, "libiva", __FILE__, __LINE__, "%s", nullText);
        return -1;
    }
    P* p = privAs<P>(thiz);
    if (p == nullptr) {
        OSA_logWriteV2(OSA_LOG_ERR, "libiva", __FILE__, __LINE__, "%s", privText);
        return -1;
    }
    finiSvc(p);
    delete p;
    return 0;
}

// One conversion table between two code spaces: rows of {a, b}.
struct CodePair {
    int32_t a, b;
};
template <size_t N>
int32_t codeAtoB(const CodePair (&rows)[N], int32_t a, int32_t none) {
    for (const CodePair& r : rows)
        if (r.a == a) return r.b;
    return none;
}
template <size_t N>
int32_t codeBtoA(const CodePair (&rows)[N], int32_t b, int32_t none) {
    for (const CodePair& r : rows)
        if (r.b == b) return r.a;
    return none;
}

// The platform's jiffies time in milliseconds, never 0 (the traffic services' fresh mark).
uint64_t platformJiffies();
// Starts a fresh packet: zeroed, the wall-clock time, the fresh mark, the frame sequence and the
// service word -1.
void beginPacket(VideoAnalysePacket& pk, uint64_t frameSeq, uint64_t mark);
// getPacket of the scene services: under the lock, the pending packet goes out once; bit 0 is
// marked when it carries data A (or always, rtAlways), bit 1 when it carries events. False when
// nothing was pending (out is left as it was).
bool handOutPacket(SvcCore& c, VideoAnalysePacket* out, bool rtAlways);

// The data of a raw "IRST" body {uint32 total, uint32 offset, data} as a bounded view; invalid
// when the head does not add up.
CSection rawResult(const void* body);
// Copies the last len bytes of the span bytes that follow offset from in v, at most cap; a tail
// that does not lie in the view, or does not fit, is cut and logged under what. The bytes copied.
uint32_t copyTail(const CSection& v, uint32_t from, uint32_t span, uint32_t len, void* dst,
                  uint32_t cap, const char* what);
// Cuts an announced count to max with a warning naming what; the count kept.
uint32_t cutCount(uint32_t n, uint32_t max, const char* what);

// Copies a list of {int32 x, int32 y} points into a 30-point region, cut to 30.
void cutRegion30(AnlsRegion30& r, uint32_t num, const void* pts);

// Posts the body of msg with its tag; the failure text is logged on a failed send.
template <typename Body>
int postCmd(IVF_NODE* node, uint32_t tag, Cmd<Body>& msg, const char* failText) {
    int rc = cmdPost(node, tag, &msg, static_cast<uint32_t>(sizeof msg.body));
    if (rc != 0) OSA_logWriteV2(OSA_LOG_ERR, "libiva", __FILE__, __LINE__, "%s", failText);
    return rc;
}
template <typename Body>
int executeCmd(IVF_NODE* node, uint32_t tag, Cmd<Body>& msg, const char* failText) {
    int rc = cmdExecute(node, tag, &msg, static_cast<uint32_t>(sizeof msg.body));
    if (rc != 0) OSA_logWriteV2(OSA_LOG_ERR, "libiva", __FILE__, __LINE__, "%s", failText);
    return rc;
}

// Posts the body of msg; logs okText on success and "IVF_nodeExecute(<TAG>) failed!" (or failText)
// on a failed send, whose status it returns.
template <typename Body>
int postLogged(IVF_NODE* node, uint32_t tag, Cmd<Body>& msg, const char* okText,
               const char* failText = nullptr) {
    int rc = cmdPost(node, tag, &msg, static_cast<uint32_t>(sizeof msg.body));
    if (rc != 0) {
        if (failText != nullptr) {
            OSA_logWriteV2(OSA_LOG_ERR, "libiva", __FILE__, __LINE__, "%s", failText);
        } else {
            OSA_logWriteV2(OSA_LOG_ERR, "libiva", __FILE__, __LINE__,
                           "IVF_nodeExecute(%s) failed!\n", TagText(tag).text);
        }
        return rc;
    }
    OSA_logWriteV2(OSA_LOG_INFO, "libiva", __FILE__, __LINE__, "%s", okText);
    return 0;
}

// A whole-number current time in milliseconds (non-zero marks a ready packet). Every time rule
// of the services reads this one clock; a test may drive it (null restores the system clock).
uint64_t nowMs();
void setClockForTest(uint64_t (*clock)(void));

}  // namespace anls
