#pragma once
#include "geomkit/STEPPlugin_Drivers.h"
