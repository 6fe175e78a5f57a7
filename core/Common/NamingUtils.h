#pragma once
// File-name helpers of the tessellation outputs. Header-only: compiled into
// each library that includes it.
#include <string>

#include "core/Log/Log.h"

namespace Vorn {

class NamingUtils {
public:
    // The name with its first ".stl" (exact case) replaced by ".t2g"; a name
    // without it is returned unchanged after a warning.
    static std::string DeriveTessalationToGeomNameFromSTL(std::string name) {
        const std::size_t pos = name.find(".stl");
        if (pos != std::string::npos) {
            name.replace(pos, 4, ".t2g");
            return name;
        }
        VORN_LOG_WARN("Could not convert STEP file name: " + name + "Same name is returned.",
                      "Vorn::NamingUtils::DeriveTessalationToGeomNameFromSTL");
        return name;
    }
};

}  // namespace Vorn
