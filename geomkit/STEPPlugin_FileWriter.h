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
// Interrupted; the caller removes the partial file (StagedWrite does).
//
// The file goes through checked writes (core/IOTools/OutputFile.h): a write
// the system refuses (a full disk, a file-size limit) ends the writing at
// once and is the reason given.
#include <string>

#include <XSControl_WorkSession.hxx>

namespace STEPPlugin_FileWriter {

// Writes the model of the session (a STEP writer's, after its transfers) to
// `path`, creating or emptying the file. True when the whole file is
// written and closed; false with the reason in `why` (the system's reason
// for a refused write, without the path; the first message the writer
// recorded on an entity it could not write). Throws Vorn::Interrupted as
// above.
bool Write(const Handle(XSControl_WorkSession)& session, const std::string& path, std::string& why);

}  // namespace STEPPlugin_FileWriter
