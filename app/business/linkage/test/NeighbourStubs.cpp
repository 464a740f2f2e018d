// What the framework core's start asks of subsystems these tests do not link: the plate lists.
// Weak, so the real one serves once the traffic lines are linked.
#include "app/framework/RecordServices.h"

namespace Zorvan {
namespace Intelli {

__attribute__((weak)) CTrafficBlackRedList* CTrafficBlackRedList::instance() {
    return nullptr;
}

}  // namespace Intelli
}  // namespace Zorvan
