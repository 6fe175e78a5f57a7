/*
 * Declares a facade whose fillet, chamfer and Archimede methods each take a kit object handle for
 * the shape plus radii, distances, angles, weights or integer sub-shape indices, and return a kit
 * object handle. One query returns a plain int index instead. The three private pointers are its
 * only state.
 */
#pragma once
// Facade over the kit's local operations (fillets, chamfers, Archimede,
// sub-shape indices); every method forwards to the kit method of the same
// name. Index lists are handed to the kit as copies.
#include <list>

#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOMImpl_ILocalOperations.h"
#include "geomkit/GEOM_Object.h"

namespace Vorn {

// No copy operations are declared, so copying an instance copies the three raw pointers as they
// are.
class GeometryLocalOperations {
public:
    GeometryLocalOperations();
    ~GeometryLocalOperations();

    Handle(GEOM_Object) MakeFilletAll(Handle(GEOM_Object) theShape, double theR);
    Handle(GEOM_Object) MakeFilletEdges(Handle(GEOM_Object) theShape, double theR,
                                        std::list<int> theEdges);
    // The R1R2 forms take two radii ahead of the index list, in the same place where the
    // single-radius forms take one.
    Handle(GEOM_Object) MakeFilletEdgesR1R2(Handle(GEOM_Object) theShape, double theR1,
                                            double theR2, std::list<int> theEdges);
    Handle(GEOM_Object) MakeFilletFaces(Handle(GEOM_Object) theShape, double theR,
                                        std::list<int> theFaces);
    Handle(GEOM_Object) MakeFilletFacesR1R2(Handle(GEOM_Object) theShape, double theR1,
                                            double theR2, std::list<int> theFaces);
    Handle(GEOM_Object) MakeFillet2D(Handle(GEOM_Object) theShape, double theR,
                                     std::list<int> theVertices);
    Handle(GEOM_Object) MakeFillet1D(Handle(GEOM_Object) theShape, double theR,
                                     std::list<int> theVertexes, bool doIgnoreSecantVertices);
    Handle(GEOM_Object) MakeChamferAll(Handle(GEOM_Object) theShape, double theD);
    // A single chamfer takes two separate face indices instead of a list.
    Handle(GEOM_Object) MakeChamferEdge(Handle(GEOM_Object) theShape, double theD1, double theD2,
                                        int theFace1, int theFace2);
    // The AD forms swap the second distance for an angle and keep the same face or list arguments.
    Handle(GEOM_Object) MakeChamferEdgeAD(Handle(GEOM_Object) theShape, double theD,
                                          double theAngle, int theFace1, int theFace2);
    Handle(GEOM_Object) MakeChamferFaces(Handle(GEOM_Object) theShape, double theD1, double theD2,
                                         std::list<int> theFaces);
    Handle(GEOM_Object) MakeChamferFacesAD(Handle(GEOM_Object) theShape, double theD,
                                           double theAngle, std::list<int> theFaces);
    Handle(GEOM_Object) MakeChamferEdges(Handle(GEOM_Object) theShape, double theD1, double theD2,
                                         std::list<int> theEdges);
    Handle(GEOM_Object) MakeChamferEdgesAD(Handle(GEOM_Object) theShape, double theD,
                                           double theAngle, std::list<int> theEdges);
    // The only method here that takes no sub-shape indices, only three doubles after the shape.
    Handle(GEOM_Object) MakeArchimede(Handle(GEOM_Object) theShape, double theWeight,
                                      double theWaterDensity, double theMeshingDeflection);
    // The only method that returns an int rather than a kit object, and both its arguments are kit
    // object handles.
    int GetSubShapeIndex(Handle(GEOM_Object) theShape, Handle(GEOM_Object) theSubShape);

private:
    // These are raw pointers into the kit, and nothing in this declaration owns or releases them.
    GEOMImpl_Gen* myEngine;
    GEOM_Engine* myKernelEngine;
    GEOMImpl_ILocalOperations* myOperations;
};

}  // namespace Vorn
