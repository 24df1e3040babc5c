// Small AVI files and the damage that users' files come with, made in memory: for the probe's tests, for the
// files tessmark-stamp is run on under Wine, and for the fuzz corpus.
#pragma once

#include "tools/stamp/avi_writer.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using AviBytesVector = std::vector<std::uint8_t>;

// A whole file as AviWriter writes it: OpenDML super index, ix00 and idx1, `frames` frames of a pattern.
AviBytesVector SmallAvi(const AviVideoFormat& format, int frames, const std::filesystem::path& scratch);

struct DamagedAvi {
    std::string name;
    AviBytesVector bytes;
};

// Each kind of damage the tool must notice, applied to `avi` (a file as SmallAvi makes it, or ffmpeg's, which
// has idx1 only): the kinds whose parts the file lacks are left out. `frames` is the number of frames in `avi`.
std::vector<DamagedAvi> DamagedAvis(const AviBytesVector& avi, int frames);

void WriteBytes(const std::filesystem::path& path, const AviBytesVector& bytes);
AviBytesVector ReadBytes(const std::filesystem::path& path);
