/*
 * Gives callers one object through which every 3D-primitive build request reaches the geometry
 * engine's 3D-primitive operations interface. The constructor fetches the engine and asks it for
 * that interface once. Every method then forwards its arguments in the order received and returns
 * the interface's result. No method here checks its inputs or its result, except RestorePath,
 * which hands its result to ReportKitFailure first. Every method dereferences myOperations, so
 * each call relies on the constructor having obtained it.
 */
#include "geometry/Operations/Geometry_3DPrimitives.h"

#include "geometry/Operations/KitFailureReport.h"

namespace Vorn {

// Members are initialised in their declaration order, not in the order written here. myOperations
// is taken from myEngine, so myEngine must stay declared before myOperations in the class, or this
// call would read an uninitialised member.
Geometry3DPrimitives::Geometry3DPrimitives()
    : myEngine(GEOMImpl_Gen::GetGeometryEngine()),
      myKernelEngine(GEOM_Engine::GetEngine()),
      myOperations(myEngine->GetI3DPrimOperations()) {}

// Empty: nothing is released by hand, and members are destroyed by their own destructors in
// reverse declaration order.
Geometry3DPrimitives::~Geometry3DPrimitives() {}

// Pipe builders return a sequence rather than a single object, exactly as the kit returns it. Base
// and path are non-const references, so callers must pass named handles, not temporaries, and the
// kit receives those same handles.
Handle(TColStd_HSequenceOfTransient) Geometry3DPrimitives::MakePipe(Handle(GEOM_Object)& theBase,
                                                                    Handle(GEOM_Object)& thePath,
                                                                    bool IsGenerateGroups) {
    return myOperations->MakePipe(theBase, thePath, IsGenerateGroups);
}

// Same as MakePipe with theVec added; it is forwarded third, and the group flag stays last.
Handle(TColStd_HSequenceOfTransient) Geometry3DPrimitives::MakePipeBiNormalAlongVector(
    Handle(GEOM_Object)& theBase, Handle(GEOM_Object)& thePath, Handle(GEOM_Object)& theVec,
    bool IsGenerateGroups) {
    return myOperations->MakePipeBiNormalAlongVector(theBase, thePath, theVec, IsGenerateGroups);
}

// No range check happens in this layer, so zero or negative sizes reach the kit exactly as given.
Handle(GEOM_Object) Geometry3DPrimitives::MakeBoxDXDYDZ(double theDX, double theDY, double theDZ) {
    return myOperations->MakeBoxDXDYDZ(theDX, theDY, theDZ);
}

// Handles taken by value are copies that add a reference to the same object for the duration of
// the call; the kit sees the same underlying objects.
Handle(GEOM_Object) Geometry3DPrimitives::MakeBoxTwoPnt(Handle(GEOM_Object) thePnt1,
                                                        Handle(GEOM_Object) thePnt2) {
    return myOperations->MakeBoxTwoPnt(thePnt1, thePnt2);
}

// theOrientation is passed through as a plain int; which values are accepted is decided by the
// kit, not here.
Handle(GEOM_Object) Geometry3DPrimitives::MakeFaceHW(double theH, double theW, int theOrientation) {
    return myOperations->MakeFaceHW(theH, theW, theOrientation);
}

Handle(GEOM_Object) Geometry3DPrimitives::MakeFaceObjHW(Handle(GEOM_Object) theObj, double theH,
                                                        double theW) {
    return myOperations->MakeFaceObjHW(theObj, theH, theW);
}

Handle(GEOM_Object) Geometry3DPrimitives::MakeDiskThreePnt(Handle(GEOM_Object) thePnt1,
                                                           Handle(GEOM_Object) thePnt2,
                                                           Handle(GEOM_Object) thePnt3) {
    return myOperations->MakeDiskThreePnt(thePnt1, thePnt2, thePnt3);
}

Handle(GEOM_Object) Geometry3DPrimitives::MakeDiskPntVecR(Handle(GEOM_Object) thePnt,
                                                          Handle(GEOM_Object) theVec, double theR) {
    return myOperations->MakeDiskPntVecR(thePnt, theVec, theR);
}

// Same orientation pass-through as MakeFaceHW, with theR in place of the two sides.
Handle(GEOM_Object) Geometry3DPrimitives::MakeDiskR(double theR, int theOrientation) {
    return myOperations->MakeDiskR(theR, theOrientation);
}

Handle(GEOM_Object) Geometry3DPrimitives::MakeCylinderRH(double theR, double theH) {
    return myOperations->MakeCylinderRH(theR, theH);
}

Handle(GEOM_Object) Geometry3DPrimitives::MakeCylinderPntVecRH(Handle(GEOM_Object) thePnt,
                                                               Handle(GEOM_Object) theVec,
                                                               double theR, double theH) {
    return myOperations->MakeCylinderPntVecRH(thePnt, theVec, theR, theH);
}

// The RHA forms differ from the RH forms only by the trailing theA, which is forwarded last.
Handle(GEOM_Object) Geometry3DPrimitives::MakeCylinderRHA(double theR, double theH, double theA) {
    return myOperations->MakeCylinderRHA(theR, theH, theA);
}

Handle(GEOM_Object) Geometry3DPrimitives::MakeCylinderPntVecRHA(Handle(GEOM_Object) thePnt,
                                                                Handle(GEOM_Object) theVec,
                                                                double theR, double theH,
                                                                double theA) {
    return myOperations->MakeCylinderPntVecRHA(thePnt, theVec, theR, theH, theA);
}

// Both radii and the height are forwarded in the order received, with no check in this layer.
Handle(GEOM_Object) Geometry3DPrimitives::MakeConeR1R2H(double theR1, double theR2, double theH) {
    return myOperations->MakeConeR1R2H(theR1, theR2, theH);
}

Handle(GEOM_Object) Geometry3DPrimitives::MakeConePntVecR1R2H(Handle(GEOM_Object) thePnt,
                                                              Handle(GEOM_Object) theVec,
                                                              double theR1, double theR2,
                                                              double theH) {
    return myOperations->MakeConePntVecR1R2H(thePnt, theVec, theR1, theR2, theH);
}

Handle(GEOM_Object) Geometry3DPrimitives::MakeSphereR(double theR) {
    return myOperations->MakeSphereR(theR);
}

Handle(GEOM_Object) Geometry3DPrimitives::MakeSpherePntR(Handle(GEOM_Object) thePnt, double theR) {
    return myOperations->MakeSpherePntR(thePnt, theR);
}

Handle(GEOM_Object) Geometry3DPrimitives::MakeTorusRR(double theRMajor, double theRMinor) {
    return myOperations->MakeTorusRR(theRMajor, theRMinor);
}

Handle(GEOM_Object) Geometry3DPrimitives::MakeTorusPntVecRR(Handle(GEOM_Object) thePnt,
                                                            Handle(GEOM_Object) theVec,
                                                            double theRMajor, double theRMinor) {
    return myOperations->MakeTorusPntVecRR(thePnt, theVec, theRMajor, theRMinor);
}

// theScaleFactor is forwarded after theH. The 2Ways forms below take no scale factor and call the
// kit's separate 2Ways method.
Handle(GEOM_Object) Geometry3DPrimitives::MakePrismVecH(Handle(GEOM_Object) theBase,
                                                        Handle(GEOM_Object) theVec, double theH,
                                                        double theScaleFactor) {
    return myOperations->MakePrismVecH(theBase, theVec, theH, theScaleFactor);
}

// Takes the same arguments as MakePrismVecH minus the scale factor.
Handle(GEOM_Object) Geometry3DPrimitives::MakePrismVecH2Ways(Handle(GEOM_Object) theBase,
                                                             Handle(GEOM_Object) theVec,
                                                             double theH) {
    return myOperations->MakePrismVecH2Ways(theBase, theVec, theH);
}

Handle(GEOM_Object) Geometry3DPrimitives::MakePrismTwoPnt(Handle(GEOM_Object) theBase,
                                                          Handle(GEOM_Object) thePoint1,
                                                          Handle(GEOM_Object) thePoint2,
                                                          double theScaleFactor) {
    return myOperations->MakePrismTwoPnt(theBase, thePoint1, thePoint2, theScaleFactor);
}

Handle(GEOM_Object) Geometry3DPrimitives::MakePrismTwoPnt2Ways(Handle(GEOM_Object) theBase,
                                                               Handle(GEOM_Object) thePoint1,
                                                               Handle(GEOM_Object) thePoint2) {
    return myOperations->MakePrismTwoPnt2Ways(theBase, thePoint1, thePoint2);
}

// Three offsets followed by the scale factor, all forwarded in the same order.
Handle(GEOM_Object) Geometry3DPrimitives::MakePrismDXDYDZ(Handle(GEOM_Object) theBase, double theDX,
                                                          double theDY, double theDZ,
                                                          double theScaleFactor) {
    return myOperations->MakePrismDXDYDZ(theBase, theDX, theDY, theDZ, theScaleFactor);
}

Handle(GEOM_Object) Geometry3DPrimitives::MakePrismDXDYDZ2Ways(Handle(GEOM_Object) theBase,
                                                               double theDX, double theDY,
                                                               double theDZ) {
    return myOperations->MakePrismDXDYDZ2Ways(theBase, theDX, theDY, theDZ);
}

// All six arguments go through unchanged, including both booleans.
Handle(GEOM_Object) Geometry3DPrimitives::MakeDraftPrism(Handle(GEOM_Object) theInitShape,
                                                         Handle(GEOM_Object) theBase,
                                                         double theHeight, double theAngle,
                                                         bool theFuse, bool theInvert) {
    return myOperations->MakeDraftPrism(theInitShape, theBase, theHeight, theAngle, theFuse,
                                        theInvert);
}

// Revolution takes base, axis and angle; the 2Ways form below has the identical signature but
// calls the kit's separate 2Ways method.
Handle(GEOM_Object) Geometry3DPrimitives::MakeRevolutionAxisAngle(Handle(GEOM_Object) theBase,
                                                                  Handle(GEOM_Object) theAxis,
                                                                  double theAngle) {
    return myOperations->MakeRevolutionAxisAngle(theBase, theAxis, theAngle);
}

Handle(GEOM_Object) Geometry3DPrimitives::MakeRevolutionAxisAngle2Ways(Handle(GEOM_Object) theBase,
                                                                       Handle(GEOM_Object) theAxis,
                                                                       double theAngle) {
    return myOperations->MakeRevolutionAxisAngle2Ways(theBase, theAxis, theAngle);
}

// theContours is a non-const std::list reference, so the kit receives the caller's own list, and a
// temporary list cannot be passed. The four numeric settings and the two flags are forwarded in
// the same order.
Handle(GEOM_Object) Geometry3DPrimitives::MakeFilling(std::list<Handle(GEOM_Object)>& theContours,
                                                      int theMinDeg, int theMaxDeg, double theTol2D,
                                                      double theTol3D, int theNbIter, int theMethod,
                                                      bool isApprox) {
    return myOperations->MakeFilling(theContours, theMinDeg, theMaxDeg, theTol2D, theTol3D,
                                     theNbIter, theMethod, isApprox);
}

// The section sequence is taken by const reference and passed straight on.
Handle(GEOM_Object) Geometry3DPrimitives::MakeThruSections(
    const Handle(TColStd_HSequenceOfTransient)& theSeqSections, bool theModeSolid, double thePreci,
    bool theRuled) {
    return myOperations->MakeThruSections(theSeqSections, theModeSolid, thePreci, theRuled);
}

// Bases and locations are passed side by side as separate sequences; this layer does not compare
// their lengths.
Handle(TColStd_HSequenceOfTransient) Geometry3DPrimitives::MakePipeWithDifferentSections(
    const Handle(TColStd_HSequenceOfTransient)& theBases,
    const Handle(TColStd_HSequenceOfTransient)& theLocations, const Handle(GEOM_Object)& thePath,
    bool theWithContact, bool theWithCorrections, bool IsBySteps, bool IsGenerateGroups) {
    return myOperations->MakePipeWithDifferentSections(theBases, theLocations, thePath,
                                                       theWithContact, theWithCorrections,
                                                       IsBySteps, IsGenerateGroups);
}

// Same as MakePipeWithDifferentSections with theSubBases inserted between bases and locations, and
// with no IsBySteps flag.
Handle(TColStd_HSequenceOfTransient) Geometry3DPrimitives::MakePipeWithShellSections(
    const Handle(TColStd_HSequenceOfTransient)& theBases,
    const Handle(TColStd_HSequenceOfTransient)& theSubBases,
    const Handle(TColStd_HSequenceOfTransient)& theLocations, const Handle(GEOM_Object)& thePath,
    bool theWithContact, bool theWithCorrections, bool IsGenerateGroups) {
    return myOperations->MakePipeWithShellSections(theBases, theSubBases, theLocations, thePath,
                                                   theWithContact, theWithCorrections,
                                                   IsGenerateGroups);
}

// Path-less form: only bases, locations and the group flag are forwarded.
Handle(TColStd_HSequenceOfTransient) Geometry3DPrimitives::MakePipeShellsWithoutPath(
    const Handle(TColStd_HSequenceOfTransient)& theBases,
    const Handle(TColStd_HSequenceOfTransient)& theLocations, bool IsGenerateGroups) {
    return myOperations->MakePipeShellsWithoutPath(theBases, theLocations, IsGenerateGroups);
}

// theFacesIDs is passed by const reference exactly as given, and the offset and both flags follow
// it in order.
Handle(GEOM_Object) Geometry3DPrimitives::MakeThickening(Handle(GEOM_Object) theObject,
                                                         const Handle(TColStd_HArray1OfInteger) &
                                                             theFacesIDs,
                                                         double theOffset, bool isCopy,
                                                         bool theInside) {
    return myOperations->MakeThickening(theObject, theFacesIDs, theOffset, isCopy, theInside);
}

// Only method in this file that wraps its result. ReportKitFailure receives the kit's result, the
// operations object, this method's qualified name, and __FILE__ and __LINE__ of this call site.
// Its return value is what the caller gets.
Handle(GEOM_Object) Geometry3DPrimitives::RestorePath(Handle(GEOM_Object) theShape,
                                                      Handle(GEOM_Object) theBase1,
                                                      Handle(GEOM_Object) theBase2) {
    return ReportKitFailure(myOperations->RestorePath(theShape, theBase1, theBase2), *myOperations,
                            "Vorn::Geometry3DPrimitives::RestorePath", __FILE__, __LINE__);
}

}  // namespace Vorn
