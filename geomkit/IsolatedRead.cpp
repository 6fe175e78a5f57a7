#include "geomkit/IsolatedRead.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <BinTools.hxx>
#include <BinTools_ShapeSet.hxx>
#include <Message.hxx>

#include "core/Common/EnvironmentSetting.h"
#include "core/Process/InterruptionProgress.h"

namespace {

// The limits set for every reading (0: none set).
double theCpuTimeLimit = 0.0;
double theStallTimeLimit = 0.0;

// A limit in seconds as a setter takes it: 0 (none set) or a finite number
// above 0.
double CheckedLimit(double seconds, const char* what) {
    if (!std::isfinite(seconds) || seconds < 0.0) {
        throw std::invalid_argument(std::string("the ") + what +
                                    " must be a finite number of seconds above 0, or 0 for the default");
    }
    return seconds;
}

// The limit the environment variable `name` sets: 0 when it is not set;
// otherwise a number of seconds above 0, or SettingError naming the variable
// and its value (core/Common/EnvironmentSetting.h).
double LimitFromEnvironment(const char* name) {
    return Vorn::EnvironmentSetting::Seconds(name, false).value_or(0.0);
}

// A child's message without its subject ("the child process used ..." ->
// "used ..."), for a reason that names the reading instead.
std::string WithoutChild(const std::string& message) {
    const std::string subject = "the child process ";
    return message.rfind(subject, 0) == 0 ? message.substr(subject.size()) : message;
}

constexpr const char* kCpuVariable = "VORN_IMPORT_CPU_SECONDS";
constexpr const char* kStallVariable = "VORN_IMPORT_STALL_SECONDS";

// ---------------------------------------------------------------------------
// Numbers that are not finite. The readers read reals with the C library's
// rules: "1.E999" becomes an infinity and a bare NAN or INF token a NaN or an
// infinity, coordinates that send shape healing into endless loops or give
// shapes without bounds. In a STEP text, strings, comments, binaries,
// enumerations and instance names are skipped and NAN or INF before "(" is
// an entity type; a BRep text has none of these, and its reader also takes
// C's hexadecimal reals.

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

// Whether the unsigned number [first, last) (digits, a point, an optional
// exponent) is too large for a double. One that is too small reads as zero.
bool Overflows(const char* first, const char* last) {
    double value = 0.0;
    const std::from_chars_result read = std::from_chars(first, last, value);
    if (read.ec == std::errc()) {
        return !std::isfinite(value);
    }
    if (read.ec != std::errc::result_out_of_range) {
        return false;
    }
    // Out of range either way: the decimal magnitude of the first significant
    // digit tells too large from too small.
    long long magnitude = 0;
    const char* p = first;
    bool significant = false;
    bool afterPoint = false;
    for (; p < last && (IsDecimalDigit(*p) || *p == '.'); ++p) {
        if (*p == '.') {
            afterPoint = true;
        } else if (*p != '0' || significant) {
            if (!significant && afterPoint) {
                --magnitude;  // the first significant digit, after the point
            }
            significant = true;
            if (!afterPoint) {
                ++magnitude;
            }
        } else if (afterPoint) {
            --magnitude;  // a leading zero after the point
        }
    }
    long long exponent = 0;
    if (p < last && (*p == 'E' || *p == 'e')) {
        ++p;
        const bool negative = p < last && *p == '-';
        if (p < last && (*p == '-' || *p == '+')) {
            ++p;
        }
        for (; p < last && IsDecimalDigit(*p); ++p) {
            exponent = std::min<long long>(exponent * 10 + (*p - '0'), 1000000000LL);
        }
        exponent = negative ? -exponent : exponent;
    }
    return significant && magnitude + exponent > 0;
}

// Whether the word [first, last) reads as a NaN or an infinity: the whole
// word in a STEP text, where it is one token; its start in a BRep text,
// whose reader takes a real from the start of a word and ignores the rest.
bool IsNonFiniteWord(const char* first, const char* last, bool step) {
    std::string word(first, last);
    for (char& c : word) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (!step) {
        return word.rfind("NAN", 0) == 0 || word.rfind("INF", 0) == 0;
    }
    return word == "NAN" || word == "INF" || word == "INFINITY";
}

// Past the exponent at q (its mark, an optional sign and digits); q itself
// when no exponent with digits stands there.
const char* PastExponent(const char* q, const char* end, char lower, char upper) {
    if (q < end && (*q == lower || *q == upper)) {
        const char* e = q + 1;
        e = e < end && (*e == '+' || *e == '-') ? e + 1 : e;
        if (e < end && IsDecimalDigit(*e)) {
            for (q = e; q < end && IsDecimalDigit(*q); ++q) {
            }
        }
    }
    return q;
}

// Whether the hexadecimal real at [first, ...) ("0x1p9999", after its sign)
// reads as an infinity; `last` is set past its text.
bool HexOverflows(const char* first, const char* end, const char*& last) {
    last = first + 2;
    while (last < end && (std::isxdigit(static_cast<unsigned char>(*last)) || *last == '.')) {
        ++last;
    }
    last = PastExponent(last, end, 'p', 'P');
    const std::string written(first, last);
    return !std::isfinite(std::strtod(written.c_str(), nullptr));
}

// Past the closing apostrophe of the STEP string whose text starts at `p`
// (after its opening apostrophe), or `end` when nothing closes it; `line`
// counts the lines it passes. Open CASCADE's reader (7.6.3) ends a string
// only at an apostrophe followed by "," or ")", with nothing but spaces,
// carriage returns and line feeds between (a tab, a comment or ";" there
// keeps it open). Any other apostrophe is part of the text: one of a
// doubled pair (it stands for one), and one a writer left single ('Sean
// O'Neil', 'Bolt 1/4' x 2'), which the reader reads as written.
const char* PastStepString(const char* p, const char* end, long long& line) {
    for (; p < end; ++p) {
        line += *p == '\n' ? 1 : 0;
        if (*p == '\'') {
            const char* next = p + 1;
            while (next < end && (*next == ' ' || *next == '\r' || *next == '\n')) {
                ++next;
            }
            if (next < end && (*next == ',' || *next == ')')) {
                return p + 1;
            }
        }
    }
    return end;
}

// The numbers of a text that no reader takes as written, in one pass:
// `found` is told of each number that is not finite once read and, in a STEP
// text, of each that the reader reads only a start of (`misread`: digits
// follow what it reads, "25..4" read as 25); the scan stops when it answers
// false. Its arguments: the number's text [first, last), where the reader's
// reading of it ends, and its line.
using NumberFound = std::function<bool(const char* first, const char* last, const char* readTo, long long line,
                                       bool misread)>;

void ScanNumbers(const std::string& text, IsolatedRead::Syntax syntax, const NumberFound& found) {
    const bool step = syntax == IsolatedRead::Syntax::Step;
    const char* p = text.data();
    const char* const end = p + text.size();
    long long line = 1;
    // Tells `found` of a number that is not finite: true when the scan stops there.
    auto stopsAt = [&](const char* first, const char* last) { return !found(first, last, last, line, false); };
    // A large file takes a second or more: Ctrl-C is asked about as it goes.
    Vorn::InterruptionPoll poll;
    while (p < end) {
        const char c = *p;
        if (c == '\n') {
            if (++line % 1024 == 0) poll.Pass();
            ++p;
        } else if (step && c == '\'') {  // a string, ended where the reader ends it
            p = PastStepString(p + 1, end, line);
        } else if (step && c == '"') {
            // A binary: hexadecimal digits up to the closing quote. A quote
            // that does not open one (the reader skips it) hides nothing.
            const char* q = p + 1;
            while (q < end && std::isxdigit(static_cast<unsigned char>(*q))) {
                ++q;
            }
            p = q < end && *q == '"' ? q + 1 : p + 1;
        } else if (step && c == '/' && p + 1 < end && p[1] == '*') {  // a comment
            p += 2;
            while (p < end && !(*p == '*' && p + 1 < end && p[1] == '/')) {
                line += *p == '\n' ? 1 : 0;
                ++p;
            }
            p = std::min(p + 2, end);
        } else if (step && c == '.' && p + 1 < end && IsNameLetter(p[1])) {  // an enumeration
            ++p;
            while (p < end && (IsNameLetter(*p) || IsDecimalDigit(*p))) {
                ++p;
            }
            p = p < end && *p == '.' ? p + 1 : p;
        } else if (step && c == '#') {  // an instance name
            ++p;
            while (p < end && IsDecimalDigit(*p)) {
                ++p;
            }
        } else {
            const char* const start = p;
            const char* q = (c == '+' || c == '-') ? p + 1 : p;
            if (!step && q + 1 < end && q[0] == '0' && (q[1] == 'x' || q[1] == 'X')) {
                if (HexOverflows(q, end, q) && stopsAt(start, q)) {
                    return;
                }
                p = q;
            } else if (q < end && IsDecimalDigit(*q)) {
                const char* const digits = q;
                // The reader reads a real as the C library does, the longest
                // start that is one: up to a second decimal point.
                const char* secondPoint = nullptr;
                for (int points = 0; q < end && (IsDecimalDigit(*q) || *q == '.'); ++q) {
                    secondPoint = *q == '.' && ++points == 2 ? q : secondPoint;
                }
                q = PastExponent(q, end, 'e', 'E');
                if (Overflows(digits, q)) {
                    if (stopsAt(start, q)) return;
                } else if (step && secondPoint != nullptr && std::any_of(secondPoint, q, IsDecimalDigit) &&
                           !found(start, q, secondPoint, line, true)) {
                    return;  // digits after what the reader reads are lost ("2.5.4" is 2.5)
                }
                p = q;
            } else if (q < end && IsNameLetter(*q)) {
                const char* const word = q;
                while (q < end && (IsNameLetter(*q) || IsDecimalDigit(*q))) {
                    ++q;
                }
                if (IsNonFiniteWord(word, q, step)) {
                    const char* next = q;
                    while (next < end && std::isspace(static_cast<unsigned char>(*next))) {
                        ++next;
                    }
                    if ((!step || next == end || *next != '(') && stopsAt(start, q)) {
                        return;
                    }
                }
                p = q;
            } else {
                ++p;
            }
        }
    }
}

// "line N: TEXT", with at most 40 characters of the text.
std::string Described(const char* first, const char* last, long long line) {
    return "line " + std::to_string(line) + ": " +
           std::string(first, static_cast<std::size_t>(std::min<std::ptrdiff_t>(last - first, 40)));
}

}  // namespace

std::string IsolatedRead::FirstNonFiniteNumber(const std::string& text, Syntax syntax) {
    std::string first;
    ScanNumbers(text, syntax, [&](const char* from, const char* to, const char*, long long line, bool misread) {
        if (misread) {
            return true;
        }
        first = Described(from, to, line);
        return false;
    });
    return first;
}

std::size_t IsolatedRead::StepStringEnd(const std::string& text, std::size_t opening) {
    if (opening >= text.size()) {
        return text.size();
    }
    long long line = 0;
    const char* const past = PastStepString(text.data() + opening + 1, text.data() + text.size(), line);
    return past == text.data() + text.size() ? text.size() : static_cast<std::size_t>(past - text.data()) - 1;
}

std::vector<IsolatedRead::MisreadNumber> IsolatedRead::MisreadNumbers(const std::string& text) {
    std::vector<MisreadNumber> found;
    ScanNumbers(text, Syntax::Step, [&](const char* from, const char* to, const char* readTo, long long line,
                                        bool misread) {
        if (misread) {
            double value = 0.0;
            const char* digits = from + (*from == '+' || *from == '-' ? 1 : 0);
            std::from_chars(digits, readTo, value);
            found.push_back({static_cast<std::size_t>(from - text.data()), line,
                             std::string(from, static_cast<std::size_t>(std::min<std::ptrdiff_t>(to - from, 40))),
                             *from == '-' ? -value : value});
        }
        return true;
    });
    return found;
}

double IsolatedRead::CpuTimeLimit(std::uintmax_t inputBytes) {
    if (theCpuTimeLimit > 0.0) {
        return theCpuTimeLimit;
    }
    const double fromEnvironment = LimitFromEnvironment(kCpuVariable);
    if (fromEnvironment > 0.0) {
        return fromEnvironment;
    }
    return 120.0 + 60.0 * static_cast<double>(inputBytes) / (1024.0 * 1024.0);
}

double IsolatedRead::StallTimeLimit() {
    if (theStallTimeLimit > 0.0) {
        return theStallTimeLimit;
    }
    const double fromEnvironment = LimitFromEnvironment(kStallVariable);
    return fromEnvironment > 0.0 ? fromEnvironment : 600.0;
}

void IsolatedRead::CheckLimitSettings() {
    CpuTimeLimit(0);
    StallTimeLimit();
}

std::size_t IsolatedRead::MemoryLimit(std::uintmax_t inputBytes) {
    const std::uintmax_t allowance = (std::uintmax_t(2) << 30) + 64 * inputBytes;
    return static_cast<std::size_t>(Vorn::IsolatedCall::AddressSpaceInUse() + allowance);
}

Vorn::IsolatedLimits IsolatedRead::Limits(std::uintmax_t inputBytes) {
    Vorn::IsolatedLimits limits;
    limits.cpuSeconds = CpuTimeLimit(inputBytes);
    limits.stallSeconds = StallTimeLimit();
    limits.memoryBytes = MemoryLimit(inputBytes);
    return limits;
}

void IsolatedRead::SetCpuTimeLimit(double seconds) {
    theCpuTimeLimit = CheckedLimit(seconds, "CPU time limit");
}

void IsolatedRead::SetStallTimeLimit(double seconds) {
    theStallTimeLimit = CheckedLimit(seconds, "stall limit");
}

bool IsolatedRead::ReadInChild(const Vorn::IsolatedCall::Work& work, std::uintmax_t inputBytes,
                               const Names& names, std::string& payload, std::string& reason) {
    return ReadInChild(
        [&work](const Vorn::IsolatedCall::Send&, std::string& answer, std::string& why) { return work(answer, why); },
        Vorn::IsolatedCall::PartReceived(), inputBytes, names, payload, reason);
}

bool IsolatedRead::ReadInChild(const Vorn::IsolatedCall::PartWork& work,
                               const Vorn::IsolatedCall::PartReceived& onPart, std::uintmax_t inputBytes,
                               const Names& names, std::string& payload, std::string& reason,
                               const Vorn::IsolatedCall::Beside& beside) {
    Vorn::IsolatedLimits limits;
    try {
        limits = Limits(inputBytes);
    } catch (const std::invalid_argument& e) {
        reason = "Cannot start the " + names.reading + " of " + names.input + ": " + e.what();
        return false;
    }
    Vorn::IsolatedOutcome outcome = Vorn::IsolatedCall::RunInParts(work, onPart, limits, beside);
    // A limit the reading reached, and how to give it more.
    const auto beyond = [&](const std::string& howToRaise, const char* variable) {
        return "The " + names.reading + " of " + names.input + " " + WithoutChild(outcome.message) + "; " +
               howToRaise + " or the environment variable " + variable;
    };
    switch (outcome.status) {
        case Vorn::IsolatedOutcome::Status::Succeeded:
            payload = std::move(outcome.payload);
            return true;
        case Vorn::IsolatedOutcome::Status::Failed:
            reason = outcome.message.find(names.input) != std::string::npos
                         ? outcome.message
                         : names.reading + " of " + names.input + " failed: " + outcome.message;
            return false;
        case Vorn::IsolatedOutcome::Status::Crashed:
            reason = "The " + names.reader + " crashed on " + names.input + " (" + outcome.message + ")";
            if (names.recorded != nullptr && !names.recorded->empty()) {
                reason += " after the reader recorded: " + *names.recorded;
            }
            return false;
        case Vorn::IsolatedOutcome::Status::TimedOut:
            reason = "The " + names.reading + " of " + names.input + " took too long: " + outcome.message;
            return false;
        case Vorn::IsolatedOutcome::Status::OutOfCpuTime:
            reason = beyond("a reading that needs more CPU time can be given it with "
                            "ImportOperations.set_cpu_time_limit(seconds)",
                            kCpuVariable);
            return false;
        case Vorn::IsolatedOutcome::Status::Stalled:
            reason = beyond("a longer stall can be allowed with ImportOperations.set_stall_time_limit(seconds)",
                            kStallVariable);
            return false;
        case Vorn::IsolatedOutcome::Status::NotStarted:
            break;
    }
    reason = "Cannot start the " + names.reading + " of " + names.input + ": " + outcome.message;
    return false;
}

namespace {

// Keeps the first failure sent to the messenger.
class FailureRecorder : public Message_Printer {
public:
    mutable std::string first;

protected:
    void send(const TCollection_AsciiString& text, const Message_Gravity gravity) const override {
        if (gravity >= Message_Alarm && first.empty()) {
            first = text.ToCString();
        }
    }
};

}  // namespace

IsolatedRead::SilentMessenger::SilentMessenger()
    : myMessenger(Message::DefaultMessenger()), myRecorder(new FailureRecorder()) {
    if (!myMessenger.IsNull()) {
        mySaved = myMessenger->Printers();
        myMessenger->ChangePrinters().Clear();
        myMessenger->AddPrinter(myRecorder);
    }
}

IsolatedRead::SilentMessenger::~SilentMessenger() {
    if (!myMessenger.IsNull()) {
        myMessenger->ChangePrinters() = mySaved;
    }
}

std::string IsolatedRead::SilentMessenger::FirstFailure() const {
    return static_cast<const FailureRecorder*>(myRecorder.get())->first;
}

void IsolatedRead::PayloadWriter::Count(std::uint64_t n) {
    for (int i = 0; i < 8; ++i) {
        myData.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
    }
}

void IsolatedRead::PayloadWriter::Text(const std::string& text) {
    Count(text.size());
    myData.append(text);
}

void IsolatedRead::PayloadWriter::Shape(const TopoDS_Shape& shape) {
    std::ostringstream out(std::ios::out | std::ios::binary);
    BinTools::Write(shape, out, true, true, BinTools_FormatVersion_CURRENT);
    Text(out.str());
}

bool IsolatedRead::PayloadReader::Count(std::uint64_t& n) {
    if (myData.size() - myPos < 8) {
        return false;
    }
    n = 0;
    for (int i = 0; i < 8; ++i) {
        n |= static_cast<std::uint64_t>(static_cast<unsigned char>(myData[myPos + i])) << (8 * i);
    }
    myPos += 8;
    return true;
}

bool IsolatedRead::PayloadReader::Text(std::string& text) {
    std::uint64_t n = 0;
    if (!Count(n) || n > myData.size() - myPos) {
        return false;
    }
    text.assign(myData, myPos, static_cast<std::size_t>(n));
    myPos += static_cast<std::size_t>(n);
    return true;
}

bool IsolatedRead::PayloadReader::Shape(TopoDS_Shape& shape) {
    std::string bytes;
    if (!Text(bytes)) {
        return false;
    }
    std::istringstream in(bytes, std::ios::in | std::ios::binary);
    // BinTools::Read, asking Ctrl-C as it goes: a large import's shape takes
    // seconds to read back, and what an interruption leaves half read is
    // never made into a shape.
    Handle(Vorn::InterruptionProgress) progress = new Vorn::InterruptionProgress();
    BinTools_ShapeSet set;
    set.SetWithTriangles(Standard_True);
    set.Read(in, progress->Start());
    progress->ThrowIfInterrupted();
    set.ReadSubs(shape, in, set.NbShapes());
    return !shape.IsNull();
}
