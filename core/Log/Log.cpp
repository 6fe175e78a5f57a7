/*
 * Formats and writes process-wide log lines. Each public Log call goes through write(), which
 * takes the one mutex, composes the line as C++[time][LEVEL] with an optional (file:line) function
 * prefix, and sends it to the file set by SetOutputFile or, while none is open, to standard
 * output. SetOutputFile takes the same mutex, so a switch of output never splits a line.
 * FormatLine composes a line without the lock or any output.
 */
#include "core/Log/Log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <mutex>

namespace Vorn {
namespace {

// Both live until the process ends: libraries and static objects torn down
// at exit may still log, so neither is ever destroyed.
std::mutex& logMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

std::ofstream& logFile() {
    static std::ofstream* f = new std::ofstream;
    return *f;
}

std::string timeText() {
    // 100-nanosecond ticks since the epoch, as the line format defines them.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // Nanoseconds divided by 100: for example 12,345,678,901 ticks give 1234 seconds and millis
    // (1234567 % 1000) = 567, printed as the local time of those seconds followed by ".567".
    const long long ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100;
    const std::time_t seconds = static_cast<std::time_t>(ticks / 10000000LL);
    const int millis = static_cast<int>((ticks / 10000LL) % 1000LL);
    std::tm local{};
    localtime_r(&seconds, &local);
    char buf[16];
    std::strftime(buf, sizeof(buf), "%H:%M:%S", &local);
    char out[32];
    std::snprintf(out, sizeof(out), "%s.%03d", buf, millis);
    return out;
}

std::string fileName(const std::string& file) {
    // Keeps what follows the last slash or backslash, so "core/Log/Log.cpp" gives "Log.cpp"; a
    // name with neither is kept whole.
    const auto pos = file.find_last_of("/\\");
    return pos == std::string::npos ? file : file.substr(pos + 1);
}

std::string functionName(const std::string& function) {
    // "Vorn::Model::SaveModel" gives "SaveModel".
    const auto pos = function.rfind("::");
    return pos == std::string::npos ? function : function.substr(pos + 2);
}

std::string composeLocked(const std::string& level, const std::string& message,
                          const std::string& function, const std::string& file, int line) {
    std::string text = "C++[" + timeText() + "][" + level + "]";
    // The location is added only when all three are given; otherwise the line is just its prefix,
    // a colon and the message.
    if (!function.empty() && !file.empty() && line != 0) {
        text += " (" + fileName(file) + ":" + std::to_string(line) + ") " +
                functionName(function) + ": " + message;
    } else {
        text += ": " + message;
    }
    return text;
}

void write(const char* level, const std::string& message, const std::string& function,
           const std::string& file, int line) {
    // The lock covers both composing and writing, so lines from several threads never interleave;
    // std::endl flushes each one.
    std::lock_guard<std::mutex> lock(logMutex());
    const std::string text = composeLocked(level, message, function, file, line);
    std::ofstream& f = logFile();
    if (f.is_open()) {
        f << text << std::endl;
    } else {
        std::cout << text << std::endl;
    }
}

}  // namespace

std::string Log::FormatLine(const std::string& level, const std::string& message,
                            const std::string& function, const std::string& file, int line) {
    return composeLocked(level, message, function, file, line);
}

void Log::Info(const std::string& message, const std::string& function,
               const std::string& file, int line) {
    write("INFO", message, function, file, line);
}

void Log::Warn(const std::string& message, const std::string& function,
               const std::string& file, int line) {
    write("WARN", message, function, file, line);
}

void Log::Error(const std::string& message, const std::string& function,
                const std::string& file, int line) {
    write("ERROR", message, function, file, line);
}

void Log::Error(const std::string& message, const std::exception& e,
                const std::string& function, const std::string& file, int line) {
    write("ERROR", message + ": " + e.what(), function, file, line);
}

void Log::Debug(const std::string&, const std::string&, const std::string&, int) {}

void Log::SetOutputFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(logMutex());
    std::ofstream& f = logFile();
    if (f.is_open()) {
        f.close();
    }
    f.open(path, std::ios::app);
    // On failure the stream stays closed, so write() falls back to standard output.
    if (f.is_open()) {
        f.clear();
    } else {
        f.setstate(std::ios::failbit);
    }
}

}  // namespace Vorn
