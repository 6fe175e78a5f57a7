#pragma once
#include "geometry/ShapeTesselation/LinearTesselators.h"
