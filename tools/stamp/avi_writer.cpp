/*
 * Writes uncompressed-style video frames into an AVI file that can outgrow a single RIFF, by
 * chaining segments in the OpenDML manner. Open lays down headers with zeroed counts and a
 * preallocated index of indexes, WriteFrame appends frame chunks and rolls over to a new segment
 * when the limit would be passed, and Finish closes the last segment and patches the counts. The
 * current segment's start offsets and frame list are the shared state that ties these steps
 * together. Until Finish succeeds the file on disk is incomplete, so the destructor deletes an
 * output that is still open.
 */
#include "tools/stamp/avi_writer.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <system_error>

namespace {

// The array of five means exactly four letters plus the terminator; another length does not
// compile. The first letter lands in the lowest byte, so U32 writes the letters in reading order.
constexpr std::uint32_t FourCC(const char (&text)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])) << 24;
}

// The chunk header of a frame and the indexes that list it must carry the same id, so they all use
// this constant.
constexpr std::uint32_t kFrameChunk = FourCC("00db");
// This flag belongs to the avih header, while kAviifKeyframe marks single idx1 entries; the equal
// values are a coincidence of two separate fields.
constexpr std::uint32_t kAvifHasIndex = 0x10;
constexpr std::uint32_t kAviifKeyframe = 0x10;
constexpr std::uint8_t kIndexOfIndexes = 0x00;
constexpr std::uint8_t kIndexOfChunks = 0x01;
// Room in the super index for this many extension segments: 256 GiB of video at the 1 GiB segment size.
constexpr std::uint32_t kSuperIndexEntries = 256;
constexpr std::uint32_t kDmlhSize = 248;

// Little-endian fields in a byte buffer, with the offsets of fields to patch later.
class Bytes {
public:
    void U8(std::uint8_t v) { Put(v, 1); }
    void U16(std::uint16_t v) { Put(v, 2); }
    void U32(std::uint32_t v) { Put(v, 4); }
    void U64(std::uint64_t v) { Put(v, 8); }
    void Zeros(std::size_t count) { data_.insert(data_.end(), count, 0); }
    std::size_t Size() const { return data_.size(); }
    const std::vector<std::uint8_t>& Data() const { return data_; }
    // Starts a chunk or list: returns where its size field lies, to be closed by EndChunk.
    std::size_t BeginChunk(std::uint32_t id) {
        // The returned position is that of the size field, not of the id, which is what EndChunk
        // counts from.
        U32(id);
        std::size_t at = Size();
        U32(0);
        return at;
    }
    std::size_t BeginList(std::uint32_t listType) {
        std::size_t at = BeginChunk(FourCC("LIST"));
        U32(listType);
        return at;
    }
    // Inner chunks must be closed before the list around them, so that the outer size includes
    // them. The size is taken before the pad byte is added: a 5-byte payload records 5 but
    // occupies 6. Parity is judged within the buffer, which works because each buffer lands at an
    // even file offset.
    void EndChunk(std::size_t sizeField) {
        std::uint32_t size = static_cast<std::uint32_t>(Size() - sizeField - 4);
        std::memcpy(&data_[sizeField], &size, 4);  // both builds are little-endian x86
        if (Size() % 2 != 0) U8(0);
    }

private:
    void Put(std::uint64_t v, int bytes) {
        std::size_t at = data_.size();
        data_.resize(at + bytes);
        for (int i = 0; i < bytes; ++i) data_[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    std::vector<std::uint8_t> data_;
};

// Saturates instead of wrapping: a negative value becomes 0 and 4294967296 becomes 4294967295.
std::uint32_t Clamp32(std::int64_t value) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, 0xFFFFFFFFll));
}

}  // namespace

// Offsets within a segment and the RIFF size are stored in 32 bits, so the limit has to stay below
// 4 GiB.
AviWriter::AviWriter(std::uint64_t segmentLimit) : segmentLimit_(segmentLimit) {}

AviWriter::~AviWriter() {
    if (open_) Abandon();
}

// With compression 0 each row is rounded up to 4 bytes: width 3 at 24 bits is 72 bits, which gives
// 12 bytes. Other formats get no row padding: 160x120 at 12 bits is 240 * 120 = 28800. A negative
// width counts as 0, which Open then refuses.
std::uint32_t AviWriter::FrameBytes(const AviVideoFormat& format) {
    std::uint64_t width = static_cast<std::uint64_t>(std::max(format.width, 0));
    std::uint64_t rows = static_cast<std::uint64_t>(format.height < 0 ? -static_cast<std::int64_t>(format.height)
                                                                       : format.height);
    std::uint64_t rowBytes = format.compression == 0 ? (width * format.bitCount + 31) / 32 * 4
                                                     : width * format.bitCount / 8;
    return Clamp32(static_cast<std::int64_t>(rowBytes * rows));
}

// Returns false in every case so that callers can report and leave in one statement.
bool AviWriter::Failed(const char* what, std::string* error) {
    *error = std::string(what) + " " + path_.string();
    return false;
}

// The format is checked before the file is touched, because opening truncates whatever already
// lies at the path. Once open_ is set, a failure in WriteHeaders leaves the partial file to the
// destructor.
bool AviWriter::Open(const std::filesystem::path& path, const AviVideoFormat& format, std::string* error) {
    path_ = path;
    format_ = format;
    frameBytes_ = FrameBytes(format);
    if (format.width <= 0 || format.height == 0 || frameBytes_ == 0 || format.frameDuration100ns <= 0) {
        *error = "cannot write an AVI file of this video format";
        return false;
    }
    file_.open(path, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
    if (!file_) return Failed("cannot create", error);
    open_ = true;
    return WriteHeaders(error);
}

bool AviWriter::WriteHeaders(std::string* error) {
    // Reduces the rate to a fraction of 100 ns units: a duration of 400000 has a gcd of 400000 and
    // gives scale 1, rate 25, whereas 333333 gives 333333 and 10000000.
    std::int64_t rateScaleGcd = std::gcd<std::int64_t>(format_.frameDuration100ns, 10000000);
    std::uint32_t scale = Clamp32(format_.frameDuration100ns / rateScaleGcd);
    std::uint32_t rate = Clamp32(10000000 / rateScaleGcd);

    Bytes b;
    segment_.riffStart = 0;
    b.BeginChunk(FourCC("RIFF"));  // size patched when the segment closes
    b.U32(FourCC("AVI "));
    std::size_t hdrl = b.BeginList(FourCC("hdrl"));

    std::size_t avih = b.BeginChunk(FourCC("avih"));
    b.U32(Clamp32(format_.frameDuration100ns / 10));  // microseconds per frame
    b.U32(Clamp32(static_cast<std::int64_t>(frameBytes_) * rate / std::max<std::uint32_t>(scale, 1)));
    b.U32(0);
    b.U32(kAvifHasIndex);
    // Buffer positions double as file offsets here because this buffer is written at byte 0;
    // PatchHeaders depends on that.
    avihOffset_ = b.Size();
    b.U32(0);  // frames in the first segment, patched
    b.U32(0);
    b.U32(1);  // streams
    b.U32(frameBytes_ + 8);
    b.U32(static_cast<std::uint32_t>(format_.width));
    b.U32(static_cast<std::uint32_t>(format_.height < 0 ? -format_.height : format_.height));
    b.Zeros(16);
    b.EndChunk(avih);

    std::size_t strl = b.BeginList(FourCC("strl"));
    std::size_t strh = b.BeginChunk(FourCC("strh"));
    b.U32(FourCC("vids"));
    b.U32(format_.compression);
    b.U32(0);  // flags
    b.U16(0);  // priority
    b.U16(0);  // language
    b.U32(0);  // initial frames
    b.U32(scale);
    b.U32(rate);
    b.U32(0);  // start
    strhOffset_ = b.Size();
    b.U32(0);  // length in frames, patched
    b.U32(frameBytes_);
    b.U32(0xFFFFFFFF);  // quality: default
    b.U32(0);           // sample size: frames vary in principle
    b.U16(0);
    b.U16(0);
    b.U16(static_cast<std::uint16_t>(format_.width));
    b.U16(static_cast<std::uint16_t>(format_.height < 0 ? -format_.height : format_.height));
    b.EndChunk(strh);

    std::size_t strf = b.BeginChunk(FourCC("strf"));
    b.U32(40);
    b.U32(static_cast<std::uint32_t>(format_.width));
    // Keeps the sign, unlike the avih and strh sizes, since a negative height says that the rows
    // run top-down.
    b.U32(static_cast<std::uint32_t>(format_.height));
    b.U16(1);
    b.U16(format_.bitCount);
    b.U32(format_.compression);
    b.U32(frameBytes_);
    b.Zeros(16);
    b.EndChunk(strf);

    std::size_t indx = b.BeginChunk(FourCC("indx"));
    b.U16(4);  // longs per entry
    b.U8(0);
    b.U8(kIndexOfIndexes);
    indxOffset_ = b.Size();
    b.U32(0);  // entries in use, patched
    b.U32(kFrameChunk);
    b.Zeros(12);
    // All slots are reserved now, 4096 bytes, so that filling them in at the end does not move the
    // frames behind them.
    b.Zeros(16 * kSuperIndexEntries);
    b.EndChunk(indx);
    b.EndChunk(strl);
    b.EndChunk(hdrl);

    std::size_t odml = b.BeginList(FourCC("odml"));
    std::size_t dmlh = b.BeginChunk(FourCC("dmlh"));
    dmlhOffset_ = b.Size();
    b.Zeros(kDmlhSize);  // total frames first, patched
    b.EndChunk(dmlh);
    b.EndChunk(odml);

    b.BeginList(FourCC("movi"));  // size patched when the segment closes
    // Points at the letters "movi", 4 bytes past the list's size field; CloseSegment relies on
    // both distances.
    segment_.moviStart = b.Size() - 4;

    file_.write(reinterpret_cast<const char*>(b.Data().data()), static_cast<std::streamsize>(b.Size()));
    if (!file_) return Failed("cannot write", error);
    return true;
}

bool AviWriter::WriteFrame(const std::uint8_t* data, std::uint32_t size, std::string* error) {
    if (!open_) {
        *error = "the output is not open";
        return false;
    }
    if (size != frameBytes_) {
        *error = "a frame of " + std::to_string(size) + " bytes does not match the format's " +
                 std::to_string(frameBytes_);
        return false;
    }
    std::uint64_t position = static_cast<std::uint64_t>(file_.tellp());
    // Counts the frame about to be written. For the tenth frame of the first segment the indexes
    // below need 32 + 80 for ix00 and 8 + 160 for idx1, 280 bytes in all.
    std::uint64_t frames = segment_.frames.size() + 1;
    // What the segment will hold once this frame and its indexes are in: ix00 always, idx1 in the first one.
    std::uint64_t indexes = 32 + 8 * frames + (segment_.riffStart == 0 ? 8 + 16 * frames : 0);
    std::uint64_t chunk = 8 + static_cast<std::uint64_t>(size) + (size % 2);
    // An empty segment takes its first frame whatever the size; otherwise a frame larger than the
    // limit would open new segments without end.
    if (!segment_.frames.empty() && position + chunk + indexes - segment_.riffStart > segmentLimit_) {
        if (!CloseSegment(error) || !StartExtensionSegment(error)) return false;
        // Closing and starting a segment moved the end of the file, and the index entry below
        // needs the new position.
        position = static_cast<std::uint64_t>(file_.tellp());
    }

    Bytes header;
    header.U32(kFrameChunk);
    header.U32(size);
    file_.write(reinterpret_cast<const char*>(header.Data().data()), 8);
    file_.write(reinterpret_cast<const char*>(data), size);
    if (size % 2 != 0) file_.put(0);
    if (!file_) return Failed("cannot write", error);
    // The entry points at the frame's data, past the 8-byte chunk header, and is recorded only
    // once the write has succeeded.
    segment_.frames.push_back({position + 8, size});
    ++totalFrames_;
    return true;
}

// Ends the current RIFF: its ix00 (and, in the first one, the idx1 every AVI reader knows), then the sizes.
bool AviWriter::CloseSegment(std::string* error) {
    // A further entry would run past the slots reserved in the header and overwrite what follows
    // them.
    if (superIndex_.size() == kSuperIndexEntries) {
        *error = "the output is larger than this writer can index";
        return false;
    }
    std::uint64_t ixStart = static_cast<std::uint64_t>(file_.tellp());
    Bytes tail;
    std::size_t ixSize = tail.BeginChunk(FourCC("ix00"));
    tail.U16(2);
    tail.U8(0);
    tail.U8(kIndexOfChunks);
    tail.U32(static_cast<std::uint32_t>(segment_.frames.size()));
    tail.U32(kFrameChunk);
    tail.U64(segment_.riffStart);
    tail.U32(0);
    for (const IndexEntry& entry : segment_.frames) {
        // Relative to the base offset written above, the start of this RIFF, which keeps it within
        // 32 bits in files past 4 GiB.
        tail.U32(static_cast<std::uint32_t>(entry.offset - segment_.riffStart));
        tail.U32(entry.size);
    }
    tail.EndChunk(ixSize);
    std::size_t ixBytes = tail.Size();
    superIndex_.push_back(
        {ixStart, static_cast<std::uint32_t>(ixBytes), static_cast<std::uint32_t>(segment_.frames.size())});

    // Taken before idx1 is appended: ix00 lies inside the movi list, idx1 behind it but still
    // inside the RIFF.
    std::uint64_t moviEnd = ixStart + ixBytes;
    if (segment_.riffStart == 0) {
        firstSegmentFrames_ = static_cast<std::uint32_t>(segment_.frames.size());
        std::size_t idx1 = tail.BeginChunk(FourCC("idx1"));
        for (const IndexEntry& entry : segment_.frames) {
            tail.U32(kFrameChunk);
            tail.U32(kAviifKeyframe);
            // Unlike ix00, idx1 points at the chunk header and counts from the letters "movi", so
            // the first frame's offset is 4.
            tail.U32(static_cast<std::uint32_t>(entry.offset - 8 - segment_.moviStart));
            tail.U32(entry.size);
        }
        tail.EndChunk(idx1);
    }
    file_.write(reinterpret_cast<const char*>(tail.Data().data()), static_cast<std::streamsize>(tail.Size()));
    std::uint64_t riffEnd = static_cast<std::uint64_t>(file_.tellp());

    Bytes size;
    // A RIFF size leaves out the id and the size field itself, 8 bytes.
    size.U32(static_cast<std::uint32_t>(riffEnd - segment_.riffStart - 8));
    file_.seekp(static_cast<std::streamoff>(segment_.riffStart + 4));
    file_.write(reinterpret_cast<const char*>(size.Data().data()), 4);
    Bytes moviSize;
    moviSize.U32(static_cast<std::uint32_t>(moviEnd - segment_.moviStart));
    file_.seekp(static_cast<std::streamoff>(segment_.moviStart - 4));
    file_.write(reinterpret_cast<const char*>(moviSize.Data().data()), 4);
    // Back to the end, where the next segment's header is written.
    file_.seekp(static_cast<std::streamoff>(riffEnd));
    if (!file_) return Failed("cannot write", error);
    segment_.frames.clear();
    return true;
}

bool AviWriter::StartExtensionSegment(std::string* error) {
    Bytes b;
    // A start other than 0 is also what tells WriteFrame and CloseSegment to leave out idx1.
    segment_.riffStart = static_cast<std::uint64_t>(file_.tellp());
    b.BeginChunk(FourCC("RIFF"));
    b.U32(FourCC("AVIX"));
    b.BeginList(FourCC("movi"));
    segment_.moviStart = segment_.riffStart + b.Size() - 4;
    file_.write(reinterpret_cast<const char*>(b.Data().data()), static_cast<std::streamsize>(b.Size()));
    if (!file_) return Failed("cannot write", error);
    return true;
}

// Needs the last segment closed, since that supplies the final super index entry. It leaves the
// write position inside the headers, so no frame may follow.
bool AviWriter::PatchHeaders(std::string* error) {
    auto patch = [this](std::uint64_t offset, const Bytes& bytes) {
        file_.seekp(static_cast<std::streamoff>(offset));
        file_.write(reinterpret_cast<const char*>(bytes.Data().data()), static_cast<std::streamsize>(bytes.Size()));
    };
    Bytes firstFrames;
    // The avih count covers the first RIFF only, while strh and dmlh get the total over all
    // segments.
    firstFrames.U32(firstSegmentFrames_);
    patch(avihOffset_, firstFrames);
    Bytes total;
    total.U32(totalFrames_);
    patch(strhOffset_, total);
    patch(dmlhOffset_, total);
    Bytes indx;
    indx.U32(static_cast<std::uint32_t>(superIndex_.size()));
    patch(indxOffset_, indx);
    Bytes entries;
    for (const SuperIndexEntry& entry : superIndex_) {
        entries.U64(entry.offset);
        entries.U32(entry.size);
        entries.U32(entry.duration);
    }
    // Skips the entry count, the chunk id and the 12 reserved bytes to reach the first slot.
    patch(indxOffset_ + 4 + 4 + 12, entries);
    if (!file_) return Failed("cannot write", error);
    return true;
}

// Without any frames this still writes empty indexes and one super index entry of duration 0. If
// closing the segment or patching fails, the output is deleted.
bool AviWriter::Finish(std::string* error) {
    if (!open_) {
        *error = "the output is not open";
        return false;
    }
    if (!CloseSegment(error) || !PatchHeaders(error)) {
        Abandon();
        return false;
    }
    file_.close();
    open_ = false;
    if (!file_) return Failed("cannot close", error);
    return true;
}

void AviWriter::Abandon() {
    // Closed first because Windows does not remove a file that this stream still holds open.
    if (file_.is_open()) file_.close();
    open_ = false;
    // The overload with an error code does not throw on a failed removal, which matters as the
    // destructor calls this.
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}
