#pragma once
// The Python ComparisonCondition is the mesh library's enumeration.
#include "mesh/Entities/ComparisonCondition.h"
