#pragma once
// Shared fixture pieces of the model tests: a unique temporary base
// directory per test and a model built in it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <TopoDS_Shape.hxx>

#include "core/Log/Log.h"
#include "geomkit/GEOMImpl_CopyDriver.h"
#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOM_Object.h"
#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"
#include "model/ModelOperations/Model.h"
#include "model/ModelOperations/ModelFiles.h"

namespace VornModelTest {

// A hand-made shape as a kit object, as the operations make theirs.
inline Handle(GEOM_Object) Wrap(const TopoDS_Shape& shape) {
    Handle(GEOM_Object) object = GEOMImpl_Gen::GetGeometryEngine()->AddObject(1);
    object->AddFunction(GEOMImpl_CopyDriver::GetID(), 2, false)->SetValue(shape);
    return object;
}

inline std::string MakeTempDirectory(const char* stem) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(stem) + "_XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const char* made = ::mkdtemp(buffer.data());
    if (!made) throw std::runtime_error("mkdtemp failed");
    return made;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline Vorn::ModelConfiguration Configuration(const std::string& base, const std::string& name = "Plate") {
    Vorn::ModelConfiguration configuration;
    configuration.ModelBasePath = base;
    configuration.ModelDocumentName = name;
    configuration.GeometryAssetExportsPath = "geo";
    configuration.MeshAssetExportsPath = "mesh";
    return configuration;
}

// The master mesh file that the sealed document at documentPath goes with
// (in its mesh asset directory "mesh"); "" when it names none.
inline std::string SavedMeshFile(const std::string& documentPath) {
    Vorn::DocumentSeal seal;
    Vorn::MeshRecord record;
    std::string problem;
    if (Vorn::ReadSeal(documentPath, seal, problem) != Vorn::SealState::Present ||
        !Vorn::MeshRecord::FromText(seal.meshRecord, record)) {
        return "";
    }
    return (std::filesystem::path(documentPath).parent_path() / "mesh" / record.directory / "DefaultMasterMesh.msh")
        .string();
}

// Sends the log into a file of its own while it lives.
class LogCapture {
public:
    LogCapture() : m_directory(MakeTempDirectory("vorn_model_log")), m_path(m_directory + "/log.txt") {
        Vorn::Log::SetOutputFile(m_path);
    }
    ~LogCapture() {
        Vorn::Log::SetOutputFile("");
        std::error_code ec;
        std::filesystem::remove_all(m_directory, ec);
    }
    std::string Text() const { return ReadFile(m_path); }
    bool Has(const std::string& part) const { return Text().find(part) != std::string::npos; }

private:
    std::string m_directory;
    std::string m_path;
};

// A model on the heap, as the library keeps them, that tests save, close and
// load again; the master mesh starts empty.
class SavedModelFixture : public ::testing::Test {
protected:
    SavedModelFixture(const char* stem, const char* name) : m_stem(stem), m_name(name) {}
    void SetUp() override {
        base = MakeTempDirectory(m_stem);
        Vorn::MasterMesh::deleteInstance();
        model = new Vorn::Model(Configuration(base, m_name));
    }
    void TearDown() override {
        if (model) Vorn::Model::CloseModel(model);
        std::error_code ec;
        std::filesystem::remove_all(base, ec);
    }
    // Closes the model and loads the saved document in its place.
    void Reload() {
        const std::string path = model->GetLastSaveLocation();
        ASSERT_FALSE(path.empty());
        ASSERT_TRUE(Vorn::Model::CloseModel(model));
        model = Vorn::Model::LoadModel(path);
        ASSERT_NE(model, nullptr);
    }
    std::string base;
    Vorn::Model* model = nullptr;

private:
    const char* m_stem;
    const char* m_name;
};

class ModelFixture : public ::testing::Test {
protected:
    void SetUp() override {
        base = MakeTempDirectory("vorn_model_test");
        model = std::make_unique<Vorn::Model>(Configuration(base));
    }
    void TearDown() override {
        model.reset();
        std::error_code ec;
        std::filesystem::remove_all(base, ec);
    }
    std::string base;
    std::unique_ptr<Vorn::Model> model;
};

}  // namespace VornModelTest
