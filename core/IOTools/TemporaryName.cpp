/*
 * Builds and recognises the marked temporary names. Text joins the head, the numbers, an
 * eight-digit mark and the tail, cutting the head so the whole stays within 255 bytes. Parse
 * splits a name at its last marker, reads the numbers, rebuilds the name with Text and accepts it
 * only when the result is identical; the mark is thus checked by recomputing it. Own fills in the
 * current process ID.
 */
#include "core/IOTools/TemporaryName.h"

#include <cstdio>

#include "core/IOTools/Checksum.h"
#include "core/IOTools/FileTools.h"
#include "core/Process/ProcessInfo.h"

namespace Vorn {

namespace {

constexpr std::size_t kLongestName = 255;
constexpr std::size_t kMarkDigits = 8;

// "<kind>-<process>[-<counter>]": what the mark follows.
std::string Numbers(const TemporaryName& name) {
    // For example, kind "writing", process 12 and counter 3 give ".writing-12-3". A counter below
    // 0 is left out.
    std::string text = "." + name.kind + "-" + std::to_string(name.process);
    if (name.counter >= 0) text += "-" + std::to_string(name.counter);
    return text;
}

std::string Mark(const std::string& head, const std::string& numbers, const std::string& tail) {
    // The engine's key: a name made anywhere else carries a mark that
    // matches by chance only (one in 2^32).
    static const std::string kKey = "vorncore temporary name\n";
    // The mark covers the head as cut, the numbers and the tail, so changing any of them changes
    // the mark, except by chance.
    const std::string text = kKey + head + numbers + tail;
    Checksum64 sum;
    sum.Update(text.data(), text.size());
    char digits[kMarkDigits + 1];
    // The low 32 bits of the digest are printed as eight zero-padded lower-case hex digits; the
    // buffer holds those eight plus the terminator.
    std::snprintf(digits, sizeof(digits), "%08x", static_cast<unsigned>(sum.Digest() & 0xffffffffu));
    return digits;
}

// The head cut to at most room bytes: its first bytes and its last
// kKeptEnd, neither splitting a UTF-8 character.
std::string CutHead(const std::string& head, std::size_t room) {
    if (head.size() <= room) return head;
    // When there is no room for the kept end, only the front of the head survives.
    if (room <= TemporaryName::kKeptEnd) return FileTools::ShortenToBytes(head, room);
    std::size_t end = head.size() - TemporaryName::kKeptEnd;
    while (end < head.size() && (static_cast<unsigned char>(head[end]) & 0xC0) == 0x80) ++end;
    const std::string last = head.substr(end);
    return FileTools::ShortenToBytes(head.substr(0, end), room - last.size()) + last;
}

// The decimal number of 1 to 10 digits that is all of text; -1 otherwise.
long WholeNumber(const std::string& text) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stol(text);
}

}  // namespace

TemporaryName TemporaryName::Of(std::string head, std::string kind, long process, long counter, std::string tail) {
    TemporaryName name;
    name.head = std::move(head);
    name.kind = std::move(kind);
    name.process = process;
    name.counter = counter;
    name.tail = std::move(tail);
    return name;
}

TemporaryName TemporaryName::Own(std::string head, std::string kind, long counter, std::string tail) {
    return Of(std::move(head), std::move(kind), ProcessInfo::CurrentId(), counter, std::move(tail));
}

std::string TemporaryName::Text() const {
    const std::string numbers = Numbers(*this);
    // For example, ".writing-12-3" (13 bytes), '-', 8 mark digits and ".stl" (4 bytes) make 26,
    // which leaves 229 bytes for the head.
    const std::size_t rest = numbers.size() + 1 + kMarkDigits + tail.size();
    const std::string cut = CutHead(head, rest < kLongestName ? kLongestName - rest : 0);
    return cut + numbers + "-" + Mark(cut, numbers, tail) + tail;
}

bool TemporaryName::Parse(const std::string& name, const std::string& kind, TemporaryName& parts) {
    const std::string marker = "." + kind + "-";
    // The last marker is used, so a head that itself contains the marker still parses. A marker at
    // position 0 would leave an empty head.
    const std::size_t at = name.rfind(marker);
    if (at == std::string::npos || at == 0) return false;
    // "<process>[-<counter>]-<mark>", then the tail from its first '.'.
    const std::size_t start = at + marker.size();
    const std::size_t tailAt = name.find('.', start);
    const std::string numbers = name.substr(start, tailAt == std::string::npos ? std::string::npos : tailAt - start);
    const std::size_t markAt = numbers.rfind('-');
    // Exactly kMarkDigits characters must follow the last dash.
    if (markAt == std::string::npos || numbers.size() - markAt - 1 != kMarkDigits) return false;
    TemporaryName read;
    read.head = name.substr(0, at);
    read.kind = kind;
    read.tail = tailAt == std::string::npos ? std::string() : name.substr(tailAt);
    const std::string counted = numbers.substr(0, markAt);
    // A second dash in the counter part makes WholeNumber fail, and the name is refused.
    const std::size_t dash = counted.find('-');
    read.process = WholeNumber(counted.substr(0, dash));
    if (dash != std::string::npos) {
        read.counter = WholeNumber(counted.substr(dash + 1));
        if (read.counter < 0) return false;
    }
    // Rebuilding the name checks the mark, the head cut and the number formatting at once: "012"
    // fails because to_string gives "12".
    if (read.process < 0 || read.Text() != name) return false;
    // On any refusal, parts is left as it was.
    parts = read;
    return true;
}

}  // namespace Vorn
