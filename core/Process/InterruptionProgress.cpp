/*
 * Turns the poll's stop answer into the indicator's break query and a later throw.
 */
#include "core/Process/InterruptionProgress.h"

namespace Vorn {

void InterruptionProgress::ThrowIfInterrupted() const {
    if (myPoll.Stopped()) throw Interrupted();
}

Standard_Boolean InterruptionProgress::UserBreak() { return myPoll.Requested(); }

}  // namespace Vorn
