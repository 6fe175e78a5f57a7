// The 3D primitive facade forwards to the kit; pipes return the kit's
// sequence and the filling takes the caller's own list.
#include <list>

#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <TColStd_HSequenceOfTransient.hxx>
#include <gtest/gtest.h>

#include "geometry/Operations/Geometry_3DPrimitives.h"
#include "geometry/Operations/Geometry_BasicOperations.h"
#include "geomkit/GEOMImpl_Gen.h"

namespace {

// Mass of the volume properties is the enclosed volume of the object's current shape.
double Volume(const Handle(GEOM_Object)& o) {
    GProp_GProps props;
    BRepGProp::VolumeProperties(o->GetValue(), props);
    return props.Mass();
}

TEST(Geometry3DPrimitives, ForwardsToTheKit) {
    Vorn::Geometry3DPrimitives facade;
    Handle(GEOM_Object) box = facade.MakeBoxDXDYDZ(10, 20, 30);
    ASSERT_FALSE(box.IsNull());
    EXPECT_NEAR(Volume(box), 6000, 1e-9);
    // A zero extent makes the kit fail: the facade returns null and the kit's primitive family
    // reports not done, which shows the call went through that family.
    EXPECT_TRUE(facade.MakeBoxDXDYDZ(0, 20, 30).IsNull());
    EXPECT_FALSE(GEOMImpl_Gen::GetGeometryEngine()->GetI3DPrimOperations()->IsDone());
    EXPECT_TRUE(facade.MakeSpherePntR(Handle(GEOM_Object)(), 1).IsNull());
}

TEST(Geometry3DPrimitives, PipesReturnTheKitSequence) {
    Vorn::Geometry3DPrimitives facade;
    Vorn::GeometryBasicOperations basic;
    Handle(GEOM_Object) base = facade.MakeDiskR(1, 1);
    Handle(GEOM_Object) path = basic.MakeLine(basic.MakePointXYZ(0, 0, 0),
                                              basic.MakeVectorDXDYDZ(0, 0, 5));
    // A disk of radius 1 swept 5 along Z gives a cylinder of volume π·1²·5 = 5π, returned as the
    // kit's one-element sequence.
    Handle(TColStd_HSequenceOfTransient) pipe = facade.MakePipe(base, path, false);
    ASSERT_FALSE(pipe.IsNull());
    ASSERT_EQ(pipe->Length(), 1);
    EXPECT_NEAR(Volume(Handle(GEOM_Object)::DownCast(pipe->Value(1))), 5 * M_PI, 1e-6);

    Handle(GEOM_Object) none;
    // A null path, or a null binormal vector, comes back as a null sequence.
    EXPECT_TRUE(facade.MakePipe(base, none, false).IsNull());
    EXPECT_TRUE(facade.MakePipeBiNormalAlongVector(base, path, none, false).IsNull());
    EXPECT_FALSE(base.IsNull());  // the caller's handles stay as they were
}

TEST(Geometry3DPrimitives, FillingGetsTheCallersList) {
    Vorn::Geometry3DPrimitives facade;
    Vorn::GeometryBasicOperations basic;
    std::list<Handle(GEOM_Object)> contours = {
        basic.MakeLineTwoPnt(basic.MakePointXYZ(0, 0, 0), basic.MakePointXYZ(10, 0, 0)),
        basic.MakeLineTwoPnt(basic.MakePointXYZ(0, 5, 1), basic.MakePointXYZ(10, 5, 1))};
    // The caller's own list is passed, and the test checks that it still holds both contours
    // afterwards.
    Handle(GEOM_Object) surface = facade.MakeFilling(contours, 2, 5, 1e-4, 1e-4, 0, 0, false);
    ASSERT_FALSE(surface.IsNull());
    EXPECT_EQ(contours.size(), 2u);
}

}  // namespace
