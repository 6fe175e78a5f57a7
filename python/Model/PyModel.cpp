#include "python/Model/PyModel.h"

#include "python/Common/PathArgument.h"

#include <exception>
#include <memory>
#include <stdexcept>

#include "core/Common/EnvironmentSetting.h"
#include "core/Log/Log.h"

namespace Vorn {

namespace {

constexpr const char* kClosedMessage =
    "The model of this object was closed; get the object again from the loaded model";
constexpr const char* kClearedMessage =
    "The model of this object was cleared; the item it stood for no longer exists";

}  // namespace

PyModel::PyModel(ModelConfiguration configuration)
    : m_model(new Model(std::move(configuration))),
      m_token(std::make_shared<Python::ModelLifetime>(m_model)) {}

Model& PyModel::Held() {
    if (m_model == nullptr) {
        throw std::runtime_error("No model is loaded");
    }
    // A model whose master mesh another model took answers nothing: each of
    // its calls would read or write the other model's mesh.
    m_model->RequireMasterMesh();
    return *m_model;
}

bool PyModel::load_model(const std::string& path) {
    static const char* kFunction = "Vorn::PyModel::load_model";
    Python::CheckedPath(path, "load_model", "path");
    try {
        // The document is loaded while the open model is still held: a load
        // that fails on the document (missing, unreadable, damaged) or on a
        // mesh file found bad leaves that model exactly as it was, its
        // unsaved edits and the master mesh included.
        const bool held = m_model != nullptr && m_model->HoldsMasterMesh();
        Model* loaded = Model::LoadModel(path, m_model);
        if (loaded == nullptr) {
            if (held && !m_model->HoldsMasterMesh()) {
                // The load had taken the master mesh when it failed: the
                // open model's mesh is gone, and so is the model.
                m_token->Close(kClosedMessage);
                Model* closing = m_model;
                m_model = nullptr;
                Model::CloseModel(closing);
            }
            return false;
        }
        if (m_model != nullptr) {
            VORN_LOG_INFO("Closing model...", kFunction);
            // Objects of the old model must not reach its document once it
            // is freed; they raise from now on.
            m_token->Close(kClosedMessage);
            Model* closing = m_model;
            m_model = nullptr;
            if (Model::CloseModel(closing)) {
                VORN_LOG_INFO("Successfully closed model!", kFunction);
            } else {
                VORN_LOG_ERROR("Failed to close model!", kFunction);
            }
        }
        m_model = loaded;
        m_token = std::make_shared<Python::ModelLifetime>(m_model);
        return true;
    } catch (const SettingError&) {
        throw;  // a bad setting, refused before the load began: ValueError
    } catch (const std::exception& e) {
        VORN_LOG_ERROR_EX("Failed to load model.", e, kFunction);
        return false;
    }
}

bool PyModel::set_model_name(const std::string& name) {
    Python::CheckedPath(name, "set_model_name", "name");
    return Held().SetModelName(name);
}

bool PyModel::clear_model() {
    Model& model = Held();
    // Clearing forgets every attribute of the document: the items and shapes
    // that objects of the model stood for are gone, and their labels may be
    // reused by new items.
    m_token->Close(kClearedMessage);
    m_token = std::make_shared<Python::ModelLifetime>(&model);
    return model.ClearModel();
}

}  // namespace Vorn
