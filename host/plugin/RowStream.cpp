// A streamed run's rows between the decoder, the plug-in and the encoder.
#include "plugin/RowStream.h"

#include "system/HostMemory.h"

#include <new>

void StartRowStream(RowStream* stream, const ImageRowCodec* reader, RowDecoder* decoder,
                    const HostImage& shape) {
    stream->reader = reader;
    stream->decoder = decoder;
    stream->writer = nullptr;
    stream->encoder = nullptr;
    stream->width = shape.width;
    stream->height = shape.height;
    stream->channels = shape.channels;
    stream->rowsDecoded = 0;
    stream->rowsEncoded = 0;
    stream->furthestRow = -1;
    stream->held.clear();
    stream->spare.clear();
    stream->decodeFailed = 0;
    stream->decodeReason.clear();
    stream->encodeFailed = 0;
    stream->encodeReason.clear();
}

void AttachRowEncoder(RowStream* stream, const ImageRowCodec* writer, RowEncoder* encoder) {
    stream->writer = writer;
    stream->encoder = encoder;
}

void FailRowEncoding(RowStream* stream, const std::string& reason) {
    if (stream->encodeFailed)
        return;
    stream->encodeFailed = 1;
    stream->encodeReason = reason;
}

namespace {
size_t RowBytes(const RowStream& stream) {
    return size_t(stream.width) * size_t(stream.channels);
}

// Keeps a row's buffer for the next row; without memory to keep it, it is let go.
void GiveBack(RowStream* stream, std::vector<uint8_t>* row) {
    try {
        stream->spare.push_back(std::move(*row));
    } catch (const std::bad_alloc&) {
        std::vector<uint8_t>().swap(*row);
    }
}

// Decodes the next row into a buffer of its own at the end of the held rows.
int DecodeNextRow(RowStream* stream) {
    std::vector<uint8_t> row;
    if (!stream->spare.empty()) {
        row.swap(stream->spare.back());
        stream->spare.pop_back();
    } else if (!ResizeBytes(&row, RowBytes(*stream))) {
        stream->decodeFailed = 1;
        stream->decodeReason = "out of memory";
        return 0;
    }
    HostStatus decoded = stream->reader->decodeRow(stream->decoder, row.data());
    if (!StatusIsDone(decoded)) {
        stream->decodeFailed = 1;
        stream->decodeReason = decoded.reason;
        return 0;
    }
    // The row calls come from the plug-in, which no exception may cross.
    try {
        stream->held.push_back(std::move(row));
    } catch (const std::bad_alloc&) {
        stream->decodeFailed = 1;
        stream->decodeReason = "out of memory";
        return 0;
    }
    stream->rowsDecoded += 1;
    return 1;
}

// Hands the first held row to the encoder (unless the encoding has failed) and lets it go.
void EncodeFirstHeldRow(RowStream* stream) {
    if (!stream->encodeFailed && stream->encoder != nullptr) {
        HostStatus encoded =
            stream->writer->encodeRow(stream->encoder, stream->held.front().data());
        if (!StatusIsDone(encoded))
            FailRowEncoding(stream, encoded.reason);
    }
    GiveBack(stream, &stream->held.front());
    stream->held.pop_front();
    stream->rowsEncoded += 1;
}
} // namespace

uint8_t* HeldRow(RowStream* stream, int32_t row) {
    if (row < stream->rowsEncoded)
        return nullptr;
    while (stream->rowsDecoded <= row)
        if (stream->decodeFailed || !DecodeNextRow(stream))
            return nullptr;
    return stream->held[size_t(row - stream->rowsEncoded)].data();
}

void PassRowsBefore(RowStream* stream, int32_t row, const std::vector<uint8_t>& stored) {
    if (row > stream->furthestRow)
        stream->furthestRow = row;
    while (stream->rowsEncoded < stream->furthestRow && stream->rowsEncoded < stream->rowsDecoded &&
           stored[size_t(stream->rowsEncoded)])
        EncodeFirstHeldRow(stream);
}

void FinishRowStream(RowStream* stream, int complete, const std::vector<uint8_t>& stored) {
    if (complete) {
        while (stream->rowsEncoded < stream->rowsDecoded && stored[size_t(stream->rowsEncoded)])
            EncodeFirstHeldRow(stream);
    }
    // The rest of the file, for its verdict alone, through one buffer.
    while (!stream->decodeFailed && stream->rowsDecoded < stream->height) {
        if (!DecodeNextRow(stream))
            break;
        if (!complete) {
            GiveBack(stream, &stream->held.back());
            stream->held.pop_back();
        }
    }
    if (!stream->decodeFailed) {
        HostStatus finished = stream->reader->finishDecoding(stream->decoder);
        if (!StatusIsDone(finished)) {
            stream->decodeFailed = 1;
            stream->decodeReason = finished.reason;
        }
    }
    if (complete && !stream->decodeFailed && !stream->encodeFailed && stream->encoder != nullptr) {
        HostStatus finished = stream->writer->finishEncoding(stream->encoder);
        if (!StatusIsDone(finished))
            FailRowEncoding(stream, finished.reason);
    }
}

void EndRowStream(RowStream* stream) {
    if (stream->decoder != nullptr)
        stream->reader->endDecoding(stream->decoder);
    stream->decoder = nullptr;
    if (stream->encoder != nullptr)
        stream->writer->endEncoding(stream->encoder);
    stream->encoder = nullptr;
    stream->held.clear();
    stream->spare.clear();
}
