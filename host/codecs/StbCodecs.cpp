// The stb implementations, built once, and the allocator they use.
#include "system/HostMemory.h"

#include <csetjmp>
#include <cstddef>
#include <cstring>

// Compiles the stb reader and writer with their allocations sent to the host: the reader's
// straight to host memory, the writer's through a tracking layer. Each writer block has links in
// front of its data and sits in a per-thread ring until it is released. Between
// BeginEncoderSession and EndEncoderSession, which must run on the same thread, a failed writer
// allocation jumps to the caller's escape point instead of returning null; EndEncoderSession then
// empties the ring. The macros must be set before the stb headers are included, or stb falls back
// to its own allocators.
void* ObtainEncoderMemory(size_t size);
void* ResizeEncoderMemory(void* block, size_t size);
void ReleaseEncoderMemory(void* block);

#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_MALLOC(size) ObtainHostMemory(size)
#define STBI_REALLOC(block, size) ResizeHostMemory(block, size)
#define STBI_FREE(block) ReleaseHostMemory(block)
#define STB_IMAGE_IMPLEMENTATION

#define STBI_WRITE_NO_STDIO
#define STBIW_MALLOC(size) ObtainEncoderMemory(size)
#define STBIW_REALLOC(block, size) ResizeEncoderMemory(block, size)
#define STBIW_FREE(block) ReleaseEncoderMemory(block)
#define STB_IMAGE_WRITE_IMPLEMENTATION

#include "codecs/StbCodecs.h"

namespace {
// Each encoder block carries a link in front of it, so a session can find and release every
// block left behind when an allocation fails in the middle of an encode.
struct EncoderBlock {
    EncoderBlock* previous;
    EncoderBlock* next;
    alignas(std::max_align_t) unsigned char data[1];
};
// The offset of data, not sizeof, is the header size. With 8-byte pointers and 16-byte alignment
// it is 16, so a request for 100 bytes takes 116.
constexpr size_t kBlockHeader = offsetof(EncoderBlock, data);

// Per thread, as files of a batch are encoded side by side.
thread_local EncoderBlock g_encoderBlocks = {&g_encoderBlocks, &g_encoderBlocks, {0}};
thread_local std::jmp_buf* g_encoderEscape = nullptr;

EncoderBlock* BlockOf(void* data) {
    return reinterpret_cast<EncoderBlock*>(static_cast<unsigned char*>(data) - kBlockHeader);
}

// Appends before the sentinel g_encoderBlocks, which points to itself when the ring is empty, so
// no null checks are needed.
void LinkBlock(EncoderBlock* block) {
    block->previous = g_encoderBlocks.previous;
    block->next = &g_encoderBlocks;
    g_encoderBlocks.previous->next = block;
    g_encoderBlocks.previous = block;
}

void UnlinkBlock(EncoderBlock* block) {
    block->previous->next = block->next;
    block->next->previous = block->previous;
}

[[noreturn]] void AbandonEncoder() {
    std::longjmp(*g_encoderEscape, 1);
}
} // namespace

void* ObtainEncoderMemory(size_t size) {
    auto* block = static_cast<EncoderBlock*>(ObtainHostMemory(kBlockHeader + size));
    if (block == nullptr) {
        if (g_encoderEscape != nullptr)
            AbandonEncoder();
        return nullptr;
    }
    LinkBlock(block);
    return block->data;
}

void* ResizeEncoderMemory(void* data, size_t size) {
    if (data == nullptr)
        return ObtainEncoderMemory(size);
    EncoderBlock* old = BlockOf(data);
    // Taken out first because resizing may move the block, which would leave its neighbours
    // pointing at the old address.
    UnlinkBlock(old);
    auto* block = static_cast<EncoderBlock*>(ResizeHostMemory(old, kBlockHeader + size));
    if (block == nullptr) {
        // The old block is expected to stay valid after a failed resize; it must be back in the
        // ring before the jump, so that the session's end releases it.
        LinkBlock(old);
        if (g_encoderEscape != nullptr)
            AbandonEncoder();
        return nullptr;
    }
    LinkBlock(block);
    return block->data;
}

void ReleaseEncoderMemory(void* data) {
    if (data == nullptr)
        return;
    EncoderBlock* block = BlockOf(data);
    UnlinkBlock(block);
    ReleaseHostMemory(block);
}

int ReadImageInfoAs(ImageFormat format, const stbi_io_callbacks* callbacks, void* user, int* width,
                    int* height, int* channels) {
    stbi__context context;
    stbi__start_callbacks(&context, const_cast<stbi_io_callbacks*>(callbacks), user);
    switch (format) {
    case kImageFormatPng:
        return stbi__png_info(&context, width, height, channels);
    case kImageFormatJpeg:
        return stbi__jpeg_info(&context, width, height, channels);
    case kImageFormatBmp:
        return stbi__bmp_info(&context, width, height, channels);
    case kImageFormatTga:
        return stbi__tga_info(&context, width, height, channels);
    default:
        return stbi__err("unknown image type", "");
    }
}

void BeginEncoderSession(std::jmp_buf* escape) {
    g_encoderEscape = escape;
}

void EndEncoderSession() {
    g_encoderEscape = nullptr;
    // UnlinkBlock makes next the following block, so each pass shortens the ring until only the
    // sentinel is left.
    while (g_encoderBlocks.next != &g_encoderBlocks) {
        EncoderBlock* block = g_encoderBlocks.next;
        UnlinkBlock(block);
        ReleaseHostMemory(block);
    }
}
