#pragma once
// Helpers of the mesh benchmarks: a triangulated square grid given to gmsh
// directly or as a standalone mesh, a clock, the process's peak memory and
// measurements in child processes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/BenchSupport.h"
#include "mesh/Entities/Mesh.h"
#include "mesh/GmshApi.h"
#include "mesh/MeshEngineWrapper.h"

namespace VornBench {

struct Grid {
    std::vector<std::size_t> nodeTags;
    std::vector<double> coord;
    std::vector<std::size_t> elementTags;
    std::vector<std::size_t> elementNodes;
};

// n x n cells, 2 n^2 triangles, (n + 1)^2 nodes.
inline Grid MakeGrid(int n)
{
    Grid g;
    g.nodeTags.reserve(std::size_t(n + 1) * (n + 1));
    g.coord.reserve(3 * std::size_t(n + 1) * (n + 1));
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            g.nodeTags.push_back(std::size_t(j) * (n + 1) + i + 1);
            g.coord.insert(g.coord.end(), {double(i), double(j), 0.0});
        }
    }
    std::size_t tag = 1;
    g.elementTags.reserve(2 * std::size_t(n) * n);
    g.elementNodes.reserve(6 * std::size_t(n) * n);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            std::size_t a = std::size_t(j) * (n + 1) + i + 1, b = a + 1, c = a + n + 1, d = c + 1;
            g.elementTags.push_back(tag++);
            g.elementNodes.insert(g.elementNodes.end(), {a, b, d});
            g.elementTags.push_back(tag++);
            g.elementNodes.insert(g.elementNodes.end(), {a, d, c});
        }
    }
    return g;
}

// Puts the grid into the current gmsh model: nodes in a point entity,
// triangles in a surface entity.
inline void AddGridToCurrentModel(const Grid& g)
{
    const int points = Vorn::Gmsh::model::addDiscreteEntity(0);
    const int surface = Vorn::Gmsh::model::addDiscreteEntity(2);
    Vorn::Gmsh::model::mesh::addNodes(0, points, g.nodeTags, g.coord);
    Vorn::Gmsh::model::mesh::addElementsByType(surface, 2, g.elementTags, g.elementNodes);
}

inline Vorn::Mesh MakeStandaloneGrid(const Grid& g)
{
    Vorn::Mesh mesh(true);
    Vorn::MeshEngineWrapper::getInstance().ActivateMesh(mesh);
    AddGridToCurrentModel(g);
    return mesh;
}

class Clock {
public:
    Clock() : m_start(std::chrono::steady_clock::now()) {}
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }

private:
    std::chrono::steady_clock::time_point m_start;
};

// Peak resident memory of the process in kilobytes (VmHWM).
inline long PeakMemoryKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

inline long CurrentMemoryKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// Runs work in a child process and returns the double it gives (-1 when the
// child fails): every measurement starts from a fresh heap, as the first
// placement of a session does.
template <typename Work>
double InChild(Work work)
{
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const double value = work();
        (void)!write(fds[1], &value, sizeof(value));
        _exit(0);
    }
    close(fds[1]);
    double value = -1;
    if (read(fds[0], &value, sizeof(value)) != static_cast<ssize_t>(sizeof(value))) value = -1;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return value;
}

}  // namespace VornBench
