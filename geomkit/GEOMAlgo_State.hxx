#pragma once
// Where a sub-shape lies with respect to a reference surface or solid, as
// used by the "shapes on ..." queries of the shape operations.
//   IN     strictly inside (or, for a plane, on the side the normal points away from)
//   OUT    strictly outside (on the side the normal points to)
//   ON     on the surface, within tolerance
//   ONIN   ON or IN;  ONOUT  ON or OUT;  INOUT  crossing the surface
enum GEOMAlgo_State {
    GEOMAlgo_ST_UNKNOWN = 0,
    GEOMAlgo_ST_IN = 1,
    GEOMAlgo_ST_OUT = 2,
    GEOMAlgo_ST_ON = 3,
    GEOMAlgo_ST_ONIN = 4,
    GEOMAlgo_ST_ONOUT = 5,
    GEOMAlgo_ST_INOUT = 6
};
