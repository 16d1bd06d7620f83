// orbelune-gimp-pass-through: the floor of the GIMP plug-in's benchmark. Reads every row of the
// selection's bounding box and writes it back unchanged through the shadow buffer, in the same
// strips and working format as orbelune-gimp: the cost of the plug-in protocol alone.
#include "gimp/RegionStrips.h"

#include <libgimp/gimp.h>

namespace {
constexpr char kProcedure[] = "plug-in-orbelune-pass-through";

void Query() {
    // The order here fixes the indexes Run uses: the drawable comes third, so Run reads
    // parameters[2].
    static GimpParamDef parameters[] = {
        {GIMP_PDB_INT32, const_cast<gchar*>("run-mode"), const_cast<gchar*>("The run mode")},
        {GIMP_PDB_IMAGE, const_cast<gchar*>("image"), const_cast<gchar*>("Input image")},
        {GIMP_PDB_DRAWABLE, const_cast<gchar*>("drawable"), const_cast<gchar*>("Input drawable")},
    };
    gimp_install_procedure(kProcedure, "Read and write back every row", "The benchmark's floor",
                           "The Orbelune authors", "The Orbelune authors", "2026", nullptr,
                           "RGB*, GRAY*", GIMP_PLUGIN, 3, 0, parameters, nullptr);
}

void Run(const gchar*, gint parameterCount, const GimpParam* parameters, gint* resultCount,
         GimpParam** results) {
    // Static because GIMP reads the array through *results after Run has returned.
    static GimpParam values[1];
    *resultCount = 1;
    *results = values;
    values[0].type = GIMP_PDB_STATUS;
    // Set before any work, so each early return below reports a calling error unless it sets
    // another status.
    values[0].data.d_status = GIMP_PDB_CALLING_ERROR;
    if (parameterCount != 3)
        return;
    gegl_init(nullptr, nullptr);
    gint32 drawable = parameters[2].data.d_drawable;
    WorkingFormat working;
    gint x, y, width, height;
    if (!ChooseWorkingFormat(gimp_drawable_get_format(drawable), &working) ||
        !gimp_drawable_mask_intersect(drawable, &x, &y, &width, &height))
        return;
    HeldRegion strip;
    // One strip is held for the whole run, sized for the tallest case; the loop only moves its
    // area and shortens it.
    if (!HoldRegion(&strip, GeglRectangle{x, y, width, kRowsPerStrip}, working)) {
        values[0].data.d_status = GIMP_PDB_EXECUTION_ERROR;
        return;
    }
    GeglBuffer* source = gimp_drawable_get_buffer(drawable);
    GeglBuffer* shadow = gimp_drawable_get_shadow_buffer(drawable);
    for (gint row = 0; row < height; row += kRowsPerStrip) {
        strip.area.y = y + row;
        // The last strip takes what is left: with 64 rows per strip and a height of 150, strips
        // start at 0, 64 and 128, and the last has 22 rows.
        strip.area.height = MIN(kRowsPerStrip, height - row);
        ReadRegionRows(source, &strip, 0, strip.area.height);
        WriteRegionRows(shadow, &strip, 0, strip.area.height);
    }
    // Dropping the references flushes the tiles written to the shadow buffer to GIMP, so this must
    // come before the merge.
    g_object_unref(shadow);
    g_object_unref(source);
    ReleaseRegion(&strip);
    // TRUE records the merge as an undo step.
    gimp_drawable_merge_shadow(drawable, TRUE);
    gimp_drawable_update(drawable, x, y, width, height);
    values[0].data.d_status = GIMP_PDB_SUCCESS;
}

const GimpPlugInInfo kPlugInInfo = {nullptr, nullptr, Query, Run};
} // namespace

int main(int argc, char* argv[]) {
    return gimp_main(&kPlugInInfo, argc, argv);
}
