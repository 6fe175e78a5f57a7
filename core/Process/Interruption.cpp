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

namespace {
// What interrupted steps left, newest first; pushed and taken whole without
// a lock (the Python module frees from a pending call of the interpreter).
struct Leftover {
    std::shared_ptr<void> held;
    Leftover* next = nullptr;
};
std::atomic<Leftover*> g_leftovers{nullptr};
}  // namespace

void Interruption::LeaveBehind(std::shared_ptr<void> leftovers) {
    if (!leftovers) return;
    Leftover* node = new Leftover{std::move(leftovers)};
    node->next = g_leftovers.load();
    while (!g_leftovers.compare_exchange_weak(node->next, node)) {
    }
}

void Interruption::FreeLeftovers() {
    Leftover* node = g_leftovers.exchange(nullptr);
    while (node != nullptr) {
        Leftover* next = node->next;
        delete node;
        node = next;
    }
}

namespace {
// How often a poll asks the check, at the most: prompt enough for a stop
// within a second, rare enough that the check (Python's signal handlers)
// costs nothing beside the work.
constexpr auto kPollEvery = std::chrono::milliseconds(50);
}  // namespace

InterruptionPoll::InterruptionPoll()
    : m_owner(std::this_thread::get_id()), m_next(std::chrono::steady_clock::time_point::min()) {}

bool InterruptionPoll::Requested() {
    if (m_stopped.load()) return true;
    if (std::this_thread::get_id() != m_owner) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now < m_next) return false;
    m_next = now + kPollEvery;
    if (Interruption::Requested()) m_stopped.store(true);
    return m_stopped.load();
}

void InterruptionPoll::Pass() {
    if (Requested()) throw Interrupted();
}

}  // namespace Vorn
