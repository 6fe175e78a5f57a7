#include "geomkit/STEPPlugin_IOperations.h"

#include <cstdio>
#include <set>

#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Static.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <OSD_File.hxx>
#include <OSD_Path.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <StepBasic_Product.hxx>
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
#include <TopoDS_Iterator.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include "geomkit/STEPPlugin_Drivers.h"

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
    TranslatorGuard() : myMessenger(Message::DefaultMessenger()) {
        if (!myMessenger.IsNull()) {
            mySaved = myMessenger->Printers();
            myMessenger->ChangePrinters().Clear();
        }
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
        if (!myMessenger.IsNull()) {
            myMessenger->ChangePrinters() = mySaved;
        }
    }
    TranslatorGuard(const TranslatorGuard&) = delete;
    TranslatorGuard& operator=(const TranslatorGuard&) = delete;

private:
    Handle(Message_Messenger) myMessenger;
    Message_SequenceOfPrinters mySaved;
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

bool FileExists(const TCollection_AsciiString& path) {
    FILE* f = std::fopen(path.ToCString(), "rb");
    if (f == nullptr) {
        return false;
    }
    std::fclose(f);
    return true;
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

void STEPPlugin_IOperations::ExportSTEP(const Handle(GEOM_Object)& theOriginal,
                                        const TCollection_AsciiString& theFileName, int theUnit) {
    SetErrorCode(KO);
    TopoDS_Shape shape;
    if (!GetShapeOf(theOriginal, shape, "object to export")) {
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
        writer.Model()->SetLocalLengthUnit(1.0);
        writer.Model()->SetWriteLengthUnit(UnitScale(theUnit));
        const IFSelect_ReturnStatus transferred = writer.Transfer(shape, STEPControl_AsIs);
        if (transferred != IFSelect_RetDone) {
            SetErrorCode(TCollection_AsciiString("STEP translation of the shape failed (status ") +
                         StatusName(transferred) + ")");
            return;
        }
        const IFSelect_ReturnStatus written = writer.Write(theFileName.ToCString());
        if (written != IFSelect_RetDone) {
            SetErrorCode(TCollection_AsciiString("Cannot write STEP file ") + theFileName +
                         " (writer status " + StatusName(written) + ")");
            return;
        }
        SetErrorCode(OK);
    });
}

Handle(TColStd_HSequenceOfTransient) STEPPlugin_IOperations::ImportSTEP(
    Handle(GEOM_Object)& theResult, const TCollection_AsciiString& theFileName, bool theIsMillimetres,
    bool theIsCreateAssemblies) {
    SetErrorCode(KO);
    theResult.Nullify();
    Handle(TColStd_HSequenceOfTransient) objects = new TColStd_HSequenceOfTransient();
    if (GetEngine() == nullptr) {
        SetErrorCode("The STEP operations have no geometry engine");
        return objects;
    }
    if (!FileExists(theFileName)) {
        SetErrorCode(TCollection_AsciiString("Cannot open STEP file ") + theFileName);
        return objects;
    }
    return Run(objects, [&]() -> Handle(TColStd_HSequenceOfTransient) {
        TranslatorGuard guard;
        STEPControl_Reader reader;
        if (reader.ReadFile(theFileName.ToCString()) != IFSelect_RetDone) {
            SetErrorCode(TCollection_AsciiString("Cannot read STEP file ") + theFileName);
            return objects;
        }
        const char* cascadeUnit = "MM";
        if (!theIsMillimetres) {
            TColStd_SequenceOfAsciiString lengths, angles, solidAngles;
            reader.FileUnits(lengths, angles, solidAngles);
            if (lengths.Length() > 0 && CascadeUnitFor(lengths.First()) != nullptr) {
                cascadeUnit = CascadeUnitFor(lengths.First());
            }
        }
        Interface_Static::SetCVal("xstep.cascade.unit", cascadeUnit);
        reader.TransferRoots();
        const TopoDS_Shape shape = reader.OneShape();
        if (shape.IsNull()) {
            SetErrorCode(TCollection_AsciiString("No shape in STEP file ") + theFileName);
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
        SetErrorCode(OK);
        return objects;
    });
}

unsigned short STEPPlugin_IOperations::ImportSTEPByHierarchy(
    const TCollection_AsciiString& theFileName, bool* theIsAssembly,
    Handle(TColStd_HSequenceOfTransient)& theObjects, std::vector<std::string>& theNames,
    std::vector<std::string>& theTexts, bool theIsMillimetres) {
    SetErrorCode(KO);
    if (theObjects.IsNull()) {
        theObjects = new TColStd_HSequenceOfTransient();
    }
    if (GetEngine() == nullptr) {
        SetErrorCode("The STEP operations have no geometry engine");
        return 0;
    }
    if (!FileExists(theFileName)) {
        SetErrorCode(TCollection_AsciiString("Cannot open STEP file ") + theFileName);
        return 0;
    }
    unsigned short count = 0;
    Handle(XCAFApp_Application) application;
    Handle(TDocStd_Document) document;
    Run([&] {
        TranslatorGuard guard;
        application = XCAFApp_Application::GetApplication();
        application->NewDocument("MDTV-XCAF", document);
        STEPCAFControl_Reader reader;
        reader.SetNameMode(true);
        reader.SetColorMode(false);
        reader.SetLayerMode(false);
        reader.SetPropsMode(false);
        reader.SetGDTMode(false);
        reader.SetMatMode(false);
        reader.SetViewMode(false);
        if (reader.ReadFile(theFileName.ToCString()) != IFSelect_RetDone) {
            SetErrorCode(TCollection_AsciiString("Cannot read STEP file ") + theFileName);
            application->Close(document);
            return;
        }
        const char* cascadeUnit = "MM";
        if (!theIsMillimetres) {
            TColStd_SequenceOfAsciiString lengths, angles, solidAngles;
            reader.ChangeReader().FileUnits(lengths, angles, solidAngles);
            if (lengths.Length() > 0 && CascadeUnitFor(lengths.First()) != nullptr) {
                cascadeUnit = CascadeUnitFor(lengths.First());
            }
        }
        Interface_Static::SetCVal("xstep.cascade.unit", cascadeUnit);
        if (!reader.Transfer(document)) {
            SetErrorCode(TCollection_AsciiString("STEP translation failed for ") + theFileName);
            application->Close(document);
            return;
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
            const bool isProduct = productNames.empty() || productNames.count(name) > 0 ||
                                   current.parentEntry < 0;
            std::string path = current.parentPath;
            int index = current.parentEntry;
            if (isProduct) {
                path = path.empty() ? name : path + "/" + name;
                index = static_cast<int>(entries.size());
                entries.push_back({label, name, path, false});
                if (current.parentEntry >= 0) {
                    entries[current.parentEntry].isAssembly = true;
                }
            }
            if (XCAFDoc_ShapeTool::IsAssembly(label)) {
                TDF_LabelSequence components;
                XCAFDoc_ShapeTool::GetComponents(label, components, false);
                for (int i = components.Length(); i >= 1; --i) {
                    stack.push_back({components.Value(i), path, index});
                }
            }
        }

        const bool truncated = entries.size() > static_cast<size_t>(MaxHierarchyEntries);
        if (truncated) {
            entries.resize(MaxHierarchyEntries);
        }
        for (const Entry& e : entries) {
            Handle(GEOM_Object) object = MakeObject(XCAFDoc_ShapeTool::GetShape(e.label));
            if (!object.IsNull()) {
                object->SetName(e.name.c_str());
            }
            theObjects->Append(object);
            theNames.push_back(e.name);
            theTexts.push_back(e.path);
            if (theIsAssembly != nullptr) {
                theIsAssembly[count] = e.isAssembly;
            }
            ++count;
        }
        application->Close(document);
        if (truncated) {
            SetErrorCode(TCollection_AsciiString("Only the first ") +
                         TCollection_AsciiString(MaxHierarchyEntries) + " products were imported");
        } else {
            SetErrorCode(OK);
        }
    });
    // An exception can leave the document open; a failure to close it
    // changes nothing for the caller.
    try {
        if (!application.IsNull() && !document.IsNull() && document->IsOpened()) {
            application->Close(document);
        }
    } catch (...) {
    }
    return count;
}
