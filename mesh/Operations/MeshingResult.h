#pragma once
// Outcome of one run of the 1D or 2D mesher.

namespace Vorn {

enum MeshingResult : int {
    MESHING_SUCCEEDED = 0,
    MESHING_FAILED = 2,
};

}  // namespace Vorn
