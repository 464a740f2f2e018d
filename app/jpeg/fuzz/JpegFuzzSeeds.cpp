// Seed corpus of the fuzz targets, written at build time: small pictures in every coding the
// decoder reads (baseline and extended sequential, progressive, arithmetic, restart intervals,
// lossless, JPEG-LS) and in the sample layouts of each.
//   JpegFuzzSeeds OUT_DIR [JPEGTRAN]
// writes OUT_DIR/decoder/*.bin (each file after the byte of output type, IDCT mode and scale that
// the decoder target reads first) and OUT_DIR/recode/*.jpg (the baseline pictures as they are).
// Without jpegtran the arithmetic seeds are left out.
#include <charls/charls.h>
#include <sys/stat.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/jpeg/JpegEncoder.h"
#include "app/jpeg/test/JpegTestUtil.h"

using namespace JpegTest;

namespace {

// One corpus picture before it is written out. Empty data marks a picture that could not be made;
// main passes over it instead of failing.
struct Seed {
    std::string name;
    std::vector<uint8_t> data;
    bool dct;  // also a seed of the re-coding target
};

// Codes a 4:2:0 picture with the project's own encoder. Chroma is w / 2 wide and (h + 1) / 2 high,
// so 48 x 33 gets 24 x 17 samples; w / 2 rounds down, and the widths main passes are even. A null
// handle or a result of 0 or less gives an empty vector.
std::vector<uint8_t> ownEncoder(int w, int h, uint32_t restart, uint32_t huffMode) {
    Picture pic = naturalPicture(w, h, 1, 3);
    std::vector<uint8_t> chroma(size_t(w / 2) * ((h + 1) / 2));
    // A ramp that stays within 96..159; the same plane serves as both chroma inputs.
    for (size_t i = 0; i < chroma.size(); ++i) chroma[i] = uint8_t(96 + (i * 7) % 64);
    jpegenc_param_t p{};
    p.y_stride = p.width = w;
    p.height = h;
    p.quality = 85;
    p.huff_mode = huffMode;
    p.restart_interval = restart;
    // This one value is both the capacity told to the encoder and the size of the vector behind
    // it, so the two must stay equal: 64 x 40 gives 14336 bytes.
    p.out_size = 4 * w * h + 4096;
    std::vector<uint8_t> out(size_t(p.out_size));
    jpegenc_init_huff_tables();
    jpegenc_handle_t* handle = Zorvan_jpeg_get_handle(&p, out.data());
    int n =
        handle ? Zorvan_jpeg_enc_frame(handle, pic.pixels.data(), chroma.data(), chroma.data()) : 0;
    Zorvan_jpeg_release_handle(handle);
    out.resize(n > 0 ? size_t(n) : 0);
    return out;
}

std::vector<uint8_t> turbo(int w, int h, int subsampling, int flags) {
    Picture pic = naturalPicture(w, h, subsampling == TJSAMP_GRAY ? 1 : 3, 5);
    tjhandle t = tjInitCompress();
    // Starting from a null pointer lets TurboJPEG allocate the output itself, which is why it is
    // copied out and then released with tjFree.
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    int r = tjCompress2(t, pic.pixels.data(), w, 0, h,
                        subsampling == TJSAMP_GRAY ? TJPF_GRAY : TJPF_RGB, &jpeg, &size,
                        subsampling, 80, flags);
    std::vector<uint8_t> out;
    if (r == 0) out.assign(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(t);
    return out;
}

// Codes a fixed 23 x 17 picture; near is the largest error allowed per sample, 0 being lossless.
// The pixels are interleaved, while CharLS takes a non-interleaved source plane by plane, so mode
// none suits one channel only.
std::vector<uint8_t> jpegLs(int channels, charls_interleave_mode mode, int near) {
    Picture pic = naturalPicture(23, 17, channels, 9);
    charls_jpegls_encoder* enc = charls_jpegls_encoder_create();
    charls_frame_info info{23, 17, 8, channels};
    std::vector<uint8_t> out(pic.pixels.size() * 2 + 1024);
    size_t n = 0;
    // The chain stops at the first call that fails, and the result is then empty.
    bool ok =
        charls_jpegls_encoder_set_frame_info(enc, &info) == charls::jpegls_errc::success &&
        charls_jpegls_encoder_set_interleave_mode(enc, mode) == charls::jpegls_errc::success &&
        charls_jpegls_encoder_set_near_lossless(enc, near) == charls::jpegls_errc::success &&
        charls_jpegls_encoder_set_destination_buffer(enc, out.data(), out.size()) ==
            charls::jpegls_errc::success &&
        charls_jpegls_encoder_encode_from_buffer(enc, pic.pixels.data(), pic.pixels.size(), 0) ==
            charls::jpegls_errc::success &&
        charls_jpegls_encoder_get_bytes_written(enc, &n) == charls::jpegls_errc::success;
    charls_jpegls_encoder_destroy(enc);
    out.resize(ok ? n : 0);
    return out;
}

// jpegtran's re-coding of a file (arithmetic coding, restart intervals); empty without jpegtran.
std::vector<uint8_t> jpegtran(const std::string& tool, const std::vector<uint8_t>& in,
                              const std::string& options) {
    if (tool.empty() || in.empty()) return {};
    TempDir dir;
    if (!writeFile(dir.path("in.jpg"), in)) return {};
    if (!run(tool + " " + options + " -outfile " + dir.path("out.jpg") + " " + dir.path("in.jpg")))
        return {};
    return readFile(dir.path("out.jpg"));
}

}  // namespace

// Returns 2 without an output directory, 1 when a file cannot be written or no decoder seed came
// out, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s OUT_DIR [JPEGTRAN]\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    const std::string tool = argc > 2 ? argv[2] : "";
    std::vector<Seed> seeds;
    seeds.push_back({"baseline420", ownEncoder(64, 40, 0, 0), true});
    seeds.push_back({"optimal420", ownEncoder(48, 33, 0, 1), true});
    seeds.push_back({"restart420", ownEncoder(64, 40, 3, 0), true});
    seeds.push_back({"baseline422", turbo(37, 29, TJSAMP_422, 0), true});
    seeds.push_back({"baseline444", turbo(21, 13, TJSAMP_444, 0), true});
    seeds.push_back({"baseline440", turbo(30, 23, TJSAMP_440, 0), true});
    seeds.push_back({"grey", turbo(19, 11, TJSAMP_GRAY, 0), true});
    seeds.push_back({"progressive420", turbo(45, 31, TJSAMP_420, TJFLAG_PROGRESSIVE), false});
    seeds.push_back({"progressivegrey", turbo(33, 17, TJSAMP_GRAY, TJFLAG_PROGRESSIVE), false});
    // Shared source of the four jpegtran seeds, which are all empty without the tool, restartrows
    // included.
    const std::vector<uint8_t> base = turbo(40, 24, TJSAMP_420, 0);
    // A plain number counts MCU rows and a B suffix counts MCUs. At 40 x 24 in 4:2:0 there are 2
    // rows of 3 MCUs, so "-restart 1" makes 2 intervals and "-restart 2B" makes 3.
    seeds.push_back({"restartrows", jpegtran(tool, base, "-restart 1"), true});
    seeds.push_back({"arithmetic", jpegtran(tool, base, "-arithmetic"), false});
    seeds.push_back({"arithmeticrestart", jpegtran(tool, base, "-arithmetic -restart 2B"), false});
    seeds.push_back(
        {"arithmeticprogressive", jpegtran(tool, base, "-arithmetic -progressive"), false});
    seeds.push_back({"losslessgrey", losslessJpeg(naturalPicture(17, 9, 1, 2), 1), false});
    seeds.push_back({"losslessrgb", losslessJpeg(naturalPicture(13, 7, 3, 2), 4), false});
    seeds.push_back({"jpeglsgrey", jpegLs(1, charls::interleave_mode::none, 0), false});
    seeds.push_back({"jpeglsrgb", jpegLs(3, charls::interleave_mode::line, 0), false});
    seeds.push_back({"jpeglsnear", jpegLs(1, charls::interleave_mode::none, 2), false});

    // the decoder target's first byte: IDCT mode (low 4 bits), output type (next 2), scale (top 2)
    const uint8_t modes[] = {0x01, 0x10, 0x22, 0x4D, 0xB1};
    // The results are not looked at: a directory may already exist, and one that is really missing
    // shows when writeFile fails.
    mkdir(out.c_str(), 0755);
    mkdir((out + "/decoder").c_str(), 0755);
    mkdir((out + "/recode").c_str(), 0755);
    int written = 0;
    for (const Seed& s : seeds) {
        if (s.data.empty()) continue;
        // Each picture is written once per selector byte. In the decoder target 0xB1 means IDCT
        // mode 1, type index 3 (output type 4) and scale index 2, which is size 2 for a file of
        // even length and size 6 for an odd one, since the length's low bit extends the index.
        for (uint8_t mode : modes) {
            std::vector<uint8_t> f(s.data.size() + 1);
            f[0] = mode;
            std::copy(s.data.begin(), s.data.end(), f.begin() + 1);
            char name[16];
            snprintf(name, sizeof(name), "_%02x.bin", mode);
            if (!writeFile(out + "/decoder/" + s.name + name, f)) return 1;
            ++written;
        }
        // No selector byte here: the re-coding target hands its input to the code from byte 0 as
        // the JPEG itself. These files are not counted in written.
        if (s.dct && !writeFile(out + "/recode/" + s.name + ".jpg", s.data)) return 1;
    }
    printf("%d decoder seeds in %s\n", written, out.c_str());
    return written > 0 ? 0 : 1;
}
