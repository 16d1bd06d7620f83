// The codecs' row decoders and encoders made of their own functions, and their loads and saves made
// of those, so that a streamed run and a whole-file load or save give the same bytes and reasons.
#pragma once

#include "codecs/ImageCodec.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

// A codec's load made of its row decoder, for a codec whose decoder leaves no file to be loaded
// whole: started, the image's pixels obtained, every row, the end. Its status is that of the row
// functions, so a streamed run and the load agree.
HostStatus LoadThroughRows(const ImageRowCodec& rows, const uint8_t* bytes, size_t size,
                           DecodedImage* decoded);

// A codec's save made of its row encoder, into the file; the file is left empty on failure.
HostStatus SaveThroughRows(const ImageRowCodec& rows, const HostImage& image,
                           const ImageMetadata& metadata, const EncoderSettings& settings,
                           std::vector<uint8_t>* file, std::vector<std::string>* notes);

// A codec's own state behind the row interface's opaque handle (RowDecoder or RowEncoder):
// Close(state) lets go of what the state holds besides its members.
template <typename State, typename Handle, auto Close> struct RowStateBehind {
    static State* StateOf(Handle* handle) {
        return reinterpret_cast<State*>(handle);
    }

    // A new state to start; null when it cannot be made (out of memory).
    static State* MakeState() {
        return new (std::nothrow) State();
    }

    static void FreeState(State* state) {
        Close(state);
        delete state;
    }

    // What starting gave: the state handed out as *handle when it is to be used, else freed.
    static HostStatus KeepStarted(State* state, HostStatus started, int used, Handle** handle) {
        if (!StatusIsDone(started) || !used) {
            FreeState(state);
            return started;
        }
        *handle = reinterpret_cast<Handle*>(state);
        return started;
    }
};

// A row decoder made of a codec's functions on its own state: Open(state, bytes, size, decoded,
// loadWhole) gives startDecoding's status, with *loadWhole set to 1 (from 0) when this file must
// be loaded whole; DecodeRow and Finish take the state as decodeRow and finishDecoding take the
// decoder; Close as for RowStateBehind. The state is made before Open and freed when Open fails
// or leaves the file to be loaded whole, and by End.
template <typename Decoding, auto Open, auto DecodeRow, auto Finish, auto Close>
struct RowDecoderOf : RowStateBehind<Decoding, RowDecoder, Close> {
    using Behind = RowStateBehind<Decoding, RowDecoder, Close>;

    static HostStatus Start(const uint8_t* bytes, size_t size, DecodedImage* decoded,
                            RowDecoder** decoder) {
        *decoder = nullptr;
        Decoding* state = Behind::MakeState();
        if (state == nullptr)
            return OutOfMemoryStatus();
        int loadWhole = 0;
        HostStatus started = Open(state, bytes, size, decoded, &loadWhole);
        return Behind::KeepStarted(state, std::move(started), !loadWhole, decoder);
    }

    static HostStatus Row(RowDecoder* decoder, uint8_t* row) {
        return DecodeRow(Behind::StateOf(decoder), row);
    }

    static HostStatus FinishRows(RowDecoder* decoder) {
        return Finish(Behind::StateOf(decoder));
    }

    static void End(RowDecoder* decoder) {
        Behind::FreeState(Behind::StateOf(decoder));
    }
};

// A row encoder made the same way: Open(state, shape, metadata, settings, sink, notes) gives
// startEncoding's status; EncodeRow, Finish and Close as for RowDecoderOf.
template <typename Encoding, auto Open, auto EncodeRow, auto Finish, auto Close>
struct RowEncoderOf : RowStateBehind<Encoding, RowEncoder, Close> {
    using Behind = RowStateBehind<Encoding, RowEncoder, Close>;

    static HostStatus Start(const HostImage& shape, const ImageMetadata& metadata,
                            const EncoderSettings& settings, EncodedSink sink,
                            std::vector<std::string>* notes, RowEncoder** encoder) {
        Encoding* state = Behind::MakeState();
        if (state == nullptr)
            return OutOfMemoryStatus();
        HostStatus started = Open(state, shape, metadata, settings, sink, notes);
        return Behind::KeepStarted(state, std::move(started), 1, encoder);
    }

    static HostStatus Row(RowEncoder* encoder, const uint8_t* row) {
        return EncodeRow(Behind::StateOf(encoder), row);
    }

    static HostStatus FinishRows(RowEncoder* encoder) {
        return Finish(Behind::StateOf(encoder));
    }

    static void End(RowEncoder* encoder) {
        Behind::FreeState(Behind::StateOf(encoder));
    }
};

// For a state with nothing to check after its last row.
template <typename State> HostStatus FinishNothing(State*) {
    return DoneStatus();
}

// For a state whose members let go of all it holds.
template <typename State> void CloseNothing(State*) {}

// The row codec of a decoder and an encoder made by RowDecoderOf and RowEncoderOf.
template <typename Decoder, typename Encoder> constexpr ImageRowCodec RowCodecOf() {
    return ImageRowCodec{Decoder::Start, Decoder::Row, Decoder::FinishRows, Decoder::End,
                         Encoder::Start, Encoder::Row, Encoder::FinishRows, Encoder::End};
}
