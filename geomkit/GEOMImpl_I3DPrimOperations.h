#pragma once
// 3D primitive operations of the kit: boxes, faces, disks, cylinders, cones,
// spheres, tori, prisms, revolutions, filling, lofts, pipes and thickening.
// See GEOMImpl_I3DPrimOperations.cpp for the conventions.
#include <functional>
#include <list>
#include <string>

#include <Standard_Handle.hxx>
#include <TColStd_HArray1OfInteger.hxx>
#include <TColStd_HSequenceOfTransient.hxx>
#include <gp_Circ.hxx>

#include "geomkit/GEOM_IOperations.h"

class VORN_API GEOMImpl_I3DPrimOperations : public GEOM_IOperations {
public:
    explicit GEOMImpl_I3DPrimOperations(GEOM_Engine* engine) : GEOM_IOperations(engine) {}

    Handle(GEOM_Object) MakeBoxDXDYDZ(double theDX, double theDY, double theDZ);
    Handle(GEOM_Object) MakeBoxTwoPnt(Handle(GEOM_Object) thePnt1, Handle(GEOM_Object) thePnt2);
    Handle(GEOM_Object) MakeFaceHW(double theH, double theW, int theOrientation);
    Handle(GEOM_Object) MakeFaceObjHW(Handle(GEOM_Object) theObj, double theH, double theW);
    Handle(GEOM_Object) MakeDiskThreePnt(Handle(GEOM_Object) thePnt1, Handle(GEOM_Object) thePnt2,
                                         Handle(GEOM_Object) thePnt3);
    Handle(GEOM_Object) MakeDiskPntVecR(Handle(GEOM_Object) thePnt, Handle(GEOM_Object) theVec,
                                        double theR);
    Handle(GEOM_Object) MakeDiskR(double theR, int theOrientation);
    Handle(GEOM_Object) MakeCylinderRH(double theR, double theH);
    Handle(GEOM_Object) MakeCylinderPntVecRH(Handle(GEOM_Object) thePnt, Handle(GEOM_Object) theVec,
                                             double theR, double theH);
    Handle(GEOM_Object) MakeCylinderRHA(double theR, double theH, double theA);
    Handle(GEOM_Object) MakeCylinderPntVecRHA(Handle(GEOM_Object) thePnt,
                                              Handle(GEOM_Object) theVec, double theR,
                                              double theH, double theA);
    Handle(GEOM_Object) MakeConeR1R2H(double theR1, double theR2, double theH);
    Handle(GEOM_Object) MakeConePntVecR1R2H(Handle(GEOM_Object) thePnt, Handle(GEOM_Object) theVec,
                                            double theR1, double theR2, double theH);
    Handle(GEOM_Object) MakeSphereR(double theR);
    Handle(GEOM_Object) MakeSpherePntR(Handle(GEOM_Object) thePnt, double theR);
    Handle(GEOM_Object) MakeTorusRR(double theRMajor, double theRMinor);
    Handle(GEOM_Object) MakeTorusPntVecRR(Handle(GEOM_Object) thePnt, Handle(GEOM_Object) theVec,
                                          double theRMajor, double theRMinor);

    Handle(GEOM_Object) MakePrismVecH(Handle(GEOM_Object) theBase, Handle(GEOM_Object) theVec,
                                      double theH, double theScaleFactor);
    Handle(GEOM_Object) MakePrismVecH2Ways(Handle(GEOM_Object) theBase, Handle(GEOM_Object) theVec,
                                           double theH);
    Handle(GEOM_Object) MakePrismTwoPnt(Handle(GEOM_Object) theBase, Handle(GEOM_Object) thePoint1,
                                        Handle(GEOM_Object) thePoint2, double theScaleFactor);
    Handle(GEOM_Object) MakePrismTwoPnt2Ways(Handle(GEOM_Object) theBase,
                                             Handle(GEOM_Object) thePoint1,
                                             Handle(GEOM_Object) thePoint2);
    Handle(GEOM_Object) MakePrismDXDYDZ(Handle(GEOM_Object) theBase, double theDX, double theDY,
                                        double theDZ, double theScaleFactor);
    Handle(GEOM_Object) MakePrismDXDYDZ2Ways(Handle(GEOM_Object) theBase, double theDX,
                                             double theDY, double theDZ);
    Handle(GEOM_Object) MakeDraftPrism(Handle(GEOM_Object) theInitShape, Handle(GEOM_Object) theBase,
                                       double theHeight, double theAngle, bool theFuse,
                                       bool theInvert);
    Handle(GEOM_Object) MakeRevolutionAxisAngle(Handle(GEOM_Object) theBase,
                                                Handle(GEOM_Object) theAxis, double theAngle);
    Handle(GEOM_Object) MakeRevolutionAxisAngle2Ways(Handle(GEOM_Object) theBase,
                                                     Handle(GEOM_Object) theAxis, double theAngle);

    // The contour list is the caller's own (taken by reference).
    Handle(GEOM_Object) MakeFilling(std::list<Handle(GEOM_Object)>& theContours, int theMinDeg,
                                    int theMaxDeg, double theTol2D, double theTol3D, int theNbIter,
                                    int theMethod, bool isApprox);
    Handle(GEOM_Object) MakeThruSections(const Handle(TColStd_HSequenceOfTransient)& theSeqSections,
                                         bool theModeSolid, double thePreci, bool theRuled);

    // Pipes return a sequence holding the pipe, followed by its groups
    // "Down", "Up" and "Side" when IsGenerateGroups (see the family's notes
    // in the source).
    Handle(TColStd_HSequenceOfTransient) MakePipe(const Handle(GEOM_Object)& theBase,
                                                  const Handle(GEOM_Object)& thePath,
                                                  bool IsGenerateGroups);
    Handle(TColStd_HSequenceOfTransient) MakePipeWithDifferentSections(
        const Handle(TColStd_HSequenceOfTransient)& theBases,
        const Handle(TColStd_HSequenceOfTransient)& theLocations,
        const Handle(GEOM_Object)& thePath, bool theWithContact, bool theWithCorrections,
        bool IsBySteps, bool IsGenerateGroups);
    Handle(TColStd_HSequenceOfTransient) MakePipeWithShellSections(
        const Handle(TColStd_HSequenceOfTransient)& theBases,
        const Handle(TColStd_HSequenceOfTransient)& theSubBases,
        const Handle(TColStd_HSequenceOfTransient)& theLocations,
        const Handle(GEOM_Object)& thePath, bool theWithContact, bool theWithCorrections,
        bool IsGenerateGroups);
    Handle(TColStd_HSequenceOfTransient) MakePipeShellsWithoutPath(
        const Handle(TColStd_HSequenceOfTransient)& theBases,
        const Handle(TColStd_HSequenceOfTransient)& theLocations, bool IsGenerateGroups);
    Handle(TColStd_HSequenceOfTransient) MakePipeBiNormalAlongVector(
        const Handle(GEOM_Object)& theBase, const Handle(GEOM_Object)& thePath,
        const Handle(GEOM_Object)& theVec, bool IsGenerateGroups);

    Handle(GEOM_Object) MakeThickening(Handle(GEOM_Object) theObject,
                                       const Handle(TColStd_HArray1OfInteger)& theFacesIDs,
                                       double theOffset, bool isCopy, bool theInside);
    Handle(GEOM_Object) RestorePath(Handle(GEOM_Object) theShape, Handle(GEOM_Object) theBase1,
                                    Handle(GEOM_Object) theBase2);

private:
    // A primitive built from numbers as the result, decided from those
    // numbers: theFault, "" when a double holds the shape within its
    // tolerance and its closed-form area and volume are finite. Finite but
    // huge sizes build shapes that a double cannot hold (a cylinder of radius
    // 1e10 is not valid, one of 1e300 has an infinite area) without any
    // failure in the kernel. Otherwise the null object, refused for
    // theOperation, without building it. The object is marked checked: a
    // primitive decided so is one the shape checker accepts.
    Handle(GEOM_Object) MakePrimitive(const char* theOperation, const std::string& theFault,
                                      const std::function<TopoDS_Shape()>& theBuild);
    // A disk bounded by theCircle, on the circle's own plane, decided as
    // MakePrimitive decides it (a radius within the linear tolerance is
    // refused too): the three-point and the point-and-vector disks.
    Handle(GEOM_Object) MakeDiskOn(const char* theOperation, const gp_Circ& theCircle);

    // The result of a pipe operation: the pipe as a new object, then, when
    // asked, its groups at the first and last ends and at its sides.
    Handle(TColStd_HSequenceOfTransient) PipeResult(const TopoDS_Shape& thePipe, const TopoDS_Shape& theFirst,
                                                    const TopoDS_Shape& theLast, bool IsGenerateGroups);
};
