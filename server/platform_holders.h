// Owners for what registration takes from the platform: an open registry key and COM on the calling thread.
#pragma once

#include "framework/platform/platform.h"

#include <utility>

// Holds an open registry key and closes it. The verbs are those of the framework's holders.
class RegistryKey {
public:
    RegistryKey() = default;
    explicit RegistryKey(HKEY key) : key_(key) {}
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    ~RegistryKey() { reset(); }

    HKEY get() const { return key_; }
    explicit operator bool() const { return key_ != nullptr; }

    void reset() {
        HKEY old = std::exchange(key_, nullptr);
        if (old != nullptr) RegCloseKey(old);
    }
    void attach(HKEY key) {
        reset();
        key_ = key;
    }
    HKEY detach() { return std::exchange(key_, nullptr); }
    HKEY* put() {
        reset();
        return &key_;
    }

private:
    HKEY key_ = nullptr;
};

// COM initialised on the calling thread for the holder's scope. Only a CoInitialize that succeeded (S_OK, or
// S_FALSE when COM was already initialised in the same kind of apartment) is matched by a CoUninitialize; a
// thread already in the other kind of apartment (RPC_E_CHANGED_MODE) is left as it was.
class ComInitialization {
public:
    ComInitialization() : result_(CoInitialize(nullptr)) {}
    ComInitialization(const ComInitialization&) = delete;
    ComInitialization& operator=(const ComInitialization&) = delete;
    ~ComInitialization() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }

    HRESULT result() const { return result_; }

private:
    HRESULT result_;
};
