/*
 * Declares the block facade: three raw pointers to kit objects, a constructor that fills them and
 * a destructor that releases none of them. There is one public method per forwarded kit operation.
 * Most methods take and return Handle(GEOM_Object). The compound queries add output references: an
 * int count, a BCError list and a second handle. ExplodeCompoundOfBlocks, GetBlocksByParts and
 * Propagate return sequences of transients instead of single objects.
 */
#pragma once
// Facade over the kit's GEOMImpl_IBlocksOperations: quadrangle faces, hexahedral blocks and
// queries on compounds of blocks. Every method calls the kit operation of the same name with its
// own arguments and returns the kit's result unchanged (a null handle on a kit failure); nothing
// is checked, logged or caught here.
#include <list>

#include <Standard_Handle.hxx>
#include <TCollection_AsciiString.hxx>
#include <TColStd_HSequenceOfTransient.hxx>

#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOMImpl_IBlocksOperations.h"
#include "geomkit/GEOM_Object.h"

namespace Vorn {

// Holds no state beyond the three pointers. Each instance fetches its engine objects in its own
// constructor, and the compiler-generated copy shares those pointers.
class GeometryBlockOperations {
public:
    GeometryBlockOperations();
    ~GeometryBlockOperations();

    Handle(GEOM_Object) MakeQuad(Handle(GEOM_Object) theEdge1, Handle(GEOM_Object) theEdge2,
                                 Handle(GEOM_Object) theEdge3, Handle(GEOM_Object) theEdge4);
    Handle(GEOM_Object) MakeQuad2Edges(Handle(GEOM_Object) theEdge1, Handle(GEOM_Object) theEdge2);
    Handle(GEOM_Object)
        MakeQuad4Vertices(Handle(GEOM_Object) thePoint1, Handle(GEOM_Object) thePoint2,
                          Handle(GEOM_Object) thePoint3, Handle(GEOM_Object) thePoint4);
    Handle(GEOM_Object) MakeHexa(Handle(GEOM_Object) theFace1, Handle(GEOM_Object) theFace2,
                                 Handle(GEOM_Object) theFace3, Handle(GEOM_Object) theFace4,
                                 Handle(GEOM_Object) theFace5, Handle(GEOM_Object) theFace6);
    Handle(GEOM_Object) MakeHexa2Faces(Handle(GEOM_Object) theFace1, Handle(GEOM_Object) theFace2);
    Handle(GEOM_Object) MakeBlockCompound(Handle(GEOM_Object) theCompound);
    Handle(GEOM_Object) GetPoint(Handle(GEOM_Object) theShape, double theX, double theY,
                                 double theZ, double theEpsilon);
    Handle(GEOM_Object)
        GetVertexNearPoint(Handle(GEOM_Object) theShape, Handle(GEOM_Object) thePoint);
    Handle(GEOM_Object) GetEdge(Handle(GEOM_Object) theShape, Handle(GEOM_Object) thePoint1,
                                Handle(GEOM_Object) thePoint2);
    Handle(GEOM_Object)
        GetEdgeNearPoint(Handle(GEOM_Object) theBlock, Handle(GEOM_Object) thePoint);
    Handle(GEOM_Object)
        GetFaceByPoints(Handle(GEOM_Object) theShape, Handle(GEOM_Object) thePoint1,
                        Handle(GEOM_Object) thePoint2, Handle(GEOM_Object) thePoint3,
                        Handle(GEOM_Object) thePoint4);
    Handle(GEOM_Object) GetFaceByEdges(Handle(GEOM_Object) theShape, Handle(GEOM_Object) theEdge1,
                                       Handle(GEOM_Object) theEdge2);
    Handle(GEOM_Object) GetOppositeFace(Handle(GEOM_Object) theBlock, Handle(GEOM_Object) theFace);
    Handle(GEOM_Object)
        GetFaceNearPoint(Handle(GEOM_Object) theBlock, Handle(GEOM_Object) thePoint);
    Handle(GEOM_Object)
        GetFaceByNormale(Handle(GEOM_Object) theBlock, Handle(GEOM_Object) theVector);
    Handle(GEOM_Object)
        GetShapesNearPoint(Handle(GEOM_Object) theShape, Handle(GEOM_Object) thePoint,
                           int theShapeType, double theTolerance);
    // Besides the bool result, theNbBlocks is an output reference, so the caller must pass a
    // variable, not a literal.
    bool IsCompoundOfBlocks(Handle(GEOM_Object) theCompound, int theMinNbFaces, int theMaxNbFaces,
                            int& theNbBlocks);
    // theErrors is non-const so the kit can write into it. PrintBCErrors below takes a list of the
    // same type.
    bool CheckCompoundOfBlocks(Handle(GEOM_Object) theCompound, double theToleranceC1,
                               std::list<GEOMImpl_IBlocksOperations::BCError>& theErrors);
    TCollection_AsciiString PrintBCErrors(
        Handle(GEOM_Object) theCompound,
        const std::list<GEOMImpl_IBlocksOperations::BCError>& theErrors);
    // theNonQuads is a second result, handed back through a reference to a handle alongside the
    // returned handle.
    Handle(GEOM_Object) GetNonBlocks(Handle(GEOM_Object) theShape, double theToleranceC1,
                                     Handle(GEOM_Object)& theNonQuads);
    Handle(GEOM_Object) RemoveExtraEdges(Handle(GEOM_Object) theShape, int theOptimumNbFaces);
    Handle(GEOM_Object) UnionFaces(Handle(GEOM_Object) theShape);
    Handle(GEOM_Object) CheckAndImprove(Handle(GEOM_Object) theCompound);
    Handle(TColStd_HSequenceOfTransient)
        ExplodeCompoundOfBlocks(Handle(GEOM_Object) theCompound, int theMinNbFaces,
                                int theMaxNbFaces);
    Handle(GEOM_Object)
        GetBlockNearPoint(Handle(GEOM_Object) theCompound, Handle(GEOM_Object) thePoint);
    Handle(GEOM_Object) GetBlockByParts(Handle(GEOM_Object) theCompound,
                                        const Handle(TColStd_HSequenceOfTransient)& theParts);
    // Same inputs as GetBlockByParts above, but the result is a sequence handle.
    Handle(TColStd_HSequenceOfTransient)
        GetBlocksByParts(Handle(GEOM_Object) theCompound,
                         const Handle(TColStd_HSequenceOfTransient)& theParts);
    // theDirFace1, theDirFace2 and theNbTimes are plain ints with no defaults. The 2D form below
    // repeats this triple once for U and once for V.
    Handle(GEOM_Object) MakeMultiTransformation1D(Handle(GEOM_Object) theBlock, int theDirFace1,
                                                  int theDirFace2, int theNbTimes);
    Handle(GEOM_Object)
        MakeMultiTransformation2D(Handle(GEOM_Object) theBlock, int theDirFace1U, int theDirFace2U,
                                  int theNbTimesU, int theDirFace1V, int theDirFace2V,
                                  int theNbTimesV);
    Handle(TColStd_HSequenceOfTransient) Propagate(Handle(GEOM_Object) theShape);

private:
    GEOMImpl_Gen* myEngine;                    // the library's kit engine (not owned)
    GEOM_Engine* myKernelEngine;               // GEOM_Engine::GetEngine() at construction
    GEOMImpl_IBlocksOperations* myOperations;  // the engine's family object
};

}  // namespace Vorn
