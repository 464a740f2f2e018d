// Setting the system clock and the camera's real-time clock. It lives in the program's foundation
// library rather than beside the rest of the time unit in shared/base: the clock devices are
// camera paths, resolved under the run's root.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/path/CameraPath.h"
#include "shared/base/InfraLog.h"
#include "shared/base/LastError.h"
#include "shared/base/Thread.h"
#include "shared/base/Time.h"

namespace Zorvan {
namespace Infra {

bool set_rtc_time(long seconds, long microSeconds, const CTime& /*time*/) {
    if (microSeconds > 1000000) {
        INFRA_ERROR("input args is invalid, tv.tv_sec:%ld, tv.tv_usec:%ld\n", seconds,
                    microSeconds);
        return false;
    }
    enum Kind { pdc, zv, standard };
    static const struct {
        const char* path;
        Kind kind;
    } devices[] = {{"/dev/pdcRtc", pdc},    {"/proc/osa_root/pdc/pdcRtc", pdc},
                   {"/dev/zv_rtc", zv},     {"/dev/rtc", standard},
                   {"/dev/rtc0", standard}, {"/dev/misc/rtc", standard}};
    int fd = -1;
    Kind kind = standard;
    for (const auto& device : devices) {
        fd = open(kv::cameraPath(device.path).c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            kind = device.kind;
            break;
        }
    }
    if (fd < 0) {
        INFRA_ERROR("open rtc devic faild!\n");
        return false;
    }
    if (microSeconds > 16384) {
        ++seconds;
        long rest = 1000000 - microSeconds;
        if (rest > 10000) CThread::sleep(static_cast<int>(rest / 1000));
    }
    time_t value = seconds;
    struct tm t;
    localtime_r(&value, &t);
    t.tm_isdst = 0;
    INFRA_INFO("set_rtc_time: %04d-%02d-%02d %02d:%02d:%02d\n", t.tm_year + 1900, t.tm_mon + 1,
               t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    int ret;
    if (kind == pdc) {
        struct tm full = t;
        full.tm_year += 1900;
        full.tm_mon += 1;
        ret = ioctl(fd, 0xC0085203UL, &full);
    } else if (kind == zv) {
        ret = ioctl(fd, 0x80085203UL, &t);
    } else {
        ret = ioctl(fd, 0x4024700AUL, &t);
    }
    if (ret < 0)
        INFRA_ERROR("write system time to rtc devic faild,errno:%d, errmesg:%s\n", errno,
                    std::strerror(errno));
    close(fd);
    return ret >= 0;
}

namespace {

int setSystemTime(const CTime& requested, long microSeconds, int tolerance, int milliSeconds,
                  bool extended) {
    static const CTime earliest(2000, 1, 1, 0, 0, 0);
    static const CTime latest(2038, 1, 1, 0, 0, 0);
    CTime t = requested;
    if (t < earliest) t = earliest;
    if (t > latest) t = latest;
    if (tolerance > 0) {
        int64_t difference = CTime::getCurrentTime() - t;
        if (difference < 0) difference = -difference;
        if (difference <= tolerance) return static_cast<int>(difference);
    }
    struct timeval tv;
    tv.tv_sec = static_cast<time_t>(t.makeTime());
    tv.tv_usec = microSeconds;
    if (extended)
        INFRA_INFO("CTime::setCurrentTimeEx to %04d-%02d-%02d %02d:%02d:%02d:%04d\n", t.year,
                   t.month, t.day, t.hour, t.minute, t.second, milliSeconds);
    else
        INFRA_INFO("CTime::setCurrentTime to %04d-%02d-%02d %02d:%02d:%02d\n", t.year, t.month,
                   t.day, t.hour, t.minute, t.second);
    if (settimeofday(&tv, nullptr) != 0) {
        int error = errno;
        INFRA_ERROR(
            "CTime::setCurrentTime() failed, tv.tv_sec:%ld, tv.tv_usec:%ld, errno:%d, "
            "errMsg:%s\n",
            static_cast<long>(tv.tv_sec), static_cast<long>(tv.tv_usec), error,
            std::strerror(error));
        setLastError(errorSetSystemTime);
        return -1;
    }
    bool written = set_rtc_time(static_cast<long>(tv.tv_sec), tv.tv_usec, t);
    if (written)
        INFRA_INFO("CTime::setCurrentTime() rtc set successful\n");
    else
        INFRA_WARN("CTime::setCurrentTime() rtc failed\n");
    if (!written) {
        setLastError(errorSetHardwareClock);
        INFRA_ERROR("CTime::setCurrentTime()  rtc time set function failed\n");
        return -1;
    }
    INFRA_INFO("CTime::setCurrentTime() success without callback function\n");
    return 0;
}

}  // namespace

int CTime::setSysCurrentTime(const CTime& time, int toleranceSeconds) {
    return setSystemTime(time, 0, toleranceSeconds, 0, false);
}

int CTime::setSysCurrentTimeEx(const SystemTime& time, int toleranceSeconds) {
    CTime t;
    t.year = time.year, t.month = time.month, t.day = time.day, t.wday = time.wday;
    t.hour = time.hour, t.minute = time.minute, t.second = time.second, t.isdst = time.isdst;
    return setSystemTime(t, static_cast<long>(time.milliSecond) * 1000, toleranceSeconds,
                         time.milliSecond, true);
}

}  // namespace Infra
}  // namespace Zorvan
