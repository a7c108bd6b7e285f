#include "import/LookupResult.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <cwchar>

#include "import/ImportTexts.h"
#include "platform/Errors.h"
#include "platform/Paths.h"

namespace kelvo {
namespace {

constexpr wchar_t kRootName[] = L"PatientList";
constexpr wchar_t kItemName[] = L"Patient";

void Check(HRESULT hr, const wchar_t* what) {
    if (FAILED(hr)) throw AppError(std::wstring(what) + L" (HRESULT " + std::to_wstring(static_cast<long>(hr)) + L")");
}

HRESULT SetProperty(IXMLDOMDocument2* doc, const wchar_t* name, VARTYPE type, long value) {
    ScopedBstr property(name);
    ScopedVariant v;
    V_VT(&v.get()) = type;
    if (type == VT_BOOL)
        V_BOOL(&v.get()) = value ? VARIANT_TRUE : VARIANT_FALSE;
    else
        V_I4(&v.get()) = value;
    return doc->setProperty(property.get(), v.get());
}

// The parser's own guards against a hostile document, set on every document:
// no document type declaration, no external resources, no validation, and the
// limits of depth and size. Wine 10's MSXML accepts ProhibitDTD and
// MaxElementDepth without applying them and does not know MaxXMLSize (E_FAIL):
// hence the screening of the bytes below, before any parser sees them, and the
// cap of the read. Only MaxXMLSize's failure is let pass, as that cap does its work.
void ApplySafetySettings(IXMLDOMDocument* doc) {
    ComPtr<IXMLDOMDocument2> doc2;
    Check(doc->QueryInterface(kIidDomDocument2, doc2.receiveVoid()), L"MSXML 6");
    Check(SetProperty(doc2.get(), L"ProhibitDTD", VT_BOOL, true), L"MSXML ProhibitDTD");
    Check(doc->put_resolveExternals(VARIANT_FALSE), L"MSXML ResolveExternals");
    Check(doc->put_validateOnParse(VARIANT_FALSE), L"MSXML ValidateOnParse");
    Check(SetProperty(doc2.get(), L"MaxElementDepth", VT_I4, kMaxElementDepth), L"MSXML MaxElementDepth");
    SetProperty(doc2.get(), L"MaxXMLSize", VT_I4, static_cast<long>(kMaxResultDocumentBytes / 1024));
}

ComPtr<IXMLDOMDocument> CreateDocument(XmlDocumentFactory& documents) {
    ComPtr<IXMLDOMDocument> doc;
    Check(documents.create(doc), L"MSXML 6 ist nicht verfügbar");
    Check(doc->put_async(VARIANT_FALSE), L"MSXML");
    ApplySafetySettings(doc.get());
    return doc;
}

// --- screening: what a document holds that no parser should see -------------------

// Walks the markup of a text given as its characters (at(i), i < count): every
// "<" starts a tag, a comment, a CDATA section, a processing instruction or a
// declaration. Only markup is looked at; the text may be cut off or not be
// well-formed, which is the parser's to find.
template <typename At>
Screening ScreenMarkup(At at, size_t count) {
    const auto startsWith = [&](size_t i, const char* text) {
        for (; *text; ++text, ++i)
            if (i >= count || at(i) != static_cast<unsigned char>(*text)) return false;
        return true;
    };
    const auto skipPast = [&](size_t i, const char* end) {
        for (; i < count; ++i)
            if (startsWith(i, end)) return i + std::strlen(end);
        return count;
    };
    long depth = 0;
    size_t i = 0;
    while (i < count) {
        if (at(i) != '<') {
            ++i;
        } else if (startsWith(i, "<!--")) {
            i = skipPast(i + 4, "-->");
        } else if (startsWith(i, "<![CDATA[")) {
            i = skipPast(i + 9, "]]>");
        } else if (startsWith(i, "<?")) {
            i = skipPast(i + 2, "?>");
        } else if (startsWith(i, "<!DOCTYPE")) {
            return Screening::DocumentType;
        } else if (startsWith(i, "</")) {
            --depth;
            i = skipPast(i + 2, ">");
        } else {
            // A start tag, empty when it ends in "/>"; quoted values may hold ">" and "/".
            uint32_t quote = 0, last = 0;
            for (++i; i < count; ++i) {
                const uint32_t c = at(i);
                if (quote) {
                    if (c == quote) {
                        quote = 0;
                        last = c;
                    }
                    continue;
                }
                if (c == '>') break;
                if (c == '"' || c == '\'') quote = c;
                if (c != ' ' && c != '\t' && c != '\r' && c != '\n') last = c;
            }
            ++i;
            if (last != '/' && ++depth > kMaxElementDepth) return Screening::TooDeep;
        }
    }
    return Screening::Clean;
}

// The document as the parser built it, for a document that reached it unscreened.
Screening ScreenParsed(IXMLDOMDocument* doc) {
    ScopedBstr xml;
    Check(doc->get_xml(xml.receive()), L"XML");
    const wchar_t* text = xml.get() ? xml.get() : L"";
    return ScreenMarkup([text](size_t i) { return static_cast<uint32_t>(text[i]); }, ::SysStringLen(xml.get()));
}

void Refuse(const std::wstring& fileName, Screening screening) {
    if (screening == Screening::DocumentType) throw RefusedDocument(DocumentTypeRefusedText(fileName));
    if (screening == Screening::TooDeep) throw RefusedDocument(TooDeepRefusedText(fileName, kMaxElementDepth));
}

[[noreturn]] void RefuseTooLarge(const std::wstring& fileName) {
    throw RefusedDocument(TooLargeRefusedText(fileName, kMaxResultDocumentBytes), ERROR_FILE_TOO_LARGE);
}

std::wstring NodeName(IXMLDOMNode* node) {
    ScopedBstr name;
    if (FAILED(node->get_nodeName(name.receive())) || !name.get()) return {};
    return std::wstring(name.get(), ::SysStringLen(name.get()));
}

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

Screening ScreenResultDocument(const std::string& bytes) {
    // Units of 1, 2 or 4 bytes, told by the byte-order mark or by the zero bytes
    // around the first "<". Markup is ASCII in every encoding the parser reads
    // from the declaration (UTF-8, ANSI and double-byte code pages put no byte
    // below 0x40 inside a character).
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t width = 1;
    if (n >= 4 && ((p[0] == 0 && p[1] == 0) || (p[2] == 0 && p[3] == 0)))
        width = 4;  // 00 00 FE FF, 00 00 00 3C, FF FE 00 00, 3C 00 00 00
    else if (n >= 2 && (p[0] == 0 || p[1] == 0 || (p[0] == 0xfe && p[1] == 0xff) || (p[0] == 0xff && p[1] == 0xfe)))
        width = 2;
    const bool bigEndian = width > 1 && (p[0] == 0 || p[0] == 0xfe) && p[width - 1] != 0;
    return ScreenMarkup(
        [p, width, bigEndian](size_t i) {
            uint32_t c = 0;
            for (size_t b = 0; b < width; ++b) {
                const size_t at = i * width + (bigEndian ? b : width - 1 - b);
                c = (c << 8) | p[at];
            }
            return c;
        },
        n / width);
}

int ResultPatient::patientNumber() const {
    const std::wstring text = get(L"PatientNummer");
    wchar_t* end = nullptr;
    errno = 0;
    const long value = std::wcstol(text.c_str(), &end, 10);
    if (text.empty() || *end != L'\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX)
        throw AppError(NotAnIntegerText(text));
    return static_cast<int>(value);
}

std::wstring ResultPatient::get(const wchar_t* name) const {
    ScopedBstr attrName(name);
    ScopedVariant value;
    if (element_->getAttribute(attrName.get(), &value.get()) != S_OK || value.get().vt != VT_BSTR ||
        !value.get().bstrVal)
        return {};
    return std::wstring(value.get().bstrVal, ::SysStringLen(value.get().bstrVal));
}

LookupResult::LookupResult(ComPtr<IXMLDOMDocument> document, ComPtr<IXMLDOMElement> root)
    : document_(std::move(document)), root_(std::move(root)) {}

ComPtr<IXMLDOMElement> LookupResult::item(int index) const {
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

int LookupResult::count() const {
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

ResultPatient LookupResult::patient(int index) const {
    ComPtr<IXMLDOMElement> element = index >= 0 ? item(index) : ComPtr<IXMLDOMElement>();
    if (!element) throw AppError(IndexBeyondListText(index));
    return ResultPatient(std::move(element));
}

LookupResult LoadPatientList(const std::wstring& fileName) {
    XmlDocumentFactory documents;
    return LoadPatientList(fileName, documents);
}

LookupResult LoadPatientList(const std::wstring& fileName, XmlDocumentFactory& documents, ByteReader read) {
    ComPtr<IXMLDOMDocument> doc = CreateDocument(documents);
    // The file's bytes, parsed from memory: given a path, load() goes through the
    // URL machinery, which costs several times the parse of a document this small.
    // The encoding still comes from the byte-order mark or the XML declaration.
    std::string bytes;
    const bool haveBytes = read(fileName, bytes, kMaxResultDocumentBytes);
    const DWORD readError = haveBytes ? ERROR_SUCCESS : ::GetLastError();
    if (readError == ERROR_FILE_TOO_LARGE) RefuseTooLarge(fileName);
    HRESULT hr = E_FAIL;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (haveBytes) {
        Refuse(fileName, ScreenResultDocument(bytes));
        ScopedVariant source;
        Check(PutBytes(source, bytes) ? S_OK : E_OUTOFMEMORY, L"XML");
        hr = doc->load(source.get(), &loaded);
    }
    if (FAILED(hr) || loaded != VARIANT_TRUE) {
        // The file itself, by its path: when its bytes could not be read, and when
        // the parser does not take their encoding from memory (Wine 10's refuses a
        // declared ISO-8859-1 and UTF-16 there). The file may have changed since:
        // what the parser built is screened too.
        FileFacts facts;
        if (ReadFileFacts(fileName, facts) && static_cast<uint64_t>(facts.size) > kMaxResultDocumentBytes)
            RefuseTooLarge(fileName);
        ScopedVariant path;
        path.get().vt = VT_BSTR;
        path.get().bstrVal = ::SysAllocString(fileName.c_str());
        loaded = VARIANT_FALSE;
        hr = doc->load(path.get(), &loaded);
        if (SUCCEEDED(hr) && loaded == VARIANT_TRUE) Refuse(fileName, ScreenParsed(doc.get()));
    }
    if (FAILED(hr) || loaded != VARIANT_TRUE) {
        if (!haveBytes) throw AppError(UnreadableDocumentText(fileName, SystemErrorText(readError)), readError);
        std::wstring reason;
        ComPtr<IXMLDOMParseError> error;
        ScopedBstr text;
        if (SUCCEEDED(doc->get_parseError(error.receive())) && error && SUCCEEDED(error->get_reason(text.receive())) &&
            text.get())
            reason = text.get();
        throw AppError(UnreadableDocumentText(fileName, reason));
    }
    ComPtr<IXMLDOMElement> root;
    if (doc->get_documentElement(root.receive()) != S_OK || !root) throw AppError(EmptyDocumentText(fileName));
    ComPtr<IXMLDOMNode> rootNode;
    Check(root->QueryInterface(IID_IXMLDOMNode, rootNode.receiveVoid()), L"XML");
    if (NodeName(rootNode.get()) != kRootName) throw AppError(WrongRootText(fileName, kRootName));
    return LookupResult(std::move(doc), std::move(root));
}

}  // namespace kelvo
