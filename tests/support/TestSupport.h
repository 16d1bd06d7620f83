// Shared by every test: small images, an in-memory host whose row functions log their calls,
// a temporary settings folder, and the plain reference formulas the core is checked against.
#pragma once

#include "entry/FilterContract.h"
#include "support/WorkBitmap.h"
#include "settings/ReliefSettings.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// A host image: rows top-down, 3 bytes per pixel, no padding.
struct TestImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bytes;
};

TestImage MakeRandomImage(int32_t width, int32_t height, std::mt19937& random);

// The tiny asymmetric fixture: 9 x 6 pixels, pixel (x, y) = (1 + x + 9y, 100 + x + 9y,
// 250 - x - 9y), so the three channels differ everywhere and every pixel differs from every
// other: a flip, an off-by-one or a channel swap changes the result. The disc's centre (4, 3)
// lies below the image's middle.
TestImage MakeAsymmetricFixture();

// One logged row call.
struct RowCall {
    char kind; // 'g' for GetRowProc, 'p' for PutRowProc
    int32_t row;
    int32_t first;
    int32_t last;
    const uint8_t* buffer;
    int32_t mode;
    int onHostThread; // 1 when made on the thread that started the host
};

// The in-memory host. Its row functions copy exactly (last - first + 1) x 3 bytes, refuse any
// range outside the image, and log every call. One host is active at a time.
struct InMemoryHost {
    TestImage source;
    TestImage output;
    std::vector<RowCall> calls;
    RowProc getRow;
    RowProc putRow;
};

// Makes `host` the active host with `image` as its source; the output starts zero-filled.
void StartInMemoryHost(InMemoryHost& host, const TestImage& image);
InMemoryHost* ActiveHost();
int32_t HostGetRow(int32_t row, int32_t first, int32_t last, uint8_t* buffer, int32_t mode);
int32_t HostPutRow(int32_t row, int32_t first, int32_t last, uint8_t* buffer, int32_t mode);

// 1 when the logged calls of a run over a width x height image are what the contract orders:
// get(0), put(0), get(1), put(1), ..., each over pixels 0 ... width - 1 with mode -1, the source
// fetched into the second half of the buffer whose first half the result leaves from, all on
// the host's own thread. Else 0
// with the first call that is not, in `fault`.
int RowCallsFollowTheContract(const std::vector<RowCall>& calls, int32_t width, int32_t height,
                              std::string* fault);

// Calls `filter` (the core's FilterProc or one found in a module) with each argument a host could
// leave null in turn, on a 3 x 3 image of `host`: 1 when every call gave 0 and none called a row
// function.
int NullArgumentsAreRefused(FilterProcFunction filter, InMemoryHost& host,
                            const std::string& directory);

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
// `directory` ends in the platform's separator, ready for the settings file name.
struct TemporaryFolder {
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    std::string directory;
};

std::vector<uint8_t> EncodeSettings(const ReliefSettings& settings);
void WriteFileBytesAt(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFileBytesAt(const std::string& path);
bool FileExistsAt(const std::string& path);

// Random settings: mostly within the dialog's ranges, sometimes anywhere in 32 bits.
ReliefSettings MakeRandomSettings(std::mt19937& random);

// Settings a damaged file can hold: every field at each extreme (INT32_MIN, -5000000, -46341,
// -1, 46341, 5000000, INT32_MAX) with the others at their defaults, then all at once.
std::vector<ReliefSettings> DamagedSettingsCases();

// A random image size with each side in 1 ... 300: mostly small, some up to 200, a few up to
// 300, so that odd and even, landscape and portrait, thin and square all come up.
void MakeRandomSize(std::mt19937& random, int32_t* width, int32_t* height);

// The reference formulas, written plainly and apart from the core: the relief map as one gray
// byte per pixel, top-down; the smoothing as the causal in-place pass; the whole filter run.
std::vector<uint8_t> ReferenceReliefDrawing(int32_t width, int32_t height,
                                            const ReliefSettings& settings);
void ReferenceSmoothPass(std::vector<uint8_t>& gray, int32_t width, int32_t height);
std::vector<uint8_t> ReferenceReliefMap(int32_t width, int32_t height,
                                        const ReliefSettings& settings);
TestImage ReferenceFilter(const TestImage& source, const ReliefSettings& settings);

// The reference map with the passes cut short once one changes nothing. Each pass depends only
// on the map it finds, so every later pass would change nothing either: this is the map after
// all `blur` passes, for a blur far too large to run pass by pass.
std::vector<uint8_t> ReferenceSettledReliefMap(int32_t width, int32_t height,
                                               const ReliefSettings& settings);

// A map's gray values, one byte per pixel, top-down; empty when a pixel is not gray, which no
// comparison with a reference map passes.
std::vector<uint8_t> ReadReliefGray(WorkBitmap* map);

// The blend of a reference gray map (one byte per pixel, top-down) over the source image.
TestImage ReferenceBlend(const TestImage& source, const std::vector<uint8_t>& gray, int32_t tone);

// The same over 16-bit samples, `channels` per pixel (grey blended once, alpha passed through):
// (m x 257 x e + s x (100 - e)) / 100, the low 16 bits.
std::vector<uint16_t> ReferenceBlend16(const std::vector<uint16_t>& source, int32_t channels,
                                       const std::vector<uint8_t>& gray, int32_t tone);
