// The rows of one streamed run: decoded as the plug-in first names them, held while it works on
// them, and encoded once it has stored each and gone on past it, so that a few rows are held
// instead of the image. FilterRun's row functions drive it; the caller starts and ends it.
#pragma once

#include "codecs/ImageCodec.h"
#include "system/HostStatus.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct RowStream {
    const ImageRowCodec* reader;
    RowDecoder* decoder; // null once ended
    const ImageRowCodec* writer;
    RowEncoder* encoder; // null when it could not start, or once ended
    int32_t width;
    int32_t height;
    int32_t channels;
    int32_t rowsDecoded; // rows 0 ... rowsDecoded - 1 came from the decoder
    int32_t rowsEncoded; // rows 0 ... rowsEncoded - 1 went to the encoder
    int32_t furthestRow; // the furthest row the plug-in has named, -1 before its first call
    std::deque<std::vector<uint8_t>> held;   // rows rowsEncoded ... rowsDecoded - 1
    std::vector<std::vector<uint8_t>> spare; // row buffers given back, for the next rows
    HostStatus decoding; // failed from the first row or end the decoder could not give
    HostStatus encoding; // failed from the first the encoder could not take
};

// Takes over a started decoder; the encoder comes with AttachRowEncoder, or the encoding fails
// as FailRowEncoding says.
void StartRowStream(RowStream* stream, const ImageRowCodec* reader, RowDecoder* decoder,
                    const HostImage& shape);
void AttachRowEncoder(RowStream* stream, const ImageRowCodec* writer, RowEncoder* encoder);
void FailRowEncoding(RowStream* stream, const HostStatus& failure);

// Row `row` of the image as held (decoding up to it first), or null when the decoder failed
// before it or the row has gone to the encoder. A failed row allocation fails the decoding.
uint8_t* HeldRow(RowStream* stream, int32_t row);

// The plug-in has named `row`: the stored rows before it, from the first not yet encoded on,
// go to the encoder. `stored` has 1 for each row the plug-in has stored.
void PassRowsBefore(RowStream* stream, int32_t row, const std::vector<uint8_t>& stored);

// After the plug-in's run: the rows it stored and the decoder's end, then the encoder's, when
// `complete` (every row stored); otherwise the rest of the file is decoded all the same, so that
// a damaged file is called damaged whatever the plug-in did. Failures land in the stream.
void FinishRowStream(RowStream* stream, int complete, const std::vector<uint8_t>& stored);

// Ends the decoder and the encoder (on every path) and lets go of the rows.
void EndRowStream(RowStream* stream);
