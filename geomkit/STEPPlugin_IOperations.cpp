#include "geomkit/STEPPlugin_IOperations.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <BinTools.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Interface_InterfaceModel.hxx>
#include <Interface_Static.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <OSD_File.hxx>
#include <OSD_Path.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <StepBasic_Product.hxx>
#include <StepBasic_ProductDefinition.hxx>
#include <StepBasic_ProductDefinitionFormation.hxx>
#include <StepRepr_PropertyDefinition.hxx>
#include <StepRepr_Representation.hxx>
#include <StepRepr_RepresentationRelationship.hxx>
#include <StepShape_ManifoldSolidBrep.hxx>
#include <StepShape_ShellBasedSurfaceModel.hxx>
#include <StepRepr_RepresentationItem.hxx>
#include <StepShape_ShapeDefinitionRepresentation.hxx>
#include <StepData_StepModel.hxx>
#include <STEPControl_Controller.hxx>
#include <STEPControl_Reader.hxx>
#include <STEPControl_Writer.hxx>
#include <TColStd_SequenceOfAsciiString.hxx>
#include <TDF_Label.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDF_Tool.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <TransferBRep.hxx>
#include <Transfer_TransientProcess.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <XSControl_TransferReader.hxx>
#include <XSControl_WorkSession.hxx>

#include "core/Process/InterruptionProgress.h"
#include "core/Process/IsolatedCall.h"

#include "geomkit/IsolatedRead.h"

#include "geomkit/GEOM_ResultCheck.h"
#include "geomkit/STEPPlugin_Drivers.h"
#include "geomkit/STEPPlugin_FileWriter.h"
#include "geomkit/STEPPlugin_ResultCheck.h"

const Standard_GUID& STEPPlugin_AssemblyImportDriver::GetID() {
    static const Standard_GUID id("3E1A7F42-0C5B-4E1D-9B6A-5D2C8F1A0B71");
    return id;
}

const Standard_GUID& STEPPlugin_ExportDriver::GetID() {
    static const Standard_GUID id("3E1A7F42-0C5B-4E1D-9B6A-5D2C8F1A0B72");
    return id;
}

namespace {

// Silences Open CASCADE's default messenger (the translators' banners and
// statistics) for the lifetime of the guard, and keeps the translators'
// unit settings as they were before.
class TranslatorGuard {
public:
    TranslatorGuard() {
        STEPControl_Controller::Init();
        myCascadeUnit = Interface_Static::CVal("xstep.cascade.unit");
        myWriteUnit = Interface_Static::CVal("write.step.unit");
    }
    ~TranslatorGuard() {
        if (!myCascadeUnit.IsEmpty()) {
            Interface_Static::SetCVal("xstep.cascade.unit", myCascadeUnit.ToCString());
        }
        if (!myWriteUnit.IsEmpty()) {
            Interface_Static::SetCVal("write.step.unit", myWriteUnit.ToCString());
        }
    }
    TranslatorGuard(const TranslatorGuard&) = delete;
    TranslatorGuard& operator=(const TranslatorGuard&) = delete;

    // The first failure the translator's messages told (see SilentMessenger).
    std::string FirstFailure() const { return mySilence.FirstFailure(); }

private:
    IsolatedRead::SilentMessenger mySilence;
    TCollection_AsciiString myCascadeUnit;
    TCollection_AsciiString myWriteUnit;
};

const char* UnitName(int unit) {
    switch (unit) {
        case STEPPlugin_IOperations::LengthUnit_Meter: return "M";
        case STEPPlugin_IOperations::LengthUnit_Millimeter: return "MM";
        case STEPPlugin_IOperations::LengthUnit_Centimeter: return "CM";
        case STEPPlugin_IOperations::LengthUnit_Micrometer: return "UM";
        case STEPPlugin_IOperations::LengthUnit_Inch: return "INCH";
        case STEPPlugin_IOperations::LengthUnit_Foot: return "FT";
        case STEPPlugin_IOperations::LengthUnit_Kilometer: return "KM";
        default: return nullptr;
    }
}

// The length of one unit in millimetres.
double UnitScale(int unit) {
    switch (unit) {
        case STEPPlugin_IOperations::LengthUnit_Meter: return 1000.0;
        case STEPPlugin_IOperations::LengthUnit_Centimeter: return 10.0;
        case STEPPlugin_IOperations::LengthUnit_Micrometer: return 0.001;
        case STEPPlugin_IOperations::LengthUnit_Inch: return 25.4;
        case STEPPlugin_IOperations::LengthUnit_Foot: return 304.8;
        case STEPPlugin_IOperations::LengthUnit_Kilometer: return 1.0e6;
        default: return 1.0;
    }
}

// The cascade unit that keeps a file's own length unit, from the unit names
// the reader reports ("MILLIMETRE", "METRE", "INCH", ...).
const char* CascadeUnitFor(const TCollection_AsciiString& fileUnit) {
    TCollection_AsciiString u = fileUnit;
    u.UpperCase();
    if (u.Search("MILLI") > 0 || u == "MM") return "MM";
    if (u.Search("CENTI") > 0 || u == "CM") return "CM";
    if (u.Search("MICRO") > 0 || u == "UM") return "UM";
    if (u.Search("KILO") > 0 || u == "KM") return "KM";
    if (u.Search("INCH") > 0) return "INCH";
    if (u.Search("FOOT") > 0 || u.Search("FEET") > 0 || u == "FT") return "FT";
    if (u.Search("METRE") > 0 || u.Search("METER") > 0 || u == "M") return "M";
    return nullptr;
}

// The name of a translator status, for error codes.
const char* StatusName(IFSelect_ReturnStatus status) {
    switch (status) {
        case IFSelect_RetVoid: return "IFSelect_RetVoid";
        case IFSelect_RetDone: return "IFSelect_RetDone";
        case IFSelect_RetError: return "IFSelect_RetError";
        case IFSelect_RetFail: return "IFSelect_RetFail";
        case IFSelect_RetStop: return "IFSelect_RetStop";
    }
    return "unknown";
}

std::string ToUtf8(const TCollection_ExtendedString& text) {
    const int size = text.LengthOfCString();
    std::string out(static_cast<size_t>(size) + 1, '\0');
    Standard_PCharacter buffer = &out[0];
    const int written = text.ToUTF8CString(buffer);
    out.resize(static_cast<size_t>(written > 0 ? written : 0));
    // The conversion may count the terminating NUL.
    while (!out.empty() && out.back() == '\0') {
        out.pop_back();
    }
    return out;
}

std::string LabelName(const TDF_Label& label) {
    Handle(TDataStd_Name) name;
    if (label.FindAttribute(TDataStd_Name::GetID(), name)) {
        return ToUtf8(name->Get());
    }
    return std::string();
}

}  // namespace

STEPPlugin_IOperations::STEPPlugin_IOperations(GEOM_Engine* engine) : GEOM_IOperations(engine) {}
STEPPlugin_IOperations::~STEPPlugin_IOperations() = default;

Handle(GEOM_Object) STEPPlugin_IOperations::_copyShape(const TopoDS_Shape& theShape) {
    if (GetEngine() == nullptr) {
        SetErrorCode("The STEP operations have no geometry engine");
        return Handle(GEOM_Object)();
    }
    return Run([&]() -> Handle(GEOM_Object) { return MakeObject(theShape); });
}

const char* STEPPlugin_IOperations::NothingToWrite(const TopoDS_Shape& theShape) {
    if (theShape.IsNull()) return "the object holds no shape, there is nothing to write";
    if (!TopExp_Explorer(theShape, TopAbs_VERTEX).More()) {
        return "the shape is empty (it holds not even a vertex), there is nothing to write";
    }
    return nullptr;
}

void STEPPlugin_IOperations::ExportSTEP(const Handle(GEOM_Object)& theOriginal,
                                        const TCollection_AsciiString& theFileName, int theUnit) {
    SetErrorCode(KO);
    // What an export interrupted before left behind goes now, before this
    // one builds its own.
    Vorn::Interruption::FreeLeftovers();
    TopoDS_Shape shape;
    if (!GetShapeOf(theOriginal, shape, "object to export")) {
        return;
    }
    // Open CASCADE's writer writes a file without a shape for an empty
    // compound, which no import takes back.
    if (const char* nothing = NothingToWrite(shape)) {
        SetErrorCode(TCollection_AsciiString("Cannot write STEP file ") + theFileName + ": " + nothing);
        return;
    }
    const char* unit = UnitName(theUnit);
    if (unit == nullptr) {
        SetErrorCode(TCollection_AsciiString("Unknown length unit ") + TCollection_AsciiString(theUnit));
        return;
    }
    if (theFileName.IsEmpty()) {
        SetErrorCode("Empty file name");
        return;
    }
    Run([&] {
        TranslatorGuard guard;
        Interface_Static::SetCVal("xstep.cascade.unit", "MM");
        Interface_Static::SetCVal("write.step.unit", unit);
        STEPControl_Writer writer;
        // The translation of a large shape takes seconds: Ctrl-C is asked
        // about as it goes, by the progress indicator and by the model.
        Handle(Vorn::InterruptionProgress) progress = new Vorn::InterruptionProgress();
        Handle(StepData_StepModel) model = STEPPlugin_FileWriter::AskingModel(writer.Model(), progress->Poll());
        writer.WS()->SetModel(model);
        model->SetLocalLengthUnit(1.0);
        model->SetWriteLengthUnit(UnitScale(theUnit));
        try {
            // Without the graph of the whole model that the translation
            // builds at its end when asked to (a second on a large shape,
            // asking no one): the file writer does not read it.
            const IFSelect_ReturnStatus transferred =
                writer.Transfer(shape, STEPControl_AsIs, Standard_False, progress->Start());
            progress->ThrowIfInterrupted();
            if (transferred != IFSelect_RetDone) {
                SetErrorCode(TCollection_AsciiString("STEP translation of the shape failed (status ") +
                             StatusName(transferred) + ")");
                return;
            }
            // Writing a large file takes seconds too, and Open CASCADE's
            // writer asks no one: the same steps here ask between entities
            // and between blocks of the file (geomkit/STEPPlugin_FileWriter.h).
            std::string why;
            if (!STEPPlugin_FileWriter::Write(writer.WS(), theFileName.ToCString(), why)) {
                SetErrorCode(TCollection_AsciiString("Cannot write STEP file ") + theFileName + " (" + why.c_str() +
                             ")");
                return;
            }
        } catch (const Vorn::Interrupted&) {
            // Freeing the translated model takes a third of a second and
            // more on a large shape: it is freed once the interruption has
            // reached the caller.
            Vorn::Interruption::LeaveBehind(std::make_shared<Handle(XSControl_WorkSession)>(writer.WS()));
            throw;
        }
        SetErrorCode(OK);
    });
}

namespace {

// ---------------------------------------------------------------------------
using IsolatedRead::PayloadReader;
using IsolatedRead::PayloadWriter;

// ---------------------------------------------------------------------------
// Translation in a child process (core/Process/IsolatedCall.h). A crash of
// the translator, an endless loop in shape healing or runaway memory ends
// only the child; the caller gets a failure naming the file and the reason.
//
// Its limits are those of every isolated reading (geomkit/IsolatedRead.h).
std::string PathText(const TCollection_AsciiString& path) { return std::string(path.ToCString()); }

// Reads the file and runs `work` on it in a child, refusing a file with a
// number that is not finite; the child hands what its reader recorded and
// the shape over as parts (`onPart` reads them back here while the child
// goes on; `record` is where it keeps the reader's record, which a crash
// reports). True with the child's answer in `payload`; false with the
// reason, naming the file, in `reason`.
bool TranslateInChild(const TCollection_AsciiString& path, const Vorn::IsolatedCall::PartWork& work,
                      const Vorn::IsolatedCall::PartReceived& onPart, const std::string& record,
                      std::string& payload, std::string& reason) {
    const std::string file = PathText(path);
    std::string text;
    {
        // Why the file cannot be opened is the system's reason: no such
        // file, permission denied, a folder.
        std::error_code error;
        if (std::filesystem::is_directory(file, error)) {
            reason = "Cannot open STEP file " + file + ": it is a folder";
            return false;
        }
        errno = 0;
        std::ifstream in(file, std::ios::in | std::ios::binary | std::ios::ate);
        const int opened = errno;
        const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
        if (size < 0) {
            reason = "Cannot open STEP file " + file + (opened != 0 ? ": " + std::string(std::strerror(opened)) : "");
            return false;
        }
        text.resize(static_cast<std::size_t>(size));
        in.seekg(0);
        if (!in.read(text.data(), size)) {
            reason = "Cannot read STEP file " + file;
            return false;
        }
    }
    // The text is scanned here while the child translates it; a number that
    // is not finite stops the child, whatever it was doing with the number,
    // and is the reason.
    const auto scan = [&text, &file]() {
        const std::string nonFinite = IsolatedRead::FirstNonFiniteNumber(text, IsolatedRead::Syntax::Step);
        return nonFinite.empty() ? std::string()
                                 : "STEP file " + file + " holds a number that is not finite (" + nonFinite +
                                       "); it is not translated";
    };
    // What every translation sets up once is set up here, so that each
    // child starts from it instead of building it again.
    STEPControl_Controller::Init();
    XCAFApp_Application::GetApplication();

    return IsolatedRead::ReadInChild(work, onPart, text.size(),
                                     {"STEP translator", "STEP translation", file, &record}, payload, reason, scan);
}

// The cascade unit for an import: millimetres, or the file's own length unit.
const char* ImportUnit(STEPControl_Reader& reader, bool millimetres) {
    if (!millimetres) {
        TColStd_SequenceOfAsciiString lengths, angles, solidAngles;
        reader.FileUnits(lengths, angles, solidAngles);
        if (lengths.Length() > 0 && CascadeUnitFor(lengths.First()) != nullptr) {
            return CascadeUnitFor(lengths.First());
        }
    }
    return "MM";
}

// Why a translation with a number that is not finite or too large in its
// result is refused: such numbers overflow every measure taken on the shape.
std::string OutOfRange(const TCollection_AsciiString& path, const std::string& problem) {
    return "STEP file " + PathText(path) + " gives a shape with a number out of range (" + problem +
           "); it is not imported";
}

// ChildKeeps: a translating child ends as soon as it has answered, and its
// memory goes with it. Its reader (with the file's model and the translated
// shapes) and its document are left standing instead of being taken apart
// first, which takes a large file's model a good part of the checks' time
// and would only hold the answer back.

// In the child: the shape checker's verdict on `shape` (the longest of the
// checks), worked out on a thread of its own while the shape is handed over
// and the remaining checks run, which only read the shape too. It starts
// once no number of the shape is out of range. get() gives the verdict, or
// the exception the checker threw.
std::future<std::string> CheckBeside(const TopoDS_Shape& shape) {
    return std::async(std::launch::async, [shape]() { return GEOM_ResultCheck::Invalid(shape); });
}

// The parts a translating child hands over before its answer, each opened
// by its kind: what the reader recorded on the file, sent as soon as it is
// read (before the translator could crash on what it recorded), and the
// translated shape.
enum PartKind : std::uint64_t { RecordPart = 1, ShapePart = 2 };

// In the child: hands `shape` over to the caller as a part of the answer.
bool SendShape(const Vorn::IsolatedCall::Send& send, const TopoDS_Shape& shape,
               const TCollection_AsciiString& path, std::string& reason) {
    PayloadWriter part;
    part.Count(ShapePart);
    part.Shape(shape);
    if (!send(part.Take())) {
        reason = "The STEP translation of " + PathText(path) + " could not hand its shape over";
        return false;
    }
    return true;
}

// In the child: hands over what the reader recorded on the file it has
// read ("" for nothing). A part that cannot be written loses only that.
void SendRecord(const Vorn::IsolatedCall::Send& send, STEPControl_Reader& reader,
                const TCollection_AsciiString& path) {
    const std::string record = STEPPlugin_ResultCheck::ReaderRecord(reader.WS(), PathText(path));
    if (!record.empty()) {
        PayloadWriter part;
        part.Count(RecordPart);
        part.Text(record);
        send(part.Take());
    }
}

// In the caller: reads back the parts a child handed over: the shape (a
// part that is no shape leaves `shape` null) and what the reader recorded.
// Ctrl-C while it reads stops the child and reaches the caller.
Vorn::IsolatedCall::PartReceived ReceiveParts(TopoDS_Shape& shape, std::string& record) {
    return [&shape, &record](const std::string& part) {
        PayloadReader reader(part);
        std::uint64_t kind = 0;
        if (!reader.Count(kind)) {
            return;
        }
        if (kind == RecordPart) {
            reader.Text(record);
            return;
        }
        shape.Nullify();
        try {
            reader.Shape(shape);
        } catch (const Vorn::Interrupted&) {
            shape.Nullify();
            throw;
        } catch (...) {
            shape.Nullify();
        }
    };
}

// In the child: reads the file into the reader. False with the reason,
// naming the file: the file is empty, it is no STEP file (its first word,
// past blanks and comments, is not the header ISO-10303-21), or the
// parser's first error with its line ("Line 36: Incorrect syntax: ...").
bool ReadStepFile(STEPControl_Reader& reader, const TranslatorGuard& guard, const TCollection_AsciiString& path,
                  std::string& reason) {
    if (reader.ReadFile(path.ToCString()) == IFSelect_RetDone) {
        return true;
    }
    std::ifstream in(PathText(path), std::ios::in | std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    std::size_t at = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;  // a UTF-8 byte order mark
    for (;;) {
        at = std::min(text.find_first_not_of(" \t\r\n", at), text.size());
        if (text.compare(at, 2, "/*") != 0) {
            break;
        }
        at = std::min(text.find("*/", at + 2), text.size() - 2) + 2;
    }
    std::string why;
    if (at >= text.size()) {
        why = "the file is empty";
    } else if (text.compare(at, 12, "ISO-10303-21") != 0) {
        why = "it is not a STEP file (it does not begin with the header ISO-10303-21;)";
    } else {
        why = STEPPlugin_ResultCheck::ParserError(guard.FirstFailure());
        why = why.empty() ? "the reader gives no reason" : why;
    }
    reason = "Cannot read STEP file " + PathText(path) + ": " + why;
    return false;
}

// In the child: why a translation gave no shape, after what the caller
// found (`found`: products, solids and surface models lost): what the
// reader and the translator recorded, else that the file declares no shape.
std::string WhyNoShape(STEPControl_Reader& reader, const TCollection_AsciiString& path, const std::string& found) {
    const STEPPlugin_ResultCheck::Recorded recorded =
        STEPPlugin_ResultCheck::Faults(reader.WS(), PathText(path), TopoDS_Shape());
    std::string why = found;
    if (!recorded.lost.empty()) {
        why += (why.empty() ? "" : "; ") + recorded.lost;
    }
    for (const std::string& more : {recorded.repaired, recorded.unused,
                                    STEPPlugin_ResultCheck::TranslatorMessage(reader.WS())}) {
        why = why.empty() ? more : why;
    }
    if (why.empty()) {
        if (const std::string record = STEPPlugin_ResultCheck::ReaderRecord(reader.WS(), PathText(path));
            !record.empty()) {
            why = "the translator gives no reason; the reader recorded: " + record;
        } else {
            why = reader.NbRootsForTransfer() == 0 ? "the file declares no shape" : "the translator gives no reason";
        }
    }
    return "No shape in STEP file " + PathText(path) + ": " + why;
}

// In the child: the whole file as one shape. The shape is handed over as a
// part; the answer is what went wrong (text, "" for a sound translation):
// failures on entities the geometry depends on, declared solids and surface
// models lost or changed, parts the shape checker rejects, and tolerances
// beyond their part's size.
bool TranslateWhole(const TCollection_AsciiString& path, bool millimetres, const Vorn::IsolatedCall::Send& send,
                    std::string& payload, std::string& reason) {
    TranslatorGuard guard;
    STEPControl_Reader& reader = *new STEPControl_Reader();  // left to the child's end: see ChildKeeps
    if (!ReadStepFile(reader, guard, path, reason)) {
        return false;
    }
    SendRecord(send, reader, path);
    Interface_Static::SetCVal("xstep.cascade.unit", ImportUnit(reader, millimetres));
    reader.TransferRoots();
    const TopoDS_Shape shape = reader.OneShape();
    const std::string declared = STEPPlugin_ResultCheck::Declared(reader.WS());
    // Nothing with a vertex (an empty compound left of lost products) is no
    // shape either.
    if (shape.IsNull() || !TopExp_Explorer(shape, TopAbs_VERTEX).More()) {
        reason = WhyNoShape(reader, path, declared);
        return false;
    }
    if (const std::string bad = STEPPlugin_ResultCheck::BadNumber(shape, PathText(path)); !bad.empty()) {
        reason = OutOfRange(path, bad);
        return false;
    }
    std::future<std::string> invalid = CheckBeside(shape);
    if (!SendShape(send, shape, path, reason)) {
        return false;
    }
    const STEPPlugin_ResultCheck::Recorded recorded =
        STEPPlugin_ResultCheck::Faults(reader.WS(), PathText(path), shape);
    std::string problems = recorded.lost;
    const std::string tolerances = GEOM_ResultCheck::Tolerances(shape);
    for (const std::string& more : {declared, invalid.get(), tolerances}) {
        if (!more.empty()) {
            problems += (problems.empty() ? "" : "; ") + more;
        }
    }
    PayloadWriter answer;
    answer.Text(problems);
    answer.Text(recorded.repaired);
    answer.Text(recorded.unused);
    payload = answer.Take();
    return true;
}

// In the child: one entry per product. The shape handed over as a part is
// one compound of the entries' shapes in entry order. Answer: the problems
// (text), the number of entries, for each its name, its path, whether it is
// an assembly and whether it has a shape.
bool TranslateHierarchy(const TCollection_AsciiString& path, bool millimetres, const Vorn::IsolatedCall::Send& send,
                        std::string& payload, std::string& reason) {
    TranslatorGuard guard;
    Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
    Handle(TDocStd_Document) document;
    application->NewDocument("MDTV-XCAF", document);
    STEPCAFControl_Reader& reader = *new STEPCAFControl_Reader();  // left to the child's end: see ChildKeeps
    reader.SetNameMode(true);
    reader.SetColorMode(false);
    reader.SetLayerMode(false);
    reader.SetPropsMode(false);
    reader.SetGDTMode(false);
    reader.SetMatMode(false);
    reader.SetViewMode(false);
    if (!ReadStepFile(reader.ChangeReader(), guard, path, reason)) {
        return false;
    }
    SendRecord(send, reader.ChangeReader(), path);
    Interface_Static::SetCVal("xstep.cascade.unit", ImportUnit(reader.ChangeReader(), millimetres));
    if (!reader.Transfer(document)) {
        reason = WhyNoShape(reader.ChangeReader(), path, std::string());
        return false;
    }
    Handle(XCAFDoc_ShapeTool) shapeTool = XCAFDoc_DocumentTool::ShapeTool(document->Main());
    TDF_LabelSequence roots;
    shapeTool->GetFreeShapes(roots);

    // The names and identifiers of the file's products. The translator
    // also makes labels for the items of a product's shape (named after
    // the items, "SOLID" and the like); those are part of their product
    // and are not reported.
    std::set<std::string> productNames;
    Handle(StepData_StepModel) model = reader.ChangeReader().StepModel();
    if (!model.IsNull()) {
        for (int i = 1; i <= model->NbEntities(); ++i) {
            Handle(StepBasic_Product) product = Handle(StepBasic_Product)::DownCast(model->Value(i));
            if (product.IsNull()) {
                continue;
            }
            if (!product->Name().IsNull()) {
                productNames.insert(product->Name()->ToCString());
            }
            if (!product->Id().IsNull()) {
                productNames.insert(product->Id()->ToCString());
            }
        }
    }

    // Depth first from each root; each product is reported once, where
    // it is first met.
    struct Entry {
        TDF_Label label;
        std::string name;
        std::string path;
        bool isAssembly = false;
    };
    std::vector<Entry> entries;
    std::set<std::string> seen;
    struct Pending {
        TDF_Label label;
        std::string parentPath;
        int parentEntry;
    };
    std::vector<Pending> stack;
    for (int i = roots.Length(); i >= 1; --i) {
        stack.push_back({roots.Value(i), std::string(), -1});
    }
    while (!stack.empty()) {
        Pending current = stack.back();
        stack.pop_back();
        TDF_Label label = current.label;
        if (XCAFDoc_ShapeTool::IsReference(label)) {
            TDF_Label referred;
            if (!XCAFDoc_ShapeTool::GetReferredShape(label, referred)) {
                continue;
            }
            label = referred;
        }
        TCollection_AsciiString entry;
        TDF_Tool::Entry(label, entry);
        if (!seen.insert(entry.ToCString()).second) {
            continue;
        }
        const std::string name = LabelName(label);
        const bool isProduct =
            productNames.empty() || productNames.count(name) > 0 || current.parentEntry < 0;
        std::string entryPath = current.parentPath;
        int index = current.parentEntry;
        if (isProduct) {
            entryPath = entryPath.empty() ? name : entryPath + "/" + name;
            index = static_cast<int>(entries.size());
            entries.push_back({label, name, entryPath, false});
            if (current.parentEntry >= 0) {
                entries[current.parentEntry].isAssembly = true;
            }
        }
        if (XCAFDoc_ShapeTool::IsAssembly(label)) {
            TDF_LabelSequence components;
            XCAFDoc_ShapeTool::GetComponents(label, components, false);
            for (int i = components.Length(); i >= 1; --i) {
                stack.push_back({components.Value(i), entryPath, index});
            }
        }
    }

    std::string problems;
    auto addProblem = [&](const std::string& problem) {
        problems += (problems.empty() ? "" : "; ") + problem;
    };
    const std::string declared = STEPPlugin_ResultCheck::Declared(reader.ChangeReader().WS());
    if (!declared.empty()) {
        addProblem(declared);
    }
    if (entries.size() > static_cast<size_t>(STEPPlugin_IOperations::MaxHierarchyEntries)) {
        entries.resize(STEPPlugin_IOperations::MaxHierarchyEntries);
        addProblem("only the first " + std::to_string(STEPPlugin_IOperations::MaxHierarchyEntries) +
                   " products were imported");
    }
    PayloadWriter answer;
    BRep_Builder builder;
    TopoDS_Compound shapes;
    builder.MakeCompound(shapes);
    std::string withoutShape;
    // Which products the file declares empty: read only when a product came
    // back without a vertex.
    std::optional<std::set<std::string>> emptyProducts;
    std::vector<bool> hasShape;
    bool anyVertex = false;
    for (const Entry& e : entries) {
        const TopoDS_Shape shape = XCAFDoc_ShapeTool::GetShape(e.label);
        const bool withVertex = !shape.IsNull() && TopExp_Explorer(shape, TopAbs_VERTEX).More();
        anyVertex = anyVertex || withVertex;
        if (const std::string bad = STEPPlugin_ResultCheck::BadNumber(shape, PathText(path)); !bad.empty()) {
            reason = OutOfRange(path, bad);
            return false;
        }
        hasShape.push_back(!shape.IsNull());
        // An empty compound (a product whose geometry or components were
        // lost) is returned as it came but is no shape either, unless the
        // file declares the product empty.
        if (!withVertex) {
            if (!emptyProducts) emptyProducts = STEPPlugin_ResultCheck::EmptyProducts(reader.ChangeReader().WS());
            if (emptyProducts->count(e.name) == 0) {
                withoutShape += (withoutShape.empty() ? "'" : ", '") + e.name + "'";
            }
        }
        if (!shape.IsNull()) {
            builder.Add(shapes, shape);
        }
    }
    if (!withoutShape.empty()) {
        addProblem("products without a shape: " + withoutShape);
    }
    if (!anyVertex) {
        reason = WhyNoShape(reader.ChangeReader(), path, problems);
        return false;
    }
    std::future<std::string> invalid = CheckBeside(shapes);
    if (!SendShape(send, shapes, path, reason)) {
        return false;
    }
    const STEPPlugin_ResultCheck::Recorded recorded =
        STEPPlugin_ResultCheck::Faults(reader.ChangeReader().WS(), PathText(path), shapes, true);
    if (!recorded.lost.empty()) {
        problems = recorded.lost + (problems.empty() ? "" : "; " + problems);
    }
    // Tolerances, product by product, named after the product; an assembly
    // holds nothing but its components, each judged as a product of its own.
    std::size_t widened = 0;
    std::string firstWidened;
    for (const Entry& e : entries) {
        if (e.isAssembly) {
            continue;
        }
        if (const std::string loose = GEOM_ResultCheck::Tolerances(XCAFDoc_ShapeTool::GetShape(e.label));
            !loose.empty()) {
            if (++widened == 1) {
                firstWidened = "product '" + e.name + "': " + loose;
            }
        }
    }
    if (const std::string rejected = invalid.get(); !rejected.empty()) {
        addProblem(rejected);
    }
    if (widened > 0) {
        addProblem(widened == 1 ? firstWidened
                                : std::to_string(widened) + " products with widened tolerances, first " + firstWidened);
    }
    answer.Text(problems);
    answer.Text(recorded.repaired);
    answer.Text(recorded.unused);
    answer.Count(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        answer.Text(entries[i].name);
        answer.Text(entries[i].path);
        answer.Count((entries[i].isAssembly ? 1 : 0) | (hasShape[i] ? 2 : 0));
    }
    payload = answer.Take();
    return true;  // the document stays open: see ChildKeeps
}

// In the caller: the warning of a whole import whose reader repaired
// `repairs` and could not read `unused`, what no geometry depends on ("" for
// none).
std::string Repaired(const TCollection_AsciiString& path, const std::string& repairs, const std::string& unused) {
    if (repairs.empty() && unused.empty()) {
        return std::string();
    }
    return "STEP file " + PathText(path) + " imported whole; " +
           (repairs.empty() ? unused : "the reader repaired " + repairs + (unused.empty() ? "" : "; " + unused));
}

}  // namespace

Handle(TColStd_HSequenceOfTransient) STEPPlugin_IOperations::ImportSTEP(
    Handle(GEOM_Object)& theResult, const TCollection_AsciiString& theFileName, bool theIsMillimetres,
    bool theIsCreateAssemblies) {
    SetErrorCode(KO);
    myRepairs.clear();
    theResult.Nullify();
    Handle(TColStd_HSequenceOfTransient) objects = new TColStd_HSequenceOfTransient();
    if (GetEngine() == nullptr) {
        SetErrorCode("The STEP operations have no geometry engine");
        return objects;
    }
    return Run(objects, [&]() -> Handle(TColStd_HSequenceOfTransient) {
        std::string payload, reason, record;
        TopoDS_Shape shape;
        const bool translated = TranslateInChild(
            theFileName,
            [&](const Vorn::IsolatedCall::Send& send, std::string& answer, std::string& why) {
                return TranslateWhole(theFileName, theIsMillimetres, send, answer, why);
            },
            ReceiveParts(shape, record), record, payload, reason);
        std::string problems, repairs, unused;
        PayloadReader answer(payload);
        if (!translated) {
            shape.Nullify();
        } else if (!answer.Text(problems) || !answer.Text(repairs) || !answer.Text(unused) || shape.IsNull()) {
            shape.Nullify();
            reason = "The STEP translation of " + PathText(theFileName) + " gave an unreadable answer";
        }
        if (shape.IsNull()) {
            SetErrorCode(reason.c_str());
            return objects;
        }
        theResult = MakeObject(shape);
        if (theResult.IsNull()) {
            return objects;
        }
        objects->Append(theResult);
        if (theIsCreateAssemblies && shape.ShapeType() == TopAbs_COMPOUND) {
            for (TopoDS_Iterator it(shape); it.More(); it.Next()) {
                Handle(GEOM_Object) part = MakeObject(it.Value());
                if (!part.IsNull()) {
                    objects->Append(part);
                }
            }
        }
        if (problems.empty()) {
            // The shape checker accepted every part in the child.
            for (int i = 1; i <= objects->Length(); ++i) {
                Handle(GEOM_Object)::DownCast(objects->Value(i))->SetValueChecked();
            }
            SetErrorCode(OK);
            myRepairs = Repaired(theFileName, repairs, unused);
        } else {
            SetErrorCode(("STEP file " + PathText(theFileName) + " imported in part: " + problems).c_str());
        }
        return objects;
    });
}

unsigned short STEPPlugin_IOperations::ImportSTEPByHierarchy(
    const TCollection_AsciiString& theFileName, bool* theIsAssembly,
    Handle(TColStd_HSequenceOfTransient)& theObjects, std::vector<std::string>& theNames,
    std::vector<std::string>& theTexts, bool theIsMillimetres) {
    SetErrorCode(KO);
    myRepairs.clear();
    if (theObjects.IsNull()) {
        theObjects = new TColStd_HSequenceOfTransient();
    }
    if (GetEngine() == nullptr) {
        SetErrorCode("The STEP operations have no geometry engine");
        return 0;
    }
    return Run(static_cast<unsigned short>(0), [&]() -> unsigned short {
        std::string payload, reason, record;
        TopoDS_Shape shapes;
        if (!TranslateInChild(
                theFileName,
                [&](const Vorn::IsolatedCall::Send& send, std::string& answer, std::string& why) {
                    return TranslateHierarchy(theFileName, theIsMillimetres, send, answer, why);
                },
                ReceiveParts(shapes, record), record, payload, reason)) {
            SetErrorCode(reason.c_str());
            return 0;
        }
        // The whole answer is read before anything reaches the caller's lists.
        PayloadReader answer(payload);
        std::string problems, repairs, unused;
        std::uint64_t count = 0;
        struct Entry {
            std::string name, path;
            std::uint64_t flags = 0;
        };
        std::vector<Entry> entries;
        bool whole = answer.Text(problems) && answer.Text(repairs) && answer.Text(unused) && answer.Count(count) &&
                     count <= static_cast<std::uint64_t>(MaxHierarchyEntries);
        for (std::uint64_t i = 0; whole && i < count; ++i) {
            Entry e;
            whole = answer.Text(e.name) && answer.Text(e.path) && answer.Count(e.flags);
            entries.push_back(std::move(e));
        }
        whole = whole && !shapes.IsNull();
        std::vector<TopoDS_Shape> pieces;
        for (TopoDS_Iterator it(shapes); whole && it.More(); it.Next()) {
            pieces.push_back(it.Value());
        }
        std::size_t withShape = 0;
        for (const Entry& e : entries) {
            withShape += (e.flags & 2) != 0 ? 1 : 0;
        }
        if (!whole || withShape != pieces.size()) {
            SetErrorCode(("The STEP translation of " + PathText(theFileName) + " gave an unreadable answer").c_str());
            return 0;
        }
        if (entries.empty()) {
            SetErrorCode(("No product in STEP file " + PathText(theFileName)).c_str());
            return 0;
        }
        unsigned short n = 0;
        std::size_t piece = 0;
        const int firstNew = theObjects->Length() + 1;
        for (const Entry& e : entries) {
            Handle(GEOM_Object) object;
            if ((e.flags & 2) != 0) {
                object = MakeObject(pieces[piece++]);
                if (!object.IsNull()) {
                    object->SetName(e.name.c_str());
                }
            }
            theObjects->Append(object);
            theNames.push_back(e.name);
            theTexts.push_back(e.path);
            if (theIsAssembly != nullptr) {
                theIsAssembly[n] = (e.flags & 1) != 0;
            }
            ++n;
        }
        if (problems.empty()) {
            // The shape checker accepted every part in the child.
            for (int i = firstNew; i <= theObjects->Length(); ++i) {
                if (Handle(GEOM_Object) object = Handle(GEOM_Object)::DownCast(theObjects->Value(i));
                    !object.IsNull()) {
                    object->SetValueChecked();
                }
            }
            SetErrorCode(OK);
            myRepairs = Repaired(theFileName, repairs, unused);
        } else {
            SetErrorCode(("STEP file " + PathText(theFileName) + " imported in part: " + problems).c_str());
        }
        return n;
    });
}
