#pragma once
// The process-wide logger. Every library logs through this one output, one
// line format and one lock.
#include <exception>
#include <string>

#include "core/Common/Export.h"

namespace Vorn {

class VORN_API Log {
public:
    static void Info(const std::string& message, const std::string& function,
                     const std::string& file, int line);
    static void Warn(const std::string& message, const std::string& function,
                     const std::string& file, int line);
    static void Error(const std::string& message, const std::string& function,
                      const std::string& file, int line);
    static void Error(const std::string& message, const std::exception& e,
                      const std::string& function, const std::string& file, int line);
    // Debug messages are accepted from every library and discarded.
    static void Debug(const std::string& message, const std::string& function,
                      const std::string& file, int line);
    // Appends to the file at path instead of standard output; a path that
    // cannot be opened sends output back to standard output.
    static void SetOutputFile(const std::string& path);

    // Composes one line without writing it (exposed for tests).
    static std::string FormatLine(const std::string& level, const std::string& message,
                                  const std::string& function, const std::string& file,
                                  int line);
};

}  // namespace Vorn

// Call-site helpers: the function name is passed explicitly (qualified, as
// "Vorn::Model::SaveModel"); file and line are the real call site.
#define VORN_LOG_INFO(msg, fn) ::Vorn::Log::Info((msg), (fn), __FILE__, __LINE__)
#define VORN_LOG_WARN(msg, fn) ::Vorn::Log::Warn((msg), (fn), __FILE__, __LINE__)
#define VORN_LOG_ERROR(msg, fn) ::Vorn::Log::Error((msg), (fn), __FILE__, __LINE__)
#define VORN_LOG_ERROR_EX(msg, ex, fn) ::Vorn::Log::Error((msg), (ex), (fn), __FILE__, __LINE__)
#define VORN_LOG_DEBUG(msg, fn) ::Vorn::Log::Debug((msg), (fn), __FILE__, __LINE__)
