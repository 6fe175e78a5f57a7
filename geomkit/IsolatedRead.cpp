#include "geomkit/IsolatedRead.h"

#include <sstream>

#include <BinTools.hxx>
#include <Message.hxx>

namespace {

double theTimeLimitOverride = 0.0;

}  // namespace

double IsolatedRead::TimeLimit(std::uintmax_t inputBytes) {
    if (theTimeLimitOverride > 0.0) {
        return theTimeLimitOverride;
    }
    return 10.0 + 15.0 * static_cast<double>(inputBytes) / (1024.0 * 1024.0);
}

std::size_t IsolatedRead::MemoryLimit(std::uintmax_t inputBytes) {
    const std::uintmax_t allowance = (std::uintmax_t(2) << 30) + 64 * inputBytes;
    return static_cast<std::size_t>(Vorn::IsolatedCall::AddressSpaceInUse() + allowance);
}

void IsolatedRead::SetTimeLimitOverride(double seconds) {
    theTimeLimitOverride = seconds > 0.0 ? seconds : 0.0;
}

bool IsolatedRead::ReadInChild(const Vorn::IsolatedCall::Work& work, std::uintmax_t inputBytes,
                               const Names& names, std::string& payload, std::string& reason) {
    const Vorn::IsolatedOutcome outcome =
        Vorn::IsolatedCall::Run(work, TimeLimit(inputBytes), MemoryLimit(inputBytes));
    switch (outcome.status) {
        case Vorn::IsolatedOutcome::Status::Succeeded:
            payload = outcome.payload;
            return true;
        case Vorn::IsolatedOutcome::Status::Failed:
            reason = outcome.message.find(names.input) != std::string::npos
                         ? outcome.message
                         : names.reading + " of " + names.input + " failed: " + outcome.message;
            return false;
        case Vorn::IsolatedOutcome::Status::Crashed:
            reason = "The " + names.reader + " crashed on " + names.input + " (" + outcome.message + ")";
            return false;
        case Vorn::IsolatedOutcome::Status::TimedOut:
            reason = "The " + names.reading + " of " + names.input + " took too long: " + outcome.message;
            return false;
        case Vorn::IsolatedOutcome::Status::NotStarted:
            break;
    }
    reason = "Cannot start the " + names.reading + " of " + names.input + ": " + outcome.message;
    return false;
}

IsolatedRead::SilentMessenger::SilentMessenger() : myMessenger(Message::DefaultMessenger()) {
    if (!myMessenger.IsNull()) {
        mySaved = myMessenger->Printers();
        myMessenger->ChangePrinters().Clear();
    }
}

IsolatedRead::SilentMessenger::~SilentMessenger() {
    if (!myMessenger.IsNull()) {
        myMessenger->ChangePrinters() = mySaved;
    }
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
    BinTools::Read(shape, in);
    return !shape.IsNull();
}
