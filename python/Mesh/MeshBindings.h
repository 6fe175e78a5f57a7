#pragma once
// Pieces of BindMesh that live in their own source files.
#include "python/Mesh/PyMasterMesh.h"
