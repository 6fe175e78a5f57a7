#pragma once
// Paths, folders and file names taken from Python. A Python str may hold a
// zero byte where no path can: every file call below would read the path up
// to that byte and act on another file than the one named ("m.cbf\0x" would
// load m.cbf). Every binding that takes one passes it through CheckedPath
// before anything is read, written or created, as Python's own open()
// refuses such a path.
#include <string>

namespace Vorn::Python {

// path itself; ValueError "<call>: <argument> holds a zero byte (at index N),
// which no path can hold" when it holds one.
const std::string& CheckedPath(const std::string& path, const char* call, const char* argument);

}  // namespace Vorn::Python
