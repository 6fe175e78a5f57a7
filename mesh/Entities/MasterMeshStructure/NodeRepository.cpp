#include "mesh/Entities/MasterMeshStructure/NodeRepository.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/IOTools/AssetFile.h"
#include "core/IOTools/FileTools.h"
#include "core/Log/Log.h"
#include "mesh/GmshApi.h"
#include "mesh/MeshEngineWrapper.h"

namespace Vorn {

namespace {
// Without an export directory the repository keeps no file: the name would
// otherwise land in the file system's root. The file is a scratch copy that
// nothing reads back, so where it cannot be had the repository does without
// it, with one INFO line: something other than a file stands at its name (a
// directory, a socket), which stays as it is, or the folder cannot be
// written (a read-only folder, another user's). A link at its name (a
// folder kept under a version tool) is replaced by the file, the link
// itself, never what it leads to, so that nothing is written through it.
std::string RepositoryPath(const std::string& directory)
{
    if (directory.empty()) return std::string();
    const std::string path = directory + "/AllActiveNodes.mshp";
    const bool link = FileTools::IsLink(path);
    std::string problem;
    const int fd = FileTools::OpenOwnFile(path, problem);
    if (fd < 0) {
        VORN_LOG_INFO("The master mesh keeps no node file: " + problem + ".", "Vorn::NodeRepository");
        return std::string();
    }
    FileTools::CloseFile(fd);
    if (link) {
        VORN_LOG_INFO("Replaced the link " + path + " by the master mesh's node file (what it led to is untouched).",
                      "Vorn::NodeRepository");
    }
    return path;
}
}  // namespace

NodeRepository::NodeRepository(const std::string& directory)
    : m_assetFile(std::make_unique<AssetFile>(RepositoryPath(directory)))
{
}

NodeRepository::~NodeRepository() = default;

void NodeRepository::ModifyNodeIds(const std::unordered_set<int>& added,
                                   const std::unordered_set<int>& removed)
{
    for (int id : added) m_activeNodes.AddNodeID(id);
    for (int id : removed) {
        if (m_activeNodes.HasNodeID(id)) m_activeNodes.RemoveNodeID(id);
        m_removedNodes.AddNodeID(id);
    }
    if (m_activeNodes.NodeIds().empty() && m_removedNodes.NodeIds().empty()) {
        if (!m_assetFile->GetPath().empty()) m_assetFile->ClearFile();
        m_activeNodes.SetNodeIds({});
        m_removedNodes.SetNodeIds({});
    }
}

void NodeRepository::AddActiveNodeIds(const std::vector<int>& added)
{
    m_activeNodes.ReserveNodeIds(m_activeNodes.NodeIds().size() + added.size());
    for (int id : added) m_activeNodes.AddNodeID(id);
}

void NodeRepository::Clear()
{
    if (!m_assetFile->GetPath().empty()) m_assetFile->ClearFile();
    m_activeNodes.SetNodeIds({});
    m_removedNodes.SetNodeIds({});
}

void NodeRepository::WriteOutAssetFile()
{
    const char* fn = "Vorn::NodeRepository::WriteOutAssetFile";
    MeshEngineWrapper::getInstance().ActivateMasterMesh();
    const std::unordered_set<int> active = m_activeNodes.GetNodeIds();
    if (m_assetFile->GetPath().empty()) return;  // no file kept (RepositoryPath)
    m_assetFile->ClearFile();
    std::fstream* stream = m_assetFile->GetFilePtr();
    if (!stream->is_open()) {
        VORN_LOG_ERROR("Could not open Node Repository file for writing!", fn);
        return;
    }
    *stream << "$Nodes" << "\n";
    std::vector<std::size_t> tags;
    std::vector<double> coord;
    std::vector<double> parametric;
    Gmsh::model::mesh::getNodes(tags, coord, parametric, -1, -1, false, true);
    std::vector<int> kept;
    std::vector<double> keptCoord;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        const int tag = static_cast<int>(tags[i]);
        if (!active.count(tag)) continue;
        kept.push_back(tag);
        keptCoord.insert(keptCoord.end(), coord.begin() + 3 * i, coord.begin() + 3 * i + 3);
    }
    int minTag = 0;
    int maxTag = 0;
    if (!active.empty()) {
        ValueRange<int> range = m_activeNodes.GetIDsValueRange();
        minTag = range.min;
        maxTag = range.max;
    }
    m_lastWrittenMinTag = minTag;
    m_lastWrittenMaxTag = maxTag;
    std::ostringstream out;
    out << "1 " << kept.size() << " " << minTag << " " << maxTag << "\n";
    out << "2 0 1 " << kept.size() << "\n";
    for (int tag : kept) out << tag << "\n";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        out << keptCoord[3 * i] << " " << keptCoord[3 * i + 1] << " " << keptCoord[3 * i + 2] << "\n";
    }
    out << "$EndNodes";
    *stream << out.str();
    stream->flush();
}

}  // namespace Vorn
