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
//
// The token also knows its model while it is open: once another model has
// taken the process-wide master mesh, the objects of this one raise the
// model's RuntimeError that names the holder, as the model's own calls do.
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "model/ModelOperations/Model.h"

namespace Vorn::Python {

class ModelLifetime {
public:
    ModelLifetime() = default;
    explicit ModelLifetime(const Model* model) : m_model(model) {}
    bool IsOpen() const { return m_open; }
    void Close(std::string reason) {
        m_open = false;
        m_model = nullptr;
        m_reason = std::move(reason);
    }
    // Throws std::runtime_error (RuntimeError in Python) once closed, and the
    // model's exception while it does not hold the master mesh.
    void Check() const {
        if (!m_open) {
            throw std::runtime_error(m_reason);
        }
        if (m_model != nullptr) {
            m_model->RequireMasterMesh();
        }
    }

private:
    bool m_open = true;
    const Model* m_model = nullptr;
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
