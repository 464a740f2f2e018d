#include "app/infra/SecurityUnit.h"

#include "app/infra/SecUnitConsole.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

extern "C" void SecUnit_GetRandom(unsigned char* buf, size_t size) {
    int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SECUNIT_ALARM("rand failed, errno:%d!", errno);
        return;
    }
    ssize_t got = ::read(fd, buf, size);
    if (got < 0 || static_cast<size_t>(got) != size) SECUNIT_ALARM("rand failed, errno:%d!", errno);
    ::close(fd);
}
