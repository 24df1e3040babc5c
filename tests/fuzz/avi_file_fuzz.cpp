// Everything tessmark-stamp reads from an AVI file before the graph sees it: the headers, the chunk walks, idx1
// and the OpenDML indexes, and the messages made from what they hold.
#include "tools/stamp/avi_probe.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AviProbe probe;
    ProbeAviBuffer(data, size, &probe);
    if (probe.Accepted() && probe.damage.empty()) {
        // What an accepted, undamaged file announces must be counts the tool can compare.
        for (const AviProbe::Count& count : probe.counts) {
            if (count.source == nullptr) __builtin_trap();
        }
    }
    (void)probe.Describe();
    return 0;
}
