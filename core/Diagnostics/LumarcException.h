#pragma once
// The system's own exception: broken invariants and missing document parts.
// Header-only; default visibility so that it is caught by type across our
// shared libraries.
#include <exception>
#include <string>

#include "core/Common/Export.h"
#include "core/Log/Log.h"

namespace Vorn {

class VORN_API LumarcException : public std::exception {
public:
    // A literal message is logged once, when the exception is built.
    explicit LumarcException(const char* message) : m_message(message ? message : "") {
        VORN_LOG_ERROR(m_message, "Vorn::LumarcException::LumarcException");
    }
    // A composed message is not logged.
    explicit LumarcException(const std::string& message) : m_message(message) {}
    LumarcException(const LumarcException&) = default;
    ~LumarcException() override = default;

    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

}  // namespace Vorn
