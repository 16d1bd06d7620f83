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

// A row decoder made of a codec's functions on its own state: Open(state, bytes, size, decoded,
// reason) gives 1, 0 or kLoadWhole as startDecoding does; DecodeRow and Finish take the state as
// decodeRow and finishDecoding take the decoder; Close(state) lets go of what the state holds
// besides its members. The state is made before Open ("out of memory" when it cannot be), closed
// and freed when Open does not give 1, and by End.
template <typename Decoding, auto Open, auto DecodeRow, auto Finish, auto Close>
struct RowDecoderOf {
    static Decoding* StateOf(RowDecoder* decoder) {
        return reinterpret_cast<Decoding*>(decoder);
    }

    static int Start(const uint8_t* bytes, size_t size, DecodedImage* decoded, RowDecoder** decoder,
                     std::string* reason) {
        auto* state = new (std::nothrow) Decoding();
        if (state == nullptr) {
            *reason = "out of memory";
            return 0;
        }
        int started = Open(state, bytes, size, decoded, reason);
        if (started != 1) {
            Close(state);
            delete state;
            return started;
        }
        *decoder = reinterpret_cast<RowDecoder*>(state);
        return 1;
    }

    static int Row(RowDecoder* decoder, uint8_t* row, std::string* reason) {
        return DecodeRow(StateOf(decoder), row, reason);
    }

    static int FinishRows(RowDecoder* decoder, std::string* reason) {
        return Finish(StateOf(decoder), reason);
    }

    static void End(RowDecoder* decoder) {
        Decoding* state = StateOf(decoder);
        Close(state);
        delete state;
    }
};

// A row encoder made the same way: Open(state, shape, metadata, settings, sink, notes, reason)
// gives 1 or 0 as startEncoding does; EncodeRow, Finish and Close as for RowDecoderOf.
template <typename Encoding, auto Open, auto EncodeRow, auto Finish, auto Close>
struct RowEncoderOf {
    static Encoding* StateOf(RowEncoder* encoder) {
        return reinterpret_cast<Encoding*>(encoder);
    }

    static int Start(const HostImage& shape, const ImageMetadata& metadata,
                     const EncoderSettings& settings, EncodedSink sink,
                     std::vector<std::string>* notes, RowEncoder** encoder, std::string* reason) {
        auto* state = new (std::nothrow) Encoding();
        if (state == nullptr) {
            *reason = "out of memory";
            return 0;
        }
        if (!Open(state, shape, metadata, settings, sink, notes, reason)) {
            Close(state);
            delete state;
            return 0;
        }
        *encoder = reinterpret_cast<RowEncoder*>(state);
        return 1;
    }

    static int Row(RowEncoder* encoder, const uint8_t* row, std::string* reason) {
        return EncodeRow(StateOf(encoder), row, reason);
    }

    static int FinishRows(RowEncoder* encoder, std::string* reason) {
        return Finish(StateOf(encoder), reason);
    }

    static void End(RowEncoder* encoder) {
        Encoding* state = StateOf(encoder);
        Close(state);
        delete state;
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
