#pragma once
// Whether the model document that a Python object reads from is still usable.
//
// Item, instance and shape objects hold OCAF labels, which point into the
// memory of their model's document. Closing the model frees that memory, so
// such an object must never touch its labels afterwards. The PyModel that
// holds a model owns one token per model it holds and closes the token before
// it closes (or clears) the model; every object made from that model shares
// the token and checks it first on each call, raising RuntimeError instead of
// reading freed memory.
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace Vorn::Python {

class ModelLifetime {
public:
    bool IsOpen() const { return m_open; }
    void Close(std::string reason) {
        m_open = false;
        m_reason = std::move(reason);
    }
    // Throws std::runtime_error (RuntimeError in Python) once closed.
    void Check() const {
        if (!m_open) {
            throw std::runtime_error(m_reason);
        }
    }

private:
    bool m_open = true;
    std::string m_reason;
};

using ModelToken = std::shared_ptr<ModelLifetime>;

// An object without a token (not made from a model) is always usable.
inline void CheckModelOpen(const ModelToken& token) {
    if (token) {
        token->Check();
    }
}

}  // namespace Vorn::Python
