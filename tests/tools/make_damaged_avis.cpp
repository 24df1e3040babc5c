// Writes small AVI files, whole and damaged, into a folder: the files tessmark-stamp is run on under Wine, and
// the fuzz corpus.
//
//   make_damaged_avis FOLDER [FFMPEG.avi FRAMES]
//
// FOLDER gets rgb24.avi and yuy2.avi as AviWriter writes them and rgb24_<damage>.avi for each kind of damage;
// with a file from ffmpeg (idx1 only) and its frame count also ffmpeg_<damage>.avi.
#include "damaged_avi.h"

#include "tools/stamp/avi_layout.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: make_damaged_avis FOLDER [FFMPEG.avi FRAMES]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    constexpr int kFrames = 16;
    const AviBytesVector rgb24 = SmallAvi({16, 8, 0, 24, 400000}, kFrames, folder / "scratch.avi");
    const AviBytesVector yuy2 = SmallAvi({16, 8, FourCC("YUY2"), 16, 400000}, kFrames, folder / "scratch.avi");
    if (rgb24.empty() || yuy2.empty()) {
        std::fprintf(stderr, "make_damaged_avis: cannot write into %s\n", argv[1]);
        return 1;
    }
    WriteBytes(folder / "rgb24.avi", rgb24);
    WriteBytes(folder / "yuy2.avi", yuy2);
    for (const DamagedAvi& damaged : DamagedAvis(rgb24, kFrames)) {
        WriteBytes(folder / ("rgb24_" + damaged.name + ".avi"), damaged.bytes);
    }
    if (argc == 4) {
        const AviBytesVector ffmpeg = ReadBytes(argv[2]);
        for (const DamagedAvi& damaged : DamagedAvis(ffmpeg, std::atoi(argv[3]))) {
            WriteBytes(folder / ("ffmpeg_" + damaged.name + ".avi"), damaged.bytes);
        }
    }
    return 0;
}
