/*
 * Implements the engine and the bookkeeping of objects, functions and sub-objects. The first
 * engine constructed becomes the one GetEngine returns. AddObject numbers new objects from a
 * per-engine counter. Drivers are looked up by their GUID's text. A function keeps a pointer back
 * to its object, so setting the function's value also replaces the object's value, which clears
 * the object's checked flag and measured volumes.
 */
#include "geomkit/GEOM_Engine.h"

#include <algorithm>
#include <atomic>

#include "geomkit/GEOMImpl_CopyDriver.h"

namespace {
GEOM_Engine* theEngine = nullptr;
}

GEOM_Engine::GEOM_Engine() {
    // Only the first engine registers; one constructed while it lives is never returned by
    // GetEngine.
    if (theEngine == nullptr) {
        theEngine = this;
    }
}

GEOM_Engine::~GEOM_Engine() {
    // Only the registered engine clears the pointer, so after it is destroyed GetEngine returns
    // null even if other engines remain.
    if (theEngine == this) {
        theEngine = nullptr;
    }
}

GEOM_Engine* GEOM_Engine::GetEngine() { return theEngine; }

Handle(GEOM_Object) GEOM_Engine::AddObject(int type) {
    Handle(GEOM_Object) object = new GEOM_Object(type);
    // The counter starts at 1 and is post-incremented: the first object gets "0:1:1", the next
    // "0:1:2".
    object->SetEntry(TCollection_AsciiString("0:1:") + TCollection_AsciiString(myNextEntry++));
    return object;
}

void GEOM_Engine::AddExternalDriver(const Standard_GUID& id,
                                    const Handle(Standard_Transient)& driver) {
    // The text form is the map key, so equal GUIDs reach the same entry.
    char text[Standard_GUID_SIZE_ALLOC];
    id.ToCString(text);
    myDrivers[text] = driver;
}

Handle(Standard_Transient) GEOM_Engine::GetDriver(const Standard_GUID& id) const {
    char text[Standard_GUID_SIZE_ALLOC];
    id.ToCString(text);
    auto it = myDrivers.find(text);
    return it == myDrivers.end() ? Handle(Standard_Transient)() : it->second;
}

// ---------------------------------------------------------------------------

Handle(GEOM_Function) GEOM_BaseObject::AddFunction(const Standard_GUID& driverID, int funcType,
                                                   bool /*allowSubShape*/) {
    // The cast gives null when this is not a GEOM_Object (a field); such a function has no owner
    // to update.
    Handle(GEOM_Function) function =
        new GEOM_Function(dynamic_cast<GEOM_Object*>(this), driverID, funcType);
    myFunctions.push_back(function);
    return function;
}

Handle(GEOM_Function) GEOM_BaseObject::GetLastFunction() const {
    return myFunctions.empty() ? Handle(GEOM_Function)() : myFunctions.back();
}

void GEOM_Object::AddSubObject(GEOM_BaseObject* sub) {
    // Null and duplicate pointers are ignored, so each sub-object is listed once, in order of
    // first addition.
    if (sub != nullptr && std::find(mySubObjects.begin(), mySubObjects.end(), sub) == mySubObjects.end()) {
        mySubObjects.push_back(sub);
    }
}

void GEOM_Object::RemoveSubObject(GEOM_BaseObject* sub) {
    mySubObjects.erase(std::remove(mySubObjects.begin(), mySubObjects.end(), sub), mySubObjects.end());
}

std::vector<Handle(GEOM_BaseObject)> GEOM_Object::GetSubObjects() const {
    // Every registered object is alive (it unregisters in its destructor), so
    // a new handle on it only adds a reference.
    return std::vector<Handle(GEOM_BaseObject)>(mySubObjects.begin(), mySubObjects.end());
}

void GEOM_Function::SetValue(const TopoDS_Shape& shape) {
    myValue = shape;
    if (myOwner != nullptr) {
        // The owner's SetValue also resets its checked flag and measured volumes.
        myOwner->SetValue(shape);
    }
}

const Standard_GUID& GEOMImpl_CopyDriver::GetID() {
    static const Standard_GUID id("FF1BBB01-5D14-4df2-980B-3A668264EA16");
    return id;
}
