// The system XML parser (MSXML 6): the identifiers MinGW's headers lack, new
// documents from a class factory looked up once, and a document's bytes in the
// form IXMLDOMDocument::load parses from memory.
#pragma once

#include <windows.h>
#include <msxml2.h>

#include <string>

#include "platform/ScopedWin.h"

namespace kelvo {

// CLSID_DOMDocument60 and IID_IXMLDOMDocument2.
inline constexpr GUID kClsidDomDocument60 = {
    0x88d96a05, 0xf192, 0x11d4, {0xa6, 0x5f, 0x00, 0x40, 0x96, 0x32, 0x51, 0xe5}};
inline constexpr GUID kIidDomDocument2 = {0x2933bf95, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

// Creates MSXML 6 documents, each one new. CoCreateInstance looks the class up
// in the registry on every call, which costs far more than creating and parsing
// a small document; this looks it up on the first document only and keeps the
// class factory (and its server loaded) until it is destroyed. Use it on one
// thread, and destroy it before that thread's COM initialisation ends.
class XmlDocumentFactory {
public:
    XmlDocumentFactory() = default;
    ~XmlDocumentFactory();
    XmlDocumentFactory(const XmlDocumentFactory&) = delete;
    XmlDocumentFactory& operator=(const XmlDocumentFactory&) = delete;

    // Looks the class up and loads the parser now, so that the first document
    // does not wait for it; on failure the first create() tries again.
    void prepare();
    // A new, empty document; on failure the HRESULT, and the next call tries again.
    HRESULT create(ComPtr<IXMLDOMDocument>& document);

private:
    ComPtr<IClassFactory> factory_;
};

// Puts the bytes into the variant as an array of bytes (VT_ARRAY | VT_UI1) that
// the variant owns. load() takes the encoding from a byte-order mark or the XML
// declaration, as it does for a file. False when the array cannot be allocated.
bool PutBytes(ScopedVariant& variant, const std::string& bytes);

}  // namespace kelvo
