/*
 * Keeps one locked class factory for making parser documents and packs bytes into a variant for
 * loading. The first create() that finds the class stores the factory; later calls go straight to
 * CreateInstance.
 */
#include "platform/Msxml.h"

#include <oleauto.h>

#include <cstring>

namespace kelvo {

XmlDocumentFactory::~XmlDocumentFactory() {
    // Runs before the member releases the factory, and undoes the one lock create() took when it
    // stored it.
    if (factory_) factory_->LockServer(FALSE);
}

void XmlDocumentFactory::prepare() {
    // One document made and dropped: the parser's own first use costs as much
    // as loading it.
    ComPtr<IXMLDOMDocument> document;
    create(document);
}

HRESULT XmlDocumentFactory::create(ComPtr<IXMLDOMDocument>& document) {
    if (!factory_) {
        ComPtr<IClassFactory> factory;
        const HRESULT hr = ::CoGetClassObject(kClsidDomDocument60, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                              factory.receiveVoid());
        if (FAILED(hr)) return hr;
        factory->LockServer(TRUE);
        factory_ = std::move(factory);
    }
    return factory_->CreateInstance(nullptr, IID_IXMLDOMDocument, document.receiveVoid());
}

bool PutBytes(ScopedVariant& variant, const std::string& bytes) {
    SAFEARRAY* array = ::SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    if (!array) return false;
    ::VariantClear(&variant.get());
    V_VT(&variant.get()) = VT_ARRAY | VT_UI1;
    // The variant owns the array before the bytes are copied, so a failed access below does not
    // leak it.
    V_ARRAY(&variant.get()) = array;  // VariantClear destroys it
    if (bytes.empty()) return true;
    void* data = nullptr;
    if (FAILED(::SafeArrayAccessData(array, &data))) return false;
    std::memcpy(data, bytes.data(), bytes.size());
    ::SafeArrayUnaccessData(array);
    return true;
}

}  // namespace kelvo
