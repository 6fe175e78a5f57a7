#pragma once
// STEP and STL export of geometry objects, and their STL mesh sizes.
#include <string>

#include <Standard_Handle.hxx>

#include "geometry/ViewerProcessing/ViewerProcessor.h"
#include "geomkit/GEOM_Object.h"
#include "geomkit/STEPPlugin_ExportDriver.h"

class GEOMImpl_Gen;
class GEOM_Engine;
class STEPPlugin_IOperations;

namespace Vorn {

class ExportOperations {
public:
    ExportOperations();
    ~ExportOperations();
    ExportOperations(const ExportOperations&) = delete;
    ExportOperations& operator=(const ExportOperations&) = delete;

    // Writes the object's shape as a STEP file (millimetres). True when the
    // whole file is in place; otherwise false with one ERROR naming the file
    // and the reason (a null object, a shape with nothing to write, that is
    // without a single vertex, a missing folder, a path that is a
    // directory, a failed write), and a file that was at the path before
    // stays as it was.
    bool ExportSTEP(opencascade::handle<GEOM_Object>& object, const std::string& path);
    // Largest bounding-box extent / 25 of the object's shape. A null object
    // throws std::invalid_argument; a shape without extent
    // std::runtime_error with the kernel's reason.
    double GetDefaultStlSize(opencascade::handle<GEOM_Object>& object);
    // The curvature-refined size of the object's shape, surveyed in the
    // tessellation's capped child. A null object, and a memory bound
    // variable that holds a value it does not take (SettingError, before
    // anything is done), throw std::invalid_argument; any failure of the
    // survey (its child crashed or ran out of its memory bound, the kernel
    // failed) std::runtime_error with the reason.
    double GetRefinedStlSize(opencascade::handle<GEOM_Object>& object);
    // Writes the object's shape as a binary or ASCII STL file; a size of 0
    // or less uses the default size, one that is not finite or too fine for
    // the kernel raises std::invalid_argument, and so does any size, the
    // default one too, whose meshing would need more memory than
    // geomkit/IsolatedTessellation.h allows (after one ERROR naming the
    // bound), and a memory bound variable that holds a value it does not
    // take (SettingError, before anything is done). True and false as
    // ExportSTEP.
    // The interruption check (Ctrl-C from Python) ends the meshing and the
    // writing with Interrupted; the file at the path stays as it was.
    bool ExportSTL(opencascade::handle<GEOM_Object>& object, std::string& path, double size,
                   bool binary);

    std::string GetStlFilePath() const { return m_stlPath; }
    std::string GetT2GFilePath() const { return m_t2gPath; }

private:
    ViewerProcessor m_viewerProcessor;
    std::string m_stlPath;
    std::string m_t2gPath;
    GEOMImpl_Gen* m_engine = nullptr;
    GEOM_Engine* m_kernelEngine = nullptr;
    opencascade::handle<STEPPlugin_ExportDriver> m_driver;
    STEPPlugin_IOperations* m_stepOperations = nullptr;
};

}  // namespace Vorn
