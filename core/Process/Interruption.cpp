#include "core/Process/Interruption.h"

#include <atomic>

namespace Vorn {

namespace {
std::atomic<InterruptionCheck> g_check{nullptr};
}  // namespace

void Interruption::SetCheck(InterruptionCheck check) { g_check.store(check); }

bool Interruption::Requested() {
    const InterruptionCheck check = g_check.load();
    return check != nullptr && check();
}

void Interruption::ThrowIfRequested() {
    if (Requested()) throw Interrupted();
}

}  // namespace Vorn
