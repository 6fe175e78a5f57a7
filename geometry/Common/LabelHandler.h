#pragma once
// Static helpers over OCAF labels: read single attributes into plain values,
// find a label by tag in a subtree, clear a subtree.
#include <string>
#include <vector>

#include <TDF_Label.hxx>

#include "core/IDContainer/IDContainer.h"

namespace Vorn {
namespace Core {

class LabelHandler {
public:
    // The label itself when its tag equals id and it carries an attribute,
    // else the first match among its children, depth first; a null label when
    // there is none.
    static TDF_Label FindLabelRecursivelyById(const TDF_Label& label, int id);
    // Forgets the attributes of the label and of every label below it,
    // deepest first; with a container, the instance ID held in each label's
    // TDataStd_Integer is released first. The labels themselves stay.
    static bool ClearLabelAndChildren(IDContainer* container, const TDF_Label& label);

    // Each getter gives false for a null label or a missing attribute and
    // then leaves the output unchanged; otherwise it replaces the output.
    static bool GetName(const TDF_Label& label, std::string& name);
    static bool GetInteger(const TDF_Label& label, int& value);
    static bool GetRealNumber(const TDF_Label& label, double& value);
    static bool GetIntegerArray(const TDF_Label& label, std::vector<int>& values);
    static bool GetBooleanArray(const TDF_Label& label, std::vector<bool>& values);
    static bool GetByteArray(const TDF_Label& label, std::vector<char>& values);
};

// Appends the tags of the label's attributed descendants, pre-order; a child
// without attributes is skipped with everything below it. The label's own tag
// is not included.
void CollectNestedLabelTags(const TDF_Label& label, std::vector<int>& tags);

}  // namespace Core

using Core::CollectNestedLabelTags;

}  // namespace Vorn
