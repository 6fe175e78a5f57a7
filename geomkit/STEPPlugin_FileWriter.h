#pragma once
// Writes a translated STEP model to a file on the calling thread, asking
// for Ctrl-C as it goes. Open CASCADE's writer (STEPControl_Writer::Write)
// asks no one and takes seconds on a large model: it first turns every
// entity into text, then prints the text. This writer takes the same steps
// through the same public pieces (StepData_StepWriter: the header section,
// then each entity of the data section in the model's order, then the
// text), so the file is Open CASCADE's byte for byte, and asks the
// interruption check (core/Process/Interruption.h) between entities (every
// 50 ms at most, InterruptionPoll) and before each block of 64 KiB of the
// file it writes. When the check says to stop, it stops writing and throws
// Interrupted; the caller removes the partial file (StagedWrite does), and
// the text made so far is freed after the interruption has reached the
// caller (Interruption::LeaveBehind).
//
// The file goes through checked writes (core/IOTools/OutputFile.h): a write
// the system refuses (a full disk, a file-size limit) ends the writing at
// once and is the reason given.
//
// A large translation asks no one at its end either: it puts every entity
// it made into the model at once, following their references
// (Interface_InterfaceModel::AddWithRefs: most of a second on a file of
// 35 MB), where its progress range is not asked. AskingModel gives the
// model to translate into instead, which asks as entities come into it.
#include <string>

#include <StepData_StepModel.hxx>
#include <XSControl_WorkSession.hxx>

#include "core/Process/Interruption.h"

namespace STEPPlugin_FileWriter {

// A model for a STEP writer's session (XSControl_WorkSession::SetModel) in
// place of the new one Open CASCADE made for it (`plain`): the same header
// and protocol, so that the file is the same byte for byte. Every 64th
// entity added asks `poll` (the translation's progress indicator's own, so
// that a stop either heard holds for both) and throws Vorn::Interrupted once
// it said to stop; nothing of Open CASCADE's on the way out of the
// translation catches more than Standard_Failure. The poll must outlive the
// model's filling.
Handle(StepData_StepModel) AskingModel(const Handle(StepData_StepModel)& plain, Vorn::InterruptionPoll& poll);

// Writes the model of the session (a STEP writer's, after its transfers) to
// `path`, creating or emptying the file. True when the whole file is
// written and closed; false with the reason in `why` (the system's reason
// for a refused write, without the path; the first message the writer
// recorded on an entity it could not write). Throws Vorn::Interrupted as
// above.
bool Write(const Handle(XSControl_WorkSession)& session, const std::string& path, std::string& why);

}  // namespace STEPPlugin_FileWriter
