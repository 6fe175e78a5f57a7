#include "geomkit/GEOMImpl_IInsertOperations.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <STEPControl_Reader.hxx>
#include <TColStd_SequenceOfAsciiString.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>

#include "geomkit/GEOMUtils.h"
#include "geomkit/IsolatedRead.h"
#include "geomkit/STEPPlugin_IOperations.h"

namespace {

enum class Format { Unknown, Step, Brep };

Format FormatOf(const TCollection_AsciiString& name) {
    TCollection_AsciiString f = name;
    f.UpperCase();
    if (f == "STEP" || f == "STP") return Format::Step;
    if (f == "BREP") return Format::Brep;
    return Format::Unknown;
}

bool Readable(const TCollection_AsciiString& path) {
    std::ifstream in(path.ToCString(), std::ios::binary);
    return static_cast<bool>(in);
}

// The first sub-shape the checker rejects, smallest first ("edge 7"), or ""
// when it rejects only the whole.
std::string FirstInvalidPart(const BRepCheck_Analyzer& analyzer, const TopoDS_Shape& shape) {
    static const std::pair<TopAbs_ShapeEnum, const char*> kinds[] = {
        {TopAbs_VERTEX, "vertex"}, {TopAbs_EDGE, "edge"},   {TopAbs_WIRE, "wire"},
        {TopAbs_FACE, "face"},     {TopAbs_SHELL, "shell"}, {TopAbs_SOLID, "solid"}};
    for (const auto& kind : kinds) {
        TopTools_IndexedMapOfShape parts;
        TopExp::MapShapes(shape, kind.first, parts);
        for (int i = 1; i <= parts.Extent(); ++i) {
            if (!parts(i).IsSame(shape) && !analyzer.IsValid(parts(i))) {
                return std::string(kind.second) + " " + std::to_string(i);
            }
        }
    }
    return std::string();
}

// Keeps the BRep reader's complaints while it lives: the reader writes
// them to std::cout directly ("Not a Curve table"), not to a messenger, so
// std::cout writes into a buffer of its own meanwhile (the process's
// standard output itself is not touched). FirstComplaint gives the first
// line written there, else the first failure sent to the messenger.
class QuietReader {
public:
    QuietReader() : myCout(std::cout.rdbuf(myComplaints.rdbuf())) {}
    ~QuietReader() { std::cout.rdbuf(myCout); }
    QuietReader(const QuietReader&) = delete;
    QuietReader& operator=(const QuietReader&) = delete;

    std::string FirstComplaint() const {
        const std::string written = myComplaints.str();
        const std::size_t first = written.find_first_not_of(" \t\r\n");
        if (first == std::string::npos) {
            return mySilence.FirstFailure();
        }
        const std::size_t end = written.find_first_of("\r\n", first);
        return written.substr(first, end == std::string::npos ? std::string::npos : end - first);
    }

private:
    IsolatedRead::SilentMessenger mySilence;
    std::ostringstream myComplaints;
    std::streambuf* myCout;
};

// In the child: reads a shape in BRep format from `text` and checks it (every
// number finite and within bounds, then the shape checker, then every
// tolerance within its part's size). `subject` names
// the text in the reasons ("BREP file /a/b.brep", "the stream"). Answer: the
// shape.
bool ReadBrep(const std::string& text, const std::string& subject, std::string& payload, std::string& reason) {
    TopoDS_Shape shape;
    std::string complaint;
    {
        QuietReader quiet;
        std::istringstream stream(text, std::ios::in | std::ios::binary);
        BRep_Builder builder;
        BRepTools::Read(shape, stream, builder);
        complaint = quiet.FirstComplaint();
    }
    if (shape.IsNull()) {
        reason = "No shape in BRep format in " + subject + ": " +
                 (complaint.empty() ? std::string("the reader gives no reason") : complaint);
        return false;
    }
    std::string problem;
    if (GEOMUtils::FindBadNumber(shape, problem)) {
        reason = "The shape in " + subject + " holds a number that is not finite or too large: " + problem;
        return false;
    }
    BRepCheck_Analyzer analyzer(shape);
    if (!analyzer.IsValid()) {
        const std::string part = FirstInvalidPart(analyzer, shape);
        reason = "The shape in " + subject + " is not valid" + (part.empty() ? std::string() : " (" + part + ")");
        return false;
    }
    // A vertex moved off its edges passes the checker once its tolerance
    // has been widened to cover them.
    if (GEOMUtils::FindToleranceBeyondSize(shape, problem)) {
        reason = "The shape in " + subject + " has " + problem;
        return false;
    }
    IsolatedRead::PayloadWriter answer;
    answer.Shape(shape);
    payload = answer.Take();
    return true;
}

// Reads and checks a BRep text in a child (geomkit/IsolatedRead.h): a
// damaged text that crashes the reader, loops it or makes it allocate without
// end fails with the reason instead. A text with a number that is not finite
// is refused before any reader sees it, as a STEP file is: the reader would
// take it in, and where it uses the number only for its sign (the Y
// direction of a surface's placement) nothing in the shape shows it
// afterwards. An empty text, or one without the format's header, is refused
// before that, saying so; a text the reader reads no shape from fails with
// the reader's first complaint ("Not a Curve table"). `input` is the file's
// path or "the stream". The shape, or a null shape with the reason naming
// the input.
TopoDS_Shape ReadBrepInChild(const std::string& text, const std::string& input, const std::string& subject,
                             std::string& reason) {
    // A text of another kind is told without starting a reader.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        reason = "No shape in BRep format in " + subject + ": it is empty";
        return TopoDS_Shape();
    }
    if (text.find("CASCADE Topology V") == std::string::npos) {
        reason = "No shape in BRep format in " + subject + ": it is not a BRep text (it has no header CASCADE Topology V...)";
        return TopoDS_Shape();
    }
    const std::string nonFinite = IsolatedRead::FirstNonFiniteNumber(text, IsolatedRead::Syntax::Brep);
    if (!nonFinite.empty()) {
        reason = "A number in " + subject + " is not finite (" + nonFinite + "); it is not read";
        return TopoDS_Shape();
    }
    std::string payload;
    if (!IsolatedRead::ReadInChild(
            [&](std::string& answer, std::string& why) { return ReadBrep(text, subject, answer, why); },
            text.size(), {"BREP reader", "BREP reading", input}, payload, reason)) {
        return TopoDS_Shape();
    }
    TopoDS_Shape shape;
    IsolatedRead::PayloadReader answer(payload);
    if (!answer.Shape(shape)) {
        reason = "The BREP reading of " + input + " gave an unreadable answer";
        return TopoDS_Shape();
    }
    return shape;
}

}  // namespace

Handle(GEOM_Object) GEOMImpl_IInsertOperations::MakeCopy(Handle(GEOM_Object) theOriginal) {
    SetErrorCode(KO);
    TopoDS_Shape shape;
    if (!GetShapeOf(theOriginal, shape, "original")) {
        return nullptr;
    }
    return Run([&]() -> Handle(GEOM_Object) {
        BRepBuilderAPI_Copy copy(shape, true, false);
        Handle(GEOM_Object) object = MakeObject(copy.Shape());
        if (!object.IsNull()) {
            // The copy has come the same way as the original.
            object->SetTransformation(theOriginal->GetTransformation());
        }
        return object;
    });
}

Handle(TColStd_HSequenceOfTransient) GEOMImpl_IInsertOperations::Import(const TCollection_AsciiString& theFileName,
                                                                        const TCollection_AsciiString& theFormatType) {
    SetErrorCode(KO);
    IsolatedRead::CheckLimitSettings();  // a bad limit setting fails the call
    Handle(TColStd_HSequenceOfTransient) result = new TColStd_HSequenceOfTransient();
    return Run(result, [&]() -> Handle(TColStd_HSequenceOfTransient) {
        const Format format = FormatOf(theFormatType);
        if (format == Format::Unknown) {
            SetErrorCode(TCollection_AsciiString("Unsupported import format: ") + theFormatType);
            return result;
        }
        if (!Readable(theFileName)) {
            SetErrorCode(TCollection_AsciiString("Cannot open file ") + theFileName);
            return result;
        }
        if (format == Format::Step) {
            STEPPlugin_IOperations step(GetEngine());
            Handle(GEOM_Object) object;
            step.ImportSTEP(object, theFileName, true, false);
            if (object.IsNull()) {
                SetErrorCode(step.GetErrorCode());
                return result;
            }
            result->Append(object);
            // A file read without some of its products keeps that error.
            SetErrorCode(step.IsDone() ? TCollection_AsciiString(OK)
                                       : TCollection_AsciiString(step.GetErrorCode()));
            return result;
        }
        const std::string file = theFileName.ToCString();
        std::ifstream in(file, std::ios::in | std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::error_code error;
        if (!in.is_open() || in.bad() || std::filesystem::is_directory(file, error)) {
            SetErrorCode(TCollection_AsciiString("Cannot read BREP file ") + theFileName);
            return result;
        }
        std::string reason;
        const TopoDS_Shape shape = ReadBrepInChild(text, file, "BREP file " + file, reason);
        if (shape.IsNull()) {
            SetErrorCode(reason.c_str());
            return result;
        }
        Handle(GEOM_Object) object = MakeObject(shape);
        if (!object.IsNull()) {
            result->Append(object);
        }
        return result;
    });
}

TCollection_AsciiString GEOMImpl_IInsertOperations::ReadValue(const TCollection_AsciiString& theFileName,
                                                              const TCollection_AsciiString& theFormatType,
                                                              const TCollection_AsciiString& theParameterName) {
    SetErrorCode(KO);
    return Run([&]() -> TCollection_AsciiString {
        TCollection_AsciiString parameter = theParameterName;
        parameter.UpperCase();
        if (FormatOf(theFormatType) != Format::Step || parameter != "LEN_UNITS") {
            SetErrorCode(TCollection_AsciiString("Unsupported value ") + theParameterName + " for format " +
                         theFormatType);
            return TCollection_AsciiString();
        }
        if (!Readable(theFileName)) {
            SetErrorCode(TCollection_AsciiString("Cannot open file ") + theFileName);
            return TCollection_AsciiString();
        }
        Handle(Message_Messenger) messenger = Message::DefaultMessenger();
        Message_SequenceOfPrinters saved = messenger->Printers();
        messenger->ChangePrinters().Clear();
        STEPControl_Reader reader;
        const IFSelect_ReturnStatus status = reader.ReadFile(theFileName.ToCString());
        TColStd_SequenceOfAsciiString lengths, angles, solidAngles;
        if (status == IFSelect_RetDone) {
            reader.FileUnits(lengths, angles, solidAngles);
        }
        messenger->ChangePrinters() = saved;
        if (status != IFSelect_RetDone) {
            SetErrorCode(TCollection_AsciiString("Cannot read STEP file ") + theFileName);
            return TCollection_AsciiString();
        }
        if (lengths.IsEmpty()) {
            SetErrorCode("The file names no length unit");
            return TCollection_AsciiString();
        }
        TCollection_AsciiString unit = lengths.First();
        unit.UpperCase();
        SetErrorCode(OK);
        return unit;
    });
}

void GEOMImpl_IInsertOperations::Export(Handle(GEOM_Object) theOriginal, const TCollection_AsciiString& theFileName,
                                        const TCollection_AsciiString& theFormatType) {
    SetErrorCode(KO);
    TopoDS_Shape shape;
    if (!GetShapeOf(theOriginal, shape, "object to export")) {
        return;
    }
    Run([&] {
        const Format format = FormatOf(theFormatType);
        if (format == Format::Unknown) {
            SetErrorCode(TCollection_AsciiString("Unsupported export format: ") + theFormatType);
            return;
        }
        if (format == Format::Step) {
            STEPPlugin_IOperations step(GetEngine());
            step.ExportSTEP(theOriginal, theFileName, STEPPlugin_IOperations::LengthUnit_Millimeter);
            SetErrorCode(step.GetErrorCode());
            return;
        }
        if (!BRepTools::Write(shape, theFileName.ToCString())) {
            SetErrorCode(TCollection_AsciiString("Cannot write BREP file ") + theFileName);
            return;
        }
        SetErrorCode(OK);
    });
}

Handle(GEOM_Object) GEOMImpl_IInsertOperations::RestoreShape(std::istringstream& theStream) {
    SetErrorCode(KO);
    IsolatedRead::CheckLimitSettings();  // a bad limit setting fails the call
    return Run([&]() -> Handle(GEOM_Object) {
        const std::string text((std::istreambuf_iterator<char>(theStream)), std::istreambuf_iterator<char>());
        std::string reason;
        const TopoDS_Shape shape = ReadBrepInChild(text, "the stream", "the stream", reason);
        if (shape.IsNull()) {
            SetErrorCode(reason.c_str());
            return nullptr;
        }
        return MakeObject(shape);
    });
}

int GEOMImpl_IInsertOperations::LoadTexture(const TCollection_AsciiString& theTextureFile) {
    SetErrorCode(KO);
    return Run([&]() -> int {
        std::ifstream in(theTextureFile.ToCString());
        if (!in) {
            SetErrorCode(TCollection_AsciiString("Cannot open texture file ") + theTextureFile);
            return 0;
        }
        std::vector<std::string> rows;
        std::string line;
        while (std::getline(in, line)) {
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
                line.pop_back();
            }
            if (line.empty()) {
                continue;
            }
            if (line.find_first_not_of("01") != std::string::npos) {
                SetErrorCode("A texture file holds rows of '0' and '1' only");
                return 0;
            }
            if (!rows.empty() && line.size() != rows.front().size()) {
                SetErrorCode("The rows of the texture file differ in length");
                return 0;
            }
            rows.push_back(line);
        }
        if (rows.empty()) {
            SetErrorCode("The texture file is empty");
            return 0;
        }
        const int width = static_cast<int>(rows.front().size());
        const int height = static_cast<int>(rows.size());
        const int rowBytes = (width + 7) / 8;
        Handle(TColStd_HArray1OfByte) data = new TColStd_HArray1OfByte(1, rowBytes * height);
        data->Init(0);
        for (int r = 0; r < height; ++r) {
            for (int c = 0; c < width; ++c) {
                if (rows[r][c] == '1') {
                    const int index = 1 + r * rowBytes + c / 8;
                    data->SetValue(index, static_cast<Standard_Byte>(data->Value(index) | (0x80 >> (c % 8))));
                }
            }
        }
        return AddTexture(width, height, data);
    });
}

int GEOMImpl_IInsertOperations::AddTexture(int theWidth, int theHeight,
                                           const Handle(TColStd_HArray1OfByte)& theTexture) {
    SetErrorCode(KO);
    if (theWidth <= 0 || theHeight <= 0) {
        SetErrorCode("The texture size must be positive");
        return 0;
    }
    if (theTexture.IsNull()) {
        SetErrorCode("Null texture data");
        return 0;
    }
    const long needed = static_cast<long>((theWidth + 7) / 8) * theHeight;
    if (theTexture->Length() < needed) {
        SetErrorCode("The texture data are shorter than its size requires");
        return 0;
    }
    const int id = myTextures.empty() ? 1 : myTextures.rbegin()->first + 1;
    Texture texture;
    texture.width = theWidth;
    texture.height = theHeight;
    texture.data = new TColStd_HArray1OfByte(theTexture->Array1());
    myTextures[id] = texture;
    SetErrorCode(OK);
    return id;
}

Handle(TColStd_HArray1OfByte) GEOMImpl_IInsertOperations::GetTexture(int theTextureID, int& theWidth,
                                                                     int& theHeight) {
    theWidth = 0;
    theHeight = 0;
    auto it = myTextures.find(theTextureID);
    if (it == myTextures.end()) {
        SetErrorCode("No texture with this ID");
        return nullptr;
    }
    theWidth = it->second.width;
    theHeight = it->second.height;
    SetErrorCode(OK);
    return it->second.data;
}

std::list<int> GEOMImpl_IInsertOperations::GetAllTextures() {
    std::list<int> ids;
    for (const auto& entry : myTextures) {
        ids.push_back(entry.first);
    }
    SetErrorCode(OK);
    return ids;
}
