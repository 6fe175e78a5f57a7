/*
 * Hands the export directory to and from the process-wide gmsh session, which constructing a
 * factory starts on first use.
 */
#include "mesh/MeshFactory/MeshFactory.h"

#include "mesh/MeshEngineWrapper.h"

namespace Vorn {

MeshFactory::MeshFactory() { MeshEngineWrapper::getInstance(); }

void MeshFactory::SetExportDirectory(std::string directory)
{
    MeshEngineWrapper::getInstance().SetMeshExportPath(std::move(directory));
}

std::string MeshFactory::GetExportDirectory() { return MeshEngineWrapper::getInstance().GetMeshExportPath(); }

}  // namespace Vorn
