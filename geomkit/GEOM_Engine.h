#pragma once
// The kit engine: creates objects and owns the operation families.
#include <map>
#include <string>

#include <Standard_GUID.hxx>
#include <Standard_Transient.hxx>

#include "geomkit/GEOM_Object.h"

class VORN_API GEOM_Engine {
public:
    GEOM_Engine();
    virtual ~GEOM_Engine();

    // The engine of the process: the first engine constructed.
    static GEOM_Engine* GetEngine();

    // A new object of the given type with no function and a null value.
    Handle(GEOM_Object) AddObject(int type);

    // Registers a driver object under its identifier (registering again
    // replaces the earlier one).
    void AddExternalDriver(const Standard_GUID& id, const Handle(Standard_Transient)& driver);
    Handle(Standard_Transient) GetDriver(const Standard_GUID& id) const;

private:
    int myNextEntry = 1;
    std::map<std::string, Handle(Standard_Transient)> myDrivers;
};
