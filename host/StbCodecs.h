// The stb image codecs as the host builds them (PNG, JPEG, BMP and TGA only), with their memory
// taken from the host's allocator. The encoder cannot survive a failed allocation by itself, so
// it runs inside an encoder session that can abandon it and release everything it held.
#pragma once

#include <csetjmp>

#include <stb_image.h>
#include <stb_image_write.h>

// Starts an encoder session: from now on a failed encoder allocation jumps to `escape`.
void BeginEncoderSession(std::jmp_buf* escape);

// Ends the session and releases every block the encoder still holds (all of them after a jump).
void EndEncoderSession();
