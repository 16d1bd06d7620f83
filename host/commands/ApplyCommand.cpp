// orbelune apply: each input read, filtered through the plug-in and written, as a batch of files
// side by side with one filter call at a time, each file streamed row by row where its formats
// allow it, and its output put in place only once it is whole.
#include "commands/HostCommands.h"

#include "bytes/PngChunks.h"
#include "codecs/ImageCodec.h"
#include "codecs/ImageFile.h"
#include "commands/ApplyBatch.h"
#include "commands/ApplyInputs.h"
#include "commands/OutputNames.h"
#include "metadata/ImageOrientation.h"
#include "plugin/FilterRun.h"
#include "plugin/RowStream.h"
#include "system/HostSystem.h"
#include "system/ProgressBar.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {
// Everything one input needs beyond its own name.
struct ApplyJob {
    const Plugin* plugin;
    std::string directory;
    EncoderSettings encoder;
    int keepOrientation;
    int quiet;
    int noClobber;
    uint64_t memoryLimit; // the most bytes a file and its decoded image may take
    int streamRows;       // 1 when files go one at a time: rows streamed where codecs allow
};

// A streamed file's decoder that lets the pages of the file it has read go every few rows, so
// that a run holds a few rows of the file instead of all of it. Pages read again come back.
struct ReleasingDecoder {
    const ImageRowCodec* reader;
    RowDecoder* decoder;
    const FileView* file;
    int32_t rows;
};

constexpr int32_t kRowsBetweenReleases = 16;

HostStatus DecodeReleasingRow(RowDecoder* decoder, uint8_t* row) {
    auto* releasing = reinterpret_cast<ReleasingDecoder*>(decoder);
    HostStatus decoded = releasing->reader->decodeRow(releasing->decoder, row);
    if (++releasing->rows % kRowsBetweenReleases == 0)
        ReleaseFileViewPages(*releasing->file);
    return decoded;
}

HostStatus FinishReleasingDecoding(RowDecoder* decoder) {
    auto* releasing = reinterpret_cast<ReleasingDecoder*>(decoder);
    return releasing->reader->finishDecoding(releasing->decoder);
}

void EndReleasingDecoding(RowDecoder* decoder) {
    auto* releasing = reinterpret_cast<ReleasingDecoder*>(decoder);
    releasing->reader->endDecoding(releasing->decoder);
    ReleaseFileViewPages(*releasing->file);
}

const ImageRowCodec g_releasingRows = {nullptr,
                                       DecodeReleasingRow,
                                       FinishReleasingDecoding,
                                       EndReleasingDecoding,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};

// Given when pages of the input could not be read from it (it was cut short while it was read,
// or the disk failed): what was decoded is not the file's.
const char kInputFailedText[] = "cannot read: the file was cut short or failed while it was read";

// One input on its way through apply: read and decoded on any thread, filtered on the plug-in's
// thread, encoded and written to its temporary file on any thread, and put in place on the
// program's own thread in input order, as one at a time. Its lines wait in `console` until its
// turn comes, so that they appear in the order of the inputs.
struct FileTask {
    std::string input;
    std::string output;
    std::string outputFolder; // created just before the output is written into it; or empty
    int fromFolder;           // 1: found in a folder operand, so a file of no image is skipped
    HostStatus planned;       // failed: the file fails so before anything is read
    int skipped;              // 1: left out with a note, which is no failure
    ImageFormat outputFormat;
    DecodedImage decoded;
    HostImage result;
    FileReplacement written;    // the output's temporary file, written and closed
    int writtenReady;           // 1 while `written` waits to be put in place
    int streamed;               // 1: decoded, filtered, encoded and written in the filter stage
    FileView file;              // the input's bytes, read by the decoder
    ReleasingDecoder releasing; // the streamed decoder, letting the file's read pages go
    RowStream stream;
    ImageMetadata savedMetadata; // the metadata the row encoder was given, kept as long as it
    std::string heldOut;
    std::string heldErr;
    HostConsole console;
    int failed;
};

// The streamed start of a file whose header has been checked: everything but the pixels, and the
// decoder for them, with task->streamed set. Done with task->streamed left 0 when the file or its
// orientation needs the whole image: a quarter or half turn, a mirror, interlaced rows, tiles.
HostStatus StartStreamedInput(const ApplyJob& job, FileTask* task) {
    DecodedImage& decoded = task->decoded;
    const ImageRowCodec* reader = nullptr;
    RowDecoder* decoder = nullptr;
    decoded.memoryLimit = job.memoryLimit;
    HostStatus started =
        StartDecodingRows(task->file.bytes, task->file.size, &decoded, &reader, &decoder);
    if (!StatusIsDone(started) || decoder == nullptr)
        return started;
    int32_t orientation = decoded.metadata.orientation;
    if (!job.keepOrientation && orientation >= 2 && orientation <= 8) {
        reader->endDecoding(decoder);
        return DoneStatus();
    }
    // Upright already (or taken as such): only the metadata's orientation is reset, as for the
    // whole image. With nothing to turn, OrientUpright needs no memory and cannot fail.
    if (job.keepOrientation)
        NoteOrientationOutOfRange(&decoded);
    else
        (void)OrientUpright(&decoded);
    task->releasing = ReleasingDecoder{reader, decoder, &task->file, 0};
    StartRowStream(&task->stream, &g_releasingRows, reinterpret_cast<RowDecoder*>(&task->releasing),
                   decoded.image);
    task->streamed = 1;
    return DoneStatus();
}

// The reason, or the input's own failure when pages of it could not be read.
void ReportInputError(FileTask* task, const std::string& reason) {
    ReportError(task->console, task->input,
                FileViewFailed(task->file) ? std::string(kInputFailedText) : reason);
}

// The start of a file found in a folder: a file of no image is left out with a note.
constexpr size_t kImageStartSize = 4096;

// 1 when the input is to be read; 0 after a failure or a note that leaves it out.
int CheckInputIsWanted(const ApplyJob& job, FileTask* task) {
    const HostConsole& console = task->console;
    if (!StatusIsDone(task->planned)) {
        ReportError(console, task->input, task->planned.reason);
        return 0;
    }
    if (task->fromFolder) {
        std::vector<uint8_t> start;
        int64_t size = 0;
        if (StatusIsDone(ReadFileStart(task->input, kImageStartSize, &start, &size)) &&
            !IsImageFileStart(start)) {
            if (!job.quiet)
                ReportError(console, task->input,
                            "note: skipped, not a " + ImageFormatsText() + " image");
            task->skipped = 1;
            return 0;
        }
    }
    if (job.noClobber && PathExists(task->output)) {
        if (!job.quiet)
            ReportError(console, task->output, "note: exists, left as it is (--no-clobber)");
        task->skipped = 1;
        return 0;
    }
    if (IsSameFile(task->input, task->output)) {
        ReportError(console, task->input, "refusing to overwrite the input with its own result");
        return 0;
    }
    return 1;
}

int ReadInput(const ApplyJob& job, FileTask* task) {
    const HostConsole& console = task->console;
    const std::string& input = task->input;
    const std::string& output = task->output;
    if (!CheckInputIsWanted(job, task))
        return 0;
    FileView& file = task->file;
    HostStatus opened = OpenFileView(input, job.memoryLimit, &file);
    if (!StatusIsDone(opened)) {
        ReportError(console, input,
                    opened.kind == kStatusOutOfMemory ? opened.reason
                                                      : "cannot read: " + opened.reason);
        return 0;
    }
    // What the input is comes first: a file of no image gets the same message whatever the
    // output's name.
    ImageHeader header;
    HostStatus read = ReadImageHeader(file.bytes, file.size, &header);
    if (!StatusIsDone(read)) {
        ReportInputError(task, read.reason);
        return 0;
    }
    task->outputFormat = ImageFormatForName(output);
    if (task->outputFormat == kImageFormatNone) {
        ReportError(console, input,
                    "cannot tell the output format of '" + output + "' (use " +
                        WritableExtensionsText() + ")");
        return 0;
    }
    // The size comes from the header: an image the plug-in cannot take, or one whose samples
    // would take more memory than allowed, is refused before a single pixel is decoded, however
    // large the file says it is.
    // The plug-in gets the picture upright: a quarter turn swaps the sides it is given.
    int quarterTurn = !job.keepOrientation && header.orientation >= 5 && header.orientation <= 8;
    int32_t width = quarterTurn ? header.height : header.width;
    int32_t height = quarterTurn ? header.width : header.height;
    HostStatus taken = CheckPluginTakesSize(width, height);
    if (StatusIsDone(taken))
        taken = CheckOutputTakesSize(task->outputFormat, width, height);
    if (StatusIsDone(taken))
        taken = CheckSamplesFitMemoryLimit(header, job.memoryLimit);
    if (!StatusIsDone(taken)) {
        ReportInputError(task, taken.reason);
        return 0;
    }
    DecodedImage& decoded = task->decoded;
    // The built-in filter takes 16-bit samples whole, so a 16-bit file written as PNG or TIFF
    // keeps them; the DLL's rows are 8-bit, so the Windows build rounds them.
    int keepDepth = PluginIsBuiltIn() && header.bitsPerSample == 16 &&
                    FormatKeepsSixteenBits(task->outputFormat);
    if (job.streamRows && FormatStreamsRows(task->outputFormat) && !keepDepth) {
        HostStatus started = StartStreamedInput(job, task);
        if (!StatusIsDone(started)) {
            ReportInputError(task, started.reason);
            return 0;
        }
        if (task->streamed)
            return 1;
    }
    HostStatus loaded =
        keepDepth ? DecodeImageKeepingDepth(file.bytes, file.size, job.memoryLimit, &decoded)
                  : DecodeImageWithin(file.bytes, file.size, job.memoryLimit, &decoded);
    if (FileViewFailed(file) || !StatusIsDone(loaded)) {
        ReportInputError(task, loaded.reason);
        return 0;
    }
    CloseFileView(&file);
    if (decoded.reducedFromSixteenBits && !job.quiet)
        ReportError(console, input, "note: 16-bit samples reduced to 8 bits");
    HostStatus upright = DoneStatus();
    if (job.keepOrientation)
        NoteOrientationOutOfRange(&decoded);
    else
        upright = OrientUpright(&decoded);
    if (!StatusIsDone(upright)) {
        ReportError(console, input, upright.reason);
        return 0;
    }
    if (!job.quiet)
        for (const std::string& note : decoded.notes)
            ReportError(console, input, "note: " + note);
    return 1;
}

// A streamed file's output: the encoder's bytes gathered into blocks and written to the
// temporary file. A failed write is kept and the rest let go, so that the run still comes to the
// verdicts that go before it.
struct OutputFile {
    FileReplacement replacement;
    int folderFailed = 0; // `status` is then about the output's folder
    // 0 from the start: StartOutputFile's first allocation may throw before the file is opened,
    // and the destructor reads `open` on that path too.
    int open = 0; // 1 until the temporary file is put in place or removed
    HostStatus status = DoneStatus(); // failed from the first write that could not be made
    std::vector<uint8_t> block;
    // Running out of memory on the way leaves no temporary file behind.
    ~OutputFile() {
        if (open)
            AbandonFileReplacement(&replacement);
    }
};

constexpr size_t kOutputBlockSize = size_t{1} << 20;

void WriteOutputBytes(OutputFile* output, const uint8_t* bytes, size_t size) {
    if (!StatusIsDone(output->status) || size == 0)
        return;
    output->status = WriteFileReplacement(&output->replacement, bytes, size);
}

void FlushOutputBlock(OutputFile* output) {
    WriteOutputBytes(output, output->block.data(), output->block.size());
    output->block.clear();
}

int TakeIntoOutput(void* target, const uint8_t* bytes, size_t size) {
    auto* output = static_cast<OutputFile*>(target);
    if (output->block.size() + size > output->block.capacity())
        FlushOutputBlock(output);
    if (size >= output->block.capacity())
        WriteOutputBytes(output, bytes, size);
    else
        output->block.insert(output->block.end(), bytes, bytes + size);
    return 1;
}

// Bytes over ones taken: in the block while they are still there, else over the file's own.
int PlaceIntoOutput(void* target, uint64_t offset, const uint8_t* bytes, size_t size) {
    auto* output = static_cast<OutputFile*>(target);
    if (!StatusIsDone(output->status))
        return 1;
    uint64_t flushed = output->replacement.written;
    if (offset >= flushed) {
        std::memcpy(output->block.data() + (offset - flushed), bytes, size);
        return 1;
    }
    FlushOutputBlock(output);
    if (StatusIsDone(output->status))
        output->status = RewriteFileReplacement(&output->replacement, offset, bytes, size);
    return 1;
}

// The output's folder, created only now that a file is about to be written into it.
HostStatus CreateOutputFolder(const FileTask& task) {
    if (task.outputFolder.empty())
        return DoneStatus();
    return CreateFolderPath(task.outputFolder);
}

void ReportFolderFailure(const FileTask& task, const std::string& reason) {
    ReportError(task.console, task.outputFolder, "cannot create the folder: " + reason);
}

void StartOutputFile(const FileTask& task, OutputFile* output) {
    output->block.reserve(kOutputBlockSize);
    output->status = CreateOutputFolder(task);
    if (!StatusIsDone(output->status)) {
        output->folderFailed = 1;
        return;
    }
    output->status = StartFileReplacement(task.output, &output->replacement);
    output->open = StatusIsDone(output->status);
}

void ReportDecodedNotes(const ApplyJob& job, FileTask* task) {
    if (job.quiet)
        return;
    if (task->decoded.reducedFromSixteenBits)
        ReportError(task->console, task->input, "note: 16-bit samples reduced to 8 bits");
    for (const std::string& note : task->decoded.notes)
        ReportError(task->console, task->input, "note: " + note);
}

// The encoder's verdict and the write's, with the notes, as EncodeOutput and StoreOutput give
// them for an output encoded in memory. 1 when the output may be put in place.
int ReportWrittenOutput(const ApplyJob& job, FileTask* task, int32_t channels,
                        const HostStatus& encoded, const std::vector<std::string>& saveNotes,
                        const OutputFile& output) {
    const HostConsole& console = task->console;
    if (FormatDropsAlpha(task->outputFormat, channels) && !job.quiet)
        ReportError(console, task->output, "note: alpha channel dropped (JPEG has none)");
    if (!StatusIsDone(encoded)) {
        ReportError(console, task->input, encoded.reason);
        return 0;
    }
    if (!job.quiet)
        for (const std::string& note : saveNotes)
            ReportError(console, task->output, "note: " + note);
    if (output.folderFailed) {
        ReportFolderFailure(*task, output.status.reason);
        return 0;
    }
    if (!StatusIsDone(output.status)) {
        ReportError(console, task->output, "cannot write: " + output.status.reason);
        return 0;
    }
    return 1;
}

// The verdicts of a streamed run, in the order the whole image meets them: a damaged file, the
// plug-in's failure, the encoder's, the write's; the notes come as they would. 1 when the output
// may be put in place.
int ReportStreamedRun(const ApplyJob& job, FileTask* task, int inputFailed,
                      const HostStatus& filtered, const std::vector<std::string>& saveNotes,
                      const OutputFile& output) {
    if (inputFailed) {
        ReportError(task->console, task->input, kInputFailedText);
        return 0;
    }
    if (!StatusIsDone(task->stream.decoding)) {
        ReportError(task->console, task->input, task->stream.decoding.reason);
        return 0;
    }
    ReportDecodedNotes(job, task);
    if (!StatusIsDone(filtered)) {
        ReportError(task->console, task->input, filtered.reason);
        return 0;
    }
    return ReportWrittenOutput(job, task, task->decoded.image.channels, task->stream.encoding,
                               saveNotes, output);
}

void PrintWrittenLine(const ApplyJob& job, FileTask* task, const HostImage& shape) {
    if (!job.quiet)
        PrintResultLine(task->console, task->input + " -> " + task->output + " (" +
                                           std::to_string(shape.width) + " x " +
                                           std::to_string(shape.height) + ", " +
                                           ChannelLayoutName(shape.channels) + ")");
}

// The temporary file in the output's place, and the summary line.
int PutOutputInPlace(const ApplyJob& job, FileTask* task, OutputFile* output,
                     const HostImage& shape) {
    output->open = 0;
    HostStatus finished = FinishFileReplacement(&output->replacement);
    if (!StatusIsDone(finished)) {
        ReportError(task->console, task->output, "cannot write: " + finished.reason);
        return 0;
    }
    PrintWrittenLine(job, task, shape);
    return 1;
}

// Decodes, filters, encodes and writes a streamed file row by row, on the program's own thread.
int FilterStreamedInput(const ApplyJob& job, FileTask* task) {
    const HostImage& shape = task->decoded.image;
    OutputFile output;
    StartOutputFile(*task, &output);
    std::vector<std::string> saveNotes;
    const ImageRowCodec* writer = nullptr;
    RowEncoder* encoder = nullptr;
    HostStatus started =
        StartSavingRows(shape, task->decoded.metadata, task->outputFormat, job.encoder,
                        EncodedSink{TakeIntoOutput, &output, PlaceIntoOutput}, &task->savedMetadata,
                        &saveNotes, &writer, &encoder);
    if (StatusIsDone(started))
        AttachRowEncoder(&task->stream, writer, encoder);
    else
        FailRowEncoding(&task->stream, started);
    ProgressBar bar;
    int showProgress = task->console.errIsTerminal && !job.quiet;
    if (showProgress)
        StartProgressBar(&bar, task->console.err, task->input, shape.height);
    HostStatus filtered = ApplyPluginFilterToStream(*job.plugin, job.directory, shape,
                                                    &task->stream, showProgress ? &bar : nullptr);
    if (showProgress)
        EraseProgressBar(&bar);
    EndRowStream(&task->stream);
    int inputFailed = FileViewFailed(task->file);
    CloseFileView(&task->file);
    FlushOutputBlock(&output);
    if (!ReportStreamedRun(job, task, inputFailed, filtered, saveNotes, output))
        return 0;
    return PutOutputInPlace(job, task, &output, shape);
}

int FilterInput(const ApplyJob& job, FileTask* task) {
    if (task->streamed)
        return FilterStreamedInput(job, task);
    const HostConsole& console = task->console;
    ProgressBar bar;
    int showProgress = console.errIsTerminal && !job.quiet;
    if (showProgress)
        StartProgressBar(&bar, console.err, task->input, task->decoded.image.height);
    // The plug-in's rows replace the decoded ones: one image in memory, not two.
    HostStatus filtered = ApplyPluginFilterInPlace(*job.plugin, job.directory, &task->decoded.image,
                                                   showProgress ? &bar : nullptr);
    if (showProgress)
        EraseProgressBar(&bar);
    task->result = std::move(task->decoded.image);
    task->decoded.image = HostImage{};
    if (!StatusIsDone(filtered)) {
        ReportError(console, task->input, filtered.reason);
        return 0;
    }
    return 1;
}

// The image's memory goes back as soon as it is encoded; the report needs only its shape.
void ReleaseResultPixels(FileTask* task) {
    std::vector<uint8_t>().swap(task->result.pixels);
}

// Flushes and closes a written temporary file and keeps it for the report, which puts it in
// place. `open` goes to 0: the temporary file is the task's now, or gone.
int KeepClosedOutput(FileTask* task, FileReplacement* replacement, int* open) {
    *open = 0;
    HostStatus closed = CloseFileReplacement(replacement);
    if (!StatusIsDone(closed)) {
        ReportError(task->console, task->output, "cannot write: " + closed.reason);
        return 0;
    }
    task->written = std::move(*replacement);
    task->writtenReady = 1;
    return 1;
}

// An output encoded in memory, written to its temporary file.
int WriteEncodedOutput(FileTask* task, const std::vector<uint8_t>& encoded) {
    HostStatus folder = CreateOutputFolder(*task);
    if (!StatusIsDone(folder)) {
        ReportFolderFailure(*task, folder.reason);
        return 0;
    }
    FileReplacement replacement;
    HostStatus started = StartFileReplacement(task->output, &replacement);
    if (!StatusIsDone(started)) {
        ReportError(task->console, task->output, "cannot write: " + started.reason);
        return 0;
    }
    HostStatus written = WriteFileReplacement(&replacement, encoded.data(), encoded.size());
    if (!StatusIsDone(written)) {
        AbandonFileReplacement(&replacement);
        ReportError(task->console, task->output, "cannot write: " + written.reason);
        return 0;
    }
    int open = 1;
    return KeepClosedOutput(task, &replacement, &open);
}

// A whole image whose format has a row encoder goes straight into the temporary file as it is
// encoded, instead of into memory first.
int EncodeOutputIntoFile(const ApplyJob& job, FileTask* task) {
    const HostImage& result = task->result;
    std::vector<uint8_t>().swap(task->decoded.image.pixels);
    OutputFile output;
    StartOutputFile(*task, &output);
    std::vector<std::string> notes;
    const ImageRowCodec* writer = nullptr;
    RowEncoder* encoder = nullptr;
    HostStatus encoded =
        StartSavingRows(result, task->decoded.metadata, task->outputFormat, job.encoder,
                        EncodedSink{TakeIntoOutput, &output, PlaceIntoOutput}, &task->savedMetadata,
                        &notes, &writer, &encoder);
    size_t stride = RowBytes(result);
    for (int32_t y = 0; StatusIsDone(encoded) && y < result.height; ++y)
        encoded = writer->encodeRow(encoder, result.pixels.data() + size_t(y) * stride);
    if (StatusIsDone(encoded))
        encoded = writer->finishEncoding(encoder);
    if (encoder != nullptr)
        writer->endEncoding(encoder);
    FlushOutputBlock(&output);
    ReleaseResultPixels(task);
    if (!ReportWrittenOutput(job, task, result.channels, encoded, notes, output))
        return 0;
    return KeepClosedOutput(task, &output.replacement, &output.open);
}

int EncodeOutput(const ApplyJob& job, FileTask* task) {
    if (task->streamed)
        return 1;
    if (FormatStreamsRows(task->outputFormat))
        return EncodeOutputIntoFile(job, task);
    const HostConsole& console = task->console;
    const std::string& output = task->output;
    const HostImage& result = task->result;
    // The result is a whole copy; the decoded pixels are not needed any more.
    std::vector<uint8_t>().swap(task->decoded.image.pixels);
    if (FormatDropsAlpha(task->outputFormat, result.channels) && !job.quiet)
        ReportError(console, output, "note: alpha channel dropped (JPEG has none)");

    std::vector<uint8_t> encoded;
    std::vector<std::string> notes;
    HostStatus saved = SaveImage(result, task->decoded.metadata, task->outputFormat, job.encoder,
                                 &encoded, &notes);
    ReleaseResultPixels(task);
    if (!StatusIsDone(saved)) {
        ReportError(console, task->input, saved.reason);
        return 0;
    }
    if (!job.quiet)
        for (const std::string& note : notes)
            ReportError(console, output, "note: " + note);
    return WriteEncodedOutput(task, encoded);
}

// Puts the written file in place, on the program's own thread in input order: outputs appear
// in the order they do one file at a time. An interrupt finds the temporary files that the
// workers write watched.
int PlaceOutput(const ApplyJob& job, FileTask* task) {
    task->writtenReady = 0;
    HostStatus placed = PutFileReplacementInPlace(&task->written);
    if (!StatusIsDone(placed)) {
        ReportError(task->console, task->output, "cannot write: " + placed.reason);
        return 0;
    }
    PrintWrittenLine(job, task, task->result);
    return 1;
}

// Runs one stage of a file; running out of memory fails the file, not the batch.
int RunFileStage(int (*stage)(const ApplyJob&, FileTask*), const ApplyJob& job, FileTask* task) {
    int done = 0;
    try {
        done = stage(job, task);
    } catch (const std::bad_alloc&) {
        ReportError(task->console, task->input, OutOfMemoryStatus().reason);
    } catch (const std::length_error&) {
        ReportError(task->console, task->input, OutOfMemoryStatus().reason);
    }
    if (!done && !task->skipped)
        task->failed = 1;
    return done;
}

// Prints a file's lines and lets go of everything it held.
void ReportFile(const HostConsole& console, FileTask* task) {
    if (!task->heldErr.empty()) {
        PrintText(console.err, task->heldErr);
        std::fflush(console.err);
    }
    if (!task->heldOut.empty()) {
        PrintText(console.out, task->heldOut);
        std::fflush(console.out);
    }
    EndRowStream(&task->stream);
    if (task->writtenReady)
        DropClosedFileReplacement(&task->written);
    task->writtenReady = 0;
    CloseFileView(&task->file);
    task->decoded = DecodedImage();
    task->result = HostImage();
}

// The directory string this run hands the plug-in: the settings folder in force, or, when the
// command line sets values, a private folder holding the values the plug-in would read from the
// stored file with those replaced. Notes on the settings follow unless the run is quiet.
int PrepareRunDirectory(const CommandLine& line, const HostConsole& console,
                        RunSettings* runSettings, std::string* directory) {
    SettingsFileState state;
    std::string stored;
    if (!AnySettingsChanges(line.changes)) {
        std::string folder;
        if (!SettingsDirectoryOrReport(line, console, &folder, directory))
            return 0;
        stored = *directory;
        ReadSettingsFile(stored, &state);
        if (!line.quiet)
            ReportRunSettings(console, stored, state, state.values);
        return 1;
    }
    ReliefSettings values = kDefaultSettings;
    std::string folder;
    int known = StatusIsDone(ResolveSettingsFolder(line.settingsFolder, &folder));
    if (known) {
        // Only the plug-in limits the directory string's length; the host reads any path.
        stored = FolderAsDirectory(folder);
        ReadSettingsFile(stored, &state);
        values = state.values;
    }
    ApplySettingsChanges(line.changes, &values);
    if (known && !line.quiet)
        ReportRunSettings(console, stored, state, values);
    else if (!line.quiet && values.tone == 0)
        ReportError(console, "", kToneZeroNote);
    HostStatus created = CreateRunSettings(values, runSettings);
    if (!StatusIsDone(created)) {
        ReportError(console, "", "cannot create a temporary settings folder: " + created.reason);
        return 0;
    }
    *directory = runSettings->directory;
    return 1;
}

int ApplyWithPlugin(const CommandLine& line, const std::vector<ApplyFile>& files,
                    const HostConsole& console, const Plugin& plugin, RunSettings* runSettings) {
    // The inputs are mapped views: a walk over a PNG's chunks lets the pages it read go.
    g_releaseWalkedBytes = ReleaseViewPagesWithin;
    if (!PluginHasExport(plugin, reinterpret_cast<const void*>(plugin.filterProc), "FilterProc",
                         console))
        return kExitFailure;
    EncoderSettings encoder = {line.quality, line.compression, line.lossless};
    size_t jobs = line.jobs > 0 ? size_t(line.jobs) : DefaultJobCount();
    jobs = jobs < size_t(kMostJobs) ? jobs : size_t(kMostJobs);
    // One file at a time, every stage runs on this thread: rows can go from the decoder through
    // the plug-in to the encoder as they come. Side by side, each worker's decoding and encoding
    // go on while the plug-in works on another file, which keeps a batch fastest.
    int oneAtATime = jobs <= 1 || files.size() <= 1;
    ApplyJob job = {
        &plugin,          "",        encoder, line.keepOrientation, line.quiet, line.noClobber,
        line.memoryLimit, oneAtATime};
    std::string directory;
    if (!PrepareRunDirectory(line, console, runSettings, &directory))
        return kExitFailure;
    HostStatus named = PluginDirectoryText(directory, &job.directory);
    if (!StatusIsDone(named)) {
        ReportError(console, "", named.reason);
        return kExitFailure;
    }
    std::vector<FileTask> tasks(files.size());
    for (size_t at = 0; at < tasks.size(); ++at) {
        FileTask& task = tasks[at];
        task.input = files[at].input;
        task.output = files[at].output;
        task.outputFolder = files[at].outputFolder;
        task.fromFolder = files[at].fromFolder;
        task.planned = files[at].status;
        task.skipped = 0;
        task.console = console;
        task.console.heldOut = &task.heldOut;
        task.console.heldErr = &task.heldErr;
        task.failed = 0;
        task.writtenReady = 0;
        task.streamed = 0;
        task.stream.decoder = nullptr;
        task.stream.encoder = nullptr;
    }
    BatchStages stages;
    stages.prepare = [&](size_t at) { return RunFileStage(ReadInput, job, &tasks[at]); };
    stages.filter = [&](size_t at) { return RunFileStage(FilterInput, job, &tasks[at]); };
    stages.finish = [&](size_t at) { RunFileStage(EncodeOutput, job, &tasks[at]); };
    stages.report = [&](size_t at) {
        if (!tasks[at].failed && tasks[at].writtenReady)
            RunFileStage(PlaceOutput, job, &tasks[at]);
        ReportFile(console, &tasks[at]);
    };
    RunBatch(tasks.size(), jobs, stages);
    int failures = 0;
    for (const FileTask& task : tasks)
        failures += task.failed;
    return failures == 0 ? kExitSuccess : kExitFailure;
}
} // namespace

int RunApply(const CommandLine& line, const HostConsole& console) {
    // A line read by ParseCommandLine comes planned; one made otherwise is planned here.
    std::vector<ApplyFile> planned;
    if (line.files.empty()) {
        HostStatus plan = PlanApplyFiles(line, ProgramExpandsPatterns(), &planned);
        if (!StatusIsDone(plan)) {
            ReportError(console, "", plan.reason);
            return kExitUsage;
        }
    }
    const std::vector<ApplyFile>& files = line.files.empty() ? planned : line.files;
    Plugin plugin;
    if (!LoadPluginOrReport(line, console, &plugin))
        return kExitFailure;
    RunSettings runSettings;
    int status = ApplyWithPlugin(line, files, console, plugin, &runSettings);
    RemoveRunSettings(&runSettings);
    UnloadPlugin(&plugin);
    return status;
}
