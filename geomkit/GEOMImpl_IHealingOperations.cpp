/*
 * Implements healing operations on shape objects. These cover a configurable shape-processing
 * pipeline, face and wire repairs (suppression, contour closing, inner-wire removal, hole
 * filling), sewing, merging of solids, edge division, collinear edge fusion, free-boundary
 * extraction, orientation reversal and tolerance limiting. Most methods set KO, run their work
 * inside Run, read the input through GetShapeOf, check arguments, build a new shape with Open
 * CASCADE algorithms and return it through MakeObject. Sub-shapes are named by 1-based indices
 * into TopExp::MapShapes. The operator table in Operators backs both the checks in ShapeProcess
 * and the defaults the parameter getters report.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <BOPAlgo_CellsBuilder.hxx>
#include <BRepAdaptor_Curve.hxx>
#include <BRepAlgoAPI_Splitter.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepOffsetAPI_MakeFilling.hxx>
#include <BRepTools.hxx>
#include <BRepTools_ReShape.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Message_Messenger.hxx>
#include <Precision.hxx>
#include <Resource_Manager.hxx>
#include <ShapeAnalysis_FreeBounds.hxx>
#include <ShapeFix_ShapeTolerance.hxx>
#include <ShapeFix_Wire.hxx>
#include <ShapeProcess.hxx>
#include <ShapeProcess_OperLibrary.hxx>
#include <ShapeProcess_ShapeContext.hxx>
#include <TCollection_AsciiString.hxx>
#include <TCollection_ExtendedString.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Lin.hxx>

// After the Open CASCADE headers: the kit's OK macro would clash with
// members named OK in some of them.
#include "geomkit/GEOMImpl_CopyDriver.h"
#include "geomkit/GEOMImpl_IHealingOperations.h"
#include "geomkit/GEOMImpl_PrimTools.h"

namespace {

// The shape-processing operators this kit offers, with their parameters and
// default values. Parameter names are written "Operator.Parameter".
struct OperatorInfo {
    // The operator name as written in the operation sequence.
    const char* name;
    // Pairs of parameter suffix and default value text; the getters prefix each suffix with the
    // operator name.
    std::vector<std::pair<const char*, const char*>> parameters;
};

const std::vector<OperatorInfo>& Operators() {
    // The table is built once, on first use. Values stay texts because they go into the resource
    // manager unchanged. DirectFaces takes no parameters.
    static const std::vector<OperatorInfo> operators = {
        {"FixShape",
         {{"Tolerance3d", "1e-7"}, {"MaxTolerance3d", "1"}, {"MinTolerance3d", "1e-7"}}},
        {"FixFaceSize", {{"Tolerance", "0.05"}}},
        {"DropSmallEdges", {{"Tolerance3d", "0.05"}}},
        {"DropSmallSolids",
         {{"WidthFactorThreshold", "1e-3"}, {"VolumeThreshold", "1e-3"}, {"MergeSolids", "1"}}},
        {"SameParameter", {{"Force", "0"}, {"Tolerance3d", "1e-7"}}},
        {"SplitAngle", {{"Angle", "1.5707963"}, {"MaxTolerance", "1"}}},
        {"SplitClosedFaces", {{"NbSplitPoints", "1"}, {"CloseTolerance", "1e-7"}}},
        {"SplitContinuity",
         {{"Tolerance3d", "1e-7"}, {"SurfaceContinuity", "C1"}, {"CurveContinuity", "C1"}}},
        {"BSplineRestriction",
         {{"SurfaceMode", "1"},
          {"Curve3dMode", "1"},
          {"Curve2dMode", "1"},
          {"Tolerance3d", "0.01"},
          {"Tolerance2d", "1e-5"},
          {"RequiredDegree", "9"},
          {"RequiredNbSegments", "20"},
          {"Continuity3d", "C1"},
          {"Continuity2d", "C0"}}},
        {"ToBezier", {{"SurfaceMode", "1"}, {"Curve3dMode", "1"}, {"Curve2dMode", "1"}}},
        {"DirectFaces", {}},
    };
    return operators;
}

// Exact, case-sensitive linear search; returns nullptr for unknown names.
const OperatorInfo* FindOperator(const std::string& name) {
    for (const OperatorInfo& info : Operators()) {
        if (name == info.name) {
            return &info;
        }
    }
    return nullptr;
}

std::string ToStd(const TCollection_ExtendedString& text) {
    return TCollection_AsciiString(text, '?').ToCString();
}

// A parameter value as the operators read it: the number its text begins
// with (the resource manager ignores what follows), or none.
bool NumberOfValue(const std::string& value, double& number) {
    const char* begin = value.c_str();
    char* end = nullptr;
    // strtod reads the leading number and leaves end at begin when there is none. "C1" yields no
    // number, while "1e-7x" yields 1e-7.
    number = std::strtod(begin, &end);
    return end != begin;
}

// Sub-shapes with the given IDs (1-based indices in TopExp::MapShapes) of
// the given type; false when an ID does not name one.
bool SubShapesByIds(const TopoDS_Shape& shape, const Handle(TColStd_HArray1OfInteger)& ids,
                    TopAbs_ShapeEnum type, std::vector<TopoDS_Shape>& result) {
    if (ids.IsNull()) {
        // A null array means nothing was chosen and succeeds with an empty result; each caller
        // decides what empty means.
        return true;
    }
    TopTools_IndexedMapOfShape all;
    TopExp::MapShapes(shape, all);
    for (int i = ids->Lower(); i <= ids->Upper(); ++i) {
        const int id = ids->Value(i);
        // Each ID is checked for range and exact type, since the map mixes solids, faces, edges,
        // vertices and every other kind.
        if (id < 1 || id > all.Extent() || all(id).ShapeType() != type) {
            return false;
        }
        result.push_back(all(id));
    }
    return true;
}

using GEOMImpl_PrimTools::Unwrap;

// A face filling a closed wire: planar when the wire is, otherwise a
// filling surface through its edges.
TopoDS_Face FillWire(const TopoDS_Wire& wire) {
    // The second argument asks for a plane only, so non-planar wires fail here and fall through to
    // filling.
    BRepBuilderAPI_MakeFace planar(wire, true);
    if (planar.IsDone()) {
        return planar.Face();
    }
    BRepOffsetAPI_MakeFilling filling;
    for (BRepTools_WireExplorer it(wire); it.More(); it.Next()) {
        // Edges are added as C0 boundary constraints in wire order.
        filling.Add(it.Current(), GeomAbs_C0);
    }
    filling.Build();
    // A failed filling gives a null face, which FillHoles reports.
    return filling.IsDone() ? TopoDS::Face(filling.Shape()) : TopoDS_Face();
}

}  // namespace

// ---------------------------------------------------------------------------
// Shape processing

Handle(GEOM_Object) GEOMImpl_IHealingOperations::ShapeProcess(
    Handle(GEOM_Object) theObject, const Handle(TColStd_HArray1OfExtendedString)& theOperations,
    const Handle(TColStd_HArray1OfExtendedString)& theParams,
    const Handle(TColStd_HArray1OfExtendedString)& theValues) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape shape;
        if (!GetShapeOf(theObject, shape, "object")) {
            return {};
        }
        if (theOperations.IsNull() || theOperations->Length() == 0) {
            SetErrorCode("ShapeProcess: no operators given");
            return {};
        }
        // A null array counts as zero, so parameters and values may both be absent.
        const int nbParams = theParams.IsNull() ? 0 : theParams->Length();
        const int nbValues = theValues.IsNull() ? 0 : theValues->Length();
        if (nbParams != nbValues) {
            SetErrorCode("ShapeProcess: parameters and values differ in number");
            return {};
        }
        // The values are texts, but the operators read most of them as numbers.
        for (int i = 0; i < nbValues; ++i) {
            double number = 0.0;
            // Values whose text starts with a number (strtod also reads "inf" and "nan") go
            // through PRIM_REQUIRE_FINITE. Texts such as "C1" skip the check.
            if (NumberOfValue(ToStd(theValues->Value(theValues->Lower() + i)), number)) {
                PRIM_REQUIRE_FINITE(number);
            }
        }
        TCollection_AsciiString sequence;
        // Every operator is checked before any processing starts. Names are joined with single
        // spaces, e.g. "FixShape DropSmallEdges".
        for (int i = theOperations->Lower(); i <= theOperations->Upper(); ++i) {
            const std::string name = ToStd(theOperations->Value(i));
            if (FindOperator(name) == nullptr) {
                SetErrorCode(TCollection_AsciiString("ShapeProcess: unknown operator ") +
                             name.c_str());
                return {};
            }
            if (!sequence.IsEmpty()) {
                sequence += " ";
            }
            sequence += name.c_str();
        }
        ShapeProcess_OperLibrary::Init();
        // The operators read their parameters from a resource manager; each
        // call gets a fresh one of its own (no resource file exists under
        // that name) filled in memory, and a messenger without printers so
        // that nothing reaches standard output.
        static int callCount = 0;
        // The counter gives each call its own resource name, "VornShapeProcess1", then
        // "VornShapeProcess2", and so on.
        const TCollection_AsciiString resourceName =
            TCollection_AsciiString("VornShapeProcess") + TCollection_AsciiString(++callCount);
        Handle(ShapeProcess_ShapeContext) context =
            new ShapeProcess_ShapeContext(shape, resourceName.ToCString());
        Handle(Message_Messenger) quiet = new Message_Messenger;
        quiet->ChangePrinters().Clear();
        context->SetMessenger(quiet);
        context->SetTraceLevel(0);
        Handle(Resource_Manager) resources = context->ResourceManager();
        if (resources.IsNull()) {
            SetErrorCode("ShapeProcess: no parameter store available");
            return {};
        }
        // The sequence is stored under the "ShapeProcess" scope that Perform is given below.
        resources->SetResource("ShapeProcess.exec.op", sequence.ToCString());
        for (int i = 0; i < nbParams; ++i) {
            const std::string param = ToStd(theParams->Value(theParams->Lower() + i));
            const std::string value = ToStd(theValues->Value(theValues->Lower() + i));
            // Parameter names are stored under the same scope without checking them against the
            // table; "FixShape.Tolerance3d" becomes "ShapeProcess.FixShape.Tolerance3d".
            resources->SetResource(("ShapeProcess." + param).c_str(), value.c_str());
        }
        ShapeProcess::Perform(context, "ShapeProcess");
        TopoDS_Shape result = context->Result();
        // A null result is refused. Any non-null result is wrapped as a new object, even when
        // processing changed nothing.
        if (result.IsNull()) {
            SetErrorCode("ShapeProcess: processing gave no shape");
            return {};
        }
        return MakeObject(result);
    });
}

void GEOMImpl_IHealingOperations::GetShapeProcessParameters(std::list<std::string>& theOperations,
                                                            std::list<std::string>& theParams,
                                                            std::list<std::string>& theValues) {
    // The lists are cleared, so they end up holding only the defaults.
    theOperations.clear();
    theParams.clear();
    theValues.clear();
    // The default sequence: fix the shape, then drop small edges and
    // re-establish same-parameter edges.
    for (const char* name : {"FixShape", "FixFaceSize", "DropSmallEdges", "SameParameter"}) {
        theOperations.push_back(name);
        std::list<std::string> params, values;
        // Parameters are appended operator by operator, so the i-th entry of theParams pairs with
        // the i-th of theValues.
        GetOperatorParameters(name, params, values);
        // splice moves the list nodes across without copying the strings.
        theParams.splice(theParams.end(), params);
        theValues.splice(theValues.end(), values);
    }
    SetErrorCode(OK);
}

bool GEOMImpl_IHealingOperations::GetOperatorParameters(const std::string& theOperation,
                                                        std::list<std::string>& theParams,
                                                        std::list<std::string>& theValues) {
    // The outputs are cleared even when the operator turns out to be unknown.
    theParams.clear();
    theValues.clear();
    const OperatorInfo* info = FindOperator(theOperation);
    if (info == nullptr) {
        SetErrorCode("GetOperatorParameters: unknown operator");
        return false;
    }
    for (const auto& parameter : info->parameters) {
        // For example, "FixFaceSize" yields "FixFaceSize.Tolerance" with value "0.05".
        theParams.push_back(theOperation + "." + parameter.first);
        theValues.push_back(parameter.second);
    }
    SetErrorCode(OK);
    return true;
}

// ---------------------------------------------------------------------------
// Faces and wires

Handle(GEOM_Object) GEOMImpl_IHealingOperations::SuppressFaces(
    Handle(GEOM_Object) theObject, const Handle(TColStd_HArray1OfInteger)& theFaces) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape shape;
        if (!GetShapeOf(theObject, shape, "object")) {
            return {};
        }
        std::vector<TopoDS_Shape> faces;
        // Unlike CloseContour and RemoveIntWires, a null or empty ID array is refused here rather
        // than meaning "all".
        if (theFaces.IsNull() || theFaces->Length() == 0 ||
            !SubShapesByIds(shape, theFaces, TopAbs_FACE, faces)) {
            SetErrorCode("SuppressFaces: the face IDs are empty or do not name faces");
            return {};
        }
        // ReShape records every removal first and applies them in a single pass over the shape.
        Handle(BRepTools_ReShape) reshape = new BRepTools_ReShape;
        for (const TopoDS_Shape& face : faces) {
            reshape->Remove(face);
        }
        TopoDS_Shape result = reshape->Apply(shape);
        // A solid that lost faces is no longer closed: hand back its shell.
        if (result.ShapeType() == TopAbs_SOLID) {
            TopoDS_Iterator it(result);
            if (it.More()) {
                result = it.Value();
            }
        }
        return MakeObject(result);
    });
}

namespace {

// The wire closed by a straight edge from its last free end to its first, or,
// when commonVertex, by moving its last end onto its first when the gap is
// within the tolerance (a negative tolerance: that of the two end vertices).
// Returns why it cannot.
std::string ClosedWire(const TopoDS_Wire& wire, bool commonVertex, double tolerance, TopoDS_Wire& result) {
    TopoDS_Vertex first, last;
    // TopExp::Vertices gives the wire's two end vertices; both must exist.
    TopExp::Vertices(wire, first, last);
    if (first.IsNull() || last.IsNull()) {
        return "CloseContour: a wire has no two free ends";
    }
    // An already closed wire is refused rather than skipped, so one closed wire among the chosen
    // fails the whole call.
    if (first.IsSame(last) || BRep_Tool::IsClosed(wire)) {
        return "CloseContour: a wire is already closed";
    }
    const double gap = BRep_Tool::Pnt(first).Distance(BRep_Tool::Pnt(last));
    if (commonVertex) {
        if (tolerance < 0.0) {
            // With the negative sentinel, end tolerances of 1e-7 and 1e-4 give 1e-4: a gap of 5e-5
            // merges, while a gap of 2e-4 fails.
            tolerance = std::max(BRep_Tool::Tolerance(first), BRep_Tool::Tolerance(last));
        }
        if (gap > tolerance) {
            std::ostringstream why;
            why << "CloseContour: the gap of " << gap << " exceeds the tolerance of " << tolerance
                << " within which the ends may share a vertex";
            return why.str();
        }
        ShapeFix_Wire fix;
        fix.Load(wire);
        fix.ClosedWireMode() = true;
        // The extra Precision::Confusion margin lets a gap equal to the tolerance still connect.
        fix.FixConnected(tolerance + Precision::Confusion());
        result = fix.Wire();
    } else {
        // Coincident ends would make a zero-length edge, so the common-vertex mode is suggested
        // instead.
        if (gap <= Precision::Confusion()) {
            return "CloseContour: the ends of a wire coincide; close it by a common vertex";
        }
        BRepBuilderAPI_MakeWire maker(wire);
        // The closing edge is a straight segment between the existing end vertices.
        maker.Add(BRepBuilderAPI_MakeEdge(last, first).Edge());
        if (!maker.IsDone()) {
            return "CloseContour: the closing edge could not be added";
        }
        result = maker.Wire();
    }
    // The Closed flag is set from the geometric check, and a wire that still is not closed is
    // refused.
    result.Closed(BRep_Tool::IsClosed(result));
    if (!result.Closed()) {
        return "CloseContour: a wire could not be closed";
    }
    return std::string();
}

}  // namespace

Handle(GEOM_Object) GEOMImpl_IHealingOperations::CloseContour(
    Handle(GEOM_Object) theObject, const Handle(TColStd_HArray1OfInteger)& theWires,
    bool isCommonVertex) {
    // The tolerance -1 selects the end vertices' own tolerances.
    return CloseContour(theObject, theWires, isCommonVertex, -1.0);
}

Handle(GEOM_Object) GEOMImpl_IHealingOperations::CloseContour(
    Handle(GEOM_Object) theObject, const Handle(TColStd_HArray1OfInteger)& theWires,
    bool isCommonVertex, double theTolerance) {
    SetErrorCode(KO);
    PRIM_REQUIRE_FINITE(theTolerance);
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape shape;
        if (!GetShapeOf(theObject, shape, "object")) {
            return {};
        }
        std::vector<TopoDS_Shape> wires;
        // A null array leaves wires empty, which means every open wire of the shape.
        if (!SubShapesByIds(shape, theWires, TopAbs_WIRE, wires)) {
            SetErrorCode("CloseContour: the wire IDs do not name wires of the shape");
            return {};
        }
        if (wires.empty()) {
            TopTools_IndexedMapOfShape all;
            // MapShapes lists each wire once, even when several faces share it.
            TopExp::MapShapes(shape, TopAbs_WIRE, all);
            for (int i = 1; i <= all.Extent(); ++i) {
                if (!BRep_Tool::IsClosed(all(i))) {
                    wires.push_back(all(i));
                }
            }
            if (wires.empty()) {
                SetErrorCode("CloseContour: the shape has no open wire");
                return {};
            }
        }
        // Closing changes vertices and edges the input shares: work on a copy.
        BRepBuilderAPI_Copy copier(shape);
        Handle(BRepTools_ReShape) reshape = new BRepTools_ReShape;
        for (const TopoDS_Shape& wire : wires) {
            // ModifiedShape maps an original wire to its copy, so replacements apply to
            // copier.Shape().
            const TopoDS_Wire copied = TopoDS::Wire(copier.ModifiedShape(wire));
            TopoDS_Wire closed;
            // The first wire that cannot be closed aborts the call; no partial result is returned.
            const std::string why = ClosedWire(copied, isCommonVertex, theTolerance, closed);
            if (!why.empty()) {
                SetErrorCode(why.c_str());
                return {};
            }
            // The closed wire takes the copied wire's orientation so that it fits where that wire
            // was used.
            reshape->Replace(copied, closed.Oriented(copied.Orientation()));
        }
        return MakeObject(reshape->Apply(copier.Shape()));
    });
}

Handle(GEOM_Object) GEOMImpl_IHealingOperations::RemoveIntWires(
    Handle(GEOM_Object) theObject, const Handle(TColStd_HArray1OfInteger)& theWires) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape shape;
        if (!GetShapeOf(theObject, shape, "object")) {
            return {};
        }
        std::vector<TopoDS_Shape> chosen;
        if (!SubShapesByIds(shape, theWires, TopAbs_WIRE, chosen)) {
            SetErrorCode("RemoveIntWires: the wire IDs do not name wires");
            return {};
        }
        TopTools_IndexedMapOfShape chosenMap;
        for (const TopoDS_Shape& w : chosen) {
            // The map gives fast Contains lookups and merges repeated IDs.
            chosenMap.Add(w);
        }
        Handle(BRepTools_ReShape) reshape = new BRepTools_ReShape;
        int removed = 0;
        for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
            const TopoDS_Face& face = TopoDS::Face(faces.Current());
            // The outer wire of each face is always kept.
            const TopoDS_Wire outer = BRepTools::OuterWire(face);
            for (TopoDS_Iterator wires(face); wires.More(); wires.Next()) {
                const TopoDS_Shape& w = wires.Value();
                if (w.ShapeType() == TopAbs_WIRE && !w.IsSame(outer) &&
                    (chosenMap.IsEmpty() || chosenMap.Contains(w))) {
                    reshape->Remove(w);
                    ++removed;
                }
            }
        }
        // Every chosen wire must have been found as an inner wire; choosing an outer wire leaves
        // the count short and fails.
        if (!chosenMap.IsEmpty() && removed != chosenMap.Extent()) {
            SetErrorCode("RemoveIntWires: a given wire is not an inner wire of a face");
            return {};
        }
        // When nothing was removed, the unchanged shape is returned as a new object.
        return MakeObject(removed == 0 ? shape : reshape->Apply(shape));
    });
}

Handle(GEOM_Object) GEOMImpl_IHealingOperations::FillHoles(
    Handle(GEOM_Object) theObject, const Handle(TColStd_HArray1OfInteger)& theWires) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape shape;
        if (!GetShapeOf(theObject, shape, "object")) {
            return {};
        }
        // The holes are the closed free boundaries; wire numbers count them
        // from 1 in the order the free-boundary analysis gives.
        ShapeAnalysis_FreeBounds bounds(shape, 1.0e-6, false, true);
        std::vector<TopoDS_Wire> holes;
        for (TopExp_Explorer it(bounds.GetClosedWires(), TopAbs_WIRE); it.More(); it.Next()) {
            holes.push_back(TopoDS::Wire(it.Current()));
        }
        std::vector<TopoDS_Wire> chosen;
        if (theWires.IsNull() || theWires->Length() == 0) {
            chosen = holes;
        } else {
            for (int i = theWires->Lower(); i <= theWires->Upper(); ++i) {
                const int n = theWires->Value(i);
                // With three holes, the valid numbers are 1 to 3; 0 or 4 is refused.
                if (n < 1 || n > static_cast<int>(holes.size())) {
                    SetErrorCode("FillHoles: a hole number is out of range");
                    return {};
                }
                chosen.push_back(holes[n - 1]);
            }
        }
        // This happens when no number was given and the shape has no closed free boundary.
        if (chosen.empty()) {
            SetErrorCode("FillHoles: the shape has no holes");
            return {};
        }
        // The original shape and every patch are sewn together into one result.
        BRepBuilderAPI_Sewing sewing(1.0e-6);
        sewing.Add(shape);
        for (const TopoDS_Wire& hole : chosen) {
            TopoDS_Face face = FillWire(hole);
            if (face.IsNull()) {
                SetErrorCode("FillHoles: a hole could not be filled");
                return {};
            }
            sewing.Add(face);
        }
        sewing.Perform();
        TopoDS_Shape result = Unwrap(sewing.SewedShape());
        if (result.IsNull()) {
            SetErrorCode("FillHoles: the filled shape could not be sewn");
            return {};
        }
        return MakeObject(result);
    });
}

Handle(GEOM_Object) GEOMImpl_IHealingOperations::Sew(std::list<Handle(GEOM_Object)>& theObjects,
                                                     double theTolerance, bool isAllowNonManifold) {
    PRIM_REQUIRE_FINITE(theTolerance);
    SetErrorCode(KO);
    return Run([&]() -> Handle(GEOM_Object) {
        if (theObjects.empty()) {
            SetErrorCode("Sew: no shapes given");
            return {};
        }
        // Written as !(>= 0) so that NaN also fails.
        if (!(theTolerance >= 0)) {
            SetErrorCode("Sew: the tolerance must not be negative");
            return {};
        }
        // The tolerance is raised to at least Precision::Confusion(), so 0 becomes 1e-7.
        BRepBuilderAPI_Sewing sewing(std::max(theTolerance, Precision::Confusion()), true, true,
                                     true, isAllowNonManifold);
        for (const Handle(GEOM_Object)& object : theObjects) {
            TopoDS_Shape shape;
            // Any unreadable object aborts the call before sewing starts.
            if (!GetShapeOf(object, shape, "shape")) {
                return {};
            }
            sewing.Add(shape);
        }
        sewing.Perform();
        TopoDS_Shape result = Unwrap(sewing.SewedShape());
        if (result.IsNull()) {
            SetErrorCode("Sew: sewing failed");
            return {};
        }
        return MakeObject(result);
    });
}

Handle(GEOM_Object) GEOMImpl_IHealingOperations::RemoveInternalFaces(
    std::list<Handle(GEOM_Object)>& theSolids) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(GEOM_Object) {
        TopTools_ListOfShape arguments;
        for (const Handle(GEOM_Object)& object : theSolids) {
            TopoDS_Shape shape;
            if (!GetShapeOf(object, shape, "solid")) {
                return {};
            }
            // Only solids are taken from each argument; shells or faces are ignored, and an
            // argument without solids contributes nothing.
            for (TopExp_Explorer it(shape, TopAbs_SOLID); it.More(); it.Next()) {
                arguments.Append(it.Current());
            }
        }
        if (arguments.IsEmpty()) {
            SetErrorCode("RemoveInternalFaces: no solids given");
            return {};
        }
        // Cells of all solids merged across their shared faces.
        BOPAlgo_CellsBuilder cells;
        cells.SetArguments(arguments);
        cells.SetRunParallel(false);
        cells.Perform();
        if (cells.HasErrors()) {
            SetErrorCode("RemoveInternalFaces: the solids could not be merged");
            return {};
        }
        // All cells get the same material, 1, which lets RemoveInternalBoundaries merge them
        // across the faces they share.
        cells.AddAllToResult(1, false);
        cells.RemoveInternalBoundaries();
        TopoDS_Shape result = Unwrap(cells.Shape());
        if (result.IsNull()) {
            SetErrorCode("RemoveInternalFaces: empty result");
            return {};
        }
        return MakeObject(result);
    });
}

// ---------------------------------------------------------------------------
// Edges

namespace {

// The edge to divide: the object itself when it is an edge and the index is
// not positive, otherwise the edge with that ID.
bool EdgeToDivide(const TopoDS_Shape& shape, int index, TopoDS_Edge& edge) {
    // A non-positive index requires the object itself to be an edge; index 0 on a face fails.
    if (index <= 0) {
        if (shape.ShapeType() != TopAbs_EDGE) {
            return false;
        }
        edge = TopoDS::Edge(shape);
        return true;
    }
    TopTools_IndexedMapOfShape all;
    TopExp::MapShapes(shape, all);
    // Positive indices are checked against the map's size and must name an edge.
    if (index > all.Extent() || all(index).ShapeType() != TopAbs_EDGE) {
        return false;
    }
    edge = TopoDS::Edge(all(index));
    return true;
}

// Splits the shape at vertices lying on its edges (general fuse split).
TopoDS_Shape SplitAt(const TopoDS_Shape& shape, const std::vector<gp_Pnt>& points) {
    TopTools_ListOfShape arguments, tools;
    arguments.Append(shape);
    for (const gp_Pnt& p : points) {
        // Each point becomes a free vertex used as a splitting tool.
        tools.Append(BRepBuilderAPI_MakeVertex(p).Vertex());
    }
    BRepAlgoAPI_Splitter splitter;
    splitter.SetArguments(arguments);
    splitter.SetTools(tools);
    splitter.SetRunParallel(false);
    splitter.Build();
    // Failure gives a null shape, which callers report in their own words.
    if (!splitter.IsDone() || splitter.HasErrors()) {
        return TopoDS_Shape();
    }
    return Unwrap(splitter.Shape());
}

}  // namespace

Handle(GEOM_Object) GEOMImpl_IHealingOperations::DivideEdge(Handle(GEOM_Object) theObject,
                                                            int theIndex, double theValue,
                                                            bool isByParameter) {
    PRIM_REQUIRE_FINITE(theValue);
    SetErrorCode(KO);
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape shape;
        if (!GetShapeOf(theObject, shape, "object")) {
            return {};
        }
        TopoDS_Edge edge;
        if (!EdgeToDivide(shape, theIndex, edge)) {
            SetErrorCode("DivideEdge: the index does not name an edge");
            return {};
        }
        // Strict bounds refuse the edge ends 0 and 1. The negated form also refuses NaN.
        if (!(theValue > 0 && theValue < 1)) {
            SetErrorCode("DivideEdge: the value must lie strictly between 0 and 1");
            return {};
        }
        BRepAdaptor_Curve curve(edge);
        const double f = curve.FirstParameter(), l = curve.LastParameter();
        double u;
        if (isByParameter) {
            // With a parameter range of [2,6] and value 0.25, u = 3.
            u = f + theValue * (l - f);
        } else {
            const double length = GCPnts_AbscissaPoint::Length(curve);
            // For an edge of length 10 and value 0.3, the point lies 3 units of arc length from
            // the start.
            GCPnts_AbscissaPoint abscissa(curve, theValue * length, f);
            if (!abscissa.IsDone()) {
                SetErrorCode("DivideEdge: the length cannot be measured on the edge");
                return {};
            }
            u = abscissa.Parameter();
        }
        // The whole input shape is split at the point, not only the chosen edge.
        TopoDS_Shape result = SplitAt(shape, {curve.Value(u)});
        if (result.IsNull()) {
            SetErrorCode("DivideEdge: the edge could not be divided");
            return {};
        }
        return MakeObject(result);
    });
}

Handle(GEOM_Object) GEOMImpl_IHealingOperations::DivideEdgeByPoint(
    Handle(GEOM_Object) theObject, int theIndex, std::list<Handle(GEOM_Object)>& thePoints) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape shape;
        if (!GetShapeOf(theObject, shape, "object")) {
            return {};
        }
        TopoDS_Edge edge;
        if (!EdgeToDivide(shape, theIndex, edge)) {
            SetErrorCode("DivideEdgeByPoint: the index does not name an edge");
            return {};
        }
        double f, l;
        // f and l receive the edge's parameter range, which bounds the projections below.
        Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, f, l);
        if (curve.IsNull()) {
            SetErrorCode("DivideEdgeByPoint: the edge has no 3D curve");
            return {};
        }
        // Each point is projected onto the edge; projections at the ends are
        // skipped.
        std::vector<gp_Pnt> points;
        for (const Handle(GEOM_Object)& object : thePoints) {
            TopoDS_Shape point;
            if (!GetShapeOf(object, point, "point")) {
                return {};
            }
            if (point.ShapeType() != TopAbs_VERTEX) {
                SetErrorCode("DivideEdgeByPoint: the points must be vertices");
                return {};
            }
            GeomAPI_ProjectPointOnCurve projection(BRep_Tool::Pnt(TopoDS::Vertex(point)), curve, f,
                                                   l);
            if (projection.NbPoints() == 0) {
                SetErrorCode("DivideEdgeByPoint: a point does not project onto the edge");
                return {};
            }
            const double u = projection.LowerDistanceParameter();
            // A projection within PConfusion of either end is skipped; on range [0,1], u = 1 is
            // dropped.
            if (u - f > Precision::PConfusion() && l - u > Precision::PConfusion()) {
                points.push_back(projection.NearestPoint());
            }
        }
        // This is refused when no points were given or all of them project onto the ends.
        if (points.empty()) {
            SetErrorCode("DivideEdgeByPoint: no point lies inside the edge");
            return {};
        }
        TopoDS_Shape result = SplitAt(shape, points);
        if (result.IsNull()) {
            SetErrorCode("DivideEdgeByPoint: the edge could not be divided");
            return {};
        }
        return MakeObject(result);
    });
}

Handle(GEOM_Object) GEOMImpl_IHealingOperations::FuseCollinearEdgesWithinWire(
    Handle(GEOM_Object) theWire, std::list<Handle(GEOM_Object)> theVertices) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape shape;
        if (!GetShapeOf(theWire, shape, "wire")) {
            return {};
        }
        if (shape.ShapeType() != TopAbs_WIRE) {
            SetErrorCode("FuseCollinearEdgesWithinWire: the argument must be a wire");
            return {};
        }
        std::vector<gp_Pnt> keep;
        for (const Handle(GEOM_Object)& object : theVertices) {
            TopoDS_Shape v;
            if (!GetShapeOf(object, v, "vertex")) {
                return {};
            }
            if (v.ShapeType() != TopAbs_VERTEX) {
                SetErrorCode("FuseCollinearEdgesWithinWire: the vertices must be vertices");
                return {};
            }
            keep.push_back(BRep_Tool::Pnt(TopoDS::Vertex(v)));
        }
        // A vertex within Precision::Confusion of a given point is kept, and a run of edges stops
        // there.
        auto kept = [&keep](const gp_Pnt& p) {
            for (const gp_Pnt& k : keep) {
                if (k.Distance(p) <= Precision::Confusion()) {
                    return true;
                }
            }
            return false;
        };
        // Runs of straight edges along one line merge into one edge between
        // the run's ends.
        std::vector<TopoDS_Edge> edges;
        // WireExplorer gives the edges in connection order.
        for (BRepTools_WireExplorer it(TopoDS::Wire(shape)); it.More(); it.Next()) {
            edges.push_back(it.Current());
        }
        auto isLine = [](const TopoDS_Edge& e) {
            return BRepAdaptor_Curve(e).GetType() == GeomAbs_Line;
        };
        auto startOf = [](const TopoDS_Edge& e) {
            // The true flag makes the start and end follow the edge's orientation within the wire.
            return BRep_Tool::Pnt(TopExp::FirstVertex(e, true));
        };
        auto endOf = [](const TopoDS_Edge& e) {
            return BRep_Tool::Pnt(TopExp::LastVertex(e, true));
        };
        BRepBuilderAPI_MakeWire maker;
        size_t i = 0;
        while (i < edges.size()) {
            size_t j = i;
            if (isLine(edges[i])) {
                const gp_Pnt a = startOf(edges[i]);
                const gp_Dir dir(gp_Vec(a, endOf(edges[i])));
                const gp_Lin line(a, dir);
                // A run grows while the next edge is straight, the joining vertex is not kept, the
                // next edge's end lies on the line and it points the same way. For example,
                // (0,0)->(1,0) and (1,0)->(3,0) merge into (0,0)->(3,0), while (3,0)->(3,1) stays
                // separate.
                while (j + 1 < edges.size() && isLine(edges[j + 1]) && !kept(endOf(edges[j])) &&
                       line.Distance(endOf(edges[j + 1])) <= Precision::Confusion() &&
                       gp_Vec(startOf(edges[j + 1]), endOf(edges[j + 1])).Dot(gp_Vec(dir)) > 0) {
                    ++j;
                }
            }
            if (j == i) {
                maker.Add(edges[i]);
            } else {
                maker.Add(BRepBuilderAPI_MakeEdge(TopExp::FirstVertex(edges[i], true),
                                                  TopExp::LastVertex(edges[j], true))
                              .Edge());
            }
            // Scanning resumes after the last edge of the run.
            i = j + 1;
        }
        if (!maker.IsDone()) {
            SetErrorCode("FuseCollinearEdgesWithinWire: the wire could not be rebuilt");
            return {};
        }
        return MakeObject(maker.Wire());
    });
}

// ---------------------------------------------------------------------------
// Free boundaries, orientation, tolerance

bool GEOMImpl_IHealingOperations::GetFreeBoundary(Handle(TColStd_HSequenceOfTransient)& theObjects,
                                                  Handle(TColStd_HSequenceOfTransient)& theClosed,
                                                  Handle(TColStd_HSequenceOfTransient)& theOpen) {
    SetErrorCode(KO);
    // The outputs are created when null and cleared before validation, so any failure leaves them
    // empty.
    if (theClosed.IsNull()) {
        theClosed = new TColStd_HSequenceOfTransient;
    }
    if (theOpen.IsNull()) {
        theOpen = new TColStd_HSequenceOfTransient;
    }
    theClosed->Clear();
    theOpen->Clear();
    return Run([&]() -> bool {
        if (theObjects.IsNull() || theObjects->IsEmpty()) {
            SetErrorCode("GetFreeBoundary: no objects given");
            return false;
        }
        TopoDS_Compound all;
        BRep_Builder builder;
        // All objects are analysed together as one compound.
        builder.MakeCompound(all);
        for (int i = 1; i <= theObjects->Length(); ++i) {
            TopoDS_Shape shape;
            if (!GetShapeOf(Handle(GEOM_Object)::DownCast(theObjects->Value(i)), shape, "object")) {
                return false;
            }
            builder.Add(all, shape);
        }
        ShapeAnalysis_FreeBounds bounds(all, 1.0e-6, false, true);
        // The wires are given back only when every one of them was made.
        TColStd_SequenceOfTransient closed, open;
        for (TopExp_Explorer it(bounds.GetClosedWires(), TopAbs_WIRE); it.More(); it.Next()) {
            closed.Append(MakeObject(it.Current()));
        }
        for (TopExp_Explorer it(bounds.GetOpenWires(), TopAbs_WIRE); it.More(); it.Next()) {
            open.Append(MakeObject(it.Current()));
        }
        // The finished lists are copied into the outputs only now.
        theClosed->Append(closed);
        theOpen->Append(open);
        SetErrorCode(OK);
        return true;
    });
}

Handle(GEOM_Object) GEOMImpl_IHealingOperations::ChangeOrientation(Handle(GEOM_Object) theObject) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape shape;
        if (!GetShapeOf(theObject, shape, "object")) {
            return {};
        }
        // The object itself changes: a new function holds the reversed shape.
        theObject->AddFunction(GEOMImpl_CopyDriver::GetID(), 2, false)->SetValue(shape.Reversed());
        SetErrorCode(OK);
        // The same handle is returned; no new object is made.
        return theObject;
    });
}

Handle(GEOM_Object) GEOMImpl_IHealingOperations::ChangeOrientationCopy(
    Handle(GEOM_Object) theObject) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape shape;
        if (!GetShapeOf(theObject, shape, "object")) {
            return {};
        }
        // Reversed gives the same shape with its orientation flipped, wrapped as a new object.
        return MakeObject(shape.Reversed());
    });
}

Handle(GEOM_Object) GEOMImpl_IHealingOperations::LimitTolerance(Handle(GEOM_Object) theObject,
                                                                double theTolerance,
                                                                TopAbs_ShapeEnum theType) {
    PRIM_REQUIRE_FINITE(theTolerance);
    SetErrorCode(KO);
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape shape;
        if (!GetShapeOf(theObject, shape, "object")) {
            return {};
        }
        // The tolerance must be positive; the negated form also refuses NaN.
        if (!(theTolerance > 0)) {
            SetErrorCode("LimitTolerance: the tolerance must be positive");
            return {};
        }
        // TopAbs_SHAPE covers faces, edges and vertices together.
        if (theType != TopAbs_SHAPE && theType != TopAbs_FACE && theType != TopAbs_EDGE &&
            theType != TopAbs_VERTEX) {
            SetErrorCode("LimitTolerance: the type must be shape, face, edge or vertex");
            return {};
        }
        // Work on a copy: the tolerances live in the shared topology.
        BRepBuilderAPI_Copy copy(shape);
        TopoDS_Shape result = copy.Shape();
        ShapeFix_ShapeTolerance fix;
        // Minimum and maximum are both the given value, so with 1e-3 a vertex at 1e-5 is raised
        // and one at 0.1 is lowered.
        fix.LimitTolerance(result, theTolerance, theTolerance, theType);
        // A result that fails the validity check is refused rather than returned.
        if (!BRepCheck_Analyzer(result).IsValid()) {
            SetErrorCode("LimitTolerance: the shape is not valid with the limited tolerance");
            return {};
        }
        return MakeObject(result);
    });
}
