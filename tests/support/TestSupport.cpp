// The shared test support: host, folders, files and the reference formulas.
#include "support/TestSupport.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {
// The row functions take no context argument, so they reach the current host through this pointer.
// It does not own the host, which must outlive every call made through it.
InMemoryHost* g_activeHost = nullptr;
// The plug-in may work on other threads inside a call, but the host's functions are called on
// the host's thread only.
thread_local int t_onHostThread = 0;

// `last` is inclusive, so a full row of width 9 is 0 to 8. Requiring first <= last keeps the
// copied length at one pixel or more.
int RowCallInRange(const TestImage& image, int32_t row, int32_t first, int32_t last) {
    return row >= 0 && row < image.height && first >= 0 && last < image.width && first <= last;
}

void LogRowCall(char kind, int32_t row, int32_t first, int32_t last, const uint8_t* buffer,
                int32_t mode) {
    // Both row functions log before they check the range, so refused calls appear in the list as
    // well.
    g_activeHost->calls.push_back(RowCall{kind, row, first, last, buffer, mode, t_onHostThread});
}
} // namespace

TestImage MakeRandomImage(int32_t width, int32_t height, std::mt19937& random) {
    TestImage image;
    image.width = width;
    image.height = height;
    image.bytes.resize(size_t(width) * height * 3);
    for (uint8_t& byte : image.bytes)
        byte = static_cast<uint8_t>(random() & 0xFF);
    return image;
}

// The three channels run over 1 to 54, 100 to 153 and 250 down to 197, so all 162 bytes differ.
// With unequal sides as well, a swapped channel, a mirrored row or exchanged dimensions changes
// the result.
TestImage MakeAsymmetricFixture() {
    TestImage image;
    image.width = 9;
    image.height = 6;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            image.bytes.insert(image.bytes.end(), {uint8_t(1 + x + 9 * y), uint8_t(100 + x + 9 * y),
                                                   uint8_t(250 - x - 9 * y)});
    return image;
}

int RowCallsFollowTheContract(const std::vector<RowCall>& calls, int32_t width, int32_t height,
                              std::string* fault) {
    // The count is checked first because the loop below indexes two entries per row without
    // further tests.
    if (calls.size() != 2 * size_t(height)) {
        *fault =
            std::to_string(calls.size()) + " row calls for " + std::to_string(height) + " rows";
        return 0;
    }
    for (int32_t row = 0; row < height; ++row) {
        // Calls must alternate in row order: for two rows the list is fetch 0, store 0, fetch 1,
        // store 1.
        const RowCall& get = calls[2 * size_t(row)];
        const RowCall& put = calls[2 * size_t(row) + 1];
        // Stays null while the row is in order; the chain keeps the first broken rule only. In the
        // buffer rule, a width of 9 puts the source 27 bytes after the result.
        const char* wrong = nullptr;
        if (get.kind != 'g' || put.kind != 'p')
            wrong = "not a fetch then a store";
        else if (get.row != row || put.row != row)
            wrong = "another row";
        else if (get.first != 0 || put.first != 0 || get.last != width - 1 || put.last != width - 1)
            wrong = "not the whole row";
        else if (get.mode != kFilterRowMode || put.mode != kFilterRowMode)
            wrong = "a mode other than -1";
        else if (get.buffer != put.buffer + 3 * int64_t{width})
            wrong = "the source not in the second half of the result's buffer";
        else if (!get.onHostThread || !put.onHostThread)
            wrong = "called on another thread than the host's";
        if (wrong != nullptr) {
            *fault = "row " + std::to_string(row) + ": " + wrong;
            return 0;
        }
    }
    return 1;
}

// Must run before any row call, on the thread that will call the filter. It copies the image but
// keeps a pointer to `host`, and starting another host replaces the active one.
void StartInMemoryHost(InMemoryHost& host, const TestImage& image) {
    host.source = image;
    host.output = image;
    // The output keeps the source's size, so stores are range-checked against the same bounds, but
    // starts at zero so that rows never stored do not pass for copied ones.
    std::fill(host.output.bytes.begin(), host.output.bytes.end(), 0);
    host.calls.clear();
    host.getRow = HostGetRow;
    host.putRow = HostPutRow;
    g_activeHost = &host;
    // The flag is thread-local and starts at 0 on other threads, so a row call made from a worker
    // is logged as off the host's thread.
    t_onHostThread = 1;
}

InMemoryHost* ActiveHost() {
    return g_activeHost;
}

int32_t HostGetRow(int32_t row, int32_t first, int32_t last, uint8_t* buffer, int32_t mode) {
    LogRowCall('g', row, first, last, buffer, mode);
    const TestImage& image = g_activeHost->source;
    if (!RowCallInRange(image, row, first, last))
        return 0;
    // With width 9, row 2 and columns 3 to 5, the copy starts at byte (2 * 9 + 3) * 3 = 63 and
    // takes 9 bytes. A refused call returns 0 and leaves the buffer untouched.
    std::memcpy(buffer, &image.bytes[(size_t(row) * image.width + first) * 3],
                size_t(last - first + 1) * 3);
    return 1;
}

int32_t HostPutRow(int32_t row, int32_t first, int32_t last, uint8_t* buffer, int32_t mode) {
    LogRowCall('p', row, first, last, buffer, mode);
    TestImage& image = g_activeHost->output;
    if (!RowCallInRange(image, row, first, last))
        return 0;
    std::memcpy(&image.bytes[(size_t(row) * image.width + first) * 3], buffer,
                size_t(last - first + 1) * 3);
    return 1;
}

// Covers null pointers and also valid pointers to a null row function, which are separate cases
// for the filter. Returns 1 only if every call gave 0 and none fetched or stored a row, so a
// refusal that comes after work has begun also fails.
int NullArgumentsAreRefused(FilterProcFunction filter, InMemoryHost& host,
                            const std::string& directory) {
    TestImage image;
    image.width = 3;
    image.height = 3;
    image.bytes.assign(27, 77);
    StartInMemoryHost(host, image);
    FilterImageInfo info{3, 3};
    RowProc none = nullptr;
    const char* folder = directory.c_str();
    int32_t results[] = {
        filter(0, nullptr, &host.putRow, &host.getRow, folder),
        filter(0, &info, nullptr, &host.getRow, folder),
        filter(0, &info, &host.putRow, nullptr, folder),
        filter(0, &info, &none, &host.getRow, folder),
        filter(0, &info, &host.putRow, &none, folder),
        filter(0, &info, &host.putRow, &host.getRow, nullptr),
        filter(0, nullptr, nullptr, nullptr, nullptr),
    };
    for (int32_t result : results)
        if (result != 0)
            return 0;
    return host.calls.empty() ? 1 : 0;
}

TemporaryFolder::TemporaryFolder() {
    static std::atomic<int> counter{0};
    std::random_device seed;
    std::filesystem::path base = std::filesystem::temp_directory_path();
    // Repeats until a folder is really new. The counter tells apart the folders of one process,
    // the random number those of processes running side by side.
    for (;;) {
        // Of one length every time, so that a test's paths are as long in every run.
        char name[64];
        std::snprintf(name, sizeof name, "orbelune-test-%010u-%06d", unsigned(seed()),
                      counter++ % 1000000);
        std::filesystem::path candidate = base / name;
        // create_directory returns false for a folder that already exists, so a name in use leads
        // to another try and is never shared.
        if (std::filesystem::create_directory(candidate)) {
            directory = candidate.string();
            break;
        }
    }
    // The trailing separator lets a file name be appended to `directory` directly.
    directory += static_cast<char>(std::filesystem::path::preferred_separator);
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    // Owner rights are added back first, since a folder left without them could not be emptied.
    // Both calls take an error code so that nothing is thrown from the destructor.
    std::filesystem::permissions(directory, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(directory, ignored);
}

// Writes five 32-bit fields, 20 bytes in all, low byte first whatever the machine's own order. A
// radius of 24 becomes 18 00 00 00 in hex, and -1 becomes four FF bytes through the unsigned cast.
std::vector<uint8_t> EncodeSettings(const ReliefSettings& settings) {
    std::vector<uint8_t> bytes;
    for (int32_t field :
         {settings.radius, settings.reserved, settings.tone, settings.blur, settings.degree}) {
        uint32_t value = static_cast<uint32_t>(field);
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(value >> shift));
    }
    return bytes;
}

void WriteFileBytesAt(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> ReadFileBytesAt(const std::string& path) {
    // A file that cannot be opened gives an empty vector, the same as an empty file; FileExistsAt
    // tells the two apart.
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
}

bool FileExistsAt(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

ReliefSettings MakeRandomSettings(std::mt19937& random) {
    auto pick = [&](int32_t low, int32_t high) {
        return std::uniform_int_distribution<int32_t>(low, high)(random);
    };
    // Half of the draws come from the list of extremes, which a uniform draw over 32 bits would
    // hardly ever hit; the other half are any 32-bit value.
    auto anyValue = [&]() {
        static const int32_t extremes[] = {INT32_MIN, INT32_MAX, -1, 0, 46341, -46341, 1000000};
        if (pick(0, 1) == 0)
            return extremes[pick(0, 6)];
        return static_cast<int32_t>(random());
    };
    ReliefSettings settings;
    // Drawn once per record: four records in five keep radius, tone, blur and degree in their
    // ordinary ranges, and in the fifth each of them goes wild with an even chance.
    bool wild = pick(0, 4) == 0;
    settings.radius = wild && pick(0, 1) ? anyValue() : pick(1, 100);
    settings.reserved = static_cast<int32_t>(random());
    settings.tone = wild && pick(0, 1) ? anyValue() : pick(0, 100);
    // Even a wild blur ends at 12, because ReferenceReliefMap runs every pass it is asked for.
    settings.blur = wild && pick(0, 1) ? pick(-5, 12) : pick(0, 10);
    settings.degree = wild && pick(0, 1) ? anyValue() : pick(0, 359);
    return settings;
}

std::vector<ReliefSettings> DamagedSettingsCases() {
    // 46341 is where inner squared leaves 32 bits; a degree in the millions takes the shade far
    // past 240; a blur of INT32_MAX stops only because the passes settle.
    const int32_t extremes[] = {INT32_MIN, -5000000, -46341, -1, 46341, 5000000, INT32_MAX};
    std::vector<ReliefSettings> cases;
    // Damages one field at a time with the others at their defaults: 5 fields times 7 values give
    // 35 cases, and the three mixed ones below make 38.
    for (int field = 0; field < 5; ++field) {
        for (int32_t value : extremes) {
            ReliefSettings settings = kDefaultSettings;
            // The order here only has to reach every field. The pointers refer to this round's
            // copy, so damage does not carry over to the next case.
            int32_t* fields[] = {&settings.radius, &settings.reserved, &settings.tone,
                                 &settings.blur, &settings.degree};
            *fields[field] = value;
            cases.push_back(settings);
        }
    }
    cases.push_back({INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN});
    cases.push_back({INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX});
    cases.push_back({24, -1, INT32_MAX, INT32_MAX, 5000000});
    return cases;
}

void MakeRandomSize(std::mt19937& random, int32_t* width, int32_t* height) {
    auto side = [&]() {
        // Bands 0 to 13 (70 percent) give sides up to 64, 14 to 18 (25 percent) up to 200, and 19
        // up to 300. Each side draws its own band, so long thin maps occur, and a side can be as
        // small as 1.
        int32_t band = std::uniform_int_distribution<int32_t>(0, 19)(random);
        int32_t most = band < 14 ? 64 : band < 19 ? 200 : 300;
        return std::uniform_int_distribution<int32_t>(1, most)(random);
    };
    *width = side();
    *height = side();
}

namespace {
// The rim shade in its plainest form: atan2 of (row offset, column offset), scaled with 3.14159.
long long ReferenceShade(long long dx, long long dy, long long degree) {
    // With degree 0, offset (1, 0) gives t = 180, k = 0 and shade 0. Offset (0, 1) gives t just
    // over 270, k = 90 and shade 120. Offset (-1, 0) gives t just over 360, which wraps to just
    // over 0, so k = -180 and the shade is 240.
    double a = std::atan2(double(dy), double(dx));
    double t = a * 180.0 / 3.14159 + 180.0 - double(degree);
    // At most one turn is added or taken off. A degree far outside 0 to 359 therefore leaves t out
    // of range, and the shade below can grow well past 240.
    if (t < 0.0)
        t = t + 360.0;
    // The limit is 359, not 360: t = 359.5 becomes -0.5, which the cast truncates to 0, giving
    // shade 240.
    if (t > 359.0)
        t = t + -360.0;
    long long k = (long long)t - 180;
    long long magnitude = k < 0 ? -k : k;
    // For degrees in the ordinary range the value is at most 240 and the mask changes nothing;
    // beyond it only the low 8 bits are kept.
    return (magnitude * 240 / 180) & 0xFF;
}
} // namespace

std::vector<uint8_t> ReferenceReliefDrawing(int32_t width, int32_t height,
                                            const ReliefSettings& settings) {
    // Pixels off the rim stay at 128, the value that ReferenceBlend turns into an unchanged source
    // pixel.
    std::vector<uint8_t> gray(size_t(width) * height, 128);
    long long outer = (width < height ? width : height) / 2;
    long long cx = width / 2, cy = height / 2;
    // Computed in 64 bits so that an extreme radius cannot overflow here or when squared. A radius
    // above `outer` makes this negative, and the square then counts as a positive one: outer 3 and
    // radius 5 give -2, so pixels with d below 4 stay flat.
    long long inner = outer - (long long)settings.radius;
    for (long long r = 0; r < height; ++r) {
        for (long long x = 0; x < width; ++x) {
            long long dx = x - cx, dy = r - cy;
            long long d = dx * dx + dy * dy;
            // The outer edge is excluded and the inner edge included. A 9 x 6 map with radius 1
            // has outer 3 and inner 2, so the rim is where d runs from 4 to 8.
            if (d >= outer * outer)
                continue;
            if (d < inner * inner)
                continue;
            gray[size_t(r * width + x)] = uint8_t(ReferenceShade(dx, dy, settings.degree));
        }
    }
    return gray;
}

// The outermost rows and columns are read but never written, so a map with a side below 3 comes
// back unchanged.
void ReferenceSmoothPass(std::vector<uint8_t>& gray, int32_t width, int32_t height) {
    // Updating in place in raster order is the causal pass: the row above and the left
    // neighbour are read already smoothed.
    for (int32_t r = 1; r + 1 < height; ++r) {
        for (int32_t x = 1; x + 1 < width; ++x) {
            int sum = 0;
            for (int32_t i = r - 1; i <= r + 1; ++i)
                for (int32_t j = x - 1; j <= x + 1; ++j)
                    sum += gray[size_t(i) * width + j];
            // Adding 4 rounds to the nearest value. Nine pixels of 128 sum to 1152 and give 1156 /
            // 9 = 128, so flat areas stay flat; the largest sum, 2295, gives 255 and still fits
            // the byte.
            gray[size_t(r) * width + x] = uint8_t((sum + 4) / 9);
        }
    }
}

std::vector<uint8_t> ReferenceReliefMap(int32_t width, int32_t height,
                                        const ReliefSettings& settings) {
    std::vector<uint8_t> gray = ReferenceReliefDrawing(width, height, settings);
    // A blur of zero or less runs no pass and leaves the bare drawing.
    for (int32_t pass = 0; pass < settings.blur; ++pass)
        ReferenceSmoothPass(gray, width, height);
    return gray;
}

std::vector<uint8_t> ReferenceSettledReliefMap(int32_t width, int32_t height,
                                               const ReliefSettings& settings) {
    std::vector<uint8_t> gray = ReferenceReliefDrawing(width, height, settings);
    for (int32_t pass = 0; pass < settings.blur; ++pass) {
        std::vector<uint8_t> before = gray;
        ReferenceSmoothPass(gray, width, height);
        // A pass depends on nothing but the map, so once one changes nothing, all later ones would
        // change nothing either. Stopping here gives the same map as running all `blur` passes and
        // makes a blur of INT32_MAX practical.
        if (gray == before)
            break;
    }
    return gray;
}

// Runs every smoothing pass, so its time grows with the blur. For a huge blur, blend the map from
// ReferenceSettledReliefMap instead; the result is the same.
TestImage ReferenceFilter(const TestImage& source, const ReliefSettings& settings) {
    return ReferenceBlend(source, ReferenceReliefMap(source.width, source.height, settings),
                          settings.tone);
}

TestImage ReferenceBlend(const TestImage& source, const std::vector<uint8_t>& gray, int32_t tone) {
    TestImage output = source;
    for (size_t p = 0; p < gray.size(); ++p) {
        long long m = gray[p];
        long long distance = m > 128 ? m - 128 : 128 - m;
        // The weight grows with the distance from 128. For m = 240 and tone 50 the distance is 112
        // and e = 5600 / 128 = 43; a source byte of 100 then becomes (240 * 43 + 100 * 57) / 100 =
        // 160.
        long long e = distance * tone / 128;
        for (size_t k = 0; k < 3; ++k) {
            long long s = source.bytes[p * 3 + k];
            // A tone outside 0 to 100 can push the sum below 0 or above 255. The 64-bit arithmetic
            // holds it, and the mask keeps the low byte instead of clamping.
            output.bytes[p * 3 + k] = uint8_t(((m * e + s * (100 - e)) / 100) & 0xFF);
        }
    }
    return output;
}

std::vector<uint16_t> ReferenceBlend16(const std::vector<uint16_t>& source, int32_t channels,
                                       const std::vector<uint8_t>& gray, int32_t tone) {
    std::vector<uint16_t> output = source;
    // With three or more channels the first three are blended, otherwise only the first. The rest,
    // such as a fourth channel, keep the values copied from the source.
    size_t colours = channels >= 3 ? 3 : 1;
    for (size_t p = 0; p < gray.size(); ++p) {
        long long m = gray[p];
        long long distance = m > 128 ? m - 128 : 128 - m;
        long long e = distance * tone / 128;
        for (size_t k = 0; k < colours; ++k) {
            long long s = source[p * size_t(channels) + k];
            // The factor 257 stretches the 8-bit gray over the 16-bit range: 255 * 257 = 65535.
            // The weight e is the same as in ReferenceBlend.
            output[p * size_t(channels) + k] = uint16_t(((m * 257 * e + s * (100 - e)) / 100) & 0xFFFF);
        }
    }
    return output;
}

std::vector<uint8_t> ReadReliefGray(WorkBitmap* map) {
    int32_t width = map->biWidth, height = map->biHeight;
    std::vector<uint8_t> gray;
    std::vector<uint8_t> row(size_t(width) * 3 + 1);
    for (int32_t r = 0; r < height; ++r) {
        GetBitmapRow(map, r, 0, width - 1, row.data());
        for (int32_t x = 0; x < width; ++x) {
            // The map must be gray, with all three bytes of a pixel equal. One that differs makes
            // the whole result empty, which then fails a comparison with any map that has pixels.
            if (row[3 * x] != row[3 * x + 1] || row[3 * x] != row[3 * x + 2])
                return {};
            gray.push_back(row[3 * x]);
        }
    }
    return gray;
}
