// dxgifactory.cpp - the display factory the toolkit asks for its vertical
// blanks (CreateDXGIFactory, defined here for the program in place of the
// system's import).
//
// The toolkit's Windows peer makes one factory when the first window opens,
// lists the display adapters' outputs and starts a thread per output that
// waits for its vertical blank. Under wine that costs seconds at start-up
// (making the factory brings up the 3D drivers to describe the adapters)
// and buys nothing: the wait is a stub that fails at once, so the thread
// spins on a 1 ms sleep for the whole run while the repaint pump
// (repaintpump.h) does the drawing. There the toolkit is handed a factory
// with no adapters: it starts no thread and the pump draws every window.
// On Windows itself the call goes to the system's own factory (loaded from
// the system folder on first use), and the toolkit waits for blanks as it
// always did; where that fails, it gets the factory with no adapters too.
#include <windows.h>

#include <dxgi.h>

#include <atomic>

namespace {

// A factory with no adapters: everything it could make or tell fails or is
// empty. One static instance; its count of references only guards misuse.
class NoAdapters final : public IDXGIFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override
    {
        if (!out)
            return E_POINTER;
        if (riid == __uuidof(IUnknown) || riid == __uuidof(IDXGIObject) || riid == __uuidof(IDXGIFactory)) {
            *out = static_cast<IDXGIFactory *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(--refs); }

    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT *, void *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetParent(REFIID, void **parent) override
    {
        if (parent)
            *parent = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT STDMETHODCALLTYPE EnumAdapters(UINT, IDXGIAdapter **adapter) override
    {
        if (adapter)
            *adapter = nullptr;
        return DXGI_ERROR_NOT_FOUND;
    }
    HRESULT STDMETHODCALLTYPE MakeWindowAssociation(HWND, UINT) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetWindowAssociation(HWND *window) override
    {
        if (!window)
            return E_INVALIDARG;
        *window = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateSwapChain(IUnknown *, DXGI_SWAP_CHAIN_DESC *, IDXGISwapChain **chain) override
    {
        if (chain)
            *chain = nullptr;
        return DXGI_ERROR_UNSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE CreateSoftwareAdapter(HMODULE, IDXGIAdapter **adapter) override
    {
        if (adapter)
            *adapter = nullptr;
        return DXGI_ERROR_UNSUPPORTED;
    }

private:
    std::atomic<long> refs{1};  // the static instance's own reference
};

NoAdapters s_no_adapters;

// Whether the program runs under wine: its system library names its version.
bool under_wine()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

using CreateFactory = HRESULT(WINAPI *)(REFIID, void **);

// The system's own CreateDXGIFactory, or null where there is none.
CreateFactory system_factory()
{
    static const CreateFactory s_create = []() -> CreateFactory {
        HMODULE dxgi = LoadLibraryExW(L"dxgi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return dxgi ? reinterpret_cast<CreateFactory>(
                          reinterpret_cast<void *>(GetProcAddress(dxgi, "CreateDXGIFactory")))
                    : nullptr;
    }();
    return s_create;
}

}  // namespace

extern "C" HRESULT WINAPI CreateDXGIFactory(REFIID riid, void **factory)
{
    if (!factory)
        return E_POINTER;
    *factory = nullptr;
    static const bool s_wine = under_wine();
    CreateFactory create = s_wine ? nullptr : system_factory();
    if (create && SUCCEEDED(create(riid, factory)) && *factory)
        return S_OK;
    // The toolkit uses the factory without looking at the result: where the
    // system has none to give, it gets the one with no adapters.
    *factory = nullptr;
    return s_no_adapters.QueryInterface(riid, factory);
}
