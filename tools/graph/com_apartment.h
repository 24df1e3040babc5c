// The calling thread's membership of the multithreaded COM apartment, for the tools that play a host: joined on
// construction, left on destruction when joining succeeded.
#pragma once

#include <objbase.h>

namespace graph {

class ComApartment {
public:
    ComApartment() : hr_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    HRESULT Result() const { return hr_; }

private:
    HRESULT hr_;
};

}  // namespace graph
