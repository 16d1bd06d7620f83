// The codecs' row decoders and encoders made of their own functions, and their loads and saves made
// of those, so that a streamed run and a whole-file load or save give the same bytes and reasons.
#pragma once

#include "codecs/ImageCodec.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

// A codec's load made of its row decoder: started, the image's pixels obtained, every row, the
// end. Its results are those of the row functions, so a streamed run and the load agree.
int LoadThroughRows(const ImageRowCodec& rows, const uint8_t* bytes, size_t size,
                    DecodedImage* decoded, std::string* reason);

// A codec's save made of its row encoder, into the file; the file is left empty on failure.
int SaveThroughRows(const ImageRowCodec& rows, const HostImage& image,
                    const ImageMetadata& metadata, const EncoderSettings& settings,
                    std::vector<uint8_t>* file, std::vector<std::string>* notes,
                    std::string* reason);

// A codec's own state behind the row interface's opaque handle (RowDecoder or RowEncoder):
// Close(state) lets go of what the state holds besides its members.
template <typename State, typename Handle, auto Close> struct RowStateBehind {
    static State* StateOf(Handle* handle) {
        return reinterpret_cast<State*>(handle);
    }

    // A new state to start; null with "out of memory" when it cannot be made.
    static State* MakeState(std::string* reason) {
        auto* state = new (std::nothrow) State();
        if (state == nullptr)
            *reason = "out of memory";
        return state;
    }

    static void FreeState(State* state) {
        Close(state);
        delete state;
    }

    // What starting gave: 1 with the state handed out as *handle, else the state freed.
    static int KeepStarted(State* state, int started, Handle** handle) {
        if (started != 1) {
            FreeState(state);
            return started;
        }
        *handle = reinterpret_cast<Handle*>(state);
        return 1;
    }
};

// A row decoder made of a codec's functions on its own state: Open(state, bytes, size, decoded,
// reason) gives 1, 0 or kLoadWhole as startDecoding does; DecodeRow and Finish take the state as
// decodeRow and finishDecoding take the decoder; Close as for RowStateBehind. The state is made
// before Open and freed when Open does not give 1, and by End.
template <typename Decoding, auto Open, auto DecodeRow, auto Finish, auto Close>
struct RowDecoderOf : RowStateBehind<Decoding, RowDecoder, Close> {
    using Behind = RowStateBehind<Decoding, RowDecoder, Close>;

    static int Start(const uint8_t* bytes, size_t size, DecodedImage* decoded, RowDecoder** decoder,
                     std::string* reason) {
        Decoding* state = Behind::MakeState(reason);
        if (state == nullptr)
            return 0;
        return Behind::KeepStarted(state, Open(state, bytes, size, decoded, reason), decoder);
    }

    static int Row(RowDecoder* decoder, uint8_t* row, std::string* reason) {
        return DecodeRow(Behind::StateOf(decoder), row, reason);
    }

    static int FinishRows(RowDecoder* decoder, std::string* reason) {
        return Finish(Behind::StateOf(decoder), reason);
    }

    static void End(RowDecoder* decoder) {
        Behind::FreeState(Behind::StateOf(decoder));
    }
};

// A row encoder made the same way: Open(state, shape, metadata, settings, sink, notes, reason)
// gives 1 or 0 as startEncoding does; EncodeRow, Finish and Close as for RowDecoderOf.
template <typename Encoding, auto Open, auto EncodeRow, auto Finish, auto Close>
struct RowEncoderOf : RowStateBehind<Encoding, RowEncoder, Close> {
    using Behind = RowStateBehind<Encoding, RowEncoder, Close>;

    static int Start(const HostImage& shape, const ImageMetadata& metadata,
                     const EncoderSettings& settings, EncodedSink sink,
                     std::vector<std::string>* notes, RowEncoder** encoder, std::string* reason) {
        Encoding* state = Behind::MakeState(reason);
        if (state == nullptr)
            return 0;
        return Behind::KeepStarted(
            state, Open(state, shape, metadata, settings, sink, notes, reason), encoder);
    }

    static int Row(RowEncoder* encoder, const uint8_t* row, std::string* reason) {
        return EncodeRow(Behind::StateOf(encoder), row, reason);
    }

    static int FinishRows(RowEncoder* encoder, std::string* reason) {
        return Finish(Behind::StateOf(encoder), reason);
    }

    static void End(RowEncoder* encoder) {
        Behind::FreeState(Behind::StateOf(encoder));
    }
};

// For a state with nothing to check after its last row.
template <typename State> int FinishNothing(State*, std::string*) {
    return 1;
}

// For a state whose members let go of all it holds.
template <typename State> void CloseNothing(State*) {}

// The row codec of a decoder and an encoder made by RowDecoderOf and RowEncoderOf.
template <typename Decoder, typename Encoder> constexpr ImageRowCodec RowCodecOf() {
    return ImageRowCodec{Decoder::Start, Decoder::Row, Decoder::FinishRows, Decoder::End,
                         Encoder::Start, Encoder::Row, Encoder::FinishRows, Encoder::End};
}
