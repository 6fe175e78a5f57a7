#include "core/Process/Interruption.h"

#include <atomic>

namespace Vorn {

namespace {
std::atomic<InterruptionCheck> g_check{nullptr};
}  // namespace

void Interruption::SetCheck(InterruptionCheck check) { g_check.store(check); }

void Interruption::ThrowIfRequested() {
    const InterruptionCheck check = g_check.load();
    if (check != nullptr && check()) throw Interrupted();
}

}  // namespace Vorn
