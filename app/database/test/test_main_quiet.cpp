// The library logs at information level by default; the tests keep to warnings and errors.
#include "shared/base/Log.h"

namespace {
const int quietLog = (Zorvan::Infra::setLogLevel(3), 0);
}
