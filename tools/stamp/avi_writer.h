// Writes uncompressed video (RGB24 or YUY2 frames, exactly as a DirectShow sample holds them) into an AVI file.
//
// The first 1 GiB go into a plain AVI RIFF with its idx1 index, so any reader can play the file; past that the
// writer continues in OpenDML RIFF-AVIX extensions with per-segment ix00 indexes reached from an indx super index,
// the way long captures are stored. Frames are written as they come; Finish() patches the headers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

struct AviVideoFormat {
    std::int32_t width = 0;
    std::int32_t height = 0;     // as the frames lie: positive for bottom-up RGB24, as in a DIB
    std::uint32_t compression = 0;  // 0 for RGB (BI_RGB), or a FOURCC such as 'YUY2'
    std::uint16_t bitCount = 0;  // 24 for RGB24, 16 for YUY2
    std::int64_t frameDuration100ns = 0;  // the stream's time per frame
};

class AviWriter {
public:
    // Segments are cut before they would pass this size; tests lower it to reach the extension segments quickly.
    static constexpr std::uint64_t kSegmentLimit = 1u << 30;

    explicit AviWriter(std::uint64_t segmentLimit = kSegmentLimit);
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;
    // A writer destroyed without Finish() removes its unfinished file.
    ~AviWriter();

    // Each operation returns false with a one-line reason in *error.
    bool Open(const std::filesystem::path& path, const AviVideoFormat& format, std::string* error);
    bool WriteFrame(const std::uint8_t* data, std::uint32_t size, std::string* error);
    bool Finish(std::string* error);
    // Closes and deletes the file: an output that cannot be completed is not left behind half-written.
    void Abandon();

    std::uint32_t FramesWritten() const { return totalFrames_; }
    // Bytes of one frame as stored: DIB rows padded to 4 bytes for RGB, 2 bytes a pixel for YUY2.
    static std::uint32_t FrameBytes(const AviVideoFormat& format);

private:
    struct IndexEntry {
        std::uint64_t offset;  // of the chunk's data, from the file's start
        std::uint32_t size;
    };
    struct Segment {
        std::uint64_t riffStart;
        std::uint64_t moviStart;  // offset of the 'movi' fourcc inside its LIST
        std::vector<IndexEntry> frames;
    };
    struct SuperIndexEntry {
        std::uint64_t offset;
        std::uint32_t size;
        std::uint32_t duration;
    };

    bool WriteHeaders(std::string* error);
    bool StartExtensionSegment(std::string* error);
    bool CloseSegment(std::string* error);
    bool PatchHeaders(std::string* error);
    bool Failed(const char* what, std::string* error);

    std::uint64_t segmentLimit_;
    std::filesystem::path path_;
    std::fstream file_;
    AviVideoFormat format_;
    std::uint32_t frameBytes_ = 0;
    std::uint32_t totalFrames_ = 0;
    std::uint32_t firstSegmentFrames_ = 0;
    Segment segment_{};
    std::vector<SuperIndexEntry> superIndex_;
    std::uint64_t avihOffset_ = 0;
    std::uint64_t strhOffset_ = 0;
    std::uint64_t indxOffset_ = 0;
    std::uint64_t dmlhOffset_ = 0;
    bool open_ = false;
};
