// The stb image codecs as the host builds them (PNG, JPEG, BMP and TGA only), with their memory
// taken from the host's allocator. The encoder cannot survive a failed allocation by itself, so
// it runs inside an encoder session that can abandon it and release everything it held.
#pragma once

#include "image/Image.h"

#include <csetjmp>

#include <stb_image.h>
#include <stb_image_write.h>

// stbi_info for one known format only. stbi_info tries every format and then reports "unknown
// image type", which hides why a file of a known format failed (a size too large, say).
int ReadImageInfoAs(ImageFormat format, const stbi_io_callbacks* callbacks, void* user, int* width,
                    int* height, int* channels);

// Starts an encoder session: from now on a failed encoder allocation jumps to `escape`.
void BeginEncoderSession(std::jmp_buf* escape);

// Ends the session and releases every block the encoder still holds (all of them after a jump).
void EndEncoderSession();
