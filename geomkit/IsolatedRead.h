#pragma once
// The one frame in which the kit's importers read files from outside (the
// STEP translator, the BREP reader): the reading runs in a child process
// (core/Process/IsolatedCall.h) under a CPU time limit and a memory cap in
// proportion to the size of its input, and hands its result back as bytes.
// A crash of the reader, an endless loop on a damaged count or runaway
// memory ends only the child; the caller gets a failure that names the input
// and the reason.
//
// The answer of a reading is written and read with PayloadWriter and
// PayloadReader: counts as eight little-endian bytes, texts as their length
// and bytes, shapes as a BinTools stream (exact: geometry, tolerances,
// locations, sharing, triangulations and their normals come back as they
// were).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <Message_SequenceOfPrinters.hxx>
#include <Message_Messenger.hxx>
#include <Message_Printer.hxx>
#include <TopoDS_Shape.hxx>

#include "core/Common/Export.h"
#include "core/Common/EnvironmentSetting.h"
#include "core/Process/IsolatedCall.h"

namespace IsolatedRead {

// Time limits of one reading. They follow what the reader does, not the
// clock, so that a sound file reads however busy the machine is:
//  - CPU time: 120 s plus 60 s per MiB of input. A healthy STEP file
//    translates with about 1 s of CPU time per MiB on the development
//    machine (Ventilator.stp, 2.2 MiB: 1.8 s, limit 252 s), which leaves a
//    slow machine a wide margin, while a reader that loops on a damaged
//    count is stopped after its limit of its own work; the BREP reader is
//    faster still.
//  - Stall: a child whose CPU time does not advance for 600 s (blocked,
//    stopped) is given up; a child that works, however slowly a busy machine
//    lets it, is not.
// Each can be replaced, for every reading: by SetCpuTimeLimit /
// SetStallTimeLimit (from Python: ImportOperations.set_cpu_time_limit and
// set_stall_time_limit), else by the environment variables
// VORN_IMPORT_CPU_SECONDS and VORN_IMPORT_STALL_SECONDS (read at each
// reading). A value must be a number of seconds above 0
// (core/Common/EnvironmentSetting.h); any other value throws SettingError
// from the getters naming the variable and the value, and fails a reading
// with that message.
// Ctrl-C ends a reading at once (core/Process/IsolatedCall.h).
VORN_API double CpuTimeLimit(std::uintmax_t inputBytes);
VORN_API double StallTimeLimit();

// Reads the limits as a reading would, for a call that reads a file from
// outside: throws SettingError for a limit variable that holds a value it
// does not take, before the call does anything.
VORN_API void CheckLimitSettings();

// Memory cap of one reading: the address space the caller already has plus
// 2 GiB plus 64 bytes per byte of input (a child translating Ventilator.stp
// stays below 100 MB resident).
VORN_API std::size_t MemoryLimit(std::uintmax_t inputBytes);

// The limits above, as a child takes them. Throws SettingError for a limit
// variable of the environment that is not a number of seconds.
VORN_API Vorn::IsolatedLimits Limits(std::uintmax_t inputBytes);

// Replaces the CPU time limit (stall limit) of every reading by `seconds`
// (> 0), or restores the one from the environment or in proportion to the
// input (0). Throws std::invalid_argument for a negative number, a NaN or an
// infinity, and keeps the limit as it was.
VORN_API void SetCpuTimeLimit(double seconds);
VORN_API void SetStallTimeLimit(double seconds);

// The written form of a text a reader takes in.
enum class Syntax {
    Step,  // ISO 10303-21: strings, comments, binaries, enumerations and
           // instance names hold no number; NAN or INF before "(" is an
           // entity type
    Brep,  // Open CASCADE's BRep text: every word a reader may take as a
           // real, including C's hexadecimal form ("0x1p9999")
};

// The first number written in `text` that is not finite once read (an
// exponent that overflows a double, a bare NAN, INF or INFINITY in any case
// and with any sign), as "line N: TEXT" (at most 40 characters of it), or ""
// when every number is finite. A reader given such a number builds a shape
// from an infinity or a NaN, or uses it where nothing checks it afterwards
// (a direction read only for its sign), so the text is refused before any
// reader sees it. A number too small for a double reads as zero and passes.
// The scan asks the interruption check as it goes (throws Interrupted).
VORN_API std::string FirstNonFiniteNumber(const std::string& text, Syntax syntax);

// Where the STEP reader ends the string whose opening apostrophe is at
// `opening` of `text`: the offset of its closing apostrophe, the first one
// followed by "," or ")" with only spaces and line ends between, or the
// size of `text` when none closes it. Another apostrophe, doubled or left
// single by a writer ('Sean O'Neil'), is part of the string, as the reader
// reads it; the scans below skip strings so.
VORN_API std::size_t StepStringEnd(const std::string& text, std::size_t opening);

// A number of a STEP text that the reader cannot read as written: it reads
// the longest start of a number that is a real and drops the digits after
// it, without a record ("25..4" is read as 25, "2.5.4" as 2.5, "1.2.3" as
// 1.2, "2.54.E1" as 2.54). Where it is (the offset of its first character
// and its line), at most 40 characters of it, and the value read.
struct MisreadNumber {
    std::size_t offset = 0;
    long long line = 0;
    std::string written;
    double read = 0.0;
};

// Every such number of a STEP text, found by the scan that finds the numbers
// that are not finite (which it passes over: FirstNonFiniteNumber refuses
// them). The scan asks the interruption check as it goes (throws
// Interrupted).
VORN_API std::vector<MisreadNumber> MisreadNumbers(const std::string& text);

// The words the failures of a reading are told in.
struct Names {
    std::string reader;   // "STEP translator"
    std::string reading;  // "STEP translation"
    std::string input;    // the file's path, or "the stream"
    // What the reader recorded on the input before it could crash (its
    // first failure, with where the input writes it), as the child handed
    // it over while it worked; null or "" for nothing.
    const std::string* recorded = nullptr;
};

// Runs `work` in a child under the limits for `inputBytes`. True with the
// child's answer in `payload`; false with the reason in `reason`, which
// names the input: the child's own reason when it names the input already,
// else "<reading> of <input> failed: ...", "The <reader> crashed on <input>
// (...)" (with " after the reader recorded: ..." when names.recorded says
// something), "The <reading> of <input> used its CPU time limit of N s ...",
// "The <reading> of <input> used no CPU time for N s ..." (each of these two
// says how to raise the limit) or "Cannot start the <reading> of <input>:
// ...".
VORN_API bool ReadInChild(const Vorn::IsolatedCall::Work& work, std::uintmax_t inputBytes, const Names& names,
                          std::string& payload, std::string& reason);

// The same for a reading that hands its answer over in parts
// (IsolatedCall::RunInParts): onPart gets each part in the caller while the
// child goes on, and `beside` (when given) checks the input in the caller
// meanwhile; a text from it is the reason.
VORN_API bool ReadInChild(const Vorn::IsolatedCall::PartWork& work, const Vorn::IsolatedCall::PartReceived& onPart,
                          std::uintmax_t inputBytes, const Names& names, std::string& payload, std::string& reason,
                          const Vorn::IsolatedCall::Beside& beside = Vorn::IsolatedCall::Beside());

// Silences Open CASCADE's default messenger while it lives (a reader's
// complaints about a damaged input are the reading's reason, not output)
// and gives it its printers back afterwards. What it kept back of a failure
// (a message of gravity Message_Alarm or Message_Fail) is the reading's
// reason: FirstFailure gives the first such message, "" when none came.
class VORN_API SilentMessenger {
public:
    SilentMessenger();
    ~SilentMessenger();
    SilentMessenger(const SilentMessenger&) = delete;
    SilentMessenger& operator=(const SilentMessenger&) = delete;

    std::string FirstFailure() const;

private:
    Handle(Message_Messenger) myMessenger;
    Message_SequenceOfPrinters mySaved;
    Handle(Message_Printer) myRecorder;
};

class VORN_API PayloadWriter {
public:
    void Count(std::uint64_t n);
    void Text(const std::string& text);
    void Shape(const TopoDS_Shape& shape);
    std::string Take() { return std::move(myData); }

private:
    std::string myData;
};

// Each read is false when the answer is cut short. Shape asks the
// interruption check as it reads (core/Process/Interruption.h) and throws
// Interrupted when it says to stop.
class VORN_API PayloadReader {
public:
    explicit PayloadReader(const std::string& data) : myData(data) {}
    bool Count(std::uint64_t& n);
    bool Text(std::string& text);
    bool Shape(TopoDS_Shape& shape);

private:
    const std::string& myData;
    std::size_t myPos = 0;
};

}  // namespace IsolatedRead
