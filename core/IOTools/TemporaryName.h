#pragma once
// The names the engine gives the temporary files and directories it writes
// beside a file before it puts them in place, and the one rule by which a
// cleanup tells such a name from any other:
//
//   <head>.<kind>-<process>[-<counter>]-<mark><tail>
//
// head: what the temporary stands for (the file's own name, or "." and a
// stem); kind: the writer ("rewriting", "tmp", "saving", "writing");
// process: the writing process's ID (for people to read: in another PID
// namespace it means another process, and no cleanup decides by it);
// counter: the writer's own count, where it has one; mark: eight lower-case
// hexadecimal digits of a checksum, under a key of the engine's own, of
// everything else in the name; tail: the destination's extension, or
// nothing. A name whose mark is not the one the rest of it gives was not
// made here, whatever it looks like ("report.tmp-2024.pdf", "results.tmp-7",
// "frame.cbf.tmp-1", ".draft.writing-12-1.txt", and the temporaries of
// releases before the mark): no cleanup removes it. What a cleanup removes
// must also be of its writer's kind in the folder that writer writes into,
// and held by no writer (WriterLock::RemoveUnlessHeld).
//
// The whole name fits in a file name (255 bytes, the limit of the file
// systems we run on) for any head: a head too long keeps its first bytes and
// its last kKeptEnd bytes (a T2G file's identity and extension) and loses
// what lies between (the display name's end), never splitting a UTF-8
// character.
#include <string>

#include "core/Common/Export.h"

namespace Vorn {

struct VORN_API TemporaryName {
    std::string head;
    std::string kind;
    long process = 0;
    long counter = -1;  // none when below 0
    std::string tail;

    static constexpr std::size_t kKeptEnd = 40;
    // The writers' kinds: a save's document and master mesh folder, a T2G
    // file's rewrite from its records, an asset file's edit, a staged write.
    static constexpr const char* kSaving = "saving";
    static constexpr const char* kRewriting = "rewriting";
    static constexpr const char* kEdit = "tmp";
    static constexpr const char* kWriting = "writing";

    // The temporary name of the kind for head written by process.
    static TemporaryName Of(std::string head, std::string kind, long process, long counter = -1,
                            std::string tail = "");
    // This process's temporary name of the kind for head (its process ID).
    static TemporaryName Own(std::string head, std::string kind, long counter = -1, std::string tail = "");

    // The name, with its mark, the head cut to fit.
    std::string Text() const;
    // Whether name is a temporary name of the kind as Text makes them, mark
    // included; its parts in parts then.
    static bool Parse(const std::string& name, const std::string& kind, TemporaryName& parts);
};

}  // namespace Vorn
