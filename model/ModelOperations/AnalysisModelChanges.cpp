/*
 * Stores a mesh's analysis settings as one integer, the solver profile, on the mesh label's
 * element-model child. Saving writes that integer. Loading starts from the CODE_ASTER profile and
 * replaces it only when the integer can be read. Both methods catch standard and OCAF failures and
 * log them: saving then returns false, and loading returns whatever profile it had reached.
 */
#include <string>

#include <TDataStd_Integer.hxx>

#include "core/Diagnostics/LumarcException.h"
#include "core/Log/Log.h"
#include "geometry/Common/LabelHandler.h"
#include "model/ModelOperations/MeshStateChanges.h"
#include "model/ModelOperations/OcafArrays.h"

namespace Vorn {

bool AnalysisModelChanges::SaveAnalysisSettings(AnalysisDeckSettings& settings, const TDF_Label& meshLabel)
{
    const char* fn = "Vorn::AnalysisModelChanges::SaveAnalysisSettings";
    try {
        // FindChild with true creates the element-model child when it is missing, and Set replaces
        // any integer already stored there.
        TDataStd_Integer::Set(meshLabel.FindChild(kElementModelTag, true),
                              static_cast<int>(settings.GetSolverProfile()));
        VORN_LOG_INFO("Successfully saved analysis settings!", fn);
        return true;
    } catch (const std::exception& e) {
        VORN_LOG_ERROR_EX("Failed to extract analysis settings!", e, fn);
    } catch (const Standard_Failure& failure) {
        VORN_LOG_ERROR("Failed to extract analysis settings! " + Ocaf::FailureText(failure), fn);
    }
    return false;
}

AnalysisDeckSettings AnalysisModelChanges::LoadAnalysisSettings(const TDF_Label& meshLabel)
{
    const char* fn = "Vorn::AnalysisModelChanges::LoadAnalysisSettings";
    AnalysisDeckSettings settings;
    // This is the profile returned when the child or its integer is absent or when reading fails.
    settings.SetSolverProfile(SolverProfile::CODE_ASTER);
    try {
        const TDF_Label label = Ocaf::ExistingChild(meshLabel, kElementModelTag);
        // The throw is caught just below. A mesh that was never saved therefore logs an error and
        // still gets the CODE_ASTER default.
        if (label.IsNull()) throw LumarcException("Failed to load analysis settings! Element model label is null!");
        int profile = 0;
        if (Core::LabelHandler::GetInteger(label, profile)) {
            settings.SetSolverProfile(static_cast<SolverProfile>(profile));
        }
    } catch (const std::exception& e) {
        VORN_LOG_ERROR_EX("Failed to extract analysis settings!", e, fn);
    } catch (const Standard_Failure& failure) {
        VORN_LOG_ERROR("Failed to extract analysis settings! " + Ocaf::FailureText(failure), fn);
    }
    return settings;
}

}  // namespace Vorn
