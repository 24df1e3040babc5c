#include "server/registration.h"

#include "framework/holders.h"
#include "server/platform_holders.h"

#include <string>

namespace {

constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002u);

// 0x80070000 | e, a failure even for a code of 0. Registry and module errors fit the low 16 bits.
HRESULT Win32Failure(DWORD error) { return static_cast<HRESULT>(0x80070000u | (error & 0xFFFFu)); }

// The mapper reports a filter it has no entry for as file not found: nothing there to remove is success.
HRESULT FileNotFoundAsSuccess(HRESULT result) { return result == kFileNotFound ? S_OK : result; }

DWORD TextBytes(const char16_t* text) {
    return static_cast<DWORD>((std::char_traits<char16_t>::length(text) + 1) * sizeof(char16_t));
}

// "CLSID\{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", the key of a class under the classes root.
class ClassKeyName {
public:
    explicit ClassKeyName(REFCLSID classId) {
        std::char_traits<char16_t>::copy(text_, kPrefix, kPrefixLength);
        StringFromGUID2(classId, AsPlatformText(text_ + kPrefixLength), kGuidTextLength);
    }
    const char16_t* text() const { return text_; }

private:
    static constexpr char16_t kPrefix[] = u"CLSID\\";
    static constexpr int kPrefixLength = 6;
    static constexpr int kGuidTextLength = 39;  // with the terminator
    char16_t text_[kPrefixLength + kGuidTextLength];
};

// The module's file name. GetModuleFileNameW, not the ANSI form: a folder name with characters outside the ANSI
// code page would come back with '?' in their place, a path COM cannot load. A name that fills the whole
// buffer did not fit (it is cut short, and older systems leave it without a terminator).
HRESULT GetModulePath(HINSTANCE module, char16_t* path, DWORD capacity) {
    DWORD length = GetModuleFileNameW(module, AsPlatformText(path), capacity);
    if (length == 0) return Win32Failure(GetLastError());
    if (length >= capacity) return Win32Failure(ERROR_INSUFFICIENT_BUFFER);
    return S_OK;
}

// Deletes parent\subKey and what lies below it. Gives the platform's code for subKey itself: ERROR_SUCCESS
// when it is gone, otherwise why it is still there or could not be opened. Each round reads the first remaining
// subkey, as every deletion moves the others down; a subkey that stays would be read again for ever, so it ends
// the walk, and with it this key stays too, as it does when its subkeys cannot be read.
LSTATUS DeleteTree(HKEY parent, const char16_t* subKey) {
    {
        RegistryKey key;
        LSTATUS status = RegOpenKeyExW(parent, AsPlatformText(subKey), 0, MAXIMUM_ALLOWED, key.put());
        if (status != ERROR_SUCCESS) return status;
        char16_t name[MAX_PATH];
        for (;;) {
            DWORD length = MAX_PATH;
            status = RegEnumKeyExW(key.get(), 0, AsPlatformText(name), &length, nullptr, nullptr, nullptr, nullptr);
            if (status == ERROR_NO_MORE_ITEMS) break;
            if (status != ERROR_SUCCESS) return status;
            status = DeleteTree(key.get(), name);
            if (status != ERROR_SUCCESS) return status;
        }
    }  // the key is closed before it is deleted
    return RegDeleteKeyW(parent, AsPlatformText(subKey));
}

// Whether any template's class key is there already: ERROR_SUCCESS with the answer, or why the registry could
// not tell.
LSTATUS AnyClassKeyExists(const TemplateTable& templates, HKEY root, bool* exists) {
    *exists = false;
    for (const FactoryTemplate& entry : templates) {
        RegistryKey key;
        LSTATUS status =
            RegOpenKeyExW(root, AsPlatformText(ClassKeyName(*entry.classId).text()), 0, KEY_READ, key.put());
        if (status == ERROR_FILE_NOT_FOUND) continue;
        if (status != ERROR_SUCCESS) return status;
        *exists = true;
    }
    return ERROR_SUCCESS;
}

// Runs `registerOne` for the setup record of every template that has one, in table order, up to the first
// failure; gives the last result.
template <typename RegisterOne>
HRESULT ForEachSetupRecord(const TemplateTable& templates, RegisterOne registerOne) {
    HRESULT result = S_OK;
    for (const FactoryTemplate& entry : templates) {
        if (entry.setup == nullptr) continue;
        result = registerOne(entry.setup);
        if (FAILED(result)) break;
    }
    return result;
}

// Every setup record's mapper entry through one mapper. When registering fails and `undoOnFailure`, the entries
// are taken away again, so that the mapper is left as it was before a first registration.
template <typename Mapper>
HRESULT RegisterEveryRecord(const TemplateTable& templates, Mapper* mapper, bool registering, bool undoOnFailure,
                            HRESULT (*registerOne)(const FilterSetupRecord*, Mapper*, bool)) {
    HRESULT result = ForEachSetupRecord(
        templates, [&](const FilterSetupRecord* setup) { return registerOne(setup, mapper, registering); });
    if (FAILED(result) && registering && undoOnFailure) {
        ForEachSetupRecord(templates,
                           [&](const FilterSetupRecord* setup) { return registerOne(setup, mapper, false); });
    }
    return result;
}

// The mapper step, with whichever mapper the platform offers: IFilterMapper2, or else the older IFilterMapper.
// Either is released before returning. Without either, the second creation's failure.
HRESULT RegisterWithAvailableMapper(const TemplateTable& templates, bool registering, bool undoOnFailure) {
    ComPtr<IFilterMapper2> mapper2;
    if (SUCCEEDED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                   mapper2.put_void()))) {
        return RegisterEveryRecord(templates, mapper2.get(), registering, undoOnFailure, RegisterWithMapper2);
    }
    ComPtr<IFilterMapper> mapper;
    HRESULT created =
        CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper, mapper.put_void());
    if (FAILED(created)) return created;
    return RegisterEveryRecord(templates, mapper.get(), registering, undoOnFailure, RegisterWithMapper);
}

// COM lives on this thread for the mapper step only; the libraries the mappers loaded are freed before COM goes.
HRESULT RegisterWithFilterMapper(const TemplateTable& templates, bool registering, bool undoOnFailure) {
    ComInitialization com;  // its result is not examined: the mapper creation tells
    HRESULT result = RegisterWithAvailableMapper(templates, registering, undoOnFailure);
    CoFreeUnusedLibraries();
    return result;
}

GUID GuidOrNull(const GUID* guid) { return guid != nullptr ? *guid : GUID_NULL; }

// The older mapper's registration: the filter, then each pin followed by its media types, one call each, up to
// the first failure. Gives the result of the last call made.
HRESULT RegisterPinByPin(const FilterSetupRecord& setup, IFilterMapper* mapper) {
    const CLSID& classId = *setup.classId;
    HRESULT result = mapper->RegisterFilter(classId, setup.name, setup.merit);
    for (const PinSetupRecord* pin = setup.pins; pin != setup.pins + setup.pinCount; ++pin) {
        if (FAILED(result)) return result;
        result = mapper->RegisterPin(classId, pin->strName, pin->bRendered, pin->bOutput, pin->bZero, pin->bMany,
                                     GuidOrNull(pin->clsConnectsToFilter), pin->strConnectsToPin);
        for (UINT i = 0; i < pin->nMediaTypes; ++i) {
            if (FAILED(result)) return result;
            const MediaTypeSetupRecord& type = pin->lpMediaType[i];
            result = mapper->RegisterPinType(classId, pin->strName, GuidOrNull(type.clsMajorType),
                                             GuidOrNull(type.clsMinorType));
        }
    }
    return result;
}

}  // namespace

HRESULT RegisterModule(const TemplateTable& templates, HINSTANCE module, HKEY root, bool registering) {
    char16_t modulePath[MAX_PATH];
    HRESULT result = GetModulePath(module, modulePath, MAX_PATH);
    if (FAILED(result)) return result;
    if (!registering) {
        result = RegisterWithFilterMapper(templates, false, false);
        if (FAILED(result)) return result;
        return RegisterServers(templates, root, modulePath, false);
    }
    // A first registration that fails takes away what it wrote. One over an existing registration leaves it in
    // place: the keys and entry were there before and stay usable.
    bool registeredBefore = false;
    if (LSTATUS status = AnyClassKeyExists(templates, root, &registeredBefore); status != ERROR_SUCCESS) {
        return Win32Failure(status);
    }
    result = RegisterServers(templates, root, modulePath, true);
    if (SUCCEEDED(result)) result = RegisterWithFilterMapper(templates, true, !registeredBefore);
    if (FAILED(result) && !registeredBefore) RegisterServers(templates, root, modulePath, false);
    return result;
}

HRESULT RegisterServers(const TemplateTable& templates, HKEY root, const char16_t* modulePath, bool registering) {
    HRESULT result = S_OK;
    for (const FactoryTemplate& entry : templates) {
        if (registering) {
            result =
                RegisterServerKeys(root, *entry.classId, entry.displayName, modulePath, u"Both", u"InprocServer32");
            if (FAILED(result)) return result;
        } else {
            LSTATUS status = DeleteTree(root, ClassKeyName(*entry.classId).text());
            // A class key that is not there is fine; one that stays is not, but the others still go.
            if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND && SUCCEEDED(result)) {
                result = Win32Failure(status);
            }
        }
    }
    return result;
}

HRESULT RegisterServerKeys(HKEY root, REFCLSID classId, const char16_t* displayName, const char16_t* modulePath,
                           const char16_t* threadingModel, const char16_t* serverKind) {
    RegistryKey classKey;
    LSTATUS status = RegCreateKeyW(root, AsPlatformText(ClassKeyName(classId).text()), classKey.put());
    if (status != ERROR_SUCCESS) return Win32Failure(status);
    status = RegSetValueW(classKey.get(), nullptr, REG_SZ, AsPlatformText(displayName), TextBytes(displayName));
    if (status != ERROR_SUCCESS) return Win32Failure(status);

    RegistryKey serverKey;
    status = RegCreateKeyW(classKey.get(), AsPlatformText(serverKind), serverKey.put());
    if (status != ERROR_SUCCESS) return Win32Failure(status);
    status = RegSetValueW(serverKey.get(), nullptr, REG_SZ, AsPlatformText(modulePath), TextBytes(modulePath));
    if (status != ERROR_SUCCESS) return Win32Failure(status);
    status = RegSetValueExW(serverKey.get(), AsPlatformText(u"ThreadingModel"), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(threadingModel), TextBytes(threadingModel));
    if (status != ERROR_SUCCESS) return Win32Failure(status);
    return S_OK;
}

HRESULT DeleteKeyTree(HKEY parent, const char16_t* subKey) {
    if (subKey == nullptr || subKey[0] == u'\0') return E_FAIL;
    DeleteTree(parent, subKey);
    return S_OK;
}

HRESULT RegisterWithMapper2(const FilterSetupRecord* setup, IFilterMapper2* mapper, bool registering) {
    if (setup == nullptr) return S_FALSE;
    HRESULT result = mapper->UnregisterFilter(nullptr, nullptr, *setup->classId);
    if (registering) {
        REGFILTER2 filter = {1, setup->merit, setup->pinCount, setup->pins};
        result = mapper->RegisterFilter(*setup->classId, setup->name, nullptr, nullptr, nullptr, &filter);
    }
    return FileNotFoundAsSuccess(result);
}

HRESULT RegisterWithMapper(const FilterSetupRecord* setup, IFilterMapper* mapper, bool registering) {
    if (setup == nullptr) return S_FALSE;
    HRESULT result = mapper->UnregisterFilter(*setup->classId);
    if (registering) result = RegisterPinByPin(*setup, mapper);
    return FileNotFoundAsSuccess(result);
}
