// orbelune-gimp: the filter as a GIMP 2.10 plug-in. Registers plug-in-orbelune, runs it in the
// three run modes, shows the dialog with its live preview, and applies the core's FilterRegion
// to the selection's bounding box through the shadow buffer. Everything libgimp-specific is here.
#include "entry/FilterLimits.h"
#include "entry/FilterRegion.h"
#include "gimp/RegionStrips.h"
#include "settings/SettingsRecord.h"

#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

#include <cstring>

namespace {
constexpr char kProcedure[] = "plug-in-orbelune";
constexpr char kBinary[] = "orbelune-gimp";
constexpr int kResetResponse = 1;

// The procedure's settings parameters, in their order after run-mode, image and drawable, and
// the dialog's rows in the same order, with the labels of the filter's own dialog.
struct SettingParameter {
    SettingField field;
    const char* name;
    const char* label;
    const char* description;
};

const SettingParameter kSettingParameters[] = {
    {kSettingRadius, "radius", "_Radius", "Rim width in pixels (1 ... 100)"},
    {kSettingBlur, "blur", "Blur", "Smoothing passes (0 ... 10)"},
    {kSettingTone, "tone", "Tone", "Blend strength in percent (0 ... 100)"},
    {kSettingDegree, "degree", "Degree",
     "Direction of the dark side in degrees (0 right, 90 down, 180 left, 270 up; 0 ... 359)"},
};
constexpr int kFixedParameters = 3;
constexpr int kParameterCount = kFixedParameters + kSettingCount;

int SettingsInRange(const ReliefSettings& settings) {
    ReliefSettings copy = settings;
    for (const SettingParameter& parameter : kSettingParameters) {
        int32_t value = *FieldOfSettings(&copy, parameter.field);
        const SettingRange& range = RangeOfSetting(parameter.field);
        if (value < range.low || value > range.high)
            return 0;
    }
    return 1;
}

// The values of the last run, or the defaults when there was none (or what is stored is not a
// record this plug-in wrote).
ReliefSettings LastSettings() {
    ReliefSettings settings = kDefaultSettings;
    if (gimp_get_data_size(kProcedure) == sizeof settings) {
        gimp_get_data(kProcedure, &settings);
        if (!SettingsInRange(settings))
            settings = kDefaultSettings;
    }
    return settings;
}

// One run over one drawable: the selection's bounding box, the format the filter sees it in,
// and the buffers it is read from and written to.
struct DrawableRun {
    gint32 drawable;
    GeglRectangle bounds; // the filter's region, in the drawable
    WorkingFormat working;
    GeglBuffer* source;
    // While the filter runs: where its finished rows go, and how many have gone.
    GeglBuffer* shadow;
    const HeldRegion* held;
    int32_t rowsWritten;
};

// The region's rows move in strips: each strip is read from the drawable when the filter wants
// its first row, while the workers draw the relief, and written to the shadow buffer as soon
// as it is done.
void ReadWantedStrip(void* context, int32_t row) {
    auto* run = static_cast<DrawableRun*>(context);
    if (row % kRowsPerStrip == 0)
        ReadRegionRows(run->source, run->held, row, MIN(kRowsPerStrip, run->bounds.height - row));
}

void WriteFinishedStrips(void* context, int32_t done, int32_t total) {
    auto* run = static_cast<DrawableRun*>(context);
    if (done - run->rowsWritten < kRowsPerStrip && done < total)
        return;
    WriteRegionRows(run->shadow, run->held, run->rowsWritten, done - run->rowsWritten);
    run->rowsWritten = done;
    gimp_progress_update(double(done) / total);
}

// Filters the region on its way from the drawable to the shadow buffer, which GIMP then merges
// in through the selection mask as one undo step. 0 when memory cannot be had.
int FilterDrawable(DrawableRun* run, const ReliefSettings& settings) {
    HeldRegion held;
    if (!HoldRegion(&held, run->bounds, run->working))
        return 0;
    gimp_progress_init("Orbelune");
    run->shadow = gimp_drawable_get_shadow_buffer(run->drawable);
    run->held = &held;
    run->rowsWritten = 0;
    RegionWindow window = {0, 0, run->bounds.width, run->bounds.height};
    RegionPixels pixels = PixelsOfRegion(&held);
    RegionRowHooks hooks = {ReadWantedStrip, WriteFinishedStrips, run};
    int done =
        FilterRegion(run->bounds.width, run->bounds.height, &window, &pixels, &settings, &hooks);
    g_object_unref(run->shadow);
    run->shadow = nullptr;
    ReleaseRegion(&held);
    if (!done)
        return 0;
    gimp_drawable_merge_shadow(run->drawable, TRUE);
    gimp_drawable_update(run->drawable, run->bounds.x, run->bounds.y, run->bounds.width,
                         run->bounds.height);
    return 1;
}

// The dialog's state: the run it previews and the values its widgets edit.
struct DialogState {
    DrawableRun* run;
    ReliefSettings settings;
    GtkAdjustment* adjustments[kSettingCount];
};

// Draws the filter's result over the part of the drawable the preview shows: the samples of
// that part only, the relief of the whole region, as the final run gives them.
void RenderPreview(GimpPreview* preview, DialogState* state) {
    gint x, y, width, height;
    gimp_preview_get_position(preview, &x, &y);
    gimp_preview_get_size(preview, &width, &height);
    const GeglRectangle& bounds = state->run->bounds;
    GeglRectangle shown = {x, y, width, height}, part;
    if (!gegl_rectangle_intersect(&part, &shown, &bounds) || part.x != x || part.y != y ||
        part.width != width || part.height != height)
        return; // the preview lies within the selection's bounds
    HeldRegion held;
    if (!HoldRegion(&held, part, state->run->working))
        return;
    const WorkingFormat& working = state->run->working;
    auto* display =
        static_cast<guchar*>(g_try_malloc(size_t(width) * size_t(height) * working.channels + 1));
    if (display != nullptr) {
        ReadRegionRows(state->run->source, &held, 0, height);
        RegionWindow window = {x - bounds.x, y - bounds.y, width, height};
        RegionPixels pixels = PixelsOfRegion(&held);
        if (FilterRegion(bounds.width, bounds.height, &window, &pixels, &state->settings,
                         nullptr)) {
            babl_process(babl_fish(working.format, DisplayFormatFor(working)), held.samples,
                         display, long(width) * height);
            gimp_preview_draw_buffer(preview, display, width * working.channels);
        }
        g_free(display);
    }
    ReleaseRegion(&held);
}

void UpdateSetting(GtkAdjustment* adjustment, int32_t* field) {
    *field = int32_t(gtk_adjustment_get_value(adjustment) + 0.5);
}

// 1 when the user accepts with OK; the values are then in `settings`.
int RunDialog(DrawableRun* run, ReliefSettings* settings) {
    gimp_ui_init(kBinary, FALSE);
    GtkWidget* dialog = gimp_dialog_new(
        "Orbelune", kBinary, nullptr, GtkDialogFlags(0), gimp_standard_help_func, kProcedure,
        "_Reset", kResetResponse, "_Cancel", GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_OK,
        nullptr);
    gtk_dialog_set_alternative_button_order(GTK_DIALOG(dialog), GTK_RESPONSE_OK,
                                             GTK_RESPONSE_CANCEL, kResetResponse, -1);
    gimp_window_set_transient(GTK_WINDOW(dialog));

    GtkWidget* box = gtk_vbox_new(FALSE, 12);
    gtk_container_set_border_width(GTK_CONTAINER(box), 12);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), box, TRUE, TRUE,
                       0);
    GtkWidget* preview = gimp_drawable_preview_new_from_drawable_id(run->drawable);
    gtk_box_pack_start(GTK_BOX(box), preview, TRUE, TRUE, 0);

    DialogState state = {run, *settings, {}};
    GtkWidget* table = gtk_table_new(kSettingCount, 3, FALSE);
    gtk_table_set_col_spacings(GTK_TABLE(table), 6);
    gtk_table_set_row_spacings(GTK_TABLE(table), 6);
    gtk_box_pack_start(GTK_BOX(box), table, FALSE, FALSE, 0);
    for (int row = 0; row < kSettingCount; ++row) {
        const SettingParameter& parameter = kSettingParameters[row];
        const SettingRange& range = RangeOfSetting(parameter.field);
        int32_t* field = FieldOfSettings(&state.settings, parameter.field);
        GtkObject* adjustment = gimp_scale_entry_new(
            GTK_TABLE(table), 0, row, parameter.label, 200, 6, *field, range.low, range.high, 1,
            10, 0, TRUE, 0, 0, parameter.description, nullptr);
        state.adjustments[row] = GTK_ADJUSTMENT(adjustment);
        g_signal_connect(adjustment, "value-changed", G_CALLBACK(UpdateSetting), field);
        g_signal_connect_swapped(adjustment, "value-changed", G_CALLBACK(gimp_preview_invalidate),
                                 preview);
    }
    g_signal_connect(preview, "invalidated", G_CALLBACK(RenderPreview), &state);
    gtk_widget_show_all(dialog);

    int accepted = 0;
    for (;;) {
        gint response = gimp_dialog_run(GIMP_DIALOG(dialog));
        if (response != kResetResponse) {
            accepted = response == GTK_RESPONSE_OK;
            break;
        }
        for (int row = 0; row < kSettingCount; ++row)
            gtk_adjustment_set_value(
                state.adjustments[row],
                *FieldOfSettings(const_cast<ReliefSettings*>(&kDefaultSettings),
                                 kSettingParameters[row].field));
    }
    gtk_widget_destroy(dialog);
    if (accepted)
        *settings = state.settings;
    return accepted;
}

void Query() {
    static GimpParamDef parameters[kParameterCount] = {
        {GIMP_PDB_INT32, const_cast<gchar*>("run-mode"),
         const_cast<gchar*>("The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1), "
                            "RUN-WITH-LAST-VALS (2) }")},
        {GIMP_PDB_IMAGE, const_cast<gchar*>("image"), const_cast<gchar*>("Input image")},
        {GIMP_PDB_DRAWABLE, const_cast<gchar*>("drawable"), const_cast<gchar*>("Input drawable")},
    };
    for (int i = 0; i < kSettingCount; ++i)
        parameters[kFixedParameters + i] = {GIMP_PDB_INT32,
                                            const_cast<gchar*>(kSettingParameters[i].name),
                                            const_cast<gchar*>(kSettingParameters[i].description)};
    gimp_install_procedure(
        kProcedure, "Shade a disc's rim into the image",
        "Draws a shaded rim around the largest disc centred in the selection's bounding box (the "
        "whole layer without a selection), softens it and blends it into the pixels, strongest "
        "where the rim is darkest or lightest. Works at the image's own precision.",
        "The Orbelune authors", "The Orbelune authors", "2026", "_Orbelune\u2026", "RGB*, GRAY*",
        GIMP_PLUGIN, kParameterCount, 0, parameters, nullptr);
    gimp_plugin_menu_register(kProcedure, "<Image>/Filters/Light and Shadow");
}

void Run(const gchar*, gint parameterCount, const GimpParam* parameters, gint* resultCount,
         GimpParam** results) {
    static GimpParam values[2];
    *resultCount = 1;
    *results = values;
    values[0].type = GIMP_PDB_STATUS;
    values[0].data.d_status = GIMP_PDB_CALLING_ERROR;
    auto fail = [&](GimpPDBStatusType status, const char* message) {
        values[0].data.d_status = status;
        values[1].type = GIMP_PDB_STRING;
        values[1].data.d_string = const_cast<gchar*>(message);
        *resultCount = 2;
    };
    if (parameterCount < kFixedParameters)
        return fail(GIMP_PDB_CALLING_ERROR, "Orbelune needs a run mode, an image and a drawable");
    gegl_init(nullptr, nullptr);
    auto mode = GimpRunMode(parameters[0].data.d_int32);
    gint32 drawable = parameters[2].data.d_drawable;
    if (!gimp_item_is_valid(drawable) || !gimp_item_is_drawable(drawable))
        return fail(GIMP_PDB_CALLING_ERROR, "Orbelune needs a drawable");

    ReliefSettings settings = LastSettings();
    if (mode == GIMP_RUN_NONINTERACTIVE) {
        if (parameterCount != kParameterCount)
            return fail(GIMP_PDB_CALLING_ERROR,
                        "Orbelune takes run-mode, image, drawable, radius, blur, tone, degree");
        for (int i = 0; i < kSettingCount; ++i)
            *FieldOfSettings(&settings, kSettingParameters[i].field) =
                parameters[kFixedParameters + i].data.d_int32;
        if (!SettingsInRange(settings))
            return fail(GIMP_PDB_CALLING_ERROR,
                        "Orbelune's settings are radius 1 ... 100, blur 0 ... 10, tone 0 ... 100 "
                        "and degree 0 ... 359");
    } else if (mode != GIMP_RUN_INTERACTIVE && mode != GIMP_RUN_WITH_LAST_VALS) {
        return fail(GIMP_PDB_CALLING_ERROR, "Orbelune: unknown run mode");
    }

    DrawableRun run = {drawable, {}, {}, nullptr, nullptr, nullptr, 0};
    if (!ChooseWorkingFormat(gimp_drawable_get_format(drawable), &run.working))
        return fail(GIMP_PDB_CALLING_ERROR, "Orbelune works on RGB and grayscale drawables");
    gint x, y, width, height;
    if (!gimp_drawable_mask_intersect(drawable, &x, &y, &width, &height)) {
        // The selection does not meet this drawable: nothing to change.
        values[0].data.d_status = GIMP_PDB_SUCCESS;
        return;
    }
    run.bounds = GeglRectangle{x, y, width, height};
    if (!FilterSizeAccepted(width, height))
        return fail(GIMP_PDB_EXECUTION_ERROR, "The selection is too large for Orbelune");

    run.source = gimp_drawable_get_buffer(drawable);
    int go = 1;
    if (mode == GIMP_RUN_INTERACTIVE)
        go = RunDialog(&run, &settings);
    int done = go ? FilterDrawable(&run, settings) : 0;
    g_object_unref(run.source);
    if (!go) {
        values[0].data.d_status = GIMP_PDB_CANCEL;
        return;
    }
    if (!done)
        return fail(GIMP_PDB_EXECUTION_ERROR, "Not enough memory for Orbelune");
    gimp_set_data(kProcedure, &settings, sizeof settings);
    if (mode != GIMP_RUN_NONINTERACTIVE)
        gimp_displays_flush();
    values[0].data.d_status = GIMP_PDB_SUCCESS;
}

const GimpPlugInInfo kPlugInInfo = {nullptr, nullptr, Query, Run};
} // namespace

int main(int argc, char* argv[]) {
    return gimp_main(&kPlugInInfo, argc, argv);
}
