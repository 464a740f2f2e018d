// Start and stop of the configuration layer, its name tables and file reader, and the small
// registries of workflow rows, service-interface creators and video-source records.
#include <cstring>
#include <mutex>

#include "app/dsp/anls_cfg.h"
#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf_cfg.h"
#include "app/dsp/wkf_box.h"
#include "platform/path/CameraPath.h"

namespace {

// One name and its number. Each table ends with a null name, which is what stops the loops.
struct NameRow {
    const char* name;
    uint32_t code;
};

// Names are compared exactly, so their spelling is part of the configuration format and must not
// be tidied. The first row also serves as the result for an unknown name, so it has to stay first.
const NameRow kScenes[] = {{"videoAnalyseSceneNormal", 0},
                           {"videoAnalyseSceneTrack", 17},
                           {"videoAnalyseSenceFaceDetection", 8},
                           {"videoAnalyseSceneNumberStat", 11},
                           {"videoAnalyseSceneObjectDetect", 29},
                           {"videoAnalyseSceneOperateMonitor", 53},
                           {"videoAnalyseSceneWorkSuitCompare", 100},
                           {"videoAnalyseSceneSDTraffic", 26},
                           {"videoAnalyseSceneTraffic", 6},
                           {"videoAnalyseSceneElecPolice", 34},
                           {"videoAnalyseSceneRoadEvent", 72},
                           {"videoAnalyseSceneWeatherMonitor", 66},
                           {"videoAnalyseSceneIntelliVehicle", 56},
                           {"videoAnalyseSceneWaterMonitor", 42},
                           {"videoAnalyseSceneTrafficThrow", 55},
                           {"videoAnalyseSceneTrafficEventCheck", 91},
                           {"videoAnalyseSceneIllegalBuilding", 106},
                           {"videoAnalyseSceneShopTruckDetect", 135},
                           {"videoAnalyseSceneSmokeFire", 79},
                           {"videoAnalyseSceneForeignDetect", 88},
                           {"videoAnalyseSceneCrowdDistriMap", 37},
                           {"videoAnalyseSceneFaceAnalysis", 31},
                           {"videoAnalyseSceneFaceCompare", 35},
                           {"videoAnalyseScenePowerDetection", 191},
                           {"videoAnalyseSceneTrafficFacility", 193},
                           {"videoAnalyseSceneParkingSpace", 64},
                           {"videoAnalyseSceneObjectMonitor", 96},
                           {"videoAnalyseSceneVehiclesDistri", 69},
                           {"videoAnalyseSceneRoadDamage", 131},
                           {nullptr, 0}};
const NameRow kDevices[] = {{"Normal", 0}, {"Quessa", 1}, {"Barvo", 2}, {"Morvane", 3},
                            {"Drelk", 4},  {"Fennor", 5}, {nullptr, 0}};
const NameRow kLines[] = {{"SD", 0}, {"IPC", 1}, {"ZW", 2}, {nullptr, 0}};
// Here the first row is not 0: an unknown format name gives 4.
const NameRow kFormats[] = {{"NV21", 4}, {"NV12", 3}, {nullptr, 0}};
const NameRow kRates[] = {{"fixed", 128}, {"flexible", 129}, {nullptr, 0}};
const NameRow kModes[] = {{"polling", 0}, {"push", 1}, {"direct", 2}, {"pour", 3}, {nullptr, 0}};
const NameRow kMedia[] = {{"shm", 0}, {"net", 2}, {"usb", 1}, {"jpegdec", 3}, {nullptr, 0}};
// Indexed by the ANLS_NAME_ constants, so the order must follow them, with kMedia at
// ANLS_NAME_MEDIA, the highest index ANLS_cfgNameToValue accepts.
const NameRow* const kTables[] = {kScenes, kDevices, kLines, kFormats, kRates, kModes, kMedia};

// Set once every step of ANLS_cfgInit has succeeded and cleared by ANLS_cfgDeInit.
bool g_inited = false;

// The tables filled by the workflow and service-layer modules.
std::mutex g_tableLock;
// Staging copy of the workflow rows. ANLS_wkfTableSet fills it, ANLS_wkfRegister copies it into
// the IVF store, and readers then use the store. A row with a null OpCreate counts as empty.
WkfBox g_wkfTable[ANLS_WKF_ROWS];
ANLS_IF_CREATOR g_ifTable[ANLS_IF_SLOTS];

// Store format of a workflow row: the index in front is what wkfMatch compares.
struct WkfRecord {
    uint32_t index;
    uint32_t pad;
    WkfBox row;
};

struct IfEntry {
    uint32_t index;
    uint32_t pad;
    ANLS_IF_CREATOR creator;
};
// Two 32-bit words leave 8 bytes for the creator; the explicit pad keeps the gap in front of it a
// named, zeroed member.
static_assert(sizeof(IfEntry) == 16, "interface entry is 16 bytes");

struct VcEntry {
    uint32_t slot;
    ANLS_VC_CFG vc;
};
static_assert(sizeof(VcEntry) == 16, "video-source entry is 16 bytes");

// Match callback for the IVF store, nonzero when the record has the index that arg points to. Key
// and length are checked before the cast, so a record of another layout is never read as a
// WkfRecord.
int wkfMatch(uint32_t key, const void* rec, uint32_t len, const void* arg) {
    if (key != IVF_CFG_KEY_WKF || len != sizeof(WkfRecord)) {
        DSP_ASSERT_LOG(DSP_MOD_DSP);
        return 0;
    }
    return static_cast<const WkfRecord*>(rec)->index == *static_cast<const uint32_t*>(arg);
}

int ANLS_ifMatch(uint32_t key, const void* rec, uint32_t len, const void* arg) {
    if (key != IVF_CFG_KEY_IF || len != sizeof(IfEntry)) {
        DSP_ASSERT_LOG(DSP_MOD_DSP);
        return 0;
    }
    return static_cast<const IfEntry*>(rec)->index == *static_cast<const uint32_t*>(arg);
}

int ANLS_vcMatch(uint32_t key, const void* rec, uint32_t len, const void* arg) {
    if (key != IVF_CFG_KEY_VC || len != sizeof(VcEntry)) {
        DSP_ASSERT_LOG(DSP_MOD_DSP);
        return 0;
    }
    return static_cast<const VcEntry*>(rec)->slot == *static_cast<const uint32_t*>(arg);
}

// Finds a record by its media code instead of its slot; arg points to the code.
int ANLS_vcMatchMedia(uint32_t key, const void* rec, uint32_t len, const void* arg) {
    if (key != IVF_CFG_KEY_VC || len != sizeof(VcEntry)) {
        DSP_ASSERT_LOG(DSP_MOD_DSP);
        return 0;
    }
    return static_cast<const VcEntry*>(rec)->vc.media == *static_cast<const uint32_t*>(arg);
}

constexpr uint32_t kBoardWord = 0x3519d500u;  // this board's identifying word
constexpr uint32_t kVcSize = 0x2FF000u;

}  // namespace

extern "C" {

// Translates a configuration name with the chosen table. A null name or a bad table number gives
// 0, but an unknown name gives the code of the table's first row: in kRates, "flexible" gives 129
// and a misspelt name gives 128. The caller can't tell that fallback from a real match.
uint32_t ANLS_cfgNameToValue(const char* name, uint32_t table) {
    if (name == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "cfgName is Null.\n");
        return 0;
    }
    if (table > ANLS_NAME_MEDIA) {
        DSP_LOG(OSA_LOG_WARN, "ANLS platcfg nonSupport cfg, name:%s, type:%d.\n", name,
                static_cast<int>(table));
        return 0;
    }
    for (const NameRow* r = kTables[table]; r->name != nullptr; ++r)
        if (std::strcmp(r->name, name) == 0) return r->code;
    DSP_LOG(OSA_LOG_WARN, "ANLS platcfg unknow cfg : %s.\n", name);
    return kTables[table][0].code;
}

// Reverse lookup for log texts; null when no row has the code, so callers must check before
// printing.
const char* ANLS_sceneName(uint32_t code) {
    for (const NameRow* r = kScenes; r->name != nullptr; ++r)
        if (r->code == code) return r->name;
    return nullptr;
}

// Reads a whole file as zero-terminated text into the caller's buffer. The size is found by
// seeking to the end and back, and 0 is returned only when exactly that many bytes were read.
int ANLS_readCfgfile(const char* fileName, char* buf, uint32_t bufSize) {
    if (fileName == nullptr || buf == nullptr || bufSize == 0) return -1;
    std::string path = kv::cameraPath(fileName);
    OSA_FileHndl f = nullptr;
    if (OSA_fileOpen(path.c_str(), OSA_FILE_READ, &f) != 0) {
        DSP_LOG(OSA_LOG_ERR, "OSA_fileOpen fail! fileName: %s.\n", fileName);
        return -1;
    }
    int64_t size = 0;
    int rc = -1;
    if (OSA_fileSeek(f, 0, 2) != 0 || OSA_fileTell(f, &size) != 0 || OSA_fileSeek(f, 0, 0) != 0) {
        DSP_LOG(OSA_LOG_ERR, "get file lenght fail!\n");
    } else {
        DSP_LOG(OSA_LOG_INFO, "file: %s size is %d bytes\n", fileName, static_cast<int>(size));
        // One byte is kept for the terminator: a buffer of 100 bytes takes a file of at most 99.
        if (size > static_cast<int64_t>(bufSize) - 1) {
            DSP_LOG(OSA_LOG_ERR, "ANLS_readCfgfile failed! bufsize=%d is too small!\n",
                    static_cast<int>(bufSize));
        } else {
            // Clearing the whole buffer supplies the terminating zero, because the read adds none.
            std::memset(buf, 0, bufSize);
            if (OSA_fileRead(f, buf, static_cast<uint32_t>(size)) != size)
                DSP_LOG(OSA_LOG_ERR, "OSA_fileRead fail!\n");
            else
                rc = 0;
        }
    }
    // Reached from every outcome after a successful open, so the handle is closed on failures too.
    OSA_fileClose(f);
    return rc;
}

// Stages a row, or empties it when row is null. The store doesn't change until ANLS_wkfRegister
// runs, so rows belong here before ANLS_cfgInit.
int ANLS_wkfTableSet(uint32_t index, const WkfBox* row) {
    if (index >= ANLS_WKF_ROWS) return -1;
    std::lock_guard<std::mutex> lock(g_tableLock);
    if (row != nullptr)
        g_wkfTable[index] = *row;
    else
        g_wkfTable[index] = WkfBox{};
    return 0;
}

// Copies the filled rows into the store; empty rows are logged and skipped, and a failed add
// doesn't stop the rest. The lock is held for the whole loop and isn't recursive, so nothing
// called from here may call ANLS_wkfTableSet.
int ANLS_wkfRegister(void) {
    int rc = 0;
    std::lock_guard<std::mutex> lock(g_tableLock);
    for (uint32_t i = 0; i < ANLS_WKF_ROWS; ++i) {
        if (g_wkfTable[i].OpCreate == nullptr) {
            DSP_LOG(OSA_LOG_WARN, "[%d] Please check config !!!\n", static_cast<int>(i));
            continue;
        }
        WkfRecord rec{i, 0, g_wkfTable[i]};
        if (IVF_cfgAdd(IVF_CFG_KEY_WKF, &rec, sizeof rec) != 0) {
            DSP_ASSERT_LOG(DSP_MOD_DSP);
            rc = -1;
        }
    }
    return rc;
}

// Decides from the staging table which records to delete, so a row must stay filled between
// registering and unregistering, or its record remains in the store.
int ANLS_wkfUnRegister(void) {
    std::lock_guard<std::mutex> lock(g_tableLock);
    for (uint32_t i = 0; i < ANLS_WKF_ROWS; ++i) {
        if (g_wkfTable[i].OpCreate == nullptr) {
            DSP_LOG(OSA_LOG_WARN, "[%d] Please check config !!!\n", static_cast<int>(i));
            continue;
        }
        IVF_cfgDel(IVF_CFG_KEY_WKF, wkfMatch, &i);
    }
    return 0;
}

// Reads the store, not the staging table, so a row is found only after ANLS_wkfRegister. The
// caller's row is written on success alone.
int ANLS_wkfGet(uint32_t index, WkfBox* row) {
    if (row == nullptr) return -1;
    WkfRecord rec{};
    if (IVF_cfgGet(IVF_CFG_KEY_WKF, wkfMatch, &index, &rec) != 0) {
        DSP_ASSERT_LOG(DSP_MOD_DSP);
        return -1;
    }
    *row = rec.row;
    return 0;
}

// Stages a creator for ANLS_ifInit; a later change doesn't reach a record that is already
// registered.
int ANLS_ifTableSet(uint32_t index, ANLS_IF_CREATOR creator) {
    if (index >= ANLS_IF_SLOTS) return -1;
    std::lock_guard<std::mutex> lock(g_tableLock);
    g_ifTable[index] = creator;
    return 0;
}

int ANLS_ifAdd(uint32_t index, ANLS_IF_CREATOR creator) {
    IfEntry e{index, 0, creator};
    if (IVF_cfgAdd(IVF_CFG_KEY_IF, &e, sizeof e) != 0) {
        DSP_ASSERT_LOG(DSP_MOD_DSP);
        return -1;
    }
    return 0;
}

int ANLS_ifDel(uint32_t index) {
    return IVF_cfgDel(IVF_CFG_KEY_IF, ANLS_ifMatch, &index);
}

int ANLS_ifGet(uint32_t index, ANLS_IF_CREATOR* creator) {
    IfEntry e{};
    if (creator == nullptr || IVF_cfgGet(IVF_CFG_KEY_IF, ANLS_ifMatch, &index, &e) != 0) {
        DSP_ASSERT_LOG(DSP_MOD_DSP);
        return -1;
    }
    *creator = e.creator;
    return 0;
}

// Registers every slot, including those nobody filled, so ANLS_ifGet can succeed and still deliver
// an empty creator. Results are ORed together, which keeps a failure visible while the remaining
// slots are still added.
int ANLS_ifInit(void) {
    int rc = 0;
    for (uint32_t i = 0; i < ANLS_IF_SLOTS; ++i) {
        ANLS_IF_CREATOR c;
        {
            std::lock_guard<std::mutex> lock(g_tableLock);
            // Copied under the lock and added after releasing it, so the store is never called
            // with g_tableLock held here.
            c = g_ifTable[i];
        }
        rc |= ANLS_ifAdd(i, c);
    }
    return rc;
}

// Tries each slot even after a failure, and returns nonzero if any delete did.
int ANLS_ifDeInit(void) {
    int rc = 0;
    for (uint32_t i = 0; i < ANLS_IF_SLOTS; ++i) rc |= ANLS_ifDel(i);
    return rc;
}

// Files a copy of the caller's record under a slot number; ANLS_vcGet finds it by that slot,
// ANLS_vcGetByMedia by its media code.
int ANLS_vcAdd(uint32_t slot, const ANLS_VC_CFG* vc) {
    if (vc == nullptr) return -1;
    VcEntry e{slot, *vc};
    if (IVF_cfgAdd(IVF_CFG_KEY_VC, &e, sizeof e) != 0) {
        DSP_ASSERT_LOG(DSP_MOD_DSP);
        return -1;
    }
    return 0;
}

int ANLS_vcDel(uint32_t slot) {
    return IVF_cfgDel(IVF_CFG_KEY_VC, ANLS_vcMatch, &slot);
}

int ANLS_vcGet(uint32_t slot, ANLS_VC_CFG* vc) {
    VcEntry e{};
    if (vc == nullptr || IVF_cfgGet(IVF_CFG_KEY_VC, ANLS_vcMatch, &slot, &e) != 0) {
        DSP_ASSERT_LOG(DSP_MOD_DSP);
        return -1;
    }
    *vc = e.vc;
    return 0;
}

int ANLS_vcGetByMedia(uint32_t media, ANLS_VC_CFG* vc) {
    VcEntry e{};
    if (vc == nullptr || IVF_cfgGet(IVF_CFG_KEY_VC, ANLS_vcMatchMedia, &media, &e) != 0) {
        DSP_ASSERT_LOG(DSP_MOD_DSP);
        return -1;
    }
    *vc = e.vc;
    return 0;
}

// Registers the staged rows and creators, so the modules must have filled their tables before this
// call. The first failing step ends the start with -1; a repeated call after success does nothing
// and returns 0.
int ANLS_cfgInit(void) {
    if (g_inited) {
        DSP_LOG(OSA_LOG_WARN, "cfg has been inited!!!\n");
        return 0;
    }
    if (ANLS_wkfRegister() != 0) return -1;
    if (ANLS_ifInit() != 0) return -1;
    ANLS_VC_CFG vc{0, kBoardWord, kVcSize};
    if (ANLS_vcAdd(0, &vc) != 0) return -1;
    if (ANLS_pdCfgInit() != 0) return -1;
    if (ANLS_svcGetFullCfg() != 0) return -1;
    g_inited = true;
    return 0;
}

// Runs all the steps even when one fails and reports -1 at the end, so one error doesn't keep the
// others from being undone. Without a completed start it returns -1 at once.
int ANLS_cfgDeInit(void) {
    if (!g_inited) {
        DSP_LOG(OSA_LOG_WARN, "cfg hasn't been inited!!!\n");
        return -1;
    }
    int rc = 0;
    if (ANLS_svcCfgDelete() != 0) rc = -1;
    if (ANLS_wkfUnRegister() != 0) rc = -1;
    if (ANLS_ifDeInit() != 0) rc = -1;
    if (ANLS_vcDel(0) != 0) rc = -1;
    if (ANLS_pdCfgDeInit() != 0) rc = -1;
    g_inited = false;
    return rc;
}

}  // extern "C"
