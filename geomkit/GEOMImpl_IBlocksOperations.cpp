// Block operations of the kit.
//
// Conventions of this family (decided once, relied on by the tests):
// - Every failure returns a null handle (false, an empty text) with the
//   reason in the error code; null handles, objects without a shape and
//   numbers that are NaN or infinite are refused the same way.
// - A quadrangle is a face bounded by one wire of four distinct edges. A
//   block is a solid of one shell whose faces are all quadrangles; a
//   hexahedral block has six of them. IsCompoundOfBlocks and
//   ExplodeCompoundOfBlocks count a solid as a block when its number of
//   faces lies in [theMinNbFaces, theMaxNbFaces].
// - Sub-shape IDs (in BCError::incriminated) are 1-based indices in
//   TopExp::MapShapes of the checked shape, all types in one map.
// - Points given as arguments match vertices within 1e-6 (plus the vertex's
//   own tolerance); edges and faces given as arguments match sub-shapes of
//   the block when they are the same sub-shape or lie on it geometrically.
// - MakeQuad builds a planar face when the edges lie in a plane and a
//   filling surface bounded by them otherwise. MakeQuad2Edges joins the
//   ends of the two edges with straight segments that do not cross.
// - MakeHexa sews six faces into a closed shell and returns its solid;
//   MakeHexa2Faces lofts between two opposite quadrangles with ruled sides.
// - MakeBlockCompound glues the solids of a compound so that touching
//   blocks share their faces.
// - GetShapesNearPoint returns a compound of every sub-shape of the given
//   type (TopAbs_ShapeEnum value) lying within theTolerance of the point.
// - GetNonBlocks returns a compound of the solids that are not hexahedral
//   blocks and writes a compound of the faces that are not quadrangles into
//   theNonQuads (both compounds may be empty).
// - CheckCompoundOfBlocks reports NOT_BLOCK (solids that are not
//   hexahedral blocks), NOT_GLUED (pairs of solids that touch without
//   sharing a face) and NOT_CONNECTED (solids not linked to the first one
//   through shared faces); theToleranceC1 is not used.
// - RemoveExtraEdges and UnionFaces merge faces lying on the same surface
//   (RemoveExtraEdges also merges edges on the same curve). With a positive
//   theOptimumNbFaces, RemoveExtraEdges works solid by solid and a solid
//   keeps its merged faces only when they number theOptimumNbFaces (the
//   solids are glued again, as MakeBlockCompound); otherwise it merges all.
// - CheckAndImprove removes the extra edges of every solid and glues the
//   solids (as MakeBlockCompound).
// - Multi-transformations: the direction faces are sub-shape IDs of faces of
//   the block; the step is the vector from the centre of the first face to
//   the centre of the second. The block is copied theNbTimes times along the
//   step (and, in 2D, along the second step), the copies glued into one
//   compound; the first copy is the block itself.
// - Propagate returns one compound per chain of edges linked through
//   opposite sides of quadrangle faces; every edge is in exactly one chain.
// The filling algorithm's headers use the name OK, which the kit defines as
// a macro: include them first.
#include <BRepFill_Filling.hxx>

#include "geomkit/GEOMImpl_IBlocksOperations.h"

#include <map>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_BuilderAlgo.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepBndLib.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepFill_Filling.hxx>
#include <BRepGProp.hxx>
#include <BRepGProp_Face.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <ShapeAnalysis_FreeBounds.hxx>
#include <ShapeFix_Solid.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_HSequenceOfShape.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Vertex.hxx>

#include "geomkit/GEOMImpl_PrimTools.h"
#include "geomkit/GEOMUtils.h"

using namespace GEOMImpl_PrimTools;

namespace {

// Absolute distance used throughout for matching a point to a vertex, enlarging bounding boxes,
// classifying points against solids and deciding that two solids touch. Example: a point 5e-7 from
// a vertex whose own tolerance is 1e-7 matches it, since the allowed distance is 1.1e-6.
const double kMatchTol = 1e-6;

// Wires are counted with an explorer over the face, so a face with a hole has two wires and is
// refused even when its outer boundary has four edges.
bool IsQuadrangle(const TopoDS_Shape& face) {
    int nbWires = 0;
    for (TopExp_Explorer exp(face, TopAbs_WIRE); exp.More(); exp.Next()) {
        ++nbWires;
    }
    // The edge count comes from SubShapes of the face, so the four edges must be distinct
    // sub-shapes; a three-sided or five-sided face fails here.
    return nbWires == 1 && SubShapes(face, TopAbs_EDGE).size() == 4;
}

// A block: one shell, all faces quadrangles, face count within bounds.
bool IsBlock(const TopoDS_Shape& solid, int minFaces, int maxFaces) {
    // Checked first because a solid with an inner void has a second shell and is never a block,
    // whatever its faces are.
    if (SubShapes(solid, TopAbs_SHELL).size() != 1) {
        return false;
    }
    std::vector<TopoDS_Shape> faces = SubShapes(solid, TopAbs_FACE);
    int n = static_cast<int>(faces.size());
    // Both bounds are inclusive. Example: with bounds [6, 6] only six-faced solids go on to the
    // quadrangle test, while [4, 10] lets through any solid of four to ten faces.
    if (n < minFaces || n > maxFaces) {
        return false;
    }
    // A single face that is not a quadrangle rejects the whole solid.
    for (const TopoDS_Shape& f : faces) {
        if (!IsQuadrangle(f)) {
            return false;
        }
    }
    return true;
}

// Six quadrangles alone do not make a hexahedron; the 12 edges and 8 vertices a cube has are also
// required, so a six-quadrangle solid with any other arrangement of edges and vertices fails.
bool IsHexaBlock(const TopoDS_Shape& solid) {
    return IsBlock(solid, 6, 6) && SubShapes(solid, TopAbs_EDGE).size() == 12 &&
           SubShapes(solid, TopAbs_VERTEX).size() == 8;
}

// Precondition: the shape must be a vertex, because the cast to a vertex is not checked here;
// every caller passes sub-shapes of vertex type.
gp_Pnt VertexPoint(const TopoDS_Shape& v) { return BRep_Tool::Pnt(TopoDS::Vertex(v)); }

// Vertex of `shape` coinciding with `point`; null when none does.
TopoDS_Shape VertexAt(const TopoDS_Shape& shape, const gp_Pnt& point, double tol = kMatchTol) {
    // The search starts with no vertex and a huge distance, so the first vertex within its allowed
    // distance always replaces it.
    TopoDS_Shape best;
    double bestDistance = 1e100;
    for (const TopoDS_Shape& v : SubShapes(shape, TopAbs_VERTEX)) {
        double d = VertexPoint(v).Distance(point);
        // The allowed distance grows with each vertex's own tolerance, so a vertex with a loose
        // tolerance matches from further away.
        double allowed = tol + BRep_Tool::Tolerance(TopoDS::Vertex(v));
        // Among several vertices within reach, the nearest wins. Example: vertices 4e-7 and 2e-7
        // away, each with tolerance 1e-7 (allowed 1.1e-6), give the one at 2e-7.
        if (d <= allowed && d < bestDistance) {
            best = v;
            bestDistance = d;
        }
    }
    return best;
}

// Sub-shape of `shape` of the type of `probe` that is `probe` itself or
// lies on it geometrically (same vertices and same centre).
TopoDS_Shape Matching(const TopoDS_Shape& shape, const TopoDS_Shape& probe) {
    // Only sub-shapes of the probe's own type are candidates, so an edge probe is never matched by
    // a face or a wire.
    std::vector<TopoDS_Shape> candidates = SubShapes(shape, probe.ShapeType());
    for (const TopoDS_Shape& c : candidates) {
        // Identity pass first: IsSame ignores orientation, so a reversed use of the same edge or
        // face still counts as the probe itself.
        if (c.IsSame(probe)) {
            return c;
        }
    }
    // Geometric pass: a candidate must have as many vertices as the probe, each probe vertex must
    // coincide with one of its vertices, and its centre of mass must lie within 1e-5 of the
    // probe's.
    std::vector<TopoDS_Shape> probeVertices = SubShapes(probe, TopAbs_VERTEX);
    gp_Pnt probeCentre = GEOMUtils::CentreOfMass(probe, GEOMUtils::MassSource::Exact);
    for (const TopoDS_Shape& c : candidates) {
        std::vector<TopoDS_Shape> vertices = SubShapes(c, TopAbs_VERTEX);
        if (vertices.size() != probeVertices.size()) {
            continue;
        }
        bool all = true;
        for (const TopoDS_Shape& pv : probeVertices) {
            all = all && !VertexAt(c, VertexPoint(pv)).IsNull();
        }
        // The centre check separates shapes that share all their vertices, such as a straight edge
        // and an arc between the same two points. The first candidate passing every test is
        // returned.
        if (all && GEOMUtils::CentreOfMass(c, GEOMUtils::MassSource::Exact).Distance(probeCentre) <=
                       1e-5) {
            return c;
        }
    }
    return TopoDS_Shape();
}

// The four edges chained into one closed wire; null when impossible.
TopoDS_Wire ChainEdges(const std::vector<TopoDS_Shape>& edges) {
    // The edges are copied into the handle sequence that the shape-analysis tool takes as input.
    Handle(TopTools_HSequenceOfShape) input = new TopTools_HSequenceOfShape;
    for (const TopoDS_Shape& e : edges) {
        input->Append(e);
    }
    Handle(TopTools_HSequenceOfShape) wires;
    // With the shared flag off, edges are joined by end points lying within 1e-6 of each other
    // rather than only by shared vertices, so the edges may come in any order and from separate
    // objects.
    ShapeAnalysis_FreeBounds::ConnectEdgesToWires(input, 1e-6, Standard_False, wires);
    // Anything other than exactly one wire means the edges split into separate chains. Example:
    // two pairs of connected edges that do not meet give two wires and a null result.
    if (wires.IsNull() || wires->Length() != 1) {
        return TopoDS_Wire();
    }
    TopoDS_Wire wire = TopoDS::Wire(wires->Value(1));
    // A single open chain, such as four edges in a row, is also refused.
    return BRep_Tool::IsClosed(wire) ? wire : TopoDS_Wire();
}

// A face bounded by the wire: planar when possible, a filling otherwise.
TopoDS_Face FaceOnWire(const TopoDS_Wire& wire) {
    // The second argument asks for a plane only, so the planar attempt fails on a non-planar
    // contour instead of building some other surface.
    BRepBuilderAPI_MakeFace planar(wire, Standard_True);
    if (planar.IsDone()) {
        return planar.Face();
    }
    BRepFill_Filling filling;
    for (TopExp_Explorer exp(wire, TopAbs_EDGE); exp.More(); exp.Next()) {
        // Each edge of the wire becomes a boundary constraint of the filling with positional (C0)
        // continuity only.
        filling.Add(TopoDS::Edge(exp.Current()), GeomAbs_C0, Standard_True);
    }
    // When the filling fails too, a null face is returned and the caller reports the failure.
    filling.Build();
    return filling.IsDone() ? filling.Face() : TopoDS_Face();
}

// Outward normal of a face at the centre of its parameter box.
gp_Vec FaceNormal(const TopoDS_Face& face) {
    double u1, u2, v1, v2;
    BRepTools::UVBounds(face, u1, u2, v1, v2);
    BRepGProp_Face prop(face);
    gp_Pnt p;
    gp_Vec n;
    // The vector is not scaled to unit length; where the surface is degenerate its length can be
    // near zero, which the caller skips.
    prop.Normal((u1 + u2) / 2, (v1 + v2) / 2, p, n);
    return n;
}

// The solids glued so that touching ones share their faces, as a compound.
std::string Glue(const std::vector<TopoDS_Shape>& solids, TopoDS_Shape& result) {
    // With zero or one solid there is nothing to glue, so the solids are only wrapped in a
    // compound and success is reported.
    if (solids.size() < 2) {
        result = CompoundOf(solids);
        return std::string();
    }
    // The general builder splits the solids against each other so that coincident faces become
    // shared sub-shapes.
    BRepAlgoAPI_BuilderAlgo glue;
    TopTools_ListOfShape arguments;
    for (const TopoDS_Shape& s : solids) {
        arguments.Append(s);
    }
    glue.SetArguments(arguments);
    // Non-destructive mode keeps the argument shapes themselves unmodified.
    glue.SetNonDestructive(Standard_True);
    glue.Build();
    // Any error of the builder gives a non-empty text; an empty text means success.
    if (!glue.IsDone() || glue.HasErrors()) {
        return "Cannot glue the blocks";
    }
    // Only the solids of the builder's result are kept, so any lower-dimensional pieces it
    // produces are left out of the compound.
    result = CompoundOf(SubShapes(glue.Shape(), TopAbs_SOLID));
    return std::string();
}

const char* ErrorName(GEOMImpl_IBlocksOperations::BCErrorType type) {
    // Names used by PrintBCErrors, one per error kind of the check.
    switch (type) {
        case GEOMImpl_IBlocksOperations::NOT_BLOCK:
            return "Not a block";
        case GEOMImpl_IBlocksOperations::EXTRA_EDGE:
            return "Extra edges";
        case GEOMImpl_IBlocksOperations::INVALID_CONNECTION:
            return "Invalid connection";
        case GEOMImpl_IBlocksOperations::NOT_CONNECTED:
            return "Not connected";
        case GEOMImpl_IBlocksOperations::NOT_GLUED:
            return "Not glued";
    }
    // Reached for an integer value outside the five listed kinds.
    return "Unknown error";
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

Handle(GEOM_Object) GEOMImpl_IBlocksOperations::MakeQuad(Handle(GEOM_Object) theEdge1,
                                                         Handle(GEOM_Object) theEdge2,
                                                         Handle(GEOM_Object) theEdge3,
                                                         Handle(GEOM_Object) theEdge4) {
    // Edges are read in argument order, so a refusal names the first bad argument; ChainEdges then
    // connects them by their ends, so the argument order does not have to follow the contour.
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Edge e1, e2, e3, e4;
        PRIM_REFUSE_IF(ReadEdge(theEdge1, e1, "first edge"));
        PRIM_REFUSE_IF(ReadEdge(theEdge2, e2, "second edge"));
        PRIM_REFUSE_IF(ReadEdge(theEdge3, e3, "third edge"));
        PRIM_REFUSE_IF(ReadEdge(theEdge4, e4, "fourth edge"));
        // The four edges are passed as given; only their end points decide how they join.
        TopoDS_Wire wire = ChainEdges({e1, e2, e3, e4});
        PRIM_FAIL_IF(wire.IsNull(), "The four edges do not form a closed contour");
        TopoDS_Face face = FaceOnWire(wire);
        PRIM_FAIL_IF(face.IsNull(), "Cannot build a face on the four edges");
        return MakeObject(face);
    });
}

// The two given edges become opposite sides of the quadrangle, and the other two sides are
// straight segments built here.
Handle(GEOM_Object) GEOMImpl_IBlocksOperations::MakeQuad2Edges(Handle(GEOM_Object) theEdge1,
                                                               Handle(GEOM_Object) theEdge2) {
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Edge e1, e2;
        PRIM_REFUSE_IF(ReadEdge(theEdge1, e1, "first edge"));
        PRIM_REFUSE_IF(ReadEdge(theEdge2, e2, "second edge"));
        TopoDS_Vertex a1, b1, a2, b2;
        TopExp::Vertices(e1, a1, b1);
        TopExp::Vertices(e2, a2, b2);
        // An edge without two end vertices, such as an infinite one, cannot be joined at both
        // ends.
        PRIM_FAIL_IF(a1.IsNull() || b1.IsNull() || a2.IsNull() || b2.IsNull(),
                     "The edges must have two end vertices");
        gp_Pnt pa1 = BRep_Tool::Pnt(a1), pb1 = BRep_Tool::Pnt(b1);
        gp_Pnt pa2 = BRep_Tool::Pnt(a2), pb2 = BRep_Tool::Pnt(b2);
        // Pairs the ends so the new sides do not cross. Example: e1 from (0,0,0) to (1,0,0) and e2
        // from (1,1,0) to (0,1,0): pairing a1 with a2 sums about 2.83, pairing a1 with b2 sums 2,
        // so a2 and b2 are swapped.
        if (pa1.Distance(pa2) + pb1.Distance(pb2) > pa1.Distance(pb2) + pb1.Distance(pa2)) {
            std::swap(a2, b2);
        }
        // After the pairing, a side shorter than the linear tolerance would be degenerate; it
        // means the two edges share an end.
        PRIM_FAIL_IF(BRep_Tool::Pnt(a1).Distance(BRep_Tool::Pnt(a2)) <= kLinearTol ||
                         BRep_Tool::Pnt(b1).Distance(BRep_Tool::Pnt(b2)) <= kLinearTol,
                     "The edges touch; two opposite edges are expected");
        // side1 joins the first ends and side2 the second ends, so the contour runs e1, side2, e2
        // backwards, side1 back to the start.
        TopoDS_Edge side1 = BRepBuilderAPI_MakeEdge(a1, a2).Edge();
        TopoDS_Edge side2 = BRepBuilderAPI_MakeEdge(b1, b2).Edge();
        TopoDS_Wire wire = ChainEdges({e1, side2, e2, side1});
        PRIM_FAIL_IF(wire.IsNull(), "The edges do not form a closed contour");
        TopoDS_Face face = FaceOnWire(wire);
        PRIM_FAIL_IF(face.IsNull(), "Cannot build a face between the two edges");
        return MakeObject(face);
    });
}

// The quadrangle joins the points in argument order, p1 to p2 to p3 to p4 and back to p1, so the
// order decides which points are opposite corners.
Handle(GEOM_Object) GEOMImpl_IBlocksOperations::MakeQuad4Vertices(Handle(GEOM_Object) thePoint1,
                                                                  Handle(GEOM_Object) thePoint2,
                                                                  Handle(GEOM_Object) thePoint3,
                                                                  Handle(GEOM_Object) thePoint4) {
    return Run([&]() -> Handle(GEOM_Object) {
        gp_Pnt p[4];
        PRIM_REFUSE_IF(ReadPoint(thePoint1, p[0], "first point"));
        PRIM_REFUSE_IF(ReadPoint(thePoint2, p[1], "second point"));
        PRIM_REFUSE_IF(ReadPoint(thePoint3, p[2], "third point"));
        PRIM_REFUSE_IF(ReadPoint(thePoint4, p[3], "fourth point"));
        // All six pairs are compared; any two points closer than the linear tolerance stop the
        // build.
        for (int i = 0; i < 4; ++i) {
            for (int j = i + 1; j < 4; ++j) {
                PRIM_FAIL_IF(p[i].Distance(p[j]) <= kLinearTol, "Two of the points coincide");
            }
        }
        // The last argument closes the polygon, so the fourth side from p4 back to p1 is added.
        BRepBuilderAPI_MakePolygon polygon(p[0], p[1], p[2], p[3], Standard_True);
        PRIM_FAIL_IF(!polygon.IsDone(), "Cannot join the points");
        TopoDS_Face face = FaceOnWire(polygon.Wire());
        PRIM_FAIL_IF(face.IsNull(), "Cannot build a face on the four points");
        return MakeObject(face);
    });
}

// The faces are sewn in argument order; the first face that cannot be read stops the method before
// sewing.
Handle(GEOM_Object) GEOMImpl_IBlocksOperations::MakeHexa(
    Handle(GEOM_Object) theFace1, Handle(GEOM_Object) theFace2, Handle(GEOM_Object) theFace3,
    Handle(GEOM_Object) theFace4, Handle(GEOM_Object) theFace5, Handle(GEOM_Object) theFace6) {
    return Run([&]() -> Handle(GEOM_Object) {
        Handle(GEOM_Object) objects[6] = {theFace1, theFace2, theFace3,
                                          theFace4, theFace5, theFace6};
        // Sewing tolerance: face boundaries closer than 1e-6 are joined into shared edges.
        BRepBuilderAPI_Sewing sewing(1e-6);
        for (int i = 0; i < 6; ++i) {
            TopoDS_Face face;
            std::string what = "face " + std::to_string(i + 1);
            PRIM_REFUSE_IF(ReadFace(objects[i], face, what.c_str()));
            sewing.Add(face);
        }
        sewing.Perform();
        // Faces that fail to sew together leave several shells or none, and either case is
        // refused.
        std::vector<TopoDS_Shape> shells = SubShapes(sewing.SewedShape(), TopAbs_SHELL);
        PRIM_FAIL_IF(shells.size() != 1, "The six faces do not form one closed shell");
        TopoDS_Shell shell = TopoDS::Shell(shells.front());
        // One shell with free edges is still open and cannot bound a solid.
        PRIM_FAIL_IF(!BRep_Tool::IsClosed(shell), "The six faces do not form one closed shell");
        BRepBuilderAPI_MakeSolid makeSolid(shell);
        PRIM_FAIL_IF(!makeSolid.IsDone(), "Cannot build a solid from the faces");
        // The solid built on the shell may have the wrong orientation; ShapeFix_Solid corrects it
        // before the object is made.
        ShapeFix_Solid fix(makeSolid.Solid());
        fix.Perform();
        return MakeObject(fix.Solid());
    });
}

// Both faces must pass the quadrangle test before lofting, so each outer wire has four edges.
Handle(GEOM_Object) GEOMImpl_IBlocksOperations::MakeHexa2Faces(Handle(GEOM_Object) theFace1,
                                                               Handle(GEOM_Object) theFace2) {
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Face f1, f2;
        PRIM_REFUSE_IF(ReadFace(theFace1, f1, "first face"));
        PRIM_REFUSE_IF(ReadFace(theFace2, f2, "second face"));
        PRIM_FAIL_IF(!IsQuadrangle(f1) || !IsQuadrangle(f2), "Both faces must be quadrangles");
        // The first flag asks for a closed solid, the second for ruled sides, so the four side
        // faces are ruled between the matching edges of the two wires.
        BRepOffsetAPI_ThruSections loft(Standard_True, Standard_True);
        // Only the outer wires are lofted; the faces' surfaces are not reused.
        loft.AddWire(BRepTools::OuterWire(f1));
        loft.AddWire(BRepTools::OuterWire(f2));
        loft.Build();
        PRIM_FAIL_IF(!loft.IsDone(), "Cannot build a block between the faces");
        return MakeObject(loft.Shape());
    });
}

// Only the solids of the argument are taken; faces or edges outside solids do not reach the
// result.
Handle(GEOM_Object) GEOMImpl_IBlocksOperations::MakeBlockCompound(Handle(GEOM_Object) theCompound) {
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape shape;
        PRIM_REFUSE_IF(ReadShape(theCompound, shape, "compound"));
        std::vector<TopoDS_Shape> solids = SubShapes(shape, TopAbs_SOLID);
        PRIM_FAIL_IF(solids.empty(), "The compound holds no solids");
        TopoDS_Shape glued;
        // Glue returns an empty text on success; a non-empty one is the failure reason.
        PRIM_REFUSE_IF(Glue(solids, glued));
        return MakeObject(glued);
    });
}

// ---------------------------------------------------------------------------
// Extraction of sub-shapes

Handle(GEOM_Object) GEOMImpl_IBlocksOperations::GetPoint(Handle(GEOM_Object) theShape, double theX,
                                                         double theY, double theZ,
                                                         double theEpsilon) {
    return Run([&]() -> Handle(GEOM_Object) {
        // The numbers are checked before the shape is read, so a non-finite coordinate is reported
        // even with a bad shape.
        PRIM_REQUIRE_FINITE(theX, theY, theZ, theEpsilon);
        TopoDS_Shape shape;
        PRIM_REFUSE_IF(ReadShape(theShape, shape, "shape"));
        // A tolerance of zero is allowed and then requires the nearest vertex to lie exactly at
        // the point.
        PRIM_FAIL_IF(theEpsilon < 0, "The tolerance must not be negative");
        double distance = 0;
        // The distance to the nearest vertex is written into distance and compared inclusively
        // with theEpsilon below.
        TopoDS_Shape v = NearestSubShape(shape, TopAbs_VERTEX, gp_Pnt(theX, theY, theZ), &distance);
        PRIM_FAIL_IF(v.IsNull() || distance > theEpsilon, "No vertex lies within the tolerance");
        return MakeObject(v);
    });
}

// Shared by the three near-point getters: theWhat names the shape argument in refusals and theNone
// is the failure text when the shape has no sub-shape of theType.
Handle(GEOM_Object) GEOMImpl_IBlocksOperations::SubShapeNearPoint(Handle(GEOM_Object) theShape,
                                                                  const char* theWhat,
                                                                  Handle(GEOM_Object) thePoint,
                                                                  TopAbs_ShapeEnum theType,
                                                                  const char* theNone) {
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape shape;
        gp_Pnt p;
        PRIM_REFUSE_IF(ReadShape(theShape, shape, theWhat));
        PRIM_REFUSE_IF(ReadPoint(thePoint, p, "point"));
        // No distance limit applies here: however far the point lies, the nearest sub-shape of the
        // type is returned.
        TopoDS_Shape nearest = NearestSubShape(shape, theType, p);
        PRIM_FAIL_IF(nearest.IsNull(), theNone);
        return MakeObject(nearest);
    });
}

Handle(GEOM_Object) GEOMImpl_IBlocksOperations::GetVertexNearPoint(Handle(GEOM_Object) theShape,
                                                                   Handle(GEOM_Object) thePoint) {
    // The argument is named "shape" in refusals here, while the edge and face getters call it
    // "block".
    return SubShapeNearPoint(theShape, "shape", thePoint, TopAbs_VERTEX,
                             "The shape has no vertices");
}

Handle(GEOM_Object) GEOMImpl_IBlocksOperations::GetEdge(Handle(GEOM_Object) theShape,
                                                        Handle(GEOM_Object) thePoint1,
                                                        Handle(GEOM_Object) thePoint2) {
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape shape;
        gp_Pnt p1, p2;
        PRIM_REFUSE_IF(ReadShape(theShape, shape, "shape"));
        PRIM_REFUSE_IF(ReadPoint(thePoint1, p1, "first point"));
        PRIM_REFUSE_IF(ReadPoint(thePoint2, p2, "second point"));
        // Both points are first turned into vertices of the shape; a point that matches no vertex
        // stops the search.
        TopoDS_Shape v1 = VertexAt(shape, p1), v2 = VertexAt(shape, p2);
        PRIM_FAIL_IF(v1.IsNull() || v2.IsNull(), "A point is not a vertex of the shape");
        // The first edge whose two end vertices are the matched ones is returned, whichever way it
        // runs; when several edges join the same vertices, the order of SubShapes decides.
        for (const TopoDS_Shape& e : SubShapes(shape, TopAbs_EDGE)) {
            TopoDS_Vertex a, b;
            TopExp::Vertices(TopoDS::Edge(e), a, b);
            if ((a.IsSame(v1) && b.IsSame(v2)) || (a.IsSame(v2) && b.IsSame(v1))) {
                return MakeObject(e);
            }
        }
        SetErrorCode("No edge joins the two points");
        return nullptr;
    });
}

Handle(GEOM_Object) GEOMImpl_IBlocksOperations::GetEdgeNearPoint(Handle(GEOM_Object) theBlock,
                                                                 Handle(GEOM_Object) thePoint) {
    // Uses the shared helper with edges, so the nearest edge is returned with no distance limit.
    return SubShapeNearPoint(theBlock, "block", thePoint, TopAbs_EDGE, "The shape has no edges");
}

Handle(GEOM_Object) GEOMImpl_IBlocksOperations::GetFaceByPoints(Handle(GEOM_Object) theShape,
                                                                Handle(GEOM_Object) thePoint1,
                                                                Handle(GEOM_Object) thePoint2,
                                                                Handle(GEOM_Object) thePoint3,
                                                                Handle(GEOM_Object) thePoint4) {
    // The shape is read before the points, so a bad shape is reported first.
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape shape;
        PRIM_REFUSE_IF(ReadShape(theShape, shape, "shape"));
        Handle(GEOM_Object) objects[4] = {thePoint1, thePoint2, thePoint3, thePoint4};
        gp_Pnt points[4];
        for (int i = 0; i < 4; ++i) {
            std::string what = "point " + std::to_string(i + 1);
            PRIM_REFUSE_IF(ReadPoint(objects[i], points[i], what.c_str()));
        }
        // Each of the four points must coincide with some vertex of the face; a face with more
        // than four vertices can match as well, and the first match in SubShapes order wins.
        for (const TopoDS_Shape& f : SubShapes(shape, TopAbs_FACE)) {
            bool all = true;
            for (const gp_Pnt& p : points) {
                all = all && !VertexAt(f, p).IsNull();
            }
            if (all) {
                return MakeObject(f);
            }
        }
        SetErrorCode("No face has these four points as vertices");
        return nullptr;
    });
}

Handle(GEOM_Object) GEOMImpl_IBlocksOperations::GetFaceByEdges(Handle(GEOM_Object) theShape,
                                                               Handle(GEOM_Object) theEdge1,
                                                               Handle(GEOM_Object) theEdge2) {
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape shape;
        TopoDS_Edge e1, e2;
        PRIM_REFUSE_IF(ReadShape(theShape, shape, "shape"));
        PRIM_REFUSE_IF(ReadEdge(theEdge1, e1, "first edge"));
        PRIM_REFUSE_IF(ReadEdge(theEdge2, e2, "second edge"));
        // Each given edge is first replaced by the shape's own edge, so the face test below can
        // use sub-shape identity even for edges only lying on the shape.
        TopoDS_Shape m1 = Matching(shape, e1), m2 = Matching(shape, e2);
        PRIM_FAIL_IF(m1.IsNull() || m2.IsNull(), "An edge is not an edge of the shape");
        // Returns the first face whose edges include both matched edges.
        for (const TopoDS_Shape& f : SubShapes(shape, TopAbs_FACE)) {
            bool has1 = false, has2 = false;
            for (const TopoDS_Shape& e : SubShapes(f, TopAbs_EDGE)) {
                has1 = has1 || e.IsSame(m1);
                has2 = has2 || e.IsSame(m2);
            }
            if (has1 && has2) {
                return MakeObject(f);
            }
        }
        SetErrorCode("No face holds both edges");
        return nullptr;
    });
}

Handle(GEOM_Object) GEOMImpl_IBlocksOperations::GetOppositeFace(Handle(GEOM_Object) theBlock,
                                                                Handle(GEOM_Object) theFace) {
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape block;
        TopoDS_Face face;
        PRIM_REFUSE_IF(ReadShape(theBlock, block, "block"));
        PRIM_REFUSE_IF(ReadFace(theFace, face, "face"));
        // The block may be a compound; each of its solids is tried in turn.
        std::vector<TopoDS_Shape> solids = SubShapes(block, TopAbs_SOLID);
        PRIM_FAIL_IF(solids.empty(), "The block is not a solid");
        // The solid of the compound that holds the face.
        for (const TopoDS_Shape& solid : solids) {
            // Solids that do not hold the face are skipped.
            TopoDS_Shape own = Matching(solid, face);
            if (own.IsNull()) {
                continue;
            }
            // The first solid holding the face decides: if it is not a hexahedral block the method
            // fails without trying other solids.
            PRIM_FAIL_IF(!IsHexaBlock(solid),
                         "The solid holding the face is not a hexahedral block");
            // The opposite face is found by vertices: in a hexahedral block an adjacent face
            // shares an edge, hence two vertices, with the given face, while the opposite face
            // shares none.
            TopTools_IndexedMapOfShape ownVertices;
            TopExp::MapShapes(own, TopAbs_VERTEX, ownVertices);
            // Example for a unit cube and its bottom face: the four side faces each share two
            // bottom vertices, so the top face is the first with none and is returned.
            for (const TopoDS_Shape& f : SubShapes(solid, TopAbs_FACE)) {
                bool shares = false;
                for (const TopoDS_Shape& v : SubShapes(f, TopAbs_VERTEX)) {
                    shares = shares || ownVertices.Contains(v);
                }
                if (!shares) {
                    return MakeObject(f);
                }
            }
        }
        SetErrorCode("The face is not a face of the block");
        return nullptr;
    });
}

Handle(GEOM_Object) GEOMImpl_IBlocksOperations::GetFaceNearPoint(Handle(GEOM_Object) theBlock,
                                                                 Handle(GEOM_Object) thePoint) {
    // Uses the shared helper with faces, so the nearest face is returned with no distance limit.
    return SubShapeNearPoint(theBlock, "block", thePoint, TopAbs_FACE, "The shape has no faces");
}

Handle(GEOM_Object) GEOMImpl_IBlocksOperations::GetFaceByNormale(Handle(GEOM_Object) theBlock,
                                                                 Handle(GEOM_Object) theVector) {
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape shape;
        gp_Vec vec;
        PRIM_REFUSE_IF(ReadShape(theBlock, shape, "block"));
        PRIM_REFUSE_IF(ReadVector(theVector, vec, "vector"));
        TopoDS_Shape best;
        double bestAngle = 1e100;
        // Picks the face whose normal makes the smallest angle, in [0, pi], with the vector.
        // Example: for the vector (0,0,1) on a box, the top face gives 0, side faces pi/2 and the
        // bottom pi.
        for (const TopoDS_Shape& f : SubShapes(shape, TopAbs_FACE)) {
            gp_Vec n = FaceNormal(TopoDS::Face(f));
            // Faces whose normal is nearly zero at their parameter centre have no usable direction
            // and are skipped.
            if (n.Magnitude() <= kLinearTol) {
                continue;
            }
            double angle = n.Angle(vec);
            // The 1e-9 margin keeps the earlier face when two angles are equal up to rounding.
            if (angle < bestAngle - 1e-9) {
                bestAngle = angle;
                best = f;
            }
        }
        PRIM_FAIL_IF(best.IsNull(), "The shape has no faces with a normal");
        return MakeObject(best);
    });
}

Handle(GEOM_Object) GEOMImpl_IBlocksOperations::GetShapesNearPoint(Handle(GEOM_Object) theShape,
                                                                   Handle(GEOM_Object) thePoint,
                                                                   int theShapeType,
                                                                   double theTolerance) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theTolerance);
        TopoDS_Shape shape;
        gp_Pnt p;
        PRIM_REFUSE_IF(ReadShape(theShape, shape, "shape"));
        PRIM_REFUSE_IF(ReadPoint(thePoint, p, "point"));
        // The type must be a value from TopAbs_COMPOUND to TopAbs_VERTEX; TopAbs_SHAPE and values
        // beyond are refused.
        PRIM_FAIL_IF(theShapeType < TopAbs_COMPOUND || theShapeType > TopAbs_VERTEX,
                     "Invalid shape type");
        PRIM_FAIL_IF(theTolerance < 0, "The tolerance must not be negative");
        // The point is turned into a vertex so the same shape-to-shape distance serves every
        // sub-shape type.
        TopoDS_Shape probe = BRepBuilderAPI_MakeVertex(p).Vertex();
        std::vector<TopoDS_Shape> found;
        for (const TopoDS_Shape& s :
             SubShapes(shape, static_cast<TopAbs_ShapeEnum>(theShapeType))) {
            // The comparison is inclusive, so with a tolerance of zero only sub-shapes passing
            // exactly through the point are kept.
            if (DistanceBetween(s, probe) <= theTolerance) {
                found.push_back(s);
            }
        }
        // No match is a failure rather than an empty compound.
        PRIM_FAIL_IF(found.empty(), "No sub-shape of this type lies near the point");
        return MakeObject(CompoundOf(found));
    });
}

// ---------------------------------------------------------------------------
// Checks

bool GEOMImpl_IBlocksOperations::IsCompoundOfBlocks(Handle(GEOM_Object) theCompound,
                                                    int theMinNbFaces, int theMaxNbFaces,
                                                    int& theNbBlocks) {
    // Cleared before the work starts, so a refused argument leaves a count of zero.
    theNbBlocks = 0;
    return Run([&]() -> bool {
        TopoDS_Shape shape;
        PRIM_REFUSE_IF(ReadShape(theCompound, shape, "compound"));
        std::vector<TopoDS_Shape> solids = SubShapes(shape, TopAbs_SOLID);
        // A shape without solids is never a compound of blocks, yet the check still succeeds and
        // returns false.
        bool all = !solids.empty();
        int nbBlocks = 0;
        for (const TopoDS_Shape& solid : solids) {
            // Blocks are counted even when other solids fail, so the count can be positive while
            // the answer is false.
            if (IsBlock(solid, theMinNbFaces, theMaxNbFaces)) {
                ++nbBlocks;
            } else {
                all = false;
            }
        }
        // Faces outside any solid make the shape no compound of blocks.
        TopTools_IndexedMapOfShape solidFaces;
        // Faces of every solid are gathered into one map to recognise faces not bounding any
        // solid.
        for (const TopoDS_Shape& solid : solids) {
            TopExp::MapShapes(solid, TopAbs_FACE, solidFaces);
        }
        // Example: two cubes plus a loose square face give a count of 2 and the answer false.
        for (const TopoDS_Shape& f : SubShapes(shape, TopAbs_FACE)) {
            all = all && solidFaces.Contains(f);
        }
        // The count is given back only when the whole check ran.
        theNbBlocks = nbBlocks;
        SetErrorCode(OK);
        return all;
    });
}

bool GEOMImpl_IBlocksOperations::CheckCompoundOfBlocks(Handle(GEOM_Object) theCompound,
                                                       double theToleranceC1,
                                                       std::list<BCError>& theErrors) {
    // Cleared before the work starts, so a refused argument leaves an empty list.
    theErrors.clear();
    return Run([&]() -> bool {
        PRIM_REQUIRE_FINITE(theToleranceC1);
        TopoDS_Shape shape;
        PRIM_REFUSE_IF(ReadShape(theCompound, shape, "compound"));
        // All sub-shapes of every type go into one map, so the IDs written into the errors follow
        // the convention of BCError.
        TopTools_IndexedMapOfShape ids;
        TopExp::MapShapes(shape, ids);
        std::vector<TopoDS_Shape> solids = SubShapes(shape, TopAbs_SOLID);
        PRIM_FAIL_IF(solids.empty(), "The shape holds no solids");

        // The errors are given back only when the whole check ran.
        std::list<BCError> errors;
        BCError notBlock;
        notBlock.error = NOT_BLOCK;
        // One NOT_BLOCK error collects the IDs of every solid that is not a hexahedral block.
        for (const TopoDS_Shape& solid : solids) {
            if (!IsHexaBlock(solid)) {
                notBlock.incriminated.push_back(ids.FindIndex(solid));
            }
        }
        if (!notBlock.incriminated.empty()) {
            errors.push_back(notBlock);
        }

        // Connections through shared faces, and touching solids without any.
        const size_t n = solids.size();
        // Per solid: its faces for the shared-face test and a bounding box for a cheap touching
        // test.
        std::vector<TopTools_IndexedMapOfShape> faces(n);
        std::vector<Bnd_Box> boxes(n);
        for (size_t i = 0; i < n; ++i) {
            TopExp::MapShapes(solids[i], TopAbs_FACE, faces[i]);
            BRepBndLib::Add(solids[i], boxes[i]);
            // Enlarging each box by kMatchTol keeps solids that merely touch from being separated
            // by the box test.
            boxes[i].Enlarge(kMatchTol);
        }
        std::vector<std::vector<size_t>> linked(n);
        for (size_t i = 0; i < n; ++i) {
            // Every unordered pair is tested once, so the work grows with the square of the number
            // of solids.
            for (size_t j = i + 1; j < n; ++j) {
                bool shared = false;
                for (int k = 1; k <= faces[i].Extent() && !shared; ++k) {
                    // A face shared by two solids is the same sub-shape in both, which is what the
                    // map lookup finds.
                    shared = faces[j].Contains(faces[i](k));
                }
                if (shared) {
                    linked[i].push_back(j);
                    linked[j].push_back(i);
                } else if (!boxes[i].IsOut(boxes[j]) &&
                           DistanceBetween(solids[i], solids[j]) <= kMatchTol) {
                    BCError glue;
                    glue.error = NOT_GLUED;
                    glue.incriminated = {ids.FindIndex(solids[i]), ids.FindIndex(solids[j])};
                    errors.push_back(glue);
                }
            }
        }
        // Depth-first walk over the shared-face links from the first solid; only solids reached
        // this way count as connected.
        std::vector<bool> reached(n, false);
        std::vector<size_t> stack{0};
        reached[0] = true;
        while (!stack.empty()) {
            size_t i = stack.back();
            stack.pop_back();
            for (size_t j : linked[i]) {
                if (!reached[j]) {
                    reached[j] = true;
                    stack.push_back(j);
                }
            }
        }
        BCError notConnected;
        notConnected.error = NOT_CONNECTED;
        // Example: solids 0 and 1 share a face while solid 2 only touches 1; the errors are
        // NOT_GLUED for 1 and 2 and NOT_CONNECTED for 2.
        for (size_t i = 0; i < n; ++i) {
            if (!reached[i]) {
                notConnected.incriminated.push_back(ids.FindIndex(solids[i]));
            }
        }
        if (!notConnected.incriminated.empty()) {
            errors.push_back(notConnected);
        }
        theErrors = std::move(errors);
        SetErrorCode(OK);
        // True exactly when no error was found.
        return theErrors.empty();
    });
}

TCollection_AsciiString GEOMImpl_IBlocksOperations::PrintBCErrors(
    Handle(GEOM_Object) theCompound, const std::list<BCError>& theErrors) {
    // The shape is read only to validate the argument; the text is built from the error list
    // alone.
    return Run([&]() -> TCollection_AsciiString {
        TopoDS_Shape shape;
        PRIM_REFUSE_IF(ReadShape(theCompound, shape, "compound"));
        std::ostringstream text;
        if (theErrors.empty()) {
            text << "The shape is a valid compound of blocks";
        } else {
            text << "The shape is not a valid compound of blocks:";
            // One line per error: its name followed by the IDs. Example: a NOT_GLUED error on IDs
            // 5 and 17 gives the line "Not glued: 5 17".
            for (const BCError& error : theErrors) {
                text << "\n" << ErrorName(error.error) << ":";
                for (int id : error.incriminated) {
                    text << " " << id;
                }
            }
        }
        SetErrorCode(OK);
        return TCollection_AsciiString(text.str().c_str());
    });
}

Handle(GEOM_Object) GEOMImpl_IBlocksOperations::GetNonBlocks(Handle(GEOM_Object) theShape,
                                                             double theToleranceC1,
                                                             Handle(GEOM_Object)& theNonQuads) {
    // Cleared before the work starts, so a refused argument leaves no second output.
    theNonQuads.Nullify();
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theToleranceC1);
        TopoDS_Shape shape;
        PRIM_REFUSE_IF(ReadShape(theShape, shape, "shape"));
        std::vector<TopoDS_Shape> nonBlocks, nonQuads;
        // Any solid that is not a hexahedral block is collected, whatever its faces are.
        for (const TopoDS_Shape& solid : SubShapes(shape, TopAbs_SOLID)) {
            if (!IsHexaBlock(solid)) {
                nonBlocks.push_back(solid);
            }
        }
        // Faces are taken from the whole shape, so non-quadrangle faces of solids and loose faces
        // are both listed.
        for (const TopoDS_Shape& f : SubShapes(shape, TopAbs_FACE)) {
            if (!IsQuadrangle(f)) {
                nonQuads.push_back(f);
            }
        }
        // Both objects are made before the output argument is assigned.
        Handle(GEOM_Object) quads = MakeObject(CompoundOf(nonQuads));
        Handle(GEOM_Object) result = MakeObject(CompoundOf(nonBlocks));
        theNonQuads = quads;
        return result;
    });
}

// ---------------------------------------------------------------------------
// Improvement

Handle(GEOM_Object) GEOMImpl_IBlocksOperations::RemoveExtraEdges(Handle(GEOM_Object) theShape,
                                                                 int theOptimumNbFaces) {
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape shape;
        PRIM_REFUSE_IF(ReadShape(theShape, shape, "shape"));
        const std::vector<TopoDS_Shape> solids = SubShapes(shape, TopAbs_SOLID);
        // A non-positive optimum, or a shape without solids, merges the whole shape at once; the
        // three flags ask to unify edges, unify faces and concatenate B-splines.
        if (theOptimumNbFaces <= 0 || solids.empty()) {
            ShapeUpgrade_UnifySameDomain unify(shape, Standard_True, Standard_True, Standard_True);
            unify.Build();
            return MakeObject(unify.Shape());
        }
        // Solid by solid: a solid keeps its merged faces only when they come to
        // the optimum number; the solids are glued again afterwards.
        std::vector<TopoDS_Shape> improved;
        for (const TopoDS_Shape& solid : solids) {
            ShapeUpgrade_UnifySameDomain unify(solid, Standard_True, Standard_True, Standard_True);
            unify.Build();
            // Example: a box whose top is split into two coplanar faces has 7 faces and unifies to
            // 6; with an optimum of 6 the merged solid is kept, with 5 the original 7-face solid
            // is kept.
            const bool optimum =
                static_cast<int>(SubShapes(unify.Shape(), TopAbs_FACE).size()) == theOptimumNbFaces;
            improved.push_back(optimum ? unify.Shape() : solid);
        }
        // A single solid is returned as it is, not wrapped in a compound and not glued.
        if (improved.size() == 1) {
            return MakeObject(improved.front());
        }
        TopoDS_Shape glued;
        PRIM_REFUSE_IF(Glue(improved, glued));
        return MakeObject(glued);
    });
}

Handle(GEOM_Object) GEOMImpl_IBlocksOperations::UnionFaces(Handle(GEOM_Object) theShape) {
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape shape;
        PRIM_REFUSE_IF(ReadShape(theShape, shape, "shape"));
        // The whole shape is unified at once; the first flag is off, so edges lying on the same
        // curve stay separate.
        ShapeUpgrade_UnifySameDomain unify(shape, Standard_False, Standard_True, Standard_True);
        unify.Build();
        return MakeObject(unify.Shape());
    });
}

Handle(GEOM_Object) GEOMImpl_IBlocksOperations::CheckAndImprove(Handle(GEOM_Object) theCompound) {
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape shape;
        PRIM_REFUSE_IF(ReadShape(theCompound, shape, "compound"));
        std::vector<TopoDS_Shape> solids = SubShapes(shape, TopAbs_SOLID);
        PRIM_FAIL_IF(solids.empty(), "The compound holds no solids");
        // Each solid without its extra edges, then the blocks glued together.
        std::vector<TopoDS_Shape> improved;
        // Unlike RemoveExtraEdges with an optimum, every solid's merged result is kept whatever
        // its face count.
        for (const TopoDS_Shape& solid : solids) {
            ShapeUpgrade_UnifySameDomain unify(solid, Standard_True, Standard_True, Standard_True);
            unify.Build();
            improved.push_back(unify.Shape());
        }
        TopoDS_Shape glued;
        PRIM_REFUSE_IF(Glue(improved, glued));
        return MakeObject(glued);
    });
}

// ---------------------------------------------------------------------------
// Blocks of a compound

Handle(TColStd_HSequenceOfTransient) GEOMImpl_IBlocksOperations::ExplodeCompoundOfBlocks(
    Handle(GEOM_Object) theCompound, int theMinNbFaces, int theMaxNbFaces) {
    return Run([&]() -> Handle(TColStd_HSequenceOfTransient) {
        TopoDS_Shape shape;
        PRIM_REFUSE_IF(ReadShape(theCompound, shape, "compound"));
        // Equal bounds are allowed and select solids with exactly that many faces.
        PRIM_FAIL_IF(theMinNbFaces > theMaxNbFaces,
                     "The minimum number of faces exceeds the maximum");
        Handle(TColStd_HSequenceOfTransient) blocks = new TColStd_HSequenceOfTransient;
        for (const TopoDS_Shape& solid : SubShapes(shape, TopAbs_SOLID)) {
            if (IsBlock(solid, theMinNbFaces, theMaxNbFaces)) {
                Handle(GEOM_Object) object = MakeObject(solid);
                // If an object cannot be made, the blocks gathered so far are dropped and nothing
                // is returned.
                if (object.IsNull()) {
                    return nullptr;
                }
                blocks->Append(object);
            }
        }
        // Finding no matching block is a failure, not an empty sequence.
        PRIM_FAIL_IF(blocks->IsEmpty(), "The shape holds no blocks with this number of faces");
        SetErrorCode(OK);
        return blocks;
    });
}

Handle(GEOM_Object) GEOMImpl_IBlocksOperations::GetBlockNearPoint(Handle(GEOM_Object) theCompound,
                                                                  Handle(GEOM_Object) thePoint) {
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape shape;
        gp_Pnt p;
        PRIM_REFUSE_IF(ReadShape(theCompound, shape, "compound"));
        PRIM_REFUSE_IF(ReadPoint(thePoint, p, "point"));
        // The first solid that strictly contains the point wins; a point on a boundary is ON, not
        // IN, and falls through to the nearest-solid search below.
        for (const TopoDS_Shape& solid : SubShapes(shape, TopAbs_SOLID)) {
            BRepClass3d_SolidClassifier inside(solid, p, kMatchTol);
            if (inside.State() == TopAbs_IN) {
                return MakeObject(solid);
            }
        }
        // Example: a point on the face shared by two blocks is inside neither, so the nearest
        // solid, at distance zero, is returned.
        TopoDS_Shape nearest = NearestSubShape(shape, TopAbs_SOLID, p);
        PRIM_FAIL_IF(nearest.IsNull(), "The shape holds no solids");
        return MakeObject(nearest);
    });
}

namespace {
// Solids of `shape` on which every part lies.
std::string BlocksHolding(const TopoDS_Shape& shape,
                          const Handle(TColStd_HSequenceOfTransient)& parts,
                          std::vector<TopoDS_Shape>& found) {
    // A null or empty sequence of parts is refused before any part is read.
    if (parts.IsNull() || parts->IsEmpty()) {
        return "No parts given";
    }
    std::vector<TopoDS_Shape> partShapes;
    // The sequence is 1-based, and refusals name the part by that position.
    for (int i = 1; i <= parts->Length(); ++i) {
        TopoDS_Shape part;
        std::string what = "part " + std::to_string(i);
        // An item that is not a GEOM object downcasts to a null handle, which ReadShape refuses
        // like any null argument.
        std::string why =
            ReadShape(Handle(GEOM_Object)::DownCast(parts->Value(i)), part, what.c_str());
        if (!why.empty()) {
            return why;
        }
        partShapes.push_back(part);
    }
    // A solid holds a part when every vertex of the part lies within kMatchTol of the solid and
    // the part's centre of mass is not outside it.
    for (const TopoDS_Shape& solid : SubShapes(shape, TopAbs_SOLID)) {
        bool all = true;
        for (const TopoDS_Shape& part : partShapes) {
            for (const TopoDS_Shape& v : SubShapes(part, TopAbs_VERTEX)) {
                all = all && DistanceBetween(solid, v) <= kMatchTol;
            }
            BRepClass3d_SolidClassifier centre(
                solid, GEOMUtils::CentreOfMass(part, GEOMUtils::MassSource::Exact), kMatchTol);
            // The centre test lets a face or edge on a shared boundary match both neighbouring
            // blocks; for example, a face shared by two blocks finds both, so further parts are
            // needed to single one out.
            all = all && centre.State() != TopAbs_OUT;
        }
        if (all) {
            found.push_back(solid);
        }
    }
    return std::string();
}
}  // namespace

Handle(GEOM_Object) GEOMImpl_IBlocksOperations::GetBlockByParts(
    Handle(GEOM_Object) theCompound, const Handle(TColStd_HSequenceOfTransient)& theParts) {
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape shape;
        PRIM_REFUSE_IF(ReadShape(theCompound, shape, "compound"));
        std::vector<TopoDS_Shape> found;
        PRIM_REFUSE_IF(BlocksHolding(shape, theParts, found));
        // Exactly one holding block is required; none and several are separate failures.
        PRIM_FAIL_IF(found.empty(), "No block holds all the parts");
        PRIM_FAIL_IF(found.size() > 1, "Several blocks hold all the parts");
        return MakeObject(found.front());
    });
}

Handle(TColStd_HSequenceOfTransient) GEOMImpl_IBlocksOperations::GetBlocksByParts(
    Handle(GEOM_Object) theCompound, const Handle(TColStd_HSequenceOfTransient)& theParts) {
    return Run([&]() -> Handle(TColStd_HSequenceOfTransient) {
        TopoDS_Shape shape;
        PRIM_REFUSE_IF(ReadShape(theCompound, shape, "compound"));
        std::vector<TopoDS_Shape> found;
        PRIM_REFUSE_IF(BlocksHolding(shape, theParts, found));
        PRIM_FAIL_IF(found.empty(), "No block holds all the parts");
        Handle(TColStd_HSequenceOfTransient) blocks = new TColStd_HSequenceOfTransient;
        // If an object cannot be made, the sequence gathered so far is dropped and nothing is
        // returned.
        for (const TopoDS_Shape& solid : found) {
            Handle(GEOM_Object) object = MakeObject(solid);
            if (object.IsNull()) {
                return nullptr;
            }
            blocks->Append(object);
        }
        SetErrorCode(OK);
        return blocks;
    });
}

// ---------------------------------------------------------------------------
// Multi-transformations and propagation

namespace {

// Translation between two faces of a block named by their sub-shape IDs:
// from the centre of the first to the centre of the second.
std::string StepBetween(const TopoDS_Shape& block, int face1, int face2, gp_Vec& step) {
    // IDs index a map of all sub-shape types, matching the IDs the checks report.
    TopTools_IndexedMapOfShape ids;
    TopExp::MapShapes(block, ids);
    for (int id : {face1, face2}) {
        // Each ID must lie in [1, number of sub-shapes] and name a face; the first bad ID is the
        // one reported.
        if (id < 1 || id > ids.Extent() || ids(id).ShapeType() != TopAbs_FACE) {
            return "Face ID " + std::to_string(id) + " does not name a face of the block";
        }
    }
    // Example: in a unit cube, bottom centre (0.5,0.5,0) and top centre (0.5,0.5,1) give the step
    // (0,0,1), so copies stack face to face.
    step = gp_Vec(GEOMUtils::CentreOfMass(ids(face1), GEOMUtils::MassSource::Exact),
                  GEOMUtils::CentreOfMass(ids(face2), GEOMUtils::MassSource::Exact));
    // Faces with the same centre would give a zero step and put every copy on top of the block.
    if (step.Magnitude() <= kLinearTol) {
        return "The direction faces coincide";
    }
    return std::string();
}

TopoDS_Shape Translated(const TopoDS_Shape& shape, const gp_Vec& vec) {
    gp_Trsf trsf;
    trsf.SetTranslation(vec);
    // The third argument asks the library to copy the shape rather than only relocate it.
    return BRepBuilderAPI_Transform(shape, trsf, Standard_True).Shape();
}

}  // namespace

Handle(GEOM_Object) GEOMImpl_IBlocksOperations::MakeMultiTransformation1D(
    Handle(GEOM_Object) theBlock, int theDirFace1, int theDirFace2, int theNbTimes) {
    // Delegates with V faces 0 and 0 and one V copy, so the second direction is never computed and
    // stays the zero vector.
    return MakeMultiTransformation2D(theBlock, theDirFace1, theDirFace2, theNbTimes, 0, 0, 1);
}

Handle(GEOM_Object) GEOMImpl_IBlocksOperations::MakeMultiTransformation2D(
    Handle(GEOM_Object) theBlock, int theDirFace1U, int theDirFace2U, int theNbTimesU,
    int theDirFace1V, int theDirFace2V, int theNbTimesV) {
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape block;
        PRIM_REFUSE_IF(ReadShape(theBlock, block, "block"));
        // At least one copy is needed in each direction; one means no repetition along it.
        PRIM_FAIL_IF(theNbTimesU < 1 || theNbTimesV < 1, "The number of copies must be positive");
        // The product is formed in double so that large counts cannot overflow int; for example,
        // 100000 times 100000 is 1e10.
        PRIM_REFUSE_IF(GEOMImpl_PrimTools::CopiesFit(block, double(theNbTimesU) * theNbTimesV));
        gp_Vec stepU, stepV;
        PRIM_REFUSE_IF(StepBetween(block, theDirFace1U, theDirFace2U, stepU));
        // The V step is computed only when V is used; with one V copy and both V faces zero, stepV
        // stays zero and every j is 0.
        if (theNbTimesV > 1 || theDirFace1V != 0 || theDirFace2V != 0) {
            PRIM_REFUSE_IF(StepBetween(block, theDirFace1V, theDirFace2V, stepV));
        }
        std::vector<TopoDS_Shape> copies;
        // Copies are made for every (i, j) and every solid of the block; i = 0 and j = 0 give a
        // zero move, so the first copy sits where the block is.
        for (int i = 0; i < theNbTimesU; ++i) {
            for (int j = 0; j < theNbTimesV; ++j) {
                // Example: 3 U copies with step (0,0,1) and 2 V copies with step (1,0,0) give
                // moves (0,0,0), (1,0,0), (0,0,1), (1,0,1), (0,0,2) and (1,0,2).
                gp_Vec move = stepU * i + stepV * j;
                for (const TopoDS_Shape& solid : SubShapes(block, TopAbs_SOLID)) {
                    copies.push_back(Translated(solid, move));
                }
            }
        }
        // A block without solids produces no copies and is refused here, after the steps were
        // checked.
        PRIM_FAIL_IF(copies.empty(), "The block holds no solids");
        TopoDS_Shape glued;
        PRIM_REFUSE_IF(Glue(copies, glued));
        return MakeObject(glued);
    });
}

Handle(TColStd_HSequenceOfTransient) GEOMImpl_IBlocksOperations::Propagate(
    Handle(GEOM_Object) theShape) {
    return Run([&]() -> Handle(TColStd_HSequenceOfTransient) {
        TopoDS_Shape shape;
        PRIM_REFUSE_IF(ReadShape(theShape, shape, "shape"));
        // Edges get indices 1 to Extent in this map, and these indices drive the chain
        // bookkeeping.
        TopTools_IndexedMapOfShape edges;
        TopExp::MapShapes(shape, TopAbs_EDGE, edges);
        PRIM_FAIL_IF(edges.Extent() == 0, "The shape has no edges");
        TopTools_IndexedDataMapOfShapeListOfShape facesOfEdge;
        // Maps each edge to the faces holding it, so a chain can step from an edge to the faces
        // around it.
        TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, facesOfEdge);
        // Chains of edges linked through opposite sides of quadrangles.
        std::vector<int> chainOf(edges.Extent() + 1, 0);
        Handle(TColStd_HSequenceOfTransient) chains = new TColStd_HSequenceOfTransient;
        // Each edge not yet in a chain starts one, so chains come out in the order of their
        // lowest-numbered edge.
        for (int start = 1; start <= edges.Extent(); ++start) {
            if (chainOf[start] != 0) {
                continue;
            }
            chainOf[start] = start;
            std::vector<TopoDS_Shape> chain;
            std::vector<int> stack{start};
            // Depth-first walk: each popped edge joins the chain and pushes the opposite edges of
            // its quadrangle faces.
            while (!stack.empty()) {
                int e = stack.back();
                stack.pop_back();
                chain.push_back(edges(e));
                // An edge bounding no face forms a chain on its own.
                if (!facesOfEdge.Contains(edges(e))) {
                    continue;
                }
                TopoDS_Vertex a, b;
                TopExp::Vertices(TopoDS::Edge(edges(e)), a, b);
                for (TopTools_ListOfShape::Iterator it(facesOfEdge.FindFromKey(edges(e)));
                     it.More(); it.Next()) {
                    // Only quadrangles propagate; a triangular or five-sided face links no edges.
                    if (!IsQuadrangle(it.Value())) {
                        continue;
                    }
                    for (const TopoDS_Shape& other : SubShapes(it.Value(), TopAbs_EDGE)) {
                        TopoDS_Vertex c, d;
                        TopExp::Vertices(TopoDS::Edge(other), c, d);
                        // The opposite side is the other edge of the quadrangle sharing no vertex
                        // with the current edge.
                        bool opposite = !other.IsSame(edges(e)) && !c.IsSame(a) && !c.IsSame(b) &&
                                        !d.IsSame(a) && !d.IsSame(b);
                        // FindIndex gives 0 for an edge missing from the map, which the check
                        // below skips.
                        int index = edges.FindIndex(other);
                        if (opposite && index > 0 && chainOf[index] == 0) {
                            // Marking an edge when it is pushed, not when it is popped, keeps it
                            // from being pushed twice. Example: a unit cube's 12 edges form 3
                            // chains of 4 parallel edges.
                            chainOf[index] = start;
                            stack.push_back(index);
                        }
                    }
                }
            }
            Handle(GEOM_Object) object = MakeObject(CompoundOf(chain));
            // If an object cannot be made, the chains gathered so far are dropped and nothing is
            // returned.
            if (object.IsNull()) {
                return nullptr;
            }
            chains->Append(object);
        }
        SetErrorCode(OK);
        return chains;
    });
}
