/* System facts, the "sys" and "maps" reports, the version text and file suffixes. */
#include "plugins/common/os/zvivs_osa_system.h"

#include <stdlib.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "plugins/common/os/src/zvu_internal.h"
#include "plugins/common/os/src/zvu_system.h"
#include "plugins/common/os/zvivs_osa_time.h"

/* Collects facts about the machine and the running program from sysinfo, uname and /proc, and
   prints them as reports that can be redirected to a file. The parsers behind the CPU queries take
   the file path as an argument, and the public functions pass them /proc/cpuinfo. The version part
   joins this library's version with the NPU library's text, checks the latter against a required
   minimum and keeps the result in static storage after the first call. Most string results go into
   buffers of the caller, which must hold 256 bytes. */
#define UTILS_VERSION "[zvivs_utils] V2.0.0.1539889"
#define NPU_REQUIRED "[npu] V2.1.0.523802"

int32_t ZVIVS_SDK_Osa_System_GetInfo(ZVIVS_SDK_Osa_SysInfo* info) {
    ZVU_ASSERT(info != NULL);
    struct sysinfo si;
    ZVU_ASSERT(sysinfo(&si) == 0);
    /* Whole minutes, rounded down: 125 seconds give 2. */
    info->uptime = si.uptime / 60;
    /* The shift divides by 1048576 and drops the rest, so 3000000 becomes 2. */
    info->totalRam = (uint64_t)si.totalram >> 20;
    info->freeRam = (uint64_t)si.freeram >> 20;
    info->totalSwap = (uint64_t)si.totalswap >> 20;
    info->freeSwap = (uint64_t)si.freeswap >> 20;
    info->totalHigh = (uint64_t)si.totalhigh >> 20;
    info->freeHigh = (uint64_t)si.freehigh >> 20;
    info->procs = si.procs;
    return 0;
}

int32_t ZVIVS_SDK_Osa_System_GetCpuNum(void) {
    return (int32_t)sysconf(_SC_NPROCESSORS_ONLN);
}

/* Strips a trailing "\n" as well as "\r\n". The length test keeps an empty string from being read
   before its start. */
static void chomp(char* s) {
    size_t n = strlen(s);
    while (n > 0 && (s[n - 1] == '\n' || s[n - 1] == '\r')) s[--n] = '\0';
}

/* Fills out with the CPU model, or with the vendor when the model text is very short. Every "model
   name" line overwrites out, so the last one wins. A file without such a line leaves out untouched
   and still returns 0, so callers should clear the buffer first. */
int32_t zvu_cpu_name_from(const char* cpuinfo, char* out) {
    if (!out) return ZVIVS_SDK_FAIL;
    char vendor[256] = {0};
    FILE* f = fopen(cpuinfo, "r");
    if (!f) {
        ZVU_ERR_F("ZVIVS_SDK_Osa_System_GetCpuName", "open /proc/cpuinfo failed!");
        return ZVIVS_SDK_FAIL;
    }
    char line[256];
    while (fgets(line, sizeof(line), f)) {
        chomp(line);
        size_t len = strlen(line);
        /* In "vendor_id\t: GenuineIntel" the key takes 9 characters and the tab, colon and space 3
           more, so the value starts at offset 12. */
        if (strncmp(line, "vendor_id", 9) == 0 && len > 12) {
            snprintf(vendor, sizeof(vendor), "%s", line + 12);
        } else if (strncmp(line, "model name", 10) == 0) {
            /* The value starts at offset 13, after "model name\t: ". The length is signed because
               a line without a value is shorter than that: 12 characters give -1, which takes the
               vendor branch. A 20 character line has a 7 character model and also falls back to
               the vendor, which must have appeared earlier in the file. */
            long n = (long)len - 13;
            if (n <= 8)
                snprintf(out, 256, "%s", vendor);
            else
                snprintf(out, 256, "%.*s", (int)n, line + 13);
        }
    }
    fclose(f);
    return 0;
}

int32_t ZVIVS_SDK_Osa_System_GetCpuName(char* out) {
    return zvu_cpu_name_from("/proc/cpuinfo", out);
}

/* Reads the speed from the first "cpu MHz" line and stops there. The result is zeroed before the
   file is opened, so it is 0 both on failure and when no such line exists. */
int32_t zvu_cpu_speed_from(const char* cpuinfo, long* mhz) {
    if (!mhz) return ZVIVS_SDK_FAIL;
    *mhz = 0;
    FILE* f = fopen(cpuinfo, "r");
    if (!f) {
        ZVU_ERR_F("ZVIVS_SDK_Osa_System_GetCpuSpeed", "open /proc/cpuinfo failed!\n");
        return ZVIVS_SDK_FAIL;
    }
    char line[4096];
    while (fgets(line, sizeof(line), f)) {
        if (strncmp(line, "cpu MHz", 7) == 0) {
            *mhz = strlen(line) > 10 ? strtol(line + 10, NULL, 10) : 0;
            break;
        }
    }
    fclose(f);
    return 0;
}

int32_t ZVIVS_SDK_Osa_System_GetCpuSpeed(long* mhz) {
    return zvu_cpu_speed_from("/proc/cpuinfo", mhz);
}

int32_t ZVIVS_SDK_Osa_System_GetOsName(char* out) {
    struct utsname u;
    if (!out || uname(&u) != 0) return ZVIVS_SDK_FAIL;
    snprintf(out, 256, "%s %s", u.sysname, u.release);
    return 0;
}

/* Splits at the last slash: "/usr/bin/app" gives name "app" and dir "/usr/bin". Without a slash
   the whole text is the name and dir is empty. Either output may be NULL, and each is cut to 255
   characters plus the terminator. */
void zvu_split_program(const char* exe, char* name, char* dir) {
    const char* slash = strrchr(exe, '/');
    if (name) {
        const char* base = slash ? slash + 1 : exe;
        size_t n = strlen(base);
        if (n > 255) n = 255;
        memcpy(name, base, n);
        name[n] = '\0';
    }
    if (dir) {
        size_t n = slash ? (size_t)(slash - exe) : 0;
        if (n > 255) n = 255;
        memcpy(dir, exe, n);
        dir[n] = '\0';
    }
}

static int read_exe(char* buf, const char* func) {
    /* readlink does not terminate its result. Clearing 4096 bytes and reading at most 4095 leaves
       a zero at the end. */
    memset(buf, 0, 4096);
    if (readlink("/proc/self/exe", buf, 4095) < 0) {
        ZVU_ERR_F(func, "read /proc/self/exe failed!");
        return ZVIVS_SDK_FAIL;
    }
    return 0;
}

int32_t ZVIVS_SDK_Osa_System_GetProgramName(char* out) {
    char buf[4096];
    if (!out || read_exe(buf, __func__) != 0) return ZVIVS_SDK_FAIL;
    zvu_split_program(buf, out, NULL);
    return 0;
}

int32_t ZVIVS_SDK_Osa_System_GetProgramPath(char* out) {
    char buf[4096];
    if (!out || read_exe(buf, __func__) != 0) return ZVIVS_SDK_FAIL;
    zvu_split_program(buf, NULL, out);
    return 0;
}

int32_t ZVIVS_SDK_Osa_System_GetDesc(ZVIVS_SDK_Osa_SysDesc* d) {
    ZVU_ASSERT(d != NULL);
    /* The results are joined with OR so that a failed query does not stop the later ones. A
       nonzero return says that something failed, not what. */
    int32_t ret = ZVIVS_SDK_Osa_System_GetCpuName(d->cpu);
    ret |= ZVIVS_SDK_Osa_System_GetOsName(d->os);
    /* The last byte is left out of the size and is never written, so a buffer cleared by the
       caller stays terminated even if the host name is cut. */
    gethostname(d->host, sizeof(d->host) - 1);
    ret |= ZVIVS_SDK_Osa_System_GetProgramName(d->program);
    ret |= ZVIVS_SDK_Osa_System_GetProgramPath(d->path);
    return ret;
}

int32_t ZVIVS_SDK_Osa_System_Debug(const ZVIVS_SDK_DebugPrm* prm) {
    ZvuRedirect r;
    zvu_redirect_begin(&r, prm ? prm->path : NULL);
    ZVU_REPORT(
        "|------------------------------------Osa Debug "
        "Start:sys--------------------------------------------|\n");
    ZVIVS_SDK_Osa_SysInfo info;
    ZVIVS_SDK_Osa_SysDesc desc;
    /* GetDesc needs cleared buffers: the CPU name can stay unwritten although its query succeeds,
       and the host name relies on a zero last byte. */
    memset(&desc, 0, sizeof(desc));
    long mhz = 0;
    ZVU_ASSERT(ZVIVS_SDK_Osa_System_GetInfo(&info) == 0);
    ZVU_ASSERT(ZVIVS_SDK_Osa_System_GetDesc(&desc) == 0);
    ZVU_ASSERT(ZVIVS_SDK_Osa_System_GetCpuSpeed(&mhz) == 0);
    ZVU_REPORT("Compiled @ %s %s svn:%d running %llu minutes\n", zvu_build_date(), zvu_build_time(),
               ZVU_SVN, (unsigned long long)(ZVIVS_SDK_Osa_GetCurMsTime() / 60000));
    ZVU_REPORT(
        "uptime:%ld minutes, totalram:%lu MB freeram:%lu MB totalhigh:%lu MB freehigh:%lu MB "
        "totalswap:%lu MB freeswap:%lu MB procs:%d\n",
        (long)info.uptime, (unsigned long)info.totalRam, (unsigned long)info.freeRam,
        (unsigned long)info.totalHigh, (unsigned long)info.freeHigh, (unsigned long)info.totalSwap,
        (unsigned long)info.freeSwap, info.procs);
    ZVU_REPORT("cpu:%s os:%s computer:%s program:%s path:%s\n", desc.cpu, desc.os, desc.host,
               desc.program, desc.path);
    ZVU_REPORT("cpu num:%d speed :%ld MHz\n", ZVIVS_SDK_Osa_System_GetCpuNum(), mhz);
    ZVU_REPORT("Utils Compiler Prefix: UNKOWN\n");
    ZVU_REPORT("Utils Sdk Header: UNKOWN\n");
    ZVU_REPORT(
        "|------------------------------------Osa Debug "
        "End:sys--------------------------------------------|\n\n\n");
    zvu_redirect_end(&r);
    return 0;
}

static void dump_file(const char* path) {
    /* Copies the map directly instead of through a shell: same text, no command line to build. */
    FILE* f = fopen(path, "r");
    if (!f) return;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) fwrite(buf, 1, n, stdout);
    fclose(f);
}

int32_t ZVIVS_SDK_Osa_System_DumpMaps(const char* path) {
    /* Printed before the redirection starts, so the log path does not end up in the log itself.
       The test avoids passing NULL to %s. */
    printf("logfile:%s\n", path ? path : "(null)");
    ZvuRedirect r;
    zvu_redirect_begin(&r, path);
    ZVU_REPORT(
        "|------------------------------------Osa Debug "
        "Start:maps--------------------------------------------|\n");
    fflush(stdout);
    char maps[64];
    snprintf(maps, sizeof(maps), "/proc/%d/maps", (int)getpid());
    dump_file(maps);
    /* dump_file leaves its last bytes in the stdio buffer. They must go out before the closing
       banner and before the redirection ends. */
    fflush(stdout);
    ZVU_REPORT(
        "|------------------------------------Osa Debug "
        "End:maps--------------------------------------------|\n");
    zvu_redirect_end(&r);
    return 0;
}

int32_t ZVIVS_SDK_DebugCmd_Maps(int32_t argc, char** argv) {
    return ZVIVS_SDK_Osa_System_DumpMaps(argc >= 2 ? argv[1] : NULL);
}

/* The pieces of a version text: "[npu] V2.1.0.523802" gives name "npu" and v = {2, 1, 0, 523802}. */
typedef struct {
    char name[64];
    int32_t v[4];
} VersionParts;

static int parse_version(const char* s, VersionParts* p) {
    const char* open = strchr(s, '[');
    const char* close = open ? strchr(open, ']') : NULL;
    /* Rejects missing brackets, an empty name and a name that would leave no room for the
       terminator. */
    if (!open || !close || close - open - 1 <= 0 || close - open - 1 >= (long)sizeof(p->name))
        return ZVIVS_SDK_FAIL;
    memcpy(p->name, open + 1, (size_t)(close - open - 1));
    p->name[close - open - 1] = '\0';
    /* Searching from the closing bracket keeps a " V" inside the name from being taken for the
       version. */
    const char* v = strstr(close, " V");
    if (!v) return ZVIVS_SDK_FAIL;
    v += 2;
    for (int i = 0; i < 4; ++i) {
        char* end = NULL;
        long x = strtol(v, &end, 10);
        if (end == v) return ZVIVS_SDK_FAIL;
        p->v[i] = (int32_t)x;
        /* A dot must follow the first three numbers. Nothing is required after the fourth, so
           trailing text is accepted. */
        if (i < 3) {
            if (*end != '.') return ZVIVS_SDK_FAIL;
            v = end + 1;
        }
    }
    return 0;
}

/* Deletes, from the last line backwards, each line ("\n" included) whose text also occurs
 * earlier in the text. The first line always stays. */
static void remove_duplicate_lines(char* text) {
    for (char* nl = strrchr(text, '\n'); nl;) {
        char* line = nl + 1;
        size_t len = strcspn(line, "\n");
        char saved = line[len];
        line[len] = '\0';
        char savedNl = *nl;
        *nl = '\0';
        /* Both line feeds are blanked for the moment, so the search covers just the text before
           this line. It looks for a substring: a line also goes when it is part of a longer
           earlier line, and an empty line always matches and goes. */
        int earlier = strstr(text, line) != NULL;
        *nl = savedNl;
        line[len] = saved;
        /* Moving from the line feed before the line removes both together: "A\nB\nA" becomes
           "A\nB". The regions overlap, hence memmove, and the extra byte carries the terminator. */
        if (earlier) memmove(nl, line + len, strlen(line + len) + 1);
        /* step to the line feed before this line */
        char* prev = NULL;
        for (char* q = nl; q > text;) {
            if (*--q == '\n') {
                prev = q;
                break;
            }
        }
        nl = prev;
    }
}

/* Builds the combined text in out even if the check fails, so callers can still show it. The
   return value is ZVIVS_SDK_FAIL after a failed check and npuCode otherwise. */
int32_t zvu_version_compose(const char* npuText, int32_t npuCode, char* out, size_t cap) {
    if (!npuText) npuText = "";
    char first[256];
    size_t fl = strcspn(npuText, "\n");
    if (fl >= sizeof(first)) fl = sizeof(first) - 1;
    memcpy(first, npuText, fl);
    first[fl] = '\0';
    VersionParts req, act;
    int failed = 0;
    if (parse_version(NPU_REQUIRED, &req) != 0) {
        fprintf(stderr, "Invalid required string: %s\n", NPU_REQUIRED);
        failed = 1;
    }
    if (parse_version(first, &act) != 0) {
        fprintf(stderr, "Invalid version string: %s\n", first);
        failed = 1;
    }
    /* act and req are filled in completely only when both parses succeeded, so they must not be
       compared otherwise. */
    if (!failed) {
        /* The name and first number must match, and the second and fourth must reach the required
           ones. The third counts only when the second is equal. Against 2.1.0.523802, 2.2.0.523802
           passes, while 2.2.0.500000 fails on the fourth number and 3.1.0.600000 on the first. */
        failed = strcmp(req.name, act.name) != 0 || act.v[0] != req.v[0] || act.v[1] < req.v[1] ||
                 act.v[3] < req.v[3] || (act.v[1] == req.v[1] && act.v[2] < req.v[2]);
    }
    if (failed)
        fprintf(stderr, "Check version failed.\nRequired: %s\nActual:   %s\n", NPU_REQUIRED, first);
    snprintf(out, cap, "%s\n%s", UTILS_VERSION, npuText);
    remove_duplicate_lines(out);
    return failed ? ZVIVS_SDK_FAIL : npuCode;
}

static pthread_once_t s_versionOnce = PTHREAD_ONCE_INIT;
static char s_version[1024];
static int32_t s_versionCode;

static void version_once(void) {
    const char* npu = NULL;
    int32_t code = ZVIVS_SDK_FAIL;
    /* Tests the function's address, so the call is skipped when the symbol resolves to null. The
       code then stays ZVIVS_SDK_FAIL and the text holds this library's version alone. */
    if (zvivs_npu_get_version) code = zvivs_npu_get_version(&npu);
    s_versionCode = zvu_version_compose(npu, code, s_version, sizeof(s_version));
}

/* pthread_once makes one thread compose the text while others wait, so the static data needs no
   lock afterwards. The returned pointer refers to that static buffer and must not be freed. */
int32_t zvivs_utils_get_version(const char** text) {
    pthread_once(&s_versionOnce, version_once);
    if (text) *text = s_version;
    return s_versionCode;
}

int32_t ZVIVS_SDK_Osa_FileGetSuffix(const char* path, char* out, uint32_t max) {
    if (!out) return 0;
    out[0] = '\0';
    if (!path) return 0;
    const char* dot = strrchr(path, '.');
    if (!dot) return 0;
    size_t pos = (size_t)(dot - path);
    /* At least two characters must come before the dot: "ab.h264" gives "h264", while "a.h264" and
       ".profile" give an empty suffix. This also makes the dot[-1] read below valid. */
    if (pos <= 1) return 0;
    /* A slash after the dot means the dot belongs to a directory, as in "out.d/file". A slash
       right before it means a hidden file, as in "dir/.rc". */
    if (strchr(dot, '/') || dot[-1] == '/') return 0;
    /* max counts characters without the terminator, so out needs max + 1 bytes. The cast comes
       before the addition so that it is not done in 32 bits where size_t is wider. */
    snprintf(out, (size_t)max + 1, "%s", dot + 1);
    return 0;
}
