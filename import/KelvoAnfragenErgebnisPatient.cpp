/*
 * Reads, builds, changes and saves an XML document whose root PatientList holds Patient elements,
 * using the MSXML DOM. LoadPatientList and NewPatientList produce a TXMLPatientListType, which
 * keeps the document and its root; from it come TXMLPatientType objects that wrap single elements.
 * These wrappers work on the live tree, so a changed attribute shows in Xml at once but reaches
 * the disk only through Save. Positions count Patient elements alone, from zero, and failures are
 * mostly reported as AppError.
 */
#include "import/KelvoAnfragenErgebnisPatient.h"

#include <cerrno>
#include <climits>
#include <cwchar>

#include "platform/Errors.h"
#include "platform/Paths.h"

namespace kelvo {
namespace {

constexpr wchar_t kRootName[] = L"PatientList";
constexpr wchar_t kItemName[] = L"Patient";

// Throws on failure codes only. S_FALSE passes, which the DOM returns for "no such node", so
// callers must still look at the pointer. The code is printed as a signed decimal: 0x80004005
// appears as -2147467259.
void Check(HRESULT hr, const wchar_t* what) {
    if (FAILED(hr)) throw AppError(std::wstring(what) + L" (HRESULT " + std::to_wstring(static_cast<long>(hr)) + L")");
}

ComPtr<IXMLDOMDocument> CreateDocument(XmlDocumentFactory& documents) {
    ComPtr<IXMLDOMDocument> doc;
    Check(documents.create(doc), L"MSXML 6 ist nicht verfügbar");
    // Without this, load could return before parsing has finished and its result would say nothing
    // yet.
    Check(doc->put_async(VARIANT_FALSE), L"MSXML");
    return doc;
}

std::wstring NodeName(IXMLDOMNode* node) {
    ScopedBstr name;
    if (FAILED(node->get_nodeName(name.receive())) || !name.get()) return {};
    return std::wstring(name.get(), ::SysStringLen(name.get()));
}

// The type check skips white space, comments and other nodes between the elements. The name is
// compared exactly, including case and any namespace prefix.
bool IsPatientElement(IXMLDOMNode* node) {
    DOMNodeType type = NODE_INVALID;
    return SUCCEEDED(node->get_nodeType(&type)) && type == NODE_ELEMENT && NodeName(node) == kItemName;
}

ComPtr<IXMLDOMElement> AsElement(IXMLDOMNode* node) {
    ComPtr<IXMLDOMElement> element;
    Check(node->QueryInterface(IID_IXMLDOMElement, element.receiveVoid()), L"XML-Element");
    return element;
}

}  // namespace

// Accepts what wcstol accepts, so leading blanks and a sign are allowed: " 42" gives 42. "42a"
// throws because characters are left over, and a missing attribute throws because get returns it
// as empty.
int TXMLPatientType::Get_PatientNummer() const {
    const std::wstring text = get(L"PatientNummer");
    wchar_t* end = nullptr;
    // wcstol sets errno only on overflow and never clears it, so an older ERANGE would make a good
    // number fail.
    errno = 0;
    const long value = std::wcstol(text.c_str(), &end, 10);
    // Empty text needs its own test, since end then points at the terminator just as after a
    // complete number. The INT bounds matter where long is wider than int; with a 32-bit long,
    // ERANGE already catches 2147483648.
    if (text.empty() || *end != L'\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX)
        throw AppError(L"'" + text + L"' ist kein gültiger Integerwert");
    return static_cast<int>(value);
}

std::wstring TXMLPatientType::get(const wchar_t* name) const {
    ScopedBstr attrName(name);
    ScopedVariant value;
    // A missing attribute yields S_FALSE, a success code, hence the comparison with S_OK. The
    // caller can't tell missing from empty.
    if (element_->getAttribute(attrName.get(), &value.get()) != S_OK || value.get().vt != VT_BSTR ||
        !value.get().bstrVal)
        return {};
    return std::wstring(value.get().bstrVal, ::SysStringLen(value.get().bstrVal));
}

void TXMLPatientType::set(const wchar_t* name, const std::wstring& value) {
    ScopedBstr attrName(name);
    ScopedVariant v;
    v.get().vt = VT_BSTR;
    v.get().bstrVal = ::SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
    Check(element_->setAttribute(attrName.get(), v.get()), L"XML-Attribut");
}

TXMLPatientListType::TXMLPatientListType(ComPtr<IXMLDOMDocument> document, ComPtr<IXMLDOMElement> root)
    : document_(std::move(document)), root_(std::move(root)) {}

// Walks from the first child on each call. With the children comment, Patient A, text, Patient B,
// index 1 gives B. Past the end the result is null, which Get_Patient turns into an error and
// Insert into an append.
ComPtr<IXMLDOMElement> TXMLPatientListType::item(int index) const {
    ComPtr<IXMLDOMNode> node;
    Check(root_->get_firstChild(node.receive()), L"XML");
    int seen = 0;
    while (node) {
        if (IsPatientElement(node.get())) {
            if (seen == index) return AsElement(node.get());
            ++seen;
        }
        ComPtr<IXMLDOMNode> next;
        if (node->get_nextSibling(next.receive()) != S_OK) break;
        node = std::move(next);
    }
    return {};
}

// Counted afresh each time, so elements added through Add or Insert are included.
int TXMLPatientListType::Count() const {
    ComPtr<IXMLDOMNode> node;
    Check(root_->get_firstChild(node.receive()), L"XML");
    int count = 0;
    while (node) {
        if (IsPatientElement(node.get())) ++count;
        ComPtr<IXMLDOMNode> next;
        if (node->get_nextSibling(next.receive()) != S_OK) break;
        node = std::move(next);
    }
    return count;
}

// Valid positions run from 0 to Count() - 1; others throw.
TXMLPatientType TXMLPatientListType::Get_Patient(int Index) const {
    ComPtr<IXMLDOMElement> element = Index >= 0 ? item(Index) : ComPtr<IXMLDOMElement>();
    if (!element) throw AppError(L"Listenindex überschreitet das Maximum (" + std::to_wstring(Index) + L")");
    return TXMLPatientType(std::move(element));
}

// The element belongs to the document but has no place in the tree until Add or Insert puts it
// there.
ComPtr<IXMLDOMElement> TXMLPatientListType::newPatient() {
    ScopedBstr name(kItemName);
    ComPtr<IXMLDOMElement> element;
    Check(document_->createElement(name.get(), element.receive()), L"XML-Element");
    return element;
}

TXMLPatientType TXMLPatientListType::Add() {
    ComPtr<IXMLDOMElement> element = newPatient();
    ComPtr<IXMLDOMNode> added;
    Check(root_->appendChild(element.get(), added.receive()), L"XML-Element");
    return TXMLPatientType(AsElement(added.get()));
}

// Unlike Get_Patient, a position out of range is no error. With two patients, Insert(1) goes
// between them, while Insert(2) and Insert(-1) append.
TXMLPatientType TXMLPatientListType::Insert(int Index) {
    ComPtr<IXMLDOMElement> before = Index >= 0 ? item(Index) : ComPtr<IXMLDOMElement>();
    if (!before) return Add();
    ComPtr<IXMLDOMElement> element = newPatient();
    ScopedVariant ref;
    ref.get().vt = VT_UNKNOWN;
    ref.get().punkVal = before.get();
    before.get()->AddRef();  // released by the variant
    ComPtr<IXMLDOMNode> inserted;
    Check(root_->insertBefore(element.get(), ref.get(), inserted.receive()), L"XML-Element");
    return TXMLPatientType(AsElement(inserted.get()));
}

std::wstring TXMLPatientListType::Xml() const {
    ScopedBstr xml;
    Check(document_->get_xml(xml.receive()), L"XML");
    return xml.get() ? std::wstring(xml.get(), ::SysStringLen(xml.get())) : std::wstring();
}

void TXMLPatientListType::Save(const std::wstring& FileName) const {
    ScopedVariant target;
    target.get().vt = VT_BSTR;
    target.get().bstrVal = ::SysAllocString(FileName.c_str());
    Check(document_->save(target.get()), L"XML-Dokument kann nicht gespeichert werden");
}

TXMLPatientListType LoadPatientList(const std::wstring& FileName) {
    XmlDocumentFactory documents;
    return LoadPatientList(FileName, documents);
}

// Tries the bytes first, then the path, and hands out a list only after the root has been checked.
TXMLPatientListType LoadPatientList(const std::wstring& FileName, XmlDocumentFactory& documents) {
    ComPtr<IXMLDOMDocument> doc = CreateDocument(documents);
    // The file's bytes, parsed from memory: given a path, load() goes through the
    // URL machinery, which costs several times the parse of a document this small.
    // The encoding still comes from the byte-order mark or the XML declaration.
    std::string bytes;
    if (!ReadWholeFile(FileName, bytes)) {
        // Taken before the message is built, as the string work could change the last error.
        const DWORD error = ::GetLastError();
        throw AppError(L"XML-Dokument " + FileName + L" kann nicht gelesen werden. " + SystemErrorText(error), error);
    }
    ScopedVariant source;
    Check(PutBytes(source, bytes) ? S_OK : E_OUTOFMEMORY, L"XML");
    VARIANT_BOOL loaded = VARIANT_FALSE;
    HRESULT hr = doc->load(source.get(), &loaded);
    if (FAILED(hr) || loaded != VARIANT_TRUE) {
        // Not every parser takes every encoding from memory (Wine 10's refuses a
        // declared ISO-8859-1 and UTF-16 there): the file itself decides, as before.
        ScopedVariant path;
        path.get().vt = VT_BSTR;
        path.get().bstrVal = ::SysAllocString(FileName.c_str());
        // Cleared so that only the second attempt decides the test below.
        loaded = VARIANT_FALSE;
        hr = doc->load(path.get(), &loaded);
    }
    if (FAILED(hr) || loaded != VARIANT_TRUE) {
        // Describes the latest load, the one by path. It stays empty when the parser offers no
        // reason.
        std::wstring reason;
        ComPtr<IXMLDOMParseError> error;
        ScopedBstr text;
        if (SUCCEEDED(doc->get_parseError(error.receive())) && error &&
            SUCCEEDED(error->get_reason(text.receive())) && text.get())
            reason = text.get();
        throw AppError(L"XML-Dokument " + FileName + L" kann nicht gelesen werden. " + reason);
    }
    ComPtr<IXMLDOMElement> root;
    if (doc->get_documentElement(root.receive()) != S_OK || !root)
        throw AppError(L"XML-Dokument " + FileName + L" ist leer.");
    ComPtr<IXMLDOMNode> rootNode;
    Check(root->QueryInterface(IID_IXMLDOMNode, rootNode.receiveVoid()), L"XML");
    if (NodeName(rootNode.get()) != kRootName)
        throw AppError(L"XML-Dokument " + FileName + L": Wurzelelement ist nicht " + kRootName + L".");
    return TXMLPatientListType(std::move(doc), std::move(root));
}

TXMLPatientListType NewPatientList() {
    XmlDocumentFactory documents;
    ComPtr<IXMLDOMDocument> doc = CreateDocument(documents);
    ScopedBstr target(L"xml"), data(L"version=\"1.0\"");
    ComPtr<IXMLDOMProcessingInstruction> pi;
    // Appended before the root, because an XML declaration must stand at the very start of a
    // document.
    Check(doc->createProcessingInstruction(target.get(), data.get(), pi.receive()), L"XML");
    ComPtr<IXMLDOMNode> piAdded;
    Check(doc->appendChild(pi.get(), piAdded.receive()), L"XML");
    ScopedBstr rootName(kRootName);
    ComPtr<IXMLDOMElement> root;
    Check(doc->createElement(rootName.get(), root.receive()), L"XML");
    Check(doc->putref_documentElement(root.get()), L"XML");
    return TXMLPatientListType(std::move(doc), std::move(root));
}

}  // namespace kelvo
