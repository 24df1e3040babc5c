/*
 * Asks COM for the filter first and, if that fails, loads the given module and gets the filter
 * from its class factory. A module loaded this way stays in module_ until the destructor runs,
 * since the filter's code lies in it. source_ records which way succeeded.
 */
#include "tools/stamp/filter_loader.h"

#include "tools/graph/stream_graph.h"

#include <tessmark.h>

namespace {

// A process loads modules of its own architecture only: the tool needs the build of tessmark.ax that it came with.
const std::string kToolArchitecture = sizeof(void*) == 8 ? "64-bit" : "32-bit";

// Why the module beside the tool would not load.
std::string LoadFailureReason(DWORD error) {
    // Windows gives this code when, for example, a 64-bit process tries to load a 32-bit DLL.
    if (error == ERROR_BAD_EXE_FORMAT) {
        return "it is not a " + kToolArchitecture + " module; this " + kToolArchitecture +
               " tool needs the tessmark.ax of its own build";
    }
    return graph::DescribeResult(HRESULT_FROM_WIN32(error));
}

}  // namespace

FilterLoader::~FilterLoader() {
    // Null when COM supplied the filter; COM then manages that module's lifetime itself.
    if (module_ != nullptr) FreeLibrary(module_);
}

HRESULT FilterLoader::Create(const std::filesystem::path& moduleBeside, IUnknown** filter, std::string* error) {
    *filter = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_TessmarkFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  reinterpret_cast<void**>(filter));
    if (SUCCEEDED(hr)) {
        source_ = "registered";
        return hr;
    }

    module_ = LoadLibraryW(moduleBeside.c_str());
    if (module_ == nullptr) {
        // Read at once, since the calls that build the message could overwrite the thread's last
        // error.
        const DWORD loadError = GetLastError();
        *error = "the filter is not registered (" + graph::DescribeResult(hr) + ") and " +
                 moduleBeside.filename().string() + " could not be loaded from beside the tool (" +
                 LoadFailureReason(loadError) + ")";
        return HRESULT_FROM_WIN32(loadError);
    }
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    // DllGetClassObject is the export that COM itself calls on an in-process server, so calling it
    // directly needs no registration.
    auto getClassObject =
        reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")));
    if (getClassObject == nullptr) {
        *error = moduleBeside.string() + " has no DllGetClassObject";
        return E_NOINTERFACE;
    }
    ComPtr<IClassFactory> factory;
    hr = getClassObject(CLSID_TessmarkFilter, IID_IClassFactory, factory.put_void());
    if (SUCCEEDED(hr)) hr = factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter));
    if (FAILED(hr)) {
        *error = "creating the filter from " + moduleBeside.string() + ": " + graph::DescribeResult(hr);
        return hr;
    }
    source_ = moduleBeside.string();
    return S_OK;
}
