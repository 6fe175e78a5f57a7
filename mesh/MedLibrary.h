#pragma once
// The one way into the MED C library's header. Debian's MED library is built
// for MPI; its header declares one parallel entry point with MPI types, which
// this project never calls, so opaque stand-ins satisfy the declaration
// without pulling in an MPI installation.
#ifndef MPI_VERSION
typedef struct VornUnusedMpiComm* MPI_Comm;
typedef struct VornUnusedMpiInfo* MPI_Info;
#endif
#include <med.h>
