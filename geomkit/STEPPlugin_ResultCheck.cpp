#include "geomkit/STEPPlugin_ResultCheck.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <Interface_Check.hxx>
#include <Interface_CheckIterator.hxx>
#include <Interface_EntityIterator.hxx>
#include <Interface_Graph.hxx>
#include <StepBasic_ApplicationContext.hxx>
#include <StepBasic_ApplicationContextElement.hxx>
#include <StepBasic_ConversionBasedUnitAndLengthUnit.hxx>
#include <StepBasic_ConversionBasedUnitAndPlaneAngleUnit.hxx>
#include <StepBasic_ConversionBasedUnitAndSolidAngleUnit.hxx>
#include <StepBasic_DimensionalExponents.hxx>
#include <StepBasic_LengthUnit.hxx>
#include <StepBasic_MeasureWithUnit.hxx>
#include <StepBasic_NamedUnit.hxx>
#include <StepBasic_PlaneAngleUnit.hxx>
#include <StepBasic_Product.hxx>
#include <StepBasic_ProductCategory.hxx>
#include <StepBasic_ProductDefinitionRelationship.hxx>
#include <StepBasic_SiUnitAndLengthUnit.hxx>
#include <StepBasic_SiUnitAndPlaneAngleUnit.hxx>
#include <StepBasic_SiUnitAndSolidAngleUnit.hxx>
#include <StepBasic_SolidAngleUnit.hxx>
#include <StepBasic_UncertaintyMeasureWithUnit.hxx>
#include <StepBasic_ProductDefinition.hxx>
#include <StepBasic_ProductDefinitionFormation.hxx>
#include <StepData_StepModel.hxx>
#include <StepData_UndefinedEntity.hxx>
#include <StepGeom_Conic.hxx>
#include <StepGeom_ConicalSurface.hxx>
#include <StepGeom_CylindricalSurface.hxx>
#include <StepGeom_SphericalSurface.hxx>
#include <StepGeom_Surface.hxx>
#include <StepGeom_SurfaceOfRevolution.hxx>
#include <StepGeom_ToroidalSurface.hxx>
#include <StepGeom_GeometricRepresentationContextAndGlobalUnitAssignedContext.hxx>
#include <StepGeom_GeomRepContextAndGlobUnitAssCtxAndGlobUncertaintyAssCtx.hxx>
#include <StepBasic_ConversionBasedUnit.hxx>
#include <StepBasic_HArray1OfNamedUnit.hxx>
#include <StepGeom_Pcurve.hxx>
#include <StepGeom_TrimmedCurve.hxx>
#include <StepGeom_Placement.hxx>
#include <StepGeom_Axis2Placement3d.hxx>
#include <StepGeom_CartesianPoint.hxx>
#include <StepGeom_Direction.hxx>
#include <StepRepr_ItemDefinedTransformation.hxx>
#include <StepRepr_MappedItem.hxx>
#include <StepRepr_RepresentationMap.hxx>
#include <StepBasic_SiUnit.hxx>
#include <StepRepr_NextAssemblyUsageOccurrence.hxx>
#include <StepRepr_GlobalUnitAssignedContext.hxx>
#include <StepRepr_ProductDefinitionShape.hxx>
#include <StepRepr_PropertyDefinition.hxx>
#include <StepRepr_RepresentationContext.hxx>
#include <StepRepr_Representation.hxx>
#include <StepRepr_RepresentationItem.hxx>
#include <StepRepr_RepresentationRelationship.hxx>
#include <StepRepr_RepresentationRelationshipWithTransformation.hxx>
#include <StepRepr_ShapeRepresentationRelationship.hxx>
#include <StepRepr_Transformation.hxx>
#include <StepShape_BrepWithVoids.hxx>
#include <StepShape_ClosedShell.hxx>
#include <StepShape_ConnectedFaceSet.hxx>
#include <StepShape_ContextDependentShapeRepresentation.hxx>
#include <StepShape_Edge.hxx>
#include <StepShape_Face.hxx>
#include <StepShape_ManifoldSolidBrep.hxx>
#include <StepShape_OpenShell.hxx>
#include <StepShape_OrientedClosedShell.hxx>
#include <StepShape_OrientedEdge.hxx>
#include <StepShape_VertexPoint.hxx>
#include <StepShape_EdgeCurve.hxx>
#include <StepGeom_Line.hxx>
#include <StepGeom_SurfaceCurve.hxx>
#include <StepGeom_BSplineCurve.hxx>
#include <Precision.hxx>
#include <StepShape_OrientedFace.hxx>
#include <StepShape_ShapeDefinitionRepresentation.hxx>
#include <StepShape_ShapeRepresentation.hxx>
#include <StepShape_ShellBasedSurfaceModel.hxx>
#include <StepShape_GeometricSet.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <gp_Pnt.hxx>
#include <gp_Trsf.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <TransferBRep.hxx>
#include <Transfer_TransientProcess.hxx>
#include <XSControl_TransferReader.hxx>

#include "geomkit/GEOMUtils.h"
#include "geomkit/GEOM_ResultCheck.h"
#include "geomkit/IsolatedRead.h"

namespace STEPPlugin_ResultCheck {

namespace {

using GEOM_ResultCheck::ObjectsOf;
using GEOM_ResultCheck::Plural;

// The file's text, in one read of its size ("" when it cannot be read).
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::in | std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    std::string text;
    if (size > 0) {
        text.resize(static_cast<std::size_t>(size));
        in.seekg(0);
        in.read(text.data(), size);
        text.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    }
    return text;
}

// Where the instance #id is written in a STEP text: the offset of its "#",
// or npos. An instance is "#id" followed (after blanks) by "="; a reference
// never is.
std::size_t InstanceOffset(const std::string& text, long long id) {
    const std::string name = "#" + std::to_string(id);
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        std::size_t next = at + name.size();
        if (next < text.size() && text[next] >= '0' && text[next] <= '9') {
            continue;
        }
        while (next < text.size() && (text[next] == ' ' || text[next] == '\t' || text[next] == '\r' ||
                                      text[next] == '\n')) {
            ++next;
        }
        if (next < text.size() && text[next] == '=') {
            return at;
        }
    }
    return std::string::npos;
}

// Each instance name of a STEP text outside its strings and comments, as
// the reader reads them, in the file's order: `named(at, id, owner)` is told
// of an instance ("#id =", `owner` its own id) and of a reference ("#id"
// elsewhere, `owner` the id of the instance written last before it, 0 in
// the header) at the offset `at` of its "#".
void ForEachName(const std::string& text,
                 const std::function<void(std::size_t at, long long id, long long owner)>& named) {
    long long owner = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '\'') {
            at = IsolatedRead::StepStringEnd(text, at);
        } else if (c == '/' && at + 1 < text.size() && text[at + 1] == '*') {
            at = std::min(text.find("*/", at + 2), text.size() - 1) + 1;
        } else if (c == '#') {
            std::size_t end = at + 1;
            long long id = 0;
            for (; end < text.size() && text[end] >= '0' && text[end] <= '9'; ++end) {
                id = id < (1LL << 50) ? id * 10 + (text[end] - '0') : id;
            }
            if (end > at + 1) {
                const std::size_t next = text.find_first_not_of(" \t\r\n", end);
                owner = next < text.size() && text[next] == '=' ? id : owner;
                named(at, id, owner);
            }
            at = end - 1;
        }
    }
}

// The instance that the file writes a reference to #id in (the first
// one), or 0 when none does.
long long ReferrerOf(const std::string& text, long long id) {
    long long referrer = 0;
    ForEachName(text, [&](std::size_t, long long name, long long owner) {
        referrer = referrer == 0 && name == id && owner != id ? owner : referrer;
    });
    return referrer;
}

long long LineOf(const std::string& text, std::size_t offset) {
    return 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n');
}

// Whether a failure the reader recorded is about a text only (a name, an
// identifier, a description written as $ or unquoted): the reader sets such
// a text empty and reads the rest of the entity as written.
bool IsTextFailure(const std::string& failure) { return failure.find("not a quoted String") != std::string::npos; }

// The start of the failure a misread number gives its entity.
const std::string kMisread = "it writes the number ";

// A failure recorded on an entity: the first of them, and whether any is
// about more than a text (then `first` is the first such).
struct Failure {
    std::string first;
    bool geometric = false;

    void Add(const std::string& failure) {
        const bool text = IsTextFailure(failure);
        if (first.empty() || (!text && !geometric)) {
            first = failure;
        }
        geometric = geometric || !text;
    }
};

// The failures recorded on the entities of a model, by entity number: what
// the reader could not read and what the translator could not build.
struct Failures {
    std::map<int, Failure> read;
    std::map<int, std::string> translated;
    std::set<long long> missing;  // instances referred to that the file does not hold
    std::vector<std::string> syntax;  // the parser's errors it read past, in its words
};

Failures Collect(const Handle(StepData_StepModel)& model, const Handle(Transfer_TransientProcess)& process) {
    Failures failures;
    for (int num = 1; num <= model->NbEntities(); ++num) {
        if (!model->IsErrorEntity(num)) {
            continue;
        }
        const Handle(Interface_Check)& check = model->Check(num, Standard_True);
        for (int i = 1; !check.IsNull() && i <= check->NbFails(); ++i) {
            failures.read[num].Add(check->CFail(i));
        }
    }
    // A reference to an instance the reader could not find (absent, or lost
    // to a syntax error) is recorded for the whole file only: "Unresolved
    // Reference, ... (Id.#N)"; so is a syntax error the parser read past.
    const Handle(Interface_Check)& global = model->GlobalCheck(Standard_True);
    for (int i = 1; !global.IsNull() && i <= global->NbFails(); ++i) {
        const std::string failure = global->CFail(i);
        if (failure.find("Incorrect syntax") != std::string::npos) {
            failures.syntax.push_back(ParserError(failure));
            continue;
        }
        const std::size_t at = failure.find("(Id.#");
        if (failure.find("Unresolved Reference") == std::string::npos || at == std::string::npos) {
            continue;
        }
        std::size_t digits = at + 5;
        long long id = 0;
        while (digits < failure.size() && failure[digits] >= '0' && failure[digits] <= '9' && id < (1LL << 50)) {
            id = id * 10 + (failure[digits++] - '0');
        }
        if (digits > at + 5) {
            failures.missing.insert(id);
        }
    }
    if (!process.IsNull()) {
        for (Interface_CheckIterator it = process->CheckList(Standard_True); it.More(); it.Next()) {
            const Handle(Interface_Check)& check = it.Value();
            const int num = it.Number();
            if (num > 0 && num <= model->NbEntities() && !check.IsNull() && check->HasFailed()) {
                failures.translated.emplace(num, check->CFail(1));
            }
        }
    }
    return failures;
}

// The entity numbers the geometry depends on: everything the shape
// representations, their definitions and relationships refer to, directly
// or not. Styles, colours, layers and annotations refer to the geometry,
// never the other way round, so they are not reached.
std::vector<bool> GeometryEntities(const Handle(StepData_StepModel)& model, const Interface_Graph& graph) {
    const int count = model->NbEntities();
    std::vector<bool> reached(static_cast<std::size_t>(count) + 1, false);
    std::vector<Handle(Standard_Transient)> front;
    for (int num = 1; num <= count; ++num) {
        const Handle(Standard_Transient)& entity = model->Value(num);
        if (entity->IsKind(STANDARD_TYPE(StepShape_ShapeRepresentation)) ||
            entity->IsKind(STANDARD_TYPE(StepShape_ShapeDefinitionRepresentation)) ||
            entity->IsKind(STANDARD_TYPE(StepShape_ContextDependentShapeRepresentation)) ||
            entity->IsKind(STANDARD_TYPE(StepRepr_ShapeRepresentationRelationship))) {
            reached[static_cast<std::size_t>(num)] = true;
            front.push_back(entity);
        }
    }
    while (!front.empty()) {
        const Handle(Standard_Transient) entity = front.back();
        front.pop_back();
        for (Interface_EntityIterator it = graph.Shareds(entity); it.More(); it.Next()) {
            const int num = model->Number(it.Value());
            if (num > 0 && num <= count && !reached[static_cast<std::size_t>(num)]) {
                reached[static_cast<std::size_t>(num)] = true;
                front.push_back(it.Value());
            }
        }
    }
    return reached;
}

// The text of the instance #id as the file writes it, from its "#" to its
// ";" (without it), or "" when the file does not hold it.
std::string Written(const std::string& text, long long ident) {
    const std::size_t at = InstanceOffset(text, ident);
    if (at == std::string::npos) {
        return std::string();
    }
    std::size_t end = at;
    for (; end < text.size() && text[end] != ';'; ++end) {
        end = text[end] == '\'' ? IsolatedRead::StepStringEnd(text, end) : end;  // a ";" in a string ends nothing
    }
    return text.substr(at, std::min(end, text.size()) - at);
}

// The type of an instance as written: "ADVANCED_FACE", or for a complex
// instance its parts in brackets: "(NAMED_UNIT SI_UNIT SOLID_ANGLE_UNIT)".
std::string WrittenType(const std::string& written) {
    const std::size_t equals = written.find('=');
    const std::size_t type = equals == std::string::npos ? equals : written.find_first_not_of(" \t\r\n", equals + 1);
    if (type == std::string::npos) {
        return std::string();
    }
    if (written[type] != '(') {
        const std::size_t end = written.find_first_of("( \t\r\n", type);
        return end == std::string::npos ? std::string() : written.substr(type, end - type);
    }
    // The names that open a part at the complex instance's first depth;
    // strings hold no part.
    std::string parts;
    int depth = 0;
    for (std::size_t i = type; i < written.size(); ++i) {
        const char c = written[i];
        if (c == '\'') {
            i = IsolatedRead::StepStringEnd(written, i);
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (depth == 1 && (std::isalpha(static_cast<unsigned char>(c)) || c == '_')) {
            std::size_t end = i;
            while (end < written.size() && (std::isalnum(static_cast<unsigned char>(written[end])) || written[end] == '_')) {
                ++end;
            }
            parts += (parts.empty() ? "" : " ") + written.substr(i, end - i);
            i = end - 1;
        }
    }
    return "(" + parts + ")";
}

// One failure in the user's words: where the entity is written, its type and
// what went wrong ("line 134 (#107 EDGE_LOOP): ..."); a reference to an
// entity of a type nobody knows, or to one the file does not hold, is named
// as such.
std::string Located(const Handle(StepData_StepModel)& model, const std::string& text, int num,
                    const std::string& failure, const std::map<long long, int>& byIdent,
                    bool followReferences = true) {
    const long long ident = model->IdentLabel(model->Value(num));
    const std::size_t at = InstanceOffset(text, ident);
    std::string where = "#" + std::to_string(ident);
    std::string cause = failure;
    while (!cause.empty() && cause.front() == ' ') {
        cause.erase(cause.begin());
    }
    if (at != std::string::npos) {
        const std::string written = Written(text, ident);
        const std::size_t equals = written.find('=');
        if (const std::string type = WrittenType(written); !type.empty()) {
            where += " " + type;
        }
        // The references it makes, in order, that tell more than the failure.
        for (std::size_t ref = followReferences ? written.find('#', equals) : std::string::npos;
             ref != std::string::npos;
             ref = written.find('#', ref + 1)) {
            std::size_t digits = ref + 1;
            while (digits < written.size() && written[digits] >= '0' && written[digits] <= '9') {
                ++digits;
            }
            if (digits == ref + 1 || digits - ref > 19) {
                continue;
            }
            const long long target = std::stoll(written.substr(ref + 1, digits - ref - 1));
            const auto found = byIdent.find(target);
            if (found == byIdent.end()) {
                const std::size_t written = InstanceOffset(text, target);
                cause = "it refers to #" + std::to_string(target) +
                        (written == std::string::npos
                             ? std::string(", which the file does not hold")
                             : " at line " + std::to_string(LineOf(text, written)) + ", which could not be read");
                break;
            }
            const Handle(StepData_UndefinedEntity) unknown =
                Handle(StepData_UndefinedEntity)::DownCast(model->Value(found->second));
            if (!unknown.IsNull() && unknown->StepType() != nullptr) {
                cause = "it refers to #" + std::to_string(target) + " of unknown entity type " +
                        unknown->StepType();
                break;
            }
        }
        return "line " + std::to_string(LineOf(text, at)) + " (" + where + "): " + cause;
    }
    return where + ": " + cause;
}

// The same, as the first of several: "first at line 134 (#107 EDGE_LOOP): ...".
std::string Describe(const Handle(StepData_StepModel)& model, const std::string& text, int num,
                     const std::string& failure, const std::map<long long, int>& byIdent,
                     bool followReferences = true) {
    const std::string located = Located(model, text, num, failure, byIdent, followReferences);
    return (located.rfind("line ", 0) == 0 ? "first at " : "first ") + located;
}

// "a", "a and b", "a, b and c".
std::string JoinedList(const std::vector<std::string>& parts) {
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        joined += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    }
    return joined;
}

// What the file describes, by the kinds a partial import names what it
// lost in, largest first. An oriented shell, face or edge is a use of one
// that is counted already.
struct Kind {
    Handle(Standard_Type) type;
    Handle(Standard_Type) use;  // a subtype that is not counted
    const char* one;
    const char* many;
};

const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds = {
        {STANDARD_TYPE(StepShape_ShapeDefinitionRepresentation), nullptr, "product shape", "product shapes"},
        {STANDARD_TYPE(StepShape_ContextDependentShapeRepresentation), nullptr, "component placement",
         "component placements"},
        {STANDARD_TYPE(StepShape_ManifoldSolidBrep), nullptr, "solid", "solids"},
        {STANDARD_TYPE(StepShape_ConnectedFaceSet), STANDARD_TYPE(StepShape_OrientedClosedShell), "shell", "shells"},
        {STANDARD_TYPE(StepShape_Face), STANDARD_TYPE(StepShape_OrientedFace), "face", "faces"},
        {STANDARD_TYPE(StepShape_Edge), STANDARD_TYPE(StepShape_OrientedEdge), "edge", "edges"},
    };
    return kinds;
}

int KindOf(const Handle(Standard_Transient)& entity) {
    const std::vector<Kind>& kinds = Kinds();
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        if (entity->IsKind(kinds[k].type)) {
            return kinds[k].use.IsNull() || !entity->IsKind(kinds[k].use) ? static_cast<int>(k) : -1;
        }
    }
    return -1;
}

// The kinds by their place in Kinds(): a product shape and a component
// placement are what the file's products and assemblies hold; the rest is
// what their B-reps hold.
constexpr std::size_t kProductShape = 0;
constexpr std::size_t kComponentPlacement = 1;
constexpr std::size_t kFirstBrepKind = 2;

// How many of each kind the geometry holds, and how many of them damaged
// entities take with them.
struct Tally {
    std::vector<std::size_t> total, lost;
    std::size_t sets = 0, setsLost = 0;  // curve and point sets, outside the kinds
};

std::vector<std::size_t> Totals(const Handle(StepData_StepModel)& model, const std::vector<bool>& reached) {
    std::vector<std::size_t> total(Kinds().size(), 0);
    for (int num = 1; num <= model->NbEntities(); ++num) {
        if (const int kind = reached[static_cast<std::size_t>(num)] ? KindOf(model->Value(num)) : -1; kind >= 0) {
            ++total[static_cast<std::size_t>(kind)];
        }
    }
    return total;
}

// Whether `user` is a representation that lists the item `entity`: what
// the item holds is its own (a component's placement the representation
// lists is that component's), not the representation's, whose other items
// and placements keep.
bool ListedBy(const Handle(Standard_Transient)& entity, const Handle(Standard_Transient)& user) {
    return entity->IsKind(STANDARD_TYPE(StepRepr_RepresentationItem)) &&
           user->IsKind(STANDARD_TYPE(StepRepr_Representation));
}

// What the damaged entities take with them: the nearest product shape,
// placement, solid, shell, face or edge of the geometry that is damaged or
// refers, directly or through entities of no such kind, to a damaged entity
// (a damaged point loses the edges it bounds, not their faces, which keep
// the rest; a damaged surface loses its face, not the edges that have a
// curve on it).
std::vector<std::size_t> LostKinds(const Handle(StepData_StepModel)& model, const Interface_Graph& graph,
                                   const std::vector<bool>& reached, const std::vector<int>& damaged) {
    std::vector<std::size_t> lost(Kinds().size(), 0);
    std::vector<bool> seen(reached.size(), false);
    std::vector<int> front;
    for (const int num : damaged) {
        if (!seen[static_cast<std::size_t>(num)]) {
            seen[static_cast<std::size_t>(num)] = true;
            front.push_back(num);
        }
    }
    while (!front.empty()) {
        const int num = front.back();
        front.pop_back();
        const Handle(Standard_Transient)& entity = model->Value(num);
        if (const int kind = KindOf(entity); kind >= 0) {
            ++lost[static_cast<std::size_t>(kind)];
            continue;  // what holds it is named by it
        }
        // An edge's curve on a face is not the edge: the translator makes it
        // again from the edge's own curve.
        if (entity->IsKind(STANDARD_TYPE(StepGeom_Pcurve))) {
            continue;
        }
        for (Interface_EntityIterator it = graph.Sharings(entity); it.More(); it.Next()) {
            const int user = model->Number(it.Value());
            if (user > 0 && user <= model->NbEntities() && reached[static_cast<std::size_t>(user)] &&
                !seen[static_cast<std::size_t>(user)] && !ListedBy(entity, it.Value())) {
                seen[static_cast<std::size_t>(user)] = true;
                front.push_back(user);
            }
        }
    }
    return lost;
}

// "1 of 23 faces and 2 of 60 edges": the kinds from `first` on of which
// `lost` counts any, against `total`; "" when none.
// `more` is a last part of the list ("1 of 1 curve or point set"), if any.
std::string TallyText(const std::vector<std::size_t>& lost, const std::vector<std::size_t>& total,
                      std::size_t first, const std::string& more = std::string()) {
    std::vector<std::string> parts;
    for (std::size_t k = first; k < Kinds().size(); ++k) {
        if (lost[k] > 0) {
            parts.push_back(std::to_string(lost[k]) + " of " + Plural(total[k], Kinds()[k].one, Kinds()[k].many));
        }
    }
    if (!more.empty()) {
        parts.push_back(more);
    }
    return JoinedList(parts);
}

// The entities that lie in the B-reps of the geometry: its solids, shells,
// faces and edges and what they refer to, directly or not (their curves,
// surfaces, points and placements); an edge's curve on a face is the
// face's, and what it refers to is not followed.
std::vector<bool> BrepEntities(const Handle(StepData_StepModel)& model, const Interface_Graph& graph,
                               const std::vector<bool>& reached) {
    std::vector<bool> inside(reached.size(), false);
    std::vector<int> front;
    for (int num = 1; num <= model->NbEntities(); ++num) {
        const int kind = reached[static_cast<std::size_t>(num)] ? KindOf(model->Value(num)) : -1;
        if (kind >= static_cast<int>(kFirstBrepKind)) {
            inside[static_cast<std::size_t>(num)] = true;
            front.push_back(num);
        }
    }
    while (!front.empty()) {
        const Handle(Standard_Transient)& entity = model->Value(front.back());
        front.pop_back();
        if (entity->IsKind(STANDARD_TYPE(StepGeom_Pcurve))) {
            continue;
        }
        for (Interface_EntityIterator it = graph.Shareds(entity); it.More(); it.Next()) {
            const int num = model->Number(it.Value());
            if (num > 0 && num <= model->NbEntities() && !inside[static_cast<std::size_t>(num)]) {
                inside[static_cast<std::size_t>(num)] = true;
                front.push_back(num);
            }
        }
    }
    return inside;
}

// What a damaged entity outside the B-reps carries for the geometry.
enum class Carries {
    Placement,   // where a component sits in its assembly
    LengthUnit,  // every length of the geometry
    AngleUnit,   // every angle of the geometry
    Units,       // the units of a context: lengths and angles
    Context,     // a shape representation without its context: the units
                 // of everything it holds
    Item,        // geometry outside the B-reps (a curve of a curve set, a point)
    Nothing,     // what no geometry depends on: a product's data, a unit
                 // no length or angle uses, the tolerance, a name
};

bool Mentions(const std::string& written, std::initializer_list<const char*> words) {
    for (const char* word : words) {
        if (written.find(word) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The quantity of a unit, from its type as read or as the file writes it
// (a complex instance the reader could not read whole is read as a part
// of it): Units when it cannot be told.
Carries UnitQuantity(const Handle(Standard_Transient)& unit, const std::string& written) {
    if (unit->IsKind(STANDARD_TYPE(StepBasic_LengthUnit)) ||
        unit->IsKind(STANDARD_TYPE(StepBasic_SiUnitAndLengthUnit)) ||
        unit->IsKind(STANDARD_TYPE(StepBasic_ConversionBasedUnitAndLengthUnit)) ||
        Mentions(written, {"LENGTH_UNIT", ".METRE.", "LENGTH_MEASURE"})) {
        return Carries::LengthUnit;
    }
    if (unit->IsKind(STANDARD_TYPE(StepBasic_PlaneAngleUnit)) ||
        unit->IsKind(STANDARD_TYPE(StepBasic_SiUnitAndPlaneAngleUnit)) ||
        unit->IsKind(STANDARD_TYPE(StepBasic_ConversionBasedUnitAndPlaneAngleUnit)) ||
        Mentions(written, {"PLANE_ANGLE_UNIT", ".RADIAN.", "PLANE_ANGLE_MEASURE"})) {
        return Carries::AngleUnit;
    }
    if (unit->IsKind(STANDARD_TYPE(StepBasic_SolidAngleUnit)) ||
        unit->IsKind(STANDARD_TYPE(StepBasic_SiUnitAndSolidAngleUnit)) ||
        unit->IsKind(STANDARD_TYPE(StepBasic_ConversionBasedUnitAndSolidAngleUnit)) ||
        Mentions(written, {"SOLID_ANGLE_UNIT", ".STERADIAN.", "SOLID_ANGLE_MEASURE"})) {
        return Carries::Nothing;  // no geometry has a solid angle
    }
    return Carries::Units;
}

// Whether the geometry holds an angle: a cone's half angle, a conic trimmed
// at parameters (a circle's are angles), or a curve on a face whose first
// parameter is an angle (a cylinder's, a sphere's ...); a plane's parameters
// are lengths.
bool UsesAngles(const Handle(StepData_StepModel)& model, const std::vector<bool>& reached) {
    auto angular = [](const Handle(StepGeom_Surface)& surface) {
        return !surface.IsNull() &&
               (surface->IsKind(STANDARD_TYPE(StepGeom_CylindricalSurface)) ||
                surface->IsKind(STANDARD_TYPE(StepGeom_ConicalSurface)) ||
                surface->IsKind(STANDARD_TYPE(StepGeom_SphericalSurface)) ||
                surface->IsKind(STANDARD_TYPE(StepGeom_ToroidalSurface)) ||
                surface->IsKind(STANDARD_TYPE(StepGeom_SurfaceOfRevolution)));
    };
    for (int num = 1; num <= model->NbEntities(); ++num) {
        const Handle(Standard_Transient)& entity = model->Value(num);
        if (!reached[static_cast<std::size_t>(num)]) {
            continue;
        }
        if (entity->IsKind(STANDARD_TYPE(StepGeom_ConicalSurface))) {
            return true;
        }
        if (const Handle(StepGeom_TrimmedCurve) trimmed = Handle(StepGeom_TrimmedCurve)::DownCast(entity);
            !trimmed.IsNull() && !trimmed->BasisCurve().IsNull() &&
            trimmed->BasisCurve()->IsKind(STANDARD_TYPE(StepGeom_Conic))) {
            return true;
        }
        if (const Handle(StepGeom_Pcurve) pcurve = Handle(StepGeom_Pcurve)::DownCast(entity);
            !pcurve.IsNull() && angular(pcurve->BasisSurface())) {
            return true;
        }
    }
    return false;
}

// Whether a plane angle unit is written as the radian, the one the reader
// takes when it cannot read it (and the only plane angle unit of SI): then
// no angle changes. The radian is told by its name, the last field of its
// SI_UNIT, whatever the field before it (the prefix) holds. A length unit
// has no such default: the reader keeps of a damaged SI unit what it could
// read (".METRE." without its prefix).
bool IsRadian(const std::string& written) {
    const std::size_t unit = written.find("SI_UNIT");
    const std::size_t name = unit == std::string::npos ? unit : written.find(".RADIAN.", unit);
    const std::size_t next = name == std::string::npos ? name : written.find_first_not_of(" \t\r\n", name + 8);
    return next != std::string::npos && written[next] == ')';
}

// The data of a product that its shape does not depend on.
bool IsProductData(const Handle(Standard_Transient)& entity) {
    return entity->IsKind(STANDARD_TYPE(StepBasic_Product)) ||
           entity->IsKind(STANDARD_TYPE(StepBasic_ProductDefinition)) ||
           entity->IsKind(STANDARD_TYPE(StepBasic_ProductDefinitionFormation)) ||
           entity->IsKind(STANDARD_TYPE(StepBasic_ApplicationContextElement)) ||
           entity->IsKind(STANDARD_TYPE(StepBasic_ApplicationContext)) ||
           entity->IsKind(STANDARD_TYPE(StepBasic_ProductCategory));
}

// The component placements that what the entity `num` takes with it (as
// LostKinds finds it) includes, or the first of them only with `first`. It
// looks at the entities on the way only, so that many damaged entities cost
// what their neighbourhoods hold; an edge's curve on a face leads nowhere
// (the translator makes it again from the edge's own curve).
std::vector<int> PlacementsReached(const Handle(StepData_StepModel)& model, const Interface_Graph& graph,
                                   const std::vector<bool>& reached, int num, bool first = false) {
    std::vector<int> found;
    std::unordered_set<int> seen{num};
    std::vector<int> front{num};
    while (!front.empty()) {
        const int at = front.back();
        const Handle(Standard_Transient)& entity = model->Value(at);
        front.pop_back();
        if (const int kind = KindOf(entity); kind >= 0) {
            if (static_cast<std::size_t>(kind) == kComponentPlacement) {
                found.push_back(at);
                if (first) break;
            }
            continue;
        }
        if (entity->IsKind(STANDARD_TYPE(StepGeom_Pcurve))) {
            continue;
        }
        for (Interface_EntityIterator it = graph.Sharings(entity); it.More(); it.Next()) {
            const int user = model->Number(it.Value());
            if (user > 0 && user <= model->NbEntities() && reached[static_cast<std::size_t>(user)] &&
                !ListedBy(entity, it.Value()) && seen.insert(user).second) {
                front.push_back(user);
            }
        }
    }
    return found;
}

// Whether what the entity `num` takes with it includes a component
// placement.
bool ReachesPlacement(const Handle(StepData_StepModel)& model, const Interface_Graph& graph,
                      const std::vector<bool>& reached, int num) {
    return !PlacementsReached(model, graph, reached, num, true).empty();
}

// Whether an entity is a placement that only representations list, or a
// point or direction of such placements only: it places no item of them.
// One that positions a representation's shape (PositionedBy) is told apart
// before.
bool PlacesNothing(const Handle(StepData_StepModel)& model, const Interface_Graph& graph,
                   const std::vector<bool>& reached, const Handle(Standard_Transient)& entity, bool part = true) {
    const bool placement = entity->IsKind(STANDARD_TYPE(StepGeom_Placement));
    if (!placement && !(part && (entity->IsKind(STANDARD_TYPE(StepGeom_CartesianPoint)) ||
                                 entity->IsKind(STANDARD_TYPE(StepGeom_Direction))))) {
        return false;
    }
    bool used = false;
    for (Interface_EntityIterator it = graph.Sharings(entity); it.More(); it.Next()) {
        const int user = model->Number(it.Value());
        if (user <= 0 || !reached[static_cast<std::size_t>(user)]) {
            continue;
        }
        used = true;
        if (placement ? !it.Value()->IsKind(STANDARD_TYPE(StepRepr_Representation))
                      : !PlacesNothing(model, graph, reached, it.Value(), false)) {
            return false;
        }
    }
    return placement || used;
}

// Whether a placement, as the reader read it, is the identity: at the
// origin, along z and x where it gives its axes (the reader takes z and x
// where the file gives none or it could not read them).
bool ReadAsIdentity(const Handle(Standard_Transient)& entity) {
    const Handle(StepGeom_Axis2Placement3d) axes = Handle(StepGeom_Axis2Placement3d)::DownCast(entity);
    if (axes.IsNull() || axes->Location().IsNull() || axes->Location()->Coordinates().IsNull()) {
        return false;
    }
    for (int i = 1; i <= axes->Location()->NbCoordinates(); ++i) {
        if (axes->Location()->CoordinatesValue(i) != 0.0) {
            return false;
        }
    }
    auto along = [](const Handle(StepGeom_Direction)& direction, int k) {
        if (direction.IsNull() || direction->DirectionRatios().IsNull() || direction->NbDirectionRatios() != 3) {
            return false;
        }
        for (int i = 1; i <= 3; ++i) {
            const double ratio = direction->DirectionRatiosValue(i);
            if (i == k ? !(ratio > 0.0) : ratio != 0.0) {
                return false;
            }
        }
        return true;
    };
    return (!axes->HasAxis() || along(axes->Axis(), 3)) && (!axes->HasRefDirection() || along(axes->RefDirection(), 1));
}

// The axis placements of the geometry an entity belongs to: itself where it
// is one, else the placements that use it where it is a point or a
// direction; `only` is set false where anything else of the geometry uses
// it too.
std::vector<Handle(Standard_Transient)> AxesOf(const Handle(StepData_StepModel)& model, const Interface_Graph& graph,
                                               const std::vector<bool>& reached,
                                               const Handle(Standard_Transient)& entity, bool& only) {
    std::vector<Handle(Standard_Transient)> placements;
    if (entity->IsKind(STANDARD_TYPE(StepGeom_Axis2Placement3d))) {
        placements.push_back(entity);
    } else if (entity->IsKind(STANDARD_TYPE(StepGeom_CartesianPoint)) ||
               entity->IsKind(STANDARD_TYPE(StepGeom_Direction))) {
        for (Interface_EntityIterator it = graph.Sharings(entity); it.More(); it.Next()) {
            const int user = model->Number(it.Value());
            if (user > 0 && reached[static_cast<std::size_t>(user)]) {
                const bool axes = it.Value()->IsKind(STANDARD_TYPE(StepGeom_Axis2Placement3d));
                only = only && axes;
                if (axes) {
                    placements.push_back(it.Value());
                }
            }
        }
    }
    return placements;
}

// Whether damage to an entity that a component's placement depends on moves
// no component: the entity is the origin a transformation starts from (never
// the placement it goes to), or a point or direction of it only, and the
// reader read that origin as the identity, which is what an origin is.
bool MovesNothing(const Handle(StepData_StepModel)& model, const Interface_Graph& graph,
                  const std::vector<bool>& reached, const Handle(Standard_Transient)& entity) {
    bool only = true;
    const std::vector<Handle(Standard_Transient)> placements = AxesOf(model, graph, reached, entity, only);
    if (placements.empty() || !only) {
        return false;
    }
    for (const Handle(Standard_Transient)& placement : placements) {
        if (!ReadAsIdentity(placement)) {
            return false;
        }
        for (Interface_EntityIterator it = graph.Sharings(placement); it.More(); it.Next()) {
            const Handle(StepRepr_ItemDefinedTransformation) transformation =
                Handle(StepRepr_ItemDefinedTransformation)::DownCast(it.Value());
            if (!transformation.IsNull() && transformation->TransformItem2() == placement) {
                return false;
            }
        }
    }
    return true;
}

// The representations whose own placements the reader does not apply (as
// Open CASCADE 7.6.3 reads them): one that a transformation relates to
// another (a component's, which its transformation places, and an
// assembly's), a mapped item's (its origin and target place it), and every
// representation related to one of them without a transformation (a
// component's B-rep beside the representation its transformation names).
std::unordered_set<const void*> PlacedFromOutside(const Handle(StepData_StepModel)& model) {
    std::unordered_set<const void*> placed;
    std::unordered_multimap<const void*, const void*> related;  // both ways, without a transformation
    for (int num = 1; num <= model->NbEntities(); ++num) {
        const Handle(Standard_Transient)& entity = model->Value(num);
        if (const Handle(StepRepr_RepresentationRelationship) relation =
                Handle(StepRepr_RepresentationRelationship)::DownCast(entity);
            !relation.IsNull() && !relation->Rep1().IsNull()) {
            if (entity->IsKind(STANDARD_TYPE(StepRepr_RepresentationRelationshipWithTransformation))) {
                placed.insert(relation->Rep1().get());
                placed.insert(relation->Rep2().get());
            } else if (!relation->Rep2().IsNull()) {
                related.emplace(relation->Rep1().get(), relation->Rep2().get());
                related.emplace(relation->Rep2().get(), relation->Rep1().get());
            }
        } else if (const Handle(StepRepr_RepresentationMap) map = Handle(StepRepr_RepresentationMap)::DownCast(entity);
                   !map.IsNull() && !map->MappedRepresentation().IsNull()) {
            placed.insert(map->MappedRepresentation().get());
        }
    }
    std::vector<const void*> front(placed.begin(), placed.end());
    while (!front.empty()) {
        const auto range = related.equal_range(front.back());
        front.pop_back();
        for (auto it = range.first; it != range.second; ++it) {
            if (placed.insert(it->second).second) {
                front.push_back(it->second);
            }
        }
    }
    return placed;
}

// A placement by which the reader positions a shape, and what it positions.
struct Positioning {
    int placement = 0;   // 0: none
    int positioned = 0;  // the representation or the mapped item it positions
};

// The placement that positions a shape where the entity `num` is one, or a
// point or direction of one (the first such): the last axis placement that
// a shape representation lists beside the shapes it holds, where the
// reader translated that representation as a product's own shape (not one
// that a transformation relates or a mapped item maps: `outside`), and
// gives the shape made of it that placement as its location (Open CASCADE
// 7.6.3 does, whatever the placement is); the origin and the target of a
// mapped item, which move what it maps. A placement a representation lists
// beside placements only, or that it lists before another, places nothing.
Positioning PositionedBy(const Handle(StepData_StepModel)& model, const Interface_Graph& graph,
                         const Handle(Transfer_TransientProcess)& process, const std::vector<bool>& reached, int num,
                         const std::unordered_set<const void*>& outside) {
    bool only = true;
    for (const Handle(Standard_Transient)& placement : AxesOf(model, graph, reached, model->Value(num), only)) {
        for (Interface_EntityIterator it = graph.Sharings(placement); it.More(); it.Next()) {
            const Handle(Standard_Transient)& user = it.Value();
            const int number = model->Number(user);
            if (number <= 0 || !reached[static_cast<std::size_t>(number)]) {
                continue;
            }
            if (const Handle(StepRepr_RepresentationMap) map = Handle(StepRepr_RepresentationMap)::DownCast(user);
                !map.IsNull() && map->MappingOrigin() == placement) {
                for (Interface_EntityIterator items = graph.Sharings(map); items.More(); items.Next()) {
                    if (items.Value()->IsKind(STANDARD_TYPE(StepRepr_MappedItem))) {
                        return {model->Number(placement), model->Number(items.Value())};
                    }
                }
            }
            if (const Handle(StepRepr_MappedItem) mapped = Handle(StepRepr_MappedItem)::DownCast(user);
                !mapped.IsNull() && mapped->MappingTarget() == placement) {
                return {model->Number(placement), number};
            }
            const Handle(StepShape_ShapeRepresentation) representation =
                Handle(StepShape_ShapeRepresentation)::DownCast(user);
            if (representation.IsNull() || representation->Items().IsNull() || outside.count(user.get()) != 0 ||
                process.IsNull() || TransferBRep::ShapeResult(process, representation).IsNull()) {
                continue;
            }
            Handle(Standard_Transient) last;
            bool holdsShapes = false;
            for (int i = 1; i <= representation->NbItems(); ++i) {
                const Handle(StepRepr_RepresentationItem)& item = representation->ItemsValue(i);
                if (item.IsNull()) {
                    continue;
                }
                if (item->IsKind(STANDARD_TYPE(StepGeom_Axis2Placement3d))) {
                    last = item;
                } else if (!item->IsKind(STANDARD_TYPE(StepGeom_Placement))) {
                    holdsShapes = true;
                }
            }
            if (holdsShapes && last == placement) {
                return {model->Number(placement), number};
            }
        }
    }
    return {};
}

// Whether a direction the reader misread a number of (`written`: its text
// in the file) points where the file writes it all the same: the reader
// read it along one axis, and each number it misread is the one along that
// axis, whose lost digits change the direction's length, never its way.
bool DirectionAsWritten(const Handle(Standard_Transient)& entity, const std::string& written) {
    const Handle(StepGeom_Direction) direction = Handle(StepGeom_Direction)::DownCast(entity);
    if (direction.IsNull() || direction->DirectionRatios().IsNull()) {
        return false;
    }
    // The ratios as written: the list inside the instance's parentheses.
    std::vector<std::string> ratios;
    int depth = 0;
    for (std::size_t at = std::min(written.find('='), written.size()); at < written.size(); ++at) {
        const char c = written[at];
        if (c == '\'') {
            at = IsolatedRead::StepStringEnd(written, at);
        } else if (c == '(' && ++depth == 2) {
            ratios.emplace_back();
        } else if (c == ')' && depth-- == 2) {
            break;
        } else if (depth == 2 && c == ',') {
            ratios.emplace_back();
        } else if (depth == 2) {
            ratios.back() += c;
        }
    }
    if (static_cast<int>(ratios.size()) != direction->NbDirectionRatios()) {
        return false;
    }
    int along = 0;
    for (int i = 1; i <= direction->NbDirectionRatios(); ++i) {
        const bool misread = !IsolatedRead::MisreadNumbers(ratios[static_cast<std::size_t>(i - 1)]).empty();
        if (direction->DirectionRatiosValue(i) != 0.0) {
            ++along;
        } else if (misread) {
            return false;  // read as 0 where its lost digits may say otherwise
        }
    }
    return along == 1;
}

// Whether a representation whose placement (positioning it, as PositionedBy
// finds it) is damaged came back where the file puts it: the file writes
// that placement with a point and directions that the reader read as the
// file writes them (`asWritten`: read whole, or a direction whose misread
// numbers leave its way as written) and as the identity, and the shape the
// reader made of the representation lies at the identity. A placement the
// file writes with a coordinate the reader misread, or with a point or
// direction it could not read, puts the shape where only the file's writer
// knows.
bool AtItsOwnPlace(const Handle(StepData_StepModel)& model, const Handle(Transfer_TransientProcess)& process,
                   const Positioning& positioning, const std::function<std::string(int)>& written,
                   const std::function<Handle(Standard_Transient)(long long)>& byLabel,
                   const std::function<bool(const Handle(Standard_Transient)&)>& asWritten) {
    const Handle(StepGeom_Axis2Placement3d) axes =
        Handle(StepGeom_Axis2Placement3d)::DownCast(model->Value(positioning.placement));
    const Handle(StepRepr_Representation) representation =
        Handle(StepRepr_Representation)::DownCast(model->Value(positioning.positioned));
    if (axes.IsNull() || representation.IsNull() || process.IsNull() || !ReadAsIdentity(axes)) {
        return false;
    }
    // Every instance the file writes in the placement is what the reader
    // read into it, whole.
    std::set<const void*> read{axes->Location().get()};
    if (axes->HasAxis()) read.insert(axes->Axis().get());
    if (axes->HasRefDirection()) read.insert(axes->RefDirection().get());
    const std::string text = written(positioning.placement);
    std::set<const void*> named;
    bool whole = true;
    ForEachName(text, [&](std::size_t, long long id, long long owner) {
        if (id == owner || !whole) {
            return;  // the placement itself
        }
        const Handle(Standard_Transient) instance = byLabel(id);
        whole = !instance.IsNull() && asWritten(instance);
        if (whole) named.insert(instance.get());
    });
    if (!whole || named != read) {
        return false;
    }
    const TopoDS_Shape shape = TransferBRep::ShapeResult(process, representation);
    return !shape.IsNull() && shape.Location().IsIdentity();
}

// Whether the entity is the use of an edge (an oriented edge) of one that
// shape healing drops: its two vertices, as the reader read them, lie closer
// than the confusion tolerance, and so does its curve between them. The edge is the one the reader read, or,
// where it could not read the use, the one the file writes in it.
bool UsesADroppedEdge(const Handle(StepData_StepModel)& model, const Handle(Standard_Transient)& entity,
                      const std::function<std::string(int)>& written,
                      const std::function<Handle(Standard_Transient)(long long)>& byLabel) {
    const Handle(StepShape_OrientedEdge) use = Handle(StepShape_OrientedEdge)::DownCast(entity);
    if (use.IsNull()) {
        return false;
    }
    Handle(StepShape_Edge) edge = use->EdgeElement();
    if (edge.IsNull()) {
        const std::string text = written(model->Number(entity));
        const std::size_t equals = text.find('=');
        for (std::size_t at = equals == std::string::npos ? equals : text.find('#', equals); at != std::string::npos;
             at = text.find('#', at + 1)) {
            long long id = 0;
            for (std::size_t end = at + 1; end < text.size() && text[end] >= '0' && text[end] <= '9' && id < (1LL << 50);
                 ++end) {
                id = id * 10 + (text[end] - '0');
            }
            const Handle(StepShape_Edge) found = Handle(StepShape_Edge)::DownCast(byLabel(id));
            if (!found.IsNull() && !found->IsKind(STANDARD_TYPE(StepShape_OrientedEdge))) {
                if (!edge.IsNull()) {
                    return false;  // more than one edge: it cannot be told
                }
                edge = found;
            }
        }
    }
    if (edge.IsNull() || edge->IsKind(STANDARD_TYPE(StepShape_OrientedEdge))) {
        return false;
    }
    auto point = [](const Handle(StepShape_Vertex)& vertex, gp_Pnt& at) {
        const Handle(StepShape_VertexPoint) onPoint = Handle(StepShape_VertexPoint)::DownCast(vertex);
        const Handle(StepGeom_CartesianPoint) cartesian =
            onPoint.IsNull() ? Handle(StepGeom_CartesianPoint)()
                             : Handle(StepGeom_CartesianPoint)::DownCast(onPoint->VertexGeometry());
        if (cartesian.IsNull() || cartesian->Coordinates().IsNull() || cartesian->NbCoordinates() != 3) {
            return false;
        }
        at.SetCoord(cartesian->CoordinatesValue(1), cartesian->CoordinatesValue(2), cartesian->CoordinatesValue(3));
        return true;
    };
    // A closed edge (a circle) starts and ends at one point too: the edge
    // must join two vertices along a line, or along a B-spline whose poles
    // all lie as close.
    gp_Pnt start, end;
    const Handle(StepShape_EdgeCurve) curved = Handle(StepShape_EdgeCurve)::DownCast(edge);
    if (curved.IsNull() || curved->EdgeGeometry().IsNull() || edge->EdgeStart() == edge->EdgeEnd() ||
        !point(edge->EdgeStart(), start) || !point(edge->EdgeEnd(), end) ||
        start.Distance(end) >= Precision::Confusion()) {
        return false;
    }
    // A curve on surfaces is its 3D curve.
    Handle(StepGeom_Curve) curve = curved->EdgeGeometry();
    if (const Handle(StepGeom_SurfaceCurve) onSurfaces = Handle(StepGeom_SurfaceCurve)::DownCast(curve);
        !onSurfaces.IsNull()) {
        curve = onSurfaces->Curve3d();
    }
    if (curve.IsNull()) {
        return false;
    }
    if (curve->IsKind(STANDARD_TYPE(StepGeom_Line))) {
        return true;
    }
    const Handle(StepGeom_BSplineCurve) spline = Handle(StepGeom_BSplineCurve)::DownCast(curve);
    if (spline.IsNull() || spline->ControlPointsList().IsNull()) {
        return false;
    }
    for (int i = 1; i <= spline->NbControlPointsList(); ++i) {
        const Handle(StepGeom_CartesianPoint) pole = spline->ControlPointsListValue(i);
        if (pole.IsNull() || pole->Coordinates().IsNull() || pole->NbCoordinates() != 3 ||
            start.Distance(gp_Pnt(pole->CoordinatesValue(1), pole->CoordinatesValue(2), pole->CoordinatesValue(3))) >=
                Precision::Confusion()) {
            return false;
        }
    }
    return true;
}

// Whether the entity `num` is used by edges' curves on faces only (a
// curve's 2D line, its placement, its representation), directly or not.
bool OnlyInCurvesOnFaces(const Handle(StepData_StepModel)& model, const Interface_Graph& graph,
                         const std::vector<bool>& reached, int num) {
    std::unordered_set<int> seen{num};
    std::vector<int> front{num};
    bool curves = false;
    while (!front.empty()) {
        const Handle(Standard_Transient)& entity = model->Value(front.back());
        front.pop_back();
        bool used = false;
        for (Interface_EntityIterator it = graph.Sharings(entity); it.More(); it.Next()) {
            const int user = model->Number(it.Value());
            if (user <= 0 || user > model->NbEntities() || !reached[static_cast<std::size_t>(user)]) {
                continue;
            }
            used = true;
            if (it.Value()->IsKind(STANDARD_TYPE(StepGeom_Pcurve))) {
                curves = true;
            } else if (KindOf(it.Value()) >= 0) {
                return false;
            } else if (seen.insert(user).second) {
                front.push_back(user);
            }
        }
        if (!used) {
            return false;  // a root of the geometry
        }
    }
    return curves;
}

// The units a context lists, as the reader read them (an entry it could not
// read is null), or null for a context that lists none.
Handle(StepBasic_HArray1OfNamedUnit) ContextUnits(const Handle(Standard_Transient)& context) {
    Handle(StepRepr_GlobalUnitAssignedContext) units = Handle(StepRepr_GlobalUnitAssignedContext)::DownCast(context);
    if (const auto geometric =
            Handle(StepGeom_GeometricRepresentationContextAndGlobalUnitAssignedContext)::DownCast(context);
        !geometric.IsNull()) {
        units = geometric->GlobalUnitAssignedContext();
    } else if (const auto withUncertainty =
                   Handle(StepGeom_GeomRepContextAndGlobUnitAssCtxAndGlobUncertaintyAssCtx)::DownCast(context);
               !withUncertainty.IsNull()) {
        units = withUncertainty->GlobalUnitAssignedContext();
    }
    return units.IsNull() ? Handle(StepBasic_HArray1OfNamedUnit)() : units->Units();
}

// What the damaged entity `num`, outside the B-reps, carries. `written` is
// the file's text of each instance by its number.
Carries WhatItCarries(const Handle(StepData_StepModel)& model, const Interface_Graph& graph,
                      const std::vector<bool>& reached, int num,
                      const std::function<std::string(int)>& written) {
    const Handle(Standard_Transient)& entity = model->Value(num);
    if (entity->IsKind(STANDARD_TYPE(StepBasic_NamedUnit))) {
        // The reader applies a conversion-based unit by its factor (and
        // the factor's unit): where it read the factor, what else failed
        // (the dimensions, the name) scales nothing. A factor it could not
        // read is judged on its own.
        if (const Handle(StepBasic_ConversionBasedUnit) converted = Handle(StepBasic_ConversionBasedUnit)::DownCast(entity);
            !converted.IsNull() && !converted->ConversionFactor().IsNull()) {
            return Carries::Nothing;
        }
        return UnitQuantity(entity, written(num));
    }
    // The translator reads what a shape representation holds in the units
    // of its context, and in its own default units when it has none.
    if (const Handle(StepShape_ShapeRepresentation) shape = Handle(StepShape_ShapeRepresentation)::DownCast(entity);
        !shape.IsNull() && shape->ContextOfItems().IsNull()) {
        return Carries::Context;
    }
    // What a representation lists is judged by what came back: its items,
    // and the components placed in it (their placements are their own
    // transformations' items).
    if (entity->IsKind(STANDARD_TYPE(StepRepr_Representation))) {
        return Carries::Nothing;
    }
    // A conversion factor belongs to its unit; the tolerance of a context is
    // no unit; the dimensions of a unit scale nothing (the translator takes
    // a unit's factor from its conversion, and its quantity from its type).
    if (entity->IsKind(STANDARD_TYPE(StepBasic_DimensionalExponents))) {
        return Carries::Nothing;
    }
    if (entity->IsKind(STANDARD_TYPE(StepBasic_MeasureWithUnit)) &&
        !entity->IsKind(STANDARD_TYPE(StepBasic_UncertaintyMeasureWithUnit))) {
        for (Interface_EntityIterator it = graph.Sharings(entity); it.More(); it.Next()) {
            if (it.Value()->IsKind(STANDARD_TYPE(StepBasic_NamedUnit))) {
                return UnitQuantity(it.Value(), written(model->Number(it.Value())));
            }
        }
        return Carries::Nothing;
    }
    if (entity->IsKind(STANDARD_TYPE(StepRepr_RepresentationContext))) {
        // A context is judged by the units the reader read of it: it
        // takes millimetres for a length unit and degrees for a plane
        // angle unit the context does not give it; a solid angle unit and
        // the uncertainty scale nothing. A unit it read that is damaged
        // is judged on its own.
        if (const Handle(StepBasic_HArray1OfNamedUnit) units = ContextUnits(entity); !units.IsNull()) {
            bool length = false, angle = false;
            for (int i = 1; i <= units->Length(); ++i) {
                if (const Handle(StepBasic_NamedUnit)& unit = units->Value(i); !unit.IsNull()) {
                    const Carries quantity = UnitQuantity(unit, written(model->Number(unit)));
                    length = length || quantity == Carries::LengthUnit;
                    angle = angle || quantity == Carries::AngleUnit;
                }
            }
            return length && angle ? Carries::Nothing
                   : length        ? Carries::AngleUnit
                   : angle         ? Carries::LengthUnit
                                   : Carries::Units;
        }
        return Mentions(written(num), {"GLOBAL_UNIT_ASSIGNED_CONTEXT"}) ||
                       entity->IsKind(STANDARD_TYPE(StepRepr_GlobalUnitAssignedContext)) ||
                       entity->IsKind(STANDARD_TYPE(StepGeom_GeometricRepresentationContextAndGlobalUnitAssignedContext))
                   ? Carries::Units
                   : Carries::Nothing;
    }
    if (entity->IsKind(STANDARD_TYPE(StepBasic_UncertaintyMeasureWithUnit)) || IsProductData(entity)) {
        return Carries::Nothing;
    }
    if (ReachesPlacement(model, graph, reached, num)) {
        return MovesNothing(model, graph, reached, entity) ? Carries::Nothing : Carries::Placement;
    }
    if (!entity->IsKind(STANDARD_TYPE(StepRepr_RepresentationItem))) {
        return Carries::Nothing;  // a representation, a definition, a relation: judged by what came back
    }
    return PlacesNothing(model, graph, reached, entity) ? Carries::Nothing : Carries::Item;
}

// Whether an entity is a unit or a part of one (its conversion factor,
// its dimensions).
bool IsUnitPart(const Handle(Standard_Transient)& entity) {
    return entity->IsKind(STANDARD_TYPE(StepBasic_NamedUnit)) ||
           (entity->IsKind(STANDARD_TYPE(StepBasic_MeasureWithUnit)) &&
            !entity->IsKind(STANDARD_TYPE(StepBasic_UncertaintyMeasureWithUnit))) ||
           entity->IsKind(STANDARD_TYPE(StepBasic_DimensionalExponents));
}

// What a representation read in the reader's own units (millimetres,
// radians) loses against the units the file's contexts give: "" when they
// are the same (a plane angle unit counts only where `usesAngles()`), else
// which unit the reader took in place of which. `where` names a unit by its
// number.
std::string OffTheReadersUnits(const Handle(StepData_StepModel)& model, const Interface_Graph& graph,
                               const std::function<bool()>& usesAngles,
                               const std::function<std::string(int)>& written,
                               const std::function<std::string(int)>& where) {
    int length = 0, angle = 0;
    bool anyLength = false;
    for (int num = 1; num <= model->NbEntities(); ++num) {
        if (!model->Value(num)->IsKind(STANDARD_TYPE(StepRepr_RepresentationContext))) {
            continue;
        }
        for (Interface_EntityIterator it = graph.Shareds(model->Value(num)); it.More(); it.Next()) {
            const Handle(Standard_Transient)& unit = it.Value();
            const int number = model->Number(unit);
            if (number <= 0 || !unit->IsKind(STANDARD_TYPE(StepBasic_NamedUnit))) {
                continue;
            }
            const Handle(StepBasic_SiUnit) si = Handle(StepBasic_SiUnit)::DownCast(unit);
            const Carries quantity = UnitQuantity(unit, written(number));
            if (quantity == Carries::LengthUnit) {
                anyLength = true;
                const bool millimetre = !si.IsNull() && si->HasPrefix() && si->Prefix() == StepBasic_spMilli &&
                                        si->Name() == StepBasic_sunMetre;
                length = length == 0 && !millimetre ? number : length;
            } else if (quantity == Carries::AngleUnit) {
                const bool radian = !si.IsNull() && !si->HasPrefix() && si->Name() == StepBasic_sunRadian;
                angle = angle == 0 && !radian ? number : angle;
            }
        }
    }
    if (!anyLength) {
        return "the reader took millimetres and radians, and the file gives no length unit it could read: every "
               "length and angle of that geometry may be off by the factor of the file's unit";
    }
    if (length != 0) {
        return "the reader took millimetres in place of the file's length unit (" + where(length) +
               "): every length of that geometry may be off by the unit's factor";
    }
    if (angle != 0 && usesAngles()) {
        return "the reader took radians in place of the file's plane angle unit (" + where(angle) +
               "): every angle of that geometry may be off by the unit's factor";
    }
    return std::string();
}

// A unit as the file names it: "CONVERSION_BASED_UNIT 'INCH'",
// "SI_UNIT(.MILLI.,.METRE.)", else its written type.
std::string UnitName(const std::string& written) {
    if (const std::size_t at = written.find("CONVERSION_BASED_UNIT"); at != std::string::npos) {
        const std::size_t open = written.find_first_not_of(" \t\r\n", at + 21);
        const std::size_t quote = open == std::string::npos ? open : written.find_first_not_of(" \t\r\n", open + 1);
        if (quote != std::string::npos && written[open] == '(' && written[quote] == '\'') {
            const std::size_t close = IsolatedRead::StepStringEnd(written, quote);
            if (close < written.size()) {
                return "CONVERSION_BASED_UNIT " + written.substr(quote, close - quote + 1);
            }
        }
    }
    if (const std::size_t at = written.find("SI_UNIT"); at != std::string::npos) {
        const std::size_t close = written.find(')', at);
        if (close != std::string::npos) {
            std::string name;
            for (const char c : written.substr(at, close - at + 1)) {
                if (c != ' ' && c != '\t' && c != '\r' && c != '\n') name += c;
            }
            return name;
        }
    }
    return WrittenType(written);
}

bool IsLengthUnit(const Handle(Standard_Transient)& unit) {
    return unit->IsKind(STANDARD_TYPE(StepBasic_LengthUnit)) ||
           unit->IsKind(STANDARD_TYPE(StepBasic_SiUnitAndLengthUnit)) ||
           unit->IsKind(STANDARD_TYPE(StepBasic_ConversionBasedUnitAndLengthUnit));
}

// A length unit in millimetres as the reader reads it: an SI unit by its
// prefix, a conversion-based one by its factor times the factor's unit; 0
// where it cannot be told.
double MillimetresOf(const Handle(StepBasic_NamedUnit)& unit, int depth = 0) {
    if (const Handle(StepBasic_SiUnit) si = Handle(StepBasic_SiUnit)::DownCast(unit); !si.IsNull()) {
        static const int exponents[] = {18, 15, 12, 9, 6, 3, 2, 1, -1, -2, -3, -6, -9, -12, -15, -18};
        const int prefix = static_cast<int>(si->Prefix());
        return si->Name() != StepBasic_sunMetre ? 0.0
               : !si->HasPrefix()           ? 1000.0
               : prefix >= 0 && prefix < 16  ? std::pow(10.0, exponents[prefix] + 3)
                                             : 0.0;
    }
    const Handle(StepBasic_ConversionBasedUnit) converted = Handle(StepBasic_ConversionBasedUnit)::DownCast(unit);
    if (converted.IsNull() || converted->ConversionFactor().IsNull() || depth > 8) {
        return 0.0;
    }
    const Handle(StepBasic_MeasureWithUnit) factor = converted->ConversionFactor();
    return factor->ValueComponent() * MillimetresOf(factor->UnitComponent().NamedUnit(), depth + 1);
}

// The shape representations that the reader reads in millimetres, their
// context (read whole: `damaged` tells one that is not) giving no length
// unit (a context of parameters, one that lists its angle units only),
// where the file names another length unit: "" when there is none, else
// which and in place of which unit. The file's length unit is the one the
// contexts of its shape representations list, or, where none lists one,
// any length unit the file holds. A representation that holds no item has
// no length to scale. `where` names an entity by its number.
std::string ReadWithoutTheLengthUnit(const Handle(StepData_StepModel)& model,
                                     const std::function<bool(int)>& damaged,
                                     const std::function<std::string(int)>& where) {
    // A length unit other than millimetres: listed by a context, and any.
    int listed = 0, any = 0;
    bool listsOne = false;
    auto otherThanMillimetres = [](const Handle(Standard_Transient)& unit) {
        const double millimetres = MillimetresOf(Handle(StepBasic_NamedUnit)::DownCast(unit));
        return millimetres > 0.0 && std::abs(millimetres - 1.0) > 1e-12;
    };
    std::vector<int> unitless;
    std::unordered_map<const void*, bool> lengthGiven;  // by context
    for (int num = 1; num <= model->NbEntities(); ++num) {
        const Handle(Standard_Transient)& entity = model->Value(num);
        if (any == 0 && IsLengthUnit(entity) && otherThanMillimetres(entity)) {
            any = num;
        }
        const Handle(StepShape_ShapeRepresentation) shape = Handle(StepShape_ShapeRepresentation)::DownCast(entity);
        if (shape.IsNull() || shape->ContextOfItems().IsNull()) {
            continue;
        }
        const Handle(StepRepr_RepresentationContext) context = shape->ContextOfItems();
        auto known = lengthGiven.find(context.get());
        if (known == lengthGiven.end()) {
            const Handle(StepBasic_HArray1OfNamedUnit) units = ContextUnits(context);
            bool given = damaged(model->Number(context));  // judged with the damage
            for (int i = 1; !units.IsNull() && i <= units->Length(); ++i) {
                if (const Handle(StepBasic_NamedUnit)& unit = units->Value(i); !unit.IsNull() && IsLengthUnit(unit)) {
                    given = listsOne = true;
                    listed = listed == 0 && otherThanMillimetres(unit) ? model->Number(unit) : listed;
                }
            }
            known = lengthGiven.emplace(context.get(), given).first;
        }
        if (!known->second && !damaged(num) && !shape->Items().IsNull() && shape->NbItems() > 0) {
            unitless.push_back(num);
        }
    }
    const int unit = listsOne ? listed : any;
    if (unit <= 0 || unitless.empty()) {
        return std::string();
    }
    const int first = unitless.front();
    const Handle(StepShape_ShapeRepresentation) shape =
        Handle(StepShape_ShapeRepresentation)::DownCast(model->Value(first));
    return (unitless.size() == 1 ? std::string()
                                 : Plural(unitless.size(), "shape representation", "shape representations") +
                                       " were read in millimetres, first ") +
           where(first) + (unitless.size() == 1 ? " was read in millimetres" : "") + ": its context (" +
           where(model->Number(shape->ContextOfItems())) + ") gives no length unit, where the file's length unit is " +
           where(unit) + ": every length of that geometry is off by the unit's factor";
}

std::string ProductName(const Handle(StepBasic_ProductDefinition)& definition);

// Whether a component of an assembly came back twice, in its assembly and
// again on its own (an import of the whole file): the reader transfers a
// product as a root of its own where no usage names it as a component it
// could read, and places its shape in the assembly all the same where a
// component placement of the file puts it there. "" when none did, else
// which product, what the result holds and what the file describes. `where`
// names an entity by its number, with what went wrong with it where
// anything did.
std::string CameBackTwice(const Handle(StepData_StepModel)& model, const Handle(Transfer_TransientProcess)& process,
                          const TopoDS_Shape& result, const std::function<std::string(int)>& where) {
    if (process.IsNull() || result.IsNull() || process->NbRoots() < 2) {
        return std::string();
    }
    // A component's representation, by the placement that puts it in an
    // assembly the reader transfers: one whose usage names the assembly
    // (the reader places it from there) but not the component.
    std::unordered_map<const void*, int> placed;
    std::unordered_multimap<const void*, const void*> representations;  // by product definition
    for (int num = 1; num <= model->NbEntities(); ++num) {
        const Handle(Standard_Transient)& entity = model->Value(num);
        if (const auto cdsr = Handle(StepShape_ContextDependentShapeRepresentation)::DownCast(entity);
            !cdsr.IsNull() && !cdsr->RepresentationRelation().IsNull() &&
            !cdsr->RepresentationRelation()->Rep1().IsNull()) {
            const Handle(StepBasic_ProductDefinitionRelationship) usage =
                cdsr->RepresentedProductRelation().IsNull()
                    ? Handle(StepBasic_ProductDefinitionRelationship)()
                    : Handle(StepBasic_ProductDefinitionRelationship)::DownCast(
                          cdsr->RepresentedProductRelation()->Definition().ProductDefinitionRelationship());
            if (!usage.IsNull() && !usage->RelatingProductDefinition().IsNull() &&
                usage->RelatedProductDefinition().IsNull()) {
                placed.emplace(cdsr->RepresentationRelation()->Rep1().get(), num);
            }
        } else if (const auto sdr = Handle(StepShape_ShapeDefinitionRepresentation)::DownCast(entity);
                   !sdr.IsNull() && !sdr->UsedRepresentation().IsNull() &&
                   !sdr->Definition().PropertyDefinition().IsNull()) {
            representations.emplace(sdr->Definition().PropertyDefinition()->Definition().ProductDefinition().get(),
                                    sdr->UsedRepresentation().get());
        }
    }
    auto count = [](const TopoDS_Shape& shape, TopAbs_ShapeEnum type) {
        std::size_t n = 0;
        for (TopExp_Explorer it(shape, type); it.More(); it.Next()) ++n;
        return n;
    };
    std::vector<std::string> twice;
    std::string first, usedBy;  // the first product and its usage, where they are written
    std::size_t solids = 0, faces = 0;
    for (int i = 1; i <= process->NbRoots(); ++i) {
        const Handle(StepBasic_ProductDefinition) product =
            Handle(StepBasic_ProductDefinition)::DownCast(process->Root(i));
        const TopoDS_Shape own = product.IsNull() ? TopoDS_Shape() : TransferBRep::ShapeResult(process, product);
        if (own.IsNull() || !TopExp_Explorer(own, TopAbs_FACE).More()) {
            continue;
        }
        const auto range = representations.equal_range(product.get());
        const auto placement = std::find_if(range.first, range.second, [&](const auto& representation) {
            return placed.count(representation.second) != 0;
        });
        bool onItsOwn = own.TShape() == result.TShape();
        for (TopoDS_Iterator it(result); it.More() && !onItsOwn; it.Next()) {
            onItsOwn = it.Value().TShape() == own.TShape();
        }
        if (placement == range.second || !onItsOwn) {
            continue;
        }
        solids += count(own, TopAbs_SOLID);
        faces += count(own, TopAbs_FACE);
        const Handle(StepShape_ContextDependentShapeRepresentation) cdsr =
            Handle(StepShape_ContextDependentShapeRepresentation)::DownCast(
                model->Value(placed.at(placement->second)));
        const Handle(StepRepr_ProductDefinitionShape) usage = cdsr->RepresentedProductRelation();
        const int used = usage.IsNull() ? 0 : model->Number(usage->Definition().ProductDefinitionRelationship());
        if (twice.empty()) {
            first = "'" + ProductName(product) + "' (" + where(model->Number(product)) + ")";
            usedBy = used > 0 ? "; its usage in its assembly: " + where(used) : std::string();
        }
        twice.push_back(ProductName(product));
    }
    if (twice.empty()) {
        return std::string();
    }
    const std::size_t allSolids = count(result, TopAbs_SOLID), allFaces = count(result, TopAbs_FACE);
    return (twice.size() == 1 ? "the component " + first + " came back"
                              : Plural(twice.size(), "component", "components") + " came back each") +
           " twice, in its assembly and again on its own, for the reader read no usage that names it as a "
           "component" +
           (twice.size() == 1 ? std::string() : " (first " + first + ")") + usedBy + "; the result holds " +
           Plural(allSolids, "solid", "solids") + " and " + Plural(allFaces, "face", "faces") +
           " where the file describes " + std::to_string(allSolids - solids) + " and " +
           std::to_string(allFaces - faces);
}

// Whether a component's transformation, as the file describes it, is the
// identity: the placements it goes from and to, as the reader read them, or,
// where it could not read the transformation, the two the file writes in it,
// are each read whole and as the identity. `byLabel` finds an instance by
// its number in the file; `sound` tells an entity the reader read whole.
bool IdentityTransformation(const Handle(StepData_StepModel)& model,
                            const Handle(StepRepr_ItemDefinedTransformation)& transformation,
                            const std::function<std::string(int)>& written,
                            const std::function<Handle(Standard_Transient)(long long)>& byLabel,
                            const std::function<bool(const Handle(Standard_Transient)&)>& sound) {
    if (transformation.IsNull()) {
        return false;
    }
    // A placement the file describes as the identity: read whole (its point
    // and directions too) and read as the identity.
    auto identity = [&](const Handle(Standard_Transient)& item) {
        const Handle(StepGeom_Axis2Placement3d) axes = Handle(StepGeom_Axis2Placement3d)::DownCast(item);
        return !axes.IsNull() && sound(axes) && sound(axes->Location()) &&
               (!axes->HasAxis() || sound(axes->Axis())) && (!axes->HasRefDirection() || sound(axes->RefDirection())) &&
               ReadAsIdentity(axes);
    };
    if (!transformation->TransformItem1().IsNull() && !transformation->TransformItem2().IsNull()) {
        return identity(transformation->TransformItem1()) && identity(transformation->TransformItem2());
    }
    // Its parameters as the file writes them: a name, a description, the
    // placement it starts from and the one it goes to. Where all four are
    // written, a placement it starts from that is no instance is read as
    // the identity, which is what such an origin is; otherwise both must be
    // written as instances.
    const std::string text = written(model->Number(transformation));
    const std::size_t open = text.find('(', std::min(text.find('='), text.size()));
    std::vector<std::string> parameters(1);
    int depth = 0;
    for (std::size_t at = open == std::string::npos ? text.size() : open + 1; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '\'') {  // a string, as the reader ends it
            const std::size_t close = IsolatedRead::StepStringEnd(text, at);
            parameters.back() += text.substr(at, close - at + 1);
            at = close;
            continue;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && depth-- == 0) {
            break;
        } else if (c == ',' && depth == 0) {
            parameters.emplace_back();
            continue;
        }
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            parameters.back() += c;
        }
    }
    auto instance = [&](const std::string& parameter) {
        if (parameter.size() < 2 || parameter[0] != '#' ||
            parameter.find_first_not_of("0123456789", 1) != std::string::npos || parameter.size() > 16) {
            return Handle(Standard_Transient)();
        }
        return byLabel(std::stoll(parameter.substr(1)));
    };
    std::vector<std::string> items;
    for (const std::string& parameter : parameters) {
        if (!parameter.empty() && parameter[0] == '#') {
            items.push_back(parameter);
        }
    }
    if (parameters.size() == 4) {
        return (parameters[2].empty() || parameters[2][0] != '#' || identity(instance(parameters[2]))) &&
               identity(instance(parameters[3]));
    }
    return items.size() == 2 && identity(instance(items[0])) && identity(instance(items[1]));
}

// Whether two locations place a shape alike (a location may be a chain of
// placements that together are the identity).
bool SamePlace(const TopLoc_Location& a, const TopLoc_Location& b) {
    const gp_Trsf one = a.Transformation(), other = b.Transformation();
    for (int row = 1; row <= 3; ++row) {
        for (int column = 1; column <= 4; ++column) {
            if (std::abs(one.Value(row, column) - other.Value(row, column)) > 1e-12) {
                return false;
            }
        }
    }
    return true;
}

// Whether a component of an assembly came back where the file puts it,
// though the reader could not read all of its placement (its transformation,
// its usage in the assembly): the file places it at the identity in its
// assembly, and every assembly above it at the identity in its own, so that
// it belongs where its own shape lies, and the result holds its shape's
// solids and faces there, each where the component's shape puts it. An
// import by product (`byProduct`) reports each assembly with its components:
// there the component must also be one of its assembly's.
bool AtItsPlace(const Handle(StepData_StepModel)& model, const Handle(Transfer_TransientProcess)& process,
                const Handle(Standard_Transient)& entity, const TopoDS_Shape& result,
                const std::function<std::string(int)>& written,
                const std::function<Handle(Standard_Transient)(long long)>& byLabel, const std::function<bool(const Handle(Standard_Transient)&)>& sound,
                bool byProduct) {
    const Handle(StepShape_ContextDependentShapeRepresentation) placement =
        Handle(StepShape_ContextDependentShapeRepresentation)::DownCast(entity);
    if (placement.IsNull() || process.IsNull() || result.IsNull()) {
        return false;
    }
    auto atIdentity = [&](const Handle(StepShape_ContextDependentShapeRepresentation)& cdsr) {
        const Handle(StepRepr_RepresentationRelationshipWithTransformation) relation =
            Handle(StepRepr_RepresentationRelationshipWithTransformation)::DownCast(cdsr->RepresentationRelation());
        return !relation.IsNull() && !relation->TransformationOperator().IsNull() &&
               IdentityTransformation(model, relation->TransformationOperator().ItemDefinedTransformation(), written,
                                      byLabel, sound);
    };
    if (!atIdentity(placement)) {
        return false;
    }
    // Every assembly above the component, as far as the file places it.
    std::vector<Handle(StepRepr_Representation)> front{placement->RepresentationRelation()->Rep2()};
    std::unordered_set<const void*> seen;
    while (!front.empty()) {
        const Handle(StepRepr_Representation) above = front.back();
        front.pop_back();
        if (above.IsNull() || !seen.insert(above.get()).second) {
            continue;
        }
        for (int num = 1; num <= model->NbEntities(); ++num) {
            const Handle(StepShape_ContextDependentShapeRepresentation) other =
                Handle(StepShape_ContextDependentShapeRepresentation)::DownCast(model->Value(num));
            if (other.IsNull() || other->RepresentationRelation().IsNull() ||
                other->RepresentationRelation()->Rep1() != above) {
                continue;
            }
            if (!atIdentity(other)) {
                return false;
            }
            front.push_back(other->RepresentationRelation()->Rep2());
        }
    }
    // A product's own shape: its representation's, or (an assembly's
    // representation lists placements only) its product's.
    auto shapeOf = [&](const Handle(StepRepr_Representation)& representation) {
        TopoDS_Shape shape = TransferBRep::ShapeResult(process, representation);
        for (int num = 1; num <= model->NbEntities() && shape.IsNull() && !representation.IsNull(); ++num) {
            const Handle(StepShape_ShapeDefinitionRepresentation) sdr =
                Handle(StepShape_ShapeDefinitionRepresentation)::DownCast(model->Value(num));
            if (!sdr.IsNull() && sdr->UsedRepresentation() == representation &&
                !sdr->Definition().PropertyDefinition().IsNull()) {
                shape = TransferBRep::ShapeResult(process,
                                                  sdr->Definition().PropertyDefinition()->Definition().ProductDefinition());
            }
        }
        return shape;
    };
    const TopoDS_Shape own = shapeOf(placement->RepresentationRelation()->Rep1());
    if (byProduct && !own.IsNull()) {
        const std::unordered_set<const void*> held =
            ObjectsOf(shapeOf(placement->RepresentationRelation()->Rep2()), TopAbs_FACE);
        for (TopExp_Explorer it(own, TopAbs_FACE); it.More(); it.Next()) {
            if (held.count(it.Current().TShape().get()) == 0) {
                return false;
            }
        }
    }
    if (own.IsNull() || !TopExp_Explorer(own, TopAbs_FACE).More()) {
        return false;
    }
    std::unordered_multimap<const void*, TopLoc_Location> where;
    for (TopExp_Explorer it(result, TopAbs_FACE); it.More(); it.Next()) {
        where.emplace(it.Current().TShape().get(), it.Current().Location());
    }
    const std::unordered_set<const void*> solids = ObjectsOf(result, TopAbs_SOLID);
    for (TopExp_Explorer it(own, TopAbs_SOLID); it.More(); it.Next()) {
        if (solids.count(it.Current().TShape().get()) == 0) {
            return false;
        }
    }
    for (TopExp_Explorer it(own, TopAbs_FACE); it.More(); it.Next()) {
        const auto range = where.equal_range(it.Current().TShape().get());
        if (std::none_of(range.first, range.second,
                         [&](const auto& face) { return SamePlace(face.second, it.Current().Location()); })) {
            return false;
        }
    }
    return true;
}


// Which solids, shells, faces and edges of the file, and which component
// placements of its geometry, came back in `result`, as the reader could
// make them of what the file describes. A solid is back when the shape the
// translator made of it is in the result. A shell, face or edge is back
// when that shape is, or when what holds it in the file came back: a shell
// its solid (or surface model), a face its shells, an edge the faces it
// bounds. Shape healing replaces an edge it mends (and the faces and shells
// around it) by new shapes, or drops one shorter than the tolerance, as it
// does in the intact file: what holds them is what counts. A component is
// back when the translator placed it and the result holds its faces.
// Counts what the file describes against what came back, by kind.
Tally CameBack(const Handle(StepData_StepModel)& model, const Interface_Graph& graph,
               const Handle(Transfer_TransientProcess)& process, const std::vector<bool>& reached,
               const TopoDS_Shape& result, const std::function<std::string(int)>& written,
               const std::function<Handle(Standard_Transient)(long long)>& byLabel, const std::function<bool(const Handle(Standard_Transient)&)>& sound,
               bool byProduct) {
    Tally tally{std::vector<std::size_t>(Kinds().size(), 0), std::vector<std::size_t>(Kinds().size(), 0)};
    std::unordered_set<const void*> returned;
    if (!result.IsNull()) {
        returned.insert(result.TShape().get());
        for (const TopAbs_ShapeEnum type :
             {TopAbs_COMPOUND, TopAbs_COMPSOLID, TopAbs_SOLID, TopAbs_SHELL, TopAbs_FACE, TopAbs_EDGE}) {
            for (TopExp_Explorer it(result, type); it.More(); it.Next()) {
                returned.insert(it.Current().TShape().get());
            }
        }
    }
    auto back = [&](const Handle(Standard_Transient)& entity) {
        if (process.IsNull() || entity.IsNull()) {
            return false;
        }
        const TopoDS_Shape shape = TransferBRep::ShapeResult(process, entity);
        return !shape.IsNull() && returned.count(shape.TShape().get()) != 0;
    };
    const int count = model->NbEntities();
    auto isSurfaceModel = [](const Handle(Standard_Transient)& entity) {
        return entity->IsKind(STANDARD_TYPE(StepShape_ShellBasedSurfaceModel));
    };
    // What holds the entity `num` of kind `kind` in the file: the nearest
    // entities of a larger kind (or surface models) that refer to it,
    // through entities of no kind (uses, loops, bounds).
    auto holders = [&](int num, int kind) {
        std::vector<int> found;
        std::unordered_set<int> seen{num};
        std::vector<int> front{num};
        while (!front.empty()) {
            const Handle(Standard_Transient) entity = model->Value(front.back());
            front.pop_back();
            for (Interface_EntityIterator it = graph.Sharings(entity); it.More(); it.Next()) {
                const int user = model->Number(it.Value());
                if (user <= 0 || user > count || !reached[static_cast<std::size_t>(user)] || !seen.insert(user).second ||
                    it.Value()->IsKind(STANDARD_TYPE(StepRepr_Representation))) {
                    continue;
                }
                const int userKind = KindOf(it.Value());
                if ((userKind >= static_cast<int>(kFirstBrepKind) && userKind < kind) || isSurfaceModel(it.Value())) {
                    found.push_back(user);
                } else if (userKind < 0) {
                    front.push_back(user);
                }
            }
        }
        return found;
    };
    std::vector<signed char> state(static_cast<std::size_t>(count) + 1, -1);  // -1: not judged yet
    std::function<bool(int)> cameBack = [&](int num) {
        signed char& known = state[static_cast<std::size_t>(num)];
        if (known >= 0) {
            return known == 1;
        }
        known = 0;  // a cycle of references holds nothing
        const Handle(Standard_Transient)& entity = model->Value(num);
        bool came = back(entity);
        const int kind = KindOf(entity);
        if (!came && kind > static_cast<int>(kFirstBrepKind)) {
            const std::vector<int> by = holders(num, kind);
            came = !by.empty() && std::all_of(by.begin(), by.end(), [&](int holder) {
                return isSurfaceModel(model->Value(holder)) ? back(model->Value(holder)) : cameBack(holder);
            });
        }
        state[static_cast<std::size_t>(num)] = came ? 1 : 0;
        return came;
    };
    for (int num = 1; num <= count; ++num) {
        const Handle(Standard_Transient)& entity = model->Value(num);
        // A solid, shell, face or edge is geometry wherever the file holds
        // it (a representation the reader could not read lists none).
        const int kind = KindOf(entity);
        if (kind < 0 || static_cast<std::size_t>(kind) == kProductShape ||
            (static_cast<std::size_t>(kind) == kComponentPlacement && !reached[static_cast<std::size_t>(num)])) {
            continue;
        }
        ++tally.total[static_cast<std::size_t>(kind)];
        bool came = false;
        if (static_cast<std::size_t>(kind) == kComponentPlacement) {
            const Handle(StepShape_ContextDependentShapeRepresentation) placement =
                Handle(StepShape_ContextDependentShapeRepresentation)::DownCast(entity);
            const Handle(StepRepr_ProductDefinitionShape) definition = placement->RepresentedProductRelation();
            // The translator places a component in a compound of its own
            // (an assembly's is made anew in the result): it came back when
            // the translator placed it and the result holds its faces.
            const TopoDS_Shape placed =
                definition.IsNull() || process.IsNull() || result.IsNull()
                    ? TopoDS_Shape()
                    : TransferBRep::ShapeResult(process, definition->Definition().ProductDefinitionRelationship());
            came = !placed.IsNull();
            for (TopExp_Explorer it(placed, TopAbs_FACE); it.More() && came; it.Next()) {
                came = returned.count(it.Current().TShape().get()) != 0;
            }
            // A component the reader could not place whole is back where
            // it is where the file puts it.
            came = came || AtItsPlace(model, process, entity, result, written, byLabel, sound, byProduct);
        } else {
            came = cameBack(num);
        }
        tally.lost[static_cast<std::size_t>(kind)] += came ? 0 : 1;
    }
    // A set of curves or points (a wireframe beside the solids) is back when
    // the translator made it and the result holds its edges, or, without
    // edges, its vertices: the translator gathers them anew.
    std::unordered_set<const void*> vertices;
    for (int num = 1; num <= count; ++num) {
        const Handle(Standard_Transient)& entity = model->Value(num);
        if (!entity->IsKind(STANDARD_TYPE(StepShape_GeometricSet))) {
            continue;
        }
        ++tally.sets;
        const TopoDS_Shape set = process.IsNull() ? TopoDS_Shape() : TransferBRep::ShapeResult(process, entity);
        bool came = !set.IsNull();
        const bool edges = TopExp_Explorer(set, TopAbs_EDGE).More();
        if (came && !edges && vertices.empty() && !result.IsNull()) {
            for (TopExp_Explorer it(result, TopAbs_VERTEX); it.More(); it.Next()) {
                vertices.insert(it.Current().TShape().get());
            }
        }
        for (TopExp_Explorer it(set, edges ? TopAbs_EDGE : TopAbs_VERTEX); it.More() && came; it.Next()) {
            came = (edges ? returned : vertices).count(it.Current().TShape().get()) != 0;
        }
        tally.setsLost += came ? 0 : 1;
    }
    return tally;
}

// "1 solid, 1 shell, 7 faces and 15 edges": what the geometry holds, by kind.
std::string HeldText(const std::vector<std::size_t>& total, std::size_t sets) {
    std::vector<std::string> parts;
    for (std::size_t k = kComponentPlacement; k < Kinds().size(); ++k) {
        if (total[k] > 0) {
            parts.push_back(Plural(total[k], Kinds()[k].one, Kinds()[k].many));
        }
    }
    if (sets > 0) {
        parts.push_back(Plural(sets, "curve or point set", "curve and point sets"));
    }
    return JoinedList(parts);
}

// ---------------------------------------------------------------------------

std::string ProductName(const Handle(StepBasic_ProductDefinition)& definition) {
    if (definition.IsNull() || definition->Formation().IsNull() ||
        definition->Formation()->OfProduct().IsNull()) {
        return std::string();
    }
    const Handle(TCollection_HAsciiString) name = definition->Formation()->OfProduct()->Name();
    return name.IsNull() ? std::string() : std::string(name->ToCString());
}

int FacesOf(const Handle(StepShape_ConnectedFaceSet)& set) {
    return set.IsNull() || set->CfsFaces().IsNull() ? 0 : set->NbCfsFaces();
}

// The faces a solid or a surface model of the file lists.
int DeclaredFaces(const Handle(StepRepr_RepresentationItem)& item) {
    int faces = 0;
    if (Handle(StepShape_ManifoldSolidBrep) solid = Handle(StepShape_ManifoldSolidBrep)::DownCast(item);
        !solid.IsNull()) {
        faces += FacesOf(solid->Outer());
        if (Handle(StepShape_BrepWithVoids) voids = Handle(StepShape_BrepWithVoids)::DownCast(item);
            !voids.IsNull() && !voids->Voids().IsNull()) {
            for (int i = 1; i <= voids->NbVoids(); ++i) {
                const Handle(StepShape_OrientedClosedShell) shell = voids->VoidsValue(i);
                faces += shell.IsNull() || shell->ClosedShellElement().IsNull()
                             ? 0
                             : FacesOf(shell->ClosedShellElement());
            }
        }
    } else if (Handle(StepShape_ShellBasedSurfaceModel) model =
                   Handle(StepShape_ShellBasedSurfaceModel)::DownCast(item);
               !model.IsNull() && !model->SbsmBoundary().IsNull()) {
        for (int i = 1; i <= model->NbSbsmBoundary(); ++i) {
            const StepShape_Shell shell = model->SbsmBoundaryValue(i);
            faces += !shell.OpenShell().IsNull() ? FacesOf(shell.OpenShell()) : FacesOf(shell.ClosedShell());
        }
    }
    return faces;
}


}  // namespace

std::string ParserError(const std::string& message) {
    std::string text = message;
    // "**** ERR StepFile : Undefined Parsing: Line 2: ... ****"
    for (const char* noise : {"ERR StepFile :", "Undefined Parsing:"}) {
        if (const std::size_t at = text.find(noise); at != std::string::npos) {
            text.erase(0, at + std::string(noise).size());
        }
    }
    std::string line;
    for (const char c : text) {
        if (c == '\r' || c == '\n' || c == '\t' || c == ' ') {
            if (!line.empty() && line.back() != ' ') line += ' ';
        } else {
            line += c;
        }
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == '*')) line.pop_back();
    while (!line.empty() && (line.front() == ' ' || line.front() == '*')) line.erase(line.begin());
    // The parser counts lines from 1 and adds 1 again: "Line 37" is line 36.
    if (line.rfind("Line ", 0) == 0) {
        std::size_t end = 5;
        long long number = 0;
        while (end < line.size() && line[end] >= '0' && line[end] <= '9' && number < (1LL << 50)) {
            number = number * 10 + (line[end++] - '0');
        }
        if (end > 5 && number > 1) {
            line = "Line " + std::to_string(number - 1) + line.substr(end);
        }
    }
    return line;
}

Recorded Faults(const Handle(XSControl_WorkSession)& session, const std::string& path, const TopoDS_Shape& result,
                bool byProduct) {
    Recorded recorded;
    if (session.IsNull()) {
        return recorded;
    }
    const Handle(StepData_StepModel) model = Handle(StepData_StepModel)::DownCast(session->Model());
    if (model.IsNull()) {
        return recorded;
    }
    Handle(Transfer_TransientProcess) process;
    if (!session->TransferReader().IsNull()) {
        process = session->TransferReader()->TransientProcess();
    }
    Failures failures = Collect(model, process);
    // A number the reader read otherwise than the file writes it ("25..4"
    // read as 25) is recorded nowhere: the text is scanned for them.
    const std::string text = ReadText(path);
    const std::vector<IsolatedRead::MisreadNumber> misread = IsolatedRead::MisreadNumbers(text);
    std::map<long long, int> byIdent;
    auto place = [&]() {
        if (byIdent.empty()) {
            for (int num = 1; num <= model->NbEntities(); ++num) {
                byIdent.emplace(model->IdentLabel(model->Value(num)), num);
            }
        }
    };
    // An entity as "#238 CONVERSION_BASED_UNIT 'INCH' at line 240" (a unit
    // by its name), "#10 ADVANCED_BREP_SHAPE_REPRESENTATION at line 22".
    auto named = [&](int num) {
        const long long ident = model->IdentLabel(model->Value(num));
        const std::size_t at = InstanceOffset(text, ident);
        const std::string written = Written(text, ident);
        return "#" + std::to_string(ident) + " " +
               (model->Value(num)->IsKind(STANDARD_TYPE(StepBasic_NamedUnit)) ? UnitName(written)
                                                                             : WrittenType(written)) +
               (at == std::string::npos ? "" : " at line " + std::to_string(LineOf(text, at)));
    };
    // A shape representation read in millimetres where the file's length
    // unit is another, without a failure: a context that gives no length
    // unit. A damaged context is judged with the damage.
    std::string unitless;
    auto readWithoutTheLengthUnit = [&]() {
        unitless = ReadWithoutTheLengthUnit(model, [&](int num) {
            const auto read = failures.read.find(num);
            return read != failures.read.end() && read->second.geometric;
        }, named);
    };
    if (failures.read.empty() && failures.translated.empty() && failures.missing.empty() &&
        failures.syntax.empty() && misread.empty()) {
        readWithoutTheLengthUnit();
        recorded.lost = unitless;
        return recorded;  // the healthy case: nothing more to look at
    }
    if (model->NbEntities() == 0) {  // the parser kept nothing (the graph of no entity cannot be made)
        recorded.repaired = failures.syntax.empty() ? std::string() : failures.syntax.front();
        return recorded;
    }
    // The instance that holds each misread number: the one written last
    // before it (a ";" in a string ends no instance).
    std::vector<std::pair<std::size_t, long long>> starts;
    if (!misread.empty()) {
        ForEachName(text, [&](std::size_t at, long long id, long long owner) {
            if (id == owner && (starts.empty() || starts.back().second != id)) {
                starts.emplace_back(at, id);
            }
        });
    }
    for (const IsolatedRead::MisreadNumber& number : misread) {
        place();
        const auto after = std::upper_bound(starts.begin(), starts.end(), std::make_pair(number.offset, 0LL));
        const long long ident = after == starts.begin() ? 0 : std::prev(after)->second;
        if (const auto found = byIdent.find(ident); found != byIdent.end()) {
            std::ostringstream value;
            value.precision(17);
            value << number.read;
            failures.read[found->second].Add(kMisread + number.written +
                                             ", which the reader reads as " + value.str());
        }
    }
    readWithoutTheLengthUnit();
    const Interface_Graph graph(model);
    const std::vector<bool> reached = GeometryEntities(model, graph);
    // The instances that refer to a missing one, found in one pass over the
    // text: each reference lies in the instance written last before it.
    if (!failures.missing.empty()) {
        place();
        ForEachName(text, [&](std::size_t, long long id, long long owner) {
            const auto found = id != owner && failures.missing.count(id) != 0 ? byIdent.find(owner) : byIdent.end();
            if (found != byIdent.end()) {
                Failure& failure = failures.read[found->second];
                if (!failure.geometric) {
                    failure.first = "it refers to #" + std::to_string(id) + ", which is lost";
                    failure.geometric = true;
                }
            }
        });
    }
    // The damaged entities of the geometry (read first, then translated) and
    // those whose texts only the reader set empty.
    std::vector<int> damaged, texts;
    for (const auto& [num, failure] : failures.read) {
        if (reached[static_cast<std::size_t>(num)]) {
            (failure.geometric ? damaged : texts).push_back(num);
        }
    }
    for (const auto& [num, failure] : failures.translated) {
        if (reached[static_cast<std::size_t>(num)]) {
            damaged.push_back(num);
        }
    }
    if (!damaged.empty()) {
        place();
        std::sort(damaged.begin(), damaged.end());
        damaged.erase(std::unique(damaged.begin(), damaged.end()), damaged.end());
        // What went wrong with an entity: what the reader could not read of
        // it, else what the translator could not build.
        auto unread = [&](int num) {
            const auto read = failures.read.find(num);
            return read != failures.read.end() && read->second.geometric;
        };
        auto failureOf = [&](int num) { return unread(num) ? failures.read.at(num).first : failures.translated.at(num); };
        auto verb = [&](int num) { return unread(num) ? "read" : "translated"; };
        // The first of a group, preferring what the reader could not read.
        auto firstOf = [&](const std::vector<int>& group) {
            const auto found = std::find_if(group.begin(), group.end(), unread);
            return found != group.end() ? *found : group.front();
        };
        auto written = [&](int num) { return Written(text, model->IdentLabel(model->Value(num))); };
        auto sound = [&](const Handle(Standard_Transient)& entity) {
            const int num = entity.IsNull() ? 0 : model->Number(entity);
            return num > 0 && !std::binary_search(damaged.begin(), damaged.end(), num);
        };
        auto byLabel = [&](long long id) {
            const auto found = byIdent.find(id);
            return found == byIdent.end() ? Handle(Standard_Transient)() : model->Value(found->second);
        };
        // The damaged entities by what they carry: the B-reps' own, the
        // placements, the units, other geometry, and what no geometry
        // depends on.
        const std::vector<bool> inside = BrepEntities(model, graph, reached);
        std::vector<int> brep, placements, items, nothing, unusedUnits, contexts, radians;
        std::vector<std::pair<int, Carries>> units;
        std::vector<std::pair<int, Positioning>> positions, inPlace;  // lost, and back where the file puts it
        std::optional<std::unordered_set<const void*>> outside;
        std::optional<bool> angles;
        std::optional<std::unordered_set<const void*>> resultFaces;
        for (const int num : damaged) {
            // An edge's curve on a face, and what only such curves use, is
            // made again from the edge's own curve: judged by what came back.
            if (model->Value(num)->IsKind(STANDARD_TYPE(StepGeom_Pcurve)) ||
                (!inside[static_cast<std::size_t>(num)] && OnlyInCurvesOnFaces(model, graph, reached, num))) {
                nothing.push_back(num);
                continue;
            }
            // The use of an edge that shape healing drops anyway (shorter
            // than the tolerance) is judged by what came back: its faces
            // are back where their shells hold them.
            if (inside[static_cast<std::size_t>(num)]) {
                (UsesADroppedEdge(model, model->Value(num), written, byLabel) ? nothing : brep).push_back(num);
                continue;
            }
            Carries carries = WhatItCarries(model, graph, reached, num, written);
            // A placement by which the reader positions a shape (a
            // product's representation, a mapped item) moves or turns
            // that shape as the reader read it: lost, unless the shape
            // came back where the file puts it.
            if (carries == Carries::Nothing || carries == Carries::Item) {
                if (!outside) {
                    outside = PlacedFromOutside(model);
                }
                if (const Positioning positioning = PositionedBy(model, graph, process, reached, num, *outside);
                    positioning.placement > 0) {
                    // A point or direction read as the file writes it: read
                    // whole, or a direction whose only damage is numbers
                    // misread along its one axis.
                    auto asWritten = [&](const Handle(Standard_Transient)& entity) {
                        const int number = model->Number(entity);
                        const auto read = failures.read.find(number);
                        return sound(entity) ||
                               (failures.translated.count(number) == 0 && read != failures.read.end() &&
                                read->second.first.rfind(kMisread, 0) == 0 && DirectionAsWritten(entity, written(number)));
                    };
                    if (AtItsOwnPlace(model, process, positioning, written, byLabel, asWritten)) {
                        inPlace.emplace_back(num, positioning);
                    } else {
                        positions.emplace_back(num, positioning);
                    }
                    continue;
                }
            }
            if (carries == Carries::AngleUnit) {
                angles = angles ? angles : UsesAngles(model, reached);
                carries = *angles ? carries : Carries::Nothing;
            }
            if (carries == Carries::AngleUnit && model->Value(num)->IsKind(STANDARD_TYPE(StepBasic_NamedUnit)) &&
                written(num).find("CONVERSION_BASED_UNIT") == std::string::npos && IsRadian(written(num))) {
                radians.push_back(num);
                continue;
            }
            switch (carries) {
                case Carries::Placement: {
                    // A component placement the reader could not read whole
                    // is judged by what came back where every component it
                    // places is where the file puts it.
                    const std::vector<int> components = PlacementsReached(model, graph, reached, num);
                    // A usage read with its assembly but not its component
                    // places nothing: the reader places the component from
                    // its placement all the same (and, where no other usage
                    // names it, again as a root of its own, which the count
                    // of what came back finds).
                    const Handle(StepBasic_ProductDefinitionRelationship) usage =
                        Handle(StepBasic_ProductDefinitionRelationship)::DownCast(model->Value(num));
                    const bool fromItsAssembly = !usage.IsNull() && !usage->RelatingProductDefinition().IsNull() &&
                                                 usage->RelatedProductDefinition().IsNull();
                    auto cameBack = [&](int c) {
                        const Handle(StepRepr_ProductDefinitionShape) definition =
                            Handle(StepShape_ContextDependentShapeRepresentation)::DownCast(model->Value(c))
                                ->RepresentedProductRelation();
                        const TopoDS_Shape shape =
                            definition.IsNull() || process.IsNull()
                                ? TopoDS_Shape()
                                : TransferBRep::ShapeResult(process,
                                                            definition->Definition().ProductDefinitionRelationship());
                        if (shape.IsNull() || !TopExp_Explorer(shape, TopAbs_FACE).More()) {
                            return false;
                        }
                        if (!resultFaces) {
                            resultFaces = ObjectsOf(result, TopAbs_FACE);
                        }
                        for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) {
                            if (resultFaces->count(it.Current().TShape().get()) == 0) {
                                return false;
                            }
                        }
                        return true;
                    };
                    const bool placed = !components.empty() && std::all_of(components.begin(), components.end(), [&](int c) {
                        return AtItsPlace(model, process, model->Value(c), result, written, byLabel, sound, byProduct) ||
                               (fromItsAssembly && cameBack(c));
                    });
                    (placed ? nothing : placements).push_back(num);
                    break;
                }
                case Carries::Item: items.push_back(num); break;
                case Carries::Nothing: (IsUnitPart(model->Value(num)) ? unusedUnits : nothing).push_back(num); break;
                case Carries::Context: contexts.push_back(num); break;
                default: units.emplace_back(num, carries); break;
            }
        }
        const std::vector<std::size_t> total = Totals(model, reached);
        std::vector<std::string> lost;
        for (const std::vector<int>* group : {&brep, &placements, &items}) {
            if (group->empty()) {
                continue;
            }
            const int first = firstOf(*group);
            std::string what = TallyText(LostKinds(model, graph, reached, *group), total,
                                         group == &brep ? kProductShape : kComponentPlacement);
            if (what.empty()) {
                what = group == &items ? Plural(group->size(), "curve, point or surface", "curves, points and surfaces") +
                                             " of the geometry outside its solids and faces"
                                       : Plural(group->size(), "entity", "entities") + " the geometry depends on";
            }
            lost.push_back(what + " could not be " + verb(first) + ", " +
                           Describe(model, text, first, failureOf(first), byIdent));
        }
        // A placement that positions a shape, named with what it positions
        // and the failure ("the placement that positions #10
        // ADVANCED_BREP_SHAPE_REPRESENTATION at line 22 (#11
        // AXIS2_PLACEMENT_3D at line 23) could not be read: ... (line 24
        // (#12 CARTESIAN_POINT): it writes the number 25..4, ...)").
        // "N placements that position shapes could not be read; first, the
        // placement that positions ... (...) could not be read`effect`".
        auto positioned = [&](const std::vector<std::pair<int, Positioning>>& group, const std::string& effect) {
            const auto first = std::find_if(group.begin(), group.end(),
                                            [&](const auto& position) { return unread(position.first); });
            const auto& [num, positioning] = first != group.end() ? *first : group.front();
            std::set<int> placed;
            for (const auto& position : group) {
                placed.insert(position.second.placement);
            }
            return (placed.size() == 1 ? std::string()
                                       : Plural(placed.size(), "placement that positions a shape",
                                                "placements that position shapes") +
                                             " could not be read; first, ") +
                   "the placement that positions " + named(positioning.positioned) + " (" +
                   named(positioning.placement) + ") could not be " + verb(num) + effect + " (" +
                   Located(model, text, num, failureOf(num), byIdent) + ")";
        };
        if (!positions.empty()) {
            lost.push_back(positioned(positions, ": the reader places that shape by it as it read it, which may "
                                                 "move or turn it"));
        }
        // A unit as "#238 CONVERSION_BASED_UNIT 'INCH' at line 240", and the
        // failure on it.
        const auto& unitWhere = named;
        auto unitCause = [&](int num) {
            std::string cause = failureOf(num);
            return cause.erase(0, std::min(cause.find_first_not_of(' '), cause.size()));
        };
        for (const auto& [num, carries] : units) {
            const Handle(Standard_Transient)& entity = model->Value(num);
            std::string where = unitWhere(num), cause = unitCause(num);
            // A unit's factor is named as its unit, with where the factor
            // failed.
            if (entity->IsKind(STANDARD_TYPE(StepBasic_MeasureWithUnit))) {
                for (Interface_EntityIterator it = graph.Sharings(entity); it.More(); it.Next()) {
                    if (it.Value()->IsKind(STANDARD_TYPE(StepBasic_NamedUnit)) && model->Number(it.Value()) > 0) {
                        where = unitWhere(model->Number(it.Value()));
                        cause = Located(model, text, num, failureOf(num), byIdent);
                        break;
                    }
                }
            }
            // A context that does not give the reader a unit: it takes
            // millimetres or degrees in its place.
            const bool context = entity->IsKind(STANDARD_TYPE(StepRepr_RepresentationContext)) && carries != Carries::Units;
            const char* unit = carries == Carries::LengthUnit  ? "the length unit"
                               : carries == Carries::AngleUnit ? "the plane angle unit"
                                                               : "the units of the geometry's context";
            const char* effect = context ? (carries == Carries::LengthUnit
                                                ? "the reader took millimetres: every length may be off by the unit's factor"
                                                : "the reader took degrees: every angle may be off by the unit's factor")
                                 : carries == Carries::LengthUnit ? "every length is off by its factor"
                                 : carries == Carries::AngleUnit  ? "every angle is off by its factor"
                                                                  : "every length and angle may be off by its unit's factor";
            lost.push_back(std::string(unit) + (context ? " of the context (" : " (") + where + ") could not be " +
                           verb(num) + ": " + effect + " (" + cause + ")");
        }
        // A shape representation without its context is read in the
        // reader's own units, millimetres and radians: where the file's
        // units are those (or it holds no angle), nothing changes, and the
        // representation is judged with what no geometry depends on.
        if (!contexts.empty()) {
            const std::string off = OffTheReadersUnits(model, graph, [&]() {
                angles = angles ? angles : UsesAngles(model, reached);
                return *angles;
            }, written, unitWhere);
            if (off.empty()) {
                nothing.insert(nothing.end(), contexts.begin(), contexts.end());
                std::sort(nothing.begin(), nothing.end());
                contexts.clear();
            } else {
                const int first = firstOf(contexts);
                lost.push_back("the context that carries the units of the geometry could not be " +
                               std::string(verb(first)) + ", " +
                               (contexts.size() == 1 ? Located(model, text, first, failureOf(first), byIdent)
                                                     : Plural(contexts.size(), "shape representation",
                                                              "shape representations") +
                                                           ", " + Describe(model, text, first, failureOf(first), byIdent)) +
                               "; " + off);
            }
        }
        // What no geometry depends on, judged by what came back: every
        // solid, shell, face and edge the file holds, and every component
        // placement of its geometry, is found in the result, or the
        // shortfall is what the import lost. A unit that no length or angle
        // uses loses no shape: the shortfall names what else failed (or
        // what the translator recorded), never such a unit.
        if (!nothing.empty() || !unusedUnits.empty() || !contexts.empty() || !inPlace.empty()) {
            auto failed = [&](const std::vector<int>& group, const char* what) {
                const int first = firstOf(group);
                return std::string(unread(first) ? "the reader could not read " : "the translator could not translate ") +
                       what +
                       (group.size() == 1 ? Located(model, text, first, failureOf(first), byIdent)
                                          : Plural(group.size(), "entity", "entities") + ", " +
                                                Describe(model, text, first, failureOf(first), byIdent));
            };
            const Tally back = CameBack(model, graph, process, reached, result, written, byLabel, sound, byProduct);
            const std::string missing = TallyText(
                back.lost, back.total, kComponentPlacement,
                back.setsLost == 0 ? std::string()
                                   : std::to_string(back.setsLost) + " of " +
                                         Plural(back.sets, "curve or point set", "curve and point sets"));
            if (!missing.empty()) {
                std::vector<int> causes = nothing;
                causes.insert(causes.end(), contexts.begin(), contexts.end());
                for (const auto& position : inPlace) {
                    causes.push_back(position.first);
                }
                std::sort(causes.begin(), causes.end());
                const std::string translator = TranslatorMessage(session);
                lost.push_back(missing + " did not come back; " +
                               (!causes.empty()       ? failed(causes, "")
                                : !translator.empty() ? "the translator recorded: " + translator
                                                      : std::string("the reader and the translator give no reason")));
            } else if (const std::string twice =
                           byProduct ? std::string()
                                     : CameBackTwice(model, process, result,
                                                     [&](int num) {
                                                         return std::binary_search(damaged.begin(), damaged.end(), num)
                                                                    ? Located(model, text, num, failureOf(num), byIdent)
                                                                    : unitWhere(num);
                                                     });
                       !twice.empty()) {
                // More than the file describes: a component the reader
                // transferred twice. An import by product reports each
                // product once, in its assembly.
                lost.push_back(twice);
            } else {
                std::vector<int> unused = nothing;
                unused.insert(unused.end(), unusedUnits.begin(), unusedUnits.end());
                std::sort(unused.begin(), unused.end());
                std::vector<std::string> parts;
                if (!unused.empty()) {
                    parts.push_back(failed(unused, "what no geometry depends on, "));
                }
                if (!inPlace.empty()) {
                    parts.push_back(positioned(inPlace, ", and the reader placed that shape where the file puts it "
                                                        "all the same"));
                }
                if (!parts.empty()) {
                    const std::string held = HeldText(back.total, back.sets);
                    recorded.unused = JoinedList(parts) + "; all the file describes came back" +
                                      (held.empty() ? std::string() : " (" + held + ")");
                }
            }
        }
        // A radian the reader could not read is the radian it takes.
        for (const int num : radians) {
            recorded.unused += std::string(recorded.unused.empty() ? "" : "; ") +
                               "the reader could not read the plane angle unit (" + unitWhere(num) +
                               ") and took its own, radians, which is the same: no angle changes (" + unitCause(num) +
                               ")";
        }
        for (const std::string& part : lost) {
            recorded.lost += (recorded.lost.empty() ? "" : "; ") + part;
        }
    }
    if (!unitless.empty()) {
        recorded.lost += (recorded.lost.empty() ? "" : "; ") + unitless;
    }
    // What the reader repaired: texts it set empty, syntax errors it read
    // past without losing an instance the geometry uses.
    std::vector<std::string> repaired;
    if (!texts.empty()) {
        place();
        repaired.push_back(Plural(texts.size(), "text", "texts") + " of the geometry (names, identifiers, "
                           "descriptions) that the file does not write as quoted strings read as empty, " +
                           Describe(model, text, texts.front(), failures.read.at(texts.front()).first, byIdent,
                                    false));
    }
    if (!failures.syntax.empty()) {
        repaired.push_back(Plural(failures.syntax.size(), "syntax error", "syntax errors") +
                           " read past, first: " + failures.syntax.front());
    }
    for (const std::string& part : repaired) {
        recorded.repaired += (recorded.repaired.empty() ? "" : "; ") + part;
    }
    return recorded;
}

std::string ReaderRecord(const Handle(XSControl_WorkSession)& session, const std::string& path) {
    const Handle(StepData_StepModel) model =
        session.IsNull() ? Handle(StepData_StepModel)() : Handle(StepData_StepModel)::DownCast(session->Model());
    if (model.IsNull()) {
        return std::string();
    }
    const Handle(Interface_Check)& global = model->GlobalCheck(Standard_True);
    int first = 0;
    for (int num = 1; num <= model->NbEntities() && first == 0; ++num) {
        first = model->IsErrorEntity(num) && model->Check(num, Standard_True)->HasFailed() ? num : 0;
    }
    if ((global.IsNull() || global->NbFails() == 0) && first == 0) {
        return std::string();  // the healthy case: the file's text is not read
    }
    const std::string text = ReadText(path);
    if (!global.IsNull() && global->NbFails() > 0) {
        std::string failure = global->CFail(1);
        if (failure.find("Incorrect syntax") != std::string::npos) {
            return ParserError(failure);
        }
        // "Unresolved Reference, Ent.Id.#370 Param.n0 2 (Id.#371)"
        auto idAfter = [&](const char* mark, long long& id) {
            const std::size_t at = failure.find(mark);
            std::size_t digits = at == std::string::npos ? at : at + std::string(mark).size();
            id = 0;
            const std::size_t start = digits;
            while (digits < failure.size() && failure[digits] >= '0' && failure[digits] <= '9' && id < (1LL << 50)) {
                id = id * 10 + (failure[digits++] - '0');
            }
            return at != std::string::npos && digits > start;
        };
        long long owner = 0, target = 0;
        // The reader numbers a part of a complex instance (#0) or a list
        // inside an instance (below zero: "Ent.Id.#-3") on its own: the
        // instance is then the one the file writes the reference in.
        if (failure.find("Unresolved Reference") != std::string::npos && idAfter("(Id.#", target) &&
            ((idAfter("Ent.Id.#", owner) && owner > 0) || (owner = ReferrerOf(text, target)) > 0)) {
            const std::size_t at = InstanceOffset(text, owner);
            const std::size_t targetAt = InstanceOffset(text, target);
            const std::string where = "#" + std::to_string(owner) + " " + WrittenType(Written(text, owner));
            return (at == std::string::npos ? where : "line " + std::to_string(LineOf(text, at)) + " (" + where + ")") +
                   ": it refers to #" + std::to_string(target) +
                   (targetAt == std::string::npos ? std::string(", which the file does not hold")
                                                  : " at line " + std::to_string(LineOf(text, targetAt)) +
                                                        ", which could not be read");
        }
        return ParserError(failure);
    }
    return Located(model, text, first, model->Check(first, Standard_True)->CFail(1), {}, false);
}

std::string TranslatorMessage(const Handle(XSControl_WorkSession)& session) {
    if (session.IsNull() || session->TransferReader().IsNull() ||
        session->TransferReader()->TransientProcess().IsNull()) {
        return std::string();
    }
    const Handle(StepData_StepModel) model = Handle(StepData_StepModel)::DownCast(session->Model());
    if (model.IsNull()) {
        return std::string();
    }
    std::string warning;
    for (Interface_CheckIterator it = session->TransferReader()->TransientProcess()->CheckList(Standard_False);
         it.More(); it.Next()) {
        const Handle(Interface_Check)& check = it.Value();
        if (check.IsNull() || (!check->HasFailed() && !check->HasWarnings())) {
            continue;
        }
        const Handle(Standard_Transient) entity = check->Entity();
        const int num = entity.IsNull() ? 0 : model->Number(entity);
        const std::string where = num > 0 ? "#" + std::to_string(model->IdentLabel(entity)) + ": " : std::string();
        std::string message = check->HasFailed() ? check->CFail(1) : check->CWarning(1);
        message.erase(0, std::min(message.find_first_not_of(' '), message.size()));
        if (check->HasFailed()) {
            return where + message;
        }
        warning = warning.empty() ? where + message : warning;
    }
    return warning;
}

std::string Declared(const Handle(XSControl_WorkSession)& session) {
    if (session.IsNull() || session->TransferReader().IsNull()) {
        return std::string();
    }
    Handle(Transfer_TransientProcess) process = session->TransferReader()->TransientProcess();
    Handle(Interface_InterfaceModel) model = session->Model();
    if (process.IsNull() || model.IsNull()) {
        return std::string();
    }
    // The solids and surface models the file's representations hold, the
    // products of the representations, and the representations' relations.
    using Key = const Standard_Transient*;
    std::vector<std::pair<Handle(StepRepr_RepresentationItem), std::vector<Key>>> held;
    std::map<Key, std::size_t> heldIndex;
    std::map<Key, std::string> productOf;
    std::multimap<Key, Key> related;
    for (int i = 1; i <= model->NbEntities(); ++i) {
        const Handle(Standard_Transient) entity = model->Value(i);
        if (Handle(StepRepr_Representation) representation = Handle(StepRepr_Representation)::DownCast(entity);
            !representation.IsNull() && !representation->Items().IsNull()) {
            for (int k = 1; k <= representation->NbItems(); ++k) {
                const Handle(StepRepr_RepresentationItem) item = representation->ItemsValue(k);
                if (item.IsNull() || !(item->IsKind(STANDARD_TYPE(StepShape_ManifoldSolidBrep)) ||
                                       item->IsKind(STANDARD_TYPE(StepShape_ShellBasedSurfaceModel)))) {
                    continue;
                }
                auto [at, added] = heldIndex.emplace(item.get(), held.size());
                if (added) {
                    held.push_back({item, {}});
                }
                held[at->second].second.push_back(representation.get());
            }
        } else if (Handle(StepShape_ShapeDefinitionRepresentation) sdr =
                       Handle(StepShape_ShapeDefinitionRepresentation)::DownCast(entity);
                   !sdr.IsNull() && !sdr->UsedRepresentation().IsNull() &&
                   !sdr->Definition().PropertyDefinition().IsNull()) {
            const std::string name =
                ProductName(sdr->Definition().PropertyDefinition()->Definition().ProductDefinition());
            if (!name.empty()) {
                productOf.emplace(sdr->UsedRepresentation().get(), name);
            }
        } else if (Handle(StepRepr_RepresentationRelationship) relation =
                       Handle(StepRepr_RepresentationRelationship)::DownCast(entity);
                   !relation.IsNull() && !relation->Rep1().IsNull() && !relation->Rep2().IsNull()) {
            related.emplace(relation->Rep1().get(), relation->Rep2().get());
            related.emplace(relation->Rep2().get(), relation->Rep1().get());
        }
    }
    // The name of an item: its nearest product over representation
    // relationships, else the item's own name, else its number.
    auto nameOf = [&](const Handle(StepRepr_RepresentationItem)& item, const std::vector<Key>& holders) {
        std::set<Key> visited(holders.begin(), holders.end());
        std::vector<Key> front(holders.begin(), holders.end());
        while (!front.empty()) {
            std::vector<Key> next;
            for (Key representation : front) {
                if (auto found = productOf.find(representation); found != productOf.end()) {
                    return "'" + found->second + "'";
                }
                for (auto [it, end] = related.equal_range(representation); it != end; ++it) {
                    if (visited.insert(it->second).second) {
                        next.push_back(it->second);
                    }
                }
            }
            front.swap(next);
        }
        if (!item->Name().IsNull() && item->Name()->Length() > 0) {
            return "'" + std::string(item->Name()->ToCString()) + "'";
        }
        return "#" + std::to_string(model->Number(item));
    };
    std::vector<std::string> lost;
    std::vector<std::string> changed;
    for (const auto& [item, holders] : held) {
        const TopoDS_Shape shape = TransferBRep::ShapeResult(process, item);
        TopTools_IndexedMapOfShape faces;
        if (!shape.IsNull()) {
            TopExp::MapShapes(shape, TopAbs_FACE, faces);
        }
        const bool isSolid = item->IsKind(STANDARD_TYPE(StepShape_ManifoldSolidBrep));
        const std::string name = nameOf(item, holders);
        const std::string kind = isSolid ? "solid " : "surface model ";
        if (faces.IsEmpty()) {
            if (std::find(lost.begin(), lost.end(), name) == lost.end()) {
                lost.push_back(name);
            }
            continue;
        }
        if (isSolid && !TopExp_Explorer(shape, TopAbs_SOLID).More()) {
            changed.push_back(kind + name + " came back as " + Plural(faces.Extent(), "loose face", "loose faces"));
            continue;
        }
        const int declared = DeclaredFaces(item);
        if (faces.Extent() < declared) {
            changed.push_back(kind + name + " came back with " + std::to_string(faces.Extent()) + " of its " +
                              std::to_string(declared) + " faces");
        }
    }
    std::string problems;
    if (!lost.empty()) {
        problems = "products not transferred: ";
        for (std::size_t i = 0; i < lost.size(); ++i) {
            problems += (i == 0 ? "" : ", ") + lost[i];
        }
    }
    for (const std::string& change : changed) {
        problems += (problems.empty() ? "" : "; ") + change;
    }
    return problems;
}

std::set<std::string> EmptyProducts(const Handle(XSControl_WorkSession)& session) {
    std::set<std::string> empty;
    if (session.IsNull() || session->Model().IsNull()) {
        return empty;
    }
    const Handle(Interface_InterfaceModel) model = session->Model();
    using Key = const Standard_Transient*;
    std::map<Key, std::vector<Handle(StepRepr_Representation)>> representationsOf;  // by product definition
    std::multimap<Key, Key> componentsOf;  // product definition -> its components' definitions
    std::multimap<Key, Handle(StepRepr_Representation)> sameProduct;  // related without a placement
    std::vector<Handle(StepBasic_ProductDefinition)> definitions;
    for (int i = 1; i <= model->NbEntities(); ++i) {
        const Handle(Standard_Transient) entity = model->Value(i);
        if (Handle(StepShape_ShapeDefinitionRepresentation) sdr =
                Handle(StepShape_ShapeDefinitionRepresentation)::DownCast(entity);
            !sdr.IsNull() && !sdr->Definition().PropertyDefinition().IsNull()) {
            const Handle(StepBasic_ProductDefinition) definition =
                sdr->Definition().PropertyDefinition()->Definition().ProductDefinition();
            if (!definition.IsNull()) {
                representationsOf[definition.get()].push_back(sdr->UsedRepresentation());
            }
        } else if (Handle(StepRepr_NextAssemblyUsageOccurrence) usage =
                       Handle(StepRepr_NextAssemblyUsageOccurrence)::DownCast(entity);
                   !usage.IsNull()) {
            componentsOf.emplace(usage->RelatingProductDefinition().get(), usage->RelatedProductDefinition().get());
        } else if (Handle(StepRepr_RepresentationRelationship) relation =
                       Handle(StepRepr_RepresentationRelationship)::DownCast(entity);
                   !relation.IsNull() &&
                   !relation->IsKind(STANDARD_TYPE(StepRepr_RepresentationRelationshipWithTransformation))) {
            sameProduct.emplace(relation->Rep1().get(), relation->Rep2());
            sameProduct.emplace(relation->Rep2().get(), relation->Rep1());
        } else if (Handle(StepBasic_ProductDefinition) definition = Handle(StepBasic_ProductDefinition)::DownCast(entity);
                   !definition.IsNull()) {
            definitions.push_back(definition);
        }
    }
    // Whether the representations of a product, with those related to them,
    // hold placements only.
    auto placementsOnly = [&](const std::vector<Handle(StepRepr_Representation)>& representations) {
        std::set<Key> visited;
        std::vector<Handle(StepRepr_Representation)> front(representations.begin(), representations.end());
        while (!front.empty()) {
            const Handle(StepRepr_Representation) representation = front.back();
            front.pop_back();
            if (representation.IsNull()) {
                return false;
            }
            if (!visited.insert(representation.get()).second) {
                continue;
            }
            for (int k = 1; !representation->Items().IsNull() && k <= representation->NbItems(); ++k) {
                const Handle(StepRepr_RepresentationItem) item = representation->ItemsValue(k);
                if (item.IsNull() || !item->IsKind(STANDARD_TYPE(StepGeom_Placement))) {
                    return false;
                }
            }
            for (auto [it, end] = sameProduct.equal_range(representation.get()); it != end; ++it) {
                front.push_back(it->second);
            }
        }
        return true;
    };
    // Whether a product definition is empty by declaration; a loop of
    // components is not.
    std::map<Key, bool> known;
    std::set<Key> open;
    std::function<bool(Key)> isEmpty = [&](Key definition) {
        if (auto found = known.find(definition); found != known.end()) {
            return found->second;
        }
        const auto representations = representationsOf.find(definition);
        bool result = representations != representationsOf.end() && open.insert(definition).second &&
                      placementsOnly(representations->second);
        for (auto [it, end] = componentsOf.equal_range(definition); result && it != end; ++it) {
            result = isEmpty(it->second);
        }
        open.erase(definition);
        known[definition] = result;
        return result;
    };
    std::set<std::string> notEmpty;
    for (const Handle(StepBasic_ProductDefinition)& definition : definitions) {
        const bool isEmptyProduct = isEmpty(definition.get());
        if (definition->Formation().IsNull() || definition->Formation()->OfProduct().IsNull()) {
            continue;
        }
        const Handle(StepBasic_Product) product = definition->Formation()->OfProduct();
        for (const Handle(TCollection_HAsciiString)& key : {product->Name(), product->Id()}) {
            if (!key.IsNull()) {
                (isEmptyProduct ? empty : notEmpty).insert(key->ToCString());
            }
        }
    }
    for (const std::string& name : notEmpty) {
        empty.erase(name);
    }
    return empty;
}

std::string BadNumber(const TopoDS_Shape& shape, const std::string& path) {
    const std::string problem = GEOM_ResultCheck::BadNumber(shape);
    if (problem.empty()) {
        return problem;
    }
    // Where the file writes it: the first number beyond the limit (one that
    // is not finite never gets this far). Instance names, strings and
    // comments are no numbers.
    const std::string text = ReadText(path);
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    for (const char* p = begin; p < end;) {
        const char c = *p;
        if (c == '\'') {  // a string, as the reader ends it
            p = std::min(begin + IsolatedRead::StepStringEnd(text, static_cast<std::size_t>(p - begin)) + 1, end);
        } else if (c == '/' && p + 1 < end && p[1] == '*') {
            const char* close = std::search(p + 2, end, "*/", "*/" + 2);
            p = close < end ? close + 2 : end;
        } else if (c == '#' || std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            ++p;
            while (p < end && (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_')) {
                ++p;
            }
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            char* last = nullptr;
            const double value = std::strtod(p, &last);
            if (last == nullptr || last <= p) {
                ++p;
                continue;
            }
            if (std::fabs(value) > GEOMUtils::MaxMagnitude) {
                return problem + " (the file writes " + std::string(p, static_cast<const char*>(last)) + " at line " +
                       std::to_string(LineOf(text, static_cast<std::size_t>(p - begin))) + ")";
            }
            p = last;
        } else {
            ++p;
        }
    }
    return problem;
}

}  // namespace STEPPlugin_ResultCheck
