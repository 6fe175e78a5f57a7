#pragma once
// Brings a shape of the geometry kit into the current gmsh model so that gmsh
// can mesh it.
//
// By default the shape is handed to gmsh in memory (gmsh and the kit share
// one Open CASCADE), so gmsh holds exactly the kit's shape. Through a STEP
// file the import is followed by a unit check: when gmsh's copy is larger
// than the kit's shape by more than the given factor (per-axis extents), the
// imported entities are removed and the shape is scaled down about the origin
// and imported again.
//
// The current gmsh model must be the target mesh's model; the rescale branch
// removes every curve of that model.
#include <string>
#include <utility>
#include <vector>

#include <TopoDS_Shape.hxx>

namespace Vorn {

// How the shape reaches gmsh. In memory (gmsh and the kit share one Open
// CASCADE) is the default; the STEP route writes the shape through the kit's
// STEP plug-in to a uniquely named file in the mesh export directory (the
// system's temporary directory when none is set), lets gmsh's reader import
// it and removes the file again.
enum class GeometryTransfer { InMemory, StepFile };

struct GeometryImportOptions {
    // Rescale when the largest extent ratio (gmsh / kit) exceeds this.
    double rescaleThreshold = 2.0;
    // Measure gmsh's copy by its first imported entity only instead of the
    // union of all imported entities.
    bool firstEntityOnly = false;
    GeometryTransfer transfer = GeometryTransfer::InMemory;
};

// The options of the 2D mesher's import and of the 1D mesher's import.
GeometryImportOptions FaceImportOptions();
GeometryImportOptions CurveImportOptions();

// Imports the shape into the current gmsh model; returns the (dimension, tag)
// pairs of the entities created by the last import. After the first branch
// the model is synchronised; after a rescale it is not. gmsh errors raise
// std::runtime_error; a failure of the kit's export raises std::runtime_error
// too.
std::vector<std::pair<int, int>> importShapeForMeshing(const TopoDS_Shape& shape,
                                                       const GeometryImportOptions& options = FaceImportOptions());

// The largest ratio of gmsh's extent to the kit's extent over the three axes,
// each rounded to three decimals. Boxes are {xmin, ymin, zmin, xmax, ymax,
// zmax}. Axes whose kit extent is near zero (flat shapes) take no part; 0 when
// no axis takes part. slack is taken off gmsh's extents first (gmsh widens
// its boxes by the shape's tolerance).
double ComputeImportScaleRatio(const double gmshBox[6], const double kitBox[6], double slack = 0.0);

}  // namespace Vorn
