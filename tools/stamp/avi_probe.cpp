/*
 * Reads the headers and indexes of an AVI, from memory or from disk, and fills an AviProbe with
 * the picture format, the frame counts and anything found damaged or odd. Both entry points wrap
 * their source in a bounds-checked AviBytes, and one Walk does the rest. The walk first goes over
 * the chunks and remembers where the index and the frame list lie, then checks the frame size, the
 * OpenDML index and idx1 in that order, because the index checks compare against the frame size.
 * Damage ends the work with a message in the probe, while notes let it go on. Frame counts are
 * gathered last, only when no check has failed.
 */
#include "tools/stamp/avi_probe.h"

#include "tools/stamp/avi_layout.h"
#include "tools/stamp/stamp_formats.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

namespace {

constexpr std::uint8_t kIndexOfIndexes = 0x00;
constexpr std::uint8_t kIndexOfChunks = 0x01;
// Bit 31 of a standard index entry's size marks a frame that is not a key frame.
constexpr std::uint32_t kDeltaFrameBit = 0x80000000u;
// Index entries are read this many at a time, so that an index of millions of frames needs little memory.
constexpr std::uint64_t kEntriesPerRead = 4096;

// Serves reads from memory it does not own, so the caller's buffer must outlive this object.
class BufferBytes final : public AviBytes {
public:
    BufferBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint64_t Size() const override { return size_; }
    bool Read(std::uint64_t offset, void* out, std::size_t size) override {
        // Testing the offset first keeps size_ - offset from wrapping below zero; offset + size
        // could itself overflow when the offset comes from a damaged file.
        if (offset > size_ || size_ - offset < size) return false;
        std::memcpy(out, data_ + offset, size);
        return true;
    }

private:
    const std::uint8_t* data_;
    std::uint64_t size_;
};

// Serves reads from a stream it does not own. The size is fixed at construction, so each bounds
// check uses the same length even if the file changes meanwhile.
class FileBytes final : public AviBytes {
public:
    FileBytes(std::ifstream& in, std::uint64_t size) : in_(in), size_(size) {}
    std::uint64_t Size() const override { return size_; }
    bool Read(std::uint64_t offset, void* out, std::size_t size) override {
        if (offset > size_ || size_ - offset < size) return false;
        // A short read leaves the stream's fail bit set, and seekg does nothing on a failed
        // stream; without this, one failed read would make the later ones fail too.
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(offset));
        in_.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
        // The bounds check does not prove that the disk delivers, so only a full read counts as
        // success.
        return static_cast<std::size_t>(in_.gcount()) == size;
    }

private:
    std::ifstream& in_;
    std::uint64_t size_;
};

// Little-endian fields: both builds are x86.
template <typename T>
bool Field(AviBytes& bytes, std::uint64_t at, T* value) {
    return bytes.Read(at, value, sizeof(T));
}
template <typename T>
T FieldAt(const std::vector<std::uint8_t>& block, std::size_t at) {
    // Copied rather than cast, since index entries have no promised alignment in the block. There
    // is no bounds check: callers pass offsets inside an entry that was read whole.
    T value;
    std::memcpy(&value, block.data() + at, sizeof(T));
    return value;
}

// One chunk as its 8-byte header gives it. Nothing here is checked against the file, so users clip
// end() or compare it before relying on it.
struct Chunk {
    std::uint64_t at = 0;  // of the chunk's header
    std::uint32_t id = 0;
    std::uint32_t size = 0;
    std::uint32_t listType = 0;  // RIFF and LIST only
    std::uint64_t data() const { return at + 8; }
    // Excludes the pad byte after an odd size. In 64 bits, since a position plus a 32-bit size can
    // pass 4 GiB.
    std::uint64_t end() const { return data() + size; }
    bool IsList(std::uint32_t type) const { return id == FourCC("LIST") && listType == type; }
};

// The chunks from `begin` to `end`, in order, until `visit` returns false. Every step moves forward by at least
// 8 bytes, whatever the sizes say.
template <typename Visit>
void ForEachChunk(AviBytes& bytes, std::uint64_t begin, std::uint64_t end, Visit visit) {
    for (std::uint64_t at = begin; at + 8 <= end;) {
        Chunk chunk;
        chunk.at = at;
        if (!Field(bytes, at, &chunk.id) || !Field(bytes, at + 4, &chunk.size)) return;
        // A list's type is the first 4 bytes of its data, which is why walks into a list start at
        // data() + 4.
        if ((chunk.id == FourCC("LIST") || chunk.id == FourCC("RIFF")) && !Field(bytes, at + 8, &chunk.listType)) {
            return;
        }
        if (!visit(chunk)) return;
        // Chunks start on even distances from each other: one at 12 with 5 bytes of data ends at
        // 25, and the next starts at 26. A list is stepped over whole; visitors go into it with a
        // walk of their own.
        at = chunk.end() + (chunk.size & 1);
    }
}

// The four characters, or 0x0000ABCD when they are not all printable.
std::string FourCCText(std::uint32_t fourcc) {
    std::string name;
    for (int shift = 0; shift < 32; shift += 8) {
        const char c = static_cast<char>(fourcc >> shift);
        // Where char is signed, bytes from 0x80 up are negative and fall under the first test;
        // where it is unsigned, the second one catches them.
        if (c < 0x20 || c > 0x7E) {
            char hex[16];
            std::snprintf(hex, sizeof(hex), "0x%08lX", static_cast<unsigned long>(fourcc));
            return hex;
        }
        name += c;
    }
    return name;
}

// The two RGB codes are small numbers rather than characters, so they are named here before
// FourCCText would print them as hex.
std::string FormatName(std::uint32_t compression, std::uint16_t bitCount) {
    if (compression == kBiRgb) return "RGB" + std::to_string(bitCount);
    if (compression == kBiBitfields) return "RGB" + std::to_string(bitCount) + " bitfields";
    return FourCCText(compression);
}

// "RGB24 64x48": the picture's size, whichever way its rows lie.
std::string PictureName(const AviProbe& probe) {
    return FormatName(probe.compression, probe.bitCount) + " " + std::to_string(probe.width) + "x" +
           std::to_string(FrameRows(probe.height));
}

// '00db' and '00dc' for stream 0: the chunk ids of a video stream's frames.
bool IsFrameChunk(std::uint32_t id, int stream) {
    // The id's low two bytes are the stream number as two decimal digits, tens first: stream 12
    // gives '1' | '2' << 8, or 0x3231.
    const std::uint32_t digits =
        static_cast<std::uint32_t>('0' + stream / 10 % 10) | static_cast<std::uint32_t>('0' + stream % 10) << 8;
    const std::uint32_t kind = id >> 16;
    return (id & 0xFFFF) == digits && (kind == ('d' | 'b' << 8) || kind == ('d' | 'c' << 8));
}

// One walk over a file: the headers first, then the indexes they lead to.
class Walk {
public:
    Walk(AviBytes& bytes, AviProbe* probe) : bytes_(bytes), probe_(*probe), fileSize_(bytes.Size()) {}

    // Leaves the probe's result untouched when the file is not an AVI or its headers are damaged.
    // Once the result is set, later damage does not take it back, so a video with a broken index
    // can still be described.
    void Run() {
        std::uint32_t riff = 0, form = 0, riffSize = 0;
        if (!Field(bytes_, 0, &riff) || !Field(bytes_, 4, &riffSize) || !Field(bytes_, 8, &form) ||
            riff != FourCC("RIFF") || form != FourCC("AVI ")) {
            return;
        }
        // The RIFF size leaves out its own 8-byte header. Only this first RIFF chunk is walked;
        // the segments of an OpenDML file that lie after it are reached through the super index,
        // by file offset.
        const std::uint64_t riffEnd = std::min<std::uint64_t>(fileSize_, 8ull + riffSize);
        if (riffEnd < 8ull + riffSize) {
            // Only a note, since the headers and indexes may still be whole; the checks below
            // decide that.
            probe_.notes.push_back("the file ends after " + std::to_string(fileSize_) + " of the " +
                                   std::to_string(8ull + riffSize) + " bytes its RIFF header gives");
        }
        bool headers = false;
        // 12 skips the RIFF id, its size and the form type.
        ForEachChunk(bytes_, 12, riffEnd, [&](const Chunk& chunk) {
            if (!headers) {
                // The header list comes first: anything else is no AVI file the tool can read.
                headers = chunk.IsList(FourCC("hdrl"));
                // headers is already true here, so it is the damage text, tested after the walk,
                // that stops the rest.
                if (headers && chunk.end() > fileSize_) return Damaged("its headers are cut short");
                if (headers) ReadHeaderList(chunk);
                return headers;
            }
            // Only the first 'movi' list counts, and an idx1 is taken only after it, because its
            // offsets are resolved against that list.
            if (chunk.IsList(FourCC("movi")) && !movi_) {
                movi_ = true;
                moviStart_ = chunk.data();
                moviEnd_ = std::min(chunk.end(), fileSize_);
            } else if (chunk.id == FourCC("idx1") && movi_ && !idx1_) {
                idx1_ = true;
                idx1Chunk_ = chunk;
            }
            return true;
        });
        if (!headers || !probe_.damage.empty()) return;
        // Must come before the Accepted() call below, which is false until the result says video.
        probe_.result = video_ ? AviProbe::Result::kVideo : AviProbe::Result::kNoVideo;
        if (!video_) return;
        // Formats that are not accepted skip this check and leave frameBytes_ at 0, which turns
        // off the size comparison in both indexes but not their position checks.
        if (probe_.Accepted() && !CheckFrameSize()) return;
        if (superIndex_ && !ReadSuperIndex()) return;
        if (idx1_ && !ReadIdx1()) return;
        CollectCounts();
    }

private:
    // Returns false so that one statement can record the damage and also stop a chunk walk or fail
    // a check.
    bool Damaged(const std::string& what) {
        probe_.damage = what;
        return false;
    }

    std::uint64_t ListEnd(const Chunk& chunk) const { return std::min(chunk.end(), fileSize_); }

    // A header chunk that runs past the end of its list: the rest of the headers cannot be where they say.
    bool Overruns(const Chunk& chunk, const Chunk& list) {
        if (chunk.end() <= list.end()) return false;
        Damaged("its header chunk '" + FourCCText(chunk.id) + "' runs past the end of its list");
        return true;
    }

    void ReadHeaderList(const Chunk& hdrl) {
        // Counts each stream list, video or not, because frame chunk ids carry that number: with
        // audio first and video second, the video's frames are '01db' or '01dc'.
        int stream = 0;
        ForEachChunk(bytes_, hdrl.data() + 4, ListEnd(hdrl), [&](const Chunk& chunk) {
            if (Overruns(chunk, hdrl)) return false;
            std::uint32_t frames = 0;
            if (chunk.id == FourCC("avih") && chunk.size >= 20 && Field(bytes_, chunk.data() + 16, &frames)) {
                mainFrames_ = frames;
                mainHeader_ = true;
            } else if (chunk.IsList(FourCC("strl"))) {
                // The first stream that has both a video header and a readable format wins; later
                // ones are counted but not read.
                if (!video_ && ReadStreamList(chunk)) videoStream_ = stream;
                ++stream;
            } else if (chunk.IsList(FourCC("odml"))) {
                ForEachChunk(bytes_, chunk.data() + 4, ListEnd(chunk), [&](const Chunk& inner) {
                    if (Overruns(inner, chunk)) return false;
                    if (inner.id == FourCC("dmlh") && inner.size >= 4 && Field(bytes_, inner.data(), &frames)) {
                        openDmlFrames_ = frames;
                        openDml_ = true;
                    }
                    return true;
                });
            }
            return true;
        });
    }

    // A stream list: its strh, strf and indx chunks, when the stream is video.
    bool ReadStreamList(const Chunk& strl) {
        bool video = false, format = false;
        std::uint32_t frames = 0;
        Chunk indx;
        ForEachChunk(bytes_, strl.data() + 4, ListEnd(strl), [&](const Chunk& chunk) {
            if (Overruns(chunk, strl)) return false;
            const std::uint64_t data = chunk.data();
            std::uint32_t type = 0, scale = 0, rate = 0;
            if (chunk.id == FourCC("strh") && chunk.size >= 4 && Field(bytes_, data, &type) && type == FourCC("vids")) {
                video = true;
                // The rate is a fraction, so a scale of 0 is skipped and the probe keeps its
                // default: 30000 over 1001 gives about 29.97.
                if (chunk.size >= 28 && Field(bytes_, data + 20, &scale) && Field(bytes_, data + 24, &rate) &&
                    scale != 0) {
                    probe_.framesPerSecond = static_cast<double>(rate) / scale;
                }
                // The frame count sits at byte 32, so a header shorter than 36 bytes still marks
                // the stream as video but announces no count.
                streamHeader_ = chunk.size >= 36 && Field(bytes_, data + 32, &frames);
            } else if (chunk.id == FourCC("strf") && chunk.size >= 20) {
                format = Field(bytes_, data + 4, &probe_.width) && Field(bytes_, data + 8, &probe_.height) &&
                         Field(bytes_, data + 14, &probe_.bitCount) && Field(bytes_, data + 16, &probe_.compression);
                // A format that stops before the image size field counts as giving 0, which
                // CheckFrameSize takes as not stated.
                if (chunk.size < 24 || !Field(bytes_, data + 20, &probe_.imageSize)) probe_.imageSize = 0;
            } else if (chunk.id == FourCC("indx")) {
                indx = chunk;
            }
            return true;
        });
        video_ = video && format;
        if (video_) {
            streamFrames_ = frames;
            // No 'indx' chunk leaves the default id of 0, which is how its absence shows.
            superIndex_ = indx.id != 0;
            superIndexChunk_ = indx;
        }
        return video_;
    }

    // What width x height x bits need, against what the format says and (later) every index entry.
    bool CheckFrameSize() {
        if (probe_.width <= 0) return Damaged("its frames are " + std::to_string(probe_.width) + " pixels wide");
        if (probe_.height == 0) return Damaged("its frames have no rows");
        const std::uint64_t bytes = StoredFrameBytes(probe_.width, probe_.height, probe_.compression, probe_.bitCount);
        // Tested before the size is stored, so an absurd header is refused before anything relies
        // on its frame size.
        if (bytes > kMaxFrameBytes) {
            return Damaged("its " + PictureName(probe_) + " frames would take " + std::to_string(bytes) +
                           " bytes each");
        }
        // An image size of 0 means not stated; any other must match exactly. RGB24 at 65x48 has
        // rows of 195 bytes padded to 196, so 9408 passes and the unpadded 9360 does not.
        if (probe_.imageSize != 0 && probe_.imageSize != bytes) {
            return Damaged("its format gives frames of " + std::to_string(probe_.imageSize) + " bytes where " +
                           PictureName(probe_) + " needs " + std::to_string(bytes));
        }
        frameBytes_ = bytes;
        return true;
    }

    // Frames are stored uncompressed, so each index entry must have exactly the computed size; an
    // entry of 0 bytes fails as well. `frame` counts from 1 and serves the message only.
    bool CheckEntrySize(const char* index, std::uint64_t frame, std::uint32_t size) {
        if (frameBytes_ == 0 || size == frameBytes_) return true;
        return Damaged("its " + std::string(index) + " gives frame " + std::to_string(frame) + " " +
                       std::to_string(size) + " bytes where " + PictureName(probe_) + " needs " +
                       std::to_string(frameBytes_));
    }

    // Reads `count` entries of `entryBytes` each from `at` in batches, calling visit(block, offset in block, entry)
    // until it returns false. Callers keep the entries inside the file; one that still cannot be read is damage.
    template <typename Visit>
    bool ForEachEntry(std::uint64_t at, std::uint64_t count, std::size_t entryBytes, Visit visit) {
        std::vector<std::uint8_t> block;
        for (std::uint64_t done = 0; done < count;) {
            // The last batch is whatever remains: 9000 entries are read as 4096, 4096 and 808.
            // With 16-byte entries the block never passes 64 KiB.
            const std::uint64_t batch = std::min(count - done, kEntriesPerRead);
            block.resize(static_cast<std::size_t>(batch) * entryBytes);
            if (!bytes_.Read(at + done * entryBytes, block.data(), block.size())) {
                return Damaged("an index at offset " + std::to_string(at) + " cannot be read");
            }
            for (std::size_t i = 0; i < batch; ++i) {
                // The visitor has recorded its own damage by the time it returns false, so nothing
                // is added here.
                if (!visit(block, i * entryBytes, done + i)) return false;
            }
            done += batch;
        }
        return true;
    }

    // The OpenDML super index: each entry leads to a standard index of one segment's frames.
    bool ReadSuperIndex() {
        const Chunk& indx = superIndexChunk_;
        std::uint16_t longsPerEntry = 0;
        std::uint8_t type = 0;
        std::uint32_t entries = 0;
        if (indx.size < 24 || !Field(bytes_, indx.data(), &longsPerEntry) || !Field(bytes_, indx.data() + 3, &type) ||
            !Field(bytes_, indx.data() + 4, &entries)) {
            return Damaged("its OpenDML index header is cut short");
        }
        // Writers reserve the index in the header and fill it in at the end; other kinds are not ours to read.
        if (entries == 0 || type != kIndexOfIndexes) return true;
        // Whole 16-byte entries after the 24-byte index header, counting only what the file really
        // holds: a chunk of 56 bytes has room for 2. The size check above keeps the subtraction
        // from going negative.
        const std::uint64_t room = (std::min(indx.end(), fileSize_) - std::min(indx.data() + 24, fileSize_)) / 16;
        if (longsPerEntry != 4) {
            return Damaged("its OpenDML index has entries of " + std::to_string(longsPerEntry) + " longs, not 4");
        }
        if (entries > room) {
            return Damaged("its OpenDML index lists " + std::to_string(entries) + " entries where its chunk holds " +
                           std::to_string(room));
        }
        std::uint64_t previousEnd = 0;
        // Leaves kNone behind: from here on an index exists, and each standard index adds its
        // frames to the total.
        openDmlIndexFrames_ = 0;
        return ForEachEntry(indx.data() + 24, entries, 16,
                            [&](const std::vector<std::uint8_t>& block, std::size_t at, std::uint64_t i) {
                                // An entry holds an 8-byte file offset, then the 4-byte size of
                                // the index chunk with its header; its last 4 bytes are not used.
                                const std::uint64_t offset = FieldAt<std::uint64_t>(block, at);
                                const std::uint32_t size = FieldAt<std::uint32_t>(block, at + 8);
                                return ReadStandardIndex(i + 1, offset, size, &previousEnd);
                            });
    }

    // Checks one standard index and each frame it lists. `entry` counts from 1, and `previousEnd`
    // carries the end of the index before it from call to call, so entries must be visited in file
    // order.
    bool ReadStandardIndex(std::uint64_t entry, std::uint64_t offset, std::uint32_t size, std::uint64_t* previousEnd) {
        const std::string name = "its OpenDML index entry " + std::to_string(entry);
        if (offset == 0) return Damaged(name + " points at offset 0");
        // 32 bytes are the chunk header plus the index header, so passing this keeps the fixed
        // fields below inside the file. It also keeps size - 8 from wrapping further down.
        if (size < 32 || offset > fileSize_ || fileSize_ - offset < size) {
            return Damaged(name + " (" + std::to_string(size) + " bytes at offset " + std::to_string(offset) +
                           ") does not lie inside the file of " + std::to_string(fileSize_) + " bytes");
        }
        // Segments follow each other, and so do their indexes; one that points back would be read twice.
        if (offset < *previousEnd) return Damaged(name + " points back into the one before it");
        *previousEnd = offset + size;
        std::uint32_t id = 0, chunkSize = 0, entries = 0;
        std::uint16_t longsPerEntry = 0;
        std::uint8_t type = 0;
        std::uint64_t base = 0;
        Field(bytes_, offset, &id);
        Field(bytes_, offset + 4, &chunkSize);
        Field(bytes_, offset + 8, &longsPerEntry);
        Field(bytes_, offset + 11, &type);
        Field(bytes_, offset + 12, &entries);
        Field(bytes_, offset + 20, &base);
        if ((id & 0xFFFF) != ('i' | 'x' << 8) || longsPerEntry != 2 || type != kIndexOfChunks) {
            return Damaged(name + " does not lead to an index of frames");
        }
        // The chunk's own size leaves out its 8-byte header while the super index entry's size
        // includes it, and the smaller of the two decides. With sizes of 1024 and 1032, 1000 bytes
        // remain after the 24-byte index header, room for 125 entries. A chunk size under 24 gives
        // 0.
        const std::uint64_t room = (std::min<std::uint64_t>(chunkSize, size - 8) - std::min(chunkSize, 24u)) / 8;
        if (entries > room) {
            return Damaged(name + " leads to an index of " + std::to_string(entries) + " frames that holds " +
                           std::to_string(room));
        }
        // Frame numbers run on across segments: after a first segment of 500 frames, the next
        // index starts at frame 501.
        const std::uint64_t first = openDmlIndexFrames_;
        // Kept apart from the total because CollectCounts compares idx1 with this segment alone.
        if (entry == 1) firstSegmentFrames_ = entries;
        openDmlIndexFrames_ += entries;
        return ForEachEntry(
            offset + 32, entries, 8, [&](const std::vector<std::uint8_t>& block, std::size_t at, std::uint64_t i) {
                const std::uint64_t frame = first + i + 1;
                // Entries hold 32-bit offsets from a 64-bit base, which lets a segment lie beyond
                // 4 GiB. They point at the frame's data, not at its chunk header.
                const std::uint64_t data = base + FieldAt<std::uint32_t>(block, at);
                // Without the mask, a frame that is not a key frame would seem over 2 GiB long:
                // 0x80002400 stands for 9216 bytes.
                const std::uint32_t bytes = FieldAt<std::uint32_t>(block, at + 4) & ~kDeltaFrameBit;
                if (data < 8 || data > fileSize_ || fileSize_ - data < bytes) {
                    return Damaged("frame " + std::to_string(frame) + " of its OpenDML index lies outside the file");
                }
                return CheckEntrySize("OpenDML index", frame, bytes);
            });
    }

    // The idx1 index: offsets from the 'movi' list's type field, or (in some writers) from the file's start.
    bool ReadIdx1() {
        // Trailing bytes that make no whole entry are dropped, and a chunk cut off by the file's
        // end gives only the entries present.
        const std::uint64_t entries = (std::min(idx1Chunk_.end(), fileSize_) - idx1Chunk_.data()) / 16;
        std::uint64_t frames = 0;
        std::uint64_t base = 0;
        std::uint64_t lastStart = 0;
        std::uint64_t repeated = 0;
        std::uint64_t firstRepeat = 0;
        const bool read = ForEachEntry(
            idx1Chunk_.data(), entries, 16, [&](const std::vector<std::uint8_t>& block, std::size_t at, std::uint64_t) {
                const std::uint32_t id = FieldAt<std::uint32_t>(block, at);
                // Entries of other streams, such as audio, are passed over without a check and do
                // not advance the frame number.
                if (!IsFrameChunk(id, videoStream_)) return true;
                const std::uint32_t offset = FieldAt<std::uint32_t>(block, at + 8);
                const std::uint32_t size = FieldAt<std::uint32_t>(block, at + 12);
                ++frames;
                // The base is settled once, on the first frame, and then holds for the whole
                // index. A later entry that does not fit it is caught by the range check below.
                if (frames == 1 && !FindIdx1Base(id, offset, &base)) {
                    return Damaged("its idx1 index puts frame 1 at offset " + std::to_string(offset) +
                                   ", where no frame lies");
                }
                const std::uint64_t start = base + offset;
                // The first chunk can start only after the list's 4-byte type field, and the 8 is
                // the frame's own chunk header, which idx1 sizes leave out. Testing start against
                // moviEnd_ first keeps the subtraction from wrapping.
                if (start < moviStart_ + 4 || start > moviEnd_ || moviEnd_ - start < 8ull + size) {
                    return Damaged("its idx1 index puts frame " + std::to_string(frames) +
                                   " outside the file's frame list");
                }
                // Compared with the furthest start so far, not just the entry before: starts of
                // 100, 300, 200, 250 count two frames, the first being frame 3. Equal starts count
                // too. The increment inside the condition lets only the first one set firstRepeat.
                if (frames > 1 && start <= lastStart && repeated++ == 0) firstRepeat = frames;
                lastStart = std::max(lastStart, start);
                return CheckEntrySize("idx1 index", frames, size);
            });
        if (!read) return false;
        if (repeated > 0) {
            probe_.notes.push_back("its idx1 index lists " + std::to_string(repeated) +
                                   " frame(s) again or out of order, the first as frame " +
                                   std::to_string(firstRepeat));
        }
        idx1Frames_ = frames;
        return true;
    }

    // Tries both meanings of an idx1 offset and keeps the one where the frame's chunk id really
    // stands. With the 'movi' type field at 2048, a first frame at 2052 is listed as 4 or as 2052;
    // the list-relative reading is tried first.
    bool FindIdx1Base(std::uint32_t id, std::uint32_t offset, std::uint64_t* base) {
        for (std::uint64_t candidate : {moviStart_, std::uint64_t{0}}) {
            std::uint32_t found = 0;
            if (Field(bytes_, candidate + offset, &found) && found == id) {
                *base = candidate;
                return true;
            }
        }
        return false;
    }

    // Pairs each count with the words that introduce it, so that a message can name its source.
    // Headers come before indexes.
    void CollectCounts() {
        if (streamHeader_) probe_.counts.push_back({"its stream header announces", streamFrames_});
        // Without OpenDML headers the main header counts every frame; with them only the first segment's.
        if (openDml_) {
            probe_.counts.push_back({"its OpenDML header announces", openDmlFrames_});
        } else if (mainHeader_) {
            probe_.counts.push_back({"its main header announces", mainFrames_});
        }
        // With no OpenDML index read, idx1 is the one index that can count the frames; with
        // neither, only the header counts remain.
        if (openDmlIndexFrames_ == kNone) {
            if (idx1_) probe_.counts.push_back({"its idx1 index lists", idx1Frames_});
            return;
        }
        probe_.counts.push_back({"its OpenDML index lists", openDmlIndexFrames_});
        // Beside OpenDML indexes, idx1 covers the first segment only.
        if (idx1_ && idx1Frames_ != firstSegmentFrames_) {
            probe_.notes.push_back("its idx1 index lists " + std::to_string(idx1Frames_) +
                                   " frames where its OpenDML index gives the first segment " +
                                   std::to_string(firstSegmentFrames_));
        }
    }

    // Tells "no OpenDML index was read" from an index that lists 0 frames, so 0 must not take its
    // place.
    static constexpr std::uint64_t kNone = ~0ull;

    AviBytes& bytes_;
    AviProbe& probe_;
    const std::uint64_t fileSize_;
    bool video_ = false;
    // Position among all stream lists, not among the video ones; IsFrameChunk turns it into the
    // digits of a chunk id.
    int videoStream_ = 0;
    std::uint64_t frameBytes_ = 0;  // 0: not checked (a format the tool does not take)
    bool mainHeader_ = false;
    std::uint32_t mainFrames_ = 0;
    bool streamHeader_ = false;
    std::uint32_t streamFrames_ = 0;
    bool openDml_ = false;
    std::uint32_t openDmlFrames_ = 0;
    bool superIndex_ = false;
    Chunk superIndexChunk_;
    std::uint64_t openDmlIndexFrames_ = kNone;
    std::uint64_t firstSegmentFrames_ = 0;
    bool movi_ = false;
    std::uint64_t moviStart_ = 0;  // the list's type field
    // Clipped to the file, so a frame inside it is also inside the file.
    std::uint64_t moviEnd_ = 0;
    bool idx1_ = false;
    Chunk idx1Chunk_;
    std::uint64_t idx1Frames_ = 0;
};

}  // namespace

// True only once a walk has found a video stream, since the format fields mean nothing before
// that.
bool AviProbe::Accepted() const { return result == Result::kVideo && IsStampFormat(compression, bitCount); }

std::string AviProbe::Describe() const {
    if (result == Result::kNotAvi) return "no AVI file";
    if (result == Result::kNoVideo) return "no video stream";
    char rate[32];
    // Three significant digits, so 29.97 is shown as "30" and 12.5 stays "12.5".
    std::snprintf(rate, sizeof(rate), ", %.3g fps", framesPerSecond);
    return PictureName(*this) + rate;
}

// Starts from a fresh probe, so one that is used again keeps no notes, counts or damage from an
// earlier file.
void ProbeAvi(AviBytes& bytes, AviProbe* probe) {
    *probe = AviProbe{};
    Walk(bytes, probe).Run();
}

void ProbeAviBuffer(const std::uint8_t* data, std::size_t size, AviProbe* probe) {
    BufferBytes bytes(data, size);
    ProbeAvi(bytes, probe);
}

// False means only that the file could not be opened or measured, and the probe is then freshly
// reset. A file that opens but is no AVI, or a damaged one, still returns true, so callers must
// look at the probe as well.
bool ProbeAviFile(const std::filesystem::path& path, AviProbe* probe) {
    *probe = AviProbe{};
    std::ifstream in(path, std::ios::binary);
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!in || error) return false;
    // Borrows the stream, which is declared above and so outlives it.
    FileBytes bytes(in, size);
    ProbeAvi(bytes, probe);
    return true;
}
