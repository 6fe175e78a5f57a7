/*
 * Declares the healing wrapper, which holds three pointers into the geometry kit and exposes one
 * member per repair or processing call. Shapes travel as handles. Sub-shape selections travel as
 * integer arrays or lists of handles. String settings go in as extended-string arrays and come out
 * through std::string lists. GetOperatorParameters and GetFreeBoundary return a bool and
 * GetShapeProcessParameters returns nothing; every other member returns an object handle.
 */
#pragma once
// Facade over the kit's healing operations; every method forwards to the kit
// method of the same name.
#include <list>
#include <string>

#include <TColStd_HArray1OfExtendedString.hxx>
#include <TColStd_HArray1OfInteger.hxx>
#include <TColStd_HSequenceOfTransient.hxx>
#include <TopAbs_ShapeEnum.hxx>

#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOMImpl_IHealingOperations.h"
#include "geomkit/GEOM_Object.h"

namespace Vorn {

class GeometryHealingOperations {
public:
    GeometryHealingOperations();
    ~GeometryHealingOperations();

    Handle(GEOM_Object) ShapeProcess(Handle(GEOM_Object) theObject,
                                     const Handle(TColStd_HArray1OfExtendedString)& theOperations,
                                     const Handle(TColStd_HArray1OfExtendedString)& theParams,
                                     const Handle(TColStd_HArray1OfExtendedString)& theValues);
    void GetShapeProcessParameters(std::list<std::string>& theOperations,
                                   std::list<std::string>& theParams,
                                   std::list<std::string>& theValues);
    bool GetOperatorParameters(const std::string& theOperation, std::list<std::string>& theParams,
                               std::list<std::string>& theValues);
    Handle(GEOM_Object) SuppressFaces(Handle(GEOM_Object) theObject,
                                      const Handle(TColStd_HArray1OfInteger)& theFaces);
    Handle(GEOM_Object) CloseContour(Handle(GEOM_Object) theObject,
                                     const Handle(TColStd_HArray1OfInteger)& theWires,
                                     bool isCommonVertex);
    Handle(GEOM_Object) RemoveIntWires(Handle(GEOM_Object) theObject,
                                       const Handle(TColStd_HArray1OfInteger)& theWires);
    // FillHoles alone takes its integer array by non-const reference, where SuppressFaces,
    // CloseContour and RemoveIntWires take a const one.
    Handle(GEOM_Object) FillHoles(Handle(GEOM_Object) theObject,
                                  Handle(TColStd_HArray1OfInteger)& theWires);
    Handle(GEOM_Object) Sew(std::list<Handle(GEOM_Object)>& theObject, double theTolerance,
                            bool isAllowNonManifold);
    Handle(GEOM_Object) RemoveInternalFaces(std::list<Handle(GEOM_Object)>& theSolids);
    Handle(GEOM_Object) DivideEdge(Handle(GEOM_Object) theObject, int theIndex, double theValue,
                                   bool isByParameter);
    Handle(GEOM_Object) DivideEdgeByPoint(Handle(GEOM_Object) theObject, int theIndex,
                                          std::list<Handle(GEOM_Object)>& thePoint);
    Handle(GEOM_Object) FuseCollinearEdgesWithinWire(Handle(GEOM_Object) theWire,
                                                     std::list<Handle(GEOM_Object)> theVertices);
    bool GetFreeBoundary(Handle(TColStd_HSequenceOfTransient)& theObjects,
                         Handle(TColStd_HSequenceOfTransient)& theOutClosedWires,
                         Handle(TColStd_HSequenceOfTransient)& theOutOpenWires);
    Handle(GEOM_Object) ChangeOrientation(Handle(GEOM_Object) theObject);
    Handle(GEOM_Object) ChangeOrientationCopy(Handle(GEOM_Object) theObject);
    Handle(GEOM_Object) LimitTolerance(Handle(GEOM_Object) theObject, double theTolerance,
                                       TopAbs_ShapeEnum shapeType);

private:
    // Set from GEOMImpl_Gen::GetGeometryEngine() in the constructor; the empty destructor leaves
    // it alone.
    GEOMImpl_Gen* myEngine;
    // Set from GEOM_Engine::GetEngine() in the constructor.
    GEOM_Engine* myKernelEngine;
    // Taken from myEngine->GetIHealingOperations() and used as the target of every forwarding
    // call. It must stay declared after myEngine, because its value is read from myEngine.
    GEOMImpl_IHealingOperations* myOperations;
};

}  // namespace Vorn
