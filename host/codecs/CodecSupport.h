// The codecs' loads and saves made of their row decoders and encoders, so that a streamed run and
// a whole-file load or save give the same bytes and the same reasons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct DecodedImage;
struct HostImage;
struct ImageMetadata;
struct EncoderSettings;
struct ImageRowCodec;

// A codec's load made of its row decoder: started, the image's pixels obtained, every row, the
// end. Its results are those of the row functions, so a streamed run and the load agree.
int LoadThroughRows(const ImageRowCodec& rows, const uint8_t* bytes, size_t size,
                    DecodedImage* decoded, std::string* reason);

// A codec's save made of its row encoder, into the file; the file is left empty on failure.
int SaveThroughRows(const ImageRowCodec& rows, const HostImage& image,
                    const ImageMetadata& metadata, const EncoderSettings& settings,
                    std::vector<uint8_t>* file, std::vector<std::string>* notes,
                    std::string* reason);

