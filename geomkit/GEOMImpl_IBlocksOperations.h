/*
 * Declares the block operations of the kit on top of GEOM_IOperations: building quadrangle faces
 * and hexahedral solids, picking sub-shapes of blocks by points, edges, faces or a vector,
 * checking and improving compounds of blocks, and repeating a block along its directions. Every
 * public method takes its shapes as Handle(GEOM_Object) and returns either an object, a sequence
 * of objects or a check result. The checks return their findings through reference parameters:
 * CheckCompoundOfBlocks fills a list of BCError, and PrintBCErrors takes the same compound
 * together with such a list.
 */
#pragma once
// Block operations of the kit: quadrangle faces, hexahedral solids and
// queries on compounds of blocks. See GEOMImpl_IBlocksOperations.cpp.
#include <list>

#include <Standard_Handle.hxx>
#include <TCollection_AsciiString.hxx>
#include <TColStd_HSequenceOfTransient.hxx>
#include <TopAbs_ShapeEnum.hxx>

#include "geomkit/GEOM_IOperations.h"

// The class adds no data members of its own, so its only state is the engine passed on to the
// base. Handles are passed by value, so each call shares the referenced GEOM_Object rather than
// copying it.
class VORN_API GEOMImpl_IBlocksOperations : public GEOM_IOperations {
public:
    // Kinds of defects found by CheckCompoundOfBlocks.
    enum BCErrorType {
        // The enumerators take their implicit values in order, from NOT_BLOCK as 0 to NOT_GLUED as
        // 4.
        NOT_BLOCK,           // a solid that is not a hexahedral block
        EXTRA_EDGE,          // a block with seam or extra edges
        INVALID_CONNECTION,  // blocks touching but not sharing a whole face
        NOT_CONNECTED,       // the compound falls into separate parts
        NOT_GLUED            // blocks touching without shared sub-shapes
    };

    // One defect: its kind and the sub-shape IDs (1-based indices in the
    // compound's TopExp::MapShapes) of the shapes involved.
    struct BCError {
        // A default-constructed BCError reads as NOT_BLOCK with no shapes until whoever fills it
        // sets both fields.
        BCErrorType error = NOT_BLOCK;
        // A std::list keeps the IDs in the order they are appended.
        std::list<int> incriminated;
    };

    // The constructor is explicit so that an engine pointer never converts silently into an
    // operations object; it only forwards the engine.
    explicit GEOMImpl_IBlocksOperations(GEOM_Engine* engine) : GEOM_IOperations(engine) {}

    // Construction
    Handle(GEOM_Object) MakeQuad(Handle(GEOM_Object) theEdge1, Handle(GEOM_Object) theEdge2,
                                 Handle(GEOM_Object) theEdge3, Handle(GEOM_Object) theEdge4);
    // This is the two-edge variant of MakeQuad; MakeQuad4Vertices below takes four points instead
    // of four edges.
    Handle(GEOM_Object) MakeQuad2Edges(Handle(GEOM_Object) theEdge1, Handle(GEOM_Object) theEdge2);
    Handle(GEOM_Object) MakeQuad4Vertices(Handle(GEOM_Object) thePoint1,
                                          Handle(GEOM_Object) thePoint2,
                                          Handle(GEOM_Object) thePoint3,
                                          Handle(GEOM_Object) thePoint4);
    // It takes six face objects, one for each side of a hexahedron; MakeHexa2Faces takes only two.
    Handle(GEOM_Object) MakeHexa(Handle(GEOM_Object) theFace1, Handle(GEOM_Object) theFace2,
                                 Handle(GEOM_Object) theFace3, Handle(GEOM_Object) theFace4,
                                 Handle(GEOM_Object) theFace5, Handle(GEOM_Object) theFace6);
    Handle(GEOM_Object) MakeHexa2Faces(Handle(GEOM_Object) theFace1, Handle(GEOM_Object) theFace2);
    // It takes a single compound object rather than a list of blocks.
    Handle(GEOM_Object) MakeBlockCompound(Handle(GEOM_Object) theCompound);

    // Extraction of sub-shapes
    Handle(GEOM_Object) GetPoint(Handle(GEOM_Object) theShape, double theX, double theY,
                                 double theZ, double theEpsilon);
    Handle(GEOM_Object) GetVertexNearPoint(Handle(GEOM_Object) theShape,
                                           Handle(GEOM_Object) thePoint);
    Handle(GEOM_Object) GetEdge(Handle(GEOM_Object) theShape, Handle(GEOM_Object) thePoint1,
                                Handle(GEOM_Object) thePoint2);
    Handle(GEOM_Object) GetEdgeNearPoint(Handle(GEOM_Object) theBlock, Handle(GEOM_Object) thePoint);
    Handle(GEOM_Object) GetFaceByPoints(Handle(GEOM_Object) theShape, Handle(GEOM_Object) thePoint1,
                                        Handle(GEOM_Object) thePoint2, Handle(GEOM_Object) thePoint3,
                                        Handle(GEOM_Object) thePoint4);
    Handle(GEOM_Object) GetFaceByEdges(Handle(GEOM_Object) theShape, Handle(GEOM_Object) theEdge1,
                                       Handle(GEOM_Object) theEdge2);
    Handle(GEOM_Object) GetOppositeFace(Handle(GEOM_Object) theBlock, Handle(GEOM_Object) theFace);
    Handle(GEOM_Object) GetFaceNearPoint(Handle(GEOM_Object) theBlock, Handle(GEOM_Object) thePoint);
    Handle(GEOM_Object) GetFaceByNormale(Handle(GEOM_Object) theBlock,
                                         Handle(GEOM_Object) theVector);
    // The shape type is a plain int here, whereas the private helper takes a TopAbs_ShapeEnum.
    Handle(GEOM_Object) GetShapesNearPoint(Handle(GEOM_Object) theShape,
                                           Handle(GEOM_Object) thePoint, int theShapeType,
                                           double theTolerance);

    // Checks
    bool IsCompoundOfBlocks(Handle(GEOM_Object) theCompound, int theMinNbFaces, int theMaxNbFaces,
                            int& theNbBlocks);
    // The bool result and theErrors are both outputs; theErrors holds BCError entries suitable for
    // PrintBCErrors.
    bool CheckCompoundOfBlocks(Handle(GEOM_Object) theCompound, double theToleranceC1,
                               std::list<BCError>& theErrors);
    // The errors are taken by const reference, so printing never changes the list it is given.
    TCollection_AsciiString PrintBCErrors(Handle(GEOM_Object) theCompound,
                                          const std::list<BCError>& theErrors);
    // It gives two results: the returned object and theNonQuads, which is set through the
    // reference.
    Handle(GEOM_Object) GetNonBlocks(Handle(GEOM_Object) theShape, double theToleranceC1,
                                     Handle(GEOM_Object)& theNonQuads);

    // Improvement
    Handle(GEOM_Object) RemoveExtraEdges(Handle(GEOM_Object) theShape, int theOptimumNbFaces);
    Handle(GEOM_Object) UnionFaces(Handle(GEOM_Object) theShape);
    Handle(GEOM_Object) CheckAndImprove(Handle(GEOM_Object) theCompound);

    // Blocks of a compound
    Handle(TColStd_HSequenceOfTransient) ExplodeCompoundOfBlocks(Handle(GEOM_Object) theCompound,
                                                                 int theMinNbFaces,
                                                                 int theMaxNbFaces);
    Handle(GEOM_Object) GetBlockNearPoint(Handle(GEOM_Object) theCompound,
                                          Handle(GEOM_Object) thePoint);
    // It returns a single block for the given parts, whereas GetBlocksByParts returns a sequence
    // of blocks for the same kind of input.
    Handle(GEOM_Object) GetBlockByParts(Handle(GEOM_Object) theCompound,
                                        const Handle(TColStd_HSequenceOfTransient)& theParts);
    Handle(TColStd_HSequenceOfTransient) GetBlocksByParts(
        Handle(GEOM_Object) theCompound, const Handle(TColStd_HSequenceOfTransient)& theParts);

    // Multi-transformations and propagation
    Handle(GEOM_Object) MakeMultiTransformation1D(Handle(GEOM_Object) theBlock, int theDirFace1,
                                                  int theDirFace2, int theNbTimes);
    // It takes two pairs of direction faces, one for U and one for V, each with its own repeat
    // count, extending the single pair of MakeMultiTransformation1D.
    Handle(GEOM_Object) MakeMultiTransformation2D(Handle(GEOM_Object) theBlock, int theDirFace1U,
                                                  int theDirFace2U, int theNbTimesU,
                                                  int theDirFace1V, int theDirFace2V,
                                                  int theNbTimesV);
    // Unlike most methods here, it returns a sequence of objects rather than a single one.
    Handle(TColStd_HSequenceOfTransient) Propagate(Handle(GEOM_Object) theShape);

private:
    // The sub-shape of the given type nearest to the point; theWhat names
    // the shape argument, theNone is the error when it has none.
    Handle(GEOM_Object) SubShapeNearPoint(Handle(GEOM_Object) theShape, const char* theWhat,
                                          Handle(GEOM_Object) thePoint, TopAbs_ShapeEnum theType,
                                          const char* theNone);
};
