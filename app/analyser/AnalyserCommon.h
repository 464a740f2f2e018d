// Small helpers shared by the analyser framework's sources.
#pragma once

#include "app/analyser/FrameworkLog.h"
#include "shared/base/Component.h"

namespace Zorvan {
namespace Intelli {

// The platform (or program) component of interface I, class "Local"; empty when none is
// registered.
template <class I>
Component::TComPtr<I> localComponent() {
    return Component::getComponentInstance<I>(Component::ClassID::local,
                                              Component::ServerInfo::none);
}

}  // namespace Intelli
}  // namespace Zorvan
