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
    stream->decoding = DoneStatus();
    stream->encoding = DoneStatus();
}

void AttachRowEncoder(RowStream* stream, const ImageRowCodec* writer, RowEncoder* encoder) {
    stream->writer = writer;
    stream->encoder = encoder;
}

void FailRowEncoding(RowStream* stream, const HostStatus& failure) {
    if (StatusIsDone(stream->encoding))
        stream->encoding = failure;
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
        stream->decoding = OutOfMemoryStatus();
        return 0;
    }
    std::string reason;
    if (!stream->reader->decodeRow(stream->decoder, row.data(), &reason)) {
        stream->decoding = FailedStatus(reason);
        return 0;
    }
    // The row calls come from the plug-in, which no exception may cross.
    try {
        stream->held.push_back(std::move(row));
    } catch (const std::bad_alloc&) {
        stream->decoding = OutOfMemoryStatus();
        return 0;
    }
    stream->rowsDecoded += 1;
    return 1;
}

// Hands the first held row to the encoder (unless the encoding has failed) and lets it go.
void EncodeFirstHeldRow(RowStream* stream) {
    std::string reason;
    if (StatusIsDone(stream->encoding) && stream->encoder != nullptr &&
        !stream->writer->encodeRow(stream->encoder, stream->held.front().data(), &reason))
        FailRowEncoding(stream, FailedStatus(reason));
    GiveBack(stream, &stream->held.front());
    stream->held.pop_front();
    stream->rowsEncoded += 1;
}
} // namespace

uint8_t* HeldRow(RowStream* stream, int32_t row) {
    if (row < stream->rowsEncoded)
        return nullptr;
    while (stream->rowsDecoded <= row)
        if (!StatusIsDone(stream->decoding) || !DecodeNextRow(stream))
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
    while (StatusIsDone(stream->decoding) && stream->rowsDecoded < stream->height) {
        if (!DecodeNextRow(stream))
            break;
        if (!complete) {
            GiveBack(stream, &stream->held.back());
            stream->held.pop_back();
        }
    }
    std::string decodeReason, encodeReason;
    if (StatusIsDone(stream->decoding) &&
        !stream->reader->finishDecoding(stream->decoder, &decodeReason))
        stream->decoding = FailedStatus(decodeReason);
    if (complete && StatusIsDone(stream->decoding) && StatusIsDone(stream->encoding) &&
        stream->encoder != nullptr &&
        !stream->writer->finishEncoding(stream->encoder, &encodeReason))
        FailRowEncoding(stream, FailedStatus(encodeReason));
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
