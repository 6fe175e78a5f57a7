// The block facade forwards to the kit; its out-parameters are the
// caller's own.
#include <list>

#include <TColStd_HSequenceOfTransient.hxx>
#include <gtest/gtest.h>

#include "geometry/Operations/Geometry_3DPrimitives.h"
#include "geometry/Operations/Geometry_BasicOperations.h"
#include "geometry/Operations/Geometry_BlockOperations.h"
#include "geomkit/GEOMImpl_Gen.h"

namespace {

TEST(GeometryBlockOperations, OutParametersReachTheCaller) {
    Vorn::GeometryBlockOperations facade;
    Vorn::Geometry3DPrimitives prim;
    Handle(GEOM_Object) box = prim.MakeBoxDXDYDZ(1, 2, 3);
    Handle(GEOM_Object) cylinder = prim.MakeCylinderRH(1, 2);

    int nb = -1;
    // A box has six faces, which lies within the 6..6 range, and forms exactly one block; the
    // count is written into the caller's nb.
    EXPECT_TRUE(facade.IsCompoundOfBlocks(box, 6, 6, nb));
    EXPECT_EQ(nb, 1);

    std::list<GEOMImpl_IBlocksOperations::BCError> errors;
    // A cylinder is no block, so one NOT_BLOCK error lands in the caller's list.
    EXPECT_FALSE(facade.CheckCompoundOfBlocks(cylinder, 1e-3, errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front().error, GEOMImpl_IBlocksOperations::NOT_BLOCK);
    GEOMImpl_IBlocksOperations* kit = GEOMImpl_Gen::GetGeometryEngine()->GetIBlocksOperations();
    // Printing through the facade gives the same text as calling the kit directly with the same
    // list.
    EXPECT_EQ(facade.PrintBCErrors(cylinder, errors), kit->PrintBCErrors(cylinder, errors));

    Handle(GEOM_Object) nonQuads;
    // Besides returning its result, GetNonBlocks fills nonQuads through the reference.
    EXPECT_FALSE(facade.GetNonBlocks(cylinder, 1e-3, nonQuads).IsNull());
    EXPECT_FALSE(nonQuads.IsNull());
}

TEST(GeometryBlockOperations, ArgumentsKeepTheirOrder) {
    Vorn::GeometryBlockOperations facade;
    Vorn::GeometryBasicOperations basic;
    Vorn::Geometry3DPrimitives prim;
    Handle(GEOM_Object) box = prim.MakeBoxDXDYDZ(1, 2, 3);
    Handle(GEOM_Object) edge = facade.GetEdge(box, basic.MakePointXYZ(0, 0, 0),
                                              basic.MakePointXYZ(0, 0, 3));
    ASSERT_FALSE(edge.IsNull());
    Handle(TColStd_HSequenceOfTransient) blocks = facade.ExplodeCompoundOfBlocks(box, 6, 6);
    ASSERT_FALSE(blocks.IsNull());
    EXPECT_EQ(blocks->Length(), 1);
    // A 7..8 face range matches no block of the box, so the explosion returns null rather than an
    // empty sequence.
    EXPECT_TRUE(facade.ExplodeCompoundOfBlocks(box, 7, 8).IsNull());
    EXPECT_TRUE(facade.GetPoint(Handle(GEOM_Object)(), 0, 0, 0, 1).IsNull());
}

}  // namespace
