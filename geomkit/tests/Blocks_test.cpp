// Block family of the kit: quadrangles, hexahedra, queries on blocks and
// compounds of blocks, checks and the out-parameters written on failure.
#include <cmath>
#include <list>
#include <string>
#include <vector>

#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <TColStd_HSequenceOfTransient.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Compound.hxx>
#include <gtest/gtest.h>

#include "geomkit/GEOMImpl_I3DPrimOperations.h"
#include "geomkit/GEOMImpl_IBasicOperations.h"
#include "geomkit/GEOMImpl_IBlocksOperations.h"
#include "geomkit/tests/GeomKitTestSupport.h"

using namespace kittest;

namespace {

// Each test gets a fresh fixture, so box and the operation pointers are set up anew for it.
class BlockOperations : public ::testing::Test {
protected:
    GEOMImpl_IBlocksOperations* ops = Engine()->GetIBlocksOperations();
    GEOMImpl_IBasicOperations* basic = Engine()->GetIBasicOperations();
    GEOMImpl_I3DPrimOperations* prim = Engine()->GetI3DPrimOperations();

    Handle(GEOM_Object) P(double x, double y, double z) { return basic->MakePointXYZ(x, y, z); }
    // The edge is built directly with Open CASCADE and wrapped, not made through the engine.
    Handle(GEOM_Object) Line(const gp_Pnt& a, const gp_Pnt& b) {
        return Wrap(BRepBuilderAPI_MakeEdge(a, b).Edge());
    }
    // Boxes of the given corners gathered in one compound.
    Handle(GEOM_Object) Boxes(const std::vector<std::pair<gp_Pnt, gp_Pnt>>& corners) {
        // The boxes are only gathered, not glued: boxes that touch keep separate coincident faces.
        // The compound tests below depend on this.
        BRep_Builder builder;
        TopoDS_Compound compound;
        builder.MakeCompound(compound);
        for (const auto& c : corners) {
            builder.Add(compound, BRepPrimAPI_MakeBox(c.first, c.second).Shape());
        }
        return Wrap(compound);
    }
    void ExpectCentre(const Handle(GEOM_Object)& o, double x, double y, double z) {
        // The error code is read from the blocks operations, since they make the objects checked.
        ASSERT_FALSE(o.IsNull()) << Code(ops->GetErrorCode());
        EXPECT_NEAR(Centre(o).Distance(gp_Pnt(x, y, z)), 0.0, 1e-7);
    }

    // Corners (0, 0, 0) and (10, 20, 30); the centres expected below follow from them.
    Handle(GEOM_Object) box = prim->MakeBoxDXDYDZ(10, 20, 30);
};

TEST_F(BlockOperations, QuadranglesFromEdgesAndPoints) {
    // Edges given in any order and direction.
    Handle(GEOM_Object) quad =
        ops->MakeQuad(Line({0, 0, 0}, {4, 0, 0}), Line({0, 3, 0}, {4, 3, 0}),
                      Line({0, 3, 0}, {0, 0, 0}), Line({4, 0, 0}, {4, 3, 0}));
    ASSERT_FALSE(quad.IsNull()) << Code(ops->GetErrorCode());
    // A 4 by 3 rectangle: area 12.
    EXPECT_NEAR(Area(quad), 12, 1e-9);

    Handle(GEOM_Object) twoEdges =
        ops->MakeQuad2Edges(Line({0, 0, 0}, {4, 0, 0}), Line({4, 3, 0}, {0, 3, 0}));
    ASSERT_FALSE(twoEdges.IsNull()) << Code(ops->GetErrorCode());
    // The second edge runs backwards; joining it in the given direction would cross the contour
    // instead of bounding 12.
    EXPECT_NEAR(Area(twoEdges), 12, 1e-9);  // joined without crossing

    Handle(GEOM_Object) planar = ops->MakeQuad4Vertices(P(0, 0, 0), P(4, 0, 0), P(4, 3, 0), P(0, 3, 0));
    ASSERT_FALSE(planar.IsNull());
    EXPECT_NEAR(Area(planar), 12, 1e-9);

    // A twisted quadrangle gets a filling surface through its four edges.
    Handle(GEOM_Object) twisted =
        ops->MakeQuad4Vertices(P(0, 0, 0), P(4, 0, 0), P(4, 4, 2), P(0, 4, 0));
    // The third vertex is lifted to z = 2, so no plane passes through all four.
    ASSERT_FALSE(twisted.IsNull()) << Code(ops->GetErrorCode());
    EXPECT_EQ(Count(twisted, TopAbs_EDGE), 4);
    // The surface projects onto a 4 by 4 square of area 16 and is not flat, so its area exceeds
    // 16.
    EXPECT_GT(Area(twisted), 16);

    // The last edge ends at (5, 3, 0), not (4, 3, 0), which leaves a gap.
    EXPECT_TRUE(ops->MakeQuad(Line({0, 0, 0}, {4, 0, 0}), Line({0, 3, 0}, {4, 3, 0}),
                              Line({0, 3, 0}, {0, 0, 0}), Line({4, 0, 0}, {5, 3, 0}))
                    .IsNull());
    EXPECT_EQ(Code(ops->GetErrorCode()), "The four edges do not form a closed contour");
    // Two coincident vertices leave only three distinct corners.
    EXPECT_TRUE(ops->MakeQuad4Vertices(P(0, 0, 0), P(0, 0, 0), P(4, 3, 0), P(0, 3, 0)).IsNull());
}

TEST_F(BlockOperations, HexahedraFromFaces) {
    std::vector<Handle(GEOM_Object)> faces;
    for (TopExp_Explorer exp(box->GetValue(), TopAbs_FACE); exp.More(); exp.Next()) {
        faces.push_back(Wrap(exp.Current()));
    }
    ASSERT_EQ(faces.size(), 6u);
    Handle(GEOM_Object) hexa =
        ops->MakeHexa(faces[0], faces[1], faces[2], faces[3], faces[4], faces[5]);
    ASSERT_FALSE(hexa.IsNull()) << Code(ops->GetErrorCode());
    // 10·20·30 = 6000.
    EXPECT_NEAR(Volume(hexa), 6000, 1e-6);
    EXPECT_TRUE(BRepCheck_Analyzer(hexa->GetValue()).IsValid());
    // Giving one face twice leaves the hexahedron open.
    EXPECT_TRUE(ops->MakeHexa(faces[0], faces[1], faces[2], faces[3], faces[4], faces[4]).IsNull());

    Handle(GEOM_Object) bottom = prim->MakeFaceHW(2, 2, 1);
    Handle(GEOM_Object) top =
        ops->MakeQuad4Vertices(P(-1, -1, 3), P(1, -1, 3), P(1, 1, 3), P(-1, 1, 3));
    // A 2 by 2 face at z = 0 and a 2 by 2 quadrangle at z = 3 bound a volume of 2·2·3 = 12.
    Handle(GEOM_Object) loft = ops->MakeHexa2Faces(bottom, top);
    ASSERT_FALSE(loft.IsNull()) << Code(ops->GetErrorCode());
    EXPECT_NEAR(Volume(loft), 12, 1e-6);
    // A disk is not a quadrangle.
    EXPECT_TRUE(ops->MakeHexa2Faces(bottom, prim->MakeDiskR(1, 1)).IsNull());
}

TEST_F(BlockOperations, SubShapesOfABlock) {
    // The vertex (10, 20, 30) lies 1e-7 from the query, inside the 1e-6 tolerance.
    ExpectCentre(ops->GetPoint(box, 10, 20.0000001, 30, 1e-6), 10, 20, 30);
    // (5, 5, 5) is inside the box, far from every vertex.
    EXPECT_TRUE(ops->GetPoint(box, 5, 5, 5, 1e-3).IsNull());
    // The vertex nearest (9, 1, 29) is the corner (10, 0, 30).
    ExpectCentre(ops->GetVertexNearPoint(box, P(9, 1, 29)), 10, 0, 30);

    Handle(GEOM_Object) edge = ops->GetEdge(box, P(0, 0, 0), P(0, 0, 30));
    ASSERT_FALSE(edge.IsNull());
    EXPECT_NEAR(Length(edge), 30, 1e-9);
    // The two points are box corners, but no edge joins them.
    EXPECT_TRUE(ops->GetEdge(box, P(0, 0, 0), P(10, 20, 30)).IsNull());  // a diagonal
    // The edge along x at y = z = 0 is nearest (5, -1, -1), and its centre is (5, 0, 0).
    ExpectCentre(ops->GetEdgeNearPoint(box, P(5, -1, -1)), 5, 0, 0);

    Handle(GEOM_Object) front =
        ops->GetFaceByPoints(box, P(0, 0, 0), P(10, 0, 0), P(10, 0, 30), P(0, 0, 30));
    ExpectCentre(front, 5, 0, 15);
    // The edges along x and y from the origin bound only the bottom face z = 0, centred at (5, 10,
    // 0).
    ExpectCentre(ops->GetFaceByEdges(box, Line({0, 0, 0}, {10, 0, 0}), Line({0, 0, 0}, {0, 20, 0})),
                 5, 10, 0);
    // The face opposite y = 0 is y = 20.
    ExpectCentre(ops->GetOppositeFace(box, front), 5, 20, 15);
    ExpectCentre(ops->GetFaceNearPoint(box, P(5, 10, 31)), 5, 10, 30);
    // The face whose outward normal is closest to (-1, 0.1, 0) is x = 0.
    ExpectCentre(ops->GetFaceByNormale(box, basic->MakeVectorDXDYDZ(-1, 0.1, 0)), 0, 10, 15);

    Handle(GEOM_Object) nearCorner = ops->GetShapesNearPoint(box, P(0, 0, 0), TopAbs_FACE, 1e-6);
    ASSERT_FALSE(nearCorner.IsNull());
    // Three faces meet at the origin corner.
    EXPECT_EQ(Count(nearCorner, TopAbs_FACE), 3);
    // The box centre lies 5, 10 and 15 from the faces, all beyond the tolerance 1.
    EXPECT_TRUE(ops->GetShapesNearPoint(box, P(5, 10, 15), TopAbs_FACE, 1).IsNull());
    // 42 is no shape type.
    EXPECT_TRUE(ops->GetShapesNearPoint(box, P(0, 0, 0), 42, 1).IsNull());
}

TEST_F(BlockOperations, CompoundsOfBlocks) {
    Handle(GEOM_Object) loose = Boxes({{{0, 0, 0}, {1, 1, 1}}, {{1, 0, 0}, {2, 1, 1}},
                                       {{5, 5, 5}, {6, 6, 6}}});
    int nb = -1;
    // Each box has 6 faces, within the bounds 6 to 6, so all three count.
    EXPECT_TRUE(ops->IsCompoundOfBlocks(loose, 6, 6, nb));
    EXPECT_EQ(nb, 3);
    EXPECT_FALSE(ops->IsCompoundOfBlocks(prim->MakeCylinderRH(1, 1), 1, 10, nb));
    // A negative answer still sets the count, and IsDone stays true because the query itself did
    // not fail.
    EXPECT_EQ(nb, 0);
    EXPECT_TRUE(ops->IsDone());

    // The first two boxes touch without sharing a face; the third is apart.
    std::list<GEOMImpl_IBlocksOperations::BCError> errors;
    // The touching boxes have coincident but unshared faces, and the third box is detached. The
    // check reports one error for each.
    EXPECT_FALSE(ops->CheckCompoundOfBlocks(loose, 1e-3, errors));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors.front().error, GEOMImpl_IBlocksOperations::NOT_GLUED);
    EXPECT_EQ(errors.front().incriminated.size(), 2u);
    EXPECT_EQ(errors.back().error, GEOMImpl_IBlocksOperations::NOT_CONNECTED);
    EXPECT_EQ(errors.back().incriminated.size(), 2u);
    std::string text = ops->PrintBCErrors(loose, errors).ToCString();
    EXPECT_NE(text.find("Not glued:"), std::string::npos) << text;
    EXPECT_NE(text.find("Not connected:"), std::string::npos) << text;

    // Gluing makes the touching pair share its face.
    Handle(GEOM_Object) pair = Boxes({{{0, 0, 0}, {1, 1, 1}}, {{1, 0, 0}, {2, 1, 1}}});
    // Gluing merges the coincident faces: 6 + 6 - 1 = 11.
    Handle(GEOM_Object) glued = ops->MakeBlockCompound(pair);
    ASSERT_FALSE(glued.IsNull()) << Code(ops->GetErrorCode());
    EXPECT_EQ(Count(glued, TopAbs_FACE), 11);
    // The check replaces the two earlier errors, leaving the list empty.
    EXPECT_TRUE(ops->CheckCompoundOfBlocks(glued, 1e-3, errors));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(std::string(ops->PrintBCErrors(glued, errors).ToCString()),
              "The shape is a valid compound of blocks");

    Handle(TColStd_HSequenceOfTransient) blocks = ops->ExplodeCompoundOfBlocks(loose, 6, 6);
    ASSERT_FALSE(blocks.IsNull());
    EXPECT_EQ(blocks->Length(), 3);
    // No block has 7 to 9 faces, so the result is null, not an empty sequence.
    EXPECT_TRUE(ops->ExplodeCompoundOfBlocks(loose, 7, 9).IsNull());

    // (1.6, 0.5, 0.5) lies in the second box.
    ExpectCentre(ops->GetBlockNearPoint(loose, P(1.6, 0.5, 0.5)), 1.5, 0.5, 0.5);
    // (7, 7, 7) is outside every box; the nearest is the third.
    ExpectCentre(ops->GetBlockNearPoint(loose, P(7, 7, 7)), 5.5, 5.5, 5.5);
    Handle(TColStd_HSequenceOfTransient) parts = new TColStd_HSequenceOfTransient;
    parts->Append(P(5, 5, 5));
    ExpectCentre(ops->GetBlockByParts(loose, parts), 5.5, 5.5, 5.5);
    parts->Clear();
    parts->Append(P(1, 0, 0));  // on both touching boxes
    // A part shared by two blocks makes a single block ambiguous, so this call fails while
    // GetBlocksByParts returns both.
    EXPECT_TRUE(ops->GetBlockByParts(loose, parts).IsNull());
    Handle(TColStd_HSequenceOfTransient) both = ops->GetBlocksByParts(loose, parts);
    ASSERT_FALSE(both.IsNull()) << Code(ops->GetErrorCode());
    EXPECT_EQ(both->Length(), 2);

}

TEST_F(BlockOperations, ImprovingAndNonBlocks) {
    // Two fused boxes keep the seam faces until they are unified.
    TopoDS_Shape fused = BRepAlgoAPI_Fuse(BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(1, 1, 1)).Shape(),
                                          BRepPrimAPI_MakeBox(gp_Pnt(1, 0, 0), gp_Pnt(2, 1, 1)).Shape())
                             .Shape();
    Handle(GEOM_Object) object = Wrap(fused);
    // The fuse removes the shared face but leaves the four sides crossing x = 1 split in two: 5 +
    // 5 = 10 faces.
    ASSERT_EQ(Count(object, TopAbs_FACE), 10);
    for (const Handle(GEOM_Object)& improved :
         {ops->UnionFaces(object), ops->RemoveExtraEdges(object, 6)}) {
        ASSERT_FALSE(improved.IsNull()) << Code(ops->GetErrorCode());
        // Merging the coplanar halves leaves the 6 faces of one 2 by 1 by 1 block.
        EXPECT_EQ(Count(improved, TopAbs_FACE), 6);
        EXPECT_NEAR(Volume(improved), 2, 1e-9);
    }
    EXPECT_EQ(Count(object, TopAbs_FACE), 10);  // the input stays as it was

    Handle(GEOM_Object) nonQuads;
    // A cylinder is no block, and nonQuads receives its faces that are not quadrangles.
    Handle(GEOM_Object) nonBlocks = ops->GetNonBlocks(prim->MakeCylinderRH(1, 1), 1e-3, nonQuads);
    ASSERT_FALSE(nonBlocks.IsNull());
    ASSERT_FALSE(nonQuads.IsNull());
    EXPECT_EQ(Count(nonBlocks, TopAbs_SOLID), 1);
    EXPECT_EQ(Count(nonQuads, TopAbs_FACE), 3);  // two disks and the lateral face with a seam
    // For a valid block both results are empty compounds, not null.
    Handle(GEOM_Object) none = ops->GetNonBlocks(box, 1e-3, nonQuads);
    ASSERT_FALSE(none.IsNull());
    EXPECT_EQ(Count(none, TopAbs_SOLID), 0);
    EXPECT_EQ(Count(nonQuads, TopAbs_FACE), 0);
}

// Sub-shape ID of the face of `shape` whose centre is `centre`.
int FaceId(const Handle(GEOM_Object)& shape, const gp_Pnt& centre) {
    // MapShapes numbers every sub-shape from 1, with the shape itself first. It returns 0 when no
    // face matches, which the test below rejects.
    TopTools_IndexedMapOfShape ids;
    TopExp::MapShapes(shape->GetValue(), ids);
    for (int i = 1; i <= ids.Extent(); ++i) {
        if (ids(i).ShapeType() == TopAbs_FACE && Centre(Wrap(ids(i))).Distance(centre) < 1e-9) {
            return i;
        }
    }
    return 0;
}

TEST_F(BlockOperations, MultiTransformationsAndPropagation) {
    int left = FaceId(box, gp_Pnt(0, 10, 15)), right = FaceId(box, gp_Pnt(10, 10, 15));
    int bottom = FaceId(box, gp_Pnt(5, 10, 0)), top = FaceId(box, gp_Pnt(5, 10, 30));
    ASSERT_TRUE(left && right && bottom && top);
    // The box is repeated from the left face (x = 0) towards the right face (x = 10), three times
    // along x: 3 solids of 6000 each.
    Handle(GEOM_Object) row = ops->MakeMultiTransformation1D(box, left, right, 3);
    ASSERT_FALSE(row.IsNull()) << Code(ops->GetErrorCode());
    EXPECT_EQ(Count(row, TopAbs_SOLID), 3);
    EXPECT_NEAR(Volume(row), 18000, 1e-6);
    // Three boxes with 18 faces share 2 inner faces when glued: 18 - 2 = 16.
    EXPECT_EQ(Count(row, TopAbs_FACE), 16);  // glued: the inner faces are shared
    // Two steps along x and two from top towards bottom give 4 solids reaching x = 20 and down to
    // z = -30.
    Handle(GEOM_Object) grid = ops->MakeMultiTransformation2D(box, left, right, 2, top, bottom, 2);
    ASSERT_FALSE(grid.IsNull()) << Code(ops->GetErrorCode());
    EXPECT_EQ(Count(grid, TopAbs_SOLID), 4);
    Bnd_Box bounds;
    BRepBndLib::AddOptimal(grid->GetValue(), bounds, Standard_False, Standard_False);
    double x0, y0, z0, x1, y1, z1;
    bounds.Get(x0, y0, z0, x1, y1, z1);
    EXPECT_NEAR(x1, 20, 1e-9);
    EXPECT_NEAR(z0, -30, 1e-9);

    // A box's twelve edges form three chains of four parallel edges.
    Handle(TColStd_HSequenceOfTransient) chains = ops->Propagate(box);
    ASSERT_FALSE(chains.IsNull());
    // A box's 12 edges fall into 3 groups of 4 parallel edges.
    ASSERT_EQ(chains->Length(), 3);
    for (int i = 1; i <= 3; ++i) {
        Handle(GEOM_Object) chain = Handle(GEOM_Object)::DownCast(chains->Value(i));
        EXPECT_EQ(Count(chain, TopAbs_EDGE), 4);
    }

    // Improving the glued row keeps it a valid compound of blocks.
    Handle(GEOM_Object) improved = ops->CheckAndImprove(row);
    ASSERT_FALSE(improved.IsNull()) << Code(ops->GetErrorCode());
    std::list<GEOMImpl_IBlocksOperations::BCError> errors;
    EXPECT_TRUE(ops->CheckCompoundOfBlocks(improved, 1e-3, errors));
}

TEST_F(BlockOperations, FailuresWriteTheirOutParameters) {
    Handle(GEOM_Object) null;
    // The out-parameters are set beforehand so that the test can show a failing call overwrites
    // them.
    int nb = 99;
    EXPECT_FALSE(ops->IsCompoundOfBlocks(null, 6, 6, nb));
    EXPECT_EQ(nb, 0);
    EXPECT_FALSE(ops->IsDone());

    // Three placeholder errors must be cleared, not kept, when the check fails.
    std::list<GEOMImpl_IBlocksOperations::BCError> errors(3);
    EXPECT_FALSE(ops->CheckCompoundOfBlocks(null, 1e-3, errors));
    EXPECT_TRUE(errors.empty());

    // nonQuads starts non-null to show that failure resets it to null.
    Handle(GEOM_Object) nonQuads = box;
    EXPECT_TRUE(ops->GetNonBlocks(null, 1e-3, nonQuads).IsNull());
    EXPECT_TRUE(nonQuads.IsNull());

    EXPECT_TRUE(ops->MakeQuad(null, null, null, null).IsNull());
    EXPECT_TRUE(ops->MakeHexa(box, null, null, null, null, null).IsNull());
    EXPECT_TRUE(ops->GetOppositeFace(box, null).IsNull());
    EXPECT_TRUE(ops->ExplodeCompoundOfBlocks(null, 6, 6).IsNull());
    // A null parts sequence is rejected without being read.
    EXPECT_TRUE(ops->GetBlocksByParts(box, nullptr).IsNull());
    // For a null shape the printed text is empty, not the valid-compound message.
    EXPECT_EQ(std::string(ops->PrintBCErrors(null, errors).ToCString()), "");
    EXPECT_FALSE(ops->IsDone());

    EXPECT_TRUE(ops->CheckAndImprove(null).IsNull());
    EXPECT_TRUE(ops->Propagate(null).IsNull());
    // Sub-shape 1 is the solid itself, not a face.
    EXPECT_TRUE(ops->MakeMultiTransformation1D(box, 1, 2, 3).IsNull());
    // Identical face IDs and zero steps both fail.
    EXPECT_TRUE(ops->MakeMultiTransformation1D(box, 3, 3, 0).IsNull());
}

}  // namespace
