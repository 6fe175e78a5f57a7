#pragma once
// Swept solids the kit does not offer: a tube from one circle to another along
// a smooth spine, and a solid swept from one profile wire to another. Both work
// on Open CASCADE values and return a bare shape; the shape operations facade
// wraps it as a kit object.
//
// Every failure the operations detect themselves is logged at ERROR and raised
// as a Standard_Failure carrying a short sentence; kernel exceptions raised
// inside the algorithms pass through unchanged.
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

namespace Vorn {

class GeometrySolidGeneration {
public:
    GeometrySolidGeneration() {}

    // A solid swept from the circle (centre1, radius1) to the end cap of
    // radius radius2 at centre2. The normals set the spine's end tangents (a
    // normal of length 1e-7 or less is replaced by the chord between the
    // centres). Both tangents along the chord give a straight spine, swept
    // along a line; otherwise the spine is the interpolated curve. Equal radii
    // (within 1e-9) sweep the disk along the spine; different radii scale the
    // circle linearly along the spine. A spine that turns back, or bends
    // tighter than the tube's radius (the tube would overlap itself), is
    // refused. Only a valid closed solid of positive volume is returned;
    // anything else is a failure.
    static TopoDS_Shape MakeCircleToCircleSweep(const gp_Pnt& centre1, double radius1,
                                                const gp_Vec& normal1, const gp_Pnt& centre2,
                                                double radius2, const gp_Vec& normal2);

    // A solid swept from wire1 to wire2 along a spine that joins the wires
    // where they come closest, leaving and arriving along the two directions.
    // A wire whose direction is more than 5 degrees off the Z axis first gets
    // a vertex at its highest point. Open profiles are refused. Returns a
    // valid closed solid, or the swept shell when no solid can be made of it
    // and the checker accepts the shell; a sweep that gives neither fails.
    static TopoDS_Shape MakeWireToWireSweep(const TopoDS_Shape& wire1, const TopoDS_Shape& wire2,
                                            const gp_Vec& direction1, const gp_Vec& direction2);
};

}  // namespace Vorn
