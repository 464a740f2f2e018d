// The security unit's console line: "|SecurityUnit|<message>|<file>:<line>" in bold yellow, or in
// bold red for allocation and random-source failures. Private to app/infra.
#pragma once

#include <cstdio>

namespace Zorvan {
namespace Infra {
namespace Detail {

void secUnitPrint(bool alarm, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// The oldest OpenSSL error text of the calling thread (empty when the queue is empty); the queue
// entry is consumed.
const char* secUnitOpenSslError(char* buf, size_t cap);

}  // namespace Detail
}  // namespace Infra
}  // namespace Zorvan

#define SECUNIT_PRINT(...) \
    ::Zorvan::Infra::Detail::secUnitPrint(false, __FILE__, __LINE__, __VA_ARGS__)
#define SECUNIT_ALARM(...) \
    ::Zorvan::Infra::Detail::secUnitPrint(true, __FILE__, __LINE__, __VA_ARGS__)
