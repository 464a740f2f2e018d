// The library logs at information level by default; the tests keep to warnings and errors.
#include "app/infra/Log.h"

namespace {
const int quietLog = (Zorvan::Infra::setLogLevel(3), 0);
}
