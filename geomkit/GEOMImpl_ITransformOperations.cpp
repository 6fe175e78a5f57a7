/*
 * Moves, mirrors, scales, rotates, offsets, projects and repositions the shapes of kit objects,
 * and wraps planar shapes onto a cylinder. Most single-result operations read the object's shape,
 * set up a gp_Trsf through a TrsfBuilder, and wrap it with Moved into a ShapeBuilder that Apply
 * runs inside Run. Store then composes the applied transformation with the one already recorded on
 * the object and either makes a new object (copy) or replaces the value of the object itself.
 * Operations that make many copies check the moves with CopiesFit before building a compound of
 * the transformed shapes. CylinderWrap's Prepare must run before Wrap, since Wrap uses the plane,
 * map and cylinder that Prepare sets up.
 */
#include "geomkit/GEOMImpl_ITransformOperations.h"

#include <cmath>
#include <functional>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBndLib.hxx>
#include <BRepLib.hxx>
#include <Bnd_Box.hxx>
#include <BRepLib_FindSurface.hxx>
#include <BRepTools.hxx>
#include <Geom2dConvert.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomProjLib.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Plane.hxx>
#include <ShapeFix_Face.hxx>
#include <TopTools_DataMapOfShapeShape.hxx>
#include <TopoDS_Iterator.hxx>
#include <gp_GTrsf2d.hxx>
#include <gp_Pnt2d.hxx>
#include <gp_Trsf2d.hxx>
#include <vector>
#include <BRepAdaptor_CompCurve.hxx>
#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_GTransform.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepOffsetAPI_MakeOffsetShape.hxx>
#include <BRepOffsetAPI_NormalProjection.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <BRepGProp.hxx>
#include <Precision.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_GTrsf.hxx>
#include <gp_Trsf.hxx>

#include "geomkit/GEOMImpl_PrimTools.h"
#include "geomkit/GEOMUtils.h"

namespace {

// Absolute threshold for zero length, zero offset, zero scale factor and radius;
// ThreePointRotation scales it by the vector lengths, so there it bounds the sine of the angle.
constexpr double kTol = 1e-7;
// Reason reported when a transformation, or a copy's move, would carry some coordinate of the
// shape past the finite range.
constexpr const char kBeyondFinite[] = "The transformed shape would lie beyond finite coordinates";

// Translation-only transformation; the copy operations use it to build the moves they check, and
// RotationSteps uses it for the radial shift.
gp_Trsf Translation(const gp_Vec& vec) {
    gp_Trsf trsf;
    trsf.SetTranslation(vec);
    return trsf;
}

// The true flag makes BRepBuilderAPI_Transform copy the geometry. A null shape on failure is what
// Store reports as "The transformation gave no shape".
TopoDS_Shape Transformed(const TopoDS_Shape& shape, const gp_Trsf& trsf) {
    BRepBuilderAPI_Transform transform(shape, trsf, true);
    return transform.IsDone() ? transform.Shape() : TopoDS_Shape();
}

// An axis from a linear edge: from its first vertex along the edge.
std::string ReadAxis(const Handle(GEOM_Object)& object, gp_Ax1& axis, const char* what) {
    TopoDS_Edge edge;
    // Any reason from ReadEdge is passed on unchanged, already naming `what`.
    std::string why = GEOMImpl_PrimTools::ReadEdge(object, edge, what);
    if (!why.empty()) {
        return why;
    }
    TopoDS_Vertex v1, v2;
    // With the orientation flag set, a reversed edge gives its vertices swapped, so the axis
    // follows the edge's orientation.
    TopExp::Vertices(edge, v1, v2, true);
    if (v1.IsNull() || v2.IsNull()) {
        return std::string(what) + ": the edge has no end vertices";
    }
    const gp_Pnt p1 = BRep_Tool::Pnt(v1), p2 = BRep_Tool::Pnt(v2);
    // Refused before gp_Dir is built, since gp_Dir cannot hold a zero vector.
    if (p1.Distance(p2) < kTol) {
        return std::string(what) + ": the edge has zero length";
    }
    // The axis runs along the chord from the first vertex to the last; for a linear edge that is
    // the edge's own direction.
    axis = gp_Ax1(p1, gp_Dir(gp_Vec(p1, p2)));
    return std::string();
}

// A plane from a planar face (the normal of a reversed face is reversed).
std::string ReadPlane(const Handle(GEOM_Object)& object, gp_Ax2& plane, const char* what) {
    TopoDS_Face face;
    std::string why = GEOMImpl_PrimTools::ReadFace(object, face, what);
    if (!why.empty()) {
        return why;
    }
    BRepAdaptor_Surface surface(face);
    // Any non-plane surface is refused, even one that happens to be flat within tolerance.
    if (surface.GetType() != GeomAbs_Plane) {
        return std::string(what) + ": a planar face is expected";
    }
    const gp_Pln pln = surface.Plane();
    gp_Dir normal = pln.Axis().Direction();
    // The normal follows the face's orientation. For SetMirror only the plane counts, so either
    // sign gives the same mirror.
    if (face.Orientation() == TopAbs_REVERSED) {
        normal.Reverse();
    }
    plane = gp_Ax2(pln.Location(), normal);
    return std::string();
}

// A coordinate system: a null object is the global system.
std::string ReadLCS(const Handle(GEOM_Object)& object, gp_Ax3& axes, const char* what) {
    // A null object stands for the global system. Displacement uses this for the start system and
    // refuses it for the end system.
    if (object.IsNull()) {
        axes = gp_Ax3();
        return std::string();
    }
    TopoDS_Shape shape;
    std::string why = GEOMImpl_PrimTools::ReadShape(object, shape, what);
    if (!why.empty()) {
        return why;
    }
    // AxesOf's reason is prefixed with `what`, so the caller sees which input failed.
    if (!GEOMImpl_PrimTools::AxesOf(shape, axes, why)) {
        return std::string(what) + ": " + why;
    }
    return std::string();
}

gp_Pnt Centre(const TopoDS_Shape& shape) {
    // The exact centre of mass; RadialDirection uses it to decide which way radial copies move
    // away from the axis.
    return GEOMUtils::CentreOfMass(shape, GEOMUtils::MassSource::Exact);
}

// The unit vector from the axis to the point, perpendicular to the axis (X
// perpendicular when the point lies on the axis).
gp_Vec RadialDirection(const gp_Ax1& axis, const gp_Pnt& point) {
    gp_Vec v(axis.Location(), point);
    const gp_Vec d(axis.Direction());
    // Removes the axial part of the vector. Example: axis Z through the origin and point (3, 4, 5)
    // give radial (3, 4, 0), normalised to (0.6, 0.8, 0).
    gp_Vec radial = v - d * v.Dot(d);
    // The point lies on the axis, so there is no radial direction; X, with its axial part removed,
    // is used instead.
    if (radial.Magnitude() < kTol) {
        const gp_Vec x(1, 0, 0);
        radial = x - d * x.Dot(d);
        // The axis itself runs along X, so the projected X vanishes and the projected Y is used.
        if (radial.Magnitude() < kTol) {
            const gp_Vec y(0, 1, 0);
            radial = y - d * y.Dot(d);
        }
    }
    return radial.Normalized();
}


// Computes the transformed shape and the transformation it applied (left as
// the identity when the result is no transformation of the shape), or returns
// why it cannot.
using ShapeBuilder = std::function<std::string(const TopoDS_Shape&, TopoDS_Shape&, gp_GTrsf&)>;
// Sets up a transformation, or returns why it cannot.
using TrsfBuilder = std::function<std::string(gp_Trsf&)>;

// The shape moved by the transformation theMake sets up.
ShapeBuilder Moved(TrsfBuilder theMake) {
    // The builder is moved into the lambda, so the returned ShapeBuilder owns it.
    return [make = std::move(theMake)](const TopoDS_Shape& shape, TopoDS_Shape& result, gp_GTrsf& applied) {
        gp_Trsf trsf;
        std::string why = make(trsf);
        // The finiteness check runs on the set-up transformation before anything is transformed; a
        // failed builder skips it.
        if (why.empty() && !GEOMImpl_PrimTools::StaysFinite(shape, trsf)) {
            why = kBeyondFinite;
        }
        if (why.empty()) {
            result = Transformed(shape, trsf);
            // Recording the move lets Store compose it with the object's earlier transformations;
            // on failure `applied` stays the identity.
            applied = gp_GTrsf(trsf);
        }
        return why;
    };
}

// The translation from the first point to the second.
std::string TwoPointTranslation(const Handle(GEOM_Object)& point1,
                                const Handle(GEOM_Object)& point2, gp_Trsf& trsf) {
    gp_Pnt p1, p2;
    std::string why = GEOMImpl_PrimTools::ReadPoint(point1, p1, "first point");
    // The second point is read only when the first was read, so the reason names the first input
    // that failed.
    if (why.empty()) why = GEOMImpl_PrimTools::ReadPoint(point2, p2, "second point");
    // Moves by the vector from p1 to p2: p1 (1, 1, 0) and p2 (4, 5, 0) give a move of (3, 4, 0).
    if (why.empty()) trsf.SetTranslation(p1, p2);
    return why;
}

// The translation by the vector (its full length).
std::string VectorTranslation(const Handle(GEOM_Object)& vector, gp_Trsf& trsf) {
    gp_Vec v;
    std::string why = GEOMImpl_PrimTools::ReadVector(vector, v, "vector");
    // Unlike TranslateVectorDistance, the vector is not normalised: the move is its whole length.
    if (why.empty()) trsf.SetTranslation(v);
    return why;
}

// The mirror in a plane, an axis or a point read by `read`.
template <typename Element, typename Reader>
TrsfBuilder Mirror(Reader read, const Handle(GEOM_Object)& other, const char* what) {
    // The SetMirror overload follows Element: gp_Pnt gives a point symmetry, gp_Ax1 an axial one,
    // gp_Ax2 a mirror in the plane. The object handle and the label are held by value, so the
    // builder stays usable after Mirror returns.
    return [read, other, what](gp_Trsf& trsf) {
        Element element;
        std::string why = read(other, element, what);
        if (why.empty()) trsf.SetMirror(element);
        return why;
    };
}

}  // namespace

// Checks a set of copy moves before any copy is built: each move's translation must be finite and
// must keep the shape's bounding box finite, and then all moves go together to MovesLoseShape.
bool GEOMImpl_ITransformOperations::CopiesFit(const TopoDS_Shape& shape, const std::vector<gp_Trsf>& moves,
                                              const char* operation) {
    Bnd_Box box;
    BRepBndLib::Add(shape, box);
    std::vector<gp_GTrsf> general;
    general.reserve(moves.size());
    for (const gp_Trsf& move : moves) {
        // The first failing move stops the check with kBeyondFinite; moves after it are not
        // examined.
        if (!GEOMImpl_PrimTools::IsFinite(move.TranslationPart()) || !GEOMImpl_PrimTools::StaysFinite(box, move)) {
            SetErrorCode(kBeyondFinite);
            return false;
        }
        // MovesLoseShape takes general transformations, so each accepted move is converted here.
        general.emplace_back(move);
    }
    const std::string lost = GEOMImpl_PrimTools::MovesLoseShape(shape, general);
    // With nothing lost the moves are accepted; otherwise the answer is whatever RefuseResult
    // gives for the operation.
    return lost.empty() || RefuseResult(operation, lost);
}

bool GEOMImpl_ITransformOperations::MoveKeepsShape(const TopoDS_Shape& shape, const gp_GTrsf& trsf,
                                                   const char* operation) {
    // The same check as CopiesFit, for a single transformation that Store is about to record.
    const std::string lost = GEOMImpl_PrimTools::MoveLosesShape(shape, trsf);
    return lost.empty() || RefuseResult(operation, lost);
}

Handle(GEOM_Object) GEOMImpl_ITransformOperations::Store(const Handle(GEOM_Object)& theObject,
                                                         const TopoDS_Shape& theInput,
                                                         const TopoDS_Shape& theShape, bool theCopy,
                                                         const gp_GTrsf& theApplied,
                                                         const char* theOperation) {
    // A null shape is the sign of a failed transform, a failed general transform or a failed
    // offset.
    if (theShape.IsNull()) {
        SetErrorCode("The transformation gave no shape");
        return Handle(GEOM_Object)();
    }
    // Checks the input shape against the transformation just applied. Offsets and
    // ProjectShapeCopy-style builders leave `applied` as the identity.
    if (!MoveKeepsShape(theInput, theApplied, theOperation)) {
        return Handle(GEOM_Object)();
    }
    // Multiplied puts the earlier transformation first: a recorded translation by (1, 0, 0)
    // followed by a scale of 2 about the origin takes p to 2·(p + (1, 0, 0)).
    const gp_GTrsf total = theApplied.Multiplied(theObject->GetTransformation());
    if (theCopy) {
        // A copy gets the composed transformation and leaves theObject untouched; its error code
        // is whatever MakeObject left.
        Handle(GEOM_Object) copy = MakeObject(theShape);
        if (!copy.IsNull()) {
            copy->SetTransformation(total);
        }
        return copy;
    }
    // In place, the object keeps its identity. The new shape replaces the value of its last
    // function, or its own value when it has no function.
    theObject->SetTransformation(total);
    Handle(GEOM_Function) last = theObject->GetLastFunction();
    if (!last.IsNull()) {
        last->SetValue(theShape);
    } else {
        theObject->SetValue(theShape);
    }
    SetErrorCode(OK);
    return theObject;
}

Handle(GEOM_Object) GEOMImpl_ITransformOperations::Apply(
    const Handle(GEOM_Object)& theObject, bool theCopy,
    const std::function<std::string(const TopoDS_Shape&, TopoDS_Shape&, gp_GTrsf&)>& theBuild,
    const char* operation) {
    // KO is set first, so every early return below reports failure unless a later step sets OK.
    SetErrorCode(KO);
    TopoDS_Shape shape;
    // The shape is read once, outside Run, and the builder sees this copy of it.
    if (!GetShapeOf(theObject, shape, "object")) return Handle(GEOM_Object)();
    return Run(
        Handle(GEOM_Object)(),
        [&]() -> Handle(GEOM_Object) {
            TopoDS_Shape result;
            // A default gp_GTrsf is the identity, which is what builders that apply no
            // transformation hand to Store.
            gp_GTrsf applied;
            PRIM_REFUSE_IF(theBuild(shape, result, applied));
            // The operation name reaches both the refusal messages and MoveKeepsShape.
            return Store(theObject, shape, result, theCopy, applied, operation);
        },
        operation);
}

// ---------------------------------------------------------------------------
// Translations


Handle(GEOM_Object) GEOMImpl_ITransformOperations::TranslateTwoPoints(Handle(GEOM_Object) theObject,
                                                                      Handle(GEOM_Object) thePoint1,
                                                                      Handle(GEOM_Object) thePoint2) {
    // The move replaces the object's shape; the Copy form below differs only in the flag passed to
    // Apply.
    return Apply(theObject, false, Moved([&](gp_Trsf& trsf) {
                     return TwoPointTranslation(thePoint1, thePoint2, trsf);
                 }));
}

Handle(GEOM_Object) GEOMImpl_ITransformOperations::TranslateTwoPointsCopy(Handle(GEOM_Object) theObject,
                                                                          Handle(GEOM_Object) thePoint1,
                                                                          Handle(GEOM_Object) thePoint2) {
    return Apply(theObject, true, Moved([&](gp_Trsf& trsf) {
                     return TwoPointTranslation(thePoint1, thePoint2, trsf);
                 }));
}

Handle(GEOM_Object) GEOMImpl_ITransformOperations::TranslateDXDYDZ(Handle(GEOM_Object) theObject, double theX,
                                                                   double theY, double theZ) {
    PRIM_REQUIRE_FINITE(theX, theY, theZ);
    // The vector components are used as given, not normalised.
    return Apply(theObject, false, Moved([&](gp_Trsf& trsf) {
                     trsf.SetTranslation(gp_Vec(theX, theY, theZ));
                     return std::string();
                 }));
}

Handle(GEOM_Object) GEOMImpl_ITransformOperations::TranslateDXDYDZCopy(Handle(GEOM_Object) theObject, double theX,
                                                                       double theY, double theZ) {
    PRIM_REQUIRE_FINITE(theX, theY, theZ);
    return Apply(theObject, true, Moved([&](gp_Trsf& trsf) {
                     trsf.SetTranslation(gp_Vec(theX, theY, theZ));
                     return std::string();
                 }));
}

Handle(GEOM_Object) GEOMImpl_ITransformOperations::TranslateVector(Handle(GEOM_Object) theObject,
                                                                   Handle(GEOM_Object) theVector) {
    // The vector object is read only inside the builder, so a bad vector fails after the object's
    // shape has been read.
    return Apply(theObject, false,
                 Moved([&](gp_Trsf& trsf) { return VectorTranslation(theVector, trsf); }));
}

Handle(GEOM_Object) GEOMImpl_ITransformOperations::TranslateVectorCopy(Handle(GEOM_Object) theObject,
                                                                       Handle(GEOM_Object) theVector) {
    return Apply(theObject, true,
                 Moved([&](gp_Trsf& trsf) { return VectorTranslation(theVector, trsf); }));
}

Handle(GEOM_Object) GEOMImpl_ITransformOperations::TranslateVectorDistance(Handle(GEOM_Object) theObject,
                                                                           Handle(GEOM_Object) theVector,
                                                                           double theDistance, bool theCopy) {
    PRIM_REQUIRE_FINITE(theDistance);
    // theCopy is passed through, so one method serves both the in-place and the copy forms.
    return Apply(theObject, theCopy, Moved([&](gp_Trsf& trsf) {
                     gp_Vec v;
                     std::string why = GEOMImpl_PrimTools::ReadVector(theVector, v, "vector");
                     if (why.empty()) {
                         // The move is the vector's unit direction times theDistance; a negative
                         // distance moves the shape the other way.
                         trsf.SetTranslation(v.Normalized() * theDistance);
                     }
                     return why;
                 }));
}

Handle(GEOM_Object) GEOMImpl_ITransformOperations::Translate1D(Handle(GEOM_Object) theObject,
                                                               Handle(GEOM_Object) theVector, double theStep,
                                                               int theNbTimes) {
    PRIM_REQUIRE_FINITE(theStep);
    SetErrorCode(KO);
    TopoDS_Shape shape;
    if (!GetShapeOf(theObject, shape, "object")) return Handle(GEOM_Object)();
    return Run([&]() -> Handle(GEOM_Object) {
        // The count is checked inside Run, after the object's shape was read.
        if (theNbTimes < 1) {
            SetErrorCode("The number of copies must be at least 1");
            return Handle(GEOM_Object)();
        }
        // The count is checked against the shape before the direction is read or any move is
        // built.
        PRIM_REFUSE_IF(GEOMImpl_PrimTools::CopiesFit(shape, theNbTimes));
        // Without a vector object the copies step along global X.
        gp_Vec dir(1, 0, 0);
        if (!theVector.IsNull()) {
            PRIM_REFUSE_IF(GEOMImpl_PrimTools::ReadVector(theVector, dir, "vector"));
            dir.Normalize();
        }
        // A translation moves a coordinate farthest at the last copy (or
        // not at all), and a double that holds the farthest landing holds
        // every nearer one: the last copy is enough.
        if (!CopiesFit(shape, {Translation(dir * (theStep * (theNbTimes - 1)))}, "Translate1D")) {
            return Handle(GEOM_Object)();
        }
        std::vector<TopoDS_Shape> copies;
        for (int i = 0; i < theNbTimes; ++i) {
            gp_Trsf trsf;
            // Copy i sits at i × theStep: step 10 with 4 copies places them at 0, 10, 20 and 30,
            // the first at the original place.
            trsf.SetTranslation(dir * (theStep * i));
            copies.push_back(Transformed(shape, trsf));
        }
        // The result is a new object holding the compound of the copies; the input object is not
        // changed.
        return MakeObject(GEOMImpl_PrimTools::CompoundOf(copies));
    });
}

Handle(GEOM_Object) GEOMImpl_ITransformOperations::Translate2D(Handle(GEOM_Object) theObject,
                                                               Handle(GEOM_Object) theVector, double theStep1,
                                                               int theNbTimes1, Handle(GEOM_Object) theVector2,
                                                               double theStep2, int theNbTimes2) {
    // Both step lengths are checked; the counts are checked inside Run.
    PRIM_REQUIRE_FINITE(theStep1, theStep2);
    SetErrorCode(KO);
    TopoDS_Shape shape;
    if (!GetShapeOf(theObject, shape, "object")) return Handle(GEOM_Object)();
    return Run([&]() -> Handle(GEOM_Object) {
        if (theNbTimes1 < 1 || theNbTimes2 < 1) {
            SetErrorCode("The numbers of copies must be at least 1");
            return Handle(GEOM_Object)();
        }
        // The product is formed in double, so two large counts cannot overflow int before the
        // check.
        PRIM_REFUSE_IF(GEOMImpl_PrimTools::CopiesFit(shape, double(theNbTimes1) * theNbTimes2));
        // Default directions are global X for the rows and global Y for the columns.
        gp_Vec dir1(1, 0, 0), dir2(0, 1, 0);
        if (!theVector.IsNull()) {
            PRIM_REFUSE_IF(GEOMImpl_PrimTools::ReadVector(theVector, dir1, "first vector"));
            dir1.Normalize();
        }
        if (!theVector2.IsNull()) {
            PRIM_REFUSE_IF(GEOMImpl_PrimTools::ReadVector(theVector2, dir2, "second vector"));
            dir2.Normalize();
        }
        // Each coordinate lands farthest at a corner of the grid; steps of
        // opposite signs can put that corner at either end of a row.
        const gp_Vec last1 = dir1 * (theStep1 * (theNbTimes1 - 1)), last2 = dir2 * (theStep2 * (theNbTimes2 - 1));
        // The zero move is the shape itself, so these three moves plus the original cover the four
        // corners. Example: step1 5 with 3 copies and step2 -2 with 4 copies give last1 = 10·dir1
        // and last2 = -6·dir2.
        if (!CopiesFit(shape, {Translation(last1), Translation(last2), Translation(last1 + last2)}, "Translate2D")) {
            return Handle(GEOM_Object)();
        }
        std::vector<TopoDS_Shape> copies;
        for (int i = 0; i < theNbTimes1; ++i) {
            for (int j = 0; j < theNbTimes2; ++j) {
                gp_Trsf trsf;
                // Copies are made row by row: all j for i = 0, then all j for i = 1, and so on.
                // That is the order of the compound's children.
                trsf.SetTranslation(dir1 * (theStep1 * i) + dir2 * (theStep2 * j));
                copies.push_back(Transformed(shape, trsf));
            }
        }
        return MakeObject(GEOMImpl_PrimTools::CompoundOf(copies));
    });
}

// ---------------------------------------------------------------------------
// Mirrors

Handle(GEOM_Object) GEOMImpl_ITransformOperations::MirrorPlane(Handle(GEOM_Object) theObject,
                                                               Handle(GEOM_Object) theOther) {
    // The plane comes from a planar face read by ReadPlane.
    return Apply(theObject, false, Moved(Mirror<gp_Ax2>(ReadPlane, theOther, "plane")));
}

Handle(GEOM_Object) GEOMImpl_ITransformOperations::MirrorPlaneCopy(Handle(GEOM_Object) theObject,
                                                                   Handle(GEOM_Object) theOther) {
    return Apply(theObject, true, Moved(Mirror<gp_Ax2>(ReadPlane, theOther, "plane")));
}

Handle(GEOM_Object) GEOMImpl_ITransformOperations::MirrorAxis(Handle(GEOM_Object) theObject,
                                                              Handle(GEOM_Object) theOther) {
    // The axis comes from a linear edge read by ReadAxis, giving a half-turn symmetry about that
    // line.
    return Apply(theObject, false, Moved(Mirror<gp_Ax1>(ReadAxis, theOther, "axis")));
}

Handle(GEOM_Object) GEOMImpl_ITransformOperations::MirrorAxisCopy(Handle(GEOM_Object) theObject,
                                                                  Handle(GEOM_Object) theOther) {
    return Apply(theObject, true, Moved(Mirror<gp_Ax1>(ReadAxis, theOther, "axis")));
}

Handle(GEOM_Object) GEOMImpl_ITransformOperations::MirrorPoint(Handle(GEOM_Object) theObject,
                                                               Handle(GEOM_Object) theOther) {
    // Point symmetry through the point: each point p goes to 2c − p.
    return Apply(theObject, false,
                 Moved(Mirror<gp_Pnt>(GEOMImpl_PrimTools::ReadPoint, theOther, "point")));
}

Handle(GEOM_Object) GEOMImpl_ITransformOperations::MirrorPointCopy(Handle(GEOM_Object) theObject,
                                                                   Handle(GEOM_Object) theOther) {
    return Apply(theObject, true,
                 Moved(Mirror<gp_Pnt>(GEOMImpl_PrimTools::ReadPoint, theOther, "point")));
}

// ---------------------------------------------------------------------------
// Offsets and projections

namespace {
// The one solid a compound holds when it holds nothing else (as the kit's
// fillets, chamfers and booleans of one solid give it), else the shape.
TopoDS_Shape SoleSolid(const TopoDS_Shape& shape) {
    TopoDS_Shape inner = shape;
    // Descends through compounds holding exactly one child. Example: compound{compound{solid}}
    // gives the solid; compound{solid, face} or an empty compound gives the shape unchanged.
    while (inner.ShapeType() == TopAbs_COMPOUND) {
        TopoDS_Iterator it(inner);
        if (!it.More()) {
            return shape;
        }
        const TopoDS_Shape first = it.Value();
        it.Next();
        if (it.More()) {
            return shape;
        }
        inner = first;
    }
    // A single chain that ends in something other than a solid also gives the original shape.
    return inner.ShapeType() == TopAbs_SOLID ? inner : shape;
}

// Open CASCADE offsets the faces of anything but a solid as faces, so the
// offset of a compound holding a solid comes back as a shell; the offset of
// a compound that holds one solid is the offset of that solid.
TopoDS_Shape Offset(const TopoDS_Shape& shape, double offset, bool joinByPipes) {
    BRepOffsetAPI_MakeOffsetShape maker;
    // The offset uses a 1e-7 tolerance in skin mode, without intersection or self-intersection
    // handling; joinByPipes chooses arc joins, otherwise the sides are extended until they
    // intersect.
    maker.PerformByJoin(SoleSolid(shape), offset, 1e-7, BRepOffset_Skin, false, false,
                        joinByPipes ? GeomAbs_Arc : GeomAbs_Intersection);
    return maker.IsDone() ? maker.Shape() : TopoDS_Shape();
}
}  // namespace

std::string GEOMImpl_ITransformOperations::CheckedOffset(const TopoDS_Shape& shape, double offset,
                                                         bool joinByPipes, const char* operation,
                                                         TopoDS_Shape& result) {
    // Refused before Open CASCADE is called, since an offset this small is taken as zero.
    if (std::abs(offset) < kTol) {
        return "The offset must not be zero";
    }
    result = Offset(shape, offset, joinByPipes);
    if (result.IsNull()) {
        // An empty reason with a null result lets Store report the failure.
        return std::string();  // Store names the failure
    }
    // A result AcceptResult refuses is nulled, and the reason returned is the error code it set.
    if (!AcceptResult(result, operation)) {
        result.Nullify();
        return GetErrorCode();
    }
    const std::string wrong =
        GEOMImpl_PrimTools::OffsetVolumeFault(shape, result, offset > 0 ? 1 : -1);
    if (!wrong.empty()) {
        RefuseResult(operation, wrong);
        result.Nullify();
        return GetErrorCode();
    }
    return std::string();
}

Handle(GEOM_Object) GEOMImpl_ITransformOperations::OffsetShape(Handle(GEOM_Object) theObject, double theOffset,
                                                               bool theJoinByPipes) {
    PRIM_REQUIRE_FINITE(theOffset);
    // The offset is no transformation, so `applied` stays the identity and Store records no extra
    // transformation on the object.
    return Apply(theObject, false, [&](const TopoDS_Shape& shape, TopoDS_Shape& result, gp_GTrsf&) {
        return CheckedOffset(shape, theOffset, theJoinByPipes, "OffsetShape", result);
    });
}

Handle(GEOM_Object) GEOMImpl_ITransformOperations::OffsetShapeCopy(Handle(GEOM_Object) theObject,
                                                                   double theOffset, bool theJoinByPipes) {
    PRIM_REQUIRE_FINITE(theOffset);
    return Apply(theObject, true, [&](const TopoDS_Shape& shape, TopoDS_Shape& result, gp_GTrsf&) {
        return CheckedOffset(shape, theOffset, theJoinByPipes, "OffsetShapeCopy", result);
    });
}

Handle(GEOM_Object) GEOMImpl_ITransformOperations::ProjectShapeCopy(Handle(GEOM_Object) theSource,
                                                                    Handle(GEOM_Object) theTarget) {
    SetErrorCode(KO);
    TopoDS_Shape source, target;
    // Both shapes are read before Run; the source is named first in the error code.
    if (!GetShapeOf(theSource, source, "source") || !GetShapeOf(theTarget, target, "target")) return Handle(GEOM_Object)();
    return Run([&]() -> Handle(GEOM_Object) {
        if (source.ShapeType() == TopAbs_VERTEX) {
            // A vertex is projected to the nearest point of the target shape, whatever the
            // target's type; the first solution is taken when several are equally near.
            BRepExtrema_DistShapeShape dist(source, target);
            if (!dist.IsDone() || dist.NbSolution() < 1) {
                SetErrorCode("The point cannot be projected");
                return Handle(GEOM_Object)();
            }
            return MakeObject(BRepBuilderAPI_MakeVertex(dist.PointOnShape2(1)).Shape());
        }
        // Edges and wires are projected along the faces' normals, so a target with no face is
        // refused.
        if (!TopExp_Explorer(target, TopAbs_FACE).More()) {
            SetErrorCode("Edges and wires are projected on faces only");
            return Handle(GEOM_Object)();
        }
        BRepOffsetAPI_NormalProjection projection(target);
        projection.Add(source);
        projection.Build();
        if (!projection.IsDone() || projection.Projection().IsNull()) {
            SetErrorCode("The projection failed");
            return Handle(GEOM_Object)();
        }
        // The projection becomes a new object; no transformation is recorded on it, and the source
        // is not changed.
        return MakeObject(projection.Projection());
    });
}

double GEOMImpl_ITransformOperations::ProjectPointOnWire(Handle(GEOM_Object) thePoint, Handle(GEOM_Object) theWire,
                                                         Handle(GEOM_Object)& thePointOnEdge,
                                                         int& theEdgeInWireIndex) {
    // The outputs are reset first, so every failure path leaves a null point, index -1 and a
    // return value of -1.
    thePointOnEdge.Nullify();
    theEdgeInWireIndex = -1;
    SetErrorCode(KO);
    TopoDS_Shape wire;
    gp_Pnt p;
    const std::string why = GEOMImpl_PrimTools::ReadPoint(thePoint, p, "point");
    if (!why.empty()) {
        SetErrorCode(why.c_str());
        return -1.0;
    }
    if (!GetShapeOf(theWire, wire, "wire")) return -1.0;
    return Run(-1.0, [&]() -> double {
        std::vector<TopoDS_Edge> edges;
        if (wire.ShapeType() == TopAbs_WIRE) {
            // A wire's edges are taken in connection order, so the index counts along the wire.
            // Other shapes give their edges in explorer order.
            for (BRepTools_WireExplorer e(TopoDS::Wire(wire)); e.More(); e.Next()) {
                edges.push_back(e.Current());
            }
        } else {
            for (TopExp_Explorer e(wire, TopAbs_EDGE); e.More(); e.Next()) {
                edges.push_back(TopoDS::Edge(e.Current()));
            }
        }
        if (edges.empty()) {
            SetErrorCode("The wire has no edges");
            return -1.0;
        }
        const TopoDS_Vertex vertex = BRepBuilderAPI_MakeVertex(p);
        // Starting from infinity means the first projectable edge always becomes the best.
        double best = Precision::Infinite();
        double parameter = -1.0;
        gp_Pnt bestPoint;
        // The index and the point are given back only when the projection ran.
        int edgeIndex = -1;
        for (size_t i = 0; i < edges.size(); ++i) {
            // Degenerated edges have no 3D curve to project onto and are skipped, though they
            // still count in the index.
            if (BRep_Tool::Degenerated(edges[i])) {
                continue;
            }
            BRepExtrema_DistShapeShape dist(vertex, edges[i]);
            // The comparison is strict, so on equal distances the earlier edge in the list keeps
            // the result.
            if (!dist.IsDone() || dist.NbSolution() < 1 || dist.Value() >= best) {
                continue;
            }
            best = dist.Value();
            bestPoint = dist.PointOnShape2(1);
            double first, last;
            BRep_Tool::Range(edges[i], first, last);
            double t = first;
            if (dist.SupportTypeShape2(1) == BRepExtrema_IsOnEdge) {
                // When the nearest point lies inside the edge, the extrema give its curve
                // parameter directly.
                dist.ParOnEdgeS2(1, t);
            } else {
                BRepAdaptor_Curve curve(edges[i]);
                // When the nearest point is a vertex, no edge parameter is given; whichever end of
                // the curve lies nearer is taken.
                t = curve.Value(first).Distance(bestPoint) <= curve.Value(last).Distance(bestPoint) ? first : last;
            }
            // The parameter is normalised to the edge's range, not the wire's: range [2, 6] with t
            // = 3 gives 0.25. An empty range gives 0.
            parameter = last > first ? (t - first) / (last - first) : 0.0;
            edgeIndex = static_cast<int>(i);
        }
        if (edgeIndex < 0) {
            SetErrorCode("The point cannot be projected on the wire");
            return -1.0;
        }
        // The returned point is a new vertex object at the nearest point, and the index is 0-based
        // in the edge list built above.
        thePointOnEdge = MakeObject(BRepBuilderAPI_MakeVertex(bestPoint).Shape());
        theEdgeInWireIndex = edgeIndex;
        return parameter;
    });
}

// ---------------------------------------------------------------------------
// Scaling

namespace {
std::string ScaleCentre(const Handle(GEOM_Object)& point, gp_Pnt& centre) {
    // A null centre object means the global origin.
    if (point.IsNull()) {
        centre = gp_Pnt(0, 0, 0);
        return std::string();
    }
    return GEOMImpl_PrimTools::ReadPoint(point, centre, "centre point");
}

// The uniform scaling about the point (null: the origin).
std::string Scaling(const Handle(GEOM_Object)& point, double factor, gp_Trsf& trsf) {
    // A factor this close to zero is refused. A negative factor is allowed and scales through the
    // centre with inversion, so -1 acts as a point symmetry.
    if (std::abs(factor) < kTol) {
        return "The scale factor must not be zero";
    }
    gp_Pnt centre;
    std::string why = ScaleCentre(point, centre);
    // SetScale keeps the centre fixed and multiplies every distance from it by the factor.
    if (why.empty()) trsf.SetScale(centre, factor);
    return why;
}
}  // namespace

Handle(GEOM_Object) GEOMImpl_ITransformOperations::ScaleShape(Handle(GEOM_Object) theObject,
                                                              Handle(GEOM_Object) thePoint, double theFactor) {
    PRIM_REQUIRE_FINITE(theFactor);
    return Apply(theObject, false,
                 Moved([&](gp_Trsf& trsf) { return Scaling(thePoint, theFactor, trsf); }));
}

Handle(GEOM_Object) GEOMImpl_ITransformOperations::ScaleShapeCopy(Handle(GEOM_Object) theObject,
                                                                  Handle(GEOM_Object) thePoint, double theFactor) {
    PRIM_REQUIRE_FINITE(theFactor);
    return Apply(theObject, true,
                 Moved([&](gp_Trsf& trsf) { return Scaling(thePoint, theFactor, trsf); }));
}

Handle(GEOM_Object) GEOMImpl_ITransformOperations::ScaleShapeAlongAxes(Handle(GEOM_Object) theObject,
                                                                       Handle(GEOM_Object) thePoint,
                                                                       double theFactorX, double theFactorY,
                                                                       double theFactorZ, bool doCopy) {
    PRIM_REQUIRE_FINITE(theFactorX, theFactorY, theFactorZ);
    SetErrorCode(KO);
    TopoDS_Shape shape;
    if (!GetShapeOf(theObject, shape, "object")) return Handle(GEOM_Object)();
    return Run([&]() -> Handle(GEOM_Object) {
        // Each factor is checked separately; any near-zero factor refuses the whole scaling.
        if (std::abs(theFactorX) < kTol || std::abs(theFactorY) < kTol ||
            std::abs(theFactorZ) < kTol) {
            SetErrorCode("The scale factors must not be zero");
            return Handle(GEOM_Object)();
        }
        gp_Pnt c;
        PRIM_REFUSE_IF(ScaleCentre(thePoint, c));
        TopoDS_Shape result;
        gp_GTrsf gtrsf;
        // A diagonal matrix scales each global axis by its own factor.
        gtrsf.SetVectorialPart(gp_Mat(theFactorX, 0, 0, 0, theFactorY, 0, 0, 0, theFactorZ));
        // Each translation component c·(1 − f) keeps the centre fixed. Example: centre x 1 and
        // factor 3 take x = 2 to 3·2 + 1·(1 − 3) = 4, so the distance from the centre goes from 1
        // to 3.
        gtrsf.SetTranslationPart(
            gp_XYZ(c.X() * (1 - theFactorX), c.Y() * (1 - theFactorY), c.Z() * (1 - theFactorZ)));
        // Finiteness is checked on the general transformation before either branch transforms
        // anything.
        PRIM_FAIL_IF(!GEOMImpl_PrimTools::StaysFinite(shape, gtrsf), kBeyondFinite);
        // With equal factors the scaling is uniform, so the ordinary transformation is used and
        // the geometry types are kept; unequal factors need the general transform.
        if (std::abs(theFactorX - theFactorY) < 1e-12 &&
            std::abs(theFactorX - theFactorZ) < 1e-12) {
            gp_Trsf trsf;
            trsf.SetScale(c, theFactorX);
            result = Transformed(shape, trsf);
        } else {
            BRepBuilderAPI_GTransform transform(shape, gtrsf, true);
            if (transform.IsDone()) {
                result = transform.Shape();
            }
        }
        // The recorded transformation is gtrsf in both branches; for equal factors it equals the
        // uniform scale.
        return Store(theObject, shape, result, doCopy, gtrsf, "ScaleShapeAlongAxes");
    });
}

// ---------------------------------------------------------------------------
// Positioning

namespace {
// The displacement from the start coordinate system to the end one.
std::string Displacement(const Handle(GEOM_Object)& startLCS, const Handle(GEOM_Object)& endLCS,
                         gp_Trsf& trsf) {
    gp_Ax3 start, end;
    // A null start object means the global system, as ReadLCS treats it.
    std::string why = ReadLCS(startLCS, start, "start coordinate system");
    if (!why.empty()) return why;
    // The end system is checked for null explicitly, because ReadLCS would otherwise read a null
    // end object as the global system.
    if (endLCS.IsNull()) return "Null object given as end coordinate system";
    why = ReadLCS(endLCS, end, "end coordinate system");
    // SetDisplacement maps the start system onto the end one, so a shape placed in the start
    // system ends up placed the same way in the end system.
    if (why.empty()) trsf.SetDisplacement(start, end);
    return why;
}
}  // namespace

Handle(GEOM_Object) GEOMImpl_ITransformOperations::PositionShape(Handle(GEOM_Object) theObject,
                                                                 Handle(GEOM_Object) theStartLCS,
                                                                 Handle(GEOM_Object) theEndLCS) {
    return Apply(theObject, false,
                 Moved([&](gp_Trsf& trsf) { return Displacement(theStartLCS, theEndLCS, trsf); }));
}

Handle(GEOM_Object) GEOMImpl_ITransformOperations::PositionShapeCopy(Handle(GEOM_Object) theObject,
                                                                     Handle(GEOM_Object) theStartLCS,
                                                                     Handle(GEOM_Object) theEndLCS) {
    return Apply(theObject, true,
                 Moved([&](gp_Trsf& trsf) { return Displacement(theStartLCS, theEndLCS, trsf); }));
}

Handle(GEOM_Object) GEOMImpl_ITransformOperations::PositionAlongPath(Handle(GEOM_Object) theObject,
                                                                     Handle(GEOM_Object) thePath,
                                                                     double theDistance, bool theCopy,
                                                                     bool theReverse) {
    PRIM_REQUIRE_FINITE(theDistance);
    SetErrorCode(KO);
    TopoDS_Shape shape, path;
    if (!GetShapeOf(theObject, shape, "object") || !GetShapeOf(thePath, path, "path")) return Handle(GEOM_Object)();
    return Run([&]() -> Handle(GEOM_Object) {
        // theDistance is a fraction of the path, so values outside [0, 1] are refused.
        if (theDistance < 0.0 || theDistance > 1.0) {
            SetErrorCode("The distance along the path must lie between 0 and 1");
            return Handle(GEOM_Object)();
        }
        TopoDS_Wire wire;
        PRIM_REFUSE_IF(GEOMImpl_PrimTools::ReadWire(thePath, wire, "path"));
        // The composite curve runs through all the wire's edges. Its parameter range is what
        // theDistance divides, so the fraction is one of parameters, not of arc length.
        BRepAdaptor_CompCurve curve(wire);
        const double first = curve.FirstParameter(), last = curve.LastParameter();
        // Reversing measures from the other end. For a line from (0,0,0) to (10,0,0) with range
        // [0, 10] and distance 0.3, the move is (3,0,0) forward and (-3,0,0) reversed, since start
        // (10,0,0) goes to the point at t = 0.7.
        const double t = theReverse ? 1.0 - theDistance : theDistance;
        const gp_Pnt start = curve.Value(theReverse ? last : first);
        const gp_Pnt target = curve.Value(first + t * (last - first));
        gp_Trsf trsf;
        // Only a translation from the path's start to the target point is applied; the object is
        // not turned to follow the path.
        trsf.SetTranslation(start, target);
        return Store(theObject, shape, Transformed(shape, trsf), theCopy, gp_GTrsf(trsf), "PositionAlongPath");
    });
}

// ---------------------------------------------------------------------------
// Rotations

Handle(GEOM_Object) GEOMImpl_ITransformOperations::Rotate(Handle(GEOM_Object) theObject, Handle(GEOM_Object) theAxis,
                                                          double theAngle) {
    PRIM_REQUIRE_FINITE(theAngle);
    return Apply(theObject, false, Moved([&](gp_Trsf& trsf) {
                     gp_Ax1 axis;
                     std::string why = ReadAxis(theAxis, axis, "axis");
                     if (why.empty()) {
                         // The angle is in radians, measured about the axis in the edge's
                         // direction.
                         trsf.SetRotation(axis, theAngle);
                     }
                     return why;
                 }));
}

Handle(GEOM_Object) GEOMImpl_ITransformOperations::RotateCopy(Handle(GEOM_Object) theObject,
                                                              Handle(GEOM_Object) theAxis, double theAngle) {
    PRIM_REQUIRE_FINITE(theAngle);
    return Apply(theObject, true, Moved([&](gp_Trsf& trsf) {
                     gp_Ax1 axis;
                     std::string why = ReadAxis(theAxis, axis, "axis");
                     if (why.empty()) {
                         trsf.SetRotation(axis, theAngle);
                     }
                     return why;
                 }));
}

namespace {
// The moves of copies rotated by i × angleStep (i < nbAngles), each also
// moved away from the axis along `radial` by j × radialStep (j < nbRadial),
// in the order the copies are made.
std::vector<gp_Trsf> RotationSteps(const gp_Ax1& axis, double angleStep, int nbAngles, const gp_Vec& radial,
                                   double radialStep, int nbRadial) {
    std::vector<gp_Trsf> moves;
    // The outer loop is the radial ring and the inner loop the angle, so the copies of one ring
    // are consecutive.
    for (int j = 0; j < nbRadial; ++j) {
        const gp_Trsf move = Translation(radial * (radialStep * j));
        for (int i = 0; i < nbAngles; ++i) {
            gp_Trsf turn;
            turn.SetRotation(axis, angleStep * i);
            // The product applies `move` first and then `turn`, so the radial shift turns with
            // each copy. Example: step π/2, 4 angles, 2 rings and radial step 5 give moves 0–3
            // unshifted and moves 4–7 shifted by 5 before turning.
            moves.push_back(turn * move);
        }
    }
    return moves;
}

// Transforms the shape once per move, keeping the move order, and gathers the results in a
// compound.
TopoDS_Shape Copies(const TopoDS_Shape& shape, const std::vector<gp_Trsf>& moves) {
    std::vector<TopoDS_Shape> copies;
    copies.reserve(moves.size());
    for (const gp_Trsf& move : moves) {
        copies.push_back(Transformed(shape, move));
    }
    return GEOMImpl_PrimTools::CompoundOf(copies);
}

// The direction of the radial steps: away from the axis through the shape's
// centre of mass, which is measured only when there are radial steps.
gp_Vec RadialSteps(const gp_Ax1& axis, const TopoDS_Shape& shape, double step, int count) {
    // When there is no radial step, or only one ring, the direction is multiplied by zero in every
    // move, so the axis direction stands in and the centre of mass is not computed.
    return step != 0.0 && count > 1 ? RadialDirection(axis, Centre(shape)) : gp_Vec(axis.Direction());
}
}  // namespace

Handle(GEOM_Object) GEOMImpl_ITransformOperations::Rotate1D(Handle(GEOM_Object) theObject, Handle(GEOM_Object) theAxis,
                                                            int theNbTimes) {
    SetErrorCode(KO);
    TopoDS_Shape shape;
    if (!GetShapeOf(theObject, shape, "object")) return Handle(GEOM_Object)();
    return Run([&]() -> Handle(GEOM_Object) {
        if (theNbTimes < 1) {
            SetErrorCode("The number of copies must be at least 1");
            return Handle(GEOM_Object)();
        }
        // The count is checked before the axis is read and before any move is built.
        PRIM_REFUSE_IF(GEOMImpl_PrimTools::CopiesFit(shape, theNbTimes));
        gp_Ax1 axis;
        PRIM_REFUSE_IF(ReadAxis(theAxis, axis, "axis"));
        // A full turn is split evenly: 6 copies lie at 0, 60, …, 300 degrees, the first at the
        // original place.
        const auto moves = RotationSteps(axis, 2 * M_PI / theNbTimes, theNbTimes, gp_Vec(), 0.0, 1);
        // Every move is checked here, not only the last: under a rotation, the extreme coordinates
        // can be reached at any step.
        return CopiesFit(shape, moves, "Rotate1D") ? MakeObject(Copies(shape, moves)) : Handle(GEOM_Object)();
    });
}

Handle(GEOM_Object) GEOMImpl_ITransformOperations::Rotate1D(Handle(GEOM_Object) theObject, Handle(GEOM_Object) theAxis,
                                                            double theAngleStep, int theNbSteps) {
    PRIM_REQUIRE_FINITE(theAngleStep);
    SetErrorCode(KO);
    TopoDS_Shape shape;
    if (!GetShapeOf(theObject, shape, "object")) return Handle(GEOM_Object)();
    return Run([&]() -> Handle(GEOM_Object) {
        if (theNbSteps < 1) {
            SetErrorCode("The number of steps must be at least 1");
            return Handle(GEOM_Object)();
        }
        PRIM_REFUSE_IF(GEOMImpl_PrimTools::CopiesFit(shape, theNbSteps));
        gp_Ax1 axis;
        PRIM_REFUSE_IF(ReadAxis(theAxis, axis, "axis"));
        PRIM_REQUIRE_FINITE(theAngleStep * (theNbSteps - 1));
        // Copies lie at i × theAngleStep for i < theNbSteps. Nothing limits the total to a full
        // turn, so copies past 2π land on earlier ones.
        const auto moves = RotationSteps(axis, theAngleStep, theNbSteps, gp_Vec(), 0.0, 1);
        return CopiesFit(shape, moves, "Rotate1D") ? MakeObject(Copies(shape, moves)) : Handle(GEOM_Object)();
    });
}

Handle(GEOM_Object) GEOMImpl_ITransformOperations::Rotate2D(Handle(GEOM_Object) theObject, Handle(GEOM_Object) theAxis,
                                                            int theNbObjects, double theRadialStep, int theNbSteps) {
    PRIM_REQUIRE_FINITE(theRadialStep);
    SetErrorCode(KO);
    TopoDS_Shape shape;
    if (!GetShapeOf(theObject, shape, "object")) return Handle(GEOM_Object)();
    return Run([&]() -> Handle(GEOM_Object) {
        if (theNbObjects < 1 || theNbSteps < 1) {
            SetErrorCode("The numbers of copies must be at least 1");
            return Handle(GEOM_Object)();
        }
        PRIM_REFUSE_IF(GEOMImpl_PrimTools::CopiesFit(shape, double(theNbObjects) * theNbSteps));
        gp_Ax1 axis;
        PRIM_REFUSE_IF(ReadAxis(theAxis, axis, "axis"));
        // Each ring holds theNbObjects copies spread evenly over a full turn; ring j is pushed j ×
        // theRadialStep away from the axis.
        const auto moves = RotationSteps(axis, 2 * M_PI / theNbObjects, theNbObjects,
                                         RadialSteps(axis, shape, theRadialStep, theNbSteps), theRadialStep,
                                         theNbSteps);
        return CopiesFit(shape, moves, "Rotate2D") ? MakeObject(Copies(shape, moves)) : Handle(GEOM_Object)();
    });
}

Handle(GEOM_Object) GEOMImpl_ITransformOperations::Rotate2D(Handle(GEOM_Object) theObject, Handle(GEOM_Object) theAxis,
                                                            double theAngle, int theNbTimes1, double theStep,
                                                            int theNbTimes2) {
    PRIM_REQUIRE_FINITE(theAngle, theStep);
    SetErrorCode(KO);
    TopoDS_Shape shape;
    if (!GetShapeOf(theObject, shape, "object")) return Handle(GEOM_Object)();
    return Run([&]() -> Handle(GEOM_Object) {
        if (theNbTimes1 < 1 || theNbTimes2 < 1) {
            SetErrorCode("The numbers of copies must be at least 1");
            return Handle(GEOM_Object)();
        }
        PRIM_REFUSE_IF(GEOMImpl_PrimTools::CopiesFit(shape, double(theNbTimes1) * theNbTimes2));
        gp_Ax1 axis;
        PRIM_REFUSE_IF(ReadAxis(theAxis, axis, "axis"));
        PRIM_REQUIRE_FINITE(theAngle * (theNbTimes1 - 1));
        // Like the form above, but with a given angle step instead of an even split of the full
        // turn.
        const auto moves = RotationSteps(axis, theAngle, theNbTimes1, RadialSteps(axis, shape, theStep, theNbTimes2),
                                         theStep, theNbTimes2);
        return CopiesFit(shape, moves, "Rotate2D") ? MakeObject(Copies(shape, moves)) : Handle(GEOM_Object)();
    });
}

namespace {
// The rotation about the centre taking the direction of point 1 onto that
// of point 2.
std::string ThreePointRotation(const Handle(GEOM_Object)& centre, const Handle(GEOM_Object)& point1,
                               const Handle(GEOM_Object)& point2, gp_Trsf& trsf) {
    gp_Pnt c, p1, p2;
    std::string why = GEOMImpl_PrimTools::ReadPoint(centre, c, "centre point");
    if (why.empty()) why = GEOMImpl_PrimTools::ReadPoint(point1, p1, "first point");
    if (why.empty()) why = GEOMImpl_PrimTools::ReadPoint(point2, p2, "second point");
    if (!why.empty()) {
        return why;
    }
    // Both vectors start at the centre; their directions set the rotation, and their lengths do
    // not.
    const gp_Vec v1(c, p1), v2(c, p2);
    if (v1.Magnitude() < kTol || v2.Magnitude() < kTol) {
        return "The points must differ from the centre";
    }
    const gp_Vec normal = v1.Crossed(v2);
    // The test is relative: |v1 × v2| = |v1||v2| sin θ, so it refuses sin θ < 1e-7. This includes
    // points on opposite sides of the centre, where no single normal exists.
    if (normal.Magnitude() < kTol * v1.Magnitude() * v2.Magnitude()) {
        return "The three points lie on one line";
    }
    // Rotating about v1 × v2 by the angle between the vectors (0 to π) turns v1's direction onto
    // v2's. Example: centre at the origin, p1 (1,0,0) and p2 (0,2,0) give axis +Z and angle π/2.
    trsf.SetRotation(gp_Ax1(c, gp_Dir(normal)), v1.Angle(v2));
    return std::string();
}
}  // namespace

Handle(GEOM_Object) GEOMImpl_ITransformOperations::RotateThreePoints(Handle(GEOM_Object) theObject,
                                                                     Handle(GEOM_Object) theCentPoint,
                                                                     Handle(GEOM_Object) thePoint1,
                                                                     Handle(GEOM_Object) thePoint2) {
    return Apply(theObject, false, Moved([&](gp_Trsf& trsf) {
                     return ThreePointRotation(theCentPoint, thePoint1, thePoint2, trsf);
                 }));
}

Handle(GEOM_Object) GEOMImpl_ITransformOperations::RotateThreePointsCopy(Handle(GEOM_Object) theObject,
                                                                         Handle(GEOM_Object) theCentPoint,
                                                                         Handle(GEOM_Object) thePoint1,
                                                                         Handle(GEOM_Object) thePoint2) {
    return Apply(theObject, true, Moved([&](gp_Trsf& trsf) {
                     return ThreePointRotation(theCentPoint, thePoint1, thePoint2, trsf);
                 }));
}

// ---------------------------------------------------------------------------
// Other

Handle(GEOM_Object) GEOMImpl_ITransformOperations::TransformLikeOtherCopy(Handle(GEOM_Object) theObject,
                                                                          Handle(GEOM_Object) theSample) {
    SetErrorCode(KO);
    TopoDS_Shape shape, sample;
    if (!GetShapeOf(theObject, shape, "object") || !GetShapeOf(theSample, sample, "sample")) return Handle(GEOM_Object)();
    return Run([&]() -> Handle(GEOM_Object) {
        // What the kit applied to the sample, then the sample's own location
        // (a shape placed by a location, as an assembly part is, carries it there).
        const gp_GTrsf trsf =
            gp_GTrsf(sample.Location().Transformation()).Multiplied(theSample->GetTransformation());
        // The combined transformation applies the sample's recorded transformation first and then
        // its location, and is checked for finiteness before use.
        PRIM_FAIL_IF(!GEOMImpl_PrimTools::StaysFinite(shape, trsf), kBeyondFinite);
        TopoDS_Shape result;
        // Any form but gp_Other fits in a gp_Trsf, so the ordinary transform keeps the geometry
        // types; only a true general transformation goes through BRepBuilderAPI_GTransform.
        if (trsf.Form() != gp_Other) {
            result = Transformed(shape, trsf.Trsf());
        } else {
            BRepBuilderAPI_GTransform transform(shape, trsf, true);
            if (transform.IsDone()) {
                result = transform.Shape();
            }
        }
        // This always makes a new object. Store composes trsf with the object's own recorded
        // transformation on the copy.
        return Store(theObject, shape, result, true, trsf, "TransformLikeOtherCopy");
    });
}

namespace {

// Wraps a planar shape onto the cylinder of the global Z axis. The plane's
// axes: Y the global Z projected on it (the global Y for a plane normal to
// Z), X perpendicular to Y in the plane, pointing along +X (or +Y when it is
// normal to X). Plane point (x, y), first turned by the rotation about the
// centre of the shape's plane box, lies at the angle
// start + (x - xmin) * scale and the height y on the cylinder; scale keeps
// lengths (1 / radius) or spreads the shape's width over the angle length.
class CylinderWrap {
public:
    std::string Prepare(const TopoDS_Shape& shape, double radius, double startAngle, double angleLength,
                        double rotation) {
        // Radii at or below the tolerance are refused before any geometry is built.
        if (radius <= kTol) {
            return "MakeProjectionOnCylinder: the radius must be positive";
        }
        // Finds a plane through the shape within 1e-6; the plane-only flag means a curved surface
        // is never returned.
        BRepLib_FindSurface find(shape, 1e-6, Standard_True, Standard_True);
        Handle(Geom_Plane) found = find.Found() ? Handle(Geom_Plane)::DownCast(find.Surface()) : nullptr;
        if (found.IsNull()) {
            return "MakeProjectionOnCylinder: the shape must be planar (a planar edge, wire or face)";
        }
        // The surface found is placed by the returned location, so that location is applied to
        // bring the plane into global coordinates.
        gp_Pln pln = found->Pln().Transformed(find.Location().Transformation());
        const gp_Dir normal = pln.Axis().Direction();
        // Global Z with its component along the normal removed: its projection onto the plane.
        gp_Vec y = gp_Vec(0, 0, 1) - gp_Vec(normal) * normal.Z();
        // The plane is normal to Z, so the projection of global Z vanishes and the projection of
        // global Y takes its place.
        if (y.Magnitude() < 1e-6) {
            y = gp_Vec(0, 1, 0) - gp_Vec(normal) * normal.Y();
        }
        // x lies in the plane at right angles to y.
        gp_Vec x = y.Crossed(gp_Vec(normal));
        // Flipped so x points along +X, or along +Y when x has no X component, making the frame
        // independent of the normal's sign.
        if (x.X() < -1e-9 || (std::abs(x.X()) <= 1e-9 && x.Y() < 0.0)) {
            x.Reverse();
        }
        // The plane's parameters (u, v) are then the coordinates along x and y. Its normal is x ×
        // y, which may be opposite to the found normal.
        myPlane = new Geom_Plane(gp_Ax3(pln.Location(), gp_Dir(x.Crossed(y)), gp_Dir(x)));
        // The shape's plane box, then the box after the turn about its centre.
        double xmin = RealLast(), xmax = RealFirst(), ymin = RealLast(), ymax = RealFirst();
        // The plane box comes from the edges' sample points, not from the exact curves.
        std::vector<gp_Pnt2d> samples = Samples(shape);
        for (const gp_Pnt2d& p : samples) {
            xmin = std::min(xmin, p.X()), xmax = std::max(xmax, p.X());
            ymin = std::min(ymin, p.Y()), ymax = std::max(ymax, p.Y());
        }
        // Checked after the loops, which do not run on an empty sample list, so the box is never
        // used empty.
        if (samples.empty()) {
            return "MakeProjectionOnCylinder: the shape has no edges";
        }
        // The turn is about the box's centre, so the rotation does not shift the shape's middle.
        const gp_Pnt2d centre(0.5 * (xmin + xmax), 0.5 * (ymin + ymax));
        gp_Trsf2d turn;
        turn.SetRotation(centre, rotation);
        double umin = RealLast(), umax = RealFirst();
        for (const gp_Pnt2d& p : samples) {
            // Only the u extent after the turn matters: it is the shape's width around the
            // cylinder. v passes through unchanged as the height.
            const double u = p.Transformed(turn).X();
            umin = std::min(umin, u), umax = std::max(umax, u);
        }
        const double width = umax - umin;
        // With no angle length the shape keeps its lengths: a width w covers w / radius radians.
        double scale = 1.0 / radius;
        if (angleLength > 0.0) {
            if (width <= kTol) {
                return "MakeProjectionOnCylinder: a shape of no width cannot be spread over an angle";
            }
            // A positive angle length stretches the width to it: width 20 and angle length π give
            // a scale of π/20.
            scale = angleLength / width;
        }
        // The total angle covered may not exceed a full turn: radius 2 with width 15 would cover
        // 7.5 rad and is refused.
        if (width * scale > 2 * M_PI + 1e-9) {
            return "MakeProjectionOnCylinder: the shape would wrap more than once around the cylinder";
        }
        // (x, y) -> turn -> (startAngle + (x - umin) * scale, y).
        gp_GTrsf2d stretch;
        // Only the first row changes from the identity, so u' = scale·u + (startAngle −
        // umin·scale) = startAngle + (u − umin)·scale, and v' = v.
        stretch.SetValue(1, 1, scale);
        stretch.SetValue(1, 3, startAngle - umin * scale);
        // The turn is applied first, then the stretch. Example: umin −3, scale 0.5 and start 1
        // take u = 1 to 3 rad.
        myMap = stretch.Multiplied(gp_GTrsf2d(turn));
        // The cylinder's parameters are the angle from global X about global Z and the height
        // along Z, matching the mapped (u', v').
        mySurface = new Geom_CylindricalSurface(gp_Ax3(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1), gp_Dir(1, 0, 0)), radius);
        return std::string();
    }

    // The shape wrapped: faces become faces on the cylinder, wires and edges
    // wires and edges on it.
    TopoDS_Shape Wrap(const TopoDS_Shape& shape) {
        std::vector<TopoDS_Shape> parts;
        // When the shape has faces only faces are wrapped, so their wires are not wrapped a second
        // time. Likewise wires take precedence over loose edges.
        if (TopExp_Explorer(shape, TopAbs_FACE).More()) {
            for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) {
                parts.push_back(WrapFace(TopoDS::Face(it.Current())));
            }
        } else if (TopExp_Explorer(shape, TopAbs_WIRE).More()) {
            for (TopExp_Explorer it(shape, TopAbs_WIRE); it.More(); it.Next()) {
                parts.push_back(WrapWire(TopoDS::Wire(it.Current())));
            }
        } else {
            for (TopExp_Explorer it(shape, TopAbs_EDGE); it.More(); it.Next()) {
                parts.push_back(WrapEdge(TopoDS::Edge(it.Current())));
            }
        }
        // The wrapped parts are gathered in a compound before being handed to Unwrap.
        return GEOMImpl_PrimTools::Unwrap(GEOMImpl_PrimTools::CompoundOf(parts));
    }

private:
    gp_Pnt2d InPlane(const gp_Pnt& p) const {
        double u, v;
        // The shape lies on the plane within 1e-6, so projecting a point returns its coordinates
        // along x and y.
        GeomAPI_ProjectPointOnSurf(p, myPlane).LowerDistanceParameters(u, v);
        return gp_Pnt2d(u, v);
    }

    std::vector<gp_Pnt2d> Samples(const TopoDS_Shape& shape) const {
        std::vector<gp_Pnt2d> out;
        for (TopExp_Explorer it(shape, TopAbs_EDGE); it.More(); it.Next()) {
            BRepAdaptor_Curve curve(TopoDS::Edge(it.Current()));
            // Each edge gives 33 evenly spaced samples, its two ends included.
            for (int i = 0; i <= 32; ++i) {
                const double t = curve.FirstParameter() + (curve.LastParameter() - curve.FirstParameter()) * i / 32;
                out.push_back(InPlane(curve.Value(t)));
            }
        }
        return out;
    }

    TopoDS_Vertex WrapVertex(const TopoDS_Vertex& vertex) {
        // Cached per input vertex, so edges sharing a vertex get the same wrapped vertex and stay
        // connected on the cylinder.
        if (!myVertices.IsBound(vertex)) {
            gp_XY uv = InPlane(BRep_Tool::Pnt(vertex)).XY();
            myMap.Transforms(uv);
            // The vertex's plane coordinates are mapped to (angle, height) and evaluated on the
            // cylinder.
            myVertices.Bind(vertex, BRepBuilderAPI_MakeVertex(mySurface->Value(uv.X(), uv.Y())).Vertex());
        }
        return TopoDS::Vertex(myVertices.Find(vertex));
    }

    // The edge's curve in the plane, mapped onto the cylinder's parameters
    // (an affine map of a B-spline is the B-spline of the mapped poles).
    TopoDS_Edge WrapEdge(const TopoDS_Edge& edge) {
        // Edges are cached by their forward form, so both orientations of a shared edge map to one
        // wrapped edge; each caller gets it back in its own orientation.
        const TopoDS_Edge forward = TopoDS::Edge(edge.Oriented(TopAbs_FORWARD));
        if (myEdges.IsBound(forward)) {
            return TopoDS::Edge(myEdges.Find(forward).Oriented(edge.Orientation()));
        }
        double first, last;
        Handle(Geom_Curve) curve = BRep_Tool::Curve(forward, first, last);
        if (curve.IsNull()) {
            // An edge without a 3D curve cannot be mapped, and the failure is thrown.
            throw Standard_Failure("MakeProjectionOnCylinder: an edge has no curve");
        }
        // The 3D curve is taken into the plane's (u, v) parameters and converted to a B-spline
        // over the edge's range.
        Handle(Geom2d_Curve) flat = GeomProjLib::Curve2d(curve, first, last, myPlane);
        Handle(Geom2d_BSplineCurve) spline =
            Geom2dConvert::CurveToBSplineCurve(new Geom2d_TrimmedCurve(flat, first, last));
        for (int i = 1; i <= spline->NbPoles(); ++i) {
            gp_XY pole = spline->Pole(i).XY();
            // myMap is affine, so mapping the poles maps the whole B-spline exactly.
            myMap.Transforms(pole);
            spline->SetPole(i, gp_Pnt2d(pole));
        }
        TopoDS_Vertex v1, v2;
        TopExp::Vertices(forward, v1, v2);
        // The mapped spline becomes the edge's curve in the cylinder's parameters, bounded by the
        // cached wrapped vertices.
        BRepBuilderAPI_MakeEdge make(spline, mySurface, WrapVertex(v1), WrapVertex(v2));
        if (!make.IsDone()) {
            throw Standard_Failure("MakeProjectionOnCylinder: an edge could not be wrapped");
        }
        TopoDS_Edge wrapped = make.Edge();
        // The edge is built from its curve on the surface only, so its 3D curve is computed here.
        BRepLib::BuildCurves3d(wrapped);
        myEdges.Bind(forward, wrapped);
        return TopoDS::Edge(wrapped.Oriented(edge.Orientation()));
    }

    TopoDS_Wire WrapWire(const TopoDS_Wire& wire) {
        BRepBuilderAPI_MakeWire make;
        // Edges are added in connection order, and each reuses the wrapped vertices of its
        // neighbours, so the wrapped wire closes where the original did.
        for (BRepTools_WireExplorer it(wire); it.More(); it.Next()) {
            make.Add(WrapEdge(it.Current()));
        }
        if (!make.IsDone()) {
            throw Standard_Failure("MakeProjectionOnCylinder: a wire could not be wrapped");
        }
        return make.Wire();
    }

    TopoDS_Face WrapFace(const TopoDS_Face& face) {
        const TopoDS_Wire outer = BRepTools::OuterWire(face);
        // The outer wire bounds the new face; every other wire of the face is added as a hole.
        BRepBuilderAPI_MakeFace make(mySurface, WrapWire(outer));
        for (TopoDS_Iterator it(face); it.More(); it.Next()) {
            if (it.Value().ShapeType() == TopAbs_WIRE && !it.Value().IsSame(outer)) {
                make.Add(WrapWire(TopoDS::Wire(it.Value())));
            }
        }
        if (!make.IsDone()) {
            throw Standard_Failure("MakeProjectionOnCylinder: a face could not be wrapped");
        }
        // The mapping can leave the wires wound against the cylinder's parameters, so the face's
        // orientation is fixed and then the face is repaired.
        ShapeFix_Face fix(make.Face());
        fix.FixOrientation();
        fix.Perform();
        return fix.Face();
    }

    // Plane whose parameters are the (x, y) frame chosen in Prepare.
    Handle(Geom_Plane) myPlane;
    // Cylinder of the given radius about global Z; its parameters receive the mapped coordinates.
    Handle(Geom_CylindricalSurface) mySurface;
    // Affine map from plane coordinates to cylinder parameters.
    gp_GTrsf2d myMap;
    // Caches from input vertices and forward edges to their wrapped forms, so topology shared in
    // the input stays shared in the result.
    TopTools_DataMapOfShapeShape myVertices, myEdges;
};

}  // namespace

Handle(GEOM_Object) GEOMImpl_ITransformOperations::MakeProjectionOnCylinder(const Handle(GEOM_Object)& theObject,
                                                                            double theRadius,
                                                                            double theStartAngle,
                                                                            double theAngleLength,
                                                                            double theAngleRotation) {
    PRIM_REQUIRE_FINITE(theRadius, theStartAngle, theAngleLength, theAngleRotation);
    SetErrorCode(KO);
    TopoDS_Shape shape;
    if (!GetShapeOf(theObject, shape, "object")) return Handle(GEOM_Object)();
    return Run([&]() -> Handle(GEOM_Object) {
        // A fresh wrapper per call, so the caches start empty and hold only this shape.
        CylinderWrap wrap;
        PRIM_REFUSE_IF(
            wrap.Prepare(shape, theRadius, theStartAngle, theAngleLength, theAngleRotation));
        // The wrapped shape becomes a new object; the input object is not changed and no
        // transformation is recorded.
        return MakeObject(wrap.Wrap(shape));
    });
}
