// RAII owners for Win32 handles and COM pointers. One type per handle kind,
// copy deleted, released on every path.
#pragma once

#include <windows.h>
#include <bcrypt.h>
#include <objbase.h>
#include <utility>

namespace kelvo {

template <typename Traits>
class ScopedHandleT {
public:
    using Handle = typename Traits::Handle;

    ScopedHandleT() = default;
    explicit ScopedHandleT(Handle h) : h_(h) {}
    ~ScopedHandleT() { reset(); }
    ScopedHandleT(const ScopedHandleT&) = delete;
    ScopedHandleT& operator=(const ScopedHandleT&) = delete;
    ScopedHandleT(ScopedHandleT&& o) noexcept : h_(o.release()) {}
    ScopedHandleT& operator=(ScopedHandleT&& o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }

    bool valid() const { return Traits::valid(h_); }
    explicit operator bool() const { return valid(); }
    Handle get() const { return h_; }
    Handle release() { return std::exchange(h_, Traits::invalid()); }
    void reset(Handle h = Traits::invalid()) {
        if (Traits::valid(h_)) Traits::close(h_);
        h_ = h;
    }
    // For APIs that return the handle through an out parameter.
    Handle* receive() {
        reset();
        return &h_;
    }

private:
    Handle h_ = Traits::invalid();
};

// Kernel object handles whose "no handle" value is INVALID_HANDLE_VALUE (files).
struct FileHandleTraits {
    using Handle = HANDLE;
    static Handle invalid() { return INVALID_HANDLE_VALUE; }
    static bool valid(Handle h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
    static void close(Handle h) { ::CloseHandle(h); }
};
using ScopedFile = ScopedHandleT<FileHandleTraits>;

// Kernel object handles whose "no handle" value is NULL (mutexes, mappings, processes).
struct KernelHandleTraits {
    using Handle = HANDLE;
    static Handle invalid() { return nullptr; }
    static bool valid(Handle h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void close(Handle h) { ::CloseHandle(h); }
};
using ScopedHandle = ScopedHandleT<KernelHandleTraits>;

struct FindHandleTraits {
    using Handle = HANDLE;
    static Handle invalid() { return INVALID_HANDLE_VALUE; }
    static bool valid(Handle h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
    static void close(Handle h) { ::FindClose(h); }
};
using ScopedFind = ScopedHandleT<FindHandleTraits>;

struct RegKeyTraits {
    using Handle = HKEY;
    static Handle invalid() { return nullptr; }
    static bool valid(Handle h) { return h != nullptr; }
    static void close(Handle h) { ::RegCloseKey(h); }
};
using ScopedRegKey = ScopedHandleT<RegKeyTraits>;

struct ModuleTraits {
    using Handle = HMODULE;
    static Handle invalid() { return nullptr; }
    static bool valid(Handle h) { return h != nullptr; }
    static void close(Handle h) { ::FreeLibrary(h); }
};
using ScopedModule = ScopedHandleT<ModuleTraits>;

struct MappedViewTraits {
    using Handle = void*;
    static Handle invalid() { return nullptr; }
    static bool valid(Handle h) { return h != nullptr; }
    static void close(Handle h) { ::UnmapViewOfFile(h); }
};
using ScopedMappedView = ScopedHandleT<MappedViewTraits>;

struct IconTraits {
    using Handle = HICON;
    static Handle invalid() { return nullptr; }
    static bool valid(Handle h) { return h != nullptr; }
    static void close(Handle h) { ::DestroyIcon(h); }
};
using ScopedIcon = ScopedHandleT<IconTraits>;

struct GdiObjectTraits {
    using Handle = HGDIOBJ;
    static Handle invalid() { return nullptr; }
    static bool valid(Handle h) { return h != nullptr; }
    static void close(Handle h) { ::DeleteObject(h); }
};
using ScopedGdiObject = ScopedHandleT<GdiObjectTraits>;

// A memory device context (CreateCompatibleDC).
struct MemoryDcTraits {
    using Handle = HDC;
    static Handle invalid() { return nullptr; }
    static bool valid(Handle h) { return h != nullptr; }
    static void close(Handle h) { ::DeleteDC(h); }
};
using ScopedMemoryDc = ScopedHandleT<MemoryDcTraits>;

// A window's device context (GetDC, or GetWindowDC with whole), released when
// it goes; the screen's for nullptr.
class ScopedWindowDc {
public:
    explicit ScopedWindowDc(HWND hwnd = nullptr, bool whole = false)
        : hwnd_(hwnd), dc_(whole ? ::GetWindowDC(hwnd) : ::GetDC(hwnd)) {}
    ~ScopedWindowDc() {
        if (dc_) ::ReleaseDC(hwnd_, dc_);
    }
    ScopedWindowDc(const ScopedWindowDc&) = delete;
    ScopedWindowDc& operator=(const ScopedWindowDc&) = delete;
    HDC get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

private:
    HWND hwnd_;
    HDC dc_;
};

// An object selected into a device context for the scope; the one it replaced
// is selected again when it goes.
class ScopedSelect {
public:
    ScopedSelect(HDC dc, HGDIOBJ object) : dc_(dc), old_(::SelectObject(dc, object)) {}
    ~ScopedSelect() {
        if (old_) ::SelectObject(dc_, old_);
    }
    ScopedSelect(const ScopedSelect&) = delete;
    ScopedSelect& operator=(const ScopedSelect&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

struct MenuTraits {
    using Handle = HMENU;
    static Handle invalid() { return nullptr; }
    static bool valid(Handle h) { return h != nullptr; }
    static void close(Handle h) { ::DestroyMenu(h); }
};
using ScopedMenu = ScopedHandleT<MenuTraits>;

struct BcryptAlgorithmTraits {
    using Handle = BCRYPT_ALG_HANDLE;
    static Handle invalid() { return nullptr; }
    static bool valid(Handle h) { return h != nullptr; }
    static void close(Handle h) { ::BCryptCloseAlgorithmProvider(h, 0); }
};
using ScopedBcryptAlgorithm = ScopedHandleT<BcryptAlgorithmTraits>;

struct BcryptHashTraits {
    using Handle = BCRYPT_HASH_HANDLE;
    static Handle invalid() { return nullptr; }
    static bool valid(Handle h) { return h != nullptr; }
    static void close(Handle h) { ::BCryptDestroyHash(h); }
};
using ScopedBcryptHash = ScopedHandleT<BcryptHashTraits>;

// Memory the system allocated for the caller with LocalAlloc: security
// descriptors, SIDs and their text forms.
struct LocalMemoryTraits {
    using Handle = HLOCAL;
    static Handle invalid() { return nullptr; }
    static bool valid(Handle h) { return h != nullptr; }
    static void close(Handle h) { ::LocalFree(h); }
};
using ScopedLocal = ScopedHandleT<LocalMemoryTraits>;

// Owning COM interface pointer.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ComPtr& operator=(ComPtr&& o) noexcept {
        if (this != &o) {
            reset();
            p_ = std::exchange(o.p_, nullptr);
        }
        return *this;
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    T** receive() {
        reset();
        return &p_;
    }
    void** receiveVoid() { return reinterpret_cast<void**>(receive()); }
    void reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }

private:
    T* p_ = nullptr;
};

// COM initialisation for the calling thread, undone when the scope ends
// (only when this scope was the one that initialised it).
class ScopedCoInit {
public:
    ScopedCoInit() : hr_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ScopedCoInit() {
        if (SUCCEEDED(hr_)) ::CoUninitialize();
    }
    ScopedCoInit(const ScopedCoInit&) = delete;
    ScopedCoInit& operator=(const ScopedCoInit&) = delete;
    HRESULT result() const { return hr_; }

private:
    HRESULT hr_;
};

// The activation context of a module's manifest resource (for example the
// themed common controls a program's manifest selects), active on the calling
// thread while this lives.
class ScopedActivationContext {
public:
    ScopedActivationContext(const wchar_t* module, WORD manifestId) {
        ACTCTXW act{};
        act.cbSize = sizeof act;
        act.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        act.lpSource = module;
        act.lpResourceName = MAKEINTRESOURCEW(manifestId);
        context_ = ::CreateActCtxW(&act);
        if (context_ != INVALID_HANDLE_VALUE) active_ = ::ActivateActCtx(context_, &cookie_) != FALSE;
    }
    ~ScopedActivationContext() {
        if (active_) ::DeactivateActCtx(0, cookie_);
        if (context_ != INVALID_HANDLE_VALUE) ::ReleaseActCtx(context_);
    }
    ScopedActivationContext(const ScopedActivationContext&) = delete;
    ScopedActivationContext& operator=(const ScopedActivationContext&) = delete;
    bool active() const { return active_; }

private:
    HANDLE context_ = INVALID_HANDLE_VALUE;
    ULONG_PTR cookie_ = 0;
    bool active_ = false;
};

// A BSTR owned for one call.
class ScopedBstr {
public:
    explicit ScopedBstr(const wchar_t* s) : b_(::SysAllocString(s)) {}
    ScopedBstr() = default;
    ~ScopedBstr() { ::SysFreeString(b_); }
    ScopedBstr(const ScopedBstr&) = delete;
    ScopedBstr& operator=(const ScopedBstr&) = delete;
    BSTR get() const { return b_; }
    BSTR* receive() {
        ::SysFreeString(b_);
        b_ = nullptr;
        return &b_;
    }

private:
    BSTR b_ = nullptr;
};

// A VARIANT cleared when the scope ends.
class ScopedVariant {
public:
    ScopedVariant() { ::VariantInit(&v_); }
    ~ScopedVariant() { ::VariantClear(&v_); }
    ScopedVariant(const ScopedVariant&) = delete;
    ScopedVariant& operator=(const ScopedVariant&) = delete;
    VARIANT& get() { return v_; }

private:
    VARIANT v_;
};

}  // namespace kelvo
