#include "tools/stamp/avi_probe.h"

#include "tools/stamp/stamp_formats.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

constexpr std::uint32_t FourCC(const char (&text)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])) << 24;
}

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
// The header list is read whole; a larger one is not a file the tool can use anyway.
constexpr std::uint32_t kHeaderLimit = 16u << 20;

// Little-endian reads that fail past the end instead of reading beyond it.
class Reader {
public:
    explicit Reader(const std::vector<unsigned char>& data) : data_(data) {}
    bool U32(std::size_t at, std::uint32_t* value) const { return Read(at, value, 4); }
    bool U16(std::size_t at, std::uint16_t* value) const { return Read(at, value, 2); }
    bool I32(std::size_t at, std::int32_t* value) const { return Read(at, value, 4); }

private:
    bool Read(std::size_t at, void* value, std::size_t size) const {
        if (at > data_.size() || data_.size() - at < size) return false;
        std::memcpy(value, data_.data() + at, size);  // both builds are little-endian x86
        return true;
    }
    const std::vector<unsigned char>& data_;
};

// A stream list (LIST 'strl' from `begin` to `end`): its strh and strf chunks, when the stream is video.
bool ReadVideoStream(const Reader& reader, std::size_t begin, std::size_t end, AviProbe* probe) {
    bool video = false;
    bool format = false;
    for (std::size_t at = begin; at + 8 <= end;) {
        std::uint32_t id = 0;
        std::uint32_t size = 0;
        if (!reader.U32(at, &id) || !reader.U32(at + 4, &size)) return false;
        const std::size_t data = at + 8;
        std::uint32_t type = 0;
        if (id == FourCC("strh") && reader.U32(data, &type) && type == FourCC("vids")) {
            std::uint32_t scale = 0;
            std::uint32_t rate = 0;
            video = true;
            if (reader.U32(data + 20, &scale) && reader.U32(data + 24, &rate) && scale != 0) {
                probe->framesPerSecond = static_cast<double>(rate) / scale;
            }
        } else if (id == FourCC("strf") && size >= 20) {
            format = reader.I32(data + 4, &probe->width) && reader.I32(data + 8, &probe->height) &&
                     reader.U16(data + 14, &probe->bitCount) && reader.U32(data + 16, &probe->compression);
        }
        at = data + size + (size & 1);
    }
    return video && format;
}

std::string FormatName(std::uint32_t compression, std::uint16_t bitCount) {
    if (compression == kBiRgb) return "RGB" + std::to_string(bitCount);
    if (compression == kBiBitfields) return "RGB" + std::to_string(bitCount) + " bitfields";
    std::string name;
    for (int shift = 0; shift < 32; shift += 8) {
        const char c = static_cast<char>(compression >> shift);
        if (c < 0x20 || c > 0x7E) {
            char hex[16];
            std::snprintf(hex, sizeof(hex), "0x%08lX", static_cast<unsigned long>(compression));
            return hex;
        }
        name += c;
    }
    return name;
}

}  // namespace

bool AviProbe::Accepted() const { return result == Result::kVideo && IsStampFormat(compression, bitCount); }

std::string AviProbe::Describe() const {
    if (result == Result::kNotAvi) return "no AVI file";
    if (result == Result::kNoVideo) return "no video stream";
    char text[96];
    std::snprintf(text, sizeof(text), "%s %ldx%ld, %.3g fps", FormatName(compression, bitCount).c_str(),
                  static_cast<long>(width), static_cast<long>(height < 0 ? -height : height), framesPerSecond);
    return text;
}

bool ProbeAviFile(const std::filesystem::path& path, AviProbe* probe) {
    *probe = AviProbe{};
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // RIFF size 'AVI ', then LIST size 'hdrl' with the headers.
    std::vector<unsigned char> start(24);
    in.read(reinterpret_cast<char*>(start.data()), static_cast<std::streamsize>(start.size()));
    Reader head(start);
    std::uint32_t riff = 0, form = 0, list = 0, hdrlSize = 0, hdrl = 0;
    if (!in || !head.U32(0, &riff) || !head.U32(8, &form) || !head.U32(12, &list) || !head.U32(16, &hdrlSize) ||
        !head.U32(20, &hdrl) || riff != FourCC("RIFF") || form != FourCC("AVI ") || list != FourCC("LIST") ||
        hdrl != FourCC("hdrl") || hdrlSize < 4 || hdrlSize > kHeaderLimit) {
        return true;
    }
    std::vector<unsigned char> headers(hdrlSize - 4);
    in.read(reinterpret_cast<char*>(headers.data()), static_cast<std::streamsize>(headers.size()));
    headers.resize(static_cast<std::size_t>(in.gcount()));
    Reader reader(headers);
    probe->result = AviProbe::Result::kNoVideo;
    for (std::size_t at = 0; at + 12 <= headers.size();) {
        std::uint32_t id = 0, size = 0, type = 0;
        if (!reader.U32(at, &id) || !reader.U32(at + 4, &size) || !reader.U32(at + 8, &type)) break;
        const std::size_t end = std::min(headers.size(), at + 8 + static_cast<std::size_t>(size));
        if (id == FourCC("LIST") && type == FourCC("strl") && ReadVideoStream(reader, at + 12, end, probe)) {
            probe->result = AviProbe::Result::kVideo;
            break;
        }
        at += 8 + static_cast<std::size_t>(size) + (size & 1);
    }
    return true;
}
