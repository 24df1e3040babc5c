// tessmark-stamp's command line: the arguments are the input split at line ends, as a shell would hand them over
// whole. A text that converts from UTF-8 must convert back to the same bytes.
#include "tools/stamp/stamp_options.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args;
    std::size_t start = 0;
    for (std::size_t end; (end = input.find('\n', start)) != std::string::npos; start = end + 1) {
        args.push_back(input.substr(start, end - start));
    }
    args.push_back(input.substr(start));
    StampOptions options;
    std::string error;
    if (!ParseStampOptions(args, &options, &error) && error.empty()) __builtin_trap();

    std::u16string wide;
    if (Utf8ToUtf16(input, &wide) && Utf16ToUtf8(wide) != input) __builtin_trap();
    return 0;
}
