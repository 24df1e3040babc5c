#include "stamps/drawing/gdiplus_session.h"

#include <mutex>

namespace {

// Sessions are made and ended on whatever threads create and destroy filters, and the family is fetched on
// host threads and the streaming thread alike.
struct SharedState {
    std::mutex lock;
    int liveSessions = 0;
    GpFontFamily* genericSansSerif = nullptr;  // owned by the library
};

SharedState& Shared() {
    static SharedState state;
    return state;
}

}  // namespace

GdiplusSession::GdiplusSession() {
    const GpStartupInput input = {1, nullptr, FALSE, FALSE};
    started_ = GdiplusStartup(&token_, &input, nullptr) == kGpOk;
    if (!started_) return;
    SharedState& shared = Shared();
    std::lock_guard<std::mutex> guard(shared.lock);
    ++shared.liveSessions;
}

GdiplusSession::~GdiplusSession() {
    if (!started_) return;
    {
        SharedState& shared = Shared();
        std::lock_guard<std::mutex> guard(shared.lock);
        if (--shared.liveSessions == 0) shared.genericSansSerif = nullptr;
    }
    GdiplusShutdown(token_);
}

GpFontFamily* GenericSansSerifFamily() {
    SharedState& shared = Shared();
    std::lock_guard<std::mutex> guard(shared.lock);
    if (shared.genericSansSerif != nullptr) return shared.genericSansSerif;
    GpFontFamily* family = nullptr;
    if (GdipGetGenericFontFamilySansSerif(&family) != kGpOk) return nullptr;
    // Outside every session of ours the handle is not kept: nothing would tell us when it goes stale.
    if (shared.liveSessions > 0) shared.genericSansSerif = family;
    return family;
}
