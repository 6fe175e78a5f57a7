#include "geomkit/STEPPlugin_FileWriter.h"

#include <cstring>
#include <memory>
#include <streambuf>
#include <vector>

#include <Interface_Check.hxx>
#include <Interface_CheckIterator.hxx>
#include <Interface_EntityIterator.hxx>
#include <StepData_Protocol.hxx>
#include <StepData_StepModel.hxx>
#include <StepData_StepWriter.hxx>
#include <StepData_WriterLib.hxx>
#include <TCollection_HAsciiString.hxx>

#include "core/IOTools/FileTools.h"
#include "core/IOTools/OutputFile.h"
#include "core/Process/Interruption.h"

namespace {

// The first line of every STEP file, which Open CASCADE's writer puts
// before the header section it sends.
constexpr char kFirstLine[] = "ISO-10303-21;\n";

// Passes what the writer prints on to the file in blocks of 64 KiB,
// asking the interruption check before each block; once it says to stop,
// nothing more reaches the file and the stream fails.
class AskingBuffer : public std::streambuf {
public:
    explicit AskingBuffer(Vorn::OutputFile& file) : m_file(file), m_bytes(kSize) {
        setp(m_bytes.data(), m_bytes.data() + m_bytes.size());
    }
    bool Interrupted() const { return m_interrupted; }

protected:
    int_type overflow(int_type ch) override {
        if (!Pass()) return traits_type::eof();
        if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
        *pptr() = traits_type::to_char_type(ch);
        pbump(1);
        return ch;
    }
    // The writer flushes once, at its end: the block goes to the file's
    // own buffer, which the file's close writes out.
    int sync() override { return Pass() ? 0 : -1; }

private:
    static constexpr std::size_t kSize = std::size_t(1) << 16;

    bool Pass() {
        if (!m_interrupted && pptr() > pbase()) {
            m_interrupted = Vorn::Interruption::Requested();
            if (!m_interrupted) m_file.write(pbase(), pptr() - pbase());
        }
        setp(m_bytes.data(), m_bytes.data() + m_bytes.size());
        return !m_interrupted && m_file.good();
    }

    Vorn::OutputFile& m_file;
    std::vector<char> m_bytes;
    bool m_interrupted = false;
};

// The first failure the writer recorded on an entity, "" when it recorded
// none.
std::string FirstFailure(const Interface_CheckIterator& checks) {
    for (checks.Start(); checks.More(); checks.Next()) {
        const Handle(Interface_Check)& check = checks.Value();
        if (check->NbFails() > 0) return check->CFail(1);
    }
    return std::string();
}

class AskingStepModel : public StepData_StepModel {
public:
    AskingStepModel(const Handle(StepData_StepModel)& plain, Vorn::InterruptionPoll& poll) : m_poll(poll) {
        SetProtocol(plain->Protocol());
        SetGTool(plain->GTool());
        for (Interface_EntityIterator header = plain->Header(); header.More(); header.Next()) {
            AddHeaderEntity(header.Value());
        }
    }
    void AddEntity(const Handle(Standard_Transient)& entity) override {
        // The poll reads the clock: not for every entity.
        if ((++m_added & 63u) == 0 && m_poll.Requested()) throw Vorn::Interrupted();
        StepData_StepModel::AddEntity(entity);
    }

private:
    Vorn::InterruptionPoll& m_poll;
    unsigned m_added = 0;
};

}  // namespace

namespace STEPPlugin_FileWriter {

Handle(StepData_StepModel) AskingModel(const Handle(StepData_StepModel)& plain, Vorn::InterruptionPoll& poll) {
    return new AskingStepModel(plain, poll);
}

bool Write(const Handle(XSControl_WorkSession)& session, const std::string& path, std::string& why) {
    Handle(StepData_StepModel) model;
    Handle(StepData_Protocol) protocol;
    if (!session.IsNull()) {
        model = Handle(StepData_StepModel)::DownCast(session->Model());
        protocol = Handle(StepData_Protocol)::DownCast(session->Protocol());
    }
    if (model.IsNull() || protocol.IsNull()) {
        why = "there is no STEP model to write";
        return false;
    }
    Vorn::OutputFile file;
    if (!file.OpenTruncated(path)) {
        why = Vorn::FileTools::ProblemWithoutPath(file.Problem(), path);
        return false;
    }
    // Open CASCADE's StepData_StepWriter::SendModel in its steps, asking
    // between entities: the header section alone (sent so, it leaves out the
    // file's first line, written below), then the data section.
    // The text of a large model takes a tenth of a second and more to free:
    // when the writing is interrupted it is freed once the interruption has
    // reached the caller (Interruption::LeaveBehind).
    const auto writing = std::make_shared<StepData_StepWriter>(model);
    StepData_StepWriter& writer = *writing;
    bool printed = false;
    try {
        Vorn::InterruptionPoll poll;
        writer.SendModel(protocol, Standard_True);
        writer.SendData();
        StepData_WriterLib library(protocol);
        const int entities = model->NbEntities();
        for (int i = 1; i <= entities; ++i) {
            poll.Pass();
            writer.SendEntity(i, library);
        }
        writer.EndSec();
        writer.EndFile();
        // An entity the writer could not send.
        if (const std::string failure = FirstFailure(writer.CheckList()); !failure.empty()) {
            why = "the writer could not write the model: " + failure;
            return false;
        }
        Vorn::Interruption::ThrowIfRequested();
        AskingBuffer buffer(file);
        std::ostream out(&buffer);
        out.write(kFirstLine, sizeof(kFirstLine) - 1);
        printed = writer.Print(out) && out.flush().good();
        if (buffer.Interrupted()) throw Vorn::Interrupted();
    } catch (const Vorn::Interrupted&) {
        Vorn::Interruption::LeaveBehind(writing);
        throw;
    }
    if (!file.close() || !printed) {
        why = file.Problem().empty() ? std::string("the file could not be written")
                                     : Vorn::FileTools::ProblemWithoutPath(file.Problem(), path);
        return false;
    }
    return true;
}

}  // namespace STEPPlugin_FileWriter
