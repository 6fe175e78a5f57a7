#pragma once
// Ctrl-C inside an Open CASCADE algorithm that takes a progress range: a
// progress indicator that only asks for a break, through an interruption
// poll (core/Process/Interruption.h). Start() gives the range to hand to
// the algorithm; the algorithm stops at its next break query once the check
// said to stop, and ThrowIfInterrupted() after it returns throws
// Interrupted then (what it left half done is dropped by the caller). The
// check runs only on the thread that made the indicator. Poll() is the
// indicator's own poll, for a step of the same algorithm that takes no range
// (a stop either of them heard holds for both).
#include <Message_ProgressIndicator.hxx>
#include <Message_ProgressRange.hxx>

#include "core/Common/Export.h"
#include "core/Process/Interruption.h"

namespace Vorn {

class VORN_API InterruptionProgress : public Message_ProgressIndicator {
public:
    bool WasInterrupted() const { return myPoll.Stopped(); }
    void ThrowIfInterrupted() const;
    InterruptionPoll& Poll() { return myPoll; }

protected:
    Standard_Boolean UserBreak() override;
    void Show(const Message_ProgressScope&, const Standard_Boolean) override {}

private:
    InterruptionPoll myPoll;
};

}  // namespace Vorn
