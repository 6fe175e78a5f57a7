#pragma once
// Boolean operations and partitions.
//
// Operation codes of MakeBoolean: 1 common, 2 cut (first minus second),
// 3 fuse, 4 section. Every result is a new object; the arguments are left
// unchanged. The booleans, partitions and the half partition check what
// their result changed (GEOM_IOperations::AcceptChangeOf) and refuse a
// result the shape checker rejects; partitions and the half partition
// refuse pieces that do not hold the volume split (PiecesLoseVolume).
#include <string>

#include <TColStd_HArray1OfInteger.hxx>
#include <TColStd_HSequenceOfTransient.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

#include "geomkit/GEOM_IOperations.h"

class VORN_API GEOMImpl_IBooleanOperations : public GEOM_IOperations {
public:
    explicit GEOMImpl_IBooleanOperations(GEOM_Engine* engine) : GEOM_IOperations(engine) {}

    enum Operation { BOOLEAN_COMMON = 1, BOOLEAN_CUT = 2, BOOLEAN_FUSE = 3, BOOLEAN_SECTION = 4 };

    // theIsCheckSelfInte: refuse arguments that intersect themselves.
    Handle(GEOM_Object) MakeBoolean(Handle(GEOM_Object) theShape1, Handle(GEOM_Object) theShape2,
                                    int theOp, bool isCheckSelfInte);
    // isRmExtraEdges: merge faces lying on the same surface after fusing.
    Handle(GEOM_Object) MakeFuse(Handle(GEOM_Object) theShape1, Handle(GEOM_Object) theShape2,
                                 bool isCheckSelfInte, bool isRmExtraEdges);
    Handle(GEOM_Object) MakeFuseList(const Handle(TColStd_HSequenceOfTransient)& theShapes,
                                     bool isCheckSelfInte, bool isRmExtraEdges);
    Handle(GEOM_Object) MakeCommonList(const Handle(TColStd_HSequenceOfTransient)& theShapes,
                                       bool isCheckSelfInte);
    Handle(GEOM_Object) MakeCutList(Handle(GEOM_Object) theMainShape,
                                    const Handle(TColStd_HSequenceOfTransient)& theShapes,
                                    bool isCheckSelfInte);

    // General fuse of the shapes and tools, keeping only the pieces of the
    // shapes (and of the tools when limit allows) up to the limit type
    // (a TopAbs_ShapeEnum value; TopAbs_SHAPE keeps every type). The solids
    // of theKeepInside and theRemoveInside split the shapes too; when
    // theKeepInside is not empty only the pieces inside one of its solids are
    // kept, and pieces inside a solid of theRemoveInside are dropped. Null
    // sequences count as empty (theShapes excepted). Without
    // thePerformSelfIntersections the shapes are split by the tools only,
    // each on its own (shapes that overlap stay overlapping). theRemoveWebs
    // joins the touching solid pieces of one material into one solid: a
    // piece's material is theMaterials' entry of the shape it came from (one
    // per shape), all pieces one material when theMaterials is null or empty.
    // A compound among the shapes, tools and shapes inside is taken apart:
    // its members are split, and cut, as the same shapes given in the list
    // are (the splitter does not intersect the members of one argument with
    // each other); theMaterials still has one entry per shape given. The
    // result must be sound, and the pieces of each shape split (before the
    // limit and the shapes inside choose among them) must hold its volume,
    // as PiecesLoseVolume judges; otherwise it is refused, saying why.
    Handle(GEOM_Object) MakePartition(const Handle(TColStd_HSequenceOfTransient)& theShapes,
                                      const Handle(TColStd_HSequenceOfTransient)& theTools,
                                      const Handle(TColStd_HSequenceOfTransient)& theKeepInside,
                                      const Handle(TColStd_HSequenceOfTransient)& theRemoveInside,
                                      int theLimit, bool theRemoveWebs,
                                      const Handle(TColStd_HArray1OfInteger)& theMaterials,
                                      int theKeepNonlimitShapes, bool thePerformSelfIntersections,
                                      bool isCheckSelfInte);
    // The shape split by the plane (a face, extended without bounds).
    Handle(GEOM_Object) MakeHalfPartition(Handle(GEOM_Object) theShape, Handle(GEOM_Object) thePlane);

    // Open CASCADE's boolean `op` of the arguments and tools as the
    // operations above run it, before they check its result: a compound of
    // one shape gives that shape; a null shape and the reason in `why` when
    // it fails.
    static TopoDS_Shape UncheckedBoolean(int op, const TopTools_ListOfShape& args, const TopTools_ListOfShape& tools,
                                         std::string& why);
    static TopoDS_Shape UncheckedBoolean(int op, const TopoDS_Shape& object, const TopoDS_Shape& tool,
                                         std::string& why);
    // The split of MakeHalfPartition before its checks: the shape split by
    // a square of the plane of `face` (a planar face) four times the
    // diagonal of the box of both, around the projection of that box's
    // centre; a null shape and the reason in `why` when it fails.
    static TopoDS_Shape UncheckedHalfPartition(const TopoDS_Shape& shape, const TopoDS_Face& face, std::string& why);
    // The volume of the solids of a shape (0 without one), as Open CASCADE
    // measures it (each face's share from the mean of the solid's vertices)
    // but with an adaptive rule: a plane's share is its height under the
    // point times its area, the area of a plane bounded by anything but
    // lines and the share of a curved face measured to a millionth of it
    // (BRepGProp's rule with an epsilon), where the fixed-order rule of
    // BRepGProp::VolumeProperties without one strays by up to a few
    // ten-thousandths of a solid cut askew through a torus.
    static double VolumeOfSolids(const TopoDS_Shape& shape);
    // The same, measured face by face where a solid is placed without a
    // location (as Open CASCADE measures it: each face's share from the mean
    // of the solid's vertices, added in the solid's order), working out the
    // share of a face from `known` where it holds the face as placed and
    // oriented: what the measure above gives, to rounding, at the cost of
    // the faces `known` lacks.
    static double VolumeOfSolids(const TopoDS_Shape& shape, const GEOM_FaceVolumes& known);
    // VolumeOfSolids(shape), keeping in `shares` each face it measured with
    // its share, and with `areas` its area, for the measure above (one
    // integration a face, four with the areas).
    static double MeasureFaceVolumes(const TopoDS_Shape& shape, GEOM_FaceVolumes& shares, bool areas = true);
    // The areas of the faces of `shares` kept without them (three more
    // integrations a face).
    static void LearnFaceAreas(const TopoDS_Shape& shape, GEOM_FaceVolumes& shares);
    // "" when the pieces of a split hold the volume of the solids of the
    // shape split, otherwise why not: pieces shown to re-cut the shape
    // (PiecesRecutShape) do; otherwise where `object` (may be null) is known
    // sound and `shape` is its whole value (or the one member of a compound
    // that is), as VolumeChangeNotKept judges,
    // with the volume and faces' shares the object keeps (measured at the
    // first such split of its value); otherwise as VolumeNotKept judges.
    static std::string PiecesLoseVolume(const Handle(GEOM_Object)& object, const TopoDS_Shape& shape,
                                        const TopoDS_Shape& pieces);
    // Whether the pieces of a split hold the volume of the solids of the
    // shape split, within GEOMUtils::VolumeTolerance of it: "" when they do,
    // or when the shape holds no solid; otherwise the two volumes.
    static std::string VolumeNotKept(const TopoDS_Shape& shape, const TopoDS_Shape& pieces);
    // The same for a shape whose solids are closed and hold `volume`
    // together, with the share of each face in `faces` as MeasureFaceVolumes
    // keeps it: judged on the pieces' own volumes, measured on the faces
    // `faces` lacks, where it holds them with their areas (solids placed
    // without a location); otherwise on what the split changed
    // (VolumeChange) where the faces it made meet tightly enough
    // (PieceVolumeSlack within a tenth of the tolerance); otherwise, with
    // `learn`, once the areas of `faces` are learnt (LearnFaceAreas) on the
    // pieces' volumes as in the first case, and without, on the pieces'
    // own volumes measured whole.
    static std::string VolumeChangeNotKept(double volume, GEOM_FaceVolumes& faces, const TopoDS_Shape& shape,
                                           const TopoDS_Shape& pieces, bool learn);
    // How far the volume of a piece may depend on the point it is measured
    // from: faces meet within the tolerances of their edges and vertices,
    // so that the volume a piece's faces enclose is sure only to about the
    // gaps those tolerances allow. A third of the pieces' diagonal times the
    // sum, over the edges of the faces the split made, of the edge's length
    // times its tolerance or that of its vertices, the larger. VolumeChange
    // gives the sum of the pieces' volumes whatever that slack; each piece's
    // own volume is sure within it.
    static double PieceVolumeSlack(const TopoDS_Shape& shape, const TopoDS_Shape& pieces);
    // The volume of the solids of the pieces less that of the solids of the
    // shape split, where both bound their solids with closed shells:
    // measured on the faces whose uses (counted by their sense, as
    // PiecesRecutShape counts them) differ between the two alone, so that
    // it costs what the split changed.
    static double VolumeChange(const TopoDS_Shape& shape, const TopoDS_Shape& pieces);
    // Whether the pieces of a split are the shape re-cut, so that their
    // solids hold exactly the volume of the shape's whatever it is, shown
    // without measuring it: every face of the pieces' solids that is not a
    // face of the shape's, counted with the way it is used (once for each
    // use, less once for each use in the shape, negative where the face is
    // turned against its surface), lies on a surface on which the faces so
    // counted bound nothing (planes or cylinders that lie on each other
    // count as one surface, a face turned against it counted so: where
    // shapes split together touch, the splitter gives both one face): each edge cancels or is cut into parts that
    // cancel along its curve. On a surface that does not close on itself
    // faces that bound nothing cover nothing; on one that does (a sphere, a
    // torus, a surface with a pole), they may cover it whole, and their
    // areas, counted the same way, must cancel too. And the split opens no
    // crack wider than the shape's own (an edge it made ends no farther from
    // its vertex than an edge of the shape does, or than Open CASCADE's
    // confusion distance): pieces that meet more loosely hold volumes their
    // faces leave unsure. False when any of this is not shown (a face or
    // edge without geometry, an edge part that cancels nowhere, a wider
    // crack): the volumes are then to be measured.
    static bool PiecesRecutShape(const TopoDS_Shape& shape, const TopoDS_Shape& pieces);

private:
    // MakeBoolean and MakeFuse: theOp on two shapes, optionally checked for
    // self-intersections first and with the extra edges removed afterwards.
    Handle(GEOM_Object) BooleanOfTwo(Handle(GEOM_Object) theShape1, Handle(GEOM_Object) theShape2,
                                     int theOp, bool isCheckSelfInte, bool isRmExtraEdges,
                                     const char* theOperation = __builtin_FUNCTION());
};
